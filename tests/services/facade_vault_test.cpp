// The key vault through the facade, against the fake backend's vault over TLS and the device
// directory on a loopback HTTPS server: stages, commit, unlock by code and by pairing, the
// legacy password vault, refused and tampered vaults, key publication and the history push.

#include "crypto/e2ee_core.h"
#include "crypto/e2ee_message_cache.h"
#include "crypto/key_manager.h"
#include "crypto/ratchet_lease.h"
#include "crypto/vault_pairing.h"
#include "crypto/vault_recovery.h"
#include "fakes/e2ee_test_sender.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_https_server.h"
#include "fakes/fake_vault.h"
#include "fakes/vault_builder.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/e2ee_directory_http.h"
#include "services/tolvar_service_impl.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "chat.pb.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace facade_vault_test {

using testing_support::run;
using testing_support::waitUntil;

namespace {

using namespace std::chrono_literals;

// Stands in for the wait between retries and finishes at once, so retried calls cost the tests no
// real time.
QCoro::Task<> instantWait(std::chrono::milliseconds) { co_return; }

// Six characters but nine bytes in UTF-8. An account id with letters outside ASCII shows up any
// step that counts characters for bytes or encodes the id differently when sealing, registering or
// looking up a vault.
const QString kUser = QString::fromUtf8("юля-42");

/// One device of the account: its own folders, keychain and preferences, and its facade.
struct Device {
    QTemporaryDir dir;
    platform::MemorySecureStore secure;
    platform::PreferencesStore preferences{QString()};
    // The facade holds plain pointers to secure and preferences. Members are destroyed in reverse
    // order, so it has to stay declared below them to go first.
    std::unique_ptr<TolvarServiceImpl> facade;
    int reconnects = 0;
    int stageChanges = 0;
};

// All devices of a test share one backend, vault, HTTPS server and clock, while each has its own
// stores, which is how one account on several devices is played. A test makes a device, publishes
// to have the server's vault inspected and the stage set, and then acts on that stage.
class FacadeVaultTest : public ::testing::Test {
protected:
    // Registration with the directory succeeds unless a test replaces this route.
    void SetUp() override { https.route("/e2ee-keys", {.status = 200}); }
    // The facades go while the servers they talk to still exist. The folder override is static and
    // would otherwise point the next test at a deleted directory.
    void TearDown() override {
        devices.clear();
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    // Returns a reference that stays valid when more devices are added: the vector may move its
    // unique_ptrs, but the facades they own stay where they are. A test shortens limit to see a
    // vault call time out.
    TolvarServiceImpl &device(const QString &user = kUser, std::chrono::milliseconds limit = 30s) {
        auto d = std::make_unique<Device>();
        // Must come before the facade is built. The override is shared by the process, so each new
        // device replaces the folder of the one before it.
        platform::AppFolders::setApplicationSupportDirOverride(d->dir.path());
        TolvarServiceCallbacks callbacks;
        // The callbacks outlive the local unique_ptr, which is moved into devices below; the
        // Device itself does not move, so a plain pointer to it keeps working.
        Device *raw = d.get();
        callbacks.onReconnected = [raw] { ++raw->reconnects; };
        // The clock lambda reads the fixture's nowMs on each call, so a test that advances it
        // moves the time for the devices it has already made. The token "tok" is the one expected
        // later in the authorization header.
        d->facade = std::make_unique<TolvarServiceImpl>(
            true, [] { return std::optional<QString>("tok"); }, std::move(callbacks),
            TolvarServiceEnv{.channel = backend.channel(),
                             .nowMs = [this] { return nowMs; },
                             .retryWait = instantWait,
                             .secureStore = &d->secure,
                             .preferences = &d->preferences,
                             .httpBase = https.base(),
                             .httpRoots = https.rootCertificates(),
                             .vaultCallLimit = limit});
        // Set before the account, so that stage changes during setMyUserId are counted too.
        d->facade->setOnRecoveryStage([raw] { ++raw->stageChanges; });
        QCoro::waitFor(d->facade->setMyUserId(user));
        devices.push_back(std::move(d));
        return *devices.back()->facade;
    }
    // Finds the stores and counters behind a facade by its address, and throws for a facade that
    // device() did not make.
    Device &of(TolvarServiceImpl &facade) {
        for (auto &d : devices)
            if (d->facade.get() == &facade) return *d;
        throw std::logic_error("no such device");
    }
    // Publishing also inspects the vault on the server, so recoveryStage() is meaningful only
    // after this has finished.
    void publish(TolvarServiceImpl &facade) { QCoro::waitFor(facade.publishE2eeKeys()); }
    // A call that throws counts as false here, so a false result alone does not tell a refused
    // code from an error.
    bool confirm(TolvarServiceImpl &facade, const QString &code) {
        return run(facade.confirmRecoveryCode(code)).value.value_or(false);
    }
    /// A first device that committed a vault; its code.
    QString committed(TolvarServiceImpl &facade) {
        // The account must have no vault yet: publishing has to end in the setup stage, since a
        // recovery code is prepared there and not while locked. The code returned opens the vault
        // on the other devices.
        publish(facade);
        EXPECT_EQ(facade.recoveryStage(), RecoveryStage::setup);
        const QString code = *run(facade.prepareRecoveryCode()).value;
        EXPECT_TRUE(confirm(facade, code));
        return code;
    }
    // The outer optional belongs to the finished task and is taken as present; the inner one is
    // empty when nothing is stored under the name.
    std::optional<QString> stored(TolvarServiceImpl &facade, const QString &name) {
        return *run(facade._ownedKeys->read(name)).value;
    }
    std::optional<QString> cached(TolvarServiceImpl &facade, const QString &id) {
        return *run(facade._messageCache->get(id, QString(), true)).value;
    }
    // Reads through a second key manager over the same stored keys, so it shows what is saved on
    // the device and not what the facade holds in memory.
    std::optional<QJsonObject> identityOf(TolvarServiceImpl &facade) {
        E2eeKeyManager keys(facade._ownedKeys);
        return *run(keys.exportIdentityBundle()).value;
    }
    // Protobuf and the fake vault take std::string, so this is the UTF-8 form of kUser under which
    // the vault is filed.
    std::string user() const { return kUser.toStdString(); }

    // Stands still until a test advances it. Pairing and the spacing of refetches are judged by
    // this clock, not by real time.
    qint64 nowMs = 1'800'000'000'000;
    fakes::FakeBackend backend;
    // Takes the backend in its initializer and therefore has to be declared after it.
    fakes::FakeVault vault{backend};
    fakes::FakeHttpsServer https;
    std::vector<std::unique_ptr<Device>> devices;
};

}  // namespace

// Follows the whole path: inspection gives setup, confirming the code commits the vault and
// publishes the keys, and the device is ready. A second device starts locked and reaches ready
// with the same code, taking over the first one's identity.
TEST_F(FacadeVaultTest, FirstDeviceCommitsPublishesAndASecondUnlocksByCode) {
    TolvarServiceImpl &a = device();
    publish(a);
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::setup);
    // 0 means that the server has no vault yet; over a legacy password vault the same call gives
    // 1.
    EXPECT_EQ(a.setupVaultVersion(), 0);
    EXPECT_FALSE(a.hasLocalHistory()) << "a fresh device has nothing to keep";
    const QString code = *run(a.prepareRecoveryCode()).value;
    EXPECT_EQ(*run(a.prepareRecoveryCode()).value, code) << "the same code until the stage changes";

