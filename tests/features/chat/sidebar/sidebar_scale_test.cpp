// The sidebar over an account of 20,000 chats, some with hostile titles: the work a change
// causes is counted (rows laid out and painted, chat lookups that read the whole list,
// notifications), not timed.

#include "app/sidebar_view.h"
#include "features/chat/sidebar/chat_row_face.h"
#include "features/chat/sidebar/sidebar.h"
#include "models/account.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/chat_list_diff.h"
#include "support/ui_test.h"
#include "widgets/virtual_list.h"

#include <QDateTime>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace sidebar_scale_test {

namespace {

using namespace std::chrono_literals;
using testing_support::pump;

constexpr int kChats = 20'000;
const QChar kFsi(0x2068);
const QChar kPdi(0x2069);

QString titleOf(int i) {
    if (i == 0) return QString(1'000'000, QLatin1Char('A'));  // a megabyte
    if (i == 1) return QStringLiteral("Lines") + QString(5000, '\n') + "end";
    if (i == 2) return QString(QChar(0x202E)) + QStringLiteral("evil");  // shows as "live" unless isolated
    return QStringLiteral("Chat %1").arg(i);
}

class SidebarScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        me.id = QStringLiteral("me");
        state.auth().user = me;
        state.sync.chatsLoaded = true;
        state.search.recentChatIds.clear();
        QList<Chat> chats;
        chats.reserve(kChats);
        for (int i = 0; i < kChats; ++i) {
            Chat c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = titleOf(i);
            c.av = "#335";
            c.txt = "C";
            c.prev = QStringLiteral("line %1").arg(i);
            c.time = "12:00";
            c.timeUnix = 1'700'000'000 - i;  // already newest first
            c.unread = 3;
            chats << c;
        }
        state.chats = std::move(chats);
        state._bumpChats();
        window.resize(332, 720);
        sidebar = static_cast<Sidebar *>(views::makeSidebar(state, &window));
        sidebar->setGeometry(0, 0, 332, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        pump(20ms);
    }
    void TearDown() override { state.dispose(); }
    SidebarRows &rows() { return const_cast<SidebarRows &>(sidebar->rows()); }
    void resetCounters() {
        rows().layouts = 0;
        rows().paints = 0;
        state.chatIndex().resetCounters();
    }
    /// The rows hold what a sidebar built from scratch over the same state holds.
    void expectAsBuiltAnew() {
        QWidget other;
        auto *fresh = static_cast<Sidebar *>(views::makeSidebar(state, &other));
        fresh->setGeometry(0, 0, 332, 720);
        const QList<SidebarItem> &kept = sidebar->rows().items;
        const QList<SidebarItem> &built = fresh->rows().items;
        ASSERT_EQ(kept.size(), built.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            ASSERT_EQ(kept[i].key, built[i].key) << "row " << i;
            if (kept[i].kind == SidebarItem::Kind::chat) {
                ASSERT_EQ(kept[i].version, built[i].version) << kept[i].key.toStdString();
            }
        }
    }

    AuthUser me;
    AppState state;
    QWidget window;
    Sidebar *sidebar = nullptr;
};

TEST_F(SidebarScaleTest, OneUnreadChangeTouchesOnlyRowsNearTheView) {
    ASSERT_EQ(sidebar->rows().rowCount(), kChats + 2);  // the inset and bottom rows around the chats
    const auto [first, last] = sidebar->list()->visibleRows();
    const int shown = last - first + 1;
    ASSERT_GT(shown, 3);
    ASSERT_LT(shown, 40);
    resetCounters();

    // Read on another device: the counter of the fourth chat, on screen, goes to 0.
    state.onRemoteReadReceipt(QStringLiteral("c3"), me.id, 10, 0);
    pump(20ms);
    EXPECT_EQ(sidebar->rows().items[sidebar->rows().indexOf("chat:c3")].chat.unread, 0);
    EXPECT_LE(rows().layouts, 2) << "only the changed row is measured again";
    EXPECT_LE(rows().paints, shown + 2) << "a repaint covers the view at most";
    EXPECT_EQ(state.chatIndex().rebuilds(), 0) << "no lookup read the whole list";
    EXPECT_LT(state.chatIndex().lookups(), 50);

    // A chat far below the view changes without any row being laid out or painted.
    resetCounters();
    state.onRemoteReadReceipt(QStringLiteral("c15000"), me.id, 10, 0);
    pump(20ms);
    EXPECT_EQ(sidebar->rows().items[sidebar->rows().indexOf("chat:c15000")].chat.unread, 0);
    EXPECT_EQ(rows().layouts, 0);
    EXPECT_EQ(state.chatIndex().rebuilds(), 0);
}

