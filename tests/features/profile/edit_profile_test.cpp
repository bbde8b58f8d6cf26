// The own-profile editor offscreen in both themes against the fake backend over TLS: its rules
// (footer texts, preview initials), the banner-and-avatar cover's taps, the user-name check and
// its late replies, the ways it closes without sending, the edge swipe's limits, gradients that
// stay in the working copy, and what "Готово" sends.

#include "app_state_startup_fixture.h"
#include "features/profile/edit_profile_overlay.h"
#include "features/profile/profile_cover.h"
#include "l10n/l10n.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/keyboard_avoid.h"

#include "auth.pb.h"

#include <QTest>
#include <gtest/gtest.h>

namespace edit_profile_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;
using editprofile::EditProfileOverlay;
using editprofile::Verdict;
using testing_support::waitUntil;

// Exercises the profile editor from plain text rules up to the requests that reach a test backend.
// Two tests check functions on values, one clicks the cover by itself, and the themed fixture
// signs in, opens the editor on a working copy and types into its fields. Those tests follow a
// keystroke through the debounce timer to a user-name request, and finish() to the stored profile
// and the update request. The backend records calls under full paths, so authPath() turns
// "CheckUsername" into "/tolvar.AuthService/CheckUsername".
std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

TEST(EditProfileRules, FooterTextsAndColours) {
    const QString rule = "От 3 символов: латиница, цифры и подчёркивания";
    struct Case {
        const char *verdict;
        QStringList extra;
        Verdict want;
    };
    // A verdict outranks the extra names: "taken" with "x" in the list still gives the taken text.
    // With an empty verdict the names are listed with one at sign apiece, whether given as "neo"
    // or "@trinity". With neither, the rule appears in the footer tone; "invalid" shows the same
    // text as an error.
    const Case cases[] = {
        {"checking", {}, {"Проверка…", Verdict::Tone::footer}},
        {"ok", {}, {"Имя свободно", Verdict::Tone::ok}},
        {"taken", {"x"}, {"Имя уже занято", Verdict::Tone::error}},
        {"invalid", {}, {rule, Verdict::Tone::error}},
        {"", {"neo", "@trinity"}, {"а также @neo, @trinity", Verdict::Tone::accent}},
        {"", {}, {rule, Verdict::Tone::footer}},
    };
    for (const Case &c : cases) EXPECT_EQ(editprofile::verdictText(c.verdict, c.extra), c.want) << c.verdict;
}

TEST(EditProfileRules, PreviewInitials) {
    struct Case {
        const char *typed;
        const char *want;
    };
    // Initials come from the first two words, upper-cased. "  anna  maria lee" gives AM: leading
    // and doubled spaces make no empty words, and the third word is ignored. Tab and newline split
    // words too, and a text without words gives the fallback.
    const Case cases[] = {
        {"  anna  maria lee", "AM"}, {"", "ДР"}, {"   ", "ДР"}, {"ada", "A"}, {"ёж\tи\nкот", "ЁИ"},
    };
    for (const Case &c : cases) EXPECT_EQ(editprofile::previewInitials(c.typed, "ДР"), c.want) << c.typed;
}

