#pragma once
// The forum demo of the local backend: the group "Форум" with topics (one closed, one of 450
// messages), the channel whose posts are discussed in a linked group, and what the account
// changed in them (topics made, renamed, closed or deleted, read marks, linked groups).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace local_backend {

inline constexpr char kForumId[] = "g_forum";
inline constexpr char kForumChannelId[] = "c_forum_news";
inline constexpr char kForumTalkId[] = "g_forum_talk";  // the channel's discussion group; the account is not in it

/// A topic of the forum's fixed history.
struct ForumTopicSeed {
    const char *id;
    const char *title;
    const char *icon;
    bool closed;
    int count;        // its messages
    int firstDayAgo;  // they run from this day up to yesterday
};
const std::vector<ForumTopicSeed> &forumTopicSeeds();
/// The text of message `n` (from 1) of a seeded topic; some carry a link.
std::string forumTopicText(const ForumTopicSeed &seed, int n);
/// The comments of channel post `postIndex` (from 0) in the discussion group, oldest first.
std::vector<std::string> forumComments(int postIndex);

/// What the account changed in the forum since the start. Guarded by the sessions' mutex.
struct TopicBook {
    struct Topic {
        std::string id, title, icon;
        bool closed = false;
        std::int64_t createdAt = 0;
        bool deleted = false;
    };
    std::vector<Topic> topics;  // seeded first, then made ones
    std::string generalTitle, generalIcon;
    bool generalClosed = false;
    int made = 0;
    std::map<std::string, std::int64_t> ownRead;  // topic id ("" general) -> seq read up to
    std::map<std::string, std::string> linked;    // channel id -> discussion group id
    std::set<std::string> commentQueued;          // posts whose live comment was sent
};

}  // namespace local_backend
