// The gate's choice and framing, the e-mail and authenticator challenges, the ban screen, the QR
// step and the card's frames, on the real account controller and the fake backend.

#include "sign_in_fixture.h"

#include "app/title_bar.h"
#include "features/auth/auth.h"
#include "features/auth/auth_fields.h"
#include "features/auth/qr_code.h"
#include "features/auth/sign_in_shared_widgets.h"
#include "features/legal/legal.h"
#include "features/news/news.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "support/ui_test.h"
#include <QLineEdit>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace gate_challenge_test {

namespace {

using namespace signin_testing;
using namespace auth_testing;
using signin::Step;
using testing_support::pump;
using testing_support::waitUntil;

// Builds the gate on the fixture's app, shows it and hands it to f.view. The view holds the widget
// from then on, so the returned reference is good only until f.view is reset again.
AuthGate &gate(UiFixture &f, QSize size = {1280, 800}) {
    auto *gate = new AuthGate(*f.app);
    f.view.reset(gate);
    gate->resize(size);
    gate->show();
    // Qt gives keyboard focus to widgets of the active window, so the focus tests below depend on
    // this activation. The wait's result is dropped: a window that fails to activate shows up
    // later, in the test that waits for focus.
    QApplication::setActiveWindow(gate);
    (void)QTest::qWaitForWindowActive(gate);
    return *gate;
}

// Puts the controller into a state by hand, with no server call behind it. The tests read the
// gate's screen straight after this returns, so the switch has to happen inside notify(). Fields a
// new screen reads, such as the user's address or devCode, are set before calling this.
void setStatus(UiFixture &f, AuthStatus status) {
    f.auth().status = status;
    f.app->notify();
}

// Null when the gate shows something other than a code screen, for example the sign-in card, so
// callers assert the result before they use it.
CodeChallenge *challengeOf(AuthGate &g) { return dynamic_cast<CodeChallenge *>(g.screen()); }

TEST(AuthGateTest, TheStatusChoosesTheScreenAndTheWidthTheFrame) {
    UiFixture f;
    AuthGate &g = gate(f);
    struct Case {
        AuthStatus status;
        const char *screen;
    } const cases[] = {
        {AuthStatus::awaitingTotp, "TotpChallenge"},
        {AuthStatus::awaitingEmail, "EmailChallenge"},
        {AuthStatus::permanentlyBanned, "PermanentlyBannedScreen"},
        {AuthStatus::signedOut, "AuthSignIn"},
        {AuthStatus::unknown, "AuthSignIn"},
        {AuthStatus::signedIn, "AuthSignIn"},
    };
    // The list ends with three statuses that share the sign-in card: the gate itself shows nothing
    // new for signedIn or for a status not yet known.
    for (const Case &c : cases) {
        setStatus(f, c.status);
        ASSERT_TRUE(g.screen());
        EXPECT_EQ(g.screen()->objectName(), c.screen);
    }
    // The wide frame includes its limit: 720 has the title bar and no gesture guard, 719.9 is
    // already compact. reframe() takes the width as a number, so the window can stay at 1280 while
    // both sides of the limit are tried.
    g.reframe(720);
    EXPECT_TRUE(g.titleBar());
    EXPECT_FALSE(g.gestureGuard());
    EXPECT_FALSE(g.background()->compact());
    g.reframe(719.9);
    EXPECT_FALSE(g.titleBar());
    EXPECT_TRUE(g.gestureGuard());
    EXPECT_TRUE(g.background()->compact());
}

TEST(AuthGateTest, AReframeKeepsTheTypedCodeAndANewStatusStartsAfresh) {
    UiFixture f;
    AuthGate &g = gate(f);
    f.auth().pendingEmailToken = "pend";
    setStatus(f, AuthStatus::awaitingEmail);
    CodeChallenge *email = challengeOf(g);
    ASSERT_TRUE(email);
    email->code().setText("123");
    g.reframe(500);
    // Comparing pointers shows that the widget was kept and told to be compact. A screen rebuilt
    // with the text copied over would have passed the text check alone.
    EXPECT_EQ(challengeOf(g), email);
    EXPECT_TRUE(email->compact());
    EXPECT_EQ(email->code().text(), "123");

    // Busy and error changes do not replace the screen either.
    f.auth().error = "x";
    f.app->notify();
    EXPECT_EQ(challengeOf(g), email);

    setStatus(f, AuthStatus::awaitingTotp);
    CodeChallenge *totp = challengeOf(g);
    ASSERT_TRUE(totp);
    EXPECT_NE(totp, email);
    EXPECT_EQ(totp->objectName(), "TotpChallenge");
    EXPECT_TRUE(totp->code().text().isEmpty());

    // A sign-out from a challenge shows a fresh card at its first step.
    setStatus(f, AuthStatus::signedOut);
    auto *card = dynamic_cast<AuthSignIn *>(g.screen());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->step(), Step::loading);
    card->finishLoading();
    card->emailCtrl().setText("ada@example.com");
    // The detour through a challenge makes the gate replace the card, and the address typed above
    // must not come back with the new one.
    setStatus(f, AuthStatus::awaitingEmail);
    setStatus(f, AuthStatus::signedOut);
    auto *fresh = dynamic_cast<AuthSignIn *>(g.screen());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->emailCtrl().text().isEmpty());
}

