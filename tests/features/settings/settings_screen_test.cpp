// The settings screen driven offscreen in both themes: the presentation by window width, the
// rail's highlight through the back steps, the section switch, the scrim, the search in the rail,
// the phone window's root page and detail view, and the aurora cover's cache.

#include "fakes/fake_tolvar_families.h"
#include "features/auth/history_recovery.h"
#include "features/auth/recovery_panel.h"
#include "features/settings/settings.h"
#include "features/settings/settings_root_page.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_form.h"
#include "widgets/motion_reveal.h"
#include "widgets/raster_cache.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace settings_screen_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// Widgets dropped with deleteLater stay in the tree until their deferred delete is delivered.
// Sending those events here, for every receiver, makes lookups by name see just the widgets that
// are left, without running the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each test runs once per theme on a fresh AppState. The tests change that state or click the
// screen, then read the result back through widgets found by object name and through their dynamic
// properties.
class SettingsScreenTest : public ::testing::TestWithParam<AppTheme> {
protected:
    // Motion is reduced by default so that a change can be checked right after it is made; a test
    // that needs a running animation turns this off itself.
    void SetUp() override {
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .secureStore = &secure});
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
        state->overlays.own.name = QStringLiteral("Ада Лавлейс");
        state->overlays.own.user = QStringLiteral("@ada");
        state->overlays.own.initials = QStringLiteral("АЛ");
        state->openSettings();
    }
    // The screen refers to the state, so it goes first, together with its pending deletes. The
    // service is a bare pointer to an object that a test may keep on its own stack, so it is
    // cleared before the state is destroyed.
    void TearDown() override {
        screen.reset();
        flushDeletes();
        state->service = nullptr;
    }

    // A section set on the state before this call is the one the screen starts with. The reference
    // is good until the next open() or until the screen is reset.
    SettingsScreen &open(int width, int height = 760) {
        screen = std::make_unique<SettingsScreen>(*state);
        screen->resize(width, height);
        screen->show();
        flushDeletes();
        return *screen;
    }
    // Returns the first match even if it is hidden, and null if there is none, so a test of
    // visibility has to ask the widget itself. Needs open() first.
    QWidget *find(const char *name) const { return screen->findChild<QWidget *>(QString::fromLatin1(name)); }
    // Leaves out widgets that are hidden themselves or through a parent below the screen.
    // isVisibleTo does not depend on the screen itself being shown.
    QList<QWidget *> all(const char *name) const {
        QList<QWidget *> out;
        for (QWidget *w : screen->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisibleTo(screen.get())) out.append(w);
        return out;
    }
    QWidget *withId(const char *name, const QString &id) const {
        for (QWidget *w : all(name))
            if (w->property("sectionId").toString() == id) return w;
        return nullptr;
    }
    // Collects every highlight, with the account card last. Comparing the result with a one-item
    // list therefore proves both that the right row is lit and that no other is.
    QStringList litRows() const {
        QStringList lit;
        for (QWidget *row : all("SettingsNavRow"))
            if (row->property("selected").toBool()) lit.append(row->property("sectionId").toString());
        if (QWidget *card = find("SettingsHeaderCard"); card && card->property("selected").toBool())
            lit.append(QStringLiteral("card"));
        return lit;
    }
    // A null point means the centre, so an explicit (0, 0) also clicks the centre. The ASSERT
    // leaves just this helper: the test records a failure and goes on. The click may replace
    // widgets, so look them up again afterwards.
    void click(QWidget *w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        // To the deepest widget under the point, as a real click goes; it passes up what it ignores.
        QPoint point = at.isNull() ? w->rect().center() : at;
        QWidget *target = w;
        if (QWidget *child = w->childAt(point)) {
            point = child->mapFrom(w, point);
            target = child;
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
        flushDeletes();
    }
    // Adds to what the field already holds; nothing here clears it first.
    void type(const QString &text) {
        pump();  // the field makes its editor after the first frame
        auto *field = qobject_cast<SelectableEditableText *>(find("SettingsSearchInput"));
        ASSERT_NE(field, nullptr);
        field->ensureFocus();
        // Key by key, as typed (QTest's own key clicks know only ASCII).
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field->editor(), &press);
        }
        flushDeletes();
    }
    // The theme is part of the name, so the dark and light runs do not overwrite each other's
    // pictures.
    QString picture(const char *name) {
        return testing_support::savePicture(
            *screen,
            QStringLiteral("settings_%1_%2").arg(QLatin1String(name), GetParam() == AppTheme::dark ? "dark" : "light"));
    }

    // Members are destroyed in reverse order: the screen, then the state, then the two stores the
    // state points to. Keep the stores declared first.
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    std::unique_ptr<AppState> state;
    std::unique_ptr<SettingsScreen> screen;
};

