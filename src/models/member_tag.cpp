#include "models/member_tag.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject MemberTag::toJson() const {
    QJsonObject o;
    json::put(o, "role"_L1, role);
    json::put(o, "label"_L1, label);
    json::put(o, "rgb"_L1, rgb);
    return o;
}

std::optional<MemberTag> MemberTag::fromJson(const QJsonValue &v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    try {
        MemberTag t;
        t.role = json::requiredText(o, "role"_L1);
        t.label = json::text(o, "label"_L1);
        t.rgb = json::integer(o, "rgb"_L1);
        return t;
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}
