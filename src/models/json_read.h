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

#include <algorithm>
#include <optional>
#include <utility>

namespace json {

using Key = QLatin1StringView;

/// Numbers follow Qt's JSON model: a number written without a fraction that fits in 64 bits is
/// an integer (so 3.0 reads as the integer 3), anything else is a real. "Integer" readers refuse
/// reals; "truncated" readers take any number and cut it toward zero, clamped to 64 bits.

[[noreturn]] void throwTypeError(Key key, const char *expected);
qint64 truncateReal(double d);

// Single values (a QJsonValue or a reference into an object or list), for the reader below and
// for list elements. `key` only names the member in the error.

template <class V>
bool isAbsent(const V &v) {
    const QJsonValue::Type t = v.type();
    return t == QJsonValue::Undefined || t == QJsonValue::Null;
}

template <class V>
QString asText(const V &v, Key key) {
    if (!v.isString()) throwTypeError(key, "a text");
    return v.toString();
}

template <class V>
bool asBool(const V &v, Key key) {
    if (!v.isBool()) throwTypeError(key, "a boolean");
    return v.toBool();
}

/// The integer a number stands for, when it is whole and within 64 bits.
template <class V>
std::optional<qint64> wholeNumber(const V &v) {
    const qint64 i = v.toInteger();
    if (i != 0 || v.toDouble() == 0.0) return i;
    return std::nullopt;
}

template <class V>
qint64 asInteger(const V &v, Key key) {
    if (v.isDouble()) {
        if (const auto i = wholeNumber(v)) return *i;
    }
    throwTypeError(key, "an integer");
}

template <class V>
qint64 asTruncated(const V &v, Key key) {
    if (!v.isDouble()) throwTypeError(key, "a number");
    if (const auto i = wholeNumber(v)) return *i;
    return truncateReal(v.toDouble());
}

template <class V>
double asReal(const V &v, Key key) {
    if (!v.isDouble()) throwTypeError(key, "a number");
    return v.toDouble();
}

template <class V>
QJsonObject asObject(const V &v, Key key) {
    if (!v.isObject()) throwTypeError(key, "an object");
    return v.toObject();
}

template <class V>
QJsonArray asArray(const V &v, Key key) {
    if (!v.isArray()) throwTypeError(key, "a list");
    return v.toArray();
}

/// Orders a key of an object against a key asked for, as QJsonObject orders its keys (by UTF-16
/// code units); the keys asked for are ASCII.
inline int compareKey(QStringView have, Key want) {
    const qsizetype n = std::min(have.size(), want.size());
    const char16_t *h = have.utf16();
    const char *w = want.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = h[i];
        const auto b = static_cast<unsigned char>(w[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return have.size() == want.size() ? 0 : (have.size() < want.size() ? -1 : 1);
}

/// Reads the members of one object, each member at most once. The object keeps its members
/// sorted by key, so the reader walks them once alongside the keys asked for: reading the keys
/// in sorted order costs one step per member instead of a search per key. Keys asked for out of
/// order are still found (among the members walked past), only less cheaply.
class Reader {
public:
    explicit Reader(const QJsonObject &o);
    explicit Reader(QJsonObject &&) = delete;  // the reader walks the object: it must outlive it

    /// The member's value; undefined when absent.
    QJsonValue value(Key key);

    QString text(Key key, const QString &fallback = {});
    QString requiredText(Key key);
    std::optional<QString> optText(Key key);
    bool boolean(Key key, bool fallback = false);
    /// True only for the JSON value true; any other value reads as false and never throws.
    bool isTrue(Key key);
    qint64 integer(Key key, qint64 fallback = 0);
    qint64 requiredInteger(Key key);
    qint64 truncated(Key key, qint64 fallback = 0);
    double real(Key key, double fallback);
    /// A list whose elements must all be texts; missing gives an empty list.
    QStringList textList(Key key);
    /// A list of numbers read as reals; missing gives nothing.
    std::optional<QList<double>> optRealList(Key key);

    /// A nested record read by T::fromJson; missing gives nothing.
    template <class T>
    std::optional<T> object(Key key) {
        const auto it = _find(key);
        if (!it || isAbsent(it->value())) return std::nullopt;
        return T::fromJson(asObject(it->value(), key));
    }

    /// A list of records read by T::fromJson; an element that is not an object fails the read.
    template <class T>
    QList<T> objectList(Key key) {
        QList<T> out;
        const auto it = _find(key);
        if (!it || isAbsent(it->value())) return out;
        const QJsonArray a = asArray(it->value(), key);
        out.reserve(a.size());
        for (const QJsonValueConstRef e : a) out.append(T::fromJson(asObject(e, key)));
        return out;
    }

    /// A list of records read by T::fromJson; elements that are not objects are skipped.
    template <class T>
    QList<T> objectListSkipping(Key key) {
        QList<T> out;
        const auto it = _find(key);
        if (!it || isAbsent(it->value())) return out;
        const QJsonArray a = asArray(it->value(), key);
        out.reserve(a.size());
        for (const QJsonValueConstRef e : a) {
            if (e.isObject()) out.append(T::fromJson(e.toObject()));
        }
        return out;
    }

private:
    using Member = QJsonObject::const_iterator;

    /// The member under the key, when the object has one. The common cases (the key is the
    /// next member, or lies before it with nothing walked past) stay inline.
    std::optional<Member> _find(Key key) {
        if (_it != _end) {
            const int order = compareKey(_itKey, key);
            if (order == 0) {
                const Member found = _it;
                _step();
                return found;
            }
            if (order > 0 && _passed.isEmpty()) return std::nullopt;
        } else if (_passed.isEmpty()) {
            return std::nullopt;
        }
        return _findSlow(key);
    }
    std::optional<Member> _findSlow(Key key);
    void _step();

    Member _it;
    Member _end;
    QString _itKey;                             // key of the member at _it
    QList<std::pair<QString, Member>> _passed;  // members walked past without being asked for
};

}  // namespace json
