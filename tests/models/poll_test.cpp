// Polls: their JSON object, closing, the encrypted placeholder texts and the merge of updates.

#include "models/poll.h"

#include "model_test_util.h"

#include <QJsonArray>

namespace poll_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::keysOf;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

// Both characters are invisible on screen (U+2060 is the word joiner, U+200B the zero width
// space), so the value is spelled with escapes and would look like an empty text if it were pasted
// in directly.
const QString kPlaceholder = u"\u2060\u200B"_s;

// The defaults describe an option without votes. The first test relies on this: such an option is
// written with just its "id" and "text" keys.
PollOption option(const QString &id, const QString &text, qint64 votes = 0, bool me = false) {
    return PollOption{.id = id, .text = text, .votes = votes, .me = me};
}

// Flags are set and counts are non-zero in the full poll, so a member lost while writing or
// reading breaks the equality. The default poll covers the other half: what the writer leaves out,
// the reader has to restore as the default.
TEST(PollJson, RoundTripAndAlwaysWrittenOptions) {
    const PollData full{
        .question = u"Куда?"_s,
        .options = {PollOption{
                        .id = u"a"_s, .text = u"Туда"_s, .votes = 3, .me = true, .voterNames = {u"Анна"_s, u"Вы"_s}},
                    option(u"b"_s, u"Сюда"_s)},
        .showWhoVoted = true,
        .multiple = true,
        .allowAdd = true,
        .allowRevote = true,
        .quiz = true,
        .correctId = u"a"_s,
        .shuffle = true,
        .closed = true,
        .closesAt = 1710000000000,
        .totalVoters = 3,
        .iVoted = true};
    EXPECT_EQ(throughText(full), full);

    const PollData empty;
    EXPECT_EQ(throughText(empty), empty);
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical and say nothing
    // about the order of the fields.
    EXPECT_EQ(keysOf(empty.toJson()), (QStringList{u"options"_s, u"question"_s}));
    EXPECT_TRUE(empty.toJson().value("options"_L1).toArray().isEmpty());
    EXPECT_EQ(keysOf(option(u"a"_s, u"x"_s).toJson()), (QStringList{u"id"_s, u"text"_s}));

    // Numbers with a fraction or an exponent are accepted for whole-number fields, and the
    // fraction is cut off, not rounded: 4.9 voters read as 4.
    const PollData truncated = PollData::fromJson(parseObject(R"({"closes_at": 1.5e12, "total_voters": 4.9})"));
    EXPECT_EQ(truncated.closesAt, 1500000000000);
    EXPECT_EQ(truncated.totalVoters, 4);
    // A value of the wrong kind is not converted: 1 does not pass for true, nor a number for an
    // option or a voter name. The error also escapes from the nested lists instead of dropping the
    // bad entry.
    for (const char *json : {R"({"options": [1]})", R"({"quiz": 1})", R"({"options": [{"voter_names": [1]}]})"}) {
        EXPECT_THROW(PollData::fromJson(parseObject(json)), JsonTypeError) << json;
    }
}

TEST(PollHelpers, ClosingTime) {
    const qint64 now = 1'700'000'000'000;
    EXPECT_FALSE(PollData{}.isClosed(now));
    EXPECT_TRUE(PollData{.closed = true}.isClosed(now));
    // The closing moment itself counts as closed: now - 1 and now are closed, and now + 1 is the
    // first value still open. A fixed time is passed in so that these edges do not depend on the
    // clock.
    EXPECT_TRUE(PollData{.closesAt = now - 1}.isClosed(now));
    EXPECT_TRUE(PollData{.closesAt = now}.isClosed(now));
    EXPECT_FALSE(PollData{.closesAt = now + 1}.isClosed(now));
    // Without an argument the poll is measured against a time it obtains itself, so the sample
    // uses a closing time long past.
    EXPECT_TRUE(PollData{.closesAt = 1}.isClosed());
}

// A placeholder is a non-empty text made up of these invisible characters, in whatever number. An
// empty text, an ordinary space or one visible letter beside them makes it a real text.
TEST(PollHelpers, EncryptedPlaceholderTexts) {
    const struct {
        QString text;
        bool placeholder;
    } cases[] = {
        {u""_s, false},        {u"\u200B"_s, true}, {kPlaceholder, true}, {u"\u2060\u2060\u200B"_s, true},
        {u"a\u200B"_s, false}, {u" "_s, false},
    };
    // The size is printed because the texts themselves would be invisible in a failure message.
    for (const auto &c : cases) EXPECT_EQ(PollData::isE2eeWireLabel(c.text), c.placeholder) << c.text.size();
}

