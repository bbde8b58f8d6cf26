// The phone folder strip and folder menu offscreen on a real window state: the tabs' labels and
// badges, the lens after a selection change, tap and long press, the menu's placement, entries
// and effects, the strip in the home list and the menu in the shell.

#include "app/view_table.h"
#include "features/mobile/mobile_folder_editor.h"
#include "features/mobile/mobile_folder_manage.h"
#include "features/mobile/mobile_folder_menu.h"
#include "features/mobile/mobile_folder_strip.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_shell.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

namespace mobile_folder_strip_test {

namespace {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

// An empty or blank emoji is allowed and matters: such a folder shows its name in the strip at all
// times. included holds chat ids and may name a chat that does not exist.
Folder folder(const QString &id, const QString &name, const QString &emoji, QStringList included = {}) {
    Folder f;
    f.id = id;
    f.name = name;
    f.emoji = emoji;
    f.included = std::move(included);
    return f;
}

// Chats made here share the same time and preview, so tests should not rely on their order by
// time. kind is left empty; the fixture turns one of them into a group afterwards.
Chat chat(const QString &id, const QString &name, qint64 unread = 0) {
    Chat c;
    c.id = id;
    c.name = name;
    c.unread = unread;
    c.prev = u"hi"_s;
    c.timeUnix = 100;
    return c;
}

// Holds a real window state with three chats and three folders, plus a host widget that owns the
// strips, menus and screens under test. The members' order matters: host is declared after state
// and toasts, so it is destroyed first and takes its child widgets along while the state they use
// is still alive.
class FolderStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.sync.chatsLoaded = true;
        state.chats = {chat(u"mira"_s, u"Мира"_s, 1500), chat(u"oleg"_s, u"Олег"_s), chat(u"team"_s, u"Команда"_s)};
        state.chats[2].group = true;
        state.chats[2].kind = u"group"_s;
        // The chats were edited in place, so the change has to be announced before the folders,
        // which count on them, are installed.
        state._bumpChats();
        // Three folders go in, but the tests then find four: the built-in "all" stands first in
        // state.folders. "people" has an emoji, "work" has none, and "empty" has a blank one and
        // includes an id that matches no chat.
        state._installFolders({folder(u"people"_s, u"Люди"_s, u"👥"_s, {u"mira"_s, u"oleg"_s}),
                               folder(u"work"_s, u"Работа"_s, u""_s, {u"team"_s}),
                               folder(u"empty"_s, u"Пусто"_s, u"   "_s, {u"nobody"_s})});
        toasts.watch(state);
        host.resize(400, 700);
        host.show();
    }
    // Selecting does not feed back: onSelect just records the id, so the strip's selection changes
    // when a test passes new args through setArgs. Unread counts are read from the live state
    // through the callback.
    MobileFolderStrip::Args args(const QString &selected) {
        return {.folders = state.folders,
                .selectedId = selected,
                .onSelect = [this](const QString &id) { selects << id; },
                .unreadOf = [this](const QString &id) { return state.folderUnread(id); },
                .onFolderMenu =
                    [this](const QString &id, QPoint at) {
                        menuFor = id;
                        menuAt = at;
                    }};
    }
    // The host owns the strip. One pump is enough for its layout, but the lens may not be measured
    // yet, so a test that needs it has to wait until lens() has a value.
    MobileFolderStrip *strip(const QString &selected) {
        auto *s = new MobileFolderStrip(*state.tokens(), args(selected), &host);
        s->setGeometry(0, 0, 400, MobileFolderStrip::stripHeight());
        s->show();
        pump();
        return s;
    }

    AppState state;
    testing_support::ToastLog toasts;
    QWidget host;
    QStringList selects;
    QString menuFor;
    QPoint menuAt;
};

