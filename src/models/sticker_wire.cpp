// The writer of the "cst:" text form. Its members keep a fixed order, which QJsonObject (sorted
// keys) cannot give, so it writes through an order-preserving JSON.

#include "models/sticker.h"

#include <nlohmann/json.hpp>

namespace {

std::string utf8(const QString &text) { return text.toStdString(); }

}  // namespace

QString stickerWireText(const CustomSticker &sticker, const QList<CustomSticker> &mates,
                        const QString &currentPackName) {
    using Json = nlohmann::ordered_json;
    Json o = Json::object();
    o["id"] = utf8(sticker.id);
    o["format"] = utf8(sticker.format);
    o["data"] = utf8(sticker.data);
    o["pack"] = utf8(sticker.pack);
    if (!sticker.emoji.isEmpty()) o["emoji"] = utf8(sticker.emoji);
    if (!sticker.packName.isEmpty()) o["packName"] = utf8(sticker.packName);
    if (!mates.isEmpty()) {
        Json list = Json::array();
        for (const CustomSticker &mate : mates) {
            Json entry = Json::object();
            entry["id"] = utf8(mate.id);
            entry["format"] = utf8(mate.format);
            entry["data"] = utf8(mate.data);
            entry["pack"] = utf8(sticker.pack);
            if (!mate.emoji.isEmpty()) entry["emoji"] = utf8(mate.emoji);
            list.push_back(std::move(entry));
        }
        o["mates"] = std::move(list);
    }
    // An existing key keeps its place; a new one goes last, after the mates.
    if (!currentPackName.isEmpty()) o["packName"] = utf8(currentPackName);
    // A text with a lone surrogate is written with U+FFFD instead of throwing.
    return QStringLiteral("cst:") + QString::fromStdString(o.dump(-1, ' ', false, Json::error_handler_t::replace));
}
