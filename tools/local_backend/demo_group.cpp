/*
 * Puts a ready-made group chat on top of whatever a fake backend already answers. A history is
 * built message by message with History, moved out through take() and passed to `seed`, which
 * wraps three chat methods. Each wrapper keeps the handler it found, deals with its own group and
 * leaves the rest to the old one, so `seed` can be called once per group and the later call wraps
 * the earlier. One flag shared by the wrappers carries a read from MarkRead to the next chat list.
 */
#include "demo_group.h"

#include <atomic>

namespace local_backend::demo_group {

namespace {

constexpr auto kGetChats = "/tolvar.ChatService/GetChats";
constexpr auto kGetHistory = "/tolvar.ChatService/GetHistory";
constexpr auto kMarkRead = "/tolvar.ChatService/MarkRead";

}  // namespace

History::History(std::string chatId, std::time_t start)
    : _chatId(std::move(chatId)),
      _start(start) {}

tolvar::Message &History::add(bool out, const std::string &text) {
    tolvar::Message m;
    // The number comes from the count of messages so far, so ids and seqs run 1, 2, 3 without gaps
    // until take() moves the vector out.
    const auto seq = static_cast<int64_t>(_all.size()) + 1;
    m.set_id(_chatId + "_m" + std::to_string(seq));
    m.set_seq(seq);
    m.set_out(out);
    if (!text.empty()) m.set_text(text);
    const std::time_t at = _start + seq * 60;
    std::tm local{};
    localtime_r(&at, &local);
    // Room for the five characters of "HH:MM" and the ten of the date, each with its closing zero;
    // strftime leaves a buffer that is too small undefined.
    char clock[6] = {}, day[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    m.set_time(clock);
    m.set_date(day);
    m.set_time_unix(static_cast<int64_t>(at));
    if (!out) {
        m.set_sender("Ника");
        m.set_sender_id("u_nika");
    }
    _all.push_back(std::move(m));
    return _all.back();
}

tolvar::MediaItem *addFile(tolvar::Message &m, const char *path, const char *name, const char *mime, const char *kind,
                           int64_t size) {
    tolvar::MediaItem *item = m.add_media();
    item->set_url(path);
    item->set_name(name);
    if (mime[0] != '\0') item->set_mime(mime);
    item->set_kind(kind);
    item->set_size(size);
    return item;
}

void seed(fakes::FakeBackend &backend, std::string chatId, std::shared_ptr<const std::vector<tolvar::Message>> messages,
          std::function<void(tolvar::Chat &)> describe, size_t pageLimit) {
    // A read of the group clears its unread count for the rest of the backend's run, as a read of
    // a demo chat does.
    auto read = std::make_shared<std::atomic<bool>>(false);
    const fakes::FakeBackend::Handler marks = backend.handlerOf(kMarkRead);
    backend.on(kMarkRead, [marks, chatId, read](const fakes::FakeCall &call) {
        fakes::FakeReply reply = marks ? marks(call) : fakes::FakeReply::of(tolvar::Empty());
        if (reply.status.ok() && call.requestAs<tolvar::MarkReadRequest>().chat_id() == chatId) *read = true;
        return reply;
    });
    const fakes::FakeBackend::Handler chats = backend.handlerOf(kGetChats);
    backend.on(kGetChats, [chats, chatId, messages, describe, read](const fakes::FakeCall &call) {
        fakes::FakeReply reply = chats ? chats(call) : fakes::FakeReply::of(tolvar::ChatList());
        if (!reply.status.ok()) return reply;
        tolvar::ChatList list;
        list.ParseFromString(reply.body);
        tolvar::Chat *chat = list.add_chats();
        chat->set_id(chatId);
        chat->set_group(true);
        chat->set_kind("group");
        describe(*chat);
        // This comes after `describe`, which may set an unread count of its own that a read has to
        // override.
        if (*read) chat->set_unread(0);
        // `messages` must hold at least one message, since back() of an empty vector is undefined.
        const tolvar::Message &newest = messages->back();
        chat->set_time(newest.time());
        chat->set_time_unix(newest.time_unix());
        return fakes::FakeReply::of(list);
    });
    const fakes::FakeBackend::Handler pages = backend.handlerOf(kGetHistory);
    backend.on(kGetHistory, [pages, chatId, messages, pageLimit](const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::HistoryRequest>();
        if (request.chat_id() != chatId) return pages ? pages(call) : fakes::FakeReply::of(tolvar::MessageList());
        std::vector<const tolvar::Message *> before;
        for (const tolvar::Message &m : *messages)
            if (request.before_seq() <= 0 || m.seq() < request.before_seq()) before.push_back(&m);
        size_t from = 0;
        if (pageLimit > 0) {
            const size_t limit = request.limit() > 0 ? size_t(request.limit()) : pageLimit;
            // With 50 messages before the cursor and a limit of 20, `from` is 30: the last 20 go
            // out, oldest first, and has_more is true.
            from = before.size() > limit ? before.size() - limit : 0;
        }
        tolvar::MessageList list;
        for (size_t i = from; i < before.size(); ++i) *list.add_messages() = *before[i];
        list.set_has_more(from > 0);
        return fakes::FakeReply::of(list);
    });
}

}  // namespace local_backend::demo_group
