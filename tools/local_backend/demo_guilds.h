#pragma once
// The demo guild service: every method of "tolvar.GuildService", each account with its own copy
// of the demo guilds ("Клуб Hadrel" that it owns, "Дизайн-студия" where it is a plain member,
// "Игровая" where it moderates without rights over roles, and "Открытый клуб" that it can join
// by its tag), kept in memory until the backend stops. Rights are checked as the client checks
// them; every change adds an audit entry and tells the account's streams with a "guild" event.
// The guild channels are chats too ("gch_" ids): their histories, reads, mutes and sends live
// here, and demo members answer, come online and walk between voice channels on timers.

#include "fakes/fake_backend.h"

#include "chat.pb.h"
#include "guilds.pb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace local_backend {

inline constexpr char kClubGuildId[] = "gd_club";
inline constexpr char kDesignGuildId[] = "gd_design";
inline constexpr char kGamesGuildId[] = "gd_games";
inline constexpr char kOpenGuildId[] = "gd_open";
inline constexpr char kBigGuildId[] = "gd_big";

class GuildBook {
public:
    struct Options {
        int bigGuildMembers = 0;     // > 0 adds "Большой сервер" with this many members
        std::time_t historyEnd = 0;  // the seeded channel histories end just before it; 0 takes now
    };
    explicit GuildBook(Options options);

    /// A live envelope for every stream of `account`.
    struct Echo {
        std::string account;
        std::string envelope;  // wire bytes of tolvar.Envelope
    };
    /// The envelopes of the changes since the last call and of the timed events that came due
    /// by `now` (their effects are applied then).
    std::vector<Echo> takeEchoes(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

    /// The answer to the guild method `method` ("GetGuild", ...) for `account`, whose session
    /// is `session` (the bearer token).
    fakes::FakeReply answer(const std::string &method, const std::string &account, const std::string &session,
                            const fakes::FakeCall &call);
    /// Every method `answer` knows, as their names.
    static const std::vector<std::string> &methods();

    /// Whether `chatId` names a guild channel ("gch_").
    static bool isChannel(const std::string &chatId);
    // The chat calls on guild channels.
    fakes::FakeReply history(const std::string &account, const tolvar::HistoryRequest &request);
    fakes::FakeReply send(const std::string &account, const tolvar::SendRequest &request);
    fakes::FakeReply markRead(const std::string &account, const tolvar::MarkReadRequest &request);
    fakes::FakeReply setPrefs(const std::string &account, const tolvar::SetChatPrefsRequest &request);
    /// The messages of the account's guild channels whose text holds `query` (case-blind).
    std::vector<tolvar::MessageHit> search(const std::string &account, const std::string &query);

    struct Channel {
        tolvar::Chat chat;  // id, name, kind, guild id, parent id, position, topic, avatar, mute, pin
        std::vector<tolvar::Message> messages;
        std::int64_t readSeq = 0;
        std::vector<tolvar::OverwritePb> overwrites;
        std::map<std::string, std::int64_t> sentKeys;  // client message id -> seq of the message sent
    };
    struct Guild {
        tolvar::Guild guild;
        bool joined = true;
        bool deletable = true;
        std::vector<tolvar::GuildCategory> categories;
        std::vector<Channel> channels;
        std::vector<tolvar::Role> roles;  // the @everyone role's id is the guild's
        std::vector<tolvar::GuildMember> members;
        std::vector<tolvar::GuildBan> bans;
        std::vector<tolvar::AuditEntry> audit;  // oldest first
        std::vector<tolvar::VoiceState> voice;
        int made = 0;  // ids given to new channels, categories and roles
    };
    /// One account's guilds.
    struct World {
        std::vector<Guild> guilds;
        int madeGuilds = 0;
        int invites = 0;
        bool voiceWalkQueued = false;
        std::map<std::string, std::string> inviteTokens;  // token -> guild id
    };

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::function<void()> run;  // runs with the mutex held
    };
    // A method's handler: the account's guilds, the guild the request names (checked before, or
    // null for a method outside any guild), the account, its session and the call.
    using Handler = fakes::FakeReply (GuildBook::*)(World &, Guild *, const std::string &, const std::string &,
                                                    const fakes::FakeCall &);
    struct Method {
        Handler handler;
        bool inGuild;         // the request names a guild the account is in
        std::int64_t rights;  // one of these bits is needed there; 0 for none
    };

    World &_world(const std::string &account);
    void _echoGuild(const std::string &account, const std::string &guildId, const std::string &kind);
    void _echoVoice(const std::string &account, const tolvar::VoiceState &state);
    void _audit(Guild &guild, const std::string &action, const std::string &target, const std::string &detail = {});
    /// An audit entry for a change of `guild` and its "updated" event.
    void _changed(const std::string &account, Guild &guild, const std::string &action, const std::string &target,
                  const std::string &detail = {});

    fakes::FakeReply _getGuilds(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _getGuild(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _getMembers(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _createGuild(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _updateGuild(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _deleteGuild(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _leaveGuild(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _setUsername(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _preview(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _join(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _createInvite(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _createCategory(World &, Guild *, const std::string &, const std::string &,
                                     const fakes::FakeCall &);
    fakes::FakeReply _updateCategory(World &, Guild *, const std::string &, const std::string &,
                                     const fakes::FakeCall &);
    fakes::FakeReply _deleteCategory(World &, Guild *, const std::string &, const std::string &,
                                     const fakes::FakeCall &);
    fakes::FakeReply _createChannel(World &, Guild *, const std::string &, const std::string &,
                                    const fakes::FakeCall &);
    fakes::FakeReply _updateChannel(World &, Guild *, const std::string &, const std::string &,
                                    const fakes::FakeCall &);
    fakes::FakeReply _deleteChannel(World &, Guild *, const std::string &, const std::string &,
                                    const fakes::FakeCall &);
    fakes::FakeReply _reorder(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _overwrites(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _setOverwrite(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _createRole(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _updateRole(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _deleteRole(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _setMemberRoles(World &, Guild *, const std::string &, const std::string &,
                                     const fakes::FakeCall &);
    fakes::FakeReply _kick(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _ban(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _unban(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _timeout(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _bans(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _auditLog(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _joinVoice(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _leaveVoice(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    fakes::FakeReply _updateVoice(World &, Guild *, const std::string &, const std::string &, const fakes::FakeCall &);
    static const std::map<std::string, Method> &_methods();

    std::mutex _mutex;
    Options _options;
    std::map<std::string, World> _worlds;                   // account -> its guilds
    std::set<std::pair<std::string, std::string>> _online;  // (session, guild) that had the presences
    std::vector<Echo> _echoes;
    std::vector<Due> _due;
};

/// The seeded guilds of one account (demo_guilds_seed.cpp).
GuildBook::World seedGuildWorld(const std::string &account, int bigGuildMembers, std::time_t historyEnd);
/// A new guild of `account` built from the create dialog's template ("scratch", "friends",
/// "gaming", "community"; any other id builds "scratch").
GuildBook::Guild newGuild(const std::string &account, const std::string &id, const std::string &name,
                          const std::string &templateId, const std::string &iconUrl);

}  // namespace local_backend
