// The objects the media crash writer stores and the test checks (included by both inside their
// own anonymous namespaces). An object names its version and length in its first bytes, so the
// test can rebuild what a whole object of that version must be.

inline constexpr int kMediaCrashObjects = 3;

inline QString mediaCrashName(bool isClip, int index) {
    return (isClip ? QStringLiteral("clip%1.mp4") : QStringLiteral("obj%1.jpg")).arg(index);
}

inline QByteArray mediaCrashObject(const QString &name, qint64 version) {
    const qint64 length = 2'000 + (version * 7'919 + qHash(name) % 104'729) % 400'000;
    QByteArray bytes = "v=" + QByteArray::number(version) + ";n=" + QByteArray::number(length) + ";";
    bytes.reserve(length);
    for (qint64 i = bytes.size(); i < length; ++i) bytes.append(static_cast<char>('a' + (i * 31 + version) % 26));
    return bytes;
}

/// The version an object's first bytes name, or -1.
inline qint64 mediaCrashVersionOf(const QByteArray &bytes) {
    if (!bytes.startsWith("v=")) return -1;
    bool ok = false;
    const qint64 version = bytes.mid(2, bytes.indexOf(';') - 2).toLongLong(&ok);
    return ok ? version : -1;
}
