// The application drawer offscreen in both themes: which groups and entries an account sees,
// what the entries and the version line call, the banner's version parameter, and the slide:
// 280 ms open, a scrim tap that lets clicks through at once, the snap when the gifts open, the
// theme switch that keeps it open, and reduced motion.

#include "features/drawer/app_drawer.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

namespace app_drawer_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

class AppDrawerTest : public ::testing::TestWithParam<bool> {
protected:
    // The theme and the signed-in account are set before the drawer is built, so its first layout
    // already has them. Reduced motion is on by default: opening and closing then jump to their
    // end values, and a test that watches the slide turns it off itself.
    void SetUp() override {
        state = new AppState(&host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        AuthUser me;
        me.id = u"me"_s;
        me.name = u"Мария"_s;
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        state->overlays.own.name = u"Мария"_s;
        state->overlays.own.user = u"@maria"_s;
        host.resize(900, 700);
        drawer = new AppDrawer(*state, &host);
        drawer->setGeometry(host.rect());
        host.show();
        pump();
    }
    // Entries share one object name and differ by their accessible name, which is the label. Null
    // means that the account does not see the entry.
    QWidget *item(const QString &label) const {
        for (QWidget *w : drawer->findChildren<QWidget *>(u"DrawerItem"_s))
            if (w->accessibleName() == label) return w;
        return nullptr;
    }
    // Depends on reduced motion still being on. A failed ASSERT leaves only this helper, and the
    // calling test runs on.
    void openAtOnce() {
        state->openDrawer();
        pump();
        ASSERT_EQ(drawer->controllerValue(), 1.0);
    }
    // Clicks the centre unless a point is given. A null QPoint is (0, 0), so the exact corner
    // cannot be aimed at. The assertion keeps a missing entry from being dereferenced.
    void tap(QWidget *w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        pump();
    }

    QWidget host;
    AppState *state = nullptr;
    AppDrawer *drawer = nullptr;
};

TEST_P(AppDrawerTest, ShowsTheGroupsTheAccountMaySee) {
    // Every account sees these entries, which fill the first two groups. The cases list only what
    // the third group adds, in its order.
    const QStringList base = {u"Мой профиль"_s, u"Создать сервер"_s, u"Избранное"_s, u"Настройки"_s, u"Ночной режим"_s};
    struct Case {
        const char *what;
        bool admin;
        qint64 mask;
        bool gifts, reports, notices;
        int groups;
        QStringList third;
    } cases[] = {
        {"no rights", false, 0, false, false, false, 2, {}},
        {"staff administrator", true, 0, false, false, false, 3, {u"Стол"_s, u"Модераторы"_s, u"Администрирование"_s}},
        {"queue mask", false, 1, false, false, false, 3, {u"Стол"_s}},
        {"other mask", false, 2, false, false, false, 2, {}},
        {"gifts, reports, notices",
         false,
         0,
         true,
         true,
         true,
         3,
         {u"Аукцион подарков"_s, u"Мои жалобы"_s, u"От модерации"_s}},
    };
    for (const Case &c : cases) {
        // Each pass sets all five inputs, so nothing is left over from the case before.
        state->auth().user->isAdmin = c.admin;
        state->auth().user->staffMask = c.mask;
        state->screens.giftsAvailable = c.gifts;
        // Only whether the list is empty matters, so one default report is enough to show the
        // entry.
        state->auth().myReports = c.reports ? QList<MyReport>{MyReport{}} : QList<MyReport>{};
        state->auth().myNotices = c.notices ? QList<StaffNoticeView>{StaffNoticeView{}} : QList<StaffNoticeView>{};
        // The fields are written directly, so the drawer learns of the change only through this
        // call.
        state->notify();
        pump();
        EXPECT_EQ(drawer->groupCount(), c.groups) << c.what;
        EXPECT_EQ(drawer->entryLabels(), base + c.third) << c.what;
    }
}

TEST_P(AppDrawerTest, EntriesCallTheirScreensAndClose) {
    struct Case {
        QString label;
        std::function<bool(const AppState &)> opened;
    } cases[] = {
        {u"Настройки"_s, [](const AppState &s) { return s.screens.settingsOpen; }},
        {u"Мой профиль"_s, [](const AppState &s) { return s.overlays.modal == u"profile"_s; }},
        // The create modal opens once the drawer has had its time to close.
        {u"Создать сервер"_s,
         [](const AppState &s) {
             // `guilds()` is not available on a const state, hence the cast. The wait gives the
             // delayed modal up to a second, while the other two entries must have acted by the
             // end of the tap.
             const GuildState &guilds = const_cast<AppState &>(s).guilds();
             return QTest::qWaitFor([&guilds] { return guilds.createOpen; }, 1000);
         }},
    };
    for (const Case &c : cases) {
        openAtOnce();
        tap(item(c.label));
        EXPECT_TRUE(c.opened(*state)) << c.label.toStdString();
        EXPECT_FALSE(state->overlays.drawerOpen) << c.label.toStdString();
        // Closes what the entry opened, so the next case cannot pass on an old screen.
        state->closeModal();
        state->closeSettings();
    }
    // The version line's "О программе" opens the help section of the settings.
    openAtOnce();
    auto *version = drawer->findChild<QWidget *>(u"DrawerVersion"_s);
    ASSERT_NE(version, nullptr);
    // The line is one widget and the point decides what is hit: 40 to the right of the centre lies
    // on "О программе".
    tap(version, QPoint(version->width() / 2 + 40, version->height() / 2));
    EXPECT_TRUE(state->screens.settingsOpen);
    EXPECT_EQ(state->screens.settingsSection, u"help"_s);
}

TEST_P(AppDrawerTest, BannerCarriesThePhotoVersion) {
    struct Case {
        QString url;
        qint64 version;
        QString expected;
    } cases[] = {
        {u"https://m.example/b.jpg"_s, 0, u"https://m.example/b.jpg"_s},
        {u"https://m.example/b.jpg"_s, 3, u"https://m.example/b.jpg?v=3"_s},
        {u"https://m.example/b.jpg?sig=x"_s, 4, u"https://m.example/b.jpg?sig=x&v=4"_s},
        {QString(), 5, QString()},
    };
    // Version 0 leaves the address as it is. Otherwise v is joined with "?", or with "&" when the
    // address already has a query, as the signed one does. An empty address stays empty whatever
    // the version.
    for (const Case &c : cases) EXPECT_EQ(drawerBannerUrl(c.url, c.version), c.expected) << c.url.toStdString();

    EXPECT_TRUE(drawer->bannerAddress().isEmpty());  // the accent gradient
    state->overlays.own.bannerUrl = u"https://m.example/banner.png"_s;
    state->overlays.ownMediaVersion = 7;
    state->notify();
    EXPECT_EQ(drawer->bannerAddress(), u"https://m.example/banner.png?v=7"_s);
    // Only the version changes here. The address must still become a new one, or a replaced photo
    // at the same place would go unnoticed.
    state->overlays.ownMediaVersion = 8;
    state->notify();
    EXPECT_EQ(drawer->bannerAddress(), u"https://m.example/banner.png?v=8"_s);
}

TEST_P(AppDrawerTest, SlidesOpenOverItsDurationAndClosesThroughTheScrim) {
    // The slide only exists with reduced motion off, and it has to be off before the drawer opens.
    state->settings.reduceMotion = false;
    QElapsedTimer clock;
    clock.start();
    state->openDrawer();
    pump();
    EXPECT_LT(drawer->controllerValue(), 1.0);
    EXPECT_LT(drawer->slideOffset(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return drawer->controllerValue() == 1.0; }));
    // Somewhat under the nominal 280 ms, to leave room for timer inaccuracy; a jump to the end
    // would still fail.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(drawer->slideOffset(), 0.0);
    EXPECT_TRUE(drawer->panel()->isVisible());

