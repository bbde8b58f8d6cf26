// The chat info pages of the account's group "Команда" and channel "Hadrel Новости": their settings,
// name, description, public tag and photo are kept in memory and shown by GetChats and
// GetChatAdminState until the backend restarts; the invite links (one revoked, one used up, one
// expiring) are created and revoked; the recent actions (30 in the channel) and the channel's
// statistics (two pages per period) are served. CheckUsername and SetChatUsername treat
// "hadrel" and "admin" as taken for a chat; CheckUsername without a chat checks the account's own
// name (demo_profile.cpp).

#include "demo_backend.h"
#include "auth.pb.h"
#include "chat.pb.h"

#include <chrono>
#include <map>
#include <regex>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

constexpr auto kInfoChatService = "/tolvar.ChatService/";
constexpr auto kInfoAuthService = "/tolvar.AuthService/";
// These two ids must match the entries of groupOwners() in demo_chat_actions.cpp; infoOwnChat, the
// seeded links and the recent actions all key on them.
constexpr char kInfoGroupId[] = "g_team";
constexpr char kInfoChannelId[] = "ch_demo";
// 24 * 60 * 60 * 1000 milliseconds, held in 64 bits because it is multiplied by day counts and
// added to epoch times.
constexpr std::int64_t kInfoDayMs = 86'400'000;

// Wall-clock time, since the results are sent out as timestamps; the slow mode in
// demo_chat_actions.cpp measures intervals and therefore uses steady_clock instead.
std::int64_t infoNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

FakeReply infoSignInFirst() { return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); }

bool infoOwnChat(const std::string &chatId) { return chatId == kInfoGroupId || chatId == kInfoChannelId; }

// Accepts 3 to 32 lowercase Latin letters, digits or underscores: "team_1" passes, "ab" is too
// short and "Team" has a capital. The regex is static so that it is compiled once. An empty tag
// fails here, so a caller that allows clearing must test for it first.
bool infoTagValid(const std::string &tag) {
    static const std::regex rule("^[a-z0-9_]{3,32}$");
    return std::regex_match(tag, rule);
}

// Compares exactly against two fixed names. The empty tag is not among them, which lets
// SetChatUsername clear a tag.
bool infoTagTaken(const std::string &tag) { return tag == "hadrel" || tag == "admin"; }

// Changes laid over what the earlier handlers answer. An unset optional leaves the served value
// alone, while a set but empty string replaces it with nothing; a plain std::string could not tell
// these two apart.
struct ChatInfoEdits {
    std::optional<std::string> name, description, username, avatarUrl;
    std::optional<tolvar::SetChatSettingsRequest> settings;
};

// State shared by the handlers of _scriptChatInfo, which keep it alive through their captured
// shared_ptr. They read and write it under the sessions' mutex. Nothing is written to disk, so a
// new run starts again from the seeded links.
struct ChatInfoBook {
    std::map<std::string, ChatInfoEdits> edits;                      // chat id -> what was changed
    std::map<std::string, std::vector<tolvar::InviteLinkPb>> links;  // chat id -> links, oldest first
    int nextLink = 1;
};

// Builds a link dated three days back, which suits the seeded ones; CreateInviteLink overwrites
// the date afterwards. The limit and the number of uses are stored as given, without being
// compared.
tolvar::InviteLinkPb infoLink(const std::string &chatId, const std::string &token, std::int64_t expiresAt, int limit,
                              int uses, bool revoked) {
    tolvar::InviteLinkPb l;
    l.set_token(token);
    l.set_chat_id(chatId);
    l.set_creator_id(kDemoUserId);
    l.set_creator_name("Demo");
    l.set_created_at(infoNowMs() - 3 * kInfoDayMs);
    l.set_expires_at(expiresAt);
    l.set_usage_limit(limit);
    l.set_uses(uses);
    l.set_revoked(revoked);
    return l;
}

