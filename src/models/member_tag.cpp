/*
 * Converts a member's tag to a JSON object and back. Reading reports trouble by exception inside
 * and turns it into an empty result here, so callers need no try block.
 */
#include "models/member_tag.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject MemberTag::toJson() const {
    json::Writer writer;
    writer.put("role"_L1, role);
    writer.put("label"_L1, label);
    writer.put("rgb"_L1, rgb);
    return writer.finish();
}

std::optional<MemberTag> MemberTag::fromJson(const QJsonValue &v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    json::Reader r(o);
    try {
        MemberTag t;
        t.label = r.text("label"_L1);
        t.rgb = r.integer("rgb"_L1);
        // The one member that must be there: {"label":"VIP"} alone gives no tag.
        t.role = r.requiredText("role"_L1);
        return t;
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}