TEST_P(SettingsScreenTest, WidthChoosesThePresentation) {
    state->setSettingsSection(QStringLiteral("password"));
    open(1000, 700);
    ASSERT_TRUE(screen->isWide());
    EXPECT_EQ(screen->shownWindow()->objectName(), QStringLiteral("SettingsDesktopWindow"));
    // Width: 1000 - 2 * 24 = 952, capped at 900. Height: 700 - 48 = 652, capped at 640. Centred,
    // that leaves 50 at the left and 30 at the top.
    EXPECT_EQ(screen->shownWindow()->geometry(), QRect(50, 30, 900, 640));  // 24 px margin, at most 900 x 640
    auto *header = dynamic_cast<KitTitle *>(find("SubBack"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isDrawn());
    picture("password_1000");

    // One pixel below the last width that counts as wide, so the two halves of the test pin the
    // limit from both sides.
    screen->resize(999, 700);
    flushDeletes();
    pump();
    EXPECT_FALSE(screen->isWide());
    EXPECT_EQ(screen->shownWindow()->objectName(), QStringLiteral("SettingsMobileWindow"));
    EXPECT_EQ(screen->shownWindow()->geometry(), screen->rect());
    // Looked up again, because the resize has changed the window and the old pointer may be gone.
    // The title still exists here but takes no room.
    header = dynamic_cast<KitTitle *>(find("SubBack"));
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isDrawn());
    EXPECT_EQ(header->height(), 0);
    picture("password_999");
}

TEST_P(SettingsScreenTest, BackStepsKeepTheParentLit) {
    open(1280, 800);
    EXPECT_EQ(litRows(), QStringList{QStringLiteral("card")});  // the top level shows the account
    EXPECT_EQ(withId("SettingsSectionScroll", QStringLiteral("account")) != nullptr, true);
    // A nested section: the rail has no lit row for it and marks its parent, privacy. Each
    // closeTopOverlay() then goes up one step: password, privacy, top level, closed.
    state->setSettingsSection(QStringLiteral("password"));
    EXPECT_EQ(litRows(), QStringList{QStringLiteral("privacy")});
    EXPECT_TRUE(state->closeTopOverlay());  // Escape
    EXPECT_EQ(state->screens.settingsSection, QStringLiteral("privacy"));
    EXPECT_EQ(litRows(), QStringList{QStringLiteral("privacy")});
    EXPECT_TRUE(state->closeTopOverlay());
    EXPECT_EQ(state->screens.settingsSection, QString());
    EXPECT_EQ(litRows(), QStringList{QStringLiteral("card")});
    EXPECT_TRUE(state->closeTopOverlay());
    EXPECT_FALSE(state->screens.settingsOpen);
}

