// The phone home on a real window state, offscreen: quick filters, the fade and jump, paging,
// the compose menu, the archive entry and archived servers, pull to refresh, swipes driven by
// touch and mouse on the real list, and the deletions that ask first.

#include "fakes/fake_tolvar_families.h"
#include "features/mobile/home_chats.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/swipe_actions.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state_env.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "support/paint_spy.h"
#include "support/held_photos.h"
#include "support/ui_test.h"
#include "widgets/grad_avatar.h"
#include "widgets/root_overlay.h"
#include "widgets/spin_arc.h"
#include "widgets/swipe_controller.h"
#include "widgets/virtual_list.h"

#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mobile_home_test {

using testing_support::pump;
using testing_support::waitUntil;

using home_tests::homeChat;

// The pointer kinds every gesture is driven with.
enum class Pointer { mouse, touch };

// Puts a real home over a real state, with a fake service behind it, and drives it through the
// list's viewport as a user would. TEST_P cases run once for each pointer kind; TEST_F cases share
// the fixture but have no parameter, so they must not call GetParam() and have to name a pointer
// themselves.
class MobileHomeTest : public ::testing::TestWithParam<Pointer> {
protected:
    // Fills the state before the home is built, so its first build already has the chats and
    // counts as loaded. Tests that change the state afterwards have to announce it themselves.
    void SetUp() override {
        facade.fakeUserId = QStringLiteral("me");
        state.service = &facade;
        // With reduced motion a change of filter shows at once, so tests can check the result
        // after a single pump. The fade test turns motion back on.
        state.settings.reduceMotion = true;
        state.sync.chatsLoaded = true;
        // Tests reach into this list by index, so the order is part of the fixture: 0 mira, 1 oleg
        // with 2 unread, 2 the group team, 3 the channel news, 4 lev.
        state.chats = {homeChat("mira"), homeChat("oleg", false, {}, 2), homeChat("team", true, "group"),
                       homeChat("news", false, "channel"), homeChat("lev")};
        // Matches fakeUserId, which makes "team" the group whose deletion has to ask first.
        state.chats[2].ownerId = QStringLiteral("me");
        // Needed after writing to the chats directly. Later tests follow it with notify() so that
        // the living home hears of the change; here no home exists yet.
        state._bumpChats();
        host.resize(420, 800);
        home = new MobileHome(state, &host);
        home->setGeometry(host.rect());
        // Records every chat the home asks to open, so a test can also prove that a gesture opened
        // none.
        home->setCalls({.onMenu = [this] { ++menus; },
                        .onOpenChat =
                            [this](const QString &id, std::optional<QRect> rect) {
                                opened << id;
                                openedRect = rect;
                            }});
        host.show();
        pump();
    }
    // Takes the fake away from the state before the fixture's members are destroyed, so teardown
    // makes no calls through it.
    void TearDown() override { state.service = nullptr; }

    ChatsBody &body() { return *home->chats(); }
    HomeChatList &list() { return *body().list(); }
    QWidget *viewport() { return list().view()->viewport(); }
    // Gives a point on a row in viewport coordinates, which is what the simulated events need,
    // while rowRect() answers in the list's. `xShare` is the share of the width from the left: 0.6
    // of a 400 px row is 240 px in. It picks the spot to press, such as clear of the action
    // buttons.
    QPoint rowPoint(const QString &key, double xShare = 0.5) {
        const QRect r = list().rowRect(key);
        return viewport()->mapFrom(&list(), QPoint(r.left() + int(r.width() * xShare), r.center().y()));
    }
    double offset(const QString &key) { return list().swipes().offset(key); }
    // Returns an empty string when the list has no "empty" row, so a comparison with the expected
    // text fails plainly instead of indexing with -1.
    QString emptyText() {
        const int i = list().rows().indexOf(QStringLiteral("empty"));
        return i < 0 ? QString() : list().rows().entries[i].item.text;
    }

