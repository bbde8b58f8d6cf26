#include "widgets/glass_surface.h"

#include "widgets/blur.h"
#include "widgets/child_slot.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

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

// What a kept panel picture was drawn from. A window has a few kinds of panels per theme, so a
// short list searched in order is enough.
struct KeptPanelKey {
    QSizeF size;
    double radius, band;
    QRgb fill, border;
    bool stroked;
    qreal dpr;
    bool operator==(const KeptPanelKey &) const = default;
};

QList<std::pair<KeptPanelKey, QPixmap>> &keptPanelPictures() {
    static QList<std::pair<KeptPanelKey, QPixmap>> kept;
    return kept;
}

const QPixmap *findKeptPanelPicture(const KeptPanelKey &key) {
    for (const auto &[k, picture] : keptPanelPictures())
        if (k == key) return &picture;
    return nullptr;
}

// The picture of `key`: a rounded box of `size` filled and, when stroked, outlined, antialiased,
// drawn on first use and kept.
const QPixmap &keptPanelPicture(const KeptPanelKey &key) {
    if (const QPixmap *found = findKeptPanelPicture(key)) return *found;
    auto &kept = keptPanelPictures();
    if (kept.size() >= 24) kept.removeFirst();
    QPixmap picture((key.size * key.dpr).toSize());
    picture.setDevicePixelRatio(key.dpr);
    picture.fill(Qt::transparent);
    {
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), key.size);
        QPainterPath shape;
        shape.addRoundedRect(box, key.radius, key.radius);
        q.fillPath(shape, QColor::fromRgba(key.fill));
        if (key.stroked) strokeBorder(q, box, key.radius, QColor::fromRgba(key.border));
    }
    kept.append({key, std::move(picture)});
    return kept.last().second;
}

bool wholePixels(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

namespace {

// A corner bands picture as its four corner squares and, between them, rows of one opaque colour
// each (the border's line, then the fill): drawing those puts down the picture's pixels and reads
// a few kilobytes instead of the picture's whole width. Not valid where a row between the corners
// is not one opaque colour.
struct BandParts {
    bool valid = false;
    int corner = 0;     // device pixels across each corner square
    QImage corners[4];  // top left, top right, bottom left, bottom right
    struct Run {
        int from, to;  // device rows from the band's top, `to` excluded
        QRgb colour;
    };
    QList<Run> runs[2];  // the top band's, the bottom band's

    void paint(QPainter &p, const QRectF &box, double band, qreal dpr) const {
        const double side = corner / dpr;
        for (int h = 0; h < 2; ++h) {
            const double top = h == 0 ? box.top() : box.bottom() - band;
            p.drawImage(QPointF(box.left(), top), corners[2 * h]);
            p.drawImage(QPointF(box.right() - side, top), corners[2 * h + 1]);
            const bool smooth = p.testRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const Run &run : runs[h])
                p.fillRect(
                    QRectF(box.left() + side, top + run.from / dpr, box.width() - 2 * side, (run.to - run.from) / dpr),
                    QColor::fromRgba(run.colour));
            p.setRenderHint(QPainter::Antialiasing, smooth);
        }
    }
};

BandParts splitBands(const QPixmap &bands) {
    BandParts parts;
    const QImage image = bands.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), band = image.height() / 2;
    parts.corner = band;
    if (band <= 0 || image.height() != 2 * band || w <= 2 * band) return parts;
    for (int h = 0; h < 2; ++h) {
        for (int y = 0; y < band; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(h * band + y));
            const QRgb colour = line[band];
            if (qAlpha(colour) != 255) return parts;
            for (int x = band; x < w - band; ++x)
                if (line[x] != colour) return parts;
            if (!parts.runs[h].isEmpty() && parts.runs[h].last().colour == colour) parts.runs[h].last().to = y + 1;
            else parts.runs[h].append({y, y + 1, colour});
        }
        parts.corners[2 * h] = image.copy(0, h * band, band, band);
        parts.corners[2 * h + 1] = image.copy(w - band, h * band, band, band);
    }
    for (QImage &corner : parts.corners) corner.setDevicePixelRatio(bands.devicePixelRatio());
    parts.valid = true;
    return parts;
}

// The parts of a kept bands picture, found by the picture's cache key (never given to another).
const BandParts *keptBandParts(const QPixmap &bands) {
    static QList<std::pair<qint64, BandParts>> kept;
    const qint64 key = bands.cacheKey();
    for (const auto &[k, parts] : std::as_const(kept))
        if (k == key) return &parts;
    if (kept.size() >= 24) kept.removeFirst();
    kept.append({key, splitBands(bands)});
    return &kept.last().second;
}

