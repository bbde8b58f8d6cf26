// Opening envelopes from an independent sender: copy choice, session building and replacing,
// the failure count, one-time pre-keys, the simultaneous-start rule and the identity pins.

#include "crypto/e2ee_errors.h"
#include "crypto/e2ee_service.h"
#include "crypto/prefs_key_store.h"
#include "crypto/ratchet_lease.h"
#include "fakes/e2ee_test_sender.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "support/task_outcome.h"
#include "support/utf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace e2ee_service_test {

using e2ee_test::envelopeCopy;
using e2ee_test::envelopeText;
using e2ee_test::envelopeV1;
using e2ee_test::envelopeV2;
using e2ee_test::TestSender;
using testing_support::Outcome;
using testing_support::run;

namespace {

using testing_support::s;
// The length is taken up to the first NUL, so the literals passed here may hold broken UTF-8 such
// as \xff\xfe but no zero byte.
QByteArray b(const char *text) { return QByteArray(text); }
QString b64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

using Opened = Outcome<std::optional<QString>>;

// The stored exception is rethrown to get its type back. Success and an error of another type both
// give nothing, so a test that expects no open failure has to check separately whether there was
// an error at all.
std::optional<E2eeOpenFailure> failureOf(const Opened &outcome) {
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const E2eeOpenException &e) {
        return e.failure;
    } catch (...) {}
    return std::nullopt;
}

// The opened text, or nothing for a failure and for an envelope that yields nothing.
std::optional<QString> textOf(const Opened &outcome) { return outcome.value.value_or(std::nullopt); }
// The outer optional says whether the task returned a value, the inner one whether that value
// holds a text. Unlike textOf, this tells "nothing to show" apart from a failed opening.
bool yieldsNothing(const Opened &outcome) { return !outcome.error && outcome.value && !*outcome.value; }

// Empty text stands for "no error", which lets tests use it both as the message of a failed
// assertion and as a check that something was thrown.
std::string errorText(const Opened &outcome) {
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so sessions, pins, counters and pre-keys held in
// the members start afresh and no test depends on another.
class E2eeServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed identity, so that comparisons with its key text are the same on every run.
        write(s("e2ee.ik.sign.seed"), b64(QByteArray(32, '\x07')));
        write(s("e2ee.ik.dh.seed"), b64(QByteArray(32, '\x09')));
        // The seeds are written before the key manager is first used. The bundle then goes to
        // every TestSender as the receiver's public keys, and the device id addresses the copies
        // in version 2 envelopes.
        bundle = value(keys.localPublicBundleForUpload());
        device = value(keys.ensureDeviceId());
        ownSignPub = bundle.value(s("identitySignPub")).toString();
    }

    // A failing task is reported but does not stop the test: the caller goes on with a default T.
    // For an optional that looks the same as "not stored", so the reported failure is what tells
    // the two apart.
    template <typename T>
    T value(QCoro::Task<T> task) {
        auto outcome = run(std::move(task));
        // The error is wrapped in an Opened without a value because errorText takes that type,
        // whatever T is.
        EXPECT_FALSE(outcome.error) << errorText(Opened{std::nullopt, outcome.error});
        return outcome.value.value_or(T{});
    }
    // Writes through the same owned store that the key manager uses, so a test can plant pre-keys
    // or change a session's mark behind the service's back.
    void write(const QString &name, const QString &text) {
        EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(owned->write(name, text))));
    }
    std::optional<QString> stored(const QString &name) { return value(owned->read(name)); }
    // The key is the bare user name for a version 1 session; for a version 2 session it is the
    // user name, the character \x1e and the sender's device id.
    bool hasSession(const QString &key) { return value(keys.loadSession(key)).has_value(); }

    // With `live` false the text is opened as history, which neither replaces a session nor adds
    // to the failure count.
    Opened open(const QString &peer, const QString &text, bool live = true) {
        return run(service.openFromPeer(peer, text, live));
    }
    // The handshake of `sender` carrying the identity signing key `iks` (not part of the agreement).
    static QJsonObject handshakeWith(const TestSender &sender, const QString &iks, std::optional<qint64> opk = {}) {
        // Inserting overwrites the sender's own `iks`. A second TestSender can thus present the
        // identity already pinned for a peer, so the test reaches the session rules instead of
        // stopping at the pin check.
        QJsonObject x3dh = sender.handshake(opk);
        x3dh.insert(s("iks"), iks);
        return x3dh;
    }

    // Members are built in this order and destroyed in reverse: the key store refers to `secure`
    // and `preferences`, the manager to `owned`, and the service to `keys`. Moving one above what
    // it uses would hand over an object that is not built yet.
    platform::MemorySecureStore secure;
    platform::PreferencesStore preferences{QString()};
    std::shared_ptr<OwnedKeyStore> owned =
        OwnedKeyStore::adopt(std::make_shared<PrefsKeyStore>(s("bob"), secure, preferences), [] {});
    E2eeKeyManager keys{owned};
    QString me = s("bob");
    QStringList identityChanges;
    // The user name is given as a function, so a test that changes `me` changes who the service
    // believes it is from the next call on. Each reported identity change is appended to
    // `identityChanges`.
    E2eeService service{keys, [this] { return me; }, [this](const QString &user) { identityChanges << user; }};
    QJsonObject bundle;
    QString device;
    QString ownSignPub;
};

}  // namespace

