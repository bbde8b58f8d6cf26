/*
 * Shows a profile's link as a QR poster on a card over a dimmed window, with colour swatches, a
 * photo switch and a copy button, all painted on one widget. _layoutHits computes the rectangles
 * that both the painting methods and mouseReleaseEvent use, so what is drawn and what can be
 * clicked stay together. A click changes the theme or the photo state and asks for a repaint; the
 * code is encoded again only when its link, theme or pixel ratio differs from the last one.
 * poster() runs the same _paintPoster into an image, so the picture follows the current choices.
 */
#include "features/modals/profile/profile_qr.h"

#include "app/window_media.h"
#include "features/modals/profile/profile_metrics.h"
#include "features/modals/profile/profile_parts.h"
#include "features/modals/profile/profile_tokens.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/assets.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "util/tolvar_links.h"
#include "widgets/grad_avatar.h"
#include "widgets/qr_code.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace profile_qr {
constexpr double kPadX = 20, kPadTop = 16, kPadBottom = 20, kRadius = 20;
}  // namespace profile_qr

namespace {

constexpr double kCardHeaderH = 30;
constexpr double kPosterPadX = 18, kPosterPadTop = 18, kPosterPadBottom = 14, kCaptionH = 24, kCaptionGap = 8;
constexpr double kSwatchGap = 12;
constexpr double kToggleW = 42, kToggleH = 24, kKnob = 18;
constexpr double kCopyH = 46;

// Comes to kQrSize + 64 with the constants above. _paintPoster places the code and caption by the
// same constants, so a new element there needs its height added here.
double posterHeight() { return kPosterPadTop + profilem::kQrSize + kCaptionGap + kCaptionH + kPosterPadBottom; }

// Each swatch but the last in a row is followed by a gap, so one gap is added to the width before
// dividing. For swatches of 60, a width of 300 gives 312 / 72, so 4 per row; 10 themes then take
// (10 + 3) / 4 = 3 rows and 3 * 60 + 2 * 12 = 204 px. _layoutHits repeats the per-row formula and
// must agree with it.
double pickerHeight(double width) {
    const int perRow = std::max(1, int((width + kSwatchGap) / (profilem::kSwatch + kSwatchGap)));
    const int rows = int((profilet::kQrThemes.size() + perRow - 1) / perRow);
    return rows * profilem::kSwatch + (rows - 1) * kSwatchGap;
}

// Gives a at 0 and b at 1. The result is opaque whatever the inputs' alpha, so a caller that needs
// transparency has to set it afterwards, as _paintToggle does.
QColor lerp(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

}  // namespace

// The user id goes into the link only when bareHandle leaves nothing of the handle.
QString profileQrLink(const QString &realHandle, const QString &userId) {
    const QString bare = bareHandle(realHandle);
    if (!bare.isEmpty()) return tolvarLink(bare);
    return QStringLiteral("tolvar://user/") + userId;
}

QString profileQrCaption(const QString &handle, const QString &name) {
    const QString at = atHandle(handle);
    return at.isEmpty() ? name : at;
}

// Mixes in kQrInk by a fixed share: at a share of 0.25 three quarters of the theme colour would
// remain.
QColor profileQrInk(const QColor &colour) { return lerp(colour, profilet::kQrInk, profilem::kQrInkShare); }

ProfileQrOverlay::ProfileQrOverlay(AppState &state, ProfileQrArgs args, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)),
      _onClose(std::move(onClose)),
      _logo(Assets::image(QStringLiteral("assets/brand/logo.png"))) {
    setObjectName(QStringLiteral("ProfileQrCard"));
    setAttribute(Qt::WA_Hover);
    _toggleAnim = new QVariantAnimation(this);
    _toggleAnim->setDuration(profilem::kToggleMs);
    // Both ends are set to valid numbers before the first toggle. They do not decide where the
    // switch rests, since _paintToggle reads the animation only while it is running.
    _toggleAnim->setStartValue(1.0);
    _toggleAnim->setEndValue(1.0);
    connect(_toggleAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (!_args.photoUrl.isEmpty()) {
        // Looked up from the parent, and it may be missing; the loader is then handed a null image
        // store.
        platform::Engine *engine = platform::Engine::of(parent);
        MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
        // The callback may run after the overlay is gone, so it holds a guarded pointer and checks
        // it first. Until the photo arrives _paintCentre draws the initials instead.
        QPointer<ProfileQrOverlay> self(this);
        loadFirstFrame(images, MediaImage(_args.photoUrl, kMediaVariantSmall), this, [self](const QImage &image) {
            if (!self) return;
            self->_photoImage = image;
            self->update();
        });
    }
    watchTokens(this, state);
}

void ProfileQrOverlay::setTheme(int index) {
    // The colour methods index kQrThemes by _theme without a check, so a bad index has to be
    // stopped here. Choosing the current theme again skips the repaint.
    if (index < 0 || index >= int(profilet::kQrThemes.size()) || index == _theme) return;
    _theme = index;
    update();
}

// Flips the state at once and animates only the switch: _paintCentre reads _photo directly, so the
// picture in the code changes on the next paint while the thumb is still sliding.
void ProfileQrOverlay::togglePhoto() {
    _photo = !_photo;
    _toggleAnim->stop();
    // With reduced motion the animation is not started, and _paintToggle draws the end position
    // straight from _photo.
    if (_state.motionReduced()) {
        _toggleAnim->setStartValue(_photo ? 1.0 : 0.0);
        _toggleAnim->setEndValue(_photo ? 1.0 : 0.0);
    } else {
        _toggleAnim->setStartValue(_photo ? 0.0 : 1.0);
        _toggleAnim->setEndValue(_photo ? 1.0 : 0.0);
        _toggleAnim->start();
    }
    update();
}

void ProfileQrOverlay::copy() {
    platform::Clipboard::instance().setText(link());
    _state.showToast(l10n::tr("Ссылка скопирована"));
}

// Only tells the owner; the overlay neither hides nor deletes itself.
void ProfileQrOverlay::close() {
    if (_onClose) _onClose();
}

// The two colours of the code itself go through profileQrInk, while the caption, logo and copy
// button take the theme's colours unmixed.
QColor ProfileQrOverlay::finderColour() const { return profileQrInk(profilet::kQrThemes[_theme].first); }
QColor ProfileQrOverlay::moduleColour() const { return profileQrInk(profilet::kQrThemes[_theme].second); }
QColor ProfileQrOverlay::captionColour() const { return profilet::kQrThemes[_theme].second; }
QColor ProfileQrOverlay::logoTint() const { return profilet::kQrThemes[_theme].second; }
QPair<QColor, QColor> ProfileQrOverlay::buttonColours() const {
    return {profilet::kQrThemes[_theme].first, profilet::kQrThemes[_theme].second};
}

// Keeps one picture, the last one asked for. A call with another pixel ratio replaces it, so
// poster(), which paints at ratio 1, makes a screen at ratio 2 render its code again on the next
// paint.
QImage ProfileQrOverlay::code(double devicePixelRatio) const {
    const QString key =
        link() + QLatin1Char('|') + QString::number(_theme) + QLatin1Char('|') + QString::number(devicePixelRatio);
    if (key == _codeKey) return _codeCache;
    // Stored before encoding, so a link that cannot be encoded leaves a null image that is
    // returned for the same key without another try.
    _codeKey = key;
    // The highest correction level, because _paintPoster covers the middle modules with the logo
    // or photo and a reader has to recover them.
    const std::optional<QrMatrix> matrix = encodeQr(link(), QrEcc::high);
    _codeCache = matrix ? renderQrPicture(*matrix, QrPictureArgs{.size = profilem::kQrSize,
                                                                 .margin = profilem::kQrMargin,
                                                                 .devicePixelRatio = devicePixelRatio,
                                                                 .background = profilet::kPoster,
                                                                 .finder = finderColour(),
                                                                 .module = moduleColour()})
                        : QImage();
    return _codeCache;
}

QImage ProfileQrOverlay::poster() const {
    const double w = profilem::kQrCardW - 2 * profile_qr::kPadX;
    QImage image(int(w), int(posterHeight()), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the area outside the poster's rounded corners is
    // never painted, so it has to be cleared.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    _paintPoster(p, QPointF(0, 0));
    return image;
}

// The heights add up to 220 plus posterHeight() and pickerHeight(), limited to kQrCardMaxH, and
// the card is centred in the widget. The terms follow the order in which _layoutHits walks down
// the card, so a changed gap has to be changed in both.
QRectF ProfileQrOverlay::_card() const {
    const double inner = profilem::kQrCardW - 2 * profile_qr::kPadX;
    const double h =
        std::min(profilem::kQrCardMaxH, profile_qr::kPadTop + kCardHeaderH + 14 + posterHeight() + 16 + 16 + 10 +
                                            pickerHeight(inner) + 14 + kToggleH + 14 + kCopyH + profile_qr::kPadBottom);
    return QRectF((width() - profilem::kQrCardW) / 2, (height() - h) / 2, profilem::kQrCardW, h);
}

void ProfileQrOverlay::_layoutHits() {
    const QRectF card = _card();
    const double left = card.left() + profile_qr::kPadX, inner = profilem::kQrCardW - 2 * profile_qr::kPadX;
    double y = card.top() + profile_qr::kPadTop;
    _closeRect = QRectF(card.right() - profile_qr::kPadX - 30, y, 30, 30);
    y += kCardHeaderH + 14;
    _posterRect = QRectF(left, y, inner, posterHeight());
    // A gap of 16, the 16 px line of the background heading and a gap of 10. _paintCard reaches
    // the same place with its own 16 and 26.
    y += posterHeight() + 16 + 16 + 10;
    _swatchRects.clear();
    const int perRow = std::max(1, int((inner + kSwatchGap) / (profilem::kSwatch + kSwatchGap)));
    const int count = int(profilet::kQrThemes.size());
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow, col = i % perRow;
        // The last row may be short and is centred by its own width: with 10 themes at 4 per row
        // it holds 2, and rowW is two swatches and one gap.
        const int inRow = std::min(perRow, count - row * perRow);
        const double rowW = inRow * profilem::kSwatch + (inRow - 1) * kSwatchGap;
        _swatchRects.append(QRectF(left + (inner - rowW) / 2 + col * (profilem::kSwatch + kSwatchGap),
                                   y + row * (profilem::kSwatch + kSwatchGap), profilem::kSwatch, profilem::kSwatch));
    }
    y += pickerHeight(inner) + 14;
    _toggleRect = QRectF(left, y, inner, kToggleH);
    y += kToggleH + 14;
    _copyRect = QRectF(left, y, inner, kCopyH);
}

void ProfileQrOverlay::resizeEvent(QResizeEvent *) { _layoutHits(); }

void ProfileQrOverlay::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.scrim);
    // Worked out again before each paint, since the painting below takes its positions from these
    // rectangles.
    _layoutHits();
    _paintCard(p, _card());
}

