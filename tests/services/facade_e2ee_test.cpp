// The facade's opening of encrypted messages against the fake backend over TLS: history pages
// (cache, then the decrypt queue in sequence order), live envelopes, the bookkeeping of failures,
// the state before the device is published, restarts and windows without the device-key lease.

#include "crypto/e2ee_errors.h"
#include "crypto/e2ee_service.h"
#include "crypto/key_manager.h"
#include "fakes/e2ee_test_sender.h"
#include "fakes/fake_backend.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/tolvar_service_impl.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "chat.pb.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace facade_e2ee_test {

using e2ee_test::envelopeCopy;
using e2ee_test::envelopeV1;
using e2ee_test::envelopeV2;
using e2ee_test::innerPayload;
using e2ee_test::TestSender;
using testing_support::waitUntil;

namespace {

// The text a test expects wherever an envelope stayed closed. It is compared as a whole string, so
// it has to match the facade's own placeholder exactly.
const QString kPlaceholder = QString::fromUtf8("Старое зашифрованное сообщение");

// Finishes at once whatever duration it is given, so the facade's retries cost the tests no real
// time.
QCoro::Task<> instantWait(std::chrono::milliseconds) { co_return; }

QByteArray b(const char *text) { return QByteArray(text); }

// `out` follows from the sender: "bob" is the account that window() binds, so a message from him
// counts as his own. The comparison goes through QByteArray to compare the characters, not the
// pointers.
tolvar::Message wire(const char *id, qint64 seq, const QString &text, const char *sender = "alice") {
    tolvar::Message m;
    m.set_id(id);
    m.set_seq(seq);
    m.set_sender_id(sender);
    m.set_out(QByteArray(sender) == "bob");
    m.set_text(text.toStdString());
    return m;
}

tolvar::MessageList page(std::vector<tolvar::Message> messages) {
    tolvar::MessageList list;
    for (auto &m : messages) *list.add_messages() = std::move(m);
    return list;
}

// Holds the decrypt queue until released, so that a test can act while jobs wait behind it.
QCoro::Task<int> heldJob(std::shared_ptr<SettledSignal> release) {
    // The signal is held by the coroutine's own shared pointer, so it outlives the test's copy.
    // The 0 returned afterwards only gives the queue a job of type int.
    co_await awaitSettled(std::move(release));
    co_return 0;
}

// Windows made by one test share the backend, the secure store, the preferences and the folder, as
// windows of one installation would. Key state therefore survives windows.clear(), which is how a
// restart is played.
class FacadeE2eeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::AppFolders::setApplicationSupportDirOverride(dir.path()); }
    void TearDown() override {
        // The windows go first, while the folder override still holds, so none of them is alive
        // when the path points back to the real folder.
        windows.clear();
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    /// A window's facade over the shared stores, bound to bob.
    TolvarServiceImpl &window(bool ownsDeviceKeys = true) {
        TolvarServiceCallbacks callbacks;
        callbacks.onMessage = [this](const QString &, const Message &m) {
            journal << "message " + m.id.value_or("-") + " " + m.text.value_or("-");
        };
        // `plain` is written as a number, so an edit that came out of an envelope ends in 0 in the
        // journal.
        callbacks.onEdit = [this](const QString &, const QString &id, const QString &text, bool plain) {
            journal << QString("edit %1 %2 %3").arg(id, text).arg(plain);
        };
        callbacks.onReconnected = [this] { ++reconnects; };
        // The vector holds pointers, so a reference returned earlier stays valid when a later
        // window makes the vector grow.
        windows.push_back(std::make_unique<TolvarServiceImpl>(
            ownsDeviceKeys, [] { return std::optional<QString>("tok"); }, std::move(callbacks),
            TolvarServiceEnv{.channel = backend.channel(),
                             .retryWait = instantWait,
                             .secureStore = &secure,
                             .preferences = &preferences}));
        QCoro::waitFor(windows.back()->setMyUserId("bob"));
        return *windows.back();
    }
    /// The main window, published, and a sender that started a session toward it.
    TolvarServiceImpl &publishedWindow() {
        // Has to be the first living window of the test: while another one holds the device keys,
        // a new window gets none and the check below fails.
        TolvarServiceImpl &w = window();
        EXPECT_TRUE(w._ownedKeys);
        QCoro::waitFor(w._finishPublicationForTest());
        E2eeKeyManager keys = w.e2ee().keyManager();
        // Public half only, which is what a TestSender needs to start its session. `device` is
        // kept for V2 envelopes, whose copies are addressed to one device.
        bundle = QCoro::waitFor(keys.localPublicBundleForUpload());
        device = QCoro::waitFor(keys.ensureDeviceId());
        return w;
    }
    QList<Message> history(TolvarServiceImpl &w) {
        auto outcome = testing_support::run(w.lookupHistory("dm_alice_bob", 0, 50));
        EXPECT_FALSE(outcome.error);
        return outcome.value.value_or(HistoryPage{}).messages;
    }
    static QStringList texts(const QList<Message> &messages) {
        QStringList out;
        for (const Message &m : messages) out << m.text.value_or("-");
        return out;
    }
    void serve(std::vector<tolvar::Message> messages) {
        backend.reply("/tolvar.ChatService/GetHistory", page(std::move(messages)));
    }

    // Members are destroyed in reverse order, so the windows go before the stores, which they hold
    // by raw pointer, and before the folder.
    QTemporaryDir dir;
    fakes::FakeBackend backend;
    platform::MemorySecureStore secure;
    platform::PreferencesStore preferences{QString()};
    std::vector<std::unique_ptr<TolvarServiceImpl>> windows;
    QJsonObject bundle;
    QString device;
    QStringList journal;
    int reconnects = 0;
};

}  // namespace

