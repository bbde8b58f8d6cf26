/*
 * Paints pale rounded shapes and fades them through one shared opacity effect. SkeletonPulse takes
 * over a child widget, stretches it to its own size and drives the effect from a looping animation
 * that runs between its show and hide events. The chat list and the bubbles are pulses that build
 * their own child: a column of fixed-height rows, or an area that paints the bubble table from the
 * bottom up. The shapes themselves hold no animation state, so everything under one pulse fades in
 * step.
 */
#include "widgets/skeleton.h"

#include "theme/fixed_tokens.h"
#include "widgets/curves.h"
#include "widgets/motion_metrics.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kRowPadX = 12;
constexpr double kRowPadY = 9;
constexpr double kRowGap = 12;
constexpr double kLineGap = 8;
// addRoundedRect cuts a radius to half the side, so 6 on the 11 high line becomes 5.5 and gives it
// fully round ends.
constexpr double kLineRadius = 6;
constexpr QSizeF kLine1(140, 13);
constexpr QSizeF kLine2(210, 11);
constexpr double kBubbleRadius = 16;
// Applied above and below each bubble, so neighbours end up 10 apart.
constexpr double kBubblePadY = 5;

void fillRounded(QPainter &p, const QRectF &r, double radius, const QColor &c) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// The bubbles' area: clipped, anchored to the bottom.
class BubbleArea : public QWidget {
public:
    explicit BubbleArea(QMarginsF padding)
        : _padding(padding) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).marginsRemoved(_padding);
        // A bubble that only partly fits is cut at the padding instead of running into it.
        p.setClipRect(area);
        double bottom = area.bottom();
        const auto &list = SkeletonBubbles::bubbles();
        // Walks from the last entry upwards. With the area's bottom at 300, the 40 high last
        // bubble gets top 300 - 5 - 40 = 255 and the next one starts from 250.
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            const double top = bottom - kBubblePadY - it->height;
            const double x = it->outgoing ? area.right() - it->width : area.left();
            fillRounded(p, QRectF(x, top, it->width, it->height), kBubbleRadius, defaultSkeletonColor());
            bottom = top - kBubblePadY;
            // The remaining bubbles would lie wholly above the clip.
            if (bottom < area.top()) break;
        }
    }

private:
    QMarginsF _padding;
};

QWidget *chatColumn(int count, double avatarSize) {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < count; ++i) layout->addWidget(new SkeletonChatRow(avatarSize));
    // Takes up the spare height, so the rows stay packed at the top of a tall column.
    layout->addStretch(1);
    return column;
}

}  // namespace

QColor defaultSkeletonColor() { return fixed::kSkeleton; }

// ---- SkeletonPulse --------------------------------------------------------------------------

SkeletonPulse::SkeletonPulse(QWidget *child, QWidget *parent)
    : QWidget(parent),
      _child(child) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Made even when there is no child, so the animation's handler can use it without a null
    // check.
    _effect = new QGraphicsOpacityEffect(this);
    if (_child) {
        _child->setParent(this);
        _child->setGraphicsEffect(_effect);
        // setParent hides a widget, so the child must be shown again explicitly.
        _child->show();
    }
    // One run goes there and back: 0 -> 1 -> 0 over twice the one-way time.
    _ctrl.setStartValue(0.0);
    _ctrl.setKeyValueAt(0.5, 1.0);
    _ctrl.setEndValue(0.0);
    _ctrl.setDuration(2 * motion::kPulseMs);
    _ctrl.setLoopCount(-1);
    // The handler ignores the raw value it is sent and goes through opacity(), which adds the
    // easing and the range.
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, [this] { _effect->setOpacity(opacity()); });
    // Gives the child its faintest state before the animation has ticked.
    _effect->setOpacity(motion::kPulseLow);
}

// Starting a stopped animation rewinds it, so a pulse that is shown again begins at the low end
// and not where it was hidden.
void SkeletonPulse::showEvent(QShowEvent *) {
    if (_ctrl.state() != QAbstractAnimation::Running) _ctrl.start();
}

// A placeholder that nobody sees must not wake the window for every frame.
void SkeletonPulse::hideEvent(QHideEvent *) { _ctrl.stop(); }

// The animation supplies a straight 0 to 1 to 0 ramp; the curve is applied here and the result
// mapped onto the range from kPulseLow to 1. With a low of 0.55, a curve value of 0.5 gives 0.55 +
// 0.45 * 0.5 = 0.775.
double SkeletonPulse::opacity() const {
    const double v = curves::kEaseInOut.at(_ctrl.currentValue().toDouble());
    return motion::kPulseLow + (1 - motion::kPulseLow) * v;
}

