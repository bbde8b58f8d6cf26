/*
 * Paints and lays out the small widgets the call views share, along with their text and icon
 * helpers. CallControlsPill turns a list of optional definitions into a row: an entry with a
 * definition becomes a button, an empty one a divider, and widgets already in the row are reused
 * by position. The spinner and the equalizer repaint from a looping animation that shows and hides
 * with the widget. Buttons and equalizer look up the parent chain for a TokenSource and give up
 * their motion when it asks for that.
 */
#include "features/calls/kit/call_kit.h"

#include "features/calls/kit/call_icons.h"
#include "features/calls/kit/call_kit_metrics.h"
#include "l10n/l10n.h"
#include "theme/call_palette.h"
#include "theme/watch_tokens.h"
#include "widgets/svg_icon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace call_kit {
namespace {

/// Whether the window that holds `widget` asks for reduced motion; its token source, if any.
TokenSource *tokenSourceOf(const QWidget *widget) {
    // The search starts at the widget itself and looks only at direct children on each level, so
    // the source nearest to the widget wins over one further up. A null widget skips the loop and
    // gives null.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *source = w->findChild<TokenSource *>(QString(), Qt::FindDirectChildrenOnly)) return source;
    return nullptr;
}

bool motionReducedFor(const QWidget *widget) {
    const TokenSource *source = tokenSourceOf(widget);
    // Without a source in the parent chain, motion counts as allowed.
    return source && source->motionReduced();
}

// The hover flag matters for `normal` alone; the other kinds keep one fill, so entering them
// starts no fade. A new kind needs a case here, in iconFor and in callBtnKindName.
QColor fillFor(CallBtnKind kind, bool hovered) {
    switch (kind) {
    case CallBtnKind::normal: return hovered ? CallPalette::kPanelHover : CallPalette::kButton;
    case CallBtnKind::on: return CallPalette::accentSoft();
    case CallBtnKind::off: return CallPalette::dangerSoftBg();
    case CallBtnKind::danger: return CallPalette::kDanger;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a kind is left out.
    return CallPalette::kButton;
}

QColor iconFor(CallBtnKind kind) {
    switch (kind) {
    case CallBtnKind::normal: return CallPalette::kText;
    case CallBtnKind::on: return CallPalette::accent();
    case CallBtnKind::off: return CallPalette::kDangerText;
    case CallBtnKind::danger: return CallPalette::kWhite;
    }
    return CallPalette::kText;
}

// One button of the pill: 40 x 40 (danger 56 x 40), its fill easing over 140 ms between kinds and,
// for `normal` only, into the hover shade.
class PillButton : public QWidget {
public:
    // `_now` is still an invalid colour when setDef runs, so _ease jumps straight to the first
    // fill instead of fading in from nothing.
    PillButton(CallBtnDef def, QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("CallPillButton"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        _fill.setDuration(kButtonMs);
        connect(&_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _now = value.value<QColor>();
            update();
        });
        setDef(std::move(def));
        _now = fillFor(_def.kind, false);
    }

    // Also called on a live button by CallControlsPill::setButtons. The width depends on the kind,
    // so the row has to be laid out again afterwards. `_hovered` survives the change: a button
    // under the pointer eases to the hovered fill of its new kind.
    void setDef(CallBtnDef def) {
        _def = std::move(def);
        setProperty("kind", callBtnKindName(_def.kind));
        setAccessibleName(_def.label);
        setFixedSize(_def.kind == CallBtnKind::danger ? kDangerWidth : kButtonSide, kButtonSide);
        _ease();
        // The icon or its rotation may differ even when the fill stays the same and _ease has
        // nothing to animate.
        update();
    }
    const CallBtnDef &def() const { return _def; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_now);
        p.drawRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);
        const QRectF box(width() / 2.0 - kButtonIcon / 2, height() / 2.0 - kButtonIcon / 2, kButtonIcon, kButtonIcon);
        paintTurnedIcon(p, box, _def.icon, iconFor(_def.kind), kButtonStroke, _def.rotation);
    }
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        _ease();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        _ease();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only a left release inside the button counts, so pressing and then dragging off it
        // cancels the tap.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        if (auto tap = _def.onTap) tap();  // a copy: the tap may replace this button's definition
    }

