#pragma once
// Day grouping of a conversation: the timeline turned into list rows (a day separator wherever
// the local day changes, and one entry per message with its group flags), and the texts of
// days shown on separators, the floating date pill and the message menu. Pure functions: the
// desktop message list and the phone chat screen call them on every rebuild of their rows.
//
// Day keys are local dates "YYYY-MM-DD" (year unpadded, month and day padded), so keys of the
// same length compare in calendar order as strings.

#include "models/message.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

/// A day separator before the first message of its day.
struct DaySeparatorRow {
    QString day;
    bool operator==(const DaySeparatorRow &) const = default;
};
/// One message: its index in the timeline the rows were built from, and whether it opens and
/// closes its group.
struct MessageRowEntry {
    qint32 index = 0;
    bool firstInGroup = false;
    bool lastInGroup = false;
    bool operator==(const MessageRowEntry &) const = default;
};
/// A row of the conversation list, oldest first.
using ChatListRow = std::variant<DaySeparatorRow, MessageRowEntry>;
using ChatListRows = std::vector<ChatListRow>;

/// Turns Unix seconds into local day keys, converting only once per local day: timelines are
/// sorted, so consecutive messages mostly fall into the day already converted.
class DayKeyCache {
public:
    /// The day key of a time; the reference holds until the next call.
    const QString &dayOf(qint64 unixSeconds);
    /// The message's day: the local date of its time when set, else its stored date text.
    const QString &dayOf(const Message &m) { return m.timeUnix >= 1 ? dayOf(m.timeUnix) : m.date; }
    /// How many times the cache moved to another day (for the cost checks of tests).
    int conversions() const { return _conversions; }

private:
    /// The first instant after `from` at which the zone may change its offset (`from` when that
    /// is not known).
    qint64 _nextTransitionAfter(qint64 from);

    qint64 _start = 1;  // [start, end) of the cached day; empty at first
    qint64 _end = 0;
    QDate _day;
    QString _key;
    int _conversions = 0;
    qint64 _steadyFrom = 1;  // the zone's next transition after any instant of [from, to) is `to`
    qint64 _steadyTo = 0;
    bool _zoneUnknown = false;  // the zone's rules are not at hand or disagree with local time
};

/// The rows buildDayRows makes, kept compact for long conversations: only where each day starts
/// is stored (its first message and its day key), and a row is made when asked, its group flags
/// read from the messages beside it. Building reads each message's day once and allocates per
/// day, not per message, so opening a chat of 100k messages costs a walk over their times.
/// Every call that takes `messages` must get the list the rows were built from.
class DayRowIndex {
public:
    /// Builds over `messages`; the same rows as buildDayRows.
    void build(const QList<Message> &messages, const QString &today);
    /// Adds the messages after the first `before` (which must be unchanged) to rows built over
    /// them; false, changing nothing, when the rows must be built again instead: nothing before
    /// had a day of its own, so the leading messages' day may still change.
    bool extend(const QList<Message> &messages, qsizetype before);
    void clear();

    /// Rows: separators and messages.
    int size() const { return _messages + int(_days.size()); }
    bool empty() const { return _messages == 0; }
    ChatListRow at(int row, const QList<Message> &messages) const;
    /// What `row` holds without the grouping `at` works out: a message's index, or a separator's
    /// day (index -1), or neither for a row out of range.
    struct Slot {
        qint32 index = -1;
        const QString *day = nullptr;
    };
    Slot slotAt(int row) const;
    /// Whether `row` is a day separator.
    bool isSeparator(int row) const;
    /// The day of the separator at or above `row`: at it only when `self` is set.
    std::optional<QString> dayAbove(int row, bool self) const;
    /// The row of the message with index `index`, or -1.
    int rowOfMessage(qsizetype index) const;
    /// The row of the first separator whose day is not before `day`; none when every day is earlier.
    std::optional<int> separatorRow(const QString &day) const;
    /// Every row, as buildDayRows makes them.
    ChatListRows rows(const QList<Message> &messages) const;
    /// The messages the rows were built over.
    int messageCount() const { return _messages; }
    /// The days in row order, each with the index of its first message and its key (a day of an
    /// unsorted timeline may come back after another).
    int dayCount() const { return int(_days.size()); }
    qsizetype dayStart(int k) const { return _days[size_t(k)].first; }
    const QString &dayKey(int k) const { return _days[size_t(k)].key; }

private:
    struct Day {
        qint32 first;  // the message that opens it
        QString key;
    };
    /// The day holding `row` (its separator or one of its messages).
    int _dayOfRow(int row) const;
    bool _joins(const QList<Message> &messages, qsizetype index, bool startsDay) const;
    void _scan(const QList<Message> &messages, qsizetype from, QString day);

