/*
 * Builds the root page of the mobile settings: a scrolling list with a profile hero and groups of
 * rows, a stretching cover behind it, and a bar that fades in over it. Scrolling and downward
 * drags both end up as one number, the scroll position minus the pull, which the page hands to the
 * hero. From that offset the hero works out the cover's rectangle, and a separate layer under the
 * list paints it. The same offset gives the reveal that drives the opacity of the bar's title and
 * backdrop. The aurora, the composed cover and the avatar glow are kept as pictures, so moving the
 * list does not compose them again.
 */
#include "features/settings/settings_root_page.h"

#include "app/window_media.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_metrics.h"
#include "features/settings/settings_tokens.h"
#include "platform/engine/engine.h"
#include "services/presigned_upload.h"
#include "services/media_image.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/settings_nav.h"
#include "theme/css.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/capped_bounce.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"
#include "widgets/motion_reveal.h"
#include "widgets/raster_cache.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace settings {

// Gives the short text shown as the value of a root row. Ids without a value, unknown ones
// included, get an empty string, and so does "privacy" while two-factor login is off. A theme mode
// other than "light" or "system" is shown as dark.
QString rootValue(const AppState &state, const QString &id) {
    if (id == QLatin1String("language")) return state.localeLabel(state.language.locale);
    if (id == QLatin1String("appearance")) {
        if (state.appearance.themeMode == QLatin1String("light")) return l10n::tr("Светлая");
        if (state.appearance.themeMode == QLatin1String("system")) return l10n::tr("Системная");
        return l10n::tr("Тёмная");
    }
    if (id == QLatin1String("privacy")) return state.twoFA() ? QStringLiteral("2FA") : QString();
    return QString();
}

// Ramps linearly from 0 to 1: it is 0 up to an offset of heroHeight - kRevealStart, 0.5 half a
// kRevealSpan later and 1 after the full span. The clamp holds it at the ends for further
// scrolling and for the negative offsets of a pull.
double revealFor(double offset, double heroHeight) {
    return std::clamp((offset - (heroHeight - settingsm::kRevealStart)) / settingsm::kRevealSpan, 0.0, 1.0);
}

// Adds the version as a query parameter, so a new version gives a new address for the same file.
// With version 3, "a.png" becomes "a.png?v=3" and "a.png?s=1" becomes "a.png?s=1&v=3". An empty
// address, or a version of zero or less, passes through unchanged.
QString bannerAddress(const QString &absoluteUrl, qint64 version) {
    if (absoluteUrl.isEmpty() || version <= 0) return absoluteUrl;
    return absoluteUrl + (absoluteUrl.contains(u'?') ? QStringLiteral("&v=") : QStringLiteral("?v=")) +
           QString::number(version);
}

// ---- The aurora -------------------------------------------------------------------------------

