#include "models/folder.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject Folder::toJson() const {
    QJsonObject o;
    json::put(o, "id"_L1, id);
    json::put(o, "name"_L1, name);
    json::put(o, "emoji"_L1, emoji);
    json::put(o, "color"_L1, color);
    json::put(o, "included"_L1, included);
    json::put(o, "excluded"_L1, excluded);
    json::put(o, "types"_L1, types);
    json::put(o, "builtIn"_L1, builtIn);
    return o;
}

Folder Folder::fromJson(const QJsonObject &o) {
    Folder f;
    f.id = json::requiredText(o, "id"_L1);
    f.name = json::text(o, "name"_L1);
    f.emoji = json::text(o, "emoji"_L1, u"📁"_s);
    f.color = json::text(o, "color"_L1, u"#7C5CFF"_s);
    f.included = json::textList(o, "included"_L1);
    f.excluded = json::textList(o, "excluded"_L1);
    f.types = json::textList(o, "types"_L1);
    f.builtIn = json::boolean(o, "builtIn"_L1);
    return f;
}
