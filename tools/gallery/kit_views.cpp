// Gallery views of the shared view kit: glass, avatars and icons, motion and feedback views,
// name badges, gesture guards and the settings kit, each on a wallpaper of the current theme.

#include "gallery.h"

#include "src/theme/watch_tokens.h"
#include "src/util/assets.h"
#include "src/util/identity.h"
#include "src/util/text_style.h"
#include "src/widgets/badge_sheen.h"
#include "src/widgets/collectible_badge.h"
#include "src/widgets/edge_veil.h"
#include "src/widgets/glass_backdrop.h"
#include "src/widgets/glass_settings.h"
#include "src/widgets/glass_surface.h"
#include "src/widgets/grad_avatar.h"
#include "src/widgets/hover_button.h"
#include "src/widgets/hover_tip.h"
#include "src/widgets/keyboard_avoid.h"
#include "src/widgets/kit_choice.h"
#include "src/widgets/kit_controls.h"
#include "src/widgets/kit_form.h"
#include "src/widgets/kit_style.h"
#include "src/widgets/motion_reveal.h"
#include "src/widgets/name_badge_icons.h"
#include "src/widgets/picker_emoji.h"
#include "src/widgets/raster_cache.h"
#include "src/widgets/reveal.h"
#include "src/widgets/skeleton.h"
#include "src/widgets/svg_icon.h"
#include "src/widgets/system_aware_horizontal_drag.h"
#include "src/widgets/text_block.h"
#include "src/widgets/toast.h"
#include "src/widgets/username_list.h"
#include "src/widgets/verified_badge.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kit_views {

namespace {

// Fixture state shared by the views of one run.
class GalleryTokens : public TokenSource {
public:
    // Builds the one token set of this source. Nothing replaces it afterwards, so repeated calls
    // of tokens() hand out the same object, and a view built from it keeps one accent and one
    // theme for the whole run.
    explicit GalleryTokens(AppTheme theme)
        : _tokens(
              std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0)) {}
    // The returned pointer shares ownership with the member. That is why callers below may write
    // *tokens() and keep a reference after the temporary pointer is gone: the member still holds
    // the object while the source lives.
    std::shared_ptr<const ThemeTokens> tokens() const override { return _tokens; }
    // A constant, so code that compares it with an earlier value sees no change of language.
    int localeVersion() const override { return 0; }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
};

// A function-local static is built on the first call and lives until the program ends. Views keep
// references to it, so it must not become an object with a shorter life.
GalleryTokens &dark() {
    static GalleryTokens tokens(AppTheme::dark);
    return tokens;
}
GalleryTokens &light() {
    static GalleryTokens tokens(AppTheme::light);
    return tokens;
}
// Keeps the settings as they are constructed. It is a separate object from the one in
// reducedGlass(), so switching blur off there leaves the views that use this one alone.
GlassSettings &liveGlass() {
    static GlassSettings glass;
    return glass;
}
// Sets the flag again on each call, with the same value, so the result does not depend on how
// often or in what order the views are opened.
GlassSettings &reducedGlass() {
    static GlassSettings glass;
    glass.setBlurOff(true);
    return glass;
}

