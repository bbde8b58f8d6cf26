#pragma once
// Bounds a text from outside (a name, title, preview or snippet) before a single-line label
// shapes it: shaping and eliding cost in proportion to the whole text, and a line break or a
// direction override in it would break the row it sits in. Multi-line bodies keep their text.

#include <QString>

namespace label_text {

/// Longer labels are cut before they are shaped; no row shows more than this.
inline constexpr qsizetype kMaxChars = 300;

/// `text` as one line: leading blanks skipped, cut at the first line break after them and to at
/// most `maxChars` UTF-16 units (never inside a surrogate pair), every other control character
/// (tabs included) shown as a space.
QString singleLine(const QString &text, qsizetype maxChars = kMaxChars);

/// A name or title from a peer: `singleLine`, inside a first-strong isolate (U+2068 … U+2069),
/// so that an override or embedding inside cannot reorder the text around it. A closing isolate
/// of the text that would end the outer one early is dropped. Empty stays empty.
QString isolated(const QString &text, qsizetype maxChars = kMaxChars);

}  // namespace label_text