AuthSignIn *cardOf(AuthGate &g) { return dynamic_cast<AuthSignIn *>(g.screen()); }

// The editor of a step's field, found by the field's name.
QLineEdit *editorOf(AuthSignIn &card, const char *field) {
    // The name belongs to the glass frame, while keys go to the QLineEdit inside it, so the search
    // finds the frame first and steps inwards. Gives null when the card has no field of that name.
    auto *glass = card.findChild<signin::GlassField *>(QLatin1String(field));
    return glass ? glass->input()->editor() : nullptr;
}

TEST(SignInFocusTest, TheEmailFieldTakesTheKeysAsSoonAsItsStepShowsAndIsTheFirstTabStop) {
    UiFixture f;
    AuthGate &g = gate(f);
    AuthSignIn *card = cardOf(g);
    ASSERT_TRUE(card);
    card->finishLoading();
    QLineEdit *email = editorOf(*card, "auth-email");
    ASSERT_TRUE(email);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == email; }));
    // Keys are sent to whichever widget holds the focus, not to the field directly, as they would
    // be for a user. Sent straight to the field, they would arrive even if the focus were
    // elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), "ada@example.com");
    EXPECT_EQ(card->emailCtrl().text(), "ada@example.com");

    // Nothing ahead of it in the window's Tab chain takes the focus by Tab.
    QStringList before;
    // The focus chain is a ring, so the walk ends at the e-mail editor or on coming round to the
    // gate. The policy is tested as a bit: StrongFocus contains TabFocus and counts, ClickFocus
    // does not. Class and object name are collected so that a failure says which widget got in the
    // way.
    for (QWidget *w = g.nextInFocusChain(); w && w != email && w != &g; w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            before << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    EXPECT_TRUE(before.isEmpty()) << before.join(", ").toStdString();
}

