#pragma once
// The input fields of the sign-in screens: GlassField (one line in a glass box, with a hint that
// types itself out), PasswordField (a GlassField with a reveal toggle) and AuthCodeBoxes (six
// boxes over a hidden editable text that keeps digits only, and the first six of them). Owners
// pass text and focus holders they own; the fields never delete them.

#include "features/auth/sign_in_model.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class TypewriterCursor;
class SvgIcon;

namespace signin {

/// The borderless inner input with its typed-out hint. The typewriter is a timer owned by the
/// field: 400 ms after creation it types the hint (65 ms a character), holds it 2 s, erases it
/// (35 ms a character), waits 800 ms and starts again. While the field is focused or hidden the
/// timer stops; 200 ms after the focus leaves (or the field shows again) it goes on from where it
/// stood.
class HintedField : public QWidget {
public:
    struct Args {
        TextCtrl *ctrl{};
        FocusNode *focus{};
        QString hint;
        bool obscure = false;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onSubmit;
    };
    explicit HintedField(Args args, QWidget *parent = nullptr);
    ~HintedField() override;
    void setHint(const QString &hint);
    void setObscure(bool obscure);
    void setFocusNode(FocusNode *focus);
    QLineEdit *editor() const { return _edit; }
    /// The part of the hint typed out now.
    QString shownHint() const { return _hint.left(_count); }
    /// Whether the hint overlay shows (no focus, empty text).
    bool hintShown() const;
    bool typing() const { return _typing; }
    /// Runs one step of the typewriter at once (tests).
    void stepTypewriter() { _step(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _step();
    /// Starts the typewriter again after a pause (focus, hidden) when it may run.
    void _resume();
    void _onFocusChange();
    void _placeCursor();

    Args _args;
    QLineEdit *_edit;
    TypewriterCursor *_cursor;
    QString _hint;
    bool _typing = true;
    int _count = 0;
    bool _focused = false;
    QTimer _typewriter;
    bool _waitsUncovered = false;  // the typewriter stopped under a page over the field
    QMetaObject::Connection _focusConn, _focusReqConn;
};

/// One line of input in a 52-high glass box: the leading icon, the hinted input and an optional
/// trailing view.
class GlassField : public QWidget {
public:
    struct Args {
        TextCtrl *ctrl{};
        FocusNode *focus{};
        QString icon;  // SVG path, 24-unit view box
        QString hint;
        bool obscure = false;
        QColor border;
        QWidget *trailing{};  // taken over
        std::function<void(const QString &)> onChanged;
        std::function<void()> onSubmit;
    };
    explicit GlassField(Args args, QWidget *parent = nullptr);
    void setBorder(const QColor &border);
    QColor border() const { return _border; }
    void setTrailingVisible(bool visible);
    HintedField *input() const { return _input; }
    QWidget *trailing() const { return _trailing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor _border;
    QString _icon;
    HintedField *_input;
    QWidget *_trailing;
    // The box and the icon as last painted; they change with the size, the border and the
    // pixel ratio only, so a keystroke repaints the field from this picture.
    QPixmap _chrome;
};

/// A GlassField whose text is obscured until its reveal icon is tapped.
class PasswordField : public GlassField {
public:
    PasswordField(TextCtrl *ctrl, FocusNode *focus, QString hint, std::function<void(const QString &)> onChanged,
                  std::function<void()> onSubmit, QWidget *parent = nullptr);
    bool obscured() const { return _obscured; }
    void toggle();

private:
    bool _obscured = true;
    SvgIcon *_reveal;
    QVariantAnimation _revealAnim;
};

/// The six-box entry of one-time codes. The boxes draw the hidden editor's text; a press anywhere
/// focuses the editor. Box i is filled when i < length and active when focused and i == length,
/// so no box is active once every digit is in.
class AuthCodeBoxes : public QWidget {
public:
    AuthCodeBoxes(int length, TextCtrl *ctrl, FocusNode *focus, QWidget *parent = nullptr);
    QLineEdit *editor() const { return _edit; }
    /// The box that takes the next digit, or none.
    std::optional<int> activeBox() const;
    QSize sizeHint() const override;
    /// What the editor keeps of an entered text: its digits, at most `length` of them.
    static QString filtered(const QString &text, int length);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _openKeyboard();
    QRectF _boxRect(int index) const;

    int _length;
    QPointer<TextCtrl> _ctrl;
    QPointer<FocusNode> _focus;
    QLineEdit *_edit;
    bool _opened = false;
};

/// Binds `edit` to `ctrl` both ways and reports its focus to `focus`; a focus request on the
/// node focuses `edit`. Returns the focus-request connection.
void bindEditor(QLineEdit *edit, TextCtrl *ctrl, FocusNode *focus);

}  // namespace signin
