// The own banner and avatar of the account section and the profile editor: the banner's gradient,
// photo and veil, the glass chips at its top right, the avatar in its ring and the camera badge;
// and the photo pill's face under them.

#include "features/profile/profile_cover.h"
#include "features/profile/profile_cover_tokens.h"

#include "app/window_media.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "theme/css.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_style.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCoverBannerRadius = 18;
constexpr double kCoverChipHeight = 36;
constexpr double kCoverChipPadX = 12;
constexpr double kCoverChipGap = 8;
constexpr double kCoverChipInset = 12;
constexpr double kCoverChipText = 12.5;
constexpr double kCoverChipIcon = 18;
constexpr double kCoverBadgeBottom = 2;
constexpr double kCoverIconStroke = 1.8;
constexpr double kCoverVeilClearAt = 0.45;
constexpr double kCoverPillIcon = 16;
constexpr double kCoverPillIconGap = 7;
constexpr double kCoverPillText = 14;
constexpr double kCoverPillPadX = 16;
constexpr double kCoverPillHeight = 36;
constexpr auto kCoverPillAddPhoto = "M4 7h3l2-3h6l2 3h3v12H4zM12 10v6M9 13h6";
constexpr auto kCoverCamera =
    "M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 3h4a2 2 0 0 1 2 2ZM12 17a4 4 0 1 0 0-8 4 4 0 0 0 "
    "0 8Z";

// Shared by the pill's sizeHint and paintEvent, so the width that is measured belongs to the same
// font that is drawn.
TextStyle coverPillStyle(const ThemeTokens &t) { return ts(t.accentText, {.size = kCoverPillText, .weight = 600}); }
QString coverPillText() { return l10n::tr("Изменить фото и баннер"); }

TextStyle coverChipStyle() { return ts(profile_cover_colours::kWhite, {.size = kCoverChipText, .weight = 600}); }

// A dark translucent chip on the banner: a text label, or the round camera when there is none.
// The whole chip takes the tap.
class CoverChip : public QWidget {
public:
    // The label pointer is kept without copying the text, so it must outlive the chip; the cover
    // passes a string literal, or null for the camera. Translation happens at each use, which lets
    // the width follow the language.
    CoverChip(const char *label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _label(label),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        if (!_label) setAccessibleName(l10n::tr("Изменить баннер"));
    }
    // ProfileCover::_layout places the chip by this size. The width is rounded up so that no
    // fraction of a glyph is lost: a text 43.2 pixels wide plus 24 of padding gives 67.2, hence
    // 68.
    QSize sizeHint() const override {
        if (!_label) return {int(kCoverChipHeight), int(kCoverChipHeight)};
        const QFontMetricsF metrics(coverChipStyle().font());
        return {int(std::ceil(metrics.horizontalAdvance(l10n::tr(QString::fromUtf8(_label))) + 2 * kCoverChipPadX)),
                int(kCoverChipHeight)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(profile_cover_colours::kChipBorder, 1));
        p.setBrush(profile_cover_colours::kChipFill);
        // The half-pixel inset keeps the one-pixel border inside the widget. The radius is half
        // the chip's height, which rounds a label into a pill and the 36 by 36 camera into a
        // circle.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCoverChipHeight / 2, kCoverChipHeight / 2);
        if (!_label) {
            const QRectF icon((width() - kCoverChipIcon) / 2, (height() - kCoverChipIcon) / 2, kCoverChipIcon,
                              kCoverChipIcon);
            SvgIcon::paint(p, icon,
                           {.path = kCoverCamera,
                            .size = kCoverChipIcon,
                            .color = profile_cover_colours::kWhite,
                            .strokeWidth = kCoverIconStroke});
            return;
        }
        const TextStyle style = coverChipStyle();
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, l10n::tr(QString::fromUtf8(_label)));
    }
    // Accepting the press stops it from reaching the cover underneath, which would otherwise arm
    // its own tap, and makes the chip the receiver of the matching release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release also arrives when the pointer has left the chip, so the position is checked
        // again: dragging off before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    const char *_label;
    std::function<void()> _onTap;
};

