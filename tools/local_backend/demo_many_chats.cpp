#include "demo_many_chats.h"

#include "demo_backend.h"

#include "chat.pb.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace local_backend {

// Within a namespace of their own: the local backend's sources share unity batches in the ci
// build, and their neighbours have helpers of the same names.
namespace {
namespace made_up {

constexpr auto kGetChats = "/tolvar.ChatService/GetChats";
constexpr auto kGetHistory = "/tolvar.ChatService/GetHistory";
constexpr auto kIdPrefix = "many_";
constexpr int kMegabyte = 1'000'000;
constexpr int kLineBreaks = 5'000;

const char *const kColours[] = {"#7C5CFF", "#F4511E", "#00897B", "#1E88E5", "#8E24AA", "#FBC02D"};

// The title of seeded chat `i`: the first three try the client with what a peer may send.
std::string titleOf(int i) {
    if (i == 0) {
        std::string title;
        while (title.size() < kMegabyte) title += "A very long title of a chat. ";
        return title;
    }
    if (i == 1) return "Lines" + std::string(kLineBreaks, '\n') + "end";
    if (i == 2) return "\u202Eevil\u202C and the rest";
    return "Chat " + std::to_string(i + 1);
}

tolvar::ChatList manyChats(int count) {
    tolvar::ChatList list;
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < count; ++i) {
        tolvar::Chat *chat = list.add_chats();
        chat->set_id(kIdPrefix + std::to_string(i + 1));
        chat->set_name(titleOf(i));
        chat->set_av(kColours[i % 6]);
        chat->set_txt(i < 3 ? "!" : "C");
        const bool group = i % 5 == 0;
        chat->set_group(group);
        chat->set_kind(group ? "group" : "dm");
        chat->set_prev("Message " + std::to_string(i + 1));
        // Older the further down, a minute apart, so the list has an order to keep.
        const std::time_t at = now - 3600 - static_cast<std::time_t>(i) * 60;
        std::tm local{};
        localtime_r(&at, &local);
        char clock[6] = {};
        std::strftime(clock, sizeof clock, "%H:%M", &local);
        chat->set_time(clock);
        chat->set_time_unix(static_cast<std::int64_t>(at));
        if (i % 7 == 0) chat->set_unread(1 + i % 4);
    }
    return list;
}

// The place of made-up chat `id` among `count` ("many_12" is 11), or -1 for another chat.
int madeUpIndex(const std::string &id, int count) {
    const std::string prefix = kIdPrefix;
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return -1;
    int number = 0;
    for (std::size_t i = prefix.size(); i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9' || number > count) return -1;
        number = number * 10 + (id[i] - '0');
    }
    return number >= 1 && number <= count ? number - 1 : -1;
}

// The newest message of `chatId` as the history serves it to the caller of `call`, if any.
std::optional<tolvar::Message> newestOf(const fakes::FakeBackend &backend, const fakes::FakeCall &call,
                                        const std::string &chatId) {
    const fakes::FakeBackend::Handler history = backend.handlerOf(kGetHistory);
    if (!history) return std::nullopt;
    tolvar::HistoryRequest request;
    request.set_chat_id(chatId);
    request.set_limit(1);
    const fakes::FakeReply reply = history(fakes::FakeCall{kGetHistory, call.metadata, request.SerializeAsString()});
    tolvar::MessageList messages;
    if (!reply.status.ok() || !messages.ParseFromString(reply.body) || messages.messages_size() == 0)
        return std::nullopt;
    return messages.messages(messages.messages_size() - 1);
}

}  // namespace made_up
}  // namespace

void seedManyChats(fakes::FakeBackend &backend, int count, ChatsReadOrWritten touched) {
    if (count <= 0) return;
    const fakes::FakeBackend::Handler inner = backend.handlerOf(made_up::kGetChats);
    const auto extra = std::make_shared<const tolvar::ChatList>(made_up::manyChats(count));
    backend.on(made_up::kGetChats, [&backend, inner, extra, count, touched](const fakes::FakeCall &call) {
        fakes::FakeReply reply = inner ? inner(call) : fakes::FakeReply::of(tolvar::ChatList());
        if (!reply.status.ok()) return reply;
        tolvar::ChatList list;
        list.ParseFromString(reply.body);
        const int first = list.chats_size();
        list.MergeFrom(*extra);
        // The few made-up chats the account wrote to or read: their rows follow what happened
        // there, so that a message sent into one stays its line after the next sync.
        for (const std::string &id : touched ? touched() : std::set<std::string>()) {
            const int index = made_up::madeUpIndex(id, count);
            if (index < 0) continue;
            tolvar::Chat *row = list.mutable_chats(first + index);
            row->clear_unread();  // a made-up history holds only what the account wrote
            const std::optional<tolvar::Message> newest = made_up::newestOf(backend, call, id);
            if (!newest) continue;
            row->set_prev(chatRowLine(*newest, row->group(), false));
            row->set_time(chatRowTime(*newest));
            row->set_time_unix(newest->time_unix());
            row->set_last_seq(newest->seq());
            row->set_last_out(newest->out());
        }
        return fakes::FakeReply::of(list);
    });
}

}  // namespace local_backend
