#include "widgets/projective_warp.h"

#include <QPainter>
#include <QPolygonF>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The four neighbours of a sample point (premultiplied), weighted by its fraction (fx, fy in
// 0..255 of a pixel): first down the two columns, then across, truncating as the painter's
// own bilinear filter does. Premultiplication survives: every channel takes the same weights.
Q_ALWAYS_INLINE std::uint32_t warpBlend(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                        std::uint32_t fx, std::uint32_t fy) {
#if defined(__SSE2__)
    // Two pixels per register in 16-bit lanes; 255 · 256 still fits a lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(tl)), zero);
    const __m128i topPair = _mm_unpacklo_epi64(top, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(tr)), zero));
    const __m128i bottom = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bl)), zero);
    const __m128i bottomPair = _mm_unpacklo_epi64(bottom, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(br)), zero));
    const __m128i down = _mm_set1_epi16(short(fy));
    const __m128i up = _mm_set1_epi16(short(256 - fy));
    const __m128i columns =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(topPair, up), _mm_mullo_epi16(bottomPair, down)), 8);
    const __m128i right = _mm_srli_si128(columns, 8);
    const __m128i across = _mm_set1_epi16(short(fx));
    const __m128i back = _mm_set1_epi16(short(256 - fx));
    const __m128i mixed =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(columns, back), _mm_mullo_epi16(right, across)), 8);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
#else
    const auto lerp = [](std::uint32_t a, std::uint32_t b, std::uint32_t t) {
        const std::uint32_t rb = ((((a & 0x00FF00FFu) * (256 - t)) + ((b & 0x00FF00FFu) * t)) >> 8) & 0x00FF00FFu;
        const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - t) + ((b >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
        return rb | ag;
    };
    return lerp(lerp(tl, bl, fy), lerp(tr, br, fy), fx);
#endif
}

// The same blend for the interior, where the four neighbours are two adjacent pairs `stride`
// pixels apart: each pair comes in one load, and one multiply weighs both columns at once.
// Bit for bit the result of warpBlend.
Q_ALWAYS_INLINE std::uint32_t warpBlendAt(const std::uint32_t *top, qsizetype stride, std::uint32_t fx,
                                          std::uint32_t fy) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i topPair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(top)), zero);
    const __m128i bottomPair =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(top + stride)), zero);
    const __m128i down = _mm_set1_epi16(short(fy));
    const __m128i up = _mm_sub_epi16(_mm_set1_epi16(256), down);
    const __m128i columns =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(topPair, up), _mm_mullo_epi16(bottomPair, down)), 8);
    // (256 - fx) for the left column's lanes, fx for the right one's; the two products stay
    // below 2^16 together, so they add in 16-bit lanes before the shift as in warpBlend.
    const __m128i across = _mm_set1_epi16(short(fx));
    const __m128i weights = _mm_unpacklo_epi64(_mm_sub_epi16(_mm_set1_epi16(256), across), across);
    const __m128i weighed = _mm_mullo_epi16(columns, weights);
    const __m128i mixed = _mm_srli_epi16(_mm_add_epi16(weighed, _mm_srli_si128(weighed, 8)), 8);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
#else
    return warpBlend(top[0], top[1], top[stride], top[stride + 1], fx, fy);
#endif
}

