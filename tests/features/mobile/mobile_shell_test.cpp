// The phone shell on a real window state, offscreen: its back order, the requests from AppState,
// the navigation operations and the conversation layer with its drags and morph.

#include "app/view_table.h"
#include "features/mobile/mobile_shell.h"
#include "features/mobile/mobile_tab_bar.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// The shell's friend in these tests: reaches its navigation state and operations.
struct MobileShellTestAccess {
    using Sheet = MobileShell::Sheet;
    using Sub = MobileShell::Sub;
    static void setSheet(MobileShell &s, Sheet sheet) { s._sheet = sheet; }
    static Sheet sheet(const MobileShell &s) { return s._sheet; }
    static void setSub(MobileShell &s, Sub sub) { s._sub = sub; }
    static Sub sub(const MobileShell &s) { return s._sub; }
    static void setTab(MobileShell &s, MobileTab tab) { s._tab = tab; }
    static void setDrawer(MobileShell &s, bool open) { s._drawerOpen = open; }
    static void setFolderMenu(MobileShell &s, std::optional<QString> id) { s._folderMenuId = std::move(id); }
    static std::optional<QString> folderMenu(const MobileShell &s) { return s._folderMenuId; }
    static void setEditor(MobileShell &s, bool shown) { s._folderEditorShown = shown; }
    static bool editor(const MobileShell &s) { return s._folderEditorShown; }
    static void setManage(MobileShell &s, bool shown) { s._folderManageShown = shown; }
    static bool manage(const MobileShell &s) { return s._folderManageShown; }
    static void setSearch(MobileShell &s, bool open) { s._searchOpen = open; }
    static void openSheet(MobileShell &s, Sheet sheet) { s._openSheet(sheet); }
    static void toggleStickers(MobileShell &s) { s._toggleStickers(); }
    static void ensureGuild(MobileShell &s) { s._ensureGuildSelected(); }
    static void backHome(MobileShell &s) { s._backHome(); }
    static void foreground(MobileShell &s) { s._foregroundChat(); }
    static int morphGeneration(const MobileShell &s) { return s._morphGeneration; }
    static void playMorph(MobileShell &s, QRect from) { s._playMorph(from); }
    static std::function<void(QPainter &, double, const QRectF &)> painter(MobileShell &s, int generation) {
        return s._morphPainter(generation);
    }
    static void dragUpdate(MobileShell &s, double dx) { s._onChatDragUpdate(dx); }
    static void dragStart(MobileShell &s) { s._onChatDragStart(); }
    static void dragEnd(MobileShell &s, double v) { s._onChatDragEnd(v); }
};

namespace mobile_shell_test {

namespace {

using Access = MobileShellTestAccess;
using testing_support::pump;
using testing_support::waitUntil;

// A named, empty view for a slot, its own factory restored after the test.
struct FakeViews {
    QList<const char *> names;
    QList<views::Factory> saved;
    explicit FakeViews(std::initializer_list<const char *> list)
        : names(list) {
        for (const char *name : names) {
            saved.append(views::find(name)->factory);
            views::setFactory(name, [name](AppState &, QWidget *parent) {
                auto *w = new QWidget(parent);
                w->setObjectName(QLatin1String(name));
                return w;
            });
        }
    }
    ~FakeViews() {
        for (qsizetype i = 0; i < names.size(); ++i) views::setFactory(names[i], saved[i]);
    }
};

Chat chat(const char *id, qint64 unread = 0) {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromLatin1(id);
    c.unread = unread;
    return c;
}

class MobileShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.chats = {chat("c1"), chat("c2")};
        state.sync.chatsLoaded = true;
    }
    std::unique_ptr<MobileShell> make(bool startInChat = false, int width = 420) {
        auto shell = std::make_unique<MobileShell>(state, startInChat);
        shell->resize(width, 800);
        shell->show();
        pump();
        return shell;
    }
    AppState state;
};

