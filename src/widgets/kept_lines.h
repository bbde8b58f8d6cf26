#pragma once
// Measures and shaped lines of short texts, kept for the process. Views open again and again with
// the same names, titles, chips and actions: measuring or shaping them once per font, width and
// text lets each open and each repaint draw glyphs without laying the text out again. The keys
// hold the font itself (hashed and compared by what it asks for), not its description spelt out
// as a string on every lookup. UI thread only, like all layout and painting.

#include <QFont>
#include <QHashFunctions>
#include <QStaticText>
#include <QString>

/// What a kept measure or line of a text is found by: the font, the width it was laid out for (0
/// for none) and the text.
struct KeptTextKey {
    QFont font;
    double width = 0;
    QString text;
    bool operator==(const KeptTextKey &) const = default;
};

inline size_t qHash(const KeptTextKey &k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.font, k.width, k.text);
}

/// The horizontal advance of the text in the font.
double keptAdvance(const QFont &font, const QString &text);

struct KeptLine {
    QString text;        // the text as it fits the width, cut at the right with an ellipsis
    QStaticText shaped;  // that text, plain, prepared for the font
    double height = 0;   // the font's line height
};

/// The text cut to the width and shaped. The reference is valid until the next call.
const KeptLine &keptElidedLine(const QFont &font, const QString &text, double width);
