/*
 * Turns frame recipes into GIF bytes held in memory. writeGif emits the screen header, the
 * optional loop block, then a control block, descriptor and pixel rows for each recipe in list
 * order. giflib hands every piece to a callback that appends it to the returned array.
 */
#pragma once
// Writes small GIF files for tests, benchmarks and the gallery: a palette, partial frames with
// their disposal, delay and transparent index, and a loop count; written block by block with
// giflib's low-level calls, independent of the code under test.

#include <gif_lib.h>

#include <QByteArray>
#include <QList>
#include <QRgb>

#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

struct GifFrameRecipe {
    int left = 0, top = 0, width = 1, height = 1;
    int disposal = DISPOSAL_UNSPECIFIED;
    int delayCs = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    // Called row by row, left to right; when empty, the frame is filled with index 0.
    std::function<int(int x, int y)> index;  // palette index at frame-local x, y
};

inline QByteArray writeGif(int screenW, int screenH, const QList<QRgb> &palette, const QList<GifFrameRecipe> &frames,
                           std::optional<int> loops = 0) {
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(
        &out,
        [](GifFileType *g, const GifByteType *data, int length) {
            static_cast<QByteArray *>(g->UserData)->append(reinterpret_cast<const char *>(data), length);
            return length;
        },
        &error);
    if (!gif) return {};
    // giflib accepts only power-of-two map sizes, so a shorter palette is padded with black to 256
    // and extra entries are dropped.
    std::vector<GifColorType> colors(256, GifColorType{0, 0, 0});
    for (int i = 0; i < palette.size() && i < 256; ++i)
        colors[size_t(i)] = {GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                             GifByteType(qBlue(palette[i]))};
    ColorMapObject *map = GifMakeMapObject(256, colors.data());
    // Must precede the screen descriptor, which writes the version into the header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map);
    // No value leaves the block out, while 0 means loop forever. The count is stored low byte
    // first: 300 becomes 0x2C, 0x01.
    if (loops) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        const unsigned char data[3] = {1, static_cast<unsigned char>(*loops & 0xFF),
                                       static_cast<unsigned char>((*loops >> 8) & 0xFF)};
        EGifPutExtensionBlock(gif, 3, data);
        EGifPutExtensionTrailer(gif);
    }
    for (const GifFrameRecipe &f : frames) {
        const GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // A control block applies to the image that follows it, so it goes before the descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        std::vector<GifPixelType> line(size_t(f.width));
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) line[size_t(x)] = GifPixelType(f.index ? f.index(x, y) : 0);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the trailer byte, so `out` is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace testing_support
