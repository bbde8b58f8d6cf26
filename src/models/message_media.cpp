/*
 * Holds the behaviour of the media records a message carries: files, GIFs, attachments, voice
 * notes and round videos. Each record converts itself to and from the JSON used for stored
 * messages, and the readers take members in key order. GIFs have a second source, the search item
 * given to GifData::fromKlipy, whose layout varies; the helpers before it try one layout after
 * another and take the first usable address or number. Stored records are read strictly through
 * json::Reader, while search items are read leniently, with unusable values passed over.
 */
#include "models/message_media.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QJsonDocument>

#include <cmath>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

// ---- MediaFile ----

MediaFile MediaFile::copyWith(const Patch &p) const {
    // Starts from a full copy and replaces only what the patch sets. An unset patch field means
    // "keep", so a patch cannot turn mime, url or poster back into none.
    MediaFile m = *this;
    if (p.size) m.size = *p.size;
    if (p.mime) m.mime = p.mime;
    if (p.url) m.url = p.url;
    if (p.kind) m.kind = *p.kind;
    if (p.w) m.w = *p.w;
    if (p.h) m.h = *p.h;
    if (p.poster) m.poster = p.poster;
    if (p.posterBytes) m.posterBytes = p.posterBytes;
    if (p.dur) m.dur = *p.dur;
    return m;
}

// Takes the part after the last dot: "a.tar.gz" gives "GZ", while "readme" and "name." give an
// empty text. The result is upper case, so compare it with upper-case names.
QString MediaFile::ext() const {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toUpper();
}

// Units are steps of 1024. 512 gives "512 Б", 1536 is 1.5 KiB and rounds to "2 КБ", and 1572864
// gives "1.5 МБ". The unit is chosen before rounding, so 1048575 still reads "1024 КБ". Sizes
// below 1 give an empty label.
QString MediaFile::sizeLabel() const {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * 1024;
    if (size < 1) return {};
    if (size < kKiB) return QString::number(size) + u" Б"_s;
    if (size >= kMiB) return QString::number(double(size) / kMiB, 'f', 1) + u" МБ"_s;
    return QString::number(std::llround(double(size) / kKiB)) + u" КБ"_s;
}

QJsonObject MediaFile::toJson() const {
    json::Writer writer;
    writer.put("name"_L1, name);
    writer.put("size"_L1, size);
    writer.put("isImage"_L1, isImage);
    writer.putPresent("mime"_L1, mime);
    writer.putPresent("path"_L1, path);
    writer.putPresent("url"_L1, url);
    writer.put("kind"_L1, kind);
    // Width and height are stored only when known; zero or less is left out.
    writer.putPositive("w"_L1, w);
    writer.putPositive("h"_L1, h);
    writer.putPresent("poster"_L1, poster);
    writer.putNonEmpty("dur"_L1, dur);
    return writer.finish();
}

MediaFile MediaFile::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    MediaFile m;
    m.dur = r.text("dur"_L1);
    m.h = r.integer("h"_L1);
    m.isImage = r.boolean("isImage"_L1);
    // A stored file without a kind counts as a plain file.
    m.kind = r.text("kind"_L1, u"file"_s);
    m.mime = r.optText("mime"_L1);
    m.name = r.text("name"_L1);
    m.path = r.optText("path"_L1);
    m.poster = r.optText("poster"_L1);
    m.size = r.integer("size"_L1);
    m.url = r.optText("url"_L1);
    m.w = r.integer("w"_L1);
    return m;
}

// ---- GifData ----

