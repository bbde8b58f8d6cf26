/*
 * Puts an AppState into the signed-in condition by writing the auth fields directly, so no sign-in
 * call is made or recorded. The constructor makes the preferences, then the state, then an auth
 * controller whose channel trusts the fake backend's certificate. A test scripts further replies
 * on the backend, hands a screen to show(), presses it with tap(), and reads the outcome from
 * toasts(), callsOf() or the state. The shown widget has to go before the state it was built on,
 * which the destructor sees to.
 */
#pragma once
// One window's state signed in on the fake backend over TLS, for the moderation screens' tests:
// the theme is the test's parameter, the toasts are logged and the calls recorded.

#include "support/app_state_test_access.h"
#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include "auth.pb.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace moderation_test {

// The same string keys both the scripted replies and the recorded calls: "Me" gives
// "/tolvar.AuthService/Me".
inline std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

/// A left click in the middle of `widget` (of a kit row: of its press surface).
inline void tap(QWidget *widget) {
    // The assertion returns from tap() alone: with a null widget the failure is recorded and the
    // calling test runs on.
    ASSERT_TRUE(widget);
    if (auto *row = dynamic_cast<KitRow *>(widget); row && row->pressable()) widget = row->pressable();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

inline const char *themeName(AppTheme theme) { return theme == AppTheme::light ? "light" : "dark"; }

class ModerationTest : public ::testing::TestWithParam<AppTheme> {
protected:
    ModerationTest()
        : prefs(std::make_unique<platform::PreferencesStore>(dir.filePath("prefs.json"))) {
        state = std::make_unique<AppState>(
            AppStateEnv{.preferences = prefs.get(), .secureStore = &secure, .supportDir = dir.path()});
        state->appearance.theme = GetParam();
        toastLog.watch(*state);
        AppStateTestAccess::setAuth(
            *state, AuthControllerEnv{
                        .channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem),
                        .tokenStore = AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token")),
                        .preferences = prefs.get(),
                    });
        // Empty lists as the starting answers; tests that need content script their own over them.
        backend.reply(authPath("ListMyReports"), tolvar::ListMyReportsResponse());
        backend.reply(authPath("ListMyNotices"), tolvar::ListMyNoticesResponse());
        AuthController &auth = state->auth();
        auth.token = QStringLiteral("tok");
        auth.status = AuthStatus::signedIn;
        AuthUser user;
        user.id = QStringLiteral("me");
        user.name = QStringLiteral("Я");
        auth.user = user;
    }
    ~ModerationTest() override {
        // dispose() runs while the members are still alive, so the view is dropped by hand first
        // rather than left to member destruction.
        view.reset();
        if (state) state->dispose();
    }

    /// Shows `widget` at the given size as the test's view.
    template <typename View>
    View *show(View *widget, QSize size = {1280, 800}) {
        // Takes ownership and deletes the widget shown before, so pointers from an earlier show()
        // dangle after this.
        view.reset(widget);
        widget->resize(size);
        widget->show();
        testing_support::pump();
        return widget;
    }
    QStringList toasts() const { return toastLog.texts(); }
    size_t callsOf(const char *method) const { return backend.calls(authPath(method)).size(); }
    std::string theme() const { return themeName(GetParam()); }

    fakes::FakeBackend backend;
    QTemporaryDir dir;
    platform::MemorySecureStore secure;
    std::unique_ptr<platform::PreferencesStore> prefs;
    std::unique_ptr<AppState> state;
    testing_support::ToastLog toastLog;
    std::unique_ptr<QWidget> view;
};

}  // namespace moderation_test
