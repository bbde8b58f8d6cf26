#pragma once
// The fixed colours of story content, which has no theme: a story looks the same to everyone.

#include <QColor>

namespace story_tokens {

/// Under pictures that load, beside contained clips and under a story video's poster.
inline QColor placeholder() { return QColor(0x10, 0x10, 0x18); }
/// The disc of an audio clip's card.
inline QColor audioDisc() { return QColor(0x2A, 0x24, 0x40); }
/// The border of the selected text element.
inline QColor selection() { return QColor(0x5C, 0x8C, 0xFF); }
/// Text on story content (the audio card's note and name).
inline QColor onStory() { return QColor(0xFF, 0xFF, 0xFF); }

}  // namespace story_tokens
