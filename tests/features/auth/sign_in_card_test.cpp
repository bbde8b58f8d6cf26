// The sign-in card on the real account controller and the fake backend: the step machine's
// transitions, the registration and reset answers, the automatic code step, busy, captions and
// the avatar pick.

#include "sign_in_fixture.h"

#include "features/auth/auth_fields.h"
#include "features/auth/sign_in_shared_widgets.h"
#include "features/auth/sign_in_steps_internal.h"
#include "features/legal/legal.h"
#include "support/ui_test.h"
#include <QLineEdit>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QImage>
#include <QLabel>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace sign_in_card_test {

namespace {

using namespace signin_testing;
using namespace auth_testing;
using signin::Step;
using testing_support::pump;
using testing_support::waitUntil;

// Sets the fake backend's answer to a reset request and must run before the card asks for one.
// With the default token the card's test label shows 424242, so a test that types the code has to
// use the same digits.
void answerReset(UiFixture &f, const std::string &pending = "reset|424242") {
    tolvar::RequestPasswordResetResponse requested;
    requested.set_pending_token(pending);
    f.backend.reply(authPath("RequestPasswordReset"), requested);
}

// Goes to the registration's confirmation step with `password` twice.
void toConfirm(UiFixture &f, AuthSignIn &card, const QString &password = "password-1") {
    // The address has to be valid before registration will start, and the name has to be filled
    // before the profile lets go. The tag is optional, but a filled one must pass its own check,
    // as `ada_l` does.
    card.emailCtrl().setText("ada@example.com");
    card.startRegisterFromEmail();
    card.nameCtrl().setText("Ada");
    card.tagCtrl().setText("ada_l");
    card.next();
    card.passwordCtrl().setText(password);
    card.next();
    // A failed ASSERT returns from this helper alone and the calling test runs on, so look here
    // first when a caller fails on a later step.
    ASSERT_EQ(card.step(), Step::confirmPassword);
    card.confirmCtrl().setText(password);
    (void)f;
}

// Walks one card forwards and back through both roads. The checks build on each other: the text
// and marks left by one block are the starting state of the next, so the blocks can't be reordered
// freely.
TEST(SignInCardTest, EveryTransitionOfTheSignInAndRegistrationRoads) {
    UiFixture f;
    AuthSignIn &card = f.card();
    ASSERT_EQ(card.step(), Step::email);

    // E-mail: an invalid address does nothing; the main action always leads to sign-in.
    card.emailCtrl().setText("ada@");
    card.next();
    EXPECT_EQ(card.step(), Step::email);
    card.startRegisterFromEmail();
    EXPECT_EQ(card.step(), Step::email) << "registration needs a valid address";
    // Outer spaces, capitals and a full-width ＠ are all accepted, and the field itself is
    // rewritten to the plain lower-case form checked below.
    card.emailCtrl().setText("  Ada.Lovelace＠Example.COM ");
    card.next();
    EXPECT_EQ(card.step(), Step::password);
    EXPECT_EQ(card.isLogin(), true);
    EXPECT_EQ(card.emailCtrl().text(), "ada.lovelace@example.com");
    card.back();
    EXPECT_EQ(card.step(), Step::email);
    // The answer is an optional: true on the sign-in road, false in registration, and empty on the
    // e-mail step while no road is chosen.
    EXPECT_FALSE(card.isLogin().has_value());

    // QR and back.
    card.showQr();
    EXPECT_EQ(card.step(), Step::qr);
    card.continueWithEmail();
    EXPECT_EQ(card.step(), Step::email);

    // Registration: profile (tried when incomplete), password, confirmation.
    card.startRegisterFromEmail();
    EXPECT_EQ(card.step(), Step::profile);
    EXPECT_EQ(card.isLogin(), false);
    // The name is still empty here, so the step stays and only the tried mark is set. Going back
    // clears that mark.
    card.next();
    EXPECT_EQ(card.step(), Step::profile);
    EXPECT_TRUE(card.profileTried());
    card.back();
    EXPECT_EQ(card.step(), Step::email);
    EXPECT_FALSE(card.profileTried());
    EXPECT_FALSE(card.isLogin().has_value());
    card.startRegisterFromEmail();
    card.nameCtrl().setText("Ada");
    card.tagCtrl().setText("ad");
    card.next();
    EXPECT_EQ(card.step(), Step::profile) << "a two-character tag is invalid";
    // An empty tag passes where the two-character `ad` did not: the tag may be left out, but not
    // be too short.
    card.tagCtrl().clear();
    card.next();
    EXPECT_EQ(card.step(), Step::password);
    EXPECT_FALSE(card.profileTried());
    // The lengths just outside the accepted range of 8 to 72: 7 and 73 are refused and mark the
    // step, while 8 goes through below.
    for (const QString &bad : {QString(7, 'x'), QString(73, 'x')}) {
        card.passwordCtrl().setText(bad);
        card.next();
        EXPECT_EQ(card.step(), Step::password);
        EXPECT_TRUE(card.passwordTried());
    }
    card.passwordCtrl().setText(QString(8, 'x'));
    card.next();
    EXPECT_EQ(card.step(), Step::confirmPassword);
    EXPECT_FALSE(card.passwordTried());

    card.confirmCtrl().setText("different");
    card.next();
    EXPECT_TRUE(card.confirmTried());
    EXPECT_EQ(f.auth().error, "Пароли не совпадают");
    // Correcting the repetition does not advance by itself, unlike the sixth digit of a reset
    // code. The next press is then held back by the terms, the one condition still unmet.
    card.confirmCtrl().setText(QString(8, 'x'));
    EXPECT_EQ(card.step(), Step::confirmPassword);
    card.next();
    EXPECT_EQ(card.step(), Step::confirmPassword) << "the terms are not accepted";
    // A wrongly sent call would reach the backend a little later, so the loop runs for 50 ms
    // before the call list is checked for being empty.
    pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(f.backend.calls(authPath("Register")).empty());

    card.back();
    EXPECT_EQ(card.step(), Step::password);
    EXPECT_FALSE(card.confirmTried());
    card.back();
    EXPECT_EQ(card.step(), Step::profile) << "back from the registration's password";
    EXPECT_EQ(card.nameCtrl().text(), "Ada") << "fields keep their text across steps";
}

TEST(SignInCardTest, SignInSendsAnyNonEmptyPasswordAndAnEmptyOneMarksTheStep) {
    UiFixture f;
    AuthSignIn &card = f.card();
    // The failure is set before the first press, so that the call made later in the test finds its
    // answer.
    f.backend.fail(authPath("Login"), grpc::StatusCode::UNAUTHENTICATED, "no");
    card.emailCtrl().setText("Ada@Example.com");
    card.next();
    // The first press left the e-mail step. This second one meets an empty password, which marks
    // the step and keeps it in place.
    card.next();
    EXPECT_TRUE(card.passwordTried());
    // One character is enough to sign in; the minimum of 8 belongs to new passwords, so the
    // backend decides whether this one is right.
    card.passwordCtrl().setText("x");
    card.next();
    // Waiting for the call alone would be too early: the error text is read below, and it is there
    // once the answer has been handled and busy has dropped.
    ASSERT_TRUE(waitUntil([&] { return !f.backend.calls(authPath("Login")).empty() && !f.auth().busy; }));
    const auto login = f.backend.calls(authPath("Login")).at(0).requestAs<tolvar::LoginRequest>();
    EXPECT_EQ(login.email(), "ada@example.com");
    EXPECT_EQ(login.password(), "x");
    EXPECT_EQ(card.step(), Step::password);
    EXPECT_TRUE(f.auth().error.has_value()) << "the failure's text stays on the step";
}

// Both halves send the same registration and get the same status code; only the message differs,
// `email exists` or `tag taken`. So the message text decides whether the card lands on sign-in or
// on the profile.
TEST(SignInCardTest, ATakenEmailLandsOnSignInWithThePasswordKeptAndARejectedTagOnTheProfile) {
    UiFixture f;
    AuthSignIn &card = f.card();
    toConfirm(f, card);
    // Without this the press on the repetition step sends nothing, and the wait below would run
    // out.
    card.setTermsAccepted(true);
    f.backend.fail(authPath("Register"), grpc::StatusCode::ALREADY_EXISTS, "email exists");
    card.next();
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::password; }));
    EXPECT_EQ(card.isLogin(), true);
    EXPECT_EQ(card.passwordCtrl().text(), "password-1");
    EXPECT_TRUE(f.toasted("У вас уже есть аккаунт — введите пароль"));
    // The taken address is told by a toast and not by the error line, so the sign-in step opens
    // without an error.
    EXPECT_FALSE(f.auth().error.has_value());
    const auto sent = f.backend.calls(authPath("Register")).at(0).requestAs<tolvar::RegisterRequest>();
    EXPECT_EQ(sent.email(), "ada@example.com");

    // A second fixture gives the tag case its own backend, account state and card, so nothing from
    // the first half carries over.
    UiFixture g;
    AuthSignIn &other = g.card();
    toConfirm(g, other);
    other.setTermsAccepted(true);
    g.backend.fail(authPath("Register"), grpc::StatusCode::ALREADY_EXISTS, "tag taken");
    other.next();
    ASSERT_TRUE(waitUntil([&] { return other.step() == Step::profile; }));
    EXPECT_TRUE(other.profileTried());
    // Focus is waited for and not read at once, since it may arrive after the step has changed.
    EXPECT_TRUE(waitUntil([&] { return other.tagFocus().hasFocus(); }));
    EXPECT_EQ(g.auth().error, "Этот тег уже занят");
}

