// The message record: its JSON object in history snapshots, the companions it embeds, the row
// key of lists and the reaction helpers.

#include "models/message.h"

#include "model_test_util.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

namespace message_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

// A message with every stored field away from its default and every unstored one at it.
Message fullMessage() {
    // The round-trip tests compare this record as a whole, so a member left at its default here
    // could be lost in JSON unnoticed; a new stored member belongs in this function. clientKey is
    // left unset on purpose, since it is not written beside a server id and would make the
    // comparison fail.
    Message m;
    m.id = u"m-17"_s;
    m.seq = 412;
    m.out = true;
    m.serverTextIsPlain = true;
    m.text = u"Привет, **мир**"_s;
    m.time = u"12:30"_s;
    m.timeUnix = 1709800200;
    m.expiresUnix = 1709886600;
    m.date = u"2024-03-07"_s;
    m.edited = true;
    m.sender = u"Анна"_s;
    m.senderId = u"u-1"_s;
    m.reply = ReplyQuote{.name = u"Борис"_s, .text = u"Как дела?"_s, .msgId = u"m-16"_s};
    m.forwarded = ForwardInfo{.fromName = u"Новости"_s, .fromId = u"c-9"_s};
    m.photo = true;
    m.sticker = u"tlv_salute"_s;
    m.gif = GifData{.id = u"g1"_s,
                    .url = u"https://g/1.webp"_s,
                    .previewUrl = u"https://g/1s.webp"_s,
                    .width = 320,
                    .height = 240,
                    .title = u"cat"_s};
    m.attach = AttachData{.kind = u"file"_s,
                          .icon = u"M0 0h24"_s,
                          .title = u"Отчёт"_s,
                          .sub = u"2 КБ"_s,
                          .tint = u"linear-gradient(135deg, #111, #222)"_s};
    // A present url with an absent path also checks that an optional member inside a nested record
    // stays absent instead of coming back as an empty text.
    m.voice =
        VoiceData{.dur = u"0:07"_s, .path = std::nullopt, .url = u"/media/v1.ogg"_s, .wave = QList<double>{0.1, 0.8}};
    // The two reactions differ in "me" as well as in count, so neither a constant flag nor a
    // swapped order would pass.
    m.reacts = {Reaction{.e = u"👍"_s, .n = 3, .me = true}, Reaction{.e = u"🔥"_s, .n = 1, .me = false}};
    m.media = {MediaFile{.name = u"a.jpg"_s,
                         .size = 2048,
                         .isImage = true,
                         .mime = u"image/jpeg"_s,
                         .url = u"/media/a.jpg"_s,
                         .kind = u"photo"_s,
                         .w = 800,
                         .h = 600}};
    m.customSticker = CustomSticker{.id = u"st_1"_s, .format = u"image"_s, .data = u"/media/s.png"_s, .pack = u"p1"_s};
    m.circle = CircleVideo{.dur = u"0:12"_s, .url = u"/media/c.mp4"_s, .shape = u"heart"_s};
    m.poll = PollData{.question = u"Когда?"_s,
                      .options = {PollOption{.id = u"o1"_s, .text = u"Сегодня"_s, .votes = 2, .me = true}},
                      .multiple = true,
                      .totalVoters = 2,
                      .iVoted = true};
    m.call = CallLog{.result = u"ended"_s, .mode = u"video"_s, .dur = 95, .callerId = u"u-2"_s};
    m.system = SystemEvent{.kind = u"gift"_s, .actor = u"Анна"_s, .detail = u"Роза"_s, .ref = u"gift-3"_s};
    m.commentCount = 4;
    m.paidReactionCount = 2;
    m.senderTag = MemberTag{.role = u"admin"_s, .label = u"модератор"_s, .rgb = 0x7C5CFF};
    m.hideChannelSignature = true;
    m.threadRootId = u"m-1"_s;
    m.postChatId = u"c-5"_s;
    m.postId = u"m-2"_s;
    m.authorSignature = u"Редакция"_s;
    return m;
}

TEST(MessageJson, FullAndDefaultRecordsReadBackEqual) {
    const Message full = fullMessage();
    // First the object straight from toJson, then the same through JSON text: if just the second
    // fails, the fault lies in how a value is turned into text and parsed again, not in the member
    // list.
    EXPECT_EQ(Message::fromJson(full.toJson()), full);
    EXPECT_EQ(throughText(full), full);

    const Message plain;
    EXPECT_EQ(throughText(plain), plain);
    // Only the members that are always written stand in a default message.
    EXPECT_EQ(modeltest::keysOf(plain.toJson()), (QStringList{u"edited"_s, u"out"_s, u"photo"_s, u"time"_s}));
}

