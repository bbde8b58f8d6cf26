// The in-chat search against the real facade on the fake backend over TLS: quick typing asks the
// server once, and a message deleted on the live stream while its page is on the way never shows
// up among the matches.

#include "live_fixture.h"

#include "support/ui_test.h"

#include <QTimer>

namespace in_chat_search_live_test {

namespace {

using namespace flow_testing;
using namespace live_testing;

tolvar::Message wire(const char *id, qint64 seq, const char *text) {
    tolvar::Message m;
    m.set_id(id);
    m.set_seq(seq);
    m.set_text(text);
    m.set_time_unix(1'700'000'000 + seq * 60);
    return m;
}

class InChatSearchLiveTest : public LiveEventsTest {};

TEST_F(InChatSearchLiveTest, QuickTypingAsksOnceAndADeleteDuringThePageNeverShows) {
    reset(QList<Message>{incoming("m9", 9, "newest abc", nowSecs)}, {row("c1", "C", true)});
    state->openChat.activeChatId = QStringLiteral("c1");
    tolvar::MessageList page;
    *page.add_messages() = wire("m2", 2, "abc two");
    *page.add_messages() = wire("m3", 3, "ABC three");
    page.set_has_more(false);
    // The page takes a while, long enough for a delete to arrive on the stream meanwhile.
    backend.reply(chatPath("GetHistory"), page, std::chrono::milliseconds(600));

    state->openChatSearch();
    for (const char *text : {"a", "ab", "abc"}) state->setInChatQuery(QString::fromUtf8(text));
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->search.inChatLookup->loading; },
                                           std::chrono::milliseconds(2000)));
    deliver(deleted("c1", "m3"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->inChatLoading(); }, std::chrono::milliseconds(3000)));

    const auto calls = requests("GetHistory");
    ASSERT_EQ(calls.size(), 1u) << "one request, 220 ms after the last change";
    const auto request = calls[0].requestAs<tolvar::HistoryRequest>();
    EXPECT_EQ(request.query(), "abc");
    EXPECT_EQ(request.limit(), 50);
    EXPECT_EQ(request.before_seq(), 0);
    QStringList found;
    for (qsizetype i = 0; i < state->search.inChatMatches.size(); ++i)
        found << state->inChatMatchAt(i)->id.value_or("-");
    EXPECT_EQ(found, QStringList({"m2"})) << "the deleted m3 never shows";
    EXPECT_EQ(state->search.inChatIndex, 0);
}

}  // namespace

}  // namespace in_chat_search_live_test