namespace {

// Counts real runs of drawAurora, not requests to paint, so it stays still when a kept picture is
// used.
int g_auroraDraws = 0;

// Replaces the hue and keeps saturation and lightness. The double modulo brings any hue into
// 0..359, negative ones too: 400 becomes 40 and -40 becomes 320. The result is opaque, because the
// alpha of the source is not carried over.
QColor withHue(const QColor &c, int hue) {
    const QColor hsl = c.toHsl();
    return QColor::fromHslF(float(((hue % 360) + 360) % 360) / 360.f, hsl.hslSaturationF(), hsl.lightnessF());
}

void drawAurora(QPainter &p, QSizeF size, const QColor &accent, const QColor &base) {
    ++g_auroraDraws;
    const double w = size.width(), h = size.height();
    p.setClipRect(QRectF(0, 0, w, h));
    p.fillRect(QRectF(0, 0, w, h), lerpColor(base, accent, 0.18));
    p.setRenderHint(QPainter::Antialiasing);
    // Qt reports a hue of -1 for greys. Zero stands in for it, and since a grey has no saturation
    // the turned colours below stay grey as well.
    const int hue = std::max(0, accent.toHsl().hslHue());
    struct Glow {
        double x, y, r;
        QColor color;
        double opacity;
    };
    // Centres are fractions of both sides, but radii are fractions of the width alone, which keeps
    // the glows round at any aspect ratio. The second and third glows sit 40 degrees either side
    // of the accent, as +320 is the same as -40: hue 210 gives 250 and 170.
    const Glow glows[] = {{0.15 * w, 0.2 * h, 0.75 * w, accent, 0.75},
                          {0.9 * w, 0.1 * h, 0.6 * w, withHue(accent, hue + 40), 0.5},
                          {0.65 * w, 0.85 * h, 0.7 * w, withHue(accent, hue + 320), 0.45}};
    for (const Glow &g : glows) {
        QRadialGradient paint(QPointF(g.x, g.y), g.r);
        QColor inner = g.color, outer = g.color;
        inner.setAlphaF(float(g.opacity));
        // The outer stop is the same colour at zero alpha, so the glow thins out to nothing at its
        // radius and leaves no visible rim.
        outer.setAlphaF(0);
        paint.setColorAt(0, inner);
        paint.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(paint);
        p.drawEllipse(QPointF(g.x, g.y), g.r, g.r);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(settingsm::kAuroraRing, 0.7));
    // Draws 26 rings around one centre, each a circle with an eight-wave ripple. The base radius
    // grows by 9 per ring and the ripple by 0.15: ring 0 is 18 ± 3, ring 25 is 243 ± 6.75. The 0.4
    // * i phase turns the waves a little from ring to ring. These sizes do not scale with the
    // area; the clip cuts off what runs over.
    for (int i = 0; i < 26; ++i) {
        QPainterPath ring;
        // The last step, j = 200, lands on the starting point again, because the ripple makes
        // exactly eight full waves in one turn. Closing the path therefore adds no visible corner.
        for (int j = 0; j <= 200; ++j) {
            const double t = j / 200.0 * 2 * std::numbers::pi;
            const double r = 18 + 9 * i + std::sin(8 * t + 0.4 * i) * (3 + 0.15 * i);
            const QPointF point(0.82 * w + r * std::cos(t), 0.35 * h + r * std::sin(t));
            if (j == 0) ring.moveTo(point);
            else ring.lineTo(point);
        }
        ring.closeSubpath();
        p.drawPath(ring);
    }
}

}  // namespace

// Goes through the raster cache. The key names both colours, since the drawing depends on them; a
// new input to drawAurora has to join the key, or an old picture could be shown for it. The
// colours are captured by value, so the callback does not lean on the caller's references.
void paintAurora(QPainter &painter, QSizeF size, const QColor &accent, const QColor &base, double pixelRatio) {
    const QString key = QStringLiteral("aurora|%1|%2").arg(accent.name(QColor::HexArgb), base.name(QColor::HexArgb));
    RasterCache::draw(
        painter, size, key, [accent, base](QPainter &p, QSizeF s) { drawAurora(p, s, accent, base); }, pixelRatio);
}

// Lets a caller tell a cached paint from a fresh one: if the count is the same before and after
// paintAurora, nothing was drawn anew.
int auroraDrawCount() { return g_auroraDraws; }

// ---- The hero ---------------------------------------------------------------------------------

namespace {

// The edit capsule's inside: the pencil and "Изменить профиль" in the accent-text colour on the
// kit surface.
class EditCapsule : public QWidget {
public:
    explicit EditCapsule(TokenSource &tokens)
        : _tokens(tokens) {
        setAttribute(Qt::WA_TranslucentBackground);
        watchTokens(this, tokens);
    }
    // Shared by sizeHint and paintEvent, so the label is measured in the very font it is drawn
    // with. The colour passed to ts is empty because just the font is taken from the style.
    static QFont font() { return ts(QColor(), {.size = 14.5, .weight = 600}).font(); }
    // Adds up padding, pencil, gap and label width, and takes the taller of pencil and text for
    // the height. Both are rounded up, since rounding down could clip the label's last pixel. The
    // label is measured in translation, so the width follows the language.
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        return {int(std::ceil(2 * settingsm::kEditPadX + settingsm::kEditGlyph + settingsm::kEditTextGap +
                              m.horizontalAdvance(l10n::tr("Изменить профиль")))),
                int(std::ceil(2 * settingsm::kEditPadY + std::max(settingsm::kEditGlyph, m.height())))};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A corner radius of half the height turns the rectangle into a capsule at any size.
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(shape, kitSurface(t));
        SvgIcon::paint(p,
                       QRectF(settingsm::kEditPadX, (height() - settingsm::kEditGlyph) / 2, settingsm::kEditGlyph,
                              settingsm::kEditGlyph),
                       {.path = QString::fromLatin1(settingsm::kEditPath),
                        .size = settingsm::kEditGlyph,
                        .color = t.accentText,
                        .strokeWidth = 1.9});
        p.setFont(font());
        p.setPen(t.accentText);
        const double left = settingsm::kEditPadX + settingsm::kEditGlyph + settingsm::kEditTextGap;
        p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr("Изменить профиль"));
    }

