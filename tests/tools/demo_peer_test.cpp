// The local backend's encrypted demo peer: a fresh device of the demo account signs in, sets up
// its vault, registers its keys, and the peer's message reaches it on the live stream and in the
// history and opens to its text; and the registration it answers.

#include "demo_backend.h"
#include "demo_media.h"
#include "demo_peer.h"
#include "fakes/fake_vault.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/secret_store.h"
#include "services/tolvar_service_impl.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/no_sleep.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "chat.pb.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace demo_peer_test {

namespace {

using namespace std::chrono_literals;
using testing_support::run;
using testing_support::waitUntil;

using testing_support::noSleep;

// Plays both the device and the local backend's own loop. A test signs in, connects a client and
// sets up its vault; the vault setup registers the device's keys, and the registration makes the
// peer seal a message to them. That message waits in the demo backend as an echo until peerEcho()
// takes it out and the test pushes it onto the device's stream, so the test decides whether live
// delivery or history comes first. The last test uses no client and hands registrations straight
// to the peer.
const std::string kPeerChat = std::string("dm_") + local_backend::kEncryptedPeerId;

// Members are built from top to bottom and destroyed in reverse, and several take a reference to
// one above them: the demo and the vault to the backend, the peer to the demo. Keep that order
// when adding one.
struct DemoWithPeer {
    fakes::FakeBackend backend;
    local_backend::DemoBackend demo{backend, {"demo@hadrel.local", "correct horse"}};
    fakes::FakeVault vault{backend};
    local_backend::DemoPeer peer{demo, 0ms};
    // Key registrations that arrive over HTTPS are answered by the peer, whose return value is the
    // HTTP status. The lambda reaches `peer` through `this`, so the object must stay where it was
    // built.
    local_backend::DemoMedia media{[this](const QByteArray &authorization, const QJsonObject &body) {
        return peer.deviceRegistered(authorization, body);
    }};

    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};
    // Empty until signIn() runs, and replaced by each further call; the token handed out earlier
    // is a copy and does not depend on it.
    std::unique_ptr<AuthController> auth;

    /// The bearer token of a fresh sign-in of the demo account.
    QString signIn() {
        AuthControllerEnv env;
        env.channel = backend.channel();
        env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noSleep));
        env.preferences = &prefs;
        auth = std::make_unique<AuthController>(app, std::move(env));
        QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
        // With no token after the sign-in the result is an empty string, which the caller has to
        // check.
        return auth->token.value_or(QString());
    }
};

// A signed public bundle as a device uploads it.
QJsonObject bundleFor(const e2ee::KeyPair &identity, const e2ee::KeyPair &preKey, bool validSignature = true) {
    QByteArray preKeyPub = e2ee::publicKeyBytes(preKey);
    // The signature covers the raw bytes of the public pre-key, not the Base64 text that is
    // uploaded.
    QByteArray signature = e2ee::ed25519Sign(identity, preKeyPub);
    // One flipped bit keeps the length and the encoding right, so only the check of the signature
    // can refuse the bundle.
    if (!validSignature) signature[0] = char(signature[0] ^ 1);
    return {{"identitySignPub", e2ee::_b64(e2ee::publicKeyBytes(identity))},
            {"identityDhPub", e2ee::_b64(e2ee::publicKeyBytes(e2ee::newX25519KeyPair()))},
            {"signedPreKeyId", 1},
            {"signedPreKeyPub", e2ee::_b64(preKeyPub)},
            {"signedPreKeySig", e2ee::_b64(signature)}};
}