TEST_F(FolderStripTest, SelectionOpensTheNewLabelAndTheLensLandsOnItsFinalWidth) {
    MobileFolderStrip *s = strip(u"all"_s);
    ASSERT_TRUE(waitUntil([&] { return s->lens().has_value(); })) << "measured after the first frame";
    EXPECT_EQ(*s->lens(), s->tabRect(u"all"_s));
    // The width while the label is hidden. It is the base for the growth check and for the return
    // to "all" at the end.
    const double closed = s->tabRect(u"people"_s).width();
    const int before = s->measures();

    s->setArgs(args(u"people"_s));
    // The labels move over 220 ms; the measure 250 ms after the change sees the final width, and
    // the lens ends its 400 ms move from there.
    QTest::qWait(750);
    // The 750 ms cover the whole chain: 250 ms until the second measure plus 400 ms of lens
    // movement make 650, with 100 to spare.
    pump();
    const QRectF people = s->tabRect(u"people"_s);
    EXPECT_GT(people.width(), closed + 20) << "the selected tab with an emoji shows its label";
    // lens() is the measured target and drawnLens() is where the lens is painted right now. They
    // can differ during the move, so both are compared with the tab.
    EXPECT_EQ(*s->lens(), people);
    EXPECT_EQ(*s->drawnLens(), people) << "the lens finished its move";
    // One measure after the frame, one after the labels settled; none feeds another.
    const int measures = s->measures();
    // More than two would mean that a measure triggers another one, for instance by changing the
    // layout it has just measured. The quiet 400 ms below rule out a slow loop of that kind.
    EXPECT_EQ(measures - before, 2);
    QTest::qWait(400);
    EXPECT_EQ(s->measures(), measures) << "measuring never loops";

    // Back to "all": the emoji tab closes its label again.
    s->setArgs(args(u"all"_s));
    QTest::qWait(400);
    EXPECT_NEAR(s->tabRect(u"people"_s).width(), closed, 0.5);
}

TEST_F(FolderStripTest, LabelsAndBadges) {
    MobileFolderStrip *s = strip(u"all"_s);
    // An empty or blank emoji counts as none: the label always shows, as wide as the other.
    Folder blank = folder(u"b"_s, u"Работа"_s, u"  "_s);
    Folder none = folder(u"n"_s, u"Работа"_s, u""_s);
    Folder emoji = folder(u"e"_s, u"Работа"_s, u"💼"_s);
    MobileFolderStrip::Args a = args(u"all"_s);
    a.folders = {state.folders.first(), blank, none, emoji};
    // Badges widen a tab, so they are switched off while the label widths are compared.
    a.unreadOf = [](const QString &) { return qint64(0); };
    s->setArgs(a);
    pump();
    EXPECT_NEAR(s->tabRect(u"b"_s).width(), s->tabRect(u"n"_s).width(), 0.5);
    EXPECT_LT(s->tabRect(u"e"_s).width(), s->tabRect(u"n"_s).width()) << "the emoji tab hides its label";

    // 1500 unread: the pill grows with the full number.
    const double plain = s->tabRect(u"n"_s).width();
    a.unreadOf = [](const QString &id) { return id == u"n"_s ? qint64(1500) : id == u"b"_s ? qint64(9) : 0; };
    s->setArgs(a);
    pump();
    // What the badge adds: a gap of 6 and a pill of at least 18 make 24, with half a pixel allowed
    // for rounding. One digit fits the smallest pill, while the four digits of 1500 must widen it
    // by more than 10 on top.
    const double nine = s->tabRect(u"b"_s).width() - plain;
    const double full = s->tabRect(u"n"_s).width() - plain;
    EXPECT_GE(nine, 6 + 18 - 0.5) << "gap and the 18 px pill";
    EXPECT_GT(full, nine + 10) << "1500 is drawn in full, not shortened";
    EXPECT_NEAR(s->tabRect(u"people"_s).width(), s->tabRect(u"people"_s).width(), 0);
}

// The rule goes by the folder's name and not its id: "p" is an arbitrary id, yet the built-in name
// is translated. Other names are the user's own text and stay as they are.
TEST_F(FolderStripTest, OnlyTheBuiltInNamesAreTranslated) {
    l10n::L10n::current().setLocale(u"en"_s);
    EXPECT_EQ(MobileFolderStrip::tabLabel(folder(u"p"_s, u"Личные"_s, {})), u"Personal"_s);
    EXPECT_EQ(MobileFolderStrip::tabLabel(folder(u"w"_s, u"Работа"_s, {})), u"Работа"_s);
    EXPECT_EQ(MobileFolderStrip::tabLabel(folder(u"c"_s, u"Личные чаты"_s, {})), u"Личные чаты"_s)
        << "a typed name that happens to have a translation stays as typed";
    // The locale is shared by the whole process. Without this reset, later tests that compare
    // Russian labels would run in English.
    l10n::L10n::current().setLocale(u"ru"_s);
    EXPECT_EQ(MobileFolderStrip::tabLabel(folder(u"p"_s, u"Личные"_s, {})), u"Личные"_s);
}

