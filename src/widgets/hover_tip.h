#pragma once
// HoverTip: a short text shown above a small view (a badge) while the mouse is over it, or for
// three seconds after a long press on a touch screen. The tip is a layer in the view's window
// that takes no input and follows the view.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;
class TokenSource;

class HoverTip : public QObject {
public:
    static constexpr int kTouchShowMs = 3000;
    static constexpr int kLongPressMs = 500;
    static constexpr double kGapAbove = 6;

    /// Attaches to `target` (and is its child). `message` gives the text when the tip shows, so
    /// it follows the current language.
    HoverTip(QWidget *target, TokenSource &tokens, std::function<QString()> message);
    ~HoverTip() override;

    /// Shows the tip unless it is shown already.
    void showTip();
    /// Shows the tip for a touch: restarts the three-second timer that hides it.
    void showForTouch();
    void hideTip();

    bool isShown() const { return _tip != nullptr; }
    QWidget *tipView() const { return _tip; }
    const QTimer &touchTimer() const { return _touchTimer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();

    QWidget *_target;
    TokenSource &_tokens;
    std::function<QString()> _message;
    QPointer<QWidget> _tip;
    QTimer _touchTimer;
    QTimer _longPress;
};
