#pragma once
// Readers for the members of the model's JSON objects, shared by every record's fromJson.
// Each one reads a missing or null member as its default and throws JsonTypeError for a
// member of the wrong kind, so that one bad value makes the whole enclosing record unreadable.

#include "models/json_type_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace json {

using Key = QLatin1StringView;

/// Numbers follow Qt's JSON model: a number written without a fraction that fits in 64 bits is
/// an integer (so 3.0 reads as the integer 3), anything else is a real. "Integer" readers refuse
/// reals; "truncated" readers take any number and cut it toward zero, clamped to 64 bits.

inline bool isAbsent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// Single values, used by the member readers below and by readers of list elements.
QString asText(const QJsonValue &v, Key key);
bool asBool(const QJsonValue &v, Key key);
qint64 asInteger(const QJsonValue &v, Key key);
qint64 asTruncated(const QJsonValue &v, Key key);
double asReal(const QJsonValue &v, Key key);
QJsonObject asObject(const QJsonValue &v, Key key);
QJsonArray asArray(const QJsonValue &v, Key key);

QString text(const QJsonObject &o, Key key, const QString &fallback = {});
QString requiredText(const QJsonObject &o, Key key);
std::optional<QString> optText(const QJsonObject &o, Key key);
bool boolean(const QJsonObject &o, Key key, bool fallback = false);
/// True only for the JSON value true; any other value reads as false and never throws.
bool isTrue(const QJsonObject &o, Key key);
qint64 integer(const QJsonObject &o, Key key, qint64 fallback = 0);
qint64 requiredInteger(const QJsonObject &o, Key key);
qint64 truncated(const QJsonObject &o, Key key, qint64 fallback = 0);
double real(const QJsonObject &o, Key key, double fallback);
/// A list whose elements must all be texts; missing gives an empty list.
QStringList textList(const QJsonObject &o, Key key);
/// A list of numbers read as reals; missing gives nothing.
std::optional<QList<double>> optRealList(const QJsonObject &o, Key key);

/// A nested record read by T::fromJson; missing gives nothing.
template <class T>
std::optional<T> object(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::nullopt;
    return T::fromJson(asObject(v, key));
}

/// A list of records read by T::fromJson; an element that is not an object fails the read.
template <class T>
QList<T> objectList(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    QList<T> out;
    if (isAbsent(v)) return out;
    const QJsonArray a = asArray(v, key);
    out.reserve(a.size());
    for (const QJsonValue &e : a) out.append(T::fromJson(asObject(e, key)));
    return out;
}

/// A list of records read by T::fromJson; elements that are not objects are skipped.
template <class T>
QList<T> objectListSkipping(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    QList<T> out;
    if (isAbsent(v)) return out;
    const QJsonArray a = asArray(v, key);
    out.reserve(a.size());
    for (const QJsonValue &e : a) {
        if (e.isObject()) out.append(T::fromJson(e.toObject()));
    }
    return out;
}

}  // namespace json