// Follows one reset from the sign-in password to the code, the new password and its repetition,
// then through a refused confirmation back to the code and out. It covers the step that advances
// by itself and what is emptied on the way.
TEST(SignInCardTest, TheResetRoadAdvancesOnTheSixthDigitOnceAndGoesBackToTheCodeWhenExpired) {
    UiFixture f;
    AuthSignIn &card = f.card();
    answerReset(f);
    card.emailCtrl().setText("ada@example.com");
    card.next();
    // The old password is typed so that the check after the code step proves it was emptied and
    // was not merely blank all along.
    card.passwordCtrl().setText("old");
    card.startPasswordReset();
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::resetCode; }));
    EXPECT_TRUE(waitUntil([&] { return card.codeFocus().hasFocus(); }));
    auto *dev = f.find<QLabel>("auth-dev-code");
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->text(), "Тестовый код: 424242");

    // Typing the digits into the boxes: the sixth advances, with both passwords emptied.
    auto *boxes = f.find<signin::AuthCodeBoxes>("auth-code-boxes");
    ASSERT_TRUE(boxes);
    // Five of the six digits: the step has to hold here, which shows that the length triggers the
    // advance and not the typing itself.
    QTest::keyClicks(boxes->editor(), "42424");
    pump();
    EXPECT_EQ(card.step(), Step::resetCode);
    QTest::keyClicks(boxes->editor(), "2");
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::resetPassword; }));
    EXPECT_TRUE(card.passwordCtrl().text().isEmpty());
    EXPECT_TRUE(card.confirmCtrl().text().isEmpty());
    // Extra time in the event loop, so that a second, delayed advance would show up as a wrong
    // step.
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(card.step(), Step::resetPassword) << "advances once";

    // Back, then a retyped last digit advances again.
    card.back();
    EXPECT_EQ(card.step(), Step::resetCode);
    // Drops to five digits and then returns to six, as a user who deletes and retypes the last one
    // would. Reaching the full length again has to advance again, even though the code is the same
    // as before.
    card.codeCtrl().setText("42424");
    card.codeCtrl().setText("424242");
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::resetPassword; }));

    // A new password obeys the registration's limits: five characters are refused here, although
    // sign-in takes a single one.
    card.passwordCtrl().setText("short");
    card.next();
    EXPECT_TRUE(card.passwordTried());
    card.passwordCtrl().setText("new-password");
    card.next();
    EXPECT_EQ(card.step(), Step::resetConfirm);
    card.confirmCtrl().setText("other-password");
    card.next();
    EXPECT_EQ(f.auth().error, "Пароли не совпадают");
    card.back();
    EXPECT_EQ(card.step(), Step::resetPassword);
    // The field still holds `new-password` after going back, so this press passes straight to the
    // repetition, where the matching text is then entered.
    card.next();
    card.confirmCtrl().setText("new-password");
    // An UNAUTHENTICATED answer to the confirmation is taken as a bad or expired code: the card
    // returns to the code step with an empty field and an error, not to the sign-in password.
    f.backend.fail(authPath("ConfirmPasswordReset"), grpc::StatusCode::UNAUTHENTICATED, "");
    card.next();
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::resetCode; }));
    EXPECT_TRUE(card.codeCtrl().text().isEmpty());
    EXPECT_EQ(f.auth().error, "Неверный код");

    // Resend empties the code; back cancels the reset.
    card.codeCtrl().setText("12");
    card.resendPasswordReset();
    ASSERT_TRUE(waitUntil([&] { return card.codeCtrl().text().isEmpty(); }));
    // Leaving the code step ends the reset: the card is back on the sign-in password and the
    // pending token is dropped.
    card.back();
    EXPECT_EQ(card.step(), Step::password);
    EXPECT_EQ(card.isLogin(), true);
    EXPECT_FALSE(f.auth().resetToken.has_value());
}