TEST_P(SettingsScreenTest, SwitchFadesUnlessMotionIsReduced) {
    open(1280, 800);
    state->setSettingsSection(QStringLiteral("notif"));
    EXPECT_FALSE(find("SettingsSwitchFade")->isVisible());  // reduced: at once
    EXPECT_EQ(all("SettingsSectionScroll").size(), 1);
    for (auto *reveal : screen->findChildren<MotionReveal *>()) EXPECT_FALSE(reveal->animates());

    state->settings.reduceMotion = false;
    state->setSettingsSection(QStringLiteral("calls"));
    EXPECT_TRUE(find("SettingsSwitchFade")->isVisible());
    // While the fade runs, the old section may still exist. After it ends, the count below
    // includes hidden widgets too, so it proves that the old section was deleted and not merely
    // hidden.
    ASSERT_TRUE(waitUntil([&] { return !find("SettingsSwitchFade")->isVisible(); }));
    flushDeletes();
    EXPECT_EQ(screen->findChildren<QScrollArea *>(QStringLiteral("SettingsSectionScroll")).size(), 1);
}

TEST_P(SettingsScreenTest, ScrimTapClosesAPanelTapDoesNot) {
    open(1280, 800);
    // Neither the content nor the bare corner of the panel may pass a click on to the scrim. With
    // the 900 x 640 cap the panel starts at (190, 80) here, so (10, 10) on the screen lies outside
    // it.
    click(find("SettingsContent"), QPoint(300, 400));
    click(find("SettingsDesktopWindow"), QPoint(5, 5));
    EXPECT_TRUE(state->screens.settingsOpen);
    click(screen.get(), QPoint(10, 10));
    EXPECT_FALSE(state->screens.settingsOpen);
}

