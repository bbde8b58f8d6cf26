/*
 * Tells gzip input from plain bytes and turns either into text. lottieText asks lottieBytes, which
 * passes plain input through and hands gzip to inflateCapped; an empty result there travels back
 * up unchanged. No state is kept between calls.
 */
#include "util/sticker_text.h"

#include <zlib.h>

namespace sticker_text {

bool isGzip(const QByteArray &bytes) { return bytes.size() >= 2 && bytes.startsWith("\x1f\x8b"); }

std::optional<QByteArray> inflateCapped(const QByteArray &bytes, qsizetype limit) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    QByteArray out;
    char chunk[16384];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        // Checked after every chunk of at most 16384 bytes, so the buffer passes the limit by one
        // chunk at the most.
        if (out.size() > limit) rc = Z_MEM_ERROR;
        else if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_DATA_ERROR;  // truncated
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<QByteArray> lottieBytes(const QByteArray &bytes) {
    if (!isGzip(bytes)) return bytes;
    return inflateCapped(bytes, kMaxLottieBytes);
}

std::optional<QString> lottieText(const QByteArray &bytes) {
    const std::optional<QByteArray> plain = lottieBytes(bytes);
    if (!plain) return std::nullopt;
    return QString::fromUtf8(*plain);
}

}  // namespace sticker_text
