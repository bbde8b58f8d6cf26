/*
 * Builds small audio, picture and video files in memory, byte by byte, from given samples, tags
 * and images. Integer helpers write big-endian, little-endian or 7-bit fields, and the builders
 * work from the inside out, because a header carries the length of the body after it. Tag and
 * metadata builders return bytes that can be put before or into a stream; melody() makes 16-bit
 * mono samples that wav(), flac() and mp3() turn into files. Results are returned by value and the
 * functions share no state.
 */
#include "support/audio_clip_writer.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>

#ifdef HADREL_CLIP_MP3
#include "sounds/mp3_encoder.h"
#endif

namespace clipwriter {

QByteArray be32(quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

QByteArray le32(quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

static QByteArray le16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); }

// Seven bits go into each byte and the top bit stays clear, so 257 becomes 00 00 02 01. Values of
// 2^28 and above do not fit and lose their high bits.
QByteArray synchsafe(quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (21 - 7 * i)) & 0x7F);
    return b;
}

static QByteArray encoded(const char *format, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QByteArray png(int size) { return encoded("PNG", size); }
QByteArray jpeg(int size) { return encoded("JPEG", size); }

// Version 2 has three-letter ids, a 3-byte size and no flags. Later versions have four-letter ids
// and two flag bytes, with a plain size in version 3 and a 7-bit one in version 4: a body of 200
// bytes gives 00 00 00 C8 or 00 00 01 48.
QByteArray id3Frame(int v, const QByteArray &id, const QByteArray &body) {
    if (v == 2) {
        const quint32 n = body.size();
        return id + QByteArray(1, char(n >> 16)) + QByteArray(1, char(n >> 8)) + QByteArray(1, char(n)) + body;
    }
    return id + (v >= 4 ? synchsafe(body.size()) : be32(body.size())) + QByteArray(2, 0) + body;
}

QByteArray id3TextBody(const QString &text, quint8 encoding) {
    return QByteArray(1, char(encoding)) + (encoding == 0 ? text.toLatin1() : text.toUtf8());
}

QByteArray apicBody(const QByteArray &picture, quint8 encoding, const QByteArray &description) {
    QByteArray body(1, char(encoding));
    body += "image/png";
    body += '\0';
    body += char(3);
    body += description;
    // The description ends with a zero as wide as its characters: two bytes for the UTF-16
    // encodings 1 and 2, one byte otherwise. A reader finds the start of the picture by it.
    body += (encoding == 1 || encoding == 2) ? QByteArray(2, 0) : QByteArray(1, 0);
    return body + picture;
}

QByteArray id3Tag(int v, const QByteArray &frames, int padding) {
    QByteArray tag("ID3");
    tag += char(v);
    tag += char(0);
    tag += char(0);
    // Counts frames and padding but not the 10-byte header, and is in 7-bit form whatever the
    // version, unlike frame sizes: 20 bytes of frames and 108 of padding give 00 00 01 00.
    tag += synchsafe(frames.size() + padding);
    return tag + frames + QByteArray(padding, 0);
}

QByteArray id3Tags(const QString &title, const QString &artist, const QByteArray &picture) {
    QByteArray frames = id3Frame(3, "TIT2", id3TextBody(title)) + id3Frame(3, "TPE1", id3TextBody(artist));
    if (!picture.isEmpty()) frames += id3Frame(3, "APIC", apicBody(picture));
    return id3Tag(3, frames);
}

QByteArray flacStream(const QList<QPair<int, QByteArray>> &blocks) {
    QByteArray out("fLaC");
    for (int i = 0; i < blocks.size(); ++i) {
        const auto &[type, body] = blocks[i];
        const quint32 n = body.size();
        // The top bit marks the last metadata block, after which audio frames start, so type must
        // stay below 0x80. A lone 34-byte block of type 0 starts with 80 00 00 22.
        out += char((i == blocks.size() - 1 ? 0x80 : 0) | type);
        out += char(n >> 16);
        out += char(n >> 8);
        out += char(n);
        out += body;
    }
    return out;
}

QByteArray vorbisComments(const QStringList &comments) {
    QByteArray body = le32(6) + "vendor" + le32(comments.size());
    for (const QString &c : comments) {
        const QByteArray u = c.toUtf8();
        body += le32(u.size()) + u;
    }
    return body;
}

QByteArray flacPicture(const QByteArray &picture) {
    const QByteArray mime("image/png");
    return be32(3) + be32(mime.size()) + mime + be32(0) + QByteArray(16, 0) + be32(picture.size()) + picture;
}

// The size includes its own 8-byte header, so an empty atom has size 8.
QByteArray atom(const QByteArray &type, const QByteArray &body) { return be32(8 + body.size()) + type + body; }

QByteArray ilstItem(const QByteArray &type, const QByteArray &value) {
    return atom(type, atom("data", be32(1) + be32(0) + value));
}

QByteArray mp4WithItems(const QByteArray &items) {
    // meta carries four version and flag bytes before its children, while udta and moov start with
    // theirs directly.
    const QByteArray meta = atom("meta", QByteArray(4, 0) + atom("ilst", items));
    return atom("ftyp", "M4A " + be32(0)) + atom("moov", atom("udta", meta));
}

QByteArray wavTone(int ms, int rate, double hz) {
    const int samples = rate * ms / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const auto s = static_cast<qint16>(std::sin(2 * M_PI * hz * i / rate) * 8000);
        pcm += le16(static_cast<quint16>(s));
    }
    QByteArray fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(fmt.size()) + fmt + "data" + le32(pcm.size()) + pcm;
    return "RIFF" + le32(body.size()) + body;
}

