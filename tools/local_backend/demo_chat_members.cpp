// The member lists of the account's demo group and channel, large enough to scroll: the group
// has about 300 members (two administrators with titles, one restricted member, two banned
// users), the channel about 1,000 subscribers. GetChatMembers answers them with its filters, and
// BanMember, UnbanMember, RemoveMember, SetMemberRole, TransferOwnership, RestrictMember,
// SetDefaultPermissions and AddMembers change them in memory, so a reload shows the change until
// the backend restarts. SearchUsers also finds about forty people of a directory whom the owner
// may add; one of them (Вероника Громова) refuses to be added, with her reason. The group's owner
// gives members tags with SetMemberTag (two demo members have one); the tags show in the list and
// on the members' messages of its history.
// Other chats go to the handlers scripted before.

#include "demo_backend.h"
#include "chat.pb.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>

#include <QString>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

constexpr char kGroup[] = "g_team";
constexpr char kChannel[] = "ch_demo";
constexpr int kGroupSize = 300;
constexpr int kChannelSize = 1000;

struct Member {
    std::string id, name, avatar, initials, role, title;
    std::int64_t restrictedUntil = 0;  // Unix ms, 0: none
    bool hasPhoto = false;             // one of the demo's people, whose photo it serves
    std::string tagLabel;              // the member tag; none when both are empty
    std::uint32_t tagRgb = 0;
    std::int64_t rights = 0;  // administrator right bits
    bool anon = false;
    std::int64_t perms = 0;  // the bits a restricted member keeps
};

bool hasTag(const Member &m) { return !m.tagLabel.empty() || m.tagRgb != 0; }

struct MemberBook {
    std::mutex mutex;
    std::map<std::string, std::vector<Member>> byChat;
    std::map<std::string, std::string> owner;          // chat id -> owner id
    std::map<std::string, std::int64_t> defaultPerms;  // chat id -> default member permissions
};

constexpr std::array<const char *, 12> kFirstNames{"Анна",  "Борис", "Вика",  "Глеб",   "Дарья", "Егор",
                                                   "Жанна", "Захар", "Ирина", "Кирилл", "Лиза",  "Максим"};
constexpr std::array<const char *, 10> kLastNames{"Иванова", "Петров",   "Смирнова", "Кузнецов", "Попова",
                                                  "Соколов", "Лебедева", "Козлов",   "Новикова", "Морозов"};
constexpr std::array<const char *, 6> kGradients{
    "linear-gradient(135deg,#FF8A65,#F4511E)", "linear-gradient(135deg,#4DB6AC,#00897B)",
    "linear-gradient(135deg,#64B5F6,#1E88E5)", "linear-gradient(135deg,#BA68C8,#8E24AA)",
    "linear-gradient(135deg,#FFB74D,#F57C00)", "linear-gradient(135deg,#81C784,#388E3C)"};

// Generated people, the same on every start: "<first> <last> <n>".
Member generated(const std::string &prefix, int n) {
    const char *first = kFirstNames[std::size_t(n) % kFirstNames.size()];
    const char *last = kLastNames[std::size_t(n / 7) % kLastNames.size()];
    Member m;
    m.id = prefix + std::to_string(n);
    m.name = std::string(first) + " " + last + " " + std::to_string(n);
    m.avatar = kGradients[std::size_t(n) % kGradients.size()];
    // The first letter of a Cyrillic name is two bytes in UTF-8.
    m.initials = std::string(first, 2);
    m.role = "member";
    return m;
}

