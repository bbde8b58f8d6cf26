// Live message ingestion against the fake backend: what one live message does to the timeline,
// the row's counters and line, the sound and notification stand-ins and the read requests.

#include "message_flow_fixture.h"

#include "state/gifts_api.h"
#include "state/guild_state.h"
#include "support/chat_ids.h"

#include <QCoreApplication>

#include <functional>

namespace timeline_ingest_test {

using namespace flow_testing;

namespace {

using testing_support::kChat;

// The three fields of a MarkRead request that the cases compare. The defaulted equality lets whole
// vectors be compared, so a missing, extra or reordered request fails as well as a wrong value.
struct ReadMark {
    std::string chat;
    int count = 0;
    qint64 seq = 0;
    bool operator==(const ReadMark &) const = default;
};

std::ostream &operator<<(std::ostream &os, const ReadMark &r) {
    return os << r.chat << " count " << r.count << " seq " << r.seq;
}

// One row of the table. arrange fills a fresh state, then message builds what arrives; both get
// the same now, so expiry and echo times can be placed exactly against the state's clock. A case
// that leaves out the trailing tradesRev expects 0.
struct IngestCase {
    const char *name;
    std::function<void(AppState &, qint64 now)> arrange;
    std::function<Message(qint64 now)> message;
    // The whole timeline, including what arrange put there: a dropped message shows as an
    // unchanged list, and an echo confirmed in place as a list that did not grow.
    QStringList texts;  // the chat's timeline afterwards
    qint64 unread = 0;  // of the row (or the guild channel)
    qint64 mentions = 0;
    QString prev;          // the row's line afterwards
    int notifies = 0;      // AppState::changed emissions
    QStringList standIns;  // every stand-in call, in order
    std::vector<ReadMark> markReads;
    int setChatPrefs = 0;
    qint64 tradesRev = 0;  // the gift trades revision afterwards
};

// Sender u1 is the signed-in user of these tests. Only the sender is filled in: the message has
// seq 0 and its direction is not set here, so a test that needs a number or an outgoing message
// sets seq or out itself.
Message fromMe(const QString &id, const QString &text) {
    Message m = incoming(id, 0, text);
    m.senderId = QStringLiteral("u1");
    m.sender = QStringLiteral("Demo User");
    return m;
}

}  // namespace

class IngestTest : public MessageFlowTest {};

TEST_F(IngestTest, OneLiveMessage) {
    const std::vector<IngestCase> cases = {
        {"duplicate id still bumps trades and restores the archived chat",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Bob")};
             s.chatList.archivedIds.insert(kChat);
             // m1 is in the timeline already, so the arriving m1 adds nothing and emits no change.
             // The archived chat is still restored with one SetChatPrefs request, and the trades
             // revision still goes from 0 to 1: neither may depend on the message being new.
             s.msgs[kChat] = {incoming("m1", 1, "old")};
         },
         [](qint64) {
             Message m = incoming("m1", 1, QString());
             m.text.reset();
             m.system = SystemEvent{.kind = "trade_done"};
             return m;
         },
         {"old"},
         0,
         0,
         "",
         0,
         {},
         {},
         1,
         1},
        {"expires this very second: dropped",
         [](AppState &s, qint64) { s.chats = {row(kChat, "Bob")}; },
         [](qint64 now) {
             Message m = incoming("m1", 1, "gone");
             // The limit is inclusive: a message whose expiry equals the current second is already
             // gone. The next case, one second later, is appended, counted and announced.
             m.expiresUnix = now;
             return m;
         },
         {},
         0,
         0,
         "",
         0,
         {},
         {},
         0},
        {"expires a second later: appended",
         [](AppState &s, qint64) { s.chats = {row(kChat, "Bob")}; },
         [](qint64 now) {
             Message m = incoming("m1", 1, "soon gone");
             m.expiresUnix = now + 1;
             return m;
         },
         {"soon gone"},
         1,
         0,
         "soon gone",
         1,
         {"Sfx.incoming", "NotifyService.show:Bob|soon gone"},
         {},
         0},
        {"own message from another device: silent, uncounted, line with the own prefix",
         [](AppState &s, qint64) { s.chats = {row(kChat, "Bob")}; },
         [](qint64) { return fromMe("m9", "from my phone"); },
         {"from my phone"},
         0,
         0,
         "Ты: from my phone",
         1,
         {},
         {},
         0},
        {"echo before the send answer confirms the local message in place",
         [](AppState &s, qint64 now) {
             s.chats = {row(kChat, "Bob")};
             // The local text ends in a space, the echo's begins with one, and the echo is five
             // seconds later; they still match. The timeline keeps the local spelling, does not
             // grow, and the row's line is not written.
             s.msgs[kChat] = {incoming("m1", 1, "before"), localSend("k1", "hello ", now)};
         },
         [](qint64 now) {
             Message m = fromMe("s1", " hello");
             m.seq = 2;
             m.timeUnix = now + 5;
             return m;
         },
         {"before", "hello "},
         0,
         0,
         "",
         1,
         {},
         {},
         0},
        {"echo of an uploading photo is confirmed in place",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Bob")};
             Message local = localSend("k2", "");
             local.status = "uploading";
             // The text is empty on both sides, so the photo has to identify the echo. Its address
             // there carries ?sig=1, which the local one lacks, and this must not prevent the
             // match. Unlike the text echo above, this one writes the row's line.
             local.media = {MediaFile{.isImage = true, .url = QStringLiteral("/media/p.jpg")}};
             s.msgs[kChat] = {local};
         },
         [](qint64) {
             Message m = fromMe("s2", "");
             m.media = {MediaFile{.isImage = true, .url = QStringLiteral("/media/p.jpg?sig=1")}};
             return m;
         },
         {""},
         0,
         0,
         "Ты: 📷 Фото",
         1,
         {},
         {},
         0},
        {"channel-post copy: kept, but no sound, count, notification or line",
         [](AppState &s, qint64) { s.chats = {row(kChat, "Talk", true, "group")}; },
         [](qint64) {
             Message m = incoming("m1", 1, "post");
             m.postChatId = "ch";
             m.postId = "p1";
             return m;
         },
         {"post"},
         0,
         0,
         "",
         1,
         {},
         {},
         0},
        {"second copy of the same post: dropped",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Talk", true, "group")};
             Message first = incoming("m1", 1, "post");
             first.postChatId = "ch";
             first.postId = "p1";
             s.msgs[kChat] = {first};
         },
         [](qint64) {
             // Both the id and the text differ from the first copy. Only the pair ch and p1 is the
             // same, so that pair must be enough to drop the message.
             Message m = incoming("m2", 2, "post again");
             m.postChatId = "ch";
             m.postId = "p1";
             return m;
         },
         {"post"},
         0,
         0,
         "",
         0,
         {},
         {},
         0},
        {"open chat in front: sound and read mark, nothing counted or shown",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Bob")};
             s.openChat.activeChatId = kChat;
             // The read mark carries the length of the timeline and the newest seq: two messages
             // ending at seq 2 give count 2, seq 2. In the mini chat case m2 arrives alone, which
             // gives count 1 with the same seq.
             s.msgs[kChat] = {incoming("m1", 1, "a")};
         },
         [](qint64) { return incoming("m2", 2, "b"); },
         {"a", "b"},
         0,
         0,
         "b",
         1,
         {"Sfx.incoming"},
         {{"c1", 2, 2}},
         0},
        {"shown in the mini chat: sound and read mark, nothing counted or shown",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Bob")};
             s.composer.miniChatId = kChat;
         },
         [](qint64) { return incoming("m2", 2, "b"); },
         {"b"},
         0,
         0,
         "b",
         1,
         {"Sfx.incoming"},
         {{"c1", 1, 2}},
         0},
        {"open chat with the window behind: counted and shown, no sound, no read mark",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Bob")};
             s.openChat.activeChatId = kChat;
             // An open chat counts as being read only while the application is in front. Behind,
             // the message raises unread to 1 and is notified, and no read mark may tell the
             // server that it was seen.
             s.sync.appForeground = false;
         },
         [](qint64) { return incoming("m2", 2, "b"); },
         {"b"},
         1,
         0,
         "b",
         1,
         {"NotifyService.show:Bob|b"},
         {},
         0},
        {"muted chat: counted, silent",
         [](AppState &s, qint64) {
             s.chats = {row(kChat, "Bob")};
             s.chats[0].mute = true;
         },
         [](qint64) { return incoming("m2", 2, "b"); },
         {"b"},
         1,
         0,
         "b",
         1,
         {},
         {},
         0},
    };
    for (const IngestCase &c : cases) {
        SCOPED_TRACE(c.name);
        remakeState();
        backend.clearCalls();
        c.arrange(*state, nowSecs);
        state->ingestRemote(kChat, c.message(nowSecs));
        QCoreApplication::processEvents();  // a live message is published at the next turn

        EXPECT_EQ(texts(kChat), c.texts);
        ASSERT_FALSE(state->chats.isEmpty());
        EXPECT_EQ(state->chats[0].unread, c.unread);
        EXPECT_EQ(state->chats[0].mentionCount, c.mentions);
        EXPECT_EQ(state->chats[0].prev, c.prev);
        EXPECT_EQ(notifications, c.notifies);
        EXPECT_EQ(state->standInCalls, c.standIns);
        EXPECT_EQ(state->gifts().tradesRev().value(), c.tradesRev);
        std::vector<ReadMark> marks;
        for (const auto &call : requests("MarkRead", c.markReads.size())) {
            const auto r = call.requestAs<tolvar::MarkReadRequest>();
            marks.push_back({r.chat_id(), r.count(), r.up_to_seq()});
        }
        EXPECT_EQ(marks, c.markReads);
        EXPECT_TRUE(requests("MarkUnread").empty());
        EXPECT_EQ(static_cast<int>(requests("SetChatPrefs", size_t(c.setChatPrefs)).size()), c.setChatPrefs);
    }
}

