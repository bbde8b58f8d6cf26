/*
 * Draws and runs the menu panel that slides in over the window: a profile header, groups of
 * entries and a version line in a scroll area on a glass panel, above a scrim. Each AppState
 * change runs refresh(), which applies theme and content and then picks the target: slide open,
 * slide shut or snap shut. During a slide the real panel is hidden and a picture grabbed from it
 * is drawn at the moving place; open at rest the live panel takes over, closed at rest nothing is
 * painted. _t runs from 0 (shut) to 1 (open), and slide, fade and visibility all follow from it.
 */
#include "features/drawer/app_drawer.h"

#include "app/window_media.h"
#include "build_info.h"
#include "features/drawer/app_drawer_metrics.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "services/presigned_upload.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/colour.h"
#include "util/text_style.h"
#include "widgets/curves.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_style.h"
#include "widgets/name_badge_icons.h"
#include "widgets/scroll_bar_style.h"
#include "widgets/svg_icon.h"
#include "widgets/verified_badge.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include "app_drawer_tokens.h"

namespace {

// These strings are SVG path data, stroked at width 2 by plate() and MenuItem, so they describe
// lines and not filled shapes.
constexpr auto kPersonIcon = "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4.5 20.5a7.5 7.5 0 0 1 15 0";
constexpr auto kServerIcon = "M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01M12 7h4M12 17h4";
constexpr auto kBookmarkIcon = "M6.5 3.5h11v17l-5.5-4-5.5 4z";
constexpr auto kGearIcon =
    "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 "
    "2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1";
constexpr auto kMoonIcon = "M20.5 13.2A8.5 8.5 0 1 1 10.8 3.5a6.6 6.6 0 0 0 9.7 9.7z";
constexpr auto kGiftIcon =
    "M4.5 11h15v9.5h-15zM3.5 7h17v4h-17zM12 7v13.5M12 7C10 3.5 6.5 3.8 6.5 5.6S12 7 12 7zM12 "
    "7c2-3.5 5.5-3.2 5.5-1.4S12 7 12 7z";
constexpr auto kInboxIcon = "M3.5 13l3-8h11l3 8v6.5h-17zM3.5 13h5l1.2 3h4.6l1.2-3h5";
constexpr auto kFlagIcon = "M5.5 21V4M5.5 4.5h11l-2.5 4 2.5 4h-11";
constexpr auto kMegaphoneIcon = "M3.5 10v4h3.5l7.5 4.5v-13L7 10zM17.5 9a4 4 0 0 1 0 6M7 14l1.5 5.5";
constexpr auto kShieldIcon = "M12 3l7.5 3v6c0 4.6-3.2 7.7-7.5 9-4.3-1.3-7.5-4.4-7.5-9V6z";
constexpr auto kAdminIcon =
    "M10 11a3.8 3.8 0 1 0 0-7.6 3.8 3.8 0 0 0 0 7.6zM3.5 20a6.5 6.5 0 0 1 9.2-5.9M18 20.5a2.5 2.5 0 1 0 0-5 2.5 2.5 "
    "0 0 0 0 5zM18 13.2v1.3M18 21.5v1.3M14.7 18h1.3M20 18h1.3";
constexpr auto kChevronIcon = "M9.5 6l6 6-6 6";

// The slide's curve while the controller runs back.
constexpr CubicCurve kEaseInCubic{0.55, 0.055, 0.675, 0.19};

// Gives the chosen theme as yes or no, while the switch reads themeDarkness(), which can lie
// between the two.
bool isDark(const AppState &state) { return state.appearance.theme == AppTheme::dark; }

// Blends each channel, alpha included, in a straight line. With t at 0.25 an alpha of 0.2 going to
// 1 gives 0.4; t outside 0..1 is clamped, which keeps the channels in range.
QColor mix(const QColor &a, const QColor &b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The icon plate: a rounded square filled top to bottom with the plate gradient of `color`,
// holding the icon in white.
void plate(QPainter &p, QPointF topLeft, const QString &icon, const QColor &color) {
    const QRectF box(topLeft, QSizeF(drawerm::kPlate, drawerm::kPlate));
    const auto [top, bottom] = kitPlateFill(color);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    // The painter is shared with the caller, which goes on to draw the label, so pen, brush and
    // hints are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, drawerm::kPlateRadius, drawerm::kPlateRadius);
    // Half of the difference in size on every side centres the icon on its plate.
    const double inset = (drawerm::kPlate - drawerm::kPlateIcon) / 2;
    SvgIcon::paint(p, box.adjusted(inset, inset, -inset, -inset),
                   {.path = icon, .size = drawerm::kPlateIcon, .color = app_drawer_colours::kWhite, .strokeWidth = 2});
    p.restore();
}

// One menu row before it becomes a widget. The label also serves as the key by which
// Content::apply() notices a changed menu, so it stays untranslated here and is translated when
// painted.
struct DrawerEntry {
    QString label;  // Russian source text
    QString icon;
    QColor color;
    std::function<void()> tap;
    // Gives the row a switch in place of the chevron.
    bool night = false;
};

// The night-mode switch: value 0..1 read from the state's theme darkness on each paint.
class Toggle : public QWidget {
public:
    Toggle(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DrawerToggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(drawerm::kToggleWidth), int(drawerm::kToggleHeight));
    }
    // The clamp keeps the knob inside the track whatever the state reports.
    double value() const { return std::clamp(_state.themeDarkness(), 0.0, 1.0); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        const double v = value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, drawerm::kToggleWidth, drawerm::kToggleHeight);
        p.setPen(Qt::NoPen);
        // The off colour depends on the theme and gives way to the accent as the value rises to 1.
        p.setBrush(mix(isDark(_state) ? app_drawer_colours::kToggleOffDark : app_drawer_colours::kToggleOffLight,
                       t.accent, v));
        p.drawRoundedRect(track, drawerm::kToggleHeight / 2, drawerm::kToggleHeight / 2);
        // The way left for the knob once both insets and its own width are taken off: at 0 it
        // touches the left inset, at 1 the right one.
        const double travel = drawerm::kToggleWidth - 2 * drawerm::kToggleInset - drawerm::kKnob;
        const QRectF knob(drawerm::kToggleInset + travel * v, drawerm::kToggleInset, drawerm::kKnob, drawerm::kKnob);
        // A soft shadow: a few widening rings of falling opacity below the knob.
        for (int i = 3; i >= 1; --i) {
            // The passes grow by the full blur, two thirds and one third of it. They share one
            // colour, so the fall in opacity comes from overlap: three layers next to the knob,
            // one at the outer rim.
            const double grow = drawerm::kKnobShadowBlur * i / 3.0;
            p.setBrush(app_drawer_colours::kBlackAint_255_0_15_3);
            p.drawEllipse(
                knob.translated(0, drawerm::kKnobShadowDy).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2));
        }
        p.setBrush(app_drawer_colours::kWhite);
        p.drawEllipse(knob);
    }
    // Accepting the press makes this widget the receiver of the release as well. Otherwise the
    // click would pass to the MenuItem below, which has its own tap.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the switch does nothing, so a press can be called off by dragging
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _state.toggleTheme();
    }

