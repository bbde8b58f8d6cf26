#pragma once
// Splits a text into pieces that show the matches of a search query in a highlight style. Views
// paint the pieces as plain text (QTextLayout with formats, or one QPainter::drawText per
// piece), never as rich text, so text from outside cannot inject markup.

#include "util/text_style.h"

#include <QList>
#include <QString>

struct TextSpan {
    QString text;
    TextStyle style;

    bool operator==(const TextSpan &) const = default;
};

/// The pieces of `text` in `style`, with every non-overlapping case-insensitive match of the
/// trimmed `query` in `highlight` (the text's own spelling kept). An empty query gives one piece
/// with the whole text. Letters are compared by their simple lower-case mapping, one code point to
/// one code point, so that positions stay aligned with the text ("İ" matches "i").
QList<TextSpan> highlightSpans(const QString &text, const QString &query, const TextStyle &style,
                               const TextStyle &highlight);
