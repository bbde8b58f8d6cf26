// Files, GIFs, attachment cards, voice and round video notes: their JSON objects, the display
// helpers of a file and the reading of a GIF search result.

#include "models/message_media.h"

#include "model_test_util.h"

#include <QJsonArray>

namespace message_media_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::keysOf;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

// Checks the media records that a message can carry: which members their JSON objects hold, which
// values the readers refuse, and how a file's labels and copies come out. Round trips go through
// throughText and compare whole records, while keysOf and contains show which members were left
// out. The last two tests feed GifData::fromKlipy with search results of many shapes; unlike the
// fromJson readers, it answers odd input with empty values instead of throwing.
TEST(MediaFileJson, RoundTripAndLeftOutMembers) {
    const MediaFile full{.name = u"clip.mp4"_s,
                         .size = 5'000'000,
                         .isImage = false,
                         .mime = u"video/mp4"_s,
                         .path = u"/tmp/clip.mp4"_s,
                         .url = u"/media/clip.mp4"_s,
                         .kind = u"video"_s,
                         .w = 1280,
                         .h = 720,
                         .poster = u"/media/clip.jpg"_s,
                         .dur = u"1:05"_s};
    EXPECT_EQ(throughText(full), full);
    EXPECT_EQ(throughText(MediaFile{}), MediaFile{});

    // Zero is treated differently by member: a width of 0 is left out, while a size of 0 is
    // written. "isImage" and "kind" appear although they were not set here.
    const MediaFile bare{.name = u"a.txt"_s, .size = 0, .w = 0, .h = 300};
    EXPECT_EQ(keysOf(bare.toJson()), (QStringList{u"h"_s, u"isImage"_s, u"kind"_s, u"name"_s, u"size"_s}));

    // Bytes held in memory are never written.
    const MediaFile inMemory{.name = u"a.png"_s, .bytes = QByteArray("png"), .posterBytes = QByteArray("jpg")};
    const MediaFile back = throughText(inMemory);
    // The name survives but the content does not: a file that exists only in memory comes back
    // with nothing to show or send.
    EXPECT_EQ(back.bytes, std::nullopt);
    EXPECT_EQ(back.posterBytes, std::nullopt);

    EXPECT_EQ(MediaFile::fromJson(parseObject(R"({"name": "a"})")).kind, u"file"_s);
    // Sizes and dimensions of a file must be whole numbers, so 10.5 throws here, while a GIF's
    // width of 320.7 is cut to 320.
    for (const char *json : {R"({"size": 1.5})", R"({"w": 10.5})", R"({"h": "10"})", R"({"mime": 1})"}) {
        EXPECT_THROW(MediaFile::fromJson(parseObject(json)), JsonTypeError) << json;
    }
}

TEST(MediaFileHelpers, ExtensionAndSizeLabel) {
    const struct {
        // The extension is what follows the last dot, in capitals. With no dot, or nothing after
        // it, the result is empty.
        const char16_t *name;
        const char16_t *ext;
    } exts[] = {{u"report.final.pdf", u"PDF"}, {u"archive.", u""}, {u"README", u""}, {u"photo.jpeg", u"JPEG"}};
    for (const auto &c : exts) {
        EXPECT_EQ(MediaFile{.name = QString::fromUtf16(c.name)}.ext(), QString::fromUtf16(c.ext));
    }

    // The unit is chosen from the byte count before rounding, so 1048575 is shown as 1024 КБ and
    // one byte more as 1.0 МБ. Kilobytes are rounded to whole numbers, 1536 / 1024 = 1.5 to 2, and
    // megabytes keep one decimal, 5767168 / 1048576 = 5.5. Zero and negative sizes give no label.
    const struct {
        qint64 size;
        const char16_t *label;
    } sizes[] = {
        {0, u""},
        {-3, u""},
        {512, u"512 Б"},
        {1023, u"1023 Б"},
        {1024, u"1 КБ"},
        {1536, u"2 КБ"},
        {1048575, u"1024 КБ"},
        {1048576, u"1.0 МБ"},
        {5767168, u"5.5 МБ"},
    };
    for (const auto &c : sizes) {
        EXPECT_EQ(MediaFile{.size = c.size}.sizeLabel(), QString::fromUtf16(c.label)) << c.size;
    }
}

