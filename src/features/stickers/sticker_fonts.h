#pragma once
// The sticker editor's article fonts, loaded once per run and shared by every editor: the map
// `_loadedFonts` from a font key ("ArticleSerif", "ArticleMono") to its load, pending or done.
// A registered font is known by its own family ("DejaVu Serif"), so the map also keeps the
// family each key draws with. A failed load drops its entry, so the next choice tries again.
// UI thread only.

#include <QCoro/QCoroTask>
#include <QString>

namespace sticker_fonts {

/// The interface font: always there, never loaded.
inline constexpr auto kInterfaceKey = "Inter";

/// The family a key draws with: the registered family of a loaded key, else the key itself.
QString familyFor(const QString &key);
/// The font file of a key: "DejaVuSerif-Bold.ttf" for "ArticleSerif", "DejaVuSansMono.ttf" otherwise.
QString fileFor(const QString &key);
/// Loads the key's font unless it is loaded or loading (then waits for that load); true when
/// the font is registered.
QCoro::Task<bool> ensureLoaded(QString key);
/// Whether a load of the key is pending or done (an entry of `_loadedFonts`).
bool hasEntry(const QString &key);
/// The folder the font files are read from (the assets' "fonts/article/" unless a test set one).
void setFontDirForTests(QString dir);
/// Forgets every load (tests only; fonts already registered stay registered).
void resetForTests();

}  // namespace sticker_fonts