// Collects Qt's painter warnings while it lives.
class PainterWarnings {
public:
    // Qt has one message handler for the whole process. The former one is kept and put back by the
    // destructor, so nested or overlapping users must be released in reverse order.
    PainterWarnings() { _previous = qInstallMessageHandler(&PainterWarnings::record); }
    ~PainterWarnings() { qInstallMessageHandler(_previous); }
    // The handler is a plain function with no object to write to, hence a static list. It outlives
    // the instance, so a test has to clear it before it starts collecting.
    static QStringList &seen() {
        static QStringList list;
        return list;
    }

private:
    // Keeps warnings whose text starts with `QPainter`. Nothing is passed on to the former
    // handler, so other Qt messages are not printed while an instance lives.
    static void record(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && text.startsWith(QLatin1String("QPainter"))) seen() << text;
    }
    QtMessageHandler _previous;
};

TEST(SignInCardTest, TheResetRoadPaintsEveryStepSwitchWithoutPainterClashes) {
    UiFixture f;
    AuthSignIn &card = f.card();
    answerReset(f);
    card.emailCtrl().setText("ada@example.com");
    card.next();
    // Lets the slide from the e-mail step to the password finish, so that the warnings gathered
    // below belong to the reset's own switches.
    pump(std::chrono::milliseconds(500));
    PainterWarnings::seen().clear();
    const PainterWarnings warnings;
    // Each switch slides in over frames that are painted on the screen, not only laid out.
    card.startPasswordReset();
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::resetCode; }));
    // Twelve rounds of 40 ms cover about 480 ms of the slide. `repaint` paints at once, while
    // `update` could merge several requests into one frame.
    for (int i = 0; i < 12; ++i) {
        card.repaint();
        pump(std::chrono::milliseconds(40));
    }
    card.codeCtrl().setText("424242");
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::resetPassword; }));
    for (int i = 0; i < 12; ++i) {
        card.repaint();
        pump(std::chrono::milliseconds(40));
    }
    EXPECT_TRUE(PainterWarnings::seen().isEmpty()) << PainterWarnings::seen().join('\n').toStdString();
}

