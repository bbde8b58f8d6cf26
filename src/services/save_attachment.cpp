#include "services/save_attachment.h"

#include "platform/files/save_dialog.h"

#include <QCoro/QCoroFuture>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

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
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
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
    // A large video must not stall the window: the bytes are written on a worker.
    QFuture<QString> writing = QtConcurrent::run(writeAttachmentFile, *path, std::move(bytes));
    const QString failure = co_await writing;
    if (!failure.isEmpty()) throw AttachmentWriteError(failure);
    co_return path;
}
