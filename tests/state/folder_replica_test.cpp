// The folder list forms, the three-way merge, the replica's accept and the folder store.

#include "models/json_type_error.h"
#include "platform/preferences/preferences_store.h"
#include "state/folder_replica.h"
#include "state/folder_store.h"
#include "support/task_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace folder_replica_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// An empty name becomes the id, so fo("a") is named "a" and a merge case can pass {} to mean "not
// renamed". The colour equals the one decoding fills in, so only cases that pass a colour differ
// in it.
Folder fo(const QString &id, const QString &name = {}, QStringList included = {}, QStringList excluded = {},
          QStringList types = {}, const QString &color = u"#7C5CFF"_s) {
    Folder f;
    f.id = id;
    f.name = name.isEmpty() ? id : name;
    f.included = std::move(included);
    f.excluded = std::move(excluded);
    f.types = std::move(types);
    f.color = color;
    return f;
}

// The built-in folder exists only on the client: the text form, the replica and the merge each
// have to leave it out.
Folder allFolder() {
    Folder f = fo(u"all"_s, u"Все чаты"_s);
    f.builtIn = true;
    return f;
}

/// The text of a task's failure, or none when it succeeded.
QCoro::Task<std::optional<std::string>> failureOf(QCoro::Task<> task) {
    // Awaiting the task rethrows its exception here, which turns a failure into a value that a
    // test can compare.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        co_return std::string(e.what());
    }
    co_return std::nullopt;
}

// An object is passed on as an object, so that decoding can be shown to refuse anything but a
// list. Text that is neither, or does not parse, becomes an empty object.
QJsonValue parsed(const char *text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

}  // namespace

TEST(FolderFormsTest, TheListTextKeepsTheMemberOrderAndLeavesOutAll) {
    Folder f = fo(u"f1"_s, u"Работа"_s, {u"c1"_s}, {u"c2"_s}, {u"groups"_s});
    // QJsonObject sorts its keys, so a plain dump would start with "builtIn". The exact text pins
    // the order that starts with the id.
    EXPECT_EQ(
        foldersText({allFolder(), f}),
        uR"([{"id":"f1","name":"Работа","emoji":"📁","color":"#7C5CFF","included":["c1"],"excluded":["c2"],"types":["groups"],"builtIn":false}])"_s);
    EXPECT_EQ(encodeFolders({allFolder(), f}).size(), 1);
    EXPECT_EQ(copyFolders({allFolder(), f}), QList<Folder>{f});

    // The base holds nothing but the built-in folder, so it has to come out empty even though it
    // was passed straight to the constructor.
    const FolderReplica replica({.revision = 7, .base = {allFolder()}, .local = {f}, .legacy = true});
    EXPECT_TRUE(replica.base.isEmpty()) << "the replica never holds all";
    EXPECT_TRUE(replica.encode().startsWith(uR"({"revision":7,"base":[],"local":[{"id":"f1")"_s))
        << replica.encode().toStdString();
    EXPECT_TRUE(replica.encode().endsWith(uR"(],"legacy":true})"_s));
}

// Only the id is required. The other fields fall back to defaults, but a field that is present
// with the wrong type makes the whole list fail, so a damaged list is not read in part.
TEST(FolderFormsTest, DecodingReadsDefaultsDropsAllAndRefusesMalformedLists) {
    const QList<Folder> read = decodeFolders(parsed(R"([{"id":"all"},{"id":"f1"}])"));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].name, u""_s);
    EXPECT_EQ(read[0].emoji, u"📁"_s);
    EXPECT_EQ(read[0].color, u"#7C5CFF"_s);
    EXPECT_TRUE(read[0].included.isEmpty() && read[0].types.isEmpty());
    EXPECT_FALSE(read[0].builtIn);

    // In order: an object in place of a list, an element that is no object, a missing id, an id
    // that is a number, and a chat id that is a number.
    for (const char *bad :
         {R"({"id":"f1"})", R"([1])", R"([{"name":"x"}])", R"([{"id":5}])", R"([{"id":"f1","included":[3]}])"}) {
        EXPECT_THROW(decodeFolders(parsed(bad)), JsonTypeError) << bad;
    }
    // Text cut off in the middle raises the same exception type as a wrong shape, so callers have
    // one failure to handle.
    EXPECT_THROW(decodeFoldersText(u"[{"_s), JsonTypeError);
}