// The wallpaper of the tokens, with a few bright shapes so that glass has something to blur.
class Stage : public QWidget {
public:
    // The tokens are held by reference and read again on each paint, so the source has to outlive
    // the stage. The shapes are off by default, which leaves the plain wallpaper.
    Stage(TokenSource &tokens, bool shapes = false)
        : _tokens(tokens),
          _shapes(shapes) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The reference outlives the temporary pointer it comes from. It holds because the source
        // keeps its own pointer to the same tokens during the paint.
        const ThemeTokens &t = *_tokens.tokens();
        // The base fill covers the whole widget first. The layers are partly transparent and need
        // something beneath them to blend with.
        p.fillRect(rect(), t.wallBase.toQt(QRectF(rect())));
        for (const WallLayer &layer : t.wallLayers) {
            // The radius is a fraction of the shorter side, so a spot stays a circle in a wide
            // view. With radius 0.5 in an 800 by 360 view, r is 180.
            const double r = layer.radius * std::min(width(), height());
            // Maps layer coordinates from the range -1 to 1 onto the widget: -1 is the left or top
            // edge, 0 the middle and 1 the far edge. In a view 400 wide, x = 0.5 lands at 300.
            // Values beyond the range place the centre outside, which still lets part of the glow
            // reach in.
            const QPointF c((layer.center.x() + 1) / 2 * width(), (layer.center.y() + 1) / 2 * height());
            QRadialGradient g(c, r);
            // The end colour is the layer colour with alpha 0, so the spot fades in opacity
            // without shifting to another hue.
            QColor clear = layer.color;
            clear.setAlpha(0);
            g.setColorAt(0, layer.color);
            // The glow is fully clear from 60 percent of the radius outward: with r = 200 it ends
            // 120 px from the centre. The last stop extends past the radius, so filling the whole
            // rectangle below adds nothing outside the spot.
            g.setColorAt(0.6, clear);
            p.fillRect(rect(), g);
        }
        if (!_shapes) return;
        const QColor colours[] = {QColor(0xFF, 0x6B, 0x6B), QColor(0x4E, 0xCD, 0xC4), QColor(0xFF, 0xD9, 0x3D),
                                  QColor(0x6C, 0x5C, 0xE7)};
        // The centres run from x = 60 to x = 740 in steps of 85 and cycle through the rows y = 70,
        // 180 and 290. With a radius of 42 the last circle ends at x = 782, inside the 800 px
        // width registered for the glass views. The colours repeat after four circles.
        for (int i = 0; i < 9; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours[i % 4]);
            p.drawEllipse(QPointF(60 + i * 85, 70 + (i % 3) * 110), 42, 42);
        }
        p.setPen(QPen(Qt::white, 3));
        // Just the font is taken from this style. The colour of the text comes from the pen set on
        // the line above.
        p.setFont(ts(Qt::white, {.size = 40, .weight = 800}).font());
        p.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("Hadrel Chat"));
    }

private:
    TokenSource &_tokens;
    bool _shapes;
};

// The block is returned without a parent. The caller has to pass it to a widget or layout that
// takes it over, or it leaks.
TextBlock *text(const QString &s, const TextStyle &style) {
    auto *t = new TextBlock;
    t->setStyle(style);
    t->setText(s);
    return t;
}

// Shows three glass variants over the same shapes. The settings are a parameter so that one
// arrangement serves both the normal and the reduced view, and the two pictures can be compared
// directly.
QWidget *glassView(GlassSettings &glass) {
    auto *stage = new Stage(dark(), true);
    auto *group = new BackdropGroup(stage);
    const TextStyle label = ts(Qt::white, {.size = 14, .weight = 600});
    auto *a = new BackdropGlass(dark(), glass,
                                {.radius = 18,
                                 .blur = 14,
                                 .opacity = 0,
                                 .tint = std::nullopt,
                                 .padding = QMarginsF(16, 12, 16, 12),
                                 .width = 260.0,
                                 .height = 90.0,
                                 .shadow = true,
                                 .grouped = true,
                                 .group = group},
                                text(QStringLiteral("Grouped glass, shadow"), label), stage);
    // The stage has no layout, so the glasses are placed by hand. They sit over the coloured
    // circles and the caption, since blur cannot be seen over an even background.
    a->move(30, 40);
    // Differs from the first glass in its opacity, 0.95 instead of 0, and in having no shadow.
    // Both name the same group, so the pair also shows two glasses of one group side by side.
    auto *b = new BackdropGlass(dark(), glass,
                                {.radius = 18,
                                 .blur = 14,
                                 .opacity = 0.95,
                                 .tint = std::nullopt,
                                 .padding = QMarginsF(16, 12, 16, 12),
                                 .width = 260.0,
                                 .height = 90.0,
                                 .shadow = false,
                                 .grouped = true,
                                 .group = group},
                                text(QStringLiteral("Opacity 0.95"), label), stage);
    b->move(330, 60);
    // Receives the group as well but sets grouped to false. This is the contrast to the two
    // glasses above, and the tint has alpha 90 of 255, so the backdrop can still show through it.
    auto *c = new LiquidGlass(dark(), glass,
                              {.radius = 30,
                               .blur = 24,
                               .opacity = 0,
                               .tint = QColor(124, 92, 255, 90),
                               .padding = QMarginsF(16, 12, 16, 12),
                               .width = 300.0,
                               .height = 110.0,
                               .shadow = false,
                               .grouped = false,
                               .group = group},
                              text(QStringLiteral("Liquid glass, tinted, own capture"), label), stage);
    c->move(180, 200);
    return stage;
}

