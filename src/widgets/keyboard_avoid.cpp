/*
 * Works out in one pure function how much height a child keeps between a top inset and the
 * keyboard, and applies the result to a child widget whenever the insets or the widget's size
 * change.
 */
#include "widgets/keyboard_avoid.h"

#include <algorithm>

namespace {

// How much smaller than the window the bound must be before the keyboard counts as already
// accounted for, as a share of the lift.
constexpr double kShrunkShare = 0.45;

}  // namespace

KeyboardAvoidLayout keyboardAvoidLayout(std::optional<double> maxHeight, double safeTop, double lift,
                                        double windowHeight) {
    double l = lift;
    // With a lift of 300 the threshold is 135. A bound of 600 in a window of 800 is 200 short, so
    // the lift is dropped; a bound of 700 is only 100 short and keeps it.
    if (maxHeight && windowHeight - *maxHeight > kShrunkShare * l) l = 0;
    if (l <= 0) l = 0;
    KeyboardAvoidLayout out{std::nullopt, safeTop, l};
    // With a bound of 700, a top inset of 20 and a lift of 300 the child gets 380; insets larger
    // than the bound give 0, not a negative height.
    if (maxHeight) out.childMaxHeight = std::clamp(*maxHeight - safeTop - l, 0.0, *maxHeight);
    return out;
}

KeyboardAvoid::KeyboardAvoid(QWidget *child, QWidget *parent)
    : QWidget(parent),
      _child(child) {
    if (_child) {
        _child->setParent(this);
        _child->show();
    }
}

void KeyboardAvoid::setInsets(double safeTop, double lift) {
    _safeTop = safeTop;
    _lift = lift;
    _layout();
}

KeyboardAvoidLayout KeyboardAvoid::currentLayout() const {
    const QWidget *w = window();
    return keyboardAvoidLayout(double(height()), _safeTop, _lift, w ? double(w->height()) : double(height()));
}

void KeyboardAvoid::resizeEvent(QResizeEvent *) { _layout(); }

void KeyboardAvoid::_layout() {
    if (!_child) return;
    const KeyboardAvoidLayout l = currentLayout();
    const double h = std::min(l.childMaxHeight.value_or(height()), std::max(0.0, height() - l.padTop - l.padBottom));
    _child->setGeometry(0, int(l.padTop), width(), int(h));
}
