#include "features/chat/pane/day_grouping.h"

#include "models/media_kind.h"
#include "l10n/l10n.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <limits>

const QString &DayKeyCache::dayOf(qint64 unixSeconds) {
    if (unixSeconds >= _start && unixSeconds < _end) return _key;
    ++_conversions;
    // Sorted timelines mostly step into the next day, which starts where the cached one ends.
    // Local conversions are costly (each reads the zone again), and finding a day's midnight
    // takes several: a step into a day whose next midnight lies 24 hours on takes none while the
    // zone keeps its offset, and one to check that near a transition.
    constexpr qint64 kDaySeconds = 24 * 3600;
    if (_end > _start && unixSeconds >= _end && unixSeconds < _end + kDaySeconds) {
        const QDate next = _day.addDays(1);
        // With one offset from before the next day's start to after its end, that day starts at
        // midnight and ends 24 hours later (a day that starts at a transition may start after
        // midnight).
        const bool steady = _end + kDaySeconds < _nextTransitionAfter(_end - 1);
        const QDateTime after = steady ? QDateTime() : QDateTime::fromSecsSinceEpoch(_end + kDaySeconds);
        if (steady || (after.time() == QTime(0, 0) && after.date() == next.addDays(1))) {
            _start = _end;
            _end += kDaySeconds;
            _day = next;
            _key = _fmtDay(next);
            return _key;
        }
    }
    const QDate day = QDateTime::fromSecsSinceEpoch(unixSeconds).date();
    _day = day;
    // The day's bounds in local time: a day of a clock change is 23 or 25 hours long.
    _start = day.startOfDay().toSecsSinceEpoch();
    _end = day.addDays(1).startOfDay().toSecsSinceEpoch();
    if (unixSeconds < _start || unixSeconds >= _end) _end = _start;  // a zone without a midnight: cache nothing
    _key = _fmtDay(day);
    return _key;
}

qint64 DayKeyCache::_nextTransitionAfter(qint64 from) {
    if (from >= _steadyFrom && from < _steadyTo) return _steadyTo;
    if (_zoneUnknown) return from;
    // The zone's transitions come from its parsed rules, which costs no system call; local
    // conversions read the zone again each time. Both read the same zone data, and when they
    // disagree on the offset here the steps take a conversion each from now on.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(from, Qt::UTC);
    if (!zone.isValid() || zone.offsetFromUtc(at) != QDateTime::fromSecsSinceEpoch(from).offsetFromUtc()) {
        _zoneUnknown = true;
        return from;
    }
    const QTimeZone::OffsetData next = zone.nextTransition(at);
    _steadyFrom = from;
    _steadyTo = next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    return _steadyTo;
}

QString _fmtDay(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QStringList effectiveDates(const QList<Message> &messages, const QString &today) {
    QStringList out;
    out.reserve(messages.size());
    DayKeyCache days;
    QString carried;
    qsizetype leading = 0;  // messages before the first dated one
    for (const Message &m : messages) {
        QString key = days.dayOf(m);
        if (key.isEmpty()) key = carried;
        else carried = key;
        if (key.isEmpty()) ++leading;
        out.append(key);
    }
    const QString first = leading < out.size() ? out[leading] : today;
    for (qsizetype i = 0; i < leading; ++i) out[i] = first;
    return out;
}

ChatListRows buildDayRows(const QList<Message> &messages, const QString &today) {
    DayRowIndex index;
    index.build(messages, today);
    return index.rows(messages);
}

// ---- DayRowIndex -------------------------------------------------------------------------------

void DayRowIndex::clear() {
    _days.clear();
    _messages = 0;
    _dated = false;
}

void DayRowIndex::build(const QList<Message> &messages, const QString &today) {
    clear();
    // Dateless messages at the start take the first known day, or today when none has a day.
    DayKeyCache days;
    QString day;
    for (const Message &m : messages) {
        day = days.dayOf(m);
        if (!day.isEmpty()) break;
    }
    _dated = !day.isEmpty();
    _scan(messages, 0, _dated ? day : today);
}

bool DayRowIndex::extend(const QList<Message> &messages, qsizetype before) {
    if (before != _messages || before == 0 || messages.size() < before || !_dated) return false;
    _scan(messages, before, _days.back().key);
    return true;
}

void DayRowIndex::_scan(const QList<Message> &messages, qsizetype from, QString day) {
    // One pass that copies no day text per message: a message whose time falls into the day the
    // cache holds is on the day of the message before it whenever that one was read from the
    // cache too, so only a new cache fill or a stored date text is compared as text.
    DayKeyCache days;
    bool dayFromCache = false;  // `day` is the cache's current day
    int fills = days.conversions();
    const qsizetype n = messages.size();
    // Each message is read for its time alone, one cache line in several hundred bytes: asking
    // for the lines a few messages ahead keeps the walk from waiting on memory at each one.
    constexpr qsizetype kAhead = 32;
    for (qsizetype i = from; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&messages[i + kAhead].timeUnix);
        const Message &m = messages[i];
        bool sameDay = true;
        if (m.timeUnix >= 1) {
            const QString &key = days.dayOf(m.timeUnix);
            const bool filled = days.conversions() != fills;
            fills = days.conversions();
            sameDay = dayFromCache && !filled ? true : key == day;
            if (!sameDay) day = key;
            dayFromCache = true;
            _dated = true;
        } else if (!m.date.isEmpty()) {
            sameDay = m.date == day;
            if (!sameDay) day = m.date;
            dayFromCache = false;
            _dated = true;
        }
        if (i == 0 || !sameDay) _days.push_back(Day{qint32(i), day});
    }
    _messages = int(n);
}

