#pragma once
// A story's drawing payload (its strokes and its text elements in one compact JSON text) and the
// kind of a story background. Pure and QtCore-only: the facade, the story views and the fuzz
// build share it.

#include "models/story.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

/// One drawn line. Points and width are fractions of the canvas WIDTH on both axes, so a drawing
/// keeps its proportions on a canvas of another size.
struct StoryStroke {
    quint32 color = 0xFF000000;  // 0xFFRRGGBB: strokes are always opaque
    double width = 0.012;
    QList<QPointF> points{};

    bool operator==(const StoryStroke &) const = default;
};

namespace story_payload {
/// A payload longer than this (in UTF-16 units) reads as empty: a peer may not stall the viewer.
inline constexpr qsizetype kMaxPayloadChars = 2'097'152;
/// Reading stops after this many points (over all strokes) and this many text elements.
inline constexpr qsizetype kMaxPoints = 100'000;
inline constexpr qsizetype kMaxTextElements = 100;
}  // namespace story_payload

/// The strokes as compact JSON: [{"c":"#RRGGBB","w":w,"p":[x0,y0,…]},…], numbers rounded to
/// 4 decimals. The empty string for no strokes.
QString encodeStoryDrawing(const QList<StoryStroke> &strokes);

/// The text elements' JSON list with the members in their fixed order; empty for no elements.
QString storyTextJson(const QList<StoryTextElement> &texts);

/// The drawing with {"te": textJson} appended. An empty `textJson` returns the drawing as it is;
/// a drawing that is not a JSON list loses its strokes but the text is kept.
QString packStoryPayload(const QString &drawing, const QString &textJson);

/// The strokes of a payload; a malformed stroke is dropped alone, a malformed payload gives none.
/// Never throws.
QList<StoryStroke> parseStoryDrawing(const QString &payload);

/// The text elements of the first {"te": "<JSON list>"} entry; one malformed element empties the
/// whole list. Never throws.
QList<StoryTextElement> storyTextFromDrawing(const QString &payload);

/// The lower-case extension of a reference or file name (query and fragment cut off); empty when
/// the last path segment has no "." or ends with it.
QString storyRefExt(const QString &reference);

/// Trimmed, it begins with "http", "/media" or "data:".
bool isStoryMediaReference(const QString &reference);

/// "video", "audio", "image" (a GIF, or any media reference) or nothing.
std::optional<QString> storyMediaKind(const QString &reference);
