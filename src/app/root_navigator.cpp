#include "app/root_navigator.h"

#include "state/completion.h"
#include "widgets/modal_focus.h"

#include <QResizeEvent>

RootNavigator::RootNavigator(QWidget *home, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RootNavigator"));
    if (home) home->setParent(this);
    _routes.append({home, RouteKind::page, nullptr, nullptr});
    _applyVisibility();
}

RootNavigator::~RootNavigator() {
    // Waiting pushes end with an empty value rather than never.
    const QList<Route> routes = _routes;
    _routes.clear();
    for (const Route &route : routes)
        if (route.done) route.done->complete();
}

// The waiter deletes the completion once resumed: deleting it on its own signal would drop the
// queued resumption and leave the push waiting for ever.
QCoro::Task<QVariant> awaitRouteResult(QPointer<Completion> done, std::shared_ptr<QVariant> result) {
    co_await Completion::wait(done);
    if (done) done->deleteLater();
    co_return *result;
}

QCoro::Task<QVariant> RootNavigator::push(QWidget *view, RouteKind kind) {
    auto result = std::make_shared<QVariant>();
    // The completion is not a child of the navigator, so that its end can still resume the waiter.
    auto *done = new Completion(false);
    QPointer<Completion> guard(done);
    view->setParent(this);
    view->setGeometry(rect());
    _routes.append({view, kind, done, result});
    view->show();
    view->raise();
    _applyVisibility();
    // A route above the application holds the keyboard while it is there.
    modal_focus::hold(view);
    Q_EMIT changed();
    return awaitRouteResult(guard, result);
}

bool RootNavigator::maybePop(QVariant result) {
    if (!canPop()) return false;
    const Route top = _routes.takeLast();
    if (top.result) *top.result = std::move(result);
    modal_focus::release(top.view);
    if (top.view) top.view->deleteLater();
    if (top.view) top.view->hide();
    _applyVisibility();
    if (top.done) top.done->complete();
    Q_EMIT changed();
    return true;
}

int RootNavigator::routeIndexOf(const QWidget *widget) const {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        for (int i = 0; i < _routes.size(); ++i)
            if (_routes[i].view == w) return i;
        if (w == this) break;
    }
    return -1;
}

RootNavigator *RootNavigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<const RootNavigator *>(w)) return const_cast<RootNavigator *>(navigator);
    }
    if (widget && widget->window()) return widget->window()->findChild<RootNavigator *>();
    return nullptr;
}

void RootNavigator::resizeEvent(QResizeEvent *) {
    for (const Route &route : _routes)
        if (route.view) route.view->setGeometry(rect());
}

void RootNavigator::_applyVisibility() {
    // Everything below the topmost page is covered: hidden, its state kept.
    int topPage = 0;
    for (int i = 0; i < _routes.size(); ++i)
        if (_routes[i].kind == RouteKind::page) topPage = i;
    for (int i = 0; i < _routes.size(); ++i)
        if (_routes[i].view) _routes[i].view->setVisible(i >= topPage);
}
