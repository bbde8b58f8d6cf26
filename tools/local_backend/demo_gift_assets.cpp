/*
 * Draws the gift pictures with QPainter, encodes them as WebP and serves them over HTTP, keeping
 * each result on disk. A request runs through demoGiftAssetAnswer, which checks the name, looks
 * for a kept file and otherwise has make() pick the drawing function by the name's pattern. The
 * folder path and its mutex are shared state that prepareGiftAssets fills; until it has run, files
 * are drawn for every request and not kept. The reveal clip is the exception: it is made only in
 * prepareGiftAssets, as make() knows no such name.
 */
#include "demo_gift_assets.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSaveFile>

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

namespace demo_gift_assets {

// 24 frames of 60 ms make one loop of 1440 ms.
constexpr int kFrames = 24;
constexpr int kFrameMs = 60;
constexpr int kFull = 512;
constexpr int kMedium = 340;
constexpr int kSmall = 210;
constexpr int kCover = 960;
constexpr int kFeather = 192;

// The mutex guards the path and is also held while a file is read, drawn and saved.
struct Folder {
    std::mutex mutex;
    QString path;
};

Folder &folder() {
    static Folder f;
    return f;
}

/// A colour of its own for every model key ("raven_3"), stable across starts.
QColor tint(const QString &key) {
    // The explicit seed replaces Qt's per-process random one, without which the colours would
    // change at each start. A hash of 1000 gives hue 280 (1000 % 360) and saturation 122 (120 +
    // 1000 / 360 % 100).
    const size_t h = qHash(key, 7);
    return QColor::fromHsv(int(h % 360), 120 + int(h / 360 % 100), 200);
}

/// One frame of a model figure: a faceted gem with a ring, lifted by `lift` (0..1) and turned by
/// `tilt` degrees, on a transparent square.
QImage figure(int px, const QColor &colour, double lift, double tilt) {
    QImage image(px, px, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the centre so that the rotation turns the gem about its middle. A full
    // lift raises it by 6% of the side, about 31 pixels at 512.
    p.translate(px / 2.0, px / 2.0 - lift * px * 0.06);
    p.rotate(tilt);
    // All lengths below derive from r or px, so the figure keeps its proportions at every size.
    const double r = px * 0.34;
    QPainterPath gem;
    gem.moveTo(0, -r);
    gem.lineTo(r * 0.8, -r * 0.25);
    gem.lineTo(0, r);
    gem.lineTo(-r * 0.8, -r * 0.25);
    gem.closeSubpath();
    QRadialGradient fill(QPointF(-r * 0.2, -r * 0.4), r * 1.4);
    fill.setColorAt(0, colour.lighter(160));
    fill.setColorAt(0.5, colour);
    fill.setColorAt(1, colour.darker(180));
    p.setPen(QPen(colour.darker(220), px / 90.0));
    p.setBrush(fill);
    p.drawPath(gem);
    p.setPen(QPen(QColor(255, 255, 255, 150), px / 120.0));
    p.drawLine(QPointF(-r * 0.8, -r * 0.25), QPointF(r * 0.8, -r * 0.25));
    p.drawLine(QPointF(0, -r), QPointF(0, r));
    p.setPen(QPen(QColor(0xFD, 0xE6, 0x8A), px / 60.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, -r * 1.12), r * 0.42, r * 0.12);
    return image;
}

// Returns empty bytes when encoding fails; the request handler treats that like an unknown name
// and answers 404.
QByteArray stillWebp(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(80);
    if (!writer.write(image)) return {};
    return bytes;
}

/// The bobbing figure as an animated WebP of 24 frames.
QByteArray animatedWebp(int px, const QColor &colour) {
    WebPAnimEncoderOptions options;
    // The init calls return false when the library's ABI does not match the headers, so nothing
    // may be encoded after a failure.
    if (!WebPAnimEncoderOptionsInit(&options)) return {};
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(px, px, &options);
    if (!encoder) return {};
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 70;
    bool ok = true;
    int timestamp = 0;
    for (int i = 0; i < kFrames && ok; ++i) {
        // One full turn over the frames, so the step after frame 23 lands on frame 0 and the loop
        // has no jump. Frame 6 has lift 0.5 and tilt 4 degrees; frame 12 has lift 1 and is upright
        // again.
        const double phase = 2 * std::numbers::pi * i / kFrames;
        // The WebP import reads bytes in the order R, G, B, A, while ARGB32 stores native-endian
        // words, hence the conversion.
        const QImage frame = figure(px, colour, 0.5 - 0.5 * std::cos(phase), 4 * std::sin(phase))
                                 .convertToFormat(QImage::Format_RGBA8888);
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) {
            ok = false;
            break;
        }
        picture.width = px;
        picture.height = px;
        picture.use_argb = 1;
        // The import allocates the picture's pixels, so the free below runs in each round, also
        // after a failed import or add.
        ok = WebPPictureImportRGBA(&picture, frame.constBits(), int(frame.bytesPerLine())) &&
             WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += kFrameMs;
    }
    WebPData data;
    WebPDataInit(&data);
    // The null frame ends the stream, and its timestamp gives the last frame its length: frame 23
    // starts at 1380 and ends at 1440.
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) && WebPAnimEncoderAssemble(encoder, &data);
    // Copies the encoded bytes, because the next line releases the library's buffer.
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size)) : QByteArray();
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

