/*
 * Scrolls a window's content by keyboard and tracks which named region was pressed last. A key
 * becomes a ScrollStep, findMainScrollable picks a KeyScrollable by focus or else by size, and
 * scrollByStep or stepHorizontal hands a clamped target to its animateTo. Scroll areas get a
 * ScrollAreaScrollable adapter on first use, while other widgets supply their own through
 * KeyScrollableProvider. The KeyScrollRegions of a window share one DesktopKeys, which finds them
 * by name and counts mouse presses for their focus handling. KeyboardScrollScope needs no
 * registry: it filters the application's key events and handles those whose focus widget lies
 * inside it.
 */
#include "app/desktop_keys.h"

#include "widgets/modal_focus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kAdapterName[] = "KeyScrollAdapter";
constexpr char kAnimationName[] = "KeyScrollAnimation";
constexpr char kReversedProperty[] = "keyScrollReversed";

// A widget counts as inside itself; a null widget is inside nothing.
bool isInside(const QWidget *widget, const QWidget *ancestor) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// Null also when the focus lies in another window, so callers treat that case like having no focus
// at all.
QWidget *focusIn(const QWidget *window) {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !window || focus->window() != window) return nullptr;
    return focus;
}

QScrollBar *barOf(QAbstractScrollArea *area, Qt::Orientation axis) {
    return axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// Walks the tree depth first and keeps the highest score: the area in pixels, plus a bonus when
// there is something to scroll. On a tie the first one found stays. A hidden widget or a text
// field drops out with its whole subtree.
void search(QWidget *widget, Qt::Orientation axis, KeyScrollable *&best, double &bestScore) {
    // isHidden() is true only for a widget hidden itself, not for one whose window is not shown
    // yet, so the search also works before the first show.
    if (widget->isHidden() || modal_focus::isTextField(widget)) return;
    if (KeyScrollable *candidate = keyScrollableFor(widget, axis); candidate && candidate->hasDimensions()) {
        const QSize size = widget->size();
        double score = double(size.width()) * double(size.height());
        if (candidate->maxExtent() > candidate->minExtent()) score += keyscroll::kScrollableBonus;
        if (!best || score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    for (QObject *child : widget->children()) {
        if (child->isWidgetType()) search(static_cast<QWidget *>(child), axis, best, bestScore);
    }
}

}  // namespace

QString scrollStepName(ScrollStep step) {
    // Indexed by the enum's value, so the order here must match the order of ScrollStep.
    static const char *const names[] = {"lineUp", "lineDown", "pageUp", "pageDown", "home", "end"};
    return QStringLiteral("ScrollStep.") + QLatin1String(names[int(step)]);
}

std::optional<ScrollStep> scrollStepFor(const QKeyEvent &event) {
    switch (event.key()) {
    case Qt::Key_Up: return ScrollStep::lineUp;
    case Qt::Key_Down: return ScrollStep::lineDown;
    case Qt::Key_PageUp: return ScrollStep::pageUp;
    case Qt::Key_PageDown: return ScrollStep::pageDown;
    case Qt::Key_Home: return ScrollStep::home;
    case Qt::Key_End: return ScrollStep::end;
    default: return std::nullopt;
    }
}

// ---- The scroll area adapter -------------------------------------------------------------------

ScrollAreaScrollable::ScrollAreaScrollable(QAbstractScrollArea *area, Qt::Orientation axis)
    : QObject(area),
      _area(area),
      _axis(axis) {
    // keyScrollableFor recognises its adapters by this name and casts on the strength of it, so no
    // other child of a scroll area may carry it.
    setObjectName(QLatin1String(kAdapterName));
}

QWidget *ScrollAreaScrollable::widget() const { return _area; }

// A dynamic property on the scroll area; when it was never set, the empty variant reads as false.
bool ScrollAreaScrollable::reversed() const { return _area->property(kReversedProperty).toBool(); }

bool ScrollAreaScrollable::hasDimensions() const {
    const QWidget *viewport = _area->viewport();
    return viewport && !viewport->size().isEmpty();
}

double ScrollAreaScrollable::minExtent() const { return barOf(_area, _axis)->minimum(); }
double ScrollAreaScrollable::maxExtent() const { return barOf(_area, _axis)->maximum(); }

double ScrollAreaScrollable::viewportLength() const {
    const QSize size = _area->viewport()->size();
    return _axis == Qt::Vertical ? size.height() : size.width();
}

double ScrollAreaScrollable::position() const { return barOf(_area, _axis)->value(); }

void ScrollAreaScrollable::animateTo(double target, int durationMs) {
    // A step to an end follows that end while it runs: rows measured on the way, or an older page
    // merged meanwhile, move the extent, and a fixed end value would stop short of it.
    _from = position();
    _to = target;
    // Half a pixel of tolerance, since bar values are whole numbers. Max is tested first, so an
    // area with equal extents counts as being at its max.
    _edge = std::abs(target - maxExtent()) < 0.5   ? Edge::max
            : std::abs(target - minExtent()) < 0.5 ? Edge::min
                                                   : Edge::none;
    // One animation per adapter, reused: a new step stops the running one and starts from wherever
    // the bar is now, so two animations never pull at the same bar.
    auto *animation = findChild<QVariantAnimation *>(QLatin1String(kAnimationName), Qt::FindDirectChildrenOnly);
    if (!animation) {
        animation = new QVariantAnimation(this);
        animation->setObjectName(QLatin1String(kAnimationName));
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { _step(value.toDouble()); });
        // Passing _to gives a progress of 1, so the run finishes on the target itself, or on the
        // followed end as it stands at that moment.
        connect(animation, &QVariantAnimation::finished, this, [this] { _step(_to); });
    }
    animation->stop();
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setDuration(durationMs);
    animation->setStartValue(_from);
    animation->setEndValue(target);
    animation->start();
}

// Turns the animated value back into a progress between _from and _to, then applies it to the end
// as it is now. Going from 100 to a max of 500 that has since grown to 700, the value 300 is
// progress 0.5 and sets the bar to 100 + 600 * 0.5 = 400.
void ScrollAreaScrollable::_step(double value) {
    QScrollBar *bar = barOf(_area, _axis);
    double end = _to;
    if (_edge == Edge::max) end = bar->maximum();
    if (_edge == Edge::min) end = bar->minimum();
    const double span = _to - _from;
    // A span near zero counts as finished, which also avoids dividing by zero.
    const double progress = std::abs(span) < 0.5 ? 1.0 : (value - _from) / span;
    bar->setValue(qRound(_from + (end - _from) * progress));
}

// Gives back the area's existing adapter for this axis, or makes one that the area owns and
// deletes. Reuse matters because the adapter holds the running animation. Null when the widget is
// neither a scroll area nor a provider.
KeyScrollable *keyScrollableFor(QWidget *widget, Qt::Orientation axis) {
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        for (QObject *child : area->children()) {
            if (child->objectName() != QLatin1String(kAdapterName)) continue;
            auto *adapter = static_cast<ScrollAreaScrollable *>(child);
            if (adapter->axis() == axis) return adapter;
        }
        return new ScrollAreaScrollable(area, axis);
    }
    if (auto *provider = dynamic_cast<KeyScrollableProvider *>(widget)) return provider->keyScrollable(axis);
    return nullptr;
}

