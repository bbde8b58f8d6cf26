// The single-message actions against the fake backend over TLS: the user's one reaction and the
// order the server hears the taps in, a refused pin rolling back, single deletions behind their
// animation (a refusal toasts once, a held local send never leaves), the copies, and the open
// menu staying on its message when an older page merges in.

#include "outbox_fixture.h"

#include "chat.pb.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/playback_service.h"
#include "support/chat_ids.h"

#include <QElapsedTimer>

namespace message_actions_test {

using namespace outbox_testing;

namespace {

using testing_support::kGroup;

// An empty text falls back to the id, so messages stay distinguishable. Both the outgoing flag and
// the sender id mark the message as the user's own.
Message own(const QString &id, qint64 seq, const QString &text = QString()) {
    Message m = flow_testing::incoming(id, seq, text.isEmpty() ? id : text);
    m.out = true;
    m.senderId = QStringLiteral("u1");
    return m;
}

Reaction r(const QString &e, qint64 n, bool me, QStringList who = {}) {
    return Reaction{.e = e, .n = n, .me = me, .who = std::move(who)};
}

// Writes the chips in one line as emoji, count, a star if the user is among them, and the names:
// two reactions by Ann and Bob become "👍2[Ann,Bob]". Comparing strings thus checks order, counts
// and names together.
QString describe(const QList<Reaction> &reacts) {
    QStringList out;
    for (const Reaction &x : reacts)
        out << QStringLiteral("%1%2%3[%4]").arg(x.e).arg(x.n).arg(x.me ? "*" : "").arg(x.who.join(","));
    return out.join(' ');
}

}  // namespace

// Prepares accepting answers for reacting, deleting and unpinning, and keeps a history of toasts.
// The state holds just the current toast, so without this history a test could not see that one
// toast replaced another.
class MessageActionsTest : public OutboxTest {
protected:
    MessageActionsTest() {
        backend.reply(chatPath("ReactMessage"), tolvar::Empty());
        backend.reply(chatPath("DeleteMessage"), tolvar::Empty());
        backend.reply(chatPath("UnpinMessage"), tolvar::Empty());
        // Runs on each state change and adds the toast when it differs from the last one seen. The
        // last value is also updated when the toast disappears, so the same text shown again after
        // that is counted again.
        toastLog = QObject::connect(state.get(), &AppState::changed, state.get(), [this] {
            if (state->composer.toast && state->composer.toast != lastToast) toasts << *state->composer.toast;
            lastToast = state->composer.toast;
        });
    }
    void openGroup(QList<Message> timeline) {
        state->chats = {flow_testing::row(kGroup, "Group", true, QStringLiteral("group"))};
        // The test's timeline is put in after the chat became active, so the actions work on
        // exactly this list.
        state->active(kGroup);
        state->msgs[kGroup] = std::move(timeline);
    }
    QStringList reactEmojis(size_t expected) {
        QStringList out;
        for (const fakes::FakeCall &call : requests("ReactMessage", expected))
            out << QString::fromStdString(call.requestAs<tolvar::ReactMessageRequest>().emoji());
        return out;
    }
    void menuOn(qint64 index) { state->openMessageCtx(index, QPointF(10, 10), false); }

