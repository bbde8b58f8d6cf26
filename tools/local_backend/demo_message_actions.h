#pragma once
// What the demo account's message actions changed in the demo history: reactions (one per
// user, toggled), pins, edited texts, and messages deleted for good. The history pages read through it, the
// live stream hears each change, and the saved state keeps it across restarts.

#include "chat.pb.h"

#include <QJsonObject>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace local_backend {

struct MessageActionStore {
    // chat id -> message id -> (canonical emoji, user ids) in the order the emojis came
    std::map<std::string, std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>
        reactions;
    std::map<std::string, std::set<std::string>> deleted;             // chat id -> message ids gone for good
    std::map<std::string, std::string> pins;                          // chat id -> pinned message id
    std::map<std::string, std::map<std::string, std::string>> edits;  // chat id -> message id -> text

    /// The chat's history as changed: deleted messages out, edited texts and the stored reactions
    /// of the others in place (marked "me" for `viewer`).
    void apply(const std::string &chatId, std::vector<tolvar::Message> &history, const std::string &viewer) const;
    /// Toggles `user`'s reaction `emoji` on the message (taken from `message` the first time);
    /// answers the envelope that tells the chat's streams.
    tolvar::Envelope react(const std::string &chatId, const tolvar::Message &message, const std::string &user,
                           const std::string &emoji);

    /// Replaces the message's text (marked edited from then on); answers the "edit" envelope that
    /// tells the chat's streams.
    tolvar::Envelope edit(const std::string &chatId, const std::string &messageId, const std::string &text);

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &o);
};

}  // namespace local_backend
