// The whole-chat actions of the demo service, laid over the chat calls that demo_backend.cpp
// scripts: each account's chat preferences (pin, mute, archive) shown back by the chat list,
// deleting a chat the account owns (refused otherwise), leaving a group (refused for its owner
// with status 9), clearing a history, and the demo folder "Работа" holding the demo group. Two
// groups let every road of live moderation and slow mode be tried: in "Модерация" its owner
// answers the texts "/promote", "/ban" and "/delete" with the matching moderation events and
// administration state, and "Медленный чат" refuses a second text within 30 s with status 8.

#include "demo_backend.h"

#include "chat.pb.h"

#include <chrono>
#include <map>
#include <set>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

namespace chat_actions {

constexpr auto kChat = "/tolvar.ChatService/";

}  // namespace chat_actions
constexpr char kModerated[] = "g_moderated";
constexpr char kSlow[] = "g_slow";
constexpr int kSlowSeconds = 30;

// Who owns each demo group; the account owns "g_team" and the channel "ch_demo".
const std::map<std::string, std::string> &groupOwners() {
    static const std::map<std::string, std::string> owners{
        {"g_team", kDemoUserId}, {"ch_demo", kDemoUserId}, {kModerated, "u_oleg"}, {kSlow, "u_mira"}};
    return owners;
}

std::string ownerOf(const std::string &chatId) {
    const auto found = groupOwners().find(chatId);
    return found == groupOwners().end() ? std::string() : found->second;
}

// The demo folder as the folder list form stores it.
constexpr char kWorkFolder[] = R"([{"id":"f_work","name":"Работа","emoji":"💼","color":"#4DB6AC","included":["g_team"],)"
                               R"("excluded":[],"types":[],"builtIn":false}])";

tolvar::Envelope moderation(const std::string &chatId, const std::string &target, const std::string &action) {
    tolvar::Envelope e;
    e.set_type("moderation");
    e.set_chat_id(chatId);
    e.set_target_user_id(target);
    e.set_mod_action(action);
    return e;
}

}  // namespace

/// What the accounts did to whole chats. Guarded by the sessions' mutex.
struct ChatActionBook {
    struct Prefs {
        bool pin = false, mute = false, archived = false;
    };
    std::map<std::string, std::map<std::string, Prefs>> prefs;               // account -> chat id -> preferences
    std::set<std::string> deleted;                                           // chats deleted for everyone
    std::map<std::string, std::set<std::string>> gone;                       // account -> chats left or banned from
    std::map<std::string, std::map<std::string, std::int64_t>> clearedUpTo;  // account -> chat -> seq
    std::map<std::string, std::string> moderatedRole;                        // account -> role in "Модерация"
    std::map<std::string, std::chrono::steady_clock::time_point> lastSlowSend;  // account -> last text
};

