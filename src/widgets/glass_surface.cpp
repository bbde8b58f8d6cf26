#include "widgets/glass_surface.h"

#include "widgets/blur.h"
#include "widgets/child_slot.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

void strokeBorder(QPainter &p, const QRectF &box, double radius, const QColor &color) {
    const double half = GlassPanel::kBorderWidth / 2;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, GlassPanel::kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                      std::max(0.0, radius - half));
}

// The border of a panel with borderOnTop: a transparent layer over the content that takes no
// input and paints only the outline.
class TopBorder : public QWidget {
public:
    explicit TopBorder(GlassPanel *panel)
        : QWidget(panel),
          _panel(panel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        strokeBorder(p, QRectF(rect()), _panel->args().radius, _panel->args().borderColor);
    }

private:
    GlassPanel *_panel;
};

}  // namespace

GlassPanel::GlassPanel(GlassPanelArgs args, QWidget *child, QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setArgs(std::move(args));
    setChild(child);
}

void GlassPanel::setArgs(GlassPanelArgs args) {
    _args = std::move(args);
    if (_args.borderOnTop && !_topBorder) {
        _topBorder = new TopBorder(this);
        _topBorder->show();
    } else if (!_args.borderOnTop && _topBorder) {
        delete _topBorder;
        _topBorder = nullptr;
    }
    const QMarginsF m = _shadowMargins();
    if (_args.width) setFixedWidth(int(std::ceil(*_args.width + m.left() + m.right())));
    if (_args.height) setFixedHeight(int(std::ceil(*_args.height + m.top() + m.bottom())));
    _layout();
    updateGeometry();
    update();
}

void GlassPanel::setChild(QWidget *child) {
    if (!widgets::replaceChild(this, _child, child)) return;
    _layout();
    updateGeometry();
}

namespace {

QMarginsF shadowMargins(const GlassPanelArgs &args) {
    QMarginsF m;
    for (const BoxShadow &s : args.shadows) {
        const QMarginsF e = shadowExtent(s);
        m = QMarginsF(std::max(m.left(), e.left()), std::max(m.top(), e.top()), std::max(m.right(), e.right()),
                      std::max(m.bottom(), e.bottom()));
    }
    return m;
}

}  // namespace

QMarginsF GlassPanel::_shadowMargins() const { return shadowMargins(_args); }

QRectF GlassPanel::panelRect() const { return QRectF(rect()).marginsRemoved(_shadowMargins()); }

QRectF GlassPanel::contentRect() const {
    // With the border on top the padding grows by the border's width, so the content sits where
    // it would sit with the border underneath.
    const QMarginsF padding = _args.padding.value_or(QMarginsF());
    return panelRect().marginsRemoved(padding).adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
}

void GlassPanel::_layout() {
    if (_child) _child->setGeometry(contentRect().toRect());
    if (_topBorder) {
        _topBorder->setGeometry(panelRect().toRect());
        _topBorder->raise();
    }
}

QSize GlassPanel::sizeHint() const {
    const QMarginsF m = _shadowMargins();
    const QMarginsF padding = _args.padding.value_or(QMarginsF());
    const QSize content = _child ? _child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const double w = _args.width.value_or(content.width() + padding.left() + padding.right() + 2 * kBorderWidth);
    const double h = _args.height.value_or(content.height() + padding.top() + padding.bottom() + 2 * kBorderWidth);
    return {int(std::ceil(w + m.left() + m.right())), int(std::ceil(h + m.top() + m.bottom()))};
}

void GlassPanel::resizeEvent(QResizeEvent *) { _layout(); }

