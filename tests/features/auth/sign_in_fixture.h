#pragma once
// A window state whose account controller talks to the fake backend over TLS, with timer waits
// that only the test moves, and helpers that find the sign-in views by their object names.

#include "../../state/auth_fixture.h"

#include "features/auth/auth_sign_in.h"
#include "features/auth/sign_in_parts.h"
#include "support/app_state_test_access.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace signin_testing {

class UiFixture {
public:
    /// `captchaToken`: the captcha source of the account controller (none by default, as on the
    /// desktop).
    explicit UiFixture(std::function<std::optional<QString>()> captchaToken = {});
    ~UiFixture();

    AuthController &auth() { return app->auth(); }
    /// A card shown at `size`, past its loading step.
    AuthSignIn &card(QSize size = {1280, 800});
    /// The current step's view of the card.
    signin::StepView *stepView();
    template <typename W>
    W *find(const char *name) {
        return stepView() ? stepView()->findChild<W *>(QLatin1String(name)) : nullptr;
    }
    bool toasted(const QString &text) const;
    testing_support::ToastLog toastLog;

    fakes::FakeBackend backend;
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    auth_testing::FakeTime time;
    auth_testing::FakeAccountSignIn provider;
    std::unique_ptr<AppState> app;
    std::unique_ptr<QWidget> view;
};

}  // namespace signin_testing