TEST_F(SidebarScaleTest, ABurstLaysOutTheRowsInViewAndAScrollTheRowsItComesNear) {
    const auto [first, last] = sidebar->list()->visibleRows();
    const int shown = last - first + 1;
    resetCounters();
    // Forty chats from far down the list get a message each and move over the view.
    for (int i = 0; i < 40; ++i) {
        Message m;
        m.id = QStringLiteral("n%1").arg(i);
        m.seq = 1;
        m.text = QStringLiteral("news %1").arg(i);
        m.sender = QStringLiteral("Peer");
        m.senderId = QStringLiteral("peer");
        m.timeUnix = 1'700'000'100 + i;
        state.ingestRemote(QStringLiteral("c%1").arg(1000 + i), m);
    }
    pump(20ms);
    ASSERT_EQ(sidebar->rows().items[1].key, "chat:c1039");
    EXPECT_LE(rows().layouts, shown + 2) << "the labels of the rows in view alone are shaped";

    // A scroll by a view lays out the rows it brings into view, with the lines the burst set.
    resetCounters();
    sidebar->list()->scrollTo(sidebar->list()->viewport()->height());
    pump(20ms);
    const auto [top, bottom] = sidebar->list()->visibleRows();
    ASSERT_GE(top, last);
    EXPECT_GE(rows().layouts, bottom - top);
    for (int row = top; row <= bottom; ++row) EXPECT_TRUE(sidebar->list()->isMeasured(row)) << row;
    EXPECT_EQ(sidebar->rows().items[top].chat.prev.startsWith(QStringLiteral("news")), top <= 40);
    expectAsBuiltAnew();
}

TEST_F(SidebarScaleTest, ABurstOfLiveEventsGivesAFewNotifications) {
    // New messages, removals and read marks from other devices, as a busy stream mixes them.
    int notifications = 0;
    QObject::connect(&state, &AppState::changed, &state, [&notifications] { ++notifications; });
    for (int i = 0; i < 5000; ++i) {
        const QString chatId = QStringLiteral("c%1").arg(i % 20);
        if (i % 4 == 2) {
            // The message of the turn before goes again: removals are batched as well.
            state.onRemoteDelete(QStringLiteral("c%1").arg((i - 1) % 20), QStringLiteral("m%1").arg(i - 1));
        } else if (i % 2) {
            Message m;
            m.id = QStringLiteral("m%1").arg(i);
            m.seq = i + 1;
            m.text = QStringLiteral("text %1").arg(i);
            m.timeUnix = 1'700'000'100 + i;
            state.ingestRemote(chatId, m);
        } else {
            state.onRemoteReadReceipt(chatId, me.id, i, 0);
        }
    }
    pump(20ms);
    EXPECT_GE(notifications, 1);
    EXPECT_LE(notifications, 3);
    // The newest message's chat leads the list once the burst is shown.
    EXPECT_EQ(sidebar->rows().items[1].key, QStringLiteral("chat:c19"));
}

