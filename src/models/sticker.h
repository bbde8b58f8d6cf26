#pragma once
// Custom stickers, custom emoji and sticker packs: the records of the sticker and emoji stores,
// and the "cst:" text form in which a custom sticker travels in a message's sticker field.

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct CustomSticker {
    QString id{};
    QString format = QStringLiteral("svg");  // "svg", "lottie" or "image" (Base64 raster)
    QString data{};                          // source text, Base64, or a hosted media address
    QString pack{};                          // pack id; empty = none
    QString emoji{};                         // the emoji it stands for; empty = none
    QString packName{};                      // pack name sent along with a shared sticker
    QList<CustomSticker> mates{};            // the other stickers of a shared pack

    /// Fields a copy may replace; a field left out keeps its value.
    struct Patch {
        std::optional<QString> data{};
        std::optional<QString> pack{};
    };
    CustomSticker copyWith(const Patch &p) const;

    /// True when `data` is a hosted address rather than inline content.
    bool dataIsUrl() const;

    /// True when the text begins with "cst:".
    static bool isWire(const std::optional<QString> &text);
    /// The sticker of a "cst:" text. Never throws: a text that is not in that form, too large,
    /// too deeply nested, not a JSON object or not a readable sticker gives nothing.
    static std::optional<CustomSticker> fromWire(const std::optional<QString> &text);
    /// The "cst:" text form: the prefix followed by the compact JSON object.
    QString toWire() const;

    QJsonObject toJson() const;
    /// Throws JsonTypeError when "id" is missing or a member has the wrong kind; elements of
    /// "mates" that are not objects are skipped.
    static CustomSticker fromJson(const QJsonObject &o);

    bool operator==(const CustomSticker &) const = default;
};

struct CustomEmoji {
    QString id{};
    QString format = QStringLiteral("image");  // "image" or "lottie"
    QString data{};                            // Base64 image, Lottie text or hosted address
    QString name{};                            // empty = none

    /// The emoji as a sticker of no pack.
    CustomSticker asSticker() const;

    QJsonObject toJson() const;
    /// Throws JsonTypeError when "id" is missing or a member has the wrong kind.
    static CustomEmoji fromJson(const QJsonObject &o);

    bool operator==(const CustomEmoji &) const = default;
};

/// A sticker pack of the sticker store, which reads packs back itself.
struct StickerPack {
    QString id{};
    QString name{};
    std::optional<QString> coverStickerId{};

    QJsonObject toJson() const;

    bool operator==(const StickerPack &) const = default;
};

/// The "cst:" text a message carries for `sticker`, as compact JSON with its keys in a fixed
/// order: "id", "format", "data", "pack", "emoji" (when set), "packName" (when the sticker
/// records one), "mates" (when any: id, format, data, the sticker's pack and emoji when set),
/// then "packName" when the sticker records none. A non-empty `currentPackName` replaces the
/// recorded name (in its place) or supplies one. The sticker's own mates are not written.
QString stickerWireText(const CustomSticker &sticker, const QList<CustomSticker> &mates,
                        const QString &currentPackName);
