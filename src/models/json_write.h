#pragma once
// Writers for the members of the model's JSON objects: the conditions under which a member is
// left out (empty, zero, false, absent) are spelled once here and named at each record's toJson.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace json {

using Key = QLatin1StringView;

inline void put(QJsonObject &o, Key key, const QString &v) { o.insert(key, v); }
inline void put(QJsonObject &o, Key key, bool v) { o.insert(key, v); }
inline void put(QJsonObject &o, Key key, qint64 v) { o.insert(key, v); }
inline void put(QJsonObject &o, Key key, double v) { o.insert(key, v); }
inline void put(QJsonObject &o, Key key, const QStringList &v) {
    o.insert(key, QJsonArray::fromStringList(v));
}

inline void putNonEmpty(QJsonObject &o, Key key, const QString &v) {
    if (!v.isEmpty()) o.insert(key, v);
}
inline void putNonEmpty(QJsonObject &o, Key key, const QStringList &v) {
    if (!v.isEmpty()) put(o, key, v);
}
inline void putPresent(QJsonObject &o, Key key, const std::optional<QString> &v) {
    if (v) o.insert(key, *v);
}
inline void putPositive(QJsonObject &o, Key key, qint64 v) {
    if (v > 0) o.insert(key, v);
}
inline void putNonZero(QJsonObject &o, Key key, qint64 v) {
    if (v != 0) o.insert(key, v);
}
/// Writes the member as true only when set; readers take its absence as false.
inline void putTrue(QJsonObject &o, Key key, bool v) {
    if (v) o.insert(key, true);
}

template <class T>
void putPresent(QJsonObject &o, Key key, const std::optional<T> &v) {
    if (v) o.insert(key, v->toJson());
}

template <class T>
QJsonArray toArray(const QList<T> &items) {
    QJsonArray a;
    for (const T &item : items) a.append(item.toJson());
    return a;
}

template <class T>
void putNonEmpty(QJsonObject &o, Key key, const QList<T> &items) {
    if (!items.isEmpty()) o.insert(key, toArray(items));
}

}  // namespace json
