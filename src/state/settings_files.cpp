#include "state/settings_files.h"

#include "services/save_attachment.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Upper bound of a settings backup or translation pack read from disk; anything larger is not
// one of ours.
constexpr qint64 kMaxPickedBytes = 16 * 1024 * 1024;

class DesktopSettingsFiles final : public SettingsFiles {
public:
    // The app's one save-as, with the desktop's dialog.
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) override {
        return saveWindowsAttachment(std::move(bytes), std::move(title), std::move(suggestedName));
    }

    QCoro::Task<std::optional<Picked>> pickJsonFile() override {
        const QString path =
            QFileDialog::getOpenFileName(nullptr, QString(), QString(), QStringLiteral("JSON (*.json)"));
        if (path.isEmpty()) co_return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPickedBytes) co_return std::nullopt;
        QByteArray bytes = file.readAll();
        if (bytes.isEmpty()) co_return std::nullopt;
        co_return Picked{std::move(bytes), QFileInfo(path).fileName()};
    }
};

}  // namespace

SettingsFiles &SettingsFiles::desktop() {
    static DesktopSettingsFiles files;
    return files;
}
