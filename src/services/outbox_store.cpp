#include "services/outbox_store.h"

#include "platform/preferences/preferences_store.h"
#include "services/secure_random.h"
#include "services/store_keys.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <cmath>

namespace {

QString outboxKey(const QString &userId) { return QLatin1String(store_keys::kOutboxPrefix) + userId; }

// Each account's queue is a file of its own in a folder beside the preferences file, so that an
// enqueue rewrites this account's queue alone and not everything the preferences hold (the
// queues of other accounts among them). Queues that older versions kept in the preferences are
// read from there until the account's first write moves them. A store that lives in memory only
// keeps the queues in its memory as before.

/// "outbox" beside the preferences file; empty for a store kept in memory only.
QString outboxFolder(const platform::PreferencesStore &preferences) {
    if (preferences.filePath().isEmpty()) return {};
    return QFileInfo(preferences.filePath()).absolutePath() + QStringLiteral("/outbox");
}

/// The account's file: the id's UTF-8 bytes in hexadecimal, so that no id names another path.
QString outboxFile(const QString &folder, const QString &userId) {
    return folder + QLatin1Char('/') + QString::fromLatin1(userId.toUtf8().toHex()) + QStringLiteral(".json");
}

QList<OutboxEntry> decodedOutbox(const QByteArray &utf8) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcStore) << "outbox is not a list; starting empty, stored size" << utf8.size();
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

// The stored list is written here as text rather than built as a QJsonArray and encoded: an
// enqueue writes the account's whole queue, and building the JSON objects of 200 entries costs
// many times the write itself. The text is the one QJsonDocument gives for the entries' toJson
// (same members, same order, same escapes), so every reader reads it as before.

void appendHexEscape(QString &out, char16_t u) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append(QLatin1String("\\u"));
    for (int shift = 12; shift >= 0; shift -= 4) out.append(QLatin1Char(kHex[(u >> shift) & 0xF]));
}

/// `text` as a JSON string, escaped as QJsonDocument escapes it: quote, backslash and controls,
/// and a surrogate without its pair.
void appendJsonString(QString &out, const QString &text) {
    out.append(QLatin1Char('"'));
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *plain = begin;  // characters from here on need no escape yet
    for (const QChar *c = begin; c != end; ++c) {
        const char16_t u = c->unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\' && !QChar::isSurrogate(u)) continue;
        if (QChar::isHighSurrogate(u) && c + 1 != end && (c + 1)->isLowSurrogate()) {
            ++c;  // a pair is an ordinary character
            continue;
        }
        out.append(plain, c - plain);
        plain = c + 1;
        switch (u) {
        case u'"': out.append(QLatin1String("\\\"")); break;
        case u'\\': out.append(QLatin1String("\\\\")); break;
        case u'\b': out.append(QLatin1String("\\b")); break;
        case u'\f': out.append(QLatin1String("\\f")); break;
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\t': out.append(QLatin1String("\\t")); break;
        default: appendHexEscape(out, u);
        }
    }
    out.append(plain, end - plain);
    out.append(QLatin1Char('"'));
}

/// The entry's toJson as compact text, members in the order a JSON object keeps them.
void appendEntry(QString &out, const OutboxEntry &entry) {
    out.append(QLatin1String("{\"at\":"));
    out.append(QString::number(entry.queuedAtMs));
    out.append(QLatin1String(",\"c\":"));
    appendJsonString(out, entry.chatId);
    out.append(QLatin1String(",\"k\":"));
    appendJsonString(out, entry.clientMsgId);
    if (entry.replyQuote) {
        out.append(QLatin1String(",\"r\":"));
        out.append(QString::fromUtf8(QJsonDocument(entry.replyQuote->toJson()).toJson(QJsonDocument::Compact)));
    }
    out.append(QLatin1String(",\"t\":"));
    appendJsonString(out, entry.text);
    if (!entry.threadRootId.isEmpty()) {
        out.append(QLatin1String(",\"th\":"));
        appendJsonString(out, entry.threadRootId);
    }
    if (entry.isUnsigned) out.append(QLatin1String(",\"unsigned\":true"));
    out.append(QLatin1Char('}'));
}

QString encodedOutbox(const QList<OutboxEntry> &entries) {
    QString text;
    qsizetype size = 2;
    for (const OutboxEntry &entry : entries) size += entry.text.size() + entry.chatId.size() + 96;
    text.reserve(size);
    text.append(QLatin1Char('['));
    for (const OutboxEntry &entry : entries) {
        if (text.size() > 1) text.append(QLatin1Char(','));
        appendEntry(text, entry);
    }
    text.append(QLatin1Char(']'));
    return text;
}

}  // namespace

OutboxStore::OutboxStore(platform::PreferencesStore &preferences)
    : _preferences(preferences) {}

QList<OutboxEntry> OutboxStore::load(const QString &userId) const {
    if (userId.isEmpty()) return {};
    const QString folder = outboxFolder(_preferences);
    if (!folder.isEmpty()) {
        QFile file(outboxFile(folder, userId));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                qCWarning(lcStore).noquote() << "outbox cannot be read; starting empty:" << file.errorString();
                return {};
            }
            return decodedOutbox(file.readAll());
        }
    }
    const std::optional<QString> stored = _preferences.getString(outboxKey(userId));
    if (!stored || stored->isEmpty()) return {};
    return decodedOutbox(stored->toUtf8());
}

void OutboxStore::save(const QString &userId, const QList<OutboxEntry> &entries) const {
    if (userId.isEmpty()) return;
    const QString folder = outboxFolder(_preferences);
    bool written = false;
    if (folder.isEmpty()) {
        written = entries.isEmpty() ? _preferences.remove(outboxKey(userId))
                                    : _preferences.setString(outboxKey(userId), encodedOutbox(entries));
    } else if (entries.isEmpty()) {
        const QString path = outboxFile(folder, userId);
        written = !QFile::exists(path) || QFile::remove(path);
    } else {
        // Written beside the old file, synced, and renamed over it: on disk when this returns.
        QSaveFile file(outboxFile(folder, userId));
        const QByteArray bytes = encodedOutbox(entries).toUtf8();
        written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                  file.commit();
        if (!written) qCCritical(lcStore).noquote() << "outbox not written:" << file.errorString();
    }
    // The queue an older version kept in the preferences has moved into the file.
    if (written && !folder.isEmpty() && _preferences.contains(outboxKey(userId)))
        _preferences.remove(outboxKey(userId));
    if (!written) throw OutboxSaveError();
}

void OutboxStore::clearAll() const {
    _preferences.removeWithPrefix(QLatin1String(store_keys::kOutboxPrefix));
    const QString folder = outboxFolder(_preferences);
    if (folder.isEmpty()) return;
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) dir.remove(name);
}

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
