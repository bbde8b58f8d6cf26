// The window's overlays, report drafts, blocking and own profile, against the fake backend.

#include "app_state_startup_fixture.h"

#include "l10n/l10n.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "state/app_state_prefs.h"
#include "state/gifts_api.h"

#include "auth.pb.h"
#include "gifts.pb.h"
#include "support/ui_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace app_state_overlays_test {

namespace {

using namespace startup_testing;

using testing_support::waitUntil;

// Exercises settings, screens, report drafts, blocking, the own profile and the staff panel by
// calling the app state and reading back its fields, toasts, stored preferences and the requests
// received. Account calls go to the fake backend, whose reply or failure is set before the call,
// while the staff panel talks plain HTTP to PanelServer. SetUp signs in, fills the own profile
// from that account and then empties the logs, so a test sees only its own toasts. Tests that run
// several phases on one state clear the logs again between them.
std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

// With no ids this is still a successful reply, just an empty one, which the blocking tests tell
// apart from a failed call.
tolvar::BlockedResponse blockedList(std::initializer_list<const char *> ids) {
    tolvar::BlockedResponse reply;
    for (const char *id : ids) reply.add_user_ids(id);
    return reply;
}

// The id is that of the signed-in demo user. The verified flag is set so that a test can see the
// server's answer being taken over, not only the values it sent.
tolvar::AuthResponse profileReply(const char *avatarUrl, const char *bannerUrl) {
    tolvar::AuthResponse reply;
    reply.mutable_user()->set_id("u1");
    reply.mutable_user()->set_name("Demo User");
    reply.mutable_user()->set_avatar_url(avatarUrl);
    reply.mutable_user()->set_banner_url(bannerUrl);
    reply.mutable_user()->set_verified(true);
    return reply;
}

class OverlaysTest : public StartupTest {
protected:
    void SetUp() override {
        signIn();
        // Fills the own profile, so tests start with the name Demo User instead of the initial
        // placeholder.
        state->hydrateOwnFromAuthUser();
        state->standInCalls.clear();
        toastLog.clear();
    }

    QStringList toasts() const { return toastLog.texts(); }

