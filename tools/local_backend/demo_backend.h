#pragma once
// The demo service of the local backend: scripts a fake backend to serve one demo account (sign-in
// with e-mail and password, the account, sign-out) and a few users and chats with short histories,
// and two public groups that anyone can find. Every call but the sign-in checks the bearer token
// and answers for the account that token belongs to: the demo chats are the demo account's, an
// account registered through the card starts with an empty list, and settings, folders and drafts
// are kept per account. Handlers run on gRPC threads. Everything lives in memory only.

#include "demo_message_actions.h"
#include "demo_moderation_book.h"
#include "demo_polls.h"
#include "demo_topics.h"
#include "fakes/fake_backend.h"

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolvar {
class AuthUser;
}

namespace local_backend {

/// The demo account's user id, and the demo user who writes to it only end-to-end encrypted
/// (demo_peer.h); their direct chat is "dm_" and the peer's id.
inline constexpr char kDemoUserId[] = "u_demo";
inline constexpr char kEncryptedPeerId[] = "u_vera";
/// The account limited by moderation until seven days after the start (its sign-in address below).
inline constexpr char kLimitedUserId[] = "u_limited";
inline constexpr char kLimitedEmail[] = "limited@hadrel.local";

/// The address of the photo the demo serves for one of its people.
std::string demoAvatarPath(const std::string &userId);
/// The seq that the next message added to a demo chat takes: after its fixed history and the
/// `added` messages stored since.
std::int64_t demoNextSeq(const std::string &chatId, size_t added);

struct DemoAccount {
    std::string email;
    std::string password;
    // Sign-in roads: an authenticator step after every password (its codes are printed on the
    // console), how QR offers end ("auto": scanned, then confirmed a few polls later; "never":
    // they expire), and the address that is banned for good.
    bool totp = false;
    std::string qr = "auto";
    std::string bannedEmail = "banned@hadrel.local";
    int bigGuildMembers = 0;  // > 0 adds the big demo guild with this many members (demo_guilds.h)
};

class DemoBackend {
public:
    /// `startedAt` is the moment the fixed history is written up to (its newest message lies just
    /// before it); 0 takes now.
    DemoBackend(fakes::FakeBackend &backend, DemoAccount account, std::time_t startedAt = 0);

    /// A live envelope and whom it is for: the streams of one account, except the connection it
    /// came from (a draft goes to the account's other connections only).
    struct Echo {
        std::string account;         // user id of the account whose streams get it
        std::string skipConnection;  // the client id of the connection that caused it; "" for none
        std::string envelope;        // wire bytes of tolvar.Envelope
    };

    /// The live envelopes of messages stored and drafts changed since the last call, and of the
    /// peers' reads that have come due, for the streams the clients hold. Thread-safe.
    std::vector<Echo> takeLiveEchoes();
    /// The same envelopes without their addressees. Thread-safe.
    std::vector<std::string> takeEchoes();

    /// Whether `echo` goes to the stream opened by `subscribe` (the stream's call): the stream
    /// belongs to a signed-in session of the echo's account and is not the connection it skips.
    /// Thread-safe.
    bool reaches(const Echo &echo, const fakes::FakeCall &subscribe) const;

    /// Whether `token` is the bearer token of a signed-in session. Thread-safe.
    bool signedIn(const std::string &token) const;

    /// The chats that something was written to since the fixed history, or that the account has
    /// read: the rows whose tail and unread count the stored messages decide. Thread-safe.
    std::set<std::string> chatsReadOrWritten() const;

    /// Writes what the demo account did to `path`, readable by this user only: the messages written
    /// in its chats since the fixed history, its read marks and the peers', its drafts, settings
    /// and folders, so that a restarted backend carries on where this one stopped. Accounts
    /// registered through the card live in memory only and are not written. Returns whether the
    /// file was written. Thread-safe.
    bool saveState(const std::string &path) const;
    /// Takes back what saveState wrote; a missing or unreadable file leaves everything fresh and
    /// gives false. Call before clients connect.
    bool loadState(const std::string &path);

    /// Stores a message from the demo user `senderId` to the account in their direct chat, after
    /// its history, and echoes it on the live streams once `liveDelay` has passed. Thread-safe.
    void receive(const std::string &senderId, const std::string &text, std::chrono::milliseconds liveDelay);