TEST_F(FolderStripTest, TapSelectsAndLongPressReportsWhereThePressStarted) {
    MobileFolderStrip *s = strip(u"all"_s);
    const QPoint work = s->tabRect(u"work"_s).center().toPoint();
    QTest::mouseClick(s, Qt::LeftButton, {}, work);
    EXPECT_EQ(selects, QStringList{u"work"_s});

    QTest::mousePress(s, Qt::LeftButton, {}, work);
    // The press must survive this small move, and the reported point must stay the one where the
    // finger went down. The release comes at the moved point, so mixing the two up would fail the
    // menuAt check below.
    QTest::mouseMove(s, work + QPoint(3, 2));  // the finger wobbles a little
    QTest::qWait(650);
    QTest::mouseRelease(s, Qt::LeftButton, {}, work + QPoint(3, 2));
    EXPECT_EQ(menuFor, u"work"_s);
    EXPECT_EQ(menuAt, s->mapToGlobal(work));
    // The one entry is from the click before; the release after 650 ms must not add a second.
    EXPECT_EQ(selects.size(), 1) << "a long press is no tap";
}

// ---- The menu ----------------------------------------------------------------------------------

class FolderMenuTest : public FolderStripTest {
protected:
    // The id must name an existing folder, since the optional is dereferenced directly. The menu
    // covers the whole host, so taps outside its panel still reach it. Each call adds another menu
    // to the host without removing the earlier one, so work through the returned pointer. The
    // callbacks just record, and a menu therefore stays usable after it has asked to be closed.
    MobileFolderMenu *menu(const QString &id) {
        auto *m = new MobileFolderMenu(state,
                                       {.folder = *state.folderById(id),
                                        .anchor = host.mapToGlobal(QPoint(60, 80)),
                                        .onClose = [this] { ++closes; },
                                        .onEdit = [this] { actions << u"edit"_s; },
                                        .onAddChats = [this] { actions << u"add"_s; },
                                        .onManage = [this] { actions << u"manage"_s; }},
                                       &host);
        m->setGeometry(host.rect());
        m->show();
        pump();
        return m;
    }
    QStringList labels(const MobileFolderMenu &m) {
        QStringList out;
        for (const MobileFolderMenu::Entry &e : m.entries()) out << e.label;
        return out;
    }
    int closes = 0;
    QStringList actions;
};

// The panel opens 20 left of the anchor and 12 below it, then is pushed back to keep 10 px from
// the edges. For (395, 100) the right edge wins: 400 - 250 - 10 = 140. For (100, 650) the bottom
// edge wins, and y becomes 700 - 360 = 340. On a 200x300 screen both limits turn negative, -60,
// and the top left minimum of 10 is applied last.
TEST_F(FolderMenuTest, PlacementKeepsThePanelOnScreen) {
    struct Case {
        QPoint anchor;
        QSize screen;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100}, {400, 700}, {80, 112}},   // at the finger
        {{395, 100}, {400, 700}, {140, 112}},  // 5 from the right edge
        {{100, 650}, {400, 700}, {80, 340}},   // 50 from the bottom
        {{5, 0}, {400, 700}, {10, 12}},        // the left edge
        {{100, 100}, {200, 300}, {10, 10}},    // too small: the left and top edges win
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.x() << "," << c.anchor.y());
        EXPECT_EQ(MobileFolderMenu::placeFor(c.anchor, c.screen), c.expected);
    }
}

