#pragma once
// SvgIcon: every icon of the system, drawn from a bare SVG path string wrapped into a one-path
// SVG document. Rendered pictures are cached by document, pixel size and pixel ratio.

#include "theme/fixed_tokens.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

struct SvgIconArgs {
    QString path;      // SVG path data
    double size = 24;  // drawn in a size x size square
    QColor color = fixed::kOnColor;
    double strokeWidth = 2;
    bool fill = false;  // filled shape instead of outline
    QString viewBox = QStringLiteral("0 0 24 24");

    bool operator==(const SvgIconArgs &) const = default;
};

size_t qHash(const SvgIconArgs &args, size_t seed = 0);

/// The SVG document of an icon: colours as "#" and six lower-case hex digits, the alpha in the
/// fill or stroke opacity, reals in their shortest decimal form with at least one fraction digit.
QString svgIconDocument(const SvgIconArgs &args);

class SvgIcon : public QWidget {
public:
    explicit SvgIcon(SvgIconArgs args, QWidget *parent = nullptr);

    void setArgs(SvgIconArgs args);
    const SvgIconArgs &args() const { return _args; }

    /// Draws the icon into `target` (a square is expected); cached, so cheap to repeat.
    static void paint(QPainter &painter, const QRectF &target, const SvgIconArgs &args);
    /// paint() of a stroked `path` in `color`, as wide as `target`.
    static void paintStroked(QPainter &painter, const QRectF &target, const QString &path, const QColor &color,
                             double strokeWidth);
    /// paint() with an already built document (see svgIconDocument).
    static void paintDocument(QPainter &painter, const QRectF &target, const QString &document);
    /// The picture paintDocument() draws for a target of `size` on a device of `pixelRatio`,
    /// for a painter that draws the same icon often and keeps it.
    static QPixmap picture(const QString &document, QSizeF size, qreal pixelRatio);
    /// Draws a picture() with its top-left corner at `at`, as paintDocument() draws it.
    static void drawPicture(QPainter &painter, QPointF at, const QPixmap &picture);
    /// The device pixels a picture for `target` has on `painter`'s device.
    static QSize pixelsFor(const QPainter &painter, const QRectF &target);
    /// The document's picture at that many device pixels (from the cache when drawn before);
    /// drawn by paintPicture exactly as paintDocument draws it. For callers that keep it.
    static QPixmap pictureOf(const QString &document, QSize pixels);
    static void paintPicture(QPainter &painter, const QRectF &target, QPixmap picture);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SvgIconArgs _args;
    QString _document;
};
