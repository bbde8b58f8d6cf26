#include "demo_backend.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

constexpr auto kAuth = "/tolvar.AuthService/";
constexpr auto kChat = "/tolvar.ChatService/";

struct DemoUser {
    const char *id;
    const char *name;
    const char *initials;
    const char *avatar;
};

constexpr DemoUser kMe{kDemoUserId, "Demo", "D", "linear-gradient(135deg,#7C5CFF,#5B3BE8)"};
constexpr std::array<DemoUser, 4> kPeople{{
    {"u_mira", "Мира", "М", "linear-gradient(135deg,#FF8A65,#F4511E)"},
    {"u_oleg", "Олег", "О", "linear-gradient(135deg,#4DB6AC,#00897B)"},
    {"u_team", "Команда", "К", "linear-gradient(135deg,#64B5F6,#1E88E5)"},
    {kEncryptedPeerId, "Вера", "В", "linear-gradient(135deg,#BA68C8,#8E24AA)"},
}};

struct DemoMessage {
    bool out;
    const char *text;
    const char *time;             // "HH:MM" local
    const char *photo = nullptr;  // a demo picture served by the web half (demo_media.cpp)
    int daysAgo = 0;              // 0 today, 1 yesterday
};

struct DemoChat {
    const char *id;
    const DemoUser *peer;
    bool group;
    std::vector<DemoMessage> history;  // oldest first
    int olderCount = 0;                // numbered messages before `history`, for paging
};

const std::vector<DemoChat> &demoChats() {
    static const std::vector<DemoChat> chats{
        {"dm_u_mira",
         &kPeople[0],
         false,
         {{false, "Привет! Как дела?", "09:12"},
          {true, "Привет, всё хорошо", "09:14"},
          {false, "Созвонимся вечером?", "09:15"},
          {false, "", "09:16", "sunset"}}},
        {"dm_u_oleg",
         &kPeople[1],
         false,
         {{true, "Файлы отправил", "18:20", nullptr, 1}, {false, "Спасибо!", "18:25", nullptr, 1}}},
        {"g_team",
         &kPeople[2],
         true,
         {{false, "Встреча в 11:00", "08:30"},
          {true, "Буду", "08:31"},
          {false, "Отлично", "08:40"},
          {false, "Доска после встречи", "08:42", "board"}},
         150},
        // Her encrypted message joins this chat when a device of the account registers its keys.
        {"dm_u_vera",
         &kPeople[3],
         false,
         {{false, "Дальше пишу только зашифрованно: сообщение придёт, когда твоё устройство опубликует ключи",
           "10:02"}}},
    };
    return chats;
}

// Stamps a demo message as the service does: epoch seconds, the local "HH:MM" and the local day
// key, all of the same moment `daysAgo` days before today. A day word in the time field with no
// date would leave the client to place the message under today.
void stampMessage(tolvar::Message &message, int daysAgo, int hour, int minute) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= daysAgo;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    std::tm stamped{};
    localtime_r(&at, &stamped);
    char clock[6] = {};
    char day[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M", &stamped);
    std::strftime(day, sizeof day, "%Y-%m-%d", &stamped);
    message.set_time_unix(static_cast<std::int64_t>(at));
    message.set_time(clock);
    message.set_date(day);
}

// The demo users' photos, served by the local backend's web half (demo_media.cpp).
std::string demoAvatarPath(const std::string &userId) { return "/media/demo_" + userId + ".png"; }

std::string newToken() {
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string token = "demo-";
    for (int i = 0; i < 32; ++i) token += hex[random() % 16];
    return token;
}

void fillUser(tolvar::AuthUser *user, const DemoAccount &account) {
    user->set_id(kMe.id);
    user->set_name(kMe.name);
    user->set_email(account.email);
    user->set_avatar(kMe.avatar);
    user->set_initials(kMe.initials);
    user->set_username("demo");
    user->add_usernames("demo");
}

FakeReply unauthenticated() { return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); }