QWidget *panelView() {
    auto *stage = new Stage(dark());
    const ThemeTokens &t = *dark().tokens();
    // The spec leaves out width and height, and no layout manages the panel. Its size therefore
    // comes from its own size hint in the resize call below, which has to follow construction with
    // the text.
    auto *under = new GlassPanel(
        {.color = t.panelStrong,
         .radius = 16,
         .borderColor = t.border,
         .shadows = {},
         .padding = QMarginsF(18, 9, 18, 9)},
        text(QStringLiteral("GlassPanel, border under"), ts(t.text, {.size = 13, .weight = 500})), stage);
    under->move(30, 30);
    under->resize(under->sizeHint());
    // This variant fixes its size at 260 by 60 in the spec, so it needs no resize call. The
    // half-transparent white border over an accent fill makes it visible whether the border is
    // drawn above the content.
    auto *over = new GlassPanel(
        {.color = t.accent,
         .radius = 12,
         .borderColor = QColor(255, 255, 255, 160),
         .shadows = {BoxShadow{QColor(0, 0, 0, 120), QPointF(0, 6), 18, 0}},
         .padding = QMarginsF(18, 9, 18, 9),
         .width = 260.0,
         .height = 60.0,
         .clip = true,
         .borderOnTop = true},
        text(QStringLiteral("Border on top, shadow"), ts(Qt::white, {.size = 13, .weight = 600})), stage);
    over->move(30, 100);
    return stage;
}

// Takes the token source as a parameter so that the dark and the light view share one arrangement.
QWidget *edgeBlurView(TokenSource &tokens) {
    auto *stage = new Stage(tokens);
    auto *list = new QWidget(stage);
    auto *column = new QVBoxLayout(list);
    for (int i = 0; i < 14; ++i) {
        column->addWidget(text(QStringLiteral("Chat row %1").arg(i + 1), ts(tokens.tokens()->text, {.size = 14})));
    }
    // The list is a plain child without a layout around it, so it gets the registered view size of
    // 360 by 420 by hand. Change both together.
    list->setGeometry(0, 0, 360, 420);
    // Both blurs are created after the list because later siblings stack above earlier ones in Qt.
    // Created first, they would lie beneath the rows.
    new EdgeBlur(tokens, true, 60, stage);
    new EdgeBlur(tokens, false, 80, stage);
    return stage;
}

class GalleryPhotos : public AvatarPhotoSource {
public:
    // Passes the path through unchanged, so load() sees exactly the text written in avatarsView()
    // and can pick the failing case from it.
    QString absoluteUrl(const QString &path) const override { return path; }
    // Paints a picture in memory instead of fetching one. The callback runs before load() returns,
    // so the context object is not needed to guard a late answer, and the avatar has its result at
    // once. An address containing "broken" yields a null image, which stands for a failed load.
    void load(const AvatarPhotoRequest &request, QObject *, std::function<void(const QImage &)> done) override {
        if (request.url.contains(QLatin1String("broken"))) return done(QImage());
        // A new image of this kind holds undefined pixels. The gradient fill below covers the
        // whole area and so must come before the two shapes.
        QImage photo(request.decodeWidth, request.decodeWidth, QImage::Format_ARGB32);
        QPainter p(&photo);
        QLinearGradient g(0, 0, photo.width(), photo.height());
        g.setColorAt(0, QColor(0xF9, 0xA8, 0xD4));
        g.setColorAt(1, QColor(0x3B, 0x82, 0xF6));
        p.fillRect(photo.rect(), g);
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(Qt::NoPen);
        // Head and shoulders, in fractions of the image so that they fit any decode width. At 100
        // px the head is centred at (50, 40) with radius 18. The shoulders are centred at (50, 95)
        // and reach from y = 65 to 125, so the image edge cuts them off at 100.
        p.drawEllipse(QPointF(photo.width() / 2.0, photo.height() * 0.4), photo.width() * 0.18, photo.width() * 0.18);
        p.drawEllipse(QPointF(photo.width() / 2.0, photo.height() * 0.95), photo.width() * 0.35, photo.width() * 0.3);
        done(photo);
    }
};

GalleryPhotos &photos() {
    static GalleryPhotos source;
    return source;
}