TEST_F(SidebarScaleTest, NewMessagesMoveTheirRowsWithoutBuildingTheListAgain) {
    state.folderState.pinOrder = {QStringLiteral("c7")};
    state._chatListRow(QStringLiteral("c7"))->pin = true;
    state._bumpChats();
    state.notify();
    pump(20ms);
    resetCounters();
    rows().builds = 0;
    // Messages into chats far down, on screen and pinned, with read marks and removals between.
    const QStringList targets{"c19000", "c3", "c7", "c12000", "c3", "c500"};
    for (int i = 0; i < 60; ++i) {
        const QString chatId = targets[i % targets.size()];
        Message m;
        m.id = QStringLiteral("n%1").arg(i);
        m.seq = i + 1;
        m.text = QStringLiteral("news %1").arg(i);
        m.timeUnix = QDateTime::currentSecsSinceEpoch();
        state.ingestRemote(chatId, m);
        if (i % 10 == 9) state.onRemoteReadReceipt(chatId, me.id, i, 0);
        // A message before the newest goes: the row's preview is read again, its place kept.
        if (i % 15 == 14) state.onRemoteDelete(targets[(i - 6) % targets.size()], QStringLiteral("n%1").arg(i - 6));
        pump(1ms);
    }
    pump(20ms);
    EXPECT_EQ(rows().builds, 0) << "the rows that moved were moved alone";
    EXPECT_EQ(state.chatIndex().rebuilds(), 0);

    // The first key of a draft in a chat far down keeps every row where it is.
    state.openChat.activeChatId = QStringLiteral("c15000");
    state.notify();
    pump(20ms);
    rows().builds = 0;
    state.setDraft(QStringLiteral("d"));
    pump(20ms);
    EXPECT_EQ(rows().builds, 0) << "a draft begun far down moves no row";

    // Sending from it changes that chat's timeline alone (without a server the send is refused
    // and the message taken back): no other row moves.
    state.send();
    pump(20ms);
    EXPECT_EQ(rows().builds, 0) << "a send far down moves no other row";
    EXPECT_TRUE(state.msgs.value(QStringLiteral("c15000")).isEmpty());
    // A bot's answer there moves that row alone up among the newest.
    Message answer;
    answer.id = QStringLiteral("b1");
    answer.seq = 1;
    answer.text = QStringLiteral("hi");
    answer.timeUnix = QDateTime::currentSecsSinceEpoch() + 1;
    state.appendBotMessage(QStringLiteral("c15000"), answer);
    pump(20ms);
    EXPECT_EQ(rows().builds, 0) << "a new message far down moves its row alone";
    EXPECT_EQ(state.chatIndex().rebuilds(), 0);

    // What the moves made is what a list built from scratch shows.
    expectAsBuiltAnew();
    const QList<SidebarItem> &moved = sidebar->rows().items;
    EXPECT_EQ(moved[1].key, QStringLiteral("pin_c7"));
    EXPECT_EQ(moved[2].key, QStringLiteral("chat:c15000")) << "the bot's answer is the newest";
    EXPECT_EQ(moved[3].key, QStringLiteral("chat:c500"));
}

TEST_F(SidebarScaleTest, OpeningAChatOrMutingOneChangesOnlyTheirRows) {
    const auto openOn = [this](const char *id) {
        return sidebar->rows().items[sidebar->rows().indexOf(QStringLiteral("chat:") + id)].facts.open;
    };
    rows().builds = 0;
    resetCounters();
    // A chat far down opened, then one on screen: the rows of the chats opened and left change.
    state.openChatWith(QStringLiteral("c15000"));
    pump(20ms);
    EXPECT_TRUE(openOn("c15000"));
    state.openChatWith(QStringLiteral("c3"));
    pump(20ms);
    EXPECT_FALSE(openOn("c15000"));
    EXPECT_TRUE(openOn("c3"));
    state.toggleMuteChat(QStringLiteral("c3"));
    pump(20ms);
    EXPECT_TRUE(sidebar->rows().items[sidebar->rows().indexOf(QStringLiteral("chat:c3"))].chat.mute);
    EXPECT_EQ(rows().builds, 0) << "no change rebuilt the list";
    EXPECT_EQ(state.chatIndex().rebuilds(), 0);
    expectAsBuiltAnew();
}

