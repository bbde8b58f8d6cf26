// The chat menu: its rows for every kind of chat as a table (labels, order, destructive rows and
// which rows keep the menu open), and on the real shell in both themes: a right click on a chat
// row, a move from the message menu, the folder picker, the block row and the confirmation
// before a deletion for everyone.

#include "app/shell.h"
#include "fakes/fake_tolvar_families.h"
#include "features/chat/menus/chat_menu.h"
#include "features/chat/menus/context_menu.h"
#include "features/chat/pane/ctx_target.h"
#include "features/chat/sidebar/sidebar.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"
#include "widgets/virtual_list.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

namespace chat_menu_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Builds chats, folders and messages in memory, hands them to an AppState backed by a fake
// service, and checks the chat menu at two levels. The table and label tests construct ChatMenu
// directly, with no window, and read its rows. The shell tests share a fixture that shows a
// TolvarShell; they open menus with a right press or a state request, click rows at positions
// looked up from the live widgets, and read the outcome from the open request, the toast log and
// the fake's call counts. State has to be arranged before a menu is built, and it is disposed
// while its service still exists.
Chat row(const QString &id, const QString &name, const QString &kind = {}, const QString &owner = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.group = kind == u"group"_s;
    c.ownerId = owner;
    c.av = u"#335"_s;
    c.txt = name.left(1);
    c.prev = u"last line of "_s + name;
    c.time = u"12:00"_s;
    // Only a chat without a kind gets a peer, so groups and channels keep an empty peerId. The id
    // dm_me_mira gives peer_dm_me_mira, which is what the blocked-peer case puts into blockedIds.
    if (kind.isEmpty()) c.peerId = u"peer_"_s + id;
    return c;
}

Folder folder(const QString &id, const QString &name) {
    Folder f;
    f.id = id;
    f.name = name;
    f.emoji = u"💼"_s;
    f.color = u"#4DB6AC"_s;
    return f;
}

// The run of rows shared by the cases built with list(). The saved-messages and archived cases
// spell out their rows in full because they lack some of these.
const QStringList kCommonMiddle{"—",
                                "Добавить в папку",
                                "Закрепить",
                                "Отключить уведомления",
                                "Пометить непрочитанным",
                                "Архивировать",
                                "Очистить историю",
                                "Пожаловаться"};

}  // namespace

