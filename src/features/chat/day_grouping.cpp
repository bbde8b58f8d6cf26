#include "features/chat/day_grouping.h"

#include "l10n/l10n.h"

#include <QDateTime>
#include <QTimeZone>

const QString &DayKeyCache::dayOf(qint64 unixSeconds) {
    if (unixSeconds >= _start && unixSeconds < _end) return _key;
    ++_conversions;
    const QDate day = QDateTime::fromSecsSinceEpoch(unixSeconds).date();
    // The day's bounds in local time: a day of a clock change is 23 or 25 hours long.
    _start = day.startOfDay().toSecsSinceEpoch();
    _end = day.addDays(1).startOfDay().toSecsSinceEpoch();
    if (unixSeconds < _start || unixSeconds >= _end) _end = _start;  // a zone without a midnight: cache nothing
    _key = _fmtDay(day);
    return _key;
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
    // One pass that copies no day text per message: a message whose time falls into the day the
    // cache holds is on the day of the message before it whenever that one was read from the
    // cache too, so only a new cache fill or a stored date text is compared as text.
    const qsizetype n = messages.size();
    ChatListRows rows;
    // Room for a separator every few dozen messages; a chat of fewer messages a day grows once.
    rows.reserve(size_t(n + n / 32 + 8));
    DayKeyCache days;
    // Dateless messages at the start take the first known day, or today when none has a day.
    QString day;
    for (const Message &m : messages) {
        day = days.dayOf(m);
        if (!day.isEmpty()) break;
    }
    if (day.isEmpty()) day = today;
    bool dayFromCache = false;  // `day` is the cache's current day
    int fills = days.conversions();
    size_t previous = 0;  // the row of the message before
    for (qsizetype i = 0; i < n; ++i) {
        const Message &m = messages[i];
        bool sameDay = true;
        if (m.timeUnix >= 1) {
            const QString &key = days.dayOf(m.timeUnix);
            const bool filled = days.conversions() != fills;
            fills = days.conversions();
            sameDay = dayFromCache && !filled ? true : key == day;
            if (!sameDay) day = key;
            dayFromCache = true;
        } else if (!m.date.isEmpty()) {
            sameDay = m.date == day;
            if (!sameDay) day = m.date;
            dayFromCache = false;
        }
        if (i == 0 || !sameDay) rows.emplace_back(DaySeparatorRow{day});
        // Messages of one group share direction, sender name and day.
        const bool joins = i > 0 && sameDay && m.out == messages[i - 1].out && m.sender == messages[i - 1].sender;
        if (i > 0) std::get<MessageRowEntry>(rows[previous]).lastInGroup = !joins;
        previous = rows.size();
        rows.emplace_back(MessageRowEntry{.index = qint32(i), .firstInGroup = !joins, .lastInGroup = true});
    }
    return rows;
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

int unreadOpenIndex(const QList<Message> &messages, const ChatListRows &rows, int n) {
    if (n <= 0 || rows.empty()) return 0;
    const int count = int(rows.size());
    int oldestSeen = 0;
    for (int listIndex = 0; listIndex < count; ++listIndex) {
        const auto *e = std::get_if<MessageRowEntry>(&rows[size_t(count - 1 - listIndex)]);
        if (!e || e->index < 0 || e->index >= messages.size()) continue;
        if (messages[e->index].out) continue;
        oldestSeen = listIndex;
        if (--n == 0) return listIndex;
    }
    return oldestSeen;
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
