// The decrypted-text cache over a secure store and its preference index.

#include "crypto/e2ee_message_cache.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "support/task_outcome.h"
#include "support/utf8.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace e2ee_message_cache_test {

using namespace std::chrono_literals;

namespace {

using testing_support::s;

// An error is recorded as a failure and a default value returned, so the test carries on; an empty
// result can therefore follow from a failure already reported.
template <typename T>
T value(QCoro::Task<T> task) {
    auto outcome = testing_support::run(std::move(task));
    EXPECT_FALSE(outcome.error);
    return outcome.value.value_or(T{});
}
void done(QCoro::Task<> task) { EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(std::move(task)))); }

// A store whose reads and writes can be made to fail or to wait for a while.
class ControlledStore : public platform::MemorySecureStore {
public:
    // Checked after the pause, so what counts is the flag's value when the wait ends, not when the
    // call was made.
    bool failing = false;
    std::chrono::milliseconds delay{0};
    // Counts attempts, including those that fail, so an unchanged count proves that an answer came
    // from memory.
    int reads = 0;
    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override {
        ++reads;
        co_await pause();
        if (failing) throw platform::SecureStoreError("store down");
        co_return co_await MemorySecureStore::read(std::move(key), timeout);
    }
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override {
        co_await pause();
        if (failing) throw platform::SecureStoreError("store down");
        co_await MemorySecureStore::write(std::move(key), std::move(value), timeout);
    }

private:
    QCoro::Task<> pause() {
        // Without a delay the operation finishes inside the call and never suspends. With one it
        // is left waiting on the timer, which lets a test close the cache in between.
        if (delay.count() == 0) co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
};

// Caches from make share the store and the preferences but not their memory, so a second make for
// the same account stands for a restart of the program.
class MessageCacheTest : public ::testing::Test {
protected:
    std::shared_ptr<E2eeMessageCache> make(const QString &account = s("alice")) {
        return E2eeMessageCache::create(account, store, preferences);
    }
    // The qualified call goes past the overrides, so failures, delays and the read count do not
    // apply. It also goes past the cache, so the index does not learn of the text.
    void storeRaw(const QString &key, const QString &text) { done(store.MemorySecureStore::write(key, text, 1s)); }
    std::optional<QString> raw(const QString &key) { return value(store.MemorySecureStore::read(key, 1s)); }

    ControlledStore store;
    platform::PreferencesStore preferences{QString()};
    // Two envelopes that differ, used as two revisions of one message; each leads to its own slot
    // through blobKey.
    const QString env = s("\x01TLVE1:e30=");
    const QString edited = s("\x01TLVE1:eyJ2IjoxfQ==");
};

}  // namespace

TEST_F(MessageCacheTest, NamesAndPrefix) {
    // The account is Base64 encoded inside the prefix, so "alice" becomes "YWxpY2U=" and the
    // closing dot cannot be confused with a character of the name. An empty account has no prefix
    // at all.
    EXPECT_EQ(E2eeMessageCache::prefixFor(s("alice")), s("e2eecache.v2.YWxpY2U=."));
    EXPECT_EQ(E2eeMessageCache::prefixFor(s("Юля?")), s("e2eecache.v2.0K7Qu9GPPw==."));
    EXPECT_EQ(E2eeMessageCache::prefixFor(QString()), QString());
    const QString blob = E2eeMessageCache::blobKey(env);
    // 24 Base64 characters ending in "==" carry 16 bytes, whatever the length of the envelope.
    EXPECT_EQ(blob.size(), 24);
    EXPECT_TRUE(blob.endsWith(s("==")));
    EXPECT_NE(blob, E2eeMessageCache::blobKey(edited));
    EXPECT_EQ(E2eeMessageCache::blobKey(s("abc")), s("ungWv48Bz-pBQUDeXa4iIw=="));
}