TEST_F(MobileShellTest, BackTakesTheFirstStepOfTheOrder) {
    state.settings.reduceMotion = true;  // closes at once
    FakeViews fakes{"MobileAttachSheet"};
    struct Row {
        const char *step;
        std::function<void(AppState &, MobileShell &)> arrange;
        std::function<bool(AppState &, MobileShell &)> done;  // the step's effect
        bool answer = true;
    };
    const Row rows[] = {
        {"1 a focused field",
         [](AppState &, MobileShell &s) {
             auto *field = new QLineEdit(s.homeLayer());
             field->show();
             field->setFocus();
             QApplication::setActiveWindow(&s);
         },
         [](AppState &, MobileShell &) {
             return !QApplication::focusWidget() || !qobject_cast<QLineEdit *>(QApplication::focusWidget());
         }},
        {"2 report", [](AppState &a, MobileShell &) { a.screens.reportDraft = ReportDraft{}; },
         [](AppState &a, MobileShell &) { return !a.screens.reportDraft; }},
        {"3 notices", [](AppState &a, MobileShell &) { a.screens.myNoticesOpen = true; },
         [](AppState &a, MobileShell &) { return !a.screens.myNoticesOpen; }},
        {"4 my reports", [](AppState &a, MobileShell &) { a.screens.myReportsOpen = true; },
         [](AppState &a, MobileShell &) { return !a.screens.myReportsOpen; }},
        {"5 staff queue", [](AppState &a, MobileShell &) { a.screens.staffQueueOpen = true; },
         [](AppState &a, MobileShell &) { return !a.screens.staffQueueOpen; }},
        {"6 staff desk", [](AppState &a, MobileShell &) { a.screens.staffDeskOpen = true; },
         [](AppState &a, MobileShell &) { return !a.screens.staffDeskOpen; }},
        {"7 staff admin", [](AppState &a, MobileShell &) { a.screens.staffAdminUrl = QStringLiteral("https://a"); },
         [](AppState &a, MobileShell &) { return !a.staffAdminOpen(); }},
        {"8 news stays", [](AppState &a, MobileShell &) { a.screens.newsOpen = true; },
         [](AppState &a, MobileShell &) { return a.screens.newsOpen; }},
        {"9 context menu", [](AppState &a, MobileShell &) { a.composer.ctxMenu = CtxMenu{}; },
         [](AppState &a, MobileShell &) { return !a.composer.ctxMenu; }},
        {"10 thread",
         [](AppState &a, MobileShell &) {
             a.admin.threadRootId = QStringLiteral("R");
             a.discussion().active =
                 DiscussionInfo{.groupId = QStringLiteral("c1"), .rootMessageId = QStringLiteral("R")};
         },
         [](AppState &a, MobileShell &) { return !a.inThread(); }},
        {"12 selection", [](AppState &a, MobileShell &) { a.composer.selecting = true; },
         [](AppState &a, MobileShell &) { return !a.composer.selecting; }},
        {"13 folder menu", [](AppState &, MobileShell &s) { Access::setFolderMenu(s, QStringLiteral("f1")); },
         [](AppState &, MobileShell &s) { return !Access::folderMenu(s); }},
        {"14 sheet", [](AppState &, MobileShell &s) { Access::openSheet(s, Access::Sheet::attach); },
         [](AppState &, MobileShell &s) { return Access::sheet(s) == Access::Sheet::none; }},
        {"15 drawer", [](AppState &, MobileShell &s) { Access::setDrawer(s, true); },
         [](AppState &, MobileShell &s) { return !s.drawerOpen(); }},
        {"16 an AppState overlay", [](AppState &a, MobileShell &) { a.viewer.sharePickerOpen = true; },
         [](AppState &a, MobileShell &) { return !a.viewer.sharePickerOpen; }},
        {"17 folder editor", [](AppState &, MobileShell &s) { Access::setEditor(s, true); },
         [](AppState &, MobileShell &s) { return !Access::editor(s); }},
        {"18 folder management", [](AppState &, MobileShell &s) { Access::setManage(s, true); },
         [](AppState &, MobileShell &s) { return !Access::manage(s); }},
        {"19 sub-screen", [](AppState &, MobileShell &s) { Access::setSub(s, Access::Sub::profile); },
         [](AppState &, MobileShell &s) { return Access::sub(s) == Access::Sub::none; }},
        {"20 chat", [](AppState &, MobileShell &s) { s.host().openChat(QStringLiteral("c1")); },
         [](AppState &a, MobileShell &s) { return !s.chatOpen() && a.active() == "c1"; }},
        {"21 archive", [](AppState &a, MobileShell &) { a.chatList.archivedView = true; },
         [](AppState &a, MobileShell &) { return !a.chatList.archivedView; }},
        {"22 search", [](AppState &, MobileShell &s) { s.host().openSearch(); },
         [](AppState &, MobileShell &s) { return !s.searchOpen(); }},
        {"23 servers tab", [](AppState &, MobileShell &s) { Access::setTab(s, MobileTab::servers); },
         [](AppState &, MobileShell &s) { return s.tab() == MobileTab::chats; }},
        {"24 nothing", [](AppState &, MobileShell &) {}, [](AppState &, MobileShell &s) { return s.isVisible(); },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.step);
        auto shell = make();
        // The stand-in chat list may take the focus as its window shows; only row 1 wants one.
        if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
        row.arrange(state, *shell);
        EXPECT_EQ(shell->handleBack(), row.answer);
        EXPECT_TRUE(row.done(state, *shell));
        shell.reset();
        state.screens = {};
        state.composer.ctxMenu.reset();
        state.composer.selecting = false;
        state.admin.threadRootId.clear();
        state.openChat.activeChatId.clear();  // a new shell would bring an active chat forward
    }
}

