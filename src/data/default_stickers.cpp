/*
 * Serves the built-in stickers from a fixed table and a process-wide cache. ensureLoaded fills the
 * cache from the assets on its first run and afterwards copies the list out of it; byId sees only
 * what that run stored, while emojiFor reads the table and works at any time. The cache has no
 * lock, so calls must stay on one thread.
 */
#include "data/default_stickers.h"

#include "util/assets.h"

#include <QHash>

namespace {

// QHash has no stable order, so the list of ids carries the table order. Each id in order has an
// entry in byId, and both must change together.
struct State {
    QList<QString> order;  // insertion order of `byId`
    QHash<QString, BuiltinSticker> byId;
    bool loaded = false;
    int reads = 0;
};

State &state() {
    static State s;
    return s;
}

}  // namespace

// Row order is the order of the loaded list. The emoji strings are UTF-8 and need fromUtf8, while
// ids and paths are plain ASCII and go through fromLatin1.
const QList<DefaultStickers::Row> &DefaultStickers::table() {
    static const QList<Row> rows = {
        {"tlv_astonished", "assets/stickers/astonished.json", "😲"},
        {"tlv_clap", "assets/stickers/clap.json", "👏"},
        {"tlv_cowboy", "assets/stickers/cowboy.json", "🤠"},
        {"tlv_kiss", "assets/stickers/kiss.json", "😘"},
        {"tlv_holding_tears", "assets/stickers/holding_tears.json", "🥹"},
        {"tlv_in_clouds", "assets/stickers/in_clouds.json", "\xF0\x9F\x98\xB6\xE2\x80\x8D\xF0\x9F\x8C\xAB\xEF\xB8\x8F"},
        {"tlv_mask", "assets/stickers/mask.json", "😷"},
        {"tlv_eye_roll", "assets/stickers/eye_roll.json", "🙄"},
        {"tlv_joy", "assets/stickers/joy.json", "😂"},
        {"tlv_tongue", "assets/stickers/tongue.json", "😛"},
        {"tlv_no_mouth", "assets/stickers/no_mouth.json", "😶"},
        {"tlv_frown", "assets/stickers/frown.json", "😦"},
        {"tlv_grin", "assets/stickers/grin.json", "😁"},
        {"tlv_lying", "assets/stickers/lying.json", "🤥"},
        {"tlv_money", "assets/stickers/money.json", "🤑"},
        {"tlv_muscle", "assets/stickers/muscle.json", "💪"},
        {"tlv_neutral", "assets/stickers/neutral.json", "😐"},
        {"tlv_peeking", "assets/stickers/peeking.json", "🫣"},
        {"tlv_salute", "assets/stickers/salute.json", "🫡"},
        {"tlv_shocked", "assets/stickers/shocked.json", "😱"},
        {"tlv_shush", "assets/stickers/shush.json", "🤫"},
        {"tlv_sleepy", "assets/stickers/sleepy.json", "😪"},
        {"tlv_slight_smile", "assets/stickers/slight_smile.json", "🙂"},
        {"tlv_hearts", "assets/stickers/hearts.json", "🥰"},
        {"tlv_smirk", "assets/stickers/smirk.json", "😏"},
        {"tlv_squint_tongue", "assets/stickers/squint_tongue.json", "😝"},
        {"tlv_star_struck", "assets/stickers/star_struck.json", "🤩"},
        {"tlv_sweat_smile", "assets/stickers/sweat_smile.json", "😅"},
        {"tlv_thinking", "assets/stickers/thinking.json", "🤔"},
        {"tlv_thumbs_down", "assets/stickers/thumbs_down.json", "👎"},
        {"tlv_thumbs_up", "assets/stickers/thumbs_up.json", "👍"},
        {"tlv_upside_down", "assets/stickers/upside_down.json", "🙃"},
        {"tlv_wink", "assets/stickers/wink.json", "😉"},
        {"tlv_wink_tongue", "assets/stickers/wink_tongue.json", "😜"},
        {"tlv_zany", "assets/stickers/zany.json", "🤪"},
        {"tlv_zipper", "assets/stickers/zipper.json", "🤐"},
    };
    return rows;
}

QCoro::Task<QList<BuiltinSticker>> DefaultStickers::ensureLoaded() {
    State &s = state();
    if (!s.loaded) {
        for (const Row &row : table()) {
            // Counts attempts, not successes: a missing asset still adds one, so a full first load
            // of 36 rows gives 36.
            ++s.reads;
            const auto text = Assets::text(QString::fromLatin1(row.asset));
            if (!text) continue;  // skipped silently; the other rows go on
            const QString id = QString::fromLatin1(row.id);
            // If an id occurred twice, it would keep its first position while the later row
            // replaced its data.
            if (!s.byId.contains(id)) s.order.append(id);
            s.byId.insert(id, BuiltinSticker{id, QStringLiteral("lottie"), *text, QString::fromLatin1(kPackId),
                                             QString::fromUtf8(row.emoji), QString()});
        }
        // Set even when rows were skipped, so a missing asset is not tried again. Nothing in the
        // loop suspends, so no other code on this thread sees a half-filled cache.
        s.loaded = true;
    }
    QList<BuiltinSticker> list;
    list.reserve(s.order.size());
    // Builds a new list on each call, so a caller may change its copy without touching the cache.
    for (const QString &id : s.order) list.append(s.byId.value(id));
    co_return list;
}

std::optional<BuiltinSticker> DefaultStickers::byId(const QString &id) {
    const auto it = state().byId.constFind(id);
    // An unknown id, a skipped row and a cache not yet loaded all look the same here: nothing is
    // returned.
    if (it == state().byId.constEnd()) return std::nullopt;
    return it.value();
}

QString DefaultStickers::emojiFor(const QString &id) {
    // Scans the table rather than the cache, so a sticker whose asset could not be read still has
    // its emoji.
    for (const Row &row : table()) {
        if (id == QLatin1String(row.id)) return QString::fromUtf8(row.emoji);
    }
    return {};
}

// Replaces the whole state, so the read count returns to 0 and the next ensureLoaded reads the
// assets again.
void DefaultStickers::resetForTests() { state() = State{}; }

int DefaultStickers::assetReads() { return state().reads; }

QList<BuiltinStickerPack> seedStickerPacks() {
    // The id is the one ensureLoaded writes into each sticker's pack field, which ties the
    // stickers to this pack.
    return {BuiltinStickerPack{QString::fromLatin1(DefaultStickers::kPackId),
                               QString::fromLatin1(DefaultStickers::kPackName), std::nullopt}};
}