// Other code picks icons by index: 4 for the bubble, 5 to 7 for the hover buttons, 6 for the
// filled star, 5 and 7 for the settings rows. Add new paths at the end, or those views silently
// change their icons.
const QString kIcons[] = {
    QStringLiteral("M20 6 9 17l-5-5"),                                                   // check
    QStringLiteral("M18 6 6 18M6 6l12 12"),                                              // close
    QStringLiteral("M12 5v14M5 12h14"),                                                  // plus
    QStringLiteral("m9 6 6 6-6 6"),                                                      // chevron
    QStringLiteral("M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z"),     // bubble
    QStringLiteral("M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14zM21 21l-5-5"),                   // search
    QStringLiteral("M12 2l3 6.5 7 .9-5 4.8 1.3 7L12 17.8 5.7 21.2 7 14.2 2 9.4l7-.9z"),  // star
    QStringLiteral("M6 8a6 6 0 1 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10 21h4"),                 // bell
};

// Places the avatar variants in one row: gradients with initials at falling sizes, an icon instead
// of text, a photo that loads and a photo that fails.
QWidget *avatarsView() {
    auto *stage = new Stage(dark());
    auto *row = new QHBoxLayout(stage);
    row->setSpacing(18);
    const struct {
        const char *name;
        double size;
    } people[] = {{"Анна Иванова", 64}, {"Boris", 48}, {"Ci Wei", 40}, {"Dana Kowalska", 32}, {"?", 28}};
    for (const auto &person : people) {
        // Gradient and initials are both derived from the name. The list mixes scripts, one and
        // two words, and a lone question mark to exercise that derivation, and fromUtf8 is needed
        // for the Cyrillic name.
        const Identity id = displayFor(QString::fromUtf8(person.name));
        row->addWidget(new GradAvatar({.av = id.gradient, .txt = id.initials, .size = person.size}));
    }
    row->addWidget(new GradAvatar({.av = QStringLiteral("linear-gradient(135deg,#34D399,#059669)"),
                                   .txt = QString(),
                                   .size = 56,
                                   .icon = kIcons[4]}));
    row->addWidget(new GradAvatar({.av = QStringLiteral("#5C8CFF"),
                                   .txt = QStringLiteral("PH"),
                                   .size = 64,
                                   .avatarUrl = QStringLiteral("https://media/p.png"),
                                   .version = 2,
                                   .photos = &photos()}));
    // The address contains "broken", so GalleryPhotos::load() answers with a null image. The
    // initials are supplied too, which makes this the view to check for an avatar whose photo does
    // not arrive.
    row->addWidget(new GradAvatar({.av = QStringLiteral("#F59E0B"),
                                   .txt = QStringLiteral("BR"),
                                   .size = 64,
                                   .avatarUrl = QStringLiteral("https://media/broken.png"),
                                   .photos = &photos()}));
    return stage;
}

QWidget *iconsView() {
    auto *stage = new Stage(dark());
    auto *grid = new QVBoxLayout(stage);
    const QColor colours[] = {QColor(255, 255, 255), QColor(0x7C, 0x5C, 0xFF), QColor(255, 255, 255, 128)};
    for (int line = 0; line < 3; ++line) {
        auto *row = new QHBoxLayout;
        for (const QString &path : kIcons) {
            // The size grows by line: 24, 32 and 40 px. Fill is on for a single icon, the star in
            // the middle line, because the condition needs both that line and that path. The other
            // icons are stroked.
            row->addWidget(new SvgIcon({.path = path,
                                        .size = 24.0 + line * 8,
                                        .color = colours[line],
                                        .strokeWidth = 2,
                                        .fill = line == 1 && path == kIcons[6],
                                        .viewBox = QStringLiteral("0 0 24 24")}));
        }
        grid->addLayout(row);
    }
    return stage;
}

QWidget *emojiView() {
    auto *stage = new Stage(dark());
    auto *row = new QHBoxLayout(stage);
    // Besides ordinary flags the list has the pair XX, which is no country's code, and emoji that
    // are not flags, so unusual input is on show next to the common case.
    for (const char *e : {"🇷🇺", "🇯🇵", "🇺🇸", "🇧🇷", "🇺🇳", "🇽🇽", "😀", "🥹", "👍"}) {
        auto *cell = new PickerEmoji(QString::fromUtf8(e), 36);
        cell->setPalette(QPalette(Qt::white));
        row->addWidget(cell);
    }
    return stage;
}

