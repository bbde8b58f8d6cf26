// Chat-list rows: their JSON object in the chat-list snapshot and the helpers the views use.

#include "models/chat.h"

#include "model_test_util.h"

#include <QDateTime>
#include <QList>

#include <ctime>

namespace chat_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::keysOf;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

// Builds a chat row with its members away from their defaults and checks what survives a trip
// through JSON, then the time label, the call and guild rules and copyWith. storedChat() is the
// shared starting point: tests take a fresh copy, change a few members and compare whole records,
// so a member that is dropped or altered on the way shows up as an inequality. The tests share no
// variables, but the zone test changes the TZ variable of the whole process and puts it back at
// its end.
Chat storedChat() {
    // A newly stored member needs a value here that differs from its default; otherwise losing it
    // in toJson or fromJson would still compare equal. The preview expires 86400 seconds, one day,
    // after timeUnix.
    return Chat{.id = u"c-1"_s,
                .name = u"Команда"_s,
                .av = u"linear-gradient(135deg, #f00, #00f)"_s,
                .txt = u"К"_s,
                .avatarUrl = u"/media/av.png"_s,
                .online = true,
                .prev = u"Анна: привет"_s,
                .time = u"12:30"_s,
                .timeUnix = 1709800200,
                .previewExpiresUnix = 1709886600,
                .linkedChatId = u"c-2"_s,
                .signMessages = true,
                .callsDisabled = true,
                .topicsEnabled = true,
                .topicsAdminsOnly = true,
                .unread = 5,
                .pin = true,
                .mute = true,
                .archived = true,
                .peerId = u"u-1"_s,
                .pinnedMessageId = u"m-3"_s,
                .pinned = ReplyQuote{.name = u"Анна"_s, .text = u"Правила"_s, .msgId = u"m-3"_s},
                .status = u"в сети"_s,
                .statusAt = 1709800000,
                .group = true,
                .bot = true,
                .kind = u"group"_s,
                .ownerId = u"u-1"_s,
                .description = u"Рабочий чат"_s,
                .username = u"team"_s,
                .memberCount = 12,
                .onlineCount = 3,
                .verified = true,
                .emojiStatus = u"🔥"_s};
}

TEST(ChatJson, FullAndMinimalRowsReadBackEqual) {
    EXPECT_EQ(throughText(storedChat()), storedChat());
    // Just the four members that fromJson insists on; ReadRules below shows that leaving out any
    // one of them throws.
    const Chat minimal{.id = u"c"_s, .name = u"n"_s, .av = u"#fff"_s, .txt = u"N"_s};
    EXPECT_EQ(throughText(minimal), minimal);
    // Members always written, even at their defaults; "unread" is written as 0.
    EXPECT_EQ(keysOf(minimal.toJson()),
              (QStringList{u"archived"_s, u"av"_s, u"bot"_s, u"group"_s, u"id"_s, u"mute"_s, u"name"_s, u"online"_s,
                           u"pin"_s, u"prev"_s, u"status"_s, u"time"_s, u"txt"_s, u"unread"_s}));
}

TEST(ChatJson, RuntimeFieldsAreLost) {
    Chat c = storedChat();
    // The kind is the one member changed here that is stored, so it is also the one carried over
    // into the expected row.
    c.kind = u"guild_voice"_s;
    c.saved = true;
    c.peerReadSeq = 7;
    c.lastSeq = 9;
    c.lastOut = true;
    c.guildId = u"g-1"_s;
    c.parentId = u"cat-1"_s;
    c.position = 2;
    c.myPerms = 0xFF;
    c.mentionCount = 1;
    c.draft = u"черновик"_s;
    c.nameBadges = {u"staff"_s};
    const Chat back = throughText(c);
    // Starting again from the fixture means that each runtime member must come back at its
    // default: if, say, lastSeq were written, back would hold 9 and differ.
    Chat expected = storedChat();
    expected.kind = u"guild_voice"_s;
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(back.isGuildChannel());  // still recognised by its kind
}

TEST(ChatJson, ReadRules) {
    const Chat c = Chat::fromJson(parseObject(
        R"({"id": "c", "name": "n", "av": "a", "txt": "t", "timeUnix": 3.9, "memberCount": 7.2, "unread": 3})"));
    // Times and member counts drop their fraction, 3.9 to 3 and 7.2 to 7, while "unread" takes
    // whole numbers only and throws on 3.5 in the list below.
    EXPECT_EQ(c.timeUnix, 3);
    EXPECT_EQ(c.memberCount, 7);
    EXPECT_EQ(c.unread, 3);

    // Each object has a single fault, so a row that stops throwing points at one rule: four lack a
    // required member, the others hold a member of the wrong kind. The "pinned" row fails inside
    // the nested quote, which needs its text as well as its name.
    const char *unreadable[] = {
        R"({"name": "n", "av": "a", "txt": "t"})",
        R"({"id": "c", "av": "a", "txt": "t"})",
        R"({"id": "c", "name": "n", "txt": "t"})",
        R"({"id": "c", "name": "n", "av": "a"})",
        R"({"id": 1, "name": "n", "av": "a", "txt": "t"})",
        R"({"id": "c", "name": "n", "av": "a", "txt": "t", "unread": 3.5})",
        R"({"id": "c", "name": "n", "av": "a", "txt": "t", "unread": "3"})",
        R"({"id": "c", "name": "n", "av": "a", "txt": "t", "pin": 1})",
        R"({"id": "c", "name": "n", "av": "a", "txt": "t", "pinned": {"name": "x"}})",
        R"({"id": "c", "name": "n", "av": "a", "txt": "t", "kind": ["group"]})",
    };
    for (const char *json : unreadable) EXPECT_THROW(Chat::fromJson(parseObject(json)), JsonTypeError) << json;
}