// ---- Steps and the search ----------------------------------------------------------------------

bool scrollByStep(KeyScrollable &s, ScrollStep step) {
    // False tells the caller that the key was not used; a scrollable without a size has no
    // meaningful page or extent yet.
    if (!s.hasDimensions()) return false;
    // In a reversed list the position grows upwards, so the sign flips: lineUp becomes position +
    // kLineStep, and home goes to the max extent.
    const double sign = s.reversed() ? -1.0 : 1.0;
    const double page = keyscroll::kPageFraction * s.viewportLength();
    const double position = s.position();
    double target = position;
    switch (step) {
    case ScrollStep::lineUp: target = position - sign * keyscroll::kLineStep; break;
    case ScrollStep::lineDown: target = position + sign * keyscroll::kLineStep; break;
    case ScrollStep::pageUp: target = position - sign * page; break;
    case ScrollStep::pageDown: target = position + sign * page; break;
    case ScrollStep::home: target = s.reversed() ? s.maxExtent() : s.minExtent(); break;
    case ScrollStep::end: target = s.reversed() ? s.minExtent() : s.maxExtent(); break;
    }
    // std::clamp requires its upper bound not to be below the lower one; the inner max keeps that
    // true even if the extents arrive crossed.
    target = std::clamp(target, s.minExtent(), std::max(s.minExtent(), s.maxExtent()));
    if (std::abs(target - position) < 0.5) return true;  // at an end: consumed, nothing moves
    const bool line = step == ScrollStep::lineUp || step == ScrollStep::lineDown;
    s.animateTo(target, line ? keyscroll::kLineMs : keyscroll::kPageMs);
    return true;
}