QByteArray taggedAudio(const QByteArray &tag, const QByteArray &audio) { return tag + audio; }

QList<qint16> melody(const QList<Note> &notes, int ms, int rate) {
    QList<double> mix(qsizetype(qint64(rate) * ms / 1000), 0.0);
    for (const Note &n : notes) {
        const qsizetype first = qsizetype(qint64(rate) * n.startMs / 1000);
        const qsizetype count = qsizetype(qint64(rate) * n.lengthMs / 1000);
        const double lengthS = n.lengthMs / 1000.0;
        for (qsizetype i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / rate;
            const double attack = std::min(1.0, t / 0.01);
            const double release = std::min(1.0, (lengthS - t) / 0.03);
            // The volume rises over the first 10 ms and falls to zero over the last 30 ms, since a
            // sudden start or stop would click; meanwhile the whole note decays towards e^-2.5,
            // about 8 percent.
            const double envelope = attack * release * std::exp(-2.5 * t / lengthS);
            mix[first + i] += n.gain * envelope * (std::sin(2 * M_PI * n.hz * t) + 0.3 * std::sin(4 * M_PI * n.hz * t));
        }
    }
    QList<qint16> out(mix.size());
    for (qsizetype i = 0; i < mix.size(); ++i) out[i] = qint16(std::lround(std::clamp(mix[i], -1.0, 1.0) * 30000));
    return out;
}

QByteArray wav(const QList<qint16> &samples, int rate) {
    QByteArray pcm;
    pcm.reserve(samples.size() * 2);
    for (qint16 s : samples) pcm += le16(static_cast<quint16>(s));
    QByteArray fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(fmt.size()) + fmt + "data" + le32(pcm.size()) + pcm;
    return "RIFF" + le32(body.size()) + body;
}