void ProfileQrOverlay::_paintCard(QPainter &p, const QRectF &card) {
    const ThemeTokens &t = *_state.tokens();
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // Half a pixel inwards puts the 1 px border on whole pixels and keeps it inside the card.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), profile_qr::kRadius, profile_qr::kRadius);
    const double left = card.left() + profile_qr::kPadX, inner = profilem::kQrCardW - 2 * profile_qr::kPadX;
    double y = card.top() + profile_qr::kPadTop;
    // The 40 px left free hold the 30 px close button and 10 px of space before it.
    profileparts::drawLine(p, QRectF(left, y, inner - 40, kCardHeaderH), l10n::tr("Получить QR-код"), 15 * t.fontScale,
                           700, t.text);
    if (_closeRect.contains(mapFromGlobal(QCursor::pos()))) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawRoundedRect(_closeRect, 9, 9);
    }
    profileparts::drawGlyph(p, _closeRect, profileparts::kIconCross, 14, t.dim, 2);
    _paintPoster(p, _posterRect.topLeft());
    y = _posterRect.bottom() + 16;
    profileparts::drawLine(p, QRectF(left, y, inner, 16), l10n::tr("Выберите фон"), 12.5 * t.fontScale, 600,
                           t.accentText);
    _paintPicker(p, QPointF(left, y + 26), inner);
    _paintToggle(p, _toggleRect);
    QLinearGradient g(_copyRect.topLeft(), _copyRect.topRight());
    g.setColorAt(0, buttonColours().first);
    g.setColorAt(1, buttonColours().second);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(_copyRect, 13, 13);
    profileparts::drawLine(p, _copyRect, l10n::tr("Копировать"), 14 * t.fontScale, 700, fixed::kOnColor,
                           Qt::AlignCenter);
}

