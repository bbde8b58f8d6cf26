/*
 * Writes a chat folder as a JSON object and reads it back. The two methods share their key names,
 * and only the id is required when reading.
 */
#include "models/folder.h"

#include "models/json_read.h"
#include "models/json_write.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject Folder::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("name"_L1, name);
    writer.put("emoji"_L1, emoji);
    writer.put("color"_L1, color);
    writer.put("included"_L1, included);
    writer.put("excluded"_L1, excluded);
    writer.put("types"_L1, types);
    writer.put("builtIn"_L1, builtIn);
    return writer.finish();
}

Folder Folder::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    Folder f;
    // Members are read in alphabetical key order, as in Chat::fromJson; a new one belongs at its
    // place in that order.
    f.builtIn = r.boolean("builtIn"_L1);
    // The fallbacks for color and emoji repeat the defaults in Folder, so change them together.
    f.color = r.text("color"_L1, u"#7C5CFF"_s);
    f.emoji = r.text("emoji"_L1, u"📁"_s);
    f.excluded = r.textList("excluded"_L1);
    f.id = r.requiredText("id"_L1);
    f.included = r.textList("included"_L1);
    f.name = r.text("name"_L1);
    f.types = r.textList("types"_L1);
    return f;
}