std::vector<Member> groupMembers() {
    const auto inADay = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24))
                            .count();
    std::vector<Member> list{
        {kDemoUserId, "Demo", "linear-gradient(135deg,#7C5CFF,#5B3BE8)", "D", "owner", ""},
        {"u_mira", "Мира", "linear-gradient(135deg,#FF8A65,#F4511E)", "М", "admin", "Модератор", 0, true},
        {"u_oleg", "Олег", "linear-gradient(135deg,#4DB6AC,#00897B)", "О", "admin", "Редактор", 0, true},
        {"u_lev", "Лев", "linear-gradient(135deg,#FFB74D,#F57C00)", "Л", "member", "", inADay, true},
    };
    list[1].rights = 1 | 2 | 4 | 8;
    list[2].rights = 1 | 2 | 16;
    list[3].perms = 1 | 4;  // may write and send stickers for a day
    for (int n = 1; list.size() < std::size_t(kGroupSize); ++n) list.push_back(generated("u_gm_", n));
    // Tags of the demo: a bright one (dark text) and a dark one (light text).
    list[1].tagLabel = "Фото";
    list[1].tagRgb = 0xFFD400;
    list[2].tagLabel = "Редакция";
    list[2].tagRgb = 0x1E1E1E;
    list[1 + 4].tagLabel = "Новичок";
    list[list.size() - 1].role = "banned";
    list[list.size() - 2].role = "banned";
    return list;
}

std::vector<Member> channelSubscribers() {
    std::vector<Member> list{{kDemoUserId, "Demo", "linear-gradient(135deg,#7C5CFF,#5B3BE8)", "D", "owner", ""}};
    for (int n = 1; list.size() < std::size_t(kChannelSize); ++n) list.push_back(generated("u_sub_", n));
    return list;
}

bool kept(const Member &m, const std::string &filter) {
    if (filter == "banned") return m.role == "banned";
    if (filter == "admins") return m.role == "owner" || m.role == "admin";
    return m.role != "banned";
}

// The account's role in a chat of the book; "none" when it is not listed.
std::string roleOf(const MemberBook &book, const std::string &chatId, const std::string &account) {
    const auto found = book.byChat.find(chatId);
    if (found == book.byChat.end()) return "none";
    for (const Member &m : found->second)
        if (m.id == account) return m.role;
    return "none";
}

// The owner and the administrators manage a chat of the book.
bool manages(const MemberBook &book, const std::string &chatId, const std::string &account) {
    const std::string role = roleOf(book, chatId, account);
    return role == "owner" || role == "admin";
}

Member *memberOf(MemberBook &book, const std::string &chatId, const std::string &userId) {
    const auto found = book.byChat.find(chatId);
    if (found == book.byChat.end()) return nullptr;
    for (Member &m : found->second)
        if (m.id == userId) return &m;
    return nullptr;
}

// The people of the directory whom search finds and whom the owner may add: about forty, none
// of them in the group or the channel yet.
struct Person {
    std::string id, name, handle, avatar, initials;
};

constexpr std::array<const char *, 10> kDirFirst{"Алиса",   "Богдан", "Василиса", "Григорий", "Диана",
                                                 "Евгений", "Зоя",    "Илья",     "Ксения",   "Леонид"};
constexpr std::array<const char *, 4> kDirLast{"Орлова", "Волков", "Белова", "Зайцев"};
constexpr std::array<const char *, 10> kDirHandle{"alice",  "bogdan", "vasilisa", "grisha", "diana",
                                                  "zhenya", "zoya",   "ilya",     "ksenia", "leonid"};

// The one who keeps others from adding her: adding her fails with her reason.
constexpr char kRefusingId[] = "u_dir_refuses";

const std::vector<Person> &directory() {
    static const std::vector<Person> people = [] {
        std::vector<Person> list;
        for (std::size_t n = 0; n < kDirFirst.size() * kDirLast.size(); ++n) {
            const std::size_t first = n % kDirFirst.size();
            const std::size_t last = n / kDirFirst.size();
            Person p;
            p.id = "u_dir_" + std::to_string(n + 1);
            p.name = std::string(kDirFirst[first]) + " " + kDirLast[last];
            // A feminine first name takes the feminine surname.
            const bool feminine = first == 0 || first == 2 || first == 4 || first == 6 || first == 8;
            if (!feminine && (last == 0 || last == 2)) p.name.resize(p.name.size() - 2);  // "а" is two bytes
            p.handle = std::string(kDirHandle[first]) + "_" + std::to_string(last + 1);
            p.avatar = kGradients[n % kGradients.size()];
            p.initials = std::string(kDirFirst[first], 2);
            list.push_back(std::move(p));
        }
        list.push_back({kRefusingId, "Вероника Громова", "veronika", "linear-gradient(135deg,#F06292,#C2185B)", "В"});
        return list;
    }();
    return people;
}

