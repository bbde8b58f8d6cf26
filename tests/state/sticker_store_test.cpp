// The sticker and emoji stores: which items may travel in the settings document, the cloud
// blocks (read whole or not at all), and the stored lists with their all-or-nothing and
// per-entry reading.

#include "models/json_type_error.h"
#include "platform/preferences/preferences_store.h"
#include "state/sticker_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sticker_store_test {

namespace {

using namespace Qt::StringLiterals;

// Exercises the static functions of StickerStore and EmojiStore without an AppState. The first
// tests pass hand-made stickers, packs and JSON through the cloud rule, the encoder and the
// decoder. The StoredListsTest cases write raw text into a preferences file in a temporary
// directory and read it back through the load functions. Two failure policies stand side by side:
// a wrongly typed element makes a cloud decode throw as a whole, while a stored list loses just
// the damaged entry. Several checks compare exact JSON text, so they also fix key names, defaults
// and which unset fields are written.
CustomSticker stickerOf(QString id, QString format, QString data) {
    return CustomSticker{.id = std::move(id), .format = std::move(format), .data = std::move(data)};
}

TEST(StickerStoreTest, CloudRulesForStickersAndEmoji) {
    // The pair sits on both sides of the SVG limit: 49152 characters still travel, 49153 do not.
    // Since x takes one UTF-16 unit and one UTF-8 byte, the rows do not settle which of the two is
    // counted.
    const QString svg49152(49152, u'x');
    const QString svg49153(49153, u'x');
    struct Case {
        const char *what;
        CustomSticker s;
        bool travels;
    } cases[] = {
        {"built-in, hosted", stickerOf(u"tlv_joy"_s, u"lottie"_s, u"/media/joy.json"_s), false},
        {"hosted raster", stickerOf(u"a"_s, u"image"_s, u"/media/a.png"_s), true},
        {"https lottie", stickerOf(u"a"_s, u"lottie"_s, u"https://h/a.json"_s), true},
        {"glyph with empty data", stickerOf(u"a"_s, u"emoji"_s, QString()), true},
        {"svg at the limit", stickerOf(u"a"_s, u"svg"_s, svg49152), true},
        {"svg over the limit", stickerOf(u"a"_s, u"svg"_s, svg49153), false},
        {"empty svg", stickerOf(u"a"_s, u"svg"_s, QString()), false},
        {"inline raster", stickerOf(u"a"_s, u"image"_s, u"iVBORw0KGgo="_s), false},
        {"inline lottie", stickerOf(u"a"_s, u"lottie"_s, u"{\"v\":\"5\"}"_s), false},
    };
    // The first row has hosted data and is still refused, so there the id decides, not the data.
    // Inline text is accepted for svg and emoji; image and lottie need a hosted address. The row
    // name is printed on failure because the compared values are mere booleans.
    for (const Case &c : cases) EXPECT_EQ(StickerStore::isCloudItem(c.s), c.travels) << c.what;

    // The emoji rule differs from the sticker rule in one row: a glyph with empty data travels as
    // a sticker but not as an emoji, so the two checks cannot simply be merged.
    struct EmojiCase {
        const char *what;
        CustomEmoji e;
        bool travels;
    } emojiCases[] = {
        {"glyph with empty data", CustomEmoji{.id = u"e"_s, .format = u"emoji"_s}, false},
        {"glyph", CustomEmoji{.id = u"e"_s, .format = u"emoji"_s, .data = u"🙂"_s}, true},
        {"hosted", CustomEmoji{.id = u"e"_s, .format = u"image"_s, .data = u"/media/e.png"_s}, true},
        {"svg at the limit", CustomEmoji{.id = u"e"_s, .format = u"svg"_s, .data = svg49152}, true},
        {"svg over the limit", CustomEmoji{.id = u"e"_s, .format = u"svg"_s, .data = svg49153}, false},
        {"inline raster", CustomEmoji{.id = u"e"_s, .format = u"image"_s, .data = u"iVBORw0KGgo="_s}, false},
    };
    for (const EmojiCase &c : emojiCases) EXPECT_EQ(EmojiStore::isCloudItem(c.e), c.travels) << c.what;
}

TEST(StickerStoreTest, CloudBlocksLeaveOutBuiltInsAndLocalOnlyItems) {
    // The first pack is dropped because of its id; its name plays no part. One pack and one
    // sticker are expected to survive the encoding.
    const QList<StickerPack> packs = {{.id = u"tolvar"_s, .name = u"Hadrel Chat"_s}, {.id = u"p"_s, .name = u"P"_s}};
    const QList<CustomSticker> stickers = {stickerOf(u"tlv_joy"_s, u"lottie"_s, u"/media/joy.json"_s),
                                           stickerOf(u"raw"_s, u"image"_s, u"iVBORw0KGgo="_s),
                                           stickerOf(u"up"_s, u"image"_s, u"/media/up.png"_s)};
    const QJsonObject block = StickerStore::encodeCloud(stickers, packs);
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared as a
    // string. An empty pack is still written for a sticker, while a pack without a cover gets no
    // cover key at all.
    EXPECT_EQ(QJsonDocument(block).toJson(QJsonDocument::Compact),
              R"({"items":[{"data":"/media/up.png","format":"image","id":"up","pack":""}],)"
              R"("packs":[{"id":"p","name":"P"}],"v":1})");

    // The decoder filters again what it receives instead of relying on the encoder. The built-in
    // pack, the pack with an empty id and the number 3 are skipped without an error, and so are
    // the built-in sticker, the inline raster and the sticker with an empty id. Only g is left.
    const auto decoded = StickerStore::decodeCloud(QJsonDocument::fromJson(R"({"v":1,
        "packs":[{"id":"tolvar","name":"x"},{"id":"","name":"y"},3],
        "items":[{"id":"tlv_a","format":"emoji","data":"🙂"},{"id":"raw","format":"image","data":"AAAA"},
                 {"id":"g","format":"emoji","data":"🙂"},{"id":""}]})")
                                                       .object());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->packs.isEmpty());
    ASSERT_EQ(decoded->stickers.size(), 1);
    EXPECT_EQ(decoded->stickers[0].id, u"g"_s);
    // A value of the wrong outer type gives nothing, which a caller can tell apart from a block
    // that was read and is empty.
    EXPECT_FALSE(StickerStore::decodeCloud(QJsonArray{}));
    // An object without packs and items is a valid block with two empty lists, and the version
    // number 7 does not cause a refusal.
    const auto onlyV = StickerStore::decodeCloud(QJsonObject{{"v"_L1, 7}});
    ASSERT_TRUE(onlyV);
    EXPECT_TRUE(onlyV->stickers.isEmpty() && onlyV->packs.isEmpty());

    // The emoji block is a bare array, so here an object is the wrong outer type, the reverse of
    // the sticker block.
    EXPECT_FALSE(EmojiStore::decodeCloud(QJsonObject{}));
    const auto emojis = EmojiStore::decodeCloud(
        QJsonDocument::fromJson(
            R"([{"id":"g","format":"emoji","data":"🙂"},{"id":"r","format":"image","data":"AAAA"}])")
            .array());
    ASSERT_TRUE(emojis);
    ASSERT_EQ(emojis->size(), 1);
    EXPECT_EQ(emojis->first().id, u"g"_s);
}

