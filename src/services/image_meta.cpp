/*
 * Walks image files by their length fields, decoding no pixels, to drop metadata or read a size,
 * and applies a few rules to ffmpeg's input and log. stripImageMetadata picks a stripper by
 * extension and returns its input when that one gives no result. Offsets are 64-bit, so a length
 * taken from a file cannot overflow them.
 */
#include "services/image_meta.h"

#include <QByteArrayView>
#include <QRegularExpression>

namespace {

// Checks no bounds: the caller makes sure that four bytes are there. The casts precede the shifts
// because a byte promoted to int could be shifted into the sign bit.
quint32 bigEndian32(const char *at) {
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// Plain char is signed on many platforms, where 0xFF would read as -1 and match no marker.
int byteAt(const QByteArray &bytes, qint64 i) { return static_cast<unsigned char>(bytes.at(i)); }

bool isRemovedPngChunk(QByteArrayView type) {
    return type == "eXIf" || type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "tIME";
}

// Application segments 1 to 15 and comments; 0xE0, the JFIF header, stays.
bool isRemovedJpegMarker(int marker) { return (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE; }

}  // namespace

std::optional<QByteArray> _stripPng(const QByteArray &bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 8 || !bytes.startsWith(signature)) return std::nullopt;
    const qint64 length = bytes.size();
    QByteArray out;
    out.reserve(bytes.size());
    out.append(signature);
    qint64 p = 8;
    while (p + 8 <= length) {
        const qint64 chunk = bigEndian32(bytes.constData() + p);
        // The 12 bytes besides the data are length, type and checksum, four each: an IHDR at 8
        // with 13 data bytes ends at 33. Kept chunks are copied whole, checksum included.
        const qint64 end = p + chunk + 12;
        if (end > length) return std::nullopt;
        const QByteArrayView type(bytes.constData() + p + 4, 4);
        if (!isRemovedPngChunk(type)) out.append(bytes.constData() + p, end - p);
        if (type == "IEND") break;
        p = end;
    }
    return out;
}

std::optional<QByteArray> _stripJpeg(const QByteArray &bytes) {
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8) return std::nullopt;
    const qint64 length = bytes.size();
    QByteArray out;
    out.reserve(bytes.size());
    out.append(bytes.constData(), 2);
    qint64 p = 2;
    while (p + 3 < length) {
        if (byteAt(bytes, p) != 0xFF) return std::nullopt;
        const int marker = byteAt(bytes, p + 1);
        // Compressed data follows the start of scan and is no chain of segments with lengths, so
        // the rest is copied as it stands.
        if (marker == 0xDA) {
            out.append(bytes.constData() + p, length - p);
            break;
        }
        // The length counts its own two bytes but not the marker: 00 10 gives 16, so the step is
        // 18 bytes. A value below 2 is therefore malformed.
        const qint64 segment = qint64(byteAt(bytes, p + 2)) * 256 + byteAt(bytes, p + 3);
        if (segment < 2 || p + 2 + segment > length) return std::nullopt;
        if (!isRemovedJpegMarker(marker)) out.append(bytes.constData() + p, 2 + segment);
        p += 2 + segment;
    }
    return out;
}

QByteArray stripImageMetadata(const QByteArray &bytes, const QString &ext) {
    const QString lower = ext.toLower();
    std::optional<QByteArray> stripped;
    if (lower == QLatin1String("png")) stripped = _stripPng(bytes);
    else if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")) stripped = _stripJpeg(bytes);
    return stripped ? *stripped : bytes;
}

std::optional<std::pair<int, int>> jpegDimensions(const QByteArray &bytes) {
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8) return std::nullopt;
    const qint64 length = bytes.size();
    qint64 p = 2;
    while (p + 3 < length && byteAt(bytes, p) == 0xFF) {
        const int marker = byteAt(bytes, p + 1);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            p += 2;
            continue;
        }
        if (marker == 0xFF) {
            p += 1;
            continue;
        }
        const qint64 segment = qint64(byteAt(bytes, p + 2)) * 256 + byteAt(bytes, p + 3);
        if (segment < 2) return std::nullopt;
        // Three codes in this range are no frame headers: 0xC4 holds Huffman tables, 0xC8 is
        // reserved and 0xCC sets arithmetic coding. Height comes before width: 04 38 07 80 reads
        // as 1080 and 1920 and is returned as {1920, 1080}.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (p + 8 >= length) return std::nullopt;
            const int height = byteAt(bytes, p + 5) * 256 + byteAt(bytes, p + 6);
            const int width = byteAt(bytes, p + 7) * 256 + byteAt(bytes, p + 8);
            if (width == 0 || height == 0) return std::nullopt;
            return std::pair{width, height};
        }
        p += segment + 2;
    }
    return std::nullopt;
}

QString durationFromFfmpegLog(const QString &log) {
    static const QRegularExpression pattern(QStringLiteral("Duration:\\s*(\\d+):(\\d+):(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(log);
    if (!match.hasMatch()) return {};
    const qint64 h = match.captured(1).toLongLong();
    const qint64 m = match.captured(2).toLongLong();
    const qint64 s = match.captured(3).toLongLong();
    const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    // Minutes are padded only after an hour: 00:02:05 gives "2:05", 01:02:05 gives "1:02:05".
    if (h == 0) return QString::number(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

bool looksLikeMediaList(const QByteArray &bytes) {
    // ffmpeg picks its reader by content: a playlist or a concat list would make it read the
    // files or addresses it names and pack them into what is sent.
    QByteArray head = bytes.left(64).trimmed();
    // A byte order mark would hide the prefix, and white space may stand on either side of it,
    // hence the second trim.
    if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3).trimmed();
    return head.startsWith("#EXTM3U") || head.startsWith("ffconcat") || head.startsWith("#EXT-X-");
}

QString safeTempExt(const QString &ext) {
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString lower = ext.toLower();
    return allowed.match(lower).hasMatch() ? lower : QStringLiteral("bin");
}

bool isGifBytes(const QByteArray &bytes) {
    // Ten bytes are the signature's six and the size's four, so gifLogicalSize can read whatever
    // passes here.
    return bytes.size() >= 10 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"));
}

// Does not look at the signature, so ask isGifBytes first. The bytes 40 01 give 64 + 256 = 320.
std::pair<int, int> gifLogicalSize(const QByteArray &bytes) {
    if (bytes.size() < 10) return {0, 0};
    return {byteAt(bytes, 6) + 256 * byteAt(bytes, 7), byteAt(bytes, 8) + 256 * byteAt(bytes, 9)};
}
