/*
 * Keeps the demo's polls and suggested posts in memory and scripts the chat service calls that
 * work on them. PollStore makes an entry for a poll message on first use, and view lays the
 * entry's votes over a copy of the poll for one viewer. The poll handlers find the account, lock
 * the sessions, change the store and push an echo for that account; a vote can also queue a later
 * one by a demo member, which takeDueVotes casts when due. Suggestions wait in a queue per channel
 * and become channel messages when approved.
 */
#include "demo_polls.h"

#include "demo_backend.h"

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <set>

namespace local_backend {

namespace {

void option(tolvar::PollData &poll, const char *id, const char *text) {
    tolvar::PollOption *o = poll.add_options();
    o->set_id(id);
    o->set_text(text);
}

// closes_at is in milliseconds and `now` in seconds; 0 means no deadline. With closes_at 1600000
// the poll is open at second 1599 and expired from second 1600 on.
bool expired(const tolvar::PollData &poll, std::time_t now) {
    return poll.closed() || (poll.closes_at() > 0 && std::int64_t(now) * 1000 >= poll.closes_at());
}

}  // namespace

// The whole poll travels, including the marks for the viewer's own vote, so the caller must pass a
// poll made by view for the account that will receive the echo.
tolvar::Envelope pollEcho(const std::string &chatId, const std::string &messageId, const tolvar::PollData &poll) {
    tolvar::Envelope echo;
    echo.set_type("poll");
    echo.set_chat_id(chatId);
    echo.set_message_id(messageId);
    *echo.mutable_poll() = poll;
    return echo;
}

// An unknown kind gives a poll without question or options. The question texts and option ids here
// are also what PollStore::_entry goes by when it seeds the first votes: change them in both
// places, or the poll starts empty or with votes under ids it does not have.
tolvar::PollData demoPoll(const std::string &kind, std::time_t start) {
    tolvar::PollData poll;
    if (kind == "single") {
        poll.set_question("Куда идём на обед?");
        option(poll, "o1", "Пицца");
        option(poll, "o2", "Суши");
        option(poll, "o3", "Столовая");
        poll.set_allow_revote(true);
        poll.set_allow_add_options(true);
    } else if (kind == "multi") {
        poll.set_question("Какие дни удобны для встречи?");
        option(poll, "o1", "Понедельник");
        option(poll, "o2", "Вторник");
        option(poll, "o3", "Среда");
        option(poll, "o4", "Четверг");
        option(poll, "o5", "Пятница");
        poll.set_multiple(true);
        poll.set_shuffle(true);
        poll.set_allow_revote(true);
    } else if (kind == "quiz") {
        poll.set_question("Сколько планет в Солнечной системе?");
        option(poll, "o1", "Семь");
        option(poll, "o2", "Восемь");
        option(poll, "o3", "Девять");
        poll.set_quiz(true);
        // Must be the id of one of the options above.
        poll.set_correct_option_id("o2");
    } else if (kind == "public") {
        poll.set_question("Кто берёт торт на пятницу?");
        option(poll, "o1", "Я");
        option(poll, "o2", "Не я");
        poll.set_show_who_voted(true);
        poll.set_allow_revote(true);
    } else if (kind == "timed") {
        poll.set_question("Быстрый опрос: перенести созвон?");
        option(poll, "o1", "Да");
        option(poll, "o2", "Нет");
        poll.set_allow_revote(true);
        // Ten minutes after `start`, in milliseconds: a start at second 1000 gives (1000 + 600) *
        // 1000 = 1600000.
        poll.set_closes_at((std::int64_t(start) + 10 * 60) * 1000);
    }
    return poll;
}

// Finds or makes the entry of a poll. The message's own poll is read only on that first use; from
// then on added options, the closed flag and the votes live in the entry, and the poll inside a
// later copy of the message is ignored. PollStore takes no lock itself, so the handlers below call
// it with the sessions' mutex held.
PollStore::Entry &PollStore::_entry(const tolvar::Message &message) {
    auto found = polls.find(message.id());
    if (found != polls.end()) return found->second;
    Entry entry;
    entry.poll = message.poll();
    entry.authorId = message.sender_id();
    // The demo polls start with their members' votes; a poll the account posted starts empty.
    const std::string question = entry.poll.question();
    const auto seed = [&entry](const char *optionId, std::vector<std::string> users) {
        entry.votes[optionId] = std::move(users);
    };
    if (question == "Куда идём на обед?") {
        seed("o1", {"u_mira", "u_oleg"});
        seed("o3", {"u_lev"});
    } else if (question == "Какие дни удобны для встречи?") {
        seed("o2", {"u_mira", "u_lev"});
        seed("o4", {"u_mira"});
    } else if (question == "Сколько планет в Солнечной системе?") {
        seed("o2", {"u_mira", "u_lev"});
        seed("o3", {"u_oleg"});
    } else if (question == "Кто берёт торт на пятницу?") {
        seed("o2", {"u_mira", "u_oleg", "u_lev", "u_team"});
    }
    // Counts and marks are worked out from `votes` by view, so those that came with the message
    // are dropped. For voter names this is essential: view appends them, and old ones would stay
    // in front of the new.
    entry.poll.clear_total_voters();
    entry.poll.clear_i_voted();
    for (tolvar::PollOption &o : *entry.poll.mutable_options()) {
        o.clear_votes();
        o.clear_me();
        o.clear_voter_names();
    }
    return polls.emplace(message.id(), std::move(entry)).first->second;
}

// Casts the queued votes whose time has come and returns an echo for each one that counted. The
// partition moves due votes to the front in their queued order; the whole front part is erased
// afterwards, so a vote that was skipped is not tried again.
std::vector<PollStore::Echo> PollStore::takeDueVotes(std::chrono::steady_clock::time_point now) {
    std::vector<Echo> out;
    const auto ready =
        std::stable_partition(pending.begin(), pending.end(), [now](const PendingVote &v) { return v.when <= now; });
    for (auto it = pending.begin(); it != ready; ++it) {
        // The member may have voted since this was queued; casting now could replace that choice.
        if (hasVoted(it->message, it->voter)) continue;
        // A refusal is expected here, for instance when the poll was closed during the delay;
        // nothing changed then, so no echo goes out.
        if (!vote(it->message, it->voter, {it->optionId}, std::time(nullptr)).empty()) continue;
        // The echo goes to the account whose own vote set this one off, with the poll as that
        // account sees it.
        out.push_back({it->account, pollEcho(it->chatId, it->message.id(), view(it->message, it->account))});
    }
    pending.erase(pending.begin(), ready);
    return out;
}

// Builds the poll as `viewer` sees it, leaving the stored entry as it is. Voters are gathered in a
// set, so a person who chose several options counts once in the total: the seeded poll about
// meeting days has two votes on o2 and one on o4, but u_mira is in both, so the total is 2 and not
// 3.
tolvar::PollData PollStore::view(const tolvar::Message &message, const std::string &viewer) {
    const Entry &entry = _entry(message);
    tolvar::PollData poll = entry.poll;
    std::set<std::string> voters;
    bool mine = false;
    for (tolvar::PollOption &o : *poll.mutable_options()) {
        const auto votes = entry.votes.find(o.id());
        const std::vector<std::string> users = votes == entry.votes.end() ? std::vector<std::string>() : votes->second;
        o.set_votes(int(users.size()));
        const bool me = std::find(users.begin(), users.end(), viewer) != users.end();
        o.set_me(me);
        mine = mine || me;
        voters.insert(users.begin(), users.end());
        // Names are filled in only for a poll that shows its voters; a user without a registered
        // name appears by id.
        if (poll.show_who_voted())
            for (const std::string &u : users) o.add_voter_names(names.count(u) ? names.at(u) : u);
    }
    poll.set_total_voters(int(voters.size()));
    poll.set_i_voted(mine);
    return poll;
}

// Replaces the polls inside the given messages with the viewer's view of them; messages without a
// poll stay as they are.
void PollStore::apply(std::vector<tolvar::Message> &history, const std::string &viewer) {
    for (tolvar::Message &m : history)
        if (m.has_poll()) *m.mutable_poll() = view(m, viewer);
}

// Looks through the user lists and not just for keys, because an option keeps its list in `votes`
// even after its last voter has left.
bool PollStore::hasVoted(const tolvar::Message &message, const std::string &user) {
    const Entry &entry = _entry(message);
    for (const auto &[id, users] : entry.votes)
        if (std::find(users.begin(), users.end(), user) != users.end()) return true;
    return false;
}

// Returns an empty string on success, else the reason for refusing. All checks come before the
// first change, so a refused vote leaves the earlier choice in place. `ids` is the user's full new
// choice, not an addition to the old one, and an empty list withdraws the vote.
std::string PollStore::vote(const tolvar::Message &message, const std::string &user,
                            const std::vector<std::string> &ids, std::time_t now) {
    Entry &entry = _entry(message);
    const tolvar::PollData &poll = entry.poll;
    if (expired(poll, now)) return "the poll is closed";
    if (!poll.multiple() && ids.size() > 1) return "one option only";
    std::set<std::string> known;
    for (const tolvar::PollOption &o : poll.options()) known.insert(o.id());
    for (const std::string &id : ids)
        if (!known.count(id)) return "no such option";
    const bool voted = hasVoted(message, user);
    if (voted && !ids.empty() && (poll.quiz() || !poll.allow_revote())) return "the vote cannot be changed";
    // Taking the user off every option first makes a new vote a move: someone on o1 who sends o3
    // leaves o1 and joins o3, and the total of voters stays the same.
    for (auto &[id, users] : entry.votes) users.erase(std::remove(users.begin(), users.end(), user), users.end());
    for (const std::string &id : ids) entry.votes[id].push_back(user);
    return {};
}

// Adds an option without votes and returns an empty string, or returns the reason for refusing and
// changes nothing. The length limit applies after trimming and counts UTF-16 units, as QString
// does.
std::string PollStore::addOption(const tolvar::Message &message, const std::string &text, std::time_t now) {
    Entry &entry = _entry(message);
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (!entry.poll.allow_add_options()) return "adding options is off";
    if (expired(entry.poll, now)) return "the poll is closed";
    if (trimmed.isEmpty() || trimmed.size() > 100) return "bad option text";
    // A poll with 11 options can take one more; at 12 it is full.
    if (entry.poll.options_size() >= 12) return "too many options";
    std::set<std::string> known;
    for (const tolvar::PollOption &o : entry.poll.options()) known.insert(o.id());
    // Numbering starts after the present count, so o1 to o3 are followed by o4. The loop steps
    // over ids already taken, since a poll's ids need not follow this pattern; a repeated id would
    // make two options share one list of votes.
    int n = entry.poll.options_size() + 1;
    while (known.count("o" + std::to_string(n))) ++n;
    tolvar::PollOption *o = entry.poll.add_options();
    o->set_id("o" + std::to_string(n));
    o->set_text(trimmed.toStdString());
    return {};
}

// The author is the sender recorded when the entry was made. Closing keeps the votes, and closing
// a closed poll succeeds again without effect.
std::string PollStore::close(const tolvar::Message &message, const std::string &user) {
    Entry &entry = _entry(message);
    if (entry.authorId != user) return "only the author closes a poll";
    entry.poll.set_closed(true);
    return {};
}

// ---- The poll calls -------------------------------------------------------------------------------

namespace {

constexpr auto kChatService = "/tolvar.ChatService/";
// The members who vote after the account, the first who has not voted yet, and how long after:
// the demo polls start with the named people's votes, so a member of the group's list
// (demo_chat_members.cpp names "u_gm_2" so) stands by for the polls they all voted in.
constexpr std::array<const char *, 4> kLiveVoters{"u_oleg", "u_lev", "u_mira", "u_gm_2"};
// Belongs to the last id of kLiveVoters, under which _scriptPolls registers it; change the two
// together.
constexpr auto kStandByVoterName = "Вика Иванова 2";
constexpr std::chrono::milliseconds kLiveVoteDelay{2500};

// For a request that is well formed but that the poll's rules turn down; the store's reason
// becomes the error message.
fakes::FakeReply refused(const std::string &why) {
    return fakes::FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, why);
}

}  // namespace