private:
    TokenSource &_tokens;
};

// The hero: the cover (parallax, stretch and fade), the glowing avatar, the name line, the
// handle and the edit capsule. It paints the cover and the texts itself; the avatar, the status
// slot and the capsule are children.
class ProfileHero : public QWidget {
public:
    // Copies the name, handle and verified mark from the state once, so the hero keeps showing
    // those values. The order matters near the end: _fullHeight asks the edit capsule for its size
    // and checks whether there is a handle, so both must be set before the height is fixed.
    ProfileHero(AppState &state, double height)
        : _state(state),
          _height(height) {
        setObjectName(QStringLiteral("ProfileHero"));
        setAttribute(Qt::WA_TranslucentBackground);
        const OwnUser &own = state.overlays.own;
        // The tap callbacks hold a guarded pointer, so a tap that comes after the state is gone
        // does nothing.
        QPointer<AppState> guard(&state);
        const auto toAccount = [guard] {
            if (guard) guard->setSettingsSection(QStringLiteral("account"));
        };
        _avatar = new GradAvatar({.av = own.av,
                                  .txt = own.initials,
                                  .size = settingsm::kAvatar,
                                  .avatarUrl = own.avatarUrl.isEmpty() ? std::nullopt : std::optional(own.avatarUrl),
                                  .version = int(state.overlays.ownMediaVersion)},
                                 this);
        // The avatar lies on top of the tap area but lets mouse events through, so presses on the
        // picture reach _avatarTap beneath it.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatarTap = new HoverButton(new QWidget, {.onTap = toAccount}, this);
        _avatarTap->setObjectName(QStringLiteral("ProfileHeroAvatar"));
        _status = new HoverButton(new QWidget,
                                  {.onTap =
                                       [guard] {
                                           if (guard) guard->openEmojiStatusPicker();
                                       },
                                   .width = settingsm::kHeroStatus,
                                   .height = settingsm::kHeroStatus},
                                  this);
        _status->setObjectName(QStringLiteral("EmojiStatusBadge"));
        _status->setAccessibleName(l10n::tr("Эмодзи-статус"));
        _edit = new KitPressable(state, toAccount, new EditCapsule(state), this);
        _edit->setObjectName(QStringLiteral("ProfileHeroEdit"));
        _edit->setAccessibleName(l10n::tr("Изменить профиль"));
        _name = own.name.isEmpty() ? l10n::tr("Аккаунт") : own.name;
        _handle = own.user;
        _verified = own.verified;
        _loadBanner();
        setFixedHeight(_fullHeight());
        watchTokens(this, state);
    }

    /// The current scroll offset: positive scrolled up, negative pulled down past the top.
    void setOffset(double v) {
        if (v == _offset) return;
        _offset = v;
        setProperty("coverRect", coverRect());
        update();
        // When pulled, the cover reaches above the hero's own rectangle, so the layer that draws
        // it is asked to repaint as well.
        if (_cover) _cover->update();
    }
    /// The layer under the list that draws the cover (it may reach above the hero's own top).
    void setCoverLayer(QWidget *cover) { _cover = cover; }
    double offset() const { return _offset; }
    /// The cover's rectangle in hero coordinates for the current offset.
    QRectF coverRect() const {
        // At offset 0 the cover fills (0, 0, width, _height). At -40 it starts at y = -40 and is
        // 40 taller: its bottom edge stays put in the hero while its top follows the top of the
        // page. At 100 it keeps its height and is shifted by kParallax * 100, which makes it move
        // at a different rate from the list.
        const double v = _offset;
        const double top = v < 0 ? v : settingsm::kParallax * v;
        const double extra = v < 0 ? -v : 0;
        return {0, top, double(width()), _height + extra};
    }
    bool showsBannerImage() const { return !_banner.isNull(); }

protected:
    void resizeEvent(QResizeEvent *) override { _layoutChildren(); }

