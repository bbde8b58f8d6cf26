/*
 * Makes the demo clips' sounds, pictures and videos in memory and cuts responses down to a
 * requested byte range. demoClipFile() looks a path up in a cache behind one mutex and, on a miss,
 * has make() pick a generator by file name. The generators build note lists or frames, clipwriter
 * turns these into audio or AVI bytes, and the result is kept with its content type.
 * withByteRange() does not touch that cache: it works on a finished response.
 */
#include "demo_clip_files.h"

#include "demo_clips.h"
#include "support/audio_clip_writer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>
#include <mutex>

namespace local_backend {
namespace {

using clipwriter::Note;

// A clip's samples and its writer call must use the same rate, because the sample list carries
// none; a mismatch would change speed and pitch.
constexpr int kVoiceRate = 16000;
constexpr int kMusicRate = 44100;
constexpr int kFlacRate = 22050;

// Equal temperament: note 69 is 440 Hz and twelve steps double the frequency, so 57 gives 220 Hz.
double pitch(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A voice-like warble: short syllables between 120 and 320 Hz with small pauses.
QList<qint16> speech(int lengthMs, int seed) {
    QList<Note> notes;
    // Syllables last 110 to 249 ms, and every fifth is followed by a longer pause. With seed 1 the
    // first starts at 80 ms, lasts 121 ms at 149 Hz, and the next starts at 241. Nothing is
    // random, so a seed always gives the same notes.
    for (int at = 80, i = 0; at < lengthMs - 200; ++i) {
        const int syllable = 110 + (i * 37 + seed * 11) % 140;
        notes.append({at, syllable, 120.0 + ((i * 53 + seed * 29) % 200), 0.45});
        at += syllable + ((i % 5 == 4) ? 260 : 40);
    }
    return clipwriter::melody(notes, lengthMs, kVoiceRate);
}

// An arpeggio over `root`, one note every `stepMs`, for the music files.
QList<qint16> tune(int lengthMs, int rate, int root, int stepMs) {
    static const int figure[] = {0, 4, 7, 12, 7, 4, 9, 5};
    QList<Note> notes;
    for (int at = 0, i = 0; at < lengthMs - stepMs; at += stepMs, ++i) {
        // A note lasts three steps and so overlaps the next two. Every second run of eight is
        // raised by two semitones.
        notes.append({at, stepMs * 3, pitch(root + figure[i % 8] + (i / 8 % 2) * 2), 0.25});
        if (i % 4 == 0) notes.append({at, stepMs * 4, pitch(root - 12), 0.2});
    }
    return clipwriter::melody(notes, lengthMs, rate);
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A square album cover: a gradient of `hue`, rings and a disc.
QByteArray cover(int hue) {
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 300, 300);
    background.setColorAt(0, QColor::fromHsv(hue, 170, 230));
    // fromHsv() takes hues up to 359, hence the wrap; `hue` itself must already be in range.
    background.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 210, 110));
    p.fillRect(image.rect(), background);
    p.setBrush(Qt::NoBrush);
    for (int r = 40; r <= 130; r += 30) {
        p.setPen(QPen(QColor(255, 255, 255, 60 + r / 2), 6));
        p.drawEllipse(QPointF(150, 150), r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(150, 150), 22, 22);
    p.end();
    return png(image);
}

// A round video note: a warm gradient that turns, with a light that circles it.
QByteArray roundVideo(int lengthMs) {
    const int frames = lengthMs / 100;
    QList<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage image(240, 240, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 240, 240);
        background.setColorAt(0, QColor::fromHsv((20 + i * 4) % 360, 160, 235));
        background.setColorAt(1, QColor::fromHsv((200 + i * 4) % 360, 180, 140));
        p.fillRect(image.rect(), background);
        // One turn over the whole clip: 4000 ms gives 40 frames of 9 degrees each. The last frame
        // stops one step short of the first, so the light circles on evenly when the clip repeats.
        const double a = 2 * M_PI * i / frames;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(120 + 70 * std::cos(a), 120 + 70 * std::sin(a)), 18, 18);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(QPointF(120, 120), 40, 40);
        p.end();
        images.append(image);
    }
    return clipwriter::mjpegAvi(images);
}