    // A well-formed code for a different 32-byte secret, so the refusal comes from comparing it
    // with the prepared code and not from its format. The stage stays at setup and the right code
    // still works afterwards.
    const QString other = VaultRecovery::encodeCode(QByteArray(32, '\x01'));
    EXPECT_FALSE(confirm(a, other));
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::setup);
    EXPECT_TRUE(confirm(a, code));
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::ready);
    EXPECT_TRUE(a._vaultUnlocked());
    const tolvar::E2eeBackupResponse served = vault.vault(user());
    EXPECT_EQ(served.vault_version(), 2u);
    // The device keeps the secret itself, in base64, and not the code shown to the user. This
    // entry lets a restart open the vault without asking.
    EXPECT_EQ(stored(a, "backup.recovery.v2"), e2ee::_b64(VaultRecovery::decodeCode(code)));

    // Published: the bundle reached UploadKeys and the directory, with the token, keys in order.
    ASSERT_EQ(vault.uploads(user()).size(), 1u);
    ASSERT_EQ(https.countOf("/e2ee-keys"), 1);
    const auto &registration = https.requests().last();
    EXPECT_EQ(registration.headers.value("authorization"), "Bearer tok");
    // Compared as raw bytes because the order of the keys matters. QJsonObject sorts its keys,
    // which would put deviceId ahead of expectedOwnerUid, so a body serialized straight from one
    // would fail here.
    EXPECT_TRUE(registration.body.startsWith("{\"expectedOwnerUid\":\"" + kUser.toUtf8() + "\",\"deviceId\":\""));
    const QByteArray body = registration.body;
    // Again not alphabetical: sorted keys would put identityDhPub first.
    EXPECT_LT(body.indexOf("identitySignPub"), body.indexOf("identityDhPub"));
    EXPECT_LT(body.indexOf("signedPreKeyId"), body.indexOf("signedPreKeyPub"));
    EXPECT_LT(body.indexOf("signedPreKeyPub"), body.indexOf("signedPreKeySig"));
    // One-time keys must stay out of the directory registration.
    EXPECT_FALSE(body.contains("oneTimePreKeys"));

    // A second device with fresh stores is locked, then opens the vault with the code.
    TolvarServiceImpl &b = device();
    publish(b);
    EXPECT_EQ(b.recoveryStage(), RecoveryStage::locked);
    // The facade call fails and leaves the outcome without a value; bad_optional_access comes from
    // value() on that empty outcome and is not the facade's own error.
    EXPECT_THROW(run(b.prepareRecoveryCode()).value.value(), std::bad_optional_access);
    EXPECT_TRUE(run(b.unlockWithRecoveryCode(code)).value.value_or(false));
    EXPECT_EQ(b.recoveryStage(), RecoveryStage::ready);
    // The identity from the vault has replaced whatever b had, so both devices act with the same
    // signing and DH keys.
    EXPECT_EQ(identityOf(b)->value("sign"), identityOf(a)->value("sign"));
    EXPECT_EQ(identityOf(b)->value("dh"), identityOf(a)->value("dh"));
    // The second upload is b's: unlocking publishes its keys as well.
    EXPECT_EQ(vault.uploads(user()).size(), 2u);

    // A restart of b adopts again from its stored secret, without a code.
    b.publishE2eeKeys();
    QCoro::waitFor(b.publishE2eeKeys());
    EXPECT_EQ(b.recoveryStage(), RecoveryStage::ready);
}

