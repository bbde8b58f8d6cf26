// The X3DH responder and the receiving ratchet against an independent sender: one table of
// message streams, each step checked to open or to fail without leaving a trace.

#include "crypto/e2ee_core.h"
#include "fakes/e2ee_test_sender.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

namespace ratchet_test {

namespace {

using Json = nlohmann::ordered_json;
using e2ee::RatchetState;

// The receiving device's long-term keys and the bundle a sender starts from.
struct Device {
    // The default initialisers run for each Device, so every Stream works on keys of its own and
    // no row can lean on another row's keys.
    e2ee::KeyPair sign = e2ee::newEd25519KeyPair();
    e2ee::KeyPair identityDh = e2ee::newX25519KeyPair();
    e2ee::KeyPair signedPreKey = e2ee::newX25519KeyPair();

    QJsonObject bundle() const {
        // Taken once, so the published pre-key and the bytes under the signature are the same.
        const QByteArray preKeyPub = e2ee::publicKeyBytes(signedPreKey);
        return {{QStringLiteral("identitySignPub"), e2ee::_b64(e2ee::publicKeyBytes(sign))},
                {QStringLiteral("identityDhPub"), e2ee::_b64(e2ee::publicKeyBytes(identityDh))},
                {QStringLiteral("signedPreKeyId"), 1},
                {QStringLiteral("signedPreKeyPub"), e2ee::_b64(preKeyPub)},
                {QStringLiteral("signedPreKeySig"), e2ee::_b64(e2ee::ed25519Sign(sign, preKeyPub))}};
    }
};

// Ct, Tag, Nonce and Short all change the "ct" member and Dh changes the header key. Reorder and
// AddMember leave the four values alone and change only the JSON text around them.
enum class Tamper { Ct, Tag, Nonce, Dh, Short, Reorder, AddMember };

// Json is ordered_json, so parsing and dumping keep the sender's member order. With a sorting type
// every case would also reorder the members, and a failure would no longer point to the one change
// asked for.
QString tamper(const QString &message, Tamper how) {
    Json m = Json::parse(message.toStdString());
    // A negative index counts from the end: -1 on 40 bytes is byte 39. XOR with 0x10 turns over
    // exactly one bit, so the value differs whatever it was, and the result is still valid base64
    // of the same length.
    const auto flip = [&m](const char *member, int index) {
        QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(m[member].get<std::string>()));
        raw[index < 0 ? raw.size() + index : index] = char(raw[index < 0 ? raw.size() + index : index] ^ 0x10);
        m[member] = raw.toBase64().toStdString();
    };
    switch (how) {
    case Tamper::Ct: flip("ct", 12); break;
    case Tamper::Tag: flip("ct", -1); break;
    case Tamper::Nonce: flip("ct", 0); break;
    case Tamper::Dh: flip("dh", 7); break;
    // Still valid base64, so it is the length that is wrong and not the encoding.
    case Tamper::Short: m["ct"] = QByteArray(27, 'x').toBase64().toStdString(); break;
    case Tamper::Reorder: {
        Json reordered = Json::object();
        // Copies just these four names, so a message sent with extra members would lose them here.
        for (const char *name : {"n", "dh", "pn", "ct"}) reordered[name] = m[name];
        m = reordered;
        break;
    }
    case Tamper::AddMember: m["via"] = "relay"; break;
    }
    return QString::fromStdString(m.dump());
}

// Joins one sender to one receiving session. Rows make messages with send(), then pass them to
// opens() or fails(), which carry the checks on the stored state, so a row needs to state only
// what is particular to it.
class Stream {
public:
    Stream()
        : _sender(_device.bundle()) {
        // No one-time key is passed because _sender was built without one; both sides must agree
        // on that or the secrets differ.
        const QByteArray secret = e2ee::x3dhRespond(_sender.ephemeralPub(), _sender.identityDhPub(), _device.identityDh,
                                                    std::nullopt, _device.signedPreKey);
        EXPECT_EQ(secret.toHex(), _sender.sharedSecret().toHex()) << "both sides derive the same secret";
        // Assigned here and not in the initialiser list because the secret first needs the
        // sender's public keys.
        _state = RatchetState::responder(secret, _device.signedPreKey);
    }

    e2ee_test::TestSender &sender() { return _sender; }
    RatchetState &state() { return _state; }