    // Draws what lies between the cover and the children: glow, ring, name, mark and handle. The
    // cover comes from the layer below through paintCover, and the avatar child is painted
    // afterwards, on top of the ring. The text rectangles and the shortened name come from
    // _layoutChildren, so they are valid once the hero has been resized.
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The glow and the ring under the avatar.
        const QPointF centre = _avatarCentre();
        p.drawPixmap(centre - QPointF(settingsm::kGlow / 2, settingsm::kGlow / 2),
                     _glow(t.accent, devicePixelRatioF()));
        p.setPen(Qt::NoPen);
        p.setBrush(t.panelStrong);
        const double ring = settingsm::kAvatar / 2 + settingsm::kAvatarRing;
        p.drawEllipse(centre, ring, ring);
        // The name line and the handle.
        const TextStyle name = ts(t.text, {.size = settingsm::kNameSize, .weight = 700, .letterSpacing = -0.7});
        p.setFont(name.font());
        p.setPen(name.color);
        p.drawText(_nameRect, Qt::AlignLeft | Qt::AlignVCenter, _shownName);
        if (_verified)
            SvgIcon::paint(
                p, _verifiedRect,
                {.path = QString::fromLatin1(settingsm::kVerifiedPath), .size = 22, .color = t.accent, .fill = true});
        if (!_handle.isEmpty()) {
            const TextStyle handle = ts(kitSoftText(t), {.size = settingsm::kHandleSize});
            p.setFont(handle.font());
            p.setPen(handle.color);
            // The handle is shortened here at paint time because nothing else is placed by its
            // width. The name is shortened during layout instead, as the mark and the status slot
            // follow its end.
            p.drawText(_handleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                       QFontMetricsF(handle.font()).elidedText(_handle, Qt::ElideRight, _handleRect.width()));
        }
    }

public:
    /// Draws the cover in the hero's coordinates (the painter is set up by the cover layer). The
    /// composed picture (banner or aurora, gradient, shade) is kept for its inputs, so a scroll
    /// step only places it (stretched when pulled) and lays the fade over it.
    void paintCover(QPainter &p) const {
        const QRectF layer = coverRect();
        // With no width, or a height that the bottom gap uses up, there is no picture area to
        // compose.
        if (layer.width() <= 0 || layer.height() <= settingsm::kCoverBottomGap) return;
        const ThemeTokens &t = *_state.tokens();
        const qreal dpr = devicePixelRatioF();
        // Holds what the composed picture depends on: size, pixel ratio, both colours, the banner
        // string and the identity of the loaded image. When the banner finishes loading its
        // cacheKey changes, which replaces the aurora on the next paint. The offset is left out on
        // purpose, as it affects placing and not the picture.
        const QString key =
            QStringLiteral("%1x%2@%3|%4|%5|%6|%7")
                .arg(width())
                .arg(_height)
                .arg(dpr)
                .arg(t.accent.name(QColor::HexArgb), t.panelStrong.name(QColor::HexArgb), _state.overlays.own.banner)
                .arg(_banner.cacheKey());
        if (key != _coverKey) {
            _coverPicture = _composeCover(QSizeF(width(), _height), t, dpr);
            _coverKey = key;
        }
        // The heights are equal unless the list is pulled, since coverRect then adds exactly 0.
        // That case places the picture unscaled; a pull stretches the whole picture into the
        // taller rectangle.
        if (layer.height() == _height) p.drawPixmap(layer.topLeft(), _coverPicture);
        else p.drawPixmap(layer, _coverPicture, QRectF(_coverPicture.rect()));
        // Scrolling up lays the panel colour over the cover in proportion: a quarter of _height
        // gives opacity 0.25, and from a full _height on the cover is hidden.
        if (_offset > 0) {
            p.setOpacity(std::clamp(_offset / _height, 0.0, 1.0));
            p.fillRect(layer, t.panelStrong);
            p.setOpacity(1);
        }
    }