// The sea walk: a sky over a sea whose waves roll towards the shore, and a sun that sinks, so
// that a played video is seen to move.
QByteArray seaWalk(int lengthMs) {
    constexpr int kW = 384, kH = 216, kHorizon = 120;
    const int frames = lengthMs / 100;
    QList<QImage> images;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / frames;
        QImage image(kW, kH, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, kHorizon);
        sky.setColorAt(0, QColor::fromHsv(210, 120, 230 - int(60 * t)));
        sky.setColorAt(1, QColor::fromHsv(30, 90 + int(80 * t), 250));
        p.fillRect(QRect(0, 0, kW, kHorizon), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 214, 120));
        // The centre sinks from y 40 towards 110. The sea is painted afterwards and covers the
        // part of the disc below the horizon at 120.
        p.drawEllipse(QPointF(kW * 0.7, 40 + 70 * t), 18, 18);
        QLinearGradient sea(0, kHorizon, 0, kH);
        sea.setColorAt(0, QColor(30, 110, 160));
        sea.setColorAt(1, QColor(10, 50, 90));
        p.fillRect(QRect(0, kHorizon, kW, kH - kHorizon), sea);
        p.setPen(QPen(QColor(255, 255, 255, 150), 2));
        for (int row = 0; row < 6; ++row) {
            // Rows stand 16 px apart and slide down 0.8 px a frame, so after 20 frames the offset
            // is back at 0.
            const double y = kHorizon + 10 + row * 16 + std::fmod(i * 0.8, 16.0);
            QPainterPath wave(QPointF(0, y));
            for (int x = 0; x <= kW; x += 8) wave.lineTo(x, y + 3 * std::sin((x + i * 6 + row * 40) * 0.05));
            p.drawPath(wave);
        }
        p.end();
        images.append(image);
    }
    return clipwriter::mjpegAvi(images);
}

// A voice-note tone: a steady pitch that swells and fades once a second, so the waveform and a
// seek can be heard.
QList<qint16> tone(int lengthMs, double hz) {
    QList<Note> notes;
    // Notes of at most 900 ms leave a 100 ms gap before the next second; min() keeps a shorter
    // last note inside the clip.
    for (int at = 0; at < lengthMs; at += 1000) notes.append({at, std::min(900, lengthMs - at), hz, 0.4});
    return clipwriter::melody(notes, lengthMs, kVoiceRate);
}

