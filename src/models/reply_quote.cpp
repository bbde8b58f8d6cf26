#include "models/reply_quote.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject ReplyQuote::toJson() const {
    QJsonObject o;
    json::put(o, "name"_L1, name);
    json::put(o, "text"_L1, text);
    json::putNonEmpty(o, "msg_id"_L1, msgId);
    return o;
}

ReplyQuote ReplyQuote::fromJson(const QJsonObject &o) {
    ReplyQuote q;
    q.name = json::requiredText(o, "name"_L1);
    q.text = json::requiredText(o, "text"_L1);
    q.msgId = json::text(o, "msg_id"_L1);
    return q;
}
