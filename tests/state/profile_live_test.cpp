// Profiles against the real facade on the fake backend over TLS: what a tapped handle asks the
// server and in which order, the media browser's pages dropped with their modal, and the own
// profile's save when the account refuses it.

#include "app_state_startup_fixture.h"

#include "support/ui_test.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <QCoreApplication>

namespace profile_live_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;

std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

tolvar::SearchUsersResponse users(std::initializer_list<std::pair<const char *, const char *>> idAndHandle) {
    tolvar::SearchUsersResponse reply;
    for (const auto &[id, handle] : idAndHandle) {
        tolvar::UserResult *user = reply.add_users();
        user->set_id(id);
        user->set_name(std::string("Name of ") + id);
        user->set_username(handle);
    }
    return reply;
}

class ProfileLiveTest : public StartupTest {
protected:
    void SetUp() override {
        signIn();
        state->hydrateOwnFromAuthUser();
        toastLog.clear();
    }

    /// The paths of the calls the server got whose method is one of `methods`, in order.
    std::vector<std::string> asked(std::initializer_list<const char *> methods) const {
        std::vector<std::string> out;
        for (const fakes::FakeCall &call : backend.calls())
            for (const char *method : methods)
                if (call.path == chatPath(method)) out.push_back(method);
        return out;
    }
};

TEST_F(ProfileLiveTest, AHandleAsksForUsersThenGroupsAndOpensWhatMatches) {
    // A user whose handle only begins like the tapped one does not count; the group does.
    backend.reply(chatPath("SearchUsers"), users({{"u7", "pubby"}}));
    tolvar::SearchGroupsResponse groups;
    tolvar::GroupResult *group = groups.add_groups();
    group->set_id("g_pub");
    group->set_name("Pub");
    group->set_username("@pub");
    backend.reply(chatPath("SearchGroups"), groups);
    run(state->_openProfileByHandle("@Pub"));
    EXPECT_EQ(state->openChat.activeChatId, "g_pub");
    EXPECT_EQ(asked({"SearchUsers", "SearchGroups"}), (std::vector<std::string>{"SearchUsers", "SearchGroups"}));
    const auto userQuery = backend.calls(chatPath("SearchUsers")).at(0).requestAs<tolvar::SearchUsersRequest>();
    EXPECT_EQ(userQuery.query(), "pub") << "asked bare and in lower case";

    // A server user stops the chain before the groups.
    backend.clearCalls();
    backend.reply(chatPath("SearchUsers"), users({{"u8", "@Lev"}}));
    run(state->_openProfileByHandle("lev"));
    EXPECT_EQ(state->overlays.modal, QString("profile"));
    EXPECT_EQ(state->overlays.profileUserId, QString("u8"));
    EXPECT_EQ(asked({"SearchUsers", "SearchGroups"}), (std::vector<std::string>{"SearchUsers"}));

    // A failed user search ends the chain quietly.
    state->closeModal();
    backend.clearCalls();
    toastLog.clear();
    backend.fail(chatPath("SearchUsers"), grpc::StatusCode::UNAVAILABLE, "down");
    run(state->_openProfileByHandle("ghost"));
    EXPECT_FALSE(state->overlays.modal);
    EXPECT_EQ(asked({"SearchUsers", "SearchGroups"}), (std::vector<std::string>{"SearchUsers"}));
    EXPECT_TRUE(toastLog.texts().isEmpty());
}

TEST_F(ProfileLiveTest, TheMediaPagesOfAClosedProfileAreDropped) {
    Chat dm;
    dm.id = "dm_u1_u2";
    dm.peerId = "u2";
    dm.name = "Peer";
    state->chats = {dm};
    tolvar::MessageList page;
    tolvar::Message *photo = page.add_messages();
    photo->set_id("m5");
    photo->set_seq(5);
    photo->set_text("photo");
    page.set_has_more(false);
    backend.reply(chatPath("GetHistory"), page, 400ms);

    state->openProfile("u2", "Peer");
    ASSERT_TRUE(testing_support::waitUntil([&] { return !backend.calls(chatPath("GetHistory")).empty(); }, 3000ms));
    const auto request = backend.calls(chatPath("GetHistory")).at(0).requestAs<tolvar::HistoryRequest>();
    EXPECT_EQ(request.chat_id(), "dm_u1_u2");
    EXPECT_EQ(request.material_kind(), "media");
    const std::shared_ptr<HistoryLookup> running = state->search.materialsLookup;
    ASSERT_TRUE(running);
    state->closeModal();
    EXPECT_FALSE(state->search.materialsLookup);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !running->loading; }, 3000ms));
    EXPECT_TRUE(running->results.isEmpty()) << "the page came for a lookup no longer shown";
    EXPECT_TRUE(state->msgs.value("dm_u1_u2").isEmpty());
}

