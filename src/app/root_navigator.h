#pragma once
// The window's root navigator: a stack of routes above the application. The first route is the
// application itself; pages pushed above it are opaque (what lies below is not painted), popups
// are transparent (dialogs, menus). Escape asks it to go back; later topics push onto it. Each
// route above the first holds the window's keyboard (modal_focus) until it is popped.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class Completion;

/// Waits for `done` and gives the value left in `result` then (empty when `done` went first);
/// deletes the completion once resumed. The waiter of every pushed route.
QCoro::Task<QVariant> awaitRouteResult(QPointer<Completion> done, std::shared_ptr<QVariant> result);

class RootNavigator : public QWidget {
    Q_OBJECT
public:
    enum class RouteKind { page, popup };

    /// `home` becomes the first route and fills the navigator.
    explicit RootNavigator(QWidget *home, QWidget *parent = nullptr);
    ~RootNavigator() override;

    /// Pushes `view` (taken over) and completes with the value it is popped with; completes with
    /// an empty value when the navigator goes away first.
    QCoro::Task<QVariant> push(QWidget *view, RouteKind kind = RouteKind::page);
    /// Whether there is a route above the first one.
    bool canPop() const { return _routes.size() > 1; }
    /// Pops the top route with `result` when it can; false otherwise.
    bool maybePop(QVariant result = {});

    int depth() const { return static_cast<int>(_routes.size()); }
    /// The index of the route that holds `widget`, or -1.
    int routeIndexOf(const QWidget *widget) const;
    RouteKind kindAt(int index) const { return _routes.at(index).kind; }
    QWidget *viewAt(int index) const { return _routes.at(index).view; }

    /// The nearest navigator above `widget` (or the one of its window), or null.
    static RootNavigator *of(const QWidget *widget);

Q_SIGNALS:
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> view;
        RouteKind kind;
        QPointer<Completion> done;
        std::shared_ptr<QVariant> result;
    };
    void _applyVisibility();

    QList<Route> _routes;
};
