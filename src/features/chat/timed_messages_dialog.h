#pragma once
// The timed messages dialog: the composer's clock button opens it for the active chat. It sends
// the composer text later, self-destructing, or both, and lists the chat's scheduled messages,
// each of which can be cancelled. TimedDialogState holds the choices and runs the calls; the
// dialog shows it as a popup route of the window's navigator.

#include "services/facade_records.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class RoundIconButton;

/// The delete-timer choices in order: seconds and their Russian text.
struct TimedDelayChoice {
    int seconds;
    const char *text;
};
const QList<TimedDelayChoice> &timedDelayChoices();

/// The short date, " · " and the time of day of `at` in `locale`'s formats.
QString timedDateLabel(const QDateTime &at, const QLocale &locale);

class TimedDialogState : public QObject {
    Q_OBJECT
public:
    TimedDialogState(AppState &state, QString chatId, QObject *parent = nullptr);

    // What the dialog asks of the platform; tests replace them.
    std::function<QDateTime()> now;
    /// The date picker: first, initial and last day; none when cancelled.
    std::function<QCoro::Task<std::optional<QDate>>(QDate first, QDate initial, QDate last)> pickDate;
    /// The time picker at an initial time of day; none when cancelled.
    std::function<QCoro::Task<std::optional<QTime>>(QTime initial)> pickTime;
    /// Closes the dialog (after a successful send).
    std::function<void()> close;

    const QString &chatId() const { return _chatId; }
    /// The composer text, trimmed, as it was when first asked for.
    const QString &text();
    /// The idempotency key of the timed send, made on first use.
    const QString &key();
    std::optional<QDateTime> time() const { return _time; }
    int deleteTimer() const { return _deleteTimer; }
    bool busy() const { return _busy; }
    const QString &error() const { return _error; }
    const std::optional<QList<ScheduledText>> &items() const { return _items; }

    /// The composer text can be timed and is not empty: the send part of the dialog shows.
    bool showsDraft();
    /// The main button's enabled state: a time is chosen or the delete timer is set.
    bool canSend() const { return !_busy && (_time || _deleteTimer != 0); }

    QCoro::Task<> refresh();
    QCoro::Task<> selectDate();
    QCoro::Task<> send();
    QCoro::Task<> cancel(QString id);
    /// "Отправить сейчас": no time, a new key.
    void clearTime();
    void setDeleteTimer(int seconds);

Q_SIGNALS:
    void changed();

private:
    void _newKey();
    void _set();
    /// The signed-in account's id; a call's answer lands only for the account that asked.
    QString _userId() const;

    AppState &_state;
    QString _chatId;
    std::optional<QString> _text;
    std::optional<QString> _key;
    std::optional<QDateTime> _time;
    int _deleteTimer = 0;
    bool _busy = false;
    QString _error;
    std::optional<QList<ScheduledText>> _items;
};

/// The dialog's card over a dimmed window: the draft part, the list and the actions.
class TimedDialog : public QWidget {
public:
    TimedDialog(AppState &state, QString chatId, QWidget *parent = nullptr);
    TimedDialogState &dialogState() const { return *_model; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _rebuild();
    void _place();

    AppState &_state;
    TimedDialogState *_model = nullptr;
    QWidget *_card = nullptr;
    // The content scrolls inside the card; the actions stay under it.
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;
    QHBoxLayout *_actions = nullptr;
    DialogTop _top;  // the card keeps its top while its content changes
};

/// The composer's clock button: opens the dialog for the active chat.
class TimedMessagesButton : public QWidget {
public:
    explicit TimedMessagesButton(AppState &state, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    AppState &_state;
    bool _hovered = false;
};

/// Opens the dialog for `chatId` over the window of `context`; completes when it closes.
QCoro::Task<> openTimedDialog(QWidget *context, QString chatId);
