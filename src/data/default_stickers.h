#pragma once
// The client's own sticker pack: 36 animated Lottie stickers shipped as assets. DefaultStickers
// loads them once per process as plain sticker records that the state layer turns into its
// model records (the kit does not link the model); it also answers which emoji a built-in
// sticker stands for without loading anything. UI thread only.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

/// A loaded built-in sticker: the fields of a custom sticker record (id, format "lottie", data =
/// the Lottie JSON text, pack "tolvar", the table emoji, no pack name, no mates).
struct BuiltinSticker {
    QString id;
    QString format;
    QString data;
    QString pack;
    QString emoji;
    QString packName;

    bool operator==(const BuiltinSticker &) const = default;
};

/// The built-in pack record: id "tolvar", name "Hadrel Chat", no cover.
struct BuiltinStickerPack {
    QString id;
    QString name;
    std::optional<QString> coverStickerId;

    bool operator==(const BuiltinStickerPack &) const = default;
};

class DefaultStickers {
public:
    static constexpr auto kPackId = "tolvar";
    static constexpr auto kPackName = "Hadrel Chat";

    struct Row {
        const char *id;
        const char *asset;
        const char *emoji;  // UTF-8
    };
    /// The fixed table, in the order of the loaded list.
    static const QList<Row> &table();

    /// The built-in stickers in table order. The first call reads the assets (a row whose asset
    /// cannot be read is skipped and not retried); later calls return the loaded ones. Completes
    /// without suspending.
    static QCoro::Task<QList<BuiltinSticker>> ensureLoaded();
    /// The loaded sticker `id`, or nothing (also before the first load has finished).
    static std::optional<BuiltinSticker> byId(const QString &id);
    /// The table emoji of a built-in id; empty for any other id. Needs no loading.
    static QString emojiFor(const QString &id);

    /// For tests: forgets what was loaded.
    static void resetForTests();
    /// How many asset reads the loads have made (for tests).
    static int assetReads();
};

/// A new list holding only the built-in pack: the state's initial pack list.
QList<BuiltinStickerPack> seedStickerPacks();
