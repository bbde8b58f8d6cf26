/*
 * Draws the small repeated elements of the profile card and keeps the costly results between
 * paints. Box pictures live in a map inside drawBox and label sizes in a map inside
 * LineLabel::_kept; both are shared by the whole process, emptied once they hold 256 entries and
 * used without locking. Text in drawLine, lineWidth and LineLabel goes through the kept-line
 * helpers. Tap has no look of its own: one callback paints it and another runs when a left press
 * is released inside it.
 */
#include "features/modals/profile/profile_parts.h"

#include "features/modals/profile/profile_metrics.h"
#include "features/modals/profile/profile_tokens.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/kept_lines.h"
#include "widgets/kit_style.h"
#include "widgets/svg_icon.h"

#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace profileparts {

const char *const kIconPencil = "M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z";
const char *const kIconCross = "M18 6 6 18M6 6l12 12";
const char *const kIconInfo = "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM12 16v-4M12 8h.01";
const char *const kIconAt = "M16 12a4 4 0 1 1-8 0 4 4 0 0 1 8 0zM16 12v1.5a2.5 2.5 0 0 0 5 0V12a9 9 0 1 0-3.5 7.1";
const char *const kIconQr = "M3 3h7v7H3zM14 3h7v7h-7zM3 14h7v7H3zM14 14h3v3h-3zM20 14v.01M14 20h.01M17 17h4v4h-4";
const char *const kIconEye = "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12zM12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z";
const char *const kIconForward = "M15 5l6 6-6 6M21 11H9a6 6 0 0 0-6 6v2";
const char *const kIconBin = "M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6M10 11v6M14 11v6";
const char *const kIconTicked = "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM8 12l3 3 5-6";
const char *const kIconBubble = "M21 12a8 8 0 0 1-11.6 7.1L3 21l1.9-6.4A8 8 0 1 1 21 12z";
// Adjacent literals are joined with nothing between them, so the space before each closing quote
// separates two numbers. Without the one after 4.1 the path would read 4.12h3 instead of 4.1 2h3.
const char *const kIconPhone =
    "M22 16.9v3a2 2 0 0 1-2.2 2 19.8 19.8 0 0 1-8.6-3.1 19.5 19.5 0 0 1-6-6A19.8 19.8 0 0 1 2.1 4.2 2 2 0 0 1 4.1 "
    "2h3a2 "
    "2 0 0 1 2 1.7c.1.9.4 1.8.7 2.7a2 2 0 0 1-.5 2.1L8 9.8a16 16 0 0 0 6 6l1.3-1.3a2 2 0 0 1 2.1-.4c.9.3 1.8.6 2.7.7a2 "
    "2 0 "
    "0 1 1.7 2z";
const char *const kIconVideo = "M23 7l-7 5 7 5zM1 5h15v14H1z";
const char *const kIconTrade = "M7 3v18M3 7l4-4 4 4M17 21V3M13 17l4 4 4-4";
const char *const kIconFlag = "M4 22V4M4 4h12l-2 4 2 4H4";
const char *const kIconBlock = "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM4.9 4.9l14.2 14.2";
const char *const kIconUnlock = "M5 11h14v10H5zM8 11V7a4 4 0 0 1 7.8-1.2";
const char *const kIconSearch = "M11 3a8 8 0 1 0 0 16 8 8 0 0 0 0-16zM21 21l-4.3-4.3";
const char *const kIconDoc = "M14 2H6v20h12V6zM14 2v4h4M8 13h8M8 17h5";
const char *const kIconNote = "M9 18V5l12-2v13M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0zM21 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z";
const char *const kIconMic = "M12 2a3 3 0 0 0-3 3v7a3 3 0 0 0 6 0V5a3 3 0 0 0-3-3zM19 10v2a7 7 0 0 1-14 0v-2M12 19v3";
const char *const kIconPlayCircle = "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM10 8l6 4-6 4z";
// Shares the note's path, so an edit to kIconNote changes both icons.
const char *const kIconMusic = kIconNote;

QColor profileSurface(const ThemeTokens &t) { return t.isDark() ? profilet::kSurfaceDark : t.cardBg; }

QColor profileHairline(const ThemeTokens &t) { return t.isDark() ? profilet::kHairlineDark : t.border; }

namespace {

// The pen, brush and antialiasing hint are restored at the end, so the gradient does not leak into
// the icon that plateSvg and plateIcon draw on top.
void plate(QPainter &p, QPointF topLeft, const QColor &colour) {
    const QRectF box(topLeft, QSizeF(profilem::kPlate, profilem::kPlate));
    const auto [top, bottom] = kitPlateFill(colour);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, profilem::kPlateRadius, profilem::kPlateRadius);
    p.restore();
}

}  // namespace

void plateSvg(QPainter &p, QPointF topLeft, const QString &iconPath, const QColor &colour) {
    plate(p, topLeft, colour);
    // Centres the icon: on a 30 px plate a 16 px icon starts (30 - 16) / 2 = 7 px in from the
    // corner, and the 18 px one in plateIcon starts 6 px in.
    const double s = 16, o = (profilem::kPlate - s) / 2;
    SvgIcon::paint(p, QRectF(topLeft + QPointF(o, o), QSizeF(s, s)),
                   SvgIconArgs{.path = iconPath, .size = s, .color = fixed::kOnColor, .strokeWidth = 2});
}