// The nearest scrollable around the focus wins if it lies inside `position`; otherwise the search
// by size decides. Null when neither finds one.
KeyScrollable *findMainScrollable(QWidget *position, Qt::Orientation axis) {
    if (!position) return nullptr;
    // Focus in a text field is ignored here, as the field may be a scroll area itself and would
    // take the step meant for the content around it.
    if (QWidget *focus = focusIn(position->window()); focus && !focusInTextField(position->window())) {
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            KeyScrollable *own = keyScrollableFor(w, axis);
            if (!own) continue;
            if (isInside(w, position)) return own;
            // Once the nearest scrollable lies outside `position`, so do all its ancestors, and
            // climbing further is pointless.
            break;
        }
    }
    KeyScrollable *best = nullptr;
    double bestScore = 0;
    search(position, axis, best, bestScore);
    return best;
}

// False when nothing can scroll sideways, so the key stays free for others. At an end it still
// returns true: the target is clamped and the key counts as used.
bool stepHorizontal(QWidget *position, bool forward) {
    KeyScrollable *s = findMainScrollable(position, Qt::Horizontal);
    if (!s || s->maxExtent() <= s->minExtent()) return false;
    const double viewport = s->viewportLength();
    double target;
    if (s->paged() && viewport > 0) {
        // Rounding snaps to the nearest page before stepping: with a viewport of 400 and a
        // position of 790, the page is 2, so forward targets 1200 and back targets 400.
        const double page = std::round(s->position() / viewport);
        target = (page + (forward ? 1 : -1)) * viewport;
    } else {
        target = s->position() + (forward ? 1 : -1) * keyscroll::kHorizontalFraction * viewport;
    }
    s->animateTo(std::clamp(target, s->minExtent(), s->maxExtent()), keyscroll::kHorizontalMs);
    return true;
}

// Climbs from the focus widget, because the focus may sit on an inner child of the field.
bool focusInTextField(const QWidget *window) {
    for (const QWidget *w = focusIn(window); w; w = w->parentWidget())
        if (modal_focus::isTextField(w)) return true;
    return false;
}

// ---- The registry ------------------------------------------------------------------------------

DesktopKeys::DesktopKeys(QWidget *window)
    : QObject(window),
      _window(window) {
    setObjectName(QStringLiteral("DesktopKeys"));
    // Installed on the application, so it sees the events of all windows; eventFilter therefore
    // drops everything but presses on this window's widgets.
    qApp->installEventFilter(this);
}

// Finds the window's registry among its direct children or creates it there, so the window owns it
// and later calls get the same one.
DesktopKeys &DesktopKeys::of(QWidget *widget) {
    QWidget *window = widget->window();
    if (auto *keys = window->findChild<DesktopKeys *>(QString(), Qt::FindDirectChildrenOnly)) return *keys;
    return *new DesktopKeys(window);
}