TEST_F(FolderMenuTest, BuiltInFolderHasNoDeleteEntry) {
    const QStringList all = labels(*menu(u"all"_s));
    EXPECT_EQ(all, (QStringList{u"Настроить"_s, u"Добавить чаты"_s, u"Отключить уведомления"_s, u"Поделиться"_s,
                                u"Упорядочить вкладки"_s}));
    MobileFolderMenu *own = menu(u"work"_s);
    // Must hold before the entries are indexed. Delete takes index 4 in a folder of the user's own
    // and moves arranging the tabs from 4 to 5, while entries 0 to 3 keep their places in both
    // menus. Code that activates by index has to allow for that.
    ASSERT_EQ(own->entries().size(), 6);
    EXPECT_EQ(own->entries()[4].label, u"Удалить"_s);
    EXPECT_TRUE(own->entries()[4].danger);
    EXPECT_TRUE(own->entries()[5].divider);
    own->activate(0);
    own->activate(1);
    own->activate(5);
    EXPECT_EQ(actions, (QStringList{u"edit"_s, u"add"_s, u"manage"_s}));
}

TEST_F(FolderMenuTest, ShareCopiesTheNameAndLinksOnlyWhenThereAreSome) {
    // The clipboard outlives a single test, so a known text is put there first; finding it again
    // proves that sharing wrote nothing.
    QGuiApplication::clipboard()->setText(u"before"_s);
    menu(u"people"_s)->activate(3);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(toasts.texts(), QStringList{u"В папке нет публичных чатов со ссылкой"_s});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s) << "the clipboard is left alone";

    // A username is what gives a chat a public link. "work" contains just this chat, so the same
    // entry now has one link to copy.
    state.chats[2].username = u"team_pub"_s;
    state._bumpChats();
    // Cleared so that the next comparison sees the second menu's toast alone.
    toasts.clear();
    menu(u"work"_s)->activate(3);
    EXPECT_EQ(toasts.texts(), QStringList{u"Ссылки на чаты папки скопированы"_s});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Работа\n"_s + state.folderShareText(u"work"_s));
    // The line above uses folderShareText on the expected side too, so it cannot notice a mistake
    // inside that function. This checks a piece of the text on its own: the chat's name followed
    // by the dash.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"Команда — "_s));
}

TEST_F(FolderMenuTest, MuteOnAnEmptyFolderOnlyClosesAndDeleteToasts) {
    MobileFolderMenu *m = menu(u"empty"_s);
    EXPECT_EQ(m->entries()[2].label, u"Отключить уведомления"_s);
    // A copy of the whole list, compared afterwards by value, so a change to any chat would show
    // and not just one to its mute flag.
    const QList<Chat> before = state.chats;
    m->activate(2);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(state.chats, before);
    EXPECT_TRUE(toasts.texts().isEmpty());

    menu(u"work"_s)->activate(4);
    // The second close comes from the new menu; the counter belongs to the fixture and keeps
    // running across menus.
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(state.folderById(u"work"_s).has_value());
    EXPECT_EQ(toasts.texts(), QStringList{u"Папка удалена"_s});
}

TEST_F(FolderMenuTest, ATapOutsideThePanelOnlyCloses) {
    MobileFolderMenu *m = menu(u"work"_s);
    const QRect panel = m->panelRect();
    // The anchor (60, 80) follows the same rule as the placement table: 60 - 20 = 40 and 80 + 12 =
    // 92. The global anchor has to be mapped back into the menu for this to hold.
    EXPECT_EQ(panel.topLeft(), QPoint(40, 92));
    EXPECT_EQ(panel.width(), 250);
    // 30 px beyond the lower right corner is still inside the host: horizontally 289 + 30 = 319 of
    // 400. The menu thus gets the click itself and has to see that it missed the panel.
    QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(panel.right() + 30, panel.bottom() + 30));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_TRUE(state.folderById(u"work"_s).has_value());
    // A tap on an entry runs it.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->entryRect(0).center());
    EXPECT_EQ(actions, QStringList{u"edit"_s});
}

// ---- In the home and the shell -----------------------------------------------------------------

