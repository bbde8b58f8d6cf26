// The encrypted-history recovery page driven with keys and mouse on its real widgets, over the
// scripted vault calls of the fake facade: the four roads (first device, code, pairing, trusted
// device), the legacy copy, the retry, and the rules for late results, busy state and new panels.

#include "crypto/e2ee_errors.h"
#include "crypto/vault_pairing.h"
#include "fakes/fake_tolvar_families.h"
#include "features/auth/history_recovery.h"
#include "features/auth/recovery_panel.h"
#include "platform/clipboard/clipboard.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/qr_decode.h"
#include "support/ui_test.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace recovery_panel_test {

namespace {

using Sub = RecoveryPanel::Sub;
using testing_support::pump;

// One instant serves both as the creation time of requests and as the panel's clock, so whether a
// request is still valid does not depend on when or how slowly the tests run.
constexpr qint64 kNow = 1'800'000'000'000;
// Shown for thrown errors and for pairing requests that are refused. It is compared word for word,
// so a change of the panel's text must be made here too.
const QString kGeneral = QStringLiteral("Не удалось выполнить операцию. Проверьте данные и попробуйте снова.");

qint64 fixedNow() { return kNow; }

// Replaced widgets go away through deleteLater; this runs those deletions now.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each test scripts the facade, opens the page in a stage, then works the visible widgets by their
// text. A call can be answered at once with reply or fail, or kept in flight with hold until
// finish() releases it, which is how busy states and late results are observed. Checks look at
// three places: the panel's own state, what the widgets show, and what the facade was called with.
class RecoveryPanelTest : public ::testing::Test {
protected:
    // AppState gets plain pointers to the stores and the facade, all members of this fixture. The
    // user, the token and the open section are set before a page exists, since the page is built
    // from this state.
    void SetUp() override {
        app = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .secureStore = &secure});
        app->settings.reduceMotion = true;
        app->service = &facade;
        facade.fakeUserId = QStringLiteral("u1");
        app->auth().token = QStringLiteral("tok");
        app->screens.settingsOpen = true;
        app->screens.settingsSection = QStringLiteral("historyRecovery");
    }
    // The page goes first, while app and the facade are both still usable: a panel with a pending
    // request cancels it through the facade when it goes away.
    void TearDown() override {
        page.reset();
        app->service = nullptr;
    }

    /// The page in `stage`, shown.
    RecoveryPanel &open(RecoveryStage stage) {
        // The stage is set before the page is built because the panel picks its starting sub-state
        // from it.
        facade.fakeStage = stage;
        // A second call in the same test replaces the page and destroys the previous one, so
        // references returned by earlier calls must not be used after it.
        page = std::make_unique<HistoryRecoverySettings>(*app);
        page->resize(480, 900);
        page->show();
        panel()->setClock(&fixedNow);
        pump();
        return *panel();
    }
    // Asked of the page each time instead of being stored, as the page swaps its panel when the
    // token changes and has none without a facade.
    RecoveryPanel *panel() const { return page->panel(); }

    // Hidden buttons are passed over, because replaced widgets can linger until their deferred
    // deletion. A disabled button is still returned, which lets tests check isEnabled.
    QPushButton *button(const QString &text) const {
        for (QPushButton *b : panel()->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }
    QStringList buttons() const {
        QStringList out;
        for (QPushButton *b : panel()->findChildren<QPushButton *>())
            if (b->isVisible()) out << b->text();
        return out;
    }
    // ASSERT_NE leaves only this helper, not the calling test, so the test runs on after a missing
    // button. The message lists the buttons that were visible, which shows the state the panel was
    // really in.
    void click(const QString &text) {
        QPushButton *b = button(text);
        ASSERT_NE(b, nullptr) << text.toStdString() << " in " << buttons().join(", ").toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        pump();
    }
    // The field is cleared first because keyClicks adds to what is there. Spaces are typed as
    // given, so trimming seen later is the panel's work.
    void type(const QString &text) {
        panel()->input()->clear();
        QTest::keyClicks(panel()->input(), text);
    }
    // A hidden label counts as missing, so a null result means "not shown" and a non-null one
    // means the user can see it.
    QLabel *label(const char *name) const {
        auto *found = panel()->findChild<QLabel *>(QString::fromLatin1(name));
        return found && found->isVisible() ? found : nullptr;
    }
    QString shownMessage() const {
        QLabel *m = label("recoveryMessage");
        return m ? m->text() : QString();
    }
    /// Lets a held call go on after the facade moved to `stage`.
    void finish(const QString &call, RecoveryStage stage) {
        // The stage moves before the call is released, so that the code resumed by the answer
        // already reads the new one. The second pump covers work queued during the first.
        facade.fakeStage = stage;
        facade.release(call);
        pump();
        pump();
    }

    // Members are destroyed in reverse order, so the stores and the facade, declared before app
    // and page, outlive both.
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    platform::RecordingClipboard clipboard;
    FakeTolvarService facade;
    std::unique_ptr<AppState> app;
    std::unique_ptr<HistoryRecoverySettings> page;
};

