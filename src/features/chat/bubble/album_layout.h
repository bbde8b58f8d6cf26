#pragma once
// The album's mosaic: one rectangle per photo or video of a message, keeping roughly each
// medium's shape inside a box of a given width. Pure; the attachments view is its caller.

#include <QList>

/// A medium's size in source pixels; a value below 1 means it states none.
struct AlbumSize {
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const AlbumSize &) const = default;
};

/// One tile in logical pixels from the album's top-left corner.
struct AlbumRect {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool operator==(const AlbumRect &) const = default;
};

/// The gap between neighbouring tiles, across and down.
inline constexpr double kAlbumGap = 3;

/// One rectangle per size, in order. Tiles never overlap, lie inside `maxWidth` and keep the
/// gap between them (for widths of 40 and more; a narrower box is laid out at 40 and scaled).
/// Above twelve media the first twelve share the mosaic and the rest follow in rows of up to
/// three. The album's height is the largest bottom edge (albumHeight).
QList<AlbumRect> layoutAlbum(const QList<AlbumSize> &sizes, double maxWidth);
/// The largest bottom edge of `rects`; 0 for none.
double albumHeight(const QList<AlbumRect> &rects);
/// The width an album of `sizes` is drawn at: `maxWidth`, or maxWidth × 420 / its height when it
/// would be taller than 420 there (AttachmentsView::blockWidth over the album's items).
double albumBlockWidth(const QList<AlbumSize> &sizes, double maxWidth, double capHeight = 420);