TEST(MessageJson, DefaultsAreLeftOut) {
    Message m;
    m.text = u""_s;  // a present empty text is written
    // Negative times and counts are dropped like zero ones, so the keys listed below must be
    // missing for both.
    m.timeUnix = -5;
    m.commentCount = -1;
    const QJsonObject o = m.toJson();
    EXPECT_TRUE(o.contains("text"_L1));
    // "id" and "ck" belong to the list because this message has neither; a record with no identity
    // at all can still be written.
    for (const char *key : {"seq", "timeUnix", "expiresUnix", "commentCount", "paidReactionCount", "date", "reacts",
                            "media", "threadRootId", "serverTextIsPlain", "hideChannelSignature", "id", "ck"}) {
        EXPECT_FALSE(o.contains(QLatin1StringView(key))) << key;
    }
}

TEST(MessageJson, ClientKeyStandsOnlyUntilTheServerIdIsKnown) {
    Message m;
    m.clientKey = u"ck-1"_s;
    // Before the server has answered, the client key is the one identity the stored message has,
    // so it has to survive a restart.
    EXPECT_EQ(m.toJson().value("ck"_L1).toString(), u"ck-1"_s);
    EXPECT_FALSE(m.toJson().contains("id"_L1));

    m.id = u"m-5"_s;
    // The record still holds its client key; it is the writer that leaves it out once an id
    // exists.
    EXPECT_FALSE(m.toJson().contains("ck"_L1));

    const Message both = Message::fromJson(parseObject(R"({"id": "m-5", "ck": "ck-1"})"));
    EXPECT_EQ(both.id, u"m-5"_s);
    // Reader and writer keep the same rule: the id wins, and a "ck" found beside it is ignored.
    // That keeps a stored object from producing a record that toJson would write differently.
    EXPECT_EQ(both.clientKey, std::nullopt);
    EXPECT_EQ(Message::fromJson(parseObject(R"({"ck": "ck-1"})")).clientKey, u"ck-1"_s);
    // "ck" is not read at all beside a server id, so not even its kind matters then.
    EXPECT_NO_THROW(Message::fromJson(parseObject(R"({"id": "m-5", "ck": 5})")));
    EXPECT_THROW(Message::fromJson(parseObject(R"({"ck": 5})")), JsonTypeError);
}

TEST(MessageJson, NumbersAndTrueFlags) {
    const Message m = Message::fromJson(parseObject(
        R"({"seq": 12.9, "timeUnix": 1700000000.7, "commentCount": 3, "serverTextIsPlain": "yes",
            "hideChannelSignature": 1})"));
    // Sequence numbers and times are cut toward zero, 12.9 to 12, whereas a reaction's count of
    // 1.5 makes the message unreadable in the next test.
    EXPECT_EQ(m.seq, 12);
    EXPECT_EQ(m.timeUnix, 1700000000);
    EXPECT_EQ(m.commentCount, 3);
    // Flags written only as true read as true only for the JSON value true, and never fail.
    EXPECT_FALSE(m.serverTextIsPlain);
    // The number 1 does not count as true, and neither does the text "yes" above; contrast "out",
    // where a text throws.
    EXPECT_FALSE(m.hideChannelSignature);
}

TEST(MessageJson, OneBadValueMakesTheMessageUnreadable) {
    // Each row holds one bad value, at the top level, in a nested record or in a list element. No
    // part is repaired or skipped: a fault deep inside a poll option makes the read of the whole
    // message throw, so callers have to expect JsonTypeError from any stored row.
    const char *cases[] = {
        R"({"timeUnix": "1700000000"})",
        R"({"text": 5})",
        R"({"out": "true"})",
        R"({"id": 17})",
        R"({"reply": "quote"})",
        R"({"reply": {"name": "a"}})",            // a required member of a nested record
        R"({"reacts": [{"e": "x", "n": 1.5}]})",  // a real count
        R"({"reacts": [{"n": 1}]})",
        R"({"reacts": ["👍"]})",  // an element that is not an object
        R"({"reacts": {"e": "x", "n": 1}})",
        R"({"media": [{"name": "a", "size": 1.5}]})",
        R"({"attach": {"kind": "file"}})",
        R"({"poll": {"options": [{"id": 3}]}})",
        R"({"customSticker": {"format": "svg"}})",
        R"({"call": {"dur": "5"}})",
        R"({"voice": {"wave": [0.1, "loud"]}})",
        R"({"gif": {"width": "wide"}})",
    };
    for (const char *json : cases) {
        EXPECT_THROW(Message::fromJson(parseObject(json)), JsonTypeError) << json;
    }
}