QString decodeQr(const QPixmap &pixmap) { return testing_support::decodeQr(pixmap.toImage()); }

// Makes a genuine request token dated createdAt, which lets a test produce an expired or future
// one. The session behind it is dropped, since the facade's scripted answers stand in for the rest
// of the exchange.
QString requestFor(const QString &account, qint64 createdAt = kNow) {
    return VaultPairingSession::create(account, [createdAt] { return createdAt; }).request.token;
}

// The whole first-device road: create, show, confirm, then leave for the privacy section. Going
// back from confirmation to the code must reuse the code already held, which the call count of 1
// proves; a second preparation would replace the code the user has just written down.
TEST_F(RecoveryPanelTest, FirstDeviceCreatesShowsAndConfirmsTheCode) {
    RecoveryPanel &p = open(RecoveryStage::setup);
    EXPECT_EQ(p.sub(), Sub::setupCreate);
    facade.reply("prepareRecoveryCode", QStringLiteral("ABCD-EFGH-JKLM"));
    click("Создать код восстановления");
    ASSERT_EQ(p.sub(), Sub::setupShowCode);
    ASSERT_NE(label("recoveryCode"), nullptr);
    EXPECT_EQ(label("recoveryCode")->text(), "ABCD-EFGH-JKLM");

    click("Я сохранил код");
    ASSERT_EQ(p.sub(), Sub::setupConfirm);
    EXPECT_EQ(p.input()->echoMode(), QLineEdit::Password) << "the code is typed as a secret";
    click("Показать код ещё раз");
    EXPECT_EQ(p.sub(), Sub::setupShowCode) << "the code is shown again, not made anew";
    EXPECT_EQ(facade.callCount("prepareRecoveryCode"), 1);
    click("Я сохранил код");

    type("  abcd-efgh-jklm ");
    // Holding the call keeps the confirmation in flight, so the progress bar and the disabled
    // field and button can be seen before the answer arrives.
    facade.hold("confirmRecoveryCode");
    facade.reply("confirmRecoveryCode", true);
    click("Подтвердить сохранённый код");
    EXPECT_TRUE(p.busy());
    EXPECT_TRUE(panel()->findChild<QProgressBar *>("recoveryProgress")->isVisible());
    EXPECT_FALSE(button("Подтвердить сохранённый код")->isEnabled());
    EXPECT_FALSE(p.input()->isEnabled());
    finish("confirmRecoveryCode", RecoveryStage::ready);
    ASSERT_EQ(facade.calls("confirmRecoveryCode").size(), 1) << "a press while busy starts nothing";
    EXPECT_EQ(facade.calls("confirmRecoveryCode")[0][0].toString(), "ABCD-EFGH-JKLM") << "trimmed, upper case";
    EXPECT_EQ(app->screens.settingsSection, "privacy") << "an open vault leaves the page";
}

