// Every road of the sign-in card end to end: the gate on the real account controller, against the
// local backend's demo service in this process. Each road must reach its screen.

#include "sign_in_fixture.h"

#include "demo_backend.h"
#include "features/auth/auth.h"
#include "support/ui_test.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace sign_in_roads_test {

namespace {

using namespace signin_testing;
using signin::Step;
using testing_support::pump;
using testing_support::waitUntil;

// A whole app window with its own demo backend and controller. The constructor puts an AuthGate on
// screen and ends the loading stage, then a test types into card(), moves on with next() and waits
// in reaches() for the controller's status. Each block builds a new Road, so an account, token or
// code from one road does not carry over to another.
struct Road {
    explicit Road(local_backend::DemoAccount account = {"demo@hadrel.local", "correct horse"})
        : demo(f.backend, std::move(account)) {
        auto *gate = new AuthGate(*f.app);
        // From here on f.view holds the gate, and gate() casts that pointer back to AuthGate. The
        // cast is right as long as nothing else is put into f.view.
        f.view.reset(gate);
        gate->resize(1280, 800);
        gate->show();
        // Keyboard focus in Qt needs an active window. The result of the wait is dropped, so a
        // platform that does not activate windows still goes on.
        QApplication::setActiveWindow(gate);
        (void)QTest::qWaitForWindowActive(gate);
        // card() is used unchecked, so the gate has to open on the sign-in card.
        card()->finishLoading();
    }
    AuthGate *gate() const { return static_cast<AuthGate *>(f.view.get()); }
    // Gives null once the gate has moved to another screen. The tests therefore use the card while
    // its steps last and ask for challenge() after the status has changed.
    AuthSignIn *card() const { return dynamic_cast<AuthSignIn *>(gate()->screen()); }
    CodeChallenge *challenge() const { return dynamic_cast<CodeChallenge *>(gate()->screen()); }
    bool reaches(AuthStatus status) {
        // The status alone may already be set while a request is still running, so the wait also
        // asks for busy to be false.
        return waitUntil([&] { return f.auth().status == status && !f.auth().busy; }, std::chrono::seconds(10));
    }

    // Must stay above demo: demo is built from f.backend and is destroyed before it.
    UiFixture f;
    local_backend::DemoBackend demo;
};

TEST(SignInRoadsTest, SignInRegistrationWithTheCodeAndReset) {
    {
        Road road;
        AuthSignIn *card = road.card();
        card->emailCtrl().setText("demo@hadrel.local");
        card->next();
        card->passwordCtrl().setText("correct horse");
        card->next();
        EXPECT_TRUE(road.reaches(AuthStatus::signedIn));
    }
    {
        Road road;
        AuthSignIn *card = road.card();
        card->emailCtrl().setText("Ada@Example.com");
        card->startRegisterFromEmail();
        card->nameCtrl().setText("Ada");
        card->tagCtrl().setText("@Ada_L");
        card->next();
        card->passwordCtrl().setText("password-1");
        card->next();
        card->confirmCtrl().setText("password-1");
        card->setTermsAccepted(true);
        card->next();
        ASSERT_TRUE(road.reaches(AuthStatus::awaitingEmail));
        ASSERT_TRUE(road.challenge());
        ASSERT_TRUE(road.f.auth().devCode.has_value());
        // Filling in the code is enough to send it; no next() follows, and the road still has to
        // reach signedIn.
        road.challenge()->code().setText(*road.f.auth().devCode);
        EXPECT_TRUE(road.reaches(AuthStatus::signedIn));
        // The tag was typed as "@Ada_L": the at sign is dropped and the letters are lowered before
        // it becomes the username.
        EXPECT_EQ(road.f.auth().user->username, "ada_l");
    }
    {
        Road road;
        AuthSignIn *card = road.card();
        card->emailCtrl().setText("demo@hadrel.local");
        card->next();
        card->startPasswordReset();
        // Unlike registration, the reset stays inside the same card, so the road is followed by
        // the card's step and not by a new screen.
        ASSERT_TRUE(waitUntil([&] { return card->step() == Step::resetCode; }));
        card->codeCtrl().setText(*road.f.auth().devCode);
        ASSERT_TRUE(waitUntil([&] { return card->step() == Step::resetPassword; }));
        // This first password is replaced two lines below, before any confirmation is typed; the
        // confirmation has to match the second one.
        card->passwordCtrl().setText("short");
        card->next();
        card->passwordCtrl().setText("a new password");
        card->next();
        card->confirmCtrl().setText("a new password");
        card->next();
        EXPECT_TRUE(road.reaches(AuthStatus::signedIn));
    }
}

TEST(SignInRoadsTest, QrAuthenticatorAndBan) {
    {
        Road road;
        road.card()->showQr();
        // Without a token there is nothing to poll for, so the loop starts after it has arrived.
        ASSERT_TRUE(waitUntil([&] { return road.f.auth().qrToken.has_value(); }));
        // The demo phone scans, then approves a few polls later.
        for (int i = 0; i < 20 && road.f.auth().status != AuthStatus::signedIn; ++i) {
            // Time is faked, so a poll runs when the test fires the next pending timer. At most 20
            // are fired, which ends the loop even if approval never comes.
            road.f.time.fireNext();
            pump(std::chrono::milliseconds(30));
            // The reply has to queue the next poll before the loop fires again, or there would be
            // no timer to fire. The result is not checked here; the expectation after the loop
            // decides.
            waitUntil([&] { return !road.f.time.pending.empty() || road.f.auth().status == AuthStatus::signedIn; });
        }
        EXPECT_TRUE(road.reaches(AuthStatus::signedIn));
    }
    {
        local_backend::DemoAccount account{"demo@hadrel.local", "correct horse"};
        // Set before the Road is built, because the constructor moves the account into the
        // backend.
        account.totp = true;
        Road road(account);
        road.card()->emailCtrl().setText("demo@hadrel.local");
        road.card()->next();
        road.card()->passwordCtrl().setText("correct horse");
        road.card()->next();
        ASSERT_TRUE(road.reaches(AuthStatus::awaitingTotp));
        ASSERT_TRUE(road.challenge());
        // Both the mailed code and the authenticator use a CodeChallenge, so the type does not
        // tell them apart and the object name is compared.
        EXPECT_EQ(road.challenge()->objectName(), "TotpChallenge");
    }
    {
        Road road;
        road.card()->emailCtrl().setText("banned@hadrel.local");
        road.card()->next();
        // The ban shows for any such sign-in, not just one with a known password: this text
        // belongs to no account set up here.
        road.card()->passwordCtrl().setText("anything");
        road.card()->next();
        ASSERT_TRUE(road.reaches(AuthStatus::permanentlyBanned));
        EXPECT_EQ(road.gate()->screen()->objectName(), "PermanentlyBannedScreen");
    }
}

}  // namespace

}  // namespace sign_in_roads_test