// The merge compares the local list with the base to find what was changed here, then lays those
// changes over the server's list. Whatever was not changed here therefore follows the server,
// including its order and its deletions.
TEST(FolderMergeTest, EachRuleOfTheThreeWayMerge) {
    const QString red = u"#FF0000"_s;
    // The base is the list both sides started from. A folder that is in the base but missing from
    // one side was deleted there; one that is missing from the base is new.
    struct Case {
        const char *what;
        QList<Folder> base, local, server, expected;
    };
    // The reordering case shows the position rule. The server has a, b, d, c, and d is unknown
    // here, so it keeps the third place. The other three places are filled in local order c, a, b,
    // which gives c, a, d, b. The types case works by difference: here "groups" was removed and
    // "channels" added, so the server's groups, bots, contacts becomes bots, contacts, channels.
    const Case cases[] = {
        {"no local change gives the server list, order included",
         {fo("a"), fo("b")},
         {fo("a"), fo("b")},
         {fo("b", "B2"), fo("a"), fo("c")},
         {fo("b", "B2"), fo("a"), fo("c")}},
        {"a local rename and a server recolour both stay",
         {fo("a")},
         {fo("a", "x")},
         {fo("a", {}, {}, {}, {}, red)},
         {fo("a", "x", {}, {}, {}, red)}},
        {"a rename on both sides: the local name wins", {fo("a")}, {fo("a", "x")}, {fo("a", "y")}, {fo("a", "x")}},
        {"deleted here, edited on the server: gone",
         {fo("a"), fo("b")},
         {fo("b")},
         {fo("a", "edited"), fo("b")},
         {fo("b")}},
        {"deleted on the server, edited here: gone",
         {fo("a"), fo("b")},
         {fo("a", "edited"), fo("b")},
         {fo("b")},
         {fo("b")}},
        {"a local id the server also holds keeps the server's folder at its place",
         {fo("a")},
         {fo("a"), fo("n", "mine")},
         {fo("n", "theirs"), fo("a")},
         {fo("n", "theirs"), fo("a")}},
        {"folders made here follow the server's order",
         {fo("a")},
         {fo("a"), fo("n")},
         {fo("b"), fo("a")},
         {fo("b"), fo("a"), fo("n")}},
        {"included to excluded here while the server added a chat",
         {fo("a", {}, {"c1"})},
         {fo("a", {}, {}, {"c1"})},
         {fo("a", {}, {"c1", "c2"})},
         {fo("a", {}, {"c2"}, {"c1"})}},
        {"a chat in both local lists lands in excluded",
         {fo("a")},
         {fo("a", {}, {"c1"}, {"c1"})},
         {fo("a")},
         {fo("a", {}, {}, {"c1"})}},
        {"a chat dropped here from both lists ends in neither",
         {fo("a", {}, {"c1", "c3"})},
         {fo("a", {}, {"c3"})},
         {fo("a", {}, {"c3", "c1"})},
         {fo("a", {}, {"c3"})}},
        {"types: local removals and additions over the server's",
         {fo("a", {}, {}, {}, {"groups", "bots"})},
         {fo("a", {}, {}, {}, {"bots", "channels"})},
         {fo("a", {}, {}, {}, {"groups", "bots", "contacts"})},
         {fo("a", {}, {}, {}, {"bots", "contacts", "channels"})}},
        {"a local reordering laid over the server's positions",
         {fo("a"), fo("b"), fo("c")},
         {fo("c"), fo("a"), fo("b")},
         {fo("a"), fo("b"), fo("d"), fo("c")},
         {fo("c"), fo("a"), fo("d"), fo("b")}},
        {"all in the server list is dropped", {}, {}, {allFolder(), fo("a")}, {fo("a")}},
    };
    for (const Case &c : cases) {
        const QList<Folder> merged = mergeFolders(c.base, c.local, c.server);
        // Comparing the texts checks folder order and every encoded field at once, and a failing
        // case prints both lists in readable form.
        EXPECT_EQ(foldersText(merged), foldersText(c.expected)) << c.what;
        EXPECT_TRUE(std::none_of(merged.begin(), merged.end(), [](const Folder &f) { return f.id == "all"_L1; }));
    }
}