TEST_F(MessageCacheTest, PutGetRestartAndIndex) {
    auto cache = make();
    done(cache->put(s("m1"), s("opened"), env));
    done(cache->put(QString(), s("lost"), env));
    // A revision slot is named by the prefix, "id.rev.", the key of the envelope and the message
    // id. The same name serves in the store for the text and in the preferences for the index
    // flag.
    const QString key = cache->prefix() + s("id.rev.") + E2eeMessageCache::blobKey(env) + s(".m1");
    EXPECT_EQ(raw(key), s("opened"));
    EXPECT_EQ(preferences.getBool(key), true);
    EXPECT_EQ(preferences.keys().size(), 1) << "the empty id stored nothing";

    auto restarted = make();
    EXPECT_EQ(value(restarted->get(s("m1"), env)), s("opened"));
    // Taken after the first get, which had to go to the store; the next two must leave it
    // unchanged.
    const int readsAfterFirst = store.reads;
    EXPECT_EQ(value(restarted->get(s("m1"), env)), s("opened"));
    EXPECT_EQ(value(restarted->get(s("m1"), QString())), s("opened")) << "the slot last used for the id";
    EXPECT_EQ(store.reads, readsAfterFirst) << "memory hits";
    EXPECT_EQ(value(restarted->get(s("m1"), edited)), std::nullopt) << "another revision";
    EXPECT_TRUE(value(make()->hasEntries()));
    // Exported names leave out the account prefix and "id.", which is also the form importEntries
    // takes.
    EXPECT_EQ(value(make()->exportAll()).value(s("rev.") + E2eeMessageCache::blobKey(env) + s(".m1")), s("opened"));

    // A text in the store that the index does not name is not exported.
    storeRaw(cache->prefix() + s("id.unindexed"), s("x"));
    EXPECT_EQ(value(make()->exportAll()).size(), 1);
}

TEST_F(MessageCacheTest, LegacyPlainSlotAndBlobMigration) {
    auto cache = make();
    const QString prefix = cache->prefix();
    storeRaw(prefix + s("id.m1"), s("plain"));
    // The plain slot carries no revision, so its text could belong to an older version of the
    // message. It is used when the caller passes true or gives no envelope.
    EXPECT_EQ(value(cache->get(s("m1"), edited)), std::nullopt) << "an edited message takes no legacy text";
    EXPECT_EQ(value(cache->get(s("m1"), env, true)), s("plain"));
    EXPECT_EQ(value(cache->get(s("m1"), QString())), s("plain")) << "no revision known: the plain slot";

    // A blob slot is named by the envelope alone, without a message id, so m2 can find it. The get
    // also writes the text to m2's revision slot and indexes it.
    storeRaw(prefix + s("blob.") + E2eeMessageCache::blobKey(env), s("from blob"));
    EXPECT_EQ(value(cache->get(s("m2"), env)), s("from blob"));
    const QString revision = prefix + s("id.rev.") + E2eeMessageCache::blobKey(env) + s(".m2");
    EXPECT_EQ(raw(revision), s("from blob"));
    EXPECT_EQ(preferences.getBool(revision), true);
    // With the blob entry gone and a new cache without memory, the revision slot is the one place
    // left to find the text.
    done(store.MemorySecureStore::remove(prefix + s("blob.") + E2eeMessageCache::blobKey(env), 1s));
    EXPECT_EQ(value(make()->get(s("m2"), env)), s("from blob")) << "found in its revision slot";
    EXPECT_TRUE(raw(revision));
}

TEST_F(MessageCacheTest, APageLookupGivesWhatEachGetWould) {
    // Stored through another cache, so the one under test has to read it from the store.
    done(make()->put(s("stored"), s("from the store"), env));
    auto cache = make();
    const QString prefix = cache->prefix();
    done(cache->put(s("held"), s("in memory"), env));
    storeRaw(prefix + s("blob.") + E2eeMessageCache::blobKey(edited), s("from blob"));
    storeRaw(prefix + s("id.plain"), s("plain text"));
    const int readsBefore = store.reads;
    const QList<std::optional<QString>> found = value(cache->getMany({{s("held"), env},
                                                                      {s("stored"), env},
                                                                      {s("old"), edited},
                                                                      {s("plain"), env, true},
                                                                      {s("plain"), s("\x01TLVE1:bm8=")},
                                                                      {s("stored"), QString()}}));
    // Answers keep the order of the requests. The two "plain" requests differ in their flag, so
    // the second gets nothing although the first has just read that slot.
    const QList<std::optional<QString>> expected{s("in memory"),  s("from the store"), s("from blob"),
                                                 s("plain text"), std::nullopt,        s("from the store")};
    EXPECT_EQ(found, expected);
    EXPECT_GT(store.reads, readsBefore);
    EXPECT_EQ(raw(prefix + s("id.rev.") + E2eeMessageCache::blobKey(edited) + s(".old")), s("from blob"))
        << "the blob entry moved to its revision slot";

    // Closed while a read waits: nothing for the whole page.
    store.delay = 20ms;
    auto waiting = make()->getMany({{s("stored"), env}});
    auto closing = make();
    // The call runs up to its first wait on the store before it returns, so close comes while the
    // read is pending. The result is an empty list, not two empty answers; the other cache's page
    // is unaffected.
    auto page = closing->getMany({{s("stored"), env}, {s("held"), env}});
    closing->close();
    EXPECT_TRUE(value(std::move(page)).isEmpty());
    EXPECT_EQ(value(std::move(waiting)).value(0), s("from the store"));
}

