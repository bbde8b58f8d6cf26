// The device key manager over the real key store chain (owned store, per-account store, sealed
// large values, a keychain with the Windows entry limit), and a sender talking to it.

#include "crypto/e2ee_errors.h"
#include "crypto/key_manager.h"
#include "crypto/prefs_key_store.h"
#include "crypto/ratchet_lease.h"
#include "fakes/e2ee_test_sender.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "platform/secure_store/sealed_file_secure_store.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace key_manager_test {

using namespace std::chrono_literals;
using testing_support::run;

namespace {

// Credential Manager's limit on one entry.
constexpr qsizetype kKeychainEntryLimit = 2560;

// Unwraps an outcome for use inside an expression. A caught exception is rethrown only to get at
// its text, then reported with ADD_FAILURE, and a default T is returned so that the test goes on.
// T must therefore be default-constructible, and one failed call can show up twice: here, and in
// the expectation that used the empty value.
template <typename T>
T ok(testing_support::Outcome<T> outcome) {
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "failed: " << e.what();
        }
        return T{};
    }
    return std::move(*outcome.value);
}

// The overload for tasks without a result. failsVoid turns the task into one that yields whether
// it threw, so false is success; the text of the exception is not printed here.
void ok(QCoro::Task<> task) { EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(std::move(task)))); }

// The manager sits on an owned store that holds the owner's lease, which sits on the per-account
// store, which uses the sealed store and the preferences. The tests act through _manager and look
// beneath it, or plant records, with put and get.
class KeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Lease files are made in this folder, so the override has to be in place before open()
        // acquires the first store.
        platform::AppFolders::setApplicationSupportDirOverride(_dir.path());
        open(QStringLiteral("alice"));
    }
    void TearDown() override {
        // Close while the override still points at the temporary folder. The pointer is null when
        // SetUp failed before a store was acquired.
        if (_owned) ok(_owned->close());
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    // New instances over the same stores, as after a restart (or for another account).
    void open(const QString &owner) {
        // A lease has one holder per owner, so opening "alice" again while the old store is open
        // would give no store at all.
        if (_owned) ok(_owned->close());
        _owned = OwnedKeyStore::acquire(owner, std::make_shared<PrefsKeyStore>(owner, _sealed, _preferences));
        // In SetUp a failure here keeps the test body from running. Called from a test body it
        // only leaves open(), and the old manager stays in place.
        ASSERT_TRUE(_owned);
        _manager = std::make_unique<E2eeKeyManager>(_owned);
    }
    // Writes past the manager but through the account's own store, so a test can plant a malformed
    // record under the name the manager reads.
    void put(const QString &name, const QString &value) { ok(_owned->write(name, value)); }
    std::optional<QString> get(const QString &name) { return ok(run(_owned->read(name))); }

    // Members are destroyed in reverse order: the manager and the owned store go before the stores
    // they use, and the folder goes last.
    QTemporaryDir _dir;
    // Shared, because the sealed store keeps the small entries and the references to its files
    // here. It outlives each open(), which is what makes a reopened store look like a restart.
    std::shared_ptr<platform::MemorySecureStore> _keychain =
        std::make_shared<platform::MemorySecureStore>(kKeychainEntryLimit);
    platform::SealedFileSecureStore _sealed{_keychain, _dir.filePath(QStringLiteral("sealed"))};
    platform::PreferencesStore _preferences{QString()};
    std::shared_ptr<OwnedKeyStore> _owned;
    std::unique_ptr<E2eeKeyManager> _manager;
};

// A missing record and malformed text both become an empty object, so a comparison fails with a
// readable difference.
QJsonObject parsed(const std::optional<QString> &text) {
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
}

