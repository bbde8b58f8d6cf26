#include "state/settings_files.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

// Upper bound of a settings backup or translation pack read from disk; anything larger is not
// one of ours.
constexpr qint64 kMaxPickedBytes = 16 * 1024 * 1024;

class DesktopSettingsFiles final : public SettingsFiles {
public:
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) override {
        const QString path =
            QFileDialog::getSaveFileName(nullptr, title, suggestedName, QStringLiteral("JSON (*.json)"));
        if (path.isEmpty()) co_return std::nullopt;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error("settings file could not be written");
        co_return path;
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
