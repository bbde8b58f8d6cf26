// The sticker panel's kept pictures of its fixed boxes (the tab labels, the search row, the
// category bar, the block captions): see panelPicture in sticker_panel_tabs.h.

#include "features/panels/sticker_panel_tabs.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace stickerpanel {

namespace {

// Columns of detail closer than this (device pixels) share one piece: a piece more costs more to
// draw than copying a few columns of plain fill with its neighbour.
constexpr int kPieceGap = 12;

// `image` (opaque, drawn over `ground`) as a flat rectangle and pieces.
PanelPicture split(const QImage &image, QRgb ground) {
    PanelPicture out;
    const auto same = [](QRgb a, QRgb b) { return ((a ^ b) & 0x00ffffff) == 0; };
    // What differs from the fill, as a box.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (!same(line[x], ground)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return out;
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    // The box's most common colour: when that is not the fill (a field drawn on it), the box is
    // filled with it and only what differs from it is kept.
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) ++counts[line[x] | 0xff000000];
    }
    QRgb common = ground | 0xff000000;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(common)) common = it.key();
    QRgb plain = ground;
    if (!same(common, ground)) {
        out.flat = box;
        out.flatColour = common;
        plain = common;
    }
    const QRect area = out.flat.isEmpty() ? box : out.flat;
    // The columns that hold a pixel other than the plain one, in runs; each run's rows trimmed.
    const auto columnDiffers = [&](int x) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (!same(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x], plain)) return true;
        return false;
    };
    int x = area.left();
    while (x <= area.right()) {
        if (!columnDiffers(x)) {
            ++x;
            continue;
        }
        int end = x, gap = 0;  // the run's last differing column
        for (int next = x + 1; next <= area.right() && gap < kPieceGap; ++next) {
            if (columnDiffers(next)) {
                end = next;
                gap = 0;
            } else {
                ++gap;
            }
        }
        int from = area.bottom(), to = area.top();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int c = x; c <= end; ++c)
                if (!same(line[c], plain)) {
                    from = std::min(from, y);
                    to = std::max(to, y);
                    break;
                }
        }
        const QRect piece(QPoint(x, from), QPoint(end, to));
        out.pieces.append({piece.topLeft(), image.copy(piece).convertToFormat(QImage::Format_RGB32)});
        x = end + 1;
    }
    return out;
}

}  // namespace

size_t qHash(const PanelPictureKey &k, size_t seed) noexcept {
    return qHashMulti(seed, k.what, k.size.width(), k.size.height(), k.dpr, k.ground, k.inputs);
}

void PanelPicture::paint(QPainter &p, const QPointF &at) const {
    if (!flat.isEmpty()) {
        const bool smooth = p.testRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(at + QPointF(flat.topLeft()) / dpr, QSizeF(flat.size()) / dpr), QColor::fromRgb(flatColour));
        p.setRenderHint(QPainter::Antialiasing, smooth);
    }
    for (const Piece &piece : pieces) p.drawImage(at + QPointF(piece.at) / dpr, piece.image);
}

QRect PanelPicture::flatRect(const QPoint &at) const {
    if (flat.isEmpty()) return {};
    // Whole logical pixels only: the part of the flat rectangle that they cover wholly.
    const QRectF r(at + QPointF(flat.topLeft()) / dpr, QSizeF(flat.size()) / dpr);
    const QPoint from(int(std::ceil(r.left())), int(std::ceil(r.top())));
    const QPoint past(int(std::floor(r.right())), int(std::floor(r.bottom())));
    return past.x() > from.x() && past.y() > from.y() ? QRect(from, past - QPoint(1, 1)) : QRect();
}

const PanelPicture &panelPicture(const PanelPictureKey &key, const std::function<void(QPainter &)> &draw) {
    static QHash<PanelPictureKey, PanelPicture> kept;
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    // A few boxes per tab, theme, language and width: a full cache is stale, not busy.
    if (kept.size() >= 96) kept.clear();
    QPixmap picture(QSize(std::max(1, int(std::ceil(key.size.width() * key.dpr))),
                          std::max(1, int(std::ceil(key.size.height() * key.dpr)))));
    picture.setDevicePixelRatio(key.dpr);
    picture.fill(QColor::fromRgba(key.ground));
    {
        QPainter p(&picture);
        draw(p);
    }
    QImage image = picture.toImage();
    PanelPicture parts = split(image, key.ground);
    parts.dpr = key.dpr;
    for (PanelPicture::Piece &piece : parts.pieces) piece.image.setDevicePixelRatio(key.dpr);
    return *kept.insert(key, std::move(parts));
}

}  // namespace stickerpanel