// Gives each state of a link one example, oldest first as ChatInfoBook::links expects: revoked
// after 4 uses, used up at 10 of 10, expiring with 3 of 100 used, and one with neither expiry nor
// limit. The expiry is five days after the seeding, not after each listing. The prefix keeps the
// tokens of the two chats apart.
std::vector<tolvar::InviteLinkPb> infoSeedLinks(const std::string &chatId) {
    const std::string prefix = chatId == kInfoChannelId ? "+news" : "+team";
    return {infoLink(chatId, prefix + "Old1", 0, 0, 4, true), infoLink(chatId, prefix + "Full10", 0, 10, 10, false),
            infoLink(chatId, prefix + "Week7", infoNowMs() + 5 * kInfoDayMs, 100, 3, false),
            infoLink(chatId, prefix + "Open", 0, 0, 0, false)};
}

tolvar::AdminActionPb infoAction(const char *actor, const char *kind, const char *target, std::int64_t at,
                                 const char *messageId = "") {
    tolvar::AdminActionPb a;
    a.set_actor(actor);
    a.set_action(kind);
    a.set_target(target);
    a.set_at(at);
    a.set_message_id(messageId);
    return a;
}

// Rebuilds the list on each call with times counted back from now, so the entries keep the same
// age however long the backend runs. A chat other than the two known ones gets an empty list, not
// an error.
tolvar::RecentActionsResponse infoRecentActions(const std::string &chatId) {
    tolvar::RecentActionsResponse reply;
    const std::int64_t now = infoNowMs();
    const std::int64_t hour = 3'600'000;
    struct Row {
        const char *actor, *kind, *target, *messageId;
    };
    // Rows go from newest to oldest, because the loop below derives each time from the row's
    // position. Inserting a row makes all those after it one hour older.
    static const Row channel[] = {
        {"Demo", "publish_message", "", "ch_demo_m10"},
        {"Мира", "edit_message", "", "ch_demo_m9"},
        {"Demo", "delete_message", "", "ch_demo_m_gone"},
        {"Demo", "suggestion_approve", "Олег", ""},
        {"Demo", "suggestion_reject", "Лев", ""},
        {"Demo", "pin", "", "ch_demo_m1"},
        {"Мира", "ban", "Спамер 3000", ""},
        {"Мира", "unban", "Спамер 3000", ""},
        {"Demo", "promote", "Мира", ""},
        {"Demo", "demote", "Олег", ""},
        {"Demo", "restrict", "Лев", ""},
        {"Demo", "remove", "Жанна Козлов 12", ""},
        {"Demo", "perms_change", "", ""},
        {"Demo", "info_change", "", ""},
        {"Demo", "avatar_change", "", ""},
        {"Demo", "settings_change", "", ""},
        {"Demo", "link_create", "", ""},
        {"Demo", "link_revoke", "", ""},
        {"Demo", "tag_change", "", ""},
        {"Demo", "name_change", "", ""},
        {"Анна Иванова 1", "join", "", ""},
        {"Борис Петров 2", "leave", "", ""},
        {"Demo", "add", "Вика Смирнова 3", ""},
        {"Мира", "publish_message", "", ""},
        {"Demo", "transfer", "Мира", ""},
        {"Мира", "transfer", "Demo", ""},
        {"Глеб Кузнецов 4", "join", "", ""},
        {"Demo", "slow_mode_change", "", ""},
        {"Дарья Попова 5", "join", "", ""},
        {"", "join", "Егор Соколов 6", ""},
    };
    static const Row group[] = {
        {"Demo", "promote", "Мира", ""}, {"Demo", "promote", "Олег", ""},
        {"Мира", "restrict", "Лев", ""}, {"Мира", "ban", "Спамер 3000", ""},
        {"Олег", "pin", "", ""},         {"Demo", "settings_change", "", ""},
        {"Demo", "link_create", "", ""}, {"Анна Иванова 1", "join", "", ""},
    };
    // The counter is raised before use, so the first channel row is one hour old and the thirtieth
    // 30 hours old. The group's rows are five hours apart: the first is 5 hours old, the eighth
    // 40.
    if (chatId == kInfoChannelId) {
        int i = 0;
        for (const Row &r : channel)
            *reply.add_actions() = infoAction(r.actor, r.kind, r.target, now - ++i * hour, r.messageId);
    } else if (chatId == kInfoGroupId) {
        int i = 0;
        for (const Row &r : group)
            *reply.add_actions() = infoAction(r.actor, r.kind, r.target, now - ++i * 5 * hour, r.messageId);
    }
    return reply;
}