TEST_P(SettingsScreenTest, SearchOpensAResultAndClears) {
    open(1280, 800);
    type(QStringLiteral("пароль"));
    QList<QWidget *> results = all("SettingsResult");
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(find("SettingsNavList")->isVisible());
    EXPECT_TRUE(find("SettingsSearchClear")->isVisible());
    picture("results");
    // Opening a result also ends the search: the rail's list returns and the clear button goes.
    click(results[1]);
    EXPECT_EQ(state->screens.settingsSection, QStringLiteral("password"));
    EXPECT_TRUE(find("SettingsNavList")->isVisible());
    EXPECT_FALSE(find("SettingsSearchClear")->isVisible());
    EXPECT_EQ(litRows(), QStringList{QStringLiteral("privacy")});

    type(QStringLiteral("   "));
    EXPECT_TRUE(find("SettingsNavList")->isVisible());  // spaces only: no search mode
    EXPECT_FALSE(find("SettingsSearchClear")->isVisible());
    // Typed after the three spaces above, so the field is no longer blank and search mode starts.
    type(QStringLiteral(" тема"));
    EXPECT_NE(find("SettingsNothingFound"), nullptr);
    picture("nothing_found");

    // A narrower window drops the query with the desktop window.
    screen->resize(900, 800);
    flushDeletes();
    screen->resize(1280, 800);
    flushDeletes();
    // The returned desktop window has a new field, which makes its editor after the first frame.
    pump();
    EXPECT_TRUE(find("SettingsNavList")->isVisible());
    auto *field = qobject_cast<SelectableEditableText *>(find("SettingsSearchInput"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->text().isEmpty());
}

// The typed query follows a switch of the theme: after light to dark (or back) it is drawn in the
// new theme's text colour, readable on the field's new fill.
TEST_P(SettingsScreenTest, TheSearchTextFollowsAThemeSwitch) {
    open(1280, 800);
    type(QStringLiteral("тема"));
    auto *field = qobject_cast<SelectableEditableText *>(find("SettingsSearchInput"));
    ASSERT_NE(field, nullptr);
    const bool dark = GetParam() == AppTheme::dark;
    state->applyThemeMode(dark ? QStringLiteral("light") : QStringLiteral("dark"));
    pump();
    // Checked first: if the theme had not changed, the colour comparison below could pass without
    // proving anything.
    ASSERT_EQ(state->tokens()->isDark(), !dark);
    EXPECT_EQ(field->editor()->palette().color(QPalette::Text), state->tokens()->text);
}

TEST_P(SettingsScreenTest, NewsOpensTheNotesAndKeepsTheSection) {
    state->setSettingsSection(QStringLiteral("privacy"));
    open(1280, 800);
    // News opens over the settings and never becomes the section, whether it is reached from the
    // rail or from a search result.
    click(withId("SettingsNavRow", QStringLiteral("news")));
    EXPECT_TRUE(state->screens.newsOpen);
    EXPECT_EQ(state->screens.settingsSection, QStringLiteral("privacy"));
    state->closeNews();
    type(QStringLiteral("Новости"));
    // value(0) gives null for an empty list, which click() reports as a failure instead of reading
    // out of range.
    click(all("SettingsResult").value(0));
    EXPECT_TRUE(state->screens.newsOpen);
    EXPECT_EQ(state->screens.settingsSection, QStringLiteral("privacy"));
}

TEST_P(SettingsScreenTest, PhoneRootPageRevealsItsBarAndLeads) {
    open(600, 640);
    ASSERT_NE(find("MobileRootPage"), nullptr);
    auto *bar = find("SettingsBar");
    ASSERT_NE(bar, nullptr);
    auto *capsule = find("SettingsBarTitle")->parentWidget();
    EXPECT_FALSE(capsule->property("acceptsInput").toBool());  // offset 0: only the back button
    picture("phone_root");
    auto *scroll = qobject_cast<QScrollArea *>(find("SettingsRootScroll"));
    ASSERT_NE(scroll, nullptr);
    pump();
    // The cover is 210 high at rest, and the bar is expected to take input once 170 of it is
    // scrolled away. A shorter scroll range would clamp setValue, so the range is checked first.
    ASSERT_GE(scroll->verticalScrollBar()->maximum(), 210 - 40);
    scroll->verticalScrollBar()->setValue(210 - 40);
    EXPECT_TRUE(capsule->property("acceptsInput").toBool());
    picture("phone_root_revealed");

    click(withId("SettingsRootRow", QStringLiteral("privacy")));
    EXPECT_EQ(state->screens.settingsSection, QStringLiteral("privacy"));
    ASSERT_NE(withId("SettingsDetail", QStringLiteral("privacy")), nullptr);
    EXPECT_EQ(find("AppearanceMiniPreview"), nullptr);
    click(find("SettingsBarBack"));
    EXPECT_EQ(state->screens.settingsSection, QString());
    ASSERT_NE(find("MobileRootPage"), nullptr);
    click(find("SettingsBarBack"));
    EXPECT_FALSE(state->screens.settingsOpen);
}

TEST_P(SettingsScreenTest, APullPastTheTopStretchesTheCoverAndSpringsBack) {
    open(600, 640);
    QWidget *page = find("MobileRootPage");
    QWidget *hero = find("ProfileHero");
    QWidget *row = withId("SettingsRootRow", QStringLiteral("notif"));
    ASSERT_TRUE(page && hero && row);
    // Press on a row and drag down past the top in small steps.
    QWidget *target = row->childAt(QPoint(40, 20));
    ASSERT_NE(target, nullptr);
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 10));
    // Forty steps of 10 px move the pointer from y = 10 to y = 410. That is 400 px of drag, far
    // more than the 160 the pull may reach.
    for (int i = 1; i <= 40; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10 + 10 * i), target->mapToGlobal(QPointF(10, 10 + 10 * i)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    }
    const double pull = page->property("pull").toDouble();
    EXPECT_GT(pull, 100);
    EXPECT_LE(pull, 160);  // capped
    const QRectF cover = hero->property("coverRect").toRectF();
    EXPECT_DOUBLE_EQ(cover.top(), -pull);  // no gap above the cover
    // Top and height change together, so the lower edge stays at 210: a pull of 160 gives a top of
    // -160 and a height of 370.
    EXPECT_DOUBLE_EQ(cover.height(), 210 + pull);
    picture("phone_root_pulled");
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 410));
    EXPECT_EQ(state->screens.settingsSection, QString());    // the drag was no tap
    EXPECT_DOUBLE_EQ(page->property("pull").toDouble(), 0);  // reduced motion: back at once
}