private:
    // Composes in two layers: first the banner or aurora, clipped to end kCoverBottomGap above the
    // bottom, then the shade over the full height. The result is for offset 0; paintCover does the
    // moving and stretching.
    QPixmap _composeCover(QSizeF size, const ThemeTokens &t, qreal dpr) const {
        QPixmap out((size * dpr).toSize());
        // The pixmap is sized in device pixels and then given the ratio, so the painting below can
        // use logical coordinates. A new pixmap has undefined contents, hence the transparent
        // fill.
        out.setDevicePixelRatio(dpr);
        out.fill(Qt::transparent);
        QPainter p(&out);
        const QRectF layer(QPointF(0, 0), size);
        const QRectF picture(0, 0, size.width(), size.height() - settingsm::kCoverBottomGap);
        p.save();
        p.setClipRect(picture);
        if (!_banner.isNull()) {
            // Scales the banner to cover the area without distortion and centres it, leaving the
            // clip to trim the excess. An 800x400 image in a 400x300 area becomes 600x300 at x =
            // -100, so 100 is cut from either side.
            const QSizeF scaled = QSizeF(_banner.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                               scaled.width(), scaled.height()),
                        _banner);
        } else {
            // Without a loaded image the aurora is the base. A banner string that holds a CSS
            // linear gradient is laid over it at 45 percent, so the aurora still shows through.
            paintAurora(p, picture.size(), t.accent, t.panelStrong, dpr);
            const QString banner = _state.overlays.own.banner;
            if (banner.startsWith(QLatin1String("linear-gradient"))) {
                p.setOpacity(0.45);
                p.fillRect(picture, Css::linear(banner).toQt(picture));
                p.setOpacity(1);
            }
        }
        // Drops the clip before the shade is drawn, because the shade must also fill the strip
        // below the picture.
        p.restore();
        QColor clear = t.panelStrong, soft = t.panelStrong;
        clear.setAlpha(0);
        soft.setAlphaF(0.55f);
        QLinearGradient shade(layer.topLeft(), layer.bottomLeft());
        shade.setColorAt(0, settingsm::kCoverTopShade);
        shade.setColorAt(0.35, clear);
        shade.setColorAt(0.78, soft);
        // The shade is the solid panel colour from 96 percent down, so the cover runs into the
        // panel without an edge.
        shade.setColorAt(0.96, t.panelStrong);
        shade.setColorAt(1, t.panelStrong);
        p.fillRect(layer, shade);
        return out;
    }

    // The soft accent glow under the avatar, kept as a picture per accent and pixel ratio.
    const QPixmap &_glow(const QColor &accent, qreal dpr) const {
        const QString key = accent.name(QColor::HexArgb) + QString::number(dpr);
        if (key == _glowKey) return _glowPicture;
        const double d = settingsm::kGlow;
        QPixmap out(QSize(int(std::ceil(d * dpr)), int(std::ceil(d * dpr))));
        out.setDevicePixelRatio(dpr);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient glow(QPointF(d / 2, d / 2), d / 2);
        QColor inner = accent, outer = accent;
        inner.setAlphaF(0.45f);
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(0, 0, d, d));
        p.end();
        _glowPicture = out;
        _glowKey = key;
        return _glowPicture;
    }

    // Measured from _height, the height of the cover, and not from the widget's full height. The
    // avatar block starts kAvatarOverlap above the cover's bottom edge, and _nameTop continues
    // from the same base, so the two must change together.
    QPointF _avatarCentre() const {
        return {width() / 2.0, _height - settingsm::kAvatarOverlap + settingsm::kAvatarBlockH / 2};
    }
    // Must describe the same font as the name style in paintEvent; otherwise the width reserved in
    // layout would not match the drawn text.
    static QFontMetricsF nameMetrics() {
        return QFontMetricsF(ts(QColor(), {.size = settingsm::kNameSize, .weight = 700, .letterSpacing = -0.7}).font());
    }
    double _nameTop() const {
        return _height - settingsm::kAvatarOverlap + settingsm::kAvatarBlockH + settingsm::kNameGap;
    }
    double _handleLine() const { return QFontMetricsF(ts(QColor(), {.size = settingsm::kHandleSize}).font()).height(); }
    // Stacks the name line, the handle and the gaps. Without a handle both its line and its gap
    // drop out, so the capsule moves up and _fullHeight shrinks with it.
    double _editTop() const {
        double y = _nameTop() + nameMetrics().height();
        if (!_handle.isEmpty()) y += settingsm::kHandleGap + _handleLine();
        return y + settingsm::kEditGap;
    }
    int _fullHeight() const { return int(std::ceil(_editTop() + _edit->sizeHint().height() + settingsm::kHeroBottom)); }

    void _layoutChildren() {
        const QPointF c = _avatarCentre();
        const QRect avatar(int(c.x() - settingsm::kAvatar / 2), int(c.y() - settingsm::kAvatar / 2),
                           int(settingsm::kAvatar), int(settingsm::kAvatar));
        _avatar->setGeometry(avatar);
        _avatarTap->setGeometry(int(c.x() - settingsm::kAvatarBlockW / 2), int(c.y() - settingsm::kAvatarBlockH / 2),
                                int(settingsm::kAvatarBlockW), int(settingsm::kAvatarBlockH));
        _avatar->raise();
        // The name line, centred: the name shrinks first, the glyphs keep their room.
        const QFontMetricsF m = nameMetrics();
        // Room reserved after the name: the status slot with a gap of 6, plus another 6 and the 22
        // wide mark for verified users.
        const double glyphs = (_verified ? 6 + 22 : 0) + 6 + settingsm::kHeroStatus;
        const double room = std::max(0.0, width() - 2 * settingsm::kNamePadX - glyphs);
        _shownName = m.elidedText(_name, Qt::ElideRight, room);
        // The text width is rounded up with one spare pixel, so rounding does not cut the last
        // letter, but it may not exceed the room left. In a very narrow window the room is 0 and
        // the glyphs remain.
        const double nameW = std::min(room, std::ceil(m.horizontalAdvance(_shownName)) + 1);
        // Centres name and glyphs as one group. With a width of 400, a name of 140 and glyphs of
        // 60, x is 100 and the mark or status begins after 240.
        double x = (width() - nameW - glyphs) / 2;
        const double top = _nameTop();
        _nameRect = QRectF(x, top, nameW, m.height());
        x += nameW;
        if (_verified) {
            _verifiedRect = QRectF(x + 6, top + (m.height() - 22) / 2, 22, 22);
            x += 6 + 22;
        }
        _status->setGeometry(int(x + 6), int(top + (m.height() - settingsm::kHeroStatus) / 2),
                             int(settingsm::kHeroStatus), int(settingsm::kHeroStatus));
        _handleRect = QRectF(settingsm::kNamePadX, top + m.height() + settingsm::kHandleGap,
                             width() - 2 * settingsm::kNamePadX, _handleLine());
        const QSize edit = _edit->sizeHint();
        _edit->setGeometry((width() - edit.width()) / 2, int(_editTop()), edit.width(), edit.height());
    }

    // An account without a banner address returns early, which leaves _banner null and the aurora
    // in place. The address carries the media version, so a changed banner is requested under a
    // new address.
    void _loadBanner() {
        const OwnUser &own = _state.overlays.own;
        if (own.bannerUrl.isEmpty()) return;
        const QString address = bannerAddress(absoluteUploadUrl(own.bannerUrl), _state.overlays.ownMediaVersion);
        platform::Engine *engine = platform::Engine::of(this);
        MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
        QPointer<ProfileHero> self(this);
        loadFirstFrame(images, MediaImage(address), this, [self](const QImage &image) {
            // The image may arrive after the hero is gone, so the callback checks its guarded
            // pointer before touching any member.
            if (!self) return;
            self->_banner = image;
            self->update();
        });
    }

    // Painting reads the state through this plain reference, so the state must outlive the hero;
    // the guarded pointers cover just the tap callbacks.
    AppState &_state;
    double _height;
    double _offset = 0;
    GradAvatar *_avatar;
    HoverButton *_avatarTap;
    HoverButton *_status;
    KitPressable *_edit;
    QString _name, _shownName, _handle;
    bool _verified = false;
    QRectF _nameRect, _verifiedRect, _handleRect;
    QImage _banner;
    QPointer<QWidget> _cover;
    // Mutable because the const paint helpers fill these pictures on demand. A picture and its key
    // must be replaced together, or a stale picture would pass as current.
    mutable QPixmap _coverPicture, _glowPicture;
    mutable QString _coverKey, _glowKey;
};

