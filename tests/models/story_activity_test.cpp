// Story text elements, rail items and slides; activity records and the applications offered
// for activity sharing.

#include "models/activity.h"
#include "l10n/l10n.h"
#include "models/story.h"

#include "model_test_util.h"

namespace story_activity_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::keysOf;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

TEST(StoryTextElementJson, RoundTripAndDefaults) {
    // The background colour 0x80000000 is 2,147,483,648, one more than a signed 32-bit integer can
    // hold, so the trip also shows that colours with a high alpha byte survive the number
    // conversion.
    const StoryTextElement placed{.text = u"Привет"_s,
                                  .x = 0.25,
                                  .y = 0.8,
                                  .scale = 1.5,
                                  .rotation = -0.3,
                                  .align = u"left"_s,
                                  .style = u"neon"_s,
                                  .bgColor = 0x80000000,
                                  .textColor = 0xFF00FF00};
    EXPECT_EQ(throughText(placed), placed);
    EXPECT_EQ(keysOf(StoryTextElement{}.toJson()).size(), 9);  // every member, always

    // Whole numbers stored as reals (x = 1.0) come back as the same reals.
    const StoryTextElement corner{.x = 1, .y = 0, .scale = 2, .rotation = 0};
    // Compact text holds these values as plain 1 and 2 without a fraction, so the reader has to
    // accept whole numbers where it expects reals.
    EXPECT_EQ(throughText(corner), corner);

    // An empty object has to give the same element as default construction, so the reader's
    // fallbacks and the member defaults must be changed together. The checks below pin the values:
    // centred, bold, opaque white text on a fully transparent box.
    const StoryTextElement fresh = StoryTextElement::fromJson(parseObject(R"({})"));
    EXPECT_EQ(fresh, StoryTextElement{});
    EXPECT_DOUBLE_EQ(fresh.x, 0.5);
    EXPECT_DOUBLE_EQ(fresh.y, 0.5);
    EXPECT_DOUBLE_EQ(fresh.scale, 1);
    EXPECT_EQ(fresh.align, u"center"_s);
    EXPECT_EQ(fresh.style, u"bold"_s);
    EXPECT_EQ(fresh.bgColor, 0);
    EXPECT_EQ(fresh.textColor, 0xFFFFFFFF);
    EXPECT_DOUBLE_EQ(StoryTextElement::fromJson(parseObject(R"({"x": 1})")).x, 1.0);

    // Kinds are strict: a number inside quotes is not parsed, and a colour must be whole, so 1.5
    // fails for "bgColor" although a fraction is fine for "x".
    for (const char *json : {R"({"x": "0.5"})", R"({"bgColor": 1.5})", R"({"text": 5})", R"({"textColor": "white"})",
                             R"({"align": false})"}) {
        EXPECT_THROW(StoryTextElement::fromJson(parseObject(json)), JsonTypeError) << json;
    }
}

TEST(StoryRecords, ReactionRailAndCopies) {
    // A like without a chosen reaction shows as the red heart, including the U+FE0F selector that
    // asks for its emoji form. A chosen reaction takes precedence over that heart.
    EXPECT_EQ(StorySlide::myReactionFrom(u""_s, true), u"\u2764\uFE0F"_s);
    EXPECT_EQ(StorySlide::myReactionFrom(u""_s, false), u""_s);
    EXPECT_EQ(StorySlide::myReactionFrom(u"🔥"_s, true), u"🔥"_s);

    const StorySlide seen{.id = u"s1"_s, .seen = true};
    const StorySlide unseen{.id = u"s2"_s};
    // The label is the first word of the name after leading spaces are skipped, so "  Вера" gives
    // "Вера". A name that is empty or just spaces falls back to the author's id. One unseen slide
    // is enough for the unseen ring, even beside a seen one.
    const struct {
        StoryAuthor author;
        const char16_t *label;
        QLatin1StringView ring;
    } rail[] = {
        {StoryAuthor{.id = u"u1"_s, .name = u"Анна Петрова"_s, .slides = {seen, unseen}}, u"Анна", kStoryRingUnseen},
        {StoryAuthor{.id = u"u2"_s, .name = u""_s, .slides = {seen}}, u"u2", kStoryRingSeen},
        {StoryAuthor{.id = u"u3"_s, .name = u"   "_s, .slides = {seen}}, u"u3", kStoryRingSeen},
        {StoryAuthor{.id = u"u4"_s, .name = u"  Вера"_s, .slides = {unseen}}, u"Вера", kStoryRingUnseen},
    };
    for (const auto &c : rail) {
        const StoryRailItem item = StoryRailItem::forAuthor(c.author);
        EXPECT_EQ(item.id, c.author.id);
        EXPECT_EQ(item.label, QString::fromUtf16(c.label));
        EXPECT_EQ(item.ring, QString(c.ring));
        EXPECT_FALSE(item.isMine);
    }

    const StorySlide slide{.id = u"s"_s, .texts = {StoryTextElement{.text = u"t"_s}}, .likes = 4, .pinned = false};
    EXPECT_EQ(slide.copyWith({}), slide);
    // The expected slide is changed by hand, so the comparison also catches a copyWith that loses
    // the texts or the like count while setting the flag.
    StorySlide pinned = slide;
    pinned.pinned = true;
    EXPECT_EQ(slide.copyWith({.pinned = true}), pinned);
}

