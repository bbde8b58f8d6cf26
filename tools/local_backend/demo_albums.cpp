/*
 * Seeds the demo chat "albums" with messages that cover many album shapes, and serves the media
 * those messages point to. The two halves meet in the url: a photo's path carries its name and
 * size, and demoAlbumFile draws the picture from the path alone, while PDFs are assembled in
 * memory and clips are read from a folder. prepareAlbumClips fills that folder with ffmpeg and
 * then publishes its name under a mutex; until then clip requests find nothing. seedAlbums builds
 * the history once and hands it to the backend with a page limit.
 */
#include "demo_albums.h"

#include "demo_group.h"

#include "chat.pb.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace local_backend {

namespace {

constexpr char kChatId[] = "albums";
// More than one page of 60 holds, so even without the messages that follow them the older photos
// cannot arrive in a single page.
constexpr int kOlderPhotos = 80;
constexpr int kPageLimit = 60;

// The clips ffmpeg made at start, by their media path; read by the web half's thread.
struct Clips {
    // Guards `folder`, which stays empty until prepareAlbumClips is done.
    std::mutex mutex;
    QString folder;
};
Clips &clips() {
    static Clips c;
    return c;
}

// A picture of `w` × `h` on a gradient tinted by its name, with its shape written on it.
QByteArray picture(const QString &name, int w, int h) {
    // The hue depends on the name alone, so one name has the same tint at any size within a run.
    const int hue = static_cast<int>(qHash(name) % 360);
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    // Wraps round the colour circle: 330 + 60 gives 30.
    g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 170, 150));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 255, 220));
    QFont font(QStringLiteral("Inter"));
    // An eighth of the shorter side, but at least 12 pixels: 1600 × 1000 gets 125, while a side of
    // 60 would give 7 and is raised to 12.
    font.setPixelSize(std::max(12, std::min(w, h) / 8));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("%1 × %2").arg(w).arg(h));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// A one-page PDF, written by hand: a title on an A4 page.