TEST_F(IngestTest, EchoTakesTheServerIdentityAndKeepsItsPlace) {
    state->chats = {row(kChat, "Bob")};
    // The local message stands before m1, and the echo gives it seq 2 against m1's seq 1. It must
    // stay at index 0 all the same: a confirmation changes the identity, not the place.
    state->msgs[kChat] = {localSend("k1", "hello", nowSecs), incoming("m1", 1, "after")};
    Message echo = fromMe("s1", "hello");
    echo.seq = 2;
    echo.timeUnix = nowSecs + 3;
    echo.time = "12:00";
    echo.serverTextIsPlain = true;
    const qint64 version = state->msgsVersion;
    state->ingestRemote(kChat, echo);

    const Message &local = state->msgs[kChat][0];
    EXPECT_EQ(local.id, QStringLiteral("s1"));
    EXPECT_EQ(local.seq, 2);
    EXPECT_EQ(local.timeUnix, nowSecs + 3);
    EXPECT_EQ(local.time, "12:00");
    EXPECT_TRUE(local.serverTextIsPlain);
    EXPECT_EQ(local.clientKey, QStringLiteral("k1"));  // the outbox finishes the confirmation
    EXPECT_EQ(state->msgsVersion, version + 1);
    ASSERT_FALSE(timelineChanges.isEmpty());
    // The change is reported as an edit under the new server id. Nothing was added to the
    // timeline, and before the echo the local message had no server id to report.
    EXPECT_EQ(timelineChanges.last(), (TimelineChange{kChat, {"s1"}, TimelineChange::Edited}));

    // The confirmed bubble has an id now: the same echo again is a duplicate.
    state->ingestRemote(kChat, echo);
    EXPECT_EQ(ids(kChat), (QStringList{"s1", "m1"}));
}