TEST(ProfileCoverTaps, TheAvatarWinsWhereItMeetsTheBannerAndRemovalNeedsABannerPhoto) {
    AppState state;
    QStringList taps;
    // Both callbacks write to one list, so a tap that reached two handlers would show up as two
    // entries.
    ProfileCover cover(
        state, ProfileCoverMetrics{}, [&](bool banner) { taps.append(banner ? "banner" : "avatar"); },
        [&] { taps.append("remove"); });
    cover.resize(400, 196);
    cover.show();
    cover.setLook({.bannerGradient = "linear-gradient(135deg,#7C5CFF,#5B3BE8)", .initials = "AL"});
    auto *remove = cover.findChild<QWidget *>("ProfileCoverRemove");
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->isVisibleTo(&cover)) << "no banner photo";
    // The avatar (96 in a 4 wide ring) is centred on the bottom edge: its circle is (200, 144), r 52.
    struct Case {
        QWidget *target;
        QPoint at;
        const char *want;
    };
    // Points are in the target's own coordinates. From the circle's centre (200, 144), (200, 100)
    // is 44 away and (200, 180) is 36, both within 52, while (20, 170) is about 182 away.
    const Case cases[] = {
        {&cover, {40, 60}, "banner"},
        {&cover, {200, 100}, "avatar"},  // over the banner, inside the circle
        {&cover, {200, 180}, "avatar"},
        {&cover, {20, 170}, nullptr},  // below the banner, beside the avatar
        {cover.findChild<QWidget *>("ProfileCoverBadge"), {14, 14}, "avatar"},
        {cover.findChild<QWidget *>("ProfileCoverCamera"), {18, 18}, "banner"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.target);
        taps.clear();
        QTest::mouseClick(c.target, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(taps, c.want ? QStringList{c.want} : QStringList()) << c.at.x() << "," << c.at.y();
    }
    cover.setLook({.bannerAddress = "https://h/b.png", .initials = "AL"});
    EXPECT_TRUE(remove->isVisibleTo(&cover));
    taps.clear();
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    EXPECT_EQ(taps, QStringList{"remove"});
}