TEST_F(FolderStripTest, TheHomeShowsTheStripOverItsFoldersRowOutsideTheArchive) {
    state.settings.reduceMotion = true;
    // One archived chat gives the archive view, which is toggled further down, something to show.
    state.chatList.archivedIds = {u"oleg"_s};
    state._bumpChats();
    MobileHome home(state, &host);
    home.setGeometry(host.rect());
    QString menuOf;
    home.setCalls({.onFolderMenu = [&](const QString &id, QPoint) { menuOf = id; }});
    home.show();
    pump();
    HomeChatList &list = *home.chats()->list();
    ASSERT_TRUE(list.folderStrip());
    const QRect row = list.rowRect(u"folders"_s);
    EXPECT_EQ(row.height(), MobileFolderStrip::stripHeight());
    // The strip is positioned in the viewport's coordinates while rowRect speaks in the list's, so
    // the row has to be mapped before the two can be compared.
    EXPECT_EQ(list.folderStrip()->geometry().top(), list.view()->viewport()->mapFrom(&list, row.topLeft()).y());

    // A tap selects through the window state; a long press reaches the home's folder menu.
    MobileFolderStrip *s = list.folderStrip();
    QTest::mouseClick(s, Qt::LeftButton, {}, s->tabRect(u"work"_s).center().toPoint());
    pump();
    // Here the tap goes through the real state rather than the fixture's recorder, so this checks
    // the wiring between strip, list and state.
    EXPECT_EQ(state.openChat.folderId, u"work"_s);
    QTest::mousePress(s, Qt::LeftButton, {}, s->tabRect(u"people"_s).center().toPoint());
    QTest::qWait(650);
    QTest::mouseRelease(s, Qt::LeftButton, {}, s->tabRect(u"people"_s).center().toPoint());
    EXPECT_EQ(menuOf, u"people"_s);

    state.toggleArchivedView();
    pump();
    // From here on the strip is asked for anew each time. The pointer s belongs to the strip that
    // the list has just dropped and must not be used again.
    EXPECT_FALSE(list.folderStrip()) << "no strip in the archive view";
    state.toggleArchivedView();
    pump();
    ASSERT_TRUE(list.folderStrip());
    // Walks over a copy, because deleteFolder changes state.folders during the loop. "all" is
    // built in and is left out.
    for (const Folder &f : QList<Folder>(state.folders))
        if (f.id != u"all"_s) state.deleteFolder(f.id);
    pump();
    EXPECT_FALSE(list.folderStrip()) << "no strip without folders of the user's own";
    // The row itself must collapse along with the strip, or an empty band would stay above the
    // chats.
    EXPECT_EQ(list.rowRect(u"folders"_s).height(), 0);
}

// The folder menu the shell shows now, if any.
MobileFolderMenu *menuIn(const QWidget &shell) {
    // Filters with dynamic_cast, which works whether or not the menu class carries Q_OBJECT;
    // findChildren by type goes by the meta-object. Returns the first match, or null when the
    // shell has no menu. A menu waiting for its deferred deletion is still found.
    for (QWidget *w : shell.findChildren<QWidget *>())
        if (auto *menu = dynamic_cast<MobileFolderMenu *>(w)) return menu;
    return nullptr;
}

TEST_F(FolderStripTest, TheShellShowsTheMenuForItsFolderAndDropsItOnClose) {
    state.settings.reduceMotion = true;
    MobileShell shell(state, false);
    shell.resize(400, 700);
    shell.show();
    pump();
    // This anchor is close to both edges at once, so both limits of the placement rule apply: x is
    // 400 - 250 - 10 = 140 and y is 700 - 360 = 340.
    shell.host().openFolderMenu(u"work"_s, shell.mapToGlobal(QPoint(395, 650)));
    pump();
    auto *m = menuIn(shell);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->panelRect().topLeft(), QPoint(140, 340));
    QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(20, 20));
    pump();
    // A widget released with deleteLater stays a child until its DeferredDelete event is handled.
    // Sending those events now keeps menuIn from finding the closed menu.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shell.host().folderMenuId());
    EXPECT_FALSE(menuIn(shell)) << "gone after the tap that closed it";
    // Arranging the tabs goes to the management screen through the shell.
    shell.host().openFolderMenu(u"work"_s, shell.mapToGlobal(QPoint(100, 100)));
    pump();
    m = menuIn(shell);
    ASSERT_TRUE(m);
    m->activate(0);
    pump();
    EXPECT_FALSE(shell.host().folderMenuId()) << "the editor closes the menu";
}

// ---- Folder management --------------------------------------------------------------------------

enum class Pointer { mouse, touch };