TEST(MessageJson, MalformedSenderTagIsDroppedAlone) {
    // The sender tag is the exception to the rule above: whatever is wrong within it, the message
    // is read without a tag. The text is checked too, to show that the rest of the record came
    // through.
    const char *cases[] = {
        R"({"text": "hi", "senderTag": 5})",
        R"({"text": "hi", "senderTag": {"role": 1, "label": "x"}})",
        R"({"text": "hi", "senderTag": {"label": "x"}})",
        R"({"text": "hi", "senderTag": {"role": "admin", "rgb": 1.5}})",
        R"({"text": "hi", "senderTag": {"role": "admin", "label": []}})",
    };
    for (const char *json : cases) {
        const Message m = Message::fromJson(parseObject(json));
        EXPECT_EQ(m.senderTag, std::nullopt) << json;
        EXPECT_EQ(m.text, u"hi"_s) << json;
    }
    // A tag needs just its role; label and colour fall back to an empty text and 0. This fromJson
    // reports failure by returning an empty result instead of throwing, hence the check before it
    // is dereferenced.
    const auto tag = MemberTag::fromJson(parseObject(R"({"role": "owner"})"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(*tag, (MemberTag{.role = u"owner"_s, .label = u""_s, .rgb = 0}));
}

TEST(MessageJson, UnstoredStateReadsAsFresh) {
    Message m = fullMessage();
    // From here on, members that toJson does not write are filled on top of a complete record,
    // including the list of names inside a stored reaction.
    m.mentions = {u"u-3"_s};
    m.mentionRoles = {u"r-1"_s};
    m.mentionsEveryone = true;
    m.nameBadges = {u"staff"_s};
    m.reacts.first().who = {u"Вы"_s, u"Анна"_s};
    m.status = u"uploading"_s;
    m.transcriptState = TranscriptState::done;
    m.translation = u"Hello"_s;

    const Message back = throughText(m);
    EXPECT_TRUE(back.mentions.isEmpty());
    EXPECT_TRUE(back.mentionRoles.isEmpty());
    EXPECT_FALSE(back.mentionsEveryone);
    EXPECT_TRUE(back.nameBadges.isEmpty());
    EXPECT_TRUE(back.reacts.first().who.isEmpty());
    // An "uploading" message comes back as "done", because the status is not stored and a fresh
    // record starts with that value. The progress of an upload cannot be recovered from a
    // snapshot.
    EXPECT_EQ(back.status, u"done"_s);
    EXPECT_EQ(back.transcriptState, TranscriptState::idle);
    EXPECT_EQ(back.translation, std::nullopt);
}

TEST(MessageCompanions, ReadRulesOfTheirMembers) {
    // A call record without a mode is an audio call; a zero duration stays zero.
    const CallLog noMode = throughText(CallLog{.result = u"missed"_s, .mode = u""_s, .dur = 0});
    // The empty mode does not survive: it reads back as "audio", so this record is one that does
    // not compare equal after the trip.
    EXPECT_EQ(noMode.mode, u"audio"_s);
    EXPECT_EQ(noMode.dur, 0);
    EXPECT_EQ(CallLog::fromJson(parseObject(R"({"dur": 61.8})")).dur, 61);

    // A quote needs its name as well as its text; the message test above covers the missing text,
    // this line the missing name. The quoted message's id may be absent and reads as empty.
    EXPECT_THROW(ReplyQuote::fromJson(parseObject(R"({"text": "t"})")), JsonTypeError);
    EXPECT_EQ(ReplyQuote::fromJson(parseObject(R"({"name": "a", "text": "t"})")).msgId, u""_s);
    // The extra parentheses keep the preprocessor from taking the comma between the initialisers
    // as one between macro arguments.
    EXPECT_FALSE((ReplyQuote{.name = u"a"_s, .text = u"t"_s}.toJson().contains("msg_id"_L1)));

    EXPECT_EQ(ForwardInfo::fromJson(parseObject(R"({})")), ForwardInfo{});
    EXPECT_EQ(modeltest::keysOf(SystemEvent{.kind = u"join"_s}.toJson()), QStringList{u"kind"_s});
    EXPECT_EQ(Reaction::fromJson(parseObject(R"({"e": "❤", "n": 2})")).me, false);
}

TEST(MessageViewKey, FixedOnFirstRead) {
    Message local;
    // Asking is what fixes the key: with no id at this moment a "local:" key is made up and kept
    // for later calls.
    const QString key = local.viewKey();
    EXPECT_TRUE(key.startsWith("local:"_L1));
    local.id = u"m-99"_s;  // confirmed by the server later
    // A list that identifies its rows by this key sees the same row before and after the
    // confirmation. If the key moved to "m-99", the row would look removed and a new one inserted.
    EXPECT_EQ(local.viewKey(), key);

    Message other;
    EXPECT_NE(other.viewKey(), key);

    Message confirmedBeforeShown;
    confirmedBeforeShown.id = u"m-100"_s;
    // Here the id was known before the first read, so the id itself becomes the key. The order of
    // setting the id and calling viewKey() decides which form a message gets.
    EXPECT_EQ(confirmedBeforeShown.viewKey(), u"m-100"_s);

    // A copy is the same message in another place: it keeps the fixed key, and the key never
    // makes two otherwise equal messages differ.
    const Message copy = local;
    EXPECT_EQ(copy.viewKey(), key);
    Message unread;
    unread.id = u"m-99"_s;
    // This message has the same id but has not been asked for its key, while the other holds a
    // fixed "local:" one. Comparison has to ignore that difference, or merely showing a message
    // would change its equality.
    EXPECT_EQ(unread, local);
}

TEST(MessageViewKey, UnconfirmedMessagesNeverShareAKey) {
    QSet<QString> keys;
    // Each message is a temporary that is gone before the next is made and may reuse its address,
    // so a key derived from the address could repeat. The set would then end up with fewer than
    // 500 entries.
    for (int i = 0; i < 500; ++i) keys.insert(Message{}.viewKey());
    EXPECT_EQ(keys.size(), 500);
}

TEST(MessageHelpers, LocalDateAndContent) {
    Message m;
    m.date = u"вчера"_s;
    // A date that is already there is returned as it stands, even if it is a word and not a date;
    // timeUnix is consulted when it is empty.
    EXPECT_EQ(m.localDate(), u"вчера"_s);
    m.date.clear();
    EXPECT_EQ(m.localDate(), u""_s);
    // One minute before local midnight: west of Greenwich the UTC day is already the 8th, so the
    // expected 7th shows that the day is taken in local time.
    m.timeUnix = QDateTime(QDate(2024, 3, 7), QTime(23, 59)).toSecsSinceEpoch();
    EXPECT_EQ(m.localDate(), u"2024-03-07"_s);

    EXPECT_FALSE(m.hasText());
    m.text = u""_s;
    // An empty text counts as no text here, although toJson still writes it; the two kinds of
    // "empty" differ in storage but not for the views.
    EXPECT_FALSE(m.hasText());
    m.text = u"x"_s;
    EXPECT_TRUE(m.hasText());
    EXPECT_FALSE(m.hasMedia());
    m.media.append(MediaFile{.name = u"a"_s});
    EXPECT_TRUE(m.hasMedia());
}

TEST(ReactionEmoji, CompareWithoutVariationSelector) {
    // U+FE0F asks for the colourful form of a character and may be missing on one side, so both
    // spellings of the heart must give one key.
    EXPECT_EQ(canonReactionEmoji(u"\u2764\uFE0F"_s), u"\u2764"_s);
    EXPECT_EQ(canonReactionEmoji(u"👍"_s), u"👍"_s);
    // The selector is removed wherever it stands, at the start and in the middle, while U+20E3,
    // which makes the keycap, is kept.
    EXPECT_EQ(canonReactionEmoji(u"\uFE0F1\uFE0F\u20E3"_s), u"1\u20E3"_s);
    EXPECT_EQ(canonReactionEmoji(u""_s), u""_s);
}

TEST(ReactionEmoji, RosterOfALiveUpdate) {
    // U+001E separates the records and U+001F the parts within one: first the emoji, then the
    // names.
    const QString rs = QString(QChar(0x1E));
    const QString us = QString(QChar(0x1F));
    EXPECT_TRUE(parseReactionRoster(u""_s).isEmpty());

    const auto roster = parseReactionRoster(u"👍"_s + us + u"Анна"_s + us + u"Борис"_s + rs + rs  // empty record
                                            + u"\u2764\uFE0F"_s + rs                             // emoji only
                                            + u"🔥"_s + us + us + rs                              // names all empty
                                            + us + u"Никто"_s + rs                               // no emoji
                                            + u"👍"_s + us + u"Вера"_s);                          // replaces the first
    // Six records leave three entries: the blank one and the one without an emoji are dropped, and
    // the second 👍 takes the place of the first.
    EXPECT_EQ(roster.size(), 3);
    // The later record replaces the list and is not merged into it, so Анна and Борис are gone.
    EXPECT_EQ(roster.value(u"👍"_s), QStringList{u"Вера"_s});
    // Keys are stored in their canonical form, without U+FE0F, so a lookup has to pass its emoji
    // through canonReactionEmoji first.
    EXPECT_TRUE(roster.contains(u"\u2764"_s));
    EXPECT_TRUE(roster.value(u"\u2764"_s).isEmpty());
    EXPECT_TRUE(roster.value(u"🔥"_s).isEmpty());

    const auto ordered = parseReactionRoster(u"👍"_s + us + u"Анна"_s + us + us + u"Борис"_s);
    // The empty name between the two separators is skipped, and the others keep the order in which
    // they were sent.
    EXPECT_EQ(ordered.value(u"👍"_s), (QStringList{u"Анна"_s, u"Борис"_s}));
}

}  // namespace

}  // namespace message_test