TEST_P(SettingsScreenTest, OnlyAppearancePinsThePreviewSlot) {
    state->setSettingsSection(QStringLiteral("appearance"));
    open(600, 900);
    QWidget *slot = find("AppearanceMiniPreview");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->height(), 176);
    picture("phone_appearance");
    state->setSettingsSection(QStringLiteral("data"));
    // find() also returns widgets waiting for deletion, so without this the old slot could still
    // turn up.
    flushDeletes();
    EXPECT_EQ(find("AppearanceMiniPreview"), nullptr);
}

TEST_P(SettingsScreenTest, AuroraIsReusedOnScrollAndRedrawnForANewAccent) {
    // The cache is shared by the whole process; a picture left by an earlier test would spare the
    // first draw.
    RasterCache::clear();
    open(600, 900);
    screen->grab();
    // The counter is shared too, so the later checks compare with this value and not with a fixed
    // number.
    const int drawn = settings::auroraDrawCount();
    EXPECT_GE(drawn, 1);
    auto *scroll = qobject_cast<QScrollArea *>(find("SettingsRootScroll"));
    for (int y : {10, 40, 90}) {
        scroll->verticalScrollBar()->setValue(y);
        screen->grab();
    }
    EXPECT_EQ(settings::auroraDrawCount(), drawn);
    state->appearance.accent = QColor(0x30, 0xD1, 0x58);
    // The accent is set directly on the state, so the screen learns of it through this call.
    state->notify();
    flushDeletes();
    screen->grab();
    EXPECT_GT(settings::auroraDrawCount(), drawn);
}

TEST_P(SettingsScreenTest, TypedTextSurvivesNotifications) {
    // Lives on the test's stack and is gone before TearDown runs, which is why the test drops the
    // screen itself at the end.
    FakeTolvarService facade;
    facade.fakeUserId = QStringLiteral("u1");
    facade.fakeStage = RecoveryStage::locked;
    state->service = &facade;
    state->auth().token = QStringLiteral("tok");
    state->setSettingsSection(QStringLiteral("historyRecovery"));
    open(1280, 800);
    // The page has no meta-object of its own, so findChild cannot tell it apart.
    QPointer<HistoryRecoverySettings> recovery;
    for (QWidget *w : screen->findChildren<QWidget *>())
        if (auto *page = dynamic_cast<HistoryRecoverySettings *>(w)) recovery = page;
    ASSERT_NE(recovery, nullptr);
    ASSERT_NE(recovery->panel(), nullptr);
    QLineEdit *input = recovery->panel()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("K7PQ-2MZX"));
    // A QPointer turns null when its widget dies, so a rebuilt section fails the comparison below
    // even if it lands at the same address.
    const QPointer<QWidget> section = withId("SettingsSection", QStringLiteral("historyRecovery"));
    for (int i = 0; i < 10; ++i) {
        state->overlays.ownMediaVersion += 1;  // a change the rail shows, too
        state->notify();
    }
    flushDeletes();
    EXPECT_EQ(withId("SettingsSection", QStringLiteral("historyRecovery")), section.data());
    // The page must be known to be alive, and its input to be the same object, before the text is
    // read through the old pointer.
    ASSERT_FALSE(recovery.isNull());
    ASSERT_EQ(recovery->panel()->input(), input);
    EXPECT_EQ(input->text(), QStringLiteral("K7PQ-2MZX"));
    // A widget has focus only in an active window, so the check is waived where the platform did
    // not activate the screen.
    EXPECT_TRUE(input->hasFocus() || !screen->isActiveWindow());
    screen.reset();
    flushDeletes();
}

// The lambda names each run after its theme, so a failure reads as dark or light instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Themes, SettingsScreenTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "dark" : "light"; });

}  // namespace

}  // namespace settings_screen_test
