#pragma once
// GiftsScreen: the full-window layer of the gift shop, shown while the window's gifts screen is
// open. Its page stack starts on the auction page; Escape, the mouse's back button and every back
// request step back through the stack and finally close the screen.

#include <QWidget>

class AppState;
class GiftPageStack;
class KeyboardScrollScope;

class GiftsScreen : public QWidget {
public:
    explicit GiftsScreen(AppState &state, QWidget *parent = nullptr);
    ~GiftsScreen() override;

    GiftPageStack *stack() const { return _stack; }
    /// One step back: the top page goes, or the screen closes when only the auction page is left.
    void back();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppState &_state;
    GiftPageStack *_stack;
    QWidget *_scope;
};