QSize SkeletonPulse::sizeHint() const { return _child ? _child->sizeHint() : QSize(0, 0); }

// No layout manages the child, so its geometry has to follow the pulse here.
void SkeletonPulse::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

// ---- boxes and rows -------------------------------------------------------------------------

SkeletonBox::SkeletonBox(double width, double height, double radius, QColor color, QWidget *parent)
    : QWidget(parent),
      _size(width, height),
      _radius(radius),
      _color(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Rounds up so that a fractional shape is not cut off: a width of 10.5 gets an 11 pixel widget,
// while painting keeps the exact 10.5.
QSize SkeletonBox::sizeHint() const { return QSize(int(std::ceil(_size.width())), int(std::ceil(_size.height()))); }

void SkeletonBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(QPointF(0, 0), _size), _radius, _color);
}

SkeletonCircle::SkeletonCircle(double size, QColor color, QWidget *parent)
    : QWidget(parent),
      _size(size),
      _color(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize SkeletonCircle::sizeHint() const {
    const int side = int(std::ceil(_size));
    return {side, side};
}

void SkeletonCircle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(0, 0, _size, _size));
}

// The taller of the avatar and the text block decides. The text needs 13 + 8 + 11 = 32, so an
// avatar of 48 gives 18 + 48 = 66 and one of 20 gives 18 + 32 = 50.
double SkeletonChatRow::rowHeight(double avatarSize) {
    return 2 * kRowPadY + std::max(avatarSize, kLine1.height() + kLineGap + kLine2.height());
}

SkeletonChatRow::SkeletonChatRow(double avatarSize, QWidget *parent)
    : QWidget(parent),
      _avatarSize(avatarSize) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Only the height is fixed; the column's layout sets the width.
    setFixedHeight(int(std::ceil(rowHeight(avatarSize))));
}

// Uses the second line because it is the wider one: an avatar of 48 gives 24 + 48 + 12 + 210 =
// 294.
QSize SkeletonChatRow::sizeHint() const {
    return {int(std::ceil(2 * kRowPadX + _avatarSize + kRowGap + kLine2.width())),
            int(std::ceil(rowHeight(_avatarSize)))};
}

void SkeletonChatRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = defaultSkeletonColor();
    // Height inside the padding, in which avatar and text are each centred. For an avatar of 48
    // the text starts at x = 72 and y = 9 + (48 - 32) / 2 = 17, with the second line at y = 38.
    const double h = rowHeight(_avatarSize) - 2 * kRowPadY;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(kRowPadX, kRowPadY + (h - _avatarSize) / 2, _avatarSize, _avatarSize));
    const double x = kRowPadX + _avatarSize + kRowGap;
    const double textH = kLine1.height() + kLineGap + kLine2.height();
    const double y = kRowPadY + (h - textH) / 2;
    fillRounded(p, QRectF(QPointF(x, y), kLine1), kLineRadius, c);
    fillRounded(p, QRectF(QPointF(x, y + kLine1.height() + kLineGap), kLine2), kLineRadius, c);
}

// The column is created without a parent; the base constructor adopts it. A negative count gives
// an empty column.
SkeletonChatList::SkeletonChatList(int count, double avatarSize, QWidget *parent)
    : SkeletonPulse(chatColumn(std::max(0, count), avatarSize), parent) {}

int SkeletonChatList::rowCount() const {
    if (!child()) return 0;
    int rows = 0;
    // The column's layout is also among its children, so the rows are picked out by type.
    // SkeletonChatRow has no Q_OBJECT, which rules out qobject_cast.
    for (QObject *c : child()->children()) rows += dynamic_cast<SkeletonChatRow *>(c) != nullptr;
    return rows;
}

// Listed from top to bottom. Heights and padding add up to 296 + 70 = 366, so a lower area loses
// bubbles from the front of the list.
const QList<SkeletonBubbles::Bubble> &SkeletonBubbles::bubbles() {
    static const QList<Bubble> list = {{210, 44, false}, {150, 36, false}, {180, 40, true}, {240, 56, false},
                                       {130, 36, true},  {200, 44, true},  {170, 40, false}};
    return list;
}

SkeletonBubbles::SkeletonBubbles(QMarginsF padding, QWidget *parent)
    : SkeletonPulse(new BubbleArea(padding), parent) {}