private:
    AppState &_state;
};

// One entry: the plate, the label and a chevron (or the night switch), filling with the hover
// colour under the pointer; a click anywhere in it runs its operation.
class MenuItem : public QWidget {
public:
    MenuItem(AppState &state, DrawerEntry entry, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _entry(std::move(entry)) {
        setObjectName(QStringLiteral("DrawerItem"));
        setAccessibleName(_entry.label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(int(drawerm::kItemHeight));
        // The switch is a child lying on the row: clicks on it are handled there, clicks on the
        // rest of the row run the entry's tap.
        if (_entry.night) _toggle = new Toggle(state, this);
    }
    const DrawerEntry &entry() const { return _entry; }
    Toggle *toggle() const { return _toggle; }

protected:
    // Keeps the switch at the right padding and centred in the height; its size is fixed, so
    // moving it is enough.
    void resizeEvent(QResizeEvent *) override {
        if (_toggle)
            _toggle->move(int(width() - drawerm::kItemPadX - drawerm::kToggleWidth),
                          int((height() - drawerm::kToggleHeight) / 2));
    }
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // As with the switch, a release outside the row or with another button cancels the click.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        if (_entry.tap) _entry.tap();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_hovered) p.fillRect(rect(), t.hover);
        const double plateY = (height() - drawerm::kPlate) / 2;
        plate(p, QPointF(drawerm::kItemPadX, plateY), _entry.icon, _entry.color);
        const double labelX = drawerm::kItemPadX + drawerm::kPlate + drawerm::kLabelGap;
        // Width kept free at the right for the switch or the chevron, with padding on both of its
        // sides, so a long label is elided before it reaches them.
        const double right =
            _toggle ? drawerm::kToggleWidth + 2 * drawerm::kItemPadX : drawerm::kChevron + 2 * drawerm::kItemPadX;
        const TextStyle style = ts(t.text, {.size = drawerm::kLabelSize, .weight = 500});
        p.setFont(style.font());
        p.setPen(style.color);
        const QFontMetricsF m(style.font());
        // The width is held at zero or more, because a very narrow row would otherwise give a
        // negative box.
        const QRectF labelBox(labelX, 0, std::max(0.0, width() - labelX - right), height());
        // Translating at paint time leaves the stored label as it is, so the comparison in
        // Content::apply() does not depend on the language.
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                   m.elidedText(l10n::tr(_entry.label), Qt::ElideRight, labelBox.width()));
        if (!_toggle) {
            const QColor chevron = isDark(_state) ? app_drawer_colours::kWhiteA64 : app_drawer_colours::kBlackA64;
            const QRectF box(width() - drawerm::kItemPadX - drawerm::kChevron, (height() - drawerm::kChevron) / 2,
                             drawerm::kChevron, drawerm::kChevron);
            SvgIcon::paint(p, box,
                           {.path = kChevronIcon, .size = drawerm::kChevron, .color = chevron, .strokeWidth = 2});
        }
    }

private:
    AppState &_state;
    DrawerEntry _entry;
    Toggle *_toggle = nullptr;
    bool _hovered = false;
};

// A card of entries with hairlines between them.
class Group : public QWidget {
public:
    Group(AppState &state, const QList<DrawerEntry> &entries, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DrawerGroup"));
        // Items and hairlines are children of the group, so deleting the group in Content::apply()
        // deletes them too.
        for (const DrawerEntry &entry : entries) _items.append(new MenuItem(state, entry, this));
        _lines = new Lines(this);
        // The height follows from the number of entries alone: a group of three is three rows
        // high, and the layout cannot stretch or squeeze it.
        setFixedHeight(int(drawerm::kItemHeight * _items.size()));
    }
    const QList<MenuItem *> &items() const { return _items; }

protected:
    // Rows are placed by hand at multiples of the row height, the same multiples at which Lines
    // draws. The overlay covers the whole group and is raised above the rows.
    void resizeEvent(QResizeEvent *) override {
        for (int i = 0; i < _items.size(); ++i)
            _items[i]->setGeometry(0, int(i * drawerm::kItemHeight), width(), int(drawerm::kItemHeight));
        _lines->setGeometry(rect());
        _lines->raise();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDark(_state) ? app_drawer_colours::kWhiteAint_255_0_07 : t.cardBg);
        p.drawRoundedRect(QRectF(rect()), drawerm::kGroupRadius, drawerm::kGroupRadius);
    }

