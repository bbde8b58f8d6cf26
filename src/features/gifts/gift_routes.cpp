/*
 * Moves gift pages on and off a stack and completes the pushes that wait for them. A route ties a
 * view to the Completion and the shared result of its push; a pop with a value writes the result
 * before completing. One animation serves the whole stack, so push and pop first finish a running
 * transition through _endTransition(), and _applyVisibility() works out from the route list which
 * views show. GiftOverApp puts such a stack in a layer of the root navigator and closes that layer
 * once only the stack's first page is left.
 */
#include "features/gifts/gift_routes.h"

#include "app/desktop_keys.h"
#include "app/root_navigator.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_metrics.h"
#include "features/gifts/gift_theme.h"
#include "state/completion.h"
#include "widgets/modal_focus.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

namespace giftroute {

// The curve is applied here and not on the animation, so t is plain progress. At t = 0.5 the eased
// value is 1 - 0.5³ = 0.875, which gives opacity 0.875 and offset 0.04 * 0.125 = 0.005, or 4 px on
// a page 800 wide.
Frame frameAt(double t) {
    const double e = QEasingCurve(gift_metrics::kRouteCurve).valueForProgress(std::clamp(t, 0.0, 1.0));
    return {e, gift_metrics::kRouteSlide * (1 - e)};
}

}  // namespace giftroute

GiftPageStack::GiftPageStack(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("GiftPageStack"));
    _transition.setStartValue(0.0);
    _transition.setEndValue(1.0);
    connect(&_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _step(v.toDouble()); });
    connect(&_transition, &QVariantAnimation::finished, this, [this] { _endTransition(); });
}

GiftPageStack::~GiftPageStack() {
    // The list is emptied before anything completes, so a waiter that looks at the stack finds no
    // routes. The results stay unwritten and therefore empty.
    const QList<Route> routes = std::exchange(_routes, {});
    for (const Route &route : routes) {
        if (route.kind == RouteKind::popup) modal_focus::release(route.view);
        if (route.done) route.done->complete();
    }
}

// On a stack that already has routes only the bottom view is exchanged; the routes above it stay.
void GiftPageStack::setFirst(QWidget *page) {
    page->setParent(this);
    page->setGeometry(rect());
    if (_routes.isEmpty()) _routes.append({page, RouteKind::page, nullptr, nullptr});
    else {
        if (_routes.first().view) _routes.first().view->deleteLater();
        _routes.first().view = page;
    }
    page->show();
    _applyVisibility();
}

QCoro::Task<QVariant> GiftPageStack::push(QWidget *page, RouteKind kind) {
    auto result = std::make_shared<QVariant>();
    // Not a child of the stack, so that the stack's end can still resume the waiter.
    auto *done = new Completion(false);
    QPointer<Completion> guard(done);
    // There is a single _moving page: starting another transition without ending this one would
    // leave a popped page undeleted.
    _endTransition();
    page->setParent(this);
    page->setGeometry(rect());
    _routes.append({page, kind, done, result});
    page->show();
    page->raise();
    if (kind == RouteKind::page) {
        _animate(page, true);
    } else {
        _applyVisibility();
        // A dialog or sheet leaves the page below it shown: it holds the keyboard while it is there.
        modal_focus::hold(page);
    }
    Q_EMIT changed();
    return awaitRouteResult(guard, result);
}

bool GiftPageStack::maybePop(QVariant result) {
    if (!canPop()) return false;
    _endTransition();
    const Route top = _routes.takeLast();
    // Written before complete() below, so the waiter finds the value when it resumes.
    if (top.result) *top.result = std::move(result);
    if (top.kind == RouteKind::popup) modal_focus::release(top.view);
    // The popped route is already off the list, so this shows the page below before the old one
    // slides away over it.
    _applyVisibility();
    if (top.view) {
        if (top.kind == RouteKind::page) {
            _animate(top.view, false);
        } else {
            top.view->hide();
            top.view->deleteLater();
        }
    }
    // The waiter is completed once the way out has begun, not when the animation ends.
    if (top.done) top.done->complete();
    Q_EMIT changed();
    return true;
}

void GiftPageStack::replaceTop(QWidget *page) {
    if (_routes.isEmpty()) {
        setFirst(page);
        return;
    }
    _endTransition();
    Route &top = _routes.last();
    if (top.kind == RouteKind::popup) modal_focus::release(top.view);
    if (top.view) {
        top.view->hide();
        top.view->deleteLater();
    }
    page->setParent(this);
    page->setGeometry(rect());
    // Only the view changes. The route keeps its completion and result, which carries the waiter
    // over to the new page.
    top.view = page;
    page->show();
    page->raise();
    _applyVisibility();
    if (top.kind == RouteKind::popup) modal_focus::hold(page);
    Q_EMIT changed();
}

// Drops the routes from the top down without animation and emits changed() once, however many
// went.
void GiftPageStack::popToFirst() {
    _endTransition();
    bool popped = false;
    while (canPop()) {
        const Route top = _routes.takeLast();
        if (top.kind == RouteKind::popup) modal_focus::release(top.view);
        if (top.view) {
            top.view->hide();
            top.view->deleteLater();
        }
        if (top.done) top.done->complete();
        popped = true;
    }
    _applyVisibility();
    if (popped) Q_EMIT changed();
}

