// Activities of the demo: what each account publishes with SetActivity is kept, and every new
// session gets Олег's current activity as a live event a moment after it has loaded its chats,
// so that his profile shows what he listens to.

#include "demo_backend.h"

#include "chat.pb.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

namespace {

// The peer's activity reaches the session this long after its chat list.
constexpr auto kPeerActivityDelay = std::chrono::seconds(2);

tolvar::Envelope olegListening() {
    tolvar::Envelope envelope;
    envelope.set_type("activity");
    envelope.set_activity_user_id("u_oleg");
    tolvar::Activity *activity = envelope.mutable_activity();
    activity->set_kind("listening");
    activity->set_app("Spotify");
    activity->set_title("Северное сияние");
    activity->set_artist("Полярный экспресс");
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    activity->set_started_at(now - 65'000);
    activity->set_ends_at(now - 65'000 + 214'000);
    return envelope;
}

}  // namespace

void DemoBackend::_scriptActivity(fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf) {
    struct Book {
        std::mutex mutex;
        std::map<std::string, std::string> own;  // user id -> wire bytes of the last Activity
    };
    const auto book = std::make_shared<Book>();
    backend.on(std::string("/tolvar.ChatService/SetActivity"), [accountOf, book](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::SetActivityRequest>();
        std::lock_guard lock(book->mutex);
        book->own[owner] = request.activity().SerializeAsString();
        // Printed so that a by-hand run shows what the client published, e.g. the music it heard.
        std::printf("activity set: %s %s\n", request.activity().kind().c_str(), request.activity().title().c_str());
        std::fflush(stdout);
        return FakeReply::of(tolvar::Empty());
    });
}

void DemoBackend::_queuePeerActivities(Sessions &sessions, const std::string &account, const std::string &token) {
    if (account != kDemoUserId || !sessions.activitySessions.insert(token).second) return;
    sessions.due.emplace_back(std::chrono::steady_clock::now() + kPeerActivityDelay,
                              Echo{account, {}, olegListening().SerializeAsString()});
}

}  // namespace local_backend
