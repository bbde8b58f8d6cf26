#include "models/json_read.h"

#include <cmath>
#include <limits>

namespace json {
namespace {

constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63

// The integer a number stands for, when it is whole and within 64 bits.
std::optional<qint64> wholeNumber(const QJsonValue &v) {
    const qint64 i = v.toInteger();
    if (i != 0 || v.toDouble() == 0.0) return i;
    return std::nullopt;
}

}  // namespace

QString asText(const QJsonValue &v, Key key) {
    if (!v.isString()) throw JsonTypeError(key, "a text");
    return v.toString();
}

bool asBool(const QJsonValue &v, Key key) {
    if (!v.isBool()) throw JsonTypeError(key, "a boolean");
    return v.toBool();
}

qint64 asInteger(const QJsonValue &v, Key key) {
    if (!v.isDouble()) throw JsonTypeError(key, "an integer");
    if (const auto i = wholeNumber(v)) return *i;
    throw JsonTypeError(key, "an integer");
}

qint64 asTruncated(const QJsonValue &v, Key key) {
    if (!v.isDouble()) throw JsonTypeError(key, "a number");
    if (const auto i = wholeNumber(v)) return *i;
    const double d = std::trunc(v.toDouble());
    if (std::isnan(d)) return 0;
    if (d >= kInt64Bound) return std::numeric_limits<qint64>::max();
    if (d < -kInt64Bound) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

double asReal(const QJsonValue &v, Key key) {
    if (!v.isDouble()) throw JsonTypeError(key, "a number");
    return v.toDouble();
}

QJsonObject asObject(const QJsonValue &v, Key key) {
    if (!v.isObject()) throw JsonTypeError(key, "an object");
    return v.toObject();
}

QJsonArray asArray(const QJsonValue &v, Key key) {
    if (!v.isArray()) throw JsonTypeError(key, "a list");
    return v.toArray();
}

QString text(const QJsonObject &o, Key key, const QString &fallback) {
    const QJsonValue v = o.value(key);
    return isAbsent(v) ? fallback : asText(v, key);
}

QString requiredText(const QJsonObject &o, Key key) {
    return asText(o.value(key), key);
}

std::optional<QString> optText(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::nullopt;
    return asText(v, key);
}

bool boolean(const QJsonObject &o, Key key, bool fallback) {
    const QJsonValue v = o.value(key);
    return isAbsent(v) ? fallback : asBool(v, key);
}

bool isTrue(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    return v.isBool() && v.toBool();
}

qint64 integer(const QJsonObject &o, Key key, qint64 fallback) {
    const QJsonValue v = o.value(key);
    return isAbsent(v) ? fallback : asInteger(v, key);
}

qint64 requiredInteger(const QJsonObject &o, Key key) {
    return asInteger(o.value(key), key);
}

qint64 truncated(const QJsonObject &o, Key key, qint64 fallback) {
    const QJsonValue v = o.value(key);
    return isAbsent(v) ? fallback : asTruncated(v, key);
}

double real(const QJsonObject &o, Key key, double fallback) {
    const QJsonValue v = o.value(key);
    return isAbsent(v) ? fallback : asReal(v, key);
}

QStringList textList(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    QStringList out;
    if (isAbsent(v)) return out;
    const QJsonArray a = asArray(v, key);
    out.reserve(a.size());
    for (const QJsonValue &e : a) out.append(asText(e, key));
    return out;
}

std::optional<QList<double>> optRealList(const QJsonObject &o, Key key) {
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::nullopt;
    const QJsonArray a = asArray(v, key);
    QList<double> out;
    out.reserve(a.size());
    for (const QJsonValue &e : a) out.append(asReal(e, key));
    return out;
}

}  // namespace json
