#pragma once
// The rows a virtual list shows now, kept outside the list for the benchmarks' reference and
// floor rows: their layouts made once and painted by the source, or blank pictures of their
// sizes blitted.

#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace bench_rows {

struct CachedRow {
    int row;
    QRectF rect;
    RowLayout layout;
};

/// The visible rows' boxes and layouts, made once.
inline std::vector<CachedRow> visibleLayouts(VirtualList &list, RowSource &source) {
    const auto [first, last] = list.visibleRows();
    std::vector<CachedRow> rows;
    for (int row = first; row <= last; ++row)
        rows.push_back({row, list.rowRect(row), source.layoutRow(row, list.viewport()->width())});
    return rows;
}

/// Paints `rows` from their kept layouts into `image`, cleared first.
inline void paintCached(QImage &image, RowSource &source, const std::vector<CachedRow> &rows, const ThemeTokens &t) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (const CachedRow &r : rows) source.paintRow(p, r.row, r.rect, r.layout, RowPaintState{.tokens = t});
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

/// A blank picture of each visible row's size, at its box.
inline std::vector<std::pair<QRectF, QImage>> visiblePictures(VirtualList &list) {
    const auto [first, last] = list.visibleRows();
    std::vector<std::pair<QRectF, QImage>> pictures;
    for (int row = first; row <= last; ++row) {
        const QRectF box = list.rowRect(row);
        QImage picture(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        pictures.emplace_back(box, picture);
    }
    return pictures;
}

/// Blits `pictures` into `image`, cleared first.
inline void blit(QImage &image, const std::vector<std::pair<QRectF, QImage>> &pictures) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (const auto &[box, picture] : pictures) p.drawImage(box.topLeft(), picture);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

}  // namespace bench_rows
