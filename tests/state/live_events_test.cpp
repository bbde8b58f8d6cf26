// Live message events against the real facade on the fake backend: envelopes pushed on the live
// stream reach the window state through the bootstrap's callbacks, and each row checks the
// timeline, the chat row and which notifiers fired.

#include "live_fixture.h"

#include "state/message_live_state.h"
#include "state/presence_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"

#include <QCoreApplication>

namespace live_events_test {

namespace {

using namespace flow_testing;
using namespace live_testing;

// The message comes in by value, so m1 and m2 of the tables below stay unchanged. The quote's text
// is fixed to "quoted", which lets a test tell a quote that was left alone from one the state
// rewrote.
Message withReply(Message m, const QString &quotedId) {
    m.reply = ReplyQuote{.name = QStringLiteral("Bob"), .text = QStringLiteral("quoted"), .msgId = quotedId};
    return m;
}

// Turns an incoming message into one of the signed-in user's: outgoing, without a sender name, and
// with the id "u1" that the receipt, typing and ban cases also use for that user.
Message own(Message m) {
    m.out = true;
    m.sender.reset();
    m.senderId = QStringLiteral("u1");
    return m;
}

Message reacted(Message m, QList<Reaction> reacts) {
    m.reacts = std::move(reacts);
    return m;
}

Message paid(Message m, qint64 count) {
    m.paidReactionCount = count;
    return m;
}

// The single option "o1" starts without votes here. The poll update case sends the same option id
// with 4 votes and expects that number at index 0.
Message polled(Message m) {
    m.poll = PollData{.question = QStringLiteral("Q?"),
                      .options = {PollOption{.id = QStringLiteral("o1"), .text = QStringLiteral("A")}}};
    return m;
}

// The row's id and its peer are independent, which lets the presence case give two differently
// named rows the same peer.
Chat dmRow(const QString &id, const QString &peer) {
    Chat chat = row(id, QStringLiteral("Bob"));
    chat.peerId = peer;
    return chat;
}

// The names of those who reacted travel in the typing_user field, and the chat is fixed to "c1".
// The me flag is sent as false throughout, so a mark that is still set afterwards can only come
// from what the state already held.
tolvar::Envelope reactEnvelope(const char *id, std::initializer_list<std::pair<const char *, int>> reacts,
                               const char *roster = "") {
    tolvar::Envelope e = envelope("react", "c1");
    e.set_message_id(id);
    e.set_typing_user(roster);
    for (const auto &[emoji, n] : reacts) {
        auto *r = e.add_reacts();
        r->set_e(emoji);
        r->set_n(n);
        r->set_me(false);
    }
    return e;
}

TEST_F(LiveEventsTest, EachEnvelopeChangesWhatItNamesAndSignalsOnlyItsNotifier) {
    const QString thumbs = QStringLiteral("👍");
    const QString thumbsFe0f = thumbs + QChar(0xFE0F);
    // Fields are separated by U+001F: the emoji first, then the names. This string should
    // therefore end up as who = {"Ann", "Bob"} on the thumbs reaction.
    const QString roster =
        QStringLiteral("👍") + QChar(0x1F) + QStringLiteral("Ann") + QChar(0x1F) + QStringLiteral("Bob");

    // One row of the table. The expected ids and signal counts are compared for each row, so an
    // empty Fired is a real expectation: the envelope must not wake a single counted notifier. The
    // check is optional and looks at the state itself.
    struct Case {
        const char *name;
        // An empty list means that the timeline is not loaded at all, not that it is loaded and
        // empty; the loop at the end makes that conversion.
        QList<Message> timeline;  // of "c1"
        QList<Chat> rows;
        tolvar::Envelope e;
        QStringList ids;  // of "c1" afterwards
        Fired fired;
        std::function<void(AppState &)> check{};
    };
    const Message m1 = incoming("m1", 1, "first", 100);
    const Message m2 = incoming("m2", 2, "second", 200);
    std::vector<Case> cases;

    cases.push_back({"edit",
                     {m1, m2},
                     {row("c1", "C")},
                     edited("c1", "m2", "changed"),
                     {"m1", "m2"},
                     {.app = 1, .timeline = 1},
                     [](AppState &s) {
                         const Message &m = s.msgs["c1"][1];
                         EXPECT_EQ(m.text, QStringLiteral("changed"));
                         EXPECT_TRUE(m.edited);
                         EXPECT_EQ(s.chats[0].prev, QStringLiteral("changed"))
                             << "the row's line follows the newest message";
                     }});
    // The chat has a row but m9 is not in its timeline. The edit must neither add a message nor
    // touch the row's line, so no signal is expected.
    cases.push_back({"edit of an unloaded message", {m1}, {row("c1", "C")}, edited("c1", "m9", "x"), {"m1"}, {}});
    cases.push_back({"reaction for an unloaded message", {m1}, {}, reactEnvelope("m9", {{"👍", 1}}), {"m1"}, {}});
    {
        // m1 carries a poll of its own here, so an update that ignored the message id would have
        // something to land on.
        tolvar::Envelope e = envelope("poll", "c1");
        e.set_message_id("m9");
        e.mutable_poll()->set_question("Q?");
        cases.push_back({"poll for an unloaded message", {polled(m1)}, {}, e, {"m1"}, {}});
    }
    cases.push_back({"paid reaction for an unloaded message", {m1}, {}, paidEnvelope("c1", "m9", 5), {"m1"}, {}});
    // After the delete, m2 sits at index 0. Its quote stays in place and only the quoted text is
    // replaced by the notice. Two timeline signals are expected, against one for a plain edit or
    // for hiding a message that nobody quotes.
    cases.push_back({"delete of a quoted message",
                     {m1, withReply(m2, "m1")},
                     {row("c1", "C")},
                     deleted("c1", "m1"),
                     {"m2"},
                     {.app = 1, .timeline = 2},
                     [](AppState &s) {
                         ASSERT_TRUE(s.msgs["c1"][0].reply);
                         EXPECT_EQ(s.msgs["c1"][0].reply->text, QStringLiteral("Сообщение удалено"));
                     }});
    // The author keeps seeing a message that a moderator hid, so nothing is removed and nothing is
    // signalled. The next case sends the same kind of envelope for somebody else's message, which
    // does leave the timeline.
    cases.push_back(
        {"moderator hide of the user's own message", {own(m1), m2}, {}, modHidden("c1", "m1"), {"m1", "m2"}, {}});
    cases.push_back({"moderator hide of another's message",
                     {m1, m2},
                     {},
                     modHidden("c1", "m2"),
                     {"m1"},
                     {.app = 1, .timeline = 1}});
    // Expected arithmetic: the envelope ends up with thumbs plus U+FE0F at 2, a bare U+FE0F at 4,
    // fire at 1 and plain thumbs at 3. The two thumbs merge into one entry of 2 + 3 = 5, the bare
    // selector is dropped with its 4, and fire stays, which leaves two reactions.
    cases.push_back({"reactions merge by emoji and keep the local mark",
                     {reacted(m1, {Reaction{.e = thumbs, .n = 1, .me = true}})},
                     {},
                     [&] {
                         tolvar::Envelope e = reactEnvelope("m1", {{"👍", 2}, {"\xEF\xB8\x8F", 4}, {"🔥", 1}}, "");
                         e.mutable_reacts(0)->set_e(thumbsFe0f.toStdString());
                         // This appends a fourth entry, and the next line reaches it as index 3,
                         // so the order of the two calls matters. The roster is set last and
                         // replaces the empty one given to the helper.
                         e.add_reacts()->set_e("👍");
                         e.mutable_reacts(3)->set_n(3);
                         e.set_typing_user(roster.toStdString());
                         return e;
                     }(),
                     {"m1"},
                     {.live = 1},
                     [thumbs](AppState &s) {
                         const QList<Reaction> &r = s.msgs["c1"][0].reacts;
                         ASSERT_EQ(r.size(), 2);
                         EXPECT_EQ(r[0].e, thumbs);
                         EXPECT_EQ(r[0].n, 5) << "2 + 3 of the same emoji, one written with U+FE0F";
                         EXPECT_TRUE(r[0].me) << "the user's own mark comes from local state";
                         EXPECT_EQ(r[0].who, QStringList({"Ann", "Bob"}));
                         EXPECT_EQ(r[1].e, QStringLiteral("🔥"));
                         EXPECT_FALSE(r[1].me);
                     }});
    {
        // The change is visible to the open message only, so the live notifier fires once and the
        // timeline and chat list stay quiet.
        tolvar::Envelope e = envelope("poll", "c1");
        e.set_message_id("m1");
        e.mutable_poll()->set_question("Q2?");
        auto *option = e.mutable_poll()->add_options();
        option->set_id("o1");
        option->set_text("A");
        option->set_votes(4);
        cases.push_back({"poll update", {polled(m1)}, {}, e, {"m1"}, {.live = 1}, [](AppState &s) {
                             EXPECT_EQ(s.msgs["c1"][0].poll->question, QStringLiteral("Q2?"));
                             EXPECT_EQ(s.msgs["c1"][0].poll->options[0].votes, 4);
                         }});
    }
    // The row is still signalled once, but neither a local pin nor an unpin mark may stay behind
    // for a chat that showed no pin.
    cases.push_back(
        {"unpin with no pin shown", {m1}, {row("c1", "C")}, pinEnvelope("c1", ""), {"m1"}, {.app = 1}, [](AppState &s) {
             EXPECT_FALSE(s.openChat.localPins.contains("c1"));
             EXPECT_FALSE(s.openChat._unpinMarks.contains("c1"));
         }});
    // With the message missing from the timeline, the pin holds only its id, and name and text
    // stay empty. That is enough for effectivePinId to answer m9. For a loaded message, as in the
    // next case, the quote is filled in from the timeline.
    cases.push_back({"pin of an unloaded message",
                     {m1},
                     {row("c1", "C")},
                     pinEnvelope("c1", "m9"),
                     {"m1"},
                     {.app = 1},
                     [](AppState &s) {
                         EXPECT_EQ(s.openChat.localPins.value("c1"), ReplyQuote{.msgId = "m9"});
                         EXPECT_EQ(s.effectivePinId("c1"), QStringLiteral("m9"));
                     }});
    cases.push_back({"pin of a loaded message",
                     {m1},
                     {row("c1", "C")},
                     pinEnvelope("c1", "m1"),
                     {"m1"},
                     {.app = 1},
                     [](AppState &s) {
                         EXPECT_EQ(s.openChat.localPins.value("c1"),
                                   (ReplyQuote{.name = "Bob", .text = "first", .msgId = "m1"}));
                     }});
    // The app notifier is expected to fire even though the count was 0 before and is 0 after.
    cases.push_back({"the user's own read receipt at 0 unread",
                     {},
                     {row("c1", "C")},
                     readEnvelope("c1", "u1", 4),
                     {},
                     {.app = 1},
                     [](AppState &s) { EXPECT_EQ(s.chats[0].unread, 0); }});
    {
        // The three cases below share this row of 3 unread with the peer's reading at 5. They send
        // seq 1 from the user, then 4 and 8 from u2. The table stores copies, so no case sees
        // another's result.
        Chat unread = row("c1", "C");
        unread.unread = 3;
        unread.peerReadSeq = 5;
        cases.push_back(
            {"the user's own read receipt", {}, {unread}, readEnvelope("c1", "u1", 1), {}, {.app = 1}, [](AppState &s) {
                 EXPECT_EQ(s.chats[0].unread, 0);
                 EXPECT_EQ(s.chats[0].peerReadSeq, 5) << "the user's own reading is no peer receipt";
             }});
        // The peer's position only moves forward: 4 is below 5, so it is ignored without a signal.
        // In the next case 8 is above 5 and is taken. The 3 unread stay there, because the peer's
        // reading says nothing about the user's.
        cases.push_back({"a lower peer seq", {}, {unread}, readEnvelope("c1", "u2", 4), {}, {}, [](AppState &s) {
                             EXPECT_EQ(s.peerReadSeqOf("c1"), 5);
                         }});
        cases.push_back(
            {"a higher peer seq", {}, {unread}, readEnvelope("c1", "u2", 8), {}, {.receipt = 1}, [](AppState &s) {
                 EXPECT_EQ(s.peerReadSeqOf("c1"), 8);
                 EXPECT_EQ(s.chats[0].unread, 3);
             }});
    }
    // With an empty user id, the name alone decides whether the typing is the user's own. The case
    // after this one shows that an id is enough by itself, even when the name differs.
    cases.push_back({"typing under the user's own name without an id",
                     {},
                     {},
                     typingEnvelope("c1", "Demo User", ""),
                     {},
                     {},
                     [](AppState &s) { EXPECT_FALSE(s.typing().label("c1")); }});
    cases.push_back({"typing under the user's own id", {}, {}, typingEnvelope("c1", "Other name", "u1"), {}, {}});
    cases.push_back(
        {"typing of another", {}, {}, typingEnvelope("c1", "Bob", "u2"), {}, {.typing = 1}, [](AppState &s) {
             EXPECT_TRUE(s.typing().label("c1"));
         }});
    // Both rows of u2 must change while the row between them stays untouched, and the notifier
    // fires once rather than once per row. The last-seen time is two minutes before the fixture's
    // now, 1749999880, and must be stored unchanged.
    cases.push_back({"presence of a peer with two rows",
                     {},
                     {dmRow("dm_u1_u2", "u2"), row("c5", "X"), dmRow("old_u2", "u2")},
                     presenceEnvelope("u2", false, nowSecsOf() - 120),
                     {},
                     {.presence = 1},
                     [](AppState &s) {
                         for (int i : {0, 2}) {
                             EXPECT_FALSE(s.chats[i].online);
                             EXPECT_EQ(s.chats[i].statusAt, nowSecsOf() - 120);
                             EXPECT_FALSE(s.chats[i].status.isEmpty());
                         }
                         EXPECT_TRUE(s.chats[1].status.isEmpty());
                     }});
    // For a peer who is online, the last-seen value 55 in the envelope is not kept: statusAt
    // becomes 0 and the status text is empty.
    cases.push_back({"presence online",
                     {},
                     {dmRow("dm_u1_u2", "u2")},
                     presenceEnvelope("u2", true, 55),
                     {},
                     {.presence = 1},
                     [](AppState &s) {
                         EXPECT_TRUE(s.chats[0].online);
                         EXPECT_EQ(s.chats[0].statusAt, 0);
                         EXPECT_TRUE(s.chats[0].status.isEmpty());
                         EXPECT_TRUE(s.isUserOnline("u2"));
                     }});
    // The count is only taken when it rises. Here 6 arrives over 7 and is dropped in silence; in
    // the next case 9 replaces 7 and wakes the live notifier.
    cases.push_back({"a lower paid count", {paid(m1, 7)}, {}, paidEnvelope("c1", "m1", 6), {"m1"}, {}, [](AppState &s) {
                         EXPECT_EQ(s.msgs["c1"][0].paidReactionCount, 7);
                     }});
    cases.push_back(
        {"a higher paid count", {paid(m1, 7)}, {}, paidEnvelope("c1", "m1", 9), {"m1"}, {.live = 1}, [](AppState &s) {
             EXPECT_EQ(s.msgs["c1"][0].paidReactionCount, 9);
         }});

    // The rows share one state, so reset has to run before each delivery. Otherwise the counts,
    // pins and typing labels of the row before would leak into the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.timeline.isEmpty() ? std::optional<QList<Message>>() : c.timeline, c.rows);
        deliver(c.e);
        EXPECT_EQ(ids("c1"), c.ids);
        EXPECT_EQ(fired, c.fired);
        if (c.check) c.check(*state);
    }
}

// Both passes give the handler the same text; only the plain flag differs. Opened, the b part
// becomes the message text and the r part replaces the quote's text. Plain, the whole string is
// shown as written and the quote keeps "quoted". The reply's target m1 survives in both.
TEST_F(LiveEventsTest, AnOpenedEditIsDecodedAsALiveMessageIsAPlainOneStaysAsWritten) {
    const QString payload = QStringLiteral(R"(e2j:{"b":"fixed","r":"the quote, unseen by the server"})");
    for (const bool isPlain : {false, true}) {
        SCOPED_TRACE(isPlain ? "plain" : "opened");
        reset(QList<Message>{incoming("m1", 1, "first", 100), withReply(incoming("m2", 2, "second", 200), "m1")},
              {row("c1", "C")});
        // The handler is called directly instead of through the stream, so the result can be read
        // at once without a barrier.
        state->onRemoteEdit("c1", "m2", payload, isPlain);
        const Message &m = state->msgs["c1"][1];
        ASSERT_TRUE(m.reply);
        EXPECT_EQ(m.reply->msgId, QStringLiteral("m1"));
        EXPECT_TRUE(m.edited);
        EXPECT_EQ(m.serverTextIsPlain, isPlain);
        if (isPlain) {
            EXPECT_EQ(m.text, payload) << "a text the server could read carries no hidden parts";
            EXPECT_EQ(m.reply->text, QStringLiteral("quoted"));
        } else {
            EXPECT_EQ(m.text, QStringLiteral("fixed"));
            EXPECT_EQ(m.reply->text, QStringLiteral("the quote, unseen by the server"));
            EXPECT_EQ(state->chats[0].prev, QStringLiteral("fixed"));
        }
    }
}

// The clock is the fixture's nowSecs and is moved by hand. m2 and the line of c2 expire at +10, m1
// has no expiry, and the local message without an id has already reached its second when the test
// starts.
TEST_F(LiveEventsTest, SelfDestructingMessagesGoAtTheFirstPruneAfterTheirSecond) {
    Message soon = incoming("m2", 2, "secret", nowSecs - 5);
    soon.expiresUnix = nowSecs + 10;
    Message local = localSend("k1", "unsent");
    local.expiresUnix = nowSecs;
    Chat chat = row("c1", "C");
    reset(QList<Message>{local, incoming("m1", 1, "kept", nowSecs - 10), soon}, {chat, row("c2", "Other")});
    // Builds the line of c1 from the timeline just loaded, so its later change to "kept" is the
    // work of the prune. c2 has no timeline, so its line and expiry are written by hand.
    state->_recomputePreview("c1");
    state->chats[1].prev = QStringLiteral("vanishing");
    state->chats[1].previewExpiresUnix = nowSecs + 10;

    // At +9 the expiry at +10 is still one second away, so m2 has to stay and the app notifier
    // must not fire.
    nowSecs += 9;
    state->pruneExpiredMessages();
    EXPECT_EQ(ids("c1"), QStringList({"-", "m1", "m2"}));
    EXPECT_EQ(fired.app, 0);

    // The open search's match of it goes with it.
    state->openChat.activeChatId = QStringLiteral("c1");
    state->search.inChatSearchOpen = true;
    state->search.inChatLookup = std::make_shared<HistoryLookup>(QStringLiteral("c1"), QStringLiteral("secret"));
    // The match is made from the expiring message itself, so removing m2 must also empty the list
    // of matches.
    state->search.inChatMatches = {InChatMatch::fromServer(soon)};
    state->search.inChatIndex = 0;

    // Now the clock stands exactly at expiresUnix. A message goes when its second is reached, not
    // one second after it.
    nowSecs += 1;
    state->pruneExpiredMessages();
    EXPECT_EQ(ids("c1"), QStringList({"-", "m1"})) << "a local message without an id is never pruned";
    EXPECT_EQ(state->chats[0].prev, QStringLiteral("kept"));
    EXPECT_TRUE(state->search.inChatMatches.isEmpty()) << "open lookups hear of expired messages";
    EXPECT_TRUE(state->chats[1].prev.isEmpty()) << "the expired line of an unloaded chat is recomputed";
    EXPECT_EQ(state->chats[1].previewExpiresUnix, 0);
    // The removal is published with the turn's other live changes.
    QCoreApplication::processEvents();
    EXPECT_EQ(fired.app, 3) << "the pruned chat, the other row and the open search";
}

}  // namespace

