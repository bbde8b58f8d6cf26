// Where the desktop's save dialog opens: the last save's folder while it exists, else the user's
// downloads, pictures or home folder; never the program's working directory.

#include "platform/files/save_dialog.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace save_dialog_test {

namespace {

TEST(SaveStartFolderTest, TheLastSaveThenTheUsersFoldersNeverTheWorkingDirectory) {
    QTemporaryDir root;
    const QString last = root.filePath(QStringLiteral("last"));
    const QString downloads = root.filePath(QStringLiteral("Downloads"));
    const QString pictures = root.filePath(QStringLiteral("Pictures"));
    const QString gone = root.filePath(QStringLiteral("gone"));
    for (const QString &folder : {last, downloads, pictures}) ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char *name;
        QString last, downloads, pictures, opens;
    } cases[] = {
        {"where the last save went", last, downloads, pictures, last},
        {"nothing saved yet: the downloads", {}, downloads, pictures, downloads},
        {"the last folder removed since", gone, downloads, pictures, downloads},
        {"no downloads folder: the pictures", {}, gone, pictures, pictures},
        {"neither: the home folder", {}, gone, {}, QDir::homePath()},
        {"a relative name is the working directory's", QStringLiteral("."), QStringLiteral("."), {}, QDir::homePath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::saveStartFolder(c.last, c.downloads, c.pictures), c.opens);
    }
}

}  // namespace

}  // namespace save_dialog_test