private:
    // The hairlines are drawn over the items (their hover fill would hide them otherwise).
    class Lines : public QWidget {
    public:
        explicit Lines(Group *group)
            : QWidget(group),
              _group(group) {
            // The overlay lies above the rows, so without this it would take their clicks and
            // hover.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            const bool dark = isDark(_group->_state);
            QPainter p(this);
            const QColor line = dark ? app_drawer_colours::kWhiteAint_255_0_09 : _group->_state.tokens()->border;
            // Starts at 1 because lines go between rows: three rows get two lines. Each is centred
            // on the boundary, half of its thickness above and half below.
            for (int i = 1; i < _group->_items.size(); ++i) {
                const double y = i * drawerm::kItemHeight - drawerm::kHairline / 2;
                p.fillRect(QRectF(drawerm::kHairlineIndent, y, width() - drawerm::kHairlineIndent, drawerm::kHairline),
                           line);
            }
        }

    private:
        Group *_group;
    };

    AppState &_state;
    QList<MenuItem *> _items;
    Lines *_lines = nullptr;
};

// What the header shows, compared to decide whether it must be re-applied.
struct HeaderFace {
    OwnUser own;
    qint64 photoVersion = 0;
    // Compares every field of OwnUser along with the version, so any change in them makes
    // Header::apply() run in full.
    bool operator==(const HeaderFace &) const = default;
};

// The own profile card: the banner (photo or accent gradient) with a fade into the panel, the
// ringed avatar, the name with its badges and the handle. One tap target for the own profile.
class Header : public QWidget {
public:
    explicit Header(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DrawerHeader"));
        setCursor(Qt::PointingHandCursor);
        _avatar = new GradAvatar({.size = drawerm::kAvatar, .fontSize = drawerm::kAvatarInitials}, this);
        // Clicks on the avatar fall through to the header, which is one target as a whole.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->move(int(drawerm::kHeaderSide + drawerm::kAvatarRing),
                      int(drawerm::kAvatarTop + drawerm::kAvatarRing));
        // Rounded up so that the last fraction of the handle's line is not cut off. It rests on
        // metrics alone, so it is set once.
        setFixedHeight(int(std::ceil(_handleTop() + drawerm::kHandleSize * 1.4 + drawerm::kHeaderBottom)));
    }

    // Runs on every state change, hence the early return for an unchanged face. Otherwise it
    // refreshes the avatar, rebuilds the badges, reloads the banner when needed and places
    // everything again.
    void apply(const HeaderFace &face) {
        if (_face && *_face == face) return;
        // Worked out before _face is overwritten, since it compares the old face with the new one.
        // A change of name alone does not load the banner again.
        const bool bannerChanged =
            !_face || _face->own.bannerUrl != face.own.bannerUrl || _face->photoVersion != face.photoVersion;
        _face = face;
        const OwnUser &own = face.own;
        _avatar->setArgs({.av = own.av,
                          .txt = own.initials,
                          .size = drawerm::kAvatar,
                          .fontSize = drawerm::kAvatarInitials,
                          .avatarUrl = own.avatarUrl.isEmpty() ? std::nullopt : std::optional(own.avatarUrl),
                          .version = int(face.photoVersion)});
        // Badges are replaced and not updated: the old widget goes first, and a new one is made if
        // the profile still has any.
        delete _verified;
        _verified = nullptr;
        if (own.verified) {
            _verified = new VerifiedBadge(_state, drawerm::kVerified, false, false, this);
            _verified->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child created under a parent that is already visible stays hidden until it is
            // shown.
            _verified->show();
        }
        delete _badges;
        _badges = nullptr;
        if (!own.nameBadges.isEmpty()) {
            _badges = new NameBadgeIcons(_state, own.nameBadges, drawerm::kNameBadge, false, this);
            _badges->setAttribute(Qt::WA_TransparentForMouseEvents);
            _badges->show();
        }
        // Comes after _face is set, because bannerAddress() reads it. The name is laid out last,
        // as it needs the new badges' widths.
        if (bannerChanged) _loadBanner();
        _layoutName();
        update();
    }

    // Empty while no face has been applied or the profile has no banner; _loadBanner() then keeps
    // the gradient.
    QString bannerAddress() const {
        if (!_face || _face->own.bannerUrl.isEmpty()) return {};
        return drawerBannerUrl(absoluteUploadUrl(_face->own.bannerUrl), _face->photoVersion);
    }
    // Sets the picture directly, without a look at the address. It lasts until _loadBanner() next
    // clears the banner.
    void setBannerPicture(const QImage &picture) {
        _banner = picture;
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { _layoutName(); }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _state.openProfile(QString(), QString());
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paintBanner(p, t);
        _paintAvatarRing(p, t);
        _paintTexts(p, t);
    }