TEST(ChatMenuRowsTest, EachKindOfChatGetsItsRows) {
    // All three lists are compared as whole QStringLists, so the order of destructive and keepOpen
    // matters too: they follow the order of the rows in the menu.
    struct Case {
        const char *name;
        QString chatId;
        std::function<void(AppState &)> arrange;
        QStringList labels;
        QStringList destructive;
        QStringList keepOpen;
    };
    const QString saved = u"dm_me_me"_s;
    // Puts the shared run between the rows special to a case. For the owned group that is 2 head
    // rows, 8 shared entries with the divider counted, and 1 tail row, so 11 labels.
    const auto list = [](QStringList head, QStringList tail) { return head + kCommonMiddle + tail; };
    const std::vector<Case> cases = {
        {"saved messages",
         saved,
         [](AppState &) {},
         {"Открыть в новом окне", "—", "Добавить в папку", "Закрепить", "Пометить непрочитанным", "Архивировать",
          "Очистить историю"},
         {},
         {"Добавить в папку"}},
        {"archived saved messages: no report",
         saved,
         [&saved](AppState &s) { s.chatList.archivedIds = {saved}; },
         {"Открыть в новом окне", "Вернуть из архива", "—", "Закрепить", "Очистить историю", "Удалить чат"},
         {"Удалить чат"},
         {}},
        {"an archived group",
         u"g_own"_s,
         [](AppState &s) { s.chatList.archivedIds = {u"g_own"_s}; },
         {"Открыть в новом окне", "Вернуть из архива", "—", "Закрепить", "Очистить историю", "Пожаловаться",
          "Удалить чат"},
         {"Удалить чат"},
         {}},
        {"the open direct chat with calls and a dismissed pinned bar",
         u"dm_me_mira"_s,
         [](AppState &s) {
             s.openChat.activeChatId = u"dm_me_mira"_s;
             // The key is the chat id, a colon and the pinned message's id, so it must match the
             // m1 set on this chat below. The blocked-peer case uses the same chat and pin without
             // being open or dismissed, and expects no row for showing the pin.
             s.admin._dismissedPins.insert(u"dm_me_mira:m1"_s);
         },
         list({"Открыть в новом окне", "Показать закреплённое", "Позвонить"}, {"Заблокировать", "Удалить чат"}),
         {"Заблокировать", "Удалить чат"},
         {"Показать закреплённое", "Добавить в папку", "Заблокировать"}},
        {"an owned group",
         u"g_own"_s,
         [](AppState &) {},
         list({"Открыть в новом окне", "Позвонить"}, {"Удалить группу"}),
         {"Удалить группу"},
         {"Добавить в папку"}},
        {"a channel of someone else",
         u"c_news"_s,
         [](AppState &) {},
         list({"Открыть в новом окне"}, {"Отписаться"}),
         {"Отписаться"},
         {"Добавить в папку"}},
        {"a guild channel of someone else",
         u"gch_1"_s,
         [](AppState &) {},
         list({"Открыть в новом окне"}, {"Выйти из сервера"}),
         {"Выйти из сервера"},
         {"Добавить в папку", "Выйти из сервера"}},
        {"a blocked peer",
         u"dm_me_mira"_s,
         [](AppState &s) { s.sync.blockedIds = {u"peer_dm_me_mira"_s}; },
         list({"Открыть в новом окне", "Позвонить"}, {"Разблокировать", "Удалить чат"}),
         {"Удалить чат"},
         {"Добавить в папку", "Разблокировать"}},
        {"a chat not in the list reads the open chat",
         u"elsewhere"_s,
         [](AppState &s) { s.openChat.activeChatId = u"c_news"_s; },
         list({"Открыть в новом окне"}, {"Отписаться"}),
         {"Отписаться"},
         {"Добавить в папку"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new service and state for each case, so nothing a row did in one case leaks into the
        // next. The service is declared first because state keeps a pointer to it and locals are
        // destroyed in reverse order.
        fakes::FakeTolvarService facade;
        facade.fakeUserId = u"me"_s;
        AppState state;
        state.service = &facade;
        state.openChat.savedChatId = saved;
        Chat mira = row(u"dm_me_mira"_s, u"Мира"_s);
        mira.pinnedMessageId = u"m1"_s;
        Chat guildChannel = row(u"gch_1"_s, u"general"_s, u"guild_text"_s);
        guildChannel.guildId = u"G"_s;
        state.chats = {row(saved, u"Избранное"_s), mira, row(u"g_own"_s, u"Работа"_s, u"group"_s, u"me"_s),
                       row(u"c_news"_s, u"Новости"_s, u"channel"_s, u"ann"_s), guildChannel};
        // Replaces the peer_dm_me_me that row() derived with the user's own id. The index relies
        // on the saved chat being first in the list above.
        state.chats[0].peerId = u"me"_s;
        // Runs after the defaults are in place, so a case can add to them or override them, and
        // before the menu is built from the state.
        c.arrange(state);
        ChatMenu menu(state, c.chatId, 240);
        EXPECT_EQ(menu.rowLabels(), c.labels);
        // For the id "elsewhere" no chat is in the list, so the chat shown is the open one,
        // c_news, and its channel rows are expected. The requested id still goes to _menuItems
        // separately.
        const Chat shown = chat_menu::_shownChat(state, c.chatId);
        QStringList destructive, keepOpen;
        // rowLabels() gives only the texts, so the flags are read from a second build of the rows
        // for the same chat and state.
        for (const chat_menu::Row &r : chat_menu::_menuItems(state, shown, c.chatId, {}, nullptr)) {
            if (r.destructive) destructive << r.label;
            if (r.keepsOpen) keepOpen << r.label;
        }
        EXPECT_EQ(destructive, c.destructive);
        EXPECT_EQ(keepOpen, c.keepOpen);

        // Every row but those acts and closes the menu, on the requested id.
        for (const QString &label : c.labels) {
            // The last row (delete or leave) has tests of its own.
            if (label == u"—"_s || c.keepOpen.contains(label) || label == c.labels.last()) continue;
            // Opens the request again for each label, since the row before it closed it. Without
            // this the EXPECT_FALSE below would pass on a request that was already gone. The rows
            // act on one state in turn, so each label must still be offered after the earlier ones
            // have acted.
            state.openChatCtx(c.chatId, {});
            ChatMenu fresh(state, c.chatId, 240);
            ASSERT_TRUE(fresh.chooseRow(label)) << label.toStdString();
            EXPECT_FALSE(state.composer.ctxMenu) << label.toStdString();
        }
        state.dispose();
    }
}

// Runs each test on a shown shell with two direct chats and one group owned by the user. The
// parameter is true for the dark theme and false for the light one.
class ChatMenuShellTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state.appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state.settings.reduceMotion = true;
        facade.fakeUserId = u"me"_s;
        state.service = &facade;
        state.sync.chatsLoaded = true;
        state.search.recentChatIds.clear();
        state.search._recentChatRows.clear();
        state.chats = {row(u"dm_me_mira"_s, u"Мира"_s), row(u"dm_me_oleg"_s, u"Олег"_s),
                       row(u"g_team"_s, u"Команда"_s, u"group"_s, u"me"_s)};
        // Six messages, m0 to m5 with seq 1 to 6, give the right-click test a message to open a
        // menu on.
        for (int i = 0; i < 6; ++i) {
            Message m;
            m.id = u"m"_s + QString::number(i);
            m.text = u"message "_s + QString::number(i);
            m.seq = i + 1;
            state.msgs[u"dm_me_oleg"_s].append(m);
        }
        state.sync.historyLoaded.insert(u"dm_me_oleg"_s);
        state._bumpChats();
        toasts.watch(state);
        shell = new TolvarShell(state);
        shell->resize(1200, 800);
        shell->show();
        ASSERT_TRUE(waitUntil([&] { return shell->wide(); }));
        pump(std::chrono::milliseconds(20));
        ASSERT_TRUE(sidebar());
        // A fatal failure in SetUp keeps the test body from running. That matters here because
        // menu() calls through overlay() without a null check.
        ASSERT_TRUE(overlay());
    }
    // The shell builds its layout again as it settles: look its parts up afresh.
    Sidebar *sidebar() const {
        // findChildren returns hidden widgets as well, so the visibility check picks the one on
        // screen. The result is null when none is visible.
        for (Sidebar *s : shell->findChildren<Sidebar *>())
            if (s->isVisible()) return s;
        return nullptr;
    }
    ContextMenuOverlay *overlay() const {
        for (ContextMenuOverlay *o : shell->findChildren<ContextMenuOverlay *>())
            if (o->isVisible()) return o;
        return nullptr;
    }
    void TearDown() override {
        // The shell was built on a reference to state, so it goes first, while the state is still
        // whole.
        delete shell;
        state.dispose();
    }
    /// A point of the shell on the sidebar row of `chatId`.
    QPoint rowPoint(const QString &chatId) {
        Sidebar *bar = sidebar();
        if (!bar) return {};
        QWidget *viewport = bar->list()->viewport();
        // Walks down the middle of the list in steps of 4 pixels and returns the first point whose
        // target is the wanted chat. The hit test takes sidebar coordinates while callers need
        // shell coordinates, so the same local point is mapped twice. A row that is not in view
        // gives a null point, which callers must check.
        for (int y = 0; y < viewport->height(); y += 4) {
            const QPoint local(viewport->width() / 2, y);
            const auto t = bar->ctxTargetAt(viewport->mapTo(bar, local));
            if (t && t->chatId == chatId) return viewport->mapTo(shell, local);
        }
        return {};
    }
    void rightPress(QPoint inShell) {
        // Sends the press to whichever child lies at that point, as a real pointer would, so an
        // open menu's overlay gets its say before the row. The event position has to be in that
        // child's own coordinates.
        QWidget *target = shell->childAt(inShell);
        QTest::mousePress(target, Qt::RightButton, {}, target->mapFrom(shell, inShell));
        QTest::mouseRelease(target, Qt::RightButton, {}, target->mapFrom(shell, inShell));
        pump();
    }
    // The cast gives null when the overlay holds no menu or a menu of another class, so
    // ASSERT_TRUE(menu()) also proves that a chat menu is showing.
    ChatMenu *menu() const { return qobject_cast<ChatMenu *>(overlay()->menu()); }
    void click(const QString &label) {
        ChatMenu *m = menu();
        // A failed ASSERT in this helper only leaves click(), not the test that called it, so a
        // missing row is reported here and the test then runs on.
        ASSERT_TRUE(m);
        const QRect box = m->rowRect(label);
        ASSERT_FALSE(box.isEmpty()) << label.toStdString();
        QWidget *target = m->childAt(box.center());
        ASSERT_TRUE(target);
        const QPoint at = target->mapFrom(m, box.center());
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        pump();
    }

    // Declared before state so that it is destroyed after it: state.service points here.
    fakes::FakeTolvarService facade;
    AppState state;
    testing_support::ToastLog toasts;
    TolvarShell *shell = nullptr;
};

