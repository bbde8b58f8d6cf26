/*
 * Turns the current theme and plate colours into the kit's paint colours, and holds the shared
 * rules for running an animation either way and for telling a phone-width view.
 */
#include "widgets/kit_style.h"

#include "theme/fixed_tokens.h"
#include "theme/linear_gradient.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"

#include <QVariantAnimation>
#include <QWidget>

QColor kitSurface(const ThemeTokens &t) { return t.kitSurface; }
QColor kitHairline(const ThemeTokens &t) { return t.kitHairline; }
QColor kitSoftText(const ThemeTokens &t) { return t.kitSoftText; }
QColor kitChevronColor(const ThemeTokens &t) { return t.kitChevron; }

QPair<QColor, QColor> kitPlateFill(const QColor &color) {
    float h = 0, s = 0, l = 0, a = 0;
    color.toHsl().getHslF(&h, &s, &l, &a);
    // A grey has no hue and reports -1, so 0 stands in; its saturation of 0 makes the choice
    // invisible. Saturation 1 and lightness 0.5 become 0.78 and 0.44.
    const QColor base =
        QColor::fromHslF(h < 0 ? 0 : h, std::clamp(s * 0.78f, 0.0f, 1.0f), std::clamp(l * 0.88f, 0.0f, 1.0f), a)
            .toRgb();
    QColor highlight = fixed::kPlateHighlight;
    highlight.setAlpha(base.alpha());
    return {lerpColor(base, highlight, 0.07), base};
}

void kitRunTowards(QVariantAnimation &anim, bool forward, const TokenSource &tokens) {
    anim.setDirection(forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (tokens.motionReduced()) {
        anim.stop();
        anim.setCurrentTime(forward ? anim.duration() : 0);
        return;
    }
    // A running animation has just been turned round and carries on from where it is.
    if (anim.state() != QAbstractAnimation::Running) anim.start();
}

bool kitIsPhoneWidth(double width) { return width < kit::kPhoneWidth; }
bool kitIsPhone(const QWidget *view) { return view && kitIsPhoneWidth(view->width()); }