    Chat directChat(const QString &id, const QString &peer) {
        Chat c;
        c.id = id;
        c.name = "Peer " + peer;
        c.peerId = peer;
        return c;
    }
};

// ---- Overlays -------------------------------------------------------------------------------------

TEST_F(OverlaysTest, SettingsBackClimbsToTheTopLevelThenCloses) {
    // The section can be set while settings are closed, which is what lets the next call prove
    // that going back then changes nothing.
    state->setSettingsSection("blocked");
    state->settingsBack();  // closed settings: nothing
    EXPECT_EQ(state->screens.settingsSection, "blocked");

    state->overlays.drawerOpen = true;
    // Opening closes the drawer and returns to the top level, dropping the section left over from
    // before.
    state->openSettings();
    EXPECT_FALSE(state->overlays.drawerOpen);
    EXPECT_EQ(state->screens.settingsSection, "");
    // Nested pages go back to their parent section, and a section goes back to the top level,
    // written as an empty string. Settings stay open throughout these steps.
    const struct {
        const char *from;
        const char *to;
    } steps[] = {{"blocked", "privacy"},
                 {"historyRecovery", "privacy"},
                 {"delete", "account"},
                 {"privacy", ""},
                 {"appearance", ""}};
    for (const auto &step : steps) {
        state->setSettingsSection(step.from);
        state->settingsBack();
        EXPECT_EQ(state->screens.settingsSection, step.to) << step.from;
        EXPECT_TRUE(state->screens.settingsOpen);
    }
    // Three steps back: blocked to privacy, privacy to the top level, and only from there out of
    // settings.
    state->setSettingsSection("blocked");
    state->settingsBack();
    state->settingsBack();
    state->settingsBack();
    EXPECT_FALSE(state->screens.settingsOpen);
}

TEST_F(OverlaysTest, ClosersNotifyOnlyWhenSomethingWasOpen) {
    // Pairs each closer with the code that opens its screen. The openers write the field directly
    // and send no signal, so any signal counted later comes from the closer itself.
    const std::vector<std::pair<void (AppState::*)(), std::function<void()>>> closers = {
        {&AppState::closeSettings, [&] { state->screens.settingsOpen = true; }},
        {&AppState::closeTotpSetup, [&] { state->overlays.totpSetupOpen = true; }},
        {&AppState::closeNews, [&] { state->screens.newsOpen = true; }},
        {&AppState::closeStaffDesk, [&] { state->screens.staffDeskOpen = true; }},
        {&AppState::closeStaffQueue, [&] { state->screens.staffQueueOpen = true; }},
        {&AppState::closeMyReports, [&] { state->screens.myReportsOpen = true; }},
        {&AppState::closeMyNotices, [&] { state->screens.myNoticesOpen = true; }},
        {&AppState::closeGifts, [&] { state->screens.giftsOpen = true; }},
        {&AppState::closeReport, [&] { state->screens.reportDraft = ReportDraft{}; }},
        {&AppState::closeStaffAdmin, [&] { state->screens.staffAdminUrl = QString("x"); }},
    };
    for (size_t i = 0; i < closers.size(); ++i) {
        // Each closer is called three times: while closed, once open, and again after closing.
        // Only the middle call may add a signal, so the count moves by 0, 1 and 0.
        const auto close = state->bound(closers[i].first);
        int before = notifications;
        close();
        EXPECT_EQ(notifications, before) << "closer " << i << " while closed";
        closers[i].second();
        close();
        EXPECT_EQ(notifications, before + 1) << "closer " << i << " while open";
        before = notifications;
        close();
        EXPECT_EQ(notifications, before) << "closer " << i << " twice";
    }
}

TEST_F(OverlaysTest, StaffOpenersFollowTheRights) {
    // Desk and queue follow different rights: mask 1 opens the queue alone, mask 2 opens neither,
    // and an admin opens both even with mask 0.
    const struct {
        bool admin;
        qint64 mask;
        bool desk;
        bool queue;
    } cases[] = {{false, 0, false, false}, {false, 1, false, true}, {false, 2, false, false}, {true, 0, true, true}};
    for (const auto &c : cases) {
        // All cases share one state, so both screens are closed first; otherwise a screen opened
        // by an earlier case would pass for this one.
        state->screens.staffDeskOpen = state->screens.staffQueueOpen = false;
        state->auth().user->isAdmin = c.admin;
        state->auth().user->staffMask = c.mask;
        state->openStaffDesk();
        state->openStaffQueue();
        EXPECT_EQ(state->screens.staffDeskOpen, c.desk) << c.admin << " " << c.mask;
        EXPECT_EQ(state->screens.staffQueueOpen, c.queue) << c.admin << " " << c.mask;
    }
}

TEST_F(OverlaysTest, GiftsOpenOnlyOnceAvailable) {
    state->overlays.drawerOpen = true;
    const int before = notifications;
    // While gifts are unavailable the call still closes the drawer and signals that once; only the
    // screen stays shut.
    state->openGifts();
    EXPECT_FALSE(state->screens.giftsOpen);
    EXPECT_FALSE(state->overlays.drawerOpen);
    EXPECT_EQ(notifications, before + 1);

    state->screens.giftsAvailable = true;
    // Closing the news sheet with true leads on to the gifts screen, now available, and stores
    // which announcement was seen.
    state->closeWhatsNew(true);
    EXPECT_TRUE(state->screens.giftsOpen);
    EXPECT_EQ(prefs->getString(appstate_keys::kWhatsNewSeen), QString("gifts"));
}

namespace {

// A coroutine keeps its by-value parameters in its own frame, whereas captures of a lambda
// coroutine die with the lambda object. That is why the work sits in a function, with the result
// slot shared so it outlives whichever side ends first.
QCoro::Task<> noteWarmUp(std::shared_ptr<std::optional<std::pair<qint64, int>>> out, qint64 balance, qsizetype mine) {
    *out = std::make_pair(balance, int(mine));
    co_return;
}

}  // namespace

TEST_F(OverlaysTest, TheGiftsProbePublishesItsAnswerAndWarmsTheOwnGifts) {
    const std::string home = "/tolvar.GiftsService/GetGiftsHome";
    const std::string mine = "/tolvar.GiftsService/ListMyGifts";
    tolvar::GiftsHome answer;
    answer.set_balance(1500);
    tolvar::MyGiftsResponse own;
    own.add_items()->set_id("g1");
    // Both answers are in place before the probe starts, since the second request follows from the
    // first without the test stepping in.
    backend.reply(home, answer);
    backend.reply(mine, own);
    // The pictures' warm-up the bootstrap hands over runs with the home and the own gifts.
    auto warmed = std::make_shared<std::optional<std::pair<qint64, int>>>();
    // The lambda is no coroutine itself: it only passes on the balance and the number of own
    // gifts, 1500 and 1 here.
    state->setGiftWarmUp([warmed](GiftsHome h, QList<GiftItem> m) { return noteWarmUp(warmed, h.balance, m.size()); });
    const int before = notifications;
    run(state->probeGifts());
    // The home answer is there as soon as the probe returns. The own gifts and the warm-up come
    // later, so those are waited for.
    EXPECT_TRUE(state->gifts().available);
    ASSERT_TRUE(state->gifts().lastHome);
    EXPECT_EQ(state->gifts().lastHome->balance, 1500);
    EXPECT_TRUE(waitUntil([&] { return state->gifts().lastMine.has_value(); })) << "the warm-up reads the own gifts";
    ASSERT_TRUE(waitUntil([&] { return warmed->has_value(); }));
    // The first star follows the shared pointer, the second opens the optional, which the wait
    // above has made sure is filled.
    EXPECT_EQ(**warmed, std::make_pair(qint64(1500), 1));
    // The answer shows the drawer's way into the gifts screen.
    EXPECT_TRUE(state->screens.giftsAvailable);
    // The whole probe, warm-up included, adds a single signal.
    EXPECT_EQ(notifications, before + 1);

    // The first failure starts from the available state the success left behind, so it shows that
    // a failed probe takes gifts away again.
    for (const auto code : {grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::PERMISSION_DENIED}) {
        // Drops the ListMyGifts call of the successful probe, which would otherwise count as a
        // warm-up after the failure.
        backend.clearCalls();
        backend.fail(home, code, "no gifts");
        run(state->probeGifts());
        EXPECT_FALSE(state->gifts().available) << code;
        EXPECT_TRUE(backend.calls(mine).empty()) << "no warm-up after a failed probe";
        EXPECT_FALSE(state->screens.giftsAvailable);
    }
}

TEST_F(OverlaysTest, AccountLimitedEndsAtItsMillisecond) {
    // The clock is frozen so the boundary can be hit exactly: a ban until now + 1 still limits the
    // account, one until now is already over, and 0 means no ban.
    const qint64 now = 1'750'000'000'000;
    state->setClock([now] { return QDateTime::fromMSecsSinceEpoch(now); });
    for (const auto &[until, limited] : {std::pair{now + 1, true}, {now, false}, {qint64(0), false}}) {
        state->auth().user->banUntil = until;
        EXPECT_EQ(state->accountLimited(), limited) << until;
    }
    // The two-factor flag is read straight from the signed-in user.
    state->auth().user->totpEnabled = true;
    EXPECT_TRUE(state->twoFA());
}

// ---- Reports --------------------------------------------------------------------------------------

TEST_F(OverlaysTest, ReportDraftsGuardTheirTargetsAndDescribeTheMessage) {
    // The catalogue holds one phrase on purpose. The sticker label is found and comes out in
    // English, while the labels for gif and photo are missing and fall back to their source text.
    l10n::L10n english;
    english.setEnglish(std::make_shared<const l10n::Catalogue>(
        l10n::Catalogue{{QStringLiteral("[стикер]"), QStringLiteral("[sticker]")}}));
    english.setLocale("en");
    // Makes this language the current one until the scope ends with the test.
    l10n::L10n::Scope scope(english);

    state->openChat.activeChatId = "g1";
    Message base;
    base.id = "m1";
    // The spaces around the sender must be gone in the draft, which expects plain Ann.
    base.sender = "  Ann ";
    struct Case {
        const char *label;
        std::function<void(Message &)> change;
        std::optional<const char *> snapshot;  // none: no draft
    };
    // An ordinary message without content still gives a draft, with an empty snapshot. The last
    // three cases give no draft at all: own messages, system events and messages that have no id
    // yet.
    const Case cases[] = {
        {"text", [](Message &m) { m.text = " hi "; }, "hi"},
        {"sticker in the interface language", [](Message &m) { m.sticker = QString("tlv_cat"); }, "[sticker]"},
        {"gif", [](Message &m) { m.gif = GifData{}; }, "[гиф]"},
        {"photo", [](Message &m) { m.photo = true; }, "[фото или файл]"},
        {"nothing", [](Message &) {}, ""},
        {"outgoing", [](Message &m) { m.out = true; }, std::nullopt},
        {"system", [](Message &m) { m.system = SystemEvent{}; }, std::nullopt},
        {"id-less", [](Message &m) { m.id.reset(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        // Clears the draft of the previous case, which would otherwise make a refused message look
        // accepted.
        state->screens.reportDraft.reset();
        Message m = base;
        c.change(m);
        state->openMessageReport(m);
        ASSERT_EQ(state->screens.reportDraft.has_value(), c.snapshot.has_value()) << c.label;
        // For the refused cases the missing draft was the whole check, and there is nothing to
        // read from it.
        if (!c.snapshot) continue;
        // Compares the complete draft, so the message id, the open chat g1 and the trimmed texts
        // are all covered.
        EXPECT_EQ(*state->screens.reportDraft,
                  (ReportDraft{"message", "m1", "g1", QString::fromUtf8(*c.snapshot), "Ann"}))
            << c.label;
    }

    state->screens.reportDraft.reset();
    state->openUserReport("u1", "Me");
    EXPECT_FALSE(state->screens.reportDraft) << "own id";
    // A name of only spaces falls back to the general word for a person, in the snapshot as well
    // as in the label.
    state->openUserReport("u2", "  ");
    EXPECT_EQ(*state->screens.reportDraft, (ReportDraft{"user", "u2", "", "Человек", "Человек"}));

    state->screens.reportDraft.reset();
    state->openChat.savedChatId = "dm_u1_u1";
    state->openChatReport("dm_u1_u1");
    EXPECT_FALSE(state->screens.reportDraft) << "saved chat";
    state->chats = {directChat("dm_u1_u2", "u2")};
    state->openChatReport("dm_u1_u2");
    // For a chat the id fills both the target and the chat field, and the chat's name serves as
    // snapshot and label.
    EXPECT_EQ(*state->screens.reportDraft, (ReportDraft{"chat", "dm_u1_u2", "dm_u1_u2", "Peer u2", "Peer u2"}));
}

// ---- Blocking -------------------------------------------------------------------------------------

TEST_F(OverlaysTest, BlockingOnlineHidesTheDirectChatAndTakesTheServerList) {
    // The second direct chat, with u3, must survive: only the one with the blocked user may be
    // hidden.
    state->chats = {directChat("dm_u1_u3", "u3"), directChat("dm_u1_u2", "u2")};
    state->chatList.archivedIds = {"dm_u1_u2"};
    state->openChat.activeChatId = "dm_u1_u2";
    // The reply also names u9, whom the client never blocked. Finding u9 in the set afterwards
    // shows that the server's list replaces the local one and is not just confirmed.
    backend.reply(authPath("SetBlocked"), blockedList({"u2", "u9"}));
    run(state->blockUser("u2"));
    EXPECT_EQ(state->sync.blockedIds, QSet<QString>({"u2", "u9"}));
    EXPECT_EQ(state->chatList.deletedChatIds, QSet<QString>({"dm_u1_u2"}));
    // The chat was archived as well, and hiding it must also take it out of the archive.
    EXPECT_TRUE(state->chatList.archivedIds.isEmpty());
    EXPECT_EQ(state->openChat.activeChatId, "") << "the open chat was the blocked one";
    EXPECT_EQ(toasts(), QStringList({"Пользователь заблокирован"}));

    // The answer no longer holds u2 but keeps u9, so the local set must end up exactly like it.
    backend.reply(authPath("SetBlocked"), blockedList({"u9"}));
    state->standInCalls.clear();
    toastLog.clear();
    run(state->unblockUser("u2"));
    EXPECT_EQ(state->sync.blockedIds, QSet<QString>({"u9"}));
    EXPECT_EQ(state->chatList.deletedChatIds, QSet<QString>({"dm_u1_u2"})) << "the hidden chat stays hidden";
    EXPECT_EQ(toasts(), QStringList({"Пользователь разблокирован"}));
}

TEST_F(OverlaysTest, BlockingOfflineKeepsTheOptimisticSetAndSaysItFailed) {
    state->chats = {directChat("dm_u1_u2", "u2")};
    backend.fail(authPath("SetBlocked"), grpc::StatusCode::UNAVAILABLE, "down");
    run(state->blockUser("u2"));
    // After a failed block the user stays blocked locally and the chat stays hidden, with one
    // failure toast and no success toast.
    EXPECT_EQ(state->sync.blockedIds, QSet<QString>({"u2"}));
    EXPECT_EQ(state->chatList.deletedChatIds, QSet<QString>({"dm_u1_u2"}));
    EXPECT_EQ(toasts(), QStringList({"Не удалось сохранить"}));

    state->standInCalls.clear();
    toastLog.clear();
    // Puts u5 in directly, without a server call, to start from a user who is already blocked.
    state->sync.blockedIds.insert("u5");
    run(state->unblockUser("u5"));
    // Failure works the other way round here: a failed block stays in the set, and a failed
    // unblock does not leave it.
    EXPECT_EQ(state->sync.blockedIds, QSet<QString>({"u2", "u5"})) << "the server still blocks u5";
    EXPECT_EQ(toasts(), QStringList({"Не удалось сохранить"}));

    // The empty list of a server that blocks nobody any more is a real answer.
    backend.reply(authPath("SetBlocked"), blockedList({}));
    run(state->unblockUser("u5"));
    // Before this call the set held u2 and u5. Removing only u5 locally would leave u2, so an
    // empty set proves that the server's list was taken.
    EXPECT_TRUE(state->sync.blockedIds.isEmpty());
}

// ---- Own profile ----------------------------------------------------------------------------------

TEST_F(OverlaysTest, EditOwnProfileKeepsAnEmptyNameStoresItAndSendsEveryField) {
    backend.reply(authPath("UpdateProfile"), profileReply("srv/av.png", ""));
    // A colour is set first, so that clearing it with an empty string is a visible change.
    state->overlays.own.profileAccent = "#ff0000";
    // The arguments are bio, name and user name, in that order. The bio is trimmed, the blank name
    // is ignored, and the doubled sign in front of the user name is reduced to one.
    state->editOwnProfile("  bio  ", "  ", "@@neo",
                          {.av = QString("grad-a"), .banner = QString(""), .profileAccent = QString("")});
    // These checks run before any waiting, so they show the edit applied locally without the
    // server's answer.
    const OwnUser &own = state->overlays.own;
    EXPECT_EQ(own.name, "Demo User");
    EXPECT_EQ(own.user, "@neo");
    EXPECT_EQ(own.bio, "bio");
    EXPECT_EQ(own.av, "grad-a");
    EXPECT_EQ(own.banner, OwnUser::initial().banner) << "an empty banner is not taken";
    EXPECT_EQ(own.profileAccent, "") << "an empty accent clears";
    // The effective name is stored, not the blank one that was typed, both in memory and in the
    // preferences, together with the account it belongs to.
    EXPECT_EQ(state->settings.ownOverrides.value("name"), "Demo User");
    const QJsonObject stored =
        QJsonDocument::fromJson(prefs->getString(appstate_keys::kOwnOverrides)->toUtf8()).object();
    EXPECT_EQ(stored.value("name").toString(), "Demo User");
    EXPECT_EQ(stored.value("profileAccent").toString(), "");
    EXPECT_EQ(prefs->getString(appstate_keys::kOwnOverridesOwner), QString("u1"));

    // This address appears only in the server's reply, so its arrival marks the moment the answer
    // has been taken over.
    ASSERT_TRUE(waitUntil([&] { return state->overlays.own.avatarUrl == "srv/av.png"; }));
    EXPECT_TRUE(state->overlays.own.verified);
    const auto request = backend.calls(authPath("UpdateProfile")).at(0).requestAs<tolvar::UpdateProfileRequest>();
    EXPECT_EQ(request.name(), "Demo User");
    EXPECT_EQ(request.username(), "@neo");
    EXPECT_EQ(request.bio(), "bio");
    EXPECT_EQ(request.avatar(), "grad-a");
    // An empty value alone could mean that the accent was not touched. The field has to be present
    // as well, which tells the server to clear it.
    EXPECT_TRUE(request.has_profile_accent());
    EXPECT_EQ(request.profile_accent(), "");
}

TEST_F(OverlaysTest, OwnPicturesChangeOnlyWhenTheAccountTookThem) {
    state->overlays.own.avatarUrl = "old/av.png";
    state->overlays.own.bannerUrl = "old/banner.png";

    // The upload fails: nothing changes.
    run(state->setOwnAvatarPhoto(QByteArray("img"), "me.png"));
    // The upload has no result set yet, so it fails after the loading toast, and the account is
    // never asked to change.
    EXPECT_EQ(toasts(), QStringList({"Загрузка…", "Не удалось загрузить"}));
    EXPECT_TRUE(backend.calls(authPath("UpdateProfile")).empty());

    // Uploaded, but the account kept its old picture.
    state->standInCalls.clear();
    toastLog.clear();
    // From here on uploads succeed and return this address, which moves the failure to the profile
    // update.
    uploads->bytes = QString("up/new.png");
    backend.fail(authPath("UpdateProfile"), grpc::StatusCode::INTERNAL, "boom");
    run(state->setOwnAvatarPhoto(QByteArray("img"), "me.png"));
    run(state->setOwnBannerPhoto(QByteArray("img"), "b.png"));
    run(state->clearOwnBanner());
    // A finished upload is not enough: both addresses stay as they were because the account did
    // not accept the change.
    EXPECT_EQ(state->overlays.own.avatarUrl, "old/av.png");
    EXPECT_EQ(state->overlays.own.bannerUrl, "old/banner.png");
    // The version counts accepted picture changes only, so three failed attempts leave it at 0.
    EXPECT_EQ(state->overlays.ownMediaVersion, 0);
    // The photo and the banner each show loading and then failure. Clearing the banner uploads
    // nothing, so it adds only its failure, five toasts in all.
    EXPECT_EQ(toasts(), QStringList({"Загрузка…", "Не удалось сохранить", "Загрузка…", "Не удалось сохранить",
                                     "Не удалось сохранить"}));

    // Taken.
    state->standInCalls.clear();
    toastLog.clear();
    backend.reply(authPath("UpdateProfile"), profileReply("srv/av.png", "srv/banner.png"));
    run(state->setOwnAvatarPhoto(QByteArray("img"), "me.png"));
    run(state->setOwnBannerPhoto(QByteArray("img"), "b.png"));
    EXPECT_EQ(state->overlays.own.avatarUrl, "srv/av.png");
    EXPECT_EQ(state->overlays.own.bannerUrl, "srv/banner.png");
    // One step for the avatar and one for the banner; clearing the banner below makes it 3.
    EXPECT_EQ(state->overlays.ownMediaVersion, 2);
    // The last request is the banner's. It carries the freshly uploaded banner, while its avatar
    // is the address the server returned for the photo just before, not the uploaded one.
    const auto request = backend.calls(authPath("UpdateProfile")).back().requestAs<tolvar::UpdateProfileRequest>();
    EXPECT_EQ(request.banner_url(), "up/new.png");
    EXPECT_EQ(request.avatar_url(), "srv/av.png") << "every other value from own";
    run(state->clearOwnBanner());
    // The prepared reply still names srv/banner.png, yet the address ends up empty, so clearing
    // does not take the banner from the answer.
    EXPECT_EQ(state->overlays.own.bannerUrl, "");
    EXPECT_EQ(state->overlays.ownMediaVersion, 3);
    EXPECT_EQ(toasts(), QStringList({"Загрузка…", "Фото обновлено", "Загрузка…", "Баннер обновлён", "Баннер удалён"}));
}

TEST_F(OverlaysTest, StoredOverridesBelongToOneAccount) {
    // Writes the preferences as an earlier run would have left them and empties the copies in
    // memory, so that the next hydrate has to read the stored ones. Without an owner the key is
    // removed, not left at its last value.
    const auto store = [&](const char *json, std::optional<QString> owner) {
        prefs->setString(appstate_keys::kOwnOverrides, json);
        if (owner) prefs->setString(appstate_keys::kOwnOverridesOwner, *owner);
        else prefs->remove(appstate_keys::kOwnOverridesOwner);
        state->settings.ownOverrides.clear();
        state->settings._ownOverridesOwner.clear();
    };
    const char *json = R"({"name":"Alias","bio":"A's bio","profileAccent":""})";

    // The stored copy belongs to u2 while u1 is signed in: it must be neither applied nor deleted,
    // so that u2 finds it again.
    store(json, QString("u2"));
    state->overlays.own.profileAccent = "#123456";
    state->hydrateOwnFromAuthUser();
    EXPECT_EQ(state->overlays.own.name, "Demo User") << "another account's overrides";
    EXPECT_TRUE(state->settings.ownOverrides.isEmpty());
    EXPECT_TRUE(prefs->getString(appstate_keys::kOwnOverrides)) << "the owner's copy stays";

    store(json, QString("u1"));
    state->hydrateOwnFromAuthUser();
    EXPECT_EQ(state->overlays.own.name, "Alias");
    EXPECT_EQ(state->overlays.own.bio, "A's bio");

    // With no owner on record the copy goes to the account signed in now, and u1 is written down
    // as the owner from then on.
    store(json, std::nullopt);
    state->hydrateOwnFromAuthUser();
    EXPECT_EQ(state->overlays.own.name, "Alias") << "an older copy is adopted";
    EXPECT_EQ(prefs->getString(appstate_keys::kOwnOverridesOwner), QString("u1"));

    // Imported values take effect immediately and are likewise stored under the signed-in account.
    state->importOwnOverrides({{"name", "Imported"}});
    EXPECT_EQ(state->overlays.own.name, "Imported");
    EXPECT_EQ(prefs->getString(appstate_keys::kOwnOverridesOwner), QString("u1"));
}

// ---- Staff administration panel -------------------------------------------------------------------

/// A one-shot HTTP server: answers every request with the given status and body and keeps the
/// request's head.
class PanelServer : public QObject {
public:
    // Runs on the test's own thread, so requests are answered only while the event loop turns, as
    // it must while run waits for its task.
    PanelServer(int status, QByteArray body)
        : _status(status),
          _body(std::move(body)) {
        // No port is given, so the system picks a free one; base() reads it back, which is why it
        // makes sense only after this call.
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            // The head may arrive in several pieces, so the data is collected until the empty line
            // that ends it. Using the socket as context ends the connection's handler together
            // with the socket.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                head += socket->readAll();
                if (!head.contains("\r\n\r\n")) return;
                ++requests;
                // The length is counted in bytes of the body, and together with the close header
                // it tells the client where the answer ends.
                socket->write("HTTP/1.1 " + QByteArray::number(_status) +
                              " X\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              QByteArray::number(_body.size()) + "\r\nConnection: close\r\n\r\n" + _body);
                // Qt first sends what is still waiting to be written and closes the connection
                // after that, so the answer is not cut off.
                socket->disconnectFromHost();
            });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
    // Raw text of what came in, added to and never reset, so each test case needs a server of its
    // own.
    QByteArray head;
    int requests = 0;

private:
    QTcpServer _server;
    int _status;
    QByteArray _body;
};

TEST_F(OverlaysTest, StaffPanelOpensWithTheEncodedCodeOrSaysItCannot) {
    // Only a 200 answer that contains a code opens the panel. The refused case does carry a code,
    // which shows that the status is checked too, and the last case fails before any request is
    // made.
    const struct {
        const char *label;
        int status;
        QByteArray body;
        bool token;
        bool opens;
    } cases[] = {
        {"code", 200, R"({"code":"a b/c"})", true, true},
        {"refused", 403, R"({"code":"x"})", true, false},
        {"no code", 200, R"({})", true, false},
        {"no token", 200, R"({"code":"x"})", false, false},
    };
    for (const auto &c : cases) {
        PanelServer server(c.status, c.body);
        AppStateEnv env;
        env.httpBase = server.base();
        // The test server speaks plain HTTP, so the check is replaced by one that accepts this
        // server's address. The address is captured by value because the state keeps the function.
        env.mayCarryCredentials = [base = server.base()](const QUrl &url) { return url.toString().startsWith(base); };
        // The state is built anew with this environment, which undoes what SetUp did, so signing
        // in and the admin right have to be repeated.
        makeState(env);
        signIn();
        state->auth().user->isAdmin = true;
        // Must come after the sign-in, which sets the token this case is meant to lack.
        if (!c.token) state->auth().token.reset();
        state->standInCalls.clear();
        toastLog.clear();
        // It is not handed to the state: it records opened addresses simply by existing, so it has
        // to be created before the panel is opened.
        platform::RecordingUrlLauncher launcher;
        run(state->openStaffAdmin());
        if (c.opens) {
            ASSERT_EQ(launcher.opened.size(), 1) << c.label;
            // The code a b/c is encoded, the space as %20 and the slash as %2F. It travels after
            // the hash sign, a part of the address that browsers do not send to the server.
            EXPECT_EQ(launcher.opened[0].toString(QUrl::FullyEncoded), server.base() + "/admin/panel#sso=a%20b%2Fc");
            EXPECT_TRUE(server.head.startsWith("POST /admin/panel/api/mint-sso "));
            EXPECT_TRUE(server.head.contains("Authorization: Bearer tok"));
            EXPECT_TRUE(toasts().isEmpty());
        } else {
            EXPECT_TRUE(launcher.opened.isEmpty()) << c.label;
            EXPECT_EQ(toasts(), QStringList({"Не удалось открыть админ-панель"})) << c.label;
            // Without a token the server must not be contacted at all; in the other failing cases
            // it was asked exactly once.
            EXPECT_EQ(server.requests, c.token ? 1 : 0) << c.label;
        }
    }
}

TEST_F(OverlaysTest, StaffPanelTokenStaysOffOtherHosts) {
    PanelServer server(200, R"({"code":"x"})");
    AppStateEnv env;
    env.httpBase = server.base();
    makeState(env);  // the real check: only https to the service host carries the token
    signIn();
    state->auth().user->isAdmin = true;
    platform::RecordingUrlLauncher launcher;
    run(state->openStaffAdmin());
    // The request itself still goes out; only the header with the token is held back for this
    // plain HTTP address.
    EXPECT_EQ(server.requests, 1);
    EXPECT_FALSE(server.head.contains("Authorization"));
}

}  // namespace

}  // namespace app_state_overlays_test