TEST_F(IngestTest, GuildChannelCountsOnItsRecordAndNamesTheGuild) {
    const QString channelId = QStringLiteral("gch_1");
    Chat channel = row(channelId, "general");
    channel.guildId = "g1";
    // The channel is put only in the guild snapshot and not in state->chats, so the counters and
    // the line must be written to this record.
    state->guilds().snapshots.insert("g1", GuildSnapshot{.guild = {.id = "g1"}, .channels = {channel}});
    state->guilds().guildList = {Guild{.id = "g1", .name = "Makers"}};
    // The user holds r-mod in g1, the channel's guild. That makes the first message below a
    // mention through its role list, while the second mentions nobody: unread reaches 2 and
    // mentionCount 1.
    state->guilds().memberRoles["g1"]["u1"] = {"r-mod"};
    const qint64 chatsVersion = state->chatsVersion;

    Message byRole = incoming("m1", 1, "ping mods");
    byRole.mentionRoles = {"r-mod"};
    state->ingestRemote(channelId, byRole);
    state->ingestRemote(channelId, incoming("m2", 2, "chatter"));

    const auto stored = state->guilds().channelById(channelId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->unread, 2);
    EXPECT_EQ(stored->mentionCount, 1);
    EXPECT_EQ(stored->prev, "chatter");
    EXPECT_EQ(standIns("NotifyService"), (QStringList{"NotifyService.show:Makers · #general|ping mods",
                                                      "NotifyService.show:Makers · #general|chatter"}));
    EXPECT_EQ(state->chatsVersion, chatsVersion + 2);  // the two line bumps only, no counter bump

    // Without a guild name the title falls back to #general, with no separator left in front.
    state->guilds().guildList[0].name.clear();
    state->ingestRemote(channelId, incoming("m3", 3, "x"));
    EXPECT_EQ(standIns("NotifyService").last(), "NotifyService.show:#general|x");
}

