// Read marks of the open chat against the fake backend: a burst of live messages costs a few
// MarkRead requests ending at the newest message, and a mark still waiting for its interval is
// sent when the chat is left and kept when the window closes.

#include "message_flow_fixture.h"

#include "support/chat_ids.h"
#include "support/ui_test.h"

#include <QElapsedTimer>

namespace read_marks_test {

using namespace flow_testing;
using testing_support::pump;

namespace {

using testing_support::kChat;

std::vector<qint64> markedSeqs(const std::vector<fakes::FakeCall> &calls) {
    std::vector<qint64> seqs;
    for (const auto &call : calls) {
        const auto request = call.requestAs<tolvar::MarkReadRequest>();
        if (request.chat_id() == kChat.toStdString()) seqs.push_back(request.up_to_seq());
    }
    return seqs;
}

}  // namespace

class ReadMarksTest : public MessageFlowTest {
protected:
    /// A state whose read marks wait `interval`, with `kChat` listed and open in front.
    void openChat(std::chrono::milliseconds interval) {
        remakeState(AppStateEnv{.readMarkInterval = interval});
        state->chats = {row(kChat, "Bob")};
        state->openChat.activeChatId = kChat;
        backend.clearCalls();
    }
    void receive(qint64 seq) { state->ingestRemote(kChat, incoming(QStringLiteral("m%1").arg(seq), seq, "hi")); }
};

TEST_F(ReadMarksTest, BurstIntoTheOpenChatSendsAFewMarksEndingAtTheNewest) {
    constexpr auto kInterval = std::chrono::milliseconds(100);
    constexpr int kMessages = 1000;
    openChat(kInterval);
    QElapsedTimer burst;
    burst.start();
    // Chunks with the event loop running between them, as the stream delivers: the burst spans
    // several intervals, and any timer due meanwhile fires.
    for (int seq = 1; seq <= kMessages; ++seq) {
        receive(seq);
        if (seq % 50 == 0) pump(std::chrono::milliseconds(10));
    }
    const qint64 burstMs = burst.elapsed();
    pump(3 * kInterval);  // the last mark waits out its interval

    const std::vector<qint64> seqs = markedSeqs(requests("MarkRead"));
    ASSERT_GE(seqs.size(), 2u);  // the first message at once, the newest after its interval
    EXPECT_LE(double(seqs.size()), 2.0 * (double(burstMs) / double(kInterval.count()) + 1.0))
        << seqs.size() << " marks over " << burstMs << " ms";
    EXPECT_EQ(seqs.front(), 1);
    EXPECT_EQ(seqs.back(), kMessages);
    EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
    EXPECT_EQ(state->msgs.value(kChat).size(), kMessages);
    EXPECT_EQ(state->chats[0].unread, 0);  // read on screen all along
}

TEST_F(ReadMarksTest, WaitingMarkIsSentWhenTheChatIsLeft) {
    openChat(std::chrono::minutes(1));
    receive(1);
    receive(2);
    receive(3);
    EXPECT_EQ(markedSeqs(requests("MarkRead", 1)), std::vector<qint64>{1});
    state->active(QStringLiteral("other"));
    EXPECT_EQ(markedSeqs(requests("MarkRead", 2)), (std::vector<qint64>{1, 3}));

    // A read of everything (sequence 0) joining a waiting mark stays a read of everything.
    state->active(kChat);
    receive(4);
    state->_syncOpenedChatRead(kChat);
    receive(5);
    state->active(QStringLiteral("other"));
    EXPECT_EQ(markedSeqs(requests("MarkRead", 3)), (std::vector<qint64>{1, 3, 0}));
}

TEST_F(ReadMarksTest, WaitingMarkOfAClosingWindowIsSentAtTheNextStartOfItsAccount) {
    const QString kept = QStringLiteral("chats.pendingReads");
    for (const QString &nextUser : {QStringLiteral("u1"), QStringLiteral("u2")}) {
        SCOPED_TRACE(nextUser.toStdString());
        signIn(QStringLiteral("u1"));
        openChat(std::chrono::minutes(1));
        receive(1);
        receive(2);
        EXPECT_EQ(markedSeqs(requests("MarkRead", 1)), std::vector<qint64>{1});
        state->dispose();  // the closing facade may cancel what disposal sends: the mark is kept too
        EXPECT_TRUE(prefs->contains(kept));

        remakeState();
        backend.clearCalls();
        signInAndLoad(nextUser);
        // The same account sends it again; another account drops it.
        const std::vector<qint64> expected =
            nextUser == QLatin1String("u1") ? std::vector<qint64>{2} : std::vector<qint64>{};
        EXPECT_EQ(markedSeqs(requests("MarkRead", expected.size())), expected);
        EXPECT_FALSE(prefs->contains(kept));
    }
}

}  // namespace read_marks_test