// A round note's test pattern: colour bars under a sweeping hand and a counter ring, `seed`
// turning the bars so that every note looks its own.
QByteArray testPattern(int lengthMs, int seed) {
    static const QColor bars[] = {QColor(192, 192, 192), QColor(192, 192, 0), QColor(0, 192, 192), QColor(0, 192, 0),
                                  QColor(192, 0, 192),   QColor(192, 0, 0),   QColor(0, 0, 192)};
    const int frames = lengthMs / 100;
    QList<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage image(240, 240, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Each bar is a pixel wider than its seventh of the picture, so that no seam shows between
        // neighbours. Seed 1 starts with the second colour and ends with the first.
        for (int b = 0; b < 7; ++b) p.fillRect(QRectF(b * 240.0 / 7, 0, 240.0 / 7 + 1, 240), bars[(b + seed) % 7]);
        // The quarter turn back starts the hand at twelve o'clock.
        const double a = 2 * M_PI * i / frames - M_PI / 2;
        p.setPen(QPen(QColor(255, 255, 255), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(120, 120), QPointF(120 + 90 * std::cos(a), 120 + 90 * std::sin(a)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(QPointF(120, 120), 30, 30);
        p.setPen(QColor(255, 255, 255));
        QFont font;
        font.setPixelSize(24);
        font.setBold(true);
        p.setFont(font);
        // Frames 0 to 9 show 1, and frame 59 of a 6000 ms clip shows 6. The number is drawn after
        // the dark disc, which would otherwise hide it.
        p.drawText(QRectF(90, 90, 60, 60), Qt::AlignCenter, QString::number(i / 10 + 1));
        p.end();
        images.append(image);
    }
    return clipwriter::mjpegAvi(images);
}

// ID3v2.3 text frames are Latin-1 or UTF-16 with a byte-order mark.
QByteArray utf16Text(const QString &text) {
    // The 1 is ID3's code for UTF-16 with a mark. FF FE means little-endian, so the loop must
    // write the low byte first: U+0421 becomes 21 04.
    QByteArray body("\x01\xFF\xFE", 3);
    for (QChar c : text) {
        body += char(c.unicode() & 0xFF);
        body += char(c.unicode() >> 8);
    }
    return body;
}

// MP3 frames, or the same sound as WAV when this build has no MP3 encoder (players read either).
QByteArray mp3Or(const QList<qint16> &samples, int rate) {
    const QByteArray encoded = clipwriter::mp3(samples, rate);
    return encoded.isEmpty() ? clipwriter::wav(samples, rate) : encoded;
}

// A new entry in kDemoClips needs a branch here too, unless it fits the numbered round_ rule. An
// unmatched name yields empty bytes, which demoClipFile() would cache and return as a found file.
QByteArray make(const DemoClip &clip) {
    using namespace clipwriter;
    const QString file = QString::fromLatin1(clip.file);
    if (file == u"voice_lev.wav") return wav(speech(clip.lengthMs, 1), kVoiceRate);
    if (file == u"voice_me.wav") return wav(speech(clip.lengthMs, 2), kVoiceRate);
    if (file == u"voice_mira.wav") return wav(speech(clip.lengthMs, 3), kVoiceRate);
    if (file == u"round_lev.avi") return roundVideo(clip.lengthMs);
    if (file == u"tone_1s.wav") return wav(tone(clip.lengthMs, 330), kVoiceRate);
    if (file == u"tone_12s.wav") return wav(tone(clip.lengthMs, 262), kVoiceRate);
    if (file == u"tone_75s.wav") return wav(tone(clip.lengthMs, 196), kVoiceRate);
    // Must stay after the test for round_lev.avi, which fits this pattern too. Only one character
    // is read as the seed: round_3.avi gives 3.
    if (file.startsWith(u"round_") && file.endsWith(u".avi")) return testPattern(clip.lengthMs, file.mid(6, 1).toInt());
    if (file == u"north.mp3") {
        // The frames and the tag must be given the same version, since ID3v2.3 and v2.4 encode
        // frame sizes differently.
        const QByteArray frames = id3Frame(3, "TIT2", utf16Text(QStringLiteral("Северный ветер"))) +
                                  id3Frame(3, "TPE1", utf16Text(QStringLiteral("Кварц"))) +
                                  id3Frame(3, "APIC", apicBody(cover(200)));
        return id3Tag(3, frames, 64) + mp3Or(tune(clip.lengthMs, kMusicRate, 57, 250), kMusicRate);
    }
    if (file == u"evening.mp3") {
        const QByteArray frames = id3Frame(4, "TIT2", id3TextBody(QStringLiteral("Тёплый вечер"))) +
                                  id3Frame(4, "TPE1", id3TextBody(QStringLiteral("Лиса и Ключ"))) +
                                  id3Frame(4, "APIC", apicBody(cover(20)));
        return id3Tag(4, frames) + mp3Or(tune(clip.lengthMs, kMusicRate, 62, 320), kMusicRate);
    }
    if (file == u"take14.mp3") return mp3Or(tune(clip.lengthMs, kMusicRate, 50, 400), kMusicRate);
    if (file == u"dawn.flac") {
        // 4 and 6 are FLAC's metadata block types for Vorbis comments and pictures.
        const QList<QPair<int, QByteArray>> blocks{
            {4, vorbisComments({QStringLiteral("TITLE=Рассвет"), QStringLiteral("ARTIST=Кварц")})},
            {6, flacPicture(cover(120))}};
        return flac(tune(clip.lengthMs, kFlacRate, 64, 280), kFlacRate, blocks);
    }
    return {};
}

// Each file is made on its first request, by whichever thread asks first, and kept: a music
// message's size must not wait for the long tones and round notes to be written.
struct Files {
    std::mutex mutex;
    // Full request path to bytes and content type. Entries are never removed, so each clip asked
    // for stays in memory.
    QHash<QString, std::pair<QByteArray, QByteArray>> byPath;
};

Files &files() {
    static Files made;
    return made;
}

}  // namespace

std::optional<std::pair<QByteArray, QByteArray>> demoClipFile(const QString &path) {
    // Other paths leave before the lock, so they never wait for a clip being made.
    if (!path.startsWith(QLatin1String("/media/demo_clip_"))) return std::nullopt;
    Files &f = files();
    // Held while a missing file is made, so a second request for it waits and then finds it
    // cached; requests for other clips wait as well. The mutex is not recursive: no generator may
    // call demoClipFile().
    std::lock_guard lock(f.mutex);
    if (const auto it = f.byPath.constFind(path); it != f.byPath.constEnd()) return *it;
    // The sea walk has no entry in kDemoClips, so the loop below would not find it.
    if (path == QLatin1String(kDemoSeaWalkPath)) {
        const std::pair<QByteArray, QByteArray> file{seaWalk(24'000), QByteArray("video/x-msvideo")};
        f.byPath.insert(path, file);
        return file;
    }
    for (const DemoClip &clip : kDemoClips) {
        if (path != QStringLiteral("/media/demo_clip_") + QString::fromLatin1(clip.file)) continue;
        const std::pair<QByteArray, QByteArray> file{make(clip), QByteArray(clip.mime)};
        f.byPath.insert(path, file);
        return file;
    }
    return std::nullopt;
}

fakes::FakeHttpsServer::Response withByteRange(const fakes::FakeHttpsServer::Request &request,
                                               fakes::FakeHttpsServer::Response response) {
    if (response.status != 200 || response.fillBytes > 0) return response;
    // Added before the range is examined, so that a full answer carries it too.
    response.headers.emplaceBack("Accept-Ranges", "bytes");
    const QByteArray range = request.headers.value("range").trimmed();
    static const QRegularExpression single(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = single.match(QString::fromLatin1(range));
    // The pattern also matches "bytes=-", which names no range, so both captures being empty is
    // tested separately.
    if (range.isEmpty() || !match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return response;
    const qint64 size = response.body.size();
    // Both ends are inclusive. For a body of 1000 bytes, "200-" gives 200 to 999, "-300" gives 700
    // to 999, and "200-5000" is clipped to 200 to 999.
    qint64 first = 0;
    qint64 last = size - 1;
    if (match.captured(1).isEmpty()) {
        first = std::max<qint64>(0, size - match.captured(2).toLongLong());  // the last n bytes
    } else {
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty()) last = std::min(last, match.captured(2).toLongLong());
    }
    // With 1000 bytes, "1000-" and "-0" both end here. An empty body has no valid first byte, so a
    // range on it does too.
    if (first >= size || first > last) {
        return {.status = 416, .headers = {{"Content-Range", "bytes */" + QByteArray::number(size)}}};
    }
    response.status = 206;
    response.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                      QByteArray::number(last) + '/' + QByteArray::number(size));
    response.body = response.body.mid(first, last - first + 1);
    return response;
}

}  // namespace local_backend