private:
    // Name and handle positions build on each other from the avatar downwards. The fixed height,
    // the badge layout and the painting all use these helpers, so they stay in line.
    double _nameTop() const {
        return drawerm::kAvatarTop + drawerm::kAvatar + 2 * drawerm::kAvatarRing + drawerm::kNameGap;
    }
    double _nameHeight() const { return drawerm::kNameSize * 1.3; }
    double _handleTop() const { return _nameTop() + _nameHeight() + drawerm::kHandleGap; }

    TextStyle _nameStyle(const ThemeTokens &t) const {
        return ts(t.text, {.size = drawerm::kNameSize, .weight = 700, .letterSpacing = drawerm::kNameSpacing});
    }

    // Puts the badges directly after the name, or after its elided form. With 280 of room and one
    // badge 20 wide, the name gets at most 256; a name 100 wide places the badge 104 from the
    // name's left edge.
    void _layoutName() {
        // A resize can come before the first apply(), when there is no name to measure yet.
        if (!_face) return;
        const ThemeTokens &t = *_state.tokens();
        const QFontMetricsF m(_nameStyle(t).font());
        double room = width() - 2 * drawerm::kHeaderSide;
        if (_verified) room -= drawerm::kVerified + 4;
        if (_badges) room -= _badges->sizeHint().width() + 4;
        const double nameW = std::min(m.horizontalAdvance(_face->own.name), std::max(0.0, room));
        double x = drawerm::kHeaderSide + nameW + 4;
        const double mid = _nameTop() + _nameHeight() / 2;
        if (_verified) {
            const QSize s = _verified->sizeHint();
            _verified->setGeometry(int(x), int(mid - s.height() / 2.0), s.width(), s.height());
            x += s.width() + 4;
        }
        if (_badges) {
            const QSize s = _badges->sizeHint();
            _badges->setGeometry(int(x), int(mid - s.height() / 2.0), s.width(), s.height());
        }
    }

    void _loadBanner() {
        // The old picture is dropped first, so the previous banner is not shown for a new address
        // while loading.
        _banner = QImage();
        const QString address = bannerAddress();
        if (address.isEmpty()) return;
        platform::Engine *engine = platform::Engine::of(this);
        MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
        if (!images) return;
        // The answer may come after the header is gone or the face has changed. A picture for
        // version 3 that arrives once version 4 is applied has a different address and is ignored,
        // and so is a null image.
        QPointer<Header> self(this);
        loadFirstFrame(images, MediaImage(address), this, [self, address](const QImage &image) {
            if (!self || self->bannerAddress() != address || image.isNull()) return;
            self->_banner = image;
            self->update();
        });
    }

    void _paintBanner(QPainter &p, const ThemeTokens &t) {
        const QRectF banner(0, 0, width(), drawerm::kBannerHeight);
        // The clip must not reach the ring and the texts painted afterwards, so it is undone at
        // the end.
        p.save();
        p.setClipRect(banner);
        if (!_banner.isNull()) {
            // Cover fit: scaled to fill, centred, the overflow clipped.
            const QSizeF source = _banner.deviceIndependentSize();
            // The larger ratio makes the picture cover both directions. In a banner of 300 by 100,
            // a picture of 400 by 400 is scaled by 0.75 to 300 by 300 and loses 100 at the top and
            // at the bottom.
            const double scale = std::max(banner.width() / source.width(), banner.height() / source.height());
            const QSizeF drawn = source * scale;
            p.drawImage(QRectF(banner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), _banner);
        } else {
            // The accent's radial gradient: centred at (-0.7, -0.9) in alignment units of the
            // banner, its radius 1.3 of the banner's shorter side.
            const QPointF centre(banner.center().x() - 0.7 * banner.width() / 2,
                                 banner.center().y() - 0.9 * banner.height() / 2);
            const double radius = 1.3 * std::min(banner.width(), banner.height());
            QRadialGradient fill(centre, radius);
            fill.setColorAt(0, withClampedAlpha(t.accent, 0.65));
            fill.setColorAt(0.5, withClampedAlpha(t.accent, 0.18));
            fill.setColorAt(1, t.panelStrong);
            // The gradient's inner stops are translucent, so the panel colour is laid under them
            // first.
            p.fillRect(banner, t.panelStrong);
            p.fillRect(banner, fill);
        }
        // Photo and gradient alike fade out: untouched over the upper 40 percent, then blending
        // until the bottom row has the panel's colour and the banner has no visible edge.
        QLinearGradient fade(banner.topLeft(), banner.bottomLeft());
        fade.setColorAt(0.4, withClampedAlpha(t.panelStrong, 0));
        fade.setColorAt(1, t.panelStrong);
        p.fillRect(banner, fade);
        p.restore();
    }

    // Paints a full disc in the panel's colour, larger than the avatar by the ring on every side.
    // The avatar is a child widget and paints over it, so just the rim remains visible.
    void _paintAvatarRing(QPainter &p, const ThemeTokens &t) {
        const double side = drawerm::kAvatar + 2 * drawerm::kAvatarRing;
        p.setPen(Qt::NoPen);
        p.setBrush(t.panelStrong);
        p.drawEllipse(QRectF(drawerm::kHeaderSide, drawerm::kAvatarTop, side, side));
    }

    void _paintTexts(QPainter &p, const ThemeTokens &t) {
        if (!_face) return;
        const TextStyle name = _nameStyle(t);
        p.setFont(name.font());
        p.setPen(name.color);
        const QFontMetricsF m(name.font());
        // Must be the same sum as in _layoutName(); if the two differ, the elided name runs under
        // the badges or ends short of them.
        double room = width() - 2 * drawerm::kHeaderSide;
        if (_verified) room -= drawerm::kVerified + 4;
        if (_badges) room -= _badges->sizeHint().width() + 4;
        p.drawText(QRectF(drawerm::kHeaderSide, _nameTop(), std::max(0.0, room), _nameHeight()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   m.elidedText(_face->own.name, Qt::ElideRight, std::max(0.0, room)));
        const TextStyle handle = ts(t.dim, {.size = drawerm::kHandleSize});
        p.setFont(handle.font());
        p.setPen(handle.color);
        const QFontMetricsF hm(handle.font());
        // No badge shares the handle's line, so it may use the full width between the side
        // margins.
        const double w = width() - 2 * drawerm::kHeaderSide;
        p.drawText(QRectF(drawerm::kHeaderSide, _handleTop(), w, drawerm::kHandleSize * 1.4),
                   Qt::AlignVCenter | Qt::AlignLeft, hm.elidedText(_face->own.user, Qt::ElideRight, w));
    }

    AppState &_state;
    // Empty until the first apply(), which tells a new header from one showing an empty profile.
    std::optional<HeaderFace> _face;
    GradAvatar *_avatar;
    QPointer<VerifiedBadge> _verified;
    QPointer<NameBadgeIcons> _badges;
    QImage _banner;
};