QByteArray cover(const QString &id) {
    // Needs no clearing first: the gradient below covers the whole image.
    QImage image(kCover, kCover / 2, QImage::Format_ARGB32);
    const QColor colour = tint(id);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, image.width(), image.height());
    sky.setColorAt(0, colour.darker(260));
    sky.setColorAt(1, colour.darker(120));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 3; ++i) {
        // The three gems shrink from 220 to 180 to 140 pixels and stand at x = 180, 430 and 680.
        // Appending the index to the id gives each a tint of its own.
        const QImage gem = figure(220 - i * 40, tint(id + QString::number(i)), 0.3 * i, -8 + 8 * i);
        p.drawImage(QPointF(180 + i * 250, 140 - i * 10), gem);
    }
    return stillWebp(image);
}

QByteArray feather() {
    QImage image(kFeather, kFeather, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets the outline below use coordinates from 0 to 100 whatever kFeather is; at 192 the factor
    // is 1.92.
    p.scale(kFeather / 100.0, kFeather / 100.0);
    QPainterPath vane;
    vane.moveTo(18, 90);
    vane.cubicTo(8, 44, 46, 6, 88, 10);
    vane.cubicTo(86, 54, 54, 86, 18, 90);
    QLinearGradient g(18, 90, 88, 10);
    g.setColorAt(0, QColor(0x7C, 0x3A, 0xED));
    g.setColorAt(1, QColor(0xC0, 0x84, 0xFC));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(vane);
    p.setPen(QPen(QColor(255, 255, 255, 220), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 94), QPointF(80, 18));
    return stillWebp(image);
}

/// The pattern motifs the demo copies name.
std::optional<QByteArray> motif(const QString &name) {
    static const QHash<QString, QByteArray> motifs{
        {QStringLiteral("stars"),
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#FDE68A\" "
         "d=\"M12 1.5l3.1 6.6 7.2.9-5.3 4.9 1.4 7.1L12 17.5l-6.4 3.5 1.4-7.1L1.7 9l7.2-.9z\"/></svg>"},
        {QStringLiteral("feathers"),
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#E9D5FF\" "
         "d=\"M4 21c0-9 6-16 16-17-1 10-8 16-16 17z\"/><path stroke=\"#7C3AED\" stroke-width=\"1.2\" "
         "d=\"M4 21L17 7\"/></svg>"},
        {QStringLiteral("crowns"),
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 16\"><path fill=\"#FBBF24\" "
         "d=\"M1 4l5 5 6-8 6 8 5-5-2 11H3z\"/></svg>"},
    };
    const auto found = motifs.constFind(name);
    if (found == motifs.constEnd()) return std::nullopt;
    return found.value();
}

/// Makes the reveal clip at `file` with ffmpeg; false when it cannot.
bool makeReveal(const QString &file) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=540x540:rate=30:duration=3", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", file});
    // Blocks the caller for up to a minute of encoding. A missing program, a timeout and a
    // non-zero exit code all count as failure.
    return ffmpeg.waitForStarted() && ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0;
}