// A periodic sync whose answer changes a few rows of the 20,000 changes those rows alone; one
// whose rows joined or left builds the list again. Either way the rows are what a sidebar built
// from scratch shows.
TEST_F(SidebarScaleTest, ASyncAnswerChangingAFewRowsChangesThoseRowsAlone) {
    struct Case {
        const char *name;
        std::function<void(QList<Chat> &answer)> change;
        bool built;
    };
    const Case cases[] = {
        {"a preview on screen", [](QList<Chat> &a) { a[3].prev = QStringLiteral("new text"); }, false},
        {"a counter far down", [](QList<Chat> &a) { a[15000].unread = 9; }, false},
        {"a server pin", [](QList<Chat> &a) { a[4].pinnedMessageId = QStringLiteral("p4"); }, false},
        {"an archive pending while a preview changes",
         [this](QList<Chat> &a) {
             state.chatList._archiveOverrides.insert(QStringLiteral("c9"), true);
             state.chatList.archivedIds.insert(QStringLiteral("c9"));
             state._bumpChats();
             state.notify();
             pump(20ms);
             a[5].prev = QStringLiteral("newer text");
         },
         false},
        {"a later activity far down", [](QList<Chat> &a) { a[12000].timeUnix = 1'800'000'000; }, false},
        {"a chat added",
         [](QList<Chat> &a) {
             Chat fresh = a[7];
             fresh.id = QStringLiteral("new");
             a.prepend(fresh);
         },
         true},
        {"a chat removed", [](QList<Chat> &a) { a.removeAt(6); }, true},
    };
    for (const Case &c : cases) {
        QList<Chat> answer = state.chats.toList();
        c.change(answer);
        rows().builds = 0;
        resetCounters();
        ChatListDiff diff;
        diff.sameShown = diff.sameRows = answer.size() == state.chats.size();
        if (diff.sameRows) diff.read(state.chats, answer, 0, answer.size());
        state._takeRefreshedChats(answer, diff);
        pump(20ms);
        if (c.built) {
            EXPECT_GT(rows().builds, 0) << c.name;
        } else {
            EXPECT_EQ(rows().builds, 0) << c.name;
            EXPECT_EQ(state.chatIndex().rebuilds(), 0) << c.name;
            EXPECT_LE(rows().layouts, 4) << c.name;
        }
        expectAsBuiltAnew();
    }
    const QList<SidebarItem> &items = sidebar->rows().items;
    const auto firstChat = std::find_if(items.begin(), items.end(),
                                        [](const SidebarItem &item) { return item.kind == SidebarItem::Kind::chat; });
    ASSERT_NE(firstChat, items.end());
    EXPECT_EQ(firstChat->key, QStringLiteral("chat:c12000")) << "the newest activity leads";
    EXPECT_EQ(sidebar->rows().indexOf(QStringLiteral("chat:c9")), -1) << "the pending archive holds";
}

TEST_F(SidebarScaleTest, HostileTitlesShowCutOnOneLineAndIsolated) {
    for (const char *id : {"c0", "c1", "c2"}) {
        const int i = sidebar->rows().indexOf(QStringLiteral("chat:") + id);
        ASSERT_GE(i, 0) << id;
        const SidebarItem &item = sidebar->rows().items[i];
        const QString title = chatRowFace(item.chat, item.facts, 200).title;
        EXPECT_LE(title.size(), 302) << id;
        EXPECT_FALSE(title.contains('\n')) << id;
        EXPECT_TRUE(title.startsWith(kFsi) && title.endsWith(kPdi)) << id;
    }
    const int i = sidebar->rows().indexOf(QStringLiteral("chat:c1"));
    EXPECT_EQ(chatRowFace(sidebar->rows().items[i].chat, {}, 200).title, QString(kFsi) + "Lines" + kPdi);
}

}  // namespace

}  // namespace sidebar_scale_test
