/*
 * Paints landscape JPEGs on request and makes one short video clip at start, then hands out the
 * bytes by media path. prepareStoryFiles writes the clip to disk and only afterwards records its
 * folder in the shared, mutex-guarded Folder, so the clip path yields nothing until that call has
 * finished. The pictures need no preparation: demoStoryFile matches the name against kScenes,
 * paints through scene and jpeg on the first request and keeps the bytes for later ones.
 */
#include "demo_story_files.h"

#include "demo_albums.h"
#include "support/audio_clip_writer.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QPainterPath>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <mutex>

namespace local_backend {

namespace demo_story_files {

struct Folder {
    // Guards path, which prepareStoryFiles writes and demoStoryFile reads; path is empty until the
    // clip has been made.
    std::mutex mutex;
    QString path;
};
Folder &folder() {
    static Folder f;
    return f;
}

struct Scene {
    // Doubles as the file name in the media path: "lake" is served as
    // "/media/demo_story_lake.jpg".
    const char *name;
    QColor sky;
    QColor ground;
    QColor sun;
};
constexpr Scene kScenes[] = {
    {"mountains", QColor(0xFF, 0x8A, 0x65), QColor(0x37, 0x47, 0x4F), QColor(0xFF, 0xEB, 0x3B)},
    {"trail", QColor(0x81, 0xC7, 0x84), QColor(0x2E, 0x7D, 0x32), QColor(0xFF, 0xF5, 0x9D)},
    {"city", QColor(0x5C, 0x6B, 0xC0), QColor(0x26, 0x32, 0x38), QColor(0xFF, 0xCC, 0x80)},
    {"own", QColor(0x7C, 0x5C, 0xFF), QColor(0x31, 0x1B, 0x92), QColor(0xFF, 0xFF, 0xFF)},
    {"lake", QColor(0x4F, 0xC3, 0xF7), QColor(0x01, 0x57, 0x9B), QColor(0xFF, 0xF1, 0x76)},
    {"clip_thumb", QColor(0xBA, 0x68, 0xC8), QColor(0x4A, 0x14, 0x8C), QColor(0xFF, 0xD5, 0x4F)},
};

// A landscape: a sky over a ground line of hills, a sun, and a band of lighter hills.
QImage scene(const Scene &s, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, s.sky.lighter(130));
    sky.setColorAt(1, s.sky.darker(140));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(w * 0.7, h * 0.28, w * 0.18);
    sun.setColorAt(0, s.sun);
    // The rim has the sun's own colour at zero alpha, so the disc fades into the sky without a
    // hard edge. At 1080x1920 it is centred on (756, 537.6) with a radius of 194.4.
    sun.setColorAt(1, QColor(s.sun.red(), s.sun.green(), s.sun.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(w * 0.7, h * 0.28), w * 0.18, w * 0.18);
    // The far band is drawn first so that the nearer, darker one covers its lower part. At a
    // height of 1920 the bases lie at y 1056 and 1286.4.
    for (int band = 0; band < 2; ++band) {
        QPainterPath hills;
        const double base = h * (0.55 + band * 0.12);
        hills.moveTo(0, h);
        hills.lineTo(0, base);
        // Odd points are peaks, even ones valleys; y grows downwards, so a peak subtracts. At a
        // height of 1920 the far peaks rise 153.6 and the near ones 60% of that, 92.16.
        for (int i = 0; i <= 6; ++i) hills.lineTo(w * i / 6.0, base - (i % 2 ? h * 0.08 : 0) * (band ? 0.6 : 1.0));
        hills.lineTo(w, h);
        p.setBrush(band ? s.ground : s.ground.lighter(150));
        p.drawPath(hills);
    }
    // Painting ends before the image is handed back, so no painter is still active on it.
    p.end();
    return image;
}

QByteArray jpeg(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

}  // namespace demo_story_files

void prepareStoryFiles(const QString &folder) {
    const QString clip = folder + QStringLiteral("/demo_story_clip.mp4");
    QDir().mkpath(folder);
    const bool made = runDemoFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=540x960:rate=25:duration=6", "-f", "lavfi",
                                     "-i", "sine=frequency=523:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                     "-c:a", "aac", "-shortest", "-movflags", "+faststart"},
                                    clip);
    if (!made) {
        // No ffmpeg: a silent picture clip of the same shape and length.
        QList<QImage> frames;
        for (int i = 0; i < 12; ++i) {
            demo_story_files::Scene s = demo_story_files::kScenes[i % 6];
            frames << demo_story_files::scene(s, 540, 960);
        }
        QFile file(clip);
        // The AVI keeps the .mp4 name because demoStoryFile opens only that one; it tells the two
        // formats apart by the leading "RIFF" bytes.
        if (file.open(QIODevice::WriteOnly)) file.write(clipwriter::mjpegAvi(frames));
    }
    std::lock_guard lock(demo_story_files::folder().mutex);
    demo_story_files::folder().path = folder;
}

std::optional<std::pair<QByteArray, QByteArray>> demoStoryFile(const QString &path) {
    const QString prefix = QStringLiteral("/media/demo_story_");
    if (!path.startsWith(prefix)) return std::nullopt;
    const QString rest = path.mid(prefix.size());
    for (const demo_story_files::Scene &s : demo_story_files::kScenes) {
        if (rest != QLatin1String(s.name) + QStringLiteral(".jpg")) continue;
        static std::mutex cacheMutex;
        static QHash<QString, QByteArray> cache;
        // Held while painting too, so simultaneous first requests for a picture paint it once.
        // Only names from kScenes get this far, which bounds the cache to six entries.
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(rest);
        if (it == cache.end()) it = cache.insert(rest, demo_story_files::jpeg(demo_story_files::scene(s, 1080, 1920)));
        return std::pair{it.value(), QByteArray("image/jpeg")};
    }
    if (rest != QLatin1String("clip.mp4")) return std::nullopt;
    QString folder;
    {
        // The path is copied out so that the file is read without holding the lock.
        std::lock_guard lock(demo_story_files::folder().mutex);
        folder = demo_story_files::folder().path;
    }
    QFile file(folder + QStringLiteral("/demo_story_clip.mp4"));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The picture clip stands in when ffmpeg was missing.
    return std::pair{bytes, bytes.startsWith("RIFF") ? QByteArray("video/x-msvideo") : QByteArray("video/mp4")};
}

}  // namespace local_backend
