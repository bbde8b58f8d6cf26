#include "services/outbox_store.h"

#include "platform/preferences/preferences_store.h"
#include "services/secure_random.h"
#include "services/store_keys.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

QString outboxKey(const QString &userId) { return QLatin1String(store_keys::kOutboxPrefix) + userId; }

}  // namespace

OutboxStore::OutboxStore(platform::PreferencesStore &preferences)
    : _preferences(preferences) {}

QList<OutboxEntry> OutboxStore::load(const QString &userId) const {
    if (userId.isEmpty()) return {};
    const std::optional<QString> stored = _preferences.getString(outboxKey(userId));
    if (!stored || stored->isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcStore) << "outbox is not a list; starting empty, stored size" << stored->size();
        return {};
    }
    QList<OutboxEntry> entries;
    const QJsonArray array = document.array();
    entries.reserve(array.size());
    int skipped = 0;
    for (const QJsonValue &item : array) {
        if (auto entry = OutboxEntry::fromJson(item)) {
            entries.append(std::move(*entry));
        } else {
            ++skipped;
        }
    }
    if (skipped > 0) qCWarning(lcStore) << "outbox: skipped" << skipped << "malformed entries of" << array.size();
    return entries;
}

void OutboxStore::save(const QString &userId, const QList<OutboxEntry> &entries) const {
    if (userId.isEmpty()) return;
    bool written = false;
    if (entries.isEmpty()) {
        written = _preferences.remove(outboxKey(userId));
    } else {
        QJsonArray array;
        for (const OutboxEntry &entry : entries) array.append(entry.toJson());
        const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
        written = _preferences.setString(outboxKey(userId), text);
    }
    if (!written) throw OutboxSaveError();
}

void OutboxStore::clearAll() const { _preferences.removeWithPrefix(QLatin1String(store_keys::kOutboxPrefix)); }

QList<OutboxEntry> outboxWith(const QList<OutboxEntry> &entries, const OutboxEntry &entry) {
    QList<OutboxEntry> result = outboxWithout(entries, entry.clientMsgId);
    result.append(entry);
    if (result.size() > kOutboxCapacity) result.remove(0, result.size() - kOutboxCapacity);
    return result;
}

QList<OutboxEntry> outboxWithout(const QList<OutboxEntry> &entries, const QString &clientMsgId) {
    QList<OutboxEntry> result;
    result.reserve(entries.size());
    for (const OutboxEntry &entry : entries) {
        if (entry.clientMsgId != clientMsgId) result.append(entry);
    }
    return result;
}

QList<OutboxEntry> outboxLive(const QList<OutboxEntry> &entries, qint64 nowMs) {
    QList<OutboxEntry> result;
    result.reserve(entries.size());
    for (const OutboxEntry &entry : entries) {
        // Same as now - queuedAt <= max age, without overflowing on a far-off stored time.
        if (entry.queuedAtMs >= nowMs - kOutboxMaxAgeMs) result.append(entry);
    }
    return result;
}

QString newClientMsgId() { return secureRandomHex(16); }