    /// The user id of the account whose signed-in session `token` opens; "" for none. Thread-safe.
    std::string accountFor(const std::string &token) const;
    /// The same for the bearer token of a call.
    std::string accountOf(const fakes::FakeCall &call) const;
    /// Stores a service message (`kind`, `ref`) from `senderId` as the newest of the demo
    /// account's chat `chatId` and echoes it on the account's streams. Thread-safe.
    void postService(const std::string &chatId, const std::string &senderId, const std::string &kind,
                     const std::string &ref, const std::string &text);
    /// Tells the account's streams that a post of `chatId` has `count` paid reactions.
    void echoPaidReaction(const std::string &chatId, const std::string &messageId, std::int64_t count);
    /// A part of the --state file that another service keeps: `save` gives it, `load` takes it
    /// back (an empty object when the file has none). Register before loadState.
    void addStatePart(std::string key, std::function<QJsonObject()> save,
                      std::function<void(const QJsonObject &)> load);

private:
    /// The account's folder list as the server keeps it; an update applies only on top of the
    /// current revision, so that two clients of the account merge instead of overwriting.
    struct FolderSnapshot {
        long long revision = 0;
        std::string json = "[]";
    };
    /// A message a demo peer writes to the account at `at`.
    struct PendingAnswer {
        std::chrono::steady_clock::time_point at;
        std::string senderId;
        std::string text;
    };
    struct Sessions {
        std::mutex mutex;
        std::time_t startedAt = 0;  // the fixed history ends just before it; kept across restarts
        std::set<std::string> tokens;
        std::map<std::string, std::string> accounts;                       // session token -> user id
        std::map<std::string, FolderSnapshot> folders;                     // user id -> snapshot
        std::map<std::string, std::string> settings;                       // user id -> last settings document
        std::map<std::string, std::map<std::string, std::string>> drafts;  // user id -> chat id -> draft
        std::shared_ptr<struct SignInBook> signIn;                         // accounts, pending challenges, offers
        // Messages the demo account sent (once per client message id) and the ones it received,
        // in order per chat.
        std::map<std::string, std::vector<std::string>> added;  // chat id -> wire bytes of tolvar.Message
        std::map<std::string, std::string> sentByKey;           // client message id -> wire bytes
        std::set<std::string> savedOpened;                      // accounts whose saved-messages chat exists
        std::vector<Echo> echoes;
        // Envelopes that go out later: a peer reads each sent message a moment later, and a
        // received message reaches the streams after a delay.
        std::vector<std::pair<std::chrono::steady_clock::time_point, Echo>> due;
        // Messages a peer writes later, in answer to the account (stored when they come due).
        std::vector<PendingAnswer> answers;
        // Read marks, as the chat list reports them: how far each peer has read (a read counts
        // from the moment its envelope comes due) and how far the account has read.
        std::map<std::string, std::vector<std::pair<std::chrono::steady_clock::time_point, std::int64_t>>>
            peerReads;                                // chat id -> (when, seq read up to)
        std::map<std::string, std::int64_t> ownRead;  // chat id -> seq the account read up to
        MessageActionStore actions;                   // reactions, pins and deletions since the start
        PollStore polls;                              // votes, new options and closed polls
        std::map<std::string, std::vector<tolvar::SuggestionPost>> suggestions;  // channel id -> queue
        std::shared_ptr<struct ChatActionBook> chatActions;  // per-chat preferences, deletions, moderation
        std::set<std::string> activitySessions;              // session tokens that had the peers' activities
        std::shared_ptr<TopicBook> topics = std::make_shared<TopicBook>();  // the forum demo's changes
        std::map<std::string, std::string> profiles;  // user id -> wire bytes of the AuthUser fields set
        std::shared_ptr<ModerationBook> moderation = std::make_shared<ModerationBook>();  // cases, notices, measures
        std::shared_ptr<class GuildBook> guilds;  // every account's guilds, under a mutex of their own
    };
    /// Stores a message from the demo user `senderId` in their direct chat with the account and
    /// gives its echo for the account's streams; none for an unknown user. The mutex is held.
    static std::optional<Echo> _storeIncoming(Sessions &sessions, const std::string &senderId, const std::string &text);
    void _scriptAuth(fakes::FakeBackend &backend);
    /// Sign-in, registration with the e-mail code, the reset, TOTP, QR and the ban (demo_sign_in.cpp).
    void _scriptSignIn(fakes::FakeBackend &backend);
    void _scriptChats(fakes::FakeBackend &backend);
    /// Whole-chat actions over the scripted chat calls (demo_chat_actions.cpp): chat preferences,
    /// deletion, leaving, clearing, the demo folder, and the moderated and slow-mode groups.
    void _scriptChatActions(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// The member lists of the account's demo group and channel, with bans, unbans and removals
    /// kept in memory (demo_chat_members.cpp).
    void _scriptChatMembers(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// The chat info pages of the account's group and channel (demo_chat_info.cpp): settings,
    /// name, description, tag and photo kept in memory, invite links, recent actions and the
    /// channel's statistics.
    void _scriptChatInfo(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// The invite links "hadrel_news", "team_open" and the expired "old_team", joins by link and
    /// the groups and channels the account creates, listed by GetChats with their newest message
    /// (demo_invites.cpp). `historyOf` runs with the mutex held.
    void _scriptInvites(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
                        std::function<std::vector<tolvar::Message>(const std::string &chatId)> historyOf);
    /// VotePoll, AddPollOption and ClosePoll on the stored polls, each answered with the poll and
    /// echoed as a "poll" event; a demo member votes too, a moment after the account (demo_polls.cpp).
    void _scriptPolls(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
                      std::function<std::optional<tolvar::Message>(const std::string &, const std::string &)> find);
    /// The suggested posts of the demo channels (demo_polls.cpp): ListSuggestions, SuggestPost,
    /// ApproveSuggestion, ApproveUnsignedSuggestion and RejectSuggestion.
    void _scriptSuggestions(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// SetActivity kept per account, and the demo peers' activities sent live to each new
    /// session once it has loaded its chats (demo_activity.cpp).
    void _scriptActivity(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// A public group or channel as a link preview shows it; `invite` for a private chat that an
    /// invite link leads to.
    struct PublicChat {
        std::string name;
        bool channel = false;
        int members = 0;
        bool invite = false;
    };
    /// The chat that the invite link `slug` leads to, as a link preview shows it (demo_invites.cpp).
    static std::optional<PublicChat> _invitedChat(const std::string &slug);
    /// UnfurlLink (the demo article, the public chats' and the invites' links) and GetMessagePeople (the demo
    /// group's readers and reactions), demo_links.cpp.
    void _scriptLinks(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
                      std::function<std::optional<PublicChat>(const std::string &tag)> publicChat);
    /// Called by GetChats with the mutex held: queues the peers' activities for a session that
    /// has not had them yet.
    static void _queuePeerActivities(Sessions &sessions, const std::string &account, const std::string &token);
    /// The account's messages copied into another of its chats, as ForwardMessages and
    /// ForwardUnsignedChannelPost do (demo_forward.cpp). `historyOf` and `storeOwn` run with the
    /// mutex held; `originOf` names the author a copy of a chat's message credits.
    void _scriptForward(
        fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
        std::function<std::vector<tolvar::Message>(const std::string &chatId)> historyOf,
        std::function<void(const std::string &account, const std::string &chatId, tolvar::Message)> storeOwn,
        std::function<std::pair<std::string, std::string>(const std::string &chatId, const tolvar::Message &)>
            originOf);
    /// The forum demo (demo_topics.cpp): ListTopics, CreateTopic, UpdateTopic, DeleteTopic,
    /// MarkTopicRead and SetTopicsEnabled of the forum, GetThread paging by before-seq,
    /// GetDiscussion and SetDiscussionGroup of the channel, "topics" echoed live and a demo
    /// comment arriving a moment after a discussion opens. `historyOf` runs with the mutex held.
    void _scriptTopics(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
                       std::function<std::vector<tolvar::Message>(const std::string &chatId)> historyOf);
    /// Timed texts (demo_scheduled.cpp): ScheduleText published at its time, SendExpiring, both
    /// deleted after their timers as live events, ListScheduled and CancelScheduled. Registered
    /// after SendMessage and DeleteMessage, whose handlers it reuses.
    void _scriptScheduled(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// CheckUsername (a few names taken) and UpdateProfile, which stores each field it is given
    /// (demo_profile.cpp).
    void _scriptProfile(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// Lays the stored profile fields of `userId` over `user`; the mutex is held.
    static void _applyProfile(const Sessions &sessions, const std::string &userId, tolvar::AuthUser &user);
    /// CheckUsername for the account's own name (no chat id): the name rule, a few reserved
    /// names and the names other accounts took. The chat info's handler hands such calls here.
    static fakes::FakeReply _checkOwnUsername(Sessions &sessions, const std::string &owner,
                                              const std::string &username);
    /// Reports and support requests filed into the moderation book, the account's own reports and
    /// notices, and appeals (demo_moderation.cpp). `findMessage` runs with the mutex held.
    void _scriptModeration(
        fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf,
        std::function<std::optional<tolvar::Message>(const std::string &, const std::string &)> findMessage);
    /// The demo's cases and notices and the limited account's ban, dated from `startedAt`.
    void _seedModeration(std::time_t startedAt);
    /// The blocked users of each account: SetBlocked changes them, ListBlocked lists them
    /// (demo_profiles.cpp).
    // Sessions, password, deletion and the authenticator (demo_security.cpp).
    void _scriptSecurity(fakes::FakeBackend &backend);
    void _scriptBlocking(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);
    /// The guild service and the chat calls on guild channels, over the guild book (demo_guilds.cpp).
    void _scriptGuilds(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);

    DemoAccount _account;
    std::shared_ptr<Sessions> _sessions;
    struct StatePart {
        std::string key;
        std::function<QJsonObject()> save;
        std::function<void(const QJsonObject &)> load;
    };
    std::vector<StatePart> _stateParts;
};

/// A chat row's line for its newest message, as the list shows it: "Ты: " before the account's
/// own, the sender's name before another member's in a group, none in a channel; a photo,
/// sticker, voice or round note or poll without text reads as one.
std::string chatRowLine(const tolvar::Message &newest, bool group, bool channel);
/// A chat row's moment for its newest message: its clock time today, "Вчера" before.
std::string chatRowTime(const tolvar::Message &newest);
/// The answer to a call that needs a signed-in session and has none.
fakes::FakeReply unauthenticated();

}  // namespace local_backend