// Uses none of the window's theme tokens, not even the font scale, so the poster looks the same in
// the light and dark themes and in the image from poster().
void ProfileQrOverlay::_paintPoster(QPainter &p, QPointF topLeft) const {
    const double w = profilem::kQrCardW - 2 * profile_qr::kPadX;
    const QRectF block(topLeft, QSizeF(w, posterHeight()));
    p.setPen(Qt::NoPen);
    p.setBrush(profilet::kPoster);
    p.drawRoundedRect(block, 18, 18);
    const QRectF codeBox(block.left() + (w - profilem::kQrSize) / 2, block.top() + kPosterPadTop, profilem::kQrSize,
                         profilem::kQrSize);
    // The code is rendered for the pixels of the device being painted on, so that it is not
    // enlarged and blurred on a dense screen.
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.drawImage(codeBox, code(ratio));
    // A disc in the poster's colour clears the modules behind the picture; taking the padding off
    // again leaves a circle of kQrLogo across for _paintCentre.
    const double outer = profilem::kQrLogo + 2 * profilem::kQrLogoPad;
    const QRectF ring(codeBox.center().x() - outer / 2, codeBox.center().y() - outer / 2, outer, outer);
    p.setBrush(profilet::kPoster);
    p.drawEllipse(ring);
    _paintCentre(
        p, ring.adjusted(profilem::kQrLogoPad, profilem::kQrLogoPad, -profilem::kQrLogoPad, -profilem::kQrLogoPad));
    const QRectF captionBox(block.left() + kPosterPadX, codeBox.bottom() + kCaptionGap, w - 2 * kPosterPadX, kCaptionH);
    profileparts::drawLine(p, captionBox, caption(), 18, 800, captionColour(), Qt::AlignCenter);
}

