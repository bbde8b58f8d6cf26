// What the profile card shows, as one table over the window state: the own profile and another
// user's, an uncached user, banned beating online, a chat status beating the last-seen text,
// an empty id, music without a line break and the media titles; and the item menu's placement.

#include "features/gifts/gifts.h"
#include "features/modals/profile/profile_face.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/auth_controller.h"
#include "state/presence_state.h"

#include <gtest/gtest.h>

namespace profile_face_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// A fully filled user, from which the cases change single fields. The user has a main name and one
// extra user name, which the card shows apart.
UserResult mira() {
    UserResult u;
    u.id = u"mira"_s;
    u.name = u"Мира Соколова"_s;
    u.username = u"mira"_s;
    u.usernames = {u"mira_s"_s};
    u.bio = u"Фотограф"_s;
    // Address and title share one string, parted by a line break; the card has to take them apart
    // again.
    u.profileMusic = u"https://music.example/track.mp3"_s + QChar('\n') + u"Рассвет"_s;
    u.lastSeen = u"был(а) в сети давно"_s;
    return u;
}

// The account is named "Я" and the own overlay "Я Сам". They differ on purpose of the check, so a
// case can tell which of the two the card took.
struct FaceFixture {
    FaceFixture() {
        state.auth().user = AuthUser{.id = u"me"_s, .name = u"Я"_s, .username = u"me_handle"_s};
        state.overlays.own.name = u"Я Сам"_s;
        state.overlays.own.user = u"@me_handle"_s;
        state.appearance.profileMusicUrl = u"https://music.example/own.mp3"_s;
        state.paging.users.insert(u"mira"_s, mira());
    }
    ~FaceFixture() { state.dispose(); }
    // Only sets the state, as opening the card would. Without an id the card is about the
    // signed-in user.
    void open(std::optional<QString> id) {
        state.overlays.modal = u"profile"_s;
        state.overlays.profileUserId = id;
    }
    AppState state{AppStateEnv{}};
};

}  // namespace