int DayRowIndex::_dayOfRow(int row) const {
    // Day k's separator is row first + k: the last day whose separator is not after `row`.
    int lo = 0, hi = int(_days.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (_days[size_t(mid)].first + mid <= row) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

bool DayRowIndex::_joins(const QList<Message> &messages, qsizetype index, bool startsDay) const {
    // Messages of one group share direction, sender name and day.
    if (index <= 0 || startsDay || index >= messages.size()) return false;
    const Message &m = messages[index];
    const Message &before = messages[index - 1];
    return m.out == before.out && m.sender == before.sender;
}

ChatListRow DayRowIndex::at(int row, const QList<Message> &messages) const {
    if (row < 0 || row >= size()) return MessageRowEntry{.index = -1};
    const int k = _dayOfRow(row);
    const Day &day = _days[size_t(k)];
    if (day.first + k == row) return DaySeparatorRow{day.key};
    const qint32 index = row - k - 1;
    const bool nextStartsDay = size_t(k) + 1 < _days.size() && _days[size_t(k) + 1].first == index + 1;
    return MessageRowEntry{.index = index,
                           .firstInGroup = !_joins(messages, index, day.first == index),
                           .lastInGroup = index + 1 >= _messages || !_joins(messages, index + 1, nextStartsDay)};
}

DayRowIndex::Slot DayRowIndex::slotAt(int row) const {
    if (row < 0 || row >= size()) return {};
    const int k = _dayOfRow(row);
    const Day &day = _days[size_t(k)];
    if (day.first + k == row) return {.index = -1, .day = &day.key};
    return {.index = row - k - 1, .day = nullptr};
}

bool DayRowIndex::isSeparator(int row) const {
    if (row < 0 || row >= size()) return false;
    const int k = _dayOfRow(row);
    return _days[size_t(k)].first + k == row;
}

std::optional<QString> DayRowIndex::dayAbove(int row, bool self) const {
    if (row < 0 || row >= size()) return std::nullopt;
    int k = _dayOfRow(row);
    if (!self && _days[size_t(k)].first + k == row) --k;
    if (k < 0) return std::nullopt;
    return _days[size_t(k)].key;
}

int DayRowIndex::rowOfMessage(qsizetype index) const {
    if (index < 0 || index >= _messages) return -1;
    // The last day that opens at or before the message.
    const auto after =
        std::upper_bound(_days.begin(), _days.end(), index, [](qsizetype i, const Day &d) { return i < d.first; });
    return int(index) + int(after - _days.begin());
}

std::optional<int> DayRowIndex::separatorRow(const QString &day) const {
    for (size_t k = 0; k < _days.size(); ++k) {
        if (_days[k].key >= day) return _days[k].first + int(k);
    }
    return std::nullopt;
}

ChatListRows DayRowIndex::rows(const QList<Message> &messages) const {
    ChatListRows out;
    out.reserve(size_t(size()));
    for (int row = 0; row < size(); ++row) out.push_back(at(row, messages));
    return out;
}

int incomingAfterId(const QList<Message> &messages, const QString &id) {
    if (id.isEmpty()) return 0;
    int incoming = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message &m = messages[i];
        if (m.id && !m.id->isEmpty() && *m.id == id) return incoming;
        if (!m.out) ++incoming;
    }
    return 0;
}

std::optional<int> separatorRowIndex(const ChatListRows &rows, const QString &day) {
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto *sep = std::get_if<DaySeparatorRow>(&rows[r]);
        if (sep && sep->day >= day) return int(r);
    }
    return std::nullopt;
}