// Two pages for either period: the first names the second by its before-seq.
tolvar::ChannelStatsPage infoStatsPage(int days, std::int64_t beforeSeq) {
    // Any positive beforeSeq selects the second page; its exact value is not looked at. Periods of
    // 30 days or more show 30 days, all others 7.
    tolvar::ChannelStatsPage page;
    page.set_tracking_since("2026-11-01");
    const bool second = beforeSeq > 0;
    const int shownDays = days >= 30 ? 30 : 7;
    const std::time_t today = std::time(nullptr);
    // The second page continues where the first stopped. With days = 7 the first page holds today
    // and the 6 days before it, and the second holds the days 7, 8 and 9 back.
    for (int d = 0; d < (second ? 3 : shownDays); ++d) {
        // Counts in seconds, unlike kInfoDayMs. Formatting in UTC below makes each step of 86,400
        // seconds land on the previous date, with no daylight-saving shift.
        const std::time_t day = today - std::time_t(d + (second ? shownDays : 0)) * 86'400;
        char text[16];
        std::tm tm{};
        gmtime_r(&day, &tm);
        std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
        tolvar::ChannelStatsDay *row = page.add_days();
        row->set_date(text);
        // Made-up numbers that vary by row yet repeat on every call: with days = 7, row d = 1
        // gives (7 + 7) % 9 = 5 joined and 3 % 4 = 3 left.
        row->set_joined((d * 7 + days) % 9);
        row->set_left((d * 3) % 4);
    }
    static const char *titles[] = {
        "Итоги недели", "", "Новый выпуск",          "Опрос: что дальше?",          "Фото с праздника",
        "Анонс",        "", "Обновление приложения", "Спасибо за 1000 подписчиков", "Вопросы"};
    // Splits the ten titles into 6 and 4, so i runs from 0 to 5 and then from 6 to 9. A different
    // split also needs a new next-before-seq at the end of the function.
    const int first = second ? 6 : 0;
    const int count = second ? 4 : 6;
    for (int i = first; i < first + count; ++i) {
        tolvar::ChannelPostStat *post = page.add_posts();
        // The channel's history holds these posts, the newest (i = 0) last.
        post->set_message_id("ch_demo_m" + std::to_string(10 - i));
        post->set_seq(10 - i);
        post->set_posted_at(infoNowMs() - std::int64_t(i) * kInfoDayMs);
        post->set_title(titles[i % 10]);
        // Falls with age but stays positive over the ten posts: the oldest, i = 9, has 900 - 549 +
        // 7 = 358 views for days = 7, and 40 - 27 = 13 reactions.
        post->set_views(900 - i * 61 + days);
        post->set_reactions(40 - i * 3);
    }
    // The first page ends with seq 10 - 5 = 5, so the second starts below it at seq 4. Zero marks
    // the last page; sent back as a before-seq it would select the first page again.
    page.set_next_before_seq(second ? 0 : 5);
    return page;
}

}  // namespace

