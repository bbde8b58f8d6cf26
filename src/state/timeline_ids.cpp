#include "state/timeline_ids.h"

#include <algorithm>

namespace {

/// A cheap hash of an id (FNV-1a over its UTF-16 units, then mixed so that the low bits, which pick
/// the slot, depend on every unit): each live message hashes its id twice, and ids are short. A
/// collision costs one comparison with the message it points at; crafted ones cost what the walk did.
quint32 idHash(QStringView id) {
    quint32 h = 2166136261u;
    for (const QChar c : id) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

void place(std::vector<quint64> &slots, quint64 slot) {
    const size_t mask = slots.size() - 1;
    size_t i = size_t(slot >> 32) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
}

}  // namespace

bool TimelineIds::holds(const QString &chatId, const QList<Message> &timeline, const QString &id, qint64 version) {
    ++_lookups;
    if (version != _version) {
        _timelines.clear();
        ++_edits;
        _version = version;
    }
    auto it = _timelines.find(chatId);
    if (it == _timelines.end()) {
        it = _timelines.insert(chatId, Ids());
        ++_edits;
    }
    _held = &*it;
    _heldChat = &it.key();
    _heldEdits = _edits;
    if (it->data != timeline.constData() || it->size != timeline.size()) {
        *it = Ids();
        it->data = timeline.constData();
        it->size = timeline.size();
        return walk(timeline, id);
    }
    if (!it->indexed) _index(*it, timeline);
    const quint32 hash = idHash(id);
    const size_t mask = it->slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint64 slot = it->slots[i];
        if (slot == 0) return false;
        if (quint32(slot >> 32) != hash) continue;
        // The hash matched: the message there tells whether it is the same id (a message that
        // changed its id in place since no longer answers for the old one).
        const qsizetype pos = qsizetype(quint32(slot)) - 1;
        if (pos < timeline.size() && timeline[pos].id && *timeline[pos].id == id) return true;
    }
}

void TimelineIds::appended(const QString &chatId, const QList<Message> &timeline, const QString &id, qint64 before,
                           qint64 after) {
    if (before != _version) {
        _timelines.clear();
        ++_edits;
    }
    _version = after;
    Ids *ids = _entry(chatId);
    if (!ids) return;
    if (ids->size != timeline.size() - 1) {
        forget(chatId);  // the timeline changed in between as well
        return;
    }
    if (ids->indexed && !id.isEmpty()) _add(*ids, id, timeline.size() - 1);
    ids->data = timeline.constData();
    ids->size = timeline.size();
}

TimelineIds::Ids *TimelineIds::_entry(const QString &chatId) {
    // Chat ids are short: compared in place rather than through the general comparison.
    const auto same = [&chatId](const QString &held) {
        return held.size() == chatId.size() && std::equal(held.cbegin(), held.cend(), chatId.cbegin());
    };
    if (_held && _heldEdits == _edits && same(*_heldChat)) return _held;
    const auto it = _timelines.find(chatId);
    return it == _timelines.end() ? nullptr : &*it;
}

bool TimelineIds::walk(const QList<Message> &timeline, QStringView id) {
    return std::any_of(timeline.cbegin(), timeline.cend(), [id](const Message &t) {
        // Ids of one timeline mostly share a length and differ near the end: compared from the
        // back, most pairs are settled within a character or two.
        if (!t.id || t.id->size() != id.size()) return false;
        const QChar *a = t.id->constData();
        const QChar *b = id.data();
        for (qsizetype i = id.size() - 1; i >= 0; --i)
            if (a[i] != b[i]) return false;
        return true;
    });
}

void TimelineIds::_add(Ids &ids, const QString &id, qsizetype pos) {
    if ((ids.count + 1) * 2 > qsizetype(ids.slots.size())) {
        std::vector<quint64> grown(std::max<size_t>(16, ids.slots.size() * 2), 0);
        for (const quint64 slot : ids.slots)
            if (slot != 0) place(grown, slot);
        ids.slots = std::move(grown);
    }
    place(ids.slots, (quint64(idHash(id)) << 32) | quint64(pos + 1));
    ++ids.count;
}

void TimelineIds::_index(Ids &ids, const QList<Message> &timeline) {
    ++_indexings;
    ids.count = 0;
    size_t capacity = 16;
    while (capacity < size_t(timeline.size()) * 2 + 2) capacity *= 2;
    ids.slots.assign(capacity, 0);
    for (qsizetype i = 0; i < timeline.size(); ++i) {
        const Message &m = timeline[i];
        if (m.id && !m.id->isEmpty()) _add(ids, *m.id, i);
    }
    ids.indexed = true;
}