TEST(MediaFileHelpers, CopyWithNeverClears) {
    const MediaFile file{.name = u"a.jpg"_s,
                         .size = 10,
                         .isImage = true,
                         .path = u"/p"_s,
                         .url = u"/media/a"_s,
                         .kind = u"photo"_s,
                         .w = 5};
    const MediaFile same = file.copyWith({});
    EXPECT_EQ(same, file);

    // An explicit nullopt counts as "not given", so the url stays. Only size and h change; w and
    // path show that members not named are carried over.
    const MediaFile changed = file.copyWith({.size = 20, .url = std::nullopt, .h = 7});
    EXPECT_EQ(changed.url, u"/media/a"_s);
    EXPECT_EQ(changed.size, 20);
    EXPECT_EQ(changed.h, 7);
    EXPECT_EQ(changed.w, 5);
    EXPECT_EQ(changed.path, u"/p"_s);
    EXPECT_EQ(changed.name, u"a.jpg"_s);
}

TEST(NoteJson, VoiceAndRoundVideoDefaults) {
    EXPECT_EQ(VoiceData::fromJson(parseObject(R"({})")).dur, u"0:00"_s);
    EXPECT_EQ(CircleVideo::fromJson(parseObject(R"({})")).shape, u"circle"_s);
    EXPECT_EQ(CircleVideo::fromJson(parseObject(R"({})")).dur, u"0:00"_s);

    // A wave that is present but empty is not the same as no wave: the first is written as an
    // empty array and reads back as one, the second leaves the key out.
    const VoiceData flat{.dur = u"0:03"_s, .wave = QList<double>{}};
    ASSERT_TRUE(flat.toJson().value("wave"_L1).isArray());
    EXPECT_TRUE(flat.toJson().value("wave"_L1).toArray().isEmpty());
    EXPECT_EQ(throughText(flat), flat);
    EXPECT_FALSE(VoiceData{}.toJson().contains("wave"_L1));
    // Whole numbers in the wave are taken as reals, so samples of 1 and 2 do not make the note
    // unreadable.
    EXPECT_EQ(VoiceData::fromJson(parseObject(R"({"wave": [1, 2]})")).wave, (QList<double>{1.0, 2.0}));

    const CircleVideo round{.dur = u"0:30"_s, .path = u"/v.mp4"_s, .url = u"/media/v"_s, .shape = u"star"_s};
    EXPECT_EQ(throughText(round), round);
    EXPECT_EQ(throughText(VoiceData{}), VoiceData{});
    EXPECT_EQ(throughText(CircleVideo{}), CircleVideo{});
}

TEST(AttachDataJson, EveryMemberIsRequired) {
    // The empty sub is deliberate test data: a required member has to be present, not filled. A
    // default card therefore also survives the trip, with its empty texts written out.
    const AttachData card{
        .kind = u"location"_s, .icon = u"M1 1"_s, .title = u"Москва"_s, .sub = u""_s, .tint = u"red"_s};
    EXPECT_EQ(throughText(card), card);
    EXPECT_EQ(throughText(AttachData{}), AttachData{});
    for (const char *missing : {"kind", "icon", "title", "sub", "tint"}) {
        // A fresh object per round, so each one lacks exactly one member and the throw can be
        // traced to it.
        QJsonObject o = card.toJson();
        o.remove(QLatin1StringView(missing));
        EXPECT_THROW(AttachData::fromJson(o), JsonTypeError) << missing;
    }
}

TEST(GifDataJson, RoundTripAndNumbers) {
    // The preview address is present but empty, and there are no dimensions. Whole-record equality
    // checks that the empty text is not turned into an absent one.
    const GifData tile{.id = u"b1"_s,
                       .previewUrl = u""_s,
                       .title = u"Ура"_s,
                       .e = u"🎉"_s,
                       .label = u"party"_s,
                       .bg = u"linear-gradient(135deg, #f00, #00f)"_s};
    EXPECT_EQ(throughText(tile), tile);
    EXPECT_TRUE(GifData{}.toJson().isEmpty());
    EXPECT_EQ(GifData::fromJson(parseObject(R"({"width": 320.7})")).width, 320);
}