// A code that cannot be decoded is turned away on the device, and a decodable but wrong one after
// trying the vault. Both must leave the stage, the identity and the stored secret as they were.
TEST_F(FacadeVaultTest, WrongOrMalformedCodesChangeNothing) {
    TolvarServiceImpl &a = device();
    committed(a);
    TolvarServiceImpl &b = device();
    publish(b);
    ASSERT_EQ(b.recoveryStage(), RecoveryStage::locked);
    const auto before = identityOf(b);
    const int fetches = int(backend.calls("/tolvar.ChatService/GetE2eeBackup").size());

    // value_or(true) turns an exception into a failure of this check, so a bad code has to be
    // answered with false and not with an error.
    EXPECT_FALSE(run(b.unlockWithRecoveryCode(QStringLiteral("HD1-nonsense"))).value.value_or(true));
    EXPECT_EQ(int(backend.calls("/tolvar.ChatService/GetE2eeBackup").size()), fetches) << "no vault call";

    // Passes the format check, so the refusal here comes from the vault not opening with it.
    const QString another = VaultRecovery::encodeCode(QByteArray(32, '\x33'));
    EXPECT_FALSE(run(b.unlockWithRecoveryCode(another)).value.value_or(true));
    EXPECT_EQ(b.recoveryStage(), RecoveryStage::locked);
    EXPECT_EQ(identityOf(b), before);
    EXPECT_FALSE(stored(b, "backup.recovery.v2"));
}

// Opening is all or nothing: one bad entry refuses the whole vault, even where the identity and
// the other entries would open.
TEST_F(FacadeVaultTest, TamperedVaultsOpenNothing) {
    const QByteArray secret(32, '\x44');
    const QString code = VaultRecovery::encodeCode(secret);
    const QJsonObject identity = vault_test::identityBundle('\x05', '\x06');
    // A vault that opens as it stands. Each case below takes a copy and makes one change, so the
    // refusal can be put down to that change, and the untouched copy is opened at the end as the
    // control.
    const auto base = [&] {
        tolvar::E2eeBackupResponse v;
        v.set_vault_version(2);
        v.set_supported_version(2);
        v.set_revision("r-tampered");
        v.set_identity_present(true);
        v.set_identity_blob(vault_test::sealIdentityEntry(secret, kUser, identity).toStdString());
        auto *entry = v.add_history();
        entry->set_msg_id("m1");
        entry->set_blob(vault_test::sealHistoryEntry(secret, kUser, "m1", "one").toStdString());
        return v;
    };
    const auto edit = [&](const std::function<void(tolvar::E2eeBackupResponse &)> &change) {
        tolvar::E2eeBackupResponse v = base();
        change(v);
        return v;
    };
    const struct {
        const char *name;
        tolvar::E2eeBackupResponse vault;
    } cases[] = {
        {"flipped byte", edit([](auto &v) {
             std::string blob = v.history(0).blob();
             // XOR with 1 gives a different byte whatever was there, so the blob is certain to
             // change.
             blob[20] = char(blob[20] ^ 1);
             v.mutable_history(0)->set_blob(blob);
         })},
        {"entry under another name", edit([](auto &v) { v.mutable_history(0)->set_msg_id("m2"); })},
        {"another account's identity", edit([&](auto &v) {
             v.set_identity_blob(vault_test::sealIdentityEntry(secret, "someone", identity).toStdString());
         })},
        {"repeated name", edit([](auto &v) { *v.add_history() = v.history(0); })},
        {"empty name", edit([&](auto &v) {
             auto *entry = v.add_history();
             entry->set_msg_id("");
             // The blob is sealed under "x" but delivered with an empty name.
             entry->set_blob(vault_test::sealHistoryEntry(secret, kUser, "x", "x").toStdString());
         })},
        {"wrong version byte", edit([](auto &v) {
             std::string blob = v.history(0).blob();
             blob[0] = '\x01';
             v.mutable_history(0)->set_blob(blob);
         })},
    };
    for (const auto &c : cases) {
        // Each case gets its own vault and a device with empty stores, so nothing from an earlier
        // case can hide a partial unlock.
        vault.setVault(user(), c.vault);
        TolvarServiceImpl &b = device();
        publish(b);
        // Inspection does not open the blobs, so a damaged vault still shows as locked; the damage
        // is found when the code is used.
        ASSERT_EQ(b.recoveryStage(), RecoveryStage::locked) << c.name;
        EXPECT_FALSE(run(b.unlockWithRecoveryCode(code)).value.value_or(true)) << c.name;
        EXPECT_EQ(b.recoveryStage(), RecoveryStage::locked) << c.name;
        // A refused vault must leave no secret, no text and no identity behind. The identity
        // matters most where only the history is damaged, because there it could have been opened.
        EXPECT_FALSE(stored(b, "backup.recovery.v2")) << c.name;
        EXPECT_FALSE(cached(b, "m1")) << c.name;
        EXPECT_NE(identityOf(b).value_or(QJsonObject()).value("sign"), identity.value("sign")) << c.name;
    }
    // The untouched vault opens with the same code.
    vault.setVault(user(), base());
    TolvarServiceImpl &b = device();
    publish(b);
    EXPECT_TRUE(run(b.unlockWithRecoveryCode(code)).value.value_or(false));
    EXPECT_EQ(cached(b, "m1"), "one");
}

