// The real root view of a window, signed out, against the TLS fake backend: keys typed as soon as
// the sign-in card shows its address step land in the address field, and the password road then
// signs the window in and replaces the gate by the shell.

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "support/app_state_test_access.h"
#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "features/auth/auth.h"
#include "features/auth/auth_sign_in.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"
#include "tolvar_app.h"

#include "auth.pb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace sign_in_root_test {

namespace {

using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

tolvar::AuthResponse signedIn() {
    tolvar::AuthResponse reply;
    reply.set_token("tok");
    reply.mutable_user()->set_id("u1");
    reply.mutable_user()->set_name("Ada");
    reply.mutable_user()->set_email("ada@example.com");
    return reply;
}

TEST(SignInRootTest, KeysTypedAsTheCardShowsLandInTheAddressAndThePasswordSignsIn) {
    QTemporaryDir dir;
    platform::PreferencesStore prefs(dir.filePath("prefs.json"));
    platform::MemorySecureStore secure;
    fakes::FakeBackend backend;
    backend.reply("/tolvar.AuthService/Login", signedIn());

    UpdateService updates{UpdateEnv{}};  // without an https base: no check reaches the network
    BootstrapEnv env;
    env.channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem);
    env.updates = &updates;
    env.prepare = [&](AppState &state) {
        AppStateTestAccess::setAuth(
            state, AuthControllerEnv{.channel = backend.channel(),
                                     .tokenStore = AuthTokenStore(SecretStore(secure, prefs, "tolvar_token")),
                                     .preferences = &prefs});
    };
    auto *provider = new AppStateProvider([env](QObject *owner) { return createConnectedAppState(owner, false, env); });
    const std::unique_ptr<AppStateProvider> window(provider);
    auto *root = new TolvarApp(provider);
    provider->setChild(root);
    provider->resize(1280, 800);
    provider->show();
    QApplication::setActiveWindow(provider);
    ASSERT_TRUE(QTest::qWaitForWindowActive(provider));
    AppState &state = *provider->state();

    AuthSignIn *card = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // By name: the gate has no meta-object of its own, so a typed search matches any widget.
            auto *gate = dynamic_cast<AuthGate *>(provider->findChild<QWidget *>(QStringLiteral("AuthGate")));
            card = gate ? dynamic_cast<AuthSignIn *>(gate->screen()) : nullptr;
            return card && card->step() == signin::Step::email;
        },
        5s));
    // Right after the step shows: no click, no wait for anything but the frame it shows in.
    pump();
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClicks(static_cast<QWidget *>(nullptr), "ada@example.com");
    EXPECT_EQ(card->emailCtrl().text(), "ada@example.com");

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    ASSERT_EQ(card->step(), signin::Step::password);
    ASSERT_TRUE(waitUntil([&] { return card->passwordFocus().hasFocus(); }));
    QTest::keyClicks(static_cast<QWidget *>(nullptr), "secret words");
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state.auth().status == AuthStatus::signedIn; }, 10s));
    const auto login = backend.calls("/tolvar.AuthService/Login").at(0).requestAs<tolvar::LoginRequest>();
    EXPECT_EQ(login.email(), "ada@example.com");
    EXPECT_EQ(login.password(), "secret words");
    EXPECT_TRUE(waitUntil([&] {
        QWidget *content = root->authRoot()->content()->current();
        return content && content->objectName() == QLatin1String("TolvarShell");
    }));
}

}  // namespace

}  // namespace sign_in_root_test
