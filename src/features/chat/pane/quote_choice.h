#pragma once
// The quote dialog: the user picks the part of a message's text that a reply quotes, when the
// message menu's quoted reply finds no usable selection in the list. It runs as a popup route of
// the window's root navigator and only hands the chosen fragment to `AppState.replyWithQuote`.

#include "models/message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class AppState;
class QPlainTextEdit;
class QPushButton;

/// The selected text without the white space around it ("" for none or only spaces).
QString quoteFragmentOf(const QString &selected);

/// The dialog's view: a dim barrier over the window and a card with the title, the whole text
/// (selectable, scrolling) and the actions "Отмена" and "Ответить с цитатой". It pops its route
/// with the fragment, or with nothing when cancelled or dismissed (a press outside the card,
/// Escape).
class QuoteChoiceDialog : public QWidget {
    Q_OBJECT
public:
    QuoteChoiceDialog(AppState &state, const QString &text, QWidget *parent = nullptr);

    QString fragment() const { return _fragment; }
    QPlainTextEdit &textView() const { return *_text; }
    QPushButton &quoteButton() const { return *_quote; }
    QPushButton &cancelButton() const { return *_cancel; }
    QRect cardRect() const;

Q_SIGNALS:
    /// The dialog ended: the fragment, or an invalid value for none (also when not on a route).
    void finished(const QVariant &result);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _onSelection();
    void _finish(const QVariant &result);

    QPointer<AppState> _state;
    QWidget *_card = nullptr;
    QPlainTextEdit *_text = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_quote = nullptr;
    QString _fragment;
    bool _done = false;
};

/// Runs the quote dialog for `message` on the root navigator of `context`'s window and, when a
/// fragment is chosen while the same chat is still open and the message is still in its
/// timeline, replies with that quote. A message without text (or only white space) opens
/// nothing and leaves the context menu as it is.
QCoro::Task<> chooseQuote(QWidget *context, AppState &state, Message message);