QByteArray pdf(const QString &title) {
    // The title goes unescaped into a PDF string, so it must hold no backslash or unpaired
    // parenthesis. Characters outside Latin-1 are lost. The callers pass plain words.
    const QByteArray text = title.toLatin1();
    // The position decides the object number: index 0 is object 1, and references such as "4 0 R"
    // rely on this order. The fourth entry stays empty until its stream is known.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
        ">>",
        QByteArray(),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    const QByteArray stream = "BT /F1 28 Tf 72 760 Td (" + text + ") Tj ET";
    // Length must be the exact byte count of the stream. For "Plan" the stream is 35 bytes long.
    objects[3] = "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it marks the object's first byte. The first one
        // is 9, the length of the header line.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list: five objects give "0 6".
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // PDF readers seek by fixed width, so an entry is exactly 20 bytes: ten digits of offset, five
    // of generation, the letter, the separators, and a space before the newline.
    for (const qsizetype at : offsets) out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the offset of the table, where a reader begins.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Runs ffmpeg with `args` into `out`; false when it is missing or fails.
bool ffmpeg(const QStringList &args, const QString &out) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Nothing is started when the program is not on the PATH.
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite the clips of an
    // earlier run instead of refusing. The output path has to come last.
    process.setArguments(QStringList{"-nostdin", "-loglevel", "error", "-y"} + args + QStringList{out});
    process.start();
    // Blocks the caller for up to a minute. A failed start or a timeout makes waitForFinished
    // return false; a process still running is killed when `process` is destroyed.
    return process.waitForFinished(60'000) && process.exitCode() == 0 && QFile::exists(out);
}

// The name is borrowed, so the string behind it must live until addPhoto returns.
struct Photo {
    const char *name;
    int w, h;
};

// The url is the contract with demoAlbumFile: {"sea", 1600, 1000} becomes
// /media/album_sea_1600x1000.jpg. Names must therefore keep to lowercase Latin letters, digits and
// underscores, and sides to two to four digits.
void addPhoto(tolvar::Message &m, const Photo &p) {
    tolvar::MediaItem *item = m.add_media();
    item->set_url(QStringLiteral("/media/album_%1_%2x%3.jpg").arg(p.name).arg(p.w).arg(p.h).toStdString());
    item->set_name(std::string(p.name) + ".jpg");
    item->set_kind("photo");
    item->set_mime("image/jpeg");
    // An estimate, not the size of the JPEG that is served: 1600 × 1000 gives 266666. The cast
    // comes first so that the product is computed in 64 bits.
    item->set_size(int64_t(p.w) * p.h / 6);
    item->set_w(p.w);
    item->set_h(p.h);
}

// The history of "Альбомы", oldest first, numbered from 1, all from the last hour.
std::vector<tolvar::Message> history() {
    // One message a minute, the newest a few minutes ago.
    const std::time_t start = std::time(nullptr) - (kOlderPhotos + 20) * 60;
    demo_group::History h(kChatId, start);
    const Photo wide{"sea", 1600, 1000}, tall{"tower", 700, 1000}, square{"yard", 900, 900}, four3{"park", 1600, 1200};
    // Older photos, one a message, that the media viewer reaches by paging back through history.
    for (int i = 0; i < kOlderPhotos; ++i) {
        // A named string, because Photo keeps just the pointer from c_str().
        const std::string name = "old_" + std::to_string(i);
        // Every third photo is upright, 900 × 1200, and the rest lie flat.
        addPhoto(h.add(i % 2 == 0, ""), {name.c_str(), i % 3 == 0 ? 900 : 1200, i % 3 == 0 ? 1200 : 900});
    }
    addPhoto(h.add(false, "Одно фото"), four3);
    addPhoto(h.add(true, "Портрет"), {"portrait", 900, 1500});
    {
        // The address of the second photo answers 404: the tile and the viewer show the fallback.
        tolvar::Message &m = h.add(false, "Одно из фото не загрузится");
        addPhoto(m, {"kept", 1200, 900});
        tolvar::MediaItem *gone = m.add_media();
        // Without a size in its name the path does not match the photo pattern, so demoAlbumFile
        // returns nothing for it. The item still declares 1200 × 900, which gives the tile its
        // shape.
        gone->set_url("/media/album_missing.jpg");
        gone->set_name("missing.jpg");
        gone->set_kind("photo");
        gone->set_mime("image/jpeg");
        gone->set_w(1200);
        gone->set_h(900);
    }
    {
        tolvar::Message &m = h.add(true, "");
        addPhoto(m, four3);
        addPhoto(m, {"lawn", 1600, 1200});
    }
    {
        tolvar::Message &m = h.add(true, "");
        addPhoto(m, four3);
        addPhoto(m, {"leaf", 1200, 1600});
    }
    {
        tolvar::Message &m = h.add(false, "Три: узкая и две широкие");
        addPhoto(m, {"birch", 600, 1000});
        addPhoto(m, wide);
        addPhoto(m, {"bay", 1600, 1000});
    }
    {
        tolvar::Message &m = h.add(true, "");
        addPhoto(m, {"panorama_top", 2000, 1000});
        addPhoto(m, square);
        addPhoto(m, {"yard2", 900, 900});
        addPhoto(m, {"yard3", 900, 900});
    }
    {
        tolvar::Message &m = h.add(false, "");
        const Photo five[] = {square, wide, tall, {"dock", 800, 800}, {"hill", 1600, 1000}};
        for (const Photo &p : five) addPhoto(m, p);
    }
    {
        tolvar::Message &m = h.add(true, "Две панорамы");
        addPhoto(m, {"pano_a", 3000, 1000});
        addPhoto(m, {"pano_b", 3600, 1000});
    }
    {
        tolvar::Message &m = h.add(false, "Десять фото");
        // Two names alternate, so there are two tints, while widths from 1000 to 1090 keep the ten
        // urls distinct.
        for (int i = 0; i < 10; ++i) addPhoto(m, {i % 2 ? "ten_b" : "ten_a", 1000 + i * 10, 1000});
    }
    {
        tolvar::Message &m = h.add(true, "");
        // Cycles through wide, tall and nearly square. Adding `i` to a side keeps the urls apart
        // although names repeat: many_w_1600x1000, many_t_700x1001, many_s_902x900, then
        // many_w_1603x1000.
        for (int i = 0; i < 13; ++i)
            addPhoto(m, i % 3 == 0   ? Photo{"many_w", 1600 + i, 1000}
                        : i % 3 == 1 ? Photo{"many_t", 700, 1000 + i}
                                     : Photo{"many_s", 900 + i, 900});
    }
    {
        tolvar::Message &m = h.add(false, "Видео с размером и без");
        tolvar::MediaItem *sized =
            demo_group::addFile(m, "/media/album_clip.mp4", "Прогулка.mp4", "video/mp4", "video", 180'000);
        sized->set_w(640);
        sized->set_h(360);
        sized->set_dur("0:06");
        // This path fits the photo pattern too, so the poster is drawn on request as a picture
        // named "poster".
        sized->set_poster("/media/album_poster_640x360.jpg");
        tolvar::MediaItem *bare =
            demo_group::addFile(m, "/media/album_square.mp4", "Квадрат.mp4", "video/mp4", "video", 120'000);
        // No w, h or poster here; the file itself is 480 × 480.
        bare->set_dur("0:04");
        addPhoto(m, {"after", 1200, 900});
    }
    {
        // The viewer's video page: a wide clip with sound and a poster, and a portrait one whose
        // size the player measures.
        tolvar::Message &m = h.add(false, "Видео со звуком и вертикальное");
        // Inside this block the name hides the Photo called `wide` declared above.
        tolvar::MediaItem *wide =
            demo_group::addFile(m, "/media/album_sound.mp4", "Закат.mp4", "video/mp4", "video", 600'000);
        wide->set_w(1280);
        wide->set_h(720);
        wide->set_dur("0:20");
        wide->set_poster("/media/album_poster_1280x720.jpg");
        tolvar::MediaItem *upright =
            demo_group::addFile(m, "/media/album_portrait.mp4", "Вертикальное.mp4", "video/mp4", "video", 200'000);
        upright->set_dur("0:05");
    }
    {
        tolvar::Message &m = h.add(true, "Файлы");
        demo_group::addFile(m, "/media/album_plan.pdf", "План.pdf", "application/pdf", "file", 2'100);
        demo_group::addFile(m, "/media/album_report.pdf", "report.ARTICLE.pdf", "application/pdf", "file", 1'950);
        // Neither the name nor the empty mime type tells what this file is.
        demo_group::addFile(m, "/media/album_blob", "README", "", "file", 930);
    }
    {
        tolvar::Message &m = h.add(false, "");
        tolvar::MediaItem *song =
            demo_group::addFile(m, "/media/album_song.mp3", "Тестовый сигнал.mp3", "audio/mpeg", "file", 60'000);
        song->set_dur("0:05");
    }
    return h.take();
}

}  // namespace

// Makes the file-local helper available to other sources, with the same result rules.
bool runDemoFfmpeg(const QStringList &args, const QString &out) { return ffmpeg(args, out); }

void prepareAlbumClips(const QString &folder) {
    QDir().mkpath(folder);
    const QString clip = folder + QStringLiteral("/album_clip.mp4");
    const QString square = folder + QStringLiteral("/album_square.mp4");
    const QString song = folder + QStringLiteral("/album_song.mp3");
    const QString sound = folder + QStringLiteral("/album_sound.mp4");
    const QString portrait = folder + QStringLiteral("/album_portrait.mp4");
    // Shared options for the silent clips: -an drops sound, yuv420p is the pixel format players
    // widely support, and faststart moves the index to the front so that playback can begin before
    // the whole file has arrived.
    const QStringList video{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-an"};
    // The chain stops at the first failure, so clips after it are not attempted while those before
    // it remain on disk.
    const bool made =
        ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=6"} + video, clip) &&
        ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=480x480:rate=25:duration=4"} + video, square) &&
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=20", "-f", "lavfi", "-i",
                "sine=frequency=330:duration=20", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                "-movflags", "+faststart"},
               sound) &&
        ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=360x640:rate=25:duration=5"} + video, portrait) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=5", "-metadata", "title=Тестовый сигнал", "-metadata",
                "artist=Генератор", "-id3v2_version", "3", "-c:a", "libmp3lame", "-b:a", "96k"},
               song);
    if (!made) std::fprintf(stderr, "local_backend: ffmpeg made no demo clips; the album videos will not play\n");
    // Published after ffmpeg is done, so a request that comes during encoding finds no folder
    // instead of a half-written clip. It is set even after a failure, so whatever was made can
    // still be served.
    std::lock_guard lock(clips().mutex);
    clips().folder = folder;
}

// Returns the content and its mime type, or nothing for an unknown path or a clip that cannot be
// read. Photos and PDFs are generated anew on each call.
std::optional<std::pair<QByteArray, QByteArray>> demoAlbumFile(const QString &path) {
    // The lazy name stops where the size begins: album_old_7_900x1200.jpg gives "old_7", 900 and
    // 1200. The digit counts keep a side between 10 and 9999 or reject the path.
    static const QRegularExpression photo(QStringLiteral("^/media/album_([a-z_0-9]+?)_(\\d{2,4})x(\\d{2,4})\\.jpg$"));
    if (const QRegularExpressionMatch m = photo.match(path); m.hasMatch())
        return std::pair{picture(m.captured(1), m.captured(2).toInt(), m.captured(3).toInt()),
                         QByteArray("image/jpeg")};
    if (path == QLatin1String("/media/album_plan.pdf"))
        return std::pair{pdf(QStringLiteral("Plan")), QByteArray("application/pdf")};
    if (path == QLatin1String("/media/album_report.pdf"))
        return std::pair{pdf(QStringLiteral("Report")), QByteArray("application/pdf")};
    if (path == QLatin1String("/media/album_blob"))
        return std::pair{QByteArray("A file without an extension.\n"), QByteArray("application/octet-stream")};
    // Just these exact paths lead to the disk; anything else ends at the lookup below.
    static const QHash<QString, QByteArray> made{{QStringLiteral("/media/album_clip.mp4"), "video/mp4"},
                                                 {QStringLiteral("/media/album_square.mp4"), "video/mp4"},
                                                 {QStringLiteral("/media/album_sound.mp4"), "video/mp4"},
                                                 {QStringLiteral("/media/album_portrait.mp4"), "video/mp4"},
                                                 {QStringLiteral("/media/album_song.mp3"), "audio/mpeg"}};
    const auto type = made.constFind(path);
    if (type == made.constEnd()) return std::nullopt;
    QString folder;
    {
        // The folder is copied under the lock and the file is read after it is released, so a slow
        // read does not hold up others.
        std::lock_guard lock(clips().mutex);
        folder = clips().folder;
    }
    // The last part of the path is the file name, so the names in prepareAlbumClips must match the
    // urls in history().
    QFile file(folder + QLatin1Char('/') + path.section(QLatin1Char('/'), -1));
    // An empty folder would turn the path into one at the root of the disk, so it is tested before
    // open() is reached.
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return std::pair{file.readAll(), type.value()};
}

// History is built once, so its times are fixed at this moment, and the list is shared as const.
void seedAlbums(fakes::FakeBackend &backend) {
    const auto messages = std::make_shared<const std::vector<tolvar::Message>>(history());
    // The preview text is written by hand to echo the last message of history(), the song; a new
    // last message needs a new preview.
    demo_group::seed(
        backend, kChatId, messages,
        [](tolvar::Chat &chat) {
            chat.set_name("Альбомы");
            chat.set_av("#00897B");
            chat.set_txt("🖼");
            chat.set_prev("Ника: 🎵 Тестовый сигнал.mp3");
        },
        kPageLimit);
}

}  // namespace local_backend
