// The member lists of the account's demo group and channel, large enough to scroll: the group
// has about 300 members (two administrators with titles, one restricted member, two banned
// users), the channel about 1,000 subscribers. GetChatMembers answers them with its filters, and
// BanMember, UnbanMember and RemoveMember change them in memory, so a reload shows the change
// until the backend restarts. The group's owner gives members tags with SetMemberTag (two demo
// members have one); the tags show in the list and on the members' messages of its history.
// Other chats go to the handlers scripted before.

#include "demo_backend.h"
#include "chat.pb.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>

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
};

bool hasTag(const Member &m) { return !m.tagLabel.empty() || m.tagRgb != 0; }

struct MemberBook {
    std::mutex mutex;
    std::map<std::string, std::vector<Member>> byChat;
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

FakeReply unauthenticated() { return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); }

}  // namespace

void DemoBackend::_scriptChatMembers(fakes::FakeBackend &backend,
                                     std::function<std::string(const fakes::FakeCall &)> accountOf) {
    const auto path = [](const char *method) { return std::string("/tolvar.ChatService/") + method; };
    auto book = std::make_shared<MemberBook>();
    book->byChat[kGroup] = groupMembers();
    book->byChat[kChannel] = channelSubscribers();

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
            wire->set_restricted_until(m.restrictedUntil);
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
        if (account != kDemoUserId || userId == account)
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
}

}  // namespace local_backend