TEST_F(FacadeVaultTest, IncompatibleServerVaultsAreUnavailable) {
    // The entries are named m0, m1 and so on and carry no blob: these vaults must be refused by
    // their header fields before anything is opened.
    const auto make = [](quint32 version, quint32 supported, const char *revision, bool present, const char *blob,
                         int entries) {
        tolvar::E2eeBackupResponse v;
        v.set_vault_version(version);
        v.set_supported_version(supported);
        v.set_revision(revision);
        v.set_identity_present(present);
        v.set_identity_blob(blob);
        for (int i = 0; i < entries; ++i) v.add_history()->set_msg_id("m" + std::to_string(i));
        return v;
    };
    // Each row breaks one condition of a usable answer: support for version 2, a revision, a
    // version no higher than 2, a blob wherever an identity is announced, no history at version 0,
    // some content at version 1 and an identity at version 2.
    const struct {
        const char *name;
        tolvar::E2eeBackupResponse vault;
    } cases[] = {
        {"supported 1", make(0, 1, "r", false, "", 0)},
        {"empty revision", make(0, 2, "", false, "", 0)},
        {"version 3", make(3, 3, "r", true, "x", 0)},
        {"present without blob", make(2, 2, "r", true, "", 0)},
        {"version 0 with history", make(0, 2, "r", false, "", 1)},
        {"version 1 empty", make(1, 2, "r", false, "", 0)},
        {"version 2 without identity", make(2, 2, "r", false, "", 1)},
    };
    for (const auto &c : cases) {
        vault.setVault(user(), c.vault);
        TolvarServiceImpl &d = device();
        publish(d);
        // Neither setup nor locked: offering setup could lead to a new vault in place of one that
        // this device cannot read.
        EXPECT_EQ(d.recoveryStage(), RecoveryStage::unavailable) << c.name;
        EXPECT_GE(of(d).stageChanges, 1) << c.name;
    }
}

TEST_F(FacadeVaultTest, AStoredSecretBesideAnOlderVaultIsUnavailable) {
    tolvar::E2eeBackupResponse none;
    none.set_supported_version(2);
    none.set_revision("r");
    const QByteArray key = vault_test::legacyKey("pass", kUser);
    const struct {
        const char *name;
        tolvar::E2eeBackupResponse vault;
        // The stage the same vault gives a device without a stored secret, used as the control.
        RecoveryStage withoutSecret;
    } cases[] = {
        {"no vault yet", none, RecoveryStage::setup},
        {"legacy password vault",
         vault_test::legacyVault(key, vault_test::identityBundle('\x08', '\x09'), {{"m1", "old"}}),
         RecoveryStage::legacyPassword},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vault.setVault(user(), c.vault);
        TolvarServiceImpl &plain = device();
        publish(plain);
        EXPECT_EQ(plain.recoveryStage(), c.withoutSecret);

        // A secret of a newer vault kept on this device does not fit a vault older than it.
        TolvarServiceImpl &d = device();
        // Written before publishing, because the inspection is what compares the stored secret
        // with the vault on the server.
        QCoro::waitFor(d._ownedKeys->write("backup.recovery.v2", "c2VjcmV0"));
        publish(d);
        EXPECT_EQ(d.recoveryStage(), RecoveryStage::unavailable);
    }
}

