// The story drawing payload: exact written strings, the readers' rules for malformed strokes and
// text layers, the bounds on oversized payloads, and the kinds of background references.

#include "models/story_payload.h"

#include <gtest/gtest.h>

namespace story_payload_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// The exact text matters: members stand in a fixed order that is not alphabetical, and whole reals
// keep their ".0". QJsonDocument would sort the keys and write 1 for 1.0, so it cannot produce
// this string. The last number is 0xFFFFFFFF, the default text colour.
const QString kHiText =
    uR"([{"text":"Hi","x":0.5,"y":0.5,"scale":1.0,"rotation":0.0,"align":"center","style":"bold","bgColor":0,"textColor":4294967295}])"_s;

TEST(StoryPayloadWrite, GoldenStrings) {
    // Traces the three reductions made when writing: the alpha 0x80 disappears from the colour,
    // 0.123456 is rounded to four decimals as 0.1235, and the points become one flat list of x and
    // y in turn.
    const StoryStroke halfRed{.color = 0x80FF0000, .width = 0.012, .points = {{0.123456, 1.0}, {0.5, 1.7777}}};
    EXPECT_EQ(encodeStoryDrawing({halfRed}), uR"([{"c":"#FF0000","w":0.012,"p":[0.1235,1.0,0.5,1.7777]}])"_s);
    // No strokes give an empty string and not "[]", and the same holds for an empty list of texts
    // below.
    EXPECT_EQ(encodeStoryDrawing({}), QString());
    // Low colour values keep their six digits.
    EXPECT_EQ(encodeStoryDrawing({{.color = 0xFF00000A, .width = 0.2, .points = {{0, 0}, {1, 1}}}}),
              uR"([{"c":"#00000A","w":0.2,"p":[0.0,0.0,1.0,1.0]}])"_s);

    EXPECT_EQ(storyTextJson({StoryTextElement{.text = u"Hi"_s}}), kHiText);
    EXPECT_EQ(storyTextJson({}), QString());

    // The text layer becomes one more element of the drawing's list, holding its JSON as a string
    // under "te", hence the escaped quotes. The drawing itself is not normalised: in the last
    // check below a width of 3 is kept, although the stroke reader limits widths to 0.2.
    const QString textOnly = packStoryPayload(QString(), kHiText);
    EXPECT_EQ(
        textOnly,
        uR"([{"te":"[{\"text\":\"Hi\",\"x\":0.5,\"y\":0.5,\"scale\":1.0,\"rotation\":0.0,\"align\":\"center\",\"style\":\"bold\",\"bgColor\":0,\"textColor\":4294967295}]"}])"_s);
    // A malformed drawing loses its strokes, never the text; no text leaves the drawing as it is.
    EXPECT_EQ(packStoryPayload(u"{not json"_s, kHiText), textOnly);
    EXPECT_EQ(packStoryPayload(u"{not json"_s, QString()), u"{not json"_s);
    // The drawing's elements are copied with their member order.
    EXPECT_EQ(packStoryPayload(uR"([{"c":"#FF0000","p":[0,0,1,1],"w":3}])"_s, uR"([])"_s),
              uR"([{"c":"#FF0000","p":[0,0,1,1],"w":3},{"te":"[]"}])"_s);
}

TEST(StoryPayloadRead, StrokeRules) {
    struct Case {
        const char *name;
        QString payload;
        QList<StoryStroke> expected;
    };
    const QList<QPointF> square = {{0, 0}, {1, 1}};
    // Widths out of range are pulled to 0.001 or 0.2, but a width of the wrong kind costs the
    // whole stroke. Coordinates are taken in pairs, and a stroke needs two valid ones:
    // [0,0,"x",1,1,1] loses its middle pair and survives with two points, while [0,0,1] has one
    // pair and is dropped. Colours need six digits in either case and come back opaque. The
    // payload must be a list at the top.
    const Case cases[] = {
        {"a zero width reads as the thinnest",
         uR"([{"c":"#FF0000","w":0,"p":[0,0,1,1]}])"_s,
         {{0xFFFF0000, 0.001, square}}},
        {"a huge width reads as the widest",
         uR"([{"c":"#FF0000","w":5,"p":[0,0,1,1]}])"_s,
         {{0xFFFF0000, 0.2, square}}},
        {"a width as text drops the stroke", uR"([{"c":"#FF0000","w":"1","p":[0,0,1,1]}])"_s, {}},
        {"three colour digits drop the stroke", uR"([{"c":"#F00","w":0.1,"p":[0,0,1,1]}])"_s, {}},
        {"lower-case colour digits read", uR"([{"c":"#a0b1c2","w":0.1,"p":[0,0,1,1]}])"_s, {{0xFFA0B1C2, 0.1, square}}},
        {"three coordinates drop the stroke", uR"([{"c":"#FF0000","w":0.1,"p":[0,0,1]}])"_s, {}},
        {"a text coordinate drops its pair only",
         uR"([{"c":"#FF0000","w":0.1,"p":[0,0,"x",1,1,1]}])"_s,
         {{0xFFFF0000, 0.1, {{0, 0}, {1, 1}}}}},
        {"an odd last entry is ignored",
         uR"([{"c":"#FF0000","w":0.1,"p":[0,0,1,1,7]}])"_s,
         {{0xFFFF0000, 0.1, square}}},
        {"one valid point is no stroke", uR"([{"c":"#FF0000","w":0.1,"p":[0,0,"a","b"]}])"_s, {}},
        {"a bad stroke goes alone",
         uR"([1,{"c":"#00FF00","w":0.1,"p":[0,0,1,1]},{"te":"[]"}])"_s,
         {{0xFF00FF00, 0.1, square}}},
        {"an object payload", uR"({"c":"#FF0000","w":0.1,"p":[0,0,1,1]})"_s, {}},
        {"not JSON", u"[{"_s, {}},
        {"blank", u"  \n"_s, {}},
    };
    for (const Case &c : cases) {
        // Adds the case name to failures inside the loop, since the compared stroke lists do not
        // say which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseStoryDrawing(c.payload), c.expected);
    }
}

TEST(StoryPayloadRead, TextRules) {
    struct Case {
        const char *name;
        QString payload;
        QStringList texts;  // the texts read, in order
    };
    // A text layer fails as a whole, unlike strokes, which fail one by one: the fractional
    // "bgColor" also discards the valid "a" before it. Inner entries that are not objects are
    // merely skipped, like the 1 in the first case. There, {"te":5} is passed over because it is
    // not a string, "a" is read, and the later layer with "b" is ignored.
    const Case cases[] = {
        {"the first text entry wins",
         uR"([{"te":5},{"te":"[1,{\"text\":\"a\"}]"},{"te":"[{\"text\":\"b\"}]"}])"_s,
         {u"a"_s}},
        {"a real box colour voids the layer", uR"([{"te":"[{\"text\":\"a\"},{\"bgColor\":1.5}]"}])"_s, {}},
        {"a text of the wrong kind voids the layer", uR"([{"te":"[{\"text\":5}]"}])"_s, {}},
        {"an inner layer that is not JSON", uR"([{"te":"[{"}])"_s, {}},
        {"an object payload", uR"({"te":"[{\"text\":\"a\"}]"})"_s, {}},
        {"not JSON", u"nope"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList read;
        for (const StoryTextElement &t : storyTextFromDrawing(c.payload)) read.append(t.text);
        EXPECT_EQ(read, c.texts);
    }
    const QList<StoryTextElement> placed = storyTextFromDrawing(uR"([{"te":"[{\"text\":\"a\",\"y\":0.1}]"}])"_s);
    // front() requires a non-empty list, so the test stops here if nothing was read.
    ASSERT_EQ(placed.size(), 1);
    EXPECT_DOUBLE_EQ(placed.front().x, 0.5);  // a missing x sits in the middle
    EXPECT_DOUBLE_EQ(placed.front().y, 0.1);
}

TEST(StoryPayloadRead, WhatIsWrittenReadsBack) {
    // The values are picked to lose something on the way: both alphas differ in kind, the width
    // 0.0123456 becomes 0.0123, the width 0.5 ends at the limit 0.2, and 0.000001 rounds to zero
    // without costing its stroke the point.
    const QList<StoryStroke> strokes = {
        {0x33123456, 0.0123456, {{0.1, 0.2}, {0.33333, 1.5}, {0.9, 0.000001}}},
        {0xFFFFFFFF, 0.5, {{0, 0}, {1, 1}}},
    };
    const QList<StoryTextElement> texts = {{.text = u"Привет \"мир\""_s, .x = 0.1, .rotation = -0.25},
                                           {.text = u"b"_s, .bgColor = 0x80FF0000}};
    const QString payload = packStoryPayload(encodeStoryDrawing(strokes), storyTextJson(texts));
    const QList<StoryStroke> parsed = parseStoryDrawing(payload);
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed.at(0).color, 0xFF123456u);  // the alpha is dropped
    EXPECT_DOUBLE_EQ(parsed.at(0).width, 0.0123);
    EXPECT_EQ(parsed.at(1).width, 0.2);
    // Texts come back unchanged, in contrast to strokes: the quotes inside "Привет" survive two
    // levels of escaping, and the background colour keeps its alpha.
    EXPECT_EQ(storyTextFromDrawing(payload), texts);
    // After one trip the strokes are opaque, rounded and within the width limits, so a second trip
    // has nothing left to change.
    EXPECT_EQ(parseStoryDrawing(encodeStoryDrawing(parsed)), parsed);
}

TEST(StoryPayloadRead, OversizedPayloadsAreBounded) {
    // Over the length limit: nothing is read, even when the JSON is valid.
    QString huge = uR"([{"c":"#FF0000","w":0.1,"p":[0,0,1,1]},{"te":"[{\"text\":\"a\"}]"},)"_s;
    // Pads with spaces, which JSON ignores between elements, so length is the sole reason for
    // refusal. The two characters appended next bring the total to 2,999,999.
    huge += QString(3'000'000 - huge.size() - 3, u' ');
    huge += u"1]"_s;
    // Checks the premise first: if the limit were raised above this length, the test would stop
    // here instead of failing further down for an unclear reason.
    ASSERT_GT(huge.size(), story_payload::kMaxPayloadChars);
    EXPECT_TRUE(parseStoryDrawing(huge).isEmpty());
    EXPECT_TRUE(storyTextFromDrawing(huge).isEmpty());

    // 150,000 points in 1,500 strokes: reading stops at the point budget.
    QList<StoryStroke> many;
    for (int s = 0; s < 1500; ++s) {
        StoryStroke stroke{.color = 0xFF000000, .width = 0.01};
        // Every coordinate lies between 0 and 1, and the row number spreads the strokes over the
        // height. Rounding to four decimals keeps the 150,000 points short enough as text.
        for (int i = 0; i < 100; ++i) stroke.points.append(QPointF(i / 100.0, s / 1500.0));
        many.append(stroke);
    }
    const QString dense = encodeStoryDrawing(many);
    // The text has to fit the length limit; otherwise nothing would be read and the point budget
    // would not be tested.
    ASSERT_LE(dense.size(), story_payload::kMaxPayloadChars);
    qsizetype points = 0;
    // The points are summed over the strokes because the budget is shared by the whole drawing,
    // not granted to each stroke. Reaching it keeps what was read so far and does not discard the
    // drawing.
    for (const StoryStroke &s : parseStoryDrawing(dense)) points += s.points.size();
    EXPECT_EQ(points, story_payload::kMaxPoints);

    // Parentheses select the constructor that repeats one element 150 times. The surplus elements
    // are cut off, and the layer is not voided as it is for a malformed element.
    QList<StoryTextElement> crowd(150, StoryTextElement{.text = u"x"_s});
    EXPECT_EQ(storyTextFromDrawing(packStoryPayload(QString(), storyTextJson(crowd))).size(),
              story_payload::kMaxTextElements);
}

TEST(StoryPayloadKind, ExtensionsAndKinds) {
    struct Case {
        QString reference;
        QString ext;
        std::optional<QString> kind;
    };
    // The extension follows the last dot after the last slash, without query or fragment and in
    // lower case: "clip.MP4?x=1#y" gives "mp4" and so "video". A hosted reference without an
    // extension is taken for an image, while a gradient has no kind. A local "a.jpg" has none
    // either, although "loop.gif" counts as an image.
    const Case cases[] = {
        {u"/media/a/clip.MP4?x=1#y"_s, u"mp4"_s, u"video"_s},
        {u"/media/a/clip."_s, QString(), u"image"_s},   // a bare dot: no extension
        {u"/media/a.b/clip"_s, QString(), u"image"_s},  // no dot after the last slash
        {u"https://h/media/x"_s, QString(), u"image"_s},
        {u"a.jpg"_s, u"jpg"_s, std::nullopt},  // a local picture shows through its bytes
        {u"song.FLAC"_s, u"flac"_s, u"audio"_s},
        {u"loop.gif"_s, u"gif"_s, u"image"_s},
        {u"linear-gradient(165deg,#7C5CFF,#C05CFF)"_s, QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        EXPECT_EQ(storyRefExt(c.reference), c.ext);
        EXPECT_EQ(storyMediaKind(c.reference), c.kind);
    }
    // Leading spaces do not hide a data reference, whereas a plain colour value is a background
    // without any media behind it.
    EXPECT_TRUE(isStoryMediaReference(u"  data:image/png;base64,AA"_s));
    EXPECT_FALSE(isStoryMediaReference(u"#101018"_s));
}

}  // namespace

}  // namespace story_payload_test