TEST(GifDataKlipy, PicksRenditionsAndDimensions) {
    // Only an object with a "url" under "gif" of "files": both addresses are that one.
    const GifData onlyFiles = GifData::fromKlipy(parseObject(R"({"files": {"gif": {"url": "https://k/a.gif"}}})"));
    EXPECT_EQ(onlyFiles.url, u"https://k/a.gif"_s);
    EXPECT_EQ(onlyFiles.previewUrl, u"https://k/a.gif"_s);
    // With neither an "id" nor a "slug" the id is an empty text.
    EXPECT_EQ(onlyFiles.id, u""_s);

    // Only the size "hd": both addresses and the dimensions come from it.
    const GifData hdOnly = GifData::fromKlipy(parseObject(R"({
        "id": 42, "title": "cat",
        "file": {"hd": {"webp": {"url": "https://k/hd.webp", "width": 498.9, "height": 280},
                        "jpg": {"url": "https://k/hd.jpg"}}}})"));
    EXPECT_EQ(hdOnly.url, u"https://k/hd.webp"_s);
    // There is no small rendition to use for the preview, so it falls back to the one size there
    // is, and WebP is taken before JPG.
    EXPECT_EQ(hdOnly.previewUrl, u"https://k/hd.webp"_s);
    // Dimensions drop their fraction as in fromJson: 498.9 becomes 498.
    EXPECT_EQ(hdOnly.width, 498);
    EXPECT_EQ(hdOnly.height, 280);
    // The id arrives as the number 42 and is turned into text, whereas MessageJson's reader would
    // refuse a number as an id.
    EXPECT_EQ(hdOnly.id, u"42"_s);

    // The animation prefers the medium rendition and WebP; the preview the small one.
    const GifData full = GifData::fromKlipy(parseObject(R"({
        "slug": "dancing-cat",
        "file": {
          "sm": {"gif": {"url": "https://k/sm.gif", "width": 100, "height": 50}, "webp": "https://k/sm.webp"},
          "md": {"gif": {"url": "https://k/md.gif"}, "webp": {"url": "https://k/md.webp"},
                 "mp4": {"url": "https://k/md.mp4", "width": 300, "height": 150}}}})"));
    EXPECT_EQ(full.url, u"https://k/md.webp"_s);
    // This rendition is a bare address instead of an object with a "url"; both forms are accepted,
    // even side by side within one size.
    EXPECT_EQ(full.previewUrl, u"https://k/sm.webp"_s);
    // The slug stands in for the missing id and also for the missing title.
    EXPECT_EQ(full.id, u"dancing-cat"_s);
    EXPECT_EQ(full.title, u"dancing-cat"_s);
    // WebP supplies the address but has no dimensions, and neither has the GIF beside it. The
    // search goes on to MP4 within "md" before it would reach the 100 by 50 of "sm", so the size
    // may come from another format than the address.
    EXPECT_EQ(full.width, 300);  // the first size and format that carries one: md/mp4
    EXPECT_EQ(full.height, 150);

    // Video only: the animation falls back to MP4, the preview to a still.
    const GifData video = GifData::fromKlipy(parseObject(R"({
        "mp4": "https://k/v.mp4", "png": "https://k/v.png",
        "dimensions": {"width": 64, "height": "tall"}, "height": 32})"));
    EXPECT_EQ(video.url, u"https://k/v.mp4"_s);
    EXPECT_EQ(video.previewUrl, u"https://k/v.png"_s);
    // Width and height are looked up separately: 64 comes from "dimensions", but "tall" there is
    // no number, so the height is taken from the item itself.
    EXPECT_EQ(video.width, 64);
    EXPECT_EQ(video.height, 32);

    // An empty "url" ends the search with an empty address.
    const GifData emptyUrl = GifData::fromKlipy(parseObject(R"({
        "file": {"md": {"webp": {"url": ""}, "gif": {"url": "https://k/md.gif"}}}, "gif": "https://k/direct.gif"})"));
    // The search stops at the first "url" that is a text, even an empty one; neither the GIF of
    // the same size nor the direct one is tried after it.
    EXPECT_EQ(emptyUrl.url, u""_s);
}

TEST(GifDataKlipy, OddItemsNeverThrow) {
    // Wrong kinds at each level: numbers and lists in place of objects, an object as title, a
    // number as address. One bad item must not cost the caller the rest of a result list.
    const char *items[] = {
        R"({})",
        R"({"file": 5, "files": [], "dimensions": "x", "id": null, "title": {"a": 1}})",
        R"({"file": {"md": {"webp": {"url": 7, "width": "w"}}, "sm": []}, "webp": 3})",
    };
    for (const char *json : items) {
        const GifData g = GifData::fromKlipy(parseObject(json));
        EXPECT_EQ(g.url, u""_s) << json;
        EXPECT_EQ(g.width, 0) << json;
    }
}

}  // namespace

}  // namespace message_media_test
