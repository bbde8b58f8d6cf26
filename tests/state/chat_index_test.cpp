// Finding chat rows by id beside the ordered list: lookups agree with a walk over the list
// however the list changes and read the list only when it changed, rows changed in place are
// refreshed in the ordered list without sorting it again, and a burst of live events is
// published with one notification.

#include "models/account.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/chat_list_diff.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace chat_index_test {

namespace {

Chat row(const QString &id, qint64 timeUnix = 0) {
    Chat c;
    c.id = id;
    c.name = id;
    c.peerId = QStringLiteral("u") + id.right(1);  // a few rows share a peer
    c.timeUnix = timeUnix;
    return c;
}

QList<Chat> rows(int count) {
    QList<Chat> out;
    for (int i = 0; i < count; ++i) out << row(QStringLiteral("c%1").arg(i), 1'700'000'000 - i);
    return out;
}

// The rows whose peer is `peer`, found the slow way.
QList<qsizetype> walkPeer(const ChatRows &chats, const QString &peer) {
    QList<qsizetype> out;
    for (qsizetype i = 0; i < chats.size(); ++i)
        if (chats[i].peerId == peer) out << i;
    return out;
}

// The first row with `id`, found the slow way.
const Chat *walk(const ChatRows &chats, const QString &id) {
    for (const Chat &chat : chats)
        if (chat.id == id) return &chat;
    return nullptr;
}

// The kept ordered list equals the list ordered from scratch, row for row.
void expectKeptAsOrderedAnew(AppState &state, const char *name) {
    const QList<Chat> kept = state.visibleChats();
    state.notifications._visibleChatsKey.reset();
    const QList<Chat> ordered = state.visibleChats();
    ASSERT_EQ(kept.size(), ordered.size()) << name;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i].id, ordered[i].id) << name << " at " << i;
        ASSERT_EQ(kept[i].timeUnix, ordered[i].timeUnix) << name << " at " << i;
        ASSERT_EQ(kept[i].unread, ordered[i].unread) << name << " at " << i;
        ASSERT_EQ(kept[i].prev, ordered[i].prev) << name << " at " << i;
    }
}

TEST(ChatIndexTest, LookupsAgreeWithAWalkAfterEveryKindOfChange) {
    AppState state;
    struct Step {
        const char *name;
        std::function<void(AppState &)> change;
    };
    const Step steps[] = {
        {"assigned", [](AppState &s) { s.chats = rows(6); }},
        {"appended", [](AppState &s) { s.chats.append(row("late")); }},
        {"prepended", [](AppState &s) { s.chats.prepend(row("early")); }},
        {"removed", [](AppState &s) { s.chats.removeIf([](const Chat &c) { return c.id == "c1"; }); }},
        {"moved to the front", [](AppState &s) { s._moveChatToFront("late"); }},
        {"moved to the front again", [](AppState &s) { s._moveChatToFront("c4"); }},
        {"a live message moves its row at the turn",
         [](AppState &s) {
             Message m;
             m.id = QStringLiteral("live1");
             m.text = QStringLiteral("hi");
             s.ingestRemote(QStringLiteral("c3"), m);
             QCoreApplication::processEvents();
             EXPECT_EQ(s.chats.first().id, QStringLiteral("c3"));
         }},
        {"moved without telling", [](AppState &s) { s.chats.move(4, 0); }},
        {"swapped in place", [](AppState &s) { std::swap(s.chats[1], s.chats[2]); }},
        {"a duplicate id", [](AppState &s) { s.chats.insert(3, row("c3")); }},
        {"replaced by as many rows", [](AppState &s) { s.chats = rows(8); }},
        {"replaced again",
         [](AppState &s) {
             QList<Chat> other;
             for (int i = 0; i < 8; ++i) other << row(QStringLiteral("d%1").arg(i));
             s.chats = other;
         }},
        {"cleared", [](AppState &s) { s.chats.clear(); }},
    };
    const QStringList probes = {"c0", "c1", "c2", "c3", "c4", "c5", "c7", "late", "early", "d3", "none", ""};
    for (const Step &step : steps) {
        step.change(state);
        for (const QString &id : probes) {
            const Chat *expected = walk(state.chats, id);
            EXPECT_EQ(state._chatListRow(id), expected) << step.name << " " << id.toStdString();
            EXPECT_EQ(state._lookupChat(id).has_value(), expected != nullptr) << step.name << " " << id.toStdString();
        }
        for (const QString &peer : QStringList{"u0", "u3", "ue", "u9"}) {
            QList<qsizetype> found = state._chatRowsOfPeer(peer);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, walkPeer(state.chats, peer)) << step.name << " " << peer.toStdString();
        }
    }
}

