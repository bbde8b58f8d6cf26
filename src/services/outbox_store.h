#pragma once
// The per-account outbox of texts waiting to be sent, kept in a file per account in the
// "outbox" folder beside the preferences file (a queue that older versions kept in the
// preferences under "outbox_v1_" + user id is read from there until the account's next write
// moves it), the pure list operations the send flow applies to it, and the maker of idempotency
// keys (client message ids) used by every request the server must store once.

#include "models/outbox_entry.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace platform {
class PreferencesStore;
}

inline constexpr qsizetype kOutboxCapacity = 200;
/// An entry is live while now - queuedAtMs <= this (7 days, inclusive).
inline constexpr qint64 kOutboxMaxAgeMs = 604'800'000;

/// The preferences file could not be written; the outbox on disk is the previous one.
class OutboxSaveError : public std::runtime_error {
public:
    OutboxSaveError()
        : std::runtime_error("Outbox could not be saved") {}
};

class OutboxStore {
public:
    /// `preferences` must outlive this object.
    explicit OutboxStore(platform::PreferencesStore &preferences);

    /// The stored outbox of `userId` in queue order; empty for the empty id or when nothing
    /// usable is stored. Entries that do not parse are skipped one by one. Never throws.
    QList<OutboxEntry> load(const QString &userId) const;
    /// Stores the outbox of `userId`; an empty list removes it; the empty id does nothing.
    /// Throws OutboxSaveError when the preferences cannot be written.
    void save(const QString &userId, const QList<OutboxEntry> &entries) const;
    /// Removes the outboxes of every account. Never throws.
    void clearAll() const;

private:
    platform::PreferencesStore &_preferences;
};

/// `entries` without any entry of `entry`'s id, with `entry` appended, keeping the newest
/// kOutboxCapacity entries.
QList<OutboxEntry> outboxWith(const QList<OutboxEntry> &entries, const OutboxEntry &entry);
/// `entries` without the entries of `clientMsgId`, in order.
QList<OutboxEntry> outboxWithout(const QList<OutboxEntry> &entries, const QString &clientMsgId);
/// The live entries at `nowMs`, in order.
QList<OutboxEntry> outboxLive(const QList<OutboxEntry> &entries, qint64 nowMs);

/// A fresh idempotency key: 32 lower-case hexadecimal digits from 16 secure random bytes.
QString newClientMsgId();