// The menu keeps its fixed width: a label that does not fit its row wraps and the row grows,
// so every label is drawn whole at every text size.
TEST(ChatMenuLabelsTest, EveryLabelIsDrawnWholeAtEveryTextSize) {
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        AppState state;
        state.chats = {row(u"dm_x"_s, u"Вера"_s)};
        state._bumpChats();
        state.setFontScale(scale);
        ChatMenu menu(state, u"dm_x"_s, 240);
        // This menu is never placed by an overlay, so it gets its size here, before row texts and
        // row rectangles are read.
        menu.resize(menu.sizeHint());
        const QStringList labels = menu.rowLabels();
        ASSERT_TRUE(labels.contains(u"Пометить непрочитанным"_s));
        for (const QString &label : labels) {
            if (label == u"—"_s) continue;
            // Labels are the untranslated keys, while rowText() is the text as drawn, so the key
            // is translated before comparing. A shortened label would not match.
            EXPECT_EQ(menu.rowText(label), l10n::tr(label)) << label.toStdString();
        }
        // The short label serves as the height of a one-line row. At scale 1.0 the long label must
        // have the same height; at 1.3 it must be taller.
        const int one = menu.rowRect(u"Закрепить"_s).height();
        const int longest = menu.rowRect(u"Пометить непрочитанным"_s).height();
        if (scale > 1) EXPECT_GT(longest, one) << "the long label takes a second line";
        else EXPECT_EQ(longest, one);
        state.dispose();
    }
}