// StartupTest already supplies the gtest base, so the theme is added through WithParamInterface;
// TestWithParam would bring in a second one.
class EditProfileTest : public StartupTest, public ::testing::WithParamInterface<AppTheme> {
protected:
    void SetUp() override {
        signIn();
        state->hydrateOwnFromAuthUser();
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
        // Set before openEditProfile(), which makes the working copy; the tests rely on the user
        // field starting as "neo", without the at sign.
        state->overlays.own.user = state->overlays.own.username = "@neo";
        state->overlays.own.initials = "DU";
        overlay = std::make_unique<EditProfileOverlay>(*state);
        overlay->resize(900, 800);
        overlay->show();
        state->openEditProfile();
        QCoreApplication::processEvents();
        toastLog.clear();
    }
    // The overlay was built on *state, so it is destroyed here, while the base fixture's state is
    // still in place.
    void TearDown() override { overlay.reset(); }
    void type(SelectableEditableText *field, const char *keys) {
        // Sends one key per byte, so the text has to be ASCII; a Cyrillic letter would arrive as
        // two wrong keys.
        for (const char *c = keys; *c; ++c) QTest::keyClick(field->editor(), *c);
    }
    void erase(SelectableEditableText *field, int count) {
        for (int i = 0; i < count; ++i) QTest::keyClick(field->editor(), Qt::Key_Backspace);
    }
    size_t calls(const char *method) const { return backend.calls(authPath(method)).size(); }
    // Presses at (startX, 400), makes eight moves with a wait before each, and releases at the
    // last point. The speed is stepPx over stepTime: 30 px per 5 ms is nominally 6000 px/s over
    // 240 px, while 3 px per 40 ms is 75 px/s over 24 px.
    void swipe(double startX, double stepPx, std::chrono::milliseconds stepTime) {
        QPoint at(int(startX), 400);
        QTest::mousePress(overlay.get(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 8; ++i) {
            if (stepTime.count() > 0) testing_support::pump(stepTime);
            at.rx() += int(stepPx);
            // Built by hand so that the move reports the left button as held, which makes it part
            // of a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), overlay->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(overlay.get(), &move);
        }
        QTest::mouseRelease(overlay.get(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<EditProfileOverlay> overlay;
};

TEST_P(EditProfileTest, TheCheckWaitsForTheLastKeyAndTheVerdictGuardsDone) {
    ASSERT_TRUE(overlay->userField());
    EXPECT_EQ(overlay->userField()->text(), "neo");
    tolvar::CheckUsernameResponse taken;
    taken.set_valid(true);
    taken.set_available(false);
    backend.reply(authPath("CheckUsername"), taken);
    type(overlay->userField(), "_one");
    EXPECT_EQ(overlay->verdict(), "checking");
    EXPECT_TRUE(overlay->canFinish()) << "checking does not block Готово";
    // Four keys have been typed and nothing is sent yet: a new key restarts the wait, and a single
    // request with the whole name follows.
    EXPECT_EQ(calls("CheckUsername"), 0u);
    ASSERT_TRUE(waitUntil([&] { return overlay->verdict() == "taken"; }));
    EXPECT_EQ(calls("CheckUsername"), 1u);
    EXPECT_EQ(backend.calls(authPath("CheckUsername")).at(0).requestAs<tolvar::CheckUsernameRequest>().username(),
              "neo_one");
    EXPECT_FALSE(overlay->canFinish());
    testing_support::savePicture(*overlay,
                                 GetParam() == AppTheme::dark ? "edit_profile_taken_dark" : "edit_profile_taken_light");
    overlay->finish();
    EXPECT_TRUE(state->overlays.editProfileOpen) << "Готово is inert while taken";
    // Typed back to the name it started with: no verdict and no request.
    erase(overlay->userField(), 4);
    EXPECT_TRUE(overlay->verdict().isEmpty());
    // The first three backspaces left changed names and so started the timer. Reaching "neo" has
    // to stop it, or a check would still go out during the wait below.
    EXPECT_FALSE(overlay->debounce()->isActive());
    testing_support::pump(500ms);
    EXPECT_EQ(calls("CheckUsername"), 1u);
}

TEST_P(EditProfileTest, ALateReplyForAnEditedNameIsDropped) {
    tolvar::CheckUsernameResponse taken;
    taken.set_valid(true);
    taken.set_available(false);
    backend.reply(authPath("CheckUsername"), taken, 600ms);
    type(overlay->userField(), "_a");
    // The first request must have left before the next key is typed. Otherwise that key would
    // restart the wait, and "neo_a" would not be asked about at all.
    ASSERT_TRUE(waitUntil([&] { return calls("CheckUsername") == 1; }));
    tolvar::CheckUsernameResponse free;
    free.set_valid(true);
    free.set_available(true);
    backend.reply(authPath("CheckUsername"), free);
    type(overlay->userField(), "b");
    EXPECT_EQ(overlay->verdict(), "checking");
    ASSERT_TRUE(waitUntil([&] { return overlay->verdict() == "ok"; }, 3s));
    testing_support::pump(700ms);  // the reply for "neo_a" has arrived by now
    EXPECT_EQ(overlay->verdict(), "ok") << "the reply for \"neo_a\" was dropped";
    EXPECT_TRUE(overlay->canFinish());
    // An at sign typed in front is part of the name as typed: it is checked.
    erase(overlay->userField(), 6);
    type(overlay->userField(), "@neo");
    EXPECT_EQ(overlay->verdict(), "checking");
}

TEST_P(EditProfileTest, EveryWayOfClosingSendsNothing) {
    const QRect panel = overlay->panelRect();
    EXPECT_EQ(overlay->panel()->parentWidget(), static_cast<QWidget *>(overlay->keyboardAvoid()))
        << "the panel is kept above a keyboard";
    struct Way {
        const char *name;
        std::function<void()> close;
    };
    // The swipe starts at 36, which is 4 px past the 32 px system zone and still inside the edge
    // band.
    const Way ways[] = {
        {"Отмена", [&] { overlay->cancel(); }},
        {"a tap on the scrim",
         [&] { QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, QPoint(panel.right() + 20, 40)); }},
        {"Escape", [&] { state->closeTopOverlay(); }},
        {"a fast swipe from the edge", [&] { swipe(36, 30, 5ms); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        if (!state->overlays.editProfileOpen) state->openEditProfile();
        QCoreApplication::processEvents();
        ASSERT_TRUE(overlay->nameField());
        // An edit is pending whichever way is used, so the unchanged name checked after the loop
        // means that it was dropped.
        type(overlay->nameField(), "x");
        way.close();
        EXPECT_FALSE(state->overlays.editProfileOpen);
        EXPECT_FALSE(state->overlays.editProfileCopy);
    }
    EXPECT_EQ(calls("UpdateProfile"), 0u);
    EXPECT_EQ(state->overlays.own.name, "Demo User");

    // A press on the panel is not a scrim tap; a slow swipe, or one past the edge band, stays.
    state->openEditProfile();
    QCoreApplication::processEvents();
    // The press goes to the overlay itself and not to a child, so its own test of the point
    // against the panel decides.
    QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, overlay->panelRect().center());
    EXPECT_TRUE(state->overlays.editProfileOpen);
    swipe(36, 3, 40ms);
    EXPECT_TRUE(state->overlays.editProfileOpen) << "about 75 px/s";
    swipe(32 + 41, 30, 5ms);
    EXPECT_TRUE(state->overlays.editProfileOpen) << "41 px past the system zone";
}

TEST_P(EditProfileTest, GradientsChangeTheWorkingCopyOnlyUntilDone) {
    tolvar::AuthResponse saved;
    saved.mutable_user()->set_id("u1");
    backend.reply(authPath("UpdateProfile"), saved);
    QList<QWidget *> swatches;
    // The indexes below count on the avatar swatches being found before the banner ones.
    for (QWidget *w : overlay->findChildren<QWidget *>("EditProfileSwatch")) swatches.append(w);
    ASSERT_EQ(swatches.size(), 12);
    QTest::mouseClick(swatches.at(3), Qt::LeftButton);   // the fourth avatar gradient
    QTest::mouseClick(swatches.at(11), Qt::LeftButton);  // the last banner gradient
    EXPECT_EQ(state->overlays.editProfileCopy->av, "linear-gradient(135deg,#3DDC97,#1FA866)");
    EXPECT_EQ(state->overlays.editProfileCopy->banner, "linear-gradient(135deg,#2A2440,#16121F)");
    EXPECT_TRUE(swatches.at(3)->property("selected").toBool());
    EXPECT_FALSE(swatches.at(0)->property("selected").toBool());
    testing_support::pump(100ms);
    EXPECT_EQ(calls("UpdateProfile"), 0u);
    EXPECT_NE(state->overlays.own.av, "linear-gradient(135deg,#3DDC97,#1FA866)");
    testing_support::savePicture(
        *overlay, GetParam() == AppTheme::dark ? "edit_profile_swatches_dark" : "edit_profile_swatches_light");

    // An emptied handle and a blank name: "Пользователь", and the user name is left alone.
    erase(overlay->userField(), 3);
    erase(overlay->nameField(), 20);
    EXPECT_TRUE(overlay->verdict().isEmpty());
    overlay->finish();
    EXPECT_FALSE(state->overlays.editProfileOpen);
    // Checked before the request is waited for: finish() changes the stored profile without
    // waiting for the server.
    EXPECT_EQ(state->overlays.own.name, "Пользователь");
    EXPECT_EQ(state->overlays.own.user, "@neo");
    EXPECT_EQ(state->overlays.own.av, "linear-gradient(135deg,#3DDC97,#1FA866)");
    ASSERT_TRUE(waitUntil([&] { return calls("UpdateProfile") == 1; }));
    const auto sent = backend.calls(authPath("UpdateProfile")).at(0).requestAs<tolvar::UpdateProfileRequest>();
    // The field is left out altogether, not sent empty.
    EXPECT_FALSE(sent.has_username());
    EXPECT_EQ(sent.banner(), "linear-gradient(135deg,#2A2440,#16121F)");
    EXPECT_TRUE(toastLog.contains("Профиль обновлён"));
}

// Without a name generator the runs end in /0 for dark and /1 for light.
INSTANTIATE_TEST_SUITE_P(Themes, EditProfileTest, testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace edit_profile_test
