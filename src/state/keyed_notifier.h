#pragma once
// KeyedNotifier: the base of the narrow notifiers (live message changes, receipts, typing,
// presence). Each change names its key (which chat, which message or user) and what changed as
// flags, so that a row follows only its own key (observeKey in widgets/slice_builder.h) and a
// list repaints only the rows whose keys changed. UI thread only.

#include <QHashFunctions>
#include <QObject>
#include <QString>

/// What a keyed change is about. `chatId` is empty for keys of no chat (a user's presence);
/// `itemId` is empty for a change of the whole chat (who types there).
struct ChangeKey {
    QString chatId;
    QString itemId;  // a message id or a user id

    bool operator==(const ChangeKey &) const = default;
};

inline size_t qHash(const ChangeKey &key, size_t seed = 0) noexcept { return qHashMulti(seed, key.chatId, key.itemId); }

class KeyedNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Ends the object's work: it emits nothing afterwards. Idempotent.
    void dispose() { _disposed = true; }
    bool isDisposed() const { return _disposed; }

    /// Emits `changed(key, flags)`; nothing once disposed or when `flags` is 0.
    void notifyKey(const ChangeKey &key, quint32 flags) {
        if (_disposed || flags == 0) return;
        Q_EMIT changed(key, flags);
    }

Q_SIGNALS:
    /// `flags` is a set of the subclass's change flags, never 0.
    void changed(const ChangeKey &key, quint32 flags);

private:
    bool _disposed = false;
};