TEST(StickerStoreTest, EmojiBlockCarriesOnlyCloudItems) {
    // Two of the four stay behind for different reasons: raw is an inline picture and blank is a
    // glyph without data. The other two keep their order, and the name key is written for the one
    // that has a name.
    const QList<CustomEmoji> emojis = {
        CustomEmoji{.id = u"g"_s, .format = u"emoji"_s, .data = u"🙂"_s},
        CustomEmoji{.id = u"raw"_s, .format = u"image"_s, .data = u"iVBORw0KGgo="_s},
        CustomEmoji{.id = u"blank"_s, .format = u"emoji"_s},
        CustomEmoji{.id = u"up"_s, .format = u"image"_s, .data = u"/media/up.png"_s, .name = u"up"_s},
    };
    EXPECT_EQ(
        QJsonDocument(EmojiStore::encodeCloud(emojis)).toJson(QJsonDocument::Compact),
        R"([{"data":"🙂","format":"emoji","id":"g"},{"data":"/media/up.png","format":"image","id":"up","name":"up"}])");
}

// One malformed element among good ones: the block is not half read, since the rest applied and
// written back later would drop that element from the account's settings.
TEST(StickerStoreTest, AMalformedElementFailsTheWholeDecode) {
    // The good elements leave out optional fields on purpose: p2 has no name and c1 has no format.
    // A missing optional field is therefore no error, unlike one of the wrong type.
    const QString goodPacks = uR"({"id":"p1","name":"One"},{"id":"p2"})"_s;
    const QString goodItems = uR"({"id":"c1","data":"https://h/c1.webp"},{"id":"c2","format":"emoji","data":"🙂"})"_s;
    // The two-argument form of arg fills both places in one pass, so a percent sign inside the
    // packs text could not be taken for a second placeholder.
    const auto block = [](const QString &packs, const QString &items) {
        return QJsonDocument::fromJson(uR"({"v":1,"packs":[%1],"items":[%2]})"_s.arg(packs, items).toUtf8()).object();
    };
    // This base case must decode before the table means anything: it shows that the exceptions
    // below come from the added element and not from the shared text around it.
    const auto good = StickerStore::decodeCloud(block(goodPacks, goodItems));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->packs.size(), 2);
    EXPECT_EQ(good->stickers.size(), 2);

    struct Case {
        const char *what;
        QString packs, items;
    } cases[] = {
        {"a pack with a number id", goodPacks + uR"(,{"id":7,"name":"Seven"})"_s, goodItems},
        {"a pack without an id", uR"({"name":"Nameless"},)"_s + goodPacks, goodItems},
        {"a pack with a number name", goodPacks + uR"(,{"id":"p3","name":3})"_s, goodItems},
        {"a pack with an object cover", goodPacks + uR"(,{"id":"p3","coverStickerId":{}})"_s, goodItems},
        {"a sticker without an id", goodPacks, goodItems + uR"(,{"data":"https://h/x.webp"})"_s},
        {"a sticker with a number data", goodPacks, goodItems + uR"(,{"id":"c3","data":7})"_s},
        {"a sticker whose mates are no list", goodPacks, goodItems + uR"(,{"id":"c3","format":"emoji","mates":3})"_s},
    };
    for (const Case &c : cases)
        EXPECT_THROW(StickerStore::decodeCloud(block(c.packs, c.items)), JsonTypeError) << c.what;

    const auto emojis = [](const char *json) { return QJsonDocument::fromJson(json).array(); };
    // An empty id and a bare number are skipped, so one emoji is left. A missing id or a name of
    // the wrong type, as in the next two checks, throws instead.
    EXPECT_EQ(EmojiStore::decodeCloud(emojis(R"([{"id":"g","format":"emoji","data":"🙂"},{"id":""},7])"))->size(), 1);
    EXPECT_THROW(EmojiStore::decodeCloud(emojis(R"([{"id":"g","format":"emoji","data":"🙂"},{"format":"emoji"}])")),
                 JsonTypeError);
    EXPECT_THROW(EmojiStore::decodeCloud(emojis(R"([{"id":"g","format":"emoji","data":"🙂"},{"id":"h","name":5}])")),
                 JsonTypeError);
}

