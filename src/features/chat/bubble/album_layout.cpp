// The album's arithmetic: square-box layouts for two to four media of moderate shapes, and the
// general one that splits the media into rows by score. Rounding is to the nearest whole number
// with halves away from zero (std::round), as the tiles' edges must land on the same pixels on
// every machine.

#include "features/chat/bubble/album_layout.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kGap = kAlbumGap;
// The narrowest box the arithmetic is sound for; a narrower one is scaled down from it.
constexpr double kNarrowest = 40;
// The mosaic's rows hold at most twelve media (four rows of three).
constexpr int kMosaicMost = 12;

double R(double x) { return std::round(x); }

double ratioOf(const AlbumSize &s) {
    if (s.width < 1 || s.height < 1) return 1.0;
    return double(s.width) / double(s.height);
}

QChar letterOf(double r) {
    if (r > 1.2) return u'w';
    if (r < 0.8) return u'n';
    return u'q';
}

// A row layout's rectangles for rows of `counts` over `cropped` ratios, from the top `top`.
void placeRows(QList<AlbumRect> &out, const std::vector<double> &cropped, size_t first, const std::vector<int> &counts,
               double W, double top) {
    size_t i = first;
    for (const int k : counts) {
        double sum = 0;
        for (int j = 0; j < k; ++j) sum += cropped[i + size_t(j)];
        const double rowH = (W - (k - 1) * kGap) / sum;
        const double h = R(rowH);
        double left = 0;
        for (int j = 0; j < k; ++j, ++i) {
            const double w = j == k - 1 ? W - left : R(cropped[i] * rowH);
            out.append({left, top, w, h});
            left += w + kGap;
        }
        top += h + kGap;
    }
}

struct Split {
    std::vector<int> counts;
    double diff = std::numeric_limits<double>::infinity();
};

// The candidate splits of `n` media into two, three or four rows, in their listed order.
std::vector<std::vector<int>> candidateSplits(int n, double average) {
    std::vector<std::vector<int>> splits;
    for (int a = 1; a <= 3; ++a)
        if (n - a >= 1 && n - a <= 3) splits.push_back({a, n - a});
    const int secondMost = average < 0.85 ? 4 : 3;
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= secondMost; ++b)
            if (const int c = n - a - b; c >= 1 && c <= 3) splits.push_back({a, b, c});
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
            for (int c = 1; c <= 3; ++c)
                if (const int d = n - a - b - c; d >= 1 && d <= 3) splits.push_back({a, b, c, d});
    return splits;
}

std::vector<double> croppedRatios(const std::vector<double> &ratios, double average) {
    std::vector<double> cropped;
    cropped.reserve(ratios.size());
    for (const double r : ratios)
        cropped.push_back(average > 1.1 ? std::clamp(r, 1.0, 2.75) : std::clamp(r, 0.6667, 1.0));
    return cropped;
}

// The general layout: the best-scored split of the media into rows.
QList<AlbumRect> complexLayout(const std::vector<double> &ratios, double average, double maxWidth, double minWidth) {
    const double W = maxWidth;
    const std::vector<double> cropped = croppedRatios(ratios, average);
    const int n = int(std::min<size_t>(ratios.size(), kMosaicMost));
    Split best;
    for (std::vector<int> &counts : candidateSplits(n, average)) {
        double total = 0, lowest = std::numeric_limits<double>::infinity();
        bool moreAbove = false;
        size_t i = 0;
        for (size_t row = 0; row < counts.size(); ++row) {
            double sum = 0;
            for (int j = 0; j < counts[row]; ++j) sum += cropped[i++];
            const double h = (W - (counts[row] - 1) * kGap) / sum;
            total += h;
            lowest = std::min(lowest, h);
            if (row + 1 < counts.size() && counts[row] > counts[row + 1]) moreAbove = true;
        }
        double diff = std::abs(total + double(counts.size() - 1) * kGap - 4 * W / 3);
        if (lowest < minWidth) diff *= 1.5;
        if (moreAbove) diff *= 1.5;
        if (diff < best.diff) best = {std::move(counts), diff};
    }
    QList<AlbumRect> out;
    placeRows(out, cropped, 0, best.counts, W, 0);
    // Beyond the mosaic's twelve: rows of up to three below it, placed as its rows are.
    if (ratios.size() > size_t(kMosaicMost)) {
        std::vector<int> rest;
        for (size_t left = ratios.size() - kMosaicMost; left > 0; left -= std::min<size_t>(left, 3))
            rest.push_back(int(std::min<size_t>(left, 3)));
        placeRows(out, cropped, kMosaicMost, rest, W, albumHeight(out) + kGap);
    }
    return out;
}

QList<AlbumRect> twoMedia(const QString &word, double r0, double r1, double A, double W, double M) {
    const double H = W - kGap, I = H / 2;
    if (word == u"ww" && A > 1.4 * (W / W) && r1 - r0 < 0.2) {
        const double h = R(std::min({W / r0, W / r1, I}));
        return {{0, 0, W, h}, {0, h + kGap, W, h}};
    }
    if (word == u"ww" || word == u"qq") {
        const double h = R(std::min({I / r0, I / r1, W}));
        return {{0, 0, I, h}, {I + kGap, 0, I, h}};
    }
    const double w1 = std::min(R(std::max(0.4 * H, (H / r0) / (1 / r0 + 1 / r1))), H - R(1.5 * M));
    const double w0 = W - w1 - kGap;
    const double h = std::min(W, R(std::min(w0 / r0, w1 / r1)));
    return {{0, 0, w0, h}, {w0 + kGap, 0, w1, h}};
}