TEST_F(FacadeE2eeTest, HistoryOpensEveryPartInSequenceOrderAndARestartReadsTheCache) {
    TolvarServiceImpl &w = publishedWindow();
    TestSender alice(bundle);
    // The inner payload's keys show in the assertions: "b" becomes the text, "r" the reply's text,
    // "p" the poll's question and options, and "n" inside "f" the forwarded name.
    const QString first =
        innerPayload({{"b", "hello"},
                      {"r", "quoted"},
                      {"p", QJsonObject{{"q", "Tea?"}, {"o", QJsonArray{QJsonObject{{"i", 1}, {"t", "Yes"}}}}}},
                      {"f", QJsonObject{{"n", "Origin"}, {"i", "c9"}}}});
    // The order of the next() calls is the sender's message order. Only the first envelope carries
    // the handshake, so "second" cannot open until this one has started the session.
    const QString five = envelopeV1(alice.next(first.toUtf8()), alice.handshake());
    const QString seven = envelopeV1(alice.next(b("second")));
    tolvar::Message m5 = wire("m5", 5, five);
    m5.mutable_reply()->set_name("Ann"), m5.mutable_reply()->set_text(five.toStdString());
    m5.mutable_poll()->set_question("sealed");
    auto *option = m5.mutable_poll()->add_options();
    option->set_id("1"), option->set_text("sealed");
    // Number 7 is listed before 5. Decrypting in list order would meet 7 without a session and
    // fail, while the result must still come back in list order.
    serve({wire("m7", 7, seven), m5, wire("p1", 8, "plain")});

    const QList<Message> opened = history(w);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(texts(opened), (QStringList{"second", "hello", "plain"})) << "5 opened before 7, in list order";
    EXPECT_EQ(opened[1].reply->text, "quoted");
    EXPECT_EQ(opened[1].reply->name, "Ann");
    EXPECT_EQ(opened[1].poll->question, "Tea?");
    EXPECT_EQ(opened[1].poll->options[0].text, "Yes");
    EXPECT_EQ(opened[1].forwarded->fromName, "Origin");
    EXPECT_TRUE(w.vaultRequests.isEmpty()) << "nothing failed, and the vault is not unlocked";

    // A restart: the message keys are used up, so only the cache can give the texts again.
    windows.clear();
    TolvarServiceImpl &restarted = window();
    QCoro::waitFor(restarted._finishPublicationForTest());
    EXPECT_EQ(texts(history(restarted)), (QStringList{"second", "hello", "plain"}));
}