TEST(ChatIndexTest, ReadsTheListOnlyWhenItChanged) {
    AppState state;
    state.chats = rows(10'000);
    for (Chat &chat : state.chats) chat.peerId = QStringLiteral("u") + chat.id;  // one direct chat per peer
    state._chatListRow(QStringLiteral("c0"));
    state.chatIndex();
    const qint64 before = state.chatIndex().rebuilds();
    // Lookups, changes in place and a move to the front keep the index.
    for (int i = 0; i < 1000; ++i) {
        Chat *found = state._chatListRow(QStringLiteral("c%1").arg(i * 7));
        ASSERT_TRUE(found);
        found->unread += 1;
    }
    state._moveChatToFront(QStringLiteral("c5000"));
    EXPECT_EQ(state._chatListRow(QStringLiteral("c4999")), &state.chats[5000]);
    EXPECT_EQ(state._chatListRow(QStringLiteral("c5000")), &state.chats[0]);
    EXPECT_EQ(state.chatIndex().rebuilds(), before);
    // A new row is found after the list is read once more.
    state.chats.append(row(QStringLiteral("new")));
    EXPECT_TRUE(state._chatListRow(QStringLiteral("new")));
    EXPECT_EQ(state.chatIndex().rebuilds(), before + 1);
}

TEST(ChatIndexTest, LongRunsOfMovesToTheFrontKeepEveryRowFound) {
    // Rows moved to the front in a pattern as a burst of messages makes (a few chats in turn),
    // then scattered, over more moves than the index writes back at once; each row is checked
    // after each move, without the index reading the list again.
    AppState state;
    state.chats = rows(60);
    state.chats.insert(40, row(QStringLiteral("c7")));  // a second row of one id: the first is found
    state._chatListRow(QStringLiteral("c0"));
    const qint64 before = state.chatIndex().rebuilds();
    for (int step = 0; step < 200; ++step) {
        const int chat = step < 100 ? step % 9 : (step * 37) % 61;
        state._moveChatToFront(QStringLiteral("c%1").arg(chat));
        for (int i = 0; i < 60; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            ASSERT_EQ(state._chatListRow(id), walk(state.chats, id)) << step << " " << i;
        }
    }
    EXPECT_EQ(state.chatIndex().rebuilds(), before);
}

TEST(ChatIndexTest, TouchedRowsAreAccountedUntilAnyOtherChange) {
    AppState state;
    const qint64 start = state.chatsVersion;
    state._touchChat(QStringLiteral("a"));
    state._touchChat(QStringLiteral("b"));
    state._touchChat(QStringLiteral("a"));
    EXPECT_EQ(state.chatsTouchedSince(start), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(state.chatsTouchedSince(start + 2), (QSet<QString>{"a"}));
    EXPECT_EQ(state.chatsTouchedSince(state.chatsVersion), QSet<QString>());
    const qint64 beforeOther = state.chatsVersion;
    state._bumpChats();
    EXPECT_EQ(state.chatsTouchedSince(start), std::nullopt);
    EXPECT_EQ(state.chatsTouchedSince(beforeOther), std::nullopt);
    state._touchChat(QStringLiteral("c"));
    EXPECT_EQ(state.chatsTouchedSince(beforeOther + 1), (QSet<QString>{"c"}));
    // A version raised by hand is accounted by nothing.
    ++state.chatsVersion;
    EXPECT_EQ(state.chatsTouchedSince(beforeOther + 1), std::nullopt);
}

TEST(ChatIndexTest, TheOrderedListTakesTouchedRowsWithoutSortingAgain) {
    AppState state;
    state.chats = rows(2000);
    state._bumpChats();
    const Chat *sorted = state.visibleChats().constData();
    state._chatListRow(QStringLiteral("c10"))->unread = 7;
    state._touchChat(QStringLiteral("c10"));
    const QList<Chat> touched = state.visibleChats();
    EXPECT_EQ(touched.constData(), sorted);  // the same list, patched
    EXPECT_EQ(touched[10].unread, 7);
    // Any other change sorts again.
    state.chats[20].timeUnix = 1'800'000'000;
    state._bumpChats();
    const QList<Chat> resorted = state.visibleChats();
    EXPECT_EQ(resorted.first().id, QStringLiteral("c20"));
    EXPECT_EQ(resorted.size(), 2000);
}

TEST(ChatIndexTest, RowsMovedByActivityArePlacedAsAFullOrderingPlacesThem) {
    // After each step the kept list (moved row by row where it can be) equals the list ordered
    // from scratch, record for record.
    struct Case {
        const char *name;
        std::function<void(AppState &)> step;
    };
    const auto message = [](const char *chatId, const char *id, qint64 timeUnix = 0) {
        return [=](AppState &s) {
            Message m;
            m.id = QString::fromLatin1(id);
            m.seq = 1;
            m.text = QStringLiteral("hello");
            m.timeUnix = timeUnix > 0 ? timeUnix : QDateTime::currentSecsSinceEpoch();
            s.ingestRemote(QString::fromLatin1(chatId), m);
        };
    };
    const std::vector<Case> cases = {
        {"a message far down", message("c150", "a")},
        {"a message into a pinned chat", message("c5", "b")},
        {"a message into the archive", message("c9", "c")},
        {"a message into the chat without a time", message("c12", "d")},
        {"messages into many chats",
         [&](AppState &s) {
             for (int i = 0; i < 80; ++i) message(QStringLiteral("c%1").arg(100 + i).toLatin1().constData(), "e")(s);
         }},
        {"a row that ranks below a chat dated ahead",
         [&](AppState &s) {
             s.chats[30].timeUnix = 4'000'000'000;  // a clock gone wrong on the other side
             s._bumpChats();
             s.visibleChats();
             message("c40", "f")(s);
         }},
        {"the newest message removed",
         [&](AppState &s) {
             message("c60", "g")(s);
             s.visibleChats();
             s.onRemoteDelete(QStringLiteral("c60"), QStringLiteral("g"));
         }},
        {"a read mark and a message",
         [&](AppState &s) {
             s._chatListRow(QStringLiteral("c70"))->unread = 4;
             s._touchChat(QStringLiteral("c70"));
             message("c71", "h")(s);
         }},
        {"a chat left out of the folder",
         [&](AppState &s) {
             message("c80", "i")(s);
             s.folders[1].excluded << QStringLiteral("c83");
             s.notify();
         }},
        {"the chat opened",
         [&](AppState &s) {
             message("c81", "j")(s);
             s.openChat.activeChatId = QStringLiteral("c81");
         }},
    };
    // The folders' unread sums follow the same steps: kept by the rows that changed, they equal
    // a count over the folder's chats.
    const auto countedSum = [](AppState &s, const QString &folderId) {
        qint64 sum = 0;
        for (const Chat &chat : s.chatsForFolder(folderId)) sum += chat.unread;
        return sum;
    };
    for (const Case &c : cases) {
        AppState state;
        state.chats = rows(200);
        state.chats[5].pin = true;
        state.chats[12].timeUnix = 0;
        state.chatList.archivedIds.insert(QStringLiteral("c9"));
        state.folderState.pinOrder = {QStringLiteral("c5")};
        Folder all;
        all.id = QStringLiteral("all");
        Folder unreadPeople;
        unreadPeople.id = QStringLiteral("f");
        unreadPeople.types = {QStringLiteral("contacts"), QStringLiteral("unreadOnly")};
        unreadPeople.excluded = {QStringLiteral("c150")};
        state.folders = {all, unreadPeople};
        for (qsizetype i = 3; i < state.chats.size(); i += 10) state.chats[i].unread = 2;
        state._bumpChats();
        state.visibleChats();
        for (const char *folderId : {"all", "f"}) state.folderUnread(QString::fromLatin1(folderId));
        c.step(state);
        for (const char *folderId : {"all", "f"}) {
            const QString id = QString::fromLatin1(folderId);
            EXPECT_EQ(state.folderUnread(id), countedSum(state, id)) << c.name << ", folder " << folderId;
        }
        expectKeptAsOrderedAnew(state, c.name);
        state.dispose();
    }
}

TEST(ChatIndexTest, MovedRowsAreFoundNearTheHeadOrFarDownAlike) {
    // The kept list finds the rows that changed by a walk from its head, or by an index of every
    // place when one lies beyond the walk; either way it equals the list ordered from scratch.
    struct Case {
        const char *name;
        QStringList messaged;  // chats that get a live message, in this order
        QStringList touched;   // rows whose counter changes in place
    };
    const std::vector<Case> cases = {
        {"near the head", {"c3", "c1", "c8"}, {"c5"}},
        {"one far down", {"c2", "c500"}, {}},
        {"a change in place far down", {"c4"}, {"c450"}},
        {"a change in place near the head, a message far down", {"c520"}, {"c6"}},
    };
    for (const Case &c : cases) {
        AppState state;
        state.chats = rows(600);
        state._bumpChats();
        state.visibleChats();
        for (const QString &id : c.touched) {
            state._chatListRow(id)->unread = 7;
            state._touchChat(id);
        }
        int n = 0;
        for (const QString &id : c.messaged) {
            Message m;
            m.id = QStringLiteral("m%1").arg(++n);
            m.seq = n;
            m.text = QStringLiteral("hello");
            m.timeUnix = QDateTime::currentSecsSinceEpoch();
            state.ingestRemote(id, m);
        }
        expectKeptAsOrderedAnew(state, c.name);
        state.dispose();
    }
}

// A refreshed list taken row by row gives what taking it as a new list gives: the rows, the
// archive with its pending decisions, the pins, the drafts and the ordered list; and it tells the
// rows it changed instead of the whole list, unless rows joined or left or many changed.
TEST(ChatIndexTest, ARefreshChangingAFewRowsEqualsTakingItAsANewList) {
    struct Case {
        const char *name;
        std::function<void(QList<Chat> &answer, AppState &)> change;
        bool told;  // the rows changed are told one by one
    };
    const auto group = [](QList<Chat> &answer, int i) -> Chat & {
        answer[i].group = true;
        answer[i].kind = QStringLiteral("group");
        return answer[i];
    };
    const std::vector<Case> cases = {
        {"a preview", [](QList<Chat> &a, AppState &) { a[3].prev = QStringLiteral("new text"); }, true},
        {"an unread counter far down", [](QList<Chat> &a, AppState &) { a[25].unread = 7; }, true},
        {"a server pin set",
         [](QList<Chat> &a, AppState &) {
             a[6].pinnedMessageId = QStringLiteral("p6");
             a[6].pinned =
                 ReplyQuote{.name = QStringLiteral("Ann"), .text = QStringLiteral("hi"), .msgId = QStringLiteral("p6")};
         },
         true},
        {"a server pin cleared", [](QList<Chat> &a, AppState &) { a[5].pinnedMessageId.clear(); }, true},
        {"a local pin the server does not show, another row changing",
         [](QList<Chat> &a, AppState &s) {
             s.openChat.localPins.insert(QStringLiteral("c12"), ReplyQuote{.msgId = QStringLiteral("local")});
             a[3].prev = QStringLiteral("new text");
         },
         true},
        {"an unpin the server still shows, another row changing",
         [](QList<Chat> &a, AppState &s) {
             s.openChat._unpinMarks.insert(QStringLiteral("c5"), QStringLiteral("p5"));
             s.openChat.localPins.remove(QStringLiteral("c5"));
             a[3].prev = QStringLiteral("new text");
         },
         true},
        {"an archive pending while another row changes",
         [](QList<Chat> &a, AppState &s) {
             s.chatList._archiveOverrides.insert(QStringLiteral("c9"), true);
             s.chatList.archivedIds.insert(QStringLiteral("c9"));
             a[3].prev = QStringLiteral("new text");
         },
         true},
        {"an unarchive pending the server now agrees with",
         [](QList<Chat> &a, AppState &s) {
             s.chatList._archiveOverrides.insert(QStringLiteral("c8"), false);
             s.chatList.archivedIds.remove(QStringLiteral("c8"));
             a[8].archived = false;
         },
         true},
        {"an archive left locally without a decision, another row changing",
         [](QList<Chat> &a, AppState &s) {
             s.chatList.archivedIds.remove(QStringLiteral("c8"));
             a[3].prev = QStringLiteral("new text");
         },
         true},
        {"the server archives a row", [](QList<Chat> &a, AppState &) { a[15].archived = true; }, true},
        {"a server draft in a group",
         [&group](QList<Chat> &a, AppState &) { group(a, 10).draft = QStringLiteral("hello"); }, true},
        {"a server draft cleared", [](QList<Chat> &a, AppState &) { a[11].draft.clear(); }, true},
        {"a later activity moves a row", [](QList<Chat> &a, AppState &) { a[27].timeUnix = 1'800'000'000; }, true},
        {"a pin flag", [](QList<Chat> &a, AppState &) { a[20].pin = true; }, true},
        {"a chat added", [](QList<Chat> &a, AppState &) { a.prepend(row(QStringLiteral("new"), 1'800'000'000)); },
         false},
        {"a chat removed", [](QList<Chat> &a, AppState &) { a.removeAt(4); }, false},
        {"rows swapped", [](QList<Chat> &a, AppState &) { a.swapItemsAt(2, 3); }, false},
        {"many rows changed",
         [](QList<Chat> &a, AppState &) {
             for (qsizetype i = 0; i < a.size(); i += 2) a[i].unread += 5;
         },
         false},
    };
    // Both states hold one list taken from the server, with a server pin, an archived row and a
    // server draft already reconciled.
    const auto seeded = [](AppState &s) {
        QList<Chat> first = rows(ChatListDiff::kFewRows * 2 + 10);
        first[5].pinnedMessageId = QStringLiteral("p5");
        first[8].archived = true;
        first[11].group = true;
        first[11].kind = QStringLiteral("group");
        first[11].draft = QStringLiteral("old draft");
        ChatListDiff whole;
        whole.sameShown = whole.sameRows = false;
        s._takeRefreshedChats(first, whole);
        s.visibleChats();
    };
    for (const Case &c : cases) {
        AppState rowByRow;
        AppState anew;
        seeded(rowByRow);
        seeded(anew);
        QList<Chat> answer = rowByRow.chats.toList();
        QList<Chat> same = answer;
        c.change(answer, rowByRow);
        c.change(same, anew);
        // A local decision made here is told as any change of the list is.
        for (AppState *s : {&rowByRow, &anew}) {
            s->_bumpChats();
            s->visibleChats();
        }

        ChatListDiff diff;
        diff.sameShown = diff.sameRows = rowByRow.chats.size() == answer.size();
        if (diff.sameRows) diff.read(rowByRow.chats, answer, 0, answer.size());
        ASSERT_FALSE(diff.sameShown) << c.name;
        ASSERT_EQ(diff.few(), c.told) << c.name;
        const qint64 version = rowByRow.chatsVersion;
        rowByRow._takeRefreshedChats(answer, diff);
        ChatListDiff whole;
        whole.sameShown = whole.sameRows = false;
        anew._takeRefreshedChats(same, whole);

        EXPECT_EQ(rowByRow.chatsChangedSince(version).has_value(), c.told) << c.name;
        ASSERT_TRUE(rowByRow.chats == anew.chats.toList()) << c.name;
        EXPECT_EQ(rowByRow.chatList.archivedIds, anew.chatList.archivedIds) << c.name;
        EXPECT_EQ(rowByRow.chatList._archiveOverrides, anew.chatList._archiveOverrides) << c.name;
        EXPECT_EQ(rowByRow.openChat.localPins, anew.openChat.localPins) << c.name;
        EXPECT_EQ(rowByRow.openChat._unpinMarks, anew.openChat._unpinMarks) << c.name;
        EXPECT_EQ(rowByRow.openChat.drafts, anew.openChat.drafts) << c.name;
        EXPECT_EQ(rowByRow.openChat._serverDrafts, anew.openChat._serverDrafts) << c.name;
        QStringList kept;
        QStringList fresh;
        for (const Chat &chat : rowByRow.visibleChats()) kept << chat.id;
        for (const Chat &chat : anew.visibleChats()) fresh << chat.id;
        EXPECT_EQ(kept, fresh) << c.name;
        expectKeptAsOrderedAnew(rowByRow, c.name);
        rowByRow.dispose();
        anew.dispose();
    }
}

TEST(ChatIndexTest, ABurstOfLiveEventsNotifiesOnce) {
    AppState state;
    AuthUser me;
    me.id = QStringLiteral("me");
    state.auth().user = me;
    state.chats = rows(200);
    state._bumpChats();
    int notifications = 0;
    QObject::connect(&state, &AppState::changed, &state, [&notifications] { ++notifications; });
    for (int i = 0; i < 5000; ++i) {
        Message m;
        m.id = QStringLiteral("m%1").arg(i);
        m.seq = i + 1;
        m.text = QStringLiteral("text %1").arg(i);
        m.timeUnix = 1'700'000'100 + i;
        const QString chatId = QStringLiteral("c%1").arg(i % 20);
        if (i % 2) state.ingestRemote(chatId, m);
        else state.onRemoteReadReceipt(chatId, me.id, i, 0);
    }
    EXPECT_EQ(notifications, 0);  // published at the next turn of the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(state.msgs.value(QStringLiteral("c1")).size(), 250);
    state.dispose();
}

TEST(ChatIndexTest, ABurstPlacesRowsAsEventsOneTurnEachDo) {
    // The same live events, in one turn (rows placed once per chat at its end) and each in a turn
    // of its own (each row placed at once), with other changes of the list in between: the list,
    // its rows, the ordered list, the timelines and the armed snapshots come out the same.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'500);
    const auto makeState = [&now] {
        auto state = std::make_unique<AppState>();
        state->setClock([now] { return now; });  // every line of one second: ties go by place
        AuthUser me;
        me.id = QStringLiteral("me");
        state->auth().user = me;
        QList<Chat> list = rows(60);
        list[2].pin = true;
        list[44].group = true;
        list[44].kind = QStringLiteral("group");
        state->chats = list;
        state->_bumpChats();
        return state;
    };
    const auto message = [](const QString &id, const char *sender = "peer") {
        Message m;
        m.id = id;
        m.seq = 1;
        m.text = QStringLiteral("text of ") + id;
        m.sender = QString::fromLatin1(sender);
        m.senderId = QString::fromLatin1(sender);
        return m;
    };
    std::map<const AppState *, QStringList> seen;
    const std::vector<std::function<void(AppState &)>> events = {
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c5"), message(QStringLiteral("a"))); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c17"), message(QStringLiteral("b"))); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c5"), message(QStringLiteral("c"))); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c2"), message(QStringLiteral("d"))); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c44"), message(QStringLiteral("e"), "Ann")); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c30"), message(QStringLiteral("f"), "me")); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c17"), message(QStringLiteral("b"))); },  // a repeat
        [&](AppState &s) { s.ingestRemote(QStringLiteral("nowhere"), message(QStringLiteral("g"))); },
        [&](AppState &s) { s._moveChatToFront(QStringLiteral("c50")); },  // a draft begun, say
        [&](AppState &s) { s.onRemoteReadReceipt(QStringLiteral("c5"), QStringLiteral("peer"), 1, 0); },
        [&](AppState &s) {
            Message m = message(QStringLiteral("h"));
            m.mentions << QStringLiteral("me");
            s.ingestRemote(QStringLiteral("c40"), m);
        },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c17"), message(QStringLiteral("i"))); },
        [&](AppState &s) {
            // A reader in the middle of the burst sees what it would see after each turn.
            const Chat *c5 = s._chatListRow(QStringLiteral("c5"));
            seen[&s] << c5->prev + QStringLiteral(" / %1").arg(c5->unread);
            for (const Chat &c : s.visibleChats().mid(0, 4)) seen[&s] << c.id + QLatin1Char(' ') + c.prev;
        },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c17"), message(QStringLiteral("l"))); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c5"), message(QStringLiteral("m"))); },
        [&](AppState &s) {
            s.chats.append(row(QStringLiteral("c5")));  // a second row of one id: the first one counts
            s._bumpChats();
        },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c5"), message(QStringLiteral("n"))); },
        [&](AppState &s) {
            // The row of a chat that had a message in this turn leaves and comes back anew.
            const auto old = std::find_if(s.chats.begin(), s.chats.end(),
                                          [](const Chat &c) { return c.id == QLatin1String("c17"); });
            const qsizetype at = old - s.chats.begin();
            s.chats.prepend(row(QStringLiteral("c17")));
            s.chats.removeAt(at + 1);
            s._bumpChats();
        },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c17"), message(QStringLiteral("o"))); },
        [&](AppState &s) { s.onRemoteDelete(QStringLiteral("c40"), QStringLiteral("h")); },
        [&](AppState &s) {
            Chat late = row(QStringLiteral("late"), 1'600'000'000);
            s.chats.prepend(late);  // a row that joins the list ahead of the others
            s._bumpChats();
        },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c59"), message(QStringLiteral("j"))); },
        [&](AppState &s) { s.ingestRemote(QStringLiteral("c5"), message(QStringLiteral("k"))); },
    };

    auto burst = makeState();
    auto single = makeState();
    int burstNotifies = 0;
    QObject::connect(burst.get(), &AppState::changed, burst.get(), [&burstNotifies] { ++burstNotifies; });
    for (const auto &event : events) event(*burst);
    QCoreApplication::processEvents();
    for (const auto &event : events) {
        event(*single);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(burstNotifies, 3);
    EXPECT_EQ(seen[burst.get()], seen[single.get()]);
    ASSERT_EQ(seen[single.get()].size(), 5);

    ASSERT_EQ(burst->chats.size(), single->chats.size());
    for (qsizetype i = 0; i < burst->chats.size(); ++i) {
        const Chat &a = burst->chats[i];
        const Chat &b = single->chats[i];
        SCOPED_TRACE(b.id.toStdString());
        EXPECT_EQ(a.id, b.id) << "at " << i;
        EXPECT_EQ(a.prev, b.prev);
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.timeUnix, b.timeUnix);
        EXPECT_EQ(a.unread, b.unread);
        EXPECT_EQ(a.mentionCount, b.mentionCount);
    }
    QStringList burstOrder, singleOrder;
    for (const Chat &c : burst->visibleChats()) burstOrder << c.id;
    for (const Chat &c : single->visibleChats()) singleOrder << c.id;
    EXPECT_EQ(burstOrder, singleOrder);
    // The second row of c5 ranks by the timeline it shares with the first.
    EXPECT_EQ(burstOrder.mid(0, 5), (QStringList{"c2", "c5", "c5", "c59", "c17"}));
    for (const QString &chatId : single->msgs.keys()) {
        QStringList a, b;
        for (const Message &m : burst->msgs.value(chatId)) a << m.id.value_or(QString());
        for (const Message &m : single->msgs.value(chatId)) b << m.id.value_or(QString());
        EXPECT_EQ(a, b) << chatId.toStdString();
    }
    QStringList burstSnapshots = burst->sync._historySnapshotTimers.keys();
    QStringList singleSnapshots = single->sync._historySnapshotTimers.keys();
    burstSnapshots.sort();
    singleSnapshots.sort();
    EXPECT_EQ(burstSnapshots, singleSnapshots);
    for (const char *chatId : {"c2", "c5", "c17", "c30", "c44", "c59"})
        EXPECT_TRUE(burstSnapshots.contains(QLatin1String(chatId))) << chatId;  // each timeline's copy waits
    EXPECT_TRUE(burst->sync._chatsSnapshotTimer && burst->sync._chatsSnapshotTimer->isActive());
    burst->dispose();
    single->dispose();
}