// Whether search finds the person: the name contains the text, or the handle begins with it
// (one leading "@" dropped); case folded.
bool finds(const Person &p, const std::string &query) {
    QString text = QString::fromStdString(query).trimmed().toCaseFolded();
    if (text.isEmpty()) return false;
    if (QString::fromStdString(p.name).toCaseFolded().contains(text)) return true;
    if (text.startsWith(QLatin1Char('@'))) text.remove(0, 1);
    return !text.isEmpty() && QString::fromStdString(p.handle).startsWith(text);
}

constexpr std::int64_t kForever = 4'102'444'800'000;  // 2100-01-01: a restriction without an end

// Roles, rights, restrictions, default permissions, ownership and new members of the book's chats.
void scriptMemberAdministration(fakes::FakeBackend &backend,
                                std::function<std::string(const fakes::FakeCall &)> accountOf,
                                std::shared_ptr<MemberBook> book);

}  // namespace

void DemoBackend::_scriptChatMembers(fakes::FakeBackend &backend,
                                     std::function<std::string(const fakes::FakeCall &)> accountOf) {
    const auto path = [](const char *method) { return std::string("/tolvar.ChatService/") + method; };
    auto book = std::make_shared<MemberBook>();
    book->byChat[kGroup] = groupMembers();
    book->byChat[kChannel] = channelSubscribers();
    book->owner[kGroup] = kDemoUserId;
    book->owner[kChannel] = kDemoUserId;

    const fakes::FakeBackend::Handler members = backend.handlerOf(path("GetChatMembers"));
    backend.on(path("GetChatMembers"), [accountOf, members, book](const FakeCall &call) {
        if (accountOf(call).empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::GetChatMembersRequest>();
        std::lock_guard lock(book->mutex);
        const auto found = book->byChat.find(request.chat_id());
        if (found == book->byChat.end()) return members(call);
        const std::string filter = request.filter().empty() ? "all" : request.filter();
        tolvar::ChatMembersResponse reply;
        for (const Member &m : found->second) {
            if (!kept(m, filter)) continue;
            if (!request.query().empty() && m.name.find(request.query()) == std::string::npos) continue;
            tolvar::ChatMember *wire = reply.add_members();
            wire->set_id(m.id);
            wire->set_name(m.name);
            wire->set_avatar(m.avatar);
            wire->set_initials(m.initials);
            if (m.hasPhoto) wire->set_avatar_url(demoAvatarPath(m.id));
            wire->set_role(m.role);
            wire->mutable_admin()->set_title(m.title);
            wire->mutable_admin()->set_rights(m.rights);
            wire->mutable_admin()->set_anon(m.anon);
            wire->set_restricted_until(m.restrictedUntil);
            wire->set_perms(m.perms);
            if (hasTag(m)) {
                wire->mutable_tag()->set_label(m.tagLabel);
                wire->mutable_tag()->set_rgb(m.tagRgb);
                wire->mutable_tag()->set_role(m.role);
            }
        }
        return FakeReply::of(reply);
    });

    // Only the group's owner (the demo account) sets tags; an empty label and no colour remove one.
    backend.on(path("SetMemberTag"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SetMemberTagRequest>();
        if (request.chat_id() != kGroup || account != kDemoUserId)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "only the owner tags members");
        if (request.label().size() > 24 * 4 || request.rgb() > 0xFFFFFF)
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "bad tag");
        std::lock_guard lock(book->mutex);
        for (Member &m : book->byChat[kGroup]) {
            if (m.id != request.user_id()) continue;
            m.tagLabel = request.label();
            m.tagRgb = request.rgb();
            return FakeReply::of(tolvar::Empty());
        }
        return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "not a member");
    });
    // The group's history carries each tagged sender's tag.
    const fakes::FakeBackend::Handler history = backend.handlerOf(path("GetHistory"));
    backend.on(path("GetHistory"), [history, book](const FakeCall &call) {
        FakeReply reply = history(call);
        if (!reply.status.ok() || call.requestAs<tolvar::HistoryRequest>().chat_id() != kGroup) return reply;
        tolvar::MessageList list;
        if (!list.ParseFromString(reply.body)) return reply;
        std::lock_guard lock(book->mutex);
        for (tolvar::Message &message : *list.mutable_messages()) {
            for (const Member &m : book->byChat[kGroup]) {
                if (m.id != message.sender_id() || !hasTag(m)) continue;
                message.mutable_sender_tag()->set_label(m.tagLabel);
                message.mutable_sender_tag()->set_rgb(m.tagRgb);
                message.mutable_sender_tag()->set_role(m.role);
            }
        }
        reply.body = list.SerializeAsString();
        return reply;
    });

    // Changes one member's role in a chat of the book; only its owner (the account) may.
    const auto changeRole = [accountOf, book](const FakeCall &call, const std::string &chatId,
                                              const std::string &userId, const char *from, const char *to) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        std::lock_guard lock(book->mutex);
        const auto found = book->byChat.find(chatId);
        if (found == book->byChat.end()) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such chat");
        if (!manages(*book, chatId, account) || userId == account)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        for (Member &m : found->second) {
            if (m.id != userId) continue;
            if (m.role == "owner") return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "the owner");
            if (from && m.role != from) return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "not banned");
            m.role = to;
            m.title.clear();
            return FakeReply::of(tolvar::Empty());
        }
        return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "not a member");
    };
    backend.on(path("BanMember"), [changeRole](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::BanMemberRequest>();
        return changeRole(call, request.chat_id(), request.user_id(), nullptr, "banned");
    });
    backend.on(path("UnbanMember"), [changeRole](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::UnbanMemberRequest>();
        return changeRole(call, request.chat_id(), request.user_id(), "banned", "member");
    });

    // Removing someone else takes them off the list; the account leaving goes to the chat actions.
    const fakes::FakeBackend::Handler remove = backend.handlerOf(path("RemoveMember"));
    backend.on(path("RemoveMember"), [accountOf, remove, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        const auto request = call.requestAs<tolvar::RemoveMemberRequest>();
        FakeReply reply = remove(call);
        if (!reply.status.ok() || request.user_id() == account) return reply;
        std::lock_guard lock(book->mutex);
        if (const auto found = book->byChat.find(request.chat_id()); found != book->byChat.end())
            std::erase_if(found->second, [&](const Member &m) { return m.id == request.user_id(); });
        return reply;
    });
    scriptMemberAdministration(backend, accountOf, book);
}

