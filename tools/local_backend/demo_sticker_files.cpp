/*
 * Builds four small animated or still images in memory and hands them out by exact path. The SVG
 * and the Lottie JSON are assembled as text, the PNG is painted with QPainter, and the GIF is put
 * together byte by byte with its own LZW packing. demoStickerFile picks the generator and pairs
 * its bytes with the content type. Nothing is cached or shared between calls, so a request builds
 * its picture anew.
 */
#include "demo_sticker_files.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace local_backend {
namespace {

QByteArray starSvg() {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)svg"
           R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ffd84d"/>)svg"
           R"svg(<stop offset="1" stop-color="#ff8a3d"/></linearGradient></defs>)svg"
           R"svg(<path d="M50 6l12.9 27.6 30.1 3.6-22.3 20.7 5.9 29.8L50 72.8 23.4 87.7l5.9-29.8L7 37.2l30.1-3.6z")svg"
           R"svg( fill="url(#g)" stroke="#b85a12" stroke-width="3" stroke-linejoin="round"/></svg>)svg";
}

// Three bars rising and falling one after another, 48 frames at 24 per second.
QByteArray waveLottie() {
    QByteArray layers;
    const char *colours[] = {"0.36,0.62,1", "0.62,0.42,1", "1,0.36,0.55"};
    for (int i = 0; i < 3; ++i) {
        // The centres fall at x = 28, 64 and 100, which is symmetric about the middle of the
        // 128-wide canvas. Each bar starts 8 frames after the one before, so the last moves from
        // frame 16 to 40 and still fits into the 48 frames.
        const int x = 28 + i * 36;
        const int t0 = i * 8;
        // The comma goes before every layer but the first, because JSON allows none after the
        // last.
        if (i) layers += ',';
        layers +=
            QStringLiteral(
                R"({"ty":4,"ind":%1,"ip":0,"op":48,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
                R"("a":{"a":0,"k":[0,0,0]},"p":{"a":0,"k":[%2,64,0]},"s":{"a":1,"k":[)"
                R"({"t":%3,"s":[100,40,100],"o":{"x":[0.4],"y":[0]},"i":{"x":[0.6],"y":[1]}},)"
                R"({"t":%4,"s":[100,100,100],"o":{"x":[0.4],"y":[0]},"i":{"x":[0.6],"y":[1]}},)"
                R"({"t":%5,"s":[100,40,100]}]}},"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},)"
                R"("s":{"a":0,"k":[26,100]},"r":{"a":0,"k":13}},{"ty":"fl","c":{"a":0,"k":[%6,1]},"o":{"a":0,"k":100}}]})")
                .arg(i + 1)
                .arg(x)
                .arg(t0)
                .arg(t0 + 12)
                .arg(t0 + 24)
                .arg(QLatin1String(colours[i]))
                .toUtf8();
    }
    return R"({"v":"5.7.0","fr":24,"ip":0,"op":48,"w":128,"h":128,"nm":"wave","layers":[)" + layers + "]}";
}

QByteArray sunPng() {
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 170, 40), 9, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays 30 degrees apart run from radius 52 to 72. With half of the 9-pixel pen they
    // reach 76.5, inside the 80 available, and they start clear of the disc of radius 44.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        p.drawLine(QPointF(80 + 52 * std::cos(a), 80 + 52 * std::sin(a)),
                   QPointF(80 + 72 * std::cos(a), 80 + 72 * std::sin(a)));
    }
    QRadialGradient disc(QPointF(70, 70), 48);
    disc.setColorAt(0, QColor(255, 236, 120));
    disc.setColorAt(1, QColor(255, 180, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(80, 80), 44, 44);
    p.setBrush(QColor(90, 50, 10));
    p.drawEllipse(QPointF(66, 72), 5, 7);
    p.drawEllipse(QPointF(94, 72), 5, 7);
    p.setPen(QPen(QColor(90, 50, 10), 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. From 200
    // through 340 degrees the arc passes the bottom of its rectangle, so it reads as a smile.
    p.drawArc(QRectF(60, 70, 40, 30), 200 * 16, 140 * 16);
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// LZW data of 2-bit pixel indices without compression: a clear code before every two pixels
// keeps every code three bits wide, which any GIF decoder reads.
QByteArray lzwLiterals(const QByteArray &indices) {
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
    // Codes are packed lowest bit first, as GIF wants. For two pixels of index 1 the codes 4, 1, 1
    // give the byte 0x4C and leave one bit in acc for the next code.
    const auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            out += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) put(4);  // clear
        put(indices.at(i) & 3);
    }
    put(5);  // end
    // The last partial byte is flushed with zero bits on top.
    if (bits > 0) out += char(acc & 0xFF);
    return out;
}

// A spinner of eight dots, one bright dot going round: eight frames of 80 ms, looping.
QByteArray spinnerGif() {
    constexpr int side = 96;
    QByteArray g("GIF89a");
    // Sizes are two bytes, low byte first. The high byte is written as a fixed zero, so side has
    // to stay below 256.
    g += char(side) + QByteArray(1, 0) + char(side) + QByteArray(1, 0);
    // The explicit lengths here and below are needed because the data holds zero bytes, at which a
    // plain C string would end.
    g += QByteArray("\xF1\x00\x00", 3);  // a global table of four colours
    g += QByteArray("\x00\x00\x00\x5C\x8C\xFF\xD6\xE2\xFF\xFF\x5C\x8C", 12);
    g += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < 8; ++frame) {
        QByteArray indices(side * side, 0);
        for (int dot = 0; dot < 8; ++dot) {
            // The quarter turn taken off puts dot 0 at the top. As y grows downwards, rising dot
            // numbers go clockwise.
            const double a = dot * M_PI / 4 - M_PI / 2;
            const double cx = side / 2 + 32 * std::cos(a), cy = side / 2 + 32 * std::sin(a);
            // The current dot gets colour 3 and the one just behind it colour 1, as a short tail.
            // Adding 7 modulo 8 steps back by one without going negative: in frame 0 the tail is
            // dot 7.
            const char colour = dot == frame ? 3 : (dot == (frame + 7) % 8 ? 1 : 2);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 81) indices[y * side + x] = colour;
        }
        g += QByteArray("\x21\xF9\x04\x09\x08\x00\x00\x00", 8);  // 80 ms, index 0 transparent
        g += QByteArray("\x2C\x00\x00\x00\x00", 5) + char(side) + QByteArray(1, 0) + char(side) + QByteArray(2, 0);
        g += char(2);  // minimum code size
        const QByteArray data = lzwLiterals(indices);
        // GIF image data comes in blocks of at most 255 bytes, each led by its length. A frame of
        // 9216 pixels packs into 5185 bytes, hence 21 blocks, the last of 85 bytes.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            g += char(block.size());
            g += block;
        }
        // A block of length zero ends the image data of the frame.
        g += char(0);
    }
    g += ';';
    return g;
}

}  // namespace

std::optional<std::pair<QByteArray, QByteArray>> demoStickerFile(const QString &path) {
    if (path == QLatin1String("/media/demo_sticker_star.svg")) return std::pair{starSvg(), QByteArray("image/svg+xml")};
    if (path == QLatin1String("/media/demo_sticker_wave.json"))
        return std::pair{waveLottie(), QByteArray("application/json")};
    if (path == QLatin1String("/media/demo_sticker_sun.png")) return std::pair{sunPng(), QByteArray("image/png")};
    if (path == QLatin1String("/media/demo_sticker_spin.gif")) return std::pair{spinnerGif(), QByteArray("image/gif")};
    return std::nullopt;
}

}  // namespace local_backend