private:
    // Moves the shown fill towards the one for the current kind and hover state. A fade starts
    // from `_now`, not from the previous target, so a pointer leaving halfway through turns the
    // colour back without a jump.
    void _ease() {
        const QColor target = fillFor(_def.kind, _hovered);
        _fill.stop();
        // No fade when there is no colour yet, when the target is already shown, or under reduced
        // motion. The last is read on each call, so a changed setting applies from the next fade
        // on.
        if (!_now.isValid() || _now == target || motionReducedFor(this)) {
            _now = target;
            update();
            return;
        }
        _fill.setStartValue(_now);
        _fill.setEndValue(target);
        _fill.start();
    }

    CallBtnDef _def;
    bool _hovered = false;
    // Written by the running fade and by _ease; paintEvent only reads it.
    QColor _now;  // the fill shown
    QVariantAnimation _fill;
};

// setButtons tells a divider from a button by the failed cast to PillButton, so any third kind of
// row item would be taken for a divider there.
class PillDivider : public QWidget {
public:
    explicit PillDivider(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("CallPillDivider"));
        // The space on both sides belongs to the widget, so the row adds its usual gap on top of
        // it and needs no special case for dividers.
        setFixedSize(kDividerWidth + 2 * kDividerSpace, kDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(QRect(kDividerSpace, 0, kDividerWidth, height()), CallPalette::kBorder);
    }
};

// The arc of the spinner: a full-box ellipse from angle 0 sweeping 1.4 pi, turned by `turn`
// (0 … 1) about the box's centre.
struct ArcPainter {
    QColor color;
    double strokeWidth = kSpinnerStroke;

    void paint(QPainter &p, const QSizeF &size, double turn) const {
        // The pen straddles the path, so pulling the box in by half the stroke keeps the outer
        // edge of the arc inside `size`.
        const double inset = strokeWidth / 2;
        const QRectF box = QRectF(QPointF(), size).adjusted(inset, inset, -inset, -inset);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Moving the centre to the origin, rotating and moving back turns the arc in place; a
        // `turn` of 0.25 rotates it by 90 degrees.
        p.translate(box.center());
        p.rotate(turn * 360);
        p.translate(-box.center());
        QPen pen(color, strokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts sixteenths of a degree anticlockwise; the arc runs clockwise on screen.
        p.drawArc(box, 0, -int(std::lround(kSpinnerSweepTurns * 360 * 16)));
        p.restore();
    }
};

}  // namespace
}  // namespace call_kit

// PillButton exposes this text as its `kind` property. A value outside the enumerators gives a
// null string.
QString callBtnKindName(CallBtnKind kind) {
    switch (kind) {
    case CallBtnKind::normal: return QStringLiteral("CallBtnKind.normal");
    case CallBtnKind::on: return QStringLiteral("CallBtnKind.on");
    case CallBtnKind::off: return QStringLiteral("CallBtnKind.off");
    case CallBtnKind::danger: return QStringLiteral("CallBtnKind.danger");
    }
    return {};
}

void paintBrandLabel(QPainter &p, const QRectF &box, double radius, const QFont &font, const QString &text,
                     double lift) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A `lift` of zero or less leaves the brand colour as it is.
    p.setBrush(lift > 0 ? CallPalette::lighter(CallPalette::brand(), lift) : CallPalette::brand());
    p.drawRoundedRect(box, radius, radius);
    p.setFont(font);
    p.setPen(CallPalette::onBrand());
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// Turns about the centre of `box`, clockwise for positive degrees. The save and restore keep the
// rotation from leaking into what the caller paints next.
void paintTurnedIcon(QPainter &p, const QRectF &box, const QString &path, const QColor &color, double strokeWidth,
                     double degrees) {
    p.save();
    p.translate(box.center());
    p.rotate(degrees);
    p.translate(-box.center());
    SvgIcon::paintStroked(p, box, path, color, strokeWidth);
    p.restore();
}

// The added stroke begins with an absolute move, so it starts its own subpath wherever `path`
// ended. Its corners assume the 24 x 24 view box, and it takes the same colour and width as the
// icon.
QString crossedOut(const QString &path) { return path + QLatin1Char(' ') + QLatin1String(call_icons::kCrossOut); }

