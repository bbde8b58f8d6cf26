#pragma once
// Beside the window's chat list (AppState::chats): an index that finds a row by id in constant
// time, and the log of rows changed in place, which lets the ordered lists and the chat list's
// rows refresh only those rows. UI thread only, like the list itself.

#include "models/chat.h"
#include "state/chat_rows.h"

#include <QHash>
#include <QMultiHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

/// Positions of the rows of one chat list by id. The list is a public field that many
/// operations replace, grow or reorder, so the index checks on every lookup that it still
/// describes the list (same buffer, same length, same first row) and that the row it names
/// carries the id; otherwise it reads the list again. Moving a row to the front is told
/// (`movedToFront`) so that the hot path of a new message keeps the index: the moves are kept as
/// a short log that a lookup applies to the position it holds, and only every so many moves are
/// the moved rows' positions written again.
class ChatIndex {
public:
    /// The position of the first row of `rows` with `id`, or -1.
    qsizetype find(const ChatRows &rows, const QString &id) const {
        ++_lookups;
        if (!_describes(rows)) _rebuild(rows);
        auto it = _pos.constFind(id);
        if (it == _pos.constEnd()) return -1;
        const qsizetype at = _moved(*it);
        if (at < rows.size() && rows[at].id == id) return at;
        // A row changed place without the index being told.
        _rebuild(rows);
        it = _pos.constFind(id);
        return it == _pos.constEnd() ? -1 : *it;
    }

    /// The first row of `rows` with `id`, or null. Rows stay where the heap put them while none
    /// joins or leaves the list, so the row is found without the positions: moves cost nothing here.
    const Chat *row(const ChatRows &rows, const QString &id) const {
        ++_lookups;
        if (_rowsStamp != rows.stamp()) _rebuild(rows);
        if (_duplicates) {
            // With two rows of one id the first one counts, which only the positions know.
            const qsizetype at = find(rows, id);
            return at < 0 ? nullptr : &rows[at];
        }
        auto it = _rows.constFind(id);
        if (it != _rows.constEnd() && (*it)->id == id) return *it;
        if (it == _rows.constEnd()) return nullptr;
        _rebuild(rows);  // a row changed its id in place
        it = _rows.constFind(id);
        return it == _rows.constEnd() || (*it)->id != id ? nullptr : *it;
    }

    /// The positions of the rows of `rows` whose peer is `peerId` (direct chats with that user).
    /// Rows keep their peer as long as they stay in the list; a row given another peer in place
    /// is found under it once the list itself changes.
    QList<qsizetype> findPeer(const ChatRows &rows, const QString &peerId) const {
        QList<qsizetype> out;
        if (peerId.isEmpty()) return out;
        if (!_describes(rows)) _rebuild(rows);
        if (_duplicates) {
            // Two rows of one id: the index names only the first, so walk for all of them.
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].peerId == peerId) out.append(i);
            return out;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            out.clear();
            bool stale = false;
            if (!_describes(rows)) _rebuild(rows);
            const QList<QString> ids = _chatsOfPeer.values(peerId);
            for (const QString &id : ids) {
                const qsizetype at = find(rows, id);
                if (at < 0 || rows[at].peerId != peerId) {
                    stale = true;
                    break;
                }
                out.append(at);
            }
            if (!stale) break;
            _rebuild(rows);  // a row's peer changed in place
        }
        return out;
    }

    /// Whether two rows of the list it last read share an id (then the first one counts, which
    /// only the positions tell, and a row held from an earlier lookup may no longer be it).
    bool duplicates() const { return _duplicates; }

    /// Whether the index still holds the positions of `rows` (then `movedToFront` may follow a move).
    bool describes(const ChatRows &rows) const { return _describes(rows); }

    /// `rows` after the row at `from` moved to position 0 (QList::move(from, 0)).
    void movedToFront(const ChatRows &rows, qsizetype from) {
        if (_data == nullptr || rows.size() != _size || from <= 0 || from >= rows.size()) {
            invalidate();
            return;
        }
        // Rows 0..from changed places; every later row kept its own.
        _moves[_moveCount++] = from;
        if (_moveCount == kMoveLog) {
            // Rows past the farthest logged move kept their places. Written from the back, so
            // that of two rows with one id the first one wins.
            const qsizetype farthest = *std::max_element(_moves, _moves + kMoveLog);
            for (qsizetype i = farthest; i >= 0; --i) _pos.insert(rows[i].id, i);
            _moveCount = 0;
        }
        _data = rows.identity();
        _firstId = rows.first().id;
    }

    void invalidate() {
        _data = nullptr;
        _size = -1;
        _moveCount = 0;
        _rowsStamp = 0;
    }

    /// Lookups answered, and how many of them had to read the whole list first.
    qint64 lookups() const { return _lookups; }
    qint64 rebuilds() const { return _rebuilds; }
    void resetCounters() const {
        _lookups = 0;
        _rebuilds = 0;
    }