TEST_F(FacadeE2eeTest, WindowsWithoutTheLeaseOpenNothing) {
    TolvarServiceImpl &main = publishedWindow();
    TestSender alice(bundle);
    serve({wire("m1", 1, envelopeV1(alice.next(b("hi")), alice.handshake())), wire("p1", 2, "plain")});
    // With true the window asks for the keys but finds them held by `main`; with false it does not
    // ask. Both must end in the same state.
    for (bool ownsDeviceKeys : {true, false}) {
        TolvarServiceImpl &other = window(ownsDeviceKeys);
        EXPECT_FALSE(other._ownedKeys);
        EXPECT_EQ(texts(history(other)), (QStringList{kPlaceholder, "plain"}));
        EXPECT_THROW(other.e2ee(), e2ee::StateError);
    }
    // `main` reads last on purpose: a message key works once, so "hi" would not open here if
    // another window had used it.
    EXPECT_EQ(texts(history(main)), (QStringList{"hi", "plain"})) << "nothing was consumed by the others";
}

TEST_F(FacadeE2eeTest, OwnMessagesAndFailedOnesAreNotRetried) {
    TolvarServiceImpl &w = publishedWindow();
    TestSender mine(bundle);
    QJsonObject x3dh = mine.handshake();
    // A V2 envelope holds copies per device. This one has a copy for bob's current device, so his
    // message from "d2" opens, while his own V1 message o1 stays closed.
    const QString ownV2 = envelopeV2("bob", "d2", {envelopeCopy("bob", device, mine.next(b("from my phone")), x3dh)});
    serve({wire("o1", 1, envelopeV1(mine.next(b("x")), x3dh), "bob"), wire("o2", 2, ownV2, "bob")});
    EXPECT_EQ(texts(history(w)), (QStringList{kPlaceholder, "from my phone"}));
    EXPECT_EQ(w.vaultRequests.count("refetch"), 1);

    // carol's second message arrives before the one with her handshake: it fails once and is not
    // tried again, though it would open now, until it is edited.
    TestSender carol(bundle);
    // c1 is sealed before c2 although c2 is served first, so c2 arrives with no session to open
    // it.
    const QString handshakeText = envelopeV1(carol.next(b("c1")), carol.handshake());
    const tolvar::Message later = wire("c2", 2, envelopeV1(carol.next(b("c2"))), "carol");
    serve({later});
    EXPECT_EQ(texts(history(w)), QStringList{kPlaceholder});
    EXPECT_TRUE(w._undecryptable.contains("c2"));
    serve({wire("c1", 1, handshakeText, "carol")});
    EXPECT_EQ(texts(history(w)), QStringList{"c1"});
    serve({later});
    EXPECT_EQ(texts(history(w)), QStringList{kPlaceholder});
    // Only the flag changes, the envelope is the same. That c2 opens now shows that the remembered
    // id, not the ciphertext, had kept it closed.
    tolvar::Message edited = later;
    edited.set_edited(true);
    serve({edited});
    EXPECT_EQ(texts(history(w)), QStringList{"c2"});
}

TEST_F(FacadeE2eeTest, BeforePublicationPlaceholdersWaitForOneRepaint) {
    TolvarServiceImpl &w = window();
    ASSERT_TRUE(w._ownedKeys);
    E2eeKeyManager keys = w.e2ee().keyManager();
    TestSender alice(QCoro::waitFor(keys.localPublicBundleForUpload()));
    serve({wire("m1", 1, envelopeV1(alice.next(b("hi")), alice.handshake()))});
    EXPECT_EQ(texts(history(w)), QStringList{kPlaceholder});
    // A second placeholder, this time from a live message. Together with the history page it must
    // still lead to a single repaint, counted through onReconnected.
    const QString live = QCoro::waitFor(w._decryptText("m2", "alice", envelopeV1(alice.next(b("x"))), false));
    EXPECT_EQ(live, kPlaceholder);
    EXPECT_TRUE(w._repaintPending);
    EXPECT_EQ(reconnects, 0);
    QCoro::waitFor(w._finishPublicationForTest());
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(w._repaintPending);
    // The same page opens now, so a placeholder given before publication was not recorded as a
    // failure.
    EXPECT_EQ(texts(history(w)), QStringList{"hi"});
    EXPECT_EQ(reconnects, 1);
}