TEST_F(IngestTest, NotificationTitleAndBody) {
    struct Case {
        const char *name;
        Chat chat;
        QString sender;
        bool preview;
        QString expected;  // "" for none
    };
    Chat same = row(kChat, "Bob", true, "group");
    // A row without a name takes the fixed text as its title but still shows the message as the
    // body. With previews off it is the other way round: the row's name stays as the title, and
    // the fixed text replaces both sender and preview.
    const std::vector<Case> cases = {
        {"group: sender before the preview", row(kChat, "Team", true, "group"), "Bob", true,
         "NotifyService.show:Team|Bob: hi"},
        {"group sender trimmed", row(kChat, "Team", true), "  Bob ", true, "NotifyService.show:Team|Bob: hi"},
        {"channel: bare preview", row(kChat, "News", true, "channel"), "Bob", true, "NotifyService.show:News|hi"},
        {"group named like the sender: bare preview", same, "Bob", true, "NotifyService.show:Bob|hi"},
        {"previews off: fixed text without a sender", row(kChat, "Team", true, "group"), "Bob", false,
         "NotifyService.show:Team|Новое сообщение"},
        {"row without a name", row(kChat, "", false), "Bob", true, "NotifyService.show:Новое сообщение|hi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One state serves the whole table here, so the recorded calls have to be cleared for each
        // case; the row and the preview setting are overwritten as well.
        state->standInCalls.clear();
        state->chats = {c.chat};
        state->settings.notifPrefs["preview"] = c.preview;
        Message m = incoming("m1", 1, "hi");
        m.sender = c.sender;
        state->_osNotifyIncoming(kChat, m);
        EXPECT_EQ(standIns("NotifyService"), c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }

    // Nothing for an unknown chat, an outgoing message, notifications off, or the chat on screen.
    state->standInCalls.clear();
    state->chats = {row(kChat, "Team", true, "group")};
    state->_osNotifyIncoming(QStringLiteral("unknown"), incoming("m1", 1, "hi"));
    Message mine = fromMe("m2", "mine");
    mine.out = true;
    state->_osNotifyIncoming(kChat, mine);
    state->openChat.activeChatId = kChat;
    state->_osNotifyIncoming(kChat, incoming("m3", 3, "seen"));
    // The active chat is cleared before the preference is switched off, so the last call is
    // stopped by the preference and not by the chat being on screen.
    state->openChat.activeChatId.clear();
    state->settings.notifPrefs["private"] = false;
    state->_osNotifyIncoming(kChat, incoming("m4", 4, "off"));
    EXPECT_TRUE(standIns("NotifyService").isEmpty());
}

TEST_F(IngestTest, MentionsAndRepliesToTheUser) {
    Message own = fromMe("own", "mine");
    own.out = true;
    // repliesToMe looks the quoted id up in this timeline: own comes from the user and theirs does
    // not, which is what the reply checks below tell apart.
    state->msgs[kChat] = {own, incoming("theirs", 1, "theirs")};
    const auto withText = [](const QString &text) { return incoming("x", 9, text); };
    struct Case {
        const char *name;
        Message m;
        QString guildId;
        bool mentions;
    };
    Message byId = withText("hey");
    byId.mentions = {"u1"};
    Message everyone = withText("all");
    everyone.mentionsEveryone = true;
    Message role = withText("mods");
    role.mentionRoles = {"r1"};
    Message outgoing = withText("@demo");
    outgoing.out = true;
    // The role r1 is held in g1 only, so the same message counts with guild id g1 and not with g2
    // or an empty guild id.
    state->guilds().memberRoles["g1"]["u1"] = {"r1"};
    // A name counts when the text contains @ and the user's name, in either letter case and
    // without a word end after it: "@demolition" contains "@demo" and matches, while "demo"
    // without the sign does not.
    const std::vector<Case> cases = {
        {"by id", byId, "", true},
        {"everyone", everyone, "", true},
        {"held role in that guild", role, "g1", true},
        {"role outside guilds", role, "", false},
        {"role of another guild", role, "g2", false},
        {"name in another case", withText("hi @DeMo!"), "", true},
        {"longer name beginning with it", withText("@demolition"), "", true},
        {"name without @", withText("demo"), "", false},
        {"outgoing never", outgoing, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state->messageMentionsMe(c.m, c.guildId), c.mentions);
    }

    Message toMine = incoming("r1", 5, "reply");
    toMine.reply = ReplyQuote{.name = "Demo User", .text = "mine", .msgId = "own"};
    Message toTheirs = toMine;
    toTheirs.reply = ReplyQuote{.name = "Bob", .text = "theirs", .msgId = "theirs"};
    Message toMissing = toMine;
    toMissing.reply = ReplyQuote{.name = "?", .text = "?", .msgId = "gone"};
    EXPECT_TRUE(state->repliesToMe(kChat, toMine));
    EXPECT_FALSE(state->repliesToMe(kChat, toTheirs));
    EXPECT_FALSE(state->repliesToMe(kChat, toMissing));
    // The same quote in another chat is no reply to the user, because the quoted id is not in that
    // chat's timeline; the quoted name Demo User alone is not enough.
    EXPECT_FALSE(state->repliesToMe(QStringLiteral("other"), toMine));

    // A reply to the user's own message raises the mention counter without a mention.
    state->chats = {row(kChat, "Bob")};
    state->ingestRemote(kChat, toMine);
    EXPECT_EQ(state->chats[0].mentionCount, 1);

    Message newest = byId;
    newest.id = "m-new";
    state->msgs[kChat].append(newest);
    // The search for the latest mention must pass over this newer message and return the one
    // before it.
    state->msgs[kChat].append(withText("later, no mention"));
    EXPECT_EQ(state->latestMentionId(kChat), QStringLiteral("m-new"));
    EXPECT_EQ(state->latestMentionId(QStringLiteral("none")), std::nullopt);
}

TEST_F(IngestTest, OpenedChatReadSync) {
    Chat chat = row(kChat, "Bob");
    chat.unread = 4;
    state->chats = {chat};
    state->msgs[kChat] = {incoming("m1", 1, "a"), incoming("m2", 2, "b")};
    const qint64 version = state->chatsVersion;
    state->_syncOpenedChatRead(kChat);
    EXPECT_EQ(state->chats[0].unread, 0);
    EXPECT_EQ(state->chatsVersion, version + 1);
    EXPECT_EQ(notifications, 0);  // the caller notifies

    const auto reads = requests("MarkRead", 1);
    ASSERT_EQ(reads.size(), 1u);
    // The count is the number of loaded messages, 2, and not the row's unread 4. Unlike the read
    // mark of a live message, this one leaves up_to_seq at 0.
    EXPECT_EQ(reads[0].requestAs<tolvar::MarkReadRequest>().count(), 2);
    EXPECT_EQ(reads[0].requestAs<tolvar::MarkReadRequest>().up_to_seq(), 0);
    const auto unread = requests("MarkUnread", 1);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].requestAs<tolvar::MarkUnreadRequest>().chat_id(), "c1");
    EXPECT_FALSE(unread[0].requestAs<tolvar::MarkUnreadRequest>().unread());
}

