/*
 * Keeps custom stickers, sticker packs and custom emoji in two forms: complete lists as JSON
 * arrays in the preferences, and filtered blocks for the account's settings. Both directions of
 * the cloud form go through isCloudItem, so an item that fails it is neither sent nor accepted,
 * while the local save still stores it. Local loading skips single unreadable objects; cloud
 * decoding lets the exception out, so its caller must be ready for one. In either form nullopt
 * means that nothing usable was found, whereas an empty list is a valid value.
 */
#include "state/sticker_store.h"

#include "models/json_read.h"
#include "platform/preferences/preferences_store.h"
#include "services/signed_media_url.h"
#include "util/log.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kStickersKey = "tolvar_stickers_v1";
constexpr auto kPacksKey = "tolvar_sticker_packs_v1";
constexpr auto kEmojiKey = "tolvar_custom_emoji_v1";
// This pack stays out of the cloud block in both directions, while savePacks stores it like any
// other in the list.
const QString kBuiltInPack = QStringLiteral("tolvar");

QString compact(const QJsonArray &array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A refused write is only logged; the caller gets no sign of it.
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

// Reads each object of the stored list with `read` (which throws JsonTypeError for an unreadable
// one). Non-objects are skipped; so is an unreadable object, unless no object at all could be
// read, when the value counts as unreadable as a whole.
template <typename T, typename Read>
std::optional<QList<T>> loadList(const platform::PreferencesStore &prefs, const char *key, Read read) {
    const auto array = stored(prefs, key);
    if (!array) return std::nullopt;
    QList<T> records;
    int unreadable = 0;
    for (const QJsonValue &value : *array) {
        if (!value.isObject()) continue;
        try {
            records.append(read(value.toObject()));
        } catch (const JsonTypeError &) {
            // Only JsonTypeError counts as an unreadable entry; any other exception leaves the
            // load.
            ++unreadable;
        }
    }
    // With three objects, one of them unreadable, the other two are returned. With two objects,
    // both unreadable, the result is nullopt. An array that is empty or holds no objects leaves
    // the count at 0 and gives an empty list.
    if (unreadable > 0) {
        qCWarning(lcState) << "[StickerStore] skipped" << unreadable << "unreadable entries of" << key;
        if (records.isEmpty()) return std::nullopt;
    }
    return records;
}

// A pack object: a text "id"; "name" a text (missing or null: empty); "coverStickerId" a text
// or absent. Throws JsonTypeError for any other shape.
StickerPack packFrom(const QJsonObject &o) {
    json::Reader r(o);
    StickerPack pack;
    pack.coverStickerId = r.optText("coverStickerId"_L1);
    pack.id = r.requiredText("id"_L1);
    pack.name = r.text("name"_L1);
    return pack;
}

}  // namespace

// The order of the tests matters: a "tlv_" id is refused whatever its data, and a hosted address
// is accepted whatever its format. Only inline SVG has a length limit, counted in UTF-16 units as
// QString::size() does, not in bytes.
bool StickerStore::isCloudItem(const CustomSticker &sticker) {
    if (sticker.id.startsWith("tlv_"_L1)) return false;
    if (isHostedMediaUrl(sticker.data)) return true;
    if (sticker.format == "emoji"_L1) return true;
    return sticker.format == "svg"_L1 && !sticker.data.isEmpty() && sticker.data.size() <= kMaxCloudSvgChars;
}

// Unlike the sticker test, this one looks at no id prefix and refuses empty data first, for the
// "emoji" format too. The SVG limit is the stickers' own, so changing it affects both.
bool EmojiStore::isCloudItem(const CustomEmoji &emoji) {
    if (emoji.data.isEmpty()) return false;
    if (isHostedMediaUrl(emoji.data)) return true;
    if (emoji.format == "emoji"_L1) return true;
    return emoji.format == "svg"_L1 && emoji.data.size() <= StickerStore::kMaxCloudSvgChars;
}

// Only a value that is no object gives nullopt. An object without "packs" or "items" decodes to
// empty lists, because toArray() of a missing value is an empty array.
std::optional<StickerStore::Cloud> StickerStore::decodeCloud(const QJsonValue &block) {
    if (!block.isObject()) return std::nullopt;
    const QJsonObject o = block.toObject();
    Cloud cloud;
    // A malformed element throws: a half-read block, applied and written back later, would drop
    // that element from the account's settings.
    for (const QJsonValue &value : o.value("packs"_L1).toArray()) {
        if (!value.isObject()) continue;
        StickerPack pack = packFrom(value.toObject());
        if (pack.id.isEmpty() || pack.id == kBuiltInPack) continue;
        cloud.packs.append(std::move(pack));
    }
    for (const QJsonValue &value : o.value("items"_L1).toArray()) {
        if (!value.isObject()) continue;
        CustomSticker sticker = CustomSticker::fromJson(value.toObject());
        if (sticker.id.isEmpty() || sticker.id.startsWith("tlv_"_L1) || !isCloudItem(sticker)) continue;
        cloud.stickers.append(std::move(sticker));
    }
    return cloud;
}

// Keeps the order of both lists. decodeCloud does not read "v", so a new number there would not
// change how this code decodes the block.
QJsonObject StickerStore::encodeCloud(const QList<CustomSticker> &stickers, const QList<StickerPack> &packs) {
    QJsonArray packArray;
    for (const StickerPack &pack : packs)
        if (pack.id != kBuiltInPack) packArray.append(pack.toJson());
    QJsonArray items;
    for (const CustomSticker &sticker : stickers)
        if (isCloudItem(sticker)) items.append(sticker.toJson());
    return QJsonObject{{"v"_L1, 1}, {"packs"_L1, packArray}, {"items"_L1, items}};
}

// Stores the full list without the cloud filter, so items that stay on this device come back
// through loadStickers.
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
    return loadList<CustomSticker>(prefs, kStickersKey, &CustomSticker::fromJson);
}

std::optional<QList<StickerPack>> StickerStore::loadPacks(const platform::PreferencesStore &prefs) {
    return loadList<StickerPack>(prefs, kPacksKey, &packFrom);
}

// The emoji block is a bare array, with no version or packs around it. An empty array gives an
// empty list, anything but an array gives nullopt, and an exception from fromJson abandons the
// whole block.
std::optional<QList<CustomEmoji>> EmojiStore::decodeCloud(const QJsonValue &block) {
    if (!block.isArray()) return std::nullopt;
    QList<CustomEmoji> emojis;
    for (const QJsonValue &value : block.toArray()) {
        if (!value.isObject()) continue;
        CustomEmoji emoji = CustomEmoji::fromJson(value.toObject());
        if (!emoji.id.isEmpty() && isCloudItem(emoji)) emojis.append(std::move(emoji));
    }
    return emojis;
}

// Applies the same isCloudItem test as decodeCloud, so an item written here is read back as long
// as its id is not empty.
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
    return loadList<CustomEmoji>(prefs, kEmojiKey, &CustomEmoji::fromJson);
}
