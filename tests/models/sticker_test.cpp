// Custom stickers, custom emoji and packs: their JSON objects and the "cst:" form that arrives
// from other users.

#include "models/sticker.h"

#include "model_test_util.h"

namespace sticker_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::keysOf;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

// Builds a fresh value on each call, with one mate nested inside. The mate has no packName and no
// mates of its own, so the round trips also cover absent optional members one level down.
CustomSticker sharedSticker() {
    return CustomSticker{
        .id = u"st_1"_s,
        .format = u"lottie"_s,
        .data = u"https://h/s1.json"_s,
        .pack = u"p1"_s,
        .emoji = u"😺"_s,
        .packName = u"Коты"_s,
        .mates = {CustomSticker{
            .id = u"st_2"_s, .format = u"image"_s, .data = u"/media/s2.png"_s, .pack = u"p1"_s, .emoji = u"😸"_s}}};
}

TEST(StickerJson, RoundTripAndDefaults) {
    EXPECT_EQ(throughText(sharedSticker()), sharedSticker());
    // With just an id set, "data", "format" and "pack" are still written, while the emoji, pack
    // name and mates are left out of the object.
    const CustomSticker bare{.id = u"st_9"_s};
    EXPECT_EQ(throughText(bare), bare);
    EXPECT_EQ(keysOf(bare.toJson()), (QStringList{u"data"_s, u"format"_s, u"id"_s, u"pack"_s}));

    // The fallback format differs by type: a sticker without one reads as "svg", a custom emoji as
    // "image". Sharing one default between the two readers would break one of these lines.
    EXPECT_EQ(CustomSticker::fromJson(parseObject(R"({"id": "x"})")).format, u"svg"_s);
    EXPECT_EQ(CustomEmoji::fromJson(parseObject(R"({"id": "x"})")).format, u"image"_s);
    // The id has no default, so its absence is an error, whereas a missing format is filled in. A
    // member that is present with the wrong kind, such as a number for "data", is an error too.
    EXPECT_THROW(CustomSticker::fromJson(parseObject(R"({})")), JsonTypeError);
    EXPECT_THROW(CustomEmoji::fromJson(parseObject(R"({"format": "image"})")), JsonTypeError);
    EXPECT_THROW(CustomSticker::fromJson(parseObject(R"({"id": "x", "data": 5})")), JsonTypeError);
    // A malformed mate object still fails the sticker; only non-objects are skipped.
    EXPECT_THROW(CustomSticker::fromJson(parseObject(R"({"id": "x", "mates": [{"format": "svg"}]})")), JsonTypeError);

    const CustomEmoji emoji{.id = u"ce_1"_s, .format = u"lottie"_s, .data = u"{}"_s, .name = u"party"_s};
    EXPECT_EQ(throughText(emoji), emoji);
    // The conversion carries over the id, format and data. The emoji's name is dropped, and the
    // sticker fields without a source keep their defaults.
    EXPECT_EQ(emoji.asSticker(), (CustomSticker{.id = u"ce_1"_s, .format = u"lottie"_s, .data = u"{}"_s}));

    // The cover id is written when it is set and omitted otherwise, which is why the first pack
    // yields just two keys.
    EXPECT_EQ(keysOf(StickerPack{.id = u"p"_s, .name = u"n"_s}.toJson()), (QStringList{u"id"_s, u"name"_s}));
    EXPECT_EQ(StickerPack({.id = u"p"_s, .coverStickerId = u"st_1"_s}).toJson().value("coverStickerId"_L1).toString(),
              u"st_1"_s);
}

TEST(StickerJson, MatesThatAreNotObjectsAreSkipped) {
    const CustomSticker s =
        CustomSticker::fromJson(parseObject(R"({"id": "a", "mates": [{"id": "b"}, 5, "c", null, {"id": "d"}]})"));
    // Of the five entries, the number, the text and the null are passed over, leaving "b" and "d"
    // in their original order. The ASSERT guards the indexing below.
    ASSERT_EQ(s.mates.size(), 2);
    EXPECT_EQ(s.mates[0].id, u"b"_s);
    EXPECT_EQ(s.mates[1].id, u"d"_s);
}