TEST(SignInMotionTest, TheOutgoingStepSlidesAwayWhileTheNewOneSlidesIn) {
    UiFixture f;
    AuthSignIn &card = f.card();
    card.emailCtrl().setText("ada@example.com");
    signin::StepForm *form = signin::stepFormOf(card.frame());
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->switching()) << "nothing moves at rest";
    card.next();
    ASSERT_TRUE(form->switching());
    signin::StepView *old = form->leaving();
    ASSERT_TRUE(old);
    QVariantAnimation &anim = form->switchAnimation();
    // The animation is paused and moved by hand, so the positions checked below don't depend on
    // how fast the machine is.
    anim.pause();
    const double slide = 0.08 * form->width();
    // At the start the new step is fully shifted and transparent, while the old one is opaque and
    // in place.
    anim.setCurrentTime(0);
    EXPECT_NEAR(form->shiftOf(form->current()), slide, 0.5);
    EXPECT_NEAR(form->shiftOf(old), 0, 0.5);
    anim.setCurrentTime(anim.duration() / 2);
    // One formula holds for both steps. With a form 400 wide the full slide is 32, so a step at
    // opacity 0.25 sits 24 to the right and one at 0.75 sits 8.
    for (signin::StepView *view : {form->current(), old}) {
        const double v = form->opacityOf(view);
        EXPECT_GT(v, 0.05);
        EXPECT_LT(v, 0.95);
        EXPECT_NEAR(form->shiftOf(view), (1 - v) * slide, 0.5) << "each step sits (1 − v) · 8 % to the right";
    }
    EXPECT_GT(form->shiftOf(old), 1) << "the old step slides too";
    // Runs on from the middle to the end; the form stops switching then, and the remaining step
    // rests at zero shift.
    anim.resume();
    EXPECT_TRUE(waitUntil([&] { return !form->switching(); }));
    EXPECT_NEAR(form->shiftOf(form->current()), 0, 0.01);
}