// An answer older than the replica's revision is dropped whole. One with the same revision is
// still merged: here the server's new colour is taken, the local name "x" stays, and that name
// keeps the replica dirty.
TEST(FolderReplicaTest, AcceptIgnoresOlderRevisionsAndMergesFromTheSameOneOn) {
    FolderReplica replica({.revision = 5, .base = {fo("a")}, .local = {fo("a", "x")}});
    ASSERT_TRUE(replica.dirty());
    // The encoded form covers the revision, the base, the local list and the legacy mark, so one
    // comparison shows that none of them moved.
    const QString before = replica.encode();
    replica.accept(4, {fo("z")});
    EXPECT_EQ(replica.encode(), before) << "not even the base moves";

    replica.accept(5, {fo("a", {}, {}, {}, {}, u"#FF0000"_s)});
    EXPECT_EQ(replica.revision, 5);
    EXPECT_EQ(replica.local.at(0).name, u"x"_s);
    EXPECT_EQ(replica.local.at(0).color, u"#FF0000"_s);
    EXPECT_TRUE(replica.dirty());

    // With the uploaded list acknowledged, only what changed after the upload counts as local.
    const QList<Folder> sent = replica.local;
    // This edit stands for one made while the upload was under way, so it is not part of the list
    // the server acknowledges.
    replica.local.append(fo("n"));
    // The third argument is the list that was uploaded. It serves as the base of the merge, and
    // since the server returned the same list, the only difference left is the folder n, which
    // stays local and still has to be uploaded.
    replica.accept(6, sent, sent);
    EXPECT_EQ(foldersText(replica.local), foldersText(sent + QList<Folder>{fo("n")}));
    EXPECT_EQ(foldersText(replica.base), foldersText(sent));
}

// An old list starts with base equal to local, so it shows no local changes. At revision 0 the
// server has nothing stored, so the base is emptied and every old folder counts as new and gets
// uploaded. At revision 3 the server has a list, which replaces the old one completely.
TEST(FolderReplicaTest, ALegacyListUploadsOverAnEmptyServerAndYieldsToAStoredOne) {
    FolderReplica atZero({.base = {fo("old")}, .local = {fo("old")}, .legacy = true});
    atZero.accept(0, {});
    EXPECT_FALSE(atZero.legacy);
    EXPECT_EQ(foldersText(atZero.local), foldersText({fo("old")}));
    EXPECT_TRUE(atZero.base.isEmpty());
    EXPECT_TRUE(atZero.dirty());

    FolderReplica above({.base = {fo("old")}, .local = {fo("old")}, .legacy = true});
    above.accept(3, {fo("s1"), fo("s2")});
    EXPECT_EQ(foldersText(above.local), foldersText({fo("s1"), fo("s2")}));
    EXPECT_FALSE(above.dirty());
}