// The version line: the program's name and version, then "О программе", which opens the help
// section of the settings.
class VersionLine : public QWidget {
public:
    explicit VersionLine(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DrawerVersion"));
        setFixedHeight(int(drawerm::kVersionHeight));
        // Without tracking, move events come just while a button is held, and the cursor would not
        // change over the link.
        setMouseTracking(true);
    }
    // Measured in _layout() and drawn in paintEvent(), so both must take the text from here.
    static QString lead() {
        return QStringLiteral("Hadrel Chat ") + QString::fromLatin1(buildinfo::version()) + QStringLiteral(" · ");
    }
    QRectF aboutRect() const { return _about; }

protected:
    void resizeEvent(QResizeEvent *) override { _layout(); }
    void paintEvent(QPaintEvent *) override {
        // Measured again on each paint, because the translated link can change its width without
        // any resize.
        _layout();
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const TextStyle faint = ts(t.faint, {.size = drawerm::kVersionSize});
        p.setFont(faint.font());
        p.setPen(faint.color);
        p.drawText(_lead, Qt::AlignVCenter | Qt::AlignLeft, lead());
        const TextStyle accent = ts(t.accentText, {.size = drawerm::kVersionSize});
        p.setFont(accent.font());
        p.setPen(accent.color);
        p.drawText(_about, Qt::AlignVCenter | Qt::AlignLeft, l10n::tr("О программе"));
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        setCursor(_about.contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // Accepting the press brings the release here, where it is tested against the link's area.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !_about.contains(event->position())) return;
        _state.openSettings();
        _state.setSettingsSection(QStringLiteral("help"));
    }

private:
    void _layout() {
        const ThemeTokens &t = *_state.tokens();
        const double leadW =
            QFontMetricsF(ts(t.faint, {.size = drawerm::kVersionSize}).font()).horizontalAdvance(lead());
        const double aboutW = QFontMetricsF(ts(t.accentText, {.size = drawerm::kVersionSize}).font())
                                  .horizontalAdvance(l10n::tr("О программе"));
        // Centres both texts as one line: in a width of 300, with 120 for the lead and 80 for the
        // link, the lead starts at 50 and the link at 170.
        const double x = (width() - leadW - aboutW) / 2;
        _lead = QRectF(x, 0, leadW, height());
        // The link's box is one unit wider than its text. This same box serves as the click area
        // and for the cursor.
        _about = QRectF(x + leadW, 0, aboutW + 1, height());
    }

    AppState &_state;
    QRectF _lead, _about;
};

// The groups of entries the state allows, in their order; a group without entries is left out.
QList<QList<DrawerEntry>> entriesFor(AppState &state) {
    // The taps are stored in widgets, so they hold a guarded pointer and do nothing once the state
    // is gone.
    QPointer<AppState> guard(&state);
    // Wraps an operation on the state into a tap without arguments.
    const auto op = [guard](std::function<void(AppState &)> run) {
        return [guard, run = std::move(run)] {
            if (guard) run(*guard);
        };
    };
    QList<QList<DrawerEntry>> groups;
    groups.append({
        {QStringLiteral("Мой профиль"), kPersonIcon, app_drawer_colours::kProfileColor,
         op([](AppState &s) { s.openProfile(QString(), QString()); })},
        {QStringLiteral("Создать сервер"), kServerIcon, app_drawer_colours::kServerColor, op([](AppState &s) {
             // The drawer is closed before the create flow is opened; the other taps consist of a
             // single call on the state.
             s.closeDrawer();
             s.guilds().openCreateAfterMenu();
         })},
        {QStringLiteral("Избранное"), kBookmarkIcon, app_drawer_colours::kSavedColor,
         op([](AppState &s) { s.openSavedMessages(); })},
    });
    // The trailing true marks the night row, which gets a switch. Its tap toggles the theme as
    // well, so the whole row works and not the switch alone.
    groups.append({
        {QStringLiteral("Настройки"), kGearIcon, app_drawer_colours::kSettingsColor,
         op([](AppState &s) { s.openSettings(); })},
        {QStringLiteral("Ночной режим"), kMoonIcon, app_drawer_colours::kNightColor,
         op([](AppState &s) { s.toggleTheme(); }), true},
    });
    // Each entry of the third group has its own condition, and the administrator check adds two at
    // once. With none of them met, the menu has two groups.
    QList<DrawerEntry> more;
    if (state.screens.giftsAvailable)
        more.append({QStringLiteral("Аукцион подарков"), kGiftIcon, app_drawer_colours::kGiftsColor,
                     op([](AppState &s) { s.openGifts(); })});
    if (state.canOpenStaffQueue())
        more.append({QStringLiteral("Стол"), kInboxIcon, app_drawer_colours::kQueueColor,
                     op([](AppState &s) { s.openStaffQueue(); })});
    if (!state.auth().myReports.isEmpty())
        more.append({QStringLiteral("Мои жалобы"), kFlagIcon, app_drawer_colours::kReportsColor,
                     op([](AppState &s) { s.openMyReports(); })});
    if (!state.auth().myNotices.isEmpty())
        more.append({QStringLiteral("От модерации"), kMegaphoneIcon, app_drawer_colours::kNoticesColor,
                     op([](AppState &s) { s.openMyNotices(); })});
    if (state.isStaffAdmin()) {
        more.append({QStringLiteral("Модераторы"), kShieldIcon, app_drawer_colours::kDeskColor,
                     op([](AppState &s) { s.openStaffDesk(); })});
        more.append({QStringLiteral("Администрирование"), kAdminIcon, app_drawer_colours::kAdminColor,
                     op([](AppState &s) { s.openStaffAdmin(); })});
    }
    if (!more.isEmpty()) groups.append(more);
    return groups;
}

// Flattens the groups into a list that can be compared: groups of a, b and of c give a, b, empty,
// c, empty. The empty marks show when an entry moves between groups. Icons, colours and taps are
// not part of it, so a change in those alone does not rebuild the menu.
QStringList labelsOf(const QList<QList<DrawerEntry>> &groups) {
    QStringList out;
    for (const auto &group : groups) {
        for (const DrawerEntry &entry : group) out.append(entry.label);
        out.append(QString());  // the group boundary
    }
    return out;
}

}  // namespace