// The cover's layer: under the list (whose contents are transparent), so the cover can stretch
// above the hero when the list is pulled past its top.
class CoverLayer : public QWidget {
public:
    CoverLayer(ProfileHero *hero, QWidget *parent)
        : QWidget(parent),
          _hero(hero) {
        setObjectName(QStringLiteral("SettingsCover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hero->setCoverLayer(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The hero lives inside the scroll area's content, not under this layer, so either can be
        // destroyed first; the guarded pointer covers that.
        if (!_hero) return;
        QPainter p(this);
        // Layer and hero have no parent-child relation, so their positions are compared through
        // the window. With the layer at y = 0 and the list scrolled by 80, the hero is at -80 and
        // the painter moves by -80. After that paintCover can work in hero coordinates.
        p.translate(_hero->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)));
        _hero->paintCover(p);
    }

private:
    QPointer<ProfileHero> _hero;
};

// The bar's backdrop over the top of the page, drawn at the reveal's opacity.
class BarBackdrop : public QWidget {
public:
    explicit BarBackdrop(TokenSource &tokens, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // A plain field: whoever sets it must also call update(), as _onScroll does.
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        if (opacity <= 0) return;
        const QColor strong = _tokens.tokens()->panelStrong;
        QColor mid = strong, clear = strong;
        mid.setAlphaF(0.92f);
        clear.setAlpha(0);
        QLinearGradient g(0, 0, 0, height());
        // Solid at the top, slightly see-through at three quarters and clear at the bottom, so the
        // list fades out under the bar without a hard line.
        g.setColorAt(0, strong);
        g.setColorAt(0.75, mid);
        g.setColorAt(1, clear);
        QPainter p(this);
        p.setOpacity(opacity);
        p.fillRect(rect(), g);
    }

private:
    TokenSource &_tokens;
};