    // A tap on the scrim: the drawer slides out while clicks already reach the window below.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(drawer->width() - 20, drawer->height() / 2));
    EXPECT_FALSE(state->overlays.drawerOpen);
    // Checked before any event is pumped: clicks have to pass through from the moment of the tap,
    // not from the end of the slide.
    EXPECT_TRUE(drawer->testAttribute(Qt::WA_TransparentForMouseEvents));
    pump();
    EXPECT_GT(drawer->controllerValue(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return drawer->controllerValue() == 0.0; }));
    EXPECT_FALSE(drawer->panel()->isVisible());
}

// The slide paints the scrim only where the panel's picture lets it show: every frame is the same
// as the scrim over the whole window with the picture on top.
TEST_P(AppDrawerTest, SlideFramesMatchTheScrimUnderThePicture) {
    state->settings.reduceMotion = false;
    state->openDrawer();  // starts the slide and grabs the picture; no event runs from here on
    ASSERT_FALSE(drawer->slidePicture().isNull());
    // A gradient gives neighbouring pixels different colours, so a scrim strip that is missing,
    // doubled or shifted shows up in the comparison.
    QImage under(drawer->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&under);
        QLinearGradient g(0, 0, under.width(), under.height());
        g.setColorAt(0, QColor(250, 200, 40));
        g.setColorAt(1, QColor(20, 120, 220));
        p.fillRect(under.rect(), g);
    }
    const QRectF r = drawer->panelRect();
    const QColor scrim = state->tokens()->scrim;
    for (double t : {0.0, 0.05, 0.25, 0.5, 0.73, 0.9, 1.0}) {
        SCOPED_TRACE(t);
        QImage frame = under;
        {
            // The inner scope ends the painter before the image is compared.
            QPainter p(&frame);
            drawer->paintFrame(p, t);
        }
        QImage expected = under;
        {
            QPainter p(&expected);
            QColor c = scrim;
            // The scrim's own opacity is scaled by the fade at t, so it is faintest at the start
            // of the slide.
            c.setAlphaF(float(scrim.alphaF() * drawer->fadeAt(t)));
            p.fillRect(expected.rect(), c);
            // The offset is a fraction of the panel's width: at −0.5 a panel 300 wide would be
            // drawn 150 to the left of its place.
            p.drawPixmap(QPointF(r.x() + drawer->slideOffsetAt(t) * r.width(), r.y()), drawer->slidePicture());
        }
        // Every pixel has to be equal, so even a rounding difference at the panel's edge fails.
        EXPECT_EQ(frame, expected);
    }
}