TEST_F(IngestTest, RowsOfABurstTakeTheSystemClocksTime) {
    state->setClock(AppState::systemNow);
    state->chats = {row(kChat, "Bob"), row(QStringLiteral("c2"), "Ann")};
    state->_bumpChats();
    // Two chats in turn, so that each row's time is written again while the clock's second
    // (and its text) is held from the row before.
    for (int i = 0; i < 4; ++i) {
        // The second can change while the message is ingested, so the row's time is checked
        // against readings from before and after it instead of one exact value.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString chat = i % 2 ? QStringLiteral("c2") : kChat;
        state->ingestRemote(chat, incoming(QStringLiteral("m%1").arg(i), i + 1, QStringLiteral("t%1").arg(i)));
        const Chat *r = state->_chatListRow(chat);
        ASSERT_NE(r, nullptr);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        EXPECT_GE(r->timeUnix, before);
        EXPECT_LE(r->timeUnix, after);
        // The text must belong to the very second stored beside it. A text held from an earlier
        // row would fail once a minute boundary lies between the two.
        EXPECT_EQ(r->time, QDateTime::fromSecsSinceEpoch(r->timeUnix).toString(QStringLiteral("HH:mm")));
        EXPECT_EQ(r->prev, QStringLiteral("t%1").arg(i));
    }
}

}  // namespace timeline_ingest_test