TEST_F(MobileShellTest, TheOpenConversationTakesItsOwnPresses) {
    // With the chat open the gesture guard has no strips: nothing of it lies over the screen.
    state.settings.reduceMotion = true;
    auto shell = make();
    shell->host().openChat("c1");
    pump(std::chrono::milliseconds(50));
    QWidget *header = shell->findChild<QWidget *>("MobileChatHeader");
    ASSERT_TRUE(header);
    for (const QPoint local : {QPoint(header->width() - 60, header->height() / 2), QPoint(40, header->height() / 2)}) {
        QWidget *hit = shell->childAt(header->mapTo(shell.get(), local));
        EXPECT_TRUE(hit == header || header->isAncestorOf(hit)) << (hit ? hit->objectName().toStdString() : "none");
    }
    const QWidget *guard = shell->findChild<QWidget *>("PhoneGestureGuard");
    EXPECT_TRUE(!guard || !guard->isVisible());
}

TEST_F(MobileShellTest, BackEdgesOfTheOrder) {
    state.settings.reduceMotion = true;
    FakeViews fakes{"MobileStickerSheet"};
    // A focused field with a sheet, the drawer and a chat open only unfocuses.
    {
        auto shell = make();
        shell->host().openChat("c1");
        Access::openSheet(*shell, Access::Sheet::stickers);
        Access::setDrawer(*shell, true);
        auto *field = new QLineEdit(shell.get());
        field->show();
        QApplication::setActiveWindow(shell.get());
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        EXPECT_TRUE(shell->handleBack());
        EXPECT_FALSE(field->hasFocus());
        EXPECT_EQ(Access::sheet(*shell), Access::Sheet::stickers);
        EXPECT_TRUE(shell->drawerOpen());
        EXPECT_TRUE(shell->chatOpen());
    }
    // Gifts open: nothing changes and the answer is true.
    {
        state.screens.giftsOpen = true;
        auto shell = make();
        Access::setTab(*shell, MobileTab::profile);
        EXPECT_TRUE(shell->handleBack());
        EXPECT_EQ(shell->tab(), MobileTab::profile);
        EXPECT_TRUE(state.screens.giftsOpen);
        state.screens.giftsOpen = false;
    }
    // A chat over the archive closes first, then the archive; the search over the archive
    // leaves the archive first.
    {
        state.chatList.archivedView = true;
        auto shell = make();
        if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
        shell->host().openChat("c1");
        EXPECT_TRUE(shell->handleBack());
        EXPECT_FALSE(shell->chatOpen());
        EXPECT_TRUE(state.chatList.archivedView);
        shell->host().openSearch();
        EXPECT_TRUE(shell->handleBack());
        EXPECT_FALSE(state.chatList.archivedView);
        EXPECT_TRUE(shell->searchOpen());
        EXPECT_TRUE(shell->handleBack());
        EXPECT_FALSE(shell->searchOpen());
        EXPECT_FALSE(shell->handleBack()) << "the chats tab with nothing open";
    }
}

