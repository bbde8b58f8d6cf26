/*
 * Paints and wires up the controls that the sign-in views are assembled from. Owners push the
 * whole state and the current callback into the link and the main button through setArgs and
 * setState, which compare it with what is stored and restyle or animate only what differs. In
 * AnimatedButton the animations merely request repaints; paintEvent reads their values and blends
 * the outgoing face _from with the incoming face _to. Clicks on both end in a tap() that checks
 * the stored state and then runs a copy of the callback.
 */
#include "features/auth/sign_in_shared_widgets.h"

#include "features/auth/auth_decorations.h"
#include "features/auth/auth_metrics.h"
#include "features/auth/signin_metrics.h"
#include "features/mobile/press_scale.h"
#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "state/app_state.h"
#include "util/assets.h"
#include "util/text_style.h"
#include "widgets/anim_value.h"
#include "widgets/spin_arc.h"
#include "widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#ifndef HADREL_CAPTCHA_PRIVACY_URL
// A build may define both addresses itself, but each must be a string literal because
// RecaptchaNotice pastes it into QStringLiteral.
#define HADREL_CAPTCHA_PRIVACY_URL "https://policies.google.com/privacy"
#endif
#ifndef HADREL_CAPTCHA_TERMS_URL
#define HADREL_CAPTCHA_TERMS_URL "https://policies.google.com/terms"
#endif

namespace signin {

void setLabelColor(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    // WindowText is the palette role a QLabel draws plain text in. An unchanged colour returns
    // early, so refreshes can call this each time without causing a palette change.
    if (palette.color(QPalette::WindowText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLinearGradient accentGradient(const QRectF &box) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, signinm::kAccentFrom);
    gradient.setColorAt(1, signinm::kAccentTo);
    return gradient;
}

QLabel *textLabel(const QString &text, double pointSize, int weight, const QColor &color, QWidget *parent,
                  Qt::Alignment align, bool wrap) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Only the font of the style is used here; the colour goes through the palette, so
    // setLabelColor can change it later on its own.
    label->setFont(ts(color, {.size = pointSize, .weight = weight}).font());
    label->setAlignment(align);
    label->setWordWrap(wrap);
    setLabelColor(label, color);
    return label;
}

// ---- SecondaryLink ----------------------------------------------------------------------------

SecondaryLink::SecondaryLink(const QString &label, std::function<void()> onTap, bool enabled, QWidget *parent)
    : QLabel(label, parent),
      _onTap(std::move(onTap)),
      _enabled(!enabled) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    // The 6 px above and below are part of rect(), so they count as hit area in mouseReleaseEvent.
    setContentsMargins(0, 6, 0, 6);
    setFont(ts(signinm::kLink, {.size = 13.5, .weight = 600}).font());
    // _enabled was initialised to the opposite of enabled, so this first call gets past the
    // equality check in setArgs and applies the colour and cursor.
    setArgs(_onTap, enabled);
}

