// The crop dialog's background jobs: the avatar JPEG from raw RGBA pixels, and the frame-by-frame
// crop of an animated GIF on giflib. Both are pure functions of their job record; they run on a
// worker thread and share nothing.

#include "features/profile/photo_crop.h"
#include "features/profile/profile.h"

#include <gif_lib.h>

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace photocrop {

namespace {

// One opaque ARGB32 pixel from a palette entry.
constexpr QRgb opaquePixel(GifByteType r, GifByteType g, GifByteType b) {
    return 0xFF000000u | (QRgb(r) << 16) | (QRgb(g) << 8) | QRgb(b);
}

const char *const kUndecodable = "undecodable gif";

[[noreturn]] void undecodable() { throw std::runtime_error(kUndecodable); }

struct Reader {
    const QByteArray *bytes;
    qsizetype at = 0;
};

int readFrom(GifFileType *gif, GifByteType *out, int length) {
    auto *reader = static_cast<Reader *>(gif->UserData);
    const qsizetype n = std::clamp<qsizetype>(reader->bytes->size() - reader->at, 0, length);
    std::memcpy(out, reader->bytes->constData() + reader->at, size_t(n));
    reader->at += n;
    return int(n);
}

int writeTo(GifFileType *gif, const GifByteType *data, int length) {
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

struct CloseReader {
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};

// Walks the blocks of a GIF without decoding and sums what composing it would touch: for every
// frame the larger of the screen and the frame. False when the bytes are not a well-formed run
// of blocks or the sum passes `budget`, so that nothing large is allocated for a hostile file.
bool withinBudget(const QByteArray &bytes, qint64 budget) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 13 || std::memcmp(b, "GIF", 3) != 0) return false;
    const qint64 screen = qint64(b[6] | (b[7] << 8)) * (b[8] | (b[9] << 8));
    qsizetype at = 13;
    if (b[10] & 0x80) at += 3 * (qsizetype(1) << ((b[10] & 7) + 1));
    const auto skipSubBlocks = [&]() {
        while (at < n) {
            const int size = b[at++];
            if (size == 0) return true;
            at += size;
        }
        return false;
    };
    qint64 total = 0;
    while (at < n) {
        const unsigned char kind = b[at++];
        if (kind == 0x3B) return true;
        if (kind == 0x21) {
            if (++at > n || !skipSubBlocks()) return false;
        } else if (kind == 0x2C) {
            if (at + 9 > n) return false;
            const qint64 frame = qint64(b[at + 4] | (b[at + 5] << 8)) * (b[at + 6] | (b[at + 7] << 8));
            const unsigned char flags = b[at + 8];
            at += 9;
            if (flags & 0x80) at += 3 * (qsizetype(1) << ((flags & 7) + 1));
            if (++at > n || !skipSubBlocks()) return false;  // the LZW code size, then the data
            total += std::max(screen, frame);
            if (total > budget) return false;
        } else {
            return false;
        }
    }
    return total > 0;  // a file cut after its last frame is still read
}

// The loop count of the "NETSCAPE2.0" application block among `blocks`, if any.
std::optional<int> loopCount(const ExtensionBlock *blocks, int count) {
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock &app = blocks[i];
        if (app.Function != APPLICATION_EXT_FUNC_CODE || app.ByteCount != 11 ||
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) != 0)
            continue;
        const ExtensionBlock &data = blocks[i + 1];
        if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | (data.Bytes[2] << 8);
    }
    return std::nullopt;
}

struct Frame {
    QImage image;  // ARGB32, the cropped and scaled screen
    int delayCs = 0;
};

// Composes every frame on the logical screen by its disposal and transparency, and keeps the
// rectangle `crop` of each composition.
std::vector<Frame> composeFrames(GifFileType *gif, const QRect &crop) {
    const int sw = gif->SWidth, sh = gif->SHeight;
    QImage screen(sw, sh, QImage::Format_ARGB32);
    screen.fill(Qt::transparent);
    std::vector<Frame> frames;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &saved = gif->SavedImages[i];
        const GifImageDesc &desc = saved.ImageDesc;
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || !saved.RasterBits) undecodable();
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const QImage before = gcb.DisposalMode == DISPOSE_PREVIOUS ? screen.copy() : QImage();
        // Frames are rectangles of the screen; what lies outside it is not drawn.
        const int x0 = std::max(0, desc.Left), y0 = std::max(0, desc.Top);
        const int x1 = std::min(sw, desc.Left + desc.Width), y1 = std::min(sh, desc.Top + desc.Height);
        for (int y = y0; y < y1; ++y) {
            auto *line = reinterpret_cast<QRgb *>(screen.scanLine(y));
            const GifByteType *src = saved.RasterBits + qsizetype(y - desc.Top) * desc.Width - desc.Left;
            for (int x = x0; x < x1; ++x) {
                const int c = src[x];
                if (c == gcb.TransparentColor || c >= map->ColorCount) continue;
                const GifColorType &rgb = map->Colors[c];
                line[x] = opaquePixel(rgb.Red, rgb.Green, rgb.Blue);
            }
        }
        frames.push_back({screen.copy(crop), gcb.DelayTime});
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = y0; y < y1; ++y) {
                auto *line = reinterpret_cast<QRgb *>(screen.scanLine(y));
                std::fill(line + x0, line + std::max(x0, x1), QRgb(0));  // fully clear
            }
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            screen = before;
        }
    }
    return frames;
}