void plateIcon(QPainter &p, QPointF topLeft, const QString &iconPath, const QColor &colour) {
    plate(p, topLeft, colour);
    const double s = 18, o = (profilem::kPlate - s) / 2;
    SvgIcon::paint(p, QRectF(topLeft + QPointF(o, o), QSizeF(s, s)),
                   SvgIconArgs{.path = iconPath, .size = s, .color = fixed::kOnColor, .strokeWidth = 2.2});
}

namespace {

void drawBoxDirect(QPainter &p, const QRectF &box, double radius) {
    if (radius < 0) p.drawEllipse(box);
    else p.drawRoundedRect(box, radius, radius);
}

// What a kept box picture is drawn from; lengths to 1/10000 px.
struct BoxKey {
    qint64 width, height, inPixelX, inPixelY, radius, penWidth;
    int penStyle, brushStyle;
    quint64 penColour, brushColour;
    bool operator==(const BoxKey &) const = default;
};

// Equality compares every field of the key by default, so a field left out of this hash would
// cause more collisions but never return the wrong picture.
size_t qHash(const BoxKey &k, size_t seed = 0) {
    return qHashMulti(seed, k.width, k.height, k.inPixelX, k.inPixelY, k.radius, k.penWidth, k.penStyle, k.brushStyle,
                      k.penColour, k.brushColour);
}

// Rounding to whole units lets lengths that differ only by floating-point noise share a key:
// 12.34567 becomes 123457.
qint64 tenThousandths(double v) { return std::llround(v * 10000); }

}  // namespace

// Looks up a small transparent pixmap of the box by its key, paints it on a miss, then copies it
// into place. Whatever the key cannot describe goes to drawBoxDirect instead, so a new kind of
// pen, brush or painter state needs either a field in BoxKey or a test in the early return.
void drawBox(QPainter &p, const QRectF &box, double radius) {
    const QTransform &m = p.deviceTransform();
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    // The key holds a single colour for the pen and one for the brush, so a gradient, texture or
    // dashed line would be confused with another of the same colour.
    const bool plainPen =
        pen.style() == Qt::NoPen || (pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern);
    const bool plainBrush = brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern;
    // Only what a copy reproduces: whole-pixel devices, moves without scaling, plain colours.
    if (m.type() > QTransform::TxTranslate || !plainPen || !plainBrush || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.device() ||
        p.device()->devicePixelRatioF() != 1.0 || !p.testRenderHint(QPainter::Antialiasing) || box.isEmpty()) {
        drawBoxDirect(p, box, radius);
        return;
    }
    const QPointF at = m.map(box.topLeft());
    // Splits the device position into a whole pixel and a remainder from 0 up to 1, since
    // antialiased edges depend on the remainder alone. An x of 10.25 gives 10 and 0.25; floor
    // rather than truncation makes -0.25 give -1 and 0.75.
    const QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
    const QPointF inPixel = at - QPointF(whole);
    // Room around the box for the outer half of the pen and one pixel of antialiasing: a 1 px pen
    // gives ceil(0.5 + 1) = 2, no pen gives 1.
    const double margin = std::ceil(pen.style() == Qt::NoPen ? 1.0 : pen.widthF() / 2 + 1);
    // Built on every call: a plain key rather than a formatted string.
    const BoxKey key{.width = tenThousandths(box.width()),
                     .height = tenThousandths(box.height()),
                     .inPixelX = tenThousandths(inPixel.x()),
                     .inPixelY = tenThousandths(inPixel.y()),
                     .radius = tenThousandths(radius),
                     .penWidth = tenThousandths(pen.widthF()),
                     .penStyle = int(pen.style()),
                     .brushStyle = int(brush.style()),
                     .penColour = quint64(pen.color().rgba64()),
                     .brushColour = quint64(brush.color().rgba64())};
    // UI thread only, like all painting.
    static QHash<BoxKey, QPixmap> pictures;
    auto it = pictures.constFind(key);
    if (it == pictures.constEnd()) {
        // Clearing invalidates the iterator from the lookup, which is harmless because the insert
        // below replaces it.
        if (pictures.size() >= 256) pictures.clear();
        // A box 20 px wide at remainder 0.25 with no pen needs ceil(20 + 0.25 + 2) = 23 px.
        QPixmap pix(int(std::ceil(box.width() + inPixel.x() + 2 * margin)),
                    int(std::ceil(box.height() + inPixel.y() + 2 * margin)));
        pix.fill(Qt::transparent);
        QPainter q(&pix);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(pen);
        q.setBrush(brush);
        drawBoxDirect(q, QRectF(QPointF(margin, margin) + inPixel, box.size()), radius);
        q.end();
        it = pictures.insert(key, pix);
    }
    // Moved to the whole pixel the picture was drawn for, so that it lands without resampling.
    p.drawPixmap(box.topLeft() - inPixel - QPointF(margin, margin), *it);
}

