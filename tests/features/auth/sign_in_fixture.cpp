/*
 * Builds a signed-out app state whose account controller runs on fakes for the backend, time,
 * storage and provider, and shows a sign-in card on it. The constructor swaps that controller in
 * before a card exists; `card` then creates, shows and activates the view, and `stepView` finds
 * the step on display.
 */
#include "sign_in_fixture.h"

#include "services/secret_store.h"
#include "support/no_sleep.h"

#include <QApplication>
#include <QTest>

namespace signin_testing {

namespace {
using testing_support::noSleep;
}  // namespace

UiFixture::UiFixture(std::function<std::optional<QString>()> captchaToken)
    : app(std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .secureStore = &secure})) {
    AuthControllerEnv env;
    env.channel = backend.channel();
    env.nowMs = [this] { return time.nowMs; };
    env.wait = [this](std::chrono::milliseconds delay) { return auth_testing::FakeTime::wait(&time, delay); };
    env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noSleep));
    env.preferences = &prefs;
    env.accountSignIn = &provider;
    env.captchaToken = std::move(captchaToken);
    AppStateTestAccess::setAuth(*app, std::move(env));
    app->auth().status = AuthStatus::signedOut;
    toastLog.watch(*app);
}

// The card works on the state by reference, so it has to go first.
UiFixture::~UiFixture() {
    view.reset();
    app.reset();
}

AuthSignIn &UiFixture::card(QSize size) {
    auto *card = new AuthSignIn(*app);
    // The fixture owns the card; a second call destroys the earlier one, and references to it end
    // there.
    view.reset(card);
    card->resize(size);
    card->show();
    QApplication::setActiveWindow(card);
    (void)QTest::qWaitForWindowActive(card);
    card->finishLoading();
    return *card;
}

signin::StepView *UiFixture::stepView() {
    auto *card = dynamic_cast<AuthSignIn *>(view.get());
    signin::StepForm *form = card ? signin::stepFormOf(card->frame()) : nullptr;
    return form ? form->current() : nullptr;
}

bool UiFixture::toasted(const QString &text) const { return toastLog.contains(text); }

}  // namespace signin_testing