TEST(SignInMotionTest, TheBusyButtonCrossFadesLabelAndSpinnerAndTheActionRowDimsSlower) {
    UiFixture f;
    AuthSignIn &card = f.card();
    card.emailCtrl().setText("ada@example.com");
    card.next();
    // Waits out the step switch and the button's first fades, so that the measurements start from
    // rest.
    pump(std::chrono::milliseconds(600));
    auto *button = f.find<signin::AnimatedButton>("auth-main");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->animating()) << "nothing runs at rest";
    EXPECT_NEAR(button->opacity(), 0.4, 0.01) << "an empty sign-in password dims the row's button";

    // Complete: the row brightens over 250 ms, slower than the button's own 200 ms fade.
    QElapsedTimer clock;
    clock.start();
    card.passwordCtrl().setText("x");
    EXPECT_NEAR(button->opacity(), 0.4, 0.05) << "the change is animated, not a jump";
    ASSERT_TRUE(waitUntil([&] { return !button->animating(); }));
    // Tells the row's 250 ms from the button's 200 ms: the limit leaves 10 ms for timer rounding
    // and still fails at the shorter time.
    EXPECT_GE(clock.elapsed(), 240);
    EXPECT_NEAR(button->opacity(), 1, 0.01);

    // Busy: the label fades out as the spinner fades in, both over 200 ms; idle again, back.
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        clock.restart();
        // Writing the field changes nothing on screen by itself; `notify` makes the views read it.
        f.auth().busy = busy;
        f.app->notify();
        // Read right after the change, so both values are still near their old ends: label 1 and
        // spinner 0 when busy begins, the reverse when it ends.
        EXPECT_NEAR(button->labelOpacity(), busy ? 1 : 0, 0.1);
        EXPECT_NEAR(button->spinnerOpacity(), busy ? 0 : 1, 0.1);
        // An exact comparison is fine here, because the fade ends on exactly 0 or 1.
        ASSERT_TRUE(waitUntil([&] { return button->labelOpacity() == (busy ? 0 : 1); }));
        // A fade that starts while the spinner keeps Qt's animation clock running is counted
        // from that clock's last tick, so it may end short of its 200 ms by the time since that
        // tick (16 ms, more on a loaded machine); a jump would end at once.
        EXPECT_GE(clock.elapsed(), 150);
        EXPECT_EQ(button->spinnerOpacity(), busy ? 1 : 0);
        EXPECT_EQ(button->animating(), busy) << "the spinner turns only while it is drawn";
    }
}

TEST(SignInMotionTest, UnderReducedMotionEveryChangeLandsAtOnce) {
    // The window's state found from the views, as in a window.
    QWidget window;
    auto *state = new AppState(&window);
    // Set before the card is built, so that no view starts out with motion on.
    state->settings.reduceMotion = true;
    state->auth().status = AuthStatus::signedOut;
    auto *card = new AuthSignIn(*state, &window);
    window.resize(1280, 800);
    card->resize(window.size());
    window.show();
    card->finishLoading();
    card->emailCtrl().setText("ada@example.com");
    card->next();
    signin::StepForm *form = signin::stepFormOf(card->frame());
    ASSERT_TRUE(form);
    // There is no wait after the press: the switch has to be over by the time `next` returns. The
    // opacity checks below read their end values at once for the same reason.
    EXPECT_FALSE(form->switching());
    EXPECT_EQ(form->key(), "password");

    auto *button =
        static_cast<signin::AnimatedButton *>(form->current()->findChild<QWidget *>(QStringLiteral("auth-main")));
    ASSERT_TRUE(button);
    EXPECT_NEAR(button->opacity(), 0.4, 0.01);
    card->passwordCtrl().setText("x");
    EXPECT_NEAR(button->opacity(), 1, 0.01);
    state->auth().busy = true;
    state->notify();
    EXPECT_EQ(button->labelOpacity(), 0);
    EXPECT_EQ(button->spinnerOpacity(), 1);
    // The password is filled in, so the dimming to 0.6 comes from busy alone; an incomplete step
    // would show 0.4.
    EXPECT_NEAR(button->opacity(), 0.6, 0.01);
    state->auth().busy = false;
    state->notify();
    EXPECT_FALSE(button->animating());
}