    // A drag on the viewport through the given points; `pause` waits before the release, so that
    // it keeps no speed.
    void drag(QList<QPoint> points, bool pause, Pointer pointer = Pointer::mouse) {
        // The touch device is made once and reused by all tests. Each QTest::touchEvent() sequence
        // is a temporary that sends its event when it is destroyed at the end of the statement, so
        // press, moves and release arrive as separate events; they share the touch id 0 to count
        // as one finger.
        if (pointer == Pointer::touch) {
            static QPointingDevice *device = QTest::createTouchDevice();
            QTest::touchEvent(viewport(), device).press(0, points.first(), viewport());
            for (qsizetype i = 1; i < points.size(); ++i)
                QTest::touchEvent(viewport(), device).move(0, points[i], viewport());
            if (pause) QTest::qWait(150);
            QTest::touchEvent(viewport(), device).release(0, points.last(), viewport());
        } else {
            // The same path with the mouse, so one test body can cover both pointers.
            QTest::mousePress(viewport(), Qt::LeftButton, {}, points.first());
            for (qsizetype i = 1; i < points.size(); ++i) QTest::mouseMove(viewport(), points[i]);
            if (pause) QTest::qWait(150);
            QTest::mouseRelease(viewport(), Qt::LeftButton, {}, points.last());
        }
        pump();
    }
    // A horizontal drag of row `key` from its middle by the given steps.
    void swipe(const QString &key, QList<int> dxs, bool pause, Pointer pointer) {
        // The steps are measured from the starting point and do not add up: {-30, -60, -80} ends
        // 80 px to the left, not 170.
        const QPoint at = rowPoint(key, 0.6);
        QList<QPoint> points{at};
        for (int dx : dxs) points << at + QPoint(dx, 0);
        drag(points, pause, pointer);
    }
    void tap(QPoint at) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        pump();
    }
    // Returns the topmost entry of the root overlay, or null when nothing is open; confirmation
    // cards show up there.
    QWidget *card() {
        const QList<QWidget *> entries = RootOverlay::of(home).entries();
        return entries.isEmpty() ? nullptr : entries.last();
    }

    // The order of these members matters. They are destroyed from the bottom up, so the host and
    // the home inside it go before the state, and the state goes before the preferences and the
    // service it points to.
    fakes::FakeTolvarService facade;
    // Preferences of this test alone: a deleted or archived chat stays out of the next test.
    platform::PreferencesStore prefs{QString()};
    AppState state{AppStateEnv{.preferences = &prefs}};
    QWidget host;
    // Owned by the host, its parent; the fixture does not delete it.
    MobileHome *home = nullptr;
    int menus = 0;
    QStringList opened;
    std::optional<QRect> openedRect;
};

using testing_support::HeldPhotos;

