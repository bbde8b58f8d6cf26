// The window's user cache and the placeholder of a direct chat that no list holds, against the
// in-memory facade: no socket, scripted answers, recorded calls.

#include "fakes/fake_tolvar_families.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace app_state_users_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// The picture path is built from the id, so "u7" gives "/media/u7.jpg". The placeholder test below
// rebuilds the same string by hand, so both must change together.
UserResult user(const QString &id, const QString &name) {
    UserResult u;
    u.id = id;
    u.name = name;
    u.avatar = u"#7C5CFF"_s;
    u.initials = name.left(1);
    u.avatarUrl = QStringLiteral("/media/") + id + QStringLiteral(".jpg");
    u.verified = true;
    u.nameBadges = {u"staff"_s};
    u.emojiStatus = u"⭐"_s;
    return u;
}

// A released call resumes its waiters through the event loop.
void settle() {
    // Several passes give work queued by one resumed waiter a further turn to run before the test
    // looks at the result.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class UsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The own id sorts between "u3" and "u7", which lets the direct chat tests put it on
        // either side of the peer.
        facade.fakeUserId = u"u5"_s;
        state.service = &facade;
        QObject::connect(&state, &AppState::changed, &state, [this] { ++notifications; });
    }

    // Declared before the state so that it is destroyed after it, because state.service points
    // here.
    FakeTolvarService facade;
    AppState state;
    int notifications = 0;
};

}  // namespace

TEST_F(UsersTest, FetchedProfileLandsInTheCacheOnce) {
    facade.reply("getUser", std::optional<UserResult>(user(u"u7"_s, u"Вера"_s)));
    // Holding the answer keeps the first request in flight, so the next call for the same id
    // really meets a pending one.
    facade.hold("getUser");
    state.ensureUser(u"u7"_s);
    state.ensureUser(u"u7"_s);  // in flight: no second request
    // An empty id is turned away before any request, which is why the count below stays at 1.
    state.ensureUser(QString());
    EXPECT_EQ(facade.callCount("getUser"), 1);
    EXPECT_FALSE(state.paging.users.contains(u"u7"_s));

    facade.release("getUser");
    settle();
    ASSERT_TRUE(state.paging.users.contains(u"u7"_s));
    EXPECT_EQ(state.paging.users.value(u"u7"_s).name, u"Вера"_s);
    // The landing emits changed once. The skipped calls and the start of the request emit nothing.
    EXPECT_EQ(notifications, 1);
    state.ensureUser(u"u7"_s);  // cached
    EXPECT_EQ(facade.calls("getUser"), (QList<QVariantList>{{u"u7"_s}}));
}