    platform::RecordingClipboard clipboard;
    QStringList toasts;
    std::optional<QString> lastToast;
    QMetaObject::Connection toastLog;
};

TEST_F(MessageActionsTest, ReactionToggleTable) {
    // The variation selector U+FE0F asks for the emoji form of a character. The same heart may
    // come with or without it, so the two spellings have to count as one reaction.
    const QString vs16 = QString(QChar(0xFE0F));
    const QString heart = QString::fromUtf8("❤");
    struct Case {
        const char *name;
        QList<Reaction> before;
        QString picked;
        QString after;
        QString reported;  // "" = nothing sent
    };
    // A user has one reaction per message, so a pick can change two chips. In the fourth case 🔥
    // falls from 2 to 1 as the user leaves it, and 😁 is added with 1. The heart cases show that
    // the spelling already stored is kept and reported, whichever one was picked.
    const std::vector<Case> cases = {
        {"own chip of one goes", {r("👍", 1, true, {"Вы"})}, "👍", "", "👍"},
        {"own chip of three keeps two without the user",
         {r("👍", 3, true, {"Ann", "Вы", "Bob"})},
         "👍",
         "👍2[Ann,Bob]",
         "👍"},
        {"a second emoji moves the user",
         {r("👍", 1, true, {"Вы"}), r("🔥", 2, false, {"Ann", "Bob"})},
         "🔥",
         "🔥3*[Вы,Ann,Bob]",
         "🔥"},
        {"a new emoji is appended", {r("🔥", 2, true, {"Вы", "Ann"})}, "😁", "🔥1[Ann] 😁1*[Вы]", "😁"},
        {"a picked VS16 matches the stored plain chip",
         {r(heart, 1, false, {"Ann"})},
         heart + vs16,
         heart + "2*[Вы,Ann]",
         heart},
        {"removing sends the stored form", {r(heart + vs16, 1, true, {"Вы"})}, heart, "", heart + vs16},
        {"only selectors change nothing", {r("👍", 1, false)}, vs16 + vs16, "👍1[]", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the reported emojis belong to this case alone.
        backend.clearCalls();
        Message m = flow_testing::incoming("m1", 1, "hi");
        m.reacts = c.before;
        openGroup({m});
        menuOn(0);
        // Opening the chat may have left a snapshot timer behind. It is taken out, so that a timer
        // found after the reaction must come from the reaction.
        if (QTimer *pending = state->sync._historySnapshotTimers.take(kGroup)) pending->deleteLater();
        state->addReaction(kGroup, 0, c.picked);
        EXPECT_EQ(describe(state->msgs[kGroup][0].reacts), c.after);
        // A pick made of selectors alone holds no emoji, so no request is expected and the chip,
        // the menu and the snapshot timer stay as they were.
        EXPECT_EQ(reactEmojis(c.reported.isEmpty() ? 0 : 1),
                  c.reported.isEmpty() ? QStringList() : QStringList({c.reported}));
        EXPECT_EQ(state->composer.ctxMenu.has_value(), c.reported.isEmpty()) << "a change closes the menu";
        EXPECT_EQ(state->sync._historySnapshotTimers.contains(kGroup), !c.reported.isEmpty())
            << "a change is kept in the chat's next history snapshot";
    }
}

TEST_F(MessageActionsTest, ReactionWithoutIdOrIndexStaysLocal) {
    // A local send that has no server id yet, so there is nothing the server could attach a
    // reaction to.
    Message local = flow_testing::localSend(QStringLiteral("k1"), "mine");
    openGroup({local});
    menuOn(5);
    state->addReaction(kGroup, 5, QStringLiteral("👍"));
    EXPECT_TRUE(state->composer.ctxMenu) << "an index past the end changes nothing";
    // The reaction still shows on the user's own screen.
    state->addReaction(kGroup, 0, QStringLiteral("👍"));
    EXPECT_EQ(describe(state->msgs[kGroup][0].reacts), QStringLiteral("👍1*[Вы]"));
    EXPECT_TRUE(reactEmojis(0).isEmpty()) << "a message without id is never reported";
}

TEST_F(MessageActionsTest, TapsReachTheServerOneAfterAnother) {
    // The first answer is slow: the next report of the same message waits for it.
    std::mutex mutex;
    std::vector<std::pair<std::string, qint64>> arrivals;
    QElapsedTimer clock;
    clock.start();
    // The handler notes the time of each arrival. It does not run in step with the test, so the
    // list is guarded by the mutex here and in the checks below.
    backend.on(chatPath("ReactMessage"), [&](const fakes::FakeCall &call) {
        std::lock_guard lock(mutex);
        arrivals.emplace_back(call.requestAs<tolvar::ReactMessageRequest>().emoji(), clock.elapsed());
        // The entry has just been added, so a size of 1 means the first call; it alone is answered
        // after 300 ms.
        return fakes::FakeReply::of(tolvar::Empty(), std::chrono::milliseconds(arrivals.size() == 1 ? 300 : 0));
    });
    openGroup({flow_testing::incoming("m1", 1, "hi")});
    // Three taps without waiting: 👍 is set, 🔥 takes its place, and the second 🔥 removes it. The
    // message ends without reactions, and the server has to hear the taps in this order to reach
    // the same result.
    state->addReaction(kGroup, 0, QStringLiteral("👍"));
    state->addReaction(kGroup, 0, QStringLiteral("🔥"));
    state->addReaction(kGroup, 0, QStringLiteral("🔥"));
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(mutex);
        return arrivals.size() == 3;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(arrivals[0].first, "👍");
    EXPECT_EQ(arrivals[1].first, "🔥");
    EXPECT_EQ(arrivals[2].first, "🔥");
    // The limit lies below the 300 ms delay to leave room for timing differences. Reports sent
    // side by side would arrive almost together.
    EXPECT_GE(arrivals[1].second - arrivals[0].second, 250) << "the second tap waited for the first answer";
    EXPECT_TRUE(state->msgs[kGroup][0].reacts.isEmpty());
}

TEST_F(MessageActionsTest, RefusedPinRollsBackWithBothToasts) {
    backend.fail(chatPath("PinMessage"), grpc::StatusCode::PERMISSION_DENIED, "no");
    openGroup({flow_testing::incoming("m1", 1, "first"), flow_testing::incoming("m2", 2, "second")});
    struct Case {
        const char *name;
        std::optional<ReplyQuote> pin;
        std::optional<QString> mark;
    };
    // The second case starts with both a local pin and an unpin mark, because pinning overwrites
    // the one and removes the other. A rollback has to restore the two.
    const std::vector<Case> cases = {
        {"no pin before", std::nullopt, std::nullopt},
        {"an earlier local pin and an unpin mark", ReplyQuote{.name = "A", .text = "first", .msgId = "m1"}, "m0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // Pins and marks left by the previous case are removed, since the state is shared.
        state->openChat.localPins.remove(kGroup);
        state->openChat._unpinMarks.remove(kGroup);
        if (c.pin) state->openChat.localPins.insert(kGroup, *c.pin);
        if (c.mark) state->openChat._unpinMarks.insert(kGroup, *c.mark);
        menuOn(1);
        // The task has begun but the refusal has not been handled yet, so the next checks see the
        // pin as the user does right after the tap.
        auto task = state->pinMessage(1);
        EXPECT_EQ(state->openChat.localPins.value(kGroup).msgId, "m2") << "shown at once";
        EXPECT_FALSE(state->openChat._unpinMarks.contains(kGroup));
        EXPECT_FALSE(state->composer.ctxMenu);
        startup_testing::run(std::move(task));
        EXPECT_EQ(state->openChat.localPins.contains(kGroup), c.pin.has_value());
        if (c.pin) {
            EXPECT_EQ(state->openChat.localPins.value(kGroup), *c.pin);
        }
        // A missing mark reads as an empty string on both sides, so this line fits the case
        // without a mark too.
        EXPECT_EQ(state->openChat._unpinMarks.value(kGroup), c.mark.value_or(QString()));
        // The first toast belongs to the tap and the second to the refusal.
        EXPECT_EQ(toasts, QStringList({"Сообщение закреплено", "Не удалось сохранить"}));
    }
    // A local message is pinned locally only, with an empty quote id.
    backend.clearCalls();
    state->msgs[kGroup].append(flow_testing::localSend(QStringLiteral("k1"), "local"));
    // Index 2 is the local message just appended behind m1 and m2. Without a server id it cannot
    // be pinned for others, so no request is made.
    startup_testing::run(state->pinMessage(2));
    EXPECT_EQ(state->openChat.localPins.value(kGroup).msgId, QString());
    EXPECT_EQ(state->openChat.localPins.value(kGroup).text, "local");
    EXPECT_TRUE(requests("PinMessage").empty());
}

TEST_F(MessageActionsTest, UnpinHidesTheServersPinAtOnce) {
    openGroup({flow_testing::incoming("m1", 1, "pinned")});
    state->chats[0].pinnedMessageId = QStringLiteral("m1");
    // Confirms the starting point: without this the empty result below could mean that the pin was
    // never in effect.
    ASSERT_EQ(state->effectivePinId(kGroup), "m1");
    state->unpin();
    EXPECT_EQ(state->effectivePinId(kGroup), QString());
    // value() yields an empty string for an empty list, so a missing toast fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(toasts.value(toasts.size() - 1), "Сообщение откреплено");
    EXPECT_EQ(requests("UnpinMessage", 1).size(), 1u);
}

TEST_F(MessageActionsTest, DeletionsEachEndAfterTheirOwnAnimation) {
    openGroup({own("m1", 1), own("m2", 2), own("m3", 3)});
    NowPlaying playing;
    playing.chatKey = kGroup;
    // The message being played is the one deleted first, so its playback must end at once and not
    // after the animation.
    playing.message = state->msgs[kGroup][0];
    state->playback().nowPlaying = playing;
    QElapsedTimer clock;
    clock.start();
    state->deleteMessage(0);
    EXPECT_FALSE(state->playback().nowPlaying) << "the playing clip stops first";
    EXPECT_TRUE(state->isSnapping("m1"));
    EXPECT_EQ(ids(kGroup), QStringList({"m1", "m2", "m3"})) << "still shown while it animates";
    // The condition is never met, so this just runs the event loop for 300 ms. The first animation
    // goes on meanwhile, and the second deletion starts in the middle of it.
    spinUntil([] { return false; }, 300);
    // m2 is still at index 1, because m1 stays in the list until its animation ends.
    state->deleteMessageForMe(1);
    EXPECT_EQ(toasts.mid(toasts.size() - 2), QStringList({"Сообщение удалено", "Сообщение удалено у вас"}));
    ASSERT_TRUE(spinUntil([&] { return !state->isSnapping("m1"); }));
    const qint64 first = clock.elapsed();
    EXPECT_EQ(ids(kGroup), QStringList({"m2", "m3"}));
    EXPECT_TRUE(state->isSnapping("m2"));
    ASSERT_TRUE(spinUntil([&] { return !state->isSnapping("m2"); }));
    const qint64 second = clock.elapsed();
    // The first message must stay for at least 600 ms. The second started about 300 ms later and
    // has to end about 300 ms later; a shared timer would remove both together. The limit of 250
    // leaves some tolerance.
    EXPECT_GE(first, 600);
    EXPECT_GE(second - first, 250) << "the second deletion kept its own delay";
    EXPECT_EQ(ids(kGroup), QStringList({"m3"}));
    // Deleting for oneself makes no request: m1 is the one id the server sees, while m2 is
    // remembered as hidden.
    const auto deleted = requests("DeleteMessage", 1);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].requestAs<tolvar::DeleteMessageRequest>().message_id(), "m1");
    EXPECT_TRUE(state->chatList.hiddenMsgKeys.contains(AppState::_hiddenMsgKey(kGroup, "m2")));
}

TEST_F(MessageActionsTest, RefusedDeletionToastsOnceAndTheRemovalStands) {
    backend.fail(chatPath("DeleteMessage"), grpc::StatusCode::PERMISSION_DENIED, "no");
    // Another's message without the right falls back to hiding it: nothing reaches the server.
    openGroup({own("m1", 1), flow_testing::incoming("p1", 2, "theirs")});
    // The other person's message goes first; its fallback must not raise the refusal toast, as it
    // sends no request.
    state->deleteMessage(1);
    state->deleteMessage(0);
    ASSERT_TRUE(spinUntil([&] { return toasts.contains("Не удалось удалить"); }));
    // Another 200 ms in which a repeated toast would show up before the count.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(toasts.count("Не удалось удалить"), 1);
    // The refusal does not bring the message back: both are gone from the timeline.
    EXPECT_TRUE(state->msgs[kGroup].isEmpty());
    const auto deleted = requests("DeleteMessage", 1);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].requestAs<tolvar::DeleteMessageRequest>().message_id(), "m1");
    EXPECT_TRUE(state->chatList.hiddenMsgKeys.contains(AppState::_hiddenMsgKey(kGroup, "p1")));
}

