#include "state/sticker_store.h"

#include "platform/preferences/preferences_store.h"
#include "services/signed_media_url.h"
#include "util/log.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kStickersKey = "tolvar_stickers_v1";
constexpr auto kPacksKey = "tolvar_sticker_packs_v1";
constexpr auto kEmojiKey = "tolvar_custom_emoji_v1";
const QString kBuiltInPack = QStringLiteral("tolvar");

QString compact(const QJsonArray &array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void store(platform::PreferencesStore &prefs, const char *key, const QJsonArray &array) {
    if (!prefs.setString(QLatin1String(key), compact(array)))
        qCWarning(lcState) << "[StickerStore] could not store" << key;
}

// The stored list under `key`, or nothing for a missing or empty value or one that is not a list.
std::optional<QJsonArray> stored(const platform::PreferencesStore &prefs, const char *key) {
    const auto text = prefs.getString(QLatin1String(key));
    if (!text || text->isEmpty()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray()) return std::nullopt;
    return doc.array();
}

// Reads each object of the stored list with `read` (which throws JsonTypeError or gives nothing
// for an unreadable one). Non-objects are skipped; so is an unreadable object, unless no object
// at all could be read, when the value counts as unreadable as a whole.
template <typename T, typename Read>
std::optional<QList<T>> loadList(const platform::PreferencesStore &prefs, const char *key, Read read) {
    const auto array = stored(prefs, key);
    if (!array) return std::nullopt;
    QList<T> records;
    int unreadable = 0;
    for (const QJsonValue &value : *array) {
        if (!value.isObject()) continue;
        std::optional<T> record;
        try {
            record = read(value.toObject());
        } catch (const JsonTypeError &) {}
        if (record) records.append(std::move(*record));
        else ++unreadable;
    }
    if (unreadable > 0) {
        qCWarning(lcState) << "[StickerStore] skipped" << unreadable << "unreadable entries of" << key;
        if (records.isEmpty()) return std::nullopt;
    }
    return records;
}

// A pack object: a text "id"; "name" a text (missing or null: empty); "coverStickerId" a text
// or absent. Nothing for any other shape.
std::optional<StickerPack> packOf(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!o.value("id"_L1).isString()) return std::nullopt;
    const QJsonValue name = o.value("name"_L1);
    const QJsonValue cover = o.value("coverStickerId"_L1);
    if (!(name.isString() || name.isNull() || name.isUndefined())) return std::nullopt;
    if (!(cover.isString() || cover.isNull() || cover.isUndefined())) return std::nullopt;
    StickerPack pack;
    pack.id = o.value("id"_L1).toString();
    pack.name = name.toString();
    if (cover.isString()) pack.coverStickerId = cover.toString();
    return pack;
}

}  // namespace

bool StickerStore::isCloudItem(const CustomSticker &sticker) {
    if (sticker.id.startsWith("tlv_"_L1)) return false;
    if (isHostedMediaUrl(sticker.data)) return true;
    if (sticker.format == "emoji"_L1) return true;
    return sticker.format == "svg"_L1 && !sticker.data.isEmpty() && sticker.data.size() <= kMaxCloudSvgChars;
}

bool EmojiStore::isCloudItem(const CustomEmoji &emoji) {
    if (emoji.data.isEmpty()) return false;
    if (isHostedMediaUrl(emoji.data)) return true;
    if (emoji.format == "emoji"_L1) return true;
    return emoji.format == "svg"_L1 && emoji.data.size() <= StickerStore::kMaxCloudSvgChars;
}

std::optional<StickerStore::Cloud> StickerStore::decodeCloud(const QJsonValue &block) {
    if (!block.isObject()) return std::nullopt;
    const QJsonObject o = block.toObject();
    Cloud cloud;
    for (const QJsonValue &value : o.value("packs"_L1).toArray()) {
        auto pack = packOf(value);
        if (!pack || pack->id.isEmpty() || pack->id == kBuiltInPack) continue;
        cloud.packs.append(std::move(*pack));
    }
    for (const QJsonValue &value : o.value("items"_L1).toArray()) {
        if (!value.isObject()) continue;
        const QJsonObject item = value.toObject();
        if (!item.value("id"_L1).isString() || item.value("id"_L1).toString().isEmpty()) continue;
        CustomSticker sticker = CustomSticker::fromJson(item);
        if (sticker.id.startsWith("tlv_"_L1) || !isCloudItem(sticker)) continue;
        cloud.stickers.append(std::move(sticker));
    }
    return cloud;
}

QJsonObject StickerStore::encodeCloud(const QList<CustomSticker> &stickers, const QList<StickerPack> &packs) {
    QJsonArray packArray;
    for (const StickerPack &pack : packs)
        if (pack.id != kBuiltInPack) packArray.append(pack.toJson());
    QJsonArray items;
    for (const CustomSticker &sticker : stickers)
        if (isCloudItem(sticker)) items.append(sticker.toJson());
    return QJsonObject{{"v"_L1, 1}, {"packs"_L1, packArray}, {"items"_L1, items}};
}

void StickerStore::saveStickers(platform::PreferencesStore &prefs, const QList<CustomSticker> &stickers) {
    QJsonArray array;
    for (const CustomSticker &sticker : stickers) array.append(sticker.toJson());
    store(prefs, kStickersKey, array);
}

void StickerStore::savePacks(platform::PreferencesStore &prefs, const QList<StickerPack> &packs) {
    QJsonArray array;
    for (const StickerPack &pack : packs) array.append(pack.toJson());
    store(prefs, kPacksKey, array);
}

std::optional<QList<CustomSticker>> StickerStore::loadStickers(const platform::PreferencesStore &prefs) {
    return loadList<CustomSticker>(prefs, kStickersKey,
                                   [](const QJsonObject &o) { return std::optional(CustomSticker::fromJson(o)); });
}

std::optional<QList<StickerPack>> StickerStore::loadPacks(const platform::PreferencesStore &prefs) {
    return loadList<StickerPack>(prefs, kPacksKey, [](const QJsonObject &o) { return packOf(o); });
}

std::optional<QList<CustomEmoji>> EmojiStore::decodeCloud(const QJsonValue &block) {
    if (!block.isArray()) return std::nullopt;
    QList<CustomEmoji> emojis;
    for (const QJsonValue &value : block.toArray()) {
        if (!value.isObject()) continue;
        const QJsonObject o = value.toObject();
        if (!o.value("id"_L1).isString() || o.value("id"_L1).toString().isEmpty()) continue;
        CustomEmoji emoji = CustomEmoji::fromJson(o);
        if (isCloudItem(emoji)) emojis.append(std::move(emoji));
    }
    return emojis;
}

QJsonArray EmojiStore::encodeCloud(const QList<CustomEmoji> &emojis) {
    QJsonArray array;
    for (const CustomEmoji &emoji : emojis)
        if (isCloudItem(emoji)) array.append(emoji.toJson());
    return array;
}

void EmojiStore::save(platform::PreferencesStore &prefs, const QList<CustomEmoji> &emojis) {
    QJsonArray array;
    for (const CustomEmoji &emoji : emojis) array.append(emoji.toJson());
    store(prefs, kEmojiKey, array);
}

std::optional<QList<CustomEmoji>> EmojiStore::load(const platform::PreferencesStore &prefs) {
    return loadList<CustomEmoji>(prefs, kEmojiKey,
                                 [](const QJsonObject &o) { return std::optional(CustomEmoji::fromJson(o)); });
}
