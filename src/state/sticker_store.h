#pragma once
// The sticker and custom-emoji stores as the settings document needs them: the cloud blocks that
// travel in the account's settings, and the device copies in the preferences store. The sticker
// panels and managers build on the same forms.

#include "models/sticker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace platform {
class PreferencesStore;
}

class StickerStore {
public:
    /// Whether a sticker may travel in the settings document: never a built-in one ("tlv_");
    /// always one whose data is hosted; a glyph sticker; an SVG text of 1..49152 characters.
    /// Inline rasters and Lottie texts stay local until they are hosted.
    static bool isCloudItem(const CustomSticker &sticker);
    static constexpr qsizetype kMaxCloudSvgChars = 49152;

    struct Cloud {
        QList<CustomSticker> stickers;
        QList<StickerPack> packs;
    };
    /// The stickers and packs of a "stickers" block; none unless the block is an object. Elements
    /// that are not objects are skipped, and so are packs with an empty id or the built-in
    /// "tolvar", and stickers with an empty id, built in ("tlv_") or not cloud items. Throws
    /// JsonTypeError for a pack or sticker object without a text "id" or with a member of the
    /// wrong type: the block is then read as a whole or not at all.
    static std::optional<Cloud> decodeCloud(const QJsonValue &block);
    /// {"v": 1, "packs": [...] without "tolvar", "items": [every cloud sticker]}.
    static QJsonObject encodeCloud(const QList<CustomSticker> &stickers, const QList<StickerPack> &packs);

    /// The device copies under "tolvar_stickers_v1" and "tolvar_sticker_packs_v1", written whole;
    /// a failed write is only logged.
    static void saveStickers(platform::PreferencesStore &prefs, const QList<CustomSticker> &stickers);
    static void savePacks(platform::PreferencesStore &prefs, const QList<StickerPack> &packs);
    /// What those hold: nothing for a missing or empty value, text that is not a JSON list, or a
    /// list whose every object is unreadable; a present (possibly empty) list otherwise. Elements
    /// that are not objects, and unreadable objects among readable ones, are skipped and logged,
    /// so one damaged entry never costs the others.
    static std::optional<QList<CustomSticker>> loadStickers(const platform::PreferencesStore &prefs);
    static std::optional<QList<StickerPack>> loadPacks(const platform::PreferencesStore &prefs);
};

class EmojiStore {
public:
    /// Whether a custom emoji may travel: data not empty, and hosted, a glyph ("emoji"), or an
    /// SVG text of at most 49152 characters.
    static bool isCloudItem(const CustomEmoji &emoji);

    /// The emoji of an "emojis" block; none unless the block is an array. Elements that are not
    /// objects, emoji with an empty id and those that are not cloud items are skipped; throws
    /// JsonTypeError for an object without a text "id" or with a member of the wrong type.
    static std::optional<QList<CustomEmoji>> decodeCloud(const QJsonValue &block);
    /// The JSON of every emoji that is a cloud item, in list order.
    static QJsonArray encodeCloud(const QList<CustomEmoji> &emojis);
    /// The device copy under "tolvar_custom_emoji_v1"; a failed write is only logged.
    static void save(platform::PreferencesStore &prefs, const QList<CustomEmoji> &emojis);
    /// What it holds, read like the sticker lists.
    static std::optional<QList<CustomEmoji>> load(const platform::PreferencesStore &prefs);
};