class RasterDemo : public QWidget {
protected:
    // Draws four cells, 130 px apart, through the raster cache. The last one starts at x = 410 and
    // ends at 520, inside the registered width of 540.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x10, 0x10, 0x14));
        for (int i = 0; i < 4; ++i) {
            // Saving and restoring keeps the shift of one cell from adding to the next. Without
            // the pair, the second cell would start at 170 instead of 150.
            p.save();
            p.translate(20 + i * 130, 20);
            // Cells 0 and 2 share one key, as do 1 and 3, though their hues differ by 180 degrees.
            // A reused raster therefore shows as two equal cells, and a fresh paint as different
            // colours. For the same reason, real callers must put into the key whatever changes
            // the picture.
            RasterCache::draw(
                p, QSizeF(110, 110), QStringLiteral("gallery.rings:%1").arg(i % 2),
                [i](QPainter &q, QSizeF s) {
                    for (int k = 0; k < 12; ++k) {
                        // The modulo keeps the hue within the 0 to 359 that fromHsv accepts: k =
                        // 11 and i = 3 give 600, which becomes 240.
                        q.setPen(QPen(QColor::fromHsv((k * 30 + i * 90) % 360, 180, 255), 2));
                        // Each ring is inset 4 px more than the last. The innermost, k = 11, is
                        // inset by 44 on each side, which leaves 22 px of the 110 px cell, so
                        // twelve rings fit without the rectangle turning inside out.
                        q.drawEllipse(QRectF(QPointF(0, 0), s).adjusted(k * 4, k * 4, -k * 4, -k * 4));
                    }
                },
                devicePixelRatioF());
            p.restore();
        }
    }
};

QWidget *revealView() {
    auto *stage = new Stage(dark());
    auto *column = new QVBoxLayout(stage);
    // Each item gets its own index, as in a real list, but animation is off, so the view shows the
    // end state that the captions name.
    for (int i = 0; i < 5; ++i) {
        column->addWidget(
            new MotionReveal(text(QStringLiteral("List item %1 (revealed)").arg(i + 1), ts(Qt::white, {.size = 15})),
                             {.index = i, .animated = false}));
    }
    return stage;
}

QWidget *overlayView() {
    auto *stage = new Stage(dark());
    const ThemeTokens &t = *dark().tokens();
    // The dialog is made without a parent because it is handed to the overlay below.
    auto *dialog = new QWidget;
    auto *panel = new GlassPanel(
        {.color = t.panelStrong,
         .radius = 20,
         .borderColor = t.border,
         .shadows = {},
         .padding = QMarginsF(24, 20, 24, 20)},
        text(QStringLiteral("A dialog in a RevealOverlay"), ts(t.text, {.size = 16, .weight = 700})), dialog);
    // Centres the panel in the 640 by 360 view: 160 px remain on the left and right, and 140 above
    // and below. The numbers assume that the dialog fills the overlay.
    panel->setGeometry(160, 140, 320, 80);
    auto *overlay = new RevealOverlay(dialog, RevealKind::dialog, true, false, stage);
    overlay->setGeometry(0, 0, 640, 360);
    return stage;
}

QWidget *skeletonsView() {
    auto *stage = new Stage(dark());
    auto *row = new QHBoxLayout(stage);
    // Equal stretch factors share the width evenly between the two skeletons, whatever their size
    // hints are.
    row->addWidget(new SkeletonChatList(6, 48), 1);
    row->addWidget(new SkeletonBubbles(QMarginsF(12, 12, 12, 12)), 1);
    return stage;
}

QWidget *toastView() {
    auto *stage = new Stage(dark());
    auto *toast = new ToastView(dark(), stage);
    toast->setText(QStringLiteral("Файл сохранён"));
    return stage;
}

QWidget *hoverView() {
    auto *stage = new Stage(dark());
    const ThemeTokens &t = *dark().tokens();
    auto *row = new QHBoxLayout(stage);
    for (int i = 0; i < 3; ++i) {
        // The index shift picks icons 5, 6 and 7: search, star and bell.
        auto *button = new HoverButton(new SvgIcon({.path = kIcons[i + 5],
                                                    .size = 20,
                                                    .color = t.text,
                                                    .strokeWidth = 2,
                                                    .fill = false,
                                                    .viewBox = QStringLiteral("0 0 24 24")}),
                                       {.hover = t.hover, .radius = 10, .width = 40.0, .height = 40.0});
        row->addWidget(button);
        // Sends an enter event to the middle button, so its hover look can be seen beside two idle
        // ones without a real pointer. The event lives on the stack, which works because sendEvent
        // delivers it before returning. A posted event would have to be allocated on the heap.
        if (i == 1) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(button, &enter);
        }
    }
    auto *badge = new VerifiedBadge(dark(), 22, false, true);
    row->addWidget(badge);
    // A timer of zero waits for the event loop, so the tip is requested after this function has
    // returned the finished stage. Passing the badge as context drops the call if the badge is
    // destroyed first, and the null check covers a badge without a tip child.
    QTimer::singleShot(0, badge, [badge] {
        if (auto *tip = badge->findChild<HoverTip *>()) tip->showTip();
    });
    return stage;
}

