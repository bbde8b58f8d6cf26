/*
 * Turns the members of one JSON object into typed values. A reader first takes its member out of
 * the walk through _find, then settles a gap, and only then looks at the kind of the value.
 * Finding a member uses it up, so every successful lookup changes the reader's position or its
 * list of passed members, and a second request for the same key is answered as if the member were
 * missing.
 */
#include "models/json_read.h"

#include <cmath>
#include <limits>

namespace json {
namespace {

// A double holds 2^63 exactly, while the largest qint64, 2^63 - 1, would round up to it.
constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63

}  // namespace

void throwTypeError(Key key, const char *expected) { throw JsonTypeError(key, expected); }

qint64 truncateReal(double d) {
    d = std::trunc(d);
    // NaN fails every comparison, so without this test it would reach the cast, which is undefined
    // for values outside qint64. The upper test includes the bound because 2^63 is already one too
    // large; the lower one leaves it out because -2^63 still fits. So -2.7 gives -2 and 1e19 gives
    // the maximum.
    if (std::isnan(d)) return 0;
    if (d >= kInt64Bound) return std::numeric_limits<qint64>::max();
    if (d < -kInt64Bound) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

Reader::Reader(const QJsonObject &o)
    : _it(o.constBegin()),
      _end(o.constEnd()) {
    if (_it != _end) _itKey = _it.key();
}

void Reader::_step() {
    ++_it;
    // At the end the old key stays in _itKey, so _it must be compared with _end before the key is
    // used.
    if (_it != _end) _itKey = _it.key();
}

std::optional<Reader::Member> Reader::_findSlow(Key key) {
    while (_it != _end) {
        const int order = compareKey(_itKey, key);
        if (order == 0) {
            const Member found = _it;
            _step();
            return found;
        }
        // The members are sorted, so the key can't lie further ahead. _it stays put, leaving this
        // member for a later request.
        if (order > 0) break;
        // With members a, b and c, asking for c first stores a and b here, and a later request for
        // a is met from this list.
        _passed.append({_itKey, _it});
        _step();
    }
    for (qsizetype i = 0; i < _passed.size(); ++i) {
        if (compareKey(_passed[i].first, key) == 0) return _passed.takeAt(i).second;
    }
    return std::nullopt;
}

QJsonValue Reader::value(Key key) {
    const auto it = _find(key);
    // A member holding null comes back as null, so the caller can tell it from an absent one.
    return it ? QJsonValue(it->value()) : QJsonValue(QJsonValue::Undefined);
}

// The typed readers below ask the value's kind once (each ask is a call into Qt).

namespace {

bool absent(QJsonValue::Type t) { return t == QJsonValue::Undefined || t == QJsonValue::Null; }

}  // namespace

QString Reader::text(Key key, const QString &fallback) {
    const auto it = _find(key);
    if (!it) return fallback;
    const QJsonValueConstRef v = it->value();
    const QJsonValue::Type t = v.type();
    if (absent(t)) return fallback;
    if (t != QJsonValue::String) throwTypeError(key, "a text");
    return v.toString();
}

QString Reader::requiredText(Key key) {
    const auto it = _find(key);
    if (!it) throwTypeError(key, "a text");
    return asText(it->value(), key);
}

std::optional<QString> Reader::optText(Key key) {
    const auto it = _find(key);
    if (!it) return std::nullopt;
    const QJsonValueConstRef v = it->value();
    const QJsonValue::Type t = v.type();
    if (absent(t)) return std::nullopt;
    if (t != QJsonValue::String) throwTypeError(key, "a text");
    return v.toString();
}

bool Reader::boolean(Key key, bool fallback) {
    const auto it = _find(key);
    if (!it) return fallback;
    const QJsonValueConstRef v = it->value();
    const QJsonValue::Type t = v.type();
    if (absent(t)) return fallback;
    if (t != QJsonValue::Bool) throwTypeError(key, "a boolean");
    return v.toBool();
}

bool Reader::isTrue(Key key) {
    const auto it = _find(key);
    return it && it->value().toBool(false);
}

qint64 Reader::integer(Key key, qint64 fallback) {
    const auto it = _find(key);
    if (!it) return fallback;
    const QJsonValueConstRef v = it->value();
    const QJsonValue::Type t = v.type();
    if (absent(t)) return fallback;
    return asInteger(v, key);
}

qint64 Reader::requiredInteger(Key key) {
    const auto it = _find(key);
    if (!it) throwTypeError(key, "an integer");
    return asInteger(it->value(), key);
}

qint64 Reader::truncated(Key key, qint64 fallback) {
    const auto it = _find(key);
    if (!it) return fallback;
    const QJsonValueConstRef v = it->value();
    const QJsonValue::Type t = v.type();
    if (absent(t)) return fallback;
    return asTruncated(v, key);
}

double Reader::real(Key key, double fallback) {
    const auto it = _find(key);
    if (!it) return fallback;
    const QJsonValueConstRef v = it->value();
    if (absent(v.type())) return fallback;
    return asReal(v, key);
}

QStringList Reader::textList(Key key) {
    QStringList out;
    const auto it = _find(key);
    if (!it || isAbsent(it->value())) return out;
    const QJsonArray a = asArray(it->value(), key);
    out.reserve(a.size());
    // A null element throws as well, since only the list itself may be null; the error names the
    // list's key, not the position.
    for (const QJsonValueConstRef e : a) out.append(asText(e, key));
    return out;
}

std::optional<QList<double>> Reader::optRealList(Key key) {
    const auto it = _find(key);
    // An empty list in the JSON still gives a list, so nothing and empty stay distinct.
    if (!it || isAbsent(it->value())) return std::nullopt;
    const QJsonArray a = asArray(it->value(), key);
    QList<double> out;
    out.reserve(a.size());
    for (const QJsonValueConstRef e : a) out.append(asReal(e, key));
    return out;
}

}  // namespace json