// Hours appear only when there are any and are not padded: 65 gives 01:05 and 3725 gives 1:02:05.
// Negative input counts as zero and gives 00:00. Hours do not roll over into days, so 90000 gives
// 25:00:00.
QString fmtCallDuration(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = seconds % 3600 / 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0) return two(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

// Picks the Russian plural form from the last one and two digits. 1 and 21 take the singular, 2 to
// 4 and 22 the genitive singular, and 0, 5 and 11 the genitive plural; 12 to 14 and 112 also take
// the last, though they end in 2 to 4.
QString participantsLabel(qint64 count) {
    const qint64 c10 = count % 10;
    const qint64 c100 = count % 100;
    QString word;
    if (c10 == 1 && c100 != 11) word = l10n::tr("участник");
    else if (c10 < 2 || c10 > 4 || (c100 >= 12 && c100 <= 14)) word = l10n::tr("участников");
    else word = l10n::tr("участника");
    return QString::number(count) + QLatin1Char(' ') + word;
}

// ---- CallControlsPill ----------------------------------------------------------------------------

CallControlsPill::CallControlsPill(QList<std::optional<CallBtnDef>> buttons, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CallControlsPill"));
    setButtons(std::move(buttons));
}

// Compares old and new rows index by index. A reused widget has its old slot set to null, so
// whatever remains in `_items` is surplus. Going from button, divider, button to two buttons keeps
// the first widget, makes a new second one, and drops the old divider and the old third button.
void CallControlsPill::setButtons(QList<std::optional<CallBtnDef>> buttons) {
    QList<QWidget *> items;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QWidget *old = i < _items.size() ? _items[i] : nullptr;
        // The cast gives null both for a missing widget and for a divider, which is why the
        // divider branch below tests `old` as well.
        auto *button = dynamic_cast<call_kit::PillButton *>(old);
        if (buttons[i]) {
            if (button) {
                // Updating in place keeps the hover state and lets the fill ease from the old kind
                // to the new one.
                button->setDef(std::move(*buttons[i]));
                items.append(button);
                _items[i] = nullptr;
            } else {
                items.append(new call_kit::PillButton(std::move(*buttons[i]), this));
            }
        } else if (old && !button) {
            items.append(old);
            _items[i] = nullptr;
        } else {
            items.append(new call_kit::PillDivider(this));
        }
    }
    for (QWidget *left : std::as_const(_items)) {
        if (!left) continue;
        // Out of the row at once; deleted later, as it may be the button whose tap is running.
        left->hide();
        // Once detached, the widget is no longer freed along with the pill; deleteLater takes care
        // of it.
        left->setParent(nullptr);
        left->deleteLater();
    }
    _items = items;
    // Qt leaves a child hidden when it is created under a parent that is already visible, so new
    // items must be shown explicitly.
    for (QWidget *item : std::as_const(_items)) item->show();
    _layout();
    updateGeometry();
}

QSize CallControlsPill::sizeHint() const {
    int w = 2 * call_kit::kPillPadding;
    // Adds up the real widths, since danger buttons and dividers differ from the rest. The gap
    // comes before every item but the first; an empty row leaves just the padding.
    for (qsizetype i = 0; i < _items.size(); ++i) w += _items[i]->width() + (i > 0 ? call_kit::kPillGap : 0);
    return {w, call_kit::kButtonSide + 2 * call_kit::kPillPadding};
}

void CallControlsPill::_layout() {
    // The children are placed in entry order; a later entry's widget is raised so that the
    // children's order is the row's order.
    int x = call_kit::kPillPadding;
    for (QWidget *item : std::as_const(_items)) {
        item->raise();
        // Centres items that are not as tall as a button, such as the divider, on the button line.
        item->move(x, call_kit::kPillPadding + (call_kit::kButtonSide - item->height()) / 2);
        x += item->width() + call_kit::kPillGap;
    }
    setFixedSize(sizeHint());
}

void CallControlsPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CallPalette::kBorder, 1));
    p.setBrush(CallPalette::kPanel);
    // A pen 1 wide is centred on its path, so the half-pixel inset puts the border on whole pixels
    // and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), call_kit::kPillRadius, call_kit::kPillRadius);
}

// ---- CallChip ------------------------------------------------------------------------------------

CallChip::CallChip(QList<QWidget *> children, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CallChip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(call_kit::kChipPadX, call_kit::kChipPadY, call_kit::kChipPadX, call_kit::kChipPadY);
    row->setSpacing(call_kit::kChipGap);
    // Adding a child to the layout makes the chip its parent, and so its owner.
    for (QWidget *child : children) row->addWidget(child);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CallChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CallPalette::kBorder, 1));
    p.setBrush(CallPalette::kGround);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), call_kit::kChipRadius, call_kit::kChipRadius);
}

// ---- CallSpinner ---------------------------------------------------------------------------------