QWidget *badgesView(TokenSource &tokens) {
    auto *stage = new Stage(tokens);
    const ThemeTokens &t = *tokens.tokens();
    auto *column = new QVBoxLayout(stage);
    auto *marks = new QHBoxLayout;
    marks->addWidget(text(QStringLiteral("Анна"), ts(t.text, {.size = 16, .weight = 600})));
    marks->addWidget(new VerifiedBadge(tokens, 16, false, false));
    marks->addWidget(new VerifiedBadge(tokens, 16, true, false));
    marks->addWidget(
        new NameBadgeIcons(tokens,
                           {QStringLiteral("identity"), QStringLiteral("notable"), QStringLiteral("sponsor"),
                            QStringLiteral("moderator"), QStringLiteral("partner"), QStringLiteral("owner")},
                           18, false));
    marks->addWidget(new CollectibleBadge(QStringLiteral("@rare")));
    marks->addWidget(new CollectibleBadge(QString()));
    // The stretch takes up the spare width and keeps the marks packed together right after the
    // name.
    marks->addStretch(1);
    column->addLayout(marks);
    // The extra names include one that differs from the main name just in case, and one that
    // already carries an @, so the handling of both can be checked here.
    column->addWidget(new UsernameList(QStringLiteral("anna"),
                                       {QStringLiteral("Anna"), QStringLiteral("anya"), QStringLiteral("@annie")},
                                       ts(t.text, {.size = 14, .weight = 500}), ts(t.dim, {.size = 12.5})));
    column->addStretch(1);
    return stage;
}

// Shine frames of one badge at fixed progress values, for a person to check the animation.
class SheenFrames : public QWidget {
protected:
    // Paints eight moments of the animation next to each other, so it can be judged from a still
    // picture. Frames are 56 px wide and 76 px apart, and the last one ends at x = 604 in the 640
    // px view.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x10, 0x10, 0x14));
        const QImage badge = Assets::image(QStringLiteral("assets/badges/sponsor.png"));
        for (int i = 0; i < 8; ++i) {
            // Progress runs from 0.05 to 0.89 in steps of 0.12, so neither the very start nor the
            // very end of the beat is drawn.
            const double t = 0.05 + i * 0.12;
            paintBadgeBeat(p, QRectF(16 + i * 76, 16, 56, 56), t, QColor(0xF5, 0xB9, 0x42), badge);
        }
    }
};

QWidget *popupView() {
    auto *stage = new Stage(dark());
    auto *badge = new VerifiedBadge(dark(), 20, false, true, stage);
    badge->move(40, 40);
    // Opening is put off to the event loop, so it happens after the stage has been returned to the
    // caller rather than while the view is still being built. The badge as context cancels the
    // call if it is deleted before then.
    QTimer::singleShot(0, badge, [badge] { badge->openInfo(); });
    return stage;
}

QWidget *gestureView() {
    auto *stage = new Stage(dark());
    auto *drag = new SystemAwareHorizontalDrag(
        text(QStringLiteral("Swipe area (drags start outside the 32 px edges)"), ts(Qt::white, {.size = 14})),
        {.direction = DragDirection::left}, stage);
    drag->setGeometry(0, 0, 480, 320);
    // Created after the drag area and thus stacked above it. The bottom padding of 30 is passed in
    // by hand as a fixture value, so the view does not depend on the machine it runs on.
    auto *guard = new SystemGestureGuard(
        {.top = 40, .sides = true, .bottom = true, .metrics = {.systemGesture = {}, .bottomPadding = 30}}, stage);
    // The guard is invisible; outline its strips so they can be seen here.
    class Outline : public QWidget {
    public:
        explicit Outline(SystemGestureGuard *g, QWidget *parent)
            : QWidget(parent),
              _guard(g) {
            // The outline covers the whole stage and would otherwise catch the mouse events meant
            // for the guard and the drag area beneath it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            // The strips are read on each paint and drawn without any mapping, so the outline must
            // have the same origin as the guard's coordinates. The translucent red leaves the
            // content below readable.
            for (const QRectF &r : _guard->strips()) p.fillRect(r, QColor(255, 80, 80, 90));
        }

    private:
        // Not owned. The guard has to exist for as long as the outline can be painted.
        SystemGestureGuard *_guard;
    };
    auto *outline = new Outline(guard, stage);
    outline->setGeometry(0, 0, 480, 320);
    return stage;
}

