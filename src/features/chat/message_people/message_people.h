#pragma once
// The people sheet: who read a message, or who reacted to it with one emoji, loaded page by
// page from the server. It opens from the message menu's "Кто прочитал" (no emoji) and from a
// reaction chip (that chip's emoji); tapping a person closes the sheet and opens the profile.
// Whether the list may be shown is the client's view of the chat's rights, decided again at
// every change of the window's state; the server has the last word ("Список недоступен").

#include "models/lookup.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppState;
class QLabel;
class QVBoxLayout;
class TolvarService;

/// Whether the people list of `emoji` (the readers for an empty one) in `chatId` may be shown.
bool messagePeopleAvailable(const AppState &state, const QString &chatId, const QString &emoji, bool denied);

/// The loaded pages of one sheet.
class _PeopleState : public QObject {
    Q_OBJECT
public:
    _PeopleState(AppState &state, QString chatId, QString messageId, QString emoji, QObject *parent = nullptr);

    QList<UserResult> people;
    QString cursor;  // the next page's after-user id; empty when there is none
    bool loading = false;
    bool failed = false;
    bool denied = false;  // the server refused the list
    bool loadedOnce = false;
    int requests = 0;  // pages asked for (tests read it)

    /// Asks for the next page; nothing while one is in flight.
    void load();
    bool available() const;
    const QString &chatId() const { return _chatId; }
    const QString &emoji() const { return _emoji; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _load();

    AppState &_state;
    QString _chatId, _messageId, _emoji;
};

/// The sheet's content: the people, the status line and the "Ещё" / "Повторить" button.
class _People : public QWidget {
public:
    _People(AppState &state, QString chatId, QString messageId, QString emoji, std::function<void()> close,
            QWidget *parent = nullptr);

    _PeopleState &peopleState() { return *_people; }
    /// The texts shown now, top to bottom (tests read them): "Список недоступен", or the rows'
    /// two lines each, then the status line and the button, when shown.
    QStringList texts() const;
    /// Presses the button ("Ещё" or "Повторить") when it is shown.
    bool pressButton();
    /// Taps the person at `index`.
    void tapPerson(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void _sync();

    AppState &_state;
    _PeopleState *_people;
    std::function<void()> _close;
    QLabel *_unavailable = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QLabel *_status = nullptr;
    QWidget *_button = nullptr;
    QLabel *_buttonLabel = nullptr;
    QVBoxLayout *_column = nullptr;
    int _rowsShown = 0;
};

/// Opens the sheet on the window of `context` for message `messageId` of the active chat.
QCoro::Task<> showMessagePeople(QWidget *context, QString messageId, QString emoji = QString());
