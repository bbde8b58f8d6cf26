#include "services/save_attachment.h"

#include "platform/files/background_write.h"
#include "platform/files/save_dialog.h"

#include <QCoro/QCoroFuture>
#include <QSaveFile>

#include <algorithm>

namespace {

// The bytes go to the file in steps of this size, each followed by the start of its writeback: a
// step is a fraction of a millisecond in the kernel, and the worker gives its CPU back to the
// window between two steps, where one call for a whole video would hold it for many.
constexpr qint64 kWriteStep = 1024 * 1024;

bool forbiddenInName(QChar c) { return c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c); }

bool onlyDots(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char('.'); });
}

}  // namespace

QString proposedAttachmentName(const QString &name) {
    const qsizetype separator = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString proposed = name.mid(separator + 1);
    for (QChar &c : proposed)
        if (forbiddenInName(c)) c = QLatin1Char('_');
    if (onlyDots(proposed)) return QStringLiteral("file");
    return proposed;
}

std::optional<QString> defaultExtension(const QString &proposed) {
    const qsizetype dot = proposed.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return std::nullopt;
    return proposed.mid(dot + 1);
}

QString writeAttachmentFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    for (qint64 at = 0; at < bytes.size(); at += kWriteStep) {
        const qint64 length = std::min(kWriteStep, bytes.size() - at);
        if (file.write(bytes.constData() + at, length) != length || !file.flush()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        platform::startWriteback(file, at, length);
    }
    // Declared after the write and destroyed after the commit: the old file's pages are released
    // once it has been replaced.
    const platform::ReplacedFileCache replaced(path);
    if (!file.commit()) return file.errorString();
    return {};
}

QCoro::Task<std::optional<QString>> saveWindowsAttachment(QByteArray bytes, QString title, QString name,
                                                          platform::SaveDialog *dialog) {
    platform::SaveDialog &chooser = dialog ? *dialog : platform::SaveDialog::desktop();
    const QString proposed = proposedAttachmentName(name);
    const QString extension = defaultExtension(proposed).value_or(QString());
    const std::optional<QString> path = co_await chooser.choosePath(proposed, title, extension);
    if (!path) co_return std::nullopt;
    // A large video must not stall the window: the bytes are written on a worker below the
    // window's priority.
    QFuture<QString> writing = platform::runBelowWindow(
        [target = *path, bytes = std::move(bytes)] { return writeAttachmentFile(target, bytes); });
    const QString failure = co_await writing;
    if (!failure.isEmpty()) throw AttachmentWriteError(failure);
    co_return path;
}