QWidget *keyboardView() {
    auto *stage = new Stage(dark());
    auto *content =
        new GlassPanel({.color = QColor(255, 255, 255, 30), .radius = 12, .borderColor = QColor(255, 255, 255, 60)},
                       text(QStringLiteral("Content above a 120 px keyboard"), ts(Qt::white, {.size = 14})));
    auto *avoid = new KeyboardAvoid(content, stage);
    avoid->setGeometry(0, 0, 400, 300);
    // The second value is the 120 px keyboard named in the caption. In the 300 px high view that
    // leaves 180 px above it, which is where to look for the panel.
    avoid->setInsets(20, 120);
    return stage;
}

// Copied from the icon table while the program starts. Objects at this level are initialised in
// the order they are written, so these two lines must stay below the table, or they would copy
// strings that do not exist yet.
const QString kBell = kIcons[7];
const QString kSearch = kIcons[5];

class DemoRow : public KitRowBase {
public:
    // Builds a row of plate, title and an optional trailing widget. The text colour is read once
    // here, so the row does not follow a later change of tokens, which is enough for the fixed
    // sources of the gallery.
    DemoRow(TokenSource &tokens, QString icon, QColor plate, QString title, QWidget *trailing) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        row->addWidget(new KitPlate(std::move(icon), plate, 30));
        auto *label = text(std::move(title), ts(tokens.tokens()->text, {.size = 15}));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The stretch gives the title the free width, which pushes the trailing widget to the
        // right edge.
        row->addWidget(label, 1);
        if (trailing) row->addWidget(trailing);
    }
    // The start of the title: 16 left margin, 30 plate and 12 spacing make 58. Keep it in step
    // when one of those numbers in the constructor changes, or the divider no longer lines up with
    // the text.
    double dividerInset() const override { return 58; }
};

QWidget *kitView(TokenSource &tokens) {
    auto *stage = new Stage(tokens);
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 20, 24, 20);
    const ThemeTokens &t = *tokens.tokens();
    // Made ahead of the form because it serves as the trailing widget of the third row, whose
    // layout takes it over.
    auto *chevron = new SvgIcon({.path = QString::fromLatin1(kit::kChevronPath),
                                 .size = kit::kChevronSize,
                                 .color = kitChevronColor(t),
                                 .strokeWidth = 2,
                                 .fill = false,
                                 .viewBox = QStringLiteral("0 0 24 24")});
    // The order of the list is the order on screen, with captions, rows and the footer mixed in
    // one sequence. The callbacks do nothing, so the controls show fixed starting states: the
    // segment with value 1 and the slider at 0.4 of its range from 0 to 1.
    auto *form = new KitForm(
        tokens,
        QList<QWidget *>{
            new KitCaption(tokens, QStringLiteral("Уведомления")),
            new DemoRow(tokens, kBell, QColor(0xFF, 0x3B, 0x30), QStringLiteral("Звук"), new KitSwitch(tokens, true)),
            new DemoRow(tokens, kSearch, QColor(0x34, 0xC7, 0x59), QStringLiteral("Поиск"),
                        new KitSwitch(tokens, false)),
            new DemoRow(tokens, kIcons[4], QColor(0x0A, 0x84, 0xFF), QStringLiteral("Чаты"), chevron),
            new KitFooter(tokens, QStringLiteral("Footer text sits right under its group and wraps when it is long.")),
            new KitCaption(tokens, QStringLiteral("Тема")),
            new KitSegmented<int>(
                tokens, {{0, QStringLiteral("Система")}, {1, QStringLiteral("Тёмная")}, {2, QStringLiteral("Светлая")}},
                1, [](const int &) {}),
            new KitSlider(
                tokens, 0.4, 0, 1, [](double) {}, QStringLiteral("M5 12h14"), QStringLiteral("M12 5v14M5 12h14"))});
    column->addWidget(form);
    auto *swatches = new QHBoxLayout;
    const QColor colours[] = {QColor(0x7C, 0x5C, 0xFF), QColor(0x0A, 0x84, 0xFF), QColor(0x34, 0xC7, 0x59),
                              QColor(0xFF, 0x9F, 0x0A), QColor(0xFF, 0x37, 0x5F)};
    // The first swatch is the selected one. The limit of 5 has to match the number of colours
    // above.
    for (int i = 0; i < 5; ++i) swatches->addWidget(new KitSwatch(tokens, colours[i], i == 0, [] {}));
    swatches->addSpacing(24);
    swatches->addWidget(
        new KitThemeTile(tokens, QStringLiteral("system"), QStringLiteral("Система"), false, t.accent, [] {}));
    // The dark tile is marked as selected by a fixed flag, in the light view as well, so it shows
    // the selected look and not the theme in use.
    swatches->addWidget(
        new KitThemeTile(tokens, QStringLiteral("dark"), QStringLiteral("Тёмная"), true, t.accent, [] {}));
    swatches->addWidget(
        new KitThemeTile(tokens, QStringLiteral("light"), QStringLiteral("Светлая"), false, t.accent, [] {}));
    swatches->addStretch(1);
    column->addSpacing(16);
    column->addLayout(swatches);
    // Takes up the remaining height, so the form and the swatches stay at the top.
    column->addStretch(1);
    return stage;
}