namespace {

using Names = std::initializer_list<QLatin1StringView>;

// One rendition of a GIF search item: an object with a text "url" (which ends the search even
// when empty), or a non-empty text.
std::optional<QString> renditionUrl(const QJsonValue &v) {
    if (v.isObject()) {
        const QJsonValue url = v.toObject().value("url"_L1);
        if (url.isString()) return url.toString();
        return std::nullopt;
    }
    if (v.isString() && !v.toString().isEmpty()) return v.toString();
    return std::nullopt;
}

// Tries three layouts in turn: file/size/format, files/format, then the format directly on the
// item. Size matters more than format: with sizes md, sm and formats webp, gif, an item that has
// sm/webp and md/gif gives the md gif. Empty when nothing fits.
QString pickKlipyUrl(const QJsonObject &item, Names formats, Names sizes) {
    const QJsonValue file = item.value("file"_L1);
    if (file.isObject()) {
        const QJsonObject fileObj = file.toObject();
        for (QLatin1StringView size : sizes) {
            const QJsonValue bySize = fileObj.value(size);
            if (!bySize.isObject()) continue;
            const QJsonObject sizeObj = bySize.toObject();
            for (QLatin1StringView format : formats) {
                // An optional that holds an empty text still returns here, so the caller sees an
                // empty address and can go on to its next list of formats.
                if (auto url = renditionUrl(sizeObj.value(format))) return *url;
            }
        }
    }
    const QJsonValue files = item.value("files"_L1);
    if (files.isObject()) {
        const QJsonObject filesObj = files.toObject();
        for (QLatin1StringView format : formats) {
            if (auto url = renditionUrl(filesObj.value(format))) return *url;
        }
    }
    for (QLatin1StringView format : formats) {
        const QJsonValue direct = item.value(format);
        if (direct.isString() && !direct.toString().isEmpty()) return direct.toString();
    }
    return {};
}

qint64 truncatedNumber(const QJsonValue &v) {
    return json::asTruncated(v, "dimension"_L1);  // only called on numbers: never throws
}

// Walks the same layouts with a fixed preference, md before sm before hd and webp before gif
// before mp4, then "dimensions", then the item itself. The first number found ends the search,
// even a 0; texts such as "320" are passed over. Gives 0 when there is no number.
qint64 klipyDimension(const QJsonObject &item, QLatin1StringView key) {
    const QJsonValue file = item.value("file"_L1);
    if (file.isObject()) {
        const QJsonObject fileObj = file.toObject();
        for (QLatin1StringView size : {"md"_L1, "sm"_L1, "hd"_L1}) {
            const QJsonValue bySize = fileObj.value(size);
            if (!bySize.isObject()) continue;
            const QJsonObject sizeObj = bySize.toObject();
            for (QLatin1StringView format : {"webp"_L1, "gif"_L1, "mp4"_L1}) {
                const QJsonValue rendition = sizeObj.value(format);
                if (!rendition.isObject()) continue;
                const QJsonValue n = rendition.toObject().value(key);
                if (n.isDouble()) return truncatedNumber(n);
            }
        }
    }
    const QJsonValue dims = item.value("dimensions"_L1);
    if (dims.isObject()) {
        const QJsonValue n = dims.toObject().value(key);
        if (n.isDouble()) return truncatedNumber(n);
    }
    const QJsonValue direct = item.value(key);
    if (direct.isDouble()) return truncatedNumber(direct);
    return 0;
}

// The item's value as text: texts as they are, numbers without a needless fraction, other
// values in their JSON form.
QString anyAsText(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        // toInteger gives 0 for a number that is not whole, so a 0 is believed only when the
        // double is 0 too. 42 gives "42"; 1.5 gives 0 here, fails both tests and is printed below
        // as "1.5". Seventeen digits are enough to tell any two doubles apart.
        const qint64 i = v.toInteger();
        if (i != 0 || v.toDouble() == 0.0) return QString::number(i);
        return QString::number(v.toDouble(), 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// The first of the keys that holds a value (neither absent nor null), as text.
QString firstAsText(const QJsonObject &item, QLatin1StringView a, QLatin1StringView b) {
    QJsonValue v = item.value(a);
    // Only an absent or null value moves on to the second key; an empty text counts as a value and
    // is kept.
    if (json::isAbsent(v)) v = item.value(b);
    return anyAsText(v);
}

}  // namespace

// Builds the record by falling back step by step, so a sparse item still gives a result, with
// empty texts and zero sizes for what it lacks. The address may stay empty; nothing here rejects
// such an item.
GifData GifData::fromKlipy(const QJsonObject &item) {
    GifData g;
    // An initializer_list does not own its elements. These named lists keep their arrays alive
    // until the function returns, which covers all the calls below.
    const Names allSizes = {"md"_L1, "sm"_L1, "hd"_L1};
    const Names previewSizes = {"sm"_L1, "md"_L1, "hd"_L1};
    g.url = pickKlipyUrl(item, {"webp"_L1, "gif"_L1}, allSizes);
    // Video is tried only when no size or layout offers an animated picture.
    if (g.url.isEmpty()) g.url = pickKlipyUrl(item, {"mp4"_L1}, allSizes);
    // Same search with the small size first. Still pictures come next, and the full address stands
    // in when there is no preview at all.
    QString preview = pickKlipyUrl(item, {"webp"_L1, "gif"_L1}, previewSizes);
    if (preview.isEmpty()) preview = pickKlipyUrl(item, {"jpg"_L1, "png"_L1}, previewSizes);
    g.previewUrl = preview.isEmpty() ? g.url : preview;
    g.id = firstAsText(item, "id"_L1, "slug"_L1);
    g.title = firstAsText(item, "title"_L1, "slug"_L1);
    g.width = klipyDimension(item, "width"_L1);
    g.height = klipyDimension(item, "height"_L1);
    return g;
}

QJsonObject GifData::toJson() const {
    json::Writer writer;
    writer.putNonEmpty("id"_L1, id);
    writer.putNonEmpty("url"_L1, url);
    writer.putNonEmpty("previewUrl"_L1, previewUrl);
    writer.putPositive("width"_L1, width);
    writer.putPositive("height"_L1, height);
    writer.putNonEmpty("title"_L1, title);
    writer.putNonEmpty("e"_L1, e);
    writer.putNonEmpty("label"_L1, label);
    writer.putNonEmpty("bg"_L1, bg);
    return writer.finish();
}

GifData GifData::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    GifData g;
    g.bg = r.text("bg"_L1);
    g.e = r.text("e"_L1);
    g.height = r.truncated("height"_L1);
    g.id = r.text("id"_L1);
    g.label = r.text("label"_L1);
    g.previewUrl = r.text("previewUrl"_L1);
    g.title = r.text("title"_L1);
    g.url = r.text("url"_L1);
    g.width = r.truncated("width"_L1);
    return g;
}

// ---- AttachData ----

QJsonObject AttachData::toJson() const {
    json::Writer writer;
    writer.put("kind"_L1, kind);
    writer.put("icon"_L1, icon);
    writer.put("title"_L1, title);
    writer.put("sub"_L1, sub);
    writer.put("tint"_L1, tint);
    return writer.finish();
}

// All five members are required, as toJson always writes them; one missing makes the read throw,
// and with it the read of the message around it.
AttachData AttachData::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    AttachData a;
    a.icon = r.requiredText("icon"_L1);
    a.kind = r.requiredText("kind"_L1);
    a.sub = r.requiredText("sub"_L1);
    a.tint = r.requiredText("tint"_L1);
    a.title = r.requiredText("title"_L1);
    return a;
}

