#include "demo_many_chats.h"

#include "chat.pb.h"

#include <ctime>
#include <memory>
#include <string>

namespace local_backend {

namespace {

constexpr auto kGetChats = "/tolvar.ChatService/GetChats";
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
        chat->set_id("many_" + std::to_string(i + 1));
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

}  // namespace

void seedManyChats(fakes::FakeBackend &backend, int count) {
    if (count <= 0) return;
    const fakes::FakeBackend::Handler inner = backend.handlerOf(kGetChats);
    const auto extra = std::make_shared<const tolvar::ChatList>(manyChats(count));
    backend.on(kGetChats, [inner, extra](const fakes::FakeCall &call) {
        fakes::FakeReply reply = inner ? inner(call) : fakes::FakeReply::of(tolvar::ChatList());
        if (!reply.status.ok()) return reply;
        tolvar::ChatList list;
        list.ParseFromString(reply.body);
        list.MergeFrom(*extra);
        return fakes::FakeReply::of(list);
    });
}

}  // namespace local_backend
