#pragma once
// ScrollBarStyle: the application's style for every scroll bar: a thin rounded thumb and no
// track, no arrow buttons. Installed once per process by installScrollBarStyle (the module's
// entry point and the gallery call it); everything but scroll bars is left to the base style.

#include <QColor>
#include <QProxyStyle>

class QWidget;
class TokenSource;

namespace scrollbar {
inline constexpr int kThicknessPx = 4;
inline constexpr double kRadiusPx = 8;  // clamped to half the thickness when painted
inline constexpr int kMinThumbPx = 28;
inline constexpr double kIdleAlpha = 0.55;  // the thumb at rest, over `faint`
}  // namespace scrollbar

class ScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Wraps the application's default style.
    ScrollBarStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos,
                                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget *widget) override;

    /// The thumb's colour for a bar shown in `widget`: from the nearest TokenSource among the
    /// widget's ancestors' direct children (the window's state), `faint` at rest and `dim` while
    /// hovered or dragged; without one, the palette's window text at the same strengths.
    static QColor thumbColor(const QWidget *widget, const QPalette &palette, bool active);
    /// The TokenSource that a view inside `widget` reads, or nullptr.
    static const TokenSource *tokensFor(const QWidget *widget);
};

/// Makes ScrollBarStyle the application's style unless it already is. UI thread, after the
/// QApplication exists.
void installScrollBarStyle();