TEST(ChatHelpers, TimeLabel) {
    Chat c;
    c.time = u"вчера"_s;
    // Without a timeUnix the ready-made text is shown as it stands; once timeUnix is set below, it
    // wins although time still holds the old word.
    EXPECT_EQ(c.timeLabel(), u"вчера"_s);
    // A QDateTime made without a zone is local time, so the expected 13:07 holds in whatever zone
    // the test runs.
    c.timeUnix = QDateTime(QDate(2024, 3, 7), QTime(13, 7)).toSecsSinceEpoch();
    EXPECT_EQ(c.timeLabel(), u"13:07"_s);
    c.timeUnix = QDateTime(QDate(2024, 3, 7), QTime(9, 5)).toSecsSinceEpoch();
    EXPECT_EQ(c.timeLabel(), u"09:05"_s);
}

// The label is the local wall time on both sides of a change of the zone's offset, in a zone
// with summer time and in one whose offset is not whole hours.
TEST(ChatHelpers, TimeLabelFollowsTheZonesOffsetChanges) {
    const QByteArray saved = qgetenv("TZ");
    // qgetenv returns an empty array both for an unset and for an empty variable, so whether TZ
    // existed has to be remembered separately.
    const bool had = qEnvironmentVariableIsSet("TZ");
    // The days of the changes of 2023 in either hemisphere, each day in one zone only.
    const struct {
        const char *zone;
        QList<QDate> days;
    } zones[] = {{"Europe/Berlin", {QDate(2023, 3, 26), QDate(2023, 10, 29)}},
                 {"Australia/Adelaide", {QDate(2023, 4, 2), QDate(2023, 10, 1)}}};
    for (const auto &[zone, days] : zones) {
        qputenv("TZ", zone);
        // The C library keeps the zone it has already read; tzset makes it read the changed TZ
        // before any label is computed.
        tzset();
        for (const QDate &day : days) {
            const qint64 from = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 6 * 3600;
            // The step is 433 seconds, which does not divide an hour, so the samples drift over
            // different minutes and seconds instead of hitting the same ones each hour.
            for (qint64 t = from; t < from + 30 * 3600; t += 7 * 60 + 13) {
                Chat c;
                c.timeUnix = t;
                ASSERT_EQ(c.timeLabel(), QDateTime::fromSecsSinceEpoch(t).time().toString(u"HH:mm"_s))
                    << zone << " " << t;
            }
        }
    }
    // An absent variable is removed again rather than set to an empty text, because an empty TZ
    // does not mean the same as none.
    if (had) qputenv("TZ", saved);
    else qunsetenv("TZ");
    // Needed a second time, or the C library would go on using the last zone of the loop in later
    // tests.
    tzset();
}

TEST(ChatHelpers, CallsAndGuildChannels) {
    // Either a guild kind or a guildId makes a row a guild channel. Calls are refused for
    // channels, saved rows, rows with callsDisabled and guild kinds other than voice; a guildId
    // with an empty kind still allows them.
    const struct {
        Chat chat;
        bool calls;
        bool guild;
    } cases[] = {
        {Chat{}, true, false},
        {Chat{.group = true, .kind = u"group"_s}, true, false},
        {Chat{.kind = u"channel"_s}, false, false},
        {Chat{.callsDisabled = true}, false, false},
        {Chat{.saved = true}, false, false},
        {Chat{.kind = u"guild_voice"_s}, true, true},
        {Chat{.kind = u"guild_text"_s}, false, true},
        {Chat{.kind = u"guild_news"_s}, false, true},
        {Chat{.guildId = u"g"_s}, true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.chat.allowsCalls(), c.calls) << c.chat.kind.toStdString();
        EXPECT_EQ(c.chat.isGuildChannel(), c.guild) << c.chat.kind.toStdString();
    }
}

TEST(ChatHelpers, CopyWithKeepsEverythingElse) {
    Chat c = storedChat();
    // Runtime members are set too, because copyWith has to carry them along although JSON drops
    // them.
    c.saved = true;
    c.guildId = u"g-1"_s;
    c.unread = 4;
    c.mentionCount = 2;
    c.lastSeq = 40;
    c.draft = u"d"_s;
    EXPECT_EQ(c.copyWith({}), c);

    // A false is a real new value and replaces the stored true, whereas nullopt means "not given":
    // username stays "team", so copyWith cannot be used to clear it.
    const Chat renamed = c.copyWith({.name = u"Новое"_s, .signMessages = false, .username = std::nullopt});
    Chat expected = c;
    expected.name = u"Новое"_s;
    expected.signMessages = false;
    EXPECT_EQ(renamed, expected);
}

}  // namespace

}  // namespace chat_test