// The accent camera badge at the avatar's lower right.
class CoverBadge : public QWidget {
public:
    // The needed sizes are copied out of the metrics, but the token source is held by reference
    // and must outlive the badge.
    CoverBadge(TokenSource &tokens, const ProfileCoverMetrics &m, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _border(m.badgeBorder),
          _icon(m.badgeIcon),
          _strong(m.strongPanel),
          _onTap(std::move(onTap)) {
        setFixedSize(int(m.badge), int(m.badge));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(l10n::tr("Изменить фото"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The colours are read at each paint, so a theme change needs no more than the update()
        // that the cover's token watcher calls.
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_strong ? t.panelStrong : t.panel, _border));
        p.setBrush(t.accent);
        // A pen is centred on its outline, so the ellipse shrinks by half the border. With a
        // 28-pixel badge and a border of 2, the outline is 26 wide and the stroke ends exactly at
        // the widget's edge.
        const double half = _border / 2;
        p.drawEllipse(QRectF(rect()).adjusted(half, half, -half, -half));
        const QRectF icon((width() - _icon) / 2, (height() - _icon) / 2, _icon, _icon);
        SvgIcon::paint(p, icon,
                       {.path = kCoverCamera,
                        .size = _icon,
                        .color = profile_cover_colours::kWhite,
                        .strokeWidth = kCoverIconStroke});
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    TokenSource &_tokens;
    double _border;
    double _icon;
    bool _strong;
    std::function<void()> _onTap;
};

}  // namespace

ProfileCover::ProfileCover(TokenSource &tokens, ProfileCoverMetrics metrics, std::function<void(bool banner)> pick,
                           std::function<void()> removeBanner, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _m(metrics),
      _pick(std::move(pick)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(_m.height));
    setCursor(Qt::PointingHandCursor);
    _avatar = new GradAvatar({.size = _m.avatar, .fontSize = _m.avatarFont}, this);
    // Taps pass through the avatar to the cover, whose release handler tests them against the
    // whole ring, margin included.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the avatar, so it is stacked above it where the two overlap.
    _badge = new CoverBadge(
        tokens, _m,
        [this] {
            if (_pick) _pick(false);
        },
        this);
    _badge->setObjectName(QStringLiteral("ProfileCoverBadge"));
    _remove = new CoverChip("Убрать", std::move(removeBanner), this);
    _remove->setObjectName(QStringLiteral("ProfileCoverRemove"));
    // Stays hidden until setLook receives a look with a banner address, as there is no photo to
    // remove before that.
    _remove->hide();
    _camera = new CoverChip(
        nullptr,
        [this] {
            if (_pick) _pick(true);
        },
        this);
    _camera->setObjectName(QStringLiteral("ProfileCoverCamera"));
    // The callback reaches the avatar, the badge and both chips, so it is registered only once all
    // of them exist.
    watchTokens(this, tokens, [this](const ThemeTokens &) {
        _layout();  // the chip's label may have changed its width
        _badge->update();
    });
}

// Stores the look first, because _loadBanner reads the address from it. Passing an equal look
// again repaints but starts no second banner request, since _loadBanner compares the request key.
void ProfileCover::setLook(ProfileCoverLook look) {
    _look = std::move(look);
    _avatar->setArgs({.av = _look.av,
                      .txt = _look.initials,
                      .size = _m.avatar,
                      .fontSize = _m.avatarFont,
                      .avatarUrl = _look.avatarUrl.isEmpty() ? std::nullopt : std::optional(_look.avatarUrl),
                      .version = _look.version,
                      .photos = avatarPhotosFor(this)});
    _remove->setVisible(!_look.bannerAddress.isEmpty());
    _loadBanner();
    update();
}

QRectF ProfileCover::bannerRect() const { return {0, 0, double(width()), _m.bannerHeight}; }

// The ring stands on the cover's bottom edge, centred across. With the default sizes it is 96 + 2
// * 4 = 104 wide and starts at 196 - 104 = 92, so it covers the banner's lowest 56 pixels.
// Painting, tap testing and child placement all rely on this rectangle.
QRectF ProfileCover::avatarRect() const {
    const double ring = _m.avatar + 2 * _m.ring;
    return {(width() - ring) / 2, _m.height - ring, ring, ring};
}

void ProfileCover::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF banner = bannerRect();
    QPainterPath clip;
    clip.addRoundedRect(banner, kCoverBannerRadius, kCoverBannerRadius);
    p.save();
    p.setClipPath(clip);
    // Only a string with this prefix goes to the CSS parser; anything else, an empty string
    // included, falls back to the theme's two cover colours running from corner to corner.
    if (_look.bannerGradient.startsWith(QLatin1String("linear-gradient"))) {
        p.fillRect(banner, Css::linear(_look.bannerGradient).toQt(banner));
    } else {
        QLinearGradient cover(banner.topLeft(), banner.bottomRight());
        cover.setColorAt(0, t.coverA);
        cover.setColorAt(1, t.coverB);
        p.fillRect(banner, cover);
    }
    // The gradient is already painted, so it shows while the photo loads and through any
    // transparent parts of it.
    if (!_bannerImage.isNull() && !_look.bannerAddress.isEmpty()) {
        // Scales the photo to cover the banner and centres it, leaving the excess to the clip. A
        // 1200 by 400 photo on a 600 by 148 banner becomes 600 by 200 and loses 26 pixels at the
        // top and at the bottom.
        const QSizeF scaled = QSizeF(_bannerImage.size()).scaled(banner.size(), Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(banner.center().x() - scaled.width() / 2, banner.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height()),
                    _bannerImage);
    }
    QLinearGradient veil(banner.topLeft(), banner.bottomLeft());
    veil.setColorAt(0, profile_cover_colours::kVeilTop);
    veil.setColorAt(kCoverVeilClearAt, profile_cover_colours::kClear);
    veil.setColorAt(1, profile_cover_colours::kVeilBottom);
    p.fillRect(banner, veil);
    // Drops the rounded clip before the ring is drawn, because the ring reaches below the banner
    // and would be cut off there.
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(_m.strongPanel ? t.panelStrong : t.panel);
    // Child widgets paint after their parent, so the avatar lands on this disc and only the margin
    // around it stays visible as the ring.
    p.drawEllipse(avatarRect());
}