// Registers the three poll calls. Each handler resolves the account before it locks the sessions
// and calls `find` with the lock held, so that the lookup, the change and the echo form one step
// for other calls.
void DemoBackend::_scriptPolls(
    fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
    std::function<std::optional<tolvar::Message>(const std::string &, const std::string &)> find) {
    const auto sessions = _sessions;
    {
        std::lock_guard lock(sessions->mutex);
        sessions->polls.names.emplace(kLiveVoters.back(), kStandByVoterName);
    }
    const auto path = [](const char *method) { return std::string(kChatService) + method; };
    const auto unauthenticated = [] {
        return fakes::FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
    };
    // Answers the poll as the account now sees it and tells the account's streams.
    const auto answer = [sessions](const std::string &account, const std::string &chatId,
                                   const tolvar::Message &message) {
        // The caller must hold the sessions' mutex, as this reads the store and appends to the
        // echoes. The reply and the echo carry the same view.
        tolvar::PollUpdate update;
        *update.mutable_poll() = sessions->polls.view(message, account);
        sessions->echoes.push_back({account, {}, pollEcho(chatId, message.id(), update.poll()).SerializeAsString()});
        return fakes::FakeReply::of(update);
    };
    backend.on(path("VotePoll"), [accountOf, sessions, find, answer, unauthenticated](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::VotePollRequest>();
        std::lock_guard lock(sessions->mutex);
        const std::optional<tolvar::Message> message = find(request.chat_id(), request.message_id());
        if (!message || !message->has_poll())
            return fakes::FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such poll");
        const std::vector<std::string> ids(request.option_ids().begin(), request.option_ids().end());
        const std::time_t now = std::time(nullptr);
        // The vote is cast before a follow-up is considered, so a refused one draws no other
        // voter.
        if (const std::string why = sessions->polls.vote(*message, account, ids, now); !why.empty())
            return refused(why);
        // Someone else joins in a moment later, so a live vote can be watched arriving.
        const auto voter = std::find_if(kLiveVoters.begin(), kLiveVoters.end(), [&](const char *id) {
            // In the seeded lunch poll u_oleg, u_lev and u_mira have all voted, so u_gm_2 is
            // picked; in the timed poll, which has no seeded votes, u_oleg comes first. Once all
            // of them have voted nobody is found and no vote is queued.
            return id != account && !sessions->polls.hasVoted(*message, id);
        });
        // A queued vote is not yet visible to hasVoted, so without this check a quick second vote
        // would queue the same member again.
        const bool waiting =
            std::any_of(sessions->polls.pending.begin(), sessions->polls.pending.end(),
                        [&](const PollStore::PendingVote &v) { return v.message.id() == message->id(); });
        // Withdrawing a vote, with no ids, brings nobody in.
        if (!ids.empty() && voter != kLiveVoters.end() && !waiting) {
            const tolvar::PollData &poll = message->poll();
            // The member takes the last option of the poll in the found message: with three
            // options that is index 2. The due time is on the steady clock, so a change of the
            // system time does not shift it.
            sessions->polls.pending.push_back({std::chrono::steady_clock::now() + kLiveVoteDelay, account,
                                               request.chat_id(), *voter, poll.options(poll.options_size() - 1).id(),
                                               *message});
        }
        // This answer does not yet count the queued member, whose vote arrives later as an echo of
        // its own.
        return answer(account, request.chat_id(), *message);
    });
    backend.on(path("AddPollOption"),
               [accountOf, sessions, find, answer, unauthenticated](const fakes::FakeCall &call) {
                   // Any signed-in account may add an option, not just the author; whether the
                   // poll allows it is decided by addOption.
                   const std::string account = accountOf(call);
                   if (account.empty()) return unauthenticated();
                   const auto request = call.requestAs<tolvar::AddPollOptionRequest>();
                   std::lock_guard lock(sessions->mutex);
                   const std::optional<tolvar::Message> message = find(request.chat_id(), request.message_id());
                   if (!message || !message->has_poll())
                       return fakes::FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such poll");
                   if (const std::string why = sessions->polls.addOption(*message, request.text(), std::time(nullptr));
                       !why.empty())
                       return refused(why);
                   return answer(account, request.chat_id(), *message);
               });
    backend.on(path("ClosePoll"), [accountOf, sessions, find, answer, unauthenticated](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::ClosePollRequest>();
        std::lock_guard lock(sessions->mutex);
        const std::optional<tolvar::Message> message = find(request.chat_id(), request.message_id());
        if (!message || !message->has_poll())
            return fakes::FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such poll");
        // Being someone other than the author is the only reason close refuses, hence
        // PERMISSION_DENIED and not the FAILED_PRECONDITION of the other two calls.
        if (const std::string why = sessions->polls.close(*message, account); !why.empty())
            return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, why);
        return answer(account, request.chat_id(), *message);
    });
}