TEST(SignInFocusTest, ClicksOnTheRevealIconAndTheCardKeepTheKeysInThePasswordField) {
    UiFixture f;
    AuthGate &g = gate(f);
    AuthSignIn *card = cardOf(g);
    card->finishLoading();
    card->emailCtrl().setText("ada@example.com");
    card->next();
    ASSERT_TRUE(waitUntil([&] { return card->passwordFocus().hasFocus(); }));
    auto *field = card->findChild<signin::PasswordField *>(QStringLiteral("auth-password"));
    ASSERT_TRUE(field);
    pump(std::chrono::milliseconds(500));
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    QTest::mouseClick(field->trailing(), Qt::LeftButton);
    // The click must have reached the icon and revealed the password; otherwise the focus check
    // that follows would prove nothing.
    EXPECT_FALSE(field->obscured());
    QTest::keyClicks(QApplication::focusWidget(), "cd");
    // A click on the card's bare background takes the focus nowhere either.
    QWidget *form = signin::stepFormOf(card->frame());
    QTest::mouseClick(form->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(QApplication::focusWidget(), "e");
    // Each part of the text vouches for one stage: "ab" was typed before any click, "cd" after the
    // reveal icon, "e" after the card's background. The letters missing on a failure tell which
    // click took the focus away.
    EXPECT_EQ(card->passwordCtrl().text(), "abcde");

    // The same on a code screen: a click beside the boxes keeps the digits coming.
    setStatus(f, AuthStatus::awaitingTotp);
    CodeChallenge *totp = challengeOf(g);
    ASSERT_TRUE(totp);
    // Found as a plain QWidget by name and then cast without a check, so this object name must
    // stay on an AuthCodeBoxes. A null result survives the cast and is caught by the assertion.
    auto *boxes = static_cast<signin::AuthCodeBoxes *>(totp->findChild<QWidget *>("auth-code-boxes"));
    ASSERT_TRUE(boxes);
    ASSERT_TRUE(waitUntil([&] { return boxes->editor()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "12");
    auto *scroll = totp->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QTest::mouseClick(scroll->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(QApplication::focusWidget(), "3");
    EXPECT_EQ(totp->code().text(), "123");
}

TEST(CodeChallengeTest, SendsOncePerErrorCycleAndNeverAShortCode) {
    UiFixture f;
    AuthGate &g = gate(f);
    f.auth().pendingEmailToken = "pend";
    setStatus(f, AuthStatus::awaitingEmail);
    CodeChallenge *c = challengeOf(g);
    ASSERT_TRUE(c);
    const std::string verify = authPath("VerifyEmail");
    // The refusal is held back for 300 ms. That gap is when the controller is busy, and the
    // retyping, back() and resend() below have to fall inside it.
    f.backend.fail(verify, grpc::StatusCode::UNAUTHENTICATED, "", std::chrono::milliseconds(300));

    // A short code sends nothing and takes the focus back.
    c->code().setText("123");
    c->submit();
    EXPECT_TRUE(waitUntil([&] { return c->focus().hasFocus(); }));
    auto *boxes = static_cast<signin::AuthCodeBoxes *>(c->findChild<QWidget *>("auth-code-boxes"));
    // The boxes already hold "123", so these digits make the code six long and it is sent without
    // a call to submit().
    QTest::keyClicks(boxes->editor(), "456");
    ASSERT_TRUE(f.backend.waitForCalls(1));
    // Asserted rather than expected, because the next steps have no meaning once the answer has
    // arrived.
    ASSERT_TRUE(f.auth().busy);
    // Retyping a digit while the answer is out sends nothing more; the links are silent.
    QTest::keyClick(boxes->editor(), Qt::Key_Backspace);
    QTest::keyClicks(boxes->editor(), "6");
    c->back();
    c->resend();
    EXPECT_EQ(f.auth().status, AuthStatus::awaitingEmail);
    ASSERT_TRUE(waitUntil([&] { return !f.auth().busy; }));
    // One call in total: none for "123", one for "123456", none for the 6 deleted and typed again
    // while busy.
    EXPECT_EQ(f.backend.calls(verify).size(), 1u);
    EXPECT_TRUE(f.backend.calls(authPath("ResendEmailCode")).empty());
    EXPECT_EQ(c->errorText(), "Неверный код");

    // The next edit clears the error and, with six digits left, sends again.
    QTest::keyClick(boxes->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(c->errorText().isEmpty());
    EXPECT_EQ(f.backend.calls(verify).size(), 1u);
    QTest::keyClicks(boxes->editor(), "7");
    ASSERT_TRUE(waitUntil([&] { return f.backend.calls(verify).size() == 2; }));
    // Backspace left "12345" and the new digit makes "123457". Index 1 is the second request, so
    // this also shows that the edited code was sent and not the refused one.
    EXPECT_EQ(f.backend.calls(verify).at(1).requestAs<tolvar::VerifyEmailRequest>().code(), "123457");
    // Waits for the second refusal too, so that the fixture is not torn down with a request still
    // out.
    ASSERT_TRUE(waitUntil([&] { return !f.auth().busy; }));
}

TEST(CodeChallengeTest, TitlesAndLinesByOriginAndTheTestCodeStrip) {
    UiFixture f;
    AuthGate &g = gate(f);
    struct Case {
        bool login;
        QString email;
        QString title, line;
    } const cases[] = {
        {true, "ada@example.com", "Новый вход", "Код отправили на почту. Если это не вы — никому его не сообщайте."},
        {false, "ada@example.com", "Подтвердите почту", "Мы отправили код на ada@example.com"},
        {false, "", "Подтвердите почту", "Мы отправили 6-значный код на вашу почту"},
    };
    // The first case has an address, yet its line does not show it: a login challenge takes its
    // own wording whatever the address. Without a login the line names the address, or falls back
    // to general wording when it is empty.
    for (const Case &c : cases) {
        f.auth().loginChallenge = c.login;
        f.auth().user = AuthUser{};
        f.auth().user->email = c.email;
        setStatus(f, AuthStatus::awaitingEmail);
        CodeChallenge *challenge = challengeOf(g);
        ASSERT_TRUE(challenge);
        EXPECT_EQ(challenge->title(), c.title);
        EXPECT_EQ(challenge->line(), c.line);
        // Back to the sign-in card between cases, so that the next awaitingEmail is a change of
        // status and brings up a new challenge with its own texts.
        setStatus(f, AuthStatus::signedOut);
    }
    f.auth().devCode = "654321";
    setStatus(f, AuthStatus::awaitingEmail);
    auto *strip = challengeOf(g)->findChild<QWidget *>("auth-dev-code-hint");
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    // Has to exist before the click, since it records what the strip copies.
    platform::RecordingClipboard clipboard;
    QTest::mouseClick(strip, Qt::LeftButton);
    EXPECT_EQ(clipboard.text(), "654321");
    EXPECT_TRUE(f.toasted("Код скопирован"));
    f.auth().devCode = "";
    f.app->notify();
    // Clearing the code hides the strip on the screen already shown; the widget is not removed, so
    // the pointer found above still serves.
    EXPECT_FALSE(strip->isVisible());

    // The authenticator screen: icon square and centred texts only on a narrow window.
    setStatus(f, AuthStatus::awaitingTotp);
    CodeChallenge *totp = challengeOf(g);
    EXPECT_EQ(totp->title(), "Подтверждение входа");
    EXPECT_TRUE(totp->findChild<QWidget *>("GlassCard"));
    g.reframe(400);
    EXPECT_FALSE(totp->findChild<QWidget *>("GlassCard"));
    EXPECT_TRUE(totp->findChild<QLabel *>("challenge-title")->alignment().testFlag(Qt::AlignHCenter));
}

// The tops of the code screens' parts, measured from the animation's top.
QList<int> codeColumn(QWidget *screen, const char *title, const char *line) {
    // Gives a part's top in the screen's coordinates, however deeply it is nested, or -1 when it
    // is missing or hidden.
    const auto top = [screen](const char *name) {
        QWidget *part = screen->findChild<QWidget *>(QLatin1String(name));
        return part && part->isVisible() ? part->mapTo(screen, QPoint()).y() : -1;
    };
    const int animation = top("step-animation");
    QList<int> tops;
    // Offsets from the animation let two screens be compared even if their columns start at
    // different heights: an animation at 100 and a title at 260 give 160. If either of the two is
    // missing the entry is -1, not a number that looks like a distance.
    for (const char *name : {title, line, "auth-code-boxes", "auth-code-caption", "auth-main"})
        tops << (top(name) < 0 || animation < 0 ? -1 : top(name) - animation);
    return tops;
}

TEST(CodeChallengeTest, TheEmailCodeScreenIsLaidOutAsTheResetCodeStep) {
    UiFixture f;
    AuthGate &g = gate(f);
    auto *card = dynamic_cast<AuthSignIn *>(g.screen());
    card->finishLoading();
    card->emailCtrl().setText("ada@example.com");
    card->next();
    card->showStepForPicture(Step::resetCode);
    // Gives the change of step time to settle before anything is measured.
    pump(std::chrono::milliseconds(600));
    const QList<int> reset = codeColumn(signin::stepFormOf(card->frame())->current(), "step-heading", "step-line");

    f.auth().user = AuthUser{};
    f.auth().loginChallenge = false;
    setStatus(f, AuthStatus::awaitingEmail);
    ASSERT_TRUE(challengeOf(g));
    pump();
    const QList<int> email = codeColumn(challengeOf(g), "challenge-title", "challenge-line");
    // Two lists full of -1 would be equal, so the reset step is first checked to have all its
    // parts. The equality below then covers the e-mail screen's parts as well.
    EXPECT_FALSE(reset.contains(-1)) << "every part found and shown";
    EXPECT_EQ(email, reset) << "title, line, boxes, caption and main button at the same places";
}

TEST(PermanentlyBannedScreenTest, EnglishKeepsBothProductNamesAndKeysChangeNothing) {
    l10n::L10n &l10n = l10n::L10n::current();
    // The bundled strings are awaited before the locale is set, so that the screen built below
    // finds its English texts.
    QCoro::waitFor(l10n.loadBundled());
    l10n.setLocale("en");
    {
        PermanentlyBannedScreen screen;
        EXPECT_EQ(screen.caption(), "Hadrel Chat");
        EXPECT_EQ(screen.sentence(), "Your profiles have been permanently banned in Hadrel Chat");
        screen.show();
        QTest::keyClick(&screen, Qt::Key_Escape);
        QTest::keyClick(&screen, Qt::Key_Return);
        QTest::mouseClick(&screen, Qt::LeftButton);
        EXPECT_EQ(screen.sentence(), "Your profiles have been permanently banned in Hadrel Chat");
    }
    // The localisation object is shared by the whole process and other tests compare Russian
    // texts, so the locale must be put back. The checks above are EXPECTs, which do not leave the
    // test on failure, so this line is still reached.
    l10n.setLocale("ru");
}

TEST(PermanentlyBannedScreenTest, TheCirclesCaptionAndSentenceStackWithoutOverlapping) {
    // The sentence wraps to two lines on the card: the column must grow for it rather than push
    // the caption onto the circle.
    for (const int width : {1180, 600, 360}) {
        SCOPED_TRACE(width);
        PermanentlyBannedScreen screen;
        screen.resize(width, 720);
        screen.show();
        QCoreApplication::processEvents();
        // Maps each part to the screen's coordinates so that tops and bottoms can be compared
        // across parents. A missing part gives an empty rectangle.
        const auto placed = [&screen](const char *name) {
            auto *part = screen.findChild<QWidget *>(QString::fromLatin1(name));
            if (!part) return QRect();
            return QRect(part->mapTo(&screen, QPoint(0, 0)), part->size());
        };
        const QRect circle = placed("ban-lock"), caption = placed("ban-caption"), sentence = placed("ban-sentence");
        ASSERT_FALSE(circle.isEmpty());
        EXPECT_EQ(circle.size(), QSize(72, 72));
        // QRect::bottom() is the last row inside the rectangle. A circle at top 100 ends at row
        // 171, so a caption at 189 passes with 17 clear rows, one less than a full gap of 18.
        EXPECT_GE(caption.top(), circle.bottom() + 18);
        EXPECT_GE(sentence.top(), caption.bottom() + 10);
        auto *label = screen.findChild<QLabel *>(QStringLiteral("ban-sentence"));
        // The height is checked against the width the label really got, since narrower windows
        // wrap the sentence into more lines.
        EXPECT_GE(sentence.height(), label->heightForWidth(sentence.width())) << "the sentence is cut";
        EXPECT_LE(sentence.width(), 420);
    }
}

TEST(QrStepTest, StatusShowsOnTheCardAndLeavingStopsThePolling) {
    UiFixture f;
    tolvar::GenerateQrLoginResponse offer;
    offer.set_qr_token("qr-1");
    f.backend.reply(authPath("GenerateQrLogin"), offer);
    tolvar::PollQrLoginResponse pending;
    // A pending answer leaves the login undecided, so polling has a reason to go on until the step
    // is left.
    pending.set_status("PENDING");
    f.backend.reply(authPath("PollQrLogin"), pending);
    AuthSignIn &card = f.card();
    card.showQr();
    auto *qr = static_cast<signin::QrCodeCard *>(f.stepView()->findChild<QWidget *>("QrCodeCard"));
    ASSERT_TRUE(qr);
    // Checked before events run again: the card must show that it is preparing while the token is
    // still on its way.
    EXPECT_TRUE(qr->preparing());
    ASSERT_TRUE(waitUntil([&] { return qr->codeShown(); }));
    EXPECT_EQ(f.backend.calls(authPath("GenerateQrLogin")).size(), 1u);

    struct Case {
        QString status;
        QString message;
        bool scanned;
    } const cases[] = {
        {"SCANNED", "", true}, {"EXPIRED", "QR-код истёк", false}, {"ERROR", "Не удалось создать QR-код", false}};
    for (const Case &c : cases) {
        f.auth().qrStatus = c.status;
        f.app->notify();
        EXPECT_EQ(qr->message(), c.message);
        EXPECT_EQ(qr->scannedShown(), c.scanned);
        // The code's visibility follows the message. SCANNED has none and leaves the code in
        // place; EXPIRED and ERROR have one and take the code down.
        EXPECT_EQ(qr->codeShown(), c.message.isEmpty()) << "a scan keeps the code visible";
        if (!c.scanned) continue;
        // The scan's line sits 12 under the white box, in a box tall enough for its text.
        pump();
        auto *line = qr->findChild<QLabel *>("auth-qr-scanned");
        ASSERT_TRUE(line);
        EXPECT_GE(line->y(), 216 + 12);
        // A wrapping label needs the height for its actual width; one that does not wrap needs its
        // size hint.
        const int needed = line->hasHeightForWidth() ? line->heightForWidth(line->width()) : line->sizeHint().height();
        EXPECT_GE(line->height(), needed) << "the text does not spill out of its box onto the code";
        EXPECT_LE(qr->mapTo(f.stepView(), QPoint(qr->width(), 0)).x(), f.stepView()->width());
    }
    qr->tapRefresh();
    ASSERT_TRUE(waitUntil([&] { return f.backend.calls(authPath("GenerateQrLogin")).size() == 2; }));

    card.continueWithEmail();
    // Counted after leaving the step. The loop below then fires the fixture's timers until none is
    // left, so a poll still scheduled would raise the number.
    const size_t polls = f.backend.calls(authPath("PollQrLogin")).size();
    while (f.time.fireNext()) pump(std::chrono::milliseconds(20));
    EXPECT_EQ(f.backend.calls(authPath("PollQrLogin")).size(), polls);
    card.showQr();
    // Coming back asks for a new offer, the third after the first showing and the refresh, and
    // does not reuse the old token.
    ASSERT_TRUE(waitUntil([&] { return f.backend.calls(authPath("GenerateQrLogin")).size() == 3; }));
}

TEST(SignInFrameTest, TheWidthPicksTheFrameAndNoNotesMeansNoPanel) {
    UiFixture f;
    AuthSignIn &card = f.card({960, 800});
    // The limit belongs to the desktop frame: 960 has it, 959 does not.
    EXPECT_TRUE(card.desktopFrame());
    card.resize(959, 800);
    EXPECT_FALSE(card.desktopFrame());
    card.resize(1280, 800);
    ASSERT_TRUE(card.desktopFrame());
    ASSERT_TRUE(waitUntil([&] { return signin::frameNewsPanel(card.frame()) != nullptr; }));
    QWidget *button = signin::frameNewsButton(card.frame());
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isVisible()) << "the corner button shows only while the panel is hidden";
    signin::toggleFrameNews(card.frame());
    // The panel goes out of sight some time after the toggle, hence the wait. It is hidden and not
    // removed, so it can still be asked whether it is visible.
    ASSERT_TRUE(waitUntil([&] { return !signin::frameNewsPanel(card.frame())->isVisible(); }));
    EXPECT_TRUE(button->isVisible());

    UiFixture g;
    AuthSignIn &empty = g.card();
    signin::setFrameNews(empty.frame(), {});
    pump(std::chrono::milliseconds(20));
    // Set again after events have run, so the check below does not depend on what arrived during
    // the pump.
    signin::setFrameNews(empty.frame(), {});
    EXPECT_FALSE(signin::frameNewsPanel(empty.frame()));
    EXPECT_FALSE(signin::frameNewsButton(empty.frame()));
}

}  // namespace

namespace {

TEST(LegalScreenTest, ReadsTheLocalesAssetAndFailsOverToTheWebLink) {
    QStringList asked;
    // The previous reader is kept and put back at the end. The replacement holds a reference to
    // the local list, so it must not stay installed after this test returns.
    const auto saved = LegalScreen::setAssetReader([&asked](const QString &key) -> std::optional<QString> {
        asked.append(key);
        if (key.endsWith(".en.md")) return QStringLiteral("\n# Terms of Use\nText.");
        return QStringLiteral("<!DOCTYPE html><html></html>");
    });
    l10n::L10n::current().setLocale("en");
    int closed = 0;
    {
        LegalScreen page(LegalDoc::terms, [&closed] { ++closed; });
        // Asked right after construction, with no events run: the text is read and judged inside
        // the constructor. The blank line before the heading must not count against it.
        EXPECT_TRUE(page.loaded());
        EXPECT_FALSE(page.failed());
        auto *back = page.findChild<QWidget *>("legal-back");
        ASSERT_TRUE(back);
        page.show();
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(closed, 1);
    }
    l10n::L10n::current().setLocale("ru");
    {
        LegalScreen page(LegalDoc::privacy, {});
        // The reader did return text here, but an HTML page instead of the document. That counts
        // as a failure just as an absent asset would, and the page offers the public link.
        EXPECT_TRUE(page.failed());
        EXPECT_TRUE(page.findChild<QWidget *>("legal-public-link"));
    }
    // English adds ".en" to the name while Russian uses the plain one. Two entries for two pages
    // also show that each asset is read once, with no second try after the failure.
    EXPECT_EQ(asked, QStringList({"assets/legal/terms.en.md", "assets/legal/privacy.md"}));
    LegalScreen::setAssetReader(saved);
}

TEST(LegalScreenTest, TheTermsRowReportsButDoesNotChangeItsFlag) {
    QList<bool> changes;
    QList<LegalDoc> opened;
    TermsAcceptRow row(
        true, [&](bool value) { changes.append(value); }, [&](LegalDoc doc) { opened.append(doc); });
    row.show();
    QTest::mouseClick(row.box(), Qt::LeftButton);
    // The row starts accepted, so a click reports the opposite value, false, and leaves it to the
    // owner to act on it.
    EXPECT_EQ(changes, QList<bool>({false}));
    EXPECT_TRUE(row.accepted()) << "the owner keeps the flag";
    row.activateLink(LegalDoc::privacy);
    // Emits the label's own signal, the one Qt sends when a link in the text is clicked, so the
    // path from "legal:terms" to the document is covered without having to hit the link with the
    // mouse.
    Q_EMIT row.sentence()->linkActivated("legal:terms");
    EXPECT_EQ(opened, (QList<LegalDoc>{LegalDoc::privacy, LegalDoc::terms}));
    EXPECT_TRUE(row.sentence()->text().contains("legal:privacy"));
}

}  // namespace

}  // namespace gate_challenge_test