// Replaces or wraps the chat handlers so that they share one book of edits and links. GetChats and
// GetChatAdminState must already be registered, as their current handlers are fetched here and
// called from the wrappers. The seeding needs no lock, because no handler holds the book yet.
void DemoBackend::_scriptChatInfo(fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf) {
    const auto sessions = _sessions;
    const auto book = std::make_shared<ChatInfoBook>();
    book->links[kInfoGroupId] = infoSeedLinks(kInfoGroupId);
    book->links[kInfoChannelId] = infoSeedLinks(kInfoChannelId);
    const auto path = [](const char *method) { return std::string(kInfoChatService) + method; };
    // Returns the refusal to send, or nullopt when the call may go on. The sign-in is tested
    // first, so a signed-out caller gets UNAUTHENTICATED whatever the chat id.
    const auto ownCall = [accountOf](const FakeCall &call, const std::string &chatId) -> std::optional<FakeReply> {
        if (accountOf(call).empty()) return infoSignInFirst();
        if (!infoOwnChat(chatId))
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        return std::nullopt;
    };

    // Fetched before the wrapper is registered under the same name, so that the wrapper reaches
    // the earlier handler and not itself.
    const fakes::FakeBackend::Handler chats = backend.handlerOf(path("GetChats"));
    backend.on(path("GetChats"), [chats, sessions, book](const FakeCall &call) {
        // Runs before the mutex is taken: the earlier handler may be the GetChats wrapper of
        // demo_chat_actions.cpp, which locks the same mutex.
        FakeReply reply = chats(call);
        if (!reply.status.ok()) return reply;
        tolvar::ChatList list;
        list.ParseFromString(reply.body);
        std::lock_guard lock(sessions->mutex);
        for (tolvar::Chat &chat : *list.mutable_chats()) {
            // Done before the lookup of edits, whose continue would otherwise skip the linked chat
            // of an unedited channel. The link is read at call time, so later changes show up;
            // sessions->topics must be set by then.
            if (chat.id() == kInfoChannelId) {
                if (const auto l = sessions->topics->linked.find(chat.id()); l != sessions->topics->linked.end())
                    chat.set_linked_chat_id(l->second);
            }
            const auto e = book->edits.find(chat.id());
            if (e == book->edits.end()) continue;
            const ChatInfoEdits &edit = e->second;
            if (edit.name) chat.set_name(*edit.name);
            if (edit.description) chat.set_description(*edit.description);
            if (edit.username) chat.set_username(*edit.username);
            if (edit.avatarUrl) chat.set_avatar_url(*edit.avatarUrl);
            // Only these two settings belong to the chat list. The other five are shown by
            // GetChatAdminState below, so a new setting has to be added on the side that carries
            // it.
            if (edit.settings) {
                chat.set_sign_messages(edit.settings->sign_messages());
                chat.set_calls_disabled(edit.settings->calls_disabled());
            }
        }
        return FakeReply::of(list);
    });
    const fakes::FakeBackend::Handler admin = backend.handlerOf(path("GetChatAdminState"));
    backend.on(path("GetChatAdminState"), [admin, sessions, book](const FakeCall &call) {
        FakeReply reply = admin(call);
        if (!reply.status.ok()) return reply;
        const std::string chatId = call.requestAs<tolvar::ChatIdRequest>().chat_id();
        std::lock_guard lock(sessions->mutex);
        const auto e = book->edits.find(chatId);
        // An entry may exist for a changed name or photo alone; without stored settings the
        // earlier answer goes out untouched.
        if (e == book->edits.end() || !e->second.settings) return reply;
        tolvar::ChatAdminState state;
        // Starts from the earlier answer and overwrites five fields, so the owner, role and rights
        // it holds are kept.
        state.ParseFromString(reply.body);
        const tolvar::SetChatSettingsRequest &s = *e->second.settings;
        state.set_slowmode_seconds(s.slowmode_seconds());
        state.set_autodelete_days(s.autodelete_days());
        state.set_history_visible(s.history_visible());
        state.set_members_hidden(s.members_hidden());
        state.set_readers_visible(s.readers_visible());
        return FakeReply::of(state);
    });
    backend.on(path("SetChatSettings"), [ownCall, sessions, book](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::SetChatSettingsRequest>();
        if (auto refusal = ownCall(call, request.chat_id())) return *refusal;
        std::lock_guard lock(sessions->mutex);
        // Stores the whole request in place of the previous one. Nothing is merged, so a field the
        // caller leaves out goes back to its protobuf default.
        book->edits[request.chat_id()].settings = request;
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("SetChatInfo"), [ownCall, sessions, book](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::SetChatInfoRequest>();
        if (auto refusal = ownCall(call, request.chat_id())) return *refusal;
        std::lock_guard lock(sessions->mutex);
        ChatInfoEdits &edit = book->edits[request.chat_id()];
        // An empty name keeps the current one, while an empty description is stored and clears the
        // text.
        if (!request.name().empty()) edit.name = request.name();
        edit.description = request.description();
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("SetChatUsername"), [ownCall, sessions, book](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::SetChatUsernameRequest>();
        if (auto refusal = ownCall(call, request.chat_id())) return *refusal;
        const std::string &tag = request.username();
        // An empty tag skips the format rule and is stored, which removes the public tag from the
        // chat list.
        if (!tag.empty() && !infoTagValid(tag))
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "bad tag");
        if (infoTagTaken(tag)) return FakeReply::failure(grpc::StatusCode::ALREADY_EXISTS, "tag taken");
        std::lock_guard lock(sessions->mutex);
        book->edits[request.chat_id()].username = tag;
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("SetChatAvatar"), [ownCall, sessions, book](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::SetChatAvatarRequest>();
        if (auto refusal = ownCall(call, request.chat_id())) return *refusal;
        std::lock_guard lock(sessions->mutex);
        book->edits[request.chat_id()].avatarUrl = request.avatar_url();
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(std::string(kInfoAuthService) + "CheckUsername", [accountOf, sessions](const FakeCall &call) {
        if (accountOf(call).empty()) return infoSignInFirst();
        const auto request = call.requestAs<tolvar::CheckUsernameRequest>();
        // One handler serves the method: without a chat it is the account's own name.
        if (request.chat_id().empty()) return _checkOwnUsername(*sessions, accountOf(call), request.username());
        tolvar::CheckUsernameResponse reply;
        // A malformed tag is reported as unavailable too: "ab" gives valid = false and available =
        // false, "admin" gives true and false, "team_1" true and true.
        reply.set_valid(infoTagValid(request.username()));
        reply.set_available(reply.valid() && !infoTagTaken(request.username()));
        // A short pause, so the check can be seen on the page.
        return FakeReply::of(reply, std::chrono::milliseconds(250));
    });

    backend.on(path("ListInviteLinks"), [accountOf, sessions, book](const FakeCall &call) {
        if (accountOf(call).empty()) return infoSignInFirst();
        const std::string chatId = call.requestAs<tolvar::ChatIdRequest>().chat_id();
        tolvar::InviteLinkList reply;
        std::lock_guard lock(sessions->mutex);
        // Copies the links in stored order, revoked ones included. A chat without any gets an
        // empty list.
        for (const tolvar::InviteLinkPb &l : book->links[chatId]) *reply.add_links() = l;
        return FakeReply::of(reply);
    });
    backend.on(path("CreateInviteLink"), [ownCall, sessions, book](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::CreateInviteLinkRequest>();
        if (auto refusal = ownCall(call, request.chat_id())) return *refusal;
        std::lock_guard lock(sessions->mutex);
        // The counter, raised under the mutex, makes tokens differ within a run; the clock part
        // makes a repeat after a restart unlikely. The "x" keeps the two numbers apart. The first
        // link made at a time ending in 12345 ms gets "+new1x12345".
        const std::string token =
            "+new" + std::to_string(book->nextLink++) + "x" + std::to_string(infoNowMs() % 100000);
        tolvar::InviteLinkPb made =
            infoLink(request.chat_id(), token, request.expires_at(), request.usage_limit(), 0, false);
        // Replaces the three-days-old date set by infoLink. Appending at the end then keeps the
        // list oldest first.
        made.set_created_at(infoNowMs());
        book->links[request.chat_id()].push_back(made);
        return FakeReply::of(made);
    });
    backend.on(path("RevokeInviteLink"), [ownCall, sessions, book](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::RevokeInviteLinkRequest>();
        if (auto refusal = ownCall(call, request.chat_id())) return *refusal;
        std::lock_guard lock(sessions->mutex);
        // Marks the link and leaves it in the list, so it can still be shown as revoked. An
        // unknown token changes nothing and gets the same empty answer.
        for (tolvar::InviteLinkPb &l : book->links[request.chat_id()])
            if (l.token() == request.token()) l.set_revoked(true);
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("GetRecentActions"), [accountOf](const FakeCall &call) {
        if (accountOf(call).empty()) return infoSignInFirst();
        return FakeReply::of(infoRecentActions(call.requestAs<tolvar::ChatIdRequest>().chat_id()));
    });
    backend.on(path("GetChannelStats"), [accountOf](const FakeCall &call) {
        if (accountOf(call).empty()) return infoSignInFirst();
        const auto request = call.requestAs<tolvar::ChannelStatsRequest>();
        // ownCall is not used here because it would also let the group through, and only the
        // channel has statistics.
        if (request.chat_id() != kInfoChannelId)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        // A moment's wait, so "Загрузка…" can be seen.
        return FakeReply::of(infoStatsPage(request.days(), request.before_seq()), std::chrono::milliseconds(300));
    });
}

}  // namespace local_backend
