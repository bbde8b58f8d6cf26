#pragma once
// The writer of the model's JSON objects: the conditions under which a member is left out
// (empty, zero, false, absent) are spelled once here and named at each record's toJson.

#include "models/cow_optional.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <optional>

namespace json {

using Key = QLatin1StringView;

template <class T>
QJsonArray toArray(const QList<T> &items) {
    QJsonArray a;
    for (const T &item : items) a.append(item.toJson());
    return a;
}

/// Collects the members of one object and builds it at `finish()`. Keys are kept by reference
/// until then (string literals, as every record writes them); a key put twice keeps the last
/// value.
///
/// Building a QJsonObject member by member costs a temporary container per key. Records of
/// one kind write the same few key sets over and over, so the writer keeps, per thread, an
/// object with each key set seen (values null) and fills a copy of it instead.
class Writer {
public:
    void put(Key key, const QString &v) { _add(key, QJsonValue(v)); }
    void put(Key key, bool v) { _add(key, QJsonValue(v)); }
    void put(Key key, qint64 v) { _add(key, QJsonValue(v)); }
    void put(Key key, double v) { _add(key, QJsonValue(v)); }
    void put(Key key, const QStringList &v) { _add(key, QJsonArray::fromStringList(v)); }
    void put(Key key, const QJsonValue &v) { _add(key, v); }

    void putNonEmpty(Key key, const QString &v) {
        if (!v.isEmpty()) put(key, v);
    }
    void putNonEmpty(Key key, const QStringList &v) {
        if (!v.isEmpty()) put(key, v);
    }
    template <class T>
    void putNonEmpty(Key key, const QList<T> &items) {
        if (!items.isEmpty()) _add(key, toArray(items));
    }
    void putPresent(Key key, const std::optional<QString> &v) {
        if (v) put(key, *v);
    }
    template <class T>
    void putPresent(Key key, const std::optional<T> &v) {
        if (v) _add(key, v->toJson());
    }
    void putPresent(Key key, const CowOptional<QString> &v) {
        if (v) put(key, *v);
    }
    template <class T>
    void putPresent(Key key, const CowOptional<T> &v) {
        if (v) _add(key, v->toJson());
    }
    void putPositive(Key key, qint64 v) {
        if (v > 0) put(key, v);
    }
    void putNonZero(Key key, qint64 v) {
        if (v != 0) put(key, v);
    }
    /// Writes the member as true only when set; readers take its absence as false.
    void putTrue(Key key, bool v) {
        if (v) put(key, true);
    }

    QJsonObject finish();

private:
    void _add(Key key, QJsonValue v) {
        _keys.append(key);
        _values.append(std::move(v));
    }

    QVarLengthArray<Key, 40> _keys;
    QVarLengthArray<QJsonValue, 40> _values;
};

}  // namespace json