// The vault is committed before the device is registered, so a 409 from the directory cannot undo
// the commit. confirm therefore returns true while the stage says unavailable, and publishing
// again is enough to reach ready, with no new code.
TEST_F(FacadeVaultTest, RejectedRegistrationIsUnavailableAndARetryPublishes) {
    https.route("/e2ee-keys", {.status = 409});
    TolvarServiceImpl &a = device();
    publish(a);
    const QString code = *run(a.prepareRecoveryCode()).value;
    EXPECT_TRUE(confirm(a, code)) << "the vault was committed and adopted";
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::unavailable) << "but the device is not published";
    EXPECT_FALSE(a._vaultUnlocked());

    https.route("/e2ee-keys", {.status = 200});
    publish(a);  // "Проверить снова"
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::ready);
    EXPECT_TRUE(a._vaultUnlocked());
}

TEST(E2eeDirectoryHttpTest, ARegistrationCutOffByItsOwnersDeletionEndsWithAnError) {
    fakes::FakeHttpsServer https;
    https.route("/e2ee-keys", {.status = 200});
    // The server takes the request and keeps back the answer, so the call is still open when its
    // owner goes.
    https.setHolding(true);
    auto directory = std::make_unique<E2eeDirectoryHttp>(
        https.base(), https.rootCertificates(), [] { return std::optional<QString>("tok"); }, 30s);
    QCoro::Task<bool> cutOff =
        testing_support::failsVoid(directory->registerDevice(QJsonObject(), "d1", kUser, [] { return true; }));
    // Deleting the directory before the request has arrived would test a call that never started.
    ASSERT_TRUE(waitUntil([&] { return https.heldCount() == 1; }));

    // Its network manager goes with it and deletes the reply without finishing it.
    directory.reset();
    // The 5 s allowed here are well below the 30 s limit given to the directory, so an end within
    // them cannot be its timeout.
    ASSERT_TRUE(waitUntil([&] { return cutOff.isReady(); }, 5s)) << "the request ends instead of waiting for ever";
    EXPECT_TRUE(QCoro::waitFor(std::move(cutOff)));
    // Lets go of the held connection before the server itself is destroyed.
    https.setHolding(false);
    https.releaseAll();
}

// Neither task is awaited before the other starts, so the second call meets the first one still
// running. It must join that run, and the vault is fetched once for both.
TEST_F(FacadeVaultTest, PublicationIsSingleFlight) {
    TolvarServiceImpl &a = device();
    auto first = a.publishE2eeKeys();
    auto second = a.publishE2eeKeys();
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(backend.calls("/tolvar.ChatService/GetE2eeBackup").size(), 1u);
}

TEST_F(FacadeVaultTest, APublicationAfterAFinishedOneSendsOnlyChangedKeys) {
    TolvarServiceImpl &a = device();
    // Confirming the code already publishes, which accounts for the one upload and one
    // registration checked next.
    committed(a);
    ASSERT_EQ(vault.uploads(user()).size(), 1u);
    ASSERT_EQ(https.countOf("/e2ee-keys"), 1);

    // The start-up load publishes after the restore's publication has finished.
    publish(a);
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::ready);
    EXPECT_TRUE(a._vaultUnlocked());
    EXPECT_EQ(vault.uploads(user()).size(), 1u) << "the same keys are not uploaded again";
    EXPECT_EQ(https.countOf("/e2ee-keys"), 1) << "nor registered again";

    // New keys go out.
    E2eeKeyManager keys(a._ownedKeys);
    const LocalIdentity identity = *run(keys.ensureIdentity()).value;
    // Rotation changes the signed pre-key and with it the published bundle, while the identity
    // stays the same. That is enough to make the next publication send.
    ASSERT_FALSE(run(keys.rotateSignedPreKey(identity)).error);
    publish(a);
    EXPECT_TRUE(a._vaultUnlocked());
    EXPECT_EQ(vault.uploads(user()).size(), 2u);
    EXPECT_EQ(https.countOf("/e2ee-keys"), 2);
}

// The limit is 200 ms and the answer takes 3 s. Ending before 2.5 s shows that the limit stopped
// the call and not the late answer.
TEST_F(FacadeVaultTest, AHungVaultCallFailsAtItsLimit) {
    vault.setFetchDelay(3s);
    TolvarServiceImpl &a = device(kUser, 200ms);
    QElapsedTimer timer;
    timer.start();
    publish(a);
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::unavailable);
    // The queue goes on: the next action is not held behind the hung one.
    vault.setFetchDelay(0ms);
    publish(a);
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::setup);
}