    std::vector<Day> _days;
    int _messages = 0;
    bool _dated = false;  // some message had a day of its own
};

/// A date written as a day key.
QString _fmtDay(const QDate &date);
/// One day key per message: a dateless message takes the day of the message before it; dateless
/// messages at the start take the first known day, or today when none has a day.
QStringList effectiveDates(const QList<Message> &messages, const QString &today);
/// Separators and message entries, oldest first. Messages of one group share direction, sender
/// name and day.
ChatListRows buildDayRows(const QList<Message> &messages, const QString &today);
/// The number of incoming messages after the newest message with `id`; 0 when not found.
int incomingAfterId(const QList<Message> &messages, const QString &id);
/// The row of the first separator whose day is not before `day`; none when every day is earlier.
std::optional<int> separatorRowIndex(const ChatListRows &rows, const QString &day);
/// The list index (0 = newest row) of the n-th newest incoming message, or of the oldest
/// incoming one when there are fewer; 0 when n <= 0 or there is none.
int unreadOpenIndex(const QList<Message> &messages, const ChatListRows &rows, int n);
int unreadOpenIndex(const QList<Message> &messages, const DayRowIndex &rows, int n);
/// "Сегодня", "Вчера", "5 марта", or "5 марта 2023 г." for another year.
QString dayLabel(const QString &day, const QString &today);
/// "вчера в 09:30"; the time alone for a message without a day.
QString sentWhenLabel(const Message &m, const QString &today);

// ---- The date calendar's day summary ------------------------------------------------------------

/// One day of the calendar: how many messages it has and the earliest picture that can stand in
/// its circle.
struct CalendarDayInfo {
    qint64 count = 0;
    std::optional<MediaFile> thumbnail;
    bool operator==(const CalendarDayInfo &) const = default;
};
/// Days in order of first appearance (ascending for a timeline), each with its info.
using CalendarDays = std::vector<std::pair<QString, CalendarDayInfo>>;

/// The days of `messages` (ascending), each message on its effective day.
CalendarDays calendarDays(const QList<Message> &messages, const QString &today);
/// The same days and counts, read from rows built over the messages without reading a message;
/// no thumbnails (dayThumbnail finds a day's).
CalendarDays calendarDays(const DayRowIndex &rows);
/// The earliest picture of `day` that can stand in its circle, among the messages `rows` were
/// built over; only that day's messages are read.
std::optional<MediaFile> dayThumbnail(const DayRowIndex &rows, const QList<Message> &messages, const QString &day);
/// The info of `day` in `days`, or none.
const CalendarDayInfo *calendarDay(const CalendarDays &days, const QString &day);
/// Every day key from the earlier of `a` and `b` to the later, both included, in order; empty
/// when either does not parse. Steps by calendar days, so a change of daylight-saving time
/// neither repeats nor skips a date.
QStringList expandDayRange(const QString &a, const QString &b);
/// "Март 2025 г.".
QString monthLabel(int year, int month);
/// The name of a month 1..12, through tr.
QString monthName(int month);
