// Bulk deletion of a selection against the fake backend: a refused server deletion is reported
// once, an accepted one is not; a selection made before an older page merged still deletes
// exactly the chosen messages; a local message deleted while its send is held never comes back.

#include "outbox_fixture.h"

#include "chat.pb.h"
#include "l10n/l10n.h"
#include "support/chat_ids.h"

namespace selection_test {

using namespace outbox_testing;

namespace {

using testing_support::kGroup;

Message own(const QString &id, qint64 seq) {
    Message m = flow_testing::incoming(id, seq, id);
    m.out = true;
    m.senderId = QStringLiteral("u1");
    return m;
}

}  // namespace

class SelectionTest : public OutboxTest {
protected:
    void openGroup(QList<Message> timeline) {
        state->chats = {flow_testing::row(kGroup, "Group", true, QStringLiteral("group"))};
        state->active(kGroup);
        state->msgs[kGroup] = std::move(timeline);
    }
    // Deletions go out without waiting: wait for the `expected` requests of a case.
    QStringList deletedIds(size_t expected = 0) {
        QStringList out;
        for (const fakes::FakeCall &call : requests("DeleteMessage", expected))
            out << QString::fromStdString(call.requestAs<tolvar::DeleteMessageRequest>().message_id());
        out.sort();
        return out;
    }
};

TEST_F(SelectionTest, ServerRefusalToastsOnceAcceptanceDoesNot) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        backend.clearCalls();
        if (refused) backend.fail(chatPath("DeleteMessage"), grpc::StatusCode::PERMISSION_DENIED, "no");
        else backend.reply(chatPath("DeleteMessage"), tolvar::Empty());
        openGroup({own("m1", 1), own("m2", 2), own("m3", 3)});
        state->composer.toast.reset();
        int failures = 0;
        std::optional<QString> last;
        const auto counting = QObject::connect(state.get(), &AppState::changed, state.get(), [&] {
            if (state->composer.toast != last && state->composer.toast == l10n::tr("Не удалось удалить")) ++failures;
            last = state->composer.toast;
        });
        state->enterSelect(0);
        state->toggleSelect(1);
        state->deleteSelected(true);
        const QString counted = state->composer.toast.value_or(QString());
        EXPECT_EQ(counted, QStringLiteral("2 сообщения удалено"));
        EXPECT_EQ(ids(kGroup), QStringList({"m3"})) << "the local removal stands either way";
        EXPECT_EQ(deletedIds(2), QStringList({"m1", "m2"}));
        spinUntil([&] { return failures > 0; }, refused ? 5000 : 400);
        EXPECT_EQ(failures, refused ? 1 : 0) << "two refusals of one action: one toast";
        if (!refused) {
            EXPECT_EQ(state->composer.toast, counted);
        }
        QObject::disconnect(counting);
    }
}

TEST_F(SelectionTest, AMergedOlderPageDoesNotMoveTheSelection) {
    backend.reply(chatPath("DeleteMessage"), tolvar::Empty());
    openGroup({own("m3", 3), own("m4", 4), own("m5", 5)});
    state->enterSelect(1);
    state->toggleSelect(2);
    // An older page arrives while the user selects: every index shifts by two.
    QList<Message> merged = {own("m1", 1), own("m2", 2)};
    merged += state->msgs[kGroup];
    state->msgs[kGroup] = merged;
    state->notify();
    EXPECT_EQ(state->composer.selectedIdx, (QSet<qint64>{3, 4}));
    // A selected message that leaves the timeline is no longer selected.
    state->msgs[kGroup].removeAt(4);
    state->notify();
    EXPECT_EQ(state->composer.selectedIdx, (QSet<qint64>{3}));
    state->deleteSelected(true);
    EXPECT_EQ(ids(kGroup), QStringList({"m1", "m2", "m3"}));
    EXPECT_EQ(deletedIds(1), QStringList({"m4"}));
}

TEST_F(SelectionTest, ALocalMessageDeletedWhileItsSendIsHeldNeverReturns) {
    for (const bool forAll : {false, true}) {
        SCOPED_TRACE(forAll ? "for everyone" : "for me");
        backend.clearCalls();
        backend.reply(chatPath("DeleteMessage"), tolvar::Empty());
        serveSends({}, std::chrono::milliseconds(300));
        openGroup({});
        queue(kGroup, forAll ? "held b" : "held a");
        ASSERT_TRUE(spinUntil([&] { return !backend.calls(chatPath("SendMessage")).empty(); }));
        ASSERT_EQ(state->msgs[kGroup].size(), 1);
        state->enterSelect(0);
        state->deleteSelected(forAll);
        EXPECT_TRUE(state->msgs[kGroup].isEmpty());
        EXPECT_TRUE(state->outboxState.outbox.isEmpty()) << "the entry goes with its message";
        // The held answer arrives: the server copy stays away.
        ASSERT_TRUE(spinUntil([&] { return state->outboxState._outboxSending.isEmpty(); }));
        spinUntil([] { return false; }, 100);
        EXPECT_TRUE(state->msgs[kGroup].isEmpty());
        const QString storedId = QStringLiteral("s%1").arg(stored);
        EXPECT_TRUE(state->chatList.hiddenMsgKeys.contains(AppState::_hiddenMsgKey(kGroup, storedId)));
        if (forAll) {
            ASSERT_TRUE(spinUntil([&] { return !deletedIds().isEmpty(); }));
            EXPECT_EQ(deletedIds(), QStringList({storedId}));
        }
        backend.clearCalls();
    }
}

TEST_F(SelectionTest, DayDeletionAndDateJumps) {
    backend.reply(chatPath("DeleteMessage"), tolvar::Empty());
    // Two messages on one day (the second without a date belongs to it), one on the next; the
    // other side's message is only hidden.
    Message a = own("a", 1);
    a.timeUnix = nowSecs - 2 * 86400;
    Message b = flow_testing::incoming("b", 2, "b");
    b.timeUnix = 0;
    b.date.clear();
    Message c = own("c", 3);
    c.timeUnix = nowSecs;
    openGroup({a, b, c});
    state->previews.dateCalendarOpen = true;
    state->deleteMessagesForDays({a.localDate()});
    EXPECT_EQ(ids(kGroup), QStringList({"c"}));
    EXPECT_EQ(state->composer.toast, QStringLiteral("2 сообщения удалено"));
    EXPECT_FALSE(state->previews.dateCalendarOpen);
    EXPECT_EQ(deletedIds(1), QStringList({"a"}));
    EXPECT_TRUE(state->chatList.hiddenMsgKeys.contains(AppState::_hiddenMsgKey(kGroup, "b")));

    // Asking twice for the same day jumps twice.
    const qint64 seq = state->previews.jumpDateSeq;
    startup_testing::run(state->requestJumpToDate(QStringLiteral("2024-03-05")));
    startup_testing::run(state->requestJumpToDate(QStringLiteral("2024-03-05")));
    EXPECT_EQ(state->previews.jumpDateSeq, seq + 2);
    EXPECT_EQ(state->previews.jumpDate, QStringLiteral("2024-03-05"));
}

}  // namespace selection_test