namespace {

// The n-th newest incoming message's list index over `count` rows whose message entries
// `indexAt` gives (-1 for a separator).
template <class IndexAt>
int unreadOpenIndexOver(const QList<Message> &messages, int count, IndexAt indexAt, int n) {
    if (n <= 0 || count == 0) return 0;
    int oldestSeen = 0;
    for (int listIndex = 0; listIndex < count; ++listIndex) {
        const qsizetype index = indexAt(count - 1 - listIndex);
        if (index < 0 || index >= messages.size()) continue;
        if (messages[index].out) continue;
        oldestSeen = listIndex;
        if (--n == 0) return listIndex;
    }
    return oldestSeen;
}

}  // namespace

int unreadOpenIndex(const QList<Message> &messages, const ChatListRows &rows, int n) {
    return unreadOpenIndexOver(
        messages, int(rows.size()),
        [&](int row) {
            const auto *e = std::get_if<MessageRowEntry>(&rows[size_t(row)]);
            return e ? qsizetype(e->index) : -1;
        },
        n);
}

int unreadOpenIndex(const QList<Message> &messages, const DayRowIndex &rows, int n) {
    return unreadOpenIndexOver(
        messages, rows.size(),
        [&](int row) {
            const ChatListRow r = rows.at(row, messages);
            const auto *e = std::get_if<MessageRowEntry>(&r);
            return e ? qsizetype(e->index) : -1;
        },
        n);
}