TEST_P(ChatMenuShellTest, ARightClickOnAChatRowOpensItsMenuAndMovesAnOpenMessageMenu) {
    const QPoint mira = rowPoint(u"dm_me_mira"_s);
    ASSERT_FALSE(mira.isNull());
    rightPress(mira);
    ASSERT_TRUE(state.composer.ctxMenu);
    EXPECT_EQ(state.composer.ctxMenu->kind, u"chat"_s);
    EXPECT_EQ(state.composer.ctxMenu->chatId, u"dm_me_mira"_s);
    ASSERT_TRUE(menu());
    // The pressed point is in shell coordinates and is mapped to the overlay's before comparing.
    // The corner lands exactly there only while the menu has room to the right and below.
    EXPECT_EQ(overlay()->menuRect().topLeft(), overlay()->mapFrom(shell, mira)) << "opens at the pointer";
    EXPECT_EQ(overlay()->menuRect().width(), 240);
    state.closeCtx();
    pump();

    // A message menu is open: a right press on a chat row turns it into that chat's menu.
    state.openChatWith(u"dm_me_oleg"_s);
    pump();
    // Index 2 is a position in the chat's message list, so this is m2. The point is passed in
    // global coordinates.
    state.openMessageCtx(2, QPointF(shell->mapToGlobal(QPoint(800, 400))), false);
    pump();
    ASSERT_EQ(state.composer.ctxMenu->kind, u"msg"_s);
    const QPoint team = rowPoint(u"g_team"_s);
    ASSERT_FALSE(team.isNull());
    rightPress(team);
    ASSERT_TRUE(state.composer.ctxMenu);
    EXPECT_EQ(state.composer.ctxMenu->kind, u"chat"_s);
    EXPECT_EQ(state.composer.ctxMenu->chatId, u"g_team"_s);
    ASSERT_TRUE(menu());
    // Checks the widget as well as the request in the state, so a menu still pointing at the
    // earlier target would fail.
    EXPECT_EQ(menu()->chatId(), u"g_team"_s);
    EXPECT_FALSE(shell->grab().isNull());
}

