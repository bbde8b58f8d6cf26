#include "widgets/static_text_picture.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

// The rows and columns of `image` holding any ink.
QRect inkBox(const QImage &image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!line[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

StaticTextPicture::StaticTextPicture(QStaticText text, const QFont &font)
    : _text(std::move(text)),
      _font(font) {
    _text.prepare(QTransform(), _font);
}

void StaticTextPicture::draw(QPainter &painter, QPointF topLeft, const QColor &colour) {
    const QPaintDevice *device = painter.device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    const int dpr = int(std::lround(ratio));
    const QTransform &m = painter.deviceTransform();
    // The picture is blitted at a whole device pixel: only a whole pixel ratio with no other
    // scale keeps the glyphs' places and shapes those of a direct draw.
    const bool blit = dpr >= 1 && ratio == dpr && m.type() <= QTransform::TxScale && m.m11() == dpr && m.m22() == dpr &&
                      painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0;
    if (!blit) {
        const QFont font = painter.font();
        const QPen pen = painter.pen();
        painter.setFont(_font);
        painter.setPen(colour);
        painter.drawStaticText(topLeft, _text);
        painter.setFont(font);
        painter.setPen(pen);
        return;
    }
    // Where the pen falls on the device, split into the whole pixel and its fraction; the glyphs
    // are placed and shaped by the fraction, which the picture keeps.
    const QPointF at = m.map(topLeft);
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const QPoint phase(int(std::lround((at.x() - whole.x()) * 64)), int(std::lround((at.y() - whole.y()) * 64)));
    const int hints = int(painter.renderHints());
    if (_dpr != dpr || _colour != colour.rgba() || _phase != phase || _hints != hints) {
        ++_renders;
        _dpr = dpr;
        _colour = colour.rgba();
        _phase = phase;
        _hints = hints;
        // Room around the text's box for glyphs that reach past it.
        const int margin = int(std::ceil(QFontMetricsF(_font).height())) * dpr;
        const QSizeF box = _text.size() * dpr;
        QImage canvas(int(std::ceil(box.width())) + 2 * margin + 1, int(std::ceil(box.height())) + 2 * margin + 1,
                      QImage::Format_ARGB32_Premultiplied);
        canvas.fill(0);
        {
            QPainter p(&canvas);
            p.setRenderHints(painter.renderHints());
            p.scale(dpr, dpr);
            p.setFont(_font);
            p.setPen(colour);
            p.drawStaticText((QPointF(margin, margin) + QPointF(phase) / 64) / dpr, _text);
        }
        const QRect ink = inkBox(canvas);
        _picture = ink.isNull() ? QImage() : canvas.copy(ink);
        _picture.setDevicePixelRatio(dpr);
        _offset = ink.topLeft() - QPoint(margin, margin);
    }
    if (_picture.isNull()) return;
    // The picture's device pixels land on whole device pixels: a plain copy blended over the target.
    painter.drawImage(m.inverted().map(whole + QPointF(_offset)), _picture);
}
