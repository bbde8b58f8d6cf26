#pragma once
// The gift pages' own navigation: GiftPageStack (the gifts screen's stack and the nested stack of
// an over-app layer), the page transition every gift page is pushed with, and the over-app layer
// that shows a gift page opened from outside the gifts screen above the whole window.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class Completion;

/// A stack of gift pages. Pages cover what lies below (only the top page is shown once its
/// transition ends); popups (dialogs, sheets) leave the page below them shown.
class GiftPageStack : public QWidget {
    Q_OBJECT
public:
    enum class RouteKind { page, popup };

    explicit GiftPageStack(QWidget *parent = nullptr);
    /// Waiting pushes complete with an empty value.
    ~GiftPageStack() override;

    /// Makes `page` (taken over) the first page, shown at once.
    void setFirst(QWidget *page);
    /// Pushes `page` (taken over) through the gift transition and completes with the value it is
    /// popped with; empty when the stack goes first.
    QCoro::Task<QVariant> push(QWidget *page, RouteKind kind = RouteKind::page);
    /// Pops the top route with `result` when there is one above the first; false otherwise.
    bool maybePop(QVariant result = {});
    bool canPop() const { return _routes.size() > 1; }
    /// Puts `page` in place of the top page without a transition; whoever waits for the old page
    /// waits for the new one.
    void replaceTop(QWidget *page);
    /// Pops every route above the first, each with an empty value.
    void popToFirst();

    int depth() const { return static_cast<int>(_routes.size()); }
    QWidget *top() const { return _routes.isEmpty() ? nullptr : _routes.last().view.data(); }
    QWidget *pageAt(int index) const { return _routes.at(index).view; }
    bool transitionRunning() const { return _transition.state() == QAbstractAnimation::Running; }

    /// The nearest stack that holds `widget`, or null.
    static GiftPageStack *of(const QWidget *widget);

Q_SIGNALS:
    /// After every push and pop.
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
    void _animate(QWidget *page, bool in);
    void _step(double t);
    void _endTransition();
    void _applyVisibility();

    QList<Route> _routes;
    QVariantAnimation _transition;
    QPointer<QWidget> _moving;  // the page the transition moves
    bool _leaving = false;      // the moving page is popped and goes at the end
};

namespace giftroute {
/// The page's opacity and its offset (a share of its width, to the right) at the transition's
/// value t (0 off stage, 1 in place), on the ease-out cubic curve.
struct Frame {
    double opacity = 1;
    double offset = 0;
};
Frame frameAt(double t);
}  // namespace giftroute

/// The over-app layer: a gift theme around a nested stack of an empty page and `page`. Popping
/// `page` closes the layer; Escape goes to the nested stack first.
class GiftOverApp : public QWidget {
public:
    explicit GiftOverApp(QWidget *page, QWidget *parent = nullptr);
    GiftPageStack *stack() const { return _stack; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onStackChanged();

    GiftPageStack *_stack;
    QWidget *_keys;
    bool _closing = false;
};

/// Shows `page` (taken over) in an over-app layer on the window's root navigator of `context`;
/// completes, without a value, when the layer has closed (at once when there is no navigator).
QCoro::Task<> openGiftPageOverApp(QWidget *context, QWidget *page);
