// Invite links and new groups of the demo: "hadrel_news" leads to the public channel "Новости
// Hadrel" (joinable, joined until the backend restarts), "team_open" to the group "Команда" the
// account is in, "old_team" is an expired link; the earlier links answer as before. Groups and
// channels the account creates are kept in memory and listed first by GetChats.

#include "demo_backend.h"
#include "chat.pb.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

// Ends with a slash, so invitePath only has to append the method name to get the full path a
// handler is registered under.
constexpr auto kInviteChatService = "/tolvar.ChatService/";

std::string invitePath(const char *method) { return std::string(kInviteChatService) + method; }

std::int64_t inviteNowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A link is looked up by slug, while membership is recorded by chatId. The two may differ within a
// row, as "team_open" and "g_team" do, so neither can stand in for the other.
struct InviteTarget {
    const char *slug;
    const char *chatId;
    const char *name;
    const char *initials;
    const char *avatar;
    const char *username;
    const char *description;
    bool channel;
    int members;
    bool alwaysMember;  // the account is in it from the start
};

constexpr InviteTarget kInviteTargets[] = {
    {"hadrel_news", "g_hadrel_news", "Новости Hadrel", "Н", "linear-gradient(135deg,#FFD54F,#FFA000)", "hadrel_news",
     "Новости и обновления Hadrel Chat: версии, функции и планы.", true, 1280, false},
    // The group's member list holds 300, two of them banned: the preview counts the other 298.
    {"team_open", "g_team", "Команда", "К", "linear-gradient(135deg,#64B5F6,#1E88E5)", "", "Рабочая группа", false, 298,
     true},
};

// The comparison is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid for the whole run. Null means that no row has the slug; "old_team" is such a slug, which
// PreviewInvite therefore handles before it gets here.
const InviteTarget *inviteTarget(const std::string &slug) {
    for (const InviteTarget &target : kInviteTargets)
        if (slug == target.slug) return &target;
    return nullptr;
}

// Fills in only what the table knows. The last line and the time stay unset, so GetChats adds them
// before it uses the result as a row.
tolvar::Chat inviteChat(const InviteTarget &target) {
    tolvar::Chat chat;
    chat.set_id(target.chatId);
    chat.set_name(target.name);
    chat.set_av(target.avatar);
    chat.set_txt(target.initials);
    chat.set_group(!target.channel);
    chat.set_kind(target.channel ? "channel" : "group");
    chat.set_username(target.username);
    chat.set_description(target.description);
    chat.set_member_count(target.members);
    return chat;
}

struct CreatedChat {
    tolvar::Chat chat;
    std::string owner;
};

// One book is shared by the four handlers, which hold it through a shared_ptr. The mutex guards
// the other three fields, and they live in memory only.
struct InviteBook {
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> joined;  // account -> chat ids joined by a link
    std::vector<CreatedChat> created;                     // oldest first
    int nextId = 1;
};

constexpr const char *kNewChatGradients[] = {"linear-gradient(135deg,#7C5CFF,#5B3BE8)",
                                             "linear-gradient(135deg,#4DB6AC,#00897B)",
                                             "linear-gradient(135deg,#F06292,#C2185B)"};

std::string initialOf(const std::string &name) {
    // The first code point of the name, UTF-8 as it stands.
    if (name.empty()) return "?";
    // The lead byte gives the length of the code point: "Команда" starts with 0xD0, so two bytes
    // are taken, while an ASCII letter keeps the default of one. The min below covers a name cut
    // off in the middle of its first code point.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(name[0]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return name.substr(0, std::min(length, name.size()));
}

}  // namespace

std::optional<DemoBackend::PublicChat> DemoBackend::_invitedChat(const std::string &slug) {
    const InviteTarget *target = inviteTarget(slug);
    if (!target) return std::nullopt;
    return PublicChat{target->name, target->channel, target->members, true};
}