// The search begins with the widget itself, so a stack passed in is its own answer.
GiftPageStack *GiftPageStack::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *stack = qobject_cast<const GiftPageStack *>(w)) return const_cast<GiftPageStack *>(stack);
    return nullptr;
}

void GiftPageStack::resizeEvent(QResizeEvent *) {
    for (const Route &route : std::as_const(_routes))
        if (route.view) route.view->setGeometry(rect());
    // setGeometry() above put an incoming page back at x = 0, so its offset is applied again for
    // the new width. A leaving page is no longer in the list and only has its offset updated.
    if (_moving) _step(_transition.currentValue().toDouble());
}

void GiftPageStack::_animate(QWidget *page, bool in) {
    _moving = page;
    _leaving = !in;
    // With reduced motion the end state is applied at once, including the deletion of a leaving
    // page.
    if (giftMotionReduced(this)) {
        _endTransition();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    _transition.setDuration(in ? gift_metrics::kRouteInMs : gift_metrics::kRouteOutMs);
    _transition.setDirection(in ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // Sets the first frame before the animation starts, so that an incoming page does not flash in
    // place at full opacity. Going out runs the same frames backwards from 1 to 0.
    _step(in ? 0.0 : 1.0);
    _transition.start();
}

void GiftPageStack::_step(double t) {
    if (!_moving) return;
    const giftroute::Frame frame = giftroute::frameAt(t);
    _moving->move(int(frame.offset * width()), 0);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_moving->graphicsEffect()))
        effect->setOpacity(frame.opacity);
}

// Serves both the natural end and an early one. stop() does not emit finished(), so this does not
// call itself again, and with no moving page it only refreshes the visibility.
void GiftPageStack::_endTransition() {
    if (_transition.state() == QAbstractAnimation::Running) _transition.stop();
    // Cleared before _applyVisibility() runs, which would otherwise still take the page for an
    // incoming one and keep the page below it shown.
    const QPointer<QWidget> page = std::exchange(_moving, nullptr);
    if (page) {
        page->setGraphicsEffect(nullptr);
        page->move(0, 0);
        if (_leaving) {
            page->hide();
            page->deleteLater();
        }
    }
    _leaving = false;
    _applyVisibility();
}

void GiftPageStack::_applyVisibility() {
    // Only the top page (and the popups above it) are shown; a page coming in keeps the one
    // below it shown until its transition ends, a page going out shows the one it uncovers.
    int topPage = 0;
    for (int i = 0; i < _routes.size(); ++i)
        if (_routes[i].kind == RouteKind::page) topPage = i;
    // With routes page, page, popup the top page is index 1, so index 0 is hidden and the other
    // two show. While the page at index 1 is still coming in, lowest is 0 and both pages show.
    int lowest = topPage;
    if (_moving && !_leaving && topPage > 0 && _routes[topPage].view == _moving) lowest = topPage - 1;
    for (int i = 0; i < _routes.size(); ++i)
        if (_routes[i].view) _routes[i].view->setVisible(i >= lowest);
    if (_moving) _moving->raise();
}

// ---- The over-app layer -----------------------------------------------------------------------

GiftOverApp::GiftOverApp(QWidget *page, QWidget *parent)
    : QWidget(parent),
      _stack(new GiftPageStack) {
    setObjectName(QStringLiteral("GiftOverApp"));
    // The blank first page gives the real page something to be popped from, as maybePop() refuses
    // to remove the last route.
    _stack->setFirst(new QWidget);
    // Escape asks the nested stack first: its top page closes, and the first closes the layer.
    QPointer<GiftPageStack> stack(_stack);
    _keys = new KeyboardScrollScope(
        _stack,
        [stack] {
            if (stack) stack->maybePop();
        },
        this);
    connect(_stack, &GiftPageStack::changed, this, [this] { _onStackChanged(); });
    _stack->push(page);
}

void GiftOverApp::_onStackChanged() {
    // A depth of 1 means that only the blank page is left. _closing lets the layer ask for its own
    // removal just once.
    if (_closing || _stack->depth() > 1) return;
    _closing = true;
    RootNavigator *root = RootNavigator::of(this);
    // maybePop() takes whatever route is on top, so it is called only when that route is this
    // layer.
    if (root && root->routeIndexOf(this) == root->depth() - 1) root->maybePop();
}

void GiftOverApp::resizeEvent(QResizeEvent *) { _keys->setGeometry(rect()); }

QCoro::Task<> openGiftPageOverApp(QWidget *context, QWidget *page) {
    RootNavigator *root = RootNavigator::of(context);
    if (!root) {
        // The page was handed over and nothing else will own it here.
        delete page;
        co_return;
    }
    QCoro::Task<QVariant> closed = root->push(giftTheme(new GiftOverApp(page)));
    co_await std::move(closed);
}
