/*
 * Finds title, artist and cover by walking the tag structures of ID3v2, FLAC and MP4 in place.
 * extractTrackTags tries the three readers in that order and takes the first result that holds
 * anything; a reader answers nothing for a foreign format and a possibly empty Found for its own.
 * All of them work through Bytes with half-open ranges [start, end), checking a length against the
 * enclosing range before using it. Damaged structure ends a walk, and the FLAC and ID3 walks keep
 * what they had found by then.
 */
#include "services/playback/cover_art.h"

#include <QStringDecoder>

#include <optional>

namespace {

using Offset = qint64;  // every offset and length is 64-bit: sizes read from a file may be anything

// A read-only window on the file with bounds-checked integer reads.
struct Bytes {
    QByteArrayView data;
    // The array that `data` views, or null; picture() shares its storage or, without it, copies.
    const QByteArray *whole;

    Offset size() const { return data.size(); }
    // Written as a subtraction so that a huge `n` cannot overflow the sum p + n.
    bool has(Offset p, Offset n) const { return p >= 0 && n >= 0 && p <= size() && n <= size() - p; }
    // The integer reads below do not test the range themselves: call has() or compare with a
    // checked end first.
    quint32 u8(Offset p) const { return static_cast<quint8>(data[p]); }
    quint32 be32(Offset p) const { return u8(p) << 24 | u8(p + 1) << 16 | u8(p + 2) << 8 | u8(p + 3); }
    quint32 be24(Offset p) const { return u8(p) << 16 | u8(p + 1) << 8 | u8(p + 2); }
    quint32 le32(Offset p) const { return u8(p) | u8(p + 1) << 8 | u8(p + 2) << 16 | u8(p + 3) << 24; }
    quint64 be64(Offset p) const { return quint64(be32(p)) << 32 | be32(p + 4); }
    // Seven bits count in each of the four bytes, the top one is dropped: 00 00 02 01 is 2 * 128 +
    // 1 = 257.
    quint32 synchsafe(Offset p) const {
        return (u8(p) & 0x7F) << 21 | (u8(p + 1) & 0x7F) << 14 | (u8(p + 2) & 0x7F) << 7 | (u8(p + 3) & 0x7F);
    }
    bool matches(Offset p, const char *tag, Offset n) const {
        return has(p, n) && data.sliced(p, n) == QByteArrayView(tag, n);
    }

