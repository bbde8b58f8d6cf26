// The check marks of chat rows and their memory in the preferences: loaded timelines, restarts
// over the same preferences file, malformed stored values, coalesced writes and the digests that
// keep protected direct chats' texts out of the file.

#include "message_flow_fixture.h"

#include "platform/secure_store/secure_store.h"
#include "support/ui_test.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace list_receipts_test {

namespace {

using namespace flow_testing;

// The same second as "at" in the raw JSON below. Row times are given as offsets from it, to probe
// how far a row may drift from its receipt.
constexpr qint64 kAt = 1'700'000'000;

// Turns an incoming message into the user's own. u1 is also the user's part in the direct chat ids
// used below.
Message mine(const QString &id, qint64 seq, const QString &text, qint64 timeUnix = kAt) {
    Message m = incoming(id, seq, text, timeUnix);
    m.out = true;
    m.sender.reset();
    m.senderId = QStringLiteral("u1");
    return m;
}

// Ids beginning with "dm_" make direct chats, others groups; this matters because direct chats
// have their texts stored as digests. peerReadSeq is how far the other side has read.
Chat listRow(const QString &id, const QString &prev, qint64 timeUnix, qint64 peerReadSeq = 0) {
    Chat chat = row(id, QStringLiteral("Chat"), !id.startsWith(QLatin1String("dm_")));
    chat.prev = prev;
    chat.timeUnix = timeUnix;
    chat.peerReadSeq = peerReadSeq;
    return chat;
}

/// A secure store that cannot be reached.
class BrokenSecureStore : public platform::SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString, std::chrono::milliseconds) override {
        throw std::runtime_error("keychain unavailable");
        // Never reached, but it makes the function a coroutine, so the exception is carried by the
        // task to whoever awaits it instead of leaving the call itself.
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString, std::chrono::milliseconds) override {
        throw std::runtime_error("keychain unavailable");
        co_return;
    }
    QCoro::Task<> remove(QString, std::chrono::milliseconds) override { co_return; }
    QString description() const override { return QStringLiteral("broken"); }
};

class ListReceiptsTest : public MessageFlowTest {
protected:
    // The key is read asynchronously after the base fixture makes the state. The wait sits in its
    // own void method because GoogleTest's ASSERT macros cannot be used in a constructor.
    ListReceiptsTest() { waitForKey(); }

