/*
 * Exercises an outbox of queued messages, from the list in memory up to its files on disk. The
 * list tests feed each result back into the next call, the entry tests turn single entries into
 * JSON and back, and the store tests save whole queues per account and load them again, in part
 * through a second store on the same folder. The store tests keep the preferences file and the
 * outbox folder side by side in one temporary folder. An account's queue is read from the
 * preferences as long as it has no file of its own; the next save moves it.
 */
#include "services/outbox_store.h"

#include "platform/preferences/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace outbox_store_test {

namespace {

// Entries differ by id and, where it matters, by time, so comparing ids is enough in most tests.
// The default time lies far more than seven days back, yet the store tests expect such entries
// from load(): dropping old ones is left to outboxLive().
OutboxEntry entry(const QString &id, qint64 queuedAtMs = 1'700'000'000'000) {
    return OutboxEntry{
        .clientMsgId = id, .chatId = QStringLiteral("c1"), .text = QStringLiteral("hi"), .queuedAtMs = queuedAtMs};
}

// Keeps the list order, so a comparison checks the order as well as the members.
QStringList ids(const QList<OutboxEntry> &entries) {
    QStringList result;
    for (const OutboxEntry &e : entries) result.append(e.clientMsgId);
    return result;
}

TEST(OutboxList, ReplacingAnIdMovesItToTheEndAndKeepsTheCount) {
    QList<OutboxEntry> outbox;
    for (const char *id : {"a", "b", "c"}) outbox = outboxWith(outbox, entry(QLatin1String(id)));
    OutboxEntry edited = entry(QStringLiteral("a"));
    edited.text = QStringLiteral("edited");
    // From a, b, c the old "a" is taken out and the edited one appended, which gives b, c, a.
    outbox = outboxWith(outbox, edited);
    EXPECT_EQ(ids(outbox), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(outbox.last().text, QStringLiteral("edited"));
    EXPECT_EQ(ids(outboxWithout(outbox, QStringLiteral("c"))), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Still three entries, although "c" was taken out on the line before: outboxWithout() returns
    // a new list and leaves its argument alone. An unknown id removes nothing.
    EXPECT_EQ(outboxWithout(outbox, QStringLiteral("zz")).size(), 3);
}

TEST(OutboxList, TheTwoHundredAndFirstEntryDropsTheOldest) {
    QList<OutboxEntry> outbox;
    for (int i = 0; i < 200; ++i) outbox = outboxWith(outbox, entry(QString::number(i)));
    ASSERT_EQ(outbox.size(), 200);
    // Entry 5 moves to the end and the count stays at 200, so "0" is still the first. Dropping the
    // oldest before looking for the id would lose "0" here.
    outbox = outboxWith(outbox, entry(QString::number(5)));  // replacing in a full outbox drops nothing
    EXPECT_EQ(outbox.size(), 200);
    EXPECT_EQ(outbox.first().clientMsgId, QStringLiteral("0"));
    // A new id makes 201, so the oldest, "0", goes and "1" becomes the first.
    outbox = outboxWith(outbox, entry(QStringLiteral("new")));
    EXPECT_EQ(outbox.size(), 200);
    EXPECT_EQ(outbox.first().clientMsgId, QStringLiteral("1"));
    EXPECT_EQ(outbox.last().clientMsgId, QStringLiteral("new"));
}

TEST(OutboxList, AnEntryIsLiveForExactlySevenDays) {
    const qint64 now = 1'700'000'000'000;
    // An age of exactly kOutboxMaxAgeMs is still live and one millisecond more is not. For
    // "ancient", now minus the smallest qint64 does not fit into a qint64, so the age cannot be
    // had by plain subtraction. "future" has a negative age and is kept.
    const QList<OutboxEntry> outbox = {
        entry(QStringLiteral("old"), now - kOutboxMaxAgeMs - 1), entry(QStringLiteral("edge"), now - kOutboxMaxAgeMs),
        entry(QStringLiteral("fresh"), now), entry(QStringLiteral("ancient"), std::numeric_limits<qint64>::min()),
        entry(QStringLiteral("future"), now + 1000)};
    EXPECT_EQ(ids(outboxLive(outbox, now)),
              (QStringList{QStringLiteral("edge"), QStringLiteral("fresh"), QStringLiteral("future")}));
}

TEST(OutboxEntry, JsonRoundTripKeepsEveryField) {
    // The time ends in 123 ms, so a round trip that kept whole seconds would be noticed.
    OutboxEntry full = entry(QStringLiteral("k1"), 1'700'000'000'123);
    full.replyQuote =
        ReplyQuote{.name = QStringLiteral("Ann"), .text = QStringLiteral("q"), .msgId = QStringLiteral("m9")};
    full.isUnsigned = true;
    full.threadRootId = QStringLiteral("root");
    EXPECT_EQ(OutboxEntry::fromJson(full.toJson()), full);

    const OutboxEntry plain = entry(QStringLiteral("k2"));
    const QJsonObject json = plain.toJson();
    // QJsonObject gives its keys sorted, hence this order: the time, the chat, the id and the
    // text. The quote, the thread root and the unsigned flag are absent here.
    EXPECT_EQ(json.keys(),
              (QStringList{QStringLiteral("at"), QStringLiteral("c"), QStringLiteral("k"), QStringLiteral("t")}))
        << "optional keys are written only when set";
    EXPECT_EQ(OutboxEntry::fromJson(json), plain);
}

TEST(OutboxEntry, MalformedValuesAreRefusedOneByOne) {
    struct Case {
        const char *json;
        bool accepted;
    };
    // Id and chat must be non-empty strings, while the text may be empty but not null or missing.
    // The time must be a number that fits: the string "5" and 1e300 are refused, 5.9 is accepted.
    const Case cases[] = {
        {R"({"k":"a","c":"c","t":"x","at":5})", true},    {R"({"k":7,"c":"c","t":"x","at":5})", false},
        {R"({"k":"","c":"c","t":"x","at":5})", false},    {R"({"k":"a","c":"","t":"x","at":5})", false},
        {R"({"k":"a","t":"x","at":5})", false},           {R"({"k":"a","c":"c","t":null,"at":5})", false},
        {R"({"k":"a","c":"c","t":"x","at":"5"})", false}, {R"({"k":"a","c":"c","t":"x","at":1e300})", false},
        {R"({"k":"a","c":"c","t":"","at":5.9})", true},   {R"(["k"])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        // An array is passed on as a QJsonValue too, to show that a value that is no object is
        // refused rather than read as an empty entry.
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        EXPECT_EQ(OutboxEntry::fromJson(value).has_value(), c.accepted);
    }
    const auto truncated =
        OutboxEntry::fromJson(QJsonDocument::fromJson(R"({"k":"a","c":"c","t":"","at":5.9})").object());
    // The fraction is cut off, not rounded: 5.9 becomes 5.
    EXPECT_EQ(truncated->queuedAtMs, 5);

    // A wrong type in an optional member costs that member alone, unlike one in a required member,
    // which costs the whole entry.
    const auto lenient = OutboxEntry::fromJson(
        QJsonDocument::fromJson(R"({"k":"a","c":"c","t":"","at":1,"unsigned":"true","r":"quote","th":3})").object());
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->isUnsigned) << "only the boolean true counts";
    EXPECT_FALSE(lenient->replyQuote);
    EXPECT_TRUE(lenient->threadRootId.isEmpty());

    // A stored quote is read with the quote's own JSON form; one that does not read as a quote
    // is left out, and the queued text stays.
    const auto quoted = OutboxEntry::fromJson(
        QJsonDocument::fromJson(R"({"k":"a","c":"c","t":"x","at":1,"r":{"name":"Ann","text":"q","msg_id":"m9"}})")
            .object());
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->replyQuote,
              (ReplyQuote{.name = QStringLiteral("Ann"), .text = QStringLiteral("q"), .msgId = QStringLiteral("m9")}));
    // This quote has no name and no "msg_id".
    const auto unreadable = OutboxEntry::fromJson(
        QJsonDocument::fromJson(R"({"k":"a","c":"c","t":"x","at":1,"r":{"id":"m9","text":"q"}})").object());
    ASSERT_TRUE(unreadable);
    EXPECT_FALSE(unreadable->replyQuote);
    EXPECT_EQ(unreadable->text, QStringLiteral("x"));
}

// Each test gets a fresh temporary folder, with the preferences in p.json and the queues in the
// outbox folder next to it.
class OutboxStoreTest : public ::testing::Test {
protected:
    QString path() const { return _dir.filePath(QStringLiteral("p.json")); }
    // Gives an empty list when the folder does not exist, so it can also be asked before the first
    // save or after clearAll().
    QStringList outboxFiles() const {
        return QDir(_dir.filePath(QStringLiteral("outbox"))).entryList(QDir::Files, QDir::Name);
    }
    // The file name is the hex form of the account id's UTF-8 bytes: "u1" is 0x75 0x31 and gives
    // 7531.json.
    static QString hexName(const QString &account) {
        return QString::fromLatin1(account.toUtf8().toHex()) + QStringLiteral(".json");
    }
    QTemporaryDir _dir;
};

TEST_F(OutboxStoreTest, SavedOutboxesAreKeptPerAccountAndSurviveAReopen) {
    {
        // The inner block destroys the store and its preferences, so what is loaded below has to
        // come from disk.
        platform::PreferencesStore preferences(path());
        OutboxStore store(preferences);
        store.save(QStringLiteral("u1"), {entry(QStringLiteral("a")), entry(QStringLiteral("b"))});
        store.save(QStringLiteral("u2"), {entry(QStringLiteral("c"))});
        // Without an account the save is dropped silently: it neither throws nor adds a file to
        // the listing below.
        store.save(QString(), {entry(QStringLiteral("ignored"))});
    }
    platform::PreferencesStore preferences(path());
    OutboxStore store(preferences);
    EXPECT_EQ(ids(store.load(QStringLiteral("u1"))), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ids(store.load(QStringLiteral("u2"))), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(store.load(QString()).isEmpty());
    EXPECT_TRUE(preferences.keys().isEmpty()) << "the queues live in files of their own";
    EXPECT_EQ(outboxFiles(), (QStringList{hexName("u1"), hexName("u2")}));

    store.save(QStringLiteral("u1"), {});
    EXPECT_EQ(outboxFiles(), QStringList{hexName("u2")}) << "an empty outbox removes the file";
    preferences.setBool(QStringLiteral("other"), true);
    // A queue left in the preferences has to go with clearAll() as well, while the unrelated key
    // "other" stays.
    preferences.setString(QStringLiteral("outbox_v1_old"), QStringLiteral("[]"));
    store.clearAll();
    EXPECT_EQ(preferences.keys(), QStringList{QStringLiteral("other")});
    EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST_F(OutboxStoreTest, AQueueKeptInThePreferencesMovesToItsFileOnTheNextWrite) {
    // The older place of a queue: a preferences key made of "outbox_v1_" and the plain account id,
    // holding the same JSON array as the file.
    const QString key = QStringLiteral("outbox_v1_u1");
    QJsonArray landed;
    landed.append(entry(QStringLiteral("old")).toJson());
    {
        platform::PreferencesStore preferences(path());
        preferences.setString(key, QString::fromUtf8(QJsonDocument(landed).toJson(QJsonDocument::Compact)));
    }
    platform::PreferencesStore preferences(path());
    OutboxStore store(preferences);
    EXPECT_EQ(ids(store.load(QStringLiteral("u1"))), QStringList{QStringLiteral("old")}) << "read where it was";
    EXPECT_TRUE(preferences.contains(key)) << "reading moves nothing";

    store.save(QStringLiteral("u1"), {entry(QStringLiteral("old")), entry(QStringLiteral("new"))});
    EXPECT_FALSE(preferences.contains(key));
    // A second store reads p.json from disk, which shows that the key is gone there and not just
    // in memory.
    EXPECT_FALSE(platform::PreferencesStore(path()).contains(key));
    EXPECT_EQ(outboxFiles(), QStringList{hexName("u1")});
    EXPECT_EQ(ids(OutboxStore(preferences).load(QStringLiteral("u1"))),
              (QStringList{QStringLiteral("old"), QStringLiteral("new")}));

    // Once the file exists it is the queue, whatever the preferences still say.
    preferences.setString(key, QString::fromUtf8(QJsonDocument(landed).toJson(QJsonDocument::Compact)));
    // The preferences again hold the one-entry queue, so a size of two tells that the file was
    // read.
    EXPECT_EQ(store.load(QStringLiteral("u1")).size(), 2);
}

TEST_F(OutboxStoreTest, AnAccountIdNamesNoOtherPath) {
    platform::PreferencesStore preferences(path());
    OutboxStore store(preferences);
    // Used as they stand, the first two would lead to other folders. In hex they hold no separator
    // or dot: "a/b" becomes 612f62.json.
    const QStringList accounts = {QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral("Юзер")};
    for (const QString &account : accounts) store.save(account, {entry(account)});
    QStringList expected;
    for (const QString &account : accounts) expected << hexName(account);
    expected.sort();
    EXPECT_EQ(outboxFiles(), expected);
    // p.json is absent as well, because this test sets no preference.
    EXPECT_EQ(QDir(_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"outbox"});
    for (const QString &account : accounts) EXPECT_EQ(ids(store.load(account)), QStringList{account});
}

TEST_F(OutboxStoreTest, TheStoredTextIsWhatTheJsonWriterGivesForTheEntries) {
    // Texts that need every kind of escape, and entries with every optional member.
    const QStringList texts = {
        QStringLiteral("plain"),
        QString(),
        QStringLiteral("quote \" and backslash \\ and slash /"),
        QStringLiteral("lines\nand\ttabs\r\b\f") + QChar(0x01) + QChar(0x1F) + QChar(0x7F),
        QStringLiteral("Привет, мир — ") + QString::fromUcs4(U"\U0001F600"),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" and ") + QChar(0xDC00) + QChar(0xD83D),
    };
    QList<OutboxEntry> entries;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // 9'007'199'254'740'993 is one more than 2 to the 53rd, which a double cannot hold; a time
        // passed through a double would come back ending in 992. The odd entries cover a negative
        // time.
        OutboxEntry e = entry(QStringLiteral("k%1").arg(i), i % 2 ? -5 : 9'007'199'254'740'993);
        e.text = texts[i];
        e.chatId = QStringLiteral("c\"%1").arg(i);
        // The two remainders mix the optional members: entries 1, 3 and 5 have a quote, 0 and 3 a
        // thread root, so entry 3 has both. Quotes, backslashes and Cyrillic letters also stand in
        // members other than the text.
        if (i % 2) e.replyQuote = ReplyQuote{.name = QStringLiteral("А\"n"), .text = texts[i], .msgId = {}};
        if (i % 3 == 0) e.threadRootId = QStringLiteral("root\\%1").arg(i);
        e.isUnsigned = i % 2 == 0;
        entries.append(e);
    }
    QJsonArray landed;
    for (const OutboxEntry &e : entries) landed.append(e.toJson());
    {
        platform::PreferencesStore preferences(path());
        OutboxStore(preferences).save(QStringLiteral("u"), entries);
        QFile file(_dir.filePath(QStringLiteral("outbox/") + hexName(QStringLiteral("u"))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so key order, escapes and number format must all match the
        // compact form of QJsonDocument.
        EXPECT_EQ(file.readAll(), QJsonDocument(landed).toJson(QJsonDocument::Compact));
    }
    platform::PreferencesStore reopened(path());
    EXPECT_EQ(OutboxStore(reopened).load(QStringLiteral("u")), entries);
}

TEST_F(OutboxStoreTest, BadStoredEntriesAreSkippedAndTheRestKeepTheirOrder) {
    platform::PreferencesStore preferences(path());
    OutboxStore store(preferences);
    const QString key = QStringLiteral("outbox_v1_u");
    // Nothing has been saved for this account, so load() falls back to the preferences. Of the six
    // elements, a number, a null, a numeric id and an empty chat are passed over, which leaves "a"
    // and "b".
    preferences.setString(key,
                          QStringLiteral(R"([{"k":"a","c":"c","t":"","at":1}, 5, {"k":3,"c":"c","t":"","at":1},)"
                                         R"( {"k":"b","c":"c","t":"","at":2}, null, {"k":"c","c":"","t":"","at":1}])"));
    EXPECT_EQ(ids(store.load(QStringLiteral("u"))), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // An empty string, an object in place of the array, a cut-off array and plain text each read
    // as an empty queue, without an exception.
    for (const QString &bad :
         {QString(), QStringLiteral("{\"k\":1}"), QStringLiteral("[{"), QStringLiteral("not json")}) {
        preferences.setString(key, bad);
        EXPECT_TRUE(store.load(QStringLiteral("u")).isEmpty()) << bad.toStdString();
    }
    // The key can also hold a value that is not a string at all.
    preferences.setInt(key, 3);
    EXPECT_TRUE(store.load(QStringLiteral("u")).isEmpty());
}

TEST_F(OutboxStoreTest, AFailedWriteReachesTheCaller) {
    // With an empty path the preferences have no file, and the queue cannot be kept. save() has to
    // throw, or the caller would take the message for stored; clearAll() stays quiet in the same
    // state.
    platform::PreferencesStore memoryOnly{QString()};
    OutboxStore store(memoryOnly);
    EXPECT_THROW(store.save(QStringLiteral("u"), {entry(QStringLiteral("a"))}), OutboxSaveError);
    EXPECT_NO_THROW(store.clearAll());
}

TEST(NewClientMsgId, IsThirtyTwoLowerCaseHexDigitsAndFresh) {
    // Anchored at both ends, so a longer id or one with dashes or capitals does not match.
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newClientMsgId();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so a single repeated id would make it smaller than 1000.
    EXPECT_EQ(seen.size(), 1000);
}

}  // namespace

}  // namespace outbox_store_test