TEST_F(MessageCacheTest, ImportKeepsExistingTexts) {
    auto cache = make();
    done(cache->put(s("m1"), s("mine"), env));
    const QString slot = s("rev.") + E2eeMessageCache::blobKey(env) + s(".m1");
    storeRaw(cache->prefix() + s("id.m9"), s("stored"));
    // Of five entries one is added: m1's revision is already cached, the nameless one is skipped,
    // m9 is already in the store, and the second m3 repeats the first, whose text "three" stays.
    const int added = value(cache->importEntries({{slot, s("vault")},
                                                  {QString(), s("nameless")},
                                                  {s("m9"), s("vault9")},
                                                  {s("m3"), s("three")},
                                                  {s("m3"), s("again")}}));
    EXPECT_EQ(added, 1);
    // The index names every slot the store holds now: the one imported, and one the store held
    // unlisted (an import that ended before its index was written).
    EXPECT_EQ(preferences.getBool(cache->prefix() + s("id.m3")), true);
    EXPECT_EQ(preferences.getBool(cache->prefix() + s("id.m9")), true);
    EXPECT_EQ(value(cache->get(s("m1"), env)), s("mine"));
    EXPECT_EQ(value(cache->get(s("m9"), QString())), s("stored"));
    EXPECT_EQ(value(make()->get(s("m3"), QString())), s("three"));
}

TEST_F(MessageCacheTest, APageAndARestoreOverAFailingStore) {
    done(make()->put(s("stored"), s("from the store"), env));
    for (const auto delay : {0ms, 5ms}) {  // answered at once, and after a wait
        SCOPED_TRACE(delay.count());
        auto cache = make();
        store.failing = true;
        store.delay = delay;
        const QList<std::optional<QString>> found =
            value(cache->getMany({{s("stored"), env}, {s("stored"), QString()}}));
        // A failed read gives an empty answer in its place, so the list keeps its length and no
        // error reaches the caller.
        EXPECT_EQ(found, (QList<std::optional<QString>>{std::nullopt, std::nullopt}));
        const QStringList indexBefore = preferences.keys();
        EXPECT_EQ(value(cache->importEntries({{s("m5"), s("vault")}})), 1) << "a failed read counts as empty";
        // The index may name just what the store holds; otherwise a later start would look for a
        // text that was never written.
        EXPECT_EQ(preferences.keys(), indexBefore) << "no index entry for a text the store refused";
        store.failing = false;
        store.delay = 0ms;
        EXPECT_EQ(value(cache->get(s("m5"), QString())), s("vault")) << "kept in memory";
        // A new cache finds nothing, so the text lived in memory alone and the second round starts
        // from the same store as the first.
        EXPECT_EQ(value(make()->get(s("m5"), QString())), std::nullopt);
        EXPECT_EQ(value(make()->getMany({{s("stored"), env}})).value(0), s("from the store"));
    }
}

TEST_F(MessageCacheTest, FailuresAndClosing) {
    auto cache = make();
    store.failing = true;
    // The store's error stays inside the cache: put succeeds and the text can be read until the
    // cache goes away.
    done(cache->put(s("m1"), s("memory only"), env));
    EXPECT_EQ(value(cache->get(s("m1"), env)), s("memory only"));
    EXPECT_TRUE(preferences.keys().isEmpty()) << "no index entry for a text the store refused";
    EXPECT_EQ(value(make()->get(s("m1"), env)), std::nullopt);
    store.failing = false;

    // An operation waiting on the store when the cache closes gives nothing and writes nothing.
    store.delay = 20ms;
    // Both calls are left waiting on the store when close runs, so each must notice the closing
    // after it resumes.
    auto waiting = cache->get(s("m1"), edited, true);
    auto writing = cache->put(s("m2"), s("late"), edited);
    cache->close();
    EXPECT_EQ(value(std::move(waiting)), std::nullopt);
    done(std::move(writing));
    EXPECT_TRUE(preferences.keys().isEmpty());
    store.delay = 0ms;
    done(cache->put(s("m3"), s("after"), env));
    // m1 was held in memory before, so closing also ends access to texts already cached.
    EXPECT_EQ(value(cache->get(s("m1"), env)), std::nullopt);
    EXPECT_FALSE(cache->active());
    EXPECT_EQ(value(make()->get(s("m3"), env)), std::nullopt);

    // Without an account the cache is inactive from the start, and each call gives an empty result
    // instead of an error.
    auto nobody = make(QString());
    EXPECT_FALSE(nobody->active());
    done(nobody->put(s("m4"), s("x"), env));
    EXPECT_TRUE(value(nobody->exportAll()).isEmpty());
    EXPECT_FALSE(value(nobody->hasEntries()));
    EXPECT_EQ(value(nobody->importEntries({{s("m4"), s("x")}})), 0);
}

}  // namespace e2ee_message_cache_test
