/*
 * Builds and reads the JSON list that holds a story's drawing, and classifies media references by
 * extension or prefix. On the way out, encodeStoryDrawing makes the stroke list, storyTextJson
 * makes a separate text list, and packStoryPayload appends that text to the strokes as one string
 * member. On the way in, parseStoryDrawing and storyTextFromDrawing each read the same payload and
 * pass over the entries meant for the other. Writing uses an ordered JSON type to fix the member
 * order, while reading uses Qt's parser under limits on length, points and text elements.
 */
#include "models/story_payload.h"

#include "models/media_kind.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace story_payload {
namespace {

using Json = nlohmann::ordered_json;

// Bounds for a stroke width read from a payload, as fractions of the canvas width; encoding does
// not apply them.
constexpr double kMinWidth = 0.001;
constexpr double kMaxWidth = 0.2;

/// Fixed-point rounding to 4 decimals, then back to a double: the payload's number form.
double rounded(double v) { return QString::number(v, 'f', 4).toDouble(); }

std::string utf8(const QString &text) { return text.toStdString(); }

/// Compact JSON with member order kept; doubles in their shortest round-trip form, whole ones
/// keeping ".0". Text that is not valid UTF-8 cannot come from a QString, but a replacement
/// character is safer than an exception should it ever happen.
QString compact(const Json &value) {
    // The arguments ask for no indentation, leave non-ASCII characters unescaped and substitute
    // invalid UTF-8.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QJsonArray> jsonArray(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

/// The payload is too long to read: a peer's oversized drawing must not stall a viewer.
bool isOversized(const QString &payload) {
    if (payload.size() <= kMaxPayloadChars) return false;
    qCWarning(lcMedia) << "story payload of" << payload.size() << "characters not read";
    return true;
}

std::optional<quint32> strokeColor(const QString &text) {
    QString hex = text;
    // Only the first "#" is removed and exactly six characters must remain, so "#FF8000" and
    // "FF8000" both give 0xFFFF8000, while a short "#F80" or a form with alpha is refused.
    const qsizetype hash = hex.indexOf(u'#');
    if (hash >= 0) hex.remove(hash, 1);
    if (hex.size() != 6) return std::nullopt;
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return 0xFF000000u | rgb;
}

/// One stroke object, or nothing when it is not a well-formed stroke. `pointsLeft` is the budget
/// of points still allowed in this payload; the points taken are subtracted from it.
std::optional<StoryStroke> strokeOf(const QJsonValue &value, qsizetype &pointsLeft) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue c = o.value("c"_L1);
    const QJsonValue w = o.value("w"_L1);
    const QJsonValue p = o.value("p"_L1);
    if (!c.isString() || !w.isDouble() || !p.isArray()) return std::nullopt;
    const QJsonArray coords = p.toArray();
    // Four numbers make two points, the least that forms a line.
    if (coords.size() < 4) return std::nullopt;
    const std::optional<quint32> color = strokeColor(c.toString());
    if (!color) return std::nullopt;
    StoryStroke stroke{.color = *color, .width = std::clamp(w.toDouble(), kMinWidth, kMaxWidth)};
    // Coordinates come in x, y pairs. An odd last number is ignored: with five numbers, i takes 0
    // and 2 and the fifth is never read.
    for (qsizetype i = 0; i + 1 < coords.size() && pointsLeft > 0; i += 2) {
        const QJsonValue x = coords.at(i);
        const QJsonValue y = coords.at(i + 1);
        // A pair with a non-number is skipped whole, so the later pairs stay aligned, and it costs
        // nothing from the budget.
        if (!x.isDouble() || !y.isDouble()) continue;
        stroke.points.append(QPointF(x.toDouble(), y.toDouble()));
        --pointsLeft;
    }
    // Checked again because skipped pairs or a spent budget can leave fewer than two points.
    // Points already taken stay deducted even when the stroke is dropped.
    if (stroke.points.size() < 2) return std::nullopt;
    return stroke;
}

}  // namespace
}  // namespace story_payload

QString encodeStoryDrawing(const QList<StoryStroke> &strokes) {
    using story_payload::rounded;
    if (strokes.isEmpty()) return QString();
    story_payload::Json array = story_payload::Json::array();
    for (const StoryStroke &stroke : strokes) {
        story_payload::Json points = story_payload::Json::array();
        for (const QPointF &point : stroke.points) {
            points.push_back(rounded(point.x()));
            points.push_back(rounded(point.y()));
        }
        story_payload::Json object = story_payload::Json::object();
        // The mask drops the alpha byte and the padding restores leading zeros: 0xFF0000FF becomes
        // "ff", then "0000ff", and is written as "#0000FF".
        object["c"] =
            "#" + QString::number(stroke.color & 0xFFFFFFu, 16).rightJustified(6, u'0').toUpper().toStdString();
        object["w"] = rounded(stroke.width);
        object["p"] = std::move(points);
        array.push_back(std::move(object));
    }
    return story_payload::compact(array);
}

QString storyTextJson(const QList<StoryTextElement> &texts) {
    // Gives an empty string, not "[]", because packStoryPayload takes emptiness as the sign that
    // there is no text entry to add.
    if (texts.isEmpty()) return QString();
    story_payload::Json array = story_payload::Json::array();
    for (const StoryTextElement &t : texts) {
        story_payload::Json o = story_payload::Json::object();
        o["text"] = story_payload::utf8(t.text);
        // Positions, scale and rotation are written at full precision, unlike the rounded stroke
        // numbers.
        o["x"] = t.x;
        o["y"] = t.y;
        o["scale"] = t.scale;
        o["rotation"] = t.rotation;
        o["align"] = story_payload::utf8(t.align);
        o["style"] = story_payload::utf8(t.style);
        o["bgColor"] = t.bgColor;
        o["textColor"] = t.textColor;
        array.push_back(std::move(o));
    }
    return story_payload::compact(array);
}