class StoredListsTest : public ::testing::Test {
protected:
    // The directory must be declared before the store, whose initialiser asks it for a path.
    // Members are destroyed in reverse order, so the directory also outlives the store.
    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
};

TEST_F(StoredListsTest, LoadsGiveNothingOnlyForAbsentOrUnreadableValues) {
    struct Case {
        const char *what;
        // An empty optional means that the key is removed, which is a different case from a key
        // that holds empty text.
        std::optional<QString> stored;
        std::optional<QStringList> ids;  // none: the load gives nothing
    } cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"empty text", u""_s, std::nullopt},
        {"not JSON", u"{oops"_s, std::nullopt},
        {"an object", u"{}"_s, std::nullopt},
        {"empty list", u"[]"_s, QStringList()},
        {"a number and one object", uR"([3,{"id":"a"}])"_s, QStringList{u"a"_s}},
        {"only object has a number id", uR"([{"id":5}])"_s, std::nullopt},
        // One damaged entry must not cost the others: the next save would write the short list.
        {"mixed readable and unreadable", uR"([{"id":"a"},{"id":"b","data":7},{"id":"c"}])"_s,
         QStringList{u"a"_s, u"c"_s}},
    };
    for (const Case &c : cases) {
        for (const char *key : {"tolvar_stickers_v1", "tolvar_sticker_packs_v1", "tolvar_custom_emoji_v1"}) {
            // The rows share one store, so each must overwrite or remove what the row before left.
            // Giving all three keys the same text lets one table check three loaders.
            if (c.stored) prefs.setString(QLatin1String(key), *c.stored);
            else prefs.remove(QLatin1String(key));
        }
        // The outer optional is filled before the loop, so a loaded but empty list stays distinct
        // from a load that gave nothing. The lambda is generic because stickers, packs and emoji
        // share just the id here.
        const auto ids = [](const auto &list) {
            std::optional<QStringList> out;
            if (list) {
                out.emplace();
                for (const auto &item : *list) out->append(item.id);
            }
            return out;
        };
        EXPECT_EQ(ids(StickerStore::loadStickers(prefs)), c.ids) << c.what;
        EXPECT_EQ(ids(EmojiStore::load(prefs)), c.ids) << c.what;
        // A pack reader would accept entry b and return a, b and c, so this row's expectation does
        // not fit packs.
        if (QString(QLatin1String(c.what)) != u"mixed readable and unreadable"_s) {  // packs have no "data"
            EXPECT_EQ(ids(StickerStore::loadPacks(prefs)), c.ids) << c.what;
        }
    }
}