// The answer and the stage afterwards are varied separately, because the panel needs both: it
// leaves for privacy only when the stage is ready. With a true answer and a stage still locked it
// stays, shows no message, yet clears the field.
TEST_F(RecoveryPanelTest, UnlockByCodeReportsEachOutcomeWithItsText) {
    struct Case {
        const char *name;
        bool answer;
        bool throws;
        RecoveryStage after;
        QString message;
        QString section;
    } cases[] = {
        {"opened", true, false, RecoveryStage::ready, {}, "privacy"},
        {"refused", false, false, RecoveryStage::locked, "Не удалось открыть копию. Проверьте код и подключение.",
         "historyRecovery"},
        {"true but still locked", true, false, RecoveryStage::locked, {}, "historyRecovery"},
        {"thrown", false, true, RecoveryStage::locked, kGeneral, "historyRecovery"},
    };
    for (const Case &c : cases) {
        // The "opened" case moves the section to privacy, so it is put back before each case.
        app->screens.settingsSection = QStringLiteral("historyRecovery");
        RecoveryPanel &p = open(RecoveryStage::locked);
        type(" k7pq-2mzx ");
        facade.hold("unlockWithRecoveryCode");
        // The exception's own text is not what the user sees; the expected message for this case
        // is kGeneral.
        if (c.throws)
            facade.fail("unlockWithRecoveryCode", std::make_exception_ptr(e2ee::StateError("Account changed")));
        else facade.reply("unlockWithRecoveryCode", c.answer);
        click("Восстановить по коду");
        finish("unlockWithRecoveryCode", c.after);
        // All cases share one facade, so its recorded calls pile up and the last one belongs to
        // this case.
        EXPECT_EQ(facade.calls("unlockWithRecoveryCode").last()[0].toString(), "K7PQ-2MZX") << c.name;
        EXPECT_EQ(p.message().value_or(QString()), c.message) << c.name;
        EXPECT_EQ(shownMessage(), c.message) << c.name;
        EXPECT_EQ(app->screens.settingsSection, c.section) << c.name;
        if (c.section != "privacy") {
            EXPECT_EQ(p.sub(), Sub::lockedCode) << c.name << ": the sub-state is kept";
            EXPECT_FALSE(p.busy()) << c.name;
            // After a refusal or an exception the field keeps exactly what was typed, spaces and
            // lower case included; trimming and upper-casing apply only to the value sent, here
            // "K7PQ-2MZX".
            const QString kept = c.answer ? QString() : QStringLiteral(" k7pq-2mzx ");
            EXPECT_EQ(p.input()->text(), kept) << c.name << ": only an opened vault clears the field";
        }
    }
}

// Both outcomes are tried because each has its own effect to suppress: success would switch to
// privacy, and a refusal would show a message.
TEST_F(RecoveryPanelTest, ResultsAfterLeavingTheSectionAreDropped) {
    // The user moved to another section while the unlock ran: no message, toast or switch.
    for (bool opened : {true, false}) {
        app->screens.settingsSection = QStringLiteral("historyRecovery");
        RecoveryPanel &p = open(RecoveryStage::locked);
        type("code");
        facade.hold("unlockWithRecoveryCode");
        facade.reply("unlockWithRecoveryCode", opened);
        click("Восстановить по коду");
        // The move happens between the click and the release, so the answer finds the section
        // already changed.
        app->setSettingsSection(QStringLiteral("blocked"));
        finish("unlockWithRecoveryCode", opened ? RecoveryStage::ready : RecoveryStage::locked);
        EXPECT_EQ(app->screens.settingsSection, "blocked");
        EXPECT_FALSE(p.message().has_value());
        EXPECT_FALSE(app->composer.toast.has_value());
    }
}

