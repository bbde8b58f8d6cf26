/*
 * Drives a PreferencesStore against a real JSON file in a temporary folder and checks both its
 * answers and the bytes on disk. Tests usually write through one store, then read the raw file or
 * open a second store on the same path, so that an answer cannot come from the first store's
 * memory. Expected bytes come from Qt's own JSON writer. On Linux an inotify counter tells how
 * often the file was put in place, and a file size limit makes a rewrite fail midway. Other
 * failures are provoked by a folder standing where the file belongs.
 */
#include "platform/preferences/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#ifdef __linux__
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace preferences_store_test {

using platform::PreferencesStore;

namespace {

// GoogleTest builds a new fixture object for each test, so each starts with an empty folder of its
// own, which QTemporaryDir deletes when the fixture goes.
class PreferencesStoreTest : public ::testing::Test {
protected:
    QString path() const { return _dir.filePath(QStringLiteral("preferences.json")); }

    // An ASSERT in a helper leaves only the helper, not the test that called it. The bytes are
    // flushed when the local QFile closes at the end, so a store opened after the call sees them
    // all.
    void writeRaw(const QByteArray &bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Hidden files are included so that a temporary file left behind by a write shows up too.
    // Folders are not listed.
    QStringList folderEntries() const { return QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir _dir;
};

TEST_F(PreferencesStoreTest, EveryKindSurvivesAReopen) {
    {
        // The inner block destroys this store before the second one opens, so the values checked
        // below had to travel through the file.
        PreferencesStore store(path());
        EXPECT_TRUE(store.setString(QStringLiteral("s"), QStringLiteral("Привет")));
        EXPECT_TRUE(store.setString(QStringLiteral("empty"), QString()));
        EXPECT_TRUE(store.setBool(QStringLiteral("b"), true));
        EXPECT_TRUE(store.setInt(QStringLiteral("i"), 9007199254740993LL));  // 2^53 + 1: not exact as a double
        EXPECT_TRUE(store.setInt(QStringLiteral("neg"), -42));
        EXPECT_TRUE(store.setDouble(QStringLiteral("d"), 0.1));
        EXPECT_TRUE(store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("c")}));
    }
    PreferencesStore store(path());
    EXPECT_FALSE(store.loadFailed());
    EXPECT_EQ(store.getString(QStringLiteral("s")), QStringLiteral("Привет"));
    // The answer is optional, so this passes only when the key exists: a missing key would give
    // nullopt, which does not equal an empty text.
    EXPECT_EQ(store.getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(store.getBool(QStringLiteral("b")), true);
    // Passing through a double would turn 9007199254740993 into 9007199254740992, so equality
    // shows that the integer kept all its digits.
    EXPECT_EQ(store.getInt(QStringLiteral("i")), 9007199254740993LL);
    EXPECT_EQ(store.getInt(QStringLiteral("neg")), -42);
    EXPECT_EQ(store.getDouble(QStringLiteral("d")), 0.1);
    EXPECT_EQ(store.getDouble(QStringLiteral("neg")), -42.0);  // an integer reads as a double too
    EXPECT_EQ(store.getStringList(QStringLiteral("l")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")}));
}

TEST_F(PreferencesStoreTest, TheFileIsTheJsonWritersCompactDocument) {
    // Keys and texts that need every kind of escape, beside every other kind of value.
    const QString tricky = QStringLiteral("q\" b\\ /\n\t\r\b\f") + QChar(0x01) + QChar(0x7F) + QChar(0xD800) +
                           QStringLiteral("Привет ") + QString::fromUcs4(U"\U0001F600") + QChar(0xDC00);
    QJsonObject expected;
    {
        PreferencesStore store(path());
        // The same text serves as key and as value, so both need escapes. It holds lone
        // surrogates: 0xD800 is followed by a letter, and 0xDC00 comes after a complete pair.
        store.setString(tricky, tricky);
        store.setString(QStringLiteral("plain"), QStringLiteral("text"));
        store.setBool(QStringLiteral("b"), false);
        store.setInt(QStringLiteral("i"), -9007199254740993LL);
        store.setDouble(QStringLiteral("d"), 0.1);
        store.setStringList(QStringLiteral("l"), {tricky, QString()});
        store.setString(QStringLiteral("plain"), QStringLiteral("changed"));  // a member encoded again
        // The expectation is the store's own file, parsed and written again by Qt. That checks
        // form only, such as escapes, member order and the absence of spaces; the reopened store
        // below checks the values.
        expected = QJsonDocument::fromJson(readRaw()).object();
    }
    // Six keys, since the second write to "plain" replaces its member instead of adding one. A
    // file that failed to parse would give an empty object and fail here.
    EXPECT_EQ(expected.size(), 6);
    EXPECT_EQ(readRaw(), QJsonDocument(expected).toJson(QJsonDocument::Compact));
    PreferencesStore reopened(path());
    EXPECT_EQ(reopened.getString(tricky), tricky);
    EXPECT_EQ(reopened.getString(QStringLiteral("plain")), QStringLiteral("changed"));
    EXPECT_EQ(reopened.getStringList(QStringLiteral("l")), (QStringList{tricky, QString()}));
}

TEST_F(PreferencesStoreTest, ALongTextWrittenAgainIsTheJsonWritersText) {
    // A long text that keeps its end is written from the old member's end: the file must still
    // be what the JSON writer writes, wherever the change stops.
    const QString hi(QChar(0xD83D)), lo(QChar(0xDE00)), otherHi(QChar(0xD83E));
    // The tail opens with characters that need escapes and with a surrogate pair, so a comparison
    // running back from the end meets them just where the two texts begin to differ.
    const QString tail = QStringLiteral("\" \\ \n Привет ") + hi + lo + QString(6000, QLatin1Char('x'));
    const QString start = QStringLiteral("{\"privacy\":\"all\"") + hi + lo;
    // The store first holds before, then after is written over it. In the pair cases the shared
    // end can begin inside a character: 0xD83D 0xDE00 and 0xD83E 0xDE00 have the same low half, so
    // the longest common end starts between two halves, while the file has to hold the new
    // character whole.
    struct Case {
        const char *change;
        QString before;
        QString after;
    } cases[] = {
        {"a change at the start", start + tail, QStringLiteral("{\"privacy\":\"nobody\"") + hi + lo + tail},
        {"the same text", start + tail, start + tail},
        {"the high half of a pair before the end changed", start + hi + lo + tail, start + otherHi + lo + tail},
        {"a pair's high half dropped", start + hi + lo + tail, start + lo + tail},
        {"a lone high half before the end", start + hi + tail, start + QStringLiteral("z") + tail},
        {"an escape right before the end", start + QStringLiteral("a\"") + tail, start + QStringLiteral("b\"") + tail},
        {"the old text ends the new one", tail, start + tail},
        {"the new text ends the old one", start + tail, tail},
        {"a short text before", QStringLiteral("short"), tail},
        {"a short text after", start + tail, QStringLiteral("x")},
        {"nothing shared", start + tail + QStringLiteral("a"), start + tail + QStringLiteral("b")},
    };
    for (const Case &c : cases) {
        PreferencesStore store(path());
        ASSERT_TRUE(store.setString(QStringLiteral("k"), c.before));
        ASSERT_TRUE(store.setString(QStringLiteral("k"), c.after));
        // Built from the new text alone, so a byte wrongly carried over from the old member shows
        // up in the comparison.
        const QByteArray expected =
            QJsonDocument(QJsonObject{{QStringLiteral("k"), c.after}}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(readRaw(), expected) << c.change;
        EXPECT_EQ(store.getString(QStringLiteral("k")), c.after) << c.change;
        EXPECT_EQ(store.getBool(QStringLiteral("k")), std::nullopt) << c.change;
        EXPECT_EQ(store.keys(), QStringList{QStringLiteral("k")}) << c.change;
        EXPECT_EQ(PreferencesStore(path()).getString(QStringLiteral("k")), c.after) << c.change;
    }
}

TEST_F(PreferencesStoreTest, ATextInTwoPartsIsWrittenAsTheJoinedText) {
    // Each case writes its steps in turn to one key beside another member; after every step the
    // file is what the JSON writer writes for the joined text, however the parts met the last
    // value (the same tail data, an equal copy, a changed tail, a whole text before or after).
    const QString hi(QChar(0xD83D)), lo(QChar(0xDE00));
    const QString block =
        QStringLiteral("[\"a\\\"b\", \n") + hi + lo + QString(5000, QLatin1Char('s')) + QStringLiteral("Привет]}");
    // Assigning block would only share its buffer, because QString copies on write. Building from
    // pointer and length allocates a new one, so a shortcut that compares data addresses cannot
    // take the two for the same text.
    const QString copy = QString(block.constData(), block.size());  // equal, other data
    const QString head = QStringLiteral("{\"privacy\":{\"online\":\"all\"},\"stickers\":");
    const QString other = QStringLiteral("{\"privacy\":{\"online\":\"nobody\"},\"stickers\":");
    // An unset tail and an empty one lead to different calls: nullopt picks the one-part setter,
    // while an empty QString, as in the "no tail" case, still goes through the two-part one.
    struct Step {
        QString head;
        std::optional<QString> tail;  // none: the whole text in one part
    };
    struct Case {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"the same tail under another head", {{head, block}, {other, block}, {head, block}}},
        {"an equal tail of other data", {{head, block}, {other, copy}}},
        {"the tail changed at its start", {{head, block}, {head, QStringLiteral("[") + block}}},
        {"the tail changed before a pair", {{head, block}, {head, block.left(6) + QStringLiteral("x") + block.mid(6)}}},
        {"a pair's high half dropped from the tail", {{head, block}, {head, block.left(6) + block.mid(7)}}},
        {"the tail changed at its end", {{head, block}, {head, block.chopped(1) + QStringLiteral("!}")}}},
        {"a whole text before", {{head + block, std::nullopt}, {other, block}}},
        {"a short whole text before", {{QStringLiteral("short"), std::nullopt}, {head, block}}},
        {"a whole text after", {{head, block}, {other + block, std::nullopt}, {head, block}}},
        {"a pair split between the parts", {{head + hi, lo + block}, {head + hi, lo + block + QStringLiteral("]")}}},
        {"a lone high half ends the head", {{head + hi, block}, {head, block}}},
        {"no head", {{QString(), block}, {QStringLiteral("x"), block}}},
        {"no tail", {{head, QString()}, {head, block}}},
    };
    for (const Case &c : cases) {
        // Removing the last case's file gives every case an empty store; otherwise the first step
        // would meet the text of the case before.
        ASSERT_TRUE(!QFile::exists(path()) || QFile::remove(path()));
        PreferencesStore store(path());
        ASSERT_TRUE(store.setString(QStringLiteral("a"), QStringLiteral("before")));
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            const QString joined = step.head + step.tail.value_or(QString());
            ASSERT_TRUE(step.tail ? store.setString(QStringLiteral("k"), step.head, *step.tail)
                                  : store.setString(QStringLiteral("k"), step.head));
            // The joined text is encoded by Qt in one go, so the place where head and tail meet
            // must leave no trace in the file. This matters when a surrogate pair is split there:
            // hi ends the head and lo starts the tail, yet the file must hold one character.
            const QByteArray expected = QJsonDocument(QJsonObject{{QStringLiteral("a"), QStringLiteral("before")},
                                                                  {QStringLiteral("k"), joined}})
                                            .toJson(QJsonDocument::Compact);
            EXPECT_EQ(readRaw(), expected) << c.name << ", step " << i;
            EXPECT_EQ(store.getString(QStringLiteral("k")), joined) << c.name << ", step " << i;
        }
        const Step &last = c.steps.last();
        EXPECT_EQ(PreferencesStore(path()).getString(QStringLiteral("k")), last.head + last.tail.value_or(QString()))
            << c.name;
    }
}

TEST_F(PreferencesStoreTest, ValuesOfAnotherKindReadAsNothingStored) {
    // The members fail their getters for different reasons: 1.5 has a fraction, 1e300 is far
    // beyond the 64-bit range, and one number among the texts makes the whole list unreadable, not
    // just that entry.
    writeRaw(R"({"s": 5, "b": "true", "i": 1.5, "big": 1e300, "d": "0.1", "l": ["a", 2], "n": null, "o": {}})");
    PreferencesStore store(path());
    EXPECT_FALSE(store.loadFailed());
    EXPECT_EQ(store.getString(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("big")), std::nullopt);
    EXPECT_EQ(store.getDouble(QStringLiteral("d")), std::nullopt);
    EXPECT_EQ(store.getStringList(QStringLiteral("l")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(store.getStringList(QStringLiteral("o")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("missing")), std::nullopt);
    // A getter of the wrong kind does not drop the value: the key that gave no text above still
    // gives its number.
    EXPECT_EQ(store.getInt(QStringLiteral("s")), 5);
}

TEST_F(PreferencesStoreTest, MissingOrEmptyFileIsAnEmptyStore) {
    {
        PreferencesStore store(path());
        EXPECT_FALSE(store.loadFailed());
        EXPECT_TRUE(store.keys().isEmpty());
    }
    // Blanks alone are not a JSON document, yet they count as an empty store and not as a damaged
    // file.
    writeRaw("  \n");
    PreferencesStore store(path());
    EXPECT_FALSE(store.loadFailed());
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST_F(PreferencesStoreTest, DamagedFileIsKeptAsideAndNeverOverwritten) {
    // This content breaks off inside a quoted text. The other one in the loop is valid JSON but an
    // array, and the store needs an object at the top, so both count as damaged.
    const QByteArray damaged = R"({"window.w": 1180, "settings.blob": "{\"a)";
    for (const QByteArray &content : {damaged, QByteArray("[1, 2]")}) {
        SCOPED_TRACE(content.toStdString());
        // Clears the previous round's file and its kept copy, which would otherwise add to the
        // number of kept copies counted below.
        for (const QString &name : folderEntries()) QFile::remove(_dir.filePath(name));
        writeRaw(content);
        PreferencesStore store(path());
        EXPECT_TRUE(store.loadFailed());
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_EQ(readRaw(), content) << "opening must not touch the damaged file";

        // Once a write is made, the old bytes must exist under another name while the file itself
        // holds the new content. The rest of the name after "unreadable-" is left open, since
        // filter matches any part of a name.
        EXPECT_TRUE(store.setBool(QStringLiteral("x"), true));
        const QStringList aside = folderEntries().filter(QStringLiteral("preferences.json.unreadable-"));
        ASSERT_EQ(aside.size(), 1);
        QFile kept(_dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_EQ(PreferencesStore(path()).getBool(QStringLiteral("x")), true);
    }
}

TEST_F(PreferencesStoreTest, KeysAreStoredAsGivenAndPrefixRemovalIsExact) {
    const QStringList keys = {QStringLiteral("outbox_v1_a/b"),       QStringLiteral("outbox_v1_c\\d"),
                              QStringLiteral("outbox_v1_../../etc"), QStringLiteral("outbox_v2_x"),
                              QStringLiteral("Outbox_v1_y"),         QStringLiteral("group/sub/key")};
    {
        PreferencesStore store(path());
        for (const QString &key : keys) ASSERT_TRUE(store.setString(key, key));
    }
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
    PreferencesStore store(path());
    QStringList sorted = keys;
    // QString sorts by code unit, so upper case goes first: "Outbox_v1_y" comes before
    // "group/sub/key", which comes before the "outbox" keys. keys() must answer in this same
    // order.
    sorted.sort();
    EXPECT_EQ(store.keys(), sorted);
    for (const QString &key : keys) EXPECT_EQ(store.getString(key), key);

    // Three of the six keys start with this prefix. "Outbox_v1_y" differs in case and
    // "outbox_v2_x" in the digit, so both stay.
    EXPECT_TRUE(store.removeWithPrefix(QStringLiteral("outbox_v1_")));
    EXPECT_EQ(store.keys(), (QStringList{QStringLiteral("Outbox_v1_y"), QStringLiteral("group/sub/key"),
                                         QStringLiteral("outbox_v2_x")}));
    EXPECT_TRUE(store.remove(QStringLiteral("group/sub/key")));
    EXPECT_TRUE(store.remove(QStringLiteral("never-there")));
    EXPECT_EQ(PreferencesStore(path()).keys(),
              (QStringList{QStringLiteral("Outbox_v1_y"), QStringLiteral("outbox_v2_x")}));
}

TEST_F(PreferencesStoreTest, AWriteReplacesTheFileInsteadOfRewritingIt) {
    PreferencesStore store(path());
    // 4096 characters now against one later: had the file been rewritten in place, the open reader
    // would find the short content instead of the saved one.
    ASSERT_TRUE(store.setString(QStringLiteral("a"), QString(4096, QLatin1Char('1'))));
    const QByteArray before = readRaw();
    // A reader that opened the file before the write keeps reading the old content whole: the
    // new content went to another file that was renamed over the old one.
    QFile reader(path());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(store.setString(QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(reader.readAll(), before);
    EXPECT_EQ(PreferencesStore(path()).getString(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
}

#ifdef __linux__
/// Counts the times a file of one folder is put in place (created, or renamed over the old one).
class Replacements {
public:
    // The folder is watched, not the file, because a watch on a file follows that one file and
    // would be lost when another is renamed over it. A rename onto the name arrives as
    // IN_MOVED_TO. Only what happens after construction is counted, so the tests build this after
    // their preparing writes.
    Replacements(const QString &folder, QString name)
        : _fd(inotify_init1(IN_NONBLOCK)),
          _name(std::move(name)) {
        inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~Replacements() { ::close(_fd); }
    Replacements(const Replacements &) = delete;
    Replacements &operator=(const Replacements &) = delete;

    /// The replacements since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        // The descriptor does not block, so read answers -1 once the queue is empty, and the loop
        // ends.
        while ((n = ::read(_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && QString::fromUtf8(event->name) == _name) ++count;
                // A step is the header plus len, and len includes the padding after the name.
                // "preferences.json" with its end mark takes 17 bytes and is padded to 32, so with
                // the 16-byte header the next event starts 48 bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int _fd;
    QString _name;
};

TEST_F(PreferencesStoreTest, ABatchRewritesTheFileOnce) {
    PreferencesStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("before"), QStringLiteral("1")));
    Replacements replaced(_dir.path(), QStringLiteral("preferences.json"));

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.setInt(QStringLiteral("single"), i));
    EXPECT_EQ(replaced.take(), 3) << "a single write reaches the file at once";

    {
        // Inside the batch, changes show in memory at once while the file waits for commit. The
        // scope ends before the replacements are counted, so the expected single one also covers
        // anything the destructor might write.
        PreferencesStore::Batch batch(store);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(store.setString(QStringLiteral("entry.%1").arg(i), QStringLiteral("text %1").arg(i)));
        ASSERT_TRUE(store.remove(QStringLiteral("before")));
        // A batch opened inside joins this one, also through apply.
        EXPECT_TRUE(store.apply([&store] { store.setBool(QStringLiteral("inner"), true); }));
        EXPECT_EQ(store.getString(QStringLiteral("entry.1999")), QStringLiteral("text 1999")) << "in effect at once";
        EXPECT_EQ(replaced.take(), 0);
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(replaced.take(), 1);
    PreferencesStore reopened(path());
    // The 2000 entries plus "single" and "inner"; "before" was removed in the batch.
    EXPECT_EQ(reopened.keys().size(), 2002);
    EXPECT_EQ(reopened.getString(QStringLiteral("entry.0")), QStringLiteral("text 0"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("before")));
    EXPECT_EQ(reopened.getBool(QStringLiteral("inner")), true);

    EXPECT_TRUE(store.apply([] {}));
    EXPECT_EQ(replaced.take(), 0) << "nothing changed, nothing rewritten";

    // Another thread's write during a batch is a single write: in the file when it answers.
    PreferencesStore::Batch batch(store);
    store.setString(QStringLiteral("batched"), QStringLiteral("b"));
    bool written = false;
    // join() returns before the flag is read, so a plain bool is enough. The batch covers only the
    // thread that opened it, hence this write does not wait for commit.
    std::thread([&] { written = store.setString(QStringLiteral("other.thread"), QStringLiteral("t")); }).join();
    EXPECT_TRUE(written);
    EXPECT_EQ(replaced.take(), 1);
    EXPECT_EQ(PreferencesStore(path()).getString(QStringLiteral("other.thread")), QStringLiteral("t"));
    EXPECT_TRUE(batch.commit());
    EXPECT_EQ(replaced.take(), 0) << "the other thread's rewrite took the batch's change along";
    EXPECT_EQ(PreferencesStore(path()).getString(QStringLiteral("batched")), QStringLiteral("b"));
}

TEST_F(PreferencesStoreTest, WritingTheHeldValueAgainRewritesNothing) {
    const QString longText(5000, QLatin1Char('y'));
    // These two values come from the file and not from a setter, so equality must also be
    // recognised for members the store has only loaded.
    writeRaw(R"({"read":"from the file","n":3})");
    PreferencesStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("long"), longText));
    ASSERT_TRUE(store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(store.setBool(QStringLiteral("flag"), true));
    Replacements replaced(_dir.path(), QStringLiteral("preferences.json"));

    EXPECT_TRUE(store.setString(QStringLiteral("read"), QStringLiteral("from the file")));
    EXPECT_TRUE(store.setInt(QStringLiteral("n"), 3));
    EXPECT_TRUE(store.setString(QStringLiteral("long"), longText));
    EXPECT_TRUE(store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(store.setBool(QStringLiteral("flag"), true));
    EXPECT_EQ(replaced.take(), 0);
    // A text in two parts is the same value as the joined text, whichever way it comes.
    EXPECT_TRUE(store.setString(QStringLiteral("long"), QStringLiteral("y"), QString(4999, QLatin1Char('y'))));
    EXPECT_TRUE(store.setString(QStringLiteral("read"), QStringLiteral("from "), QStringLiteral("the file")));
    EXPECT_EQ(replaced.take(), 0);
    const QString tail(3000, QLatin1Char('t'));
    ASSERT_TRUE(store.setString(QStringLiteral("parted"), QStringLiteral("head"), tail));
    // Drops the event of the write above, so that the three calls after it are counted alone. They
    // give the same text split after "head", after "he" and not at all.
    replaced.take();
    EXPECT_TRUE(store.setString(QStringLiteral("parted"), QStringLiteral("head"), tail));
    EXPECT_TRUE(store.setString(QStringLiteral("parted"), QStringLiteral("he"), QStringLiteral("ad") + tail));
    EXPECT_TRUE(store.setString(QStringLiteral("parted"), QStringLiteral("head") + tail));
    EXPECT_EQ(replaced.take(), 0);

    // A value of another kind, or another value, is a change.
    EXPECT_TRUE(store.setString(QStringLiteral("flag"), QStringLiteral("true")));
    EXPECT_TRUE(store.setString(QStringLiteral("long"), longText + QLatin1Char('z')));
    EXPECT_TRUE(store.setStringList(QStringLiteral("list"), {QStringLiteral("a")}));
    EXPECT_EQ(replaced.take(), 3);
    PreferencesStore reopened(path());
    EXPECT_EQ(reopened.getString(QStringLiteral("flag")), QStringLiteral("true"));
    EXPECT_EQ(reopened.getString(QStringLiteral("long")), longText + QLatin1Char('z'));
    EXPECT_EQ(reopened.getStringList(QStringLiteral("list")), QStringList{QStringLiteral("a")});

    // While the file misses a change, the same value is written again, and brings that change.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir(_dir.path()).mkdir(QStringLiteral("preferences.json")));
    // The write fails, but memory already holds 4. Comparing the next setInt with memory alone
    // would skip it as unchanged, and the file would stay without the value.
    EXPECT_FALSE(store.setInt(QStringLiteral("n"), 4));
    ASSERT_TRUE(QDir(_dir.path()).rmdir(QStringLiteral("preferences.json")));
    // mkdir made a folder of the watched name, which is counted as a creation; this call discards
    // it.
    replaced.take();
    EXPECT_TRUE(store.setInt(QStringLiteral("n"), 4));
    EXPECT_EQ(replaced.take(), 1);
    EXPECT_EQ(PreferencesStore(path()).getInt(QStringLiteral("n")), 4);
}
#endif

TEST_F(PreferencesStoreTest, AFailedBatchRewriteAnswersFalseAndMemoryKeepsTheValues) {
    PreferencesStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("kept"), QStringLiteral("1")));
    // A folder where the file should be: no rewrite can replace it.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir(_dir.path()).mkdir(QStringLiteral("preferences.json")));

    const bool written = store.apply([&store] {
        for (int i = 0; i < 50; ++i) store.setInt(QStringLiteral("n.%1").arg(i), i);
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(store.getInt(QStringLiteral("n.49")), 49);
    EXPECT_EQ(store.getString(QStringLiteral("kept")), QStringLiteral("1"));

    // Once the file can be written again, the next write brings every value held in memory.
    ASSERT_TRUE(QDir(_dir.path()).rmdir(QStringLiteral("preferences.json")));
    ASSERT_TRUE(store.setBool(QStringLiteral("later"), true));
    PreferencesStore reopened(path());
    EXPECT_EQ(reopened.getInt(QStringLiteral("n.0")), 0);
    EXPECT_EQ(reopened.getInt(QStringLiteral("n.49")), 49);
    EXPECT_EQ(reopened.getString(QStringLiteral("kept")), QStringLiteral("1"));
}

#ifdef __linux__
/// Caps the size of any file this process writes while it lives: a write past the cap stops
/// short, and the next one fails (the signal it would raise is ignored meanwhile).
class FileSizeCap {
public:
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise
    // the soft one again. The signal is ignored first, since the default action of SIGXFSZ ends
    // the process.
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_old);
        _oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = _old;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldSignal);
    }
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

private:
    rlimit _old{};
    void (*_oldSignal)(int) = nullptr;
};

TEST_F(PreferencesStoreTest, ARewriteCutShortLeavesTheFileAsItWasAndIsWrittenLater) {
    PreferencesStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("doc"), QStringLiteral("head,"), QString(3000, QLatin1Char('t'))));
    const QByteArray before = readRaw();
    {
        // The document no longer fits: it stops in the middle of its parts.
        const FileSizeCap cap(6000);
        // In the file the old document takes 3015 bytes and the new one 8015, so the first fits
        // under 6000 and the second does not. The cap holds for the whole process and is lifted at
        // the end of this block.
        EXPECT_FALSE(store.setString(QStringLiteral("doc"), QStringLiteral("head,"), QString(8000, QLatin1Char('u'))));
    }
    EXPECT_EQ(readRaw(), before);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
    EXPECT_EQ(store.getString(QStringLiteral("doc")), QStringLiteral("head,") + QString(8000, QLatin1Char('u')));

    // Setting another key has to bring the failed document along, since a rewrite covers the
    // entire store.
    ASSERT_TRUE(store.setBool(QStringLiteral("later"), true));
    const QJsonObject reread = QJsonDocument::fromJson(readRaw()).object();
    EXPECT_EQ(reread.value(QStringLiteral("doc")).toString(),
              QStringLiteral("head,") + QString(8000, QLatin1Char('u')));
    EXPECT_TRUE(reread.value(QStringLiteral("later")).toBool());
}
#endif

TEST(PreferencesStore, MemoryOnlyStoreReportsEveryWriteAsNotKept) {
    // With no path to write to, the setters answer false although the value is held and can be
    // read back.
    PreferencesStore store{QString()};
    EXPECT_FALSE(store.setInt(QStringLiteral("k"), 1));
    EXPECT_EQ(store.getInt(QStringLiteral("k")), 1);
    // NaN is refused altogether, as JSON has no way to write it: unlike "k", it does not even
    // enter memory.
    EXPECT_FALSE(store.setDouble(QStringLiteral("nan"), std::nan("")));
    EXPECT_FALSE(store.contains(QStringLiteral("nan")));
    EXPECT_FALSE(store.apply([&store] { store.setInt(QStringLiteral("k"), 2); }));
    EXPECT_EQ(store.getInt(QStringLiteral("k")), 2);
}

}  // namespace

}  // namespace preferences_store_test