TEST_F(StoredListsTest, RecordsRoundTripWithTheirDefaults) {
    // With just an id stored, the missing format is filled in per type: svg for a sticker, image
    // for an emoji.
    prefs.setString(u"tolvar_stickers_v1"_s, uR"([{"id":"s"}])"_s);
    prefs.setString(u"tolvar_custom_emoji_v1"_s, uR"([{"id":"e"}])"_s);
    EXPECT_EQ(StickerStore::loadStickers(prefs)->first().format, u"svg"_s);
    EXPECT_EQ(EmojiStore::load(prefs)->first().format, u"image"_s);

    StickerStore::savePacks(prefs, {{.id = u"p"_s, .name = u"P"_s}});
    StickerStore::saveStickers(prefs, {stickerOf(u"s"_s, u"svg"_s, u"<svg/>"_s)});
    EXPECT_EQ(*prefs.getString(u"tolvar_sticker_packs_v1"_s), uR"([{"id":"p","name":"P"}])"_s);
    EXPECT_EQ(*prefs.getString(u"tolvar_stickers_v1"_s), uR"([{"data":"<svg/>","format":"svg","id":"s","pack":""}])"_s);
    EXPECT_FALSE(StickerStore::loadPacks(prefs)->first().coverStickerId);
    EmojiStore::save(prefs, {CustomEmoji{.id = u"e"_s, .data = u"AAAA"_s}});
    // The inner parentheses are needed: without them the macro would split the braced initialiser
    // at its comma.
    EXPECT_EQ(EmojiStore::load(prefs)->first(), (CustomEmoji{.id = u"e"_s, .data = u"AAAA"_s}));
}

}  // namespace

}  // namespace sticker_store_test
