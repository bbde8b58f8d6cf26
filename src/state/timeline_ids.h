#pragma once
// Beside the timelines (AppState::msgs): the server ids of the timelines that live messages join,
// so that a message the timeline already holds is told in constant time rather than by reading
// the whole timeline for each message of a burst. UI thread only, like the timelines.

#include "models/message.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

/// The timelines are a public field that many operations change, so the index keeps what it knows
/// only while every change of the timelines since was an append it was told of: any other change
/// of the message version forgets everything, and a timeline that is no longer the buffer and
/// length the index saw is read again. A timeline is indexed from the second message that joins
/// it in such a run (the first one reads it as the plain walk does), so that a run broken after
/// every message costs what the walk costs. An id is found by its hash and checked against the
/// message at the position it was kept for, so a message that changed its id in place without
/// telling no longer answers for its old one.
class TimelineIds {
public:
    /// Whether `timeline`, the timeline of `chatId` at message version `version`, holds a
    /// message with the server id `id` (not empty).
    bool holds(const QString &chatId, const QList<Message> &timeline, const QString &id, qint64 version);

    /// `timeline` of `chatId` gained one message with the server id `id` (or none) at its end,
    /// which took the message version from `before` to `after`.
    void appended(const QString &chatId, const QList<Message> &timeline, const QString &id, qint64 before,
                  qint64 after);

    /// The timeline of `chatId` changed otherwise (or may have).
    void forget(const QString &chatId) {
        if (_timelines.remove(chatId)) ++_edits;
    }

    /// What a caller keeps beside the ids of one timeline (the state: its waiting chat row), with
    /// the stamp it was good for. It lasts as long as what is known of the timeline does.
    struct Note {
        void *ptr = nullptr;
        quint64 stamp = 0;
    };
    /// The note of the timeline of `chatId`, or null while nothing is known of it. Found without a
    /// lookup for the chat that the last `holds` or `appended` read.
    Note *noteOf(const QString &chatId) {
        Ids *ids = _entry(chatId);
        return ids ? &ids->note : nullptr;
    }

    /// The plain walk: whether `timeline` holds a message with the server id `id`.
    static bool walk(const QList<Message> &timeline, QStringView id);

    /// Lookups answered, and how many timelines were read whole to index them.
    qint64 lookups() const { return _lookups; }
    qint64 indexings() const { return _indexings; }

private:
    struct Ids {
        const Message *data = nullptr;  // the buffer and length of the timeline last seen
        qsizetype size = -1;
        bool indexed = false;
        qsizetype count = 0;  // ids held in `slots`
        // Open addressing: the id's hash in the high half, its position + 1 in the low half; 0 is
        // a free slot. Kept at most half full.
        std::vector<quint64> slots;
        Note note;
    };

    void _add(Ids &ids, const QString &id, qsizetype pos);
    void _index(Ids &ids, const QList<Message> &timeline);

    /// The entry of `chatId`, or null: the one the last `holds` read when it is still there (a
    /// live message is checked, then appended), else looked up.
    Ids *_entry(const QString &chatId);

    QHash<QString, Ids> _timelines;  // chat id -> what is known of its timeline
    qint64 _version = -1;            // the message version the entries describe
    // The entry the last `holds` read, good while no entry was added or dropped since.
    Ids *_held = nullptr;
    const QString *_heldChat = nullptr;
    quint64 _heldEdits = 0;
    quint64 _edits = 0;
    qint64 _lookups = 0;
    qint64 _indexings = 0;
};
