#pragma once
// DialogButton: the painted action button of the pane's small dialogs (the quote choice, the
// delete choice), in one of a few looks, drawn from the window's current tokens.

#include <QPointer>
#include <QPushButton>

class AppState;

class DialogButton : public QPushButton {
public:
    enum class Look {
        main,    // the dialog's main action: filled with the accent
        soft,    // a safe alternative: the accent's soft fill
        danger,  // an action that destroys something
        plain,   // cancel and the like: the card's colour inside a border
    };

    /// The label's face: the kit's text style, or the widget's own font family at the same size.
    enum class Face { kit, widget };

    /// `state` gives the tokens; the button paints nothing once it is gone. `heightPx` is fixed.
    DialogButton(const QString &text, Look look, QPointer<AppState> state, int heightPx, QWidget *parent,
                 Face face = Face::kit);

    Look look() const { return _look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
    Face _face;
    QPointer<AppState> _state;
};
