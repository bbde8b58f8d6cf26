#include "widgets/kit_style.h"

#include "theme/linear_gradient.h"
#include "theme/theme_tokens.h"

#include <QWidget>

namespace {

QColor white(double alpha) {
    QColor c(255, 255, 255);
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

QColor kitSurface(const ThemeTokens &t) { return t.isDark() ? white(0.07) : t.cardBg; }
QColor kitHairline(const ThemeTokens &t) { return t.isDark() ? white(0.09) : t.border; }
QColor kitSoftText(const ThemeTokens &t) { return t.isDark() ? white(0.5) : t.dim; }
QColor kitChevronColor(const ThemeTokens &t) { return t.isDark() ? white(0.3) : QColor(0, 0, 0, 77); }

QPair<QColor, QColor> kitPlateFill(const QColor &color) {
    float h = 0, s = 0, l = 0, a = 0;
    color.toHsl().getHslF(&h, &s, &l, &a);
    const QColor base = QColor::fromHslF(h < 0 ? 0 : h, std::clamp(s * 0.78f, 0.0f, 1.0f),
                                         std::clamp(l * 0.88f, 0.0f, 1.0f), a)
                            .toRgb();
    return {lerpColor(base, QColor(255, 255, 255, base.alpha()), 0.07), base};
}

bool kitIsPhoneWidth(double width) { return width < kit::kPhoneWidth; }
bool kitIsPhone(const QWidget *view) { return view && kitIsPhoneWidth(view->width()); }
