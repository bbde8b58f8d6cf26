/*
 * Shows gift content over the current page: a centred dialog, a bottom sheet and a short snack
 * message. The show functions wrap the caller's widget in an overlay and push it as a popup route,
 * handing back the task from that push. Each overlay runs one opening animation, and its placing
 * function turns the animation's progress into the geometry of a rounded box that holds the
 * content. Closing goes the other way: it starts at a widget inside the overlay, climbs to the
 * overlay and pops its route with a result. Snack messages use no route and live in a host widget
 * around the page.
 */
#include "features/gifts/gift_dialog.h"

#include "app/root_navigator.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_metrics.h"
#include "features/gifts/gift_routes.h"
#include "features/gifts/gift_theme.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/colour.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace gift_dialog {

// The shadow is built from this many stacked translucent rounded rectangles, not from a blur
// effect.
constexpr int kShadowSteps = 10;
constexpr int kShadowOffset = 40;
constexpr int kShadowSpread = 60;  // half the blur: the shadow's reach beyond the box
constexpr double kShadowAlpha = 0.8;
constexpr double kSheetBarrier = 0.5;

// A coroutine only so that the empty result comes wrapped in a task; pushOverlay itself is a plain
// function that forwards tasks.
QCoro::Task<QVariant> noResult() { co_return QVariant(); }

/// Shows `overlay` as a popup on the nearest gift stack of `context`, else on the root navigator.
QCoro::Task<QVariant> pushOverlay(QWidget *context, QWidget *overlay) {
    if (GiftPageStack *stack = GiftPageStack::of(context)) return stack->push(overlay, GiftPageStack::RouteKind::popup);
    if (RootNavigator *root = RootNavigator::of(context)) return root->push(overlay, RootNavigator::RouteKind::popup);
    // With no navigator to take it, the overlay is deleted together with the content parented
    // inside it. The caller must not use its child widget afterwards, and awaiting the result
    // yields an invalid QVariant.
    delete overlay;
    return noResult();
}

/// A box that clips its child to the dialog's corners and draws its fill and border.
class RoundBox : public QWidget {
public:
    // The child must not be null here. Reparenting makes the box its owner, so it dies with the
    // overlay.
    RoundBox(QWidget *child, int radius, bool card, QWidget *parent)
        : QWidget(parent),
          _child(child),
          _radius(radius),
          _card(card) {
        child->setParent(this);
    }
    QWidget *content() const { return _child; }

protected:
    void resizeEvent(QResizeEvent *) override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        // The mask clips the child as well, which would otherwise paint square corners over the
        // rounded ones. It depends on the size, so it is rebuilt on every resize.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        // The one pixel inset keeps the child off the border painted below. The pointer is guarded
        // because the child may have been deleted on its own.
        if (_child) _child->setGeometry(rect().adjusted(1, 1, -1, -1));
    }
    void paintEvent(QPaintEvent *) override {
        const GiftPalette p = giftPalette(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.cardBorder, 1));
        painter.setBrush(_card ? p.card : p.page);
        // Half a pixel inwards puts the 1 px pen on whole pixels and keeps it inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    }

private:
    QPointer<QWidget> _child;
    int _radius;
    bool _card;
};

}  // namespace gift_dialog

QRect giftDialogBox(QSize window, int height, int width) {
    const int w = std::max(0, std::min(width, window.width() - gift_metrics::kDialogSideGap));
    // The upper bound never drops below the minimum height, as std::clamp needs low ≤ high. In a
    // very short window the minimum therefore wins over the end gap.
    const int maxH = std::max(gift_metrics::kDialogMinHeight, window.height() - gift_metrics::kDialogEndGap);
    const int h = std::clamp(height, gift_metrics::kDialogMinHeight, maxH);
    // Centred on both axes: a 400 px high box in a 1000 px window starts at y = 300.
    return {(window.width() - w) / 2, (window.height() - h) / 2, w, h};
}

// ---- Dialog --------------------------------------------------------------------------------------

GiftDialog::GiftDialog(QWidget *child, int height, int width, QWidget *parent)
    : QWidget(parent),
      _box(new gift_dialog::RoundBox(child, gift_metrics::kDialogRadius, false, this)),
      _height(height),
      _width(width) {
    setObjectName(QStringLiteral("GiftDialog"));
    setAccessibleName(l10n::tr("Закрыть"));
    _open.setStartValue(0.0);
    _open.setEndValue(1.0);
    _open.setDuration(gift_metrics::kDialogMs);
    connect(&_open, &QVariantAnimation::valueChanged, this, [this] { _place(); });
    // By now the animation is stopped, so _place() uses the full size. Setting a null effect
    // deletes the opacity effect, and the content paints directly again.
    connect(&_open, &QVariantAnimation::finished, this, [this] {
        _box->setGraphicsEffect(nullptr);
        _place();
    });
}

void GiftDialog::showEvent(QShowEvent *) {
    // A current time of 0 means the opening has not run yet. After it finishes or is skipped the
    // time stays at the duration, so hiding and showing again does not replay it.
    if (_open.state() == QAbstractAnimation::Stopped && _open.currentTime() == 0 && !giftMotionReduced(this)) {
        _box->setGraphicsEffect(new QGraphicsOpacityEffect(_box));
        _open.start();
    }
    _place();
}

