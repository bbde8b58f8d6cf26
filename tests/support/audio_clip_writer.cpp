#include "support/audio_clip_writer.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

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
    body += (encoding == 1 || encoding == 2) ? QByteArray(2, 0) : QByteArray(1, 0);
    return body + picture;
}

QByteArray id3Tag(int v, const QByteArray &frames, int padding) {
    QByteArray tag("ID3");
    tag += char(v);
    tag += char(0);
    tag += char(0);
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

QByteArray atom(const QByteArray &type, const QByteArray &body) { return be32(8 + body.size()) + type + body; }

QByteArray ilstItem(const QByteArray &type, const QByteArray &value) {
    return atom(type, atom("data", be32(1) + be32(0) + value));
}

QByteArray mp4WithItems(const QByteArray &items) {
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

static QByteArray chunk(const QByteArray &id, const QByteArray &body) {
    QByteArray out = id + le32(body.size()) + body;
    if (body.size() % 2) out += char(0);
    return out;
}

static QByteArray list(const QByteArray &type, const QByteArray &body) { return chunk("LIST", type + body); }

QByteArray mjpegAvi(int frames, int w, int h) {
    QList<QByteArray> pictures;
    for (int i = 0; i < frames; ++i) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 40) % 360, 200, 220));
        QByteArray jpg;
        QBuffer buffer(&jpg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        pictures << jpg;
    }
    qint64 largest = 0;
    for (const auto &p : pictures) largest = std::max<qint64>(largest, p.size());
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
