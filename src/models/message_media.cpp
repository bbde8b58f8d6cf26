#include "models/message_media.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QJsonDocument>

#include <cmath>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

// ---- MediaFile ----

MediaFile MediaFile::copyWith(const Patch &p) const {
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

QString MediaFile::ext() const {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toUpper();
}

QString MediaFile::sizeLabel() const {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * 1024;
    if (size < 1) return {};
    if (size < kKiB) return QString::number(size) + u" Б"_s;
    if (size >= kMiB) return QString::number(double(size) / kMiB, 'f', 1) + u" МБ"_s;
    return QString::number(std::llround(double(size) / kKiB)) + u" КБ"_s;
}

QJsonObject MediaFile::toJson() const {
    QJsonObject o;
    json::put(o, "name"_L1, name);
    json::put(o, "size"_L1, size);
    json::put(o, "isImage"_L1, isImage);
    json::putPresent(o, "mime"_L1, mime);
    json::putPresent(o, "path"_L1, path);
    json::putPresent(o, "url"_L1, url);
    json::put(o, "kind"_L1, kind);
    json::putPositive(o, "w"_L1, w);
    json::putPositive(o, "h"_L1, h);
    json::putPresent(o, "poster"_L1, poster);
    json::putNonEmpty(o, "dur"_L1, dur);
    return o;
}

MediaFile MediaFile::fromJson(const QJsonObject &o) {
    MediaFile m;
    m.name = json::text(o, "name"_L1);
    m.size = json::integer(o, "size"_L1);
    m.isImage = json::boolean(o, "isImage"_L1);
    m.mime = json::optText(o, "mime"_L1);
    m.path = json::optText(o, "path"_L1);
    m.url = json::optText(o, "url"_L1);
    m.kind = json::text(o, "kind"_L1, u"file"_s);
    m.w = json::integer(o, "w"_L1);
    m.h = json::integer(o, "h"_L1);
    m.poster = json::optText(o, "poster"_L1);
    m.dur = json::text(o, "dur"_L1);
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

QString pickKlipyUrl(const QJsonObject &item, Names formats, Names sizes) {
    const QJsonValue file = item.value("file"_L1);
    if (file.isObject()) {
        const QJsonObject fileObj = file.toObject();
        for (QLatin1StringView size : sizes) {
            const QJsonValue bySize = fileObj.value(size);
            if (!bySize.isObject()) continue;
            const QJsonObject sizeObj = bySize.toObject();
            for (QLatin1StringView format : formats) {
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
        const qint64 i = v.toInteger();
        if (i != 0 || v.toDouble() == 0.0) return QString::number(i);
        return QString::number(v.toDouble(), 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// The first of the keys that holds a value (neither absent nor null), as text.
QString firstAsText(const QJsonObject &item, QLatin1StringView a, QLatin1StringView b) {
    QJsonValue v = item.value(a);
    if (json::isAbsent(v)) v = item.value(b);
    return anyAsText(v);
}

}  // namespace

GifData GifData::fromKlipy(const QJsonObject &item) {
    GifData g;
    const Names allSizes = {"md"_L1, "sm"_L1, "hd"_L1};
    const Names previewSizes = {"sm"_L1, "md"_L1, "hd"_L1};
    g.url = pickKlipyUrl(item, {"webp"_L1, "gif"_L1}, allSizes);
    if (g.url.isEmpty()) g.url = pickKlipyUrl(item, {"mp4"_L1}, allSizes);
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
    QJsonObject o;
    json::putNonEmpty(o, "id"_L1, id);
    json::putNonEmpty(o, "url"_L1, url);
    json::putNonEmpty(o, "previewUrl"_L1, previewUrl);
    json::putPositive(o, "width"_L1, width);
    json::putPositive(o, "height"_L1, height);
    json::putNonEmpty(o, "title"_L1, title);
    json::putNonEmpty(o, "e"_L1, e);
    json::putNonEmpty(o, "label"_L1, label);
    json::putNonEmpty(o, "bg"_L1, bg);
    return o;
}

GifData GifData::fromJson(const QJsonObject &o) {
    GifData g;
    g.id = json::text(o, "id"_L1);
    g.url = json::text(o, "url"_L1);
    g.previewUrl = json::text(o, "previewUrl"_L1);
    g.width = json::truncated(o, "width"_L1);
    g.height = json::truncated(o, "height"_L1);
    g.title = json::text(o, "title"_L1);
    g.e = json::text(o, "e"_L1);
    g.label = json::text(o, "label"_L1);
    g.bg = json::text(o, "bg"_L1);
    return g;
}

// ---- AttachData ----

QJsonObject AttachData::toJson() const {
    QJsonObject o;
    json::put(o, "kind"_L1, kind);
    json::put(o, "icon"_L1, icon);
    json::put(o, "title"_L1, title);
    json::put(o, "sub"_L1, sub);
    json::put(o, "tint"_L1, tint);
    return o;
}

AttachData AttachData::fromJson(const QJsonObject &o) {
    AttachData a;
    a.kind = json::requiredText(o, "kind"_L1);
    a.icon = json::requiredText(o, "icon"_L1);
    a.title = json::requiredText(o, "title"_L1);
    a.sub = json::requiredText(o, "sub"_L1);
    a.tint = json::requiredText(o, "tint"_L1);
    return a;
}

// ---- VoiceData ----

QJsonObject VoiceData::toJson() const {
    QJsonObject o;
    json::put(o, "dur"_L1, dur);
    json::putPresent(o, "path"_L1, path);
    json::putPresent(o, "url"_L1, url);
    if (wave) {
        QJsonArray a;
        for (double level : *wave) a.append(level);
        o.insert("wave"_L1, a);
    }
    return o;
}

VoiceData VoiceData::fromJson(const QJsonObject &o) {
    VoiceData v;
    v.dur = json::text(o, "dur"_L1, u"0:00"_s);
    v.path = json::optText(o, "path"_L1);
    v.url = json::optText(o, "url"_L1);
    v.wave = json::optRealList(o, "wave"_L1);
    return v;
}

// ---- CircleVideo ----

QJsonObject CircleVideo::toJson() const {
    QJsonObject o;
    json::put(o, "dur"_L1, dur);
    json::putPresent(o, "path"_L1, path);
    json::putPresent(o, "url"_L1, url);
    json::put(o, "shape"_L1, shape);
    return o;
}

CircleVideo CircleVideo::fromJson(const QJsonObject &o) {
    CircleVideo c;
    c.dur = json::text(o, "dur"_L1, u"0:00"_s);
    c.path = json::optText(o, "path"_L1);
    c.url = json::optText(o, "url"_L1);
    c.shape = json::text(o, "shape"_L1, u"circle"_s);
    return c;
}
