// The demo service's forwards: the named messages of one of the account's chats are copied, in
// the order asked, after the history of each target chat, as the account's own messages naming
// their first author (nobody with the sender hidden; without their captions when those are
// hidden), and echoed on the account's streams. The unsigned channel-post variant is the same
// call for a channel that posts without signatures.

#include "demo_backend.h"

#include "chat.pb.h"

#include <algorithm>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;

// The copy of `m` that a forward stores.
tolvar::Message forwardedCopy(const tolvar::Message &m, const std::pair<std::string, std::string> &origin,
                              const tolvar::ForwardRequest &request) {
    tolvar::Message copy;
    const bool media = m.photo() || m.media_size() > 0;
    if (!(request.hide_captions() && media)) copy.set_text(m.text());
    copy.set_photo(m.photo());
    *copy.mutable_media() = m.media();
    if (!m.sticker().empty()) copy.set_sticker(m.sticker());
    if (m.has_gif()) *copy.mutable_gif() = m.gif();
    if (m.has_attach()) *copy.mutable_attach() = m.attach();
    if (m.has_voice()) *copy.mutable_voice() = m.voice();
    if (m.has_circle()) *copy.mutable_circle() = m.circle();
    if (m.has_poll()) {
        // A fresh poll: the same question and options, no votes.
        tolvar::PollData *poll = copy.mutable_poll();
        *poll = m.poll();
        for (tolvar::PollOption &option : *poll->mutable_options()) {
            option.clear_votes();
            option.clear_me();
            option.clear_voter_names();
        }
        poll->clear_total_voters();
        poll->clear_i_voted();
        poll->set_closed(false);
    }
    if (!request.hide_sender()) {
        // A forwarded message keeps its first author.
        tolvar::ForwardInfo *info = copy.mutable_forwarded();
        if (m.has_forwarded() && !m.forwarded().from_name().empty()) {
            *info = m.forwarded();
        } else {
            info->set_from_name(origin.first);
            info->set_from_id(origin.second);
        }
    }
    return copy;
}

}  // namespace

void DemoBackend::_scriptForward(
    fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf,
    std::function<std::vector<tolvar::Message>(const std::string &)> historyOf,
    std::function<void(const std::string &, const std::string &, tolvar::Message)> storeOwn,
    std::function<std::pair<std::string, std::string>(const std::string &, const tolvar::Message &)> originOf) {
    const auto sessions = _sessions;
    const auto forward = [sessions, accountOf, historyOf, storeOwn, originOf](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::ForwardRequest>();
        if (request.message_ids_size() == 0 || request.to_chat_ids_size() == 0)
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "nothing to forward");
        std::lock_guard lock(sessions->mutex);
        const std::vector<tolvar::Message> source = historyOf(request.from_chat_id());
        std::vector<tolvar::Message> picked;
        for (const std::string &id : request.message_ids()) {
            const auto found =
                std::find_if(source.begin(), source.end(), [&id](const tolvar::Message &m) { return m.id() == id; });
            if (found == source.end()) return FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such message");
            picked.push_back(*found);
        }
        for (const std::string &target : request.to_chat_ids())
            for (const tolvar::Message &m : picked)
                storeOwn(account, target, forwardedCopy(m, originOf(request.from_chat_id(), m), request));
        return FakeReply::of(tolvar::Empty());
    };
    const std::string service = "/tolvar.ChatService/";
    backend.on(service + "ForwardMessages", forward);
    backend.on(service + "ForwardUnsignedChannelPost", forward);
}

}  // namespace local_backend
