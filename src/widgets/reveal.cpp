/*
 * Drives the showing and hiding of one child widget from a single progress value between 0 and 1.
 * setRevealed sets up a run of the animation, and its signals, like a resize, lead to _apply,
 * which places, shows or hides the child to match. A dialog is replaced by a picture during a run,
 * which paintEvent scales and fades; a sheet stays live and is moved.
 */
#include "widgets/reveal.h"

#include "widgets/motion_metrics.h"

#include <QEasingCurve>
#include <QPainter>

RevealOverlay::RevealOverlay(QWidget *child, RevealKind kind, bool visible, bool instant, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _kind(kind),
      _visible(visible),
      _instant(instant) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (_child) _child->setParent(this);
    _ctrl.setStartValue(0.0);
    _ctrl.setEndValue(1.0);
    _ctrl.setDuration(motion::kOverlayShowMs);
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, [this] { _apply(); });
    // The last value change still arrives while the animation counts as running; this call, after
    // it has stopped, brings the live dialog back or hides the child.
    connect(&_ctrl, &QVariantAnimation::finished, this, [this] { _apply(); });
    _ctrl.setCurrentTime(visible ? motion::kOverlayShowMs : 0);
    _apply();
}

QSize RevealOverlay::sizeHint() const {
    if (!childInTree()) return {0, 0};
    return _child ? _child->sizeHint() : QSize();
}

// A layer told to show counts even at progress 0; one told to hide counts until its run has ended
// at 0.
bool RevealOverlay::childInTree() const { return !(!_visible && _dismissed()); }

double RevealOverlay::_curved() const {
    // Both directions move fast first and settle slowly, because progress falls while hiding: at
    // 0.5 a showing layer is at 0.875, a hiding one at 0.125.
    const QEasingCurve curve(_forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    return curve.valueForProgress(progress());
}

void RevealOverlay::setRevealed(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    // Read before the run is stopped and given new ends, so that a reversal continues from the
    // current progress.
    const double from = progress();
    _ctrl.stop();
    _forward = visible;
    if (_instant) {
        // An earlier animated run may have left other end values, so the full range is restored
        // before the jump.
        _ctrl.setStartValue(0.0);
        _ctrl.setEndValue(1.0);
        _ctrl.setDuration(motion::kOverlayShowMs);
        _ctrl.setCurrentTime(visible ? motion::kOverlayShowMs : 0);
    } else {
        const double to = visible ? 1.0 : 0.0;
        const int full = visible ? motion::kOverlayShowMs : motion::kOverlayHideMs;
        _ctrl.setStartValue(from);
        _ctrl.setEndValue(to);
        // Only the remaining distance is timed: hiding from 0.5 takes half of the full time. The
        // minimum of 1 ms covers a run with no distance left.
        _ctrl.setDuration(std::max(1, int(full * std::abs(to - from))));
        // Take a picture of the dialog once; it is scaled and faded while the layer moves.
        if (_kind == RevealKind::dialog && _child) {
            // The child must have its final size before the grab, since the picture is drawn over
            // the whole overlay.
            _child->setGeometry(rect());
            _snapshot = _child->grab().toImage();
        }
        _ctrl.start();
    }
    _apply();
    updateGeometry();
}

void RevealOverlay::_apply() {
    // A layer that is not visible, or on its way out, can no longer be clicked.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_visible);
    if (!_child) return;
    const bool running = _ctrl.state() == QAbstractAnimation::Running;
    if (!childInTree()) {
        _child->hide();
        _snapshot = QImage();
        update();
        return;
    }
    if (_kind == RevealKind::dialog) {
        // While it moves the dialog is drawn from its picture; at rest it is the live child.
        _child->setGeometry(rect());
        _child->setVisible(!running || _snapshot.isNull());
        if (!running) _snapshot = QImage();
    } else {
        // At a curved value of 0.875 a sheet 400 high sits 50 pixels below its place.
        const int dy = int((1.0 - _curved()) * height());
        _child->setGeometry(rect().translated(0, dy));
        _child->show();
    }
    update();
}

void RevealOverlay::resizeEvent(QResizeEvent *) { _apply(); }

void RevealOverlay::paintEvent(QPaintEvent *) {
    if (_kind != RevealKind::dialog || _snapshot.isNull() || _ctrl.state() != QAbstractAnimation::Running) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double v = _curved();
    const double scale = motion::kOverlayDialogScale + (1 - motion::kOverlayDialogScale) * v;
    p.setOpacity(v);
    const QPointF c = QRectF(rect()).center();
    // Moves the origin to the centre and back, so the dialog grows from its middle and not from
    // the top left corner.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.drawImage(QRectF(rect()), _snapshot);
}