// Adds the version to the query so that a new banner under the same path gets a new address.
// Version 3 turns "b.jpg" into "b.jpg?v=3" and "b.jpg?w=1" into "b.jpg?w=1&v=3"; zero or less
// leaves the address alone.
QString drawerBannerUrl(const QString &url, qint64 version) {
    if (url.isEmpty() || version <= 0) return url;
    return url + (url.contains(u'?') ? QStringLiteral("&v=") : QStringLiteral("?v=")) + QString::number(version);
}

// The panel's scrolling content: the header, the groups and the version line. It rebuilds the
// groups only when the set of entries changes.
class AppDrawer::Content : public QWidget {
public:
    explicit Content(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DrawerContent"));
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, int(drawerm::kContentPad));
        _layout->setSpacing(0);
        _header = new Header(state, this);
        _layout->addWidget(_header);
        // Groups sit inset from the panel's sides; the header spans it.
        _groupsBox = new QVBoxLayout;
        _groupsBox->setContentsMargins(int(drawerm::kContentPad), 0, int(drawerm::kContentPad), 0);
        _groupsBox->setSpacing(0);
        _layout->addLayout(_groupsBox);
        _layout->addSpacing(int(drawerm::kVersionGap));
        _version = new VersionLine(state, this);
        _layout->addWidget(_version);
        // Takes up the spare height in a tall panel, so the content stays at the top.
        _layout->addStretch(1);
    }

    // Called from every refresh(). The header does its own comparison, and the groups are rebuilt
    // just when the labels differ, which spares the widgets on unrelated state changes.
    void apply() {
        _header->apply({_state.overlays.own, _state.overlays.ownMediaVersion});
        const QList<QList<DrawerEntry>> groups = entriesFor(_state);
        const QStringList labels = labelsOf(groups);
        if (labels != _labels) {
            _labels = labels;
            // Deleting a group also takes it out of the layout; the loop after it removes what is
            // left there, the spacings between the groups.
            for (Group *group : std::as_const(_groups)) delete group;
            _groups.clear();
            while (QLayoutItem *item = _groupsBox->takeAt(0)) delete item;
            for (const auto &entries : groups) {
                auto *group = new Group(_state, entries, this);
                _groups.append(group);
                _groupsBox->addWidget(group);
                _groupsBox->addSpacing(int(drawerm::kGroupGap));
                // Shown at once, so a picture of the panel grabbed straight after a rebuild
                // contains the new group.
                group->show();
            }
        }
        // The switch pulls its value from the state while painting and is not told of changes, so
        // it has to be repainted here.
        for (Group *group : std::as_const(_groups))
            for (MenuItem *item : group->items())
                if (item->toggle()) item->toggle()->update();
        update();
    }

    // Leaves out the empty boundary marks that labelsOf() adds.
    QStringList labels() const {
        QStringList out;
        for (const QString &label : _labels)
            if (!label.isEmpty()) out.append(label);
        return out;
    }
    int groupCount() const { return int(_groups.size()); }
    Header *header() const { return _header; }
    // Takes the first switch found, or gives 0 when no row has one.
    double toggleValue() const {
        for (Group *group : _groups)
            for (MenuItem *item : group->items())
                if (item->toggle()) return item->toggle()->value();
        return 0;
    }

private:
    AppState &_state;
    QVBoxLayout *_layout;
    QVBoxLayout *_groupsBox;
    Header *_header;
    VersionLine *_version;
    QList<Group *> _groups;
    QStringList _labels;
};

AppDrawer::AppDrawer(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("AppDrawer"));
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _t = value.toDouble();
        update();
    });
    // finished() comes when a run reaches its end. The reduced-motion branch and _snapShut() stop
    // it early and therefore call _onStopped() themselves.
    connect(&_c, &QAbstractAnimation::finished, this, [this] { _onStopped(); });

    // Made without a parent, since setWidget() below hands it to the scroll area, which then owns
    // it.
    _content = new Content(state, nullptr);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("DrawerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content may fill its background, or they would cover the glass
    // panel's own colour.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(_content);
    // Has to follow setWidget(), because QScrollArea turns the widget's background filling on
    // there.
    _content->setAutoFillBackground(false);
    const ThemeTokens &t = *state.tokens();
    auto *panel = new GlassPanel({.color = t.panelStrong, .radius = t.drawerRad, .borderColor = t.border, .clip = true},
                                 scroll, this);
    panel->setObjectName(QStringLiteral("DrawerPanel"));
    _panel = panel;
    _panel->hide();
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    // Takes over the present state at once, without waiting for the first changed signal.
    refresh();
}

// Stops the slide first, so that no further step reaches a drawer being taken apart.
AppDrawer::~AppDrawer() { _c.stop(); }

