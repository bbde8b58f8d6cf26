// The chat peek and the phone search on a real window state, offscreen: the peek's press, body and
// action table, its backdrop and card taps; the search's blank screen, people row, recent list,
// status lines and taps.

#include "fakes/fake_tolvar_families.h"
#include "features/mobile/home_chats.h"
#include "features/chat/bubble/message_bubble.h"
#include "l10n/localizers.h"
#include "features/mobile/chat_peek.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_search.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/guild_state.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"
#include "widgets/virtual_list.h"

#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

namespace chat_peek_search_test {

using testing_support::pump;
using testing_support::waitUntil;

using home_tests::homeChat;

// Drives the chat peek and the phone search on an AppState whose service is a fake, then reads
// back what they show and what they changed in the state. The fixture fills the state with seven
// chats and gives the peek a 420 by 800 host, in whose root overlay the peek is looked up. Both
// widgets report the chat they want opened through a callback that appends its id to one shared
// list. Tests write straight into the state, announce it with _bumpChats or notify, and pump
// before they read the widgets again.
Message message(int i) {
    Message m;
    m.id = QStringLiteral("m%1").arg(i);
    m.seq = i;
    m.text = QStringLiteral("текст %1").arg(i);
    m.time = QStringLiteral("12:00");
    return m;
}

class PeekSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same id is the owner of "team" and "gc2" below, which is what turns their last peek
        // action into a delete instead of a leave.
        facade.fakeUserId = QStringLiteral("me");
        state.service = &facade;
        state.settings.reduceMotion = true;
        state.sync.chatsLoaded = true;
        Chat owned = homeChat("team", true, "group");
        owned.ownerId = QStringLiteral("me");
        Chat guildChannel = homeChat("gc", false, "guild_text");
        guildChannel.guildId = QStringLiteral("g1");
        Chat ownedGuild = homeChat("gc2", false, "guild_text");
        ownedGuild.guildId = QStringLiteral("g2");
        ownedGuild.ownerId = QStringLiteral("me");
        // The order matters: one test edits chats[1] as "oleg", and the people row is expected to
        // follow this order. The 2 on "oleg" makes it unread.
        state.chats = {homeChat("mira"),
                       homeChat("oleg", false, {}, 2),
                       owned,
                       homeChat("news", false, "channel"),
                       homeChat("club", true, "group"),
                       guildChannel,
                       ownedGuild};
        // The list was assigned directly, so the state is told about it before rows are looked up
        // by id.
        state._bumpChats();
        host.resize(420, 800);
        host.show();
        pump();
    }
    // Detaches the fake while everything is still alive, so the teardown of the host and the state
    // finds no service to call.
    void TearDown() override { state.service = nullptr; }
    ChatPeek *peek() {
        // Searches the overlay entries by type and takes the first match. A null result is how the
        // tests tell that the peek is closed, so a closed peek has to be pumped away before the
        // next one is looked for.
        for (QWidget *w : RootOverlay::of(&host).entries())
            if (auto *p = dynamic_cast<ChatPeek *>(w)) return p;
        return nullptr;
    }
    ChatPeek *show(const QString &id) {
        // The row is dereferenced unchecked, so the id must be in the chat list. The callback
        // writes into the fixture, which outlives the peek.
        showMobileChatPeek(state, &host, *state._chatListRow(id), [this](const QString &c, std::optional<QRect> r) {
            opened << c;
            openedRect = r;
        });
        pump();
        return peek();
    }

    // Members are destroyed in reverse order, so the order here is a rule: the state holds
    // pointers to the service and the preferences and must go before them, and the host with its
    // child widgets must go before the state.
    fakes::FakeTolvarService facade;
    platform::PreferencesStore prefs{QString()};
    AppState state{AppStateEnv{.preferences = &prefs}};
    QWidget host;
    QStringList opened;
    // Stays empty until the peek opens a chat, so a test can tell a missing call from a call with
    // an empty rect.
    std::optional<QRect> openedRect;
};