// Shows the pressed look of a row by sending a press without the matching release. The row goes
// into its card first, so the event reaches it in the place where it is drawn.
QWidget *pressedRowView() {
    auto *stage = new Stage(dark());
    auto *column = new QVBoxLayout(stage);
    auto *pressable = new KitPressable(
        dark(), [] {}, text(QStringLiteral("Pressed KitPressable row"), ts(Qt::white, {.size = 15})));
    column->addWidget(new KitGroupCard(dark(), {pressable}));
    // The left button appears twice, as the button that caused the event and in the set of buttons
    // held down, as in a real press. A handler may check either one.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pressable, &press);
    return stage;
}

// This object is constructed before main() runs, when no QApplication exists and no widget may be
// created. Entries therefore hold a function that builds the view on demand. Several views
// hard-code the size given here, such as 640 by 360 for the overlay, 480 by 320 for the gesture
// guard and 400 by 300 for the keyboard, so change both places together.
const GalleryRegistration kKitViews{
    {QStringLiteral("kit_glass_backdrop"), {800, 360}, [] { return glassView(liveGlass()); }},
    {QStringLiteral("kit_glass_backdrop_reduced"), {800, 360}, [] { return glassView(reducedGlass()); }},
    {QStringLiteral("kit_glass_panel"), {400, 200}, [] { return panelView(); }},
    {QStringLiteral("kit_edge_blur"), {360, 420}, [] { return edgeBlurView(dark()); }},
    {QStringLiteral("kit_edge_blur_light"), {360, 420}, [] { return edgeBlurView(light()); }},
    {QStringLiteral("kit_avatars"), {760, 120}, [] { return avatarsView(); }},
    {QStringLiteral("kit_svg_icons"), {520, 200}, [] { return iconsView(); }},
    {QStringLiteral("kit_picker_emoji"), {480, 80}, [] { return emojiView(); }},
    {QStringLiteral("kit_raster_cache"), {540, 150}, [] { return new RasterDemo; }},
    {QStringLiteral("kit_motion_reveal"), {360, 240}, [] { return revealView(); }},
    {QStringLiteral("kit_reveal_overlay"), {640, 360}, [] { return overlayView(); }},
    {QStringLiteral("kit_skeletons"), {720, 420}, [] { return skeletonsView(); }},
    {QStringLiteral("kit_toast"), {640, 360}, [] { return toastView(); }},
    {QStringLiteral("kit_hover_button_and_tip"), {360, 120}, [] { return hoverView(); }},
    {QStringLiteral("kit_name_badges"), {620, 140}, [] { return badgesView(dark()); }},
    {QStringLiteral("kit_name_badges_light"), {620, 140}, [] { return badgesView(light()); }},
    {QStringLiteral("kit_badge_sheen_frames"), {640, 90}, [] { return new SheenFrames; }},
    {QStringLiteral("kit_verified_popup"), {480, 360}, [] { return popupView(); }},
    {QStringLiteral("kit_gesture_guard"), {480, 320}, [] { return gestureView(); }},
    {QStringLiteral("kit_keyboard_avoid"), {400, 300}, [] { return keyboardView(); }},
    {QStringLiteral("kit_settings_form"), {640, 620}, [] { return kitView(dark()); }},
    {QStringLiteral("kit_settings_form_light"), {640, 620}, [] { return kitView(light()); }},
    {QStringLiteral("kit_pressed_row"), {400, 100}, [] { return pressedRowView(); }},
};

}  // namespace

}  // namespace kit_views