// The offset is a fraction of the panel's width: kSlideFrom at 0 and none at 1. Opening and
// closing use different curves, chosen by _forward.
double AppDrawer::slideOffsetAt(double t) const {
    const double eased = _forward ? curves::kEaseOutCubic.at(t) : kEaseInCubic.at(t);
    return drawerm::kSlideFrom * (1.0 - eased);
}

// Unlike the slide, the fade uses the same curve both ways.
double AppDrawer::fadeAt(double t) const { return curves::kEaseOut.at(t); }

QStringList AppDrawer::entryLabels() const { return _content->labels(); }
int AppDrawer::groupCount() const { return _content->groupCount(); }
QString AppDrawer::bannerAddress() const { return _content->header()->bannerAddress(); }
double AppDrawer::toggleValue() const { return _content->toggleValue(); }
QWidget *AppDrawer::panel() const { return _panel; }
// The grabbed picture still shows the old banner, so it is marked for a new grab.
void AppDrawer::setBannerPicture(const QImage &picture) {
    _content->header()->setBannerPicture(picture);
    _pictureStale = true;
}

// The panel's place at rest: the theme's gap at the left, top and bottom, with kTopExtra more at
// the top. In a window too low for it the height becomes 0 and not negative.
QRectF AppDrawer::panelRect() const {
    const double gap = _state.tokens()->gapDrawer;
    const double top = gap + drawerm::kTopExtra;
    return QRectF(gap, top, drawerm::kPanelWidth, std::max(0.0, height() - top - gap));
}

// The order matters: theme and content first, then the picture that shows them, then the movement
// that may use it. The input follows at the end.
void AppDrawer::refresh() {
    auto *panel = static_cast<GlassPanel *>(_panel);
    const ThemeTokens &t = *_state.tokens();
    GlassPanelArgs args = panel->args();
    args.color = t.panelStrong;
    args.radius = t.drawerRad;
    args.borderColor = t.border;
    panel->setArgs(args);
    _content->apply();
    _pictureStale = true;
    // During a slide the picture is what the user sees, so a change must reach it right away.
    // Otherwise the grab waits for the next slide.
    if (_c.state() == QAbstractAnimation::Running) _grabPicture();

    if (_state.overlays.drawerOpen) {
        _runTo(1.0);
    } else if (_state.screens.giftsOpen || _state.screens.newsOpen) {
        // With gifts or news open the drawer goes at once, without a slide.
        _snapShut();
    } else {
        _runTo(0.0);
    }
    _applyInput();
    update();
}

// Moves _t to the target from wherever it stands, so a slide can be reversed halfway.
void AppDrawer::_runTo(double target) {
    const bool forward = target > _t || (target == 1.0 && _t == 1.0);
    // With reduced motion the value jumps to the target and the work of a finished slide is done
    // directly.
    if (_state.motionReduced()) {
        _c.stop();
        _forward = forward;
        _t = target;
        _onStopped();
        return;
    }
    if (_t == target) {
        if (_c.state() == QAbstractAnimation::Running && _c.endValue().toDouble() != target) _c.stop();
        return;
    }
    // refresh() runs on every state change; without this, each change during a slide would start
    // it again.
    if (_c.state() == QAbstractAnimation::Running && _c.endValue().toDouble() == target) return;
    _c.stop();
    _forward = forward;
    // The controller goes on from where it is, over the remaining part of its duration.
    _c.setStartValue(_t);
    _c.setEndValue(target);
    // Going from 0.25 to 1 takes three quarters of kSlideMs, so the pace is the same after a
    // reversal. The lower limit keeps a tiny remainder from rounding to a duration of 0.
    _c.setDuration(std::max(1, int(std::lround(drawerm::kSlideMs * std::abs(target - _t)))));
    // The picture is taken before the panel is hidden and the animation starts, so the first frame
    // already has it to draw.
    _grabPicture();
    _panel->hide();
    _c.start();
}

void AppDrawer::_snapShut() {
    // Already shut and at rest: nothing to stop or repaint.
    if (_t == 0 && _c.state() != QAbstractAnimation::Running) return;
    // Tells _onStopped() to leave the input alone, since refresh() sets it right after this call.
    _snapping = true;
    _c.stop();
    _t = 0;
    _forward = false;
    _onStopped();
    _snapping = false;
}

// Settles the drawer after a movement. The panel is placed before it may become visible, so it
// appears exactly where the picture was heading.
void AppDrawer::_onStopped() {
    _layoutPanel();
    // Open at rest: the real panel takes over from the picture. Closed at rest: nothing at all.
    _panel->setVisible(_t >= 1.0 && _state.overlays.drawerOpen);
    if (_t <= 0 && !_snapping) _applyInput();
    update();
}

void AppDrawer::_applyInput() {
    // While closing (and closed) the window underneath takes every click at once.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_state.overlays.drawerOpen);
}

void AppDrawer::_layoutPanel() {
    const QRectF r = panelRect();
    // Rounds outwards to whole pixels, so a fractional gap does not cut an edge off the panel.
    _panel->setGeometry(r.toAlignedRect());
}

void AppDrawer::_grabPicture() {
    _layoutPanel();
    // A pixmap's size is in device pixels and the widget's in logical ones, hence the factor. A
    // move to a screen with another scale thus asks for a new picture, even when the content is
    // unchanged.
    if (!_pictureStale && _picture.size() == _panel->size() * devicePixelRatioF()) return;
    // Pending layout changes are normally carried out later by an event. They are applied now, or
    // the picture would show the old arrangement.
    if (_panel->layout()) _panel->layout()->activate();
    _panel->ensurePolished();
    _picture = _panel->grab();
    _pictureStale = false;
    // Derived from the picture's pixels, so the two must be renewed together.
    _pictureCore = _opaqueCore();
}