TEST_F(MobileShellTest, RequestsFromAppStateActAfterTheFrame) {
    auto shell = make();
    // A chat opened elsewhere (a notification route) comes forward after the frame, sliding in.
    state.openChatWith("c1");
    EXPECT_FALSE(shell->chatOpen()) << "not within the same turn";
    pump();
    EXPECT_TRUE(shell->chatOpen());
    EXPECT_TRUE(state.sync.chatForeground);
    EXPECT_LT(shell->chatPosition(), 1) << "it slides in";
    ASSERT_TRUE(waitUntil([&] { return shell->chatSettled(); }));
    EXPECT_FALSE(shell->homeLayer()->isVisible()) << "the covered home is off screen";

    // A chat removed while shown goes home after the next frame.
    state.settings.reduceMotion = true;
    state.chats.removeFirst();
    state.openChatWith("", false);
    state.notify();
    EXPECT_TRUE(shell->chatOpen());
    pump();
    EXPECT_FALSE(shell->chatOpen());
    EXPECT_TRUE(shell->homeLayer()->isVisible());

    // A servers-tab request switches the tab after the frame; one made before the shell was not.
    state.requestMobileServersTab();
    state.notify();
    pump();
    EXPECT_EQ(shell->tab(), MobileTab::servers);
    auto later = make();
    EXPECT_EQ(later->tab(), MobileTab::chats);
}

TEST_F(MobileShellTest, StartInChatShowsTheLayerWithNoAnimationAndAChatOpenedWhileClosingStays) {
    state.openChatWith("c1");
    auto shell = make(true);
    EXPECT_TRUE(shell->chatOpen());
    EXPECT_EQ(shell->chatPosition(), 1);
    EXPECT_TRUE(shell->chatSettled());
    ASSERT_TRUE(shell->chatLayer());

    Access::backHome(*shell);
    EXPECT_FALSE(state.sync.chatForeground);
    pump(std::chrono::milliseconds(60));
    ASSERT_TRUE(shell->chatOpen()) << "closing";
    shell->host().openChat("c2");
    pump(std::chrono::milliseconds(400));
    EXPECT_TRUE(shell->chatOpen()) << "the interrupted close never runs its completion";
    EXPECT_EQ(state.active(), "c2");
    ASSERT_TRUE(waitUntil([&] { return shell->chatSettled(); }));
}

TEST_F(MobileShellTest, SearchQueriesAndClosing) {
    auto shell = make();
    shell->host().openSearch();
    shell->host().searchQuery("  ");
    EXPECT_EQ(state.openChat.chatSearch, "  ") << "a blank text at once";
    shell->host().searchQuery("a");
    shell->host().searchQuery("ab");
    EXPECT_EQ(state.openChat.chatSearch, "  ");
    pump(std::chrono::milliseconds(120));
    EXPECT_EQ(state.openChat.chatSearch, "ab") << "only the last one, after 80 ms";
    shell->host().closeSearch();
    EXPECT_EQ(state.openChat.chatSearch, "");
    state.setChatSearch("kept");
    shell->host().closeSearch();
    EXPECT_EQ(state.openChat.chatSearch, "kept") << "closing a closed search leaves AppState alone";
}

TEST_F(MobileShellTest, NavigationOperations) {
    FakeViews fakes{"MobileAttachSheet", "MobileStickerSheet", "MobileDrawer",
                    "MobileFolderMenu",  "MobileFolderManage", "MobileProfile"};
    auto shell = make();
    // The sticker control over the attach sheet switches without closing it first.
    shell->host().openAttach();
    EXPECT_EQ(Access::sheet(*shell), Access::Sheet::attach);
    Access::toggleStickers(*shell);
    EXPECT_EQ(Access::sheet(*shell), Access::Sheet::stickers);
    shell->host().composerFocused();
    EXPECT_EQ(Access::sheet(*shell), Access::Sheet::none) << "the keyboard replaces the sticker sheet at once";

    // The drawer's settings and saved actions start while it closes, its folders action after.
    shell->host().openDrawer();
    ASSERT_TRUE(shell->drawerOpen());
    ASSERT_TRUE(waitUntil([&] { return shell->host().drawerController().state() != QAbstractAnimation::Running; }));
    shell->host().openSettingsFromDrawer();
    EXPECT_TRUE(state.screens.settingsOpen) << "at once";
    EXPECT_TRUE(shell->drawerOpen()) << "still closing";
    ASSERT_TRUE(waitUntil([&] { return !shell->drawerOpen(); }));
    state.closeSettings();
    shell->host().openDrawer();
    ASSERT_TRUE(waitUntil([&] { return shell->host().drawerController().state() != QAbstractAnimation::Running; }));
    shell->host().openFoldersFromDrawer();
    EXPECT_FALSE(Access::manage(*shell)) << "waits for the drawer";
    ASSERT_TRUE(waitUntil([&] { return Access::manage(*shell); }));
    EXPECT_FALSE(shell->drawerOpen());

    // The editor opened from the management screen or the menu closes them.
    shell->host().editFolder("f1");
    EXPECT_FALSE(Access::manage(*shell));
    EXPECT_TRUE(Access::editor(*shell));
    Access::setFolderMenu(*shell, QStringLiteral("f1"));
    shell->host().editFolder("f1", true);
    EXPECT_FALSE(Access::folderMenu(*shell));

    // The servers tab with no guilds opens nothing; with one it opens the first.
    shell->host().selectTab(MobileTab::servers);
    EXPECT_FALSE(state.guilds().activeGuildId.has_value());
    Guild g;
    g.id = QStringLiteral("g1");
    state.guilds().guildList = {g};
    Access::ensureGuild(*shell);
    EXPECT_EQ(state.guilds().activeGuildId, QStringLiteral("g1"));
}