// The server ids held by a timeline, read the slow way.
QStringList idsOf(const QList<Message> &timeline) {
    QStringList out;
    for (const Message &m : timeline) out << m.id.value_or(QString());
    return out;
}

Message liveMessage(const QString &id) {
    Message m;
    m.id = id;
    m.text = QStringLiteral("text of ") + id;
    m.senderId = QStringLiteral("peer");
    return m;
}

// A live message the server sent without an id (it never counts as a repeat).
Message anonymous() {
    Message m = liveMessage(QString());
    m.id.reset();
    return m;
}

TEST(ChatIndexTest, ARepeatedLiveMessageIsDroppedWhateverChangedTheTimelineSince) {
    // Live messages to one chat, with every kind of change of its timeline in between: after each
    // change, a message whose id the timeline holds is dropped and any other one joins.
    AppState state;
    state.chats = rows(4);
    state._bumpChats();
    const QString chat = QStringLiteral("c1");
    struct Step {
        const char *name;
        std::function<void(AppState &)> change;
        QStringList probes;
    };
    const Step steps[] = {
        {"live messages (the timeline is indexed from the second one)",
         [&](AppState &s) {
             for (const char *id : {"a", "b", "c"}) s.ingestRemote(chat, liveMessage(QString::fromLatin1(id)));
         },
         {"a", "c", "d", "d"}},
        {"another chat's messages between", [&](AppState &s) { s.ingestRemote("c2", liveMessage("a")); }, {"b", "e"}},
        {"older messages put ahead without telling",
         [&](AppState &s) { s.msgs[chat].prepend(liveMessage("old")); },
         {"old", "a", "f"}},
        {"a removal told", [&](AppState &s) { s.onRemoteDelete(chat, "b"); }, {"b", "c"}},
        {"an id given in place and told (a send confirmed)",
         [&](AppState &s) {
             s.msgs[chat][1].id = QStringLiteral("srv");
             s._bumpMsgs();
         },
         {"srv", "a", "g"}},
        {"an id given in place and told, then a message without an id",
         [&](AppState &s) {
             s.msgs[chat][2].id = QStringLiteral("srv2");
             s._bumpMsgs();
             s.ingestRemote(chat, anonymous());
         },
         {"srv2"}},
        {"older messages put ahead without telling, then a message without an id",
         [&](AppState &s) {
             s.ingestRemote(chat, liveMessage("i"));
             s.ingestRemote(chat, liveMessage("i"));  // the timeline is indexed by now
             s.msgs[chat].prepend(liveMessage("old2"));
             s.ingestRemote(chat, anonymous());
         },
         {"old2"}},
        {"an id changed in place without telling",
         [&](AppState &s) { s.msgs[chat][0].id = QStringLiteral("renamed"); },
         {"old", "h"}},
        {"the timeline replaced and told",
         [&](AppState &s) {
             s.msgs[chat] = {liveMessage("x"), liveMessage("y")};
             s._bumpMsgs();
         },
         {"a", "y", "x", "z"}},
        {"the timeline removed", [&](AppState &s) { s.msgs.remove(chat); }, {"x", "x"}},
    };
    for (const Step &step : steps) {
        step.change(state);
        for (const QString &id : step.probes) {
            QStringList expected = idsOf(state.msgs.value(chat));
            if (!expected.contains(id)) expected << id;
            state.ingestRemote(chat, liveMessage(id));
            EXPECT_EQ(idsOf(state.msgs.value(chat)), expected) << step.name << ": " << id.toStdString();
        }
    }
    state.dispose();
}