// The new device makes a request, a ready device approves it together with its fingerprint, and
// the approval carries the vault secret back. No recovery code is typed on the new device.
TEST_F(FacadeVaultTest, PairingHandsTheSecretToANewDevice) {
    TolvarServiceImpl &a = device();
    committed(a);
    TolvarServiceImpl &c = device();
    publish(c);
    ASSERT_EQ(c.recoveryStage(), RecoveryStage::locked);
    EXPECT_FALSE(run(c.acceptDeviceApproval("HDT1.x.y.z")).value.value_or(true)) << "no pending request";
    // A device that is ready already has the secret, so it has no request to make.
    EXPECT_THROW(run(a.makeDeviceRequest()).value.value(), std::bad_optional_access) << "a is ready";

    const QString request = *run(c.makeDeviceRequest()).value;
    // The fingerprint is derived from the request text on the approving side; approveDeviceRequest
    // takes it beside the request.
    const VaultPairingRequest read = VaultPairingRequest::parse(request, kUser, [this] { return nowMs; });
    const QString approval = *run(a.approveDeviceRequest(request, read.fingerprint())).value;
    EXPECT_TRUE(run(c.acceptDeviceApproval(approval)).value.value_or(false));
    EXPECT_EQ(c.recoveryStage(), RecoveryStage::ready);
    EXPECT_EQ(identityOf(c)->value("sign"), identityOf(a)->value("sign"));

    // A request answered twice: the second approval finds no pending request.
    TolvarServiceImpl &d = device();
    publish(d);
    const QString second = *run(d.makeDeviceRequest()).value;
    const QString fingerprint = VaultPairingRequest::parse(second, kUser, [this] { return nowMs; }).fingerprint();
    const QString fromA = *run(a.approveDeviceRequest(second, fingerprint)).value;
    // c got the secret by pairing alone and can now approve others just as a does.
    const QString fromC = *run(c.approveDeviceRequest(second, fingerprint)).value;
    EXPECT_TRUE(run(d.acceptDeviceApproval(fromA)).value.value_or(false));
    // Counted after the first approval has been accepted, so its own publication is not taken for
    // an effect of the second.
    const int uploads = int(vault.uploads(user()).size());
    EXPECT_FALSE(run(d.acceptDeviceApproval(fromC)).value.value_or(true));
    EXPECT_EQ(int(vault.uploads(user()).size()), uploads) << "no change";
}

TEST_F(FacadeVaultTest, ApprovalsThatMustNotUnlock) {
    TolvarServiceImpl &a = device();
    committed(a);
    TolvarServiceImpl &c = device();
    publish(c);
    // An approval for a replaced request.
    const QString old = *run(c.makeDeviceRequest()).value;
    const QString oldApproval =
        *run(a.approveDeviceRequest(old,
                                    VaultPairingRequest::parse(old, kUser, [this] { return nowMs; }).fingerprint()))
             .value;
    // A device keeps one pending request. Making another replaces it, and the approval of the old
    // one no longer fits.
    run(c.makeDeviceRequest());
    EXPECT_FALSE(run(c.acceptDeviceApproval(oldApproval)).value.value_or(true));
    EXPECT_EQ(c.recoveryStage(), RecoveryStage::locked);

    // An approval whose secret does not open the vault.
    const QString fresh = *run(c.makeDeviceRequest()).value;
    const VaultPairingRequest parsed = VaultPairingRequest::parse(fresh, kUser, [this] { return nowMs; });
    // Right request and right fingerprint, but another secret. The approval itself can be read,
    // and the refusal comes when the secret fails to open the vault.
    const QString wrong = parsed.approve(QByteArray(32, '\x77'), parsed.fingerprint(), [this] { return nowMs; });
    EXPECT_FALSE(run(c.acceptDeviceApproval(wrong)).value.value_or(true));
    EXPECT_EQ(c.recoveryStage(), RecoveryStage::locked);
    EXPECT_FALSE(c._pairingSession) << "a rejected approval drops the request";
}

// A push started while another is running must neither send the same names again nor lose the text
// that arrived in between: m1 and m2 are there at the start, m3 comes later, and three names must
// result.
TEST_F(FacadeVaultTest, PushesSendEachNameOnceEvenWhenTriggeredDuringAPush) {
    TolvarServiceImpl &a = device();
    committed(a);
    // Waits out a push left over from the commit, so that the one started below is the first to
    // see the new texts.
    ASSERT_TRUE(waitUntil([&] { return !a._pushRunning; }));
    for (const char *id : {"m1", "m2"}) QCoro::waitFor(a._messageCache->put(id, "text", QString()));
    // Not awaited, so that m3 and the second trigger fall into the time of this push.
    auto first = a._pushHistoryDelta();
    QCoro::waitFor(a._messageCache->put("m3", "text", QString()));
    auto during = a._pushHistoryDelta();
    QCoro::waitFor(std::move(during));
    QCoro::waitFor(std::move(first));
    ASSERT_TRUE(waitUntil([&] { return !a._pushRunning; }));
    std::vector<std::string> names = vault.names(user());
    // std::unique finds only neighbouring duplicates, so the names have to be sorted first. It
    // returns end() when there are none.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "each name sent once";

    // Every entry opens on a device that unlocks later.
    TolvarServiceImpl &b = device();
    publish(b);
    // The code is built again from the secret in memory, since any device with the secret can
    // produce it.
    EXPECT_TRUE(run(b.unlockWithRecoveryCode(VaultRecovery::encodeCode(*a._vaultSecret))).value.value_or(false));
    EXPECT_EQ(run(b._messageCache->exportAll()).value->size(), 3);
    EXPECT_EQ(*run(b._messageCache->exportAll()).value, *run(a._messageCache->exportAll()).value);
}

