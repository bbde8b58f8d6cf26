/*
 * Limits how often read marks go out: a chat's first mark is sent at once, and later ones within
 * the interval merge into a single waiting mark. One single-shot timer serves all chats; it is
 * armed for the earliest waiting mark, and each firing sends what is due and arms it again.
 * Waiting marks can also be flushed early, or written to the preferences under a user id and taken
 * back later.
 */
#include "state/read_marks.h"

#include "platform/preferences/preferences_store.h"
#include "state/app_state_prefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

ReadMarks::ReadMarks(std::chrono::milliseconds interval, Send send, QObject *parent)
    : QObject(parent),
      _intervalMs(std::max<qint64>(0, interval.count())),
      _sendMark(std::move(send)) {
    _clock.start();
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::CoarseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { _sendDue(); });
}

void ReadMarks::read(const Mark &mark) {
    if (mark.chatId.isEmpty()) return;
    Entry &entry = _chats[mark.chatId];
    const bool wasWaiting = entry.waiting;
    if (wasWaiting) {
        // Sequence 0 reads everything and stays so; otherwise the furthest position wins.
        const qint64 upTo =
            entry.mark.upToSeq == 0 || mark.upToSeq == 0 ? 0 : std::max(entry.mark.upToSeq, mark.upToSeq);
        // The newest mark supplies the count, while the position never moves back: waiting at 40,
        // a mark for 35 keeps 40, and a mark for 0 makes it 0.
        entry.mark = mark;
        entry.mark.upToSeq = upTo;
    } else {
        entry.mark = mark;
        entry.waiting = true;
    }
    // A negative `sentAtMs` means nothing was sent for this chat yet. So a waiting entry always
    // has a real send time, which `_arm` relies on.
    if (entry.sentAtMs < 0 || _nowMs() - entry.sentAtMs >= _intervalMs) {
        _send(entry);
        return;
    }
    // A mark that already waited is covered by the armed timer.
    if (!wasWaiting || !_timer.isActive()) _arm();
}

void ReadMarks::flush(const QString &chatId) {
    const auto it = _chats.find(chatId);
    if (it != _chats.end() && it->waiting) _send(*it);
}

void ReadMarks::flushAll() {
    _timer.stop();
    for (Entry &entry : _chats)
        if (entry.waiting) _send(entry);
}

// Waiting marks are dropped unsent, and the send times go too, so the next mark of any chat is
// sent at once.
void ReadMarks::clear() {
    _timer.stop();
    _chats.clear();
}

QList<ReadMarks::Mark> ReadMarks::pending() const {
    QList<Mark> marks;
    for (const Entry &entry : _chats)
        if (entry.waiting) marks.append(entry.mark);
    return marks;
}

void ReadMarks::_send(Entry &entry) {
    // The entry is settled before the callback runs, so a `read` of the same chat from inside it
    // sees a fresh send time.
    entry.waiting = false;
    entry.sentAtMs = _nowMs();
    const Mark mark = entry.mark;  // the callback may read or change the marks
    if (_sendMark) _sendMark(mark);
}

void ReadMarks::_sendDue() {
    const qint64 now = _nowMs();
    for (auto it = _chats.begin(); it != _chats.end();) {
        // A coarse timer may fire slightly early; a mark not yet due then stays, and `_arm` below
        // waits out the remainder.
        const bool due = now - it->sentAtMs >= _intervalMs;
        if (it->waiting && due) {
            _send(*it);
            ++it;
        } else if (!it->waiting && due) {
            it = _chats.erase(it);  // quiet for a whole interval: its next mark goes at once anyway
        } else {
            ++it;
        }
    }
    _arm();
}

void ReadMarks::_arm() {
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Entry &entry : std::as_const(_chats))
        if (entry.waiting) next = std::min(next, entry.sentAtMs + _intervalMs);
    if (next == std::numeric_limits<qint64>::max()) return;
    // With an interval of 1000 ms, a mark sent at 5000 and a new one read at 5300 give a wait of
    // 700 ms. An overdue mark gives 0.
    _timer.start(int(std::clamp<qint64>(next - _nowMs(), 0, _intervalMs)));
}

void ReadMarks::keep(platform::PreferencesStore &prefs, const QString &userId) const {
    const QList<Mark> marks = pending();
    if (marks.isEmpty() || userId.isEmpty()) return;
    QJsonArray list;
    // The sequence is written as text because JSON numbers are read as doubles, which lose
    // exactness above 2^53.
    for (const Mark &mark : marks)
        list.append(QJsonObject{{QStringLiteral("chat"), mark.chatId},
                                {QStringLiteral("count"), mark.count},
                                {QStringLiteral("seq"), QString::number(mark.upToSeq)}});
    const QJsonObject root{{QStringLiteral("user"), userId}, {QStringLiteral("marks"), list}};
    prefs.setString(QLatin1String(appstate_keys::kPendingReads),
                    QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

QList<ReadMarks::Mark> ReadMarks::takeKept(platform::PreferencesStore &prefs, const QString &userId) {
    const QString key = QLatin1String(appstate_keys::kPendingReads);
    const std::optional<QString> text = prefs.getString(key);
    if (!text) return {};
    // Removed before parsing, so kept marks are handed out at most once; those of another user are
    // discarded, not left for later.
    prefs.remove(key);
    // Unreadable text yields an empty object, whose missing user fails the check below.
    const QJsonObject root = QJsonDocument::fromJson(text->toUtf8()).object();
    if (userId.isEmpty() || root.value(QStringLiteral("user")).toString() != userId) return {};
    QList<Mark> marks;
    for (const QJsonValue &value : root.value(QStringLiteral("marks")).toArray()) {
        const QJsonObject o = value.toObject();
        Mark mark{o.value(QStringLiteral("chat")).toString(), o.value(QStringLiteral("count")).toInt(),
                  o.value(QStringLiteral("seq")).toString().toLongLong()};
        if (!mark.chatId.isEmpty() && mark.count >= 0 && mark.upToSeq >= 0) marks.append(mark);
    }
    return marks;
}