// Goes through the pairing road twice: the first approval is rejected and must cancel the request
// and return to code entry, the second succeeds with a new token. A rejection is a false answer,
// not an exception, and has its own message.
TEST_F(RecoveryPanelTest, PairingRequestShowsItsQrAndFingerprintAndARejectionStartsOver) {
    RecoveryPanel &p = open(RecoveryStage::locked);
    const QString token = requestFor("u1");
    facade.reply("makeDeviceRequest", token);
    click("Через доверенное устройство");
    ASSERT_EQ(p.sub(), Sub::lockedRequest);
    QLabel *qr = label("recoveryQr");
    ASSERT_NE(qr, nullptr);
    // 224 for the code itself and a margin of 12 on each side make 248.
    EXPECT_EQ(qr->pixmap().width(), 224 + 2 * 12);
    EXPECT_EQ(decodeQr(qr->pixmap()), token) << "the QR code carries the request exactly";
    // Parsed here on its own with the same account and clock, so the fingerprint on screen is
    // checked against the token and not against the panel's own copy.
    const VaultPairingRequest parsed = VaultPairingRequest::parse(token, "u1", &fixedNow);
    EXPECT_EQ(label("requestFingerprint")->text(), parsed.fingerprint());
    EXPECT_TRUE(label("requestExpiry")->text().startsWith("Действует до "));
    EXPECT_EQ(p.input()->echoMode(), QLineEdit::Normal);

    click("Скопировать запрос");
    EXPECT_EQ(clipboard.text(), token);
    EXPECT_EQ(app->composer.toast.value_or(QString()), "Скопировано");

    // The spaces are trimmed but the case is kept, unlike a recovery code, which is sent in upper
    // case.
    type("  HDT1.approval  ");
    facade.reply("acceptDeviceApproval", false);
    // The counter is read just before the click and compared as a difference, so cancellations
    // from earlier steps do not matter.
    const int cancelled = facade.cancelledRequests;
    click("Принять подтверждение");
    EXPECT_EQ(facade.calls("acceptDeviceApproval")[0][0].toString(), "HDT1.approval");
    EXPECT_EQ(facade.cancelledRequests, cancelled + 1) << "a rejected approval drops the request";
    EXPECT_EQ(p.sub(), Sub::lockedCode);
    EXPECT_EQ(shownMessage(), "Подтверждение не принято. Создайте новый запрос.");
    EXPECT_TRUE(p.input()->text().isEmpty());

    const QString second = requestFor("u1");
    facade.reply("makeDeviceRequest", second);
    click("Через доверенное устройство");
    EXPECT_EQ(p.requestToken().value_or(QString()), second) << "a new request";
    EXPECT_FALSE(p.message().has_value());

    type("HDT1.good");
    facade.hold("acceptDeviceApproval");
    facade.reply("acceptDeviceApproval", true);
    click("Принять подтверждение");
    finish("acceptDeviceApproval", RecoveryStage::ready);
    EXPECT_EQ(app->screens.settingsSection, "privacy");
}

// Cancelling tells the facade exactly once and also forgets the token, so the old QR code has
// nothing left to show.
TEST_F(RecoveryPanelTest, CancellingARequestGoesBackToCodeEntry) {
    RecoveryPanel &p = open(RecoveryStage::locked);
    facade.reply("makeDeviceRequest", requestFor("u1"));
    click("Через доверенное устройство");
    const int cancelled = facade.cancelledRequests;
    click("Отменить запрос");
    EXPECT_EQ(facade.cancelledRequests, cancelled + 1);
    EXPECT_EQ(p.sub(), Sub::lockedCode);
    EXPECT_FALSE(p.requestToken().has_value());
}

// The other side of pairing: the request is parsed and its fingerprint shown first, and the facade
// is called only after the user confirms that the fingerprints match.
TEST_F(RecoveryPanelTest, TrustedDeviceReadsApprovesAndShowsTheApproval) {
    RecoveryPanel &p = open(RecoveryStage::ready);
    ASSERT_EQ(p.sub(), Sub::readyPaste);
    const QString token = requestFor("u1");
    type("   " + token + "  ");
    click("Проверить запрос");
    ASSERT_EQ(p.sub(), Sub::readyRequest);
    const QString fingerprint = VaultPairingRequest::parse(token, "u1", &fixedNow).fingerprint();
    EXPECT_EQ(label("requestFingerprint")->text(), fingerprint);

    facade.reply("approveDeviceRequest", QStringLiteral("HDT1.approval-text"));
    click("Отпечатки совпадают. Подтвердить");
    ASSERT_EQ(facade.calls("approveDeviceRequest").size(), 1);
    // Token and fingerprint go together, so the approval is tied to the fingerprint the user
    // compared. The token arrives without the spaces typed around it.
    EXPECT_EQ(facade.calls("approveDeviceRequest")[0], (QVariantList{token, fingerprint}));
    ASSERT_EQ(p.sub(), Sub::readyApproval);
    EXPECT_EQ(decodeQr(label("recoveryQr")->pixmap()), "HDT1.approval-text");
    EXPECT_EQ(buttons(), QStringList{"Скопировать подтверждение"}) << "no way back but leaving the page";
}

