#pragma once
// DateCalendar: one month of the open chat's history over the conversation pane. Days with
// messages are marked (with the day's first picture in the circle), a tap jumps the list to a
// day, a month wheel goes far back, and a selection mode deletes every message of chosen days.
// The chat pane shows it centred over a scrim while the calendar is open; each opening starts
// afresh in the normal mode at the day it was opened for.

#include "features/chat/pane/day_grouping.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppState;

class DateCalendar : public QWidget {
    Q_OBJECT
public:
    enum class Mode { normal, picker, select };

    explicit DateCalendar(AppState &state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // What tests and the gallery look at and drive.
    Mode mode() const { return _mode; }
    int shownMonthIndex() const { return _shown; }
    int minMonthIndex() const { return _min; }
    int maxMonthIndex() const { return _max; }
    bool confirming() const { return _confirming; }
    QStringList selectedDays() const;
    /// Messages that a deletion of the selected days removes.
    qint64 deleteTotal() const;
    QString title() const;
    QString confirmationLine() const;
    /// The footer buttons from left to right: their texts and whether they act.
    QList<std::pair<QString, bool>> footerButtons() const;
    bool prevEnabled() const { return _mode == Mode::normal && _min < _shown; }
    bool nextEnabled() const { return _mode == Mode::normal && _shown < _max; }
    QRectF titleRect() const { return _titleRect; }
    QRectF prevRect() const { return _prevRect; }
    QRectF nextRect() const { return _nextRect; }
    /// The cell of `day` in the grid on screen; null when it is not shown.
    QRectF cellRect(const QString &day) const;
    QRectF footerRect(int index) const;
    QRectF wheelRect() const { return _wheelRect; }
    /// The wheel's item at its centre.
    int wheelItem() const;
    void setWheelItem(int item);
    /// How many times the day summary was computed (a warm rebuild computes none).
    int summaries() const { return _summaries; }
    /// Applies the state at once (the pane calls it on every change of the state).
    void rebuild();
    /// Gives the day rows of the message list when they were built over exactly `messages`, else
    /// null. With them the grid's counts come from the rows, and only the shown days' messages
    /// are read for their pictures, instead of a walk over every message.
    using DayRowsSource = std::function<const DayRowIndex *(const QList<Message> &messages)>;
    void setDayRows(DayRowsSource source) { _dayRowsOf = std::move(source); }

    /// Rows of the grid of a month: ceil((days + weekday of the 1st - 1) / 7).
    static int gridRows(int year, int month);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Cell {
        QDate date;
        QString key;
        QRectF rect;
    };
    struct FooterButton {
        QString text;
        bool enabled = true;
        bool danger = false;
        int action = 0;
        QRectF rect;
    };

    void _reset();
    void _summarise();
    /// The pictures of the shown days that the summary left to be found.
    void _findThumbs();
    void _layout();
    void _setMonth(int index);
    void _tapDay(const QString &day, bool hasMessages);
    void _footerAction(int action);
    void _enterPicker();
    void _snapWheel();
    void _requestThumb(const QString &day, const MediaFile &file);
    QList<FooterButton> _footer() const;
    void _paintHeader(QPainter &p) const;
    void _paintGrid(QPainter &p) const;
    void _paintCell(QPainter &p, const Cell &cell) const;
    void _paintWheel(QPainter &p) const;
    void _paintFooter(QPainter &p) const;

    AppState &_state;
    bool _open = false;
    Mode _mode = Mode::normal;
    int _shown = 0, _min = 0, _max = 0;
    std::optional<QString> _selStart, _selEnd;
    bool _confirming = false;
    QString _today;

    // One-entry caches of the day summaries, keyed by the timeline's version, the chat, the tag
    // filter and today: the pane rebuilds on every notification of the state.
    QVariantList _daysKey;
    CalendarDays _days;                // what the grid marks (the saved messages' tag filter applies)
    QHash<QString, qsizetype> _dayAt;  // day key -> its place in _days, kept with it
    QString _firstDay;                 // the earliest key of _days
    QVariantList _allDaysKey;
    CalendarDays _allDays;  // every message of the open chat, what a deletion removes
    int _summaries = 0;
    DayRowsSource _dayRowsOf;
    bool _thumbsLazy = false;    // _days came from the day rows: pictures are found per shown day
    QSet<QString> _thumbsFound;  // days whose picture was looked for

    double _wheelPos = 0;  // in items; the item at the centre is its rounding
    bool _wheelDragging = false;
    double _dragFromY = 0, _dragFromPos = 0;
    QVariantAnimation _wheelSnap;

    QHash<QString, QImage> _thumbs;  // day key -> decoded picture
    QSet<QString> _thumbAsked;       // picture keys asked for

    QRectF _titleRect, _prevRect, _nextRect, _gridRect, _wheelRect, _confirmRect;
    std::vector<Cell> _cells;
    int _cellsMonth = -1;  // the month _cells were laid out for; -1 for none
    QList<FooterButton> _buttons;
};