void DemoBackend::_scriptChatActions(fakes::FakeBackend &backend,
                                     std::function<std::string(const FakeCall &)> accountOf) {
    const auto sessions = _sessions;
    sessions->chatActions = std::make_shared<ChatActionBook>();
    const auto book = sessions->chatActions;
    {
        std::lock_guard lock(sessions->mutex);
        FolderSnapshot &folders = sessions->folders[kDemoUserId];
        if (folders.revision == 0) folders = {1, kWorkFolder};
    }
    const auto path = [](const char *method) { return std::string(chat_actions::kChat) + method; };
    // Whether the account can no longer see the chat. The mutex is held.
    const auto hidden = [book](const std::string &account, const std::string &chatId) {
        const auto gone = book->gone.find(account);
        return book->deleted.count(chatId) > 0 || (gone != book->gone.end() && gone->second.count(chatId) > 0);
    };

    const fakes::FakeBackend::Handler chats = backend.handlerOf(path("GetChats"));
    backend.on(path("GetChats"), [chats, accountOf, sessions, book, hidden](const FakeCall &call) {
        FakeReply reply = chats(call);
        if (!reply.status.ok()) return reply;
        const std::string account = accountOf(call);
        tolvar::ChatList list, shown;
        list.ParseFromString(reply.body);
        std::lock_guard lock(sessions->mutex);
        const auto &prefs = book->prefs[account];
        for (tolvar::Chat &chat : *list.mutable_chats()) {
            if (hidden(account, chat.id())) continue;
            if (const std::string owner = ownerOf(chat.id()); !owner.empty()) chat.set_owner_id(owner);
            if (const auto p = prefs.find(chat.id()); p != prefs.end()) {
                chat.set_pin(p->second.pin);
                chat.set_mute(p->second.mute);
                chat.set_archived(p->second.archived);
            }
            *shown.add_chats() = chat;
        }
        return FakeReply::of(shown);
    });
    backend.on(path("SetChatPrefs"), [accountOf, sessions, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SetChatPrefsRequest>();
        std::lock_guard lock(sessions->mutex);
        book->prefs[account][request.chat_id()] = {request.pin(), request.mute(), request.archived()};
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("DeleteChat"), [accountOf, sessions, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const std::string chatId = call.requestAs<tolvar::ChatIdRequest>().chat_id();
        if (ownerOf(chatId) != account)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "only the owner deletes a chat");
        std::lock_guard lock(sessions->mutex);
        book->deleted.insert(chatId);
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("RemoveMember"), [accountOf, sessions, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::RemoveMemberRequest>();
        const std::string owner = ownerOf(request.chat_id());
        if (request.user_id() == account && owner == account)
            return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "owner");
        if (request.user_id() != account && owner != account)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        std::lock_guard lock(sessions->mutex);
        if (request.user_id() == account) book->gone[account].insert(request.chat_id());
        return FakeReply::of(tolvar::Empty());
    });
    // Clearing hides the chat's history up to now from the account; the chat stays listed.
    const fakes::FakeBackend::Handler history = backend.handlerOf(path("GetHistory"));
    backend.on(path("ClearHistory"), [accountOf, history, sessions, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const std::string chatId = call.requestAs<tolvar::ClearHistoryRequest>().chat_id();
        FakeCall newest = call;
        tolvar::HistoryRequest all;
        all.set_chat_id(chatId);
        all.set_limit(1);
        newest.request = all.SerializeAsString();
        const FakeReply page = history(newest);
        tolvar::MessageList list;
        if (page.status.ok()) list.ParseFromString(page.body);
        std::lock_guard lock(sessions->mutex);
        book->clearedUpTo[account][chatId] = list.messages_size() > 0 ? list.messages(0).seq() : 0;
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("GetHistory"), [accountOf, history, sessions, book, hidden](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const std::string chatId = call.requestAs<tolvar::HistoryRequest>().chat_id();
        std::int64_t cleared = 0;
        {
            std::lock_guard lock(sessions->mutex);
            if (hidden(account, chatId)) return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not a member");
            cleared = book->clearedUpTo[account][chatId];
        }
        FakeReply reply = history(call);
        if (!reply.status.ok() || cleared == 0) return reply;
        tolvar::MessageList list, kept;
        list.ParseFromString(reply.body);
        for (const tolvar::Message &m : list.messages())
            if (m.seq() > cleared) *kept.add_messages() = m;
        kept.set_has_more(false);
        return FakeReply::of(kept);
    });
    // The moderated group's owner acts on the account's commands once the text is stored; the
    // slow group takes one text per 30 s from each account.
    const fakes::FakeBackend::Handler send = backend.handlerOf(path("SendMessage"));
    backend.on(path("SendMessage"), [accountOf, send, sessions, book, hidden](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SendRequest>();
        const std::string chatId = request.chat_id();
        {
            std::lock_guard lock(sessions->mutex);
            if (hidden(account, chatId)) return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not a member");
            if (chatId == kSlow) {
                const auto now = std::chrono::steady_clock::now();
                const auto last = book->lastSlowSend.find(account);
                if (last != book->lastSlowSend.end() && now - last->second < std::chrono::seconds(kSlowSeconds))
                    return FakeReply::failure(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                              "slowmode:" + std::to_string(kSlowSeconds));
                book->lastSlowSend[account] = now;
            }
        }
        FakeReply reply = send(call);
        if (!reply.status.ok() || chatId != kModerated) return reply;
        const std::string &text = request.text();
        std::string action;
        if (text == "/promote") action = "promoted";
        else if (text == "/ban") action = "banned";
        else if (text == "/delete") action = "deleted";
        if (action.empty()) return reply;
        std::lock_guard lock(sessions->mutex);
        if (action == "promoted") book->moderatedRole[account] = "admin";
        if (action == "banned") book->gone[account].insert(chatId);
        if (action == "deleted") book->deleted.insert(chatId);
        const tolvar::Envelope event = moderation(chatId, action == "deleted" ? std::string() : account, action);
        sessions->echoes.push_back({account, {}, event.SerializeAsString()});
        return reply;
    });
    // The account's rights in the two groups: a member (an administrator after "/promote") of
    // the moderated one, a member of the slow one.
    const fakes::FakeBackend::Handler admin = backend.handlerOf(path("GetChatAdminState"));
    backend.on(path("GetChatAdminState"), [accountOf, admin, sessions, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        const std::string chatId = call.requestAs<tolvar::ChatIdRequest>().chat_id();
        if (account.empty() || (chatId != kModerated && chatId != kSlow)) return admin(call);
        tolvar::ChatAdminState state;
        state.set_kind("group");
        state.set_owner_id(ownerOf(chatId));
        state.set_default_perms(1 | 2 | 4 | 32 | 64);
        state.set_history_visible(true);
        std::string role = "member";
        {
            std::lock_guard lock(sessions->mutex);
            if (const auto r = book->moderatedRole.find(account);
                chatId == kModerated && r != book->moderatedRole.end())
                role = r->second;
        }
        state.set_my_role(role);
        state.set_my_rights(role == "admin" ? 0x0f : 0);
        if (chatId == kSlow) state.set_slowmode_seconds(kSlowSeconds);
        return FakeReply::of(state);
    });
}

}  // namespace local_backend