private:
    static constexpr int kMoveLog = 32;

    /// Where a row held at `at` stands after the logged moves (each is QList::move(from, 0)).
    qsizetype _moved(qsizetype at) const {
        for (int i = 0; i < _moveCount; ++i) {
            const qsizetype from = _moves[i];
            if (at == from) at = 0;
            else if (at < from) ++at;
        }
        return at;
    }
    bool _describes(const ChatRows &rows) const {
        if (_data != rows.identity() || _size != rows.size()) return false;
        return rows.isEmpty() || rows.first().id == _firstId;
    }
    void _rebuild(const ChatRows &rows) const {
        ++_rebuilds;
        _pos.clear();
        _pos.reserve(rows.size());
        _chatsOfPeer.clear();
        // Each row once: with duplicate ids the peer lookup walks instead. (Checking for a pair
        // already held would cost as many steps as the peer has rows, for every row.)
        for (const Chat &row : rows)
            if (!row.peerId.isEmpty()) _chatsOfPeer.insert(row.peerId, row.id);
        // From the back, so that of two rows with one id the first one wins.
        _rows.clear();
        _rows.reserve(rows.size());
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            _pos.insert(rows[i].id, i);
            _rows.insert(rows[i].id, &rows[i]);
        }
        _rowsStamp = rows.stamp();
        _duplicates = _pos.size() != rows.size();
        _moveCount = 0;
        _data = rows.identity();
        _size = rows.size();
        _firstId = rows.isEmpty() ? QString() : rows.first().id;
    }

    mutable QHash<QString, const Chat *> _rows;  // where each row lives, while the stamp holds
    mutable quint64 _rowsStamp = 0;              // ChatRows::stamp() of the list `_rows` was read from
    mutable QHash<QString, qsizetype> _pos;      // positions before the logged moves
    mutable qsizetype _moves[kMoveLog] = {};     // the rows moved to the front, in order
    mutable int _moveCount = 0;
    mutable QMultiHash<QString, QString> _chatsOfPeer;  // peer id -> chat ids; kept across moves
    mutable bool _duplicates = false;                   // some id names two rows (the list is normally deduplicated)
    mutable const void *_data = nullptr;
    mutable qsizetype _size = -1;
    mutable QString _firstId;
    mutable qint64 _lookups = 0;
    mutable qint64 _rebuilds = 0;
};

/// Which rows of a list changed, since a given version: each logged version changed one row, in
/// place (counters, read marks, presence: order and membership stay) or in a way that may move it
/// (its last activity: `reorders`); any other change forgets what was logged. A version from
/// before what the log holds answers none, and the caller then reads the whole list. The log keeps
/// the last version of each row, so a long burst over a few rows stays accounted; past
/// `kCapacity` rows it starts again. The chat list keeps one by chat version, the timelines one
/// by message version.
class ChatTouchLog {
public:
    static constexpr qsizetype kCapacity = 512;

    struct Changes {
        QSet<QString> ids;        // every row changed, moved ones included
        QSet<QString> reordered;  // the rows whose place may have changed
    };

    /// Version `version` changed the row `chatId`; `reorders` when an input of the order moved.
    void touched(qint64 version, const QString &chatId, bool reorders = false) {
        // A version between the last logged one and this one changed something else.
        if (version != _last + 1 || (_rows.size() >= kCapacity && !_rows.contains(chatId))) {
            _rows.clear();
            _floor = version - 1;
        }
        Row &row = _rows[chatId];
        row.changedAt = version;
        if (reorders) row.reorderedAt = version;
        _last = version;
    }
    /// Versions `from` + 1 to `to` changed the rows of `last` alone, each last at the version it
    /// is given with, as if `touched` had been told of each of those versions in turn. When the
    /// log could not hold them all, it forgets what came before `to`.
    void touchedRun(qint64 from, qint64 to, const std::vector<std::pair<qint64, QString>> &last) {
        if (to <= from) return;
        if (from != _last) {
            _rows.clear();
            _floor = from;
        }
        for (const auto &[version, chatId] : last) {
            if (_rows.size() >= kCapacity && !_rows.contains(chatId)) {
                _rows.clear();
                _floor = to;
                break;
            }
            _rows[chatId].changedAt = version;
        }
        _last = to;
    }
    /// Some other change of the list.
    void other() {
        _rows.clear();
        _last = kNone;
    }

    /// The ids changed in place between version `since` and `now`, or none when some change in
    /// between was of another kind, moved a row, or is no longer logged.
    std::optional<QSet<QString>> since(qint64 since, qint64 now) const {
        const auto changes = changesSince(since, now);
        if (!changes || !changes->reordered.isEmpty()) return std::nullopt;
        return changes->ids;
    }

    /// Every row changed between version `since` and `now`, or none when some change in between
    /// was of another kind (or is no longer logged).
    std::optional<Changes> changesSince(qint64 since, qint64 now) const {
        Changes changes;
        if (now <= since) return changes;
        if (_last != now || since < _floor) return std::nullopt;
        for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
            if (it->changedAt > since) changes.ids.insert(it.key());
            if (it->reorderedAt > since) changes.reordered.insert(it.key());
        }
        return changes;
    }

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min() / 2;
    struct Row {
        qint64 changedAt = kNone;
        qint64 reorderedAt = kNone;
    };
    QHash<QString, Row> _rows;  // each row's last change since `_floor`
    qint64 _floor = 0;          // versions up to this one are not accounted
    qint64 _last = kNone;       // the last version logged; any later one was not told
};
