#pragma once
// Small helpers that the facade's call families share when they build requests and read replies.
// Include only from .cpp files in services/: it pulls in the generated chat messages.

#include "models/reply_quote.h"

#include "chat.pb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace facade_wire {

inline std::string str(const QString &text) { return text.toStdString(); }
inline QString qstr(const std::string &text) { return QString::fromStdString(text); }
/// Bytes as a protobuf `bytes` field holds them.
inline std::string wireBytes(const QByteArray &bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

/// A repeated text field of a reply as a list, in wire order.
template <typename Repeated>
QStringList qstrings(const Repeated &values) {
    QStringList list;
    list.reserve(values.size());
    for (const std::string &value : values) list.append(qstr(value));
    return list;
}

/// Appends `values` to a repeated text field of a request, in order.
template <typename Repeated>
void addStrings(Repeated *field, const QStringList &values) {
    for (const QString &value : values) field->Add(str(value));
}

/// A model value that does not fit the 32-bit wire field it would go into. The call that meets
/// one is refused before anything is sent, instead of sending a wrapped number.
class WireRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

/// `value` as a 32-bit wire field; throws WireRangeError naming `field` when it does not fit.
inline std::int32_t int32Field(std::int64_t value, const char *field) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw WireRangeError(std::string(field) + " out of range: " + std::to_string(value));
    return static_cast<std::int32_t>(value);
}

inline tolvar::ReplyQuote replyQuoteToPb(const ReplyQuote &quote) {
    tolvar::ReplyQuote wire;
    wire.set_name(str(quote.name));
    wire.set_text(str(quote.text));
    wire.set_msg_id(str(quote.msgId));
    return wire;
}

}  // namespace facade_wire