// ---- Suggested posts ------------------------------------------------------------------------------

namespace {

// The account's two channels that take suggestions, and the name an unsigned post goes out under.
constexpr std::array<std::pair<const char *, const char *>, 2> kSuggestionChannels{{
    {"c_demo_notes", "Заметки Demo"},
    {"ch_demo", "Hadrel Новости"},
}};

// Null for a channel that takes no suggestions, which `owns` below uses as its test. The names are
// string literals, so the pointer stays valid.
const char *suggestionChannelName(const std::string &chatId) {
    for (const auto &[id, name] : kSuggestionChannels)
        if (chatId == id) return name;
    return nullptr;
}

// The texts are copied into the post, so the pointers need to last only for the call; SuggestPost
// relies on this when it passes c_str() of temporaries. `at` is in seconds.
tolvar::SuggestionPost suggestion(const char *id, const char *authorId, const char *author, const char *text,
                                  std::int64_t at) {
    tolvar::SuggestionPost post;
    post.set_id(id);
    post.set_author_id(authorId);
    post.set_author_name(author);
    post.set_text(text);
    post.set_created_at(at);
    return post;
}

// The buffer holds 15 characters and the terminator: enough for "%Y-%m-%d" with its 10 and "%H:%M"
// with its 5, but a longer format needs a larger one.
std::string clockOf(std::time_t at, const char *format) {
    std::tm local{};
    localtime_r(&at, &local);
    char out[16] = {};
    std::strftime(out, sizeof out, format, &local);
    return out;
}

}  // namespace