// Call this after the script that registers GetChats: that handler is fetched here and later
// called without a check, while an absent earlier PreviewInvite is allowed for.
void DemoBackend::_scriptInvites(fakes::FakeBackend &backend,
                                 std::function<std::string(const fakes::FakeCall &)> accountOf,
                                 std::function<std::vector<tolvar::Message>(const std::string &chatId)> historyOf) {
    const auto sessions = _sessions;
    auto book = std::make_shared<InviteBook>();
    // Must be fetched before the registration below takes over the path, or the fallback for
    // unknown tokens would lead back to the new handler instead of the earlier one.
    const fakes::FakeBackend::Handler earlierPreview = backend.handlerOf(invitePath("PreviewInvite"));
    backend.on(invitePath("PreviewInvite"), [accountOf, book, earlierPreview](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const std::string token = call.requestAs<tolvar::PreviewInviteRequest>().token();
        if (token == "old_team") return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "invite expired");
        const InviteTarget *target = inviteTarget(token);
        // A token outside the table may still belong to an earlier link, so the earlier handler
        // decides. JoinByInvite has no such fallback and answers NOT_FOUND.
        if (!target) return earlierPreview ? earlierPreview(call) : FakeReply::failure(grpc::StatusCode::NOT_FOUND, "");
        tolvar::InvitePreview preview;
        *preview.mutable_chat() = inviteChat(*target);
        preview.set_member_count(target->members);
        std::lock_guard lock(book->mutex);
        // The lookup adds an empty set for an account not seen before, so even this read changes
        // the map and needs the lock.
        preview.set_already_member(target->alwaysMember || book->joined[account].count(target->chatId) > 0);
        return FakeReply::of(preview);
    });
    backend.on(invitePath("JoinByInvite"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const InviteTarget *target = inviteTarget(call.requestAs<tolvar::JoinByInviteRequest>().token());
        if (!target) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such invite");
        bool already = target->alwaysMember;
        {
            std::lock_guard lock(book->mutex);
            // The insert comes first so that it runs whatever the flag holds. For "hadrel_news"
            // the first join inserts and gives false, the second finds the id and gives true. For
            // "team_open" the flag is true from the start, yet its id is recorded as well;
            // GetChats filters it out.
            already = !book->joined[account].insert(target->chatId).second || already;
        }
        tolvar::CreateChatResponse reply;
        *reply.mutable_chat() = inviteChat(*target);
        reply.set_already_exists(already);
        return FakeReply::of(reply);
    });
    backend.on(invitePath("CreateGroup"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::CreateGroupRequest>();
        if (request.name().empty())
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "Название не может быть пустым");
        // Held to the end of the handler, so that two calls at once cannot take the same nextId or
        // push into the vector together.
        std::lock_guard lock(book->mutex);
        // Any kind other than "channel", an empty one included, makes a group.
        const bool channel = request.kind() == "channel";
        CreatedChat created;
        created.owner = account;
        tolvar::Chat &chat = created.chat;
        // Groups and channels share one counter: a group made first is "g_new_1" and a channel
        // made next is "ch_new_2".
        chat.set_id((channel ? "ch_new_" : "g_new_") + std::to_string(book->nextId));
        chat.set_name(request.name());
        chat.set_description(request.description());
        chat.set_av(kNewChatGradients[book->nextId % 3]);
        chat.set_txt(initialOf(request.name()));
        chat.set_group(!channel);
        chat.set_kind(channel ? "channel" : "group");
        chat.set_owner_id(account);
        int others = 0;
        // The creator is counted once whether or not the request lists it: a creator u_a with
        // members u_a, u_b and u_c gives two others and a count of three. An id listed twice
        // counts twice.
        for (const std::string &id : request.member_ids())
            if (id != account) ++others;
        chat.set_member_count(others + 1);
        chat.set_prev(channel ? "Канал создан" : "Группа создана");
        chat.set_time_unix(inviteNowUnix());
        // Stepped only after the id and the gradient have both used the old value.
        ++book->nextId;
        book->created.push_back(created);
        tolvar::CreateGroupResponse reply;
        *reply.mutable_chat() = chat;
        return FakeReply::of(reply);
    });
    // The account's list: what it created, newest first, then the demo's chats and the channel it
    // joined by a link.
    const fakes::FakeBackend::Handler chats = backend.handlerOf(invitePath("GetChats"));
    backend.on(invitePath("GetChats"), [accountOf, book, chats, sessions, historyOf](const FakeCall &call) {
        FakeReply reply = chats(call);
        if (!reply.status.ok()) return reply;
        tolvar::ChatList list;
        // A body that does not parse is passed on as it came, without the rows added below.
        if (!list.ParseFromString(reply.body)) return reply;
        const std::string account = accountOf(call);
        std::vector<tolvar::Chat> created;
        {
            // The rows are copied under the book's lock, which is released before the sessions
            // lock is taken. The two are never held together here, so no lock order between them
            // has to be kept.
            std::lock_guard lock(book->mutex);
            for (auto it = book->created.rbegin(); it != book->created.rend(); ++it)
                if (it->owner == account) created.push_back(it->chat);
        }
        {
            // A created chat's row shows what was written to it since, as every other row does.
            std::lock_guard lock(sessions->mutex);
            for (tolvar::Chat &chat : created) {
                const std::vector<tolvar::Message> all = historyOf(chat.id());
                // With nothing written yet, the row keeps the line and time set by CreateGroup.
                if (all.empty()) continue;
                const tolvar::Message &newest = all.back();
                chat.set_prev(chatRowLine(newest, chat.group(), chat.kind() == "channel"));
                chat.set_time(chatRowTime(newest));
                chat.set_time_unix(newest.time_unix());
                chat.set_last_seq(newest.seq());
                chat.set_last_out(newest.out());
            }
        }
        tolvar::ChatList out;
        for (tolvar::Chat &chat : created) *out.add_chats() = std::move(chat);
        std::lock_guard lock(book->mutex);
        for (const tolvar::Chat &chat : list.chats()) *out.add_chats() = chat;
        // A set iterates in order of chat id, not in the order of joining.
        for (const std::string &id : book->joined[account]) {
            const InviteTarget *target = nullptr;
            // Turns the recorded id back into its table row. "g_team" finds none because of
            // alwaysMember, so joining it by link adds no row here.
            for (const InviteTarget &t : kInviteTargets)
                if (id == t.chatId && !t.alwaysMember) target = &t;
            if (!target) continue;
            tolvar::Chat chat = inviteChat(*target);
            chat.set_prev("Поиск теперь находит сообщения");
            // Counted back from the moment of the request, so the row is an hour old in every
            // answer.
            chat.set_time_unix(inviteNowUnix() - 3600);
            *out.add_chats() = chat;
        }
        return FakeReply::of(out);
    });
}

}  // namespace local_backend