std::string directChatId(const std::string &peerId) { return "dm_" + peerId; }

const DemoChat *demoChat(const std::string &chatId) {
    for (const DemoChat &demo : demoChats())
        if (demo.id == chatId) return &demo;
    return nullptr;
}

// The seq that the next message added to the chat takes: after the fixed history and what was
// added before.
std::int64_t nextSeq(const std::string &chatId, size_t added) {
    std::int64_t seq = 0;
    if (const DemoChat *demo = demoChat(chatId))
        seq = demo->olderCount + static_cast<std::int64_t>(demo->history.size());
    return seq + static_cast<std::int64_t>(added) + 1;
}

// Now as the message's time: seconds since the epoch and the local clock.
void stampNow(tolvar::Message &message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[6] = {};
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    message.set_time_unix(static_cast<std::int64_t>(now));
    message.set_time(clock);
}

}  // namespace

DemoBackend::DemoBackend(fakes::FakeBackend &backend, DemoAccount account)
    : _account(std::move(account)),
      _sessions(std::make_shared<Sessions>()) {
    _scriptAuth(backend);
    _scriptSignIn(backend);
    _scriptChats(backend);
}

void DemoBackend::_scriptAuth(fakes::FakeBackend &backend) {
    const auto sessions = _sessions;
    const DemoAccount account = _account;
    // Whether the call carries the bearer token of a signed-in session.
    const auto signedIn = [sessions](const FakeCall &call) {
        const std::optional<std::string> header = call.header("authorization");
        const std::string prefix = "Bearer ";
        if (!header || header->compare(0, prefix.size(), prefix) != 0) return false;
        std::lock_guard lock(sessions->mutex);
        return sessions->tokens.count(header->substr(prefix.size())) > 0;
    };
    const auto path = [](const char *method) { return std::string(kAuth) + method; };

    backend.on(path("Login"), [sessions, account](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::LoginRequest>();
        if (request.email() != account.email || request.password() != account.password)
            return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "invalid e-mail or password");
        tolvar::AuthResponse reply;
        reply.set_token(newToken());
        fillUser(reply.mutable_user(), account);
        {
            std::lock_guard lock(sessions->mutex);
            sessions->tokens.insert(reply.token());
        }
        std::printf("signed in a session\n");
        std::fflush(stdout);
        return FakeReply::of(reply);
    });
    backend.on(path("Me"), [signedIn, account](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        tolvar::AuthResponse reply;
        fillUser(reply.mutable_user(), account);
        return FakeReply::of(reply);
    });
    backend.on(path("Logout"), [sessions](const FakeCall &call) {
        const std::optional<std::string> header = call.header("authorization");
        if (header && header->size() > 7) {
            std::lock_guard lock(sessions->mutex);
            sessions->tokens.erase(header->substr(7));
        }
        return FakeReply::of(tolvar::LogoutResponse());
    });

    // Empty documents and lists for the calls that follow a sign-in.
    const auto empty = [&backend, signedIn, path](const char *method, const google::protobuf::Message &reply) {
        const std::string bytes = reply.SerializeAsString();
        backend.on(path(method), [signedIn, bytes](const FakeCall &call) {
            if (!signedIn(call)) return unauthenticated();
            return FakeReply{grpc::Status::OK, bytes, {}};
        });
    };
    // One folder snapshot and one settings document of the demo account, shared by every client
    // signed in to it; the last document uploaded is the one the next sign-in reads.
    const std::string owner = kMe.id;
    backend.on(path("GetSettings"), [signedIn, sessions, owner](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        std::lock_guard lock(sessions->mutex);
        tolvar::SettingsResponse reply;
        const auto stored = sessions->settings.find(owner);
        reply.set_settings_json(stored == sessions->settings.end() ? "{}" : stored->second);
        return FakeReply::of(reply);
    });
    backend.on(path("UpdateSettings"), [signedIn, sessions, owner](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::UpdateSettingsRequest>();
        std::lock_guard lock(sessions->mutex);
        sessions->settings[owner] = request.settings_json();
        tolvar::SettingsResponse reply;
        reply.set_settings_json(request.settings_json());
        return FakeReply::of(reply);
    });
    backend.on(path("GetFolders"), [signedIn, sessions, owner](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        std::lock_guard lock(sessions->mutex);
        const FolderSnapshot &stored = sessions->folders[owner];
        tolvar::FolderSnapshot reply;
        reply.set_revision(stored.revision);
        reply.set_folders_json(stored.json);
        return FakeReply::of(reply);
    });
    backend.on(path("UpdateFolders"), [signedIn, sessions, owner](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::UpdateFoldersRequest>();
        std::lock_guard lock(sessions->mutex);
        FolderSnapshot &stored = sessions->folders[owner];
        tolvar::FolderSnapshot reply;
        if (request.base_revision() == stored.revision) {
            ++stored.revision;
            stored.json = request.folders_json();
            reply.set_applied(true);
        }
        reply.set_revision(stored.revision);
        reply.set_folders_json(stored.json);
        return FakeReply::of(reply);
    });
    empty("ListBlocked", tolvar::BlockedResponse());
    empty("ListMyReports", tolvar::ListMyReportsResponse());
    empty("ListMyNotices", tolvar::ListMyNoticesResponse());
    tolvar::SessionsResponse devices;
    tolvar::SessionInfo *device = devices.add_sessions();
    device->set_id("s_local");
    device->set_device("This computer");
    device->set_current(true);
    device->set_platform("Windows");
    empty("ListSessions", devices);
}