// With room for no entries the push is refused and the flag is set. Once there is room, the next
// push succeeds and clears it without any other step.
TEST_F(FacadeVaultTest, FullVaultIsReported) {
    vault.setEntryLimit(0);
    TolvarServiceImpl &a = device();
    committed(a);
    QCoro::waitFor(a._messageCache->put("m1", "text", QString()));
    QCoro::waitFor(a._pushHistoryDelta());
    EXPECT_TRUE(a.vaultFull());
    vault.setEntryLimit(10);
    QCoro::waitFor(a._pushHistoryDelta());
    EXPECT_FALSE(a.vaultFull());
}

// An old vault may hold records sealed with different passwords. Each password opens its share,
// the stage moves to setup once none is left closed, and the recovered identity and texts then go
// into a new vault with a recovery code.
TEST_F(FacadeVaultTest, LegacyPasswordVaultMovesToANewVault) {
    const QByteArray first = vault_test::legacyKey("first pass", kUser);
    const QByteArray second = vault_test::legacyKey("second pass", kUser);
    tolvar::E2eeBackupResponse legacy =
        vault_test::legacyVault(first, vault_test::identityBundle('\x08', '\x09'), {{"m1", "from the old copy"}});
    auto *other = legacy.add_history();
    other->set_msg_id("m2");
    other->set_blob(vault_test::legacyBox(second, "under another password").toStdString());
    vault.setVault(user(), legacy);

    TolvarServiceImpl &a = device();
    publish(a);
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::legacyPassword);
    // The identity counts as a record: identity, m1 and m2 make three.
    EXPECT_EQ(a.legacyTotalRecords(), 3);
    EXPECT_FALSE(run(a.unlockE2eeBackup(QString())).value.value_or(true));
    EXPECT_FALSE(run(a.unlockE2eeBackup("wrong")).value.value_or(true));
    EXPECT_EQ(a.legacyOpenedRecords(), 0);
    EXPECT_TRUE(run(a.unlockE2eeBackup("first pass")).value.value_or(false));
    // The first password opens the identity and m1. m2 is still closed, so the stage must not move
    // on yet, or its text would be missing from the new vault.
    EXPECT_EQ(a.legacyOpenedRecords(), 2);
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::legacyPassword);
    // The password is correct but opens nothing that was closed before, and the result reports
    // progress, not correctness.
    EXPECT_FALSE(run(a.unlockE2eeBackup("first pass")).value.value_or(true)) << "nothing new";
    EXPECT_TRUE(run(a.unlockE2eeBackup("second pass")).value.value_or(false));
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::setup);
    // Setup now replaces a version 1 vault, unlike the 0 of an account without one.
    EXPECT_EQ(a.setupVaultVersion(), 1);

    const QString code = *run(a.prepareRecoveryCode()).value;
    EXPECT_TRUE(confirm(a, code));
    EXPECT_EQ(a.recoveryStage(), RecoveryStage::ready);
    EXPECT_EQ(identityOf(a)->value("sign"), vault_test::identityBundle('\x08', '\x09').value("sign"));
    EXPECT_EQ(vault.vault(user()).vault_version(), 2u);
    TolvarServiceImpl &b = device();
    publish(b);
    EXPECT_TRUE(run(b.unlockWithRecoveryCode(code)).value.value_or(false));
    // The text sealed with the second password has travelled through the new vault to a device
    // that never knew that password.
    EXPECT_EQ(cached(b, "m2"), "under another password");
}

// The password given at sign-in is of use only for a legacy vault. A key is derived while such a
// vault is still possible, and none is kept once the stage is ready or locked, or when the user is
// not this device's account.
TEST_F(FacadeVaultTest, PasswordSignInDerivesOnlyOutsideReadyAndLocked) {
    TolvarServiceImpl &a = device();
    committed(a);
    a.setE2eeAccountKey("pw", kUser);
    EXPECT_FALSE(a._pendingLegacyKey) << "ready: no derivation";
    TolvarServiceImpl &b = device();
    b.setE2eeAccountKey("pw", "someone else");
    EXPECT_FALSE(b._pendingLegacyKey);
    b.setE2eeAccountKey("pw", kUser);
    EXPECT_TRUE(b._pendingLegacyKey) << "before inspection the stage is unavailable";
    publish(b);
    EXPECT_EQ(b.recoveryStage(), RecoveryStage::locked);
    b.setE2eeAccountKey("pw", kUser);
    EXPECT_FALSE(b._pendingLegacyKey) << "locked: no derivation";
}