TEST_F(MessageActionsTest, AHeldLocalSendDeletedNeverReachesTheServer) {
    openGroup({});
    // Puts a text into the outbox without sending it, together with its bubble in the timeline.
    const QString key = waiting(kGroup, "held");
    ASSERT_EQ(state->msgs[kGroup].size(), 1);
    state->deleteMessage(0);
    EXPECT_TRUE(state->outboxState.outbox.isEmpty()) << "the queued entry goes at once";
    // Flushing while the bubble still animates is the critical moment: if the entry left the queue
    // only at the end of the animation, this flush would send it.
    startup_testing::run(state->flushOutbox());
    // The message has no server id to ask about, so the test waits until the set of animating keys
    // is empty.
    ASSERT_TRUE(spinUntil([&] { return state->snappingKeys.isEmpty(); }));
    EXPECT_TRUE(state->msgs[kGroup].isEmpty());
    EXPECT_TRUE(sentTexts().isEmpty());
    Q_UNUSED(key);
}

TEST_F(MessageActionsTest, CopiesAndEditing) {
    // A mention is stored as a link with a label. Copying keeps the label and drops the target, so
    // the clipboard gets "@Ann привет".
    Message mention = own("m1", 1, "[@Ann](tolvar://user/u2) привет");
    Message bare = own("m2", 2);
    // A message without text copies as an empty string.
    bare.text.reset();
    Message theirs = flow_testing::incoming("p1", 3, "theirs");
    openGroup({mention, bare, theirs});
    state->copyMessage(0);
    EXPECT_EQ(clipboard.text(), "@Ann привет");
    state->copyMessage(1);
    EXPECT_EQ(clipboard.text(), "");
    EXPECT_EQ(toasts.mid(toasts.size() - 1), QStringList({"Текст скопирован"}));

    // The selection is set to the same blank text, to show that it is cleared even though nothing
    // is copied and no toast appears.
    state->composer.msgTextSelection = QStringLiteral("  ");
    toasts.clear();
    state->copySelectedText(QStringLiteral("  "));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(state->composer.msgTextSelection) << "the list's selection is cleared";
    state->copySelectedText(QStringLiteral("[@Bo](x) y"));
    EXPECT_EQ(clipboard.text(), "@Bo y");

    toasts.clear();
    // Spaces and at signs are not part of a name. Nothing remains of " @@ ", so the call ends
    // without a toast.
    state->copyProfileLink(QStringLiteral(" @@ "));
    EXPECT_TRUE(toasts.isEmpty());
    // The at sign is not doubled when the name already has one.
    state->copyProfileLink(QStringLiteral("@ann"));
    EXPECT_EQ(clipboard.text(), "@ann");

    state->editMessage(2);
    EXPECT_FALSE(state->openChat.editing) << "another's message is not edited";
    // Editing and replying exclude each other in the composer, so starting an edit has to drop
    // this quote.
    state->openChat.replyQuotes.insert(kGroup, ReplyQuote{.text = "q"});
    state->editMessage(0);
    ASSERT_TRUE(state->openChat.editing);
    EXPECT_EQ(state->openChat.editing->messageId, "m1");
    // The draft receives the raw text including the mention link, unlike a copy. With the
    // shortened form, saving the edit would lose whom the mention points to.
    EXPECT_EQ(state->openChat.draftText, mention.text.value_or(QString()));
    EXPECT_FALSE(state->openChat.replyQuotes.contains(kGroup));
}

