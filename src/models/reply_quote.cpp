/*
 * Converts a quote to JSON and back under the same three keys; reading insists on "name" and
 * "text", while "msg_id" may be left out.
 */
#include "models/reply_quote.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject ReplyQuote::toJson() const {
    json::Writer writer;
    writer.put("name"_L1, name);
    writer.put("text"_L1, text);
    writer.putNonEmpty("msg_id"_L1, msgId);
    return writer.finish();
}

ReplyQuote ReplyQuote::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    ReplyQuote q;
    q.msgId = r.text("msg_id"_L1);
    q.name = r.requiredText("name"_L1);
    q.text = r.requiredText("text"_L1);
    return q;
}