QList<AlbumRect> threeMedia(const QString &word, const std::vector<double> &r, double W, double M) {
    const double H = W - kGap, I = H / 2;
    if (word.startsWith(u'n')) {
        const double h2 = R(std::min(I, r[1] * H / (r[1] + r[2])));
        const double h1 = W - h2 - kGap;
        const double wR = std::max(M, R(std::min({I, r[2] * h2, r[1] * h1})));
        const double wL = std::min(R(r[0] * W), H - wR);
        return {{0, 0, wL, W}, {wL + kGap, 0, wR, h1}, {wL + kGap, h1 + kGap, wR, h2}};
    }
    const double h0 = R(std::min(W / r[0], 0.66 * H));
    const double h1 = std::min(R(std::min(I / r[1], I / r[2])), W - h0 - kGap);
    return {{0, 0, W, h0}, {0, h0 + kGap, I, h1}, {I + kGap, h0 + kGap, W - I - kGap, h1}};
}

QList<AlbumRect> fourMedia(const QString &word, const std::vector<double> &r, double W, double M) {
    const double H = W - kGap;
    if (word.startsWith(u'w')) {
        const double h0 = R(std::min(W / r[0], 0.66 * H));
        const double h = R((W - 6) / (r[1] + r[2] + r[3]));
        const double w1 = std::max(M, R(std::min(0.4 * (W - 6), r[1] * h)));
        const double w3 = R(std::max({M, 0.33 * (W - 6), r[3] * h}));
        const double w2 = W - w1 - w3 - 6;
        const double hb = std::min(W - h0 - kGap, h);
        const double y = h0 + kGap;
        return {{0, 0, W, h0}, {0, y, w1, hb}, {w1 + kGap, y, w2, hb}, {w1 + w2 + 6, y, w3, hb}};
    }
    const double w0 = R(std::min(r[0] * W, 0.6 * H));
    const double cw = R((W - 6) / (1 / r[1] + 1 / r[2] + 1 / r[3]));
    const double h1 = R(cw / r[1]);
    const double h2 = R(cw / r[2]);
    const double h3 = W - h1 - h2 - 6;
    const double wR = std::max(M, std::min(W - w0 - kGap, cw));
    const double x = w0 + kGap;
    return {{0, 0, w0, W}, {x, 0, wR, h1}, {x, h1 + kGap, wR, h2}, {x, h1 + h2 + 6, wR, h3}};
}

// Whether every tile is a finite, visible box inside the width, apart from the others by the gap.
// The square-box arithmetic leaves it for extreme shapes (a sliver beside a square).
bool sound(const QList<AlbumRect> &rects, double W) {
    constexpr double eps = 1e-6;
    for (const AlbumRect &a : rects) {
        if (!std::isfinite(a.left) || !std::isfinite(a.top) || !std::isfinite(a.width) || !std::isfinite(a.height))
            return false;
        if (a.width < 1 || a.height < 1 || a.left < -eps || a.top < -eps || a.right() > W + eps) return false;
    }
    for (qsizetype i = 0; i < rects.size(); ++i)
        for (qsizetype j = i + 1; j < rects.size(); ++j) {
            const AlbumRect &a = rects[i], &b = rects[j];
            const bool apartAcross = a.right() + kGap <= b.left + eps || b.right() + kGap <= a.left + eps;
            const bool apartDown = a.bottom() + kGap <= b.top + eps || b.bottom() + kGap <= a.top + eps;
            if (!apartAcross && !apartDown) return false;
        }
    return true;
}

QList<AlbumRect> layoutAt(const QList<AlbumSize> &sizes, double W) {
    const qsizetype n = sizes.size();
    if (n == 0) return {};
    std::vector<double> r;
    r.reserve(size_t(n));
    for (const AlbumSize &s : sizes) r.push_back(ratioOf(s));
    if (n == 1) return {{0, 0, W, R(W / r[0])}};
    double sum = 1;  // the average counts from 1, as the mosaic's proportions were tuned with it
    for (const double x : r) sum += x;
    const double A = sum / double(n);
    const double M = 108 * W / 430;
    const bool moderate = std::none_of(r.begin(), r.end(), [](double x) { return x > 2.0; });
    if (n < 5 && moderate) {
        QString word;
        for (const double x : r) word += letterOf(x);
        QList<AlbumRect> simple;
        if (n == 2) simple = twoMedia(word, r[0], r[1], A, W, M);
        else if (n == 3) simple = threeMedia(word, r, W, M);
        else simple = fourMedia(word, r, W, M);
        if (sound(simple, W)) return simple;
    }
    return complexLayout(r, A, W, M);
}

}  // namespace

double albumHeight(const QList<AlbumRect> &rects) {
    double h = 0;
    for (const AlbumRect &r : rects) h = std::max(h, r.bottom());
    return h;
}

double albumBlockWidth(const QList<AlbumSize> &sizes, double maxWidth, double capHeight) {
    if (sizes.isEmpty()) return maxWidth;
    const double height = albumHeight(layoutAlbum(sizes, maxWidth));
    return height > capHeight ? maxWidth * capHeight / height : maxWidth;
}

QList<AlbumRect> layoutAlbum(const QList<AlbumSize> &sizes, double maxWidth) {
    if (!std::isfinite(maxWidth) || maxWidth <= 0) maxWidth = 0;
    if (maxWidth >= kNarrowest) return layoutAt(sizes, maxWidth);
    // Too narrow for the gaps: lay out at the narrowest sound width and scale down.
    QList<AlbumRect> rects = layoutAt(sizes, kNarrowest);
    const double k = maxWidth / kNarrowest;
    for (AlbumRect &r : rects) r = {r.left * k, r.top * k, r.width * k, r.height * k};
    return rects;
}
