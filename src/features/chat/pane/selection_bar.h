#pragma once
// The selection bar that takes the header's place while messages are selected, and the delete
// choice it (and the message menu) asks with.

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

class AppState;

/// Whether the delete choice offers deleting for everyone: some selected index lies inside the
/// active timeline and the user may delete that message there.
bool deleteForAllOffered(AppState &state);

/// Shows over the window's root overlay a dimmed backdrop (a tap closes) and the card
/// "Удалить сообщение?" with "Удалить у всех" (only when `forAllAllowed`), "Удалить у себя" and
/// "Отмена". Each choice closes the card first and then runs its action. Returns the entry.
QWidget *showDeleteChoice(QWidget *context, std::function<void()> forAll, std::function<void()> forMe,
                          bool forAllAllowed);

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit SelectionBar(AppState &state, QWidget *parent = nullptr);
    enum class Button { close, forward, copy, remove };
    QRectF buttonRect(Button b) const;
    QString title() const;
    bool actionsEnabled() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _delete();
    AppState &_state;
};