bool DesktopKeys::hasRegion(const QString &name) const { return region(name) != nullptr; }

KeyScrollRegion *DesktopKeys::region(const QString &name) const {
    KeyScrollRegion *found = _regions.value(name);
    // A region moved to another window may still be listed here until it registers anew; the
    // window check hides it meanwhile.
    return found && found->window() == _window ? found : nullptr;
}

// Idle means that no real control holds the focus: it is nowhere in this window, on the window
// itself, or on a registered region.
bool DesktopKeys::focusIsIdle() const {
    QWidget *focus = focusIn(_window);
    if (!focus || focus == _window) return true;
    for (const auto &region : _regions)
        if (region == focus) return true;
    return false;
}

bool DesktopKeys::scrollRegion(const QString &name, ScrollStep step) {
    KeyScrollRegion *target = region(name);
    if (!target) return false;
    KeyScrollable *scrollable = findMainScrollable(target, Qt::Vertical);
    return scrollable && scrollByStep(*scrollable, step);
}

void DesktopKeys::requestSearch() {
    // Counted before the signal, so a slot that reads the counter sees the new request included.
    ++_searchRequests;
    Q_EMIT searchRequested();
}

KeyStamp DesktopKeys::stamp(const QKeyEvent &event) const {
    return {event.type(), event.key(), event.timestamp(), _serial};
}

bool DesktopKeys::eventFilter(QObject *watched, QEvent *event) {
    // A press anywhere inside a region reaches it first, whatever takes the press afterwards.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != _window) return false;
    auto *press = static_cast<QMouseEvent *>(event);
    // An ignored press travels on to the parent widgets and passes this filter once per receiver
    // with the same timestamp, so it is counted once. The zero test lets the first press count
    // whatever its timestamp.
    if (_presses == 0 || press->timestamp() != _lastPressStamp) {
        ++_presses;
        _lastPressStamp = press->timestamp();
    }
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // The innermost region still listed under its name gets the press; one whose name was
        // taken over by another is passed over. The press itself is never consumed.
        if (auto *region = dynamic_cast<KeyScrollRegion *>(w); region && _regions.value(region->name()) == region) {
            region->onPointerPressed(static_cast<QMouseEvent *>(event)->button());
            break;
        }
    }
    return false;
}

// ---- Regions -----------------------------------------------------------------------------------