// One frame's pixels as 255 quantised colours and a transparent index 255.
bool quantise(const QImage &image, std::vector<GifByteType> &pixels, std::vector<GifColorType> &colors,
              bool &transparent) {
    const int w = image.width(), h = image.height();
    const size_t count = size_t(w) * size_t(h);
    std::vector<GifByteType> r(count), g(count), b(count);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            r[at] = GifByteType(qRed(line[x]));
            g[at] = GifByteType(qGreen(line[x]));
            b[at] = GifByteType(qBlue(line[x]));
        }
    }
    int size = 255;
    pixels.assign(count, 0);
    colors.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &size, r.data(), g.data(), b.data(), pixels.data(),
                          colors.data()) == GIF_ERROR)
        return false;
    transparent = false;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) >= 128) continue;
            pixels[size_t(y) * size_t(w) + size_t(x)] = 255;
            transparent = true;
        }
    }
    return true;
}

QByteArray encodeFrames(const std::vector<Frame> &frames, std::optional<int> loops) {
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, &writeTo, &error);
    if (!gif) throw std::runtime_error("gif encoder failed");
    const auto fail = [gif]() {
        EGifCloseFile(gif, nullptr);
        throw std::runtime_error("gif encoder failed");
    };
    gif->SWidth = frames.front().image.width();
    gif->SHeight = frames.front().image.height();
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    gif->SColorMap = nullptr;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<GifByteType> pixels;
        std::vector<GifColorType> colors;
        bool transparent = false;
        if (!quantise(frames[i].image, pixels, colors, transparent)) fail();
        SavedImage *image = GifMakeSavedImage(gif, nullptr);
        if (!image) fail();
        image->ImageDesc = {0, 0, gif->SWidth, gif->SHeight, false, GifMakeMapObject(256, colors.data())};
        image->RasterBits = static_cast<GifByteType *>(std::malloc(pixels.size()));
        if (!image->ImageDesc.ColorMap || !image->RasterBits) fail();
        std::memcpy(image->RasterBits, pixels.data(), pixels.size());
        if (i == 0 && loops) {
            const GifByteType data[3] = {1, GifByteType(*loops & 0xFF), GifByteType((*loops >> 8) & 0xFF)};
            GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                                 reinterpret_cast<unsigned char *>(const_cast<char *>("NETSCAPE2.0")));
            GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                                 const_cast<GifByteType *>(data));
        }
        // Every frame is a whole picture: it replaces the one before it.
        const GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, frames[i].delayCs,
                                       transparent ? 255 : NO_TRANSPARENT_COLOR};
        GifByteType gcbBytes[4];
        EGifGCBToExtension(&gcb, gcbBytes);
        GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4, gcbBytes);
    }
    EGifSetGifVersion(gif, true);
    // EGifSpew writes and closes the file; on failure it is left open.
    if (EGifSpew(gif) == GIF_ERROR) fail();
    return out;
}

}  // namespace

QByteArray encodeRgbaAsJpg(RgbaJob job) {
    const qint64 need = qint64(job.width) * job.height * 4;
    if (job.width <= 0 || job.height <= 0 || job.bytes.size() < need) throw std::runtime_error("bad rgba job");
    // A view into a larger buffer (or one that does not start at its pixels) gets a buffer of its
    // own, so that the image reads exactly width x height pixels.
    const QByteArray pixels = job.bytes.size() == need ? job.bytes : QByteArray(job.bytes.constData(), need);
    const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), job.width, job.height, job.width * 4,
                       QImage::Format_RGBA8888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality))
        throw std::runtime_error("jpeg encoder failed");
    return out;
}

QByteArray cropGifFrames(GifCropJob job) {
    if (!withinBudget(job.bytes, job.pixelBudget)) undecodable();
    Reader reader{&job.bytes};
    int error = 0;
    std::unique_ptr<GifFileType, CloseReader> gif(DGifOpen(&reader, &readFrom, &error));
    if (!gif || DGifSlurp(gif.get()) == GIF_ERROR || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0)
        undecodable();
    const QRect crop = QRect(job.x, job.y, job.width, job.height).intersected(QRect(0, 0, gif->SWidth, gif->SHeight));
    if (crop.isEmpty()) undecodable();
    std::vector<Frame> frames = composeFrames(gif.get(), crop);
    std::optional<int> loops = loopCount(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    gif.reset();
    const int largest = std::max(crop.width(), crop.height());
    if (largest > job.largestSide) {
        const double f = double(job.largestSide) / largest;
        const QSize size(std::max(1, int(std::lround(crop.width() * f))),
                         std::max(1, int(std::lround(crop.height() * f))));
        for (Frame &frame : frames)
            frame.image = frame.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return encodeFrames(frames, loops);
}

}  // namespace photocrop

QString imageExtFor(const QByteArray &bytes) {
    if (bytes.size() >= 4 && bytes.startsWith("GIF")) return QStringLiteral("gif");
    if (bytes.size() >= 3 && bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
    return QStringLiteral("png");
}