    // The number is free, so rows can make messages out of order or with gaps. The text takes the
    // current chain number, so an old-chain message has to be made before newChain().
    QString send(qint64 n, const QList<QPair<QString, QString>> &extra = {}) {
        return _sender.message(n, _text(n), extra);
    }
    // The sender learns the receiver's ratchet key from the stored session, standing in for
    // the reply this client never sends.
    void newChain() {
        // Reads the key the session holds at this moment, so the place of this call among the
        // opens() calls matters.
        const auto stored = QJsonDocument::fromJson(_state.toJson().toUtf8()).object();
        _sender.newChain(QByteArray::fromBase64(stored.value(QStringLiteral("dhsPub")).toString().toLatin1()));
        ++_chain;
    }

    /// Opens a message made by send() in chain `chain` (the current one by default).
    void opens(const QString &message, qint64 n, int chain = -1) {
        QByteArray plain;
        // An exception becomes a failure naming the message. FAIL returns from opens() only: the
        // checks below are skipped, but the row itself goes on.
        try {
            plain = _state.decrypt(message);
        } catch (const std::exception &e) {
            FAIL() << "message " << n << " did not open: " << e.what();
        }
        EXPECT_EQ(plain, _text(n, chain < 0 ? _chain : chain));
        // Every successful open also tests the storage round trip, so the rows cover it with
        // skipped keys present and with none.
        _storesAndReloads();
    }

    // Without an error text any std::exception will do; with one, what() must match exactly. The
    // state is compared as stored JSON, so a counter, chain key or skipped key left behind by a
    // half-done decrypt shows up.
    void fails(const QString &message, const char *error = nullptr) {
        const QString before = _state.toJson();
        try {
            _state.decrypt(message);
            // ADD_FAILURE does not return, so the state is still compared after an unexpected
            // open.
            ADD_FAILURE() << "the message opened";
        } catch (const std::exception &e) {
            if (error) {
                EXPECT_STREQ(e.what(), error);
            }
        }
        EXPECT_EQ(_state.toJson(), before) << "a failed message leaves the state as it was";
    }

private:
    // Chain and number are both in the text, so a message opened with the right key but expected
    // under the wrong chain is caught: message 2 of chain 0 reads "chain 0 message 2 ✓".
    QByteArray _text(qint64 n, int chain = -1) const {
        return QStringLiteral("chain %1 message %2 ✓").arg(chain < 0 ? _chain : chain).arg(n).toUtf8();
    }
    // The stored form reads back equal, skipped keys in the same order.
    void _storesAndReloads() {
        const QString json = _state.toJson();
        const RatchetState reloaded = RatchetState::fromJson(json);
        EXPECT_EQ(reloaded, _state);
        EXPECT_EQ(reloaded.toJson(), json);
    }