CallSpinner::CallSpinner(QColor color, double strokeWidth, QWidget *parent)
    : QWidget(parent),
      _color(color),
      _stroke(strokeWidth) {
    setObjectName(QStringLiteral("CallSpinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    _c.setDuration(call_kit::kSpinnerTurnMs);
    // Loops until paused; the value from 0 to 1 is the fraction of a full turn.
    _c.setLoopCount(-1);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize CallSpinner::sizeHint() const { return {24, 24}; }

void CallSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Uses the largest centred square: in a 40 x 24 widget the side is 24 and the arc shifts 8 to
    // the right.
    const double side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    call_kit::ArcPainter{_color, _stroke}.paint(p, QSizeF(side, side), _c.currentValue().toDouble());
}

void CallSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_c.state() != QAbstractAnimation::Running) _c.start();
}

void CallSpinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Stops the ticking while hidden but keeps the position, so the next show carries on from the
    // same angle.
    _c.pause();
}

// ---- Equalizer -----------------------------------------------------------------------------------

Equalizer::Equalizer(QColor color, bool active, double height, QWidget *parent)
    : QWidget(parent),
      _color(color),
      _active(active),
      _height(height) {
    setObjectName(QStringLiteral("Equalizer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounded up so that a fractional height is not cut off: 13.5 takes 14 pixels, while the bars
    // still scale to 13.5.
    setFixedSize(call_kit::kEqualizerWidth, int(std::ceil(height)));
}

QSize Equalizer::sizeHint() const { return {call_kit::kEqualizerWidth, int(std::ceil(_height))}; }

void Equalizer::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    _sync();
    update();
}

void Equalizer::setColor(QColor color) {
    if (color == _color) return;
    _color = color;
    update();
}

// Bars at rest share one height. Moving bars follow a sine shifted by their own phase: with a
// height of 16, a sum of time and phase of 0 gives 8 and 0.25 gives 16, while 0.75 would give 0
// and is raised to the lower limit. The sine repeats after 1, so the loop restarts without a jump.
double Equalizer::barHeight(int index) const {
    if (!isMoving()) return _height * call_kit::kEqualizerRest;
    // `_c` is used without a check, so isMoving() has to be false as long as it is null.
    const double t = _c->currentValue().toDouble();
    const double phase = call_kit::kEqualizerPhases[std::clamp(index, 0, 2)];
    const double level = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (t + phase));
    return _height * std::clamp(level, call_kit::kEqualizerLow, 1.0);
}

// Run on every show, because the widget may have been moved under another parent since. The old
// connection is dropped first, so a former source can no longer drive this equalizer.
void Equalizer::_watchMotion() {
    TokenSource *source = call_kit::tokenSourceOf(this);
    if (source == _source) return;
    QObject::disconnect(_motion);
    _source = source;
    if (source) _motion = connect(source, &TokenSource::changed, this, [this] { _sync(); });
}

// The one place that starts or stops the bars, called after any change of activity, visibility or
// motion setting. They move only when active, visible and not under reduced motion. The animation
// is created on first need, and repeated calls leave a running one alone.
void Equalizer::_sync() {
    const bool reduced = _source && _source->motionReduced();
    if (_active && !reduced && isVisible()) {
        if (!_c) {
            _c = new QVariantAnimation(this);
            _c->setStartValue(0.0);
            _c->setEndValue(1.0);
            _c->setDuration(call_kit::kEqualizerMs);
            _c->setLoopCount(-1);
            connect(_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
        }
        if (_c->state() != QAbstractAnimation::Running) _c->start();
    } else if (_c && _c->state() != QAbstractAnimation::Stopped) {
        _c->stop();
        // A stopped animation sends no more values, so this repaint is what brings the bars to
        // their resting height.
        update();
    }
}

void Equalizer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Must come before _sync, which reads the motion setting from `_source`.
    _watchMotion();
    _sync();
}

void Equalizer::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // On hide() Qt clears the visible flag before sending this event, so _sync finds the widget
    // invisible and stops the animation.
    _sync();
}

void Equalizer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    // The distance between the left edges of neighbouring bars: the width left beside one bar,
    // split in two.
    const double step = (call_kit::kEqualizerWidth - call_kit::kEqualizerBar) / 2;
    for (int i = 0; i < 3; ++i) {
        const double h = barHeight(i);
        // Centred vertically, so a bar grows and shrinks at both ends.
        const QRectF bar(i * step, (height() - h) / 2, call_kit::kEqualizerBar, h);
        p.drawRoundedRect(bar, call_kit::kEqualizerBarRadius, call_kit::kEqualizerBarRadius);
    }
}