TEST_F(PeekSearchTest, ALongPressOnARowOpensThePeek) {
    auto *home = new MobileHome(state, &host);
    home->setGeometry(host.rect());
    home->show();
    pump();
    HomeChatList &list = *home->chats()->list();
    QWidget *viewport = list.view()->viewport();
    // The list finds its rows by a key with the "sw_" prefix, not by the bare chat id. The rect is
    // in list coordinates, while the events go to the viewport, hence the mapping on the next
    // line.
    const QRect r = list.rowRect(QStringLiteral("sw_mira"));
    const QPoint at = viewport->mapFrom(&list, r.center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Two waits bracket the 500 ms threshold: nothing may show after 300 ms, and the peek must be
    // there after 600 ms.
    QTest::qWait(300);
    EXPECT_FALSE(peek()) << "not before 500 ms";
    QTest::qWait(300);
    ASSERT_TRUE(peek());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    pump();
    // The mouse's peek has to be gone before the touch part, or the later check would find it and
    // pass without a touch press.
    peek()->close();
    pump();
    // Static, so the touch device is registered once for the whole process.
    static QPointingDevice *device = QTest::createTouchDevice();
    // The temporary event sequence sends its points when it is destroyed at the end of the
    // statement, so the press is delivered before the wait begins.
    QTest::touchEvent(viewport, device).press(0, at, viewport);
    QTest::qWait(650);
    EXPECT_TRUE(peek()) << "a touch held as long";
    QTest::touchEvent(viewport, device).release(0, at, viewport);
    pump();
    EXPECT_TRUE(opened.isEmpty()) << "the long press opens no chat";
    EXPECT_FALSE(state.chatList.archivedView);
}

TEST_F(PeekSearchTest, TheBodyShowsTheNewestThirtyOrThePreview) {
    // With the history request held back the peek has no messages, which makes the fallback to the
    // chat's preview text observable.
    facade.hold("fetchHistory");
    ChatPeek *p = show(QStringLiteral("mira"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->messageCount(), 0);
    EXPECT_EQ(p->bodyText(), QStringLiteral("привет"));
    QList<Message> history;
    // One more than the peek shows: of m1 to m31 the newest thirty are m2 to m31, so m1 drops out
    // and row 0 must be m2.
    for (int i = 1; i <= 31; ++i) history << message(i);
    state.msgs.insert(QStringLiteral("mira"), history);
    state.notify();
    pump();
    EXPECT_EQ(p->messageCount(), 30);
    EXPECT_EQ(p->messages()->source().rowCount(), 30);
    EXPECT_EQ(p->messages()->source().message(0).id, std::optional<QString>(QStringLiteral("m2")));
    EXPECT_TRUE(p->bodyText().isEmpty());
    p->close();
    // "oleg" now has neither messages nor a preview, which leaves the placeholder as the only
    // text.
    state.chats[1].prev.clear();
    state._bumpChats();
    p = show(QStringLiteral("oleg"));
    EXPECT_EQ(p->bodyText(), QStringLiteral("Нет сообщений"));
    facade.release("fetchHistory");
}

TEST_F(PeekSearchTest, TheActionTable) {
    struct Row {
        const char *chat;
        QStringList labels;
    };
    // The last label depends on kind and owner: an owned group or guild channel offers deletion, a
    // foreign one leaving, a channel unsubscribing, and the two personal chats have no such entry.
    // The lists are compared in order, so moving an action fails the test too.
    const Row rows[] = {
        {"mira", {"Открыть", "Закрепить", "Заглушить", "Отметить непрочитанным", "Архивировать"}},
        {"oleg", {"Открыть", "Закрепить", "Заглушить", "Архивировать"}},  // unread: no mark
        {"team", {"Открыть", "Закрепить", "Заглушить", "Отметить непрочитанным", "Архивировать", "Удалить группу"}},
        {"news", {"Открыть", "Закрепить", "Заглушить", "Отметить непрочитанным", "Архивировать", "Отписаться"}},
        {"club", {"Открыть", "Закрепить", "Заглушить", "Отметить непрочитанным", "Архивировать", "Выйти из группы"}},
        {"gc", {"Открыть", "Закрепить", "Заглушить", "Отметить непрочитанным", "Архивировать", "Выйти из сервера"}},
        {"gc2", {"Открыть", "Закрепить", "Заглушить", "Отметить непрочитанным", "Архивировать", "Удалить канал"}},
    };
    for (const Row &row : rows) {
        ChatPeek *p = show(QString::fromLatin1(row.chat));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->actionLabels(), row.labels) << row.chat;
        p->close();
        // Lets the closed peek leave the overlay, so the next round's lookup cannot return this
        // one.
        pump();
    }
    // An action runs and closes the peek; the archive flips its label.
    ChatPeek *p = show(QStringLiteral("mira"));
    EXPECT_TRUE(p->choose(QStringLiteral("Архивировать")));
    pump();
    EXPECT_FALSE(peek());
    EXPECT_TRUE(state.chatList.archivedIds.contains(QStringLiteral("mira")));
    EXPECT_TRUE(show(QStringLiteral("mira"))->actionLabels().contains(QStringLiteral("Вернуть из архива")));
    // Deleting an owned group asks first.
    peek()->close();
    show(QStringLiteral("team"))->choose(QStringLiteral("Удалить группу"));
    pump();
    EXPECT_TRUE(state._chatListRow(QStringLiteral("team"))) << "nothing is deleted before the card's answer";
    ASSERT_FALSE(RootOverlay::of(&host).entries().isEmpty());
    // The question card is the newest overlay entry and is recognised by its accessible name. The
    // emptiness check above must come first, since last() needs a non-empty list.
    EXPECT_EQ(RootOverlay::of(&host).entries().last()->accessibleName(), QStringLiteral("Удалить группу?"));
}

TEST_F(PeekSearchTest, TapsOnTheBackdropAndTheCard) {
    Chat saved = homeChat("saved");
    saved.saved = true;
    state.chats.prepend(saved);
    state._bumpChats();
    EXPECT_TRUE(show(QStringLiteral("saved"))->subtitle().isEmpty()) << "no subtitle for saved messages";
    peek()->close();
    pump();
    ChatPeek *p = show(QStringLiteral("mira"));
    EXPECT_FALSE(p->blurred()) << "plain backdrop under reduced motion";
    const int pins = int(state.chats.size());
    // A point in the corner, outside the card, so the click counts as one on the backdrop.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(4, 4));
    pump();
    EXPECT_FALSE(peek());
    EXPECT_TRUE(opened.isEmpty()) << "the backdrop calls nothing";
    EXPECT_EQ(int(state.chats.size()), pins);
    p = show(QStringLiteral("mira"));
    // Copied before the click, because the click closes the peek.
    const QRect card = p->cardRect();
    QTest::mouseClick(p, Qt::LeftButton, {}, card.center());
    pump();
    EXPECT_FALSE(peek());
    EXPECT_EQ(opened, QStringList{"mira"});
    ASSERT_TRUE(openedRect);
    // The opener receives the card's rect in screen coordinates, not in those of the peek.
    EXPECT_EQ(*openedRect, QRect(p->mapToGlobal(card.topLeft()), card.size()));
}

TEST_F(PeekSearchTest, TheBlankSearchShowsPeopleRecentAndSegments) {
    MobileSearch search(state, [this](const QString &id) { opened << id; });
    search.resize(420, 800);
    search.show();
    pump();
    // No recent searches: the hint, and people from the list without groups or channels.
    EXPECT_TRUE(search.hintShown());
    EXPECT_TRUE(search.segmentsShown());
    QStringList people;
    for (const Chat &c : search.people()) people << c.id;
    // "team", "club" and "news" are left out, while the guild text channels "gc" and "gc2" stay
    // in.
    EXPECT_EQ(people, (QStringList{"mira", "oleg", "gc", "gc2"}));
    // At most 12, recent first.
    for (int i = 0; i < 14; ++i) state.chats << homeChat(QStringLiteral("p%1").arg(i));
    state._bumpChats();
    state.pushRecent(QStringLiteral("p5"));
    // "team" is now the most recent chat, but as a group it has no place among people, so "p5"
    // comes first there. The four people from before and the 14 new chats make 18 candidates, cut
    // to 12.
    state.pushRecent(QStringLiteral("team"));
    state.notify();
    pump();
    EXPECT_EQ(search.people().size(), 12);
    EXPECT_EQ(search.people().first().id, QStringLiteral("p5"));
    EXPECT_FALSE(search.hintShown());
    // Opening from the people row puts the chat at the front of the recent list.
    QTest::mouseClick(&search, Qt::LeftButton, {}, search.personRect(2).center().toPoint());
    pump();
    // Comparing the whole list also proves that the tap called back exactly once.
    EXPECT_EQ(opened, QStringList{search.recent().first().id});
    EXPECT_EQ(state.recentChats().first().id, opened.first());
    // "Очистить" empties the recent list and brings the hint back.
    QTest::mouseClick(&search, Qt::LeftButton, {}, search.clearRect().center().toPoint());
    pump();
    EXPECT_TRUE(state.recentChats().isEmpty());
    EXPECT_TRUE(search.hintShown());
    // The first non-blank character swaps to the results and hides the segments.
    state.setChatSearch(QStringLiteral("  "));
    // Two spaces count as blank, so the start screen has to stay.
    pump();
    EXPECT_TRUE(search.segmentsShown());
    state.setChatSearch(QStringLiteral("ми"));
    pump();
    EXPECT_FALSE(search.segmentsShown());
    EXPECT_TRUE(search.results()->isVisible());
}

TEST_F(PeekSearchTest, StatusLines) {
    Chat channel = homeChat("news", false, "channel");
    Chat online = homeChat("mira");
    online.online = true;
    Chat presence = homeChat("lev");
    presence.status = QStringLiteral("online");
    Chat guildNews = homeChat("gn", true, "guild_news");
    struct Row {
        Chat chat;
        bool saved;
        QString status;
    };
    // The group flag decides before the kind does: "news" is a channel without the flag and gets a
    // person's line, while the flagged "guild_news" is named a channel. "lev" has only a status
    // string and no online flag, so its text comes from the last-seen formatter.
    const Row rows[] = {
        {homeChat("me"), true, QStringLiteral("Избранное")},
        {online, false, QStringLiteral("в сети")},
        {homeChat("oleg"), false, QStringLiteral("был(а) недавно")},
        {channel, false, QStringLiteral("был(а) недавно")},  // a channel without its group flag
        {guildNews, false, QStringLiteral("Канал")},
        {homeChat("club", true, "group"), false, QStringLiteral("Группа")},
        {presence, false, l10n::lastSeenLine(QStringLiteral("online"), 0)},
    };
    for (const Row &row : rows) EXPECT_EQ(searchStatusOf(row.chat, row.saved), row.status) << row.chat.id.toStdString();
}

TEST_F(PeekSearchTest, ResultTapsPerKind) {
    MobileSearch search(state, [this](const QString &id) { opened << id; });
    search.resize(420, 800);
    state.setChatSearch(QStringLiteral("у"));
    pump(std::chrono::milliseconds(400));  // the remote search has answered by now
    // Written by hand only after the wait, since a late remote answer could otherwise replace
    // these results.
    state.search.userResults = {UserResult{.id = QStringLiteral("u1"), .name = QStringLiteral("Ульяна")}};
    state.search.groupResults = {GroupResult{.id = QStringLiteral("pub"), .name = QStringLiteral("Публичная")}};
    MessageHit hit;
    hit.chatId = QStringLiteral("oleg");
    hit.message = message(7);
    state.search.messageMatches = {hit};
    state.search.chatMatches = {*state._chatListRow(QStringLiteral("mira"))};
    state.notify();
    pump();
    // Finds the first row of a kind, so the taps do not depend on how the results are ordered. It
    // gives -1 when the kind is absent.
    const auto indexOf = [&](SearchResultRow::Kind kind) {
        const QList<SearchResultRow> &rows = search.resultsView().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].kind == kind) return i;
        return -1;
    };
    search.tapResult(indexOf(SearchResultRow::Kind::chat));
    EXPECT_EQ(opened, QStringList{"mira"});
    EXPECT_EQ(state.recentChats().first().id, QStringLiteral("mira"));
    search.tapResult(indexOf(SearchResultRow::Kind::message));
    EXPECT_EQ(opened.last(), QStringLiteral("oleg"));
    const int openedBefore = int(opened.size());
    // The callback must stay silent for a person, so the count is taken just before the tap and
    // compared after it.
    search.tapResult(indexOf(SearchResultRow::Kind::user));
    EXPECT_EQ(int(opened.size()), openedBefore) << "a person opens through the state alone";
    search.tapResult(indexOf(SearchResultRow::Kind::group));
    EXPECT_EQ(opened.last(), QStringLiteral("pub"));
}

}  // namespace chat_peek_search_test