std::vector<std::string> DemoBackend::takeEchoes() {
    std::lock_guard lock(_sessions->mutex);
    std::vector<std::string> due = std::exchange(_sessions->echoes, {});
    const auto now = std::chrono::steady_clock::now();
    auto &later = _sessions->due;
    const auto ready =
        std::stable_partition(later.begin(), later.end(), [now](const auto &entry) { return entry.first <= now; });
    for (auto it = later.begin(); it != ready; ++it) due.push_back(std::move(it->second));
    later.erase(later.begin(), ready);
    return due;
}

bool DemoBackend::signedIn(const std::string &token) const {
    std::lock_guard lock(_sessions->mutex);
    return _sessions->tokens.count(token) > 0;
}

void DemoBackend::receive(const std::string &senderId, const std::string &text, std::chrono::milliseconds liveDelay) {
    const DemoUser *sender = nullptr;
    for (const DemoUser &person : kPeople)
        if (person.id == senderId) sender = &person;
    if (!sender) return;
    const std::string chatId = directChatId(senderId);
    std::lock_guard lock(_sessions->mutex);
    std::vector<std::string> &chat = _sessions->added[chatId];
    const std::int64_t seq = nextSeq(chatId, chat.size());
    tolvar::Message message;
    message.set_id(chatId + "_m" + std::to_string(seq));
    message.set_seq(seq);
    message.set_out(false);
    message.set_text(text);
    message.set_sender(sender->name);
    message.set_sender_id(sender->id);
    if (text.rfind("\x01TLVE1:", 0) == 0) message.set_enc_version(1);
    stampNow(message);
    chat.push_back(message.SerializeAsString());
    tolvar::Envelope echo;
    echo.set_chat_id(chatId);
    *echo.mutable_message() = message;
    _sessions->due.emplace_back(std::chrono::steady_clock::now() + liveDelay, echo.SerializeAsString());
}

