#include "services/facade_convert_rules.h"

#include "services/grpc_channel.h"
#include "services/presigned_upload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace facade_rules {

namespace {

using namespace Qt::StringLiterals;

const QSet<QString> &videoExtensions() {
    static const QSet<QString> set{u"mp4"_s,  u"mov"_s, u"webm"_s, u"mkv"_s, u"m4v"_s, u"avi"_s, u"3gp"_s,
                                   u"mpeg"_s, u"mpg"_s, u"wmv"_s,  u"flv"_s, u"ogv"_s, u"ts"_s};
    return set;
}

const QSet<QString> &photoExtensions() {
    static const QSet<QString> set{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s, u"heic"_s, u"heif"_s};
    return set;
}

// The last path segment of a name or address, without its query and fragment.
QString baseName(const QString &text) {
    QString cut = text.trimmed();
    if (const qsizetype q = cut.indexOf(u'?'); q >= 0) cut.truncate(q);
    if (const qsizetype h = cut.indexOf(u'#'); h >= 0) cut.truncate(h);
    const qsizetype slash = cut.lastIndexOf(u'/');
    if (slash < 0 || slash == cut.size() - 1) return cut;
    return cut.mid(slash + 1);
}

QString extension(const QString &text) {
    const QString base = baseName(text);
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot < 0 || dot == base.size() - 1) return {};
    return base.mid(dot + 1).toLower();
}

bool looksLikeVideo(const QString &text) { return videoExtensions().contains(extension(text)); }
bool looksLikePhoto(const QString &text) { return photoExtensions().contains(extension(text)); }

}  // namespace

bool isVideoExt(const QString &ext) { return videoExtensions().contains(ext.toLower()); }

bool nameLooksLikePhoto(const QString &name) { return looksLikePhoto(name); }

bool mimeLooksLikePhoto(const std::optional<QString> &mime) {
    const QString m = mime.value_or(QString()).toLower();
    return m.startsWith("image/"_L1) && !m.contains("svg"_L1) && !m.contains("tiff"_L1) && !m.contains("dng"_L1);
}

QString fileExtension(const QString &nameOrUrl) { return extension(nameOrUrl); }

QString inferredAttachmentKind(const QString &kind, const std::optional<QString> &mime, const QString &name,
                               const std::optional<QString> &url) {
    if (kind == "photo"_L1 || kind == "video"_L1 || kind == "file"_L1) return kind;
    const QString address = url.value_or(QString());
    if (looksLikeVideo(name) || looksLikeVideo(address)) return u"video"_s;
    if (mimeLooksLikePhoto(mime)) return u"photo"_s;
    if (looksLikePhoto(name) || looksLikePhoto(address)) return u"photo"_s;
    return kind.isEmpty() ? u"file"_s : kind;
}

QString absoluteUploadUrl(const QString &path) { return ::absoluteUploadUrl(path); }

QList<StoryTextElement> storyTextFromDrawing(const QString &drawing) {
    if (drawing.trimmed().isEmpty()) return {};
    try {
        QJsonParseError error{};
        const QJsonDocument outer = QJsonDocument::fromJson(drawing.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !outer.isArray()) return {};
        for (const QJsonValue &entry : outer.array()) {
            if (!entry.isObject() || !entry.toObject().value("te"_L1).isString()) continue;
            const QJsonDocument inner =
                QJsonDocument::fromJson(entry.toObject().value("te"_L1).toString().toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !inner.isArray()) return {};
            QList<StoryTextElement> texts;
            for (const QJsonValue &element : inner.array())
                if (element.isObject()) texts.append(StoryTextElement::fromJson(element.toObject()));
            return texts;
        }
    } catch (const JsonTypeError &) {
        // One unreadable element voids the whole payload rather than showing part of it.
    }
    return {};
}

}  // namespace facade_rules