TEST_F(MobileShellTest, StepsWithoutAViewDoNothing) {
    auto shell = make();
    shell->host().openAttach();
    EXPECT_EQ(Access::sheet(*shell), Access::Sheet::none);
}

TEST_F(MobileShellTest, GoingHomeClosesSearchDropsTheThreadAndKeepsTheChat) {
    state.settings.reduceMotion = true;
    auto shell = make();
    shell->host().openChat("c1");
    state.search.inChatSearchOpen = true;
    state.admin.threadRootId = QStringLiteral("R");
    state.discussion().active = DiscussionInfo{.groupId = QStringLiteral("c1"), .rootMessageId = QStringLiteral("R")};
    shell->host().backHome();
    EXPECT_FALSE(state.search.inChatSearchOpen);
    EXPECT_FALSE(state.inThread());
    EXPECT_FALSE(state.sync.chatForeground);
    EXPECT_EQ(state.active(), "c1");
    EXPECT_FALSE(shell->chatLayer()) << "the closed layer is not built";
}

TEST_F(MobileShellTest, SettingsHideTheLayersBelowAThousandPixels) {
    state.openChatWith("c1");
    for (const int width : {999, 1000}) {
        SCOPED_TRACE(width);
        auto shell = make(true, width);
        state.openSettings();
        ASSERT_TRUE(shell->chatLayer());
        EXPECT_EQ(shell->chatLayer()->isVisible(), width >= 1000);
        EXPECT_TRUE(shell->chatOpen()) << "hidden, not closed";
        state.closeSettings();
        EXPECT_TRUE(shell->chatLayer()->isVisible());
    }
}

// ---- The edge drag ---------------------------------------------------------------------------

class ChatDragTest : public MobileShellTest {
protected:
    std::unique_ptr<MobileShell> openShell() {
        state.openChatWith("c1");
        auto shell = make(true, 400);
        return shell;
    }
    // A mouse drag on the layer from `x0` by `dx` over `ms` milliseconds in `steps` moves.
    static void drag(QWidget *layer, int x0, int dx, int steps, int ms) {
        const int y = 300;
        QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(x0, y));
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(layer, QPoint(x0 + dx * i / steps, y), ms / steps);
        }
        QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(x0 + dx, y), 1);
    }
};