#if defined(__SSE2__)
// warpBlendAt for two samples at once, into out[0] and out[1]: the first's taps at `a`, the
// second's at `b`. The columns of both go through one multiply across, bit for bit as apart.
Q_ALWAYS_INLINE void warpBlendPairAt(std::uint32_t *out, const std::uint32_t *a, const std::uint32_t *b,
                                     qsizetype stride, std::uint32_t fxa, std::uint32_t fya, std::uint32_t fxb,
                                     std::uint32_t fyb) {
    const __m128i zero = _mm_setzero_si128();
    const auto pair = [&](const std::uint32_t *at) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(at)), zero);
    };
    const auto columns = [&](const std::uint32_t *at, std::uint32_t fy) {
        const __m128i down = _mm_set1_epi16(short(fy));
        const __m128i up = _mm_sub_epi16(_mm_set1_epi16(256), down);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pair(at), up), _mm_mullo_epi16(pair(at + stride), down)),
                              8);
    };
    const __m128i ca = columns(a, fya);  // left and right column of the first sample
    const __m128i cb = columns(b, fyb);
    const __m128i left = _mm_unpacklo_epi64(ca, cb);
    const __m128i right = _mm_unpackhi_epi64(ca, cb);
    const __m128i across = _mm_unpacklo_epi64(_mm_set1_epi16(short(fxa)), _mm_set1_epi16(short(fxb)));
    const __m128i back = _mm_sub_epi16(_mm_set1_epi16(256), across);
    const __m128i mixed = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, back), _mm_mullo_epi16(right, across)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(mixed, mixed));
}
#endif