TEST_P(ChatMenuShellTest, TheFolderPickerTogglesWithAToastAndComesBack) {
    // The first seed folder is installed but never listed by the picker; only the user's own
    // folder appears there.
    state._installFolders({AppState::seedFolders().first(), folder(u"f_work"_s, u"Работа"_s)});
    state.openChatCtx(u"dm_me_mira"_s, QPointF(shell->mapToGlobal(QPoint(300, 120))));
    pump();
    click(u"Добавить в папку"_s);
    ASSERT_TRUE(menu()->pickerShown()) << "the folders row opens the page and keeps the menu";
    ASSERT_TRUE(state.composer.ctxMenu);
    // The first entry repeats the label of the row that opened the page and serves as the way
    // back, so clicking the same label later leaves the picker.
    EXPECT_EQ(menu()->rowLabels(), QStringList({"Добавить в папку", "—", "Работа", "—", "Управление папками"}));

    click(u"Работа"_s);
    EXPECT_TRUE(state.folderContainsChat(u"f_work"_s, u"dm_me_mira"_s));
    // Compares the whole log, so it also proves that no other toast came before this one.
    EXPECT_EQ(toasts.texts(), QStringList{l10n::tr("Добавлено в") + u" «Работа»"_s});
    ASSERT_TRUE(state.composer.ctxMenu) << "the picker stays open";
    // Both pictures are taken right after a click on the same row, so the pointer is in the same
    // place and the check mark is what should differ.
    const QImage ticked = menu()->grab().toImage();
    click(u"Работа"_s);
    EXPECT_FALSE(state.folderContainsChat(u"f_work"_s, u"dm_me_mira"_s));
    EXPECT_EQ(toasts.texts().last(), l10n::tr("Убрано из") + u" «Работа»"_s);
    EXPECT_NE(menu()->grab().toImage(), ticked) << "the check follows the membership";
    // Puts the chat back into the folder. The main page then offers "Изменить папки" in place of
    // "Добавить в папку", which the following steps rely on.
    click(u"Работа"_s);

    click(u"Добавить в папку"_s);  // the back row
    EXPECT_FALSE(menu()->pickerShown());
    EXPECT_TRUE(menu()->rowLabels().contains(u"Изменить папки"_s));

    // "Управление папками" closes the menu and opens the folder settings.
    click(u"Изменить папки"_s);
    click(u"Управление папками"_s);
    EXPECT_FALSE(state.composer.ctxMenu);
    EXPECT_EQ(state.overlays.settingsSubPage, std::optional<QString>(u"folders"_s));

    // Without folders of the user's own: the hint.
    state._installFolders({AppState::seedFolders().first()});
    // The previous click closed the menu, so a new one is opened. This chat was never put in a
    // folder, so its row reads "Добавить в папку".
    state.openChatCtx(u"dm_me_oleg"_s, QPointF(shell->mapToGlobal(QPoint(300, 120))));
    pump();
    click(u"Добавить в папку"_s);
    EXPECT_EQ(menu()->rowLabels(), QStringList({"Добавить в папку", "—", "Нет папок. Создайте папку в настройках.", "—",
                                                "Управление папками"}));
}