// The root page: the list (hero and the three groups), the backdrop and the bar over it.
class MobileRootPage : public QWidget {
public:
    // Creation order sets the stacking: the scroll area, then the backdrop, then the bar on top.
    // The signal connections and the first _onScroll come last because they use the hero, backdrop
    // and bar.
    explicit MobileRootPage(AppState &state)
        : _state(state) {
        setObjectName(QStringLiteral("MobileRootPage"));
        setAttribute(Qt::WA_TranslucentBackground);
        _heroHeight = 0 + settingsm::kHeroBase;
        _coverLayer = new QWidget(this);  // replaced below, once the hero exists; keeps it lowest
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("SettingsRootScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidgetResizable(true);
        _scroll->viewport()->setAutoFillBackground(false);
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, settingsm::kRootBottom);
        column->setSpacing(0);
        _hero = new ProfileHero(state, _heroHeight);
        column->addWidget(_hero);
        delete _coverLayer;
        _coverLayer = new CoverLayer(_hero, this);
        // The layer is created after the scroll area and would cover it, so it is moved to the
        // bottom of the stack.
        _coverLayer->lower();
        int index = 2;
        for (const QStringList &group : settingsnav::rootGroups()) {
            auto *padded = new QWidget;
            padded->setAttribute(Qt::WA_TranslucentBackground);
            auto *box = new QVBoxLayout(padded);
            box->setContentsMargins(settingsm::kRootPadX, 0, settingsm::kRootPadX, settingsm::kRootGroupGap);
            box->addWidget(_group(settingsnav::shownOf(group)));
            column->addWidget(new MotionReveal(padded, {.index = index++, .animated = !state.motionReduced()}));
        }
        // Takes up spare height when the list is shorter than the viewport, so the groups stay at
        // the top and are not spread out.
        column->addStretch(1);
        _scroll->setWidget(content);
        content->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
        _backdrop = new BarBackdrop(state, this);
        _bar = new SettingsBar(
            state, l10n::tr("Настройки"), [this] { _state.closeSettings(); }, 0, 0, this);
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
        _spring.setDuration(settingsm::kSpringMs);
        _spring.setEasingCurve(QEasingCurve::OutCubic);
        connect(&_spring, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { _setPull(v.toDouble()); });
        // Runs after the rows are built, because it hooks the widgets that exist at that moment.
        _watchDrags(content);
        _onScroll();
    }

    double reveal() const { return _reveal; }
    double heroHeight() const { return _heroHeight; }
    double pull() const { return _pull; }
    QScrollArea *scroll() const { return _scroll; }

protected:
    // Resizing the scroll area can make it place its content anew, which would lose a pull in
    // progress, so _placeContent comes last to apply it again.
    void resizeEvent(QResizeEvent *) override {
        _scroll->setGeometry(rect());
        _coverLayer->setGeometry(rect());
        const int barH = _bar->sizeHint().height();
        _bar->setGeometry(0, 0, width(), barH);
        _backdrop->setGeometry(0, 0, width(), int(barH + settingsm::kBackdropBelowBar));
        _placeContent();
    }

