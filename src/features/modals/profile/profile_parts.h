#pragma once
// Drawing pieces shared by the profile card's files: the card surface and hairline colours,
// the icon plates, one-line text, glyph paths, and Tap, the painted element that answers a
// press (tiles, rows, chips, buttons). Private to this folder.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QLabel>
#include <QWidget>

#include <functional>

class QPainter;
class ThemeTokens;

namespace profileparts {

// Line glyphs (24-unit boxes).
extern const char *const kIconPencil;
extern const char *const kIconCross;
extern const char *const kIconInfo;
extern const char *const kIconAt;
extern const char *const kIconQr;
extern const char *const kIconEye;
extern const char *const kIconForward;
extern const char *const kIconBin;
extern const char *const kIconTicked;
extern const char *const kIconBubble;
extern const char *const kIconPhone;
extern const char *const kIconVideo;
extern const char *const kIconTrade;
extern const char *const kIconFlag;
extern const char *const kIconBlock;
extern const char *const kIconUnlock;
extern const char *const kIconSearch;
extern const char *const kIconDoc;
extern const char *const kIconNote;
extern const char *const kIconMic;
extern const char *const kIconPlayCircle;
extern const char *const kIconMusic;

/// The information and safety cards' fill: white at 18/255 in the dark theme, the card colour
/// in the light one.
QColor profileSurface(const ThemeTokens &t);
/// Hairlines inside those cards: white at 23/255 in the dark theme, the border colour in the light.
QColor profileHairline(const ThemeTokens &t);
/// A 30 × 30 plate (radius 8) of the plate gradient of `colour`, holding a white 16 px line
/// icon (stroke 2) of `iconPath`, at `topLeft`.
void plateSvg(QPainter &p, QPointF topLeft, const QString &iconPath, const QColor &colour);
/// The same plate holding a white 18 px icon; the font icons are drawn as filled glyph paths.
void plateIcon(QPainter &p, QPointF topLeft, const QString &iconPath, const QColor &colour);
/// One line of text in `box`, cut with an ellipsis.
void drawLine(QPainter &p, const QRectF &box, const QString &text, double px, int weight, const QColor &colour,
              Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft);
/// A rounded rectangle in the painter's pen and brush (an ellipse where `radius` < 0), drawn
/// from a picture kept per shape, colours and place within the pixel: the card's chips, pills and
/// round buttons look the same on every open, and drawing them again costs a copy.
void drawBox(QPainter &p, const QRectF &box, double radius);
/// The natural width of one line of `text` at `px` and `weight`, measured once per process.
double lineWidth(const QString &text, double px, int weight);
/// A line icon of `size` centred in `box`.
void drawGlyph(QPainter &p, const QRectF &box, const char *path, double size, const QColor &colour, double stroke = 2);

/// A plain, unwrapped label whose size hints are measured once per process for its font and text:
/// the card's titles and captions are the same on every open.
class LineLabel : public QLabel {
public:
    explicit LineLabel(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize _kept(bool minimum) const;
    bool _plain() const;
};

/// A painted element that answers a press: taps on release inside, secondary presses to
/// `onContext` with the pointer's global position.
class Tap : public QWidget {
public:
    using Painter = std::function<void(QPainter &, const QRectF &, bool hovered)>;
    Tap(Painter paint, std::function<void()> onTap, QWidget *parent);

    std::function<void(QPointF globalPos)> onContext;
    QSize hint = QSize(-1, -1);
    QSize sizeHint() const override { return hint.isValid() ? hint : QWidget::sizeHint(); }
    /// Presses the element as a tap would.
    void tap() {
        if (_onTap) _onTap();
    }
    bool tappable() const { return bool(_onTap); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Painter _paint;
    std::function<void()> _onTap;
};

}  // namespace profileparts
