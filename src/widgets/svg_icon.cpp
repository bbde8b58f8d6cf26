/*
 * Turns SVG path data into an icon on screen in two cached steps. The arguments are first written
 * out as a one-path SVG document, which is then rendered to a pixmap of a given number of device
 * pixels. The widget keeps the document built by setArgs() and paints from it, while the static
 * paint() looks documents up by their arguments; both end in pictureOf(), which goes through
 * QPixmapCache. Blits are sized from the pixmap's own pixels, so one image pixel covers one device
 * pixel when the painter adds no scale.
 */
#include "widgets/svg_icon.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>

#include <cmath>

namespace {

// Channels are padded to two digits, since a short one would shift those after it: 7 gives "07".
QString hexColor(const QColor &c) {
    auto channel = [](int v) { return QStringLiteral("%1").arg(std::clamp(v, 0, 255), 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + channel(c.red()) + channel(c.green()) + channel(c.blue());
}

// A real written as a decimal: shortest round-trip digits, "1.0" rather than "1".
QString decimal(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

}  // namespace

// Only one of fill and stroke is painted; the other gets "none" and opacity 1. The colour's alpha
// goes into the painted one's opacity, so alpha 51 gives 0.2. `size` has no part in the text, and
// `path` and `viewBox` go in as they are, so they must not contain quotes or markup.
QString svgIconDocument(const SvgIconArgs &a) {
    const QString color = hexColor(a.color);
    const QString alpha = decimal(a.color.alpha() / 255.0);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"") + a.viewBox +
           QStringLiteral("\" fill=\"") + (a.fill ? color : QStringLiteral("none")) +
           QStringLiteral("\" fill-opacity=\"") + (a.fill ? alpha : QStringLiteral("1")) +
           QStringLiteral("\" stroke=\"") + (a.fill ? QStringLiteral("none") : color) +
           QStringLiteral("\" stroke-opacity=\"") + (a.fill ? QStringLiteral("1") : alpha) +
           QStringLiteral("\" stroke-width=\"") + decimal(a.strokeWidth) +
           QStringLiteral("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"") + a.path +
           QStringLiteral("\"/></svg>");
}

SvgIcon::SvgIcon(SvgIconArgs args, QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setArgs(std::move(args));
}

void SvgIcon::setArgs(SvgIconArgs args) {
    // Compared before the move below overwrites `_args`. Only `size` feeds sizeHint(), so other
    // changes just repaint.
    const bool resized = args.size != _args.size;
    _args = std::move(args);
    _document = svgIconDocument(_args);
    if (resized) updateGeometry();
    update();
}

QSize SvgIcon::sizeHint() const {
    const int side = int(std::ceil(_args.size));
    return {side, side};
}

size_t qHash(const SvgIconArgs &a, size_t seed) {
    // Equal arguments must hash alike for the lookup in paint(), so each value hashed here is also
    // one that operator== compares.
    return qHashMulti(seed, a.path, a.size, quint64(a.color.rgba64()), a.strokeWidth, a.fill, a.viewBox);
}

void SvgIcon::paintStroked(QPainter &painter, const QRectF &target, const QString &path, const QColor &color,
                           double strokeWidth) {
    SvgIconArgs args;
    args.path = path;
    args.size = target.width();
    args.color = color;
    args.strokeWidth = strokeWidth;
    paint(painter, target, args);
}

void SvgIcon::paint(QPainter &painter, const QRectF &target, const SvgIconArgs &args) {
    // Views paint the same few icons on every open and repaint: the document of each set of
    // arguments is written once. Kept on the UI thread only; other threads write their own.
    if (const QCoreApplication *app = QCoreApplication::instance(); !app || QThread::currentThread() != app->thread()) {
        paintDocument(painter, target, svgIconDocument(args));
        return;
    }
    static QHash<SvgIconArgs, QString> documents;
    auto it = documents.constFind(args);
    if (it == documents.constEnd()) {
        // Bounds the table: a new set of arguments arriving at 512 entries empties it first, and
        // the dropped documents are written again when next asked for.
        if (documents.size() >= 512) documents.clear();
        it = documents.insert(args, svgIconDocument(args));
    }
    paintDocument(painter, target, *it);
}

void SvgIcon::paintDocument(QPainter &painter, const QRectF &target, const QString &document) {
    if (target.isEmpty()) return;
    paintPicture(painter, target, pictureOf(document, pixelsFor(painter, target)));
}

QSize SvgIcon::pixelsFor(const QPainter &painter, const QRectF &target) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional size keeps its last partial pixel: 17 at ratio 1.5 is 25.5,
    // hence 26 pixels.
    return QSize(int(std::ceil(target.width() * dpr)), int(std::ceil(target.height() * dpr)));
}

QPixmap SvgIcon::picture(const QString &document, QSizeF size, qreal pixelRatio) {
    const QSize pixels(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
    QPixmap pixmap = pictureOf(document, pixels);
    // The cache key holds pixels but no ratio, so the ratio is set on this copy and the cached
    // pixmap stays as it was.
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

void SvgIcon::drawPicture(QPainter &painter, QPointF at, const QPixmap &picture) {
    painter.drawPixmap(QRectF(at, QSizeF(picture.size()) / picture.devicePixelRatio()), picture,
                       QRectF(picture.rect()));
}

QPixmap SvgIcon::pictureOf(const QString &document, QSize pixels) {
    const QString key = QStringLiteral("hadrel.svg:%1x%2:").arg(pixels.width()).arg(pixels.height()) + document;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(document.toUtf8());
        {
            // The inner block ends the painter before the image is moved into the pixmap.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        pixmap = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void SvgIcon::paintPicture(QPainter &painter, const QRectF &target, QPixmap picture) {
    if (target.isEmpty() || picture.isNull()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    picture.setDevicePixelRatio(dpr);
    // The 26 pixels of a 17-wide target at ratio 1.5 are laid over 17.33 units rather than
    // squeezed into 17, which would resample and blur them.
    painter.drawPixmap(QRectF(target.topLeft(), QSizeF(picture.size()) / dpr), picture, QRectF(picture.rect()));
}

void SvgIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF square((width() - _args.size) / 2, (height() - _args.size) / 2, _args.size, _args.size);
    paintDocument(p, square, _document);
}