TEST(SignInMotionTest, TheCaptchaNoticeSpacesItsLinesAtOneAndAThird) {
    signin::RecaptchaNotice notice;
    QLabel plain;
    plain.setTextFormat(Qt::RichText);
    plain.setWordWrap(true);
    plain.setFont(notice.font());
    // The second label has the same text and font but no line-height rule, so at equal width the
    // two heights differ by the spacing and the notice's own extra 10.
    plain.setText(notice.text().remove(QRegularExpression(QStringLiteral("line-height:[0-9.]+%"))));
    // Guards the measurement: if the pattern no longer matched, both labels would be alike and the
    // ratio would say nothing.
    ASSERT_NE(plain.text(), notice.text());
    const int width = 360;
    // The fixed 10 is taken off first. If the plain label were 40 high and the notice 64, the
    // ratio would be 54 / 40 = 1.35.
    const double ratio = double(notice.heightForWidth(width) - 10) / plain.heightForWidth(width);
    EXPECT_NEAR(ratio, 1.35, 0.08);
}

// The notice names the captcha provider and its policies: it stands only where a captcha guards
// the account calls.
TEST(SignInCardTest, TheCaptchaNoticeStandsOnlyWhileACaptchaGuardsTheCalls) {
    for (const bool captcha : {false, true}) {
        // An empty function means that there is no captcha source; the other case hands out a
        // token. The rest of the fixture is the same for both.
        UiFixture f(captcha ? std::function<std::optional<QString>()>([] { return QStringLiteral("token"); })
                            : std::function<std::optional<QString>()>());
        f.card();
        ASSERT_TRUE(f.stepView());
        const QList<QLabel *> labels = f.stepView()->findChildren<QLabel *>();
        // Counted and not just looked for, so a notice that appears twice fails as well as a
        // missing one.
        const auto notices = std::count_if(labels.begin(), labels.end(), [](QLabel *label) {
            return dynamic_cast<signin::RecaptchaNotice *>(label) != nullptr;
        });
        EXPECT_EQ(notices, captcha ? 1 : 0) << (captcha ? "with a captcha" : "without one");
    }
}

TEST(SignInCardTest, AnErrorLineGrowsTheFormAroundItsCentreInsteadOfSqueezingTheStep) {
    UiFixture f;
    AuthSignIn &card = f.card();
    card.emailCtrl().setText("ada@example.com");
    card.next();
    signin::StepForm *form = signin::stepFormOf(card.frame());
    ASSERT_TRUE(form);
    ASSERT_TRUE(waitUntil([&] { return card.step() == Step::password && !form->switching(); }));
    pump();
    // Measured in the card's coordinates, since the form's own would not show that it moved.
    const auto centre = [&] { return form->mapTo(&card, QPoint(0, form->height() / 2)).y(); };
    const int before = centre(), height = form->height();
    // The error is set and then removed, so the same checks cover growing and shrinking back.
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed);
        if (failed) f.auth().error = QStringLiteral("Неверная почта или пароль");
        else f.auth().error.reset();
        f.app->notify();
        pump();
        EXPECT_EQ(form->height(), form->heightForWidth(form->width())) << "the form follows its step's height";
        EXPECT_EQ(form->current()->height(), form->height()) << "the step is not squeezed";
        // Covers both rounds: higher than at first with the error, and no higher once it is gone.
        EXPECT_EQ(failed, form->height() > height);
        // One pixel of slack for whole-number halving: a form that grows by 21 can't gain the same
        // on both sides.
        EXPECT_NEAR(centre(), before, 1) << "the centred form grows both ways";
    }
}