// `p` under a white of strength `add` (0..255), both premultiplied: add + p·(255 − add)/255,
// exact so that no channel can pass 255.
inline std::uint32_t warpUnderWhite(std::uint32_t p, std::uint32_t add) {
    const std::uint32_t keep = 255 - add;
    const auto scale = [keep](std::uint32_t lanes) {
        std::uint32_t t = lanes * keep;
        t = (t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8;
        return t & 0x00FF00FFu;
    };
    const std::uint32_t white = (add << 16) | add;
    return ((scale((p >> 8) & 0x00FF00FFu) + white) << 8) | (scale(p & 0x00FF00FFu) + white);
}

// The picture being sampled, in 16.16 fixed point of its pixels.
struct WarpSource {
    const std::uint32_t *pixels;
    int width;
    int height;
    qsizetype stride;

    std::uint32_t at(int x, int y) const {
        return (x >= 0 && y >= 0 && x < width && y < height) ? pixels[y * stride + x] : 0u;
    }

    // The filter's taps are the pixel centres around the sample point; beyond the picture
    // they are transparent, which softens its edge over one pixel.
    Q_ALWAYS_INLINE std::uint32_t sample(std::int64_t fu, std::int64_t fv) const {
        const std::int64_t u = fu - 32768;
        const std::int64_t v = fv - 32768;
        const auto x0 = int(u >> 16);  // an arithmetic shift: the floor
        const auto y0 = int(v >> 16);
        if (x0 < -1 || y0 < -1 || x0 >= width || y0 >= height) return 0;
        const auto fx = std::uint32_t(u >> 8) & 0xFFu;
        const auto fy = std::uint32_t(v >> 8) & 0xFFu;
        if (std::uint32_t(x0) < std::uint32_t(width - 1) && std::uint32_t(y0) < std::uint32_t(height - 1)) {
            return warpBlendAt(pixels + y0 * stride + x0, stride, fx, fy);
        }
        return warpBlend(at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx, fy);
    }

    // Whether all four taps of the sample at (fu, fv) lie inside the picture.
    bool interior(std::int64_t fu, std::int64_t fv) const {
        const auto x0 = (fu - 32768) >> 16;
        const auto y0 = (fv - 32768) >> 16;
        return x0 >= 0 && y0 >= 0 && x0 < width - 1 && y0 < height - 1;
    }

    // `n` samples along a straight step into `out`. When the run's two ends have all their
    // taps inside the picture, every sample between does (the run is straight), and the loop
    // needs no bounds tests.
    void run(std::uint32_t *out, int n, std::int64_t fu, std::int64_t fv, std::int64_t du, std::int64_t dv) const {
        if (interior(fu, fv) && interior(fu + (n - 1) * du, fv + (n - 1) * dv)) {
            std::int64_t u = fu - 32768;
            std::int64_t v = fv - 32768;
            int i = 0;
#if defined(__SSE2__)
            for (; i + 2 <= n; i += 2, u += 2 * du, v += 2 * dv) {
                const std::int64_t u1 = u + du;
                const std::int64_t v1 = v + dv;
                warpBlendPairAt(out + i, pixels + (v >> 16) * stride + (u >> 16),
                                pixels + (v1 >> 16) * stride + (u1 >> 16), stride, std::uint32_t(u >> 8) & 0xFFu,
                                std::uint32_t(v >> 8) & 0xFFu, std::uint32_t(u1 >> 8) & 0xFFu,
                                std::uint32_t(v1 >> 8) & 0xFFu);
            }
#endif
            for (; i < n; ++i, u += du, v += dv) {
                const std::uint32_t *top = pixels + (v >> 16) * stride + (u >> 16);
                out[i] = warpBlendAt(top, stride, std::uint32_t(u >> 8) & 0xFFu, std::uint32_t(v >> 8) & 0xFFu);
            }
            return;
        }
        for (int i = 0; i < n; ++i, fu += du, fv += dv) out[i] = sample(fu, fv);
    }
};

// The glare in the picture's pixels: its place, its fall-off and the rounded card it lies in.
struct WarpGlare {
    static constexpr int kSteps = 4096;

    WarpGlare(const warp::Glare &g, const QTransform &toLogical, double pixelsPerUnit)
        : l11(toLogical.m11()),
          l21(toLogical.m21()),
          l31(toLogical.m31()),
          l12(toLogical.m12()),
          l22(toLogical.m22()),
          l32(toLogical.m32()),
          cx(g.centre.x()),
          cy(g.centre.y()),
          scale(1 / std::max(g.radius * g.radius, 1e-12)),
          halfW(g.size.width() / 2),
          halfH(g.size.height() / 2),
          corner(std::min({g.cornerRadius, halfW, halfH})),
          perUnit(pixelsPerUnit),
          soft(1 / pixelsPerUnit) {
        // The white to add by the squared distance (of the radius): alpha · (1 − distance). A
        // table, as a square root per pixel would cost more than the rest of the pixel's work.
        const double alpha = std::clamp(g.alpha, 0.0, 1.0) * 255;
        for (int i = 0; i <= kSteps; ++i)
            adds[size_t(i)] = std::uint8_t(alpha * (1 - std::sqrt(double(i) / kSteps)) + 0.5);
    }

    // How much of the rounded card covers the point, its edge one target pixel soft.
    double coverage(double x, double y) const {
        const double px = std::abs(x - halfW) - (halfW - corner);
        const double py = std::abs(y - halfH) - (halfH - corner);
        const double ox = std::max(px, 0.0);
        const double oy = std::max(py, 0.0);
        const double outside = std::sqrt(ox * ox + oy * oy) + std::min(std::max(px, py), 0.0) - corner;
        return std::clamp(0.5 - outside * perUnit, 0.0, 1.0);
    }

    // Which of the two crossed rectangles, inside which the card covers a point fully, holds
    // the point: 1 the wide one, 2 the tall one, 3 both, 0 none.
    int fullyInside(double x, double y) const {
        const double ax = std::abs(x - halfW);
        const double ay = std::abs(y - halfH);
        return (ax < halfW - soft && ay < halfH - corner ? 1 : 0) | (ax < halfW - corner && ay < halfH - soft ? 2 : 0);
    }

    // The glare over `n` pixels of a row whose sample points start at (su, sv) in the
    // picture's pixels and step by (dsu, dsv). Along a run the squared distance is a quadratic
    // in the step, taken by forward differences; a run whose two ends lie in one of the crossed
    // rectangles lies in it whole (each is convex), so only runs near the corners and edges
    // measure the card's coverage per pixel.
    void run(std::uint32_t *row, int n, double su, double sv, double dsu, double dsv) const {
        const double gx = l11 * su + l21 * sv + l31;
        const double gy = l12 * su + l22 * sv + l32;
        const double dgx = l11 * dsu + l21 * dsv;
        const double dgy = l12 * dsu + l22 * dsv;
        const bool inside = (fullyInside(gx, gy) & fullyInside(gx + (n - 1) * dgx, gy + (n - 1) * dgy)) != 0;
        const double ex = gx - cx;
        const double ey = gy - cy;
        const double step2 = dgx * dgx + dgy * dgy;
        // The run's point nearest the centre: a run that stays beyond the radius takes no
        // white (the margin is far wider than the rounding of the steps below).
        const double nearest = step2 > 0 ? std::clamp(-(ex * dgx + ey * dgy) / step2, 0.0, double(n - 1)) : 0.0;
        const double nx = ex + nearest * dgx;
        const double ny = ey + nearest * dgy;
        if ((nx * nx + ny * ny) * scale > 1 + 1e-6) return;
        double d = (ex * ex + ey * ey) * scale;
        double d1 = (2 * (ex * dgx + ey * dgy) + step2) * scale;
        const double d2 = 2 * step2 * scale;
        // The white of each pixel first (0 leaves a pixel as it is, so a transparent one stays
        // so), then the pixels under it four at a time.
        constexpr int kChunk = 16;
        alignas(16) std::uint8_t white[kChunk];
        for (int from = 0; from < n; from += kChunk) {
            const int count = std::min(kChunk, n - from);
            for (int k = 0; k < count; ++k, d += d1, d1 += d2) {
                const int i = from + k;
                std::uint32_t add = 0;
                if (row[i] && d < 1) {
                    add = adds[size_t(std::max(0, int(d * kSteps)))];
                    if (!inside) add = std::uint32_t(add * coverage(gx + i * dgx, gy + i * dgy) + 0.5);
                }
                white[k] = std::uint8_t(add);
            }
            underWhite(row + from, white, count);
        }
    }

    // Each of `n` pixels under its white, as warpUnderWhite does it, four pixels per step.
    static void underWhite(std::uint32_t *pixels, const std::uint8_t *white, int n) {
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(255);
        const __m128i half = _mm_set1_epi16(0x80);
        // add + c·(255 − add)/255 per channel, rounded as warpUnderWhite rounds: every step
        // stays below 2^16, so 16-bit lanes hold it.
        const auto scaled = [&](__m128i c, __m128i add) {
            const __m128i t = _mm_mullo_epi16(c, _mm_sub_epi16(full, add));
            return _mm_add_epi16(_mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8), add);
        };
        for (; i + 4 <= n; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, white + i, 4);
            if (!four) continue;
            // Each pixel's white in its four channels.
            const __m128i bytes = _mm_cvtsi32_si128(int(four));
            const __m128i spread = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, bytes), _mm_unpacklo_epi8(bytes, bytes));
            auto *at = reinterpret_cast<__m128i *>(pixels + i);
            const __m128i p = _mm_loadu_si128(at);
            const __m128i lo = scaled(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(spread, zero));
            const __m128i hi = scaled(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(spread, zero));
            _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < n; ++i)
            if (white[i]) pixels[i] = warpUnderWhite(pixels[i], white[i]);
    }

    double l11, l21, l31, l12, l22, l32;
    double cx, cy, scale;
    double halfW, halfH, corner, perUnit, soft;
    std::array<std::uint8_t, kSteps + 1> adds{};
};

