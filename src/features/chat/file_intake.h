#pragma once
// The file intake: what the user picks, captures or drops becomes MediaFile values with a kind
// ("photo", "video" or "file"), a MIME type and the bytes when they are needed at once. Free
// functions without state; the composer, the attachment menu, the send preview and the drop zone
// use them. Contents are read on a worker thread, never on the UI thread.

#include "features/chat/photo_capture.h"
#include "models/message_media.h"
#include "platform/file_picker/file_picker.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>

class QWidget;

namespace intake {

/// Contents a pick or a drop reads from a path when the picker gave none, at most.
inline constexpr qint64 kReadLimitBytes = 16 * 1024 * 1024;
/// A still picture read for an avatar or a cover, at most (the send path's own bound).
inline constexpr qint64 kStillLimitBytes = 128 * 1024 * 1024;
/// The first bytes a drop reads to sniff its type when it is too large to read whole.
inline constexpr qint64 kSniffBytes = 16;

/// Reads of file contents (sniffs included), counted by thread; tests check that the UI thread
/// reads nothing.
struct ReadCount {
    std::atomic<int> onWorker{0};
    std::atomic<int> onUiThread{0};
};
ReadCount &readCount();

}  // namespace intake

/// One file dropped on the window: its path, the name the drop gave and the drop's MIME type.
struct DroppedFile {
    QString path;
    QString name;  // empty: the path's own name
    std::optional<QString> mime{};
};

struct PlatformFilesOptions {
    bool mediaOnly = false;
    bool readBytesIfMissing = false;
};

/// The picked files as MediaFile values, in the picker's order; empty for a cancelled pick.
/// Reads missing contents from the path (up to 16 MiB) when asked: blocking, so run it on a worker.
QList<MediaFile> _fromPlatformFiles(const std::optional<QList<platform::PickedFile>> &result,
                                    PlatformFilesOptions options = {});

/// A dropped file: stats it and sniffs its first bytes; the contents only up to 16 MiB, larger
/// files carry path and size and are read when uploaded. None for a folder or a file that cannot
/// be read. Blocking: run it on a worker.
std::optional<MediaFile> fromXFile(const DroppedFile &dropped);
/// The first ten readable files of a drop (folders left out), read on a worker, in drop order.
QCoro::Task<QList<MediaFile>> fromXFiles(QStringList paths);

/// Several files of media types (`mediaOnly`) or of any type; contents up to 16 MiB read on a
/// worker. Empty when cancelled or when `context` went away meanwhile.
QCoro::Task<QList<MediaFile>> pickFiles(QWidget *context, bool mediaOnly);
/// Several audio files, by path only.
QCoro::Task<QList<MediaFile>> pickAudio(QWidget *context);
/// One picture, animation or sticker file with its contents; none when cancelled.
QCoro::Task<std::optional<MediaFile>> pickEmojiFile(QWidget *context);
QCoro::Task<QList<MediaFile>> pickStickerFiles(QWidget *context);
/// One ".json" file: its bytes and name; none when cancelled or unreadable.
QCoro::Task<std::optional<std::pair<QByteArray, QString>>> pickJsonFile(QWidget *context);
/// One picture's bytes; none when cancelled, unreadable, above 128 MiB or when `context` went away.
QCoro::Task<std::optional<QByteArray>> pickStillBytes(QWidget *context);

/// A photo from the camera; with no usable camera the first file of the media picker. None
/// when cancelled.
QCoro::Task<std::optional<MediaFile>> capturePhoto(QWidget *context);