TEST(SignInCardTest, WhileBusyEnterAndTheButtonDoNothing) {
    UiFixture f;
    AuthSignIn &card = f.card();
    card.emailCtrl().setText("ada@example.com");
    // The address is valid, so busy is the only thing that can stop Enter, the click and the
    // registration below.
    f.auth().busy = true;
    f.app->notify();
    auto *field = f.find<signin::GlassField>("auth-email");
    ASSERT_TRUE(field);
    QTest::keyClick(field->input()->editor(), Qt::Key_Return);
    auto *button = f.find<signin::AnimatedButton>("auth-main");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->busy());
    // Reads the value the fade is heading for, so the check needn't wait for the animation.
    EXPECT_DOUBLE_EQ(button->targetOpacity(), 0.6);
    QTest::mouseClick(button, Qt::LeftButton);
    card.startRegisterFromEmail();
    EXPECT_EQ(card.step(), Step::email);
    f.auth().busy = false;
    f.app->notify();
    // The same key on the same field now works, which shows that the earlier one was blocked by
    // busy and did not miss its target.
    QTest::keyClick(field->input()->editor(), Qt::Key_Return);
    EXPECT_EQ(card.step(), Step::password);
}

TEST(SignInCardTest, PasswordCaptionsTurnRedAsTheyShould) {
    UiFixture f;
    AuthSignIn &card = f.card();
    card.emailCtrl().setText("ada@example.com");
    card.startRegisterFromEmail();
    card.nameCtrl().setText("Ada");
    card.next();
    ASSERT_EQ(card.step(), Step::password);
    // Looked up anew at each use, so it finds the label of the step shown at that moment.
    const auto caption = [&] { return f.find<QLabel>("auth-caption"); };
    const auto red = [&] { return caption()->palette().color(QPalette::WindowText) == QColor(0xFF, 0x6B, 0x6B); };
    // The untried empty case must stay before the tried one, because nothing in the loop takes the
    // tried mark back. An empty field is red only after a try; a wrong length is red at once.
    struct Case {
        QString text;
        bool tried;
        bool red;
        QString caption;
    } const cases[] = {
        {"abc", false, true, "Пароль: минимум 8 символов"},
        {"", false, false, "Пароль: минимум 8 символов"},
        {"", true, true, "Пароль: минимум 8 символов"},
        {QString(73, 'a'), false, true, "Пароль: не длиннее 72 символов"},
        {QString(72, 'a'), false, false, "Пароль: минимум 8 символов"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        card.passwordCtrl().setText(c.text);
        if (c.tried) card.next();
        EXPECT_EQ(red(), c.red);
        EXPECT_EQ(caption()->text(), c.caption);
    }
    // The forgot link is only on the sign-in password, the terms row only on the repetition.
    EXPECT_FALSE(f.find<QWidget>("auth-forgot-password"));
    // The last case left 72 characters, the longest accepted password, so this press reaches the
    // repetition.
    card.next();
    ASSERT_EQ(card.step(), Step::confirmPassword);
    EXPECT_TRUE(f.find<QWidget>("TermsAcceptRow"));
    // Three steps back, from repetition to password, profile and e-mail; the next press then opens
    // the sign-in password, where the two widgets swap roles.
    card.back();
    card.back();
    card.back();
    card.next();
    ASSERT_EQ(card.step(), Step::password);
    ASSERT_EQ(card.isLogin(), true);
    EXPECT_TRUE(f.find<QWidget>("auth-forgot-password"));
    EXPECT_FALSE(f.find<QWidget>("TermsAcceptRow"));
}

TEST(SignInCardTest, TheCodeBoxesKeepDigitsOnlyAndNoBoxIsActiveWhenFull) {
    UiFixture f;
    signin::TextCtrl code;
    signin::FocusNode focus;
    signin::AuthCodeBoxes boxes(6, &code, &focus);
    boxes.resize(400, 60);
    boxes.show();
    QApplication::setActiveWindow(&boxes);
    (void)QTest::qWaitForWindowActive(&boxes);
    boxes.editor()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return focus.hasFocus(); }));
    EXPECT_EQ(boxes.activeBox(), 0);
    // Letters, the dash and the space are dropped, which leaves 123. Boxes count from zero, so the
    // active one is then number 3, the fourth.
    QApplication::clipboard()->setText("1a2b-3 c");
    QTest::keySequence(boxes.editor(), QKeySequence::Paste);
    EXPECT_EQ(code.text(), "123");
    EXPECT_EQ(boxes.activeBox(), 3);
    boxes.editor()->clear();
    // Eight digits are cut to the first six. With no free box left the active one is empty, not 6.
    QApplication::clipboard()->setText("12345678");
    QTest::keySequence(boxes.editor(), QKeySequence::Paste);
    EXPECT_EQ(code.text(), "123456");
    EXPECT_FALSE(boxes.activeBox().has_value());
    QTest::keyClicks(boxes.editor(), "9");
    EXPECT_EQ(code.text(), "123456") << "a seventh digit is impossible";
}

