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

/// No fill (the header's profile tap has no hover fill).
inline QColor clear() { return QColor(0, 0, 0, 0); }
/// Hearts, the like count's heart and the delete pill.
inline QColor heart() { return QColor(0xFF, 0x5C, 0x6C); }
/// Danger rows of the story menu.
inline QColor danger() { return QColor(0xFF, 0x7A, 0x86); }
/// Behind the viewer's card, over the whole window.
inline QColor viewerBackdrop() { return QColor(0, 0, 0, 230); }
/// The shade along the card's top edge behind the chrome, at its top.
inline QColor topShade() { return QColor(0, 0, 0, 140); }
/// Under a pop-up sheet of the card (the menu, the viewers).
inline QColor sheetDim() { return QColor(0, 0, 0, 110); }
/// The sheets themselves and the text on them.
inline QColor sheet() { return QColor(0x1C, 0x1C, 0x24, 245); }
inline QColor sheetText() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor sheetDimText() { return QColor(0xFF, 0xFF, 0xFF, 140); }
inline QColor sheetDivider() { return QColor(0xFF, 0xFF, 0xFF, 24); }
/// The segments: their track and their fill.
inline QColor segmentTrack() { return QColor(0xFF, 0xFF, 0xFF, 77); }
inline QColor segmentFill() { return QColor(0xFF, 0xFF, 0xFF); }
/// The chrome buttons' hover fill and the fields and pills on the card.
inline QColor chromeHover() { return QColor(0xFF, 0xFF, 0xFF, 38); }
inline QColor glassFill() { return QColor(0xFF, 0xFF, 0xFF, 36); }
inline QColor glassBorder() { return QColor(0xFF, 0xFF, 0xFF, 64); }
inline QColor dimOnStory() { return QColor(0xFF, 0xFF, 0xFF, 178); }
/// An interactive area's chip: light, with dark text.
inline QColor chip() { return QColor(0xFF, 0xFF, 0xFF, 235); }
inline QColor chipText() { return QColor(0x14, 0x14, 0x1C); }
/// A lit reaction's circle, and an unlit one.
inline QColor reactionLit() { return QColor(0xFF, 0xFF, 0xFF, 90); }
inline QColor reactionIdle() { return QColor(0xFF, 0xFF, 0xFF, 26); }
/// Under an archive tile's label.
inline QColor tileLabelShade() { return QColor(0, 0, 0, 150); }

// ---- The creator's controls ------------------------------------------------------------------
/// The accent violet of an active round button (at 80 %), and a resting one's black at 25 %.
inline QColor roundActive() { return QColor(0x7C, 0x5C, 0xFF, 204); }
inline QColor roundRest() { return QColor(0, 0, 0, 64); }
/// Where the primary button's gradient ends (it starts at the theme's accent).
inline QColor primaryEnd() { return QColor(0x5B, 0x3B, 0xE8); }
/// The camera step's bottom arrow circle.
inline QColor arrowDisc() { return QColor(0, 0, 0, 140); }
/// The shutter's ring and disc.
inline QColor shutter() { return QColor(0xFF, 0xFF, 0xFF); }
/// The violet tile of the camera step that leads to the gallery.
inline const char *galleryTileGradient() { return "linear-gradient(165deg,#7C5CFF,#C05CFF)"; }
/// The brush bar's and the emoji tray's glass, and the ring of a resting swatch.
inline QColor toolGlass() { return QColor(0x14, 0x14, 0x1C, 200); }
inline QColor swatchRing() { return QColor(0xFF, 0xFF, 0xFF, 64); }
inline QColor undoDimmed() { return QColor(0xFF, 0xFF, 0xFF, 89); }

// ---- The text editor ---------------------------------------------------------------------------
/// The editor's backdrop, black at 90 %.
inline QColor editorBackdrop() { return QColor(0, 0, 0, 230); }
/// The blue of "Готово", the chosen chip, align button and swatch ring.
inline QColor editorBlue() { return QColor(0x00, 0x7A, 0xFF); }
/// Resting chips, align buttons and swatch rings: white at 25 %.
inline QColor editorRest() { return QColor(0xFF, 0xFF, 0xFF, 64); }

}  // namespace story_tokens