TEST_F(E2eeServiceTest, RecognisingEnvelopes) {
    const QString v2 = envelopeV2(s("alice"), s("d1"), {});
    struct Case {
        QString text;
        bool encrypted;
        bool fanout;
        std::optional<QString> from;
    };
    // The marker alone makes a text encrypted. To count as fan-out it must also decode to a JSON
    // object whose `v` is the number 2: the string "2" is not enough. An empty sender name leaves
    // the envelope a fan-out one but gives no sender.
    const Case cases[] = {
        {s("plain"), false, false, std::nullopt},
        {s("\x01TLVE1:%%%"), true, false, std::nullopt},
        {s("\x01TLVE1:e30"), true, false, std::nullopt},  // unpadded Base64 is refused
        {s("\x01TLVE1:") + b64(b("\xff\xfe{}")), true, false, std::nullopt},
        {s("\x01TLVE1:") + b64(b("[2]")), true, false, std::nullopt},
        {s("\x01TLVE1:") + b64(b("{\"v\":2,\"from\":{\"u\":\"\"}}")), true, true, std::nullopt},
        {s("\x01TLVE1:") + b64(b("{\"v\":\"2\",\"from\":{\"u\":\"a\"}}")), true, false, std::nullopt},
        {v2, true, true, s("alice")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(E2eeService::isEncrypted(c.text), c.encrypted) << c.text.toStdString();
        EXPECT_EQ(E2eeService::isFanout(c.text), c.fanout) << c.text.toStdString();
        EXPECT_EQ(E2eeService::fanoutFromUser(c.text), c.from) << c.text.toStdString();
        // Encrypted or not, a text that is not fan-out and cannot be read yields nothing without
        // an error. Broken fan-out envelopes do raise errors, which PerDeviceCopyChoice covers.
        if (!c.fanout) {
            EXPECT_TRUE(yieldsNothing(open(s("alice"), c.text))) << c.text.toStdString();
        }
    }
    EXPECT_TRUE(yieldsNothing(open(s("alice"), envelopeText({{s("m"), 5}}))));
    EXPECT_EQ(E2eeOpenException(E2eeOpenFailure::noSession).toString(),
              s("E2eeOpenException(E2eeOpenFailure.noSession)"));
    EXPECT_EQ(E2eeOpenException(E2eeOpenFailure::undecryptable).toString(),
              s("E2eeOpenException(E2eeOpenFailure.undecryptable)"));
}

TEST_F(E2eeServiceTest, HandshakeOpensSavesAndPins) {
    TestSender alice(bundle);
    const Opened first = open(s("alice"), envelopeV1(alice.next(b("hi")), alice.handshake()));
    ASSERT_FALSE(first.error) << errorText(first);
    EXPECT_EQ(first.value, s("hi"));
    EXPECT_TRUE(hasSession(s("alice")));
    // False differs from nothing here: the session exists and is marked as begun by the peer.
    // SimultaneousStartKeepsTheLargerIdentitysSession depends on this mark.
    EXPECT_EQ(value(keys.sessionInitiatedByMe(s("alice"))), std::optional<bool>(false));
    EXPECT_EQ(stored(s("e2ee.pin.alice")), b64(alice.identitySignPub()));
    // The next message comes without a handshake; one still carrying the first handshake opens
    // with the session that handshake built.
    EXPECT_EQ(open(s("alice"), envelopeV1(alice.next(b("two")))).value, s("two"));
    EXPECT_EQ(open(s("alice"), envelopeV1(alice.next(b("три")), alice.handshake())).value, s("три"));
    // Bytes that are not UTF-8 do not open, and the session stays as it was.
    EXPECT_EQ(failureOf(open(s("alice"), envelopeV1(alice.message(9, b("\xc3\x28"))))), E2eeOpenFailure::undecryptable);
    EXPECT_EQ(open(s("alice"), envelopeV1(alice.message(8, b("eight")))).value, s("eight"));
    EXPECT_EQ(failureOf(open(s("carol"), envelopeV1(alice.next(b("x"))))), E2eeOpenFailure::noSession);
}

TEST_F(E2eeServiceTest, PerDeviceCopyChoice) {
    TestSender alice(bundle);
    // One message serves all the cases. It can still be opened at the end because none of the
    // refused envelopes uses it up.
    const QString m = alice.next(b("to my device"));
    // `me` is captured by reference, so the copy is addressed to whoever `me` names at the time of
    // the call.
    const auto mine = [&](const QJsonValue &message) { return envelopeCopy(me, device, message, alice.handshake()); };
    struct Case {
        const char *name;
        QString peer;
        QString text;
        std::optional<E2eeOpenFailure> failure;
    };
    // A copy must match in both user and device: the first case offers the right user with another
    // device and the right device with another user, and neither is taken. A missing usable copy
    // counts as noSession, a malformed or mismatched envelope as undecryptable.
    const Case cases[] = {
        {"no copy for this device", s("alice"),
         envelopeV2(s("alice"), s("d1"),
                    {envelopeCopy(me, s("other"), m, alice.handshake()), envelopeCopy(s("carol"), device, m)}),
         E2eeOpenFailure::noSession},
        {"this device's copy without a text", s("alice"), envelopeV2(s("alice"), s("d1"), {mine(5)}),
         E2eeOpenFailure::noSession},
        {"sender other than the peer", s("carol"), envelopeV2(s("alice"), s("d1"), {mine(m)}),
         E2eeOpenFailure::undecryptable},
        {"empty sender device", s("alice"), envelopeV2(s("alice"), QString(), {mine(m)}),
         E2eeOpenFailure::undecryptable},
        {"from not an object", s("alice"),
         envelopeText({{s("v"), 2}, {s("from"), s("alice")}, {s("copies"), QJsonArray{mine(m)}}}),
         E2eeOpenFailure::undecryptable},
        {"copies not an array", s("alice"),
         envelopeText(
             {{s("v"), 2}, {s("from"), QJsonObject{{s("u"), s("alice")}, {s("d"), s("d1")}}}, {s("copies"), mine(m)}}),
         E2eeOpenFailure::undecryptable},
    };
    for (const Case &c : cases) EXPECT_EQ(failureOf(open(c.peer, c.text)), c.failure) << c.name;
    // A numeric sender name raises an error that is not an E2eeOpenException. failureOf therefore
    // gives nothing, and the non-empty error text proves that it did not simply succeed.
    const Opened mistyped = open(s("alice"), envelopeText({{s("v"), 2},
                                                           {s("from"), QJsonObject{{s("u"), 7}, {s("d"), s("d1")}}},
                                                           {s("copies"), QJsonArray{}}}));
    EXPECT_FALSE(failureOf(mistyped));
    EXPECT_NE(errorText(mistyped), std::string()) << "a mistyped sender is an error of its own";
    EXPECT_FALSE(
        hasSession(s("alice\x1e"
                     "d1")))
        << "nothing was opened so far";

    me.clear();
    // With `me` empty, the copy is addressed to the empty name as well and so would match by plain
    // comparison. It must still be refused, since a device without a user has no copy.
    EXPECT_EQ(failureOf(open(s("alice"), envelopeV2(s("alice"), s("d1"), {mine(m)}))), E2eeOpenFailure::noSession);
    me = s("bob");

    // An empty peer is accepted for version 2, where the envelope names its sender. The copy for
    // another device holds a number instead of a text, which must not keep this device's copy from
    // opening.
    const Opened opened = open(QString(), envelopeV2(s("alice"), s("d1"), {envelopeCopy(me, s("other"), 1), mine(m)}));
    ASSERT_FALSE(opened.error) << errorText(opened);
    EXPECT_EQ(opened.value, s("to my device"));
    EXPECT_TRUE(
        hasSession(s("alice\x1e"
                     "d1")));
    EXPECT_FALSE(hasSession(s("alice")));
}

TEST_F(E2eeServiceTest, HistoryNeverReplacesLiveDoes) {
    TestSender first(bundle);
    ASSERT_EQ(open(s("alice"), envelopeV1(first.next(b("one")), first.handshake())).value, s("one"));
    TestSender second(bundle);
    // The second and third senders carry the first one's identity key, so the pin matches and what
    // is tested is the replacing of sessions alone.
    const QString iks = b64(first.identitySignPub());
    const QString fresh = envelopeV1(second.next(b("new session")), handshakeWith(second, iks));

    EXPECT_EQ(failureOf(open(s("alice"), fresh, false)), E2eeOpenFailure::undecryptable);
    EXPECT_EQ(stored(s("e2ee.fail.alice")), std::nullopt) << "history failures are not counted";
    EXPECT_EQ(open(s("alice"), envelopeV1(first.next(b("still old")))).value, s("still old"));

    // This is the very envelope refused as history above. It opens now, so the earlier refusal
    // used nothing up.
    EXPECT_EQ(open(s("alice"), fresh).value, s("new session"));
    EXPECT_EQ(failureOf(open(s("alice"), envelopeV1(first.next(b("old"))), false)), E2eeOpenFailure::undecryptable);
    EXPECT_EQ(open(s("alice"), envelopeV1(second.next(b("after")))).value, s("after"));

    // A live handshake that fails to decrypt builds nothing: the session it would replace stays.
    TestSender third(bundle);
    EXPECT_EQ(failureOf(open(s("alice"), envelopeV1(s("{}"), handshakeWith(third, iks)))),
              E2eeOpenFailure::undecryptable);
    EXPECT_EQ(open(s("alice"), envelopeV1(second.next(b("kept")))).value, s("kept"));
}

TEST_F(E2eeServiceTest, ThirdLiveFailureDropsTheSession) {
    TestSender alice(bundle);
    ASSERT_EQ(open(s("alice"), envelopeV1(alice.next(b("one")), alice.handshake())).value, s("one"));
    // The message is valid JSON, but its `dh` is a number, and there is no handshake to build
    // another session from.
    const QString broken = envelopeV1(s("{\"dh\":1}"));
    EXPECT_EQ(failureOf(open(s("alice"), broken)), E2eeOpenFailure::undecryptable);
    EXPECT_EQ(failureOf(open(s("alice"), broken)), E2eeOpenFailure::undecryptable);
    EXPECT_EQ(stored(s("e2ee.fail.alice")), s("2"));
    EXPECT_EQ(open(s("alice"), envelopeV1(alice.next(b("ok")))).value, s("ok"));
    EXPECT_EQ(stored(s("e2ee.fail.alice")), std::nullopt);

    // Two more failures show that the success cleared the count: continuing from 2, the first of
    // them would have been the third failure and dropped the session. Counted afresh they reach 2,
    // and the next one drops the session, its count and its mark together.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(failureOf(open(s("alice"), broken)), E2eeOpenFailure::undecryptable);
    EXPECT_TRUE(hasSession(s("alice")));
    EXPECT_EQ(failureOf(open(s("alice"), broken)), E2eeOpenFailure::undecryptable);
    EXPECT_FALSE(hasSession(s("alice")));
    EXPECT_EQ(stored(s("e2ee.fail.alice")), std::nullopt);
    EXPECT_EQ(value(keys.sessionInitiatedByMe(s("alice"))), std::nullopt);
    EXPECT_EQ(failureOf(open(s("alice"), envelopeV1(alice.next(b("gone"))))), E2eeOpenFailure::noSession);
}

TEST_F(E2eeServiceTest, OneTimePreKeys) {
    const QByteArray seed(32, '\x05');
    const QByteArray opkPub = e2ee::publicKeyBytes(e2ee::x25519FromSeed(seed));
    // Both entries share one seed, so a sender built with `opkPub` can name either id, and the ids
    // alone decide which entry is used up. A single arg() call fills both %1 places.
    write(s("e2ee.opks"), s("[{\"id\":3,\"seed\":\"%1\"},{\"id\":4,\"seed\":\"%1\"}]").arg(b64(seed)));

    // This sender was built without a one-time key, so its agreement leaves that key out. Naming
    // the unknown id 99 must make the receiver leave it out too, or the two secrets would differ.
    TestSender unknown(bundle);
    EXPECT_EQ(open(s("alice"), envelopeV1(unknown.next(b("no opk")), unknown.handshake(99))).value, s("no opk"));

    // The key named by a handshake is gone even though its message does not decrypt.
    TestSender carol(bundle, opkPub);
    QJsonObject realNumber = carol.handshake();
    // 3.7 has to be cut to 3, not rounded to 4. One entry is left afterwards, and dave's handshake
    // naming id 4 opens below, so the entry removed here was 3.
    realNumber.insert(s("opk"), 3.7);
    EXPECT_EQ(failureOf(open(s("carol"), envelopeV1(s("{}"), realNumber))), E2eeOpenFailure::undecryptable);
    EXPECT_EQ(QJsonDocument::fromJson(stored(s("e2ee.opks")).value_or(QString()).toUtf8()).array().size(), 1);
    EXPECT_FALSE(hasSession(s("carol")));

    TestSender dave(bundle, opkPub);
    EXPECT_EQ(open(s("dave"), envelopeV1(dave.next(b("with opk")), dave.handshake(4))).value, s("with opk"));
    EXPECT_EQ(stored(s("e2ee.opks")), s("[]"));
}

TEST_F(E2eeServiceTest, SimultaneousStartKeepsTheLargerIdentitysSession) {
    // Identity key texts below and above this device's own (fixed in SetUp).
    const QString smaller = b64(QByteArray::fromHex("fbefbe").repeated(11).left(32));
    const QString larger = b64(QByteArray::fromHex("cf3cf3").repeated(11).left(32));
    ASSERT_LT(smaller, ownSignPub);
    ASSERT_GT(larger, ownSignPub);

    struct Case {
        const char *name;
        QString user;
        QString device;
        QString iks;
        bool replaced;
    };
    // With equal identities the device ids decide. In ASCII, '~' sorts above and '!' below all
    // letters and digits, so the two stand on either side of this device's own id.
    const Case cases[] = {
        {"larger identity: the handshake is ignored", s("carol"), QString(), larger, false},
        {"smaller identity: the handshake replaces", s("dave"), QString(), smaller, true},
        {"own identity, device id not below this one", me, s("~"), ownSignPub, false},
        {"own identity, device id below this one", me, s("!"), ownSignPub, true},
    };
    for (const Case &c : cases) {
        const auto envelope = [&](TestSender &sender, const char *text, bool withHandshake = true) {
            const std::optional<QJsonObject> x3dh =
                withHandshake ? std::optional<QJsonObject>(handshakeWith(sender, c.iks)) : std::nullopt;
            const QString m = sender.next(b(text));
            if (c.device.isEmpty()) return envelopeV1(m, x3dh);
            return envelopeV2(c.user, c.device, {envelopeCopy(me, device, m, x3dh)});
        };
        const QString key = E2eeKeyManager::sessionKey(c.user, c.device);
        TestSender first(bundle);
        ASSERT_EQ(open(c.user, envelope(first, "first")).value, s("first")) << c.name;
        // The first handshake left a session marked as begun by the peer. Overwriting the mark
        // makes it one begun by this device, which is the situation when both sides start at once.
        write(s("e2ee.sessinit.") + key, s("1"));
        TestSender second(bundle);
        const Opened opened = open(c.user, envelope(second, "second"));
        // An ignored handshake is not a failure: it raises no error and yields no text.
        EXPECT_FALSE(opened.error) << c.name << ": " << errorText(opened);
        EXPECT_EQ(textOf(opened), c.replaced ? std::optional<QString>(s("second")) : std::nullopt) << c.name;
        // A further message of the first sender, without a handshake, opens exactly when its
        // session is still the stored one.
        EXPECT_EQ(textOf(open(c.user, envelope(first, "old", false))).has_value(), !c.replaced) << c.name;
    }
}

TEST_F(E2eeServiceTest, ChangedIdentityIsRefusedAndTheOldSessionStillOpens) {
    TestSender alice(bundle);
    ASSERT_EQ(open(s("alice"), envelopeV1(alice.next(b("one")), alice.handshake())).value, s("one"));
    const QByteArray seed(32, '\x05');
    write(s("e2ee.opks"), s("[{\"id\":3,\"seed\":\"%1\"}]").arg(b64(seed)));
    // Apart from its identity key the handshake is in order, down to a one-time key that exists.
    // The refusal can thus come from the pin alone, and it must come before the pre-key is used
    // up.
    TestSender impostor(bundle, e2ee::publicKeyBytes(e2ee::x25519FromSeed(seed)));
    const Opened refused = open(s("alice"), envelopeV1(impostor.next(b("evil")), impostor.handshake(3)));
    EXPECT_EQ(errorText(refused), "Peer identity changed");
    EXPECT_TRUE(testing_support::threw<e2ee::StateError>(refused));
    EXPECT_EQ(identityChanges, QStringList{s("alice")});
    EXPECT_EQ(QJsonDocument::fromJson(stored(s("e2ee.opks")).value_or(QString()).toUtf8()).array().size(), 1)
        << "nothing consumed";
    EXPECT_EQ(stored(s("e2ee.pin.alice")), b64(alice.identitySignPub())) << "pins are never replaced";
    EXPECT_EQ(open(s("alice"), envelopeV1(alice.next(b("two")))).value, s("two"));
}

TEST_F(E2eeServiceTest, OwnDevicesAreNotPinChecked) {
    TestSender other(bundle);
    QJsonObject x3dh = other.handshake();
    // The same omission by another user would be refused. Between devices of one user no `iks` is
    // needed, and none is pinned.
    x3dh.remove(s("iks"));
    const Opened opened = open(me, envelopeV2(me, s("d2"), {envelopeCopy(me, device, other.next(b("mine")), x3dh)}));
    EXPECT_EQ(opened.value, s("mine")) << errorText(opened);
    EXPECT_EQ(stored(s("e2ee.pin.bob")), std::nullopt);
    EXPECT_TRUE(identityChanges.isEmpty());
}

TEST_F(E2eeServiceTest, HandshakesOfOtherUsersNeedAnIdentityKey) {
    const QByteArray seed(32, '\x05');
    write(s("e2ee.opks"), s("[{\"id\":3,\"seed\":\"%1\"}]").arg(b64(seed)));
    TestSender alice(bundle, e2ee::publicKeyBytes(e2ee::x25519FromSeed(seed)));
    const QString m = alice.next(b("hi"));
    // The values are a JSON null, a number, a key one byte short of 32 and a text that is not
    // Base64. Each must be refused before a session, a pin or the pre-key is touched, which is why
    // the same message and pre-key 3 still open after the loop.
    for (const QJsonValue &iks :
         {QJsonValue(), QJsonValue(7), QJsonValue(b64(QByteArray(31, 'k'))), QJsonValue(s("no base64"))}) {
        QJsonObject x3dh = alice.handshake(3);
        if (iks.isUndefined()) x3dh.remove(s("iks"));
        else x3dh.insert(s("iks"), iks);
        const Opened refused = open(s("alice"), envelopeV1(m, x3dh));
        EXPECT_TRUE(refused.error) << iks.toVariant().toString().toStdString();
        EXPECT_FALSE(failureOf(refused)) << "an error of its own, not a failed opening";
    }
    EXPECT_FALSE(hasSession(s("alice")));
    EXPECT_EQ(stored(s("e2ee.pin.alice")), std::nullopt);
    EXPECT_EQ(QJsonDocument::fromJson(stored(s("e2ee.opks")).value_or(QString()).toUtf8()).array().size(), 1);
    EXPECT_EQ(open(s("alice"), envelopeV1(m, alice.handshake(3))).value, s("hi"));

    // An unnamed sender of a version 1 envelope gets no session of its own.
    TestSender nameless(bundle);
    // Version 1 envelopes do not name their sender, so with an empty peer there is no name to keep
    // a session under, valid handshake or not.
    EXPECT_EQ(failureOf(open(QString(), envelopeV1(nameless.next(b("who")), nameless.handshake()))),
              E2eeOpenFailure::noSession);
    EXPECT_FALSE(hasSession(QString()));
}

}  // namespace e2ee_service_test
