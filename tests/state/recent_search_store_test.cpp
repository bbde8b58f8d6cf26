// The recent-search and saved-tag documents on a real preferences store in a temporary folder.

#include "platform/preferences/preferences_store.h"
#include "state/recent_search_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace recent_search_store_test {

namespace {

// Tests put raw JSON under a key, run the store's load or save, then check the result through the
// same preferences or a second store opened on the same file. GoogleTest builds a new fixture for
// each test, so the folder and its file are not shared.
class RecentSearchStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<platform::PreferencesStore>(dir.filePath("prefs.json"));
    }
    void put(const char *key, const char *json) { prefs->setString(QString::fromLatin1(key), QString::fromUtf8(json)); }
    // Parses the stored text directly instead of going through loadChats, so rows that loadChats
    // leaves out are visible too. The key must hold a value, since the result of getString is
    // dereferenced.
    QJsonObject storedRows() const {
        return QJsonDocument::fromJson(prefs->getString(recent_keys::kRecentChats)->toUtf8()).object();
    }
    /// A second store over the same file: what the next start reads.
    std::unique_ptr<platform::PreferencesStore> reopened() const {
        return std::make_unique<platform::PreferencesStore>(dir.filePath("prefs.json"));
    }

    // Declared before prefs, so it is destroyed after it and the folder outlives the store.
    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
};

TEST_F(RecentSearchStoreTest, IdsLoadAsTextsInOrderAndUnreadableListsAsNone) {
    const struct {
        const char *stored;
        QStringList expected;
    } cases[] = {
        {R"(["c1", 7, "c2"])", {"c1", "c2"}},
        {R"({"c1": 1})", {}},
        {"not json", {}},
        {"", {}},
    };
    // The number 7 is dropped while c1 and c2 keep their order. An object, broken JSON and empty
    // text all give an empty list.
    for (const auto &c : cases) {
        put(recent_keys::kRecentIds, c.stored);
        EXPECT_EQ(RecentSearchStore::load(*prefs), c.expected) << c.stored;
    }
    RecentSearchStore::save(*prefs, {"b", "a"});
    EXPECT_EQ(RecentSearchStore::load(*reopened()), QStringList({"b", "a"}));
}

TEST_F(RecentSearchStoreTest, DirectRowsLoseTheirPreviewAndTheDocumentIsCleaned) {
    put(recent_keys::kRecentChats, R"({
        "dm_u1_u2": {"id": "dm_u1_u2", "name": "Vera", "av": "#111", "txt": "V", "prev": "secret", "draft": "d"},
        "g1": {"id": "g1", "name": "Club", "av": "#222", "txt": "C", "prev": "hello", "group": true},
        "bad": "not a row",
        "broken": {"name": "no id"}
    })");
    const RecentChatRows rows = RecentSearchStore::loadChats(*prefs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows["dm_u1_u2"].prev, "");
    EXPECT_EQ(rows["dm_u1_u2"].name, "Vera");
    EXPECT_EQ(rows["g1"].prev, "hello");

    // Read right after loadChats with no save in between, so the load itself must have rewritten
    // the document.
    const QJsonObject stored = storedRows();
    EXPECT_FALSE(stored["dm_u1_u2"].toObject().contains("prev")) << "rewritten without the preview";
    EXPECT_FALSE(stored["dm_u1_u2"].toObject().contains("draft"));
    EXPECT_EQ(stored["g1"].toObject()["prev"].toString(), "hello");
    EXPECT_EQ(stored["bad"].toString(), "not a row") << "a malformed row stays stored";
    EXPECT_TRUE(stored.contains("broken"));

    Chat dm;
    dm.id = "dm_a_b";
    dm.name = "A";
    dm.av = "#111";
    dm.txt = "A";
    dm.prev = "last words";
    // A copy of dm with another id. Both rows are otherwise equal, so the id decides whether the
    // preview is stored.
    Chat group = dm;
    group.id = "g2";
    RecentSearchStore::saveChats(*prefs, {{dm.id, dm}, {group.id, group}});
    EXPECT_FALSE(storedRows()["dm_a_b"].toObject().contains("prev"));
    EXPECT_EQ(storedRows()["g2"].toObject()["prev"].toString(), "last words");
    // Two rows, not four: saveChats replaces the document, so dm_u1_u2 and g1 are gone.
    EXPECT_EQ(RecentSearchStore::loadChats(*prefs).size(), 2);
}

TEST_F(RecentSearchStoreTest, TagsKeepTextsAndNumbersAndNothingIsNone) {
    put(recent_keys::kSavedTags, R"({"m1": ["work", 42], "m2": "plain", "m3": []})");
    // The number 42 is kept as the text "42", unlike in the recent ids, where a number is dropped.
    const auto tags = SavedTagStore::load(*prefs);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->value("m1"), QStringList({"work", "42"}));
    EXPECT_FALSE(tags->contains("m2"));

    // A document without one usable entry gives no value at all rather than an empty map.
    for (const char *none : {"{}", R"({"m2": "plain"})", "[1]", "", "{"}) {
        put(recent_keys::kSavedTags, none);
        EXPECT_FALSE(SavedTagStore::load(*prefs)) << none;
    }
    SavedTagStore::save(*prefs, {{"m9", {"b", "a"}}});
    EXPECT_EQ(SavedTagStore::load(*reopened())->value("m9"), QStringList({"b", "a"})) << "order of adding kept";
}

}  // namespace

}  // namespace recent_search_store_test