TEST(ChatIndexTest, ABurstReadsEachTimelineOnceToFindRepeats) {
    AppState state;
    state.chats = rows(50);
    state._bumpChats();
    for (int i = 0; i < 50; ++i) {
        QList<Message> history;
        for (int k = 0; k < 200; ++k) history << liveMessage(QStringLiteral("h%1-%2").arg(i).arg(k));
        state.msgs[QStringLiteral("c%1").arg(i)] = history;
    }
    state._bumpMsgs();
    for (int i = 0; i < 5000; ++i) {
        const QString chatId = QStringLiteral("c%1").arg(i % 50);
        // Every other message to a chat repeats one its history holds.
        const QString id =
            (i / 50) % 2 ? QStringLiteral("h%1-%2").arg(i % 50).arg(i / 50) : QStringLiteral("m%1").arg(i);
        state.ingestRemote(chatId, liveMessage(id));
    }
    EXPECT_EQ(state.msgs.value(QStringLiteral("c7")).size(), 250);
    EXPECT_EQ(state.liveIds().lookups(), 5000);
    // The first message of each chat walks its timeline, the second indexes it, the rest look up.
    EXPECT_EQ(state.liveIds().indexings(), 50);
    state.dispose();
}

}  // namespace

namespace {

// The rows held by `rows`, by id and address.
QHash<QString, const Chat *> addresses(const ChatRows &rows) {
    QHash<QString, const Chat *> out;
    for (const Chat &chat : rows) out.insert(chat.id, &chat);
    return out;
}

}  // namespace

