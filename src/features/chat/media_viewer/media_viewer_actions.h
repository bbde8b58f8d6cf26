#pragma once
// The media viewer's actions on its current item: the bytes of a media file, save, copy of the
// picture or of a video frame, forward and delete. Each reports through the window's toasts and
// leaves the viewer as it was, except forward and delete, which close it at once.

#include "models/message_media.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class AppState;
class MediaCache;

namespace viewer {

inline constexpr qint64 kLocalBytesLimit = 134'217'728;  // 128 MiB read from a local file

/// The file's bytes: those in memory; else a local path that names an absolute regular file of
/// 1 byte to 128 MiB; else its address fetched through the window's media path (https, fresh
/// signatures, no credentials, 128 MiB). None when none of these gives bytes.
QCoro::Task<std::optional<QByteArray>> bytesOf(QPointer<MediaCache> cache, MediaFile file);
/// Saves the file where the user chooses; toasts the outcome (nothing when cancelled). `cache`
/// is the window's media path.
QCoro::Task<> download(QPointer<AppState> state, QPointer<MediaCache> cache, MediaFile file);
/// Puts the picture on the clipboard; toasts the outcome.
QCoro::Task<> copyImage(QPointer<AppState> state, QPointer<MediaCache> cache, MediaFile file);
/// Puts a grabbed video frame (PNG) on the clipboard; toasts the outcome.
QCoro::Task<> copyFrame(QPointer<AppState> state, std::optional<QByteArray> png);
/// Closes the viewer and opens the forward picker for the current item's message.
void forwardFromViewer(AppState &state);
/// Closes the viewer and deletes the current item's message (every file it carries goes too).
void deleteFromViewer(AppState &state);

}  // namespace viewer