    // Watches the drags of the viewport and the widgets inside it. Presses and ordinary moves are
    // passed on, so rows still react to taps. Once a pull has begun, moves and the release are
    // consumed here until the button is let go.
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton) {
                _pressY = e->globalPosition().y();
                _lastY = *_pressY;
                _pulling = false;
                _spring.stop();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (!(e->buttons() & Qt::LeftButton) || !_pressY) break;
            const double y = e->globalPosition().y();
            const double step = y - _lastY;
            // Updated on every tracked move, also before a pull starts. If the same move reaches a
            // second watched widget, the step is 0.
            _lastY = y;
            const bool atTop = _scroll->verticalScrollBar()->value() == 0;
            // A pull needs the list at its very top and a downward drag beyond the system's drag
            // distance. With a distance of 10 and a press at 300, it starts at 311. The step is
            // counted from the previous move and not from the press, so the content does not jump
            // by the whole distance.
            if (!_pulling && atTop && y - *_pressY > QApplication::startDragDistance()) {
                _pulling = true;
                // The row under the press must not take the drag as a tap.
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(watched, &leave);
            }
            if (_pulling) {
                // Dragging back up shrinks the pull but stops at 0. The gesture stays a pull until
                // release, so the rest of that movement is consumed too.
                _setPull(std::max(0.0, _pull + bounce::cappedBounceUserOffset(_pull, step)));
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            _pressY.reset();
            if (_pulling) {
                _pulling = false;
                _springBack();
                // Consuming the release keeps the row under the pointer from treating the end of a
                // pull as a tap.
                return true;
            }
            break;
        default: break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Turns section ids into one form of rows. The value is read while the row is built, and the
    // tap callback keeps its own copy of the id with a guarded pointer to the state. The id is
    // also stored as a property, so a row can be identified from outside.
    QWidget *_group(const QStringList &ids) {
        QList<QWidget *> rows;
        QPointer<AppState> guard(&_state);
        for (const QString &id : ids) {
            auto *row = new KitValueRow(_state, {.title = l10n::tr(settingsnav::labelFor(id)),
                                                 .value = rootValue(_state, id),
                                                 .onTap =
                                                     [guard, id] {
                                                         if (guard) openSection(*guard, id);
                                                     },
                                                 .icon = settingsnav::iconFor(id),
                                                 .iconColor = settingsnav::colorFor(id)});
            row->setObjectName(QStringLiteral("SettingsRootRow"));
            row->setProperty("sectionId", id);
            rows.append(row);
        }
        return new KitForm(_state, rows);
    }

    void _watchDrags(QWidget *root) {
        _scroll->viewport()->installEventFilter(this);
        root->installEventFilter(this);
        // The search covers nested children at every depth, as a press may land on any of them.
        // Widgets added later are not watched unless this runs again.
        for (QWidget *child : root->findChildren<QWidget *>()) child->installEventFilter(this);
    }

    // The single place that changes the pull, used by drags and by the spring. It limits the value
    // to 0..kPullCapPx, moves the content, and gives the hero the combined offset: at scroll 0 a
    // pull of 40 becomes -40, which makes the cover 40 taller.
    void _setPull(double pull) {
        _pull = std::clamp(pull, 0.0, bounce::kPullCapPx);
        setProperty("pull", _pull);
        _placeContent();
        _hero->setOffset(_scroll->verticalScrollBar()->value() - _pull);
    }

    // Runs the pull from its present value to 0, with _setPull called for the values in between.
    // With reduced motion it jumps straight to 0.
    void _springBack() {
        if (_pull <= 0) return;
        if (_state.motionReduced()) {
            _setPull(0);
            return;
        }
        _spring.setStartValue(_pull);
        _spring.setEndValue(0.0);
        _spring.start();
    }

    void _placeContent() {
        // A pull moves the list's content down inside the viewport; the hero's cover stretches
        // up to the top edge so no gap shows above it.
        if (QWidget *content = _scroll->widget()) {
            const int scrolled = _scroll->verticalScrollBar()->value();
            // Combines pull and scroll into one position: a pull of 40 at the top gives y = 40,
            // and a scroll of 120 without a pull gives -120, the usual place for scrolled content.
            content->move(0, int(std::round(_pull)) - scrolled);
        }
    }

    // Passes the offset to the hero first, as the cover moves on any scroll. The backdrop and
    // title are touched just when the reveal changes, which spares repaints while it rests at 0 or
    // 1.
    void _onScroll() {
        const double v = _scroll->verticalScrollBar()->value() - _pull;
        _hero->setOffset(v);
        const double reveal = revealFor(v, _heroHeight);
        if (reveal == _reveal) return;
        _reveal = reveal;
        _backdrop->opacity = reveal;
        _backdrop->update();
        _bar->setTitleOpacity(reveal);
    }

    AppState &_state;
    // The cover's height, which the reveal is measured against; the hero widget has its own full
    // height, worked out from its contents.
    double _heroHeight = 0;
    QScrollArea *_scroll;
    ProfileHero *_hero;
    QWidget *_coverLayer;
    BarBackdrop *_backdrop;
    SettingsBar *_bar;
    // Starts outside the 0..1 range, so the first _onScroll applies its value even when that is 0.
    double _reveal = -1;
    double _pull = 0;
    // Empty while no left press is being tracked, in which case moves are ignored.
    std::optional<double> _pressY;
    double _lastY = 0;
    bool _pulling = false;
    QVariantAnimation _spring;
};

}  // namespace

// The page is returned without a parent, so the caller takes ownership. It keeps a reference to
// the state, which must outlive it.
QWidget *makeMobileRootPage(AppState &state) { return new MobileRootPage(state); }

}  // namespace settings