// The colour is left invalid because it has no effect on the advance.
double lineWidth(const QString &text, double px, int weight) {
    return keptAdvance(ts(QColor(), {.size = px, .weight = weight}).font(), text);
}

void drawLine(QPainter &p, const QRectF &box, const QString &text, double px, int weight, const QColor &colour,
              Qt::Alignment align) {
    const QFont font = ts(colour, {.size = px, .weight = weight}).font();
    // The width used for alignment below is that of the line after cutting, so a shortened text is
    // still centred or set right by what is really drawn.
    const KeptLine &line = keptElidedLine(font, text, box.width());
    const double w = line.shaped.size().width();
    double x = box.left();
    if (align & Qt::AlignHCenter) x = box.center().x() - w / 2;
    else if (align & Qt::AlignRight) x = box.right() - w;
    // Vertical centring is the default, so an alignment that names only a horizontal side is
    // centred too. An 18 px line in a 30 px box starts 6 px down.
    double y = box.top() + (box.height() - line.height) / 2;
    if (align & Qt::AlignTop) y = box.top();
    else if (align & Qt::AlignBottom) y = box.bottom() - line.height;
    p.setFont(font);
    p.setPen(colour);
    p.drawStaticText(QPointF(x, y), line.shaped);
}

void drawGlyph(QPainter &p, const QRectF &box, const char *path, double size, const QColor &colour, double stroke) {
    const QRectF at(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    SvgIcon::paint(
        p, at, SvgIconArgs{.path = QString::fromLatin1(path), .size = size, .color = colour, .strokeWidth = stroke});
}

LineLabel::LineLabel(QWidget *parent)
    : QLabel(parent) {
    // QLabel starts out guessing the format from the text; with that setting _plain() would fail
    // and neither the kept sizes nor the kept line would be used.
    setTextFormat(Qt::PlainText);
}

QSize LineLabel::sizeHint() const { return _kept(false); }

QSize LineLabel::minimumSizeHint() const { return _kept(true); }

// Tests that nothing but font, alignment and text shapes the label; -1 is QLabel's own default
// indent. Both paintEvent and _kept fall back to QLabel when this fails, so a label may still be
// given margins or wrapping.
bool LineLabel::_plain() const {
    return !wordWrap() && margin() == 0 && indent() == -1 && contentsMargins().isNull() && frameWidth() == 0 &&
           textFormat() == Qt::PlainText;
}

void LineLabel::paintEvent(QPaintEvent *event) {
    // The line as the label would lay it out, drawn from the shaped line kept for its font.
    if (!_plain() || alignment() != (Qt::AlignLeft | Qt::AlignVCenter) || !isEnabled() ||
        layoutDirection() != Qt::LeftToRight || text().contains(QLatin1Char('\n'))) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRectF box(contentsRect());
    // The huge width keeps the line from being cut with an ellipsis; text wider than the label is
    // clipped at its edge, as QLabel does.
    const KeptLine &line = keptElidedLine(font(), text(), 1e6);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawStaticText(QPointF(box.left(), box.top() + (box.height() - line.height) / 2), line.shaped);
}

QSize LineLabel::_kept(bool minimum) const {
    // Applies any pending style first, since a style sheet may change the font that goes into the
    // key.
    ensurePolished();
    // Measured alike everywhere only while plain, unwrapped and without margins or frame.
    if (!_plain()) return minimum ? QLabel::minimumSizeHint() : QLabel::sizeHint();
    // UI thread only.
    static QHash<QString, QSize> kept;
    // The prefix keeps minimum and preferred sizes apart. The text comes last, so a bar inside it
    // cannot run into another field.
    const QString key = (minimum ? QStringLiteral("min|") : QStringLiteral("hint|")) + font().key() + QLatin1Char('|') +
                        QString::number(int(alignment())) + QLatin1Char('|') + text();
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    if (kept.size() >= 256) kept.clear();
    return *kept.insert(key, minimum ? QLabel::minimumSizeHint() : QLabel::sizeHint());
}

Tap::Tap(Painter paint, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _paint(std::move(paint)),
      _onTap(std::move(onTap)) {
    if (_onTap) setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent needs because it passes
    // underMouse() to the painter callback.
    setAttribute(Qt::WA_Hover);
}

void Tap::paintEvent(QPaintEvent *) {
    if (!_paint) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, QRectF(rect()), underMouse());
}

// Accepting a left press makes this widget receive the matching release, where the tap happens.
// Buttons it has no callback for are ignored, so the event passes on to the parent.
void Tap::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton && onContext) {
        e->accept();
        onContext(e->globalPosition());
        return;
    }
    if (e->button() != Qt::LeftButton || !_onTap) {
        e->ignore();
        return;
    }
    e->accept();
}

void Tap::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !_onTap) {
        e->ignore();
        return;
    }
    e->accept();
    // A press dragged off the element and let go outside does nothing, which lets the user back
    // out of a tap.
    if (rect().contains(e->position().toPoint())) _onTap();
}

}  // namespace profileparts
