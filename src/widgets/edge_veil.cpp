/*
 * Lays a gradient strip along one edge of the parent and keeps it there. An event filter on the
 * parent and setBandHeight both lead to _place, which sets the geometry and raises the strip above
 * its siblings. paintEvent rebuilds the cached image only if size, pixel ratio or theme no longer
 * match, and otherwise just draws it.
 */
#include "widgets/edge_veil.h"

#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

EdgeBlur::EdgeBlur(TokenSource &tokens, bool top, double height, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _top(top),
      _height(height) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    watchTokens(this, _tokens);
    // A child gets no event of its own when its parent is resized, so the parent is watched.
    if (parent) parent->installEventFilter(this);
    _place();
}

QColor EdgeBlur::edgeColor(bool dark) { return dark ? fixed::kEdgeVeilDark : fixed::kEdgeVeilLight; }

bool EdgeBlur::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) _place();
    return QWidget::eventFilter(watched, event);
}

void EdgeBlur::setBandHeight(double height) {
    if (height == _height) return;
    _height = height;
    _place();
}

void EdgeBlur::_place() {
    const QWidget *stack = parentWidget();
    if (!stack) return;
    // A fractional height is rounded up, 20.3 to 21, and a negative one gives an empty strip that
    // paintEvent skips.
    const int h = int(std::ceil(std::max(0.0, _height)));
    setGeometry(0, _top ? 0 : stack->height() - h, stack->width(), h);
    raise();
}

void EdgeBlur::paintEvent(QPaintEvent *) {
    const bool dark = _tokens.tokens()->isDark();
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty()) return;
    if (_band.size() != pixels || _band.devicePixelRatio() != dpr || _bandDark != dark) {
        _band = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _band.setDevicePixelRatio(dpr);
        _band.fill(Qt::transparent);
        _bandDark = dark;
        ++_rasters;
        const QColor c = edgeColor(dark);
        // Keeps the same RGB at zero alpha, so only the opacity changes across the band.
        QColor clear = c;
        clear.setAlpha(0);
        QPainter band(&_band);
        QLinearGradient g(0, _top ? 0 : height(), 0, _top ? height() : 0);
        g.setColorAt(0, c);
        g.setColorAt(1, clear);
        band.fillRect(rect(), g);
    }
    QPainter(this).drawImage(QPoint(), _band);
}
