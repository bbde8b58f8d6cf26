#pragma once
// The gift pages' scrolling pieces for a desktop: GiftRefresh, pull-to-refresh over a scroll area
// (a drag or wheel past its top), and GiftPager, a paged horizontal scroller that the keyboard
// steps a page at a time.

#include "app/desktop_keys.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class ArcSpinner;
class QAbstractScrollArea;

/// Wraps a scroll area: pulling (a drag or the wheel) past its top by 72 px runs `action` once,
/// with an accent spinner over the top until the action's task ends.
class GiftRefresh : public QWidget {
public:
    GiftRefresh(QAbstractScrollArea *area, std::function<QCoro::Task<>()> action, QWidget *parent = nullptr);
    bool refreshing() const { return _refreshing; }
    /// The pull gathered so far, in logical pixels.
    double pull() const { return _pull; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _atTop() const;
    void _addPull(double delta);
    void _release();
    QCoro::Task<> _run();
    void _place();

    QPointer<QAbstractScrollArea> _area;
    std::function<QCoro::Task<>()> _action;
    ArcSpinner *_spinner;
    double _pull = 0;
    std::optional<double> _dragFrom;
    bool _refreshing = false;
};

/// Pages side by side, one viewport wide each: a drag moves them and snaps to a page (a fast
/// flick goes on to the next), and the keyboard's Left and Right step a page.
class GiftPager : public QWidget, public KeyScrollableProvider {
public:
    explicit GiftPager(QList<QWidget *> pages, QWidget *parent = nullptr);
    ~GiftPager() override;

    int page() const;
    double offset() const { return _offset; }
    void setPage(int page, bool animate = true);
    int count() const { return static_cast<int>(_pages.size()); }
    /// Runs `onPage` with the page in view whenever another page comes into view.
    void setOnPageChanged(std::function<void(int)> onPage) { _onPage = std::move(onPage); }

    KeyScrollable *keyScrollable(Qt::Orientation axis) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Scrollable;
    void _moveTo(double offset);
    void _animateTo(double offset, int durationMs);
    double _maxOffset() const;

    QList<QPointer<QWidget>> _pages;
    double _offset = 0;
    QVariantAnimation _snap;
    std::optional<double> _pressX;
    double _pressOffset = 0;
    qint64 _pressMs = 0;
    Scrollable *_scrollable;
    std::function<void(int)> _onPage;
    int _notified = 0;
};
