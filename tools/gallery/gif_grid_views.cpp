// Gallery views of the sticker panel's GIF tabs, dark and light: results with decoded previews,
// the first page loading, the unavailable notice, favourites, no favourites, and GIFs without an
// address drawn as gradient cards.

#include "gallery.h"

#include "src/features/panels/gif_grid.h"
#include "src/features/panels/sticker_panel.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QLinearGradient>
#include <QPainter>

namespace gif_grid_views {

namespace {

// Shows the sticker panel on its GIF tabs in six fixture states, each in two themes. The case
// given to an entry travels through its factory into GifHost, which turns it into fields of a new
// AppState, builds the panel on that state and then hands the grid ready-made preview pictures.
// NoKey and NoFavorites fill nothing in: they are simply the state with no GIFs and no loading
// flag, on the GIF tab and the favourites tab. State must be seeded before the panel, and previews
// after it, because the grid is found inside the panel.
enum class GifCase { Results, Loading, NoKey, Favorites, NoFavorites, Cards };

// The index makes neighbours easy to tell apart: the hue moves on by 47 degrees and wraps at 360,
// so n = 7 runs from 329 to 39, and the ring's radius cycles through 60, 74 and 88. The gradient
// covers the whole image, so it needs no clearing first.
QImage preview(int n) {
    QImage image(340, 255, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 340, 255);
    g.setColorAt(0, QColor::fromHsv((n * 47) % 360, 150, 235));
    g.setColorAt(1, QColor::fromHsv((n * 47 + 70) % 360, 190, 160));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 200), 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(170, 128), 60 + (n % 3) * 14, 60 + (n % 3) * 14);
    return image;
}

// Ids run g0, g1 and so on; the favourites code in GifHost relies on that form.
QList<GifData> results(int count) {
    QList<GifData> out;
    for (int n = 0; n < count; ++n) {
        const QString id = QStringLiteral("g%1").arg(n);
        out.append(GifData{.id = id,
                           .url = QStringLiteral("https://gifs.example/%1.gif").arg(id),
                           .previewUrl = QStringLiteral("https://gifs.example/%1_sm.webp").arg(id),
                           .width = 320,
                           .height = 240,
                           .title = QStringLiteral("cat %1").arg(n)});
    }
    return out;
}

// None of these has an address or a size. The third has no id and the last a flat colour in place
// of a gradient, so both variants are drawn too.
QList<GifData> cards() {
    return {GifData{.id = "c1", .e = "🎉", .label = "Праздник", .bg = "linear-gradient(135deg,#FF5C8A,#7C5CFF)"},
            GifData{.id = "c2", .e = "😂", .label = "Смешно", .bg = "linear-gradient(135deg,#FFD54F,#FF8A65)"},
            GifData{.e = "👍", .label = "Класс", .bg = "linear-gradient(135deg,#4DB6AC,#1E88E5)"},
            GifData{.id = "c4", .e = "🔥", .label = "Огонь", .bg = "#E53935"}};
}

class GifHost : public QWidget {
public:
    GifHost(GifCase which, AppTheme theme) {
        resize(374, 432);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        state->composer.stickerPanelOpen = true;
        const bool favorites = which == GifCase::Favorites || which == GifCase::NoFavorites;
        state->composer.stickerTab = favorites ? QStringLiteral("favorites") : QStringLiteral("gifs");
        if (which == GifCase::Results) state->gifs = results(8);
        if (which == GifCase::Cards) state->gifs = cards();
        if (which == GifCase::Loading) state->chatList.gifsLoading = true;
        if (which == GifCase::Favorites) {
            state->chatList.favoriteGifs = results(3);
            // The ids are kept apart from the list, so both are filled to agree: g0, g1 and g2.
            for (const GifData &g : state->chatList.favoriteGifs) state->chatList.favoriteGifIds.insert(g.id);
        }
        // One of the eight results is a favourite, so marked and unmarked cells appear side by
        // side.
        if (which == GifCase::Results) state->chatList.favoriteGifIds = {QStringLiteral("g1")};
        panel = new StickerPanel(*state, {}, this);
        panel->setGeometry(rect());
        // The lookup gives null when the panel holds no grid, and then nothing is seeded.
        if (auto *grid = panel->findChild<stickerpanel::GifGrid *>()) {
            for (int n = 0; n < grid->gifs().size(); ++n) grid->seedPreview(grid->gifs()[n].previewUrl, preview(n));
        }
    }
    // Runs while the state and the panel are both alive; as children of this widget they are
    // deleted only afterwards, by the base class.
    ~GifHost() override { state->dispose(); }
    AppState *state = nullptr;
    StickerPanel *panel = nullptr;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// Unlike a helper that adds a suffix, this takes the full name, so light entries spell out
// "_light". The size repeats the one in GifHost, which lays the panel out only once.
GalleryView entry(const char *name, GifCase which, AppTheme theme) {
    return {QString::fromLatin1(name), {374, 432}, [which, theme] { return new GifHost(which, theme); }};
}

const GalleryRegistration kGifGridViews{
    entry("gif_grid_results", GifCase::Results, AppTheme::dark),
    entry("gif_grid_results_light", GifCase::Results, AppTheme::light),
    entry("gif_grid_loading", GifCase::Loading, AppTheme::dark),
    entry("gif_grid_loading_light", GifCase::Loading, AppTheme::light),
    entry("gif_grid_nokey", GifCase::NoKey, AppTheme::dark),
    entry("gif_grid_nokey_light", GifCase::NoKey, AppTheme::light),
    entry("gif_grid_favorites", GifCase::Favorites, AppTheme::dark),
    entry("gif_grid_favorites_light", GifCase::Favorites, AppTheme::light),
    entry("gif_grid_favorites_empty", GifCase::NoFavorites, AppTheme::dark),
    entry("gif_grid_favorites_empty_light", GifCase::NoFavorites, AppTheme::light),
    entry("gif_grid_cards", GifCase::Cards, AppTheme::dark),
    entry("gif_grid_cards_light", GifCase::Cards, AppTheme::light),
};

}  // namespace

}  // namespace gif_grid_views