TEST_F(ChatDragTest, ReleaseTable) {
    struct Case {
        const char *name;
        bool reduced;
        double position;  // where the drag leaves the layer
        double velocity;
        bool home;
    } const cases[] = {
        {"in place, slow", false, 0.6, 0, false}, {"below 0.6", false, 0.59, 0, true},
        {"fling", false, 0.9, 401, true},         {"fling at the line", false, 0.9, 400, false},
        {"reduced, slow", true, 0.2, 250, false}, {"reduced, fling", true, 1.0, 251, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.settings.reduceMotion = c.reduced;
        auto shell = openShell();
        Access::dragStart(*shell);
        Access::dragUpdate(*shell, (1 - c.position) * shell->width());
        EXPECT_DOUBLE_EQ(shell->chatPosition(), c.reduced ? 1.0 : c.position)
            << "the layer follows the finger only with motion";
        Access::dragEnd(*shell, c.velocity);
        ASSERT_TRUE(waitUntil([&] { return !shell->chatOpen() || shell->chatSettled(); }));
        EXPECT_EQ(!shell->chatOpen(), c.home);
        EXPECT_EQ(state.sync.chatForeground, !c.home);
    }
}

TEST_F(ChatDragTest, RealDragsStartOnlyInTheEdgeBand) {
    struct Case {
        int x;
        bool starts;
    } const cases[] = {{20, false}, {50, true}, {100, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        auto shell = openShell();
        QWidget *layer = shell->chatLayer();
        ASSERT_TRUE(layer);
        const QPoint at(c.x, 300);
        QTest::mousePress(layer, Qt::LeftButton, {}, at);
        QTest::mouseMove(layer, at + QPoint(20, 0), 10);
        QTest::mouseMove(layer, at + QPoint(60, 0), 10);
        EXPECT_EQ(shell->chatDragging(), c.starts);
        if (c.starts) {
            EXPECT_LT(shell->chatPosition(), 1);
        }
        QTest::mouseRelease(layer, Qt::LeftButton, {}, at + QPoint(60, 0), 10);
    }
    // A long, quick drag from 50 px goes home.
    auto shell = openShell();
    drag(shell->chatLayer(), 50, 260, 8, 80);
    ASSERT_TRUE(waitUntil([&] { return !shell->chatOpen(); }));
    // A modal open starts nothing.
    auto blocked = openShell();
    state.viewer.forwardPickerOpen = true;
    state.notify();
    ASSERT_TRUE(state.overlayBlocksGestures());
    QTest::mousePress(blocked->chatLayer(), Qt::LeftButton, {}, QPoint(50, 300));
    QTest::mouseMove(blocked->chatLayer(), QPoint(120, 300), 10);
    EXPECT_FALSE(blocked->chatDragging());
    QTest::mouseRelease(blocked->chatLayer(), Qt::LeftButton, {}, QPoint(120, 300), 10);
    state.viewer.forwardPickerOpen = false;
}

TEST_F(ChatDragTest, ACancelledTouchSettlesAsVelocityZero) {
    auto shell = openShell();
    QPointingDevice *device = QTest::createTouchDevice();
    QWidget *layer = shell->chatLayer();
    QTest::touchEvent(layer, device).press(0, QPoint(50, 300));
    QTest::touchEvent(layer, device).move(0, QPoint(90, 300));
    QTest::touchEvent(layer, device).move(0, QPoint(130, 300));
    EXPECT_TRUE(shell->chatDragging());
    const double at = shell->chatPosition();
    EXPECT_LT(at, 1);
    // The system takes the touch back.
    QTouchEvent cancel(QEvent::TouchCancel, device);
    QApplication::sendEvent(layer, &cancel);
    EXPECT_FALSE(shell->chatDragging());
    ASSERT_TRUE(waitUntil([&] { return shell->chatSettled(); })) << at << " is above 0.6: it settles back";
}

TEST_F(ChatDragTest, MorphPutsTheLayerInPlaceAndASecondOneRetiresTheFirst) {
    auto shell = make();
    shell->host().openChat("c1", QRect(shell->mapToGlobal(QPoint(20, 100)), QSize(200, 120)));
    EXPECT_EQ(shell->chatPosition(), 1) << "in place under the flight";
    const int first = Access::morphGeneration(*shell);
    const auto paints = [&](int generation) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        Access::painter(*shell, generation)(p, 0.4, QRectF(0, 0, 100, 100));
        p.end();
        return image.pixelColor(50, 50).alpha() > 0;
    };
    EXPECT_TRUE(paints(first));
    Access::playMorph(*shell, QRect(shell->mapToGlobal(QPoint(20, 300)), QSize(200, 120)));
    EXPECT_FALSE(paints(first)) << "retired";
    EXPECT_TRUE(paints(first + 1));

    // An empty rectangle slides in instead.
    Access::backHome(*shell);
    ASSERT_TRUE(waitUntil([&] { return !shell->chatOpen(); }));
    shell->host().openChat("c2", QRect(shell->mapToGlobal(QPoint(20, 100)), QSize(0, 0)));
    EXPECT_EQ(shell->chatPosition(), 0);
    pump(std::chrono::milliseconds(60));
    EXPECT_GT(shell->chatPosition(), 0);
    EXPECT_LT(shell->chatPosition(), 1);
}

}  // namespace

}  // namespace mobile_shell_test