// The sender's constructor checks the signature on the signed pre-key and throws
// std::runtime_error when it does not hold. The second half of the test relies on that.
TEST_F(KeyManagerTest, FirstPublicBundleAndTheSendersCheckOfIt) {
    // Nothing has been made yet: this call creates and stores the identity and the first signed
    // pre-key on its way.
    const QJsonObject bundle = ok(run(_manager->localPublicBundleForUpload()));
    EXPECT_EQ(bundle.value(QStringLiteral("signedPreKeyId")).toInt(), 1);
    EXPECT_EQ(bundle.value(QStringLiteral("oneTimePreKeys")).toArray().size(), 0);
    // A counter holds the last id given out. Signed pre-key 1 was just made, so spk is 1; no
    // one-time pre-key was, so opk is 0.
    EXPECT_EQ(parsed(get(QStringLiteral("e2ee.counters"))),
              (QJsonObject{{QStringLiteral("spk"), 1}, {QStringLiteral("opk"), 0}}));
    EXPECT_TRUE(ok(run(_manager->hasIdentity())));
    EXPECT_NO_THROW(e2ee_test::TestSender{bundle});
    EXPECT_EQ(ok(run(_manager->localPublicBundleForUpload())), bundle) << "made once";

    // These are the three inputs of the signature check: the signature, the key it covers and the
    // key that verifies it. A change in one of them alone must be enough to fail.
    for (const char *member : {"signedPreKeySig", "signedPreKeyPub", "identitySignPub"}) {
        const QByteArray original = QByteArray::fromBase64(bundle.value(QLatin1String(member)).toString().toLatin1());
        int accepted = 0;
        for (qsizetype bit = 0; bit < original.size() * 8; ++bit) {
            QByteArray flipped = original;
            // Bit 13, for example, is bit 5 of byte 1, so that byte is XORed with 0x20. A 32-byte
            // key gives 256 rounds.
            flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
            // Start from the good bundle each round, so exactly one bit is wrong at a time.
            QJsonObject broken = bundle;
            broken.insert(QLatin1String(member), QString::fromLatin1(flipped.toBase64()));
            try {
                e2ee_test::TestSender sender(broken);
                ++accepted;
            } catch (const std::runtime_error &) {}
        }
        // Counting gives one report for each member instead of one for each bit.
        EXPECT_EQ(accepted, 0) << member << ": every flipped bit is refused";
    }
}

TEST_F(KeyManagerTest, DeviceIdAndIdentityAreMadeWhenMissing) {
    // An entry that exists but holds no text counts as missing, so ensureDeviceId has to make an
    // id and store it under the same name.
    put(QStringLiteral("e2ee.device.id"), QString());
    const QString id = ok(run(_manager->ensureDeviceId()));
    // 32 characters are 16 bytes written in hex.
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(id, id.toLower());
    EXPECT_FALSE(QByteArray::fromHex(id.toLatin1()).isEmpty());
    EXPECT_EQ(get(QStringLiteral("e2ee.device.id")), id);
    EXPECT_EQ(ok(run(_manager->ensureDeviceId())), id);

    const QString lone = e2ee::_b64(QByteArray(32, '\x07'));
    put(QStringLiteral("e2ee.ik.sign.seed"), lone);
    // An identity is a signing seed and an agreement seed. With only one of them stored there is
    // none, and ensureIdentity makes both anew instead of completing the half.
    EXPECT_FALSE(ok(run(_manager->hasIdentity())));
    const LocalIdentity identity = ok(run(_manager->ensureIdentity()));
    EXPECT_NE(get(QStringLiteral("e2ee.ik.sign.seed")), lone) << "a lone seed is replaced with both";
    // The second call has to find the stored seeds; making new ones would give another public key.
    EXPECT_EQ(ok(run(_manager->ensureIdentity())).signPub(), identity.signPub());
    // Without a device the key is the user alone; with one, the two are joined by U+001E.
    EXPECT_EQ(E2eeKeyManager::sessionKey(QStringLiteral("u"), QString()), QStringLiteral("u"));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // "\x1ed" would be a single character.
    EXPECT_EQ(E2eeKeyManager::sessionKey(QStringLiteral("u"), QStringLiteral("d")), QStringLiteral("u\x1e"
                                                                                                   "d"));
}