TEST_F(FacadeVaultTest, AccountSwitchDropsAWaitingUnlock) {
    TolvarServiceImpl &a = device();
    const QString code = committed(a);
    TolvarServiceImpl &b = device();
    publish(b);
    // Holds the unlock at its fetch while the account changes below.
    vault.setFetchDelay(300ms);
    auto unlock = b.unlockWithRecoveryCode(code);
    QCoro::waitFor(b.setMyUserId("other"));
    // The unlock ends with false and not with an error. Completing it would put the old account's
    // secret and identity under the new one.
    EXPECT_FALSE(QCoro::waitFor(std::move(unlock)));
    EXPECT_EQ(b.recoveryStage(), RecoveryStage::unavailable);
    EXPECT_FALSE(b._vaultSecret);
}

TEST_F(FacadeVaultTest, RefetchesAreSpacedAndBringMissingTexts) {
    TolvarServiceImpl &a = device();
    const QString code = committed(a);
    // Another device pushed a text this one has not seen.
    TolvarServiceImpl &b = device();
    publish(b);
    ASSERT_TRUE(run(b.unlockWithRecoveryCode(code)).value.value_or(false));
    // Put straight into b's cache and pushed by hand, so that a can learn of it from the vault
    // alone.
    QCoro::waitFor(b._messageCache->put("m9", "from b", QString()));
    QCoro::waitFor(b._pushHistoryDelta());
    const auto fetches = [&] { return backend.calls("/tolvar.ChatService/GetE2eeBackup").size(); };

    const size_t before = fetches();
    const int reconnects = of(a).reconnects;
    // Two requests in a row must lead to one fetch.
    a._scheduleVaultRefetch();
    a._scheduleVaultRefetch();
    // onReconnected is the sign that the refetch has finished and brought texts, so the counts are
    // read after that.
    EXPECT_TRUE(waitUntil([&] { return of(a).reconnects > reconnects; }, 3s));
    EXPECT_EQ(fetches(), before + 1);
    EXPECT_EQ(*run(a._messageCache->exportAll()).value, *run(b._messageCache->exportAll()).value);

    nowMs += 5'000;
    a._scheduleVaultRefetch();
    // The spacing follows the test's clock, but a fetch would run in real time, so one sent
    // wrongly gets 1.2 s to show itself.
    testing_support::pump(1200ms);
    EXPECT_EQ(fetches(), before + 1) << "within 12 s of the last one";
    // 5,000 and 8,000 ms make 13 s since the last fetch, just past the 12 s spacing.
    nowMs += 8'000;
    a._scheduleVaultRefetch();
    EXPECT_TRUE(waitUntil([&] { return fetches() == before + 2; }, 3s));
}

// Each new text puts the push off again, so a chat being opened sends one request with ten texts
// and not ten requests.
TEST_F(FacadeVaultTest, TextsOpenedCloseTogetherArePushedOnce) {
    TolvarServiceImpl &a = device();
    committed(a);
    ASSERT_TRUE(waitUntil([&] { return !a._pushRunning; }));
    // Taken after the commit's own push has ended, so the later difference counts only what this
    // test causes.
    const int puts = vault.puts(user());
    for (int i = 0; i < 10; ++i) {
        QCoro::waitFor(a._messageCache->put(QStringLiteral("t%1").arg(i), "text", QString()));
        a._scheduleVaultPush();
        // Each text starts the 4 s wait again; read from the timer, not raced against it.
        ASSERT_TRUE(a._pushTimer);
        EXPECT_TRUE(a._pushTimer->isActive());
        EXPECT_GT(a._pushTimer->remainingTime(), 3000);
        testing_support::pump(100ms);
    }
    EXPECT_EQ(vault.puts(user()), puts) << "nothing while the texts keep coming";
    // The 10 s leave room for the full 4 s wait after the last text. One put must carry all ten
    // names.
    EXPECT_TRUE(waitUntil([&] { return vault.puts(user()) == puts + 1; }, 10s));
    EXPECT_EQ(vault.names(user()).size(), 10u);
    testing_support::pump(200ms);
    // Called directly, past the timer: with nothing new to send, the push must not reach the
    // server at all.
    QCoro::waitFor(a._pushHistoryDelta());
    EXPECT_EQ(vault.puts(user()), puts + 1) << "an empty delta sends nothing";
}

}  // namespace facade_vault_test