void DemoBackend::_scriptChats(fakes::FakeBackend &backend) {
    const auto sessions = _sessions;
    const auto signedIn = [sessions](const FakeCall &call) {
        const std::optional<std::string> header = call.header("authorization");
        if (!header || header->rfind("Bearer ", 0) != 0) return false;
        std::lock_guard lock(sessions->mutex);
        return sessions->tokens.count(header->substr(7)) > 0;
    };
    const auto path = [](const char *method) { return std::string(kChat) + method; };

    backend.on(path("GetChats"), [signedIn, sessions](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(sessions->mutex);
        tolvar::ChatList list;
        for (const DemoChat &demo : demoChats()) {
            tolvar::Chat *chat = list.add_chats();
            chat->set_id(demo.id);
            chat->set_name(demo.peer->name);
            chat->set_av(demo.peer->avatar);
            if (!demo.group) chat->set_avatar_url(demoAvatarPath(demo.peer->id));
            chat->set_txt(demo.peer->initials);
            // The row's line and time as the service keeps them: the newest message's preview (a
            // photo reads as one) and the moment it was written, which orders the list.
            const DemoMessage &last = demo.history.back();
            chat->set_prev(last.photo && !*last.text ? "📷 Фото" : last.text);
            chat->set_time(last.daysAgo == 0 ? last.time : "Вчера");
            int hour = 0, minute = 0;
            std::sscanf(last.time, "%d:%d", &hour, &minute);
            tolvar::Message stamped;
            stampMessage(stamped, last.daysAgo, hour, minute);
            chat->set_time_unix(stamped.time_unix());
            chat->set_group(demo.group);
            chat->set_kind(demo.group ? "group" : "dm");
            if (!demo.group) chat->set_peer_id(demo.peer->id);
            // What was written since the fixed history: the newest message is the preview, and
            // the received ones after the account's own read mark are unread.
            const auto added = sessions->added.find(demo.id);
            if (added != sessions->added.end() && !added->second.empty()) {
                const auto ownRead = sessions->ownRead.find(demo.id);
                const std::int64_t readUpTo = ownRead == sessions->ownRead.end() ? 0 : ownRead->second;
                int unread = 0;
                tolvar::Message newest;
                for (const std::string &bytes : added->second) {
                    newest.ParseFromString(bytes);
                    if (!newest.out() && newest.seq() > readUpTo) ++unread;
                }
                chat->set_prev(newest.text());
                chat->set_time(newest.time());
                chat->set_time_unix(newest.time_unix());
                chat->set_unread(unread);
            }
            // How far the peer has read, once the read has happened.
            std::int64_t peerRead = 0;
            const auto reads = sessions->peerReads.find(demo.id);
            if (reads != sessions->peerReads.end()) {
                for (const auto &[when, seq] : reads->second)
                    if (when <= now) peerRead = std::max(peerRead, seq);
            }
            if (peerRead > 0) chat->set_peer_read_seq(peerRead);
        }
        return FakeReply::of(list);
    });
    backend.on(path("SendMessage"), [signedIn, sessions](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::SendRequest>();
        std::lock_guard lock(sessions->mutex);
        // The same client message id is stored once; a repeat gets the stored copy back.
        if (!request.client_msg_id().empty()) {
            const auto known = sessions->sentByKey.find(request.client_msg_id());
            if (known != sessions->sentByKey.end()) {
                tolvar::Message stored;
                stored.ParseFromString(known->second);
                return FakeReply::of(stored);
            }
        }
        std::vector<std::string> &chat = sessions->added[request.chat_id()];
        const std::int64_t seq = nextSeq(request.chat_id(), chat.size());
        tolvar::Message message;
        message.set_id(request.chat_id() + "_m" + std::to_string(seq));
        message.set_seq(seq);
        message.set_out(true);
        message.set_text(request.text());
        message.set_sender(kMe.name);
        message.set_sender_id(kMe.id);
        stampNow(message);
        if (request.has_reply()) *message.mutable_reply() = request.reply();
        message.set_thread_root_id(request.thread_root_id());
        std::string bytes = message.SerializeAsString();
        chat.push_back(bytes);
        if (!request.client_msg_id().empty()) sessions->sentByKey[request.client_msg_id()] = bytes;
        tolvar::Envelope echo;
        echo.set_chat_id(request.chat_id());
        *echo.mutable_message() = message;
        sessions->echoes.push_back(echo.SerializeAsString());
        // The other side of a demo chat reads it a moment later, so both check marks show.
        std::string reader;
        for (const DemoChat &demo : demoChats())
            if (demo.id == request.chat_id() && demo.peer) reader = demo.peer->id;
        if (!reader.empty()) {
            tolvar::Envelope read;
            read.set_type("read");
            read.set_chat_id(request.chat_id());
            read.set_read_user_id(reader);
            read.set_read_seq(seq);
            const auto readAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            sessions->due.emplace_back(readAt, read.SerializeAsString());
            sessions->peerReads[request.chat_id()].emplace_back(readAt, seq);
        }
        return FakeReply::of(message);
    });
    backend.on(path("GetHistory"), [signedIn, sessions](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::HistoryRequest>();
        tolvar::MessageList list;
        const DemoChat *demo = nullptr;
        for (const DemoChat &candidate : demoChats())
            if (candidate.id == request.chat_id()) demo = &candidate;
        // The whole history, numbered from 1, then what was added since; a page is the
        // newest `limit` messages before `before_seq` (0: the newest of all).
        std::vector<tolvar::Message> all;
        if (demo) {
            const auto add = [&all, demo](bool out, const std::string &text, int daysAgo, int hour, int minute,
                                          const char *photo = nullptr) {
                tolvar::Message message;
                const std::int64_t seq = static_cast<std::int64_t>(all.size()) + 1;
                message.set_id(std::string(demo->id) + "_m" + std::to_string(seq));
                message.set_seq(seq);
                message.set_out(out);
                message.set_text(text);
                stampMessage(message, daysAgo, hour, minute);
                message.set_sender(out ? kMe.name : demo->peer->name);
                message.set_sender_id(out ? kMe.id : demo->peer->id);
                if (photo) {
                    tolvar::MediaItem *item = message.add_media();
                    item->set_url(std::string("/media/demo_photo_") + photo + ".png");
                    item->set_name(std::string(photo) + ".png");
                    item->set_kind("photo");
                    item->set_mime("image/png");
                    item->set_w(960);
                    item->set_h(640);
                }
                all.push_back(message);
            };
            // The numbered older messages were written yesterday, two minutes apart from 10:00.
            for (int i = 1; i <= demo->olderCount; ++i) {
                const int minutes = 10 * 60 + 2 * (i - 1);
                add(i % 3 == 0, "Сообщение " + std::to_string(i), 1, minutes / 60 % 24, minutes % 60);
            }
            for (const DemoMessage &m : demo->history) {
                int hour = 0, minute = 0;
                std::sscanf(m.time, "%d:%d", &hour, &minute);
                add(m.out, m.text, m.daysAgo, hour, minute, m.photo);
            }
        }
        {
            std::lock_guard lock(sessions->mutex);
            const auto added = sessions->added.find(request.chat_id());
            if (added != sessions->added.end()) {
                for (const std::string &bytes : added->second) all.emplace_back().ParseFromString(bytes);
            }
        }
        std::size_t end = all.size();
        if (request.before_seq() > 0)
            end = std::min<std::size_t>(end, static_cast<std::size_t>(request.before_seq() - 1));
        const std::size_t limit = request.limit() > 0 ? static_cast<std::size_t>(request.limit()) : end;
        const std::size_t begin = end > limit ? end - limit : 0;
        for (std::size_t i = begin; i < end; ++i) *list.add_messages() = all[i];
        list.set_has_more(begin > 0);
        return FakeReply::of(list);
    });
    // The direct chat with a user; with the own id the saved-messages chat.
    // Deleting from the pane's selection: the demo history is fixed, so a deletion is only
    // acknowledged (the message comes back with the next full load).
    backend.on(path("DeleteMessage"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        return FakeReply::of(tolvar::Empty());
    });
    backend.on(path("CreateChat"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::CreateChatRequest>();
        const std::string peer = request.user_id();
        const std::string me = kMe.id;
        tolvar::CreateChatResponse created;
        tolvar::Chat *chat = created.mutable_chat();
        chat->set_id("dm_" + std::min(me, peer) + "_" + std::max(me, peer));
        chat->set_peer_id(peer);
        chat->set_kind("dm");
        const DemoUser *user = peer == me ? &kMe : nullptr;
        for (const DemoUser &person : kPeople)
            if (person.id == peer) user = &person;
        if (!user) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such user");
        chat->set_name(user->name);
        chat->set_av(user->avatar);
        chat->set_txt(user->initials);
        return FakeReply::of(created);
    });
    // The demo group is the user's own: every right, members who may write, send media,
    // stickers and add others.
    backend.on(path("GetChatAdminState"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::ChatIdRequest>();
        tolvar::ChatAdminState state;
        const bool own = request.chat_id() == "g_team";
        state.set_kind("group");
        state.set_owner_id(own ? kMe.id : kPeople[2].id);
        state.set_my_role(own ? "owner" : "member");
        state.set_my_rights(own ? 0x3f : 0);
        state.set_default_perms(1 | 2 | 4 | 32 | 64);
        state.set_history_visible(true);
        return FakeReply::of(state);
    });
    backend.on(path("GetChatMembers"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::GetChatMembersRequest>();
        tolvar::ChatMembersResponse members;
        if (request.chat_id() != "g_team" || request.filter() == "banned") return FakeReply::of(members);
        const auto add = [&members](const DemoUser &user, const char *role) {
            tolvar::ChatMember *member = members.add_members();
            member->set_id(user.id);
            member->set_name(user.name);
            member->set_avatar(user.avatar);
            member->set_initials(user.initials);
            if (&user != &kMe) member->set_avatar_url(demoAvatarPath(user.id));
            member->set_role(role);
        };
        add(kMe, "owner");
        if (request.filter() != "admins") {
            add(kPeople[0], "member");
            add(kPeople[1], "member");
        }
        return FakeReply::of(members);
    });
    backend.on(path("GetUser"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::GetUserRequest>();
        for (const DemoUser &person : kPeople) {
            if (request.user_id() != person.id) continue;
            tolvar::UserResult user;
            user.set_id(person.id);
            user.set_name(person.name);
            user.set_avatar(person.avatar);
            user.set_initials(person.initials);
            // The same photo as the person's chat row, so that one person has one picture.
            user.set_avatar_url(demoAvatarPath(person.id));
            return FakeReply::of(user);
        }
        return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such user");
    });
    backend.on(path("SearchUsers"), [signedIn](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        tolvar::SearchUsersResponse found;
        for (const DemoUser &person : kPeople) {
            tolvar::UserResult *user = found.add_users();
            user->set_id(person.id);
            user->set_name(person.name);
            user->set_avatar(person.avatar);
            user->set_initials(person.initials);
        }
        return FakeReply::of(found);
    });
    // The account's read mark moves forward only; the demo has one device, so it is echoed to
    // nobody. Drafts and unread marks are accepted and kept nowhere.
    backend.on(path("MarkRead"), [signedIn, sessions](const FakeCall &call) {
        if (!signedIn(call)) return unauthenticated();
        const auto request = call.requestAs<tolvar::MarkReadRequest>();
        std::lock_guard lock(sessions->mutex);
        std::int64_t upTo = request.up_to_seq();
        if (upTo <= 0) {
            // No seq: everything the chat holds now.
            const auto added = sessions->added.find(request.chat_id());
            upTo = nextSeq(request.chat_id(), added == sessions->added.end() ? 0 : added->second.size()) - 1;
        }
        std::int64_t &mark = sessions->ownRead[request.chat_id()];
        mark = std::max(mark, upTo);
        return FakeReply::of(tolvar::Empty());
    });
    for (const char *method : {"SetDraft", "MarkUnread"}) {
        backend.on(path(method), [signedIn](const FakeCall &call) {
            if (!signedIn(call)) return unauthenticated();
            return FakeReply::of(tolvar::Empty());
        });
    }
}

}  // namespace local_backend