// Follows the signed pre-key counter through three imports, each of which builds on the records
// left by the one before.
TEST_F(KeyManagerTest, ImportedIdentityAndCounters) {
    // Into a store without identity: not a change, the seeds are stored.
    const QJsonObject first{{QStringLiteral("sign"), e2ee::_b64(QByteArray(32, '\x01'))},
                            {QStringLiteral("dh"), e2ee::_b64(QByteArray(32, '\x02'))},
                            {QStringLiteral("counters"), QJsonObject{{QStringLiteral("spk"), 2}}}};
    EXPECT_FALSE(ok(run(_manager->importIdentityBundle(first))));
    EXPECT_EQ(get(QStringLiteral("e2ee.ik.dh.seed")), first.value(QStringLiteral("dh")).toString());
    // The imported spk of 2 is the last id used, so the pre-key made now gets 3, and the stored
    // counter becomes 3.
    EXPECT_EQ(ok(run(_manager->localPublicBundleForUpload())).value(QStringLiteral("signedPreKeyId")).toInt(), 3);

    // Same signing seed, another agreement seed: changed, the signed pre-key goes.
    QJsonObject second = first;
    second.insert(QStringLiteral("dh"), e2ee::_b64(QByteArray(32, '\x03')));
    second.insert(QStringLiteral("counters"), QJsonObject{{QStringLiteral("spk"), 5}, {QStringLiteral("opk"), 4}});
    // A new agreement seed is enough for a change, although the signing seed is the same.
    EXPECT_TRUE(ok(run(_manager->importIdentityBundle(second))));
    EXPECT_FALSE(get(QStringLiteral("e2ee.spk")));
    const QJsonObject bundle = ok(run(_manager->localPublicBundleForUpload()));
    // The stored spk was 3 and the import brought 5; the larger one, 5, is kept and the next id is
    // 6.
    EXPECT_EQ(bundle.value(QStringLiteral("signedPreKeyId")).toInt(), 6) << "one more than the merged counter";
    // The published key has to come from the imported seed, which shows that the manager did not
    // go on using the earlier identity.
    EXPECT_EQ(bundle.value(QStringLiteral("identityDhPub")).toString(),
              e2ee::_b64(e2ee::publicKeyBytes(e2ee::x25519FromSeed(QByteArray(32, '\x03')))));

    // Counters only rise; the same identity again is no change; a non-text seed writes nothing.
    put(QStringLiteral("e2ee.counters"), QStringLiteral("{\"spk\":7,\"opk\":0}"));
    EXPECT_FALSE(ok(run(_manager->importIdentityBundle(second))));
    // Each counter is merged by itself: spk stays at 7 against the imported 5, opk rises from 0 to
    // 4. Taking spk back to 5 would give ids out a second time.
    EXPECT_EQ(parsed(get(QStringLiteral("e2ee.counters"))),
              (QJsonObject{{QStringLiteral("spk"), 7}, {QStringLiteral("opk"), 4}}));
    QJsonObject notText = second;
    // A number where the seed text belongs. The import answers false, as for no change, and the
    // export below shows that the earlier seed is still there.
    notText.insert(QStringLiteral("sign"), 5);
    EXPECT_FALSE(ok(run(_manager->importIdentityBundle(notText))));
    const auto exported = ok(run(_manager->exportIdentityBundle()));
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->value(QStringLiteral("sign")), second.value(QStringLiteral("sign")));
    // The export carries the merged counter, not the 5 of the last import, so whoever imports it
    // continues above 7.
    EXPECT_EQ(exported->value(QStringLiteral("counters")).toObject().value(QStringLiteral("spk")).toInt(), 7);
}

