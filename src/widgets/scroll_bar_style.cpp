#include "widgets/scroll_bar_style.h"

#include "theme/watch_tokens.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>

namespace {

// The thumb's shape in its colour at full opacity, kept per size, colour and pixel ratio. Qt's
// raster engine hands a translucent fill taller than about a hundred lines to its thread pool,
// which costs a tall, four-pixel-wide thumb some 150 µs a frame; an opaque shape drawn once and
// then blitted at the colour's opacity costs a few.
constexpr int kThumbBandPx = 48;

struct ThumbImageKey {
    QSize size;
    double radius;
    QRgb colour;
    qreal dpr;
    bool operator==(const ThumbImageKey &) const = default;
};

size_t qHash(const ThumbImageKey &k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.size.width(), k.size.height(), k.radius, k.colour, k.dpr);
}

const QImage &thumbImage(QSize size, double radius, QRgb opaque, qreal dpr) {
    static QHash<ThumbImageKey, QImage> images;
    const ThumbImageKey key{size, radius, opaque, dpr};
    if (const auto it = images.constFind(key); it != images.constEnd()) return *it;
    if (images.size() >= 32) images.clear();  // thumbs change size with their lists; keep a few
    QImage image(QSize(qMax(1, qRound(size.width() * dpr)), qMax(1, qRound(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(opaque));
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.end();
    return *images.insert(key, std::move(image));
}

// The thumb along the groove: its length follows the page's share of the whole range, its
// place the value.
QRect thumbRect(const QStyleOptionSlider &bar) {
    const QRect groove = bar.rect;
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    if (range <= 0 || length <= 0) return {};
    const qint64 whole = range + bar.pageStep;
    int thumb = whole > 0 ? int(qint64(length) * bar.pageStep / whole) : length;
    thumb = std::clamp(thumb, std::min(scrollbar::kMinThumbPx, length), length);
    const int offset =
        QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - thumb, bar.upsideDown);
    return horizontal ? QRect(groove.left() + offset, groove.top(), thumb, groove.height())
                      : QRect(groove.left(), groove.top() + offset, groove.width(), thumb);
}

}  // namespace

ScrollBarStyle::ScrollBarStyle() = default;

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_ScrollBarExtent: return scrollbar::kThicknessPx;
    case PM_ScrollBarSliderMin: return scrollbar::kMinThumbPx;
    case PM_ScrollView_ScrollBarSpacing: return 0;
    case PM_ScrollView_ScrollBarOverlap: return 0;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int ScrollBarStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                              QStyleHintReturn *returnData) const {
    switch (hint) {
    // A press beside the thumb pages, as everywhere else; the bar stays shown (no fading
    // transient bars: they would need a timer per area).
    case SH_ScrollBar_Transient: return 0;
    case SH_ScrollBar_ContextMenu: return 0;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize ScrollBarStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const {
    if (type == CT_ScrollBar) return size;
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                     const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect thumb = thumbRect(*bar);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect r = bar->rect;
    switch (sub) {
    case SC_ScrollBarGroove: return r;
    case SC_ScrollBarSlider: return thumb;
    case SC_ScrollBarSubPage:
        if (thumb.isNull()) return {};
        return horizontal ? QRect(r.left(), r.top(), thumb.left() - r.left(), r.height())
                          : QRect(r.left(), r.top(), r.width(), thumb.top() - r.top());
    case SC_ScrollBarAddPage:
        if (thumb.isNull()) return {};
        return horizontal ? QRect(thumb.right() + 1, r.top(), r.right() - thumb.right(), r.height())
                          : QRect(r.left(), thumb.bottom() + 1, r.width(), r.bottom() - thumb.bottom());
    default: return {};  // no arrow buttons, no first/last buttons
    }
}

QStyle::SubControl ScrollBarStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                                         const QPoint &pos, const QWidget *widget) const {
    if (control != CC_ScrollBar || !qstyleoption_cast<const QStyleOptionSlider *>(option))
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
    }
    return option->rect.contains(pos) ? SC_ScrollBarGroove : SC_None;
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                        const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // No track: only the thumb is drawn, over whatever lies under the bar.
    const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (thumb.isEmpty()) return;
    const bool active =
        (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_Sunken | State_MouseOver));
    const double across = bar->orientation == Qt::Horizontal ? thumb.height() : thumb.width();
    const double radius = std::min(scrollbar::kRadiusPx, across / 2);
    const QColor colour = thumbColor(widget, bar->palette, active);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setOpacity(painter->opacity() * colour.alphaF());
    const QImage &image = thumbImage(thumb.size(), radius, colour.rgb(), dpr);
    // In bands, so that no single blend spans enough lines to be split over threads.
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int along = horizontal ? thumb.width() : thumb.height();
    for (int at = 0; at < along; at += kThumbBandPx) {
        const int band = std::min(kThumbBandPx, along - at);
        const QRectF target = horizontal ? QRectF(thumb.left() + at, thumb.top(), band, thumb.height())
                                         : QRectF(thumb.left(), thumb.top() + at, thumb.width(), band);
        const QRectF source = horizontal ? QRectF(at * dpr, 0, band * dpr, image.height())
                                         : QRectF(0, at * dpr, image.width(), band * dpr);
        painter->drawImage(target, image, source);
    }
    painter->restore();
}

void ScrollBarStyle::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    // The thumb darkens under the pointer: the bar needs hover events for that.
    if (qobject_cast<QScrollBar *>(widget)) widget->setAttribute(Qt::WA_Hover);
}

const TokenSource *ScrollBarStyle::tokensFor(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *source = w->findChild<TokenSource *>(QString(), Qt::FindDirectChildrenOnly)) return source;
    }
    return nullptr;
}

QColor ScrollBarStyle::thumbColor(const QWidget *widget, const QPalette &palette, bool active) {
    QColor color;
    if (const TokenSource *source = tokensFor(widget)) {
        const std::shared_ptr<const ThemeTokens> tokens = source->tokens();
        color = active ? tokens->dim : tokens->faint;
    } else {
        color = palette.color(QPalette::WindowText);
    }
    if (!active) color.setAlphaF(float(color.alphaF() * scrollbar::kIdleAlpha));
    return color;
}

void installScrollBarStyle() {
    if (qobject_cast<ScrollBarStyle *>(QApplication::style())) return;
    // The application takes the style; the proxy owns its base.
    QApplication::setStyle(new ScrollBarStyle);
}