// Target pixels per glare unit where the glare's card is centred.
double warpPixelsPerUnit(const warp::Glare &g, const QTransform &toDevice, const QTransform &toLogical) {
    bool invertible = false;
    const QTransform fromLogical = toLogical.inverted(&invertible);
    if (!invertible) return 1;
    const QTransform unitToDevice = fromLogical * toDevice;
    const QPointF c(g.size.width() / 2, g.size.height() / 2);
    const QPointF dx = unitToDevice.map(c + QPointF(1, 0)) - unitToDevice.map(c);
    const QPointF dy = unitToDevice.map(c + QPointF(0, 1)) - unitToDevice.map(c);
    return std::max(1e-6, std::sqrt(std::abs(dx.x() * dy.y() - dx.y() * dy.x())));
}

}  // namespace

namespace warp {

QRect deviceBounds(QSize source, const QTransform &toDevice) {
    const QPolygonF quad = toDevice.map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(source))));
    const QRectF box = quad.boundingRect();
    if (!std::isfinite(box.width()) || !std::isfinite(box.height())) return {};
    return QRect(QPoint(int(std::floor(box.left())) - 1, int(std::floor(box.top())) - 1),
                 QPoint(int(std::ceil(box.right())), int(std::ceil(box.bottom()))));
}

QImage warped(const QImage &sourceIn, const QTransform &toDevice, const QRect &bounds, const Glare *glare,
              const QTransform &toLogical) {
    bool invertible = false;
    const QTransform inv = toDevice.inverted(&invertible);
    if (!invertible || bounds.isEmpty() || sourceIn.isNull()) return {};
    const QImage source = sourceIn.format() == QImage::Format_ARGB32_Premultiplied
                              ? sourceIn
                              : sourceIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Every pixel of the result is written below, so it needs no clearing first.
    QImage out(bounds.size(), QImage::Format_ARGB32_Premultiplied);

    const WarpSource src{reinterpret_cast<const std::uint32_t *>(source.constBits()), source.width(), source.height(),
                         source.bytesPerLine() / 4};
    std::optional<WarpGlare> shine;
    if (glare) shine.emplace(*glare, toLogical, warpPixelsPerUnit(*glare, toDevice, toLogical));

    // The exact projection every few pixels, straight steps between: over a run this short a
    // lean's perspective bends a sample by far less than a hundredth of a pixel.
    constexpr int kRun = 16;
    constexpr double kFixed = 65536;
    const auto fixed = [](double value) { return std::int64_t(value * kFixed + (value < 0 ? -0.5 : 0.5)); };
    // Far outside the picture a sample is empty whatever its place: this keeps the fixed-point
    // values well inside their range.
    const double limit = 4.0 * (src.width + src.height + 16);
    const int outWidth = out.width();
    const int outHeight = out.height();
    const qsizetype outStride = out.bytesPerLine() / 4;
    auto *outPixels = reinterpret_cast<std::uint32_t *>(out.bits());
    const double i11 = inv.m11(), i12 = inv.m12(), i13 = inv.m13();
    const auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            std::uint32_t *row = outPixels + y * outStride;
            const double ty = bounds.top() + y + 0.5;
            const double rowU = inv.m21() * ty + inv.m31();
            const double rowV = inv.m22() * ty + inv.m32();
            const double rowW = inv.m23() * ty + inv.m33();
            const auto project = [&](int x, double &su, double &sv) {
                const double tx = bounds.left() + x + 0.5;
                const double w = i13 * tx + rowW;
                if (w <= 0) return false;
                su = (i11 * tx + rowU) / w;
                sv = (i12 * tx + rowV) / w;
                return std::abs(su) < limit && std::abs(sv) < limit;
            };
            // Each run starts where the last one ended: its projection is carried over.
            double nextU = 0, nextV = 0;
            bool nextOk = project(0, nextU, nextV);
            for (int x = 0; x < outWidth; x += kRun) {
                const int end = std::min(outWidth, x + kRun);
                double u0 = nextU, v0 = nextV, u1 = 0, v1 = 0;
                const bool startOk = nextOk;
                nextOk = project(end, u1, v1);
                nextU = u1;
                nextV = v1;
                if (startOk && nextOk) {
                    std::int64_t fu = fixed(u0);
                    std::int64_t fv = fixed(v0);
                    const std::int64_t du = fixed((u1 - u0) / (end - x));
                    const std::int64_t dv = fixed((v1 - v0) / (end - x));
                    src.run(row + x, end - x, fu, fv, du, dv);
                    if (glare) shine->run(row + x, end - x, u0, v0, (u1 - u0) / (end - x), (v1 - v0) / (end - x));
                } else {
                    for (int i = x; i < end; ++i) {
                        row[i] = 0;
                        if (!project(i, u0, v0)) continue;
                        row[i] = src.sample(fixed(u0), fixed(v0));
                        if (glare) shine->run(row + i, 1, u0, v0, 0, 0);
                    }
                }
            }
        }
    };

    // A large picture is shared out over idle threads of the pool: the rows go in slices that
    // each thread taking part, the painting thread among them, claims in turn. The painting
    // thread then waits only for slices already under way, so a helper that starts late (on a
    // loaded machine) finds nothing left rather than holding the frame up, and a busy pool
    // leaves the whole picture to the painting thread.
    constexpr int kThreadPixels = 64 * 1024;  // the least work worth waking a thread for
    constexpr int kSlicePixels = 16 * 1024;
    const int helpers = std::min<qint64>(
        {(qint64(outWidth) * outHeight) / kThreadPixels - 1, 3, QThreadPool::globalInstance()->maxThreadCount()});
    if (helpers <= 0) {
        rows(0, outHeight);
        return out;
    }
    const int sliceRows = std::max(1, kSlicePixels / std::max(1, outWidth));
    const int slices = (outHeight + sliceRows - 1) / sliceRows;
    const auto slice = [&rows, sliceRows, outHeight](int s) {
        rows(s * sliceRows, std::min(outHeight, (s + 1) * sliceRows));
    };
    // Outlives this call for a helper that starts after the last slice went.
    struct Claims {
        std::atomic<int> next{0};
        QSemaphore done;
    };
    const auto claims = std::make_shared<Claims>();
    for (int h = 0; h < helpers; ++h) {
        // A helper touches this frame's data only through a slice it claimed, and the
        // painting thread waits for every claimed slice.
        const bool started = QThreadPool::globalInstance()->tryStart([claims, slices, &slice] {
            for (int s; (s = claims->next.fetch_add(1)) < slices;) {
                slice(s);
                claims->done.release();
            }
        });
        if (!started) break;
    }
    int mine = 0;
    for (int s; (s = claims->next.fetch_add(1)) < slices; ++mine) slice(s);
    claims->done.acquire(slices - mine);
    return out;
}