QString dayLabel(const QString &day, const QString &today) {
    if (day == today) return l10n::tr("Сегодня");
    const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    const QDate t = QDate::fromString(today, QStringLiteral("yyyy-MM-dd"));
    // Calendar arithmetic, not hours: the day after a clock change is still "yesterday".
    if (d.isValid() && t.isValid() && d == t.addDays(-1)) return l10n::tr("Вчера");
    if (!d.isValid()) return day;  // not a day key: shown as delivered
    static const QString months[12] = {QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
                                       QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
                                       QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
                                       QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    QString out = QString::number(d.day()) + QLatin1Char(' ') + l10n::tr(months[d.month() - 1]);
    if (!t.isValid() || d.year() != t.year())
        out = (out + QLatin1Char(' ') + QString::number(d.year()) + QLatin1Char(' ') + l10n::tr("г.")).trimmed();
    return out;
}

QString sentWhenLabel(const Message &m, const QString &today) {
    QString time = m.time;
    if (m.timeUnix >= 1) time = QDateTime::fromSecsSinceEpoch(m.timeUnix).toString(QStringLiteral("HH:mm"));
    const QString day = m.localDate();
    if (day.isEmpty()) return time;
    return dayLabel(day, today).toLower() + QLatin1Char(' ') + l10n::tr("в") + QLatin1Char(' ') + time;
}

// ---- The date calendar's day summary ------------------------------------------------------------

namespace {

// A picture that can stand in a day's circle: a drawable photo, or a video with a poster.
bool thumbnailCandidate(const MediaFile &f) {
    if (f.kind == QLatin1String("video"))
        return (f.posterBytes && !f.posterBytes->isEmpty()) || (f.poster && !f.poster->isEmpty());
    return attachmentShowsAsPhoto(f) && hasRenderablePhoto(f);
}

}  // namespace

CalendarDays calendarDays(const QList<Message> &messages, const QString &today) {
    CalendarDays days;
    // One walk over the times: the day is looked up only when the cache moved to another day,
    // so a run of messages of one day costs a time compare and a count each.
    DayKeyCache keys;
    QHash<QString, size_t> at;  // day key -> its place in `days`
    qsizetype leading = 0;      // dateless messages before the first dated one
    CalendarDayInfo *info = nullptr;
    int seenConversions = -1;
    const auto dayInfo = [&](const QString &key) -> CalendarDayInfo * {
        const auto found = at.constFind(key);
        if (found != at.cend()) return &days[*found].second;
        at.insert(key, days.size());
        days.emplace_back(key, CalendarDayInfo{});
        // The entries move as the vector grows: the pointer is taken afresh after each insert.
        return &days.back().second;
    };
    for (const Message &m : messages) {
        if (m.timeUnix >= 1) {
            keys.dayOf(m.timeUnix);
            if (keys.conversions() != seenConversions || !info) {
                seenConversions = keys.conversions();
                info = dayInfo(keys.dayOf(m.timeUnix));
            }
        } else if (!m.date.isEmpty()) {
            seenConversions = -1;  // the next timed message looks its day up again
            info = dayInfo(m.date);
        } else if (!info) {
            ++leading;
            continue;
        }
        // Dateless messages at the start belong to the first known day.
        if (leading > 0) {
            info->count += leading;
            leading = 0;
        }
        ++info->count;
        if (info->thumbnail || m.media.isEmpty()) continue;
        for (const MediaFile &f : m.media) {
            if (thumbnailCandidate(f)) {
                info->thumbnail = f;
                break;
            }
        }
    }
    if (leading > 0) dayInfo(today)->count += leading;
    return days;
}

CalendarDays calendarDays(const DayRowIndex &rows) {
    CalendarDays days;
    QHash<QString, size_t> at;  // day key -> its place in `days`
    const int n = rows.dayCount();
    for (int k = 0; k < n; ++k) {
        const qsizetype end = k + 1 < n ? rows.dayStart(k + 1) : rows.messageCount();
        const qint64 count = end - rows.dayStart(k);
        const QString &key = rows.dayKey(k);
        if (const auto found = at.constFind(key); found != at.cend()) {
            days[*found].second.count += count;
            continue;
        }
        at.insert(key, days.size());
        days.emplace_back(key, CalendarDayInfo{.count = count, .thumbnail = std::nullopt});
    }
    return days;
}

std::optional<MediaFile> dayThumbnail(const DayRowIndex &rows, const QList<Message> &messages, const QString &day) {
    const int n = rows.dayCount();
    for (int k = 0; k < n; ++k) {
        if (rows.dayKey(k) != day) continue;
        const qsizetype end =
            std::min<qsizetype>(k + 1 < n ? rows.dayStart(k + 1) : rows.messageCount(), messages.size());
        for (qsizetype i = rows.dayStart(k); i < end; ++i) {
            for (const MediaFile &f : messages[i].media)
                if (thumbnailCandidate(f)) return f;
        }
    }
    return std::nullopt;
}

const CalendarDayInfo *calendarDay(const CalendarDays &days, const QString &day) {
    for (const auto &[key, info] : days)
        if (key == day) return &info;
    return nullptr;
}

QStringList expandDayRange(const QString &a, const QString &b) {
    QDate from = QDate::fromString(a, Qt::ISODate), to = QDate::fromString(b, Qt::ISODate);
    if (!from.isValid() || !to.isValid()) return {};
    if (to < from) std::swap(from, to);
    QStringList out;
    for (QDate d = from; d <= to; d = d.addDays(1)) out << _fmtDay(d);
    return out;
}

QString monthName(int month) {
    if (month < 1 || month > 12) return {};
    switch (month) {
    case 1: return l10n::tr("Январь");
    case 2: return l10n::tr("Февраль");
    case 3: return l10n::tr("Март");
    case 4: return l10n::tr("Апрель");
    case 5: return l10n::tr("Май");
    case 6: return l10n::tr("Июнь");
    case 7: return l10n::tr("Июль");
    case 8: return l10n::tr("Август");
    case 9: return l10n::tr("Сентябрь");
    case 10: return l10n::tr("Октябрь");
    case 11: return l10n::tr("Ноябрь");
    default: return l10n::tr("Декабрь");
    }
}

QString monthLabel(int year, int month) {
    return (monthName(month) + QLatin1Char(' ') + QString::number(year) + QLatin1Char(' ') + l10n::tr("г.")).trimmed();
}