// The steps build on each other. The promotion leaves a stale mark on c2, which the deletion at
// the end has to clear, and the ban of u9 shows that c1 would have stayed but for the later ban of
// u1, the user.
TEST_F(LiveEventsTest, ModerationEnvelopesDropALostChatAndMarkStaleTimelines) {
    reset(QList<Message>{incoming("m1", 1, "first", 100)}, {row("c1", "C"), row("c2", "D")});
    const auto moderation = [](const char *chatId, const char *target, const char *action) {
        tolvar::Envelope e = envelope("moderation", chatId);
        e.set_target_user_id(target);
        e.set_mod_action(action);
        return e;
    };
    deliver(moderation("c2", "u9", "promoted"));
    EXPECT_TRUE(state->sync.staleHistory.contains("c2")) << "its member marks are stale";
    deliver(moderation("c1", "u9", "banned"));
    EXPECT_TRUE(state->_chatListRow("c1")) << "another member's ban keeps the chat";
    deliver(moderation("c1", "u1", "banned"));
    EXPECT_FALSE(state->_chatListRow("c1"));
    EXPECT_TRUE(state->msgs.contains("c1")) << "a banned user keeps the loaded timeline";
    // A deletion carries no target user. It drops the row for everybody and takes the stale mark
    // set by the first step with it.
    deliver(moderation("c2", "", "deleted"));
    EXPECT_FALSE(state->_chatListRow("c2"));
    EXPECT_FALSE(state->sync.staleHistory.contains("c2"));
}

}  // namespace live_events_test