// Fills the queues and registers the calls for listing, proposing and deciding on suggestions.
// Each handler takes the mutex only after its checks of the account and the request.
void DemoBackend::_scriptSuggestions(fakes::FakeBackend &backend,
                                     std::function<std::string(const fakes::FakeCall &)> accountOf) {
    const auto sessions = _sessions;
    {
        std::lock_guard lock(sessions->mutex);
        const std::int64_t at = std::int64_t(sessions->startedAt);
        for (const auto &[channel, name] : kSuggestionChannels) {
            // Both channels start with the same three ids, so a suggestion is identified only by
            // channel and id together. The posts are 60, 30 and 10 minutes older than the
            // backend's start, oldest first.
            auto &queue = sessions->suggestions[channel];
            queue.push_back(
                suggestion("sg1", "u_mira", "Мира", "Фото заката с набережной — можно в канал?", at - 3600));
            queue.push_back(suggestion("sg2", "u_lev", "Лев", "Подборка музыки на выходные", at - 1800));
            // A reader who posts anonymously: the queue lists it under "Аноним".
            queue.push_back(suggestion("sg3", "u_anon", "", "Совет: выкладывайте посты по утрам", at - 600));
        }
    }
    const auto path = [](const char *method) { return std::string(kChatService) + method; };
    const auto unauthenticated = [] {
        return fakes::FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
    };
    const auto owns = [](const std::string &account, const std::string &channel) {
        return suggestionChannelName(channel) && account == kDemoUserId;
    };
    backend.on(path("ListSuggestions"), [accountOf, sessions, owns, unauthenticated](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::ListSuggestionsRequest>();
        // Checked before the queue is looked up, since operator[] would otherwise add an empty
        // queue for any channel id asked about.
        if (!owns(account, request.chat_id()))
            return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        std::lock_guard lock(sessions->mutex);
        tolvar::SuggestionList list;
        for (const tolvar::SuggestionPost &post : sessions->suggestions[request.chat_id()])
            *list.add_suggestions() = post;
        return fakes::FakeReply::of(list);
    });
    // A reader's proposal waits in the channel owner's queue.
    backend.on(path("SuggestPost"), [accountOf, sessions, unauthenticated](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SuggestPostRequest>();
        // The limit of 4096 applies to the trimmed text, in UTF-16 units, and a text of blanks
        // alone is refused.
        const QString text = QString::fromStdString(request.text()).trimmed();
        if (text.isEmpty() || text.size() > 4096)
            return fakes::FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "bad text");
        std::lock_guard lock(sessions->mutex);
        auto &queue = sessions->suggestions[request.chat_id()];
        // An account without a registered name signs with its id.
        const std::string name = sessions->polls.names.count(account) ? sessions->polls.names.at(account) : account;
        queue.push_back(suggestion(("sg_" + std::to_string(queue.size() + 100)).c_str(), account.c_str(), name.c_str(),
                                   text.toStdString().c_str(), std::int64_t(std::time(nullptr))));
        return fakes::FakeReply::of(tolvar::Empty());
    });
    // Approving posts the suggestion into the channel, under the author's name or, unsigned, the
    // channel's own; either way it leaves the queue, as a rejection does.
    const auto decide = [accountOf, sessions, owns, unauthenticated](const fakes::FakeCall &call, bool publish,
                                                                     bool unsigned_) {
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::SuggestionActionRequest>();
        if (!owns(account, request.chat_id()))
            return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not an administrator");
        std::lock_guard lock(sessions->mutex);
        auto &queue = sessions->suggestions[request.chat_id()];
        const auto found = std::find_if(queue.begin(), queue.end(), [&request](const tolvar::SuggestionPost &p) {
            return p.id() == request.suggestion_id();
        });
        if (found == queue.end()) return fakes::FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no such suggestion");
        // Copied first, because erasing destroys the queued post while its text and author are
        // still needed below.
        const tolvar::SuggestionPost post = *found;
        queue.erase(found);
        if (!publish) return fakes::FakeReply::of(tolvar::Empty());
        std::vector<std::string> &chat = sessions->added[request.chat_id()];
        // Taken before the message is appended, from the number of messages added so far. The id
        // is built from it: seq 42 in ch_demo gives ch_demo_m42.
        const std::int64_t seq = demoNextSeq(request.chat_id(), chat.size());
        tolvar::Message message;
        message.set_id(request.chat_id() + "_m" + std::to_string(seq));
        message.set_seq(seq);
        message.set_out(true);
        message.set_text(post.text());
        // The channel name cannot be null here, because `owns` has already accepted the channel.
        // The sender's name and id must switch together, or an unsigned post would still point to
        // its author.
        message.set_sender(unsigned_ ? suggestionChannelName(request.chat_id()) : post.author_name());
        message.set_sender_id(unsigned_ ? kDemoUserId : post.author_id());
        if (!unsigned_) message.set_author_signature(post.author_name());
        // One reading of the clock serves all three time fields, so they cannot disagree when a
        // minute or a day turns.
        const std::time_t now = std::time(nullptr);
        message.set_time_unix(std::int64_t(now));
        message.set_time(clockOf(now, "%H:%M"));
        message.set_date(clockOf(now, "%Y-%m-%d"));
        chat.push_back(message.SerializeAsString());
        // The approving account's streams get the new post as an ordinary message; a rejection
        // returned earlier and sends no echo.
        tolvar::Envelope echo;
        echo.set_chat_id(request.chat_id());
        *echo.mutable_message() = message;
        sessions->echoes.push_back({account, {}, echo.SerializeAsString()});
        return fakes::FakeReply::of(tolvar::Empty());
    };
    // The flags are publish, then unsigned: both approvals publish and differ only in the name
    // shown, while a rejection returns before the second flag is read.
    backend.on(path("ApproveSuggestion"), [decide](const fakes::FakeCall &call) { return decide(call, true, false); });
    backend.on(path("ApproveUnsignedSuggestion"),
               [decide](const fakes::FakeCall &call) { return decide(call, true, true); });
    backend.on(path("RejectSuggestion"), [decide](const fakes::FakeCall &call) { return decide(call, false, false); });
}

}  // namespace local_backend