// Each token fails for one reason: a different account, a broken format, an age one second past
// the validity period, or a creation time two minutes ahead of the clock. All end the same way,
// still on the paste step with the general message.
TEST_F(RecoveryPanelTest, RequestsThatDoNotFitAreRefusedWithTheGeneralMessage) {
    struct Case {
        const char *name;
        QString token;
    } cases[] = {
        {"another account", requestFor("u2")},
        {"malformed", QStringLiteral("HDQ1.not-a-request")},
        {"expired", requestFor("u1", kNow - VaultPairingRequest::kValidityMs - 1000)},
        {"too far ahead", requestFor("u1", kNow + 120'000)},
    };
    for (const Case &c : cases) {
        RecoveryPanel &p = open(RecoveryStage::ready);
        type(c.token);
        click("Проверить запрос");
        EXPECT_EQ(shownMessage(), kGeneral) << c.name;
        EXPECT_EQ(p.sub(), Sub::readyPaste) << c.name;
        EXPECT_FALSE(p.busy()) << c.name;
    }
    // The count spans all four cases: a refused request does not reach the facade.
    EXPECT_EQ(facade.callCount("approveDeviceRequest"), 0);
}

// A legacy password is sent untouched, while codes and requests are trimmed, since a space may
// belong to it. A refusal shows its own message, and a later success clears both that message and
// the field.
TEST_F(RecoveryPanelTest, LegacyPasswordGoesAsTypedAndProgressShowsOnceRecordsOpen) {
    RecoveryPanel &p = open(RecoveryStage::legacyPassword);
    EXPECT_EQ(label("legacyProgress"), nullptr) << "nothing read yet";
    EXPECT_EQ(p.input()->echoMode(), QLineEdit::Password);
    type("  old pass ");
    facade.reply("unlockE2eeBackup", false);
    click("Открыть прежнюю копию");
    EXPECT_EQ(facade.calls("unlockE2eeBackup")[0][0].toString(), "  old pass ") << "spaces are part of it";
    EXPECT_EQ(shownMessage(), "Не удалось открыть прежнюю копию. Проверьте пароль.");

    // These counts are what the progress line reads after the next attempt: 2 of 5 records open,
    // so it shows "2 / 5" and asks for another earlier password for the rest.
    facade.fakeLegacyTotal = 5;
    facade.fakeLegacyOpened = 2;
    facade.reply("unlockE2eeBackup", true);
    click("Открыть прежнюю копию");
    EXPECT_TRUE(p.input()->text().isEmpty());
    ASSERT_NE(label("legacyProgress"), nullptr);
    EXPECT_EQ(label("legacyProgress")->text(),
              "Прочитано записей 2 / 5. Для остальных записей попробуйте другой прежний пароль.");
    EXPECT_FALSE(p.message().has_value());
}

// The notice must not depend on the stage, so each is opened in turn with the flag set beforehand.
TEST_F(RecoveryPanelTest, VaultFullNoticeStandsAboveEveryStageAlsoWhileBusy) {
    facade.fakeVaultFull = true;
    for (RecoveryStage stage : {RecoveryStage::setup, RecoveryStage::legacyPassword, RecoveryStage::locked,
                                RecoveryStage::ready, RecoveryStage::unavailable}) {
        open(stage);
        QLabel *notice = label("vaultFullNotice");
        ASSERT_NE(notice, nullptr) << int(stage);
        EXPECT_LT(notice->y(), panel()->findChild<QWidget *>("recoveryContent")->y()) << int(stage);
    }
    // The loop ends with the unavailable stage, so its page is the one whose retry button is
    // pressed here. While the held call runs, the notice must stay.
    facade.hold("publishE2eeKeys");
    click("Проверить снова");
    EXPECT_TRUE(panel()->busy());
    EXPECT_NE(label("vaultFullNotice"), nullptr);
    facade.release("publishE2eeKeys");
    pump();
    EXPECT_EQ(facade.callCount("publishE2eeKeys"), 1);
    EXPECT_FALSE(panel()->busy());
}

// After the exception the panel is idle in the same sub-state, so the same button works again once
// the facade is scripted to answer.
TEST_F(RecoveryPanelTest, AFailingCallShowsTheGeneralMessageAndKeepsTheSubState) {
    RecoveryPanel &p = open(RecoveryStage::setup);
    facade.fail("prepareRecoveryCode", std::make_exception_ptr(e2ee::StateError("Recovery setup unavailable")));
    click("Создать код восстановления");
    EXPECT_EQ(shownMessage(), kGeneral);
    EXPECT_EQ(p.sub(), Sub::setupCreate);
    facade.reply("prepareRecoveryCode", QStringLiteral("CODE"));
    click("Создать код восстановления");
    EXPECT_FALSE(p.message().has_value()) << "a new operation clears the message";
    EXPECT_EQ(p.sub(), Sub::setupShowCode);
}

// A panel belongs to one login: a new token must replace it and start at code entry, or the
// pending request of the old session would carry over.
TEST_F(RecoveryPanelTest, AnotherTokenGivesAFreshPanelAndTheOldOneCancelsItsRequest) {
    RecoveryPanel &first = open(RecoveryStage::locked);
    facade.reply("makeDeviceRequest", requestFor("u1"));
    click("Через доверенное устройство");
    ASSERT_EQ(first.sub(), Sub::lockedRequest);
    // QPointer turns null when the panel is deleted, while the reference first would be left
    // dangling; do not use first after the token changes.
    const QPointer<RecoveryPanel> old(&first);
    const int cancelled = facade.cancelledRequests;
    // The token is assigned directly, so notify() is what makes the page notice it. The old panel
    // is then deleted later, hence the flush before checking.
    app->auth().token = QStringLiteral("tok2");
    app->notify();
    flushDeletes();
    EXPECT_TRUE(old.isNull()) << "the old panel is gone";
    EXPECT_EQ(facade.cancelledRequests, cancelled + 1);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->sub(), Sub::lockedCode);

    app->service = nullptr;
    app->notify();
    EXPECT_EQ(panel(), nullptr) << "without a facade the page is empty";
}

// Uses a settings screen that creates and removes the recovery page itself. The fixture's own page
// stays null here, so the helpers built on panel() cannot be used, and the clock is set and the
// widgets are driven directly.
TEST_F(RecoveryPanelTest, LeavingAndReopeningTheSectionStartsOver) {
    facade.fakeStage = RecoveryStage::ready;
    SettingsScreenStandIn screen(*app);
    screen.resize(600, 900);
    screen.show();
    ASSERT_NE(screen.recovery(), nullptr);
    RecoveryPanel *p = screen.recovery()->panel();
    p->setClock(&fixedNow);
    QTest::keyClicks(p->input(), requestFor("u1"));
    // Takes the first button found in the panel, so this step relies on the check button coming
    // first on the paste step.
    QTest::mouseClick(p->findChild<QPushButton *>(), Qt::LeftButton);
    pump();
    ASSERT_EQ(p->sub(), Sub::readyRequest);

    app->setSettingsSection(QStringLiteral("privacy"));
    flushDeletes();
    EXPECT_EQ(screen.recovery(), nullptr);
    QPushButton *link = screen.findChild<QPushButton *>("openRecovery");
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    pump();
    ASSERT_NE(screen.recovery(), nullptr);
    // The request under review is gone: the new panel is back at the paste step with an empty
    // field.
    EXPECT_EQ(screen.recovery()->panel()->sub(), Sub::readyPaste);
    EXPECT_TRUE(screen.recovery()->panel()->input()->text().isEmpty());
}

}  // namespace

}  // namespace recovery_panel_test