// Everything is clipped to the circle, and the restore at the end removes that clip before the
// caption is drawn. With the photo off and no logo loaded the disc stays empty.
void ProfileQrOverlay::_paintCentre(QPainter &p, const QRectF &circle) const {
    p.save();
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    if (_photo) {
        // A tenth larger than the circle, so the avatar's own edge falls outside the clip.
        const double s = profilem::kQrLogo * 1.1;
        const QRectF avatar(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s);
        if (!_photoImage.isNull()) {
            const QSizeF is = _photoImage.deviceIndependentSize();
            // The larger ratio makes the photo cover the square, with the excess cut by the clip:
            // for s = 44 a 400 x 200 photo gets max(0.11, 0.22) = 0.22 and is drawn 88 x 44.
            const double k = std::max(s / is.width(), s / is.height());
            const QSizeF d = is * k;
            p.drawImage(QRectF(avatar.center().x() - d.width() / 2, avatar.center().y() - d.height() / 2, d.width(),
                               d.height()),
                        _photoImage);
        } else {
            GradAvatar::paintFallback(
                p, avatar.topLeft(),
                GradAvatarArgs{.av = _args.av, .txt = _args.initials, .size = s, .fontSize = 16 * 1.1});
        }
    } else if (!_logo.isNull()) {
        // The logo cropped to fill, then lightened towards the theme's last colour inside its shape.
        const int px = int(std::ceil(profilem::kQrLogo * (p.device() ? p.device()->devicePixelRatioF() : 1.0)));
        QImage tinted(px, px, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            QPainter q(&tinted);
            q.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF ls = _logo.size();
            const double k = std::max(px / ls.width(), px / ls.height());
            const QSizeF d = ls * k;
            q.drawImage(QRectF((px - d.width()) / 2, (px - d.height()) / 2, d.width(), d.height()), _logo);
            // A copy of the logo before tinting. The fill below also colours the transparent
            // pixels, and drawing this copy with DestinationIn cuts the result back to the logo's
            // shape.
            const QImage shape = tinted;
            // Lighten keeps the larger value of each channel, so black parts take the tint and
            // white parts stay white.
            q.setCompositionMode(QPainter::CompositionMode_Lighten);
            q.fillRect(tinted.rect(), logoTint());
            q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            q.drawImage(0, 0, shape);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(circle, tinted);
    }
    p.restore();
}

void ProfileQrOverlay::_paintPicker(QPainter &p, QPointF, double) {
    // Swatch i stands for theme i in painting, in mouseReleaseEvent and in setTheme, so the
    // rectangles must keep the order of kQrThemes.
    for (int i = 0; i < _swatchRects.size(); ++i) {
        const QRectF r = _swatchRects[i];
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, profilet::kQrThemes[i].first);
        g.setColorAt(1, profilet::kQrThemes[i].second);
        p.setBrush(g);
        p.setPen(i == _theme ? QPen(fixed::kOnColor, 2.5) : Qt::NoPen);
        // Inset by half the 2.5 px selection outline, so the outline stays inside the swatch;
        // unselected swatches get the same inset and keep the same size.
        p.drawRoundedRect(r.adjusted(1.25, 1.25, -1.25, -1.25), 14, 14);
        profileparts::drawGlyph(p, r, profileparts::kIconQr, 22, profilet::kSwatchGlyph, 1.6);
    }
}

