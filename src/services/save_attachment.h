#pragma once
// The app's one save-as for attachments: cleans the attachment's name into a proposal, asks the
// save dialog for a path and writes the bytes there on a worker. Called by the media viewer, the
// message menu's download and the settings screens; callers show their own toasts.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {
class SaveDialog;
}

/// A write that did not reach the chosen file; the file that stood there is left whole.
class AttachmentWriteError : public std::runtime_error {
public:
    explicit AttachmentWriteError(const QString &reason)
        : std::runtime_error(reason.toStdString()) {}
};

/// The file name proposed for `name`: its last part after "/" or "\", with every character that
/// Windows names may not hold (< > : " | ? * and the controls 0x00–0x1F) made "_"; "file" when
/// that leaves nothing or only dots (which would name a folder).
QString proposedAttachmentName(const QString &name);

/// The text after the proposal's last dot, when that dot is not its first character; none
/// otherwise. A name ending in a dot gives the empty text, which the dialog does not set.
std::optional<QString> defaultExtension(const QString &proposed);

/// Writes `bytes` to `path` through a new file beside it that replaces the old one only once
/// complete, so a failure midway (a full disk, a removed drive) leaves the old file whole. The
/// file system's reason on failure, empty on success. Runs on any thread.
QString writeAttachmentFile(const QString &path, const QByteArray &bytes);

/// Asks `dialog` (the desktop's when null) where to save `bytes`, proposing a name made from
/// `name`, and writes them there off the UI thread. The written path, or none when the user
/// cancelled (nothing is touched then). Throws WindowsError when the dialog fails and
/// AttachmentWriteError when the write does.
QCoro::Task<std::optional<QString>> saveWindowsAttachment(QByteArray bytes, QString title, QString name,
                                                          platform::SaveDialog *dialog = nullptr);