/// A fresh device of the demo account (its own folder, keychain and preferences) whose vault is
/// set up with a new code, so that it has registered its keys; `live` collects the opened live
/// messages of the peer's chat.
class LocalBackendPeerTest : public ::testing::Test {
protected:
    // The device goes while its folder is still the one in force. The override is static and
    // outlives the fixture, so without the second step later tests would be led to a folder that
    // has been removed.
    void TearDown() override {
        device.reset();
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    // A fatal assertion in here only leaves this method, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void startDevice() {
        const QString token = d.signIn();
        ASSERT_FALSE(token.isEmpty());
        // Set before the service is made, so that what it keeps in the application folder lands in
        // this test's temporary one.
        platform::AppFolders::setApplicationSupportDirOverride(folder.path());
        TolvarServiceCallbacks callbacks;
        callbacks.onMessage = [this](const QString &chatId, const Message &message) {
            if (chatId.toStdString() == kPeerChat) live.append(message);
        };
        // The device gets the fixture's own keychain and preferences, not those in `d` that served
        // the sign-in; only the token crosses over.
        device = std::make_unique<TolvarServiceImpl>(
            true, [token] { return std::optional<QString>(token); }, std::move(callbacks),
            TolvarServiceEnv{.channel = d.backend.channel(),
                             .secureStore = &secure,
                             .preferences = &preferences,
                             .httpBase = d.media.base(),
                             .httpRoots = d.media.rootCertificates()});
        QCoro::waitFor(device->setMyUserId(QString::fromLatin1(local_backend::kDemoUserId)));
        QCoro::waitFor(device->connect());
        stream = d.backend.nextStream();
        ASSERT_TRUE(stream);
    }

    // Takes the recovery stage from setup to ready by preparing a code and confirming that same
    // code. startDevice() must have run.
    void setUpVault() {
        // A fresh account: the keys are published only once the vault is set up, so nothing is sent yet.
        QCoro::waitFor(device->publishE2eeKeys());
        ASSERT_EQ(device->recoveryStage(), RecoveryStage::setup);
        ASSERT_TRUE(d.demo.takeEchoes().empty());
        const QString code = *run(device->prepareRecoveryCode()).value;
        ASSERT_TRUE(run(device->confirmRecoveryCode(code)).value.value_or(false));
        ASSERT_EQ(device->recoveryStage(), RecoveryStage::ready);
    }

    /// The one live envelope the peer's message makes, as the local backend's loop takes it.
    tolvar::Envelope peerEcho() {
        // takeEchoes() empties the backend's queue, so what each poll finds is added to what
        // earlier polls took.
        std::vector<std::string> echoes;
        waitUntil([&] {
            for (std::string &bytes : d.demo.takeEchoes()) echoes.push_back(std::move(bytes));
            return !echoes.empty();
        });
        // These checks are not fatal because the method returns a value, which gtest's ASSERT
        // macros do not allow. After a timeout the envelope is empty and the checks below fail
        // too.
        EXPECT_EQ(echoes.size(), 1u);
        tolvar::Envelope echo;
        if (!echoes.empty()) echo.ParseFromString(echoes.front());
        EXPECT_EQ(echo.chat_id(), kPeerChat);
        // rfind() from position 0 looks at the very start only, so a result of 0 means the text
        // begins with the sealed prefix. The \x01 escape ends at the T, which is not a hex digit.
        EXPECT_EQ(echo.message().text().rfind("\x01TLVE1:", 0), 0u) << "sealed, not plain";
        return echo;
    }

    HistoryPage history() { return QCoro::waitFor(device->fetchHistory(QString::fromStdString(kPeerChat), 0, 50)); }

    // Declared first and so destroyed last: the device talks to the backend and the web half
    // inside it.
    DemoWithPeer d;
    QTemporaryDir folder;
    platform::MemorySecureStore secure;
    platform::PreferencesStore preferences{QString()};
    std::unique_ptr<TolvarServiceImpl> device;
    std::shared_ptr<fakes::FakeStream> stream;
    QList<Message> live;
};

}  // namespace