// The old list is adopted only if that is allowed, the account has no document of its own, and no
// other account has adopted it before. Adoption records the account as owner, which stops a second
// account on the same device from taking over the same folders.
TEST(FolderStoreTest, LoadsTheOwnersDocumentAndAdoptsTheOldListOnce) {
    const QString oldList = uR"([{"id":"old","name":"Old"}])"_s;
    // The document is this account's stored text and adoptedBy is the owner recorded before the
    // load. An ownerAfter of none means that no owner may be recorded.
    struct Case {
        const char *what;
        std::optional<QString> document;
        std::optional<QString> adoptedBy;
        bool allowLegacy;
        QStringList localIds;
        bool legacy;
        std::optional<QString> ownerAfter;
    };
    // A legacy mark given as the string "true" reads as false and does not fail the load. In the
    // last row the stored mark is honoured although adopting is not allowed, because that switch
    // concerns only the old list.
    const Case cases[] = {
        {"no document, legacy not allowed", {}, {}, false, {}, false, {}},
        {"no document, old list not adopted yet", {}, {}, true, {"old"}, true, u"u1"_s},
        {"no document, adopted by this account before", {}, u"u1"_s, true, {"old"}, true, u"u1"_s},
        {"no document, adopted by another account", {}, u"u2"_s, true, {}, false, u"u2"_s},
        {"a document with legacy as a string",
         uR"({"revision":3,"base":[],"local":[{"id":"f"}],"legacy":"true"})"_s,
         {},
         true,
         {"f"},
         false,
         {}},
        {"a document holding all",
         uR"({"revision":1,"base":[{"id":"all"}],"local":[{"id":"all"},{"id":"f"}],"legacy":true})"_s,
         {},
         false,
         {"f"},
         true,
         {}},
    };
    for (const Case &c : cases) {
        platform::PreferencesStore prefs{QString()};
        prefs.setString(u"tolvar_folders_v1"_s, oldList);
        if (c.document) prefs.setString(u"folders.v2.u1"_s, *c.document);
        if (c.adoptedBy) prefs.setString(u"folders.v1.owner"_s, *c.adoptedBy);
        const auto outcome = testing_support::run(FolderStore::load(prefs, u"u1"_s, c.allowLegacy));
        // This has to stop the test on failure, since the following lines dereference the value.
        ASSERT_TRUE(outcome.value) << c.what;
        QStringList ids;
        for (const Folder &f : outcome.value->local) ids << f.id;
        EXPECT_EQ(ids, c.localIds) << c.what;
        EXPECT_EQ(outcome.value->legacy, c.legacy) << c.what;
        // After an adoption the base equals the local list, so nothing counts as edited until the
        // first server answer decides whether the list is uploaded or replaced.
        if (c.legacy && !c.document) {
            EXPECT_EQ(foldersText(outcome.value->base), foldersText(outcome.value->local));
        }
        EXPECT_EQ(prefs.getString(u"folders.v1.owner"_s), c.ownerAfter) << c.what;
        EXPECT_EQ(prefs.getString(u"tolvar_folders_v1"_s), oldList) << "the old list is never touched";
        EXPECT_FALSE(prefs.contains(u"folders.v2.u1"_s) && !c.document) << "adoption writes no document";
    }
}

// A damaged document must be reported as an error and not read as an empty list, which could later
// pass for the deletion of every folder.
TEST(FolderStoreTest, AMalformedDocumentFailsTheLoadAndARefusedWriteFailsTheSave) {
    platform::PreferencesStore memory{QString()};
    // One document is not an object, one has its revision as a string, and one has an object where
    // the base list belongs.
    for (const QString &bad :
         {u"[]"_s, uR"({"revision":"1","base":[],"local":[]})"_s, uR"({"revision":1,"base":{},"local":[]})"_s}) {
        memory.setString(FolderStore::_key(u"u1"_s), bad);
        EXPECT_TRUE(testing_support::run(FolderStore::load(memory, u"u1"_s, false)).error) << bad.toStdString();
    }

    // The in-memory store reports every write as not reaching its file.
    EXPECT_EQ(QCoro::waitFor(failureOf(FolderStore::save(memory, u"u1"_s, u"{}"_s))), "could not save folder snapshot");

    // A save succeeds only when the write reaches a file, so the good case needs a store with a
    // real path.
    QTemporaryDir dir;
    platform::PreferencesStore file{dir.filePath("prefs.json")};
    const FolderReplica replica({.revision = 2, .local = {fo("f")}});
    // No value means no failure. The slash in the account id shows that the id goes into the key
    // unchanged.
    EXPECT_FALSE(QCoro::waitFor(failureOf(FolderStore::save(file, u"a/b"_s, replica.encode()))));
    EXPECT_EQ(file.getString(u"folders.v2.a/b"_s), replica.encode()) << "keys are stored as given";
    const auto loaded = testing_support::run(FolderStore::load(file, u"a/b"_s, false));
    ASSERT_TRUE(loaded.value);
    // Saving and loading must give back the same text, with revision, base, local list and legacy
    // mark.
    EXPECT_EQ(loaded.value->encode(), replica.encode());
}

}  // namespace folder_replica_test
