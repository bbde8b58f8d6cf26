/*
 * Converts a queued text to its stored JSON form and back. Reading first checks the four required
 * members and gives up on the whole entry if one is unfit; the optional members are read
 * afterwards and fall back to their defaults instead.
 */
#include "models/outbox_entry.h"

#include "util/log.h"

#include <QVariant>

#include <cmath>

namespace {

bool isNonEmptyText(const QJsonValue &value) { return value.isString() && !value.toString().isEmpty(); }

}  // namespace

// Checks nothing: an entry with an empty clientMsgId or chatId is written, but fromJson will
// refuse it.
QJsonObject OutboxEntry::toJson() const {
    QJsonObject json{
        {QStringLiteral("k"), clientMsgId},
        {QStringLiteral("c"), chatId},
        {QStringLiteral("t"), text},
        {QStringLiteral("at"), queuedAtMs},
    };
    if (isUnsigned) json.insert(QStringLiteral("unsigned"), true);
    if (replyQuote) json.insert(QStringLiteral("r"), replyQuote->toJson());
    if (!threadRootId.isEmpty()) json.insert(QStringLiteral("th"), threadRootId);
    return json;
}

std::optional<OutboxEntry> OutboxEntry::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue k = json.value(QStringLiteral("k"));
    const QJsonValue c = json.value(QStringLiteral("c"));
    const QJsonValue t = json.value(QStringLiteral("t"));
    const QJsonValue at = json.value(QStringLiteral("at"));
    if (!isNonEmptyText(k) || !isNonEmptyText(c) || !t.isString() || !at.isDouble()) return std::nullopt;
    const double time = std::trunc(at.toDouble());
    // The largest qint64, 2^63 - 1, has no exact double, so the upper test is >= 2^63, while -2^63
    // is exact and allowed. Casting a double outside this range to qint64 would be undefined
    // behaviour.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(time) || time >= kLimit || time < -kLimit) return std::nullopt;

    OutboxEntry entry;
    entry.clientMsgId = k.toString();
    entry.chatId = c.toString();
    entry.text = t.toString();
    // An integral value keeps all its digits; only a value with a fraction goes through double.
    entry.queuedAtMs = at.toVariant().typeId() == QMetaType::LongLong ? at.toInteger() : static_cast<qint64>(time);
    const QJsonValue r = json.value(QStringLiteral("r"));
    // An "r" that is not an object is skipped without a warning. When fromJson throws, the
    // assignment never happens and replyQuote stays empty.
    if (r.isObject()) {
        try {
            entry.replyQuote = ReplyQuote::fromJson(r.toObject());
        } catch (const JsonTypeError &) {
            // Losing the quote is better than losing the queued text.
            qCWarning(lcStore) << "outbox entry has an unreadable reply quote; sending it without";
        }
    }
    const QJsonValue unsignedFlag = json.value(QStringLiteral("unsigned"));
    // A value of another type, such as the number 1, counts as false.
    entry.isUnsigned = unsignedFlag.isBool() && unsignedFlag.toBool();
    const QJsonValue th = json.value(QStringLiteral("th"));
    if (th.isString()) entry.threadRootId = th.toString();
    return entry;
}