// The wire form is the prefix "cst:" followed directly by the sticker's JSON object, and reading
// it back restores the mates as well.
TEST(StickerWire, ReadsOnlyWellFormedStickers) {
    const QString valid = sharedSticker().toWire();
    EXPECT_TRUE(valid.startsWith("cst:{"_L1));
    EXPECT_EQ(CustomSticker::fromWire(valid), sharedSticker());

    // The flag tells two levels apart: isWire looks at the prefix alone, while fromWire also needs
    // a readable sticker behind it. So "cst:{}" is wire text and still gives no sticker. Errors
    // that fromJson throws, such as a numeric id, must come out of fromWire as an empty result,
    // not as an exception.
    const struct {
        std::optional<QString> text;
        bool wire;
    } refused[] = {
        {std::nullopt, false},
        {u""_s, false},
        {u"tlv:tlv_salute"_s, false},
        {u" cst:{\"id\":\"a\"}"_s, false},  // anything before the prefix
        {u"cst:"_s, true},
        {u"cst:{}"_s, true},                // no "id"
        {u"cst:[{\"id\":\"a\"}]"_s, true},  // a list
        {u"cst:{\"id\":"_s, true},          // not JSON
        {u"cst:{\"id\":5}"_s, true},        // wrong kind
        {u"cst:\"id\""_s, true},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(CustomSticker::isWire(c.text), c.wire) << (c.text ? c.text->toStdString() : "nothing");
        EXPECT_EQ(CustomSticker::fromWire(c.text), std::nullopt) << (c.text ? c.text->toStdString() : "nothing");
    }
}

TEST(StickerWire, BoundsTextFromOutside) {
    // Deep nesting is refused before parsing, wherever it hides.
    const QString deep = u"cst:{\"id\":\"a\",\"x\":"_s + QString(100, u'[') + QString(100, u']') + u'}';
    // The surplus nesting sits under "x", a member the sticker does not use, so the depth has to
    // be judged on the whole text and not just on the known members.
    EXPECT_EQ(CustomSticker::fromWire(deep), std::nullopt);
    // Brackets inside texts are not nesting.
    const QString brackets = u"cst:{\"id\":\"[[[[[[[[[[[[{{{{{{{{\\\"\",\"data\":\"]]]\"}"_s;
    // The id ends with an escaped quote. A depth count that took this quote for the end of the
    // text would go on to count brackets that belong to "data".
    const auto fromBrackets = CustomSticker::fromWire(brackets);
    ASSERT_TRUE(fromBrackets);
    EXPECT_EQ(fromBrackets->id, u"[[[[[[[[[[[[{{{{{{{{\""_s);

    // Inline raster data of an ordinary size passes; a text larger than any message does not.
    const CustomSticker inline1{.id = u"st_r"_s, .format = u"image"_s, .data = QString(1'000'000, u'A')};
    // One million characters pass, and 5 * 1024 * 1024 = 5,242,880 do not. The bound applies when
    // reading: toWire still produces the oversized text that fromWire then refuses.
    EXPECT_EQ(CustomSticker::fromWire(inline1.toWire()), inline1);
    const CustomSticker huge{.id = u"st_h"_s, .format = u"image"_s, .data = QString(5 * 1024 * 1024, u'A')};
    EXPECT_EQ(CustomSticker::fromWire(huge.toWire()), std::nullopt);
}

TEST(StickerHelpers, HostedDataAndCopies) {
    // Data counts as hosted when it starts with an http or https scheme or is a path under
    // /media/. Inline SVG markup, base64 text and empty data are content, not addresses.
    const struct {
        const char16_t *data;
        bool url;
    } cases[] = {{u"https://h/a.png", true}, {u"http://h/a.png", true}, {u"/media/a.png", true},
                 {u"<svg/>", false},         {u"iVBORw0KGgo=", false},  {u"", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(CustomSticker{.data = QString::fromUtf16(c.data)}.dataIsUrl(), c.url);
    }

    // Members left out of the argument keep their value, so an empty argument gives an equal
    // sticker, and replacing the data leaves the pack and the mates as they were.
    const CustomSticker s = sharedSticker();
    EXPECT_EQ(s.copyWith({}), s);
    const CustomSticker hosted = s.copyWith({.data = u"/media/new.json"_s});
    EXPECT_EQ(hosted.data, u"/media/new.json"_s);
    EXPECT_EQ(hosted.pack, s.pack);
    EXPECT_EQ(hosted.mates, s.mates);
    EXPECT_EQ(s.copyWith({.pack = u"p2"_s}).data, s.data);
}

}  // namespace

}  // namespace sticker_test