TEST_F(FacadeE2eeTest, AnAccountSwitchMidPageGivesTheEmptyPage) {
    TolvarServiceImpl &w = publishedWindow();
    TestSender alice(bundle);
    serve({wire("m1", 1, envelopeV1(alice.next(b("hi")), alice.handshake()))});
    auto release = std::make_shared<SettledSignal>();
    std::function<QCoro::Task<int>()> hold = [release] { return heldJob(release); };
    // Occupies the queue first, so that the page's decrypt job has to wait behind it while the
    // account changes.
    auto held = w._onDecryptQueue<int>(std::move(hold));
    auto pageTask = w.lookupHistory("dm_alice_bob", 0, 50);
    ASSERT_TRUE(waitUntil([&] { return !backend.calls("/tolvar.ChatService/GetHistory").empty(); }));
    // The request has reached the server, but its answer still has to come back and queue its job.
    // The pause gives it time to do so before the switch.
    testing_support::pump(std::chrono::milliseconds(50));
    QCoro::waitFor(w.setMyUserId("carol"));
    release->settle();
    const HistoryPage result = QCoro::waitFor(std::move(pageTask));
    EXPECT_TRUE(result.messages.isEmpty());
    EXPECT_FALSE(result.hasMore);
    QCoro::waitFor(std::move(held));
}

TEST_F(FacadeE2eeTest, LiveEnvelopesOpenOnTheQueueAndPlainOnesOvertake) {
    TolvarServiceImpl &w = publishedWindow();
    TestSender alice(bundle);
    QCoro::waitFor(w.connect());
    std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
    ASSERT_TRUE(stream);

    auto release = std::make_shared<SettledSignal>();
    std::function<QCoro::Task<int>()> hold = [release] { return heldJob(release); };
    // With the queue held, the sealed message cannot finish, so the plain one pushed after it must
    // be the first entry in the journal.
    auto held = w._onDecryptQueue<int>(std::move(hold));
    tolvar::Envelope sealed;
    sealed.set_chat_id("dm_alice_bob");
    *sealed.mutable_message() = wire("m1", 1, envelopeV1(alice.next(b("hi")), alice.handshake()));
    stream->push(sealed);
    tolvar::Envelope plain;
    plain.set_chat_id("dm_alice_bob");
    *plain.mutable_message() = wire("p1", 2, "plain");
    stream->push(plain);
    ASSERT_TRUE(waitUntil([&] { return journal.size() == 1; }));
    EXPECT_EQ(journal, QStringList{"message p1 plain"});
    release->settle();
    QCoro::waitFor(std::move(held));

    tolvar::Envelope edit;
    edit.set_type("edit");
    edit.set_chat_id("dm_alice_bob");
    edit.set_message_id("m1");
    // Sealed after "hi" in the same session and sent without a handshake, so it depends on m1
    // having been opened.
    edit.set_edit_text(envelopeV1(alice.next(b("hi again"))).toStdString());
    stream->push(edit);
    ASSERT_TRUE(waitUntil([&] { return journal.size() == 3; }));
    EXPECT_EQ(journal, (QStringList{"message p1 plain", "message m1 hi", "edit m1 hi again 0"}));
}

TEST_F(FacadeE2eeTest, PeerOfDirectChatsAndTheUndecryptableLimit) {
    TolvarServiceImpl &w = publishedWindow();
    struct Case {
        const char *user;
        const char *chat;
        std::optional<QString> peer;
    };
    // No peer comes back when the user is not in the chat's id (u3), when the prefix is not "dm_"
    // (g_u1_u2), or when the id names one user only (dm_u1).
    const Case cases[] = {
        {"u1", "dm_u1_u2", "u2"},        {"u2", "dm_u1_u2", "u1"},      {"u3", "dm_u1_u2", std::nullopt},
        {"u1", "g_u1_u2", std::nullopt}, {"u1", "dm_u1", std::nullopt},
    };
    for (const Case &c : cases) {
        QCoro::waitFor(w.setMyUserId(c.user));
        EXPECT_EQ(w._peerOf(c.chat), c.peer) << c.user << " " << c.chat;
    }
    QCoro::waitFor(w.setMyUserId("bob"));
    QCoro::waitFor(w._finishPublicationForTest());
    for (int i = 0; i < 2000; ++i) w._rememberUndecryptable(QString::number(i));
    EXPECT_EQ(w._undecryptable.size(), 2000);
    // Id number 2001 does not push out the oldest one: the full set is emptied and then holds just
    // the new id. A null id, tried next, adds nothing.
    w._rememberUndecryptable("last");
    EXPECT_EQ(w._undecryptable, QSet<QString>{"last"});
    w._rememberUndecryptable(QString());
    EXPECT_EQ(w._undecryptable.size(), 1);
}

}  // namespace facade_e2ee_test