    /// The picture at [a, b) when it looks like one: a slice sharing the file's bytes.
    std::optional<QByteArray> picture(Offset a, Offset b) const {
        // The length test also covers the signature bytes read below; b < a gives a negative
        // length, which has() refuses.
        if (!has(a, b - a) || b - a <= 8) return std::nullopt;
        const QByteArrayView v = data.sliced(a, b - a);
        const bool jpeg = static_cast<quint8>(v[0]) == 0xFF && static_cast<quint8>(v[1]) == 0xD8;
        const bool png = static_cast<quint8>(v[0]) == 0x89 && v[1] == 'P' && v[2] == 'N' && v[3] == 'G';
        if (!jpeg && !png) return std::nullopt;
        // Offsets in `data` are offsets in `whole` only when both start at the same byte. The copy
        // then adds a reference, and moving its pointer and size cuts out the picture without
        // copying bytes. The slice keeps the whole file's memory alive, and a zero byte need not
        // follow its end.
        if (whole && whole->constData() == data.data()) {
            QByteArray shared = *whole;
            auto &d = shared.data_ptr();
            d.ptr += a;
            d.size = b - a;
            return shared;
        }
        return v.toByteArray();
    }
};

// Drops zero characters (terminators, padding) wherever they stand. Blank text becomes nothing, so
// it does not block a later field with a real value.
std::optional<QString> clean(QString text) {
    text.remove(QChar(0));
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> utf8(QByteArrayView v) { return clean(QString::fromUtf8(v)); }

// The first byte of a text frame names the encoding of the rest; values other than 0, 1 and 2 are
// read as UTF-8.
std::optional<QString> id3Text(const Bytes &b, Offset a, Offset end) {
    if (end <= a || !b.has(a, end - a)) return std::nullopt;
    const quint32 encoding = b.u8(a);
    const QByteArrayView body = b.data.sliced(a + 1, end - a - 1);
    auto utf16 = [](QByteArrayView v, bool little) {
        QString out;
        out.reserve(v.size() / 2);
        // Joins bytes in pairs; an odd last byte is left out.
        for (Offset i = 0; i + 1 < v.size(); i += 2) {
            const auto x = static_cast<quint8>(v[i]), y = static_cast<quint8>(v[i + 1]);
            out.append(QChar(static_cast<char16_t>(little ? (y << 8 | x) : (x << 8 | y))));
        }
        return out;
    };
    switch (encoding) {
    case 0: return clean(QString::fromLatin1(body));
    case 1: {
        if (body.size() < 2) return std::nullopt;
        // The first two bytes are the byte order mark: FF FE 41 00 gives "A" with the low byte
        // first; any other mark means high byte first.
        const bool little = static_cast<quint8>(body[0]) == 0xFF && static_cast<quint8>(body[1]) == 0xFE;
        return clean(utf16(body.sliced(2), little));
    }
    case 2: return clean(utf16(body, false));
    default: return utf8(body);
    }
}

struct Found {
    std::optional<QString> title, artist;
    std::optional<QByteArray> cover;
    bool any() const { return title || artist || cover; }
    TrackTags tags() const { return {title, artist, cover}; }
};

// The position of the first zero byte in [p, end), or -1. The caller guarantees that `end` lies
// within the data.
Offset zeroFrom(const Bytes &b, Offset p, Offset end) {
    for (; p < end; ++p) {
        if (b.data[p] == 0) return p;
    }
    return -1;
}

std::optional<Found> id3Tags(const Bytes &b) {
    if (b.size() < 10 || !b.matches(0, "ID3", 3)) return std::nullopt;
    const quint32 v = b.u8(3);
    const quint32 flags = b.u8(5);
    // The stored size leaves out the ten-byte header, hence + 10; a tag cut short by the end of
    // the file is read as far as it goes.
    const Offset E = std::min<Offset>(Offset(b.synchsafe(6)) + 10, b.size());
    Offset p = 10;
    // Skips the extended header. Before version 4 its size does not count its own four bytes, so a
    // size of 6 leads to 10 + 4 + 6 = 20; from version 4 it does, so the same 20 comes from a size
    // of 10.
    if ((flags & 0x40) && E >= 14) p = v < 4 ? 10 + 4 + Offset(b.be32(10)) : 10 + Offset(b.synchsafe(10));
    Found f;
    const Offset header = v == 2 ? 6 : 10;
    const Offset idLen = v == 2 ? 3 : 4;
    bool pictureSeen = false;
    // A zero where a frame name should start is padding: no frames follow.
    while (p >= 0 && p + header <= E && b.data[p] != 0) {
        // Version 2 has three-byte sizes, version 3 plain 32-bit ones, version 4 seven bits per
        // byte.
        const Offset size =
            v == 2 ? Offset(b.be24(p + 3)) : (v >= 4 ? Offset(b.synchsafe(p + 4)) : Offset(b.be32(p + 4)));
        const Offset start = p + header;
        const Offset end = start + size;
        // An empty frame or one reaching past the tag ends the walk; the fields found so far are
        // kept.
        if (size == 0 || end > E) break;
        const QByteArrayView id = b.data.sliced(p, idLen);
        if (id == (v == 2 ? QByteArrayView("TT2") : QByteArrayView("TIT2"))) {
            if (!f.title) f.title = id3Text(b, start, end);
        } else if (id == (v == 2 ? QByteArrayView("TP1") : QByteArrayView("TPE1"))) {
            if (!f.artist) f.artist = id3Text(b, start, end);
        } else if (!pictureSeen && v == 2 && id == QByteArrayView("PIC")) {
            // Set before the picture is examined: the first picture frame decides, even if it
            // yields no JPEG or PNG.
            pictureSeen = true;
            // The encoding byte, three letters of image format and the picture type precede the
            // description.
            const Offset desc = start + 1 + 3 + 1;
            const Offset zero = desc < end ? zeroFrom(b, desc, end) : -1;
            if (zero >= 0) f.cover = b.picture(zero + 1, end);
        } else if (!pictureSeen && v != 2 && id == QByteArrayView("APIC")) {
            pictureSeen = true;
            const quint32 encoding = b.u8(start);
            const Offset mimeEnd = start + 1 < end ? zeroFrom(b, start + 1, end) : -1;
            if (mimeEnd >= 0) {
                const Offset desc = mimeEnd + 2;  // the zero, then the picture type
                Offset after = -1;
                if (encoding == 1 || encoding == 2) {
                    // A UTF-16 description ends with a zero code unit, so the search moves in
                    // pairs: in 41 00 00 01 the two middle zeros belong to different characters
                    // and are not the end.
                    for (Offset q = desc; q + 1 < end; q += 2) {
                        if (b.data[q] == 0 && b.data[q + 1] == 0) {
                            after = q + 2;
                            break;
                        }
                    }
                } else if (desc < end) {
                    const Offset zero = zeroFrom(b, desc, end);
                    if (zero >= 0) after = zero + 1;
                }
                if (after >= 0) f.cover = b.picture(after, end);
            }
        }
        p = end;
    }
    return f;
}

// Reads a FLAC picture structure, either a block of the file or the decoded Base64 of a comment.
// With "image/png" (9 bytes) and no description the image starts at 4 + 4 + 9 + 4 + 0 + 16 + 4 =
// 41.
std::optional<QByteArray> flacPicture(const Bytes &b, Offset a, Offset end) {
    // Reads a 32-bit length and moves `p` past it. The value is held in 64 bits, so adding it to
    // `p` cannot wrap; the caller still compares the sum with `end`.
    auto field = [&](Offset &p) -> std::optional<Offset> {
        if (p + 4 > end || !b.has(p, 4)) return std::nullopt;
        const Offset n = b.be32(p);
        p += 4;
        return n;
    };
    Offset p = a + 4;  // picture type
    if (p > end) return std::nullopt;
    const auto mime = field(p);
    if (!mime || p + *mime > end) return std::nullopt;
    p += *mime;
    const auto desc = field(p);
    if (!desc || p + *desc > end) return std::nullopt;
    // The 16 bytes are width, height, colour depth and palette size.
    p += *desc + 16;
    if (p > end) return std::nullopt;
    const auto len = field(p);
    if (!len || *len == 0 || p + *len > end) return std::nullopt;
    return b.picture(p, p + *len);
}

std::optional<Found> flacTags(const Bytes &b) {
    Offset p = 0;
    // An ID3 tag may stand before the FLAC marker; a size leading past the end fails in matches().
    if (b.size() > 10 && b.matches(0, "ID3", 3)) p = Offset(b.synchsafe(6)) + 10;
    if (!b.matches(p, "fLaC", 4)) return std::nullopt;
    p += 4;
    Found f;
    while (b.has(p, 4)) {
        const quint32 head = b.u8(p);
        const Offset len = b.be24(p + 1);
        const Offset start = p + 4, end = start + len;
        if (end > b.size()) break;
        // The top bit marks the last block and the other seven are the type: 0x84 is a final block
        // of type 4.
        const quint32 type = head & 0x7F;
        if (type == 4 && len >= 4) {
            Offset q = start;
            // Lengths in the comment block are little-endian, unlike those in the rest of the
            // file.
            const Offset vendor = b.le32(q);
            q += 4 + vendor;
            if (q + 4 <= end) {
                qint64 count = b.le32(q);
                q += 4;
                // The count comes from the file, so the block's end bounds the loop too.
                while (count-- > 0 && q + 4 <= end) {
                    const Offset n = b.le32(q);
                    q += 4;
                    if (q + n > end) break;
                    const QString comment = QString::fromUtf8(b.data.sliced(q, n));
                    q += n;
                    const qsizetype eq = comment.indexOf(QLatin1Char('='));
                    // Skips entries without "=" or with an empty name.
                    if (eq < 1) continue;
                    const QString name = comment.left(eq).toUpper();
                    const auto value = clean(comment.mid(eq + 1));
                    if (!value) continue;
                    if (name == QLatin1String("TITLE")) {
                        if (!f.title) f.title = value;
                    } else if (name == QLatin1String("ARTIST")) {
                        if (!f.artist) f.artist = value;
                    } else if (name == QLatin1String("METADATA_BLOCK_PICTURE") && !f.cover) {
                        const auto decoded =
                            QByteArray::fromBase64Encoding(value->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                        if (!decoded) continue;
                        const QByteArray own = *decoded;
                        // `inner` starts at the first byte of `own`, so the cover shares that
                        // array and keeps it alive after `own` goes.
                        const Bytes inner{QByteArrayView(own), &own};
                        f.cover = flacPicture(inner, 0, own.size());
                    }
                }
            }
        } else if (type == 6 && !f.cover) {
            // A picture that fails to parse leaves the cover empty, so a later block can still
            // supply it.
            f.cover = flacPicture(b, start, end);
        }
        if (head & 0x80) break;
        p = end;
    }
    return f;
}

struct Range {
    Offset start, end;
};

// The body of the atom `name` among the atoms of `r`, or nothing.
std::optional<Range> findAtom(const Bytes &b, Range r, const char *name, Offset extra) {
    // Looks at siblings only; nesting is followed by calling again with the returned range.
    // `extra` is the number of bytes between the atom's header and its children.
    Offset p = r.start;
    while (p + 8 <= r.end) {
        Offset size = b.be32(p);
        Offset header = 8;
        // Size 1 means that the real size follows as 64 bits, which makes the header 16 bytes;
        // sizes of 4 GiB and more are refused.
        if (size == 1) {
            if (p + 16 > r.end) return std::nullopt;
            const quint64 big = b.be64(p + 8);
            if (big >> 32) return std::nullopt;
            size = static_cast<Offset>(big);
            header = 16;
        }
        // A size below 8 would not get past the atom's own header, and 0 would keep the loop in
        // place for ever.
        if (size < 8 || p + size > r.end) return std::nullopt;
        if (b.matches(p + 4, name, 4)) {
            if (header + extra > size) return std::nullopt;
            return Range{p + header + extra, p + size};
        }
        p += size;
    }
    return std::nullopt;
}

std::optional<Range> payload(const Bytes &b, Range item) {
    Offset p = item.start;
    while (p + 8 <= item.end) {
        const Offset size = b.be32(p);
        if (size < 16 || p + size > item.end) return std::nullopt;
        // The value starts after the 8-byte header, a 4-byte type and a 4-byte locale; a size of
        // exactly 16 is an empty value.
        if (b.matches(p + 4, "data", 4)) return Range{p + 16, p + size};
        p += size;
    }
    return std::nullopt;
}

std::optional<Found> mp4Tags(const Bytes &b) {
    if (b.size() < 12 || !b.matches(4, "ftyp", 4)) return std::nullopt;
    std::optional<Range> r = Range{0, b.size()};
    r = findAtom(b, *r, "moov", 0);
    if (r) r = findAtom(b, *r, "udta", 0);
    // "meta" has four bytes of version and flags before its children.
    if (r) r = findAtom(b, *r, "meta", 4);
    if (r) r = findAtom(b, *r, "ilst", 0);
    if (!r) return std::nullopt;
    Found f;
    Offset p = r->start;
    while (p + 8 <= r->end) {
        const Offset size = b.be32(p);
        if (size < 8 || p + size > r->end) break;
        const QByteArrayView type = b.data.sliced(p + 4, 4);
        const auto value = payload(b, {p + 8, p + size});
        if (value) {
            const QByteArrayView body = b.data.sliced(value->start, value->end - value->start);
            // The artist's name below is split into two literals because "A" is a hex digit and
            // would be taken into the \xA9 escape; "n" is not.
            if (type == QByteArrayView("\xA9nam")) {
                if (!f.title) f.title = utf8(body);
            } else if (type == QByteArrayView("\xA9"
                                              "ART")) {
                if (!f.artist) f.artist = utf8(body);
            } else if (type == QByteArrayView("covr")) {
                // The last usable cover wins here, while title and artist keep the first value.
                if (auto picture = b.picture(value->start, value->end)) f.cover = std::move(picture);
            }
        }
        p += size;
    }
    return f;
}

}  // namespace

TrackTags extractTrackTags(QByteArrayView bytes, const QByteArray *whole) {
    const Bytes b{bytes, whole};
    try {
        for (auto reader : {id3Tags, flacTags, mp4Tags}) {
            // A match without any field does not stop the search: a FLAC file behind an empty ID3
            // tag still gets its own comments read.
            if (const auto found = reader(b); found && found->any()) return found->tags();
        }
    } catch (...) {}
    return {};
}