// The children are placed from the width, and the width to decode may depend on it too;
// _loadBanner returns early when the resulting request is unchanged.
void ProfileCover::resizeEvent(QResizeEvent *) {
    _layout();
    _loadBanner();
}

void ProfileCover::showEvent(QShowEvent *) { _loadBanner(); }

void ProfileCover::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// Only a release that follows a left press on the cover itself counts. The press position is not
// kept: the point of release alone picks the avatar or the banner, and a point in neither does
// nothing.
void ProfileCover::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed) return;
    _pressed = false;
    const QPointF at = event->position();
    const QRectF ring = avatarRect();
    if (!_pick) return;
    // The avatar lies over the banner's lower edge: it wins where they meet.
    if (QLineF(at, ring.center()).length() <= ring.width() / 2) _pick(false);
    else if (bannerRect().contains(at)) _pick(true);
}

void ProfileCover::_layout() {
    const QRectF ring = avatarRect();
    _avatar->setGeometry(int(ring.x() + _m.ring), int(ring.y() + _m.ring), int(_m.avatar), int(_m.avatar));
    _badge->move(int(ring.right() - _m.badge - _m.badgeRight), int(ring.bottom() - _m.badge - kCoverBadgeBottom));
    // Places the chips from the right edge leftwards. At a width of 400 the camera spans 352 to
    // 388, and the remove chip ends at 344, one gap further left. The remove chip is placed even
    // while hidden, so it appears in the right spot.
    double right = width() - kCoverChipInset;
    const QSize camera = _camera->sizeHint();
    _camera->setGeometry(int(right - camera.width()), int(kCoverChipInset), camera.width(), camera.height());
    right -= camera.width() + kCoverChipGap;
    const QSize remove = _remove->sizeHint();
    _remove->setGeometry(int(right - remove.width()), int(kCoverChipInset), remove.width(), remove.height());
}