// The owner bound here is a record inside the store. The store itself stays the one acquired for
// "alice" throughout, so get still reads the same account after the change to "dave".
TEST_F(KeyManagerTest, BindOwnerClearsAnotherOwnersKeysOnly) {
    const QString device = ok(run(_manager->ensureDeviceId()));
    ok(_manager->bindOwner(QStringLiteral("alice")));
    ok(run(_manager->localPublicBundleForUpload()));
    // The shared secret is filler: the test only needs a session that can be stored.
    e2ee::RatchetState state = e2ee::RatchetState::responder(QByteArray(32, 'k'), e2ee::newX25519KeyPair());
    ok(_manager->saveSession(QStringLiteral("bob"), state));
    ok(_manager->markSessionInitiator(QStringLiteral("bob")));
    ok(run(_manager->bumpDecryptFailure(QStringLiteral("bob"))));
    ok(_manager->markEncryptionEstablished(QStringLiteral("bob")));
    // Carol gets a marker but no saved session, so the peer index does not list her. Her marker is
    // expected to outlive the change of owner, while bob's is not.
    ok(_manager->markEncryptionEstablished(QStringLiteral("carol")));
    EXPECT_FALSE(ok(run(_manager->pinPeerIdentity(QStringLiteral("bob"), QByteArray(32, 'p')))));

    ok(_manager->bindOwner(QStringLiteral("alice")));
    EXPECT_TRUE(ok(run(_manager->loadSession(QStringLiteral("bob"))))) << "the same owner clears nothing";
    // Binding a blank owner is ignored: the recorded owner stays.
    ok(_manager->bindOwner(QString()));
    EXPECT_EQ(get(QStringLiteral("e2ee.owner")), QStringLiteral("alice"));

    // Another owner: the session, the identity, the pre-key, the counters and the records of the
    // indexed peer all have to go.
    ok(_manager->bindOwner(QStringLiteral("dave")));
    EXPECT_FALSE(ok(run(_manager->loadSession(QStringLiteral("bob")))));
    EXPECT_FALSE(ok(run(_manager->hasIdentity())));
    for (const char *gone : {"e2ee.sessinit.bob", "e2ee.fail.bob", "e2ee.encon.bob", "e2ee.sess.peers", "e2ee.spk",
                             "e2ee.counters", "e2ee.opks"}) {
        EXPECT_FALSE(get(QLatin1String(gone))) << gone;
    }
    EXPECT_EQ(get(QStringLiteral("e2ee.encon.carol")), QStringLiteral("1"));
    // The device id describes the installation and not the owner, so it survives.
    EXPECT_EQ(ok(run(_manager->ensureDeviceId())), device);
    EXPECT_TRUE(ok(run(_manager->pinPeerIdentity(QStringLiteral("bob"), QByteArray(32, 'p'))))) << "pins stay";
    // The pin for bob was made before the change. The same key still matches it, and a different
    // key gives false instead of replacing the pin.
    EXPECT_EQ(ok(run(_manager->pinPeerIdentity(QStringLiteral("bob"), QByteArray(32, 'q')))), false);
    EXPECT_EQ(get(QStringLiteral("e2ee.owner")), QStringLiteral("dave"));
}