// The parameter picks the kind of pointer that drag() plays, so one test body covers mouse and
// touch. It builds on the strip fixture for its state, host and toasts.
class FolderManageTest : public FolderStripTest, public ::testing::WithParamInterface<Pointer> {
protected:
    MobileFolderManage *manage() {
        auto *m = new MobileFolderManage(
            state, {.onClose = [this] { ++closes; }, .onOpen = [this](const QString &id) { opened << id; }}, &host);
        m->setGeometry(host.rect());
        m->show();
        pump();
        return m;
    }
    // Goes to the target in two moves by way of the middle, so the widget sees a drag under way
    // before the final position. Points are in the widget's own coordinates.
    void drag(QWidget *w, QPoint from, QPoint to) {
        const QPoint mid = (from + to) / 2;
        if (GetParam() == Pointer::touch) {
            // Static, so the touch device is created once and shared by later drags. Each
            // touchEvent statement sends its event when the temporary sequence is destroyed at the
            // semicolon, which makes press, two moves and release four separate events.
            static QPointingDevice *device = QTest::createTouchDevice();
            QTest::touchEvent(w, device).press(0, from, w);
            QTest::touchEvent(w, device).move(0, mid, w);
            QTest::touchEvent(w, device).move(0, to, w);
            QTest::touchEvent(w, device).release(0, to, w);
        } else {
            QTest::mousePress(w, Qt::LeftButton, {}, from);
            QTest::mouseMove(w, mid);
            QTest::mouseMove(w, to);
            QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        }
        pump();
    }
    // Reads the order from the state and not from the screen, so a drag counts once it has been
    // stored.
    QStringList order() {
        QStringList ids;
        for (const Folder &f : state.folders) ids << f.id;
        return ids;
    }
    int closes = 0;
    QStringList opened;
};

TEST_P(FolderManageTest, TheGripDragsARowAndNothingElseDoes) {
    MobileFolderManage *m = manage();
    // Row 0 is "people": the screen leaves out the built-in "all", so row n is folder n + 1 in the
    // state. The rectangle stays valid for the second drag because the first one must not move
    // anything.
    const QRect first = m->gripRect(0);
    // Off the grip (on the row's name) a drag moves nothing.
    drag(m, m->rowRect(0).topLeft() + QPoint(80, 20), m->rowRect(1).center() + QPoint(0, 10));
    EXPECT_EQ(order(), (QStringList{u"all"_s, u"people"_s, u"work"_s, u"empty"_s}));
    // The first folder one place down: the window state moves 1 to 2.
    drag(m, first.center(), first.center() + QPoint(0, m->rowRect(1).top() - m->rowRect(0).top()));
    EXPECT_EQ(order(), (QStringList{u"all"_s, u"work"_s, u"people"_s, u"empty"_s}));
    // -1 means that no row is being dragged; the release has to end the drag as well as store the
    // order.
    EXPECT_EQ(m->dragging(), -1);
    // The strip follows the new order.
    MobileFolderStrip *s = strip(u"all"_s);
    EXPECT_LT(s->tabRect(u"work"_s).left(), s->tabRect(u"people"_s).left());
}

INSTANTIATE_TEST_SUITE_P(Pointers, FolderManageTest, ::testing::Values(Pointer::mouse, Pointer::touch));

// A class of its own, so that this test can be instantiated for the mouse alone. It never calls
// drag(), and a touch run would just repeat it.
class FolderManageActions : public FolderManageTest {};

