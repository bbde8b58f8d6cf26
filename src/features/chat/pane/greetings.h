#pragma once
// The small cards of an empty or opening conversation: the greeting of a chat without
// messages and the start-of-discussion marker under a thread's root message.

#include <QWidget>

class AppState;

/// The card shown in a conversation without messages; with the right to post it offers a
/// greeting to send.
class EmptyChatGreeting : public QWidget {
    Q_OBJECT
public:
    explicit EmptyChatGreeting(AppState &state, QWidget *parent = nullptr);
    bool mayPost() const;
    /// The card's box inside the widget (centred).
    QRectF cardRect() const;
    QRectF greetingRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    AppState &_state;
};

QWidget *makeEmptyChatGreeting(AppState &state, QWidget *parent);