TEST(ChatRowsTest, RowsKeepTheirPlaceInMemoryWhateverTheOrder) {
    // Reordering moves the rows' handles, never the records: a row found before a move is the same
    // record after it, and the lookup by id needs no new reading of the list.
    AppState state;
    state.chats = rows(50);
    const QHash<QString, const Chat *> before = addresses(state.chats);
    state._chatListRow(QStringLiteral("c0"));
    const qint64 rebuilds = state.chatIndex().rebuilds();
    for (int i = 0; i < 500; ++i) state._moveChatToFront(QStringLiteral("c%1").arg((i * 7) % 50));
    state.chats.move(3, 40);
    state.chats.swapItemsAt(1, 2);
    state.chats.stableSort([](const Chat &a, const Chat &b) { return a.id < b.id; });
    EXPECT_EQ(addresses(state.chats), before);
    for (int i = 0; i < 50; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        ASSERT_EQ(state._chatListRow(id), before.value(id)) << i;
    }
    EXPECT_EQ(state.chatIndex().rebuilds(), rebuilds);
    EXPECT_EQ(state.chats.first().id, QStringLiteral("c0"));
}

TEST(ChatRowsTest, ConvertsToAndFromAPlainListKeepingValuesAndOrder) {
    const QList<Chat> plain = rows(5);
    ChatRows held = plain;
    EXPECT_TRUE(held == plain);
    held.move(4, 0);
    const QList<Chat> back = held;
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back.first().id, QStringLiteral("c4"));
    EXPECT_EQ(back.last().id, QStringLiteral("c3"));
    // A copy is a copy: changing it leaves the original alone.
    ChatRows copy = held;
    copy[0].name = QStringLiteral("changed");
    EXPECT_EQ(held[0].name, QStringLiteral("c4"));
    EXPECT_EQ(copy.removeIf([](const Chat &c) { return c.id == "c1" || c.id == "c2"; }), 2);
    EXPECT_EQ(copy.size(), 3);
    EXPECT_EQ(held.size(), 5);
    // A stamp changes only when rows join or leave.
    const quint64 stamp = held.stamp();
    held.move(0, 3);
    held[1].unread = 4;
    EXPECT_EQ(held.stamp(), stamp);
    held.append(row(QStringLiteral("late")));
    EXPECT_NE(held.stamp(), stamp);
}

}  // namespace chat_index_test