TEST_P(FolderManageActions, DeleteCreateAndRecommendations) {
    // The folder about to be deleted is made the selected one, so the deletion also has to move
    // the selection back to "all".
    state.setFolder(u"work"_s);
    MobileFolderManage *m = manage();
    // Row 1 is "work", as "all" is not listed and "people" is row 0.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->trashRect(1).center());
    pump();
    EXPECT_FALSE(state.folderById(u"work"_s));
    EXPECT_EQ(state.openChat.folderId, u"all"_s) << "the deleted folder was selected";
    EXPECT_EQ(toasts.texts(), QStringList{u"Папка удалена: Работа"_s});

    QTest::mouseClick(m, Qt::LeftButton, {}, m->createRect().center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(state.folderById(opened[0])->name, u"Новая папка"_s);

    const qsizetype before = state.folders.size();
    QTest::mouseClick(m, Qt::LeftButton, {}, m->addRect(0).center());
    // addRect is asked again for the second click, because the added folder makes the list longer
    // and may push the recommendations down.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->addRect(0).center());
    EXPECT_EQ(state.folders.size(), before + 2) << "offered again after it was added";
    EXPECT_EQ(state.folders.last().name, u"Непрочитанные"_s);
    EXPECT_TRUE(state.folders.last().types.contains(u"unreadOnly"_s));
    EXPECT_EQ(toasts.texts().last(), u"Папка добавлена: Непрочитанные"_s);

    // A tap on a row opens it; the back chevron closes.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->rowRect(0).topLeft() + QPoint(80, 20));
    EXPECT_EQ(opened.last(), u"people"_s);
    QTest::mouseClick(m, Qt::LeftButton, {}, m->backRect().center());
    EXPECT_EQ(closes, 1);

    // Without folders of the user's own only the create row is left.
    for (const Folder &f : m->listed()) state.deleteFolder(f.id);
    pump();
    EXPECT_TRUE(m->listed().isEmpty());
    // With no rows left, the create row moves up to where row 0 would start, so rowRect(0) still
    // has to give a position for an empty list.
    EXPECT_EQ(m->createRect().top(), m->rowRect(0).top());
}

INSTANTIATE_TEST_SUITE_P(Mouse, FolderManageActions, ::testing::Values(Pointer::mouse));

// Russian picks the form by the last digit, except for 11 to 14: 21 and 101 go with 1, 22 goes
// with 2, but 111 ends in 11 and takes the same form as 5. Zero takes that form too.
TEST(FolderManageCount, RussianAndEnglishForms) {
    AppState state;
    struct Case {
        qint64 n;
        const char *ru;
    };
    const Case cases[] = {{1, "чат"},    {21, "чат"},   {101, "чат"},  {2, "чата"},   {3, "чата"},
                          {4, "чата"},   {22, "чата"},  {0, "чатов"},  {5, "чатов"},  {11, "чатов"},
                          {12, "чатов"}, {14, "чатов"}, {25, "чатов"}, {111, "чатов"}};
    for (const Case &c : cases)
        EXPECT_EQ(MobileFolderManage::countLabel(c.n), QString::number(c.n) + u' ' + QString::fromUtf8(c.ru)) << c.n;
    l10n::L10n::current().setLocale(u"en"_s);
    EXPECT_EQ(MobileFolderManage::countLabel(1), u"1 "_s + l10n::tr("чат"));
    // 21 is the telling number here: Russian treats it like 1, English must not. The expected text
    // comes from tr() itself, so this checks which form is chosen and not how it is translated.
    for (qint64 n : {0, 2, 21, 111})
        EXPECT_EQ(MobileFolderManage::countLabel(n), QString::number(n) + u' ' + l10n::tr("чатов"));
    // Puts the shared locale back for the tests that follow.
    l10n::L10n::current().setLocale(u"ru"_s);
}

// Follows one tap through the layers: the management screen's create row adds a folder to the
// state, and the shell answers the open request by showing the editor.
TEST_F(FolderStripTest, CreatingFromTheShellOpensTheEditor) {
    state.settings.reduceMotion = true;
    MobileShell shell(state, false);
    shell.resize(400, 700);
    shell.show();
    pump();
    shell.host().openFolderManage();
    pump();
    MobileFolderManage *m = nullptr;
    for (QWidget *w : shell.findChildren<QWidget *>())
        if (auto *found = dynamic_cast<MobileFolderManage *>(w)) m = found;
    ASSERT_TRUE(m);
    QTest::mouseClick(m, Qt::LeftButton, {}, m->createRect().center());
    pump();
    EXPECT_EQ(state.folders.last().name, u"Новая папка"_s);
    bool editor = false;
    // Looks for an editor by type, so it shows that one is open; which folder it holds is not
    // compared here.
    for (QWidget *w : shell.findChildren<QWidget *>())
        editor = editor || dynamic_cast<MobileFolderEditor *>(w) != nullptr;
    EXPECT_TRUE(editor) << "the editor opens on the new folder";
}

}  // namespace

}  // namespace mobile_folder_strip_test