TEST_F(KeyManagerTest, SmallRecordsLenientIndexAndStrictRecords) {
    // Initiator markers and failure counts.
    EXPECT_EQ(ok(run(_manager->sessionInitiatedByMe(QStringLiteral("k")))), std::nullopt);
    ok(_manager->markSessionInitiator(QStringLiteral("k")));
    // There are three answers: none without a record, false for the marker as written by this
    // call, and true for a stored "1".
    EXPECT_EQ(ok(run(_manager->sessionInitiatedByMe(QStringLiteral("k")))), false);
    put(QStringLiteral("e2ee.sessinit.k"), QStringLiteral("1"));
    EXPECT_EQ(ok(run(_manager->sessionInitiatedByMe(QStringLiteral("k")))), true);
    put(QStringLiteral("e2ee.fail.k"), QStringLiteral("many"));
    // A count that is not a number is taken as zero, so the next failure is counted as the first
    // instead of raising an error.
    EXPECT_EQ(ok(run(_manager->bumpDecryptFailure(QStringLiteral("k")))), 1);
    EXPECT_EQ(ok(run(_manager->bumpDecryptFailure(QStringLiteral("k")))), 2);
    ok(_manager->resetDecryptFailure(QStringLiteral("k")));
    EXPECT_EQ(ok(run(_manager->bumpDecryptFailure(QStringLiteral("k")))), 1);

    // A malformed index reads as empty and is rebuilt; non-texts are dropped.
    const e2ee::RatchetState state = e2ee::RatchetState::responder(QByteArray(32, 'k'), e2ee::newX25519KeyPair());
    put(QStringLiteral("e2ee.sess.peers"), QStringLiteral("{not json"));
    ok(_manager->saveSession(QStringLiteral("a"), state));
    EXPECT_EQ(get(QStringLiteral("e2ee.sess.peers")), QStringLiteral("[\"a\"]"));
    put(QStringLiteral("e2ee.sess.peers"), QStringLiteral("[1,\"a\",null]"));
    // Saving reads the index, keeps its texts and adds the new key: [1,"a",null] becomes ["a"],
    // then ["a","b"].
    ok(_manager->saveSession(QStringLiteral("b"), state));
    EXPECT_EQ(get(QStringLiteral("e2ee.sess.peers")), QStringLiteral("[\"a\",\"b\"]"));
    ok(_manager->deleteSession(QStringLiteral("a")));
    EXPECT_FALSE(ok(run(_manager->loadSession(QStringLiteral("a")))));
    // A name in the index is therefore no proof that its session still exists.
    EXPECT_EQ(get(QStringLiteral("e2ee.sess.peers")), QStringLiteral("[\"a\",\"b\"]"))
        << "the index outlives the session";

    // One-time pre-keys: -1 reads nothing (a malformed list does not matter); a known id is consumed.
    put(QStringLiteral("e2ee.opks"), QStringLiteral("{broken"));
    EXPECT_FALSE(ok(run(_manager->consumeOneTimePreKey(-1))));
    // With a real id the list has to be read, and unlike the index it is not forgiven when
    // malformed.
    EXPECT_TRUE(testing_support::threw<e2ee::FormatError>(run(_manager->consumeOneTimePreKey(4))));
    const QByteArray seed(32, '\x09');
    put(QStringLiteral("e2ee.opks"),
        QStringLiteral("[{\"id\":3,\"seed\":\"%1\"},{\"id\":4,\"seed\":\"%1\"}]").arg(e2ee::_b64(seed)));
    const auto consumed = ok(run(_manager->consumeOneTimePreKey(4)));
    ASSERT_TRUE(consumed);
    EXPECT_EQ(e2ee::privateKeyBytes(*consumed), seed);
    // A one-time pre-key is removed as it is handed out: the second request for 4 finds nothing,
    // and only entry 3 is left of the two.
    EXPECT_FALSE(ok(run(_manager->consumeOneTimePreKey(4))));
    EXPECT_EQ(QJsonDocument::fromJson(get(QStringLiteral("e2ee.opks"))->toUtf8()).array().size(), 1);

    // Every other record is read strictly.
    const struct {
        const char *name;
        const char *value;
    } broken[] = {{"e2ee.sess.a", "{\"dhsSeed\":1}"},
                  {"e2ee.spk", "[]"},
                  {"e2ee.spk", "{\"id\":\"1\",\"seed\":\"\",\"sig\":\"\"}"},
                  {"e2ee.counters", "{\"spk\":\"x\"}"},
                  {"e2ee.counters", "5"}};
    // The first row is caught by loadSession, as it is the record of session "a". In the others
    // that session is missing, which is no error, so the bundle has to raise it; for the counters
    // this works because a pre-key must first be made and needs an id.
    for (const auto &row : broken) {
        SCOPED_TRACE(std::string(row.name) + " = " + row.value);
        put(QLatin1String(row.name), QLatin1String(row.value));
        bool failed = testing_support::threw<e2ee::FormatError>(run(_manager->loadSession(QStringLiteral("a"))));
        failed = failed || testing_support::threw<e2ee::FormatError>(run(_manager->localPublicBundleForUpload()));
        EXPECT_TRUE(failed);
        // Each row must fail by its own record, not by one left over from the row before.
        ok(_owned->remove(QLatin1String(row.name)));
    }
}

