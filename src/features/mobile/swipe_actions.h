#pragma once
// SwipeActions: the swipe-to-reveal offsets of the phone chat list's rows. The list paints its
// rows, so the offsets live here, one per row that moved, by the row's key; one SwipeController
// says which row is open, and opening one row closes every other. The two actions behind a row
// (mute or unmute, delete) are 76 px each; the list hit-tests them through `actionAt`.

#include <QHash>
#include <QString>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class SwipeController;

class SwipeActions {
public:
    enum class Action { none, mute, remove };

    /// `repaint(key)` runs whenever a row's offset changes; `reduced()` answers whether motion is
    /// reduced now (snaps jump to their end then).
    SwipeActions(SwipeController &controller, std::function<void(const QString &key)> repaint,
                 std::function<bool()> reduced);
    ~SwipeActions();

    /// The row's offset: 0 closed, -152 open, -182..0 while dragged.
    double offset(const QString &key) const;
    /// Keys of the rows that are not at rest at 0.
    QStringList moved() const;

    // The drag of one row, from the list's recognizer (direction left).
    void dragStart(const QString &key);
    void dragUpdate(double dx);
    /// `velocity` in px/s, negative leftwards.
    void dragEnd(double velocity);
    void dragCancel();
    const QString &dragging() const { return _dragKey; }

    /// Closes the row (releases it in the controller when it is the open one) and snaps it to 0.
    void close(const QString &key);
    /// Which action lies at `x` (row coordinates) of a row `width` wide with offset `dx`.
    static Action actionAt(double x, double width, double dx);

private:
    struct Row {
        double dx = 0;
        std::unique_ptr<QVariantAnimation> snap;
    };
    Row &_row(const QString &key);
    void _set(const QString &key, double dx);
    void _animateTo(const QString &key, double target);
    void _onController();

    SwipeController &_controller;
    std::function<void(const QString &)> _repaint;
    std::function<bool()> _reduced;
    QHash<QString, std::shared_ptr<Row>> _rows;
    QString _dragKey;
    QMetaObject::Connection _watch;
};
