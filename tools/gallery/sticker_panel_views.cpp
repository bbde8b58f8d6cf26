// Gallery views of the composer's sticker panel, dark and light: the emoji tab with recent
// emoji, an emoji search and one without results; the stickers tab with recents, packs and
// stickers of no pack, with no sticker at all, and a search without results; and the preview a
// held sticker shows over the window.

#include "gallery.h"

#include "src/features/panels/sticker_panel.h"
#include "src/features/stickers/stickers.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/util/selectable_editable_text.h"

#include <QPainter>

namespace sticker_panel_views {

namespace {

// Builds the sticker panel in six prepared states, plus a window with the hold preview open, and
// registers each in dark and light. PanelHost does its work in the constructor: it fills the
// AppState from the chosen case, creates the panel on it, and then enters a search through the
// panel's own field and handler if the case has one. PreviewHost places a single grid cell and
// asks its behaviour for the preview directly. Both hosts dispose their state in the destructor,
// while the child widgets still exist.
QString svgFace(const char *fill, const char *mouth) {
    return QString::fromLatin1(
               R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><circle cx="50" cy="50" r="44" fill="%1"/>)"
               R"(<circle cx="35" cy="42" r="7" fill="#222"/><circle cx="65" cy="42" r="7" fill="#222"/>)"
               R"(<path d="%2" stroke="#222" stroke-width="6" fill="none" stroke-linecap="round"/></svg>)")
        .arg(QLatin1String(fill), QLatin1String(mouth));
}

// The data field gets the markup as plain text. The pack id is stored unchecked, so it may name a
// pack that is not in the list.
CustomSticker svgSticker(const QString &id, const QString &pack, const char *fill, const char *mouth) {
    return CustomSticker{.id = id, .format = QStringLiteral("svg"), .data = svgFace(fill, mouth), .pack = pack};
}

// The first three cases open the emoji tab, the last three the stickers tab. StickersEmpty has
// nothing to show, while StickersNone has stickers but a query that matches none.
enum class PanelCase { Emoji, EmojiSearch, EmojiNone, Stickers, StickersEmpty, StickersNone };

class PanelHost : public QWidget {
public:
    // The order matters: the state is filled first, the panel is built from it, and the search is
    // typed last because it needs the panel's field.
    PanelHost(PanelCase which, AppTheme theme) {
        resize(374, 432);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        state->composer.stickerPanelOpen = true;
        // The last entry, a flag, is two code points and four UTF-16 units, so it also shows
        // whether a multi-part emoji stays whole in its cell.
        state->mediaSend.recentEmoji = {QStringLiteral("😂"), QStringLiteral("❤️"), QStringLiteral("👍"),
                                        QStringLiteral("🔥"), QStringLiteral("🥳"),   QStringLiteral("😎"),
                                        QStringLiteral("🙏"), QStringLiteral("✨"),      QStringLiteral("🇷🇺")};
        const bool stickers =
            which == PanelCase::Stickers || which == PanelCase::StickersEmpty || which == PanelCase::StickersNone;
        // The tab follows from the case alone; the emoji cases go on with the sticker lists
        // cleared below.
        state->composer.stickerTab = stickers ? QStringLiteral("stickers") : QStringLiteral("emoji");
        // No sticker at all (the built-in ones left out too), no recents from this machine.
        state->stickerState.customStickers.clear();
        state->stickerState.stickerPacks.clear();
        state->composer.recentStickers.clear();
        // StickersEmpty skips this block and keeps the cleared lists. StickersNone goes through
        // it, so its empty result comes from the search and not from a lack of stickers.
        if (which == PanelCase::Stickers || which == PanelCase::StickersNone) {
            state->stickerState.stickerPacks = {StickerPack{.id = "pack_cats", .name = "Котики"},
                                                StickerPack{.id = "pack_suns", .name = "Солнышки"}};
            // Five stickers go to the first pack and one to the second. The last names pack_gone,
            // which is not among the packs above, so it belongs to none.
            state->stickerState.customStickers = {
                svgSticker("st_1", "pack_cats", "#FFC83D", "M32 64 Q50 78 68 64"),
                svgSticker("st_2", "pack_cats", "#FF8A65", "M32 68 L68 68"),
                svgSticker("st_3", "pack_cats", "#9CCC65", "M32 70 Q50 58 68 70"),
                svgSticker("st_4", "pack_cats", "#4FC3F7", "M30 62 Q50 84 70 62"),
                svgSticker("st_5", "pack_cats", "#BA68C8", "M36 66 Q50 74 64 66"),
                svgSticker("st_6", "pack_suns", "#FFD54F", "M30 62 Q50 84 70 62"),
                svgSticker("st_7", "pack_gone", "#E57373", "M32 64 Q50 78 68 64"),
            };
            // A recent entry is a prefixed key: c: goes before a custom sticker's id, g: before a
            // glyph. The last key, c:st_deleted, matches no sticker in the list, so the panel also
            // has to cope with a recent whose sticker is gone.
            state->composer.recentStickers = {QStringLiteral("c:st_2"), QStringLiteral("g:🔥"), QStringLiteral("c:st_6"),
                                              QStringLiteral("c:st_deleted")};
        }
        panel = new StickerPanel(*state, {}, this);
        panel->setGeometry(rect());
        // Sets the text with the caret collapsed at its end, then calls the search handler by hand
        // with the same string, so the field and the results agree. For "heart" the caret stands
        // at 5.
        const auto type = [&](const QString &text) {
            // As the user types: the field has the focus.
            panel->searchField()->ensureFocus();
            panel->searchField()->setValue({text, TextSelection::collapsed(int(text.size()))});
            panel->_onSearchChanged(text);
        };
        if (which == PanelCase::EmojiSearch) type(QStringLiteral("heart"));
        // The same nonsense query serves both tabs; which one is searched was settled by
        // stickerTab above.
        if (which == PanelCase::EmojiNone || which == PanelCase::StickersNone) type(QStringLiteral("zzqx"));
    }
    // Runs before the QWidget destructor deletes the panel, so the state is disposed while the
    // panel is still there.
    ~PanelHost() override { state->dispose(); }
    AppState *state = nullptr;
    StickerPanel *panel = nullptr;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// A window with a grid cell held: the preview covers it.
class PreviewHost : public QWidget {
public:
    explicit PreviewHost(AppTheme theme) {
        resize(720, 480);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        auto *cell = new StickerCell(svgSticker("st_1", "pack_cats", "#FFC83D", "M32 64 Q50 78 68 64"), 64,
                                     state->tokens()->hover, {}, *state, this);
        // The 64-pixel cell spans y 380 to 444, so it lies wholly inside the 480-pixel window,
        // near the bottom left.
        cell->move(40, 380);
        // Asks for the preview directly, so no press or hold time has to be simulated. The sticker
        // is built again from the same arguments as the cell's, so the two must be edited
        // together.
        cell->behaviour().showPreview(svgSticker("st_1", "pack_cats", "#FFC83D", "M32 64 Q50 78 68 64"));
    }
    ~PreviewHost() override { state->dispose(); }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// The sizes repeat the resize calls in the two constructors. Hosts are created when a lambda is
// called, not here, because widgets need a running QApplication and this object is built during
// static initialisation.
const GalleryRegistration kStickerPanelViews{
    {QStringLiteral("sticker_panel_emoji"), {374, 432}, [] { return new PanelHost(PanelCase::Emoji, AppTheme::dark); }},
    {QStringLiteral("sticker_panel_emoji_light"),
     {374, 432},
     [] { return new PanelHost(PanelCase::Emoji, AppTheme::light); }},
    {QStringLiteral("sticker_panel_emoji_search"),
     {374, 432},
     [] { return new PanelHost(PanelCase::EmojiSearch, AppTheme::dark); }},
    {QStringLiteral("sticker_panel_emoji_search_light"),
     {374, 432},
     [] { return new PanelHost(PanelCase::EmojiSearch, AppTheme::light); }},
    {QStringLiteral("sticker_panel_emoji_none"),
     {374, 432},
     [] { return new PanelHost(PanelCase::EmojiNone, AppTheme::dark); }},
    {QStringLiteral("sticker_panel_emoji_none_light"),
     {374, 432},
     [] { return new PanelHost(PanelCase::EmojiNone, AppTheme::light); }},
    {QStringLiteral("sticker_panel_stickers"),
     {374, 432},
     [] { return new PanelHost(PanelCase::Stickers, AppTheme::dark); }},
    {QStringLiteral("sticker_panel_stickers_light"),
     {374, 432},
     [] { return new PanelHost(PanelCase::Stickers, AppTheme::light); }},
    {QStringLiteral("sticker_panel_stickers_empty"),
     {374, 432},
     [] { return new PanelHost(PanelCase::StickersEmpty, AppTheme::dark); }},
    {QStringLiteral("sticker_panel_stickers_empty_light"),
     {374, 432},
     [] { return new PanelHost(PanelCase::StickersEmpty, AppTheme::light); }},
    {QStringLiteral("sticker_panel_stickers_none"),
     {374, 432},
     [] { return new PanelHost(PanelCase::StickersNone, AppTheme::dark); }},
    {QStringLiteral("sticker_panel_stickers_none_light"),
     {374, 432},
     [] { return new PanelHost(PanelCase::StickersNone, AppTheme::light); }},
    {QStringLiteral("sticker_hold_preview"), {720, 480}, [] { return new PreviewHost(AppTheme::dark); }},
    {QStringLiteral("sticker_hold_preview_light"), {720, 480}, [] { return new PreviewHost(AppTheme::light); }},
};

}  // namespace

}  // namespace sticker_panel_views
