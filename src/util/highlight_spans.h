#pragma once
// Splits a text into pieces that show the matches of a search query in a highlight style. Views
// paint the pieces as plain text (QTextLayout with formats, or one QPainter::drawText per
// piece), never as rich text, so text from outside cannot inject markup. Also the lower-casing per
// code point that every search match compares with.

#include "util/text_style.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

struct TextSpan {
    QString text;
    TextStyle style;

    bool operator==(const TextSpan &) const = default;
};

/// `s` lower-cased one code point at a time by the simple mapping, with "İ" as "i" (its full lower
/// case adds a combining dot), so every letter stays one letter and search positions stay on the
/// text. When some code point's lower case takes another number of UTF-16 units, `sourceIndex`
/// (when given) receives, for every unit of the result and one past its end, the index in `s` of
/// the code point it came from; otherwise it stays empty and positions are the same in both.
QString lowerPerCodePoint(QStringView s, std::vector<qsizetype> *sourceIndex = nullptr);

/// The pieces of `text` in `style`, with every non-overlapping case-insensitive match of the
/// trimmed `query` in `highlight` (the text's own spelling kept). An empty query gives one piece
/// with the whole text. Letters are compared by their simple lower-case mapping, one code point to
/// one code point, so that positions stay aligned with the text ("İ" matches "i").
QList<TextSpan> highlightSpans(const QString &text, const QString &query, const TextStyle &style,
                               const TextStyle &highlight);
