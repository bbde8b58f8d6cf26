#pragma once
// What the attachments of a message row ask of the window's state: the media viewer's opening at
// a tapped tile, the measured size of a video that came without one, and the document page
// (recorded). Each acts on the given AppState; UI thread only.

#include "models/message.h"

#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AppState;

/// Where an inline video hands over to the viewer: its position, and that it was playing.
struct InlineVideoResume {
    std::chrono::microseconds position{0};
    bool playing = false;
    bool operator==(const InlineVideoResume &) const = default;
};

/// Opens the media viewer at media item `fileIndex` of message `m` from the tapped tile's screen
/// rectangle, with an inline video's position.
void openMediaViewerAt(AppState &state, const Message &m, int fileIndex, std::optional<QRectF> from,
                       std::optional<InlineVideoResume> resume);
/// Stores a measured size on media item `fileIndex` of the message with view key `viewKey`, in
/// the first timeline that holds it; nothing when either side is below 1 or the item already
/// has a size. Tells the row and notifies.
void stampMediaSize(AppState &state, const QString &viewKey, int fileIndex, qint64 width, qint64 height);
/// Opens a file that is no viewer page on the document page through the window's document
/// opener; records "openDocument:<name>" (and does nothing more while no opener is set).
void openDocument(AppState &state, const MediaFile &file);
/// Sets the window's document opener (its root view shows the page); it lives as long as `state`.
void setDocumentOpener(AppState &state, std::function<void(const MediaFile &)> opener);