QRect AppDrawer::_opaqueCore() const {
    // The panel's fill is opaque: inside its rounded corners and its border the picture hides
    // whatever is under it. One pixel more is left out on every side, for the rounding of the
    // slid picture's place. Checked against the picture itself; none when anything shows through.
    const int radius = int(std::ceil(_state.tokens()->drawerRad));
    const QSize size = _picture.deviceIndependentSize().toSize();
    // With a radius of 20 a picture of 300 by 600 gives columns 2 to 297 and rows 21 to 578.
    // Leaving out the corner rows entirely lets the sides lose just 2.
    const QRect core = QRect(QPoint(0, 0), size).adjusted(2, radius + 1, -2, -radius - 1);
    if (core.isEmpty()) return {};
    const QImage image = _picture.toImage();
    const double dpr = _picture.devicePixelRatio();
    // Converts to device pixels, rounding outwards so that partly covered pixels are tested too.
    // At a scale of 1.5, columns 2 to 297 become 3 to 446.
    const QRect pixels(
        QPoint(int(std::floor(core.left() * dpr)), int(std::floor(core.top() * dpr))),
        QPoint(int(std::ceil((core.right() + 1) * dpr)) - 1, int(std::ceil((core.bottom() + 1) * dpr)) - 1));
    if (!image.hasAlphaChannel()) return core;
    // The scan below reads 32-bit pixels with alpha, so any other format is converted first.
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Keeps the scan within the image's lines after the outward rounding.
    const QRect inside = pixels.intersected(argb.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // One pixel that is not fully opaque ends the search with an empty result, and
        // paintFrame() then lays the scrim under the whole picture.
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qAlpha(line[x]) != 255) return {};
    }
    return core;
}

void AppDrawer::resizeEvent(QResizeEvent *) {
    _layoutPanel();
    // A new height changes the panel, so the picture is out of date; as in refresh(), it is
    // grabbed at once if a slide is running.
    _pictureStale = true;
    if (_c.state() == QAbstractAnimation::Running) _grabPicture();
}

void AppDrawer::paintFrame(QPainter &painter, double t) {
    const ThemeTokens &tokens = *_state.tokens();
    // The scrim's own alpha is the upper limit: with 0.5 in the theme and a fade of 0.5 it is
    // drawn at 0.25.
    const QColor scrim = withClampedAlpha(tokens.scrim, tokens.scrim.alphaF() * fadeAt(t));
    // The live panel is a child and paints itself over the scrim, so drawing the picture too would
    // show it twice.
    if (_panel->isVisible()) {
        _fillScrim(painter, rect(), scrim);
        return;
    }
    const QRectF r = panelRect();
    // An offset of -0.5 with a panel 300 wide resting at x 10 puts the picture at -140.
    const QPointF at(r.x() + slideOffsetAt(t) * r.width(), r.y());
    // The scrim only where the picture lets it show: beside the panel over the window's height,
    // and above and below it within its columns.
    const QRect core =
        _pictureCore.isEmpty()
            ? QRect()
            : _pictureCore.translated(int(std::floor(at.x())), int(std::floor(at.y()))).intersected(rect());
    if (core.isEmpty()) {
        _fillScrim(painter, rect(), scrim);
    } else {
        const int bottom = height() - 1;
        // The four strips do not overlap, because a translucent colour blended twice would show as
        // a darker band. The corners are inclusive, so a core starting at column 0 gives a left
        // strip ending at -1, which is empty and skipped.
        _fillScrim(painter, QRect(QPoint(0, 0), QPoint(core.left() - 1, bottom)), scrim);
        _fillScrim(painter, QRect(QPoint(core.right() + 1, 0), QPoint(width() - 1, bottom)), scrim);
        _fillScrim(painter, QRect(QPoint(core.left(), 0), QPoint(core.right(), core.top() - 1)), scrim);
        _fillScrim(painter, QRect(QPoint(core.left(), core.bottom() + 1), QPoint(core.right(), bottom)), scrim);
    }
    // Drawn after the scrim, so the rounded corners and the border blend with the darkened window.
    painter.drawPixmap(at, _picture);
}

void AppDrawer::_fillScrim(QPainter &painter, const QRect &area, const QColor &scrim) {
    if (area.isEmpty()) return;
    // Qt spreads a blend of more than about a hundred rows over its thread pool. That pays for
    // the wide part of the window; a narrow or short strip is blended here in bands of 64 rows,
    // since for it the hand-offs to the pool would cost more than the blend itself.
    constexpr qint64 kSharedFromPixels = qint64(1) << 16;
    // The limit is 65536 pixels: a strip of 256 by 256 is filled in one call, one of 100 by 600 in
    // bands. The product is taken in 64 bits so that it cannot overflow.
    if (qint64(area.width()) * area.height() >= kSharedFromPixels) {
        painter.fillRect(area, scrim);
        return;
    }
    // A strip of 600 rows becomes nine bands of 64 and a last one of 24. The bands meet without
    // overlap, so no seam shows.
    constexpr int kBand = 64;
    for (int y = area.top(); y <= area.bottom(); y += kBand)
        painter.fillRect(QRect(area.left(), y, area.width(), std::min(kBand, area.bottom() + 1 - y)), scrim);
}

void AppDrawer::paintEvent(QPaintEvent *) {
    if (_t <= 0) return;  // closed at rest: nothing drawn
    QPainter painter(this);
    paintFrame(painter, _t);
}

// Receives presses while the drawer is open, as _applyInput() lets them pass through otherwise.
// One on the panel that no child has taken is swallowed; one beside it closes the drawer.
void AppDrawer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (panelRect().contains(event->position())) return;
    _state.closeDrawer();
}

QWidget *makeAppDrawer(AppState &state, QWidget *parent) { return new AppDrawer(state, parent); }