TEST(ActivityRecords, SameAsAndKinds) {
    const Activity song{.kind = u"listening"_s,
                        .app = u"Player"_s,
                        .title = u"Song"_s,
                        .artist = u"A"_s,
                        .album = u"B"_s,
                        .art = u"https://a/1.jpg"_s,
                        .startedAt = 1000,
                        .endsAt = 5000};
    // Two records count as the same activity when just the end time, the artwork and the action
    // link differ, details that may change while one song plays. A different start time or album
    // makes it another activity.
    Activity later = song;
    later.endsAt = 9000;
    later.art = u"https://a/2.jpg"_s;
    later.actionUri = u"https://search"_s;
    EXPECT_TRUE(song.sameAs(later));
    Activity restarted = song;
    restarted.startedAt = 2000;
    EXPECT_FALSE(song.sameAs(restarted));
    Activity other = song;
    other.album = u"C"_s;
    EXPECT_FALSE(song.sameAs(other));

    // Media covers both listening and watching, while playing is a kind of its own outside it.
    EXPECT_TRUE(song.isMedia());
    EXPECT_TRUE(song.isListening());
    EXPECT_TRUE(Activity{.kind = u"watching"_s}.isMedia());
    EXPECT_FALSE(Activity{.kind = u"playing"_s}.isMedia());
    EXPECT_TRUE(Activity{.kind = u"playing"_s}.isPlaying());
}

TEST(DetectedAppJson, RoundTripDefaultsAndCopies) {
    // The flag is false because a missing "enabled" reads as true: if the writer dropped the false
    // value, the trip would turn the application back on.
    const DetectedApp app{.id = u"spotify"_s, .name = u"Spotify"_s, .art = u"icon"_s, .enabled = false};
    EXPECT_EQ(throughText(app), app);
    EXPECT_EQ(throughText(DetectedApp{}), DetectedApp{});
    // The four members are written even at their defaults, unlike the poll, which leaves default
    // values out.
    EXPECT_EQ(keysOf(DetectedApp{}.toJson()).size(), 4);
    EXPECT_TRUE(DetectedApp::fromJson(parseObject(R"({"id": "x"})")).enabled);
    EXPECT_EQ(app.copyWith({}), app);
    EXPECT_TRUE(app.copyWith({.enabled = true}).enabled);
    EXPECT_EQ(app.copyWith({.enabled = true}).name, app.name);
    // The text "no" is refused and not read as a boolean, and the same strictness holds for the id
    // and the artwork.
    for (const char *json : {R"({"enabled": "no"})", R"({"id": 1})", R"({"art": []})"}) {
        EXPECT_THROW(DetectedApp::fromJson(parseObject(json)), JsonTypeError) << json;
    }
}

}  // namespace

TEST(Activity, AppNameTranslatesOnlyTheGenericMediaName) {
    l10n::L10n l10n;
    // appName takes no translator, so the one set up here reaches it through this scope. The scope
    // is declared after l10n and is therefore destroyed first, while the object it refers to still
    // exists.
    l10n::L10n::Scope scope(l10n);
    // Catalogue keys are the Russian source texts. With this single entry "Медиа" becomes "Media"
    // in English, and "Spotify", which has no entry, comes back unchanged.
    l10n.setEnglish(
        std::make_shared<const l10n::Catalogue>(l10n::Catalogue{{QStringLiteral("Медиа"), QStringLiteral("Media")}}));
    l10n.setLocale(QStringLiteral("en"));
    EXPECT_EQ(Activity{.app = QStringLiteral("Медиа")}.appName(), QStringLiteral("Media"));
    EXPECT_EQ(Activity{.app = QStringLiteral("Spotify")}.appName(), QStringLiteral("Spotify"));
    // No Russian catalogue is installed, so under this locale the source text itself is the
    // result.
    l10n.setLocale(QStringLiteral("ru"));
    EXPECT_EQ(Activity{.app = QStringLiteral("Медиа")}.appName(), QStringLiteral("Медиа"));
}

}  // namespace story_activity_test