void ProfileQrOverlay::_paintToggle(QPainter &p, const QRectF &row) {
    const ThemeTokens &t = *_state.tokens();
    profileparts::drawLine(p, row, l10n::tr("Фото профиля"), 13.5 * t.fontScale, 400, t.text);
    const double v = _toggleAnim->state() == QAbstractAnimation::Running ? _toggleAnim->currentValue().toDouble()
                                                                         : (_photo ? 1.0 : 0.0);
    const QRectF track(row.right() - kToggleW, row.center().y() - kToggleH / 2, kToggleW, kToggleH);
    QColor fill = lerp(t.border, t.accent, v);
    // Alpha is blended separately because lerp returns an opaque colour.
    fill.setAlphaF(float(t.border.alphaF() + (t.accent.alphaF() - t.border.alphaF()) * v));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, 12, 12);
    // The thumb travels 42 - 6 - 18 = 18 px, from 3 px inside the left edge to 3 px inside the
    // right one.
    const double x = track.left() + 3 + (kToggleW - 6 - kKnob) * v;
    p.setBrush(fixed::kThumb);
    p.drawEllipse(QRectF(x, track.top() + 3, kKnob, kKnob));
}

void ProfileQrOverlay::mousePressEvent(QMouseEvent *e) {
    e->accept();
    // Remembered for the release: the overlay closes only when both press and release fall outside
    // the card, so a drag that starts on the card and ends beyond it does not dismiss it.
    _pressInCard = _card().contains(e->position());
}

void ProfileQrOverlay::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    const QPointF at = e->position();
    if (!_pressInCard) {
        if (!_card().contains(at)) close();
        return;
    }
    if (_closeRect.contains(at)) return close();
    if (_copyRect.contains(at)) return copy();
    // The whole row answers, the label as well as the switch.
    if (_toggleRect.contains(at)) return togglePhoto();
    for (int i = 0; i < _swatchRects.size(); ++i)
        if (_swatchRects[i].contains(at)) return setTheme(i);
}