TEST(PollUpdate, LiveUpdateKeepsMyVotes) {
    PollData mine{.question = u"Q"_s,
                  .options = {option(u"a"_s, u"A"_s), option(u"b"_s, u"B"_s, 1, true)},
                  .multiple = true,
                  .iVoted = true};
    // The choices here contradict the local ones on purpose: option "a" arrives as mine and "b" as
    // not mine, while the local poll has it the other way round.
    const PollData live{
        .question = u"Q"_s,
        .options = {option(u"a"_s, u"A"_s, 4, true), option(u"b"_s, u"B"_s, 2, false), option(u"c"_s, u"C"_s, 0, true)},
        .multiple = false,
        .allowAdd = true,
        .closed = true,
        .totalVoters = 6,
        .iVoted = false};
    mine.applyUpdate(live, true);

    // An ASSERT, since the lines below index up to element 2 and must not run on a shorter list.
    ASSERT_EQ(mine.options.size(), 3);
    EXPECT_FALSE(mine.options[0].me);
    EXPECT_TRUE(mine.options[1].me);
    EXPECT_FALSE(mine.options[2].me);  // new in the update
    EXPECT_EQ(mine.options[0].votes, 4);
    // My own vote survives although the update says false, while the closed flag, permission to
    // add options and totals come from the update.
    EXPECT_TRUE(mine.iVoted);
    EXPECT_TRUE(mine.closed);
    EXPECT_TRUE(mine.allowAdd);
    EXPECT_EQ(mine.totalVoters, 6);
    EXPECT_TRUE(mine.multiple);  // settings of the poll itself are kept
}

TEST(PollUpdate, AnswerToMyOwnRequestTakesTheServersChoice) {
    PollData mine{.options = {option(u"a"_s, u"A"_s, 0, true)}, .iVoted = true};
    // With false as the second argument the choice in the update replaces the local one, so
    // withdrawing a vote clears both the option's mark and iVoted.
    mine.applyUpdate(PollData{.options = {option(u"a"_s, u"A"_s, 0, false)}, .iVoted = false}, false);
    EXPECT_FALSE(mine.options[0].me);
    EXPECT_FALSE(mine.iVoted);
}

// An incoming placeholder must not overwrite a text that is already readable. Any other incoming
// text wins, even an empty one, because an empty text does not count as a placeholder.
TEST(PollUpdate, OpenedTextsSurvivePlaceholders) {
    const struct {
        QString oldText;
        QString newText;
        QString result;
    } options[] = {
        {u"Opened"_s, kPlaceholder, u"Opened"_s},
        {u"Opened"_s, u"Renamed"_s, u"Renamed"_s},
        {u"Opened"_s, u""_s, u""_s},
        {kPlaceholder, kPlaceholder, kPlaceholder},
        {u""_s, kPlaceholder, kPlaceholder},
    };
    for (const auto &c : options) {
        PollData poll{.options = {option(u"a"_s, c.oldText)}};
        poll.applyUpdate(PollData{.options = {option(u"a"_s, c.newText)}}, true);
        EXPECT_EQ(poll.options[0].text, c.result) << c.oldText.size() << " " << c.newText.size();
    }

    // The question follows the same rule, and the second row shows the opposite direction: a
    // readable question replaces a stored placeholder.
    const struct {
        QString oldQuestion;
        QString newQuestion;
        QString result;
    } questions[] = {
        {u"Readable"_s, kPlaceholder, u"Readable"_s},
        {kPlaceholder, u"Readable"_s, u"Readable"_s},
        {u"Old"_s, u"New"_s, u"New"_s},
        {kPlaceholder, kPlaceholder, kPlaceholder},
    };
    for (const auto &c : questions) {
        PollData poll{.question = c.oldQuestion};
        poll.applyUpdate(PollData{.question = c.newQuestion}, true);
        EXPECT_EQ(poll.question, c.result);
    }
}

}  // namespace

}  // namespace poll_test
