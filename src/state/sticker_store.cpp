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

QJsonArray stored(const platform::PreferencesStore &prefs, const char *key) {
    const auto text = prefs.getString(QLatin1String(key));
    if (!text) return {};
    return QJsonDocument::fromJson(text->toUtf8()).array();
}

std::optional<StickerPack> packOf(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!o.value("id"_L1).isString()) return std::nullopt;
    StickerPack pack;
    pack.id = o.value("id"_L1).toString();
    pack.name = o.value("name"_L1).toString();
    if (o.value("coverStickerId"_L1).isString()) pack.coverStickerId = o.value("coverStickerId"_L1).toString();
    return pack;
}

}  // namespace

bool isCloudItem(const QString &data) { return isHostedMediaUrl(data); }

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
        if (sticker.id.startsWith("tlv_"_L1) || !isCloudItem(sticker.data)) continue;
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
        if (isCloudItem(sticker.data) && !sticker.id.startsWith("tlv_"_L1)) items.append(sticker.toJson());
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

QList<CustomSticker> StickerStore::loadStickers(const platform::PreferencesStore &prefs) {
    QList<CustomSticker> stickers;
    for (const QJsonValue &value : stored(prefs, kStickersKey)) {
        if (!value.isObject()) continue;
        try {
            stickers.append(CustomSticker::fromJson(value.toObject()));
        } catch (const JsonTypeError &) {
            qCWarning(lcState) << "[StickerStore] skipped an unreadable stored sticker";
        }
    }
    return stickers;
}

QList<StickerPack> StickerStore::loadPacks(const platform::PreferencesStore &prefs) {
    QList<StickerPack> packs;
    for (const QJsonValue &value : stored(prefs, kPacksKey))
        if (auto pack = packOf(value); pack && !pack->id.isEmpty()) packs.append(std::move(*pack));
    return packs;
}

std::optional<QList<CustomEmoji>> EmojiStore::decodeCloud(const QJsonValue &block) {
    if (!block.isArray()) return std::nullopt;
    QList<CustomEmoji> emojis;
    for (const QJsonValue &value : block.toArray()) {
        if (!value.isObject()) continue;
        const QJsonObject o = value.toObject();
        if (!o.value("id"_L1).isString() || o.value("id"_L1).toString().isEmpty()) continue;
        emojis.append(CustomEmoji::fromJson(o));
    }
    return emojis;
}

QJsonArray EmojiStore::encodeCloud(const QList<CustomEmoji> &emojis) {
    QJsonArray array;
    for (const CustomEmoji &emoji : emojis)
        if (isCloudItem(emoji.data)) array.append(emoji.toJson());
    return array;
}

void EmojiStore::saveEmojis(platform::PreferencesStore &prefs, const QList<CustomEmoji> &emojis) {
    QJsonArray array;
    for (const CustomEmoji &emoji : emojis) array.append(emoji.toJson());
    store(prefs, kEmojiKey, array);
}