TEST_F(UsersTest, NoAnswerLetsALaterCallTryAgain) {
    facade.reply("getUser", std::optional<UserResult>());
    facade.fail("getUser", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    state.ensureUser(u"u7"_s);
    state.ensureUser(u"u7"_s);
    // Nothing runs the event loop between the two calls, so the first must have ended and cleared
    // its in-flight mark before it returned.
    EXPECT_EQ(facade.callCount("getUser"), 2);
    EXPECT_TRUE(state.paging.users.isEmpty());
    // A mark left behind after a failure would block later requests for this person.
    EXPECT_FALSE(state.paging._usersFetching.contains(u"u7"_s));
    EXPECT_EQ(notifications, 0);
}

TEST_F(UsersTest, AnswerForAnAccountNoLongerBoundIsDropped) {
    facade.reply("getUser", std::optional<UserResult>(user(u"u7"_s, u"Вера"_s)));
    facade.hold("getUser");
    state.ensureUser(u"u7"_s);
    // The account has to change between the request and its release. The answer then arrives for a
    // binding that is gone.
    QCoro::waitFor(testing_support::failsVoid(facade.setMyUserId(u"u9"_s)));  // moves the generation on
    facade.release("getUser");
    settle();
    EXPECT_TRUE(state.paging.users.isEmpty());
    // Dropping the answer still clears the mark, so the same person can be fetched for the new
    // account.
    EXPECT_FALSE(state.paging._usersFetching.contains(u"u7"_s));
}

TEST_F(UsersTest, APictureAskedForFetchesThePersonOnceAndThenNamesTheirPhoto) {
    facade.reply("getUser", std::optional<UserResult>());
    // The lookup answers at once from the cache and starts the fetch as a side effect, so the
    // first result is empty even when a photo exists.
    EXPECT_EQ(state.avatarUrlFor(u"u7"_s), std::nullopt);
    EXPECT_EQ(state.avatarUrlFor(QString()), std::nullopt);
    settle();
    EXPECT_EQ(facade.calls("getUser"), (QList<QVariantList>{{u"u7"_s}}));
    // A person without an answer is not asked for again by every row that draws them.
    EXPECT_EQ(state.avatarUrlFor(u"u7"_s), std::nullopt);
    settle();
    // This is stricter than ensureUser, which asks again after an empty answer. The picture lookup
    // remembers that it has already asked for "u7".
    EXPECT_EQ(facade.callCount("getUser"), 1);

    // A fresh id is needed here, since "u7" counts as asked and would not be fetched again.
    facade.reply("getUser", std::optional<UserResult>(user(u"u8"_s, u"Мира"_s)));
    EXPECT_EQ(state.avatarUrlFor(u"u8"_s), std::nullopt);
    settle();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(state.avatarUrlFor(u"u8"_s), u"/media/u8.jpg"_s);
}

TEST_F(UsersTest, WithoutAFacadeNothingIsFetched) {
    state.service = nullptr;
    state.ensureUser(u"u7"_s);
    EXPECT_TRUE(state.paging.users.isEmpty());
    // Without a facade no request can end and clear the mark, so it must not be set at all.
    EXPECT_FALSE(state.paging._usersFetching.contains(u"u7"_s));
}

TEST_F(UsersTest, DirectChatIdsPutTheLowerIdFirst) {
    // With "u5" as the own id, "u7" goes second and "u1" goes first. Both sides of a chat
    // therefore arrive at the same id.
    EXPECT_EQ(state.dmIdFor(u"u7"_s), u"dm_u5_u7"_s);
    EXPECT_EQ(state.dmIdFor(u"u1"_s), u"dm_u1_u5"_s);
}

TEST_F(UsersTest, PlaceholderDirectChatNamesItsPeer) {
    state.paging.users.insert(u"u7"_s, user(u"u7"_s, u"Вера"_s));
    state.paging.users.insert(u"u3"_s, user(u"u3"_s, u"Глеб"_s));
    struct Case {
        const char *name;
        QString me;
        QString id;
        std::optional<QString> peer;  // none: no placeholder
        // Also serves as the cached flag: an empty name means the peer is known by id but is not
        // in the cache.
        QString shownName;
    };
    const Case cases[] = {
        {"me first, cached peer", u"u5"_s, u"dm_u5_u7"_s, u"u7"_s, u"Вера"_s},
        {"me second, cached peer", u"u5"_s, u"dm_u3_u5"_s, u"u3"_s, u"Глеб"_s},
        {"peer not cached", u"u5"_s, u"dm_u5_u8"_s, u"u8"_s, QString()},
        {"not mine, found among the cached users", u"u9"_s, u"dm_u7_u9"_s, u"u7"_s, u"Вера"_s},
        {"not mine, nobody known", u"u5"_s, u"dm_u1_u2"_s, std::nullopt, QString()},
        {"only me in the id", u"u5"_s, u"dm_u5_"_s, std::nullopt, QString()},
        {"not a direct chat", u"u5"_s, u"g_u5_u7"_s, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        facade.fakeUserId = c.me;
        const std::optional<Chat> chat = state.chatById(c.id);
        // An assertion rather than an expectation, because the lines below dereference both
        // optionals.
        ASSERT_EQ(chat.has_value(), c.peer.has_value());
        if (!chat) continue;
        EXPECT_EQ(chat->id, c.id);
        // The peer comes from the chat id itself, so "dm_u5_u8" still yields "u8" with an empty
        // name and no picture.
        EXPECT_EQ(chat->peerId, *c.peer);
        EXPECT_EQ(chat->name, c.shownName);
        const bool cached = !c.shownName.isEmpty();
        EXPECT_EQ(chat->avatarUrl, cached ? QStringLiteral("/media/") + *c.peer + QStringLiteral(".jpg") : QString());
        EXPECT_EQ(chat->verified, cached);
        EXPECT_EQ(chat->nameBadges, cached ? QStringList{u"staff"_s} : QStringList());
        EXPECT_TRUE(chat->username.isEmpty());
        EXPECT_FALSE(chat->group);
    }
    EXPECT_TRUE(state.chats.isEmpty());  // never enters the list
}

}  // namespace app_state_users_test
