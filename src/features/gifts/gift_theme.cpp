/*
 * Carries the window's light or dark mode into the gift pages. A scope starts to follow a token
 * source in its constructor or, when given none, on being shown, and the observed light value goes
 * to _apply. That sets the window's flag and the Qt palette, then starts or stops the fade, and
 * painting takes its colour from background().
 */
#include "features/gifts/gift_theme.h"

#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_metrics.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "tolvar_app.h"
#include "widgets/slice_builder.h"

#include <QPainter>
#include <QResizeEvent>

GiftPalette giftPalette(const QWidget *widget) { return gift_tokens::palette(giftLightTheme(widget)); }

QPalette giftThemePalette(bool light) {
    const GiftPalette p = gift_tokens::palette(light);
    QPalette palette;
    const QColor accent = QColor::fromRgba(gift_tokens::kAccent);
    palette.setColor(QPalette::Window, p.page);
    palette.setColor(QPalette::WindowText, p.strong);
    palette.setColor(QPalette::Base, p.card);
    palette.setColor(QPalette::AlternateBase, p.neutral);
    palette.setColor(QPalette::Text, p.strong);
    palette.setColor(QPalette::PlaceholderText, p.dim);
    palette.setColor(QPalette::Button, p.card);
    palette.setColor(QPalette::ButtonText, p.strong);
    palette.setColor(QPalette::Highlight, accent);
    // Selected text stands on the same accent in both modes, but is white in light mode and black
    // in dark.
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(light ? gift_tokens::kWhite : gift_tokens::kBlack));
    palette.setColor(QPalette::Link, p.accentText);
    palette.setColor(QPalette::Mid, p.cardBorder);
    return palette;
}

GiftThemeScope::GiftThemeScope(QWidget *child, TokenSource *tokens, QWidget *parent)
    : QWidget(parent),
      _child(child) {
    setObjectName(QStringLiteral("GiftThemeScope"));
    // The scope becomes the child's Qt parent, so it deletes the child with itself; the QPointer
    // covers a child that is deleted earlier.
    if (_child) _child->setParent(this);
    _fade.setDuration(gift_metrics::kThemeFadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (tokens) _follow(tokens);
}

GiftThemeScope *giftTheme(QWidget *child, TokenSource *tokens) { return new GiftThemeScope(child, tokens); }

void GiftThemeScope::showEvent(QShowEvent *) {
    // The window's AppState is looked up here because the scope may not be in its window yet while
    // it is constructed.
    if (!_tokens) _follow(AppState::of(this));
}

void GiftThemeScope::_follow(TokenSource *tokens) {
    // The first source stays, so repeated shows add no second observer. If that source is
    // destroyed the QPointer turns null, and the next show can follow a new one.
    if (!tokens || _tokens) return;
    _tokens = tokens;
    observeSlice(
        this, tokens, [](const TokenSource &s) { return !s.tokens()->isDark(); },
        [this](const bool &light) { _apply(light); });
}

void GiftThemeScope::_apply(bool light) {
    // Empty on the first call, so the first mode appears at once, without a fade.
    const std::optional<bool> previous = _light;
    _light = light;
    // The window's flag first: every gift view reads it while it paints.
    setGiftLightTheme(this, light);
    setPalette(giftThemePalette(light));
    const QColor target = gift_tokens::palette(light).page;
    if (previous && *previous != light) {
        if (giftMotionReduced(this)) {
            // Stopping is enough for reduced motion: background() then returns the page colour of
            // the new _light.
            _fade.stop();
        } else {
            _fade.stop();
            _fade.setStartValue(gift_tokens::palette(*previous).page);
            _fade.setEndValue(target);
            _fade.start();
        }
        // Views that read the flag in paint and nothing else of theirs changed.
        for (QWidget *w : findChildren<QWidget *>()) w->update();
    }
    update();
}

QColor GiftThemeScope::background() const {
    // The animation's value counts only while it runs; otherwise the colour comes straight from
    // the mode, which is dark until _apply has run.
    if (_fade.state() == QAbstractAnimation::Running) return _fade.currentValue().value<QColor>();
    return gift_tokens::palette(light()).page;
}

void GiftThemeScope::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background());
}

void GiftThemeScope::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}