void GiftDialog::resizeEvent(QResizeEvent *) { _place(); }

void GiftDialog::skipOpening() {
    // Moving the time to the end before stopping matters: showEvent reads it to tell that the
    // opening is over.
    _open.setCurrentTime(_open.duration());
    _open.stop();
    _box->setGraphicsEffect(nullptr);
    _place();
}

void GiftDialog::_place() {
    // When the animation is not running the dialog counts as fully open. This also covers reduced
    // motion, where the animation never starts and its value would still be 0.
    const double t = _open.state() == QAbstractAnimation::Running ? _open.currentValue().toDouble() : 1.0;
    // The size follows the eased curve while opacity and barrier use the linear t. At t = 0.5
    // OutCubic gives 1 − 0.5³ = 0.875, so the box has already done most of its growing.
    const double s = gift_metrics::kDialogScaleFrom +
                     (1 - gift_metrics::kDialogScaleFrom) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const QRect full = boxRect();
    const QSizeF scaled(full.width() * s, full.height() * s);
    _box->setGeometry(
        QRectF(QPointF(full.center()) - QPointF(scaled.width() / 2, scaled.height() / 2), scaled).toAlignedRect());
    // The effect exists only during the opening; at other times there is nothing to fade.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_box->graphicsEffect())) effect->setOpacity(t);
    update();
}

void GiftDialog::paintEvent(QPaintEvent *) {
    const double t = _open.state() == QAbstractAnimation::Running ? _open.currentValue().toDouble() : 1.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), withAlpha(QColor::fromRgba(gift_tokens::kBlack), gift_metrics::kBarrierOpacity * t));
    // The box's soft shadow, below and around it.
    const QRectF box = QRectF(_box->geometry()).translated(0, gift_dialog::kShadowOffset);
    painter.setPen(Qt::NoPen);
    // Layers run from the widest (60 px beyond the box) to the narrowest (6 px). Fully open, each
    // has an alpha of 0.8 / 15 ≈ 0.053; where all ten overlap they add up to about 0.42, thinning
    // out towards the edge.
    for (int i = gift_dialog::kShadowSteps; i >= 1; --i) {
        const double grow = gift_dialog::kShadowSpread * i / double(gift_dialog::kShadowSteps);
        painter.setBrush(withAlpha(QColor::fromRgba(gift_tokens::kBlack),
                                   gift_dialog::kShadowAlpha * t / (gift_dialog::kShadowSteps * 1.5)));
        painter.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), gift_metrics::kDialogRadius + grow,
                                gift_metrics::kDialogRadius + grow);
    }
}

void GiftDialog::mousePressEvent(QMouseEvent *event) {
    // The barrier takes the tap and does nothing: only the child closes the dialog.
    event->accept();
}

// ---- Sheet ---------------------------------------------------------------------------------------

GiftSheet::GiftSheet(QWidget *child, double heightFraction, QWidget *parent)
    : QWidget(parent),
      _sheet(new gift_dialog::RoundBox(child, gift_metrics::kSheetRadius, true, this)),
      _fraction(std::clamp(heightFraction, 0.1, 1.0)) {
    setObjectName(QStringLiteral("GiftSheet"));
    setAccessibleName(l10n::tr("Закрыть"));
    _open.setStartValue(0.0);
    _open.setEndValue(1.0);
    _open.setDuration(gift_metrics::kSheetMs);
    // The curve sits on the animation itself, so _place() reads an already eased value, unlike the
    // dialog, which eases in its own _place().
    _open.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_open, &QVariantAnimation::valueChanged, this, [this] { _place(); });
    // Presses on the sheet itself (not on a child that takes them) drag it.
    _sheet->installEventFilter(this);
}

// Turns mouse events that reach the box into a drag. Positions are mapped from global to this
// widget because the box moves under the pointer, which would skew coordinates local to it.
bool GiftSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _sheet) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _dragFrom = int(mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition()).y());
        _drag = 0;
        return true;
    case QEvent::MouseMove: mouseMoveEvent(static_cast<QMouseEvent *>(event)); return _dragFrom.has_value();
    case QEvent::MouseButtonRelease: mouseReleaseEvent(static_cast<QMouseEvent *>(event)); return true;
    default: return false;
    }
}

void GiftSheet::showEvent(QShowEvent *) {
    if (_open.state() == QAbstractAnimation::Stopped && _open.currentTime() == 0 && !giftMotionReduced(this))
        _open.start();
    _place();
}

void GiftSheet::resizeEvent(QResizeEvent *) { _place(); }

void GiftSheet::skipOpening() {
    _open.setCurrentTime(_open.duration());
    _open.stop();
    _place();
}

void GiftSheet::_place() {
    const double t = _open.state() == QAbstractAnimation::Running ? _open.currentValue().toDouble() : 1.0;
    const int h = int(height() * _fraction);
    // The bottom corners lie below the window, so only the top ones show rounded.
    const int top = height() - int(h * t) + std::max(0, _drag);
    _sheet->setGeometry(0, top, width(), h + gift_metrics::kSheetRadius);
    update();
}

void GiftSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The barrier has its full strength from the first frame; only the sheet moves.
    painter.fillRect(rect(), withAlpha(QColor::fromRgba(gift_tokens::kBlack), gift_dialog::kSheetBarrier));
}

void GiftSheet::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // A press outside the sheet dismisses it. Presses on the box are consumed by the event filter.
    if (!_sheet->geometry().contains(event->position().toPoint())) closeGiftOverlay(_sheet);
}

void GiftSheet::mouseMoveEvent(QMouseEvent *event) {
    if (!_dragFrom) return;
    _drag = int(mapFromGlobal(event->globalPosition()).y()) - *_dragFrom;
    _place();
}

void GiftSheet::mouseReleaseEvent(QMouseEvent *) {
    // The decision is taken before the drag state is cleared. Clearing it first also lets _place()
    // return a sheet that was not pulled far enough to its resting position.
    const bool close = _dragFrom && _drag > gift_metrics::kSheetDragClose;
    _dragFrom.reset();
    _drag = 0;
    if (close) closeGiftOverlay(_sheet);
    else _place();
}

// ---- Showing and closing -------------------------------------------------------------------------

QCoro::Task<QVariant> showGiftDialog(QWidget *context, QWidget *child, int height, int width) {
    return gift_dialog::pushOverlay(context, new GiftDialog(child, height, width));
}

QCoro::Task<QVariant> showGiftSheet(QWidget *context, QWidget *child, double heightFraction) {
    return gift_dialog::pushOverlay(context, new GiftSheet(child, heightFraction));
}

bool closeGiftOverlay(QWidget *inside, QVariant result) {
    QWidget *overlay = nullptr;
    // The search includes `inside` itself and stops at the nearest overlay, so nested overlays
    // close from the innermost. A null `inside` returns false.
    for (QWidget *w = inside; w; w = w->parentWidget())
        if (dynamic_cast<GiftDialog *>(w) || dynamic_cast<GiftSheet *>(w)) {
            overlay = w;
            break;
        }
    if (!overlay) return false;
    // Only the top route is popped: an overlay with another route above it stays open and the call
    // returns false. The result is moved in just one of the two branches.
    if (GiftPageStack *stack = GiftPageStack::of(overlay); stack && stack->top() == overlay)
        return stack->maybePop(std::move(result));
    if (RootNavigator *root = RootNavigator::of(overlay); root && root->routeIndexOf(overlay) == root->depth() - 1)
        return root->maybePop(std::move(result));
    return false;
}

// ---- Snack bar -----------------------------------------------------------------------------------

namespace gift_dialog {

class SnackBar : public QWidget {
public:
    explicit SnackBar(QWidget *parent)
        : QWidget(parent) {
        // Clicks pass through to the page beneath the bar.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An explicit hide keeps the bar from appearing along with its parent, before there is any
        // text.
        hide();
    }
    QString text;

protected:
    void paintEvent(QPaintEvent *) override {
        const GiftPalette p = giftPalette(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.cardBorder, 1));
        painter.setBrush(p.card);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), gift_metrics::kSnackRadius,
                                gift_metrics::kSnackRadius);
        painter.setFont(giftFont(gift_metrics::kSnackFont, 600));
        painter.setPen(p.strong);
        const QRect inner = rect().adjusted(16, 0, -16, 0);
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
    }
};

}  // namespace gift_dialog

GiftSnackHost::GiftSnackHost(QWidget *page, QWidget *parent)
    : QWidget(parent),
      _page(page),
      _bar(new gift_dialog::SnackBar(this)) {
    setObjectName(QStringLiteral("GiftSnackHost"));
    if (_page) _page->setParent(this);
    _hide.setSingleShot(true);
    _hide.setInterval(gift_metrics::kSnackMs);
    connect(&_hide, &QTimer::timeout, this, [this] { _bar->hide(); });
}

void GiftSnackHost::showSnack(const QString &text) {
    _text = text;
    static_cast<gift_dialog::SnackBar *>(_bar)->text = text;
    _place();
    _bar->show();
    // The page is parented after the bar was created and so lies above it; without raising, it
    // would cover the message.
    _bar->raise();
    _bar->update();
    // Starting again restarts the single-shot timer, so a new message replaces the old one and
    // gets the full display time.
    _hide.start();
}

void GiftSnackHost::resizeEvent(QResizeEvent *) {
    if (_page) _page->setGeometry(rect());
    _place();
}

void GiftSnackHost::_place() {
    const int m = gift_metrics::kSnackMargin;
    _bar->setGeometry(m, height() - m - gift_metrics::kSnackHeight, std::max(0, width() - 2 * m),
                      gift_metrics::kSnackHeight);
}

// The nearest host around the widget shows the message; without one it becomes an app toast, and
// without an app state nothing happens.
void giftSnack(QWidget *widget, const QString &text) {
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *host = dynamic_cast<GiftSnackHost *>(w)) {
            host->showSnack(text);
            return;
        }
    if (AppState *state = AppState::of(widget)) state->showToast(text);
}