TEST_F(MessageActionsTest, AnOpenMenuFollowsItsMessageWhenAPageMerges) {
    QList<Message> page;
    for (int i = 0; i < 3; ++i) page << own(QStringLiteral("n%1").arg(i), 100 + i);
    openGroup(page);
    // The menu opens on n1, which is at index 1 of the three messages shown.
    menuOn(1);
    QList<Message> merged;
    // The older messages have sequence numbers 1 to 60 and go in front of the existing ones, which
    // begin at 100.
    for (int i = 0; i < 60; ++i) merged << own(QStringLiteral("o%1").arg(i), 1 + i);
    merged += state->msgs[kGroup];
    state->msgs[kGroup] = merged;
    // The menu is brought up to date when the state notifies, so a changed timeline has to be
    // followed by this call before the index is used.
    state->notify();
    ASSERT_TRUE(state->composer.ctxMenu);
    // Sixty messages were inserted in front, so n1 moves from index 1 to 61.
    EXPECT_EQ(state->composer.ctxMenu->msgIndex, 61);
    state->deleteMessage(state->composer.ctxMenu->msgIndex);
    EXPECT_TRUE(state->isSnapping("n1")) << "the chosen message, not the one now at its old index";
    // A message that left leaves an empty menu.
    menuOn(0);
    // Removes the message the menu was just opened on. No index fits any more, so it becomes -1
    // while the menu itself stays open.
    state->msgs[kGroup].removeFirst();
    state->notify();
    EXPECT_EQ(state->composer.ctxMenu->msgIndex, -1);
}

}  // namespace message_actions_test
