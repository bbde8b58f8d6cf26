// Saving an attachment: the name rules, and the save against the scripted dialog (cancel, replace,
// a failing dialog, a failing write that must leave the old file whole).

#include "platform/files/save_dialog.h"
#include "services/save_attachment.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace save_attachment_test {

namespace {

// An unreadable or missing file gives the same empty array as an empty one, so the tests compare
// against content that is not empty to prove that the file is there.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT returns from this helper alone: the test is marked as failed, but its body goes
// on.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The outcome of a save as a value, so that a throwing save still ends QCoro::waitFor.
struct Outcome {
    // With both this and error unset the save was cancelled; unset with an error, it threw.
    std::optional<QString> path;
    std::optional<QString> error;
    // Stays 0 unless the save threw a platform::WindowsError.
    long windowsCode = 0;
};

// The bytes and the name are taken by value, so the coroutine keeps its own copies across its
// suspension; the dialog is a bare pointer and must outlive the wait.
QCoro::Task<Outcome> save(QByteArray bytes, QString name, platform::SaveDialog *dialog) {
    try {
        QCoro::Task<std::optional<QString>> saving =
            saveWindowsAttachment(std::move(bytes), QStringLiteral("Сохранить"), name, dialog);
        std::optional<QString> path = co_await std::move(saving);
        co_return Outcome{std::move(path), {}};
    } catch (const platform::WindowsError &e) {
        // The handler that keeps the code; a failure caught by the general one below leaves
        // windowsCode at 0.
        co_return Outcome{std::nullopt, QString::fromStdString(e.what()), e.code};
    } catch (const std::exception &e) {
        co_return Outcome{std::nullopt, QString::fromStdString(e.what())};
    }
}

// Hidden files are listed too, so a leftover whose name starts with a dot would also be seen.
QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

TEST(SaveAttachmentTest, NameRulesTable) {
    // 226 characters, yet over 400 bytes in UTF-8: a long name must come through uncut.
    const QString longCyrillic =
        QStringLiteral("Отчёт о поездке на Байкал — фотографии и заметки за три недели путешествия").repeated(3) +
        QStringLiteral(".pdf");
    struct Case {
        QString name;
        QString proposed;
        std::optional<QString> extension;
    };
    // Only what follows the last slash of either kind counts, and each forbidden or control
    // character turns into one underscore: "folder/sub\photo:1?.jpg" leaves "photo:1?.jpg", then
    // "photo_1_.jpg". An empty rest or ".." becomes "file". A leading dot starts no extension,
    // while a trailing one gives an extension that is present but empty.
    const std::vector<Case> cases = {
        {"folder/sub\\photo:1?.jpg", "photo_1_.jpg", QString("jpg")},
        {"", "file", std::nullopt},
        {"dir/", "file", std::nullopt},
        {"dir\\", "file", std::nullopt},
        {".hidden", ".hidden", std::nullopt},
        {"a.", "a.", QString("")},
        {"a<b>c\"d|e*f.txt", "a_b_c_d_e_f.txt", QString("txt")},
        {QString("x") + QChar(0x00) + QChar(0x1F) + QChar(0x20) + "y", "x__ y", std::nullopt},
        {"..", "file", std::nullopt},
        {"a/..", "file", std::nullopt},
        {"archive.tar.gz", "archive.tar.gz", QString("gz")},
        {longCyrillic, longCyrillic, QString("pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(proposedAttachmentName(c.name), c.proposed);
        EXPECT_EQ(defaultExtension(c.proposed), c.extension);
    }
}

class SaveAttachmentFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString at(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    platform::ScriptedSaveDialog dialog;
};

TEST_F(SaveAttachmentFiles, CancelTouchesNothingAndTheDialogGetsTheProposal) {
    writeAll(at("kept.jpg"), "old");
    // No answer is set, which the scripted dialog treats as a cancel.
    const Outcome outcome = QCoro::waitFor(save("new", "chat/кот:1.jpg", &dialog));
    EXPECT_EQ(outcome.path, std::nullopt);
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(dialog.asked, (QList<platform::ScriptedSaveDialog::Question>{{"кот_1.jpg", "Сохранить", "jpg"}}));
    EXPECT_EQ(filesIn(folder.path()), QStringList({"kept.jpg"}));
    EXPECT_EQ(readAll(at("kept.jpg")), "old");
}

TEST_F(SaveAttachmentFiles, AnEmptyExtensionIsNotSet) {
    QCoro::waitFor(save("x", "a.", &dialog));
    ASSERT_EQ(dialog.asked.size(), 1);
    // Qt compares a null and an empty string as equal, so this accepts either.
    EXPECT_EQ(dialog.asked.constFirst().extension, QString());
}

TEST_F(SaveAttachmentFiles, ReplacesAnExistingFileAndLeavesNothingElse) {
    // Far longer than the new content, so a write that did not cut the old file would leave a tail
    // of 'o'.
    writeAll(at("photo.jpg"), QByteArray(100'000, 'o'));
    dialog.answer = [this](const auto &) { return at("photo.jpg"); };
    const QByteArray fresh(3'000, 'n');
    const Outcome outcome = QCoro::waitFor(save(fresh, "photo.jpg", &dialog));
    EXPECT_EQ(outcome.path, at("photo.jpg"));
    EXPECT_EQ(readAll(at("photo.jpg")), fresh);
    EXPECT_EQ(filesIn(folder.path()), QStringList({"photo.jpg"}));
}

TEST_F(SaveAttachmentFiles, ADialogFailureReachesTheCallerWithItsCode) {
    // The return type is spelled out because a lambda that only throws would deduce void.
    dialog.answer = [](const auto &) -> std::optional<QString> { throw platform::WindowsError(0x80070005L); };
    const Outcome outcome = QCoro::waitFor(save("x", "a.bin", &dialog));
    EXPECT_EQ(outcome.windowsCode, 0x80070005L);
    EXPECT_EQ(outcome.error, QStringLiteral("Windows error 0x80070005"));
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(SaveAttachmentFiles, AWriteIntoAReadOnlyFolderThrowsAndKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, which writes into read-only folders";
    // Has to come before the folder loses its write permission, or the file could not be created.
    writeAll(at("doc.pdf"), "old");
    // The file itself stays writable; only adding, renaming or removing entries in the folder is
    // barred. A save that wrote straight into the old file would therefore succeed and fail this
    // test.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    dialog.answer = [this](const auto &) { return at("doc.pdf"); };
    const Outcome outcome = QCoro::waitFor(save("new bytes", "doc.pdf", &dialog));
    // Restored before the checks, so that the temporary folder can be removed whatever they find.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(outcome.path, std::nullopt);
    EXPECT_TRUE(outcome.error.has_value());
    EXPECT_EQ(readAll(at("doc.pdf")), "old");
}

// The bytes go out in steps of 1 MiB: a patterned file longer than two steps and not a multiple of
// one, over a longer old file, comes out exact.
TEST_F(SaveAttachmentFiles, WritesTheExactBytesOverALongerFile) {
    writeAll(at("clip.mp4"), QByteArray(5 * 1024 * 1024, 'o'));
    dialog.answer = [this](const auto &) { return at("clip.mp4"); };
    QByteArray fresh(2 * 1024 * 1024 + 12'345, Qt::Uninitialized);
    // The product alone repeats every 256 bytes, which would make whole 1 MiB steps look alike;
    // the quotient shifts the pattern, so a swapped or repeated step shows. At i = 4099 the
    // product's low byte is 137 and the quotient adds 1, giving 138.
    for (qsizetype i = 0; i < fresh.size(); ++i) fresh[i] = char((i * 131 + i / 4099) & 0xff);
    const Outcome outcome = QCoro::waitFor(save(fresh, "clip.mp4", &dialog));
    EXPECT_EQ(outcome.path, at("clip.mp4"));
    // Compared outside EXPECT_EQ, which would print megabytes on a mismatch.
    EXPECT_TRUE(readAll(at("clip.mp4")) == fresh);
    EXPECT_EQ(filesIn(folder.path()), QStringList({"clip.mp4"}));
}

// A disk that fills up midway (the file-size limit stands in for it, also for root): the save
// fails with the file system's error and the file the user chose to replace is still whole. The
// limit falls inside the first step of the write, and inside a later one.
TEST_F(SaveAttachmentFiles, AWriteThatFailsMidwayKeepsTheOldFileWhole) {
    struct Case {
        qint64 size;
        rlim_t limit;
    };
    // 64 KiB ends inside the only step of the first file; 1536 KiB ends halfway through the second
    // step of the other.
    const Case cases[] = {{1'000'000, 64 * 1024}, {3 * 1024 * 1024 + 5, 1536 * 1024}};
    const QByteArray old(200'000, 'o');
    dialog.answer = [this](const auto &) { return at("video.mp4"); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Written before the limit is lowered: its 200,000 bytes would not fit under 65,536.
        writeAll(at("video.mp4"), old);
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // Crossing the limit raises SIGXFSZ, which ends the process by default; once ignored, the
        // write returns an error instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. Lowering the hard one could not be undone without
        // privileges.
        rlimit limited = before;
        limited.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Outcome outcome = QCoro::waitFor(save(QByteArray(c.size, 'n'), "video.mp4", &dialog));
        ::setrlimit(RLIMIT_FSIZE, &before);
        // Limit and handler are process-wide, so both go back before the first ASSERT can leave
        // the test.
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(outcome.path, std::nullopt);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_FALSE(outcome.error->isEmpty());
        EXPECT_EQ(readAll(at("video.mp4")), old);
        EXPECT_EQ(filesIn(folder.path()), QStringList({"video.mp4"}));
    }
}

}  // namespace

}  // namespace save_attachment_test