// Plays a peer who fetched the bundle once and keeps sending while this side restarts and changes
// accounts.
TEST_F(KeyManagerTest, SessionsOpenAcrossRestartsAndStayPerAccount) {
    const QJsonObject bundle = ok(run(_manager->localPublicBundleForUpload()));
    const QString device = ok(run(_manager->ensureDeviceId()));
    e2ee_test::TestSender sender(bundle);
    const QString key = E2eeKeyManager::sessionKey(QStringLiteral("bob"), QStringLiteral("phone"));
    {
        const LocalIdentity identity = ok(run(_manager->ensureIdentity()));
        const e2ee::KeyPair preKey = ok(run(_manager->signedPreKeyPair(identity)));
        // The responder's half of the key agreement. There is no one-time key because the uploaded
        // bundle offered none; the signed pre-key then also serves as the first ratchet key pair.
        const QByteArray secret =
            e2ee::x3dhRespond(sender.ephemeralPub(), sender.identityDhPub(), identity.dhKeys, std::nullopt, preKey);
        e2ee::RatchetState state = e2ee::RatchetState::responder(secret, preKey);
        // Out of order, so that the session carries enough skipped keys to pass the entry limit.
        EXPECT_EQ(state.decrypt(sender.message(60, "sixty")), "sixty");
        ok(_manager->saveSession(key, state));
        // Checks the premise of the test: a session this large does not fit into one keychain
        // entry, so saving it goes through a sealed file.
        EXPECT_GT(state.toJson().size(), kKeychainEntryLimit);
    }

    open(QStringLiteral("alice"));  // a restart
    EXPECT_EQ(ok(run(_manager->ensureDeviceId())), device);
    EXPECT_EQ(ok(run(_manager->localPublicBundleForUpload())), bundle);
    auto state = ok(run(_manager->loadSession(key)));
    ASSERT_TRUE(state);
    // Message 3 was skipped when 60 was opened first, so it opens only if its stored key came back
    // with the session.
    EXPECT_EQ(state->decrypt(sender.message(3, "three")), "three");
    // Opening a message changes the state, so it is saved again for the last part of the test.
    ok(_manager->saveSession(key, *state));

    // Non-ASCII letters, a space and an emoji outside the basic plane, since the owner's name goes
    // into the entry names and the lease file.
    const QString other = QStringLiteral("Ёлка 🎄");
    open(other);
    EXPECT_NE(ok(run(_manager->ensureDeviceId())), device);
    EXPECT_FALSE(ok(run(_manager->hasIdentity())));
    EXPECT_FALSE(ok(run(_manager->loadSession(key))));
    EXPECT_FALSE(get(QStringLiteral("e2ee.sess.peers")));

    open(QStringLiteral("alice"));
    state = ok(run(_manager->loadSession(key)));
    ASSERT_TRUE(state);
    // The other account worked over the same keychain and folder, and alice's skipped key for
    // message 4 is still there.
    EXPECT_EQ(state->decrypt(sender.message(4, "four")), "four");
}

TEST(SealedFileSecureStore, LargeValuesNeverReachTheKeychain) {
    QTemporaryDir dir;
    auto keychain = std::make_shared<platform::MemorySecureStore>(kKeychainEntryLimit);
    platform::SealedFileSecureStore store(keychain, dir.filePath(QStringLiteral("sealed")));
    const QString name = QStringLiteral("e2ee.account.x.e2ee.sess.bob\x1ephone");
    // 5000 characters, which take 10000 bytes in UTF-8 as well as in UTF-16, far above the limit
    // of 2560.
    const QString large = QString(5000, QChar(u'ж'));
    ok(store.write(name, large, 1s));
    EXPECT_EQ(ok(run(store.read(name, 1s))), large);
    // Read from the keychain directly, past the sealed store, to see what really lies there: a
    // short reference to the file.
    const QString reference = ok(run(keychain->read(name, 1s))).value_or(QString());
    EXPECT_LT(reference.size(), 100);
    const QStringList files = QDir(dir.filePath(QStringLiteral("sealed"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files.first().contains(QStringLiteral("bob"))) << "the file name does not carry the entry name";

    // A file moved to another entry does not open there.
    const QString otherName = QStringLiteral("other");
    // Both halves are copied, the reference and the file, so nothing but the binding to the
    // entry's name can make the read fail.
    ok(keychain->write(otherName, reference, 1s));
    QFile::copy(store.filePathFor(name), store.filePathFor(otherName));
    EXPECT_TRUE(testing_support::threw<platform::SecureStoreError>(run(store.read(otherName, 1s))));

    // Back to a small value: the file goes; a value that looks like a reference stays a value.
    ok(store.write(name, QStringLiteral("small"), 1s));
    EXPECT_EQ(ok(run(store.read(name, 1s))), QStringLiteral("small"));
    EXPECT_FALSE(QFile::exists(store.filePathFor(name)));
    // The text of a genuine reference, stored as an ordinary value, must come back as text and not
    // be followed to a file.
    ok(store.write(name, reference, 1s));
    EXPECT_EQ(ok(run(store.read(name, 1s))), reference);
    ok(store.remove(name, 1s));
    EXPECT_EQ(ok(run(store.read(name, 1s))), std::nullopt);
    EXPECT_FALSE(QFile::exists(store.filePathFor(name)));
}

}  // namespace

}  // namespace key_manager_test
