// Timed messages of the demo: ScheduleText keeps a text per account until its time, then sends
// it as SendMessage would (so it reaches the streams live); a delete timer, of a scheduled or of a
// self-destructing text (SendExpiring), deletes it later as DeleteMessage would. ListScheduled
// lists the pending ones of a chat and CancelScheduled drops one. One worker thread waits for
// the next due item while there is one.

#include "demo_backend.h"

#include "chat.pb.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

namespace {

struct Pending {
    std::string id;
    std::string account;
    std::string chatId;
    std::int64_t publishUnix = 0;
    std::string text;
    FakeCall send;  // the SendMessage call it becomes
    int ttlSeconds = 0;
};

struct Expiry {
    std::int64_t atUnix = 0;
    FakeCall remove;  // the DeleteMessage call it becomes
};

struct Book {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Pending> pending;
    std::vector<Expiry> expiries;
    int next = 1;
    bool running = false;
    fakes::FakeBackend::Handler send;
    fakes::FakeBackend::Handler remove;
};

std::int64_t nowUnix() { return std::int64_t(std::time(nullptr)); }

FakeCall deleteCallFor(const FakeCall &origin, const std::string &chatId, const std::string &messageId) {
    tolvar::DeleteMessageRequest request;
    request.set_chat_id(chatId);
    request.set_message_id(messageId);
    FakeCall call{.path = "/tolvar.ChatService/DeleteMessage", .metadata = origin.metadata, .request = {}};
    call.request = request.SerializeAsString();
    return call;
}

// Sends through the stored SendMessage handler and, with a timer, arms the deletion.
void publish(Book &book, const FakeCall &send, const std::string &chatId, int ttlSeconds, std::int64_t sentAt) {
    const FakeReply reply = book.send(send);
    if (!reply.status.ok() || ttlSeconds <= 0) return;
    tolvar::Message message;
    message.ParseFromString(reply.body);
    std::lock_guard lock(book.mutex);
    book.expiries.push_back({sentAt + ttlSeconds, deleteCallFor(send, chatId, message.id())});
    book.wake.notify_all();
}

void run(std::shared_ptr<Book> book) {
    std::unique_lock lock(book->mutex);
    for (;;) {
        const std::int64_t now = nowUnix();
        std::vector<Pending> due;
        std::vector<Expiry> gone;
        std::erase_if(book->pending, [&](const Pending &p) {
            if (p.publishUnix > now) return false;
            due.push_back(p);
            return true;
        });
        std::erase_if(book->expiries, [&](const Expiry &e) {
            if (e.atUnix > now) return false;
            gone.push_back(e);
            return true;
        });
        if (!due.empty() || !gone.empty()) {
            lock.unlock();
            for (const Pending &p : due) publish(*book, p.send, p.chatId, p.ttlSeconds, now);
            for (const Expiry &e : gone) book->remove(e.remove);
            lock.lock();
            continue;
        }
        std::int64_t next = 0;
        for (const Pending &p : book->pending) next = next ? std::min(next, p.publishUnix) : p.publishUnix;
        for (const Expiry &e : book->expiries) next = next ? std::min(next, e.atUnix) : e.atUnix;
        // Nothing left to wait for: the thread ends, and the next item starts another.
        if (next == 0) {
            book->running = false;
            return;
        }
        book->wake.wait_for(lock, std::chrono::seconds(std::max<std::int64_t>(1, next - now)));
    }
}

}  // namespace

void DemoBackend::_scriptScheduled(fakes::FakeBackend &backend,
                                   std::function<std::string(const FakeCall &)> accountOf) {
    const auto book = std::make_shared<Book>();
    const std::string chat = "/tolvar.ChatService/";
    book->send = backend.handlerOf(chat + "SendMessage");
    book->remove = backend.handlerOf(chat + "DeleteMessage");
    // Called with the mutex held. The thread ends once nothing is left to wait for; what it
    // holds (the book and the handlers' shared state) it owns, so it never outlives its data.
    const auto start = [book] {
        if (std::exchange(book->running, true)) return;
        std::thread(run, book).detach();
    };
    const auto unauthenticated = [] { return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); };
    backend.on(chat + "ScheduleText", [accountOf, book, start, unauthenticated](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::ScheduleTextRequest>();
        FakeCall send{.path = "/tolvar.ChatService/SendMessage", .metadata = call.metadata, .request = {}};
        send.request = request.message().SerializeAsString();
        std::lock_guard lock(book->mutex);
        Pending item{.id = "sch_" + std::to_string(book->next++),
                     .account = account,
                     .chatId = request.message().chat_id(),
                     .publishUnix = request.publish_unix(),
                     .text = request.message().text(),
                     .send = send,
                     .ttlSeconds = request.message().ttl_seconds()};
        tolvar::ScheduledItem reply;
        reply.set_id(item.id);
        reply.set_publish_unix(item.publishUnix);
        reply.set_state("pending");
        reply.set_text(item.text);
        book->pending.push_back(std::move(item));
        start();
        book->wake.notify_all();
        return FakeReply::of(reply);
    });
    backend.on(chat + "SendExpiring", [accountOf, book, start, unauthenticated](const FakeCall &call) {
        if (accountOf(call).empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SendRequest>();
        FakeCall send{.path = "/tolvar.ChatService/SendMessage", .metadata = call.metadata, .request = call.request};
        const FakeReply reply = book->send(send);
        if (!reply.status.ok() || request.ttl_seconds() <= 0) return reply;
        tolvar::Message message;
        message.ParseFromString(reply.body);
        std::lock_guard lock(book->mutex);
        book->expiries.push_back(
            {nowUnix() + request.ttl_seconds(), deleteCallFor(send, request.chat_id(), message.id())});
        start();
        book->wake.notify_all();
        return reply;
    });
    backend.on(chat + "ListScheduled", [accountOf, book, unauthenticated](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::ScheduledListRequest>();
        tolvar::ScheduledList list;
        std::lock_guard lock(book->mutex);
        for (const Pending &p : book->pending) {
            if (p.account != account || p.chatId != request.chat_id()) continue;
            tolvar::ScheduledItem *item = list.add_items();
            item->set_id(p.id);
            item->set_publish_unix(p.publishUnix);
            item->set_state("pending");
            item->set_text(p.text);
        }
        return FakeReply::of(list);
    });
    backend.on(chat + "CancelScheduled", [accountOf, book, unauthenticated](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::CancelScheduledRequest>();
        std::lock_guard lock(book->mutex);
        const auto removed = std::erase_if(
            book->pending, [&](const Pending &p) { return p.id == request.id() && p.account == account; });
        if (removed == 0) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such scheduled message");
        return FakeReply::of(tolvar::Empty());
    });
}

}  // namespace local_backend