void drawWarped(QPainter &painter, const QImage &source, const QTransform &toLogical, const Glare *glare,
                const QTransform &glareFromPixels) {
    const QTransform device = painter.deviceTransform();
    const QTransform toDevice = toLogical * device;
    QRect bounds = deviceBounds(source.size(), toDevice);
    if (painter.hasClipping()) bounds &= device.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (bounds.isEmpty()) return;
    // A transform that throws the picture far wider than itself (nearly edge-on) is left to the
    // painter rather than filling a huge buffer.
    if (double(bounds.width()) * bounds.height() > 16.0 * std::max(1, source.width() * source.height())) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setWorldTransform(toLogical, true);
        painter.drawImage(QPointF(0, 0), source);
        painter.restore();
        return;
    }
    // The device's own scale and offset, without the painter's world transform: the warped
    // picture is already in target pixels and goes on with a plain translation.
    bool invertible = false;
    const QTransform worldBack = painter.worldTransform().inverted(&invertible);
    if (!invertible) return;
    const QTransform deviceBack = (worldBack * device).inverted(&invertible);
    if (!invertible) return;
    const QImage picture = warped(source, toDevice, bounds, glare, glareFromPixels);
    if (picture.isNull()) return;
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(bounds.left(), bounds.top()) * deviceBack);
    painter.drawImage(QPointF(0, 0), picture);
    painter.restore();
}

}  // namespace warp