namespace {

// FLAC's CRC-8 (polynomial 0x07) over a frame header and CRC-16 (0x8005) over a whole frame.
quint8 crc8(const QByteArray &bytes) {
    quint8 crc = 0;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

quint16 crc16(const QByteArray &bytes) {
    quint16 crc = 0;
    for (char c : bytes) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = quint16((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A frame number in FLAC's UTF-8-like coding: k bytes carry 5k + 1 bits.
QByteArray flacNumber(quint32 n) {
    if (n < 0x80) return QByteArray(1, char(n));
    // The loop finds the shortest form. For 300, two bytes suffice (limit 2048): the low six bits
    // give AC and the remaining 4 goes into the lead byte, so the result is C4 AC. Numbers must
    // stay below 2^31.
    int k = 2;
    while (k < 6 && n >= (1u << (5 * k + 1))) ++k;
    QByteArray out(k, 0);
    for (int i = k - 1; i >= 1; --i) {
        out[i] = char(0x80 | (n & 0x3F));
        n >>= 6;
    }
    out[0] = char(((0xFF << (8 - k)) & 0xFF) | n);
    return out;
}

QByteArray be16(quint16 v) { return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xFF)); }

}  // namespace

QByteArray flac(const QList<qint16> &samples, int rate, const QList<QPair<int, QByteArray>> &blocks) {
    constexpr int kBlock = 4096;
    const quint64 total = quint64(samples.size());
    // STREAMINFO: block sizes, unknown frame sizes, rate (20 bits), one channel, 16 bits, the
    // sample count (36 bits) and an unset MD5.
    QByteArray info = be16(kBlock) + be16(kBlock) + QByteArray(6, 0);
    // 20 + 3 + 5 + 36 bits fill the 64. Channels and bits per sample are stored less one, hence 0
    // and 15.
    const quint64 packed = (quint64(rate) << 44) | (quint64(0) << 41) | (quint64(15) << 36) | (total & 0xFFFFFFFFFull);
    for (int i = 7; i >= 0; --i) info += char((packed >> (8 * i)) & 0xFF);
    info += QByteArray(16, 0);
    QList<QPair<int, QByteArray>> all{{0, info}};
    all += blocks;
    QByteArray out = flacStream(all);
    // 10,000 samples make frames of 4096, 4096 and 1808. Without samples the loop does not run and
    // only metadata is returned.
    for (quint32 frame = 0; qsizetype(frame) * kBlock < samples.size(); ++frame) {
        const qsizetype first = qsizetype(frame) * kBlock;
        const int count = int(std::min<qsizetype>(kBlock, samples.size() - first));
        // Sync, fixed blocking; block size "16 bits follow"; the rate from STREAMINFO; mono,
        // 16 bits per sample.
        QByteArray frameBytes("\xFF\xF8", 2);
        frameBytes += char(0x70);
        frameBytes += char(0x08);
        frameBytes += flacNumber(frame);
        frameBytes += be16(quint16(count - 1));
        // Each checksum covers the bytes appended so far, so the order matters: this one closes
        // the header, and the CRC-16 below covers the whole frame with this byte included.
        frameBytes += char(crc8(frameBytes));
        frameBytes += char(0x02);  // a verbatim subframe without wasted bits
        for (int i = 0; i < count; ++i) frameBytes += be16(quint16(samples[first + i]));
        frameBytes += be16(crc16(frameBytes));
        out += frameBytes;
    }
    return out;
}

QByteArray mp3(const QList<qint16> &samples, int rate) {
#ifdef HADREL_CLIP_MP3
    const std::vector<std::int16_t> pcm(samples.begin(), samples.end());
    const std::vector<unsigned char> encoded = sounds::encodeMp3(pcm, rate);
    return QByteArray(reinterpret_cast<const char *>(encoded.data()), qsizetype(encoded.size()));
#else
    Q_UNUSED(samples);
    Q_UNUSED(rate);
    return {};
#endif
}

static QByteArray chunk(const QByteArray &id, const QByteArray &body) {
    QByteArray out = id + le32(body.size()) + body;
    // Chunks start on even offsets, but the size field leaves the padding byte out: a 5-byte body
    // has size 5 and takes 14 bytes.
    if (body.size() % 2) out += char(0);
    return out;
}

static QByteArray list(const QByteArray &type, const QByteArray &body) { return chunk("LIST", type + body); }

QByteArray mjpegAvi(int frames, int w, int h) {
    QList<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 40) % 360, 200, 220));
        images << image;
    }
    return mjpegAvi(images);
}

QByteArray mjpegAvi(const QList<QImage> &images) {
    const int frames = int(images.size());
    const int w = frames ? images.first().width() : 0;
    const int h = frames ? images.first().height() : 0;
    QList<QByteArray> pictures;
    for (const QImage &image : images) {
        QByteArray jpg;
        QBuffer buffer(&jpg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        pictures << jpg;
    }
    qint64 largest = 0;
    for (const auto &p : pictures) largest = std::max<qint64>(largest, p.size());
    // 100,000 microseconds per frame is the same speed as the rate of 10 over a scale of 1 in
    // strh, so the two have to change together. The 0x10 flag announces the index written at the
    // end.
    const QByteArray avih = le32(100000) + le32(0) + le32(0) + le32(0x10) + le32(frames) + le32(0) + le32(1) +
                            le32(largest) + le32(w) + le32(h) + QByteArray(16, 0);
    const QByteArray strh = QByteArray("vids") + "MJPG" + le32(0) + le16(0) + le16(0) + le32(0) + le32(1) + le32(10) +
                            le32(0) + le32(frames) + le32(largest) + le32(0xFFFFFFFF) + le32(0) + le16(0) + le16(0) +
                            le16(w) + le16(h);
    const QByteArray strf = le32(40) + le32(w) + le32(h) + le16(1) + le16(24) + "MJPG" + le32(w * h * 3) + le32(0) +
                            le32(0) + le32(0) + le32(0);
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray idx;
    // Index offsets count from the "movi" word, so the first picture is at 4. A 101-byte picture
    // takes 8 + 101 + 1 bytes, which puts the next at 114.
    qint64 offset = 4;
    for (const auto &p : pictures) {
        const QByteArray c = chunk("00dc", p);
        idx += QByteArray("00dc") + le32(0x10) + le32(offset) + le32(p.size());
        offset += c.size();
        movi += c;
    }
    const QByteArray body = QByteArray("AVI ") + hdrl + list("movi", movi) + chunk("idx1", idx);
    return "RIFF" + le32(body.size()) + body;
}

}  // namespace clipwriter
