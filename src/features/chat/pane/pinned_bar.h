#pragma once
// The pinned bar: the active chat's pinned message as a slim strip under the header; a tap
// jumps to it, the pin button unpins it (when the user may), the cross hides the strip for
// this pin.

#include <QRectF>
#include <QWidget>

class AppState;

class PinnedBar : public QWidget {
    Q_OBJECT
public:
    PinnedBar(AppState &state, double inset, QWidget *parent = nullptr);
    /// "Name: text" of the pinned quote; empty without one.
    QString line() const { return _line; }
    bool unpinShown() const { return !_unpin.isNull(); }
    QRectF unpinRect() const { return _unpin; }
    QRectF closeRect() const { return _close; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _rebuild();
    void _layout();

    AppState &_state;
    double _inset;
    bool _shown = false;
    bool _canPin = false;
    QString _line;
    QRectF _plate, _unpin, _close;
};