// Each case gets a fresh fixture, changes it, has the face computed once and checks the result, so
// no case sees what another one left behind.
TEST(ProfileFace, Table) {
    struct Case {
        const char *name;
        std::function<void(FaceFixture &)> setUp;
        std::function<void(const ProfileFace &)> check;
    };
    const QList<Case> cases{
        {"own profile", [](FaceFixture &f) { f.open(std::nullopt); },
         [](const ProfileFace &p) {
             EXPECT_TRUE(p.own);
             // Nothing was put into the presence state, so the own profile counts as online by
             // itself.
             EXPECT_TRUE(p.online);
             EXPECT_EQ(p.presence, QString());
             // The overlay's name wins over the account's.
             EXPECT_EQ(p.name, u"Я Сам"_s);
             EXPECT_EQ(p.handle, u"@me_handle"_s);
             EXPECT_EQ(p.userId, u"me"_s);
             EXPECT_EQ(p.qrHandle, u"me_handle"_s) << "the code names the handle without its at sign";
             EXPECT_EQ(p.musicUrl, u"https://music.example/own.mp3"_s);
             EXPECT_EQ(p.mediaTitle, u"Мои материалы"_s);
         }},
        {"own id given", [](FaceFixture &f) { f.open(u"me"_s); }, [](const ProfileFace &p) { EXPECT_TRUE(p.own); }},
        {"own without a user name: the fallback handle is no real one",
         [](FaceFixture &f) {
             // With no user name in the account, "@me" is still shown as the handle but is not
             // passed on for the code, where it would name nobody.
             f.state.auth().user->username.clear();
             f.state.overlays.own.user = u"@me"_s;
             f.open(std::nullopt);
         },
         [](const ProfileFace &p) {
             EXPECT_EQ(p.handle, u"@me"_s);
             EXPECT_EQ(p.qrHandle, QString());
         }},
        {"another user, offline, with a last-seen text", [](FaceFixture &f) { f.open(u"mira"_s); },
         [](const ProfileFace &p) {
             EXPECT_FALSE(p.own);
             EXPECT_FALSE(p.online);
             EXPECT_EQ(p.presence, l10n::lastSeenLine(u"был(а) в сети давно"_s, 0));
             EXPECT_EQ(p.handle, u"mira"_s);
             // The main user name is not repeated among the extra ones.
             EXPECT_EQ(p.extraHandles, QStringList{u"mira_s"_s});
             EXPECT_EQ(p.musicUrl, u"https://music.example/track.mp3"_s);
             EXPECT_EQ(p.musicTitle, u"Рассвет"_s);
             // The title takes the first word of "Мира Соколова".
             EXPECT_EQ(p.mediaTitle, u"Общее с Мира"_s);
         }},
        {"another user online through presence",
         [](FaceFixture &f) {
             f.open(u"mira"_s);
             // Set after opening, which makes no difference: the face is computed later from the
             // whole state.
             f.state.presence().set(u"mira"_s, true);
         },
         [](const ProfileFace &p) {
             EXPECT_TRUE(p.online);
             EXPECT_EQ(p.presence, QString());
         }},
        {"another user online through the chat row",
         [](FaceFixture &f) {
             Chat c;
             c.id = u"dm"_s;
             // The row belongs to the user through its peer id; its own id "dm" says nothing about
             // mira.
             c.peerId = u"mira"_s;
             c.online = true;
             f.state.chats = {c};
             f.open(u"mira"_s);
         },
         [](const ProfileFace &p) { EXPECT_TRUE(p.online); }},
        {"banned beats online",
         [](FaceFixture &f) {
             // Both marks are set, banned and online, so the result shows which one has the last
             // word.
             f.state.paging.users[u"mira"_s].banned = true;
             f.state.presence().set(u"mira"_s, true);
             f.open(u"mira"_s);
         },
         [](const ProfileFace &p) {
             EXPECT_FALSE(p.online);
             EXPECT_EQ(p.presence, u"Аккаунт заблокирован"_s);
         }},
        {"the chat's status beats the user's last-seen",
         [](FaceFixture &f) {
             Chat c;
             c.id = u"dm"_s;
             c.peerId = u"mira"_s;
             // The user's own text says "давно" and the chat's says "вчера", so the two sources
             // cannot be confused in the check.
             c.status = u"был(а) в сети вчера"_s;
             f.state.chats = {c};
             f.open(u"mira"_s);
         },
         [](const ProfileFace &p) { EXPECT_EQ(p.presence, l10n::lastSeenLine(u"был(а) в сети вчера"_s, 0)); }},
        {"uncached: the seeded name, no handle, the id known, seen recently",
         [](FaceFixture &f) {
             // The entry has an id and a name and nothing else: no user name leaves both handles
             // empty, and no last-seen text leads to the general "недавно".
             UserResult seed;
             seed.id = u"oleg"_s;
             seed.name = u"Олег"_s;
             f.state.paging.users.insert(u"oleg"_s, seed);
             f.open(u"oleg"_s);
         },
         [](const ProfileFace &p) {
             EXPECT_EQ(p.name, u"Олег"_s);
             EXPECT_EQ(p.handle, QString());
             EXPECT_EQ(p.userId, u"oleg"_s);
             EXPECT_EQ(p.qrHandle, QString());
             EXPECT_EQ(p.presence, u"был(а) в сети недавно"_s);
         }},
        {"not cached at all: never online",
         [](FaceFixture &f) {
             // Presence reports the user as online, yet without an entry in the user cache the
             // card must not say so.
             f.state.presence().set(u"zed"_s, true);
             f.open(u"zed"_s);
         },
         [](const ProfileFace &p) {
             EXPECT_FALSE(p.cached);
             EXPECT_FALSE(p.online);
             EXPECT_EQ(p.userId, u"zed"_s);
             // With no name known, the title ends after its space.
             EXPECT_EQ(p.mediaTitle, u"Общее с "_s);
         }},
        {"empty id: no stories and no id for a code",
         [](FaceFixture &f) {
             // With nobody signed in and no id given, the profile id is empty. The story author
             // below has an empty id as well, so comparing the two ids alone would find a match
             // and ring the avatar.
             f.state.auth().user.reset();
             StoryAuthor a;
             a.slides = {StorySlide{}};
             f.state.stories().storyAuthors = {a};
             f.open(std::nullopt);
         },
         [](const ProfileFace &p) {
             EXPECT_EQ(p.userId, QString());
             EXPECT_FALSE(p.hasStories);
         }},
        {"stories with slides ring the avatar",
         [](FaceFixture &f) {
             StoryAuthor a;
             // The ring needs both an author with the profile's id and at least one slide.
             a.id = u"mira"_s;
             a.slides = {StorySlide{}};
             f.state.stories().storyAuthors = {a};
             f.open(u"mira"_s);
         },
         [](const ProfileFace &p) { EXPECT_TRUE(p.hasStories); }},
        {"trade only with gifts and an id, blocked from the set",
         [](FaceFixture &f) {
             f.state.screens.giftsAvailable = true;
             // Being blocked is read from the set of ids; the user's own entry is left unchanged.
             f.state.sync.blockedIds = {u"mira"_s};
             f.open(u"mira"_s);
         },
         [](const ProfileFace &p) {
             // Compared with the constant, so the check holds for either value of it.
             EXPECT_EQ(p.tradeShown, kTradeBuilderShows) << "the trade builder is still to come";
             EXPECT_TRUE(p.blocked);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceFixture f;
        c.setUp(f);
        c.check(profileFace(f.state));
    }
}

TEST(ProfileFace, MusicAndMediaTitles) {
    EXPECT_EQ(splitProfileMusic(u"https://a/b.mp3"_s), std::make_pair(u"https://a/b.mp3"_s, QString()));
    // Later line breaks stay in the title: "u\nt\nmore" gives "u" and "t\nmore".
    EXPECT_EQ(splitProfileMusic(u"u\nt\nmore"_s), std::make_pair(u"u"_s, u"t\nmore"_s)) << "split at the first break";
    EXPECT_EQ(profileMediaTitle(true, u"Я"_s), u"Мои материалы"_s);
    // The name is cut at its first space, so the double space leaves nothing behind.
    EXPECT_EQ(profileMediaTitle(false, u"Анна  Мария"_s), u"Общее с Анна"_s);
}

// The menu is 230 px wide. At x = 700 it would reach 930, past 800, so it opens to the left at 700
// - 230 = 470. At y = 500 with delete it would reach 664, past 600, so it opens above at 500 - 164
// = 336. At the corner, 799 - 230 = 569 is still too far right and is clamped to 800 - 230 - 8 =
// 562; in the same way 435 becomes 600 - 164 - 8 = 428.
TEST(ProfileFace, MenuPlacement) {
    const QSizeF area(800, 600);
    struct Case {
        const char *name;
        QPointF pointer;
        bool canDelete;
        QPointF expected;
    };
    const QList<Case> cases{
        {"room to the right and below", {100, 100}, true, {100, 100}},
        {"near the right edge: to the left", {700, 100}, true, {470, 100}},
        {"near the bottom with delete: above, 164 high", {100, 500}, true, {100, 336}},
        {"near the bottom without delete: above, 126 high", {100, 500}, false, {100, 374}},
        {"at the very corner: kept 8 px inside", {799, 599}, true, {562, 428}},
        {"left of the margin: clamped", {2, 2}, false, {8, 8}},
    };
    // The delete entry makes the difference of 38 px, which is why the placement has to know
    // whether it is there.
    EXPECT_EQ(profCtxMenuHeight(true), 164);
    EXPECT_EQ(profCtxMenuHeight(false), 126);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profCtxMenuPos(area, c.pointer, c.canDelete), c.expected);
    }
}

}  // namespace profile_face_test