    // Members are initialised in the order declared, and _sender is built from _device.bundle(),
    // so _device must stay above it.
    Device _device;
    e2ee_test::TestSender _sender;
    RatchetState _state;
    int _chain = 0;
};

// Compared exactly, so the rows below prove that the limit refused the message and not some later
// check.
constexpr auto kTooMany = "ratchet: too many skipped messages";

struct StreamCase {
    const char *name;
    std::function<void(Stream &)> run;
};

const StreamCase kStreams[] = {
    {"in order",
     [](Stream &s) {
         for (qint64 n = 0; n < 3; ++n) s.opens(s.send(n), n);
         EXPECT_TRUE(s.state().skipped.isEmpty());
     }},
    {"first message with a later number",
     [](Stream &s) {
         // Keys 0, 1 and 2 are put aside on the way to 3.
         s.opens(s.send(3), 3);
         EXPECT_EQ(s.state().skipped.size(), 3);
     }},
    {"0, 2, 1",
     [](Stream &s) {
         const QString one = s.send(1);
         s.opens(s.send(0), 0);
         s.opens(s.send(2), 2);
         // ASSERT leaves only this lambda, so the other rows still run.
         ASSERT_EQ(s.state().skipped.size(), 1);
         s.opens(one, 1);
         EXPECT_TRUE(s.state().skipped.isEmpty()) << "the skipped key is used once";
         s.fails(one);
     }},
    {"two ratchet steps with old-chain messages",
     [](Stream &s) {
         // Made before newChain(), so they belong to chain 0 although they are opened two chains
         // later.
         const QString a1 = s.send(1), a2 = s.send(2);
         s.opens(s.send(0), 0);
         s.newChain();
         const QString b0 = s.send(0);
         s.opens(s.send(1), 1);  // steps the ratchet; keys of a1, a2 and b0 are kept
         EXPECT_EQ(s.state().skipped.size(), 3);
         s.newChain();
         s.opens(s.send(0), 0);
         // The current chain is 2 by now, so the chain of each late message is given. Opening them
         // in mixed order shows that keys of two older chains are found independently of their
         // age.
         s.opens(a2, 2, 0);
         s.opens(b0, 0, 1);
         s.opens(a1, 1, 0);
         EXPECT_TRUE(s.state().skipped.isEmpty());
     }},
    {"gap of 1000 opens",
     [](Stream &s) {
         s.opens(s.send(0), 0);
         // After message 0 the next is 1, so 1 to 1000 are skipped: exactly 1000 keys, which is
         // still allowed.
         s.opens(s.send(1001), 1001);
         EXPECT_EQ(s.state().skipped.size(), 1000);
     }},
    {"gap of 1001 fails",
     [](Stream &s) {
         s.opens(s.send(0), 0);
         // Here 1 to 1001 would be skipped, one too many. Message 1 opens afterwards because the
         // refusal did not move the chain.
         s.fails(s.send(1002), kTooMany);
         s.opens(s.send(1), 1);
     }},
    {"first message beyond 1000 fails",
     [](Stream &s) {
         // Nothing has been opened yet, so counting starts at 0: number 1001 skips 0 to 1000,
         // which is 1001 keys, while number 1000 skips 0 to 999.
         s.fails(s.send(1001), kTooMany);
         s.opens(s.send(1000), 1000);
     }},
    {"after 1001 skipped the first key is gone",
     [](Stream &s) {
         const QString zero = s.send(0), one = s.send(1);
         s.opens(s.send(1000), 1000);
         // The store already holds the keys of 0 to 999. Skipping 1001 would make 1001 keys, so
         // the oldest, that of message 0, is dropped and message 1 still opens. The limit thus
         // holds for the whole store as well as for one gap.
         s.opens(s.send(1002), 1002);
         EXPECT_EQ(s.state().skipped.size(), 1000);
         s.fails(zero);
         s.opens(one, 1);
     }},
    {"flipped bits, a short ct, then the good message",
     [](Stream &s) {
         s.opens(s.send(0), 0);
         const QString good = s.send(1);
         // All five run against the same session, so each failure must leave it fit for the next
         // one and for the good message. A changed dh looks like a new ratchet key, so that case
         // also shows that a step begun in vain is not kept.
         for (const Tamper how : {Tamper::Ct, Tamper::Tag, Tamper::Nonce, Tamper::Dh, Tamper::Short}) {
             SCOPED_TRACE(int(how));
             s.fails(tamper(good, how));
         }
         s.opens(good, 1);
     }},
    {"a flipped dh on the first message",
     [](Stream &s) {
         const QString first = s.send(0);
         // The same check on a session that has opened nothing, where no earlier chain exists to
         // fall back on.
         s.fails(tamper(first, Tamper::Dh));
         s.opens(first, 0);
     }},
    {"reordered or added members change the associated data",
     [](Stream &s) {
         const QString good = s.send(0);
         s.fails(tamper(good, Tamper::Reorder));
         s.fails(tamper(good, Tamper::AddMember));
         s.opens(good, 0);
     }},
    {"extra members in the sender's order open",
     [](Stream &s) {
         // Unlike the added member above, these were there when the sender sealed the message, so
         // they are part of what it authenticated.
         s.opens(s.send(0, {{QStringLiteral("v"), QStringLiteral("2")},
                            {QStringLiteral("note"), QStringLiteral("привет ✓")}}),
                 0);
     }},
    {"malformed messages",
     [](Stream &s) {
         s.opens(s.send(0), 0);
         // In turn: no JSON, not an object, wrong type with members missing, a dh of three bytes,
         // and a dh that is not base64.
         for (const char *bad : {"", "[]", "{\"dh\":1}", "{\"dh\":\"AAAA\",\"n\":1,\"pn\":0,\"ct\":\"AAAA\"}",
                                 "{\"dh\":\"!!\",\"n\":1,\"pn\":0,\"ct\":\"AAAA\"}"}) {
             s.fails(QString::fromLatin1(bad));
         }
         // Starts from a real message so that the number is the only thing wrong; 1.5 must be
         // refused and not cut down to 1.
         Json m = Json::parse(s.send(1).toStdString());
         m["n"] = 1.5;
         s.fails(QString::fromStdString(m.dump()));
     }},
};

TEST(Ratchet, SenderStreams) {
    for (const StreamCase &row : kStreams) {
        SCOPED_TRACE(row.name);
        // A new Stream for each row, so the order of the table does not matter.
        Stream stream;
        row.run(stream);
    }
}

TEST(Ratchet, OneTimePreKeyJoinsTheAgreement) {
    Device device;
    const e2ee::KeyPair oneTime = e2ee::newX25519KeyPair();
    e2ee_test::TestSender sender(device.bundle(), e2ee::publicKeyBytes(oneTime));
    // Only the one-time key varies between the calls. Leaving it out does not throw; it yields
    // another secret, so the mismatch would first show when a message fails to open.
    const auto respond = [&](std::optional<e2ee::KeyPair> key) {
        return e2ee::x3dhRespond(sender.ephemeralPub(), sender.identityDhPub(), device.identityDh, key,
                                 device.signedPreKey);
    };
    EXPECT_EQ(respond(oneTime), sender.sharedSecret());
    EXPECT_NE(respond(std::nullopt), sender.sharedSecret());
}

TEST(Ratchet, FromJsonRefusesEachWrongKind) {
    Stream stream;
    // Opening number 2 first fills the receiving side and leaves two skipped keys, so the cases
    // break a state that has been in use.
    stream.opens(stream.send(2), 2);
    const Json good = Json::parse(stream.state().toJson().toStdString());
    struct Case {
        const char *member;
        Json value;  // null Json with `remove` set drops the member
        bool remove;
    };
    // Absent, null and wrongly typed are separate cases. "AAAA" is valid base64 but only three
    // bytes long, and numbers given as "0" or 1.5 must not be converted.
    const Case cases[] = {
        {"dhsSeed", nullptr, true},
        {"dhsSeed", 5, false},
        {"dhsPub", nullptr, false},
        {"rk", "not base64!", false},
        {"rk", "AAAA", false},
        {"dhrPub", 7, false},
        {"cks", true, false},
        {"ckr", Json::array(), false},
        {"ns", "0", false},
        {"nr", 1.5, false},
        {"pn", nullptr, true},
        {"pendingHandshake", "x", false},
        {"acceptedHandshakeKey", 3, false},
        {"skipped", Json::array(), false},
        {"skipped", Json{{"k|1", 4}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.value.dump());
        Json broken = good;
        if (c.remove) broken.erase(c.member);
        else broken[c.member] = c.value;
        // The type matters: an exception from the JSON library getting through would fail here.
        EXPECT_THROW(RatchetState::fromJson(QString::fromStdString(broken.dump())), e2ee::FormatError);
    }
    for (const char *text : {"", "[]", "{"})
        EXPECT_THROW(RatchetState::fromJson(QString::fromLatin1(text)), e2ee::FormatError);

    // Optional members may be absent or null; handshake fields are kept as stored.
    Json lean = good;
    lean.erase("skipped");
    lean["dhrPub"] = nullptr;
    lean.erase("cks");
    // "z" stands before "a" on purpose: the expected bytes below hold only if the member order is
    // kept and "ü" is not escaped.
    lean["pendingHandshake"] = Json{{"z", 1}, {"a", "ü"}};
    lean["acceptedHandshakeKey"] = "ek";
    const RatchetState read = RatchetState::fromJson(QString::fromStdString(lean.dump()));
    EXPECT_FALSE(read.dhrPub);
    EXPECT_TRUE(read.skipped.isEmpty());
    EXPECT_EQ(*read.pendingHandshake, QByteArray("{\"z\":1,\"a\":\"ü\"}"));
    EXPECT_EQ(RatchetState::fromJson(read.toJson()), read);
}

TEST(Ratchet, SmallOrderRatchetKeyIsRefused) {
    Stream stream;
    Json m = Json::parse(stream.send(0).toStdString());
    // Has the length of an X25519 key and is valid base64, so neither of those checks can be what
    // refuses it.
    m["dh"] = QByteArray(32, '\0').toBase64().toStdString();
    stream.fails(QString::fromStdString(m.dump()));
}

}  // namespace

}  // namespace ratchet_test