TEST_F(LocalBackendPeerTest, AFreshDeviceOpensThePeersMessageLiveThenShowsItInHistory) {
    ASSERT_NO_FATAL_FAILURE(startDevice());
    ASSERT_NO_FATAL_FAILURE(setUpVault());
    const tolvar::Envelope echo = peerEcho();
    // Taking the echo from the backend does not deliver it; the device sees it from this push on.
    stream->push(echo);
    ASSERT_TRUE(waitUntil([&] { return !live.isEmpty(); }));
    EXPECT_EQ(live.front().text, local_backend::DemoPeer::greeting());
    EXPECT_EQ(live.front().senderId, QString::fromLatin1(local_backend::kEncryptedPeerId));

    // After the chat's opening line, with the text this device opened and cached.
    const HistoryPage page = history();
    ASSERT_EQ(page.messages.size(), 2);
    EXPECT_EQ(page.messages.back().id, QString::fromStdString(echo.message().id()));
    EXPECT_EQ(page.messages.back().text, local_backend::DemoPeer::greeting());
    EXPECT_FALSE(page.messages.back().out);
}

// The other order: the history is read while the echo still waits in the backend, so the text has
// to be opened from the history page first.
TEST_F(LocalBackendPeerTest, AFreshDeviceOpensThePeersMessageFromHistoryBeforeItsEchoArrives) {
    ASSERT_NO_FATAL_FAILURE(startDevice());
    ASSERT_NO_FATAL_FAILURE(setUpVault());
    const HistoryPage page = history();
    ASSERT_EQ(page.messages.size(), 2);
    EXPECT_EQ(page.messages.back().text, local_backend::DemoPeer::greeting());

    // The echo that follows shows the same text.
    stream->push(peerEcho());
    ASSERT_TRUE(waitUntil([&] { return !live.isEmpty(); }));
    EXPECT_EQ(live.front().text, local_backend::DemoPeer::greeting());
}

TEST(LocalBackendTest, ThePeerWritesOnceToEachDeviceThatRegistersWithTheAccountsSession) {
    DemoWithPeer d;
    const QByteArray bearer = "Bearer " + d.signIn().toUtf8();
    const e2ee::KeyPair identity = e2ee::newEd25519KeyPair();
    const e2ee::KeyPair preKey = e2ee::newX25519KeyPair();
    const auto body = [&](const char *owner, const char *deviceId, bool validSignature = true) {
        QJsonObject registration = bundleFor(identity, preKey, validSignature);
        registration.insert("expectedOwnerUid", owner);
        registration.insert("deviceId", deviceId);
        return registration;
    };
    struct Case {
        const char *what;
        QByteArray authorization;
        QJsonObject body;
        int status;
        size_t messages;
    };
    // The rows run in order on one peer. The refused ones name d1 too, yet d1 still gets its
    // message in the first accepted row, so a refusal does not use it up. The repeat brings none
    // because d1 was served in the row before, and d2 counts anew.
    const Case cases[] = {
        {"no token", QByteArray(), body("u_demo", "d1"), 401, 0},
        {"a token of no session", "Bearer demo-unknown", body("u_demo", "d1"), 401, 0},
        {"another owner", bearer, body("u_mira", "d1"), 403, 0},
        {"no device id", bearer, body("u_demo", ""), 400, 0},
        {"a pre-key that does not verify", bearer, body("u_demo", "d1", false), 400, 0},
        {"a new device", bearer, body("u_demo", "d1"), 200, 1},
        {"the same device again", bearer, body("u_demo", "d1"), 200, 0},
        {"a second device", bearer, body("u_demo", "d2"), 200, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(d.peer.deviceRegistered(c.authorization, c.body), c.status) << c.what;
        // Emptied in each round, so a message is counted for the registration that caused it.
        const std::vector<std::string> echoes = d.demo.takeEchoes();
        EXPECT_EQ(echoes.size(), c.messages) << c.what;
        for (const std::string &bytes : echoes) {
            tolvar::Envelope echo;
            ASSERT_TRUE(echo.ParseFromString(bytes));
            EXPECT_EQ(echo.chat_id(), kPeerChat) << c.what;
            EXPECT_EQ(echo.message().sender_id(), local_backend::kEncryptedPeerId) << c.what;
        }
    }
}

}  // namespace demo_peer_test