void ProfileCover::_loadBanner() {
    if (_look.bannerAddress.isEmpty() || width() <= 0) {
        // Clearing the key also disowns a request still under way: its callback will no longer
        // find its own key and drops the picture.
        _bannerKey.clear();
        _bannerImage = QImage();
        return;
    }
    // Decoding for the window keeps the request the same while only the cover's width changes. The
    // cap bounds both choices: 1200 logical pixels across are requested as 900 by default.
    const double across = _m.decodeForWindow && window() ? window()->width() : width();
    const SizedMediaImage sized =
        sizedMediaImage(_look.bannerAddress, std::min(across, _m.bannerDecodeCap), devicePixelRatioF());
    // The pixel width is part of the key, so the same picture at a new size or screen scale is a
    // new request. The earlier image stays on display until the new one arrives.
    const QString key = sized.image.cacheKey() + QLatin1Char('#') + QString::number(sized.widthPx);
    if (key == _bannerKey) return;
    // Until the cover hangs in the window (a page builds it before placing it) there is nothing
    // to load through: the request waits for the next resize, look or show instead of being
    // settled with no picture.
    platform::Engine *engine = platform::Engine::of(this);
    if (!engine) return;
    // Set before the load starts, since the callback compares against it and would discard its own
    // picture if it ran at once.
    _bannerKey = key;
    MediaImages *images = &windowMediaImages(*engine);
    // Goes null if the cover is destroyed while the picture is loading, so the callback must test
    // it before touching the key.
    QPointer<ProfileCover> self(this);
    loadFirstFrame(images, sized.image, this, [self, key](const QImage &image) {
        if (!self || self->_bannerKey != key) return;
        self->_bannerImage = image;
        self->update();
    });
}

ProfilePhotoPillFace::ProfilePhotoPillFace(TokenSource &tokens, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The font comes from the tokens, so a token change can alter sizeHint; the enclosing layout
    // is told to ask for it again.
    watchTokens(this, tokens, [this](const ThemeTokens &) { updateGeometry(); });
}

// The fixed parts add up to 32 + 16 + 7 = 55 pixels, so a text 170.3 wide gives 225.3, rounded up
// to 226.
QSize ProfilePhotoPillFace::sizeHint() const {
    const QFontMetricsF metrics(coverPillStyle(*_tokens.tokens()).font());
    return {int(std::ceil(2 * kCoverPillPadX + kCoverPillIcon + kCoverPillIconGap +
                          metrics.horizontalAdvance(coverPillText()))),
            int(kCoverPillHeight)};
}

void ProfilePhotoPillFace::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kitSurface(t));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const TextStyle style = coverPillStyle(t);
    const QString text = coverPillText();
    // Icon, gap and text are centred as one group, so any extra width is shared equally between
    // the two sides.
    const double total = kCoverPillIcon + kCoverPillIconGap + QFontMetricsF(style.font()).horizontalAdvance(text);
    const double left = (width() - total) / 2;
    SvgIcon::paint(p, QRectF(left, (height() - kCoverPillIcon) / 2, kCoverPillIcon, kCoverPillIcon),
                   {.path = kCoverPillAddPhoto, .size = kCoverPillIcon, .color = t.accentText, .strokeWidth = 2});
    p.setFont(style.font());
    p.setPen(style.color);
    // The rectangle is as wide as the whole pill, further than the text needs, so a rounding
    // difference in the measured width cannot clip the last letter.
    p.drawText(QRectF(left + kCoverPillIcon + kCoverPillIconGap, 0, width(), height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
}
