/*
 * Moves custom stickers, custom emoji and sticker packs into and out of JSON, and stickers into
 * and out of their prefixed text form. Text from a peer goes through fixed stages in fromWire:
 * prefix, length, nesting depth, JSON parsing, then the field reader, and a failure at any of them
 * yields nothing. The cheap checks come first so that the parser only sees bounded input. The JSON
 * readers throw on bad data; fromWire alone catches that, so other callers must handle the
 * exception.
 */
#include "models/sticker.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kWirePrefix = u"cst:";

// A "cst:" text comes from another user. A sticker with inline raster data is a few megabytes
// of Base64 at most (a service message cannot be larger), and its JSON is two levels deep (the
// sticker, its list of mates, each mate); anything beyond these bounds is refused unparsed.
constexpr qsizetype kMaxWireChars = 4 * 1024 * 1024;
// By the count of jsonDepth a sticker with mates is 3 deep: object, list, object. Each further
// level of mates inside a mate adds 2, so 7 passes and 9 is refused.
constexpr int kMaxWireDepth = 8;

// The deepest nesting of objects and lists in a JSON text, counted outside strings; stops
// counting once `limit` is passed.
int jsonDepth(QStringView text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (QChar c : text) {
        if (inString) {
            // The character after a backslash is consumed here, so in "a\"{" the escaped quote
            // does not end the string and the brace stays uncounted.
            if (escaped) escaped = false;
            else if (c == u'\\') escaped = true;
            else if (c == u'"') inString = false;
            continue;
        }
        switch (c.unicode()) {
        case u'"': inString = true; break;
        case u'{':
        case u'[':
            if (++depth > deepest) deepest = depth;
            // Stops at the first opener past the limit, so with a limit of 8 the result is at most
            // 9.
            if (deepest > limit) return deepest;
            break;
        case u'}':
        case u']': --depth; break;
        default: break;
        }
    }
    return deepest;
}

}  // namespace

CustomSticker CustomSticker::copyWith(const Patch &p) const {
    CustomSticker s = *this;
    // Presence decides, not content: a patch holding an empty string does clear the field.
    if (p.data) s.data = *p.data;
    if (p.pack) s.pack = *p.pack;
    return s;
}

bool CustomSticker::dataIsUrl() const {
    return data.startsWith("http://"_L1) || data.startsWith("https://"_L1) || data.startsWith(u'/');
}

bool CustomSticker::isWire(const std::optional<QString> &text) { return text && text->startsWith(kWirePrefix); }

std::optional<CustomSticker> CustomSticker::fromWire(const std::optional<QString> &text) {
    if (!isWire(text)) return std::nullopt;
    const QStringView body = QStringView(*text).mid(kWirePrefix.size());
    // Counts UTF-16 units after the prefix, before the UTF-8 copy is allocated.
    if (body.size() > kMaxWireChars) return std::nullopt;
    if (jsonDepth(body, kMaxWireDepth) > kMaxWireDepth) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    try {
        return fromJson(doc.object());
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}

QString CustomSticker::toWire() const {
    // Writes this sticker's own mates, with keys in the sorted order of QJsonObject;
    // stickerWireText takes the mates as an argument and keeps its own order.
    return kWirePrefix.toString() + QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

QJsonObject CustomSticker::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("format"_L1, format);
    writer.put("data"_L1, data);
    writer.put("pack"_L1, pack);
    writer.putNonEmpty("emoji"_L1, emoji);
    writer.putNonEmpty("packName"_L1, packName);
    writer.putNonEmpty("mates"_L1, mates);
    return writer.finish();
}

CustomSticker CustomSticker::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    CustomSticker s;
    s.data = r.text("data"_L1);
    s.emoji = r.text("emoji"_L1);
    s.format = r.text("format"_L1, u"svg"_s);
    s.id = r.requiredText("id"_L1);
    s.mates = r.objectListSkipping<CustomSticker>("mates"_L1);
    s.pack = r.text("pack"_L1);
    s.packName = r.text("packName"_L1);
    return s;
}

CustomSticker CustomEmoji::asSticker() const {
    // The emoji's name is not carried over; pack, emoji, packName and mates keep their empty
    // defaults.
    CustomSticker s;
    s.id = id;
    s.format = format;
    s.data = data;
    return s;
}

QJsonObject CustomEmoji::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("format"_L1, format);
    writer.put("data"_L1, data);
    writer.putNonEmpty("name"_L1, name);
    return writer.finish();
}

CustomEmoji CustomEmoji::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    CustomEmoji e;
    e.data = r.text("data"_L1);
    // The fallback matches the struct's default, "image" here but "svg" for a sticker.
    e.format = r.text("format"_L1, u"image"_s);
    e.id = r.requiredText("id"_L1);
    e.name = r.text("name"_L1);
    return e;
}

QJsonObject StickerPack::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("name"_L1, name);
    writer.putPresent("coverStickerId"_L1, coverStickerId);
    return writer.finish();
}