TEST_P(ChatMenuShellTest, TheBlockRowStaysOpenAndFlips) {
    state.openChatCtx(u"dm_me_mira"_s, QPointF(shell->mapToGlobal(QPoint(300, 120))));
    pump();
    click(u"Заблокировать"_s);
    ASSERT_TRUE(state.composer.ctxMenu);
    ASSERT_TRUE(menu());
    // The labels are read again from the menu that stayed open. Checking both makes sure one row
    // replaced the other rather than joining it.
    EXPECT_TRUE(menu()->rowLabels().contains(u"Разблокировать"_s));
    EXPECT_FALSE(menu()->rowLabels().contains(u"Заблокировать"_s));
}

TEST_P(ChatMenuShellTest, DeletingAGroupForEveryoneAsksFirst) {
    state.openChatCtx(u"g_team"_s, QPointF(shell->mapToGlobal(QPoint(300, 120))));
    pump();
    click(u"Удалить группу"_s);
    EXPECT_FALSE(state.composer.ctxMenu);
    // Takes the last entry of the root overlay, or null when there is none. It is looked up on
    // each call because the card goes away once it is answered.
    const auto card = [this]() -> QWidget * {
        const QList<QWidget *> entries = RootOverlay::of(shell).entries();
        return entries.isEmpty() ? nullptr : entries.last();
    };
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->accessibleName(), l10n::tr("Удалить группу?"));
    EXPECT_FALSE(card()->grab().isNull());
    auto *cancel = card()->findChild<QPushButton *>(u"ConfirmCancel"_s);
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    pump();
    EXPECT_FALSE(card());
    EXPECT_EQ(facade.callCount("deleteOwnedGroup"), 0) << "cancel sends nothing";
    EXPECT_TRUE(state._chatListRow(u"g_team"_s));

    state.openChatCtx(u"g_team"_s, QPointF(shell->mapToGlobal(QPoint(300, 120))));
    pump();
    click(u"Удалить группу"_s);
    // The answer is queued before the confirm button is pressed, so the request sent by that press
    // finds it.
    facade.reply("deleteOwnedGroup", true);
    auto *confirm = card()->findChild<QPushButton *>(u"ConfirmDelete"_s);
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The row leaves the list only after the service has answered, so the test waits for it
    // instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return !state._chatListRow(u"g_team"_s); }));
    // The count covers both rounds: 0 from the cancelled one and 1 from the confirmed one.
    EXPECT_EQ(facade.callCount("deleteOwnedGroup"), 1);
    EXPECT_EQ(toasts.texts().last(), l10n::tr("Группа удалена"));

    // A direct chat goes at once.
    state.openChatCtx(u"dm_me_oleg"_s, QPointF(shell->mapToGlobal(QPoint(300, 120))));
    pump();
    click(u"Удалить чат"_s);
    EXPECT_FALSE(card());
    // Checked straight after the click with no wait for an answer, unlike the group above.
    EXPECT_TRUE(state.chatList.deletedChatIds.contains(u"dm_me_oleg"_s));
}

// Runs the four shell tests once per theme, eight runs in all, with the theme as the suffix of
// each test's name.
INSTANTIATE_TEST_SUITE_P(Themes, ChatMenuShellTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace chat_menu_test
