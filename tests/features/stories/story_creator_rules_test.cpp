// The story creator's pure rules as tables: the size limits at and one byte over, the file kinds
// from extensions and MIME types, the editing tools' switch, emoji insertion into the caption,
// the canvas normalisation and the publish record.

#include "features/stories/creator/story_creator_rules.h"

#include <gtest/gtest.h>

namespace story_creator_rules_test {

using namespace Qt::Literals::StringLiterals;
using story_creator::CaptionEdit;
using story_creator::firstStoryFile;
using story_creator::insertEmoji;
using story_creator::kMiB;
using story_creator::kPrivacyCloseFriends;
using story_creator::kPrivacySelected;
using story_creator::kStrokeWidth;
using story_creator::StoryDraft;
using story_creator::StoryFileKind;
using story_creator::storyFileKind;
using story_creator::storyFileTooLarge;
using story_creator::storyGradientAt;
using story_creator::storyPublishFor;
using story_creator::StoryToolAction;
using story_creator::StoryTools;
using story_creator::StoryUploaded;
using story_creator::storyVideoMs;
using story_creator::switchStoryTool;

namespace {

// Fills in only the name, the MIME type and the image flag. Size and bytes keep their defaults, so
// the tables below judge a file by those three inputs alone.
MediaFile named(const QString &name, std::optional<QString> mime = std::nullopt, bool isImage = false) {
    MediaFile f;
    f.name = name;
    f.mime = std::move(mime);
    f.isImage = isImage;
    return f;
}

// Each limit is tried at its exact value and one byte above it, so a slip from "over" to "at or
// over" fails here: a jpg of 16 * kMiB passes, 16 * kMiB + 1 does not.
TEST(StoryCreatorRules, SizeLimitsAreInclusiveAndCountTheBytesFirst) {
    struct Case {
        const char *name;
        QString fileName;
        qint64 recorded;
        // The length of a buffer to build, not its content. Left empty, the file has no bytes and
        // its recorded size decides.
        std::optional<qint64> bytes;
        bool tooLarge;
    };
    const Case cases[] = {
        {"photo at 16 MiB", u"a.jpg"_s, 16 * kMiB, std::nullopt, false},
        {"photo one byte over", u"a.jpg"_s, 16 * kMiB + 1, std::nullopt, true},
        {"gif at 16 MiB", u"a.gif"_s, 16 * kMiB, std::nullopt, false},
        {"gif one byte over", u"a.gif"_s, 16 * kMiB + 1, std::nullopt, true},
        {"audio at 20 MiB", u"a.mp3"_s, 20 * kMiB, std::nullopt, false},
        {"audio one byte over", u"a.ogg"_s, 20 * kMiB + 1, std::nullopt, true},
        {"video at 80 MiB", u"a.mp4"_s, 80 * kMiB, std::nullopt, false},
        {"video one byte over", u"a.MOV"_s, 80 * kMiB + 1, std::nullopt, true},
        // The bytes decide over the recorded size, both ways.
        {"bytes over, recorded small", u"a.png"_s, 10, 16 * kMiB + 1, true},
        {"bytes at, recorded large", u"a.png"_s, 100 * kMiB, 16 * kMiB, false},
    };
    for (const Case &c : cases) {
        MediaFile f = named(c.fileName);
        f.size = c.recorded;
        // A real zero-filled buffer is built because the rule measures the bytes. The row that
        // records 10 but holds 16 MiB + 1 must be too large, and the one that records 100 MiB but
        // holds exactly 16 MiB must pass.
        if (c.bytes) f.bytes = QByteArray(*c.bytes, '\0');
        EXPECT_EQ(storyFileTooLarge(f), c.tooLarge) << c.name;
    }
}

// Extension, acceptance and kind are three separate answers. A refused file still gets the other
// two: the pdf has the extension "pdf" and the kind Photo, yet is not accepted.
TEST(StoryCreatorRules, FileKindsComeFromTheExtensionThenTheMimeType) {
    struct Case {
        const char *name;
        MediaFile file;
        QString ext;
        bool ok;
        // Photo is also the fallback for an extension that names no other kind, as with "pdf" or
        // an empty one, so Photo alone doesn't mean the file is usable.
        StoryFileKind kind;
    };
    // Names with an extension keep it in lower case, so clip.MOV gives "mov". Names without one
    // take it from the MIME type: video/quicktime gives "mp4" and audio/ogg gives "m4a". A png or
    // svg needs more than that to be accepted: the png passes with its type, the svg only with the
    // image flag.
    const Case cases[] = {
        {"quicktime without extension", named(u"clip"_s, u"video/quicktime"_s), u"mp4"_s, true, StoryFileKind::Video},
        {"gif type", named(u"anim"_s, u"image/gif"_s), u"gif"_s, true, StoryFileKind::Gif},
        {"svg refused", named(u"icon"_s, u"image/svg+xml"_s), u"jpg"_s, false, StoryFileKind::Photo},
        {"svg flagged an image", named(u"icon"_s, u"image/svg+xml"_s, true), u"jpg"_s, true, StoryFileKind::Photo},
        {"mpeg audio", named(u"song"_s, u"audio/mpeg"_s), u"mp3"_s, true, StoryFileKind::Audio},
        {"audio/mp3", named(u"song"_s, u"audio/mp3"_s), u"mp3"_s, true, StoryFileKind::Audio},
        {"ogg audio", named(u"voice"_s, u"audio/ogg"_s), u"m4a"_s, true, StoryFileKind::Audio},
        {"upper-case MOV", named(u"clip.MOV"_s), u"mov"_s, true, StoryFileKind::Video},
        {"png by name", named(u"logo.png"_s), u"png"_s, false, StoryFileKind::Photo},
        {"png with its type", named(u"logo.png"_s, u"image/png"_s), u"png"_s, true, StoryFileKind::Photo},
        {"flac", named(u"a.flac"_s), u"flac"_s, true, StoryFileKind::Audio},
        {"a pdf", named(u"doc.pdf"_s, u"application/pdf"_s), u"pdf"_s, false, StoryFileKind::Photo},
        {"no extension, no type", named(u"blob"_s), u""_s, false, StoryFileKind::Photo},
        {"a video flagged an image stays a video", named(u"x.webm"_s, std::nullopt, true), u"webm"_s, true,
         StoryFileKind::Video},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(story_creator::_storyExt(c.file), c.ext) << c.name;
        EXPECT_EQ(story_creator::_storyFileOk(c.file), c.ok) << c.name;
        // The kind is worked out from the computed extension rather than the table's column, which
        // is how the two functions are chained.
        EXPECT_EQ(storyFileKind(story_creator::_storyExt(c.file)), c.kind) << c.name;
    }
    // The pdf is skipped and the gif wins over the mp4 because it stands earlier in the list; no
    // kind is preferred.
    EXPECT_EQ(firstStoryFile({named(u"doc.pdf"_s), named(u"a.gif"_s), named(u"b.mp4"_s)})->name, u"a.gif"_s);
    // With nothing usable the result is empty, not the first file of the list.
    EXPECT_FALSE(firstStoryFile({named(u"doc.pdf"_s)}));
}

// Every row is one switch from a starting state, compared as a whole struct. A field left out of
// the expected value must therefore be back at its default, which is how the rows prove that a
// selection was cleared.
TEST(StoryCreatorRules, AtMostOneToolIsOpenAfterEverySwitch) {
    using A = StoryToolAction;
    const StoryTools plain;
    // A selected element is not an open tool: textIndex can be set while all three flags are off.
    const StoryTools selected{.textIndex = 2};
    const StoryTools drawing{.drawing = true};
    const StoryTools tray{.trayOpen = true};
    const StoryTools editing{.textEditing = true, .textIndex = 1};
    struct Case {
        const char *name;
        StoryTools from;
        A action;
        // Names the text element the action is about. For Text, an empty index opens the editor
        // with no element chosen, while 3 opens it on element 3.
        std::optional<int> index;
        StoryTools to;
    };
    // Brush and Emoji act as toggles: from their own open state they return to plain, from another
    // state they open and shut what was there. Text, BrushDone, Select and TextClosed each lead to
    // one fixed kind of state.
    const Case cases[] = {
        {"brush on clears the selection", selected, A::Brush, {}, {.drawing = true}},
        {"brush on closes the tray", tray, A::Brush, {}, {.drawing = true}},
        {"brush off", drawing, A::Brush, {}, plain},
        {"emoji on stops drawing", drawing, A::Emoji, {}, {.trayOpen = true}},
        {"emoji on closes the editor", editing, A::Emoji, {}, {.trayOpen = true}},
        {"emoji on clears the selection", selected, A::Emoji, {}, {.trayOpen = true}},
        {"emoji off keeps the rest", tray, A::Emoji, {}, plain},
        {"text button", drawing, A::Text, {}, {.textEditing = true}},
        {"double tap on element 3", tray, A::Text, 3, {.textEditing = true, .textIndex = 3}},
        {"done mark", drawing, A::BrushDone, {}, plain},
        {"a tap selects", plain, A::Select, 1, {.textIndex = 1}},
        {"the editor closes", editing, A::TextClosed, {}, plain},
    };
    for (const Case &c : cases) {
        const StoryTools after = switchStoryTool(c.from, c.action, c.index);
        EXPECT_EQ(after, c.to) << c.name;
        // Checked apart from the expected column, so a row that itself lists two open tools would
        // fail too. textIndex is not counted, as it may be set while the editor is open.
        EXPECT_LE(int(after.drawing) + int(after.trayOpen) + int(after.textEditing), 1) << c.name;
    }
}

// Start, end and the returned cursor count UTF-16 units, the way QString indexes its text. The
// fire emoji takes two, so appending it to "Hi" leaves the cursor at 2 + 2 = 4.
TEST(StoryCreatorRules, EmojiGoInOverUtf16Offsets) {
    const QString fire = u"🔥"_s;
    struct Case {
        const char *name;
        QString text;
        // The end is exclusive: 1 to 4 in "Hello" covers "ell", which leaves "H" and "o" around
        // the emoji and the cursor at 1 + 2 = 3. If either offset is negative there is no
        // selection and the emoji goes to the end.
        int start, end;
        CaptionEdit expected;
    };
    const Case cases[] = {
        {"no selection appends", u"Hi"_s, -1, -1, {u"Hi🔥"_s, 4}},
        {"one end negative appends", u"Hi"_s, 1, -1, {u"Hi🔥"_s, 4}},
        {"a selection is replaced", u"Hello"_s, 1, 4, {u"H🔥o"_s, 3}},
        {"a cursor inserts", u"ab"_s, 1, 1, {u"a🔥b"_s, 3}},
        // After an earlier emoji (two UTF-16 units) the offset counts units, not characters.
        {"after an earlier emoji", u"😎x"_s, 2, 2, {u"😎🔥x"_s, 4}},
        {"into an empty caption", u""_s, 0, 0, {u"🔥"_s, 2}},
    };
    for (const Case &c : cases) EXPECT_EQ(insertEmoji(c.text, c.start, c.end, fire), c.expected) << c.name;
}

// Both coordinates are divided by the width, so y may pass 1: the bottom of a 360 by 640 canvas is
// 640 / 360, about 1.78.
TEST(StoryCreatorRules, PointsAreNormalisedByTheWidth) {
    const QSizeF canvas(360, 640);
    EXPECT_EQ(story_creator::_norm({180, 0}, canvas), QPointF(0.5, 0));
    const QPointF bottom = story_creator::_norm({360, 640}, canvas);
    EXPECT_DOUBLE_EQ(bottom.x(), 1.0);
    EXPECT_NEAR(bottom.y(), 1.78, 0.01);
    // A canvas without a size gives the origin instead of dividing by zero.
    EXPECT_EQ(story_creator::_norm({10, 10}, QSizeF(0, 0)), QPointF());
}

TEST(StoryCreatorRules, ThePublishRecordFollowsTheAudienceAndTheContent) {
    const StoryStroke stroke{.color = 0xFFFFFFFF, .width = kStrokeWidth, .points = {{0.1, 0.1}, {0.2, 0.2}}};
    const StoryTextElement text{.text = u"Привет"_s};
    struct Case {
        const char *name;
        StoryDraft draft;
        StoryUploaded uploaded;
        // Written as a plain number rather than through the constants, so renumbering a constant
        // fails here. A draft that sets no audience gives 2.
        qint64 privacy;
        QStringList allow;
        bool isVideo;
        bool hasDrawing;
    };
    // Only the selected audience passes its ids on. With close friends, or with a channel set, the
    // draft still holds "u1" but the allow list must come out empty, and the channel also turns
    // the privacy into 0.
    const Case cases[] = {
        {"gradient only", {.bgIndex = 3}, {.bg = storyGradientAt(3)}, 2, {}, false, false},
        {"selected people listed",
         {.privacy = kPrivacySelected, .selectedIds = {u"u1"_s, u"u2"_s}},
         {},
         4,
         {u"u1"_s, u"u2"_s},
         false,
         false},
        {"selected with nobody", {.privacy = kPrivacySelected}, {}, 4, {}, false, false},
        {"a channel after selected",
         {.privacy = kPrivacySelected, .channelId = u"ch"_s, .selectedIds = {u"u1"_s}},
         {},
         0,
         {},
         false,
         false},
        {"close friends list nobody",
         {.privacy = kPrivacyCloseFriends, .selectedIds = {u"u1"_s}},
         {},
         3,
         {},
         false,
         false},
        {"a video",
         {},
         {.bg = storyGradientAt(0), .media = u"/media/v.mp4"_s, .durationMs = 60000},
         2,
         {},
         true,
         false},
        {"strokes are encoded", {.strokes = {stroke}, .texts = {text}}, {}, 2, {}, false, true},
    };
    for (const Case &c : cases) {
        // The rows are const, so the key goes into a copy; the check below then shows that it
        // reaches the record unchanged.
        StoryDraft draft = c.draft;
        draft.clientStoryId = u"key"_s;
        const StoryPublish p = storyPublishFor(draft, c.uploaded);
        EXPECT_EQ(p.privacy, c.privacy) << c.name;
        EXPECT_EQ(p.allowUserIds, c.allow) << c.name;
        EXPECT_EQ(p.isVideo, c.isVideo) << c.name;
        // The background comes from the upload result, not from the draft's bgIndex.
        EXPECT_EQ(p.bg, c.uploaded.bg) << c.name;
        EXPECT_EQ(p.durationMs, c.uploaded.durationMs) << c.name;
        EXPECT_EQ(p.drawing.isEmpty(), !c.hasDrawing) << c.name;
        // The texts travel in the record as they are, beside the encoded strokes.
        EXPECT_EQ(p.texts, draft.texts) << c.name;
        EXPECT_EQ(p.clientStoryId, u"key"_s) << c.name;
        // These three stay empty for every audience and content in the table.
        EXPECT_TRUE(p.denyUserIds.isEmpty() && p.areas.isEmpty() && p.thumb.isEmpty()) << c.name;
    }
}

// The limit is tested on the microseconds before they are cut to milliseconds. 60'000'001 would
// cut to exactly 60000 and still has to be refused, while 59'999'999 gives 59999 and is not
// rounded up.
TEST(StoryCreatorRules, VideosUpToSixtySecondsPublishTheirTruncatedMilliseconds) {
    using std::chrono::microseconds;
    EXPECT_EQ(storyVideoMs(microseconds(60'000'000)), 60000);
    EXPECT_EQ(storyVideoMs(microseconds(59'999'999)), 59999);
    EXPECT_EQ(storyVideoMs(microseconds(60'000'001)), std::nullopt);
    EXPECT_EQ(storyVideoMs(microseconds(60'001'000)), std::nullopt);
}

}  // namespace

}  // namespace story_creator_rules_test