namespace {

bool paintLargeFromBands(QPainter &p, const QRectF &box, double r, const GlassPanelArgs &args) {
    constexpr double kBorderWidth = GlassPanel::kBorderWidth;
    // The top and bottom rows of a rounded panel, as deep as its corners, are the same for every
    // height: they are drawn once (fill and border, antialiased) and kept, and the straight middle
    // is a plain fill with the border's two straight sides. Only where whole device pixels bound
    // every part; elsewhere the caller draws the shapes.
    // The scale is the painter's: the device's pixel ratio when painting to the screen, and
    // whatever a render into an image of another ratio sets up.
    const QTransform &device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), device.m22())) return false;
    const qreal dpr = device.m11();
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const double band = std::ceil(r * dpr) / dpr;
    const QPointF at = device.map(box.topLeft());
    if (r != args.radius || !whole(at.x()) || !whole(at.y()) || !whole(box.width() * dpr) ||
        !whole(box.height() * dpr) || box.height() < 2 * band + 1)
        return false;
    const bool border = !args.borderOnTop;
    struct BandsKey {
        double width, radius, band;
        QRgb fill, border;
        bool stroked;
        qreal dpr;
        bool operator==(const BandsKey &) const = default;
    };
    const BandsKey key{box.width(), args.radius, band, args.color.rgba(), args.borderColor.rgba(), border, dpr};
    static QList<std::pair<BandsKey, QPixmap>> kept;  // a few panel kinds per theme
    const QPixmap *bands = nullptr;
    for (const auto &[k, picture] : kept)
        if (k == key) bands = &picture;
    if (!bands) {
        if (kept.size() >= 16) kept.removeFirst();
        QPixmap picture(QSize(int(std::round(box.width() * dpr)), int(std::round(2 * band * dpr))));
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            QPainter q(&picture);
            q.setRenderHint(QPainter::Antialiasing);
            const QRectF small(0, 0, box.width(), 2 * band);
            QPainterPath shape;
            shape.addRoundedRect(small, args.radius, args.radius);
            q.fillPath(shape, args.color);
            if (border) strokeBorder(q, small, args.radius, args.borderColor);
        }
        kept.append({key, std::move(picture)});
        bands = &kept.last().second;
    }
    const QRectF top(0, 0, box.width(), band), bottom(0, band, box.width(), band);
    p.drawPixmap(QRectF(box.topLeft(), top.size()), *bands, QRectF(top.topLeft() * dpr, top.size() * dpr));
    p.drawPixmap(QRectF(QPointF(box.left(), box.bottom() - band), bottom.size()), *bands,
                 QRectF(bottom.topLeft() * dpr, bottom.size() * dpr));
    const QRectF middle(box.left(), box.top() + band, box.width(), box.height() - 2 * band);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(middle, args.color);
    if (border && whole(kBorderWidth * dpr)) {
        // The straight sides cover whole device pixels: two plain fills, where stroking the same
        // lines antialiased costs more than everything else the panel draws.
        p.fillRect(QRectF(middle.left(), middle.top(), kBorderWidth, middle.height()), args.borderColor);
        p.fillRect(QRectF(middle.right() - kBorderWidth, middle.top(), kBorderWidth, middle.height()),
                   args.borderColor);
        p.setRenderHint(QPainter::Antialiasing);
    } else if (border) {
        const double half = kBorderWidth / 2;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(args.borderColor, kBorderWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(middle.left() + half, middle.top()), QPointF(middle.left() + half, middle.bottom()));
        p.drawLine(QPointF(middle.right() - half, middle.top()), QPointF(middle.right() - half, middle.bottom()));
    }
    return true;
}

}  // namespace

void GlassPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, QRectF(rect()), _args);
}

void GlassPanel::paint(QPainter &p, const QRectF &widgetRect, const GlassPanelArgs &args) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = widgetRect.marginsRemoved(shadowMargins(args));
    for (const BoxShadow &s : args.shadows) paintBoxShadow(p, box, args.radius, s);
    const double r = std::min(args.radius, std::min(box.width(), box.height()) / 2);
    const bool large = box.height() > 4 * r && box.width() * box.height() > 100'000;
    const bool fromBands = large && paintLargeFromBands(p, box, r, args);
    if (fromBands) {
        // Done: the corner bands from their kept picture, the rest plain fills.
    } else if (box.height() > 4 * r && box.width() * box.height() > 100'000) {
        // A large panel: only the two bands that hold the corners go through the antialiased
        // path; the straight middle is a plain rectangle, many times cheaper to fill.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box.left(), box.top(), box.width(), 2 * r), r, r);
        p.save();
        p.setClipRect(QRectF(box.left(), box.top(), box.width(), r));
        p.fillPath(shape, args.color);
        p.setClipRect(QRectF(box.left(), box.bottom() - r, box.width(), r));
        p.fillPath(shape.translated(0, box.height() - 2 * r), args.color);
        p.restore();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(box.left(), box.top() + r, box.width(), box.height() - 2 * r), args.color);
        p.setRenderHint(QPainter::Antialiasing);
    } else {
        QPainterPath shape;
        shape.addRoundedRect(box, args.radius, args.radius);
        p.fillPath(shape, args.color);
    }
    if (!args.borderOnTop && !fromBands) strokeBorder(p, box, args.radius, args.borderColor);
}
