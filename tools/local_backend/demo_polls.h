#pragma once
// The demo polls: the five the demo group starts with, and what votes, new options and closing
// did to every poll since (the group's and those the account posted). History pages and live
// answers read each poll through the store, counted for the user who asks.

#include "chat.pb.h"

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace local_backend {

/// The live "poll" event of a message's poll.
tolvar::Envelope pollEcho(const std::string &chatId, const std::string &messageId, const tolvar::PollData &poll);

/// A demo poll by kind: "single", "multi" (shuffled), "quiz", "public" (shows its voters) and
/// "timed" (closes minutes after `start`), with the votes of demo members.
tolvar::PollData demoPoll(const std::string &kind, std::time_t start);

struct PollStore {
    struct Entry {
        tolvar::PollData poll;                                  // texts and settings; counts are derived
        std::map<std::string, std::vector<std::string>> votes;  // option id -> user ids, in vote order
        std::string authorId;
    };
    std::map<std::string, Entry> polls;        // message id -> its poll
    std::map<std::string, std::string> names;  // user id -> name, for public polls

    /// Every message of `history` with a poll shows it as stored, counted for `viewer`.
    void apply(std::vector<tolvar::Message> &history, const std::string &viewer);
    /// The poll of `message` counted for `viewer`.
    tolvar::PollData view(const tolvar::Message &message, const std::string &viewer);
    /// Sets `user`'s vote; "" on success, else why it was refused.
    std::string vote(const tolvar::Message &message, const std::string &user, const std::vector<std::string> &ids,
                     std::time_t now);
    std::string addOption(const tolvar::Message &message, const std::string &text, std::time_t now);
    std::string close(const tolvar::Message &message, const std::string &user);
    /// Whether `user` has a vote in the poll.
    bool hasVoted(const tolvar::Message &message, const std::string &user);

    /// A demo member's vote that lands later, told to `account`'s streams.
    struct PendingVote {
        std::chrono::steady_clock::time_point when;
        std::string account, chatId, voter, optionId;
        tolvar::Message message;
    };
    std::vector<PendingVote> pending;
    struct Echo {
        std::string account;
        tolvar::Envelope envelope;
    };
    /// Casts the pending votes that are due; answers their events.
    std::vector<Echo> takeDueVotes(std::chrono::steady_clock::time_point now);

private:
    Entry &_entry(const tolvar::Message &message);
};

}  // namespace local_backend