// Holds the photo answers back and gives them one by one, so the test can see what was asked for,
// what each answer repaints and what is drawn afterwards.
TEST_F(MobileHomeTest, RowPhotosLoadOnceAndRepaintOnlyTheirRow) {
    HeldPhotos photos;
    list().setPhotoSource(&photos);
    state.chats[0].avatarUrl = QStringLiteral("/media/mira.png");
    state.chats[1].avatarUrl = QStringLiteral("/media/oleg.png");
    state._bumpChats();
    state.notify();
    ASSERT_TRUE(waitUntil([&] { return photos.requests.size() == 2; }));
    // The chat stores only a path; the request must carry the full address on the media host.
    EXPECT_EQ(photos.requests[0].url, QStringLiteral("https://media.test/media/mira.png"));

    // Installed after the requests went out and before the first answer, so it records repaints
    // from the answers and not from the list's first paint.
    testing_support::PaintSpy spy(viewport());
    QImage red(120, 120, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    photos.answer(0, red);
    photos.answer(1, QImage());  // cannot be had: the initials stay
    ASSERT_TRUE(waitUntil([&] { return !spy.regions.isEmpty(); }));
    const QRect mira = list().rowRect(QStringLiteral("sw_mira"));
    const QRect inViewport(viewport()->mapFrom(&list(), mira.topLeft()), mira.size());
    // Each repaint must stay within mira's row, with 1 px of slack on every side. A photo that
    // repainted the whole viewport would fail here.
    for (const QRect &r : spy.regions) EXPECT_TRUE(inViewport.adjusted(-1, -1, 1, 1).contains(r));
    pump();
    const QImage shot = viewport()->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const double avatar = MobileChatRow::variantOf(1).avatar;
    // Finds the avatar's centre from the row's corner: the card's side margin, the row's padding
    // and half the avatar, and half the row's height down. The sum is scaled by dpr because the
    // grabbed image is in device pixels: at a ratio of 2, a centre at (40, 30) is pixel (80, 60).
    const auto avatarCentre = [&](const QRect &row) {
        const QPoint at = viewport()->mapFrom(&list(), row.topLeft());
        return (QPointF(at.x() + mobile_home::kCardSide + mobile_home::kRowPadX + avatar / 2,
                        at.y() + row.height() / 2.0) *
                dpr)
            .toPoint();
    };
    EXPECT_EQ(shot.pixelColor(avatarCentre(mira)), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(avatarCentre(list().rowRect(QStringLiteral("sw_oleg")))), QColor(Qt::red));
    // Forces one more paint. Neither the loaded photo nor the one that failed may be asked for
    // again.
    viewport()->update();
    pump();
    EXPECT_EQ(photos.requests.size(), 2) << "each photo is asked for once";
    // `photos` is a local and the home outlives it, so the list has to let go of it before the
    // test returns.
    list().setPhotoSource(nullptr);
}

// Follows the selected filter through the list, the fade and the scroll position, then checks the
// cases in which there must be no fade.
TEST_F(MobileHomeTest, QuickFiltersSelectFadeAndJump) {
    state.settings.reduceMotion = false;
    EXPECT_FALSE(body().fading()) << "the first build does not animate";
    EXPECT_EQ(body().chips(), (QStringList{"all", "unread", "dm", "groups", "channels"}));
    // Collects chat ids only, skipping the padding, folders and other items that share the list.
    const auto shown = [this] {
        QStringList ids;
        for (const HomeRows::Entry &e : list().rows().entries)
            if (e.item.kind == home_rules::HomeItem::Kind::chat) ids << e.item.chat.id;
        return ids;
    };
    list().view()->scrollTo(5);
    // A tap on a chip of the top row selects it.
    HomeTopRow *top = body().topRow();
    // Clicks the real rectangle of the chip, so the top row's own hit testing is covered and not
    // just selectQuick().
    for (const auto &[key, r] : top->chipRects())
        if (key == QLatin1String("dm")) QTest::mouseClick(top, Qt::LeftButton, {}, r.center().toPoint());
    pump();
    EXPECT_EQ(body().quick(), QStringLiteral("dm"));
    EXPECT_EQ(shown(), (QStringList{"mira", "oleg", "lev"}));
    EXPECT_TRUE(body().fading());
    EXPECT_EQ(list().view()->scrollPosition(), 0);
    ASSERT_TRUE(waitUntil([&] { return !body().fading(); }));

    // The selected chip again changes nothing.
    const int tick = body().listTick();
    body().selectQuick(QStringLiteral("dm"));
    EXPECT_EQ(body().listTick(), tick);
    EXPECT_FALSE(body().fading());

    // "Непрочит." stays while selected, though nothing is unread any more.
    body().selectQuick(QStringLiteral("unread"));
    EXPECT_EQ(shown(), (QStringList{"oleg"}));
    // Oleg was the only unread chat, so the list becomes empty while its filter stays selected.
    state.chats[1].unread = 0;
    state._bumpChats();
    state.notify();
    pump();
    EXPECT_TRUE(body().chips().contains(QStringLiteral("unread")));
    EXPECT_EQ(emptyText(), QStringLiteral("Нет чатов в этой папке"));

    // Reduced motion: the rows show at full opacity at once.
    state.settings.reduceMotion = true;
    // No pump follows: the opacity must already be 1 when selectQuick() returns.
    body().selectQuick(QStringLiteral("all"));
    EXPECT_FALSE(body().fading());
    EXPECT_EQ(body().rowOpacity(), 1);
}

TEST_F(MobileHomeTest, TheFilterStaysInTheArchiveView) {
    // Archiving by hand takes both the flag on the chat and the id in archivedIds.
    state.chats[2].archived = true;
    state.chatList.archivedIds.insert(QStringLiteral("team"));
    state.chats[3].archived = true;
    state.chatList.archivedIds.insert(QStringLiteral("news"));
    state._bumpChats();
    state.notify();
    pump();
    // Chosen before the archive opens. Both "team" and "news" are archived, so seeing just "team"
    // afterwards proves that the filter was carried over.
    body().selectQuick(QStringLiteral("groups"));
    state.toggleArchivedView();
    pump();
    EXPECT_TRUE(body().topRow()->archiveCapsule());
    QStringList keys;
    for (const HomeRows::Entry &e : list().rows().entries) keys << e.item.key;
    // The list adds its own padding rows around the items of homeItems(), so they are part of the
    // expected keys.
    EXPECT_EQ(keys, (QStringList{"pad-top", "sw_team", "pad-bottom"}));
    body().selectQuick(QStringLiteral("dm"));
    EXPECT_EQ(emptyText(), QStringLiteral("Нет архивных чатов"));
}

TEST_F(MobileHomeTest, PagingAsksNearTheEndWhileNothingLoads) {
    // Sixty chats make the list far taller than the 800 px host, so there is a middle that is far
    // from the end.
    QList<Chat> many;
    for (int i = 0; i < 60; ++i) many << homeChat(QStringLiteral("c%1").arg(i));
    state.chats = many;
    state._bumpChats();
    state.notify();
    // Keeps the request unanswered, so the loading state and its spinner last long enough to be
    // checked.
    facade.hold("fetchChats");
    pump();
    VirtualList *view = list().view();
    view->scrollTo(100);
    pump();
    EXPECT_EQ(facade.callCount("fetchChats"), 0) << "far from the end";
    // Stops 150 px short of the end: the next page is asked for before the user gets there.
    view->scrollTo(view->maxScroll() - 150);
    pump();
    EXPECT_EQ(facade.callCount("fetchChats"), 1);
    EXPECT_TRUE(state.sync.loadingMoreChats);
    EXPECT_GE(list().rows().indexOf(QStringLiteral("spinner")), 0);
    // The limit is read again because the spinner row may have changed the height. Even at the
    // very end, a running request must block a second one.
    view->scrollTo(view->maxScroll());
    pump();
    EXPECT_EQ(facade.callCount("fetchChats"), 1) << "one page at a time";
    facade.release("fetchChats");
    ASSERT_TRUE(waitUntil([&] { return !state.sync.loadingMoreChats; }));
    EXPECT_LT(list().rows().indexOf(QStringLiteral("spinner")), 0);
}

TEST_F(MobileHomeTest, TheComposeMenuClosesThreeWays) {
    HomeTopRow *top = body().topRow();
    const QPoint button = top->composeRect().center();
    // Clicks the top row directly. That works only while the menu is closed to begin with, since a
    // user's tap would land on the menu's layer once it is open.
    const auto toggle = [&] {
        QTest::mouseClick(top, Qt::LeftButton, {}, button);
        pump();
    };
    toggle();
    ASSERT_TRUE(body().composeMenu());
    // A second tap lands on the menu's layer over the button: it closes the menu.
    QWidget *menu = body().composeMenu();
    // QTest delivers an event to the widget it is given and does not look at what lies on top. The
    // button's point is therefore mapped through the host into the menu and sent there, as a real
    // tap would be.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->mapFrom(&host, top->mapTo(&host, button)));
    pump();
    EXPECT_FALSE(body().composeMenu());
    toggle();
    menu = body().composeMenu();
    // Far to the left of the panel, which is 220 px wide and ends 12 px from the right edge.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(20, 600));
    pump();
    EXPECT_FALSE(body().composeMenu()) << "a tap outside";
    toggle();
    menu = body().composeMenu();
    // On a layer 420 px wide the panel starts at 420 - 12 - 220 = 188.
    const QRect panel(menu->width() - 12 - 220, 0, 220, menu->height());
    // The panel's entries sit under the button; the second is "Создать группу".
    QPoint entry;
    for (int y = 0; y < menu->height(); ++y) {
        const QPoint at(panel.center().x(), y);
        if (menu->childAt(at)) continue;
        Q_UNUSED(at);
    }
    // The 1 is there because QRect's bottom is its last pixel row and not the edge below it. The
    // result is in host coordinates but is used inside the menu, which works as long as the menu's
    // layer starts at the host's corner.
    const int firstTop = top->mapTo(&host, top->composeRect().bottomLeft()).y() + 1 + 8;
    // 15 * 1.3 + 24 is 43.5, cut to 43. The click then lands 43 + 21 px below the first entry's
    // top, in the middle of the second. A change to the entries' font size or padding has to be
    // repeated here.
    const int rowH = int((15 * 1.3 + 24));
    entry = QPoint(panel.center().x(), firstTop + rowH + rowH / 2);
    QTest::mouseClick(menu, Qt::LeftButton, {}, entry);
    pump();
    EXPECT_FALSE(body().composeMenu()) << "an entry";
    EXPECT_EQ(state.overlays.modal, QStringLiteral("group"));
}

TEST_F(MobileHomeTest, ArchiveEntryFoldsAndUnfoldsWithTheSameCount) {
    state.chats[4].archived = true;
    state.chatList.archivedIds.insert(QStringLiteral("lev"));
    state._bumpChats();
    state.notify();
    pump();
    // Finds the entry by kind, because its key changes when it folds. With no entry it returns a
    // blank item, whose key fails the ASSERT below.
    const auto entry = [this] {
        for (const HomeRows::Entry &e : list().rows().entries)
            if (e.item.kind == home_rules::HomeItem::Kind::archiveEntry) return e.item;
        return home_rules::HomeItem{};
    };
    ASSERT_EQ(entry().key, QStringLiteral("archive-row"));
    EXPECT_EQ(entry().count, 1);
    const QPoint at = rowPoint(QStringLiteral("archive-row"), 0.4);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
    // Held long enough to count as a long press. The release comes at the same point and must not
    // be taken for a tap, which would open the archive.
    QTest::qWait(600);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    pump();
    EXPECT_TRUE(state.settings.archiveCollapsed) << "a long press folds it";
    EXPECT_FALSE(state.chatList.archivedView) << "and opens nothing";
    ASSERT_EQ(entry().key, QStringLiteral("archive-folded"));
    EXPECT_EQ(entry().count, 1);
    tap(rowPoint(QStringLiteral("archive-folded")));
    EXPECT_FALSE(state.settings.archiveCollapsed) << "a tap unfolds it";
    tap(rowPoint(QStringLiteral("archive-row"), 0.4));
    EXPECT_TRUE(state.chatList.archivedView) << "a tap on the full entry opens the archive";
}

// One tap on the server's row must bring it back from the archive, leave the archive view, make it
// the active server and ask for the servers tab; each has its own check below.
TEST_F(MobileHomeTest, AnArchivedServerRowMakesItsFourCalls) {
    Guild g;
    g.id = QStringLiteral("g1");
    g.name = QStringLiteral("Клуб");
    GuildState &guilds = state.guilds();
    guilds.guildList = {g};
    guilds.archivedIds.insert(g.id);
    state.toggleArchivedView();
    pump();
    // The request is a counter, so the test compares it with its value before the tap rather than
    // with a fixed number.
    const qint64 requests = state.paging.mobileServersTabRequests;
    tap(rowPoint(QStringLiteral("srv_g1")));
    EXPECT_FALSE(guilds.archivedIds.contains(g.id));
    EXPECT_FALSE(state.chatList.archivedView);
    EXPECT_EQ(guilds.activeGuildId, std::optional<QString>(g.id));
    EXPECT_EQ(state.paging.mobileServersTabRequests, requests + 1);
}

TEST_P(MobileHomeTest, PullToRefreshSyncsOnceAndShowsTheSpinnerUntilItEnds) {
    const Pointer pointer = GetParam();
    // Keeps the sync running until release(), so the spinner and the refusal of a second pull can
    // be checked in between.
    facade.hold("fetchChats");
    const QPoint at = viewport()->rect().center();
    drag({at, at + QPoint(0, 20), at + QPoint(0, 40)}, true, pointer);
    EXPECT_EQ(facade.callCount("fetchChats"), 0) << "40 px does nothing";
    EXPECT_FALSE(list().refreshing());
    // The same slow drag as before but 120 px long; the distance that triggers a refresh lies
    // between the two.
    drag({at, at + QPoint(0, 30), at + QPoint(0, 60), at + QPoint(0, 90), at + QPoint(0, 120)}, true, pointer);
    EXPECT_EQ(facade.callCount("fetchChats"), 1);
    EXPECT_TRUE(list().refreshing());
    EXPECT_TRUE(list().refreshSpinner()->isVisible());
    EXPECT_TRUE(opened.isEmpty()) << "the drag opens no chat";
    // Long enough to start a refresh, so only the one already running holds it back.
    drag({at, at + QPoint(0, 60), at + QPoint(0, 120)}, true, pointer);
    EXPECT_EQ(facade.callCount("fetchChats"), 1) << "once while it runs";
    facade.release("fetchChats");
    ASSERT_TRUE(waitUntil([&] { return !list().refreshing(); }));
    EXPECT_FALSE(list().refreshSpinner()->isVisible());
}

TEST_P(MobileHomeTest, SwipesOpenCloseAndClamp) {
    const Pointer pointer = GetParam();
    const QString oleg = QStringLiteral("sw_oleg"), mira = QStringLiteral("sw_mira");
    // Opening is decided at half of the open width: 152 / 2 = 76. The pause before the release
    // takes the speed out, so -80 opens by distance alone, and the -70 below falls short.
    swipe(oleg, {-30, -60, -80}, true, pointer);
    EXPECT_EQ(offset(oleg), -152) << "a slow drag past -76 opens";
    EXPECT_EQ(body().swipe().openId(), std::optional<QString>(oleg));
    swipe(mira, {-30, -50, -70}, true, pointer);
    EXPECT_EQ(offset(mira), 0) << "one that stops at -70 closes";
    EXPECT_EQ(offset(oleg), -152) << "a row that did not open leaves the other open";
    // Opening a second row closes the first.
    swipe(mira, {-20, -40}, false, pointer);
    // At -40 the distance would not be enough; with no pause the speed of the release decides.
    EXPECT_EQ(offset(mira), -152) << "a quick leftward flick opens";
    EXPECT_EQ(offset(oleg), 0);
    // The drag clamps at -182, and a rightward flick closes from anywhere.
    const QString lev = QStringLiteral("sw_lev");
    // Sent step by step with the mouse for both parameters, because the offset has to be read
    // while the button is still down.
    const QPoint at = rowPoint(lev, 0.9);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
    QTest::mouseMove(viewport(), at + QPoint(-100, 0));
    QTest::mouseMove(viewport(), at + QPoint(-300, 0));
    // The pointer is 300 px to the left, but the row stops 30 px beyond its open position of -152.
    EXPECT_EQ(offset(lev), -182);
    // The pointer turns back to the right yet ends at -220, still well past -76. By distance the
    // row would open, so its closing shows that the direction of the release wins.
    QTest::mouseMove(viewport(), at + QPoint(-260, 0));
    QTest::mouseMove(viewport(), at + QPoint(-220, 0));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at + QPoint(-220, 0));
    pump();
    EXPECT_EQ(offset(lev), 0);
    // A drag that starts rightwards is not the row's.
    swipe(lev, {30, 10, -60, -120}, true, pointer);
    // The first step went right, so the row ignores the rest even though it ends 120 px to the
    // left.
    EXPECT_EQ(offset(lev), 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MobileHomeTest, AnOpenRowClosesOnScrollAndOnATapThatOpensNothing) {
    QList<Chat> many = state.chats;
    // Thirty more chats make the list tall enough to scroll.
    for (int i = 0; i < 30; ++i) many << homeChat(QStringLiteral("c%1").arg(i));
    state.chats = many;
    state._bumpChats();
    state.notify();
    pump();
    const QString oleg = QStringLiteral("sw_oleg");
    swipe(oleg, {-40, -100}, true, Pointer::mouse);
    ASSERT_EQ(offset(oleg), -152);
    list().view()->scrollTo(40);
    pump();
    EXPECT_EQ(offset(oleg), 0) << "a scroll closes it";
    EXPECT_FALSE(body().swipe().openId());
    // Back to the top, so the row is where the next swipe expects it.
    list().view()->scrollTo(0);
    swipe(oleg, {-40, -100}, true, Pointer::mouse);
    ASSERT_EQ(offset(oleg), -152);
    // At 0.2 of the width the tap hits the shifted row itself and not the action buttons it
    // uncovers on the right.
    tap(rowPoint(oleg, 0.2));
    EXPECT_EQ(offset(oleg), 0);
    EXPECT_TRUE(opened.isEmpty()) << "the tap only closes the row";
    tap(rowPoint(oleg, 0.2));
    EXPECT_EQ(opened, QStringList{"oleg"}) << "a tap on a row at rest opens its chat";
}

TEST_F(MobileHomeTest, MuteFlipsAndDeleteAsksOnlyWhenItReachesEveryone) {
    // A failed ASSERT inside a lambda leaves only the lambda, so the test itself would go on after
    // it.
    const auto open = [&](const QString &key) {
        swipe(key, {-40, -100}, true, Pointer::mouse);
        ASSERT_EQ(offset(key), -152);
    };
    // Taps an action button of an open row. `fromRight` is counted from the card's right edge, 12
    // px inside the row. The two buttons are 76 px wide, so 38 is the middle of the rightmost one,
    // delete, and 76 + 38 = 114 the middle of mute.
    const auto action = [&](const QString &key, double fromRight) {
        const QRect r = list().rowRect(key);
        tap(viewport()->mapFrom(&list(), QPoint(r.right() - 12 - int(fromRight), r.center().y())));
    };
    const QString oleg = QStringLiteral("sw_oleg");
    open(oleg);
    action(oleg, 76 + 38);  // the mute button
    EXPECT_EQ(offset(oleg), 0);
    EXPECT_TRUE(state._chatListRow(QStringLiteral("oleg"))->mute);

    // An owned group: the card first, and the deletion only on "Удалить".
    const QString team = QStringLiteral("sw_team");
    open(team);
    action(team, 38);
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->accessibleName(), l10n::tr("Удалить группу?"));
    // Showing the card must not reach the service yet.
    EXPECT_EQ(facade.callCount("deleteOwnedGroup"), 0);
    QTest::mouseClick(card()->findChild<QPushButton *>(QStringLiteral("ConfirmCancel")), Qt::LeftButton);
    pump();
    EXPECT_TRUE(state._chatListRow(QStringLiteral("team")));
    // Cancelling kept the group, so its row can be swiped open again for the second attempt.
    open(team);
    action(team, 38);
    // The answer is set before the click, so the service can accept the deletion as soon as it is
    // asked.
    facade.reply("deleteOwnedGroup", true);
    QTest::mouseClick(card()->findChild<QPushButton *>(QStringLiteral("ConfirmDelete")), Qt::LeftButton);
    // The group leaves the list some time after the click, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return !state._chatListRow(QStringLiteral("team")); }));
    EXPECT_EQ(facade.callCount("deleteOwnedGroup"), 1);

    // A direct chat goes at once.
    const QString mira = QStringLiteral("sw_mira");
    open(mira);
    action(mira, 38);
    // No card appears, and the id is already recorded as deleted when the tap returns.
    EXPECT_FALSE(card());
    EXPECT_TRUE(state.chatList.deletedChatIds.contains(QStringLiteral("mira")));
}

// Names the runs by pointer, so a failure reads "/touch" or "/mouse" instead of an index. Only the
// TEST_P cases are repeated.
INSTANTIATE_TEST_SUITE_P(Pointers, MobileHomeTest, ::testing::Values(Pointer::mouse, Pointer::touch),
                         [](const ::testing::TestParamInfo<Pointer> &info) {
                             return info.param == Pointer::mouse ? "mouse" : "touch";
                         });

}  // namespace mobile_home_test