QString packStoryPayload(const QString &drawing, const QString &textJson) {
    if (textJson.isEmpty()) return drawing;
    story_payload::Json array = story_payload::Json::array();
    if (!drawing.trimmed().isEmpty()) {
        // The drawing's elements are copied as they are (member order included); anything that is
        // not a JSON list drops the strokes but keeps the text.
        story_payload::Json parsed = story_payload::Json::parse(drawing.toStdString(), nullptr, false);
        // Parsing runs with exceptions off, so bad text gives a discarded value that is not an
        // array, and the list stays empty.
        if (parsed.is_array()) array = std::move(parsed);
    }
    story_payload::Json entry = story_payload::Json::object();
    // The text list is stored as a JSON string, not as a nested list, so storyTextFromDrawing has
    // to parse twice.
    entry["te"] = textJson.toStdString();
    array.push_back(std::move(entry));
    return story_payload::compact(array);
}

QList<StoryStroke> parseStoryDrawing(const QString &payload) {
    if (payload.trimmed().isEmpty() || story_payload::isOversized(payload)) return {};
    const std::optional<QJsonArray> array = story_payload::jsonArray(payload);
    if (!array) return {};
    QList<StoryStroke> strokes;
    // One budget for the whole payload: strokeOf lowers it by reference, so many short strokes are
    // bounded like a single long one.
    qsizetype pointsLeft = story_payload::kMaxPoints;
    for (const QJsonValue &value : *array) {
        // Tested before each entry, so the warning appears only if entries remain once the budget
        // is spent; a payload that ends exactly there is not reported.
        if (pointsLeft == 0) {
            qCWarning(lcMedia) << "story drawing cut at" << story_payload::kMaxPoints << "points";
            break;
        }
        // A text entry has no "c", "w" or "p" members, so strokeOf rejects it like a malformed
        // stroke.
        if (auto stroke = story_payload::strokeOf(value, pointsLeft)) strokes.append(std::move(*stroke));
    }
    return strokes;
}

QList<StoryTextElement> storyTextFromDrawing(const QString &payload) {
    if (payload.trimmed().isEmpty() || story_payload::isOversized(payload)) return {};
    const std::optional<QJsonArray> outer = story_payload::jsonArray(payload);
    if (!outer) return {};
    for (const QJsonValue &entry : *outer) {
        // The first entry whose "te" is a string settles the result; if that string is not a JSON
        // list, later entries are not tried.
        if (!entry.isObject() || !entry.toObject().value("te"_L1).isString()) continue;
        const std::optional<QJsonArray> inner = story_payload::jsonArray(entry.toObject().value("te"_L1).toString());
        if (!inner) return {};
        QList<StoryTextElement> texts;
        try {
            for (const QJsonValue &element : *inner) {
                if (!element.isObject()) continue;
                // The limit is tested before the next object is read, so a malformed element
                // beyond it does not void the ones already collected. Entries that are not objects
                // do not count towards it.
                if (texts.size() == story_payload::kMaxTextElements) {
                    qCWarning(lcMedia) << "story text cut at" << story_payload::kMaxTextElements << "elements";
                    break;
                }
                texts.append(StoryTextElement::fromJson(element.toObject()));
            }
        } catch (const JsonTypeError &) {
            // One unreadable element voids the whole text layer rather than showing part of it.
            return {};
        }
        return texts;
    }
    return {};
}

QString storyRefExt(const QString &reference) {
    QStringView cut(reference);
    // The query and fragment must go before the last slash is sought, since they may contain
    // slashes and dots themselves: "/media/a.MP4?v=1/2.png" is cut to "/media/a.MP4", then
    // "a.MP4", and gives "mp4".
    if (const qsizetype q = cut.indexOf(u'?'); q >= 0) cut = cut.first(q);
    if (const qsizetype h = cut.indexOf(u'#'); h >= 0) cut = cut.first(h);
    if (const qsizetype slash = cut.lastIndexOf(u'/'); slash >= 0) cut = cut.sliced(slash + 1);
    const qsizetype dot = cut.lastIndexOf(u'.');
    if (dot < 0 || dot == cut.size() - 1) return QString();
    return cut.sliced(dot + 1).toString().toLower();
}

bool isStoryMediaReference(const QString &reference) {
    const QString trimmed = reference.trimmed();
    return trimmed.startsWith("http"_L1) || trimmed.startsWith("/media"_L1) || trimmed.startsWith("data:"_L1);
}

std::optional<QString> storyMediaKind(const QString &reference) {
    static const QStringList kAudioExts = {u"mp3"_s, u"m4a"_s,  u"aac"_s, u"ogg"_s,  u"opus"_s,
                                           u"wav"_s, u"flac"_s, u"wma"_s, u"aiff"_s, u"alac"_s};
    const QString ext = storyRefExt(reference);
    // The extension is tried before the general reference test, which would otherwise claim video
    // and audio as images. So "/media/a.mp3" is audio, "/media/a.png" is an image, and a bare
    // "a.png" has no kind.
    if (isVideoExt(ext)) return u"video"_s;
    if (kAudioExts.contains(ext)) return u"audio"_s;
    if (ext == "gif"_L1 || isStoryMediaReference(reference)) return u"image"_s;
    return std::nullopt;
}
