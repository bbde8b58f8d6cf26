#pragma once
// Small helpers that the facade's call families share when they build requests and read replies.
// Include only from .cpp files in services/: it pulls in the generated chat messages.

#include "models/reply_quote.h"

#include "chat.pb.h"

#include <QLatin1StringView>
#include <QString>

#include <string>

namespace facade_wire {

inline std::string str(const QString &text) { return text.toStdString(); }
inline QString qstr(const std::string &text) { return QString::fromStdString(text); }

/// The start of an end-to-end encrypted text: the byte 0x01 and "TLVE1:".
inline bool isEncryptedText(const QString &text) {
    return text.startsWith(QChar(0x01)) && QStringView(text).mid(1).startsWith(QLatin1StringView("TLVE1:"));
}

/// The text a message shows where its encrypted text cannot be opened here.
inline QString encryptedPlaceholder() { return QStringLiteral("Старое зашифрованное сообщение"); }

inline tolvar::ReplyQuote replyQuoteToPb(const ReplyQuote &quote) {
    tolvar::ReplyQuote wire;
    wire.set_name(str(quote.name));
    wire.set_text(str(quote.text));
    wire.set_msg_id(str(quote.msgId));
    return wire;
}

}  // namespace facade_wire