TEST_F(ProfileLiveTest, SavingTheProfileToastsWhenTheAccountRefusesIt) {
    tolvar::AuthResponse saved;
    saved.mutable_user()->set_id("u1");
    saved.mutable_user()->set_name("Пользователь");
    backend.reply(authPath("UpdateProfile"), saved);
    // An emptied handle is no change: nobody's name is claimed and the shown handle stays.
    const QString shownBefore = state->overlays.own.user;
    state->openEditProfile();
    state->patchEditProfile({.name = QString("   "), .user = QString(), .bio = QString("hi")});
    state->saveProfile();
    EXPECT_EQ(state->overlays.own.name, "Пользователь");
    EXPECT_EQ(state->overlays.own.user, shownBefore);
    EXPECT_EQ(state->overlays.own.initials, AppState::_initials("Пользователь"));
    EXPECT_FALSE(state->overlays.editProfileOpen);
    EXPECT_FALSE(state->overlays.editProfileCopy);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !backend.calls(authPath("UpdateProfile")).empty(); }, 3000ms));
    const auto sent = backend.calls(authPath("UpdateProfile")).at(0).requestAs<tolvar::UpdateProfileRequest>();
    EXPECT_EQ(sent.name(), "Пользователь");
    EXPECT_FALSE(sent.has_username());
    EXPECT_EQ(sent.bio(), "hi");
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->auth().busy; }, 3000ms));
    EXPECT_EQ(toastLog.texts(), QStringList({"Профиль обновлён"}));

    // A taken handle: the edit stays on this device and the user hears of it.
    toastLog.clear();
    backend.fail(authPath("UpdateProfile"), grpc::StatusCode::ALREADY_EXISTS, "tag taken");
    state->openEditProfile();
    state->patchEditProfile({.user = QString("@taken")});
    state->saveProfile();
    ASSERT_TRUE(testing_support::waitUntil([&] { return toastLog.texts().size() == 2; }, 3000ms));
    EXPECT_EQ(toastLog.texts(), QStringList({"Профиль обновлён", "Не удалось сохранить"}));
    EXPECT_EQ(state->overlays.own.user, "@taken");
}

TEST_F(ProfileLiveTest, AnAccountWithoutAUserNameSendsNoneUntilOneIsTyped) {
    backend.reply(authPath("UpdateProfile"), tolvar::AuthResponse());
    state->overlays.own.user = "@u1abcdef";  // the shown fallback
    state->overlays.own.username.clear();
    // A name-only save from the editor, the fallback untouched.
    state->openEditProfile();
    state->patchEditProfile({.name = QString("Новое имя")});
    state->saveProfile();
    // A name-only save from the account section, its field empty.
    state->editOwnProfile("", "Имя два", "");
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return backend.calls(authPath("UpdateProfile")).size() == 2; }, 3000ms));
    for (const auto &call : backend.calls(authPath("UpdateProfile")))
        EXPECT_FALSE(call.requestAs<tolvar::UpdateProfileRequest>().has_username());
    EXPECT_EQ(state->overlays.own.user, "@u1abcdef");
    EXPECT_TRUE(state->overlays.own.username.isEmpty());

    // A typed handle becomes the account's name; an emptied field later leaves it alone, and the
    // picture updates carry it.
    state->editOwnProfile("", "Имя два", "  @neo ");
    EXPECT_EQ(state->overlays.own.username, "@neo");
    state->editOwnProfile("bio", "Имя два", "");
    EXPECT_EQ(state->overlays.own.user, "@neo");
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return backend.calls(authPath("UpdateProfile")).size() == 4; }, 3000ms));
    // The two saves are separate calls in flight together: the server may take them in either order.
    const auto calls = backend.calls(authPath("UpdateProfile"));
    QStringList sent;
    for (int i : {2, 3}) {
        const auto request = calls.at(i).requestAs<tolvar::UpdateProfileRequest>();
        sent << (request.has_username() ? QString::fromStdString(request.username()) : QStringLiteral("(none)"));
    }
    sent.sort();
    EXPECT_EQ(sent, QStringList({"(none)", "@neo"}));
    run(state->clearOwnBanner());  // nothing to clear: no call
    state->overlays.own.bannerUrl = "b.png";
    run(state->clearOwnBanner());
    EXPECT_EQ(backend.calls(authPath("UpdateProfile")).back().requestAs<tolvar::UpdateProfileRequest>().username(),
              "@neo");
}

}  // namespace

}  // namespace profile_live_test