    void waitForKey() {
        // The flag means the read is over, not that it succeeded: it is also set when the secure
        // store throws.
        ASSERT_TRUE(testing_support::waitUntil([this] { return state->composer._listReceiptKeyRead; }));
    }
    /// A new window state over the same preferences file and secure store.
    void restart() {
        remakeState();
        waitForKey();
    }
    QByteArray prefsFile() const {
        // The raw bytes, so a text that leaked anywhere in the file is found, not just under the
        // receipts key. An unopened file gives an empty array.
        QFile file(dir.filePath("prefs.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject stored() const {
        // The preference is a string holding JSON, so it is parsed here a second time. A missing
        // or malformed value gives an empty object.
        return QJsonDocument::fromJson(prefs->getString("chats.receipts").value_or(QString()).toUtf8()).object();
    }
    // Changes only the preferences; the running state keeps its own map until restart() makes one
    // that reads this value.
    void storeRaw(const QString &text) { ASSERT_TRUE(prefs->setString("chats.receipts", text)); }
};

// An own last message gets one mark, and two once peerReadSeq reaches its seq: seq 5 gives one at
// 4 and two at 5. Seq 0 cannot count as read even with the peer at 9, while saved messages show
// two regardless.
TEST_F(ListReceiptsTest, LoadedTimelinesGiveSentAndReadMarks) {
    state->openChat.savedChatId = QStringLiteral("dm_u1_u1");
    struct Case {
        const char *name;
        QString chatId;
        Message last;
        qint64 peerReadSeq;
        int checks;
    } const cases[] = {
        {"own message without seq", "g1", mine("m1", 0, "hi"), 9, 1},
        {"peer has not reached it", "g1", mine("m1", 5, "hi"), 4, 1},
        {"peer seq reaches it", "g1", mine("m1", 5, "hi"), 5, 2},
        {"incoming last message", "g1", incoming("m1", 5, "hi", kAt), 9, 0},
        {"saved messages", "dm_u1_u1", mine("m1", 0, "note"), 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state->msgs = {{c.chatId, {c.last}}};
        state->chats = {listRow(c.chatId, QStringLiteral("Ты: hi"), kAt, c.peerReadSeq)};
        EXPECT_EQ(state->lastOutgoingChecks(c.chatId), c.checks);
    }
}

TEST_F(ListReceiptsTest, RememberedMarksSurviveARestartWhileTheRowShowsTheSameMessage) {
    state->msgs = {{"g1", {mine("m1", 5, "hello")}}};
    state->chats = {listRow("g1", QStringLiteral("Ты: hello"), kAt, 5)};
    // Asking for the marks is also what remembers the receipt, so this call has to come before the
    // restart.
    ASSERT_EQ(state->lastOutgoingChecks("g1"), 2);
    restart();
    // With no timeline loaded, the marks below can come only from the remembered receipt.
    ASSERT_TRUE(state->msgs.isEmpty());

    // A row is taken for the same message when its text after the name matches and its time is
    // within 3 s: kAt + 3 still counts, kAt + 4 does not. The read state is then worked out
    // afresh, so a peer at 4 gives one mark for seq 5.
    struct Case {
        const char *name;
        QString prev;
        qint64 timeUnix;
        qint64 peerReadSeq;
        int checks;
    } const cases[] = {
        {"same row", "Ты: hello", kAt, 5, 2},
        {"another name before the same body", "Demo: hello", kAt + 3, 5, 2},
        {"not yet read", "Ты: hello", kAt, 4, 1},
        {"row time 4 s away", "Ты: hello", kAt + 4, 5, 0},
        {"a new incoming message", "Bob: something new", kAt + 1, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state->chats = {listRow("g1", c.prev, c.timeUnix, c.peerReadSeq)};
        EXPECT_EQ(state->lastOutgoingChecks("g1"), c.checks);
    }
}

TEST_F(ListReceiptsTest, SeededRowsAndStoredValues) {
    // A remembered receipt with seq 0 shows nothing for an unloaded chat.
    storeRaw(R"({"g1":{"out":true,"seq":0,"at":1700000000,"prev":"Ты: a"}})");
    restart();
    state->chats = {listRow("g1", QStringLiteral("Ты: a"), kAt, 9)};
    EXPECT_EQ(state->lastOutgoingChecks("g1"), 0);

    // Server rows seed the memory for chats without a loaded timeline.
    Chat seeded = listRow("g2", QStringLiteral("Ты: b"), kAt, 7);
    // The server's own word on the last message: outgoing with seq 7. The peer has read up to 7,
    // hence two marks without any timeline.
    seeded.lastSeq = 7;
    seeded.lastOut = true;
    state->chats = {seeded};
    state->_seedListReceipts({seeded});
    EXPECT_EQ(state->lastOutgoingChecks("g2"), 2);

    // Reading stops at the first entry with a wrong type, so c is lost although it is valid, while
    // a value that is no object is just passed over. Missing fields are allowed: {"out":true} is
    // kept.
    struct Case {
        const char *name;
        QString stored;
        QStringList kept;
    } const cases[] = {
        {"not JSON", "no json", {}},
        {"not an object", "[1,2]", {}},
        {"a wrong-typed entry ends the reading",
         R"({"a":{"out":true,"seq":1,"at":2,"prev":"x"},"b":{"seq":"7"},"c":{"out":true,"seq":1,"at":2}})",
         {"a"}},
        {"a non-object value is skipped", R"({"a":5,"b":{"out":true}})", {"b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the pending write would land after storeRaw and replace the text under
        // test.
        testing_support::pump();  // the seeded memory's write first
        storeRaw(c.stored);
        restart();
        QStringList keys = state->composer.listReceipts.keys();
        // Sorted so that the comparison does not depend on the order in which the map gives its
        // keys.
        keys.sort();
        EXPECT_EQ(keys, c.kept);
    }
}

TEST_F(ListReceiptsTest, OneChatListBuildWritesTheMemoryOnce) {
    QList<Chat> rows;
    for (const char *id : {"g1", "g2", "g3"}) {
        state->msgs.insert(id, {mine(QStringLiteral("m_") + id, 3, "x")});
        rows.append(listRow(id, QStringLiteral("Ты: x"), kAt, 3));
    }
    state->chats = rows;
    // Each call updates the map and asks for a save, but the write waits for the event loop, so
    // three rows share it.
    for (const Chat &chat : rows) state->lastOutgoingChecks(chat.id);
    EXPECT_FALSE(prefs->contains("chats.receipts")) << "nothing is written while the rows are built";
    testing_support::pump();
    EXPECT_EQ(stored().keys(), QStringList({"g1", "g2", "g3"}));
    EXPECT_FALSE(state->composer._listReceiptsSavePending);
}

// A memory of thousands of chats is encoded on a worker; what reaches the preferences is always
// the newest map: a change during the encoding is written after it, and a save made at once
// meanwhile (as disposal makes) is not overwritten by the older text when the worker ends.
TEST_F(ListReceiptsTest, ALongMemoryIsEncodedAsideAndTheNewestMapIsWhatStays) {
    // Changes the map alone; a test decides itself when to save.
    const auto put = [&](const QString &id, qint64 seq) {
        state->composer.listReceipts.insert(id, {.at = kAt, .out = true, .prev = QStringLiteral("Ты: x"), .seq = seq});
    };
    // Both flags are needed: a save asked for during an encoding stays pending, and is done after
    // the worker has finished.
    const auto settled = [&] {
        return testing_support::waitUntil(
            [&] { return !state->composer._listReceiptsEncoding && !state->composer._listReceiptsSavePending; });
    };
    for (int i = 0; i < 3000; ++i) put(QStringLiteral("g%1").arg(i), 1);
    state->_saveListReceipts();
    EXPECT_TRUE(state->composer._listReceiptsEncoding) << "the window does not encode it itself";
    ASSERT_TRUE(settled());
    EXPECT_EQ(stored().size(), 3000);

    put("g0", 5);
    state->_saveListReceipts();
    // Comes while the worker still holds the map with seq 5, so the second save has to lead to
    // another write with 6.
    put("g0", 6);
    state->_saveListReceipts();
    ASSERT_TRUE(settled());
    EXPECT_EQ(stored().value("g0").toObject().value("seq").toInt(), 6) << "the change made during the encoding";

    put("g1", 8);
    state->_saveListReceipts();
    put("g1", 9);
    // The argument asks for a write on the spot, so 9 is read back without running the event loop.
    state->_saveListReceipts(true);
    EXPECT_EQ(stored().value("g1").toObject().value("seq").toInt(), 9);
    // Lets the worker finish its older copy with seq 8, whose result must now be thrown away.
    ASSERT_TRUE(settled());
    EXPECT_EQ(stored().value("g1").toObject().value("seq").toInt(), 9) << "the older text came last";

    // Disposal while the worker runs writes the map as it is.
    put("g2", 4);
    state->_saveListReceipts();
    restart();
    EXPECT_EQ(stored().value("g2").toObject().value("seq").toInt(), 4);
    EXPECT_EQ(state->composer.listReceipts.value("g2").seq, 4);
}

TEST_F(ListReceiptsTest, ProtectedDirectTextsNeverReachThePreferences) {
    // Plain ASCII, which JSON stores byte for byte, so searching the raw file cannot miss it
    // through escaping.
    const QString secret = QStringLiteral("meet me at the old mill");
    state->msgs = {{"dm_u1_u2", {mine("m1", 4, secret)}}};
    state->chats = {listRow("dm_u1_u2", "Ты: " + secret, kAt, 4)};
    ASSERT_EQ(state->lastOutgoingChecks("dm_u1_u2"), 2);
    testing_support::pump();
    EXPECT_FALSE(prefsFile().contains(secret.toUtf8()));
    // The "h:" prefix marks a digest in place of the text.
    EXPECT_TRUE(stored().value("dm_u1_u2").toObject().value("prev").toString().startsWith("h:"));

    restart();
    // The row still carries plain text, so recognising it means digesting that text with the same
    // key, which the secure store has kept over the restart.
    state->chats = {listRow("dm_u1_u2", "Ты: " + secret, kAt, 4)};
    EXPECT_EQ(state->lastOutgoingChecks("dm_u1_u2"), 2) << "the digest still recognises the row";
    // Time and seq still agree; the differing digest alone makes the receipt not apply.
    state->chats = {listRow("dm_u1_u2", "Ты: another text", kAt, 4)};
    EXPECT_EQ(state->lastOutgoingChecks("dm_u1_u2"), 0);

    // An entry written as text by an older version is turned into a digest when read, and groups
    // keep their text.
    storeRaw(R"({"dm_u1_u2":{"out":true,"seq":3,"at":1700000000,"prev":"Ты: old plain text"},)"
             R"("g1":{"out":true,"seq":3,"at":1700000000,"prev":"Ты: group text"}})");
    restart();
    EXPECT_FALSE(prefsFile().contains("old plain text"));
    EXPECT_TRUE(prefsFile().contains("group text"));
    // Reads back the converted entry, proving that the digest written during the first restart
    // matches the old text.
    restart();
    state->chats = {listRow("dm_u1_u2", QStringLiteral("Ты: old plain text"), kAt, 3)};
    EXPECT_EQ(state->lastOutgoingChecks("dm_u1_u2"), 2);
}

TEST_F(ListReceiptsTest, WithoutTheSecureStoreProtectedReceiptsKeepNoText) {
    BrokenSecureStore broken;
    storeRaw(R"({"dm_u1_u2":{"out":true,"seq":3,"at":1700000000,"prev":"Ты: old plain text"}})");
    // Made with its own environment, since restart() would bring back the working secure store.
    makeState(AppStateEnv{.secureStore = &broken});
    ASSERT_TRUE(
        testing_support::waitUntil([this] { return state->composer._listReceiptKeyRead; }, std::chrono::seconds(10)));
    EXPECT_FALSE(prefsFile().contains("old plain text"));
    // Without a key no digest can be made, so the text is dropped while seq, time and direction
    // stay.
    EXPECT_EQ(state->composer.listReceipts.value("dm_u1_u2").prev, QString());
    // 2 s away is within the allowed 3 s, and with no remembered text there is nothing to compare,
    // so any preview passes.
    state->chats = {listRow("dm_u1_u2", QStringLiteral("Ты: anything"), kAt + 2, 3)};
    EXPECT_EQ(state->lastOutgoingChecks("dm_u1_u2"), 2) << "the time alone decides";
}

}  // namespace

}  // namespace list_receipts_test