KeyScrollRegion::KeyScrollRegion(QString name, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _name(std::move(name)),
      _child(child) {
    setObjectName(QStringLiteral("KeyScrollRegion"));
    // Its own focus is given only by a press; Tab never lands on it.
    setFocusPolicy(Qt::NoFocus);
    if (child) child->setParent(this);
    // Without a parent the region would be its own window and get a registry of its own, so it
    // waits for event() to see it placed.
    if (parent) _register();
}

KeyScrollRegion::~KeyScrollRegion() { _unregister(); }

void KeyScrollRegion::setName(QString name) {
    if (name == _name) return;
    // Must come before the name changes, since _unregister looks the entry up by _name.
    _unregister();
    _name = std::move(name);
    _register();
}

void KeyScrollRegion::_register() {
    _unregister();
    _keys = &DesktopKeys::of(this);
    // A region already listed under this name is replaced: the latest to register wins.
    _keys->_regions.insert(_name, this);
}

void KeyScrollRegion::_unregister() {
    // Removes the entry only if it is still this region's. When a new "list" region registers
    // before the old one is destroyed, the old one's destructor leaves the new entry in place.
    if (_keys && _keys->_regions.value(_name) == this) _keys->_regions.remove(_name);
    _keys = nullptr;
}

bool KeyScrollRegion::event(QEvent *event) {
    // Registered in the window it ends up in.
    // Registered in the window it ends up in: it may be made before its parents join one.
    const QEvent::Type type = event->type();
    // Showing the region again in the same window does not register it again, so it does not take
    // its name back from a newer region.
    if ((type == QEvent::ParentChange || type == QEvent::Show) && (!_keys || _keys->window() != window())) _register();
    return QWidget::event(event);
}

void KeyScrollRegion::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

// Any button marks the region as last used, but only a left press may move the focus, and only
// from nowhere, the window or the composer. Any other focused control keeps it.
void KeyScrollRegion::onPointerPressed(Qt::MouseButton button) {
    DesktopKeys &keys = DesktopKeys::of(this);
    keys.lastRegion = _name;
    if (button != Qt::LeftButton) return;
    QWidget *focus = focusIn(window());
    if (!focus || focus == window() || (keys.composerFocus && focus == keys.composerFocus)) {
        // After the press has been delivered, so that the pressed widget's own focus change
        // does not undo this one; but never after a later press (a busy loop hands out queued
        // input before the timer), whose own focus change is the one the user meant.
        QPointer<KeyScrollRegion> self(this);
        // eventFilter has already counted this press. If it was number 7 and number 8 arrives
        // before the timer fires, the numbers differ and the focus is left alone.
        const quint64 press = keys._presses;
        QTimer::singleShot(0, this, [self, press] {
            if (self && DesktopKeys::of(self)._presses == press) self->setFocus(Qt::MouseFocusReason);
        });
    }
}

// ---- Full-window screens -----------------------------------------------------------------------

KeyboardScrollScope::KeyboardScrollScope(QWidget *child, std::function<void()> onEscape, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _onEscape(std::move(onEscape)) {
    setObjectName(QStringLiteral("KeyboardScrollScope"));
    // The policy only keeps clicks and Tab away; the explicit setFocus calls below still work.
    setFocusPolicy(Qt::NoFocus);
    if (child) child->setParent(this);
    // Keys go to the focus widget, not to the scope, so the scope listens on the application to
    // handle them before that widget does.
    qApp->installEventFilter(this);
}

void KeyboardScrollScope::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

void KeyboardScrollScope::showEvent(QShowEvent *) {
    // Only the first show asks for the focus; when the screen is shown again, the focus is not
    // moved.
    if (_focusRequested) return;
    _focusRequested = true;
    QPointer<KeyboardScrollScope> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->hasFocus()) self->setFocus(Qt::OtherFocusReason);
    });
}

bool KeyboardScrollScope::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Once per event: at its first receiver, the focus widget, when that lies in the scope.
    QWidget *focus = QApplication::focusWidget();
    if (watched != focus || !isInside(focus, this)) return false;
    return handleKey(*static_cast<QKeyEvent *>(event));
}

// True consumes the key, false lets it go on to the focus widget. The text field case comes first
// so that arrows, Home and End keep editing the text there.
bool KeyboardScrollScope::handleKey(QKeyEvent &event) {
    if (event.type() == QEvent::KeyRelease) return false;
    const bool textField = focusInTextField(window());
    if (textField) {
        // Escape first leaves the field, and only a second press reaches _onEscape. Repeats are
        // ignored here and below, so holding the key down does not run both steps.
        if (event.key() != Qt::Key_Escape || event.isAutoRepeat()) return false;
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Shortcuts with these modifiers pass through untouched; Shift does not stop a scroll step.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
    if (event.key() == Qt::Key_Escape) {
        if (event.isAutoRepeat()) return false;
        if (_onEscape) _onEscape();
        return true;
    }
    if (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right)
        return stepHorizontal(this, event.key() == Qt::Key_Right);
    const std::optional<ScrollStep> step = scrollStepFor(event);
    if (!step) return false;
    KeyScrollable *scrollable = findMainScrollable(this, Qt::Vertical);
    // With nothing to scroll the key is not consumed and still reaches the focus widget.
    return scrollable && scrollByStep(*scrollable, *step);
}