/// The bytes of one asset name, drawn now; empty for a name the demo does not have (the reveal
/// clip is made at start).
QByteArray make(const QString &name) {
    // Group 1 is the model key and group 2 the variant: "models/raven_3.s.webp" gives "raven_3"
    // and ".s". The tint uses the key alone, so all variants of a model share a colour.
    static const QRegularExpression model(QStringLiteral("^models/([a-z]+_\\d{1,2})(\\.s|\\.m|\\.p)?\\.webp$"));
    if (const QRegularExpressionMatch m = model.match(name); m.hasMatch()) {
        const QColor colour = tint(m.captured(1));
        const QString variant = m.captured(2);
        // Lift 0 and tilt 0 are also the values of animation frame 0, so the still matches the
        // start of the animation.
        if (variant == QLatin1String(".p")) return stillWebp(figure(kFull, colour, 0, 0));
        return animatedWebp(variant == QLatin1String(".s")   ? kSmall
                            : variant == QLatin1String(".m") ? kMedium
                                                             : kFull,
                            colour);
    }
    static const QRegularExpression coverName(QStringLiteral("^covers/([a-z]+)\\.webp$"));
    if (const QRegularExpressionMatch m = coverName.match(name); m.hasMatch()) return cover(m.captured(1));
    static const QRegularExpression pattern(QStringLiteral("^patterns/([a-z]+)\\.svg$"));
    if (const QRegularExpressionMatch m = pattern.match(name); m.hasMatch())
        return motif(m.captured(1)).value_or(QByteArray());
    if (name == QLatin1String("feather.webp")) return feather();
    return {};
}

QByteArray contentType(const QString &name) {
    if (name.endsWith(QLatin1String(".svg"))) return "image/svg+xml";
    if (name.endsWith(QLatin1String(".mp4"))) return "video/mp4";
    return "image/webp";
}

}  // namespace demo_gift_assets

namespace local_backend {

void prepareGiftAssets(const QString &folder) {
    QDir().mkpath(folder);
    const QString clip = folder + QStringLiteral("/reveal.mp4");
    // An existing clip is kept, so ffmpeg runs only when there is none. Removing a partial file
    // after a failure keeps it from being served and lets the next start try again.
    if (!QFile::exists(clip) && !demo_gift_assets::makeReveal(clip)) {
        QFile::remove(clip);
        std::fprintf(stderr, "local_backend: ffmpeg made no reveal clip; \"/gift-assets/reveal.mp4\" answers 404\n");
    }
    // Taken only after the clip is done, so that requests do not wait for ffmpeg.
    std::lock_guard lock(demo_gift_assets::folder().mutex);
    demo_gift_assets::folder().path = folder;
}

std::optional<fakes::FakeHttpsServer::Response> demoGiftAssetAnswer(const fakes::FakeHttpsServer::Request &request) {
    const QLatin1String prefix("/gift-assets/");
    if (request.method != "GET" || !request.path.startsWith(prefix.data())) return std::nullopt;
    // Decoding comes before the name check, so the pattern sees the characters that will form the
    // file name.
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path.mid(prefix.size())));
    // Only the demo's own names, which never leave the folder.
    static const QRegularExpression safe(QStringLiteral("^[a-z]+(/[a-z_0-9]+)?(\\.[a-z0-9]+)+$"));
    if (!safe.match(name).hasMatch()) return fakes::FakeHttpsServer::Response{.status = 404};
    // One file at a time: two first requests of one file draw it once.
    std::lock_guard lock(demo_gift_assets::folder().mutex);
    const QString base = demo_gift_assets::folder().path;
    // The folder is flat: "models/raven_3.webp" is kept as "models_raven_3.webp". "reveal.mp4" has
    // no slash and keeps the name under which prepareGiftAssets wrote it.
    const QString file = base.isEmpty() ? QString() : base + QLatin1Char('/') + QString(name).replace('/', '_');
    QByteArray bytes;
    if (!file.isEmpty()) {
        QFile kept(file);
        if (kept.open(QIODevice::ReadOnly)) bytes = kept.readAll();
    }
    // An empty kept file counts as missing and is drawn again.
    if (bytes.isEmpty()) {
        bytes = demo_gift_assets::make(name);
        if (bytes.isEmpty()) return fakes::FakeHttpsServer::Response{.status = 404};
        if (!file.isEmpty()) {
            // QSaveFile writes to a temporary file and renames it on commit, so an interrupted
            // write leaves no half picture to be read later. If saving fails, the answer still
            // goes out from memory.
            QSaveFile save(file);
            if (save.open(QIODevice::WriteOnly) && save.write(bytes) == bytes.size()) save.commit();
        }
    }
    // One line per file served, so that a person trying the client sees what it fetched.
    std::printf("gift asset served: %s\n", qPrintable(name));
    std::fflush(stdout);
    return fakes::FakeHttpsServer::Response{.body = bytes,
                                            .headers = {{"Content-Type", demo_gift_assets::contentType(name)}}};
}

}  // namespace local_backend