TEST_P(AppDrawerTest, OpeningTheGiftsSnapsItShut) {
    state->screens.giftsAvailable = true;
    state->notify();
    openAtOnce();
    // Motion is switched on only after the drawer is open. A drawer that is shut right after the
    // tap must then have been snapped and not merely spared its animation.
    state->settings.reduceMotion = false;
    tap(item(u"Аукцион подарков"_s));
    EXPECT_TRUE(state->screens.giftsOpen);
    EXPECT_EQ(drawer->controllerValue(), 0.0);
    EXPECT_FALSE(drawer->isAnimating());
}

TEST_P(AppDrawerTest, ThemeSwitchKeepsItOpenAndMovesTheKnob) {
    openAtOnce();
    state->settings.reduceMotion = false;
    const double before = drawer->toggleValue();
    // The knob stands at 1 for the dark theme and at 0 for the light one, so the parameter decides
    // the way it travels.
    EXPECT_EQ(before, GetParam() ? 1.0 : 0.0);
    tap(item(u"Ночной режим"_s));
    EXPECT_TRUE(state->overlays.drawerOpen);
    EXPECT_EQ(drawer->controllerValue(), 1.0);
    // Catching a value well inside the range proves that the knob moves gradually; a jump would
    // let this wait run out.
    ASSERT_TRUE(waitUntil([&] {
        const double v = drawer->toggleValue();
        return v > 0.05 && v < 0.95;
    }));
    // The knob and the colours share one progress value, so they cannot drift apart during the
    // switch.
    EXPECT_DOUBLE_EQ(drawer->toggleValue(), state->themeDarkness());
    ASSERT_TRUE(waitUntil([&] { return drawer->toggleValue() == (GetParam() ? 0.0 : 1.0); }));
    EXPECT_TRUE(state->overlays.drawerOpen);
}

TEST_P(AppDrawerTest, ReducedMotionJumpsAndRestsEmpty) {
    EXPECT_EQ(drawer->controllerValue(), 0.0);
    EXPECT_TRUE(drawer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(drawer->panel()->isVisible());
    state->openDrawer();
    // No pump in between: the jump has to be complete when `openDrawer()` returns, and the same
    // holds for closing.
    EXPECT_EQ(drawer->controllerValue(), 1.0);
    EXPECT_FALSE(drawer->isAnimating());
    state->closeDrawer();
    EXPECT_EQ(drawer->controllerValue(), 0.0);
    EXPECT_FALSE(drawer->isAnimating());
    EXPECT_FALSE(drawer->panel()->isVisible());
}

// The names follow the reading in `SetUp`, where true selects the dark theme.
INSTANTIATE_TEST_SUITE_P(Themes, AppDrawerTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace

}  // namespace app_drawer_test
