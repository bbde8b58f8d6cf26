// What the crash writer writes for one version: an outbox of 200 entries and a snapshot of
// about 60 KB, both derived from the version number alone. Included by the writer and the
// test inside an anonymous namespace.

inline const QString kCrashUser = QStringLiteral("crash-user");
inline const QString kCrashSnapshotName = QStringLiteral("owner_chats.json");

inline QList<OutboxEntry> crashOutbox(qint64 version) {
    QList<OutboxEntry> entries;
    for (int i = 0; i < 200; ++i) {
        entries.append(OutboxEntry{.clientMsgId = QStringLiteral("%1-%2").arg(version).arg(i),
                                   .chatId = QStringLiteral("chat-%1").arg(i % 7),
                                   .text = QStringLiteral("сообщение %1 версии %2").arg(i).arg(version),
                                   .queuedAtMs = version});
    }
    return entries;
}

inline qint64 versionOf(const OutboxEntry &entry) { return entry.queuedAtMs; }

inline QByteArray crashSnapshot(qint64 version) {
    QByteArray text = "[";
    for (int i = 0; i < 200; ++i) {
        if (i > 0) text += ',';
        text += R"({"id":"chat-)" + QByteArray::number(i) + R"(","version":)" + QByteArray::number(version) +
                R"(,"title":")" + QByteArray(300, char('a' + i % 26)) + "\"}";
    }
    return text + "]";
}