namespace {

void scriptMemberAdministration(fakes::FakeBackend &backend,
                                std::function<std::string(const fakes::FakeCall &)> accountOf,
                                std::shared_ptr<MemberBook> book) {
    const auto path = [](const char *method) { return std::string("/tolvar.ChatService/") + method; };

    // The account's role, rights and the chat's defaults as the book has them now.
    const fakes::FakeBackend::Handler adminState = backend.handlerOf(path("GetChatAdminState"));
    backend.on(path("GetChatAdminState"), [accountOf, adminState, book](const FakeCall &call) {
        FakeReply reply = adminState(call);
        const std::string account = accountOf(call);
        const std::string chatId = call.requestAs<tolvar::ChatIdRequest>().chat_id();
        std::lock_guard lock(book->mutex);
        if (!reply.status.ok() || account.empty() || !book->byChat.contains(chatId)) return reply;
        tolvar::ChatAdminState state;
        if (!state.ParseFromString(reply.body)) return reply;
        const std::string role = roleOf(*book, chatId, account);
        state.set_owner_id(book->owner[chatId]);
        state.set_my_role(role);
        const Member *me = memberOf(*book, chatId, account);
        state.set_my_rights(role == "owner" ? 0x3f : (me ? me->rights : 0));
        if (const auto perms = book->defaultPerms.find(chatId); perms != book->defaultPerms.end())
            state.set_default_perms(perms->second);
        reply.body = state.SerializeAsString();
        return reply;
    });

    backend.on(path("SetMemberRole"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SetMemberRoleRequest>();
        std::lock_guard lock(book->mutex);
        if (!manages(*book, request.chat_id(), account))
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        Member *m = memberOf(*book, request.chat_id(), request.user_id());
        if (!m) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "not a member");
        if (m->role == "owner" || m->role == "banned")
            return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "not a plain member");
        m->role = request.admin() ? "admin" : "member";
        m->rights = request.admin() ? request.rights().rights() : 0;
        m->title = request.admin() ? request.rights().title() : std::string();
        m->anon = request.admin() && request.rights().anon();
        return FakeReply::of(tolvar::Empty());
    });

    backend.on(path("TransferOwnership"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::TransferOwnershipRequest>();
        std::lock_guard lock(book->mutex);
        if (roleOf(*book, request.chat_id(), account) != "owner")
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "only the owner");
        Member *next = memberOf(*book, request.chat_id(), request.user_id());
        if (!next || next->role == "banned" || next->id == account)
            return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "not a member");
        Member *me = memberOf(*book, request.chat_id(), account);
        me->role = "admin";
        me->rights = 0x3f;
        next->role = "owner";
        next->title.clear();
        next->restrictedUntil = 0;
        book->owner[request.chat_id()] = next->id;
        return FakeReply::of(tolvar::Empty());
    });

    backend.on(path("RestrictMember"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::RestrictMemberRequest>();
        std::lock_guard lock(book->mutex);
        if (!manages(*book, request.chat_id(), account))
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        Member *m = memberOf(*book, request.chat_id(), request.user_id());
        if (!m) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "not a member");
        if (m->role == "owner") return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "the owner");
        if (request.lift()) {
            m->restrictedUntil = 0;
            m->perms = 0;
        } else {
            m->restrictedUntil = request.until() == 0 ? kForever : request.until();
            m->perms = request.perms();
        }
        return FakeReply::of(tolvar::Empty());
    });

    backend.on(path("SetDefaultPermissions"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SetDefaultPermissionsRequest>();
        std::lock_guard lock(book->mutex);
        if (!manages(*book, request.chat_id(), account))
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        if (request.perms() < 0 || request.perms() > 255)
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "bad permissions");
        book->defaultPerms[request.chat_id()] = request.perms();
        return FakeReply::of(tolvar::Empty());
    });

    // Adds people of the directory; nobody is added when one of them refuses.
    backend.on(path("AddMembers"), [accountOf, book](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::AddMembersRequest>();
        std::lock_guard lock(book->mutex);
        const auto chat = book->byChat.find(request.chat_id());
        if (chat == book->byChat.end()) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such chat");
        if (!manages(*book, request.chat_id(), account))
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        std::vector<const Person *> adding;
        for (const std::string &id : request.user_ids()) {
            if (id == kRefusingId)
                return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION,
                                          "Вероника Громова не разрешает добавлять себя в группы");
            const auto person =
                std::find_if(directory().begin(), directory().end(), [&](const Person &p) { return p.id == id; });
            if (person == directory().end()) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such user");
            if (!memberOf(*book, request.chat_id(), id)) adding.push_back(&*person);
        }
        // New members come right after the owner and the administrators, so they show at once.
        auto at = std::find_if(chat->second.begin(), chat->second.end(),
                               [](const Member &m) { return m.role != "owner" && m.role != "admin"; });
        for (const Person *p : adding) {
            Member m;
            m.id = p->id;
            m.name = p->name;
            m.avatar = p->avatar;
            m.initials = p->initials;
            m.role = "member";
            at = std::next(chat->second.insert(at, std::move(m)));
        }
        return FakeReply::of(tolvar::Empty());
    });

    // The directory's people join the demo's own in the results.
    const fakes::FakeBackend::Handler search = backend.handlerOf(path("SearchUsers"));
    backend.on(path("SearchUsers"), [search](const FakeCall &call) {
        FakeReply reply = search(call);
        if (!reply.status.ok()) return reply;
        tolvar::SearchUsersResponse found;
        if (!found.ParseFromString(reply.body)) return reply;
        const std::string query = call.requestAs<tolvar::SearchUsersRequest>().query();
        for (const Person &p : directory()) {
            if (!finds(p, query)) continue;
            tolvar::UserResult *user = found.add_users();
            user->set_id(p.id);
            user->set_name(p.name);
            user->set_avatar(p.avatar);
            user->set_initials(p.initials);
            user->set_username(p.handle);
            user->add_usernames(p.handle);
        }
        reply.body = found.SerializeAsString();
        return reply;
    });
}

}  // namespace

}  // namespace local_backend