// Plays a file dialog that returns the content itself and no path. The picture is twice as wide as
// high, so a square crop visibly changes its size.
QCoro::Task<std::optional<signin::PickedFile>> pickBytes(QWidget *) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return signin::PickedFile{bytes, QString()};
}
// The opposite case: no content, only a path that can't be opened, so the card has to read the
// file and fail.
QCoro::Task<std::optional<signin::PickedFile>> pickMissing(QWidget *) {
    co_return signin::PickedFile{QByteArray(), QStringLiteral("/nonexistent/picture.png")};
}
QCoro::Task<std::optional<QByteArray>> cancelCrop(QWidget *, QByteArray) { co_return std::nullopt; }
// The crop dialog's answer when the user keeps the centred square it starts with.
QCoro::Task<std::optional<QByteArray>> centreCrop(QWidget *, QByteArray bytes) {
    const QImage image = QImage::fromData(bytes);
    const int side = std::min(image.width(), image.height());
    // For the 40 by 20 picture the side is 20 and the offset is 10 across and 0 down, which cuts
    // out the middle half.
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    co_return out;
}

TEST(SignInCardTest, ACancelledCropKeepsTheAvatarAndAnUnreadableFileToasts) {
    UiFixture f;
    AuthSignIn &card = f.card();
    // A copy, because the hooks are shared by the whole program and are changed in place below;
    // the last line puts them back for the tests that follow.
    const signin::AvatarHooks saved = signin::AvatarHooks::current();
    signin::AvatarHooks::current().pickImage = &pickBytes;
    signin::AvatarHooks::current().crop = &centreCrop;
    card.pickAvatar();
    ASSERT_TRUE(waitUntil([&] { return card.avatarBytes().has_value(); }));
    const QImage cropped = QImage::fromData(*card.avatarBytes());
    EXPECT_EQ(cropped.size(), QSize(20, 20)) << "the centred square";
    const QByteArray first = *card.avatarBytes();

    signin::AvatarHooks::current().crop = &cancelCrop;
    card.pickAvatar();
    // A cancelled crop gives no sign to wait for, so the loop simply runs for a while before the
    // bytes are compared.
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(card.avatarBytes(), first);

    signin::AvatarHooks::current().pickImage = &pickMissing;
    card.pickAvatar();
    ASSERT_TRUE(waitUntil([&] { return f.toasted("Не удалось открыть файл"); }));
    EXPECT_EQ(card.avatarBytes(), first);
    signin::AvatarHooks::current() = saved;
}

}  // namespace

// Compares one pixel of the painted field in three states, so it notices a border that is not
// redrawn when the text is set from code.
TEST(SignInCardTest, TheEmailFieldRepaintsItsBorderAsTheAddressTurnsValidAndBack) {
    UiFixture f;
    AuthSignIn &card = f.card();
    auto *field = f.find<signin::GlassField>("auth-email");
    ASSERT_TRUE(field);
    // The field alone, without its children: the box's top edge in the middle.
    const auto topEdge = [&] {
        QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty flags leave out the children and the window background that `render` draws by
        // default, so the pixel comes from the field's own painting.
        field->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixel(field->width() / 2, 0);
    };
    const QRgb invalid = topEdge();
    card.emailCtrl().setText("ada@example.com");
    const QRgb valid = topEdge();
    EXPECT_NE(valid, invalid);
    card.emailCtrl().setText("ada@");
    // Exact equality with the first sample: the border returns to its former colour and does not
    // stop at a shade in between.
    EXPECT_EQ(topEdge(), invalid);
}

}  // namespace sign_in_card_test