bool paintLargeFromBands(QPainter &p, const QRectF &box, double r, const GlassPanelArgs &args,
                         const QList<QRect> &covered) {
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
    const double band = std::ceil(r * dpr) / dpr;
    const QPointF at = device.map(box.topLeft());
    if (r != args.radius || !wholePixels(at.x()) || !wholePixels(at.y()) || !wholePixels(box.width() * dpr) ||
        !wholePixels(box.height() * dpr) || box.height() < 2 * band + 1)
        return false;
    const bool border = !args.borderOnTop;
    const QPixmap &bands = keptPanelPicture(KeptPanelKey{QSizeF(box.width(), 2 * band), args.radius, band,
                                                         args.color.rgba(), args.borderColor.rgba(), border, dpr});
    const BandParts *parts = p.opacity() == 1.0 ? keptBandParts(bands) : nullptr;
    if (parts && parts->valid) {
        parts->paint(p, box, band, dpr);
    } else {
        const QRectF top(0, 0, box.width(), band), bottom(0, band, box.width(), band);
        p.drawPixmap(QRectF(box.topLeft(), top.size()), bands, QRectF(top.topLeft() * dpr, top.size() * dpr));
        p.drawPixmap(QRectF(QPointF(box.left(), box.bottom() - band), bottom.size()), bands,
                     QRectF(bottom.topLeft() * dpr, bottom.size() * dpr));
    }
    const QRectF middle(box.left(), box.top() + band, box.width(), box.height() - 2 * band);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect whole = middle.toRect();
    // Whole logical pixels are whole device pixels only at a whole pixel ratio.
    if (covered.isEmpty() || !args.color.isValid() || args.color.alpha() != 255 || QRectF(whole) != middle ||
        dpr != std::round(dpr)) {
        p.fillRect(middle, args.color);
    } else {
        // What opaque pixels cover right after needs no fill first: where a header lies across
        // the panel, filling under it costs as much as the header's own picture.
        QRegion rest(whole);
        for (const QRect &c : covered) rest -= c;
        for (const QRect &part : rest) p.fillRect(part, args.color);
    }
    if (border && wholePixels(kBorderWidth * dpr)) {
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

// A small panel (a menu, a pill, a card) is drawn whole once, fill and border, and kept: a menu
// that opens again paints it as one blit instead of filling and stroking its outline. Only on
// whole device pixels, where the blit puts every pixel where drawing would. A panel whose size
// changes frame by frame would only fill the list with pictures drawn once: a size is kept when
// some panel paints it a second time (`paintedSize`, the widget's last size painted from
// outlines; without one only a picture already kept is used).
bool paintSmallFromPicture(QPainter &p, const QRectF &box, const GlassPanelArgs &args, QSizeF *paintedSize) {
    const QTransform &device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), device.m22())) return false;
    const qreal dpr = device.m11();
    const QPointF at = device.map(box.topLeft());
    if (!wholePixels(at.x()) || !wholePixels(at.y()) || !wholePixels(box.width() * dpr) ||
        !wholePixels(box.height() * dpr) || box.isEmpty())
        return false;
    const KeptPanelKey key{box.size(),        args.radius, 0, args.color.rgba(), args.borderColor.rgba(),
                           !args.borderOnTop, dpr};
    const QPixmap *picture = findKeptPanelPicture(key);
    const bool again = paintedSize && *paintedSize == box.size();
    if (paintedSize) *paintedSize = box.size();
    if (!picture && !again) return false;
    p.drawPixmap(box.topLeft(), picture ? *picture : keptPanelPicture(key));
    return true;
}

}  // namespace

void GlassPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, QRectF(rect()), _args, &_paintedSize);
}

void GlassPanel::paint(QPainter &p, const QRectF &widgetRect, const GlassPanelArgs &args, QSizeF *paintedSize,
                       const QList<QRect> &covered) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = widgetRect.marginsRemoved(shadowMargins(args));
    for (const BoxShadow &s : args.shadows) paintBoxShadow(p, box, args.radius, s);
    const double r = std::min(args.radius, std::min(box.width(), box.height()) / 2);
    const bool large = box.height() > 4 * r && box.width() * box.height() > 100'000;
    // An opaque panel taller than its two corner bands draws them from their kept picture and
    // fills the straight middle, whatever its size: filling is far cheaper than blending a
    // picture of the whole panel, and both give the pixels drawing would.
    const bool banded = large || (box.height() > 4 * r && args.color.isValid() && args.color.alpha() == 255);
    const bool fromBands = banded && paintLargeFromBands(p, box, r, args, covered);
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
    } else if (!large && paintSmallFromPicture(p, box, args, paintedSize)) {
        return;  // fill and border from the kept picture
    } else {
        QPainterPath shape;
        shape.addRoundedRect(box, args.radius, args.radius);
        p.fillPath(shape, args.color);
    }
    if (!args.borderOnTop && !fromBands) strokeBorder(p, box, args.radius, args.borderColor);
}
