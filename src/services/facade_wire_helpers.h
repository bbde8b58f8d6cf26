#pragma once
// Small helpers that the facade's call families share when they build requests and read replies.
// Include only from .cpp files in services/: it pulls in the generated chat messages.

#include "models/reply_quote.h"

#include "chat.pb.h"

#include <QString>

#include <string>

namespace facade_wire {

inline std::string str(const QString &text) { return text.toStdString(); }
inline QString qstr(const std::string &text) { return QString::fromStdString(text); }

inline tolvar::ReplyQuote replyQuoteToPb(const ReplyQuote &quote) {
    tolvar::ReplyQuote wire;
    wire.set_name(str(quote.name));
    wire.set_text(str(quote.text));
    wire.set_msg_id(str(quote.msgId));
    return wire;
}

}  // namespace facade_wire