// ---- VoiceData ----

QJsonObject VoiceData::toJson() const {
    json::Writer writer;
    writer.put("dur"_L1, dur);
    writer.putPresent("path"_L1, path);
    writer.putPresent("url"_L1, url);
    // A waveform that is present but empty is written as an empty array, which keeps it distinct
    // from having none.
    if (wave) {
        QJsonArray a;
        for (double level : *wave) a.append(level);
        writer.put("wave"_L1, QJsonValue(a));
    }
    return writer.finish();
}

VoiceData VoiceData::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    VoiceData v;
    // A missing length reads as "0:00", so there is a text to show.
    v.dur = r.text("dur"_L1, u"0:00"_s);
    v.path = r.optText("path"_L1);
    v.url = r.optText("url"_L1);
    v.wave = r.optRealList("wave"_L1);
    return v;
}

// ---- CircleVideo ----

QJsonObject CircleVideo::toJson() const {
    json::Writer writer;
    writer.put("dur"_L1, dur);
    writer.putPresent("path"_L1, path);
    writer.putPresent("url"_L1, url);
    writer.put("shape"_L1, shape);
    return writer.finish();
}

// Records without a shape read as "circle"; toJson always writes the shape, so that default serves
// only objects that lack it.
CircleVideo CircleVideo::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    CircleVideo c;
    c.dur = r.text("dur"_L1, u"0:00"_s);
    c.path = r.optText("path"_L1);
    c.shape = r.text("shape"_L1, u"circle"_s);
    c.url = r.optText("url"_L1);
    return c;
}