void SecondaryLink::setArgs(std::function<void()> onTap, bool enabled) {
    // The callback is replaced even when enabled stays the same; only the restyling is skipped.
    _onTap = std::move(onTap);
    if (enabled == _enabled) return;
    _enabled = enabled;
    setLabelColor(this, enabled ? signinm::kLink : withAlpha(signinm::kWhite, 0.4));
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SecondaryLink::tap() {
    if (_enabled && _onTap) {
        // Runs a copy, because the action may lead back to setArgs, which would replace _onTap
        // while it is still executing. An empty callback makes the tap do nothing even on an
        // enabled link.
        const auto action = _onTap;
        action();
    }
}

void SecondaryLink::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the link cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

// ---- AnimatedButton ---------------------------------------------------------------------------

namespace {

bool reducedFor(const QWidget *view) {
    // A view without an AppState animates normally.
    const AppState *state = AppState::of(view);
    return state && state->motionReduced();
}

}  // namespace

AnimatedButton::AnimatedButton(int height, QWidget *parent)
    : QWidget(parent),
      _height(height) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _opacity.setDuration(signinm::kButtonFadeMs);
    _dim.setDuration(signinm::kActionRowDimMs);
    _swap.setDuration(signinm::kButtonFadeMs);
    // Equal end values of 1 describe a button at rest: full opacity and no swap under way.
    // setState later compares its targets with these end values.
    for (QVariantAnimation *anim : {&_opacity, &_dim, &_swap}) {
        anim->setStartValue(1.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // The spinner may have been turning for the outgoing face only; once the swap ends, _syncTurn
    // can stop it.
    connect(&_swap, &QVariantAnimation::finished, this, [this] { _syncTurn(); });
    // The spinner turns once per 900 ms while it is drawn at all.
    _turn.setDuration(900);
    _turn.setStartValue(0.0);
    _turn.setEndValue(1.0);
    // Repeats without end, so _turn runs until _syncTurn stops it.
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize AnimatedButton::sizeHint() const { return {320, _height}; }

double AnimatedButton::_ownTarget() const {
    // Busy is tested first, so a button that is both busy and disabled settles at 0.6.
    if (_busy) return 0.6;
    if (!_enabled) return 0.45;
    return 1.0;
}

// The two factors multiply: busy and dimmed together give 0.6 × 0.4 = 0.24.
double AnimatedButton::targetOpacity() const { return _ownTarget() * (_dimmed ? 0.4 : 1.0); }

double AnimatedButton::opacity() const { return shownValue(_opacity) * shownValue(_dim); }

double AnimatedButton::_swapValue() const { return shownValue(_swap); }

double AnimatedButton::labelOpacity() const {
    const double p = _swapValue();
    // p is the progress of the swap: the incoming face counts p, the outgoing one 1 − p, and only
    // faces that are labels add up here. From label to spinner at p = 0.25 this gives 0.75 and
    // spinnerOpacity 0.25; between two labels the sum stays 1.
    return (_to.busy ? 0.0 : p) + (_from.busy || p >= 1 ? 0.0 : 1 - p);
}

double AnimatedButton::spinnerOpacity() const {
    const double p = _swapValue();
    return (_to.busy ? p : 0.0) + (_from.busy && p < 1 ? 1 - p : 0.0);
}

bool AnimatedButton::animating() const {
    for (const QVariantAnimation *anim : {&_opacity, &_dim, &_swap, &_turn})
        if (anim->state() == QAbstractAnimation::Running) return true;
    return false;
}

void AnimatedButton::_animateTo(QVariantAnimation &anim, double from, double to, bool reduced) {
    anim.stop();
    // Whichever way this ends, to becomes the end value, which setState reads back as the current
    // target. With reduced motion both ends are to and nothing is started.
    anim.setStartValue(reduced ? to : from);
    anim.setEndValue(to);
    if (!reduced && from != to) anim.start();
}

void AnimatedButton::setState(const QString &label, std::function<void()> onTap, bool busy, bool enabled, bool dimmed) {
    _onTap = std::move(onTap);
    const bool reduced = reducedFor(this);
    // Read before any animation is restarted, so a change in mid-fade continues from the opacity
    // on screen instead of jumping.
    const double ownBefore = shownValue(_opacity);
    const double dimBefore = shownValue(_dim);
    // The busy face carries no label, so a label that changes behind the spinner leaves the face
    // equal to _to and starts no swap.
    const Face face{busy, busy ? QString() : label};
    const bool changed = label != _label || busy != _busy || enabled != _enabled || dimmed != _dimmed;
    _label = label;
    _busy = busy;
    _enabled = enabled;
    _dimmed = dimmed;
    setAccessibleName(label);
    // Compared with the end value, not the shown one, so repeating the same state lets a running
    // fade finish rather than restarting it.
    if (_ownTarget() != _opacity.endValue().toDouble()) _animateTo(_opacity, ownBefore, _ownTarget(), reduced);
    const double dim = dimmed ? 0.4 : 1.0;
    if (dim != _dim.endValue().toDouble()) _animateTo(_dim, dimBefore, dim, reduced);
    if (face != _to) {
        // The face drawn now fades out, the new one in; a swap cut short starts from its target.
        _from = _to;
        _to = face;
        // A button that is not visible skips the cross-fade and later appears with its new face in
        // place.
        _animateTo(_swap, 0.0, 1.0, reduced || !isVisible());
    }
    _syncTurn();
    if (changed) update();
}

void AnimatedButton::_syncTurn() {
    // The outgoing spinner counts only while the swap runs, because _from keeps its busy flag
    // after the swap has ended.
    const bool drawn = _to.busy || (_from.busy && _swap.state() == QAbstractAnimation::Running);
    if (drawn && _turn.state() != QAbstractAnimation::Running) _turn.start();
    else if (!drawn && _turn.state() == QAbstractAnimation::Running) _turn.stop();
}

void AnimatedButton::tap() {
    if (!_enabled || _busy || !_onTap) return;
    // Copied because the action may call setState, which replaces _onTap.
    const auto action = _onTap;
    action();
}

void AnimatedButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void AnimatedButton::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed) return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) tap();
}

void AnimatedButton::_paintFace(QPainter &painter, const QRectF &box, const Face &face, double alpha) {
    if (alpha <= 0) return;
    painter.save();
    // Multiplied onto the opacity set in paintEvent, so a face fades with the whole button: 0.6
    // and an alpha of 0.5 give 0.3.
    painter.setOpacity(painter.opacity() * alpha);
    if (face.busy) {
        const QRectF spinner(box.center() - QPointF(authm::kSmallBox / 2.0, authm::kSmallBox / 2.0),
                             QSizeF(authm::kSmallBox, authm::kSmallBox));
        paintSpinArc(painter, spinner, _turn.currentValue().toDouble(), authm::kSpinStroke, signinm::kWhite);
    } else {
        painter.setFont(ts(signinm::kWhite, {.size = 15.5, .weight = 700}).font());
        painter.setPen(signinm::kWhite);
        painter.drawText(box, Qt::AlignCenter, face.label);
    }
    painter.restore();
}

void AnimatedButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    QRectF box = rect();
    if (_pressed && _enabled && !_busy) {
        // Shrinks to 98 % around the centre: a box of 300 × 52 becomes 294 × 50.96. The gradient
        // and the face follow, as both are laid out from box.
        const QSizeF size = box.size() * 0.98;
        box = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    if (_enabled) {
        painter.setBrush(accentGradient(box));
    } else {
        painter.setBrush(signinm::kDisabledFill);
    }
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(box, signinm::kButtonRadius, signinm::kButtonRadius);
    const double p = _swapValue();
    if (p < 1) _paintFace(painter, box, _from, 1 - p);
    _paintFace(painter, box, _to, p);
}

// ---- Back button ------------------------------------------------------------------------------

namespace {

class BackCircle : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentGradient(rect()));
        painter.drawEllipse(QRectF(rect()));
        // The arrow measures 22 at the full kBackButton width and scales with the circle.
        const double icon = 22.0 * width() / signinm::kBackButton;
        SvgIcon::paint(
            painter, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
            {.path = QStringLiteral("M15 5l-7 7 7 7"), .size = icon, .color = signinm::kWhite, .strokeWidth = 2.2});
    }
};

}  // namespace

QWidget *makeBackButton(std::function<void()> onTap, QWidget *parent) {
    auto *button = new PressScale(new BackCircle, std::move(onTap), 0.9, parent);
    button->setObjectName(QStringLiteral("auth-back"));
    button->setAccessibleName(l10n::tr("Назад"));
    button->setFixedSize(signinm::kBackButton, signinm::kBackButton);
    return button;
}

// ---- RecaptchaNotice --------------------------------------------------------------------------

RecaptchaNotice::RecaptchaNotice(QWidget *parent)
    : QLabel(parent) {
    const QString link =
        QStringLiteral("<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:none\">%3</a>");
    // The first arg call fills %1 to %5 in one pass and leaves %6 for the second, which takes the
    // line height as a percentage: a ratio of 1.4 would give 140. Translated words are escaped
    // because a < or & would be read as markup in a rich-text label.
    const QString html =
        QStringLiteral("<p style=\"margin:0; line-height:%6%\"><span style=\"color:%1\">%2 %3 %4 %5</span></p>")
            .arg(withAlpha(signinm::kWhite, 0.45).name(QColor::HexArgb),
                 l10n::tr("Защищено reCAPTCHA: применяются").toHtmlEscaped(),
                 link.arg(QStringLiteral(HADREL_CAPTCHA_PRIVACY_URL), signinm::kLink.name(),
                          l10n::tr("Политика конфиденциальности").toHtmlEscaped()),
                 l10n::tr("и").toHtmlEscaped(),
                 link.arg(QStringLiteral(HADREL_CAPTCHA_TERMS_URL), signinm::kLink.name(),
                          l10n::tr("Условия использования Google").toHtmlEscaped()))
            .arg(qRound(signinm::kNoticeLineHeight * 100));
    setTextFormat(Qt::RichText);
    setText(html);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(0, 10, 0, 0);
    setFont(ts(signinm::kWhite, {.size = 11}).font());
    // QLabel opens no links itself unless told to, so a click only emits this signal. The launcher
    // receives the address together with safeExternalUri as a callback.
    connect(this, &QLabel::linkActivated, this, [](const QString &address) {
        platform::UrlLauncher::instance().openExternal(address, [](const QString &s) { return safeExternalUri(s); });
    });
}

// ---- Welcome title ----------------------------------------------------------------------------

namespace {

class Logo : public QWidget {
public:
    Logo(int size, QWidget *parent)
        : QWidget(parent),
          _image(Assets::image(QStringLiteral("assets/brand/logo.png"))) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // A logo that fails to load leaves its fixed-size space empty, so the heading keeps its
        // place.
        if (_image.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), _image);
    }

private:
    QImage _image;
};

}  // namespace

QWidget *makeWelcomeTitle(double headingSize, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The e-mail step passes 24 on a phone and 26 otherwise, which gives a logo of 112 with a gap
    // of 12, or 128 with 16.
    const bool large = headingSize >= 26;
    column->addWidget(new Logo(large ? 128 : 112, box), 0, Qt::AlignHCenter);
    column->addSpacing(large ? 16 : 12);
    column->addWidget(textLabel(l10n::tr("Добро пожаловать"), headingSize, 800, signinm::kWhite, box, Qt::AlignCenter));
    column->addSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    // The trailing blank in the text makes the gap to the name, as the row has no spacing; the
    // stretches on both sides centre the pair.
    row->addWidget(textLabel(l10n::tr("в "), headingSize, 800, signinm::kWhite, box, Qt::AlignCenter, false));
    row->addWidget(new TolvarUnderline(headingSize, box));
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

}  // namespace signin
