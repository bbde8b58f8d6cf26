/*
 * Plays a guild server for the demo backend, with a separate in-memory world of guilds for each
 * account, seeded on first use. A guild call goes through GuildBook::answer, which takes the
 * mutex, finds the world and guild, checks the rights and runs the handler from the method table.
 * Chat calls on guild channels enter through `send`, `history`, `markRead` and `setPrefs`, which
 * lock for themselves. Live envelopes collect in `_echoes` and delayed work in `_due` until
 * takeEchoes hands them over. _scriptGuilds wires this up after the ordinary chat methods are
 * scripted, since it wraps their handlers.
 */
#include "demo_guilds.h"

#include "demo_backend.h"

#include "state/guild_perms.h"

#include <QString>

#include <algorithm>
#include <utility>

namespace local_backend {

namespace demo_guilds {

using fakes::FakeCall;
using fakes::FakeReply;

constexpr auto kGuildPath = "/tolvar.GuildService/";
constexpr auto kChatPath = "/tolvar.ChatService/";
constexpr char kActor[] = "Demo";
// How long after a message the scripted reply in `send` falls due; it goes out with the first
// takeEchoes call after that.
constexpr auto kAnswerDelay = std::chrono::seconds(3);
// Лев's walk between the club's voice channels, counted from the world's first guild list.
constexpr auto kWalkJoin = std::chrono::seconds(20);
// All three delays count from the same start, not from one another, so he stays 40 seconds in each
// channel: from 20 to 60 and from 60 to 100.
constexpr auto kWalkMove = std::chrono::seconds(60);
constexpr auto kWalkLeave = std::chrono::seconds(100);

FakeReply refuse(grpc::StatusCode code, std::string message) { return FakeReply::failure(code, std::move(message)); }
FakeReply denied() { return refuse(grpc::StatusCode::PERMISSION_DENIED, "missing permission"); }
FakeReply noGuild() { return refuse(grpc::StatusCode::NOT_FOUND, "no such guild"); }
FakeReply empty() { return FakeReply::of(tolvar::Empty()); }

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A guild that was left stays in the world with `joined` false, and the default search passes over
// it. Invites search with `joinedOnly` false, because they have to reach guilds the account is not
// in. Use the pointer only until a guild is added or removed.
GuildBook::Guild *findGuild(GuildBook::World &world, const std::string &id, bool joinedOnly = true) {
    for (GuildBook::Guild &g : world.guilds)
        if (g.guild.id() == id && (g.joined || !joinedOnly)) return &g;
    return nullptr;
}

// This and the three searches below return a pointer into the guild's own list, or null for an
// unknown id. A change made through it is stored at once. Adding to or erasing from that list can
// leave it dangling, which is why the handlers copy a name or id before they erase.
GuildBook::Channel *findChannel(GuildBook::Guild &g, const std::string &id) {
    for (GuildBook::Channel &c : g.channels)
        if (c.chat.id() == id) return &c;
    return nullptr;
}

tolvar::GuildMember *findMember(GuildBook::Guild &g, const std::string &userId) {
    for (tolvar::GuildMember &m : g.members)
        if (m.user_id() == userId) return &m;
    return nullptr;
}

tolvar::Role *findRole(GuildBook::Guild &g, const std::string &id) {
    for (tolvar::Role &r : g.roles)
        if (r.id() == id) return &r;
    return nullptr;
}

tolvar::GuildCategory *findCategory(GuildBook::Guild &g, const std::string &id) {
    for (tolvar::GuildCategory &c : g.categories)
        if (c.id() == id) return &c;
    return nullptr;
}

bool isOwner(const GuildBook::Guild &g, const std::string &account) { return g.guild.owner_id() == account; }

// The account's rights across the guild: @everyone and its own roles; the owner and an
// administrator hold every bit.
std::int64_t guildPerms(GuildBook::Guild &g, const std::string &account) {
    // -1 has all 64 bits set, so a test for any right succeeds and callers need no special case
    // for the owner.
    if (isOwner(g, account)) return -1;
    std::int64_t perms = 0;
    // This may be null: an account that is not a member still gets what @everyone allows.
    const tolvar::GuildMember *me = findMember(g, account);
    for (const tolvar::Role &r : g.roles) {
        const bool mine = me && std::find(me->role_ids().begin(), me->role_ids().end(), r.id()) != me->role_ids().end();
        // The role whose id equals the guild's id is @everyone. It applies without being listed in
        // anybody's role_ids.
        if (r.id() == g.guild.id() || mine) perms |= r.perms();
    }
    // Administrator is widened to all bits here, so a channel cannot take anything from it either:
    // channelPerms returns early on -1.
    return (perms & kGuildAdministrator) ? -1 : perms;
}

// The account's rights in one channel: the guild's, less what the channel's overwrites of
// @everyone and then of the account's roles deny, plus what they allow.
std::int64_t channelPerms(GuildBook::Guild &g, const GuildBook::Channel &c, const std::string &account) {
    std::int64_t perms = guildPerms(g, account);
    if (perms == -1) return -1;
    const tolvar::GuildMember *me = findMember(g, account);
    // Deny is taken off before allow is added, so a bit that is in both ends up allowed. With
    // rights 0110, deny 0010 and allow 1000 the result is 1100.
    const auto apply = [&perms](const tolvar::OverwritePb &o) { perms = (perms & ~o.deny()) | o.allow(); };
    // There are two passes because the overwrite of @everyone may stand anywhere in the list and
    // has to be applied first. A role's allow can then win over a deny for @everyone.
    for (const tolvar::OverwritePb &o : c.overwrites)
        if (o.target_id() == g.guild.id()) apply(o);
    // Role overwrites are applied in their stored order, so where two of the account's roles
    // disagree about a bit, the later entry decides.
    for (const tolvar::OverwritePb &o : c.overwrites)
        if (o.target_id() != g.guild.id() && me &&
            std::find(me->role_ids().begin(), me->role_ids().end(), o.target_id()) != me->role_ids().end())
            apply(o);
    return perms;
}

// As the client decides: an owner or administrator may do anything; anyone else needs one of
// `bits` from its roles or from any channel it sees.
bool allowed(GuildBook::Guild &g, const std::string &account, std::int64_t bits) {
    std::int64_t perms = guildPerms(g, account);
    if (perms == -1) return true;
    for (const GuildBook::Channel &c : g.channels) perms |= channelPerms(g, c, account);
    return (perms & kGuildAdministrator) || (perms & bits);
}

bool sees(GuildBook::Guild &g, const GuildBook::Channel &c, const std::string &account) {
    return channelPerms(g, c, account) & kGuildViewChannels;
}

// The channels in the column's order: the uncategorised first, then each category in its order.
std::vector<GuildBook::Channel *> columnOrder(GuildBook::Guild &g) {
    // Pairs compare by the category's place first and the channel's second: an uncategorised
    // channel at 5 ranks (-1, 5) and stays ahead of (0, 0), the first channel of a category at 0.
    // A parent id that names no category ranks as uncategorised too.
    const auto rank = [&g](const GuildBook::Channel &c) {
        if (c.chat.parent_id().empty()) return std::pair(-1, c.chat.position());
        const tolvar::GuildCategory *cat = findCategory(g, c.chat.parent_id());
        return std::pair(cat ? cat->position() : -1, c.chat.position());
    };
    // Pointers are sorted, not the channels, so the stored order stays as it is and callers can
    // change channels through the result. It holds until a channel is added or removed. Channels
    // of equal rank keep their stored order.
    std::vector<GuildBook::Channel *> order;
    for (GuildBook::Channel &c : g.channels) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [&rank](const GuildBook::Channel *a, const GuildBook::Channel *b) { return rank(*a) < rank(*b); });
    return order;
}

// Builds the row for the client on a copy of the stored chat. The rights, the unread and mention
// counts and the last message are worked out on every call and not written back, so a new message
// or a moved read mark shows in the next row without further bookkeeping.
tolvar::Chat channelRow(GuildBook::Guild &g, const GuildBook::Channel &c, const std::string &account) {
    tolvar::Chat chat = c.chat;
    chat.set_my_perms(channelPerms(g, c, account));
    int unread = 0, mentions = 0;
    for (const tolvar::Message &m : c.messages) {
        // The account's own messages do not count as unread, and mentions are counted among the
        // unread ones only. With readSeq 4 and messages 5 (own), 6 and 7, the unread count is 2.
        if (m.out() || m.seq() <= c.readSeq) continue;
        ++unread;
        if (m.text().find("@demo") != std::string::npos) ++mentions;
    }
    chat.set_unread(unread);
    chat.set_mention_count(mentions);
    // Without messages the row keeps the time and last text of the stored chat.
    if (!c.messages.empty()) {
        const tolvar::Message &last = c.messages.back();
        chat.set_time_unix(last.time_unix());
        chat.set_last_seq(last.seq());
        chat.set_last_out(last.out());
        chat.set_txt(last.text());
    }
    return chat;
}

// The stored guild holds what is the same for all its members; the member count and the fields
// about the account itself are filled into a copy.
tolvar::Guild guildRow(GuildBook::Guild &g, const std::string &account) {
    tolvar::Guild row = g.guild;
    row.set_member_count(int(g.members.size()));
    row.set_i_am_owner(isOwner(g, account));
    // The add call below appends, so the copied list is emptied first. An account that is not a
    // member, as in a preview, is left with no roles.
    row.clear_my_role_ids();
    if (const tolvar::GuildMember *me = findMember(g, account)) {
        for (const std::string &r : me->role_ids()) row.add_my_role_ids(r);
        row.set_my_nick(me->nick());
    }
    return row;
}

// Gathers a whole guild into one reply. Categories go lowest position first, roles highest first
// and channels in column order without those the account cannot see. The sorting is done on copies
// or pointers, so the stored order does not change.
tolvar::GuildResponse snapshot(GuildBook::Guild &g, const std::string &account) {
    tolvar::GuildResponse response;
    *response.mutable_guild() = guildRow(g, account);
    std::vector<tolvar::GuildCategory> categories = g.categories;
    std::stable_sort(categories.begin(), categories.end(),
                     [](const auto &a, const auto &b) { return a.position() < b.position(); });
    for (const tolvar::GuildCategory &c : categories) *response.add_categories() = c;
    for (const GuildBook::Channel *c : columnOrder(g))
        if (sees(g, *c, account)) *response.add_channels() = channelRow(g, *c, account);
    std::vector<tolvar::Role> roles = g.roles;
    std::stable_sort(roles.begin(), roles.end(),
                     [](const auto &a, const auto &b) { return a.position() > b.position(); });
    for (const tolvar::Role &r : roles) *response.add_roles() = r;
    for (const tolvar::VoiceState &v : g.voice) *response.add_voice_states() = v;
    return response;
}

// Maps the short and the full spelling of a kind to the stored one; an empty kind means a text
// channel. An unknown kind gives an empty string, which _createChannel turns into a refusal.
std::string channelKind(const std::string &kind) {
    if (kind == "voice" || kind == "guild_voice") return "guild_voice";
    if (kind == "news" || kind == "guild_news") return "guild_news";
    if (kind == "text" || kind == "guild_text" || kind.empty()) return "guild_text";
    return {};
}

// The channel's place at the end of the category `parentId` ("" for none).
int nextPosition(const GuildBook::Guild &g, const std::string &parentId) {
    // One past the highest position is used, not the number of channels, so gaps left by deletions
    // do no harm: positions 0 and 4 give 5, and an empty category gives 0.
    int next = 0;
    for (const GuildBook::Channel &c : g.channels)
        if (c.chat.parent_id() == parentId) next = std::max(next, c.chat.position() + 1);
    return next;
}

// The text is UTF-8, so folding goes through QString. Cyrillic names then match in any letter
// case, which a tolower on single bytes would not manage.
std::string lower(const std::string &text) { return QString::fromStdString(text).toCaseFolded().toStdString(); }

// A guild tag: letters a-z, digits and "_", at least 3 of them.
bool validTag(const std::string &tag) {
    return tag.size() >= 3 && std::all_of(tag.begin(), tag.end(), [](char ch) {
               return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
           });
}

// Lower-case spellings are enough here, because _setUsername runs validTag first and that refuses
// capitals.
bool reservedTag(const std::string &tag) { return tag == "admin" || tag == "hadrel" || tag == "support"; }

// The state comes out marked as present; a caller that announces a departure sets that to false
// afterwards.
tolvar::VoiceState voiceOf(const GuildBook::Guild &g, const std::string &channelId, const tolvar::GuildMember &m) {
    tolvar::VoiceState v;
    v.set_guild_id(g.guild.id());
    v.set_channel_id(channelId);
    v.set_user_id(m.user_id());
    v.set_present(true);
    v.set_name(m.name());
    v.set_initials(m.initials());
    v.set_avatar_url(m.avatar_url());
    return v;
}

}  // namespace demo_guilds

using demo_guilds::FakeCall;
using demo_guilds::FakeReply;

GuildBook::GuildBook(Options options)
    : _options(options) {
    // Zero or less means no fixed end, and the moment the book is made is taken instead. Every
    // world is seeded with this one value, however late the account makes its first call.
    if (_options.historyEnd <= 0) _options.historyEnd = std::time(nullptr);
}

// With a start of 0, rfind looks at the beginning only, so this is a prefix test. The ids made in
// _createChannel have to begin with this prefix, or chat calls on those channels would go past
// this book.
bool GuildBook::isChannel(const std::string &chatId) { return chatId.rfind("gch_", 0) == 0; }

// Seeds a world on the account's first call and returns the same one afterwards, so each account
// changes only guilds of its own. The caller must hold `_mutex`.
GuildBook::World &GuildBook::_world(const std::string &account) {
    auto found = _worlds.find(account);
    if (found == _worlds.end())
        found = _worlds.emplace(account, seedGuildWorld(account, _options.bigGuildMembers, _options.historyEnd)).first;
    return found->second;
}

// Queues an event for one account. It carries only the guild's id and the kind of event, not the
// new contents. It is serialised at once, so the guild may change or vanish before the event is
// taken.
void GuildBook::_echoGuild(const std::string &account, const std::string &guildId, const std::string &kind) {
    tolvar::Envelope e;
    e.set_type("guild");
    e.set_guild_id(guildId);
    e.set_guild_event(kind);
    _echoes.push_back({account, e.SerializeAsString()});
}

// Unlike a guild event, this one carries the whole voice state, so the receiver can apply it as it
// stands.
void GuildBook::_echoVoice(const std::string &account, const tolvar::VoiceState &state) {
    tolvar::Envelope e;
    e.set_type("voice");
    e.set_guild_id(state.guild_id());
    *e.mutable_voice_state() = state;
    _echoes.push_back({account, e.SerializeAsString()});
}

// The common end of the handlers that change a guild: one audit entry and one "updated" event. It
// belongs after the change and on the successful path only, so a refused request leaves no trace
// in either.
void GuildBook::_changed(const std::string &account, Guild &guild, const std::string &action, const std::string &target,
                         const std::string &detail) {
    _audit(guild, action, target, detail);
    _echoGuild(account, guild.guild.id(), "updated");
}

// Entries are appended, so the list runs oldest first and _auditLog walks it backwards. The actor
// is the fixed demo name, whichever account made the call.
void GuildBook::_audit(Guild &guild, const std::string &action, const std::string &target, const std::string &detail) {
    tolvar::AuditEntry entry;
    entry.set_actor(demo_guilds::kActor);
    entry.set_action(action);
    entry.set_target(target);
    entry.set_detail(detail);
    entry.set_at(demo_guilds::nowMs());
    guild.audit.push_back(std::move(entry));
}

// Hands over what was queued since the last call and leaves the queue empty. Delayed work has no
// timer of its own: it runs here, so a step that is due waits for the next call.
std::vector<GuildBook::Echo> GuildBook::takeEchoes(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(_mutex);
    // The partition is stable, so steps that are overdue together run in the order they were
    // queued. After a pause of two minutes the walk still joins, moves and leaves in turn.
    const auto ready = std::stable_partition(_due.begin(), _due.end(), [now](const Due &due) { return due.at <= now; });
    // The due entries are moved out and erased before the first one runs, so a step could queue
    // further work without disturbing this loop.
    std::vector<Due> running(std::make_move_iterator(_due.begin()), std::make_move_iterator(ready));
    _due.erase(_due.begin(), ready);
    // The steps run with `_mutex` held. They may use `_world` and the echo helpers but none of the
    // public methods that lock, because a std::mutex cannot be taken twice by one thread.
    for (Due &due : running) due.run();
    // The queue is taken after the steps have run, so their echoes leave with this same call.
    return std::exchange(_echoes, {});
}

// Each method with what it needs: a guild the account is in (named by the request's field 1,
// `guild_id` in every guild request), and one of the rights bits there (0: none).
const std::map<std::string, GuildBook::Method> &GuildBook::_methods() {
    // Built once on first use and only read afterwards, so it needs no lock. A line here is all
    // that connects a handler: methods() lists it for the backend and `answer` dispatches by it.
    // Where the rights are 0, `answer` checks only membership, and anything stricter, such as
    // ownership for DeleteGuild, is up to the handler.
    static const std::map<std::string, Method> handlers{
        {"GetGuilds", {&GuildBook::_getGuilds, false, 0}},
        {"GetGuild", {&GuildBook::_getGuild, true, 0}},
        {"GetGuildMembers", {&GuildBook::_getMembers, true, 0}},
        {"CreateGuild", {&GuildBook::_createGuild, false, 0}},
        {"UpdateGuild", {&GuildBook::_updateGuild, true, kGuildManageGuild}},
        {"DeleteGuild", {&GuildBook::_deleteGuild, true, 0}},
        {"LeaveGuild", {&GuildBook::_leaveGuild, true, 0}},
        {"SetGuildUsername", {&GuildBook::_setUsername, true, kGuildManageGuild}},
        {"PreviewGuildInvite", {&GuildBook::_preview, false, 0}},
        {"JoinGuildByInvite", {&GuildBook::_join, false, 0}},
        {"CreateGuildInvite", {&GuildBook::_createInvite, true, kGuildCreateInvite}},
        {"CreateCategory", {&GuildBook::_createCategory, true, kGuildManageChannels}},
        {"UpdateCategory", {&GuildBook::_updateCategory, true, kGuildManageChannels}},
        {"DeleteCategory", {&GuildBook::_deleteCategory, true, kGuildManageChannels}},
        {"CreateChannel", {&GuildBook::_createChannel, true, kGuildManageChannels}},
        {"UpdateChannel", {&GuildBook::_updateChannel, true, kGuildManageChannels}},
        {"DeleteChannel", {&GuildBook::_deleteChannel, true, kGuildManageChannels}},
        {"ReorderChannels", {&GuildBook::_reorder, true, kGuildManageChannels}},
        {"GetChannelOverwrites", {&GuildBook::_overwrites, true, kGuildManageChannels}},
        {"SetChannelOverwrite", {&GuildBook::_setOverwrite, true, kGuildManageChannels}},
        {"CreateRole", {&GuildBook::_createRole, true, kGuildManageRoles}},
        {"UpdateRole", {&GuildBook::_updateRole, true, kGuildManageRoles}},
        {"DeleteRole", {&GuildBook::_deleteRole, true, kGuildManageRoles}},
        {"SetMemberRoles", {&GuildBook::_setMemberRoles, true, kGuildManageRoles}},
        {"KickGuildMember", {&GuildBook::_kick, true, kGuildKickMembers}},
        {"BanGuildMember", {&GuildBook::_ban, true, kGuildBanMembers}},
        {"UnbanGuildMember", {&GuildBook::_unban, true, kGuildBanMembers}},
        {"TimeoutMember", {&GuildBook::_timeout, true, kGuildTimeoutMembers}},
        {"ListGuildBans", {&GuildBook::_bans, true, kGuildBanMembers}},
        {"GetGuildAuditLog", {&GuildBook::_auditLog, true, kGuildViewAuditLog}},
        {"JoinVoice", {&GuildBook::_joinVoice, true, 0}},
        {"LeaveVoice", {&GuildBook::_leaveVoice, true, 0}},
        {"UpdateVoiceState", {&GuildBook::_updateVoice, true, 0}},
    };
    return handlers;
}

// The names come from the dispatch table itself, so the paths that _scriptGuilds registers and the
// methods that `answer` knows cannot drift apart.
const std::vector<std::string> &GuildBook::methods() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto &[name, method] : _methods()) all.push_back(name);
        return all;
    }();
    return names;
}

// The one entry for guild methods. It refuses an unknown method, then a guild the account is not
// in, then a missing right, and runs the handler only when all of that has passed. The handler
// gets a non-null `g` if its method is marked as inGuild and null otherwise. A guild that was left
// gives NOT_FOUND, like one that never existed.
FakeReply GuildBook::answer(const std::string &method, const std::string &account, const std::string &session,
                            const FakeCall &call) {
    const auto found = _methods().find(method);
    if (found == _methods().end()) return demo_guilds::refuse(grpc::StatusCode::UNIMPLEMENTED, method);
    const Method &m = found->second;
    // The lock is held until the handler returns, so a handler must not call `send`, `history` or
    // another public method that locks.
    std::lock_guard lock(_mutex);
    World &world = _world(account);
    Guild *g = nullptr;
    if (m.inGuild) {
        // Only the guild id is read at this point; the handler parses the same request again as
        // its own type.
        g = demo_guilds::findGuild(world, call.requestAs<tolvar::GuildIdRequest>().guild_id());
        if (!g) return demo_guilds::noGuild();
        if (m.rights && !demo_guilds::allowed(*g, account, m.rights)) return demo_guilds::denied();
    }
    return (this->*m.handler)(world, g, account, session, call);
}

// The guild list, and Лев's walk between the club's voice channels once per account.
FakeReply GuildBook::_getGuilds(World &world, Guild *, const std::string &account, const std::string &,
                                const FakeCall &) {
    tolvar::GuildList list;
    for (Guild &g : world.guilds)
        if (g.joined) *list.add_guilds() = demo_guilds::guildRow(g, account);
    // The flag is set along with the first list, so a client that asks again does not start a
    // second walk.
    if (!world.voiceWalkQueued) {
        world.voiceWalkQueued = true;
        const auto start = std::chrono::steady_clock::now();
        // Each step finds the club again: it may have been left or changed meanwhile.
        const auto step = [this, account](const std::string &channel) {
            Guild *club = demo_guilds::findGuild(_world(account), kClubGuildId);
            tolvar::GuildMember *lev = club ? demo_guilds::findMember(*club, "u_lev") : nullptr;
            // A club that was left, or a member who was kicked or banned meanwhile, ends the walk:
            // the remaining steps do nothing.
            if (!lev) return;
            // The guild keeps one voice state per person, so the entry for the old channel goes
            // before a new one is added.
            std::erase_if(club->voice, [](const tolvar::VoiceState &v) { return v.user_id() == "u_lev"; });
            tolvar::VoiceState state = demo_guilds::voiceOf(*club, channel, *lev);
            // An empty channel is the last step. The event still has to name the channel he
            // leaves, the one he entered at 60 seconds, and the state is sent but not stored.
            if (channel.empty()) {
                state.set_channel_id("gch_club_voice");
                state.set_present(false);
            } else {
                club->voice.push_back(state);
            }
            _echoVoice(account, state);
        };
        // The steps hold `this`, which is sound because `_due` is a member and runs only inside
        // takeEchoes. Each entry has its own copy of `step`.
        _due.push_back({start + demo_guilds::kWalkJoin, [step] { step("gch_club_cinema"); }});
        _due.push_back({start + demo_guilds::kWalkMove, [step] { step("gch_club_voice"); }});
        _due.push_back({start + demo_guilds::kWalkLeave, [step] { step({}); }});
    }
    return FakeReply::of(list);
}

FakeReply GuildBook::_getGuild(World &, Guild *g, const std::string &account, const std::string &, const FakeCall &) {
    return FakeReply::of(demo_guilds::snapshot(*g, account));
}

// A page of the members whose name or nick holds the query; a session's first page of a guild
// brings a third of its members online.
FakeReply GuildBook::_getMembers(World &, Guild *g, const std::string &account, const std::string &session,
                                 const FakeCall &call) {
    const auto request = call.requestAs<tolvar::GetGuildMembersRequest>();
    const std::string query = demo_guilds::lower(request.query());
    std::vector<const tolvar::GuildMember *> kept;
    for (const tolvar::GuildMember &m : g->members)
        if (query.empty() || demo_guilds::lower(m.name()).find(query) != std::string::npos ||
            demo_guilds::lower(m.nick()).find(query) != std::string::npos)
            kept.push_back(&m);
    tolvar::GuildMemberList list;
    // The total counts all matches and not just this page, so the client can tell whether there is
    // more to fetch.
    list.set_total(int(kept.size()));
    // A negative offset counts as 0, and one past the end gives an empty page. With 10 matches,
    // offset 8 and limit 5 the page holds indexes 8 and 9; without a limit it runs to the end.
    const size_t begin = std::min(kept.size(), size_t(std::max(0, request.offset())));
    const size_t end = request.limit() > 0 ? std::min(kept.size(), begin + size_t(request.limit())) : kept.size();
    for (size_t i = begin; i < end; ++i) *list.add_members() = *kept[i];
    // The insert reports whether the pair is new, so presence goes out once per session and guild,
    // whatever query or offset that first call had.
    if (_online.insert({session, g->guild.id()}).second) {
        // The step of 3 runs over the whole guild and not the filtered page: indexes 0, 3, 6 and
        // so on. The account itself is passed over and gets no event about its own presence.
        for (size_t i = 0; i < g->members.size(); i += 3) {
            if (g->members[i].user_id() == account) continue;
            tolvar::Envelope e;
            e.set_type("presence");
            e.set_presence_user_id(g->members[i].user_id());
            e.set_presence_online(true);
            _echoes.push_back({account, e.SerializeAsString()});
        }
    }
    return FakeReply::of(list);
}

FakeReply GuildBook::_createGuild(World &world, Guild *, const std::string &account, const std::string &,
                                  const FakeCall &call) {
    const auto request = call.requestAs<tolvar::CreateGuildRequest>();
    // The trimmed name is the one that is checked and stored, so a name made of spaces comes out
    // empty and is refused.
    const std::string name = QString::fromStdString(request.name()).trimmed().toStdString();
    if (name.empty()) return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    // The name is folded first, so the reserved word is found in any letter case and anywhere
    // within it.
    if (demo_guilds::lower(name).find("hadrel") != std::string::npos)
        return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Название зарезервировано");
    // The counter moves only after the checks and never goes back, so the id of a deleted guild is
    // not given out again. The three characters "gd_" matter: the ids of categories, channels and
    // roles and the invite tokens are built from what follows them, "new1" for "gd_new1".
    const std::string id = "gd_new" + std::to_string(++world.madeGuilds);
    world.guilds.push_back(newGuild(account, id, name, request.template_(), request.icon_url()));
    // The log entry and the event are made separately here instead of through _changed, because
    // the event has to say "created" and not "updated".
    _audit(world.guilds.back(), "guild_update", name, "создан");
    _echoGuild(account, id, "created");
    return FakeReply::of(demo_guilds::snapshot(world.guilds.back(), account));
}

FakeReply GuildBook::_updateGuild(World &, Guild *g, const std::string &account, const std::string &,
                                  const FakeCall &call) {
    const auto request = call.requestAs<tolvar::UpdateGuildRequest>();
    // The check stands before the first write, so a refused request changes nothing. Below, a
    // field absent from the request keeps its value, while one that is sent empty is cleared; the
    // name is the exception and may not be blank.
    if (request.has_name() && QString::fromStdString(request.name()).trimmed().isEmpty())
        return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    if (request.has_name()) g->guild.set_name(request.name());
    if (request.has_description()) g->guild.set_description(request.description());
    if (request.has_icon_url()) g->guild.set_icon_url(request.icon_url());
    if (request.has_banner_url()) g->guild.set_banner_url(request.banner_url());
    if (request.has_accent()) g->guild.set_accent(request.accent());
    if (request.has_system_channel_id()) g->guild.set_system_channel_id(request.system_channel_id());
    _changed(account, *g, "guild_update", g->guild.name());
    return FakeReply::of(demo_guilds::guildRow(*g, account));
}

// The club cannot be deleted (it is the demo's own); another guild only by its owner.
FakeReply GuildBook::_deleteGuild(World &world, Guild *g, const std::string &account, const std::string &,
                                  const FakeCall &call) {
    // The id is held by value because the erase below removes the guild that `g` points at; `g`
    // must not be used after that.
    const std::string id = call.requestAs<tolvar::GuildIdRequest>().guild_id();
    if (!demo_guilds::isOwner(*g, account)) return demo_guilds::denied();
    if (!g->deletable) return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "Этот сервер нельзя удалить");
    std::erase_if(world.guilds, [&id](const Guild &guild) { return guild.guild.id() == id; });
    _echoGuild(account, id, "deleted");
    return demo_guilds::empty();
}

// The owner hands the guild on before leaving: leaving is refused.
FakeReply GuildBook::_leaveGuild(World &, Guild *g, const std::string &account, const std::string &, const FakeCall &) {
    if (demo_guilds::isOwner(*g, account))
        return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "Владелец не может покинуть сервер");
    // The guild is only marked as left and stays in the world, so an invite can bring the account
    // back to the same channels and messages.
    g->joined = false;
    // The account's roles and nick go with its member entry; a later join makes a new entry
    // without them.
    std::erase_if(g->members, [&account](const tolvar::GuildMember &m) { return m.user_id() == account; });
    std::erase_if(g->voice, [&account](const tolvar::VoiceState &v) { return v.user_id() == account; });
    _echoGuild(account, g->guild.id(), "left");
    return demo_guilds::empty();
}

FakeReply GuildBook::_setUsername(World &world, Guild *g, const std::string &account, const std::string &,
                                  const FakeCall &call) {
    const auto request = call.requestAs<tolvar::SetGuildUsernameRequest>();
    const std::string &tag = request.username();
    // An empty tag skips the checks and takes the guild's tag away.
    if (!tag.empty()) {
        if (!demo_guilds::validTag(tag))
            return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "3+ символа: a-z, 0-9, _");
        // The guild itself is passed over, so setting the tag it already has succeeds. The search
        // covers this account's world, including guilds it has left.
        const bool taken = std::any_of(world.guilds.begin(), world.guilds.end(), [&](const Guild &other) {
            return other.guild.id() != g->guild.id() && other.guild.username() == tag;
        });
        if (taken || demo_guilds::reservedTag(tag))
            return demo_guilds::refuse(grpc::StatusCode::ALREADY_EXISTS, "занят");
    }
    g->guild.set_username(tag);
    _changed(account, *g, "username", tag);
    return demo_guilds::empty();
}

// The guild a slug leads to: an invite made here, "club_<n>" for the club, or a guild's tag.
FakeReply GuildBook::_preview(World &world, Guild *, const std::string &account, const std::string &,
                              const FakeCall &call) {
    const std::string slug = call.requestAs<tolvar::GuildSlugRequest>().slug();
    std::string id;
    // Made invites are looked up first, then the club pattern, then the tags. The test for more
    // than 5 characters asks for at least one digit after "club_", since the search for a
    // non-digit finds nothing in an empty rest either.
    if (const auto invite = world.inviteTokens.find(slug); invite != world.inviteTokens.end()) id = invite->second;
    else if (slug.rfind("club_", 0) == 0 && slug.size() > 5 &&
             slug.find_first_not_of("0123456789", 5) == std::string::npos)
        id = kClubGuildId;
    else
        for (const Guild &g : world.guilds)
            if (!slug.empty() && g.guild.username() == slug) id = g.guild.id();
    // Guilds that are not joined are searched as well, because an invite has to work for a guild
    // the account is not in.
    Guild *g = id.empty() ? nullptr : demo_guilds::findGuild(world, id, false);
    if (!g) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "Приглашение недействительно");
    tolvar::GuildInvitePreview preview;
    *preview.mutable_guild() = demo_guilds::guildRow(*g, account);
    preview.set_already_member(g->joined);
    return FakeReply::of(preview);
}

FakeReply GuildBook::_join(World &world, Guild *, const std::string &account, const std::string &session,
                           const FakeCall &call) {
    // The preview resolves the slug, so both methods accept the same slugs and refuse with the
    // same status and text. It is called directly and not through `answer`, which would take the
    // lock again.
    const FakeReply preview = _preview(world, nullptr, account, session, call);
    if (!preview.status.ok()) return preview;
    tolvar::GuildInvitePreview found;
    found.ParseFromString(preview.body);
    Guild *g = demo_guilds::findGuild(world, found.guild().id(), false);
    // There is no null check because the preview found this id a moment ago under the same lock.
    // Joining a guild the account is already in changes nothing and sends no event, but still
    // returns the snapshot.
    if (!g->joined) {
        g->joined = true;
        // This keeps a user from being listed twice; findMember would only ever reach the first
        // entry.
        if (!demo_guilds::findMember(*g, account)) {
            tolvar::GuildMember me;
            me.set_user_id(account);
            me.set_name(demo_guilds::kActor);
            me.set_initials("D");
            me.set_joined_at(demo_guilds::nowMs());
            g->members.push_back(std::move(me));
        }
        _echoGuild(account, g->guild.id(), "created");
    }
    return FakeReply::of(demo_guilds::snapshot(*g, account));
}

FakeReply GuildBook::_createInvite(World &world, Guild *g, const std::string &account, const std::string &,
                                   const FakeCall &call) {
    const auto request = call.requestAs<tolvar::CreateGuildInviteRequest>();
    // Tokens of the club read "club_1", those of a guild "gd_new1" read "new1_2". The counter
    // belongs to the world and not to the guild, so no number is used twice within an account.
    const std::string prefix = g->guild.id() == kClubGuildId ? "club" : g->guild.id().substr(3);
    const std::string token = prefix + "_" + std::to_string(++world.invites);
    world.inviteTokens[token] = g->guild.id();
    tolvar::InviteLinkPb link;
    link.set_token(token);
    link.set_chat_id(g->guild.id());
    link.set_creator_id(account);
    link.set_creator_name(demo_guilds::kActor);
    // Invite times are in seconds, while audit entries, bans and time-outs use milliseconds, hence
    // the division.
    link.set_created_at(demo_guilds::nowMs() / 1000);
    link.set_expires_at(request.expires_at());
    link.set_usage_limit(request.usage_limit());
    _changed(account, *g, "invite_create", token);
    return FakeReply::of(link);
}

FakeReply GuildBook::_createCategory(World &, Guild *g, const std::string &account, const std::string &,
                                     const FakeCall &call) {
    const auto request = call.requestAs<tolvar::CreateCategoryRequest>();
    if (request.name().empty()) return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    int position = 0;
    // One past the highest position puts the new category last; the first category of a guild gets
    // 0.
    for (const tolvar::GuildCategory &c : g->categories) position = std::max(position, c.position() + 1);
    tolvar::GuildCategory category;
    // Categories, channels and roles share the counter `made`. The numbers of one sort can
    // therefore have gaps, but none comes back after a deletion.
    category.set_id("gcat_" + g->guild.id().substr(3) + "_new" + std::to_string(++g->made));
    category.set_name(request.name());
    category.set_position(position);
    g->categories.push_back(category);
    _changed(account, *g, "category_create", category.name());
    return FakeReply::of(category);
}

FakeReply GuildBook::_updateCategory(World &, Guild *g, const std::string &account, const std::string &,
                                     const FakeCall &call) {
    const auto request = call.requestAs<tolvar::UpdateCategoryRequest>();
    tolvar::GuildCategory *category = demo_guilds::findCategory(*g, request.category_id());
    if (!category) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such category");
    if (request.name().empty()) return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    category->set_name(request.name());
    const tolvar::GuildCategory answer = *category;
    _changed(account, *g, "category_update", answer.name());
    return FakeReply::of(answer);
}

// The category's channels stay, uncategorised, after the channels that had no category.
FakeReply GuildBook::_deleteCategory(World &, Guild *g, const std::string &account, const std::string &,
                                     const FakeCall &call) {
    const auto request = call.requestAs<tolvar::DeleteCategoryRequest>();
    const tolvar::GuildCategory *category = demo_guilds::findCategory(*g, request.category_id());
    if (!category) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such category");
    // Copied for the log, since `category` points into the list that is erased from below.
    const std::string name = category->name();
    // Taken once, before any channel moves. With uncategorised channels at 0 and 1, two channels
    // of the deleted category get 2 and 3.
    int next = demo_guilds::nextPosition(*g, "");
    // columnOrder has collected its pointers before the loop starts, so changing parents and
    // positions inside does not disturb the walk, and the channels keep the order they had in the
    // category.
    for (GuildBook::Channel *c : demo_guilds::columnOrder(*g))
        if (c->chat.parent_id() == request.category_id()) {
            c->chat.set_parent_id("");
            c->chat.set_position(next++);
        }
    std::erase_if(g->categories, [&](const tolvar::GuildCategory &c) { return c.id() == request.category_id(); });
    _changed(account, *g, "category_delete", name);
    return demo_guilds::empty();
}

FakeReply GuildBook::_createChannel(World &, Guild *g, const std::string &account, const std::string &,
                                    const FakeCall &call) {
    const auto request = call.requestAs<tolvar::CreateChannelRequest>();
    const std::string kind = demo_guilds::channelKind(request.kind());
    if (request.name().empty() || kind.empty())
        return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    if (!request.parent_id().empty() && !demo_guilds::findCategory(*g, request.parent_id()))
        return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such category");
    Channel c;
    c.chat.set_id("gch_" + g->guild.id().substr(3) + "_new" + std::to_string(++g->made));
    c.chat.set_name(request.name());
    c.chat.set_kind(kind);
    c.chat.set_guild_id(g->guild.id());
    c.chat.set_parent_id(request.parent_id());
    // The new channel goes to the end of its category, or of the uncategorised channels when the
    // parent id is empty.
    c.chat.set_position(demo_guilds::nextPosition(*g, request.parent_id()));
    c.chat.set_description(request.topic());
    c.chat.set_group(true);
    g->channels.push_back(c);
    _changed(account, *g, "channel_create", "#" + c.chat.name());
    return FakeReply::of(demo_guilds::channelRow(*g, g->channels.back(), account));
}

// The client sends the channel's name, topic and category every time; the avatar only with
// `set_avatar`.
FakeReply GuildBook::_updateChannel(World &, Guild *g, const std::string &account, const std::string &,
                                    const FakeCall &call) {
    const auto request = call.requestAs<tolvar::UpdateChannelRequest>();
    Channel *c = demo_guilds::findChannel(*g, request.channel_id());
    if (!c) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel");
    // All refusals come before the first write, so a request with a good name and an unknown
    // category changes neither.
    if (request.has_name() && request.name().empty())
        return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    if (request.has_parent_id() && !request.parent_id().empty() && !demo_guilds::findCategory(*g, request.parent_id()))
        return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such category");
    if (request.has_name()) c->chat.set_name(request.name());
    if (request.has_topic()) c->chat.set_description(request.topic());
    // Only a real change of category moves the channel. A request that repeats the current one
    // leaves it in its place instead of sending it to the end.
    if (request.has_parent_id() && request.parent_id() != c->chat.parent_id()) {
        // The position is worked out before the parent changes, or the channel would count itself.
        // Moved into a category whose last channel is at 2 it gets 3, even if it stood at 7
        // before.
        c->chat.set_position(demo_guilds::nextPosition(*g, request.parent_id()));
        c->chat.set_parent_id(request.parent_id());
    }
    if (request.set_avatar()) c->chat.set_avatar_url(request.avatar_url());
    _changed(account, *g, "channel_update", "#" + c->chat.name());
    return FakeReply::of(demo_guilds::channelRow(*g, *c, account));
}

FakeReply GuildBook::_deleteChannel(World &, Guild *g, const std::string &account, const std::string &,
                                    const FakeCall &call) {
    const auto request = call.requestAs<tolvar::DeleteChannelRequest>();
    const Channel *c = demo_guilds::findChannel(*g, request.channel_id());
    if (!c) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel");
    // Copied for the log, because `c` points at the channel that is about to be erased.
    const std::string name = c->chat.name();
    std::erase_if(g->channels, [&](const Channel &channel) { return channel.chat.id() == request.channel_id(); });
    // The voice states of the channel go with it, or snapshots would still list people in a
    // channel that no longer exists.
    std::erase_if(g->voice, [&](const tolvar::VoiceState &v) { return v.channel_id() == request.channel_id(); });
    _changed(account, *g, "channel_delete", "#" + name);
    return demo_guilds::empty();
}

// Every position names a channel and a category of the guild ("" for none), or nothing moves.
FakeReply GuildBook::_reorder(World &, Guild *g, const std::string &account, const std::string &,
                              const FakeCall &call) {
    const auto request = call.requestAs<tolvar::ReorderChannelsRequest>();
    for (const tolvar::ChannelPosition &p : request.positions())
        if (!demo_guilds::findChannel(*g, p.channel_id()) ||
            (!p.parent_id().empty() && !demo_guilds::findCategory(*g, p.parent_id())))
            return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel or category");
    for (const std::string &id : request.category_order())
        if (!demo_guilds::findCategory(*g, id))
            return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such category");
    // The results are used without a null check from here on, since the loops above have found
    // every id under the same lock. A channel named twice ends up where its last entry puts it.
    for (const tolvar::ChannelPosition &p : request.positions()) {
        Channel *c = demo_guilds::findChannel(*g, p.channel_id());
        c->chat.set_parent_id(p.parent_id());
        c->chat.set_position(p.position());
    }
    // A category's index in the request becomes its position: three ids get 0, 1 and 2. Categories
    // that are not named keep theirs, so a partial list can leave two at the same place, where
    // their stored order decides.
    for (int i = 0; i < request.category_order_size(); ++i)
        demo_guilds::findCategory(*g, request.category_order(i))->set_position(i);
    _changed(account, *g, "channel_update", std::to_string(request.positions_size()) + " каналов", "порядок");
    return demo_guilds::empty();
}

FakeReply GuildBook::_overwrites(World &, Guild *g, const std::string &, const std::string &, const FakeCall &call) {
    const auto request = call.requestAs<tolvar::ChannelIdPair>();
    const Channel *c = demo_guilds::findChannel(*g, request.channel_id());
    if (!c) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel");
    tolvar::ChannelOverwriteList list;
    for (const tolvar::OverwritePb &o : c->overwrites) *list.add_overwrites() = o;
    return FakeReply::of(list);
}

// An overwrite that neither allows nor denies anything is removed.
FakeReply GuildBook::_setOverwrite(World &, Guild *g, const std::string &account, const std::string &,
                                   const FakeCall &call) {
    const auto request = call.requestAs<tolvar::SetChannelOverwriteRequest>();
    Channel *c = demo_guilds::findChannel(*g, request.channel_id());
    if (!c) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel");
    const tolvar::OverwritePb &o = request.overwrite();
    // The target is looked up among the roles only, so the id of a user is refused.
    const tolvar::Role *target = demo_guilds::findRole(*g, o.target_id());
    if (!target) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such role");
    // Dropping the old entry first keeps one overwrite per role. The replacement goes to the end
    // of the list, and channelPerms applies it after the other roles' overwrites.
    std::erase_if(c->overwrites, [&o](const tolvar::OverwritePb &old) { return old.target_id() == o.target_id(); });
    const bool clears = o.allow() == 0 && o.deny() == 0;
    if (!clears) c->overwrites.push_back(o);
    _changed(account, *g, clears ? "overwrite_delete" : "overwrite_set", "#" + c->chat.name(), target->name());
    return demo_guilds::empty();
}

// A new role goes lowest, just above @everyone.
FakeReply GuildBook::_createRole(World &, Guild *g, const std::string &account, const std::string &,
                                 const FakeCall &call) {
    const auto request = call.requestAs<tolvar::CreateRoleRequest>();
    if (request.name().empty()) return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    // Makes room at position 1: roles at 1 and 2 move to 2 and 3, while @everyone stays where it
    // is.
    for (tolvar::Role &r : g->roles)
        if (r.id() != g->guild.id()) r.set_position(r.position() + 1);
    tolvar::Role role;
    role.set_id("gr_" + g->guild.id().substr(3) + "_new" + std::to_string(++g->made));
    role.set_guild_id(g->guild.id());
    role.set_name(request.name());
    role.set_color(request.color());
    role.set_perms(request.perms());
    role.set_hoist(request.hoist());
    role.set_mentionable(request.mentionable());
    role.set_position(1);
    g->roles.push_back(role);
    _changed(account, *g, "role_create", role.name());
    return FakeReply::of(role);
}

FakeReply GuildBook::_updateRole(World &, Guild *g, const std::string &account, const std::string &,
                                 const FakeCall &call) {
    const auto request = call.requestAs<tolvar::UpdateRoleRequest>();
    tolvar::Role *role = demo_guilds::findRole(*g, request.role_id());
    if (!role) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such role");
    if (request.has_name() && request.name().empty())
        return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "Введите название");
    // A new name for @everyone is passed over without an error, and the rest of the request still
    // applies, so its rights can be edited.
    if (request.has_name() && role->id() != g->guild.id()) role->set_name(request.name());
    if (request.has_color()) role->set_color(request.color());
    if (request.has_perms()) role->set_perms(request.perms());
    if (request.has_hoist()) role->set_hoist(request.hoist());
    if (request.has_mentionable()) role->set_mentionable(request.mentionable());
    const tolvar::Role answer = *role;
    _changed(account, *g, "role_update", answer.name());
    return FakeReply::of(answer);
}

FakeReply GuildBook::_deleteRole(World &, Guild *g, const std::string &account, const std::string &,
                                 const FakeCall &call) {
    const auto request = call.requestAs<tolvar::DeleteRoleRequest>();
    const tolvar::Role *role = demo_guilds::findRole(*g, request.role_id());
    if (!role) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such role");
    // guildPerms counts this role for everyone, so it has to exist as long as the guild does.
    if (role->id() == g->guild.id())
        return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "@everyone нельзя удалить");
    // Both are copied before the erase, which leaves `role` dangling; the id is still needed for
    // the members and channels below.
    const std::string id = role->id(), name = role->name();
    std::erase_if(g->roles, [&id](const tolvar::Role &r) { return r.id() == id; });
    // The ids to keep are copied out, the repeated field is cleared, and they are put back in the
    // same order. Without this, members would go on listing a role that findRole no longer finds.
    for (tolvar::GuildMember &m : g->members) {
        std::vector<std::string> kept;
        for (const std::string &r : m.role_ids())
            if (r != id) kept.push_back(r);
        m.clear_role_ids();
        for (std::string &r : kept) m.add_role_ids(std::move(r));
    }
    // Overwrites of the role go too. They could not be cleared later, since _setOverwrite refuses
    // a role that does not exist.
    for (Channel &c : g->channels)
        std::erase_if(c.overwrites, [&id](const tolvar::OverwritePb &o) { return o.target_id() == id; });
    _changed(account, *g, "role_delete", name);
    return demo_guilds::empty();
}

FakeReply GuildBook::_setMemberRoles(World &, Guild *g, const std::string &account, const std::string &,
                                     const FakeCall &call) {
    const auto request = call.requestAs<tolvar::SetMemberRolesRequest>();
    tolvar::GuildMember *m = demo_guilds::findMember(*g, request.user_id());
    if (!m) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "not a member");
    // Every id is checked before the member's roles are cleared, so one bad id leaves them as they
    // were. @everyone is refused because it applies without being listed.
    for (const std::string &r : request.role_ids())
        if (r == g->guild.id() || !demo_guilds::findRole(*g, r))
            return demo_guilds::refuse(grpc::StatusCode::INVALID_ARGUMENT, "no such role");
    // The request names the complete new set and not a change to the old one, so an empty list
    // takes all roles away.
    m->clear_role_ids();
    std::string detail;
    for (const std::string &r : request.role_ids()) {
        m->add_role_ids(r);
        // Collects the role names for the audit entry, separated by commas; the loop above has
        // made sure that each role is found.
        detail += (detail.empty() ? "" : ", ") + demo_guilds::findRole(*g, r)->name();
    }
    _changed(account, *g, "member_roles", m->name(), detail);
    return demo_guilds::empty();
}

// Neither the owner nor the account itself can be removed or silenced.
FakeReply GuildBook::_kick(World &, Guild *g, const std::string &account, const std::string &, const FakeCall &call) {
    const auto request = call.requestAs<tolvar::KickGuildMemberRequest>();
    const tolvar::GuildMember *m = demo_guilds::findMember(*g, request.user_id());
    if (!m) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "not a member");
    if (m->owner() || m->user_id() == account)
        return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "cannot remove this member");
    // Copied before the erase, because `m` points into the member list.
    const std::string name = m->name();
    std::erase_if(g->members, [&](const tolvar::GuildMember &x) { return x.user_id() == request.user_id(); });
    // Voice states are kept apart from the members, so they have to be erased separately, or the
    // person would still appear in a voice channel.
    std::erase_if(g->voice, [&](const tolvar::VoiceState &v) { return v.user_id() == request.user_id(); });
    _changed(account, *g, "kick", name, request.reason());
    return demo_guilds::empty();
}

FakeReply GuildBook::_ban(World &, Guild *g, const std::string &account, const std::string &, const FakeCall &call) {
    const auto request = call.requestAs<tolvar::BanGuildMemberRequest>();
    const tolvar::GuildMember *m = demo_guilds::findMember(*g, request.user_id());
    if (!m) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "not a member");
    if (m->owner() || m->user_id() == account)
        return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "cannot ban this member");
    // The ban takes its own copy of the name, initials and picture: the member entry is erased
    // below, and _bans has no other source for them.
    tolvar::GuildBan ban;
    ban.set_user_id(m->user_id());
    ban.set_name(m->name());
    ban.set_avatar_url(m->avatar_url());
    ban.set_initials(m->initials());
    ban.set_reason(request.reason());
    ban.set_by(demo_guilds::kActor);
    ban.set_at(demo_guilds::nowMs());
    // Inserted at the front, so the stored list runs newest first and _bans can send it as it is.
    g->bans.insert(g->bans.begin(), ban);
    std::erase_if(g->members, [&](const tolvar::GuildMember &x) { return x.user_id() == request.user_id(); });
    std::erase_if(g->voice, [&](const tolvar::VoiceState &v) { return v.user_id() == request.user_id(); });
    _changed(account, *g, "ban", ban.name(), request.reason());
    return demo_guilds::empty();
}

FakeReply GuildBook::_unban(World &, Guild *g, const std::string &account, const std::string &, const FakeCall &call) {
    const auto request = call.requestAs<tolvar::UnbanGuildMemberRequest>();
    const auto ban = std::find_if(g->bans.begin(), g->bans.end(),
                                  [&](const tolvar::GuildBan &b) { return b.user_id() == request.user_id(); });
    if (ban == g->bans.end()) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "not banned");
    const std::string name = ban->name();
    // Only the ban is removed; the person is not put back among the members.
    g->bans.erase(ban);
    _changed(account, *g, "unban", name);
    return demo_guilds::empty();
}

// A time in the past lifts the time-out.
FakeReply GuildBook::_timeout(World &, Guild *g, const std::string &account, const std::string &,
                              const FakeCall &call) {
    const auto request = call.requestAs<tolvar::TimeoutMemberRequest>();
    tolvar::GuildMember *m = demo_guilds::findMember(*g, request.user_id());
    if (!m) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "not a member");
    if (m->owner() || m->user_id() == account)
        return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "cannot time out this member");
    // `until_ms` is a point in time in Unix milliseconds, not a duration: a value of 60000 lies in
    // 1970 and so lifts the time-out. No time-out is stored as 0.
    const bool lifts = request.until_ms() <= demo_guilds::nowMs();
    m->set_timeout_until(lifts ? 0 : request.until_ms());
    _changed(account, *g, lifts ? "timeout_lift" : "timeout", m->name(), request.reason());
    return demo_guilds::empty();
}

FakeReply GuildBook::_bans(World &, Guild *g, const std::string &, const std::string &, const FakeCall &) {
    tolvar::GuildBanList list;
    for (const tolvar::GuildBan &b : g->bans) *list.add_bans() = b;
    return FakeReply::of(list);
}

// Newest first.
FakeReply GuildBook::_auditLog(World &, Guild *g, const std::string &, const std::string &, const FakeCall &) {
    tolvar::GuildAuditLog log;
    for (auto it = g->audit.rbegin(); it != g->audit.rend(); ++it) *log.add_entries() = *it;
    return FakeReply::of(log);
}

// There is no media server for voice channels here: the answer says so.
FakeReply GuildBook::_joinVoice(World &, Guild *g, const std::string &account, const std::string &,
                                const FakeCall &call) {
    const auto request = call.requestAs<tolvar::JoinVoiceRequest>();
    const Channel *c = demo_guilds::findChannel(*g, request.channel_id());
    // A text channel gets the same refusal as an unknown id.
    if (!c || c->chat.kind() != "guild_voice")
        return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel");
    // The right to connect is tested in the channel and not in the guild, since an overwrite may
    // deny it here to an account that has it elsewhere.
    if (!(demo_guilds::channelPerms(*g, *c, account) & kGuildConnect)) return demo_guilds::denied();
    // Nothing is stored and no event is sent at this point; the account enters the guild's voice
    // list through _updateVoice.
    tolvar::JoinVoiceResponse response;
    response.set_configured(false);
    return FakeReply::of(response);
}

FakeReply GuildBook::_leaveVoice(World &, Guild *g, const std::string &account, const std::string &,
                                 const FakeCall &call) {
    const auto request = call.requestAs<tolvar::LeaveVoiceRequest>();
    std::erase_if(g->voice, [&account](const tolvar::VoiceState &v) { return v.user_id() == account; });
    // A departure is sent as a state with `present` false, and its channel is the one named in the
    // request.
    tolvar::VoiceState gone;
    gone.set_guild_id(g->guild.id());
    gone.set_channel_id(request.channel_id());
    gone.set_user_id(account);
    gone.set_present(false);
    _echoVoice(account, gone);
    return demo_guilds::empty();
}

FakeReply GuildBook::_updateVoice(World &, Guild *g, const std::string &account, const std::string &,
                                  const FakeCall &call) {
    const auto request = call.requestAs<tolvar::UpdateVoiceStateRequest>();
    const Channel *c = demo_guilds::findChannel(*g, request.channel_id());
    const tolvar::GuildMember *me = demo_guilds::findMember(*g, account);
    if (!c || !me) return demo_guilds::refuse(grpc::StatusCode::NOT_FOUND, "no such channel");
    // The former entry is replaced as a whole, so each request has to carry all four flags, and a
    // move to another channel leaves nothing behind in the old one.
    std::erase_if(g->voice, [&account](const tolvar::VoiceState &v) { return v.user_id() == account; });
    tolvar::VoiceState state = demo_guilds::voiceOf(*g, c->chat.id(), *me);
    state.set_muted(request.muted());
    state.set_deafened(request.deafened());
    state.set_streaming(request.streaming());
    state.set_video(request.video());
    g->voice.push_back(state);
    _echoVoice(account, state);
    return demo_guilds::empty();
}

namespace demo_guilds {

// The guild and channel of a "gch_" id among the account's joined guilds.
std::pair<GuildBook::Guild *, GuildBook::Channel *> channelOf(GuildBook::World &world, const std::string &chatId) {
    // Channels of a guild that was left are not found and so answer like unknown ones. Either both
    // pointers are null or neither is, which lets callers test the channel alone.
    for (GuildBook::Guild &g : world.guilds)
        if (g.joined)
            if (GuildBook::Channel *c = findChannel(g, chatId)) return {&g, c};
    return {nullptr, nullptr};
}

FakeReply noChannel() { return refuse(grpc::StatusCode::NOT_FOUND, "no such channel"); }

// Lays `answer` over the chat method `method` for the requests that name a guild channel.
template <typename Request>
void answerChannels(fakes::FakeBackend &backend, const std::shared_ptr<GuildBook> &book,
                    const std::function<std::string(const FakeCall &)> &accountOf, const char *method,
                    FakeReply (GuildBook::*answer)(const std::string &, const Request &)) {
    const std::string path = std::string(kChatPath) + method;
    // The capture fetches the present handler before `on` puts this one in its place, so the chat
    // method has to be scripted first for other chats to reach it.
    backend.on(path, [book, accountOf, answer, landed = backend.handlerOf(path)](const FakeCall &call) {
        const auto request = call.requestAs<Request>();
        // A chat id without the channel prefix goes to the earlier handler with the call
        // unchanged; the account is asked for only after that.
        if (!GuildBook::isChannel(request.chat_id())) return landed ? landed(call) : unauthenticated();
        const std::string account = accountOf(call);
        if (account.empty()) return unauthenticated();
        return ((*book).*answer)(account, request);
    });
}

}  // namespace demo_guilds

FakeReply GuildBook::history(const std::string &account, const tolvar::HistoryRequest &request) {
    std::lock_guard lock(_mutex);
    const auto [g, c] = demo_guilds::channelOf(_world(account), request.chat_id());
    // A channel hidden from the account is refused like one that does not exist, so the reply does
    // not tell the two apart.
    if (!c || !demo_guilds::sees(*g, *c, account)) return demo_guilds::noChannel();
    // A lookup keeps the texts that hold the query; the channels carry no media.
    const QString query = QString::fromStdString(request.query()).trimmed().toCaseFolded();
    std::vector<const tolvar::Message *> kept;
    for (const tolvar::Message &m : c->messages)
        if (request.material_kind().empty() &&
            (query.isEmpty() || QString::fromStdString(m.text()).toCaseFolded().contains(query)))
            kept.push_back(&m);
    size_t end = kept.size();
    // Messages are stored with rising seq, so the page ends before the first one that reaches the
    // cursor. Without a cursor it ends with the newest match.
    if (request.before_seq() > 0) {
        end = 0;
        while (end < kept.size() && kept[end]->seq() < request.before_seq()) ++end;
    }
    // With seqs 1 to 10, a cursor of 8 and a limit of 3, `end` is 7 and `begin` is 4: seqs 5, 6
    // and 7 go out and has_more is true. Without a limit the page goes back to the oldest match.
    const size_t limit = request.limit() > 0 ? size_t(request.limit()) : end;
    const size_t begin = end > limit ? end - limit : 0;
    tolvar::MessageList list;
    for (size_t i = begin; i < end; ++i) *list.add_messages() = *kept[i];
    list.set_has_more(begin > 0);
    return FakeReply::of(list);
}

// A text in the club's "общий" gets Мира's answer a moment later.
FakeReply GuildBook::send(const std::string &account, const tolvar::SendRequest &request) {
    std::lock_guard lock(_mutex);
    const auto [g, c] = demo_guilds::channelOf(_world(account), request.chat_id());
    if (!c || !demo_guilds::sees(*g, *c, account)) return demo_guilds::noChannel();
    if (c->chat.kind() == "guild_voice")
        return demo_guilds::refuse(grpc::StatusCode::FAILED_PRECONDITION, "voice channel");
    // Posting in a news channel takes the right to manage messages; in a text channel the right to
    // send is enough.
    const std::int64_t needed = c->chat.kind() == "guild_news" ? kGuildManageMessages : kGuildSendMessages;
    if (!(demo_guilds::channelPerms(*g, *c, account) & needed)) return demo_guilds::denied();
    // A known client_msg_id, as in a retry after a lost reply, returns the stored message, so
    // nothing is added, echoed or answered twice. The keys are kept per channel, and an empty id
    // is not a key.
    if (const auto known = c->sentKeys.find(request.client_msg_id());
        !request.client_msg_id().empty() && known != c->sentKeys.end())
        for (const tolvar::Message &m : c->messages)
            if (m.seq() == known->second) return FakeReply::of(m);
    // Goes on from the last seq and not from the number of messages, so the order holds whatever
    // the seeded history ends with: 41 after 40, and 1 in an empty channel.
    const std::int64_t seq = c->messages.empty() ? 1 : c->messages.back().seq() + 1;
    tolvar::Message message;
    message.set_id(c->chat.id() + "_m" + std::to_string(seq));
    message.set_seq(seq);
    message.set_out(true);
    message.set_text(request.text());
    message.set_sender(demo_guilds::kActor);
    message.set_sender_id(account);
    message.set_time_unix(std::int64_t(std::time(nullptr)));
    if (request.has_reply()) *message.mutable_reply() = request.reply();
    *message.mutable_media() = request.media();
    if (!request.sticker().empty()) message.set_sticker(request.sticker());
    if (request.has_gif()) *message.mutable_gif() = request.gif();
    c->messages.push_back(message);
    if (!request.client_msg_id().empty()) c->sentKeys[request.client_msg_id()] = seq;
    // Sending also reads the channel: older messages from others stop counting as unread.
    c->readSeq = seq;
    // The account gets its own message as a live event as well, besides the reply to this call.
    tolvar::Envelope echo;
    echo.set_chat_id(c->chat.id());
    *echo.mutable_message() = message;
    _echoes.push_back({account, echo.SerializeAsString()});
    if (c->chat.id() == "gch_club_general" && !request.text().empty()) {
        // Only the ids are captured, because by the time the step runs the channel may be deleted
        // or the guild left, and `c` would dangle. The step looks the channel up again and gives
        // up if it is gone.
        const std::string chatId = c->chat.id();
        _due.push_back({std::chrono::steady_clock::now() + demo_guilds::kAnswerDelay, [this, account, chatId] {
                            const auto [club, general] = demo_guilds::channelOf(_world(account), chatId);
                            if (!general) return;
                            tolvar::Message answer;
                            // The history is not empty here: it holds at least the message that
                            // queued this answer. The seq is worked out now and not at queueing,
                            // since more messages may have come in between.
                            const std::int64_t next = general->messages.back().seq() + 1;
                            answer.set_id(chatId + "_m" + std::to_string(next));
                            answer.set_seq(next);
                            answer.set_text("Привет! Рада тебя видеть 👋");
                            answer.set_sender("Мира");
                            answer.set_sender_id("u_mira");
                            answer.set_time_unix(std::int64_t(std::time(nullptr)));
                            // `out` was left at false, so channelRow counts the answer as unread
                            // until the channel is read or written to again.
                            general->messages.push_back(answer);
                            tolvar::Envelope live;
                            live.set_chat_id(chatId);
                            *live.mutable_message() = answer;
                            _echoes.push_back({account, live.SerializeAsString()});
                        }});
    }
    return FakeReply::of(message);
}

FakeReply GuildBook::markRead(const std::string &account, const tolvar::MarkReadRequest &request) {
    std::lock_guard lock(_mutex);
    const auto [g, c] = demo_guilds::channelOf(_world(account), request.chat_id());
    if (!c) return demo_guilds::noChannel();
    const std::int64_t last = c->messages.empty() ? 0 : c->messages.back().seq();
    // The mark stays within the messages there are and never moves back. With the last seq at 10
    // and readSeq at 7, a request for 4 leaves 7, a request for 50 gives 10, and 0 means
    // everything.
    const std::int64_t upTo = request.up_to_seq() > 0 ? std::min(request.up_to_seq(), last) : last;
    c->readSeq = std::max(c->readSeq, upTo);
    return demo_guilds::empty();
}

FakeReply GuildBook::setPrefs(const std::string &account, const tolvar::SetChatPrefsRequest &request) {
    std::lock_guard lock(_mutex);
    const auto [g, c] = demo_guilds::channelOf(_world(account), request.chat_id());
    if (!c) return demo_guilds::noChannel();
    // Both are kept in the stored chat that channelRow copies, so the next snapshot shows them.
    // Both are written each time, so a request has to repeat the one it does not mean to change.
    c->chat.set_mute(request.mute());
    c->chat.set_pin(request.pin());
    return demo_guilds::empty();
}

std::vector<tolvar::MessageHit> GuildBook::search(const std::string &account, const std::string &query) {
    const QString folded = QString::fromStdString(query).trimmed().toCaseFolded();
    std::vector<tolvar::MessageHit> hits;
    // Every text contains the empty string, so a blank query would match all messages; it finds
    // nothing instead.
    if (folded.isEmpty()) return hits;
    // Taken here because the search is called from outside `answer`. The hits are copies and can
    // be used after the lock is released.
    std::lock_guard lock(_mutex);
    for (Guild &g : _world(account).guilds) {
        if (!g.joined) continue;
        for (const Channel &c : g.channels) {
            // Hidden channels are passed over, so a search does not show texts that `history`
            // would refuse.
            if (!demo_guilds::sees(g, c, account)) continue;
            for (const tolvar::Message &m : c.messages)
                if (QString::fromStdString(m.text()).toCaseFolded().contains(folded)) {
                    tolvar::MessageHit &hit = hits.emplace_back();
                    hit.set_chat_id(c.chat.id());
                    *hit.mutable_message() = m;
                }
        }
    }
    // The hits come guild by guild and channel by channel, not by time; the caller sorts them
    // together with its own.
    return hits;
}

void DemoBackend::_scriptGuilds(fakes::FakeBackend &backend,
                                std::function<std::string(const fakes::FakeCall &)> accountOf) {
    // The handlers below hold this shared pointer by value, so the book lives at least as long as
    // they do.
    const std::shared_ptr<GuildBook> book = _sessions->guilds;
    for (const std::string &method : GuildBook::methods())
        backend.on(demo_guilds::kGuildPath + method, [book, accountOf, method](const FakeCall &call) {
            const std::string account = accountOf(call);
            if (account.empty()) return unauthenticated();
            // The whole header stands for the session. Through it _getMembers can tell two
            // sessions of one account apart and send presence to each once.
            const std::string authorization = call.header("authorization").value_or(std::string());
            return book->answer(method, account, authorization, call);
        });
    // The chat calls on guild channels are answered here; every other chat goes on as before.
    demo_guilds::answerChannels(backend, book, accountOf, "SendMessage", &GuildBook::send);
    demo_guilds::answerChannels(backend, book, accountOf, "GetHistory", &GuildBook::history);
    demo_guilds::answerChannels(backend, book, accountOf, "MarkRead", &GuildBook::markRead);
    demo_guilds::answerChannels(backend, book, accountOf, "SetChatPrefs", &GuildBook::setPrefs);
    // Message search finds the guild channels' messages too, newest first with the others.
    const std::string searchPath = std::string(demo_guilds::kChatPath) + "SearchMessages";
    // As with the other chat methods, the handler captured here is the one in place before `on`
    // replaces it. It is called for every search, so SearchMessages has to be scripted earlier.
    backend.on(searchPath, [book, accountOf, landed = backend.handlerOf(searchPath)](const FakeCall &call) {
        // The earlier search runs first, and if it fails its reply goes back unchanged; only a
        // successful one is extended.
        FakeReply reply = landed(call);
        const std::string account = accountOf(call);
        if (!reply.status.ok() || account.empty()) return reply;
        const auto request = call.requestAs<tolvar::SearchMessagesRequest>();
        tolvar::SearchMessagesResponse found;
        found.ParseFromString(reply.body);
        std::vector<tolvar::MessageHit> hits(found.hits().begin(), found.hits().end());
        for (tolvar::MessageHit &hit : book->search(account, request.query())) hits.push_back(std::move(hit));
        // The hits of both sources are sorted together. At equal times the order stays, so those
        // of the earlier search come first.
        std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) {
            return a.message().time_unix() > b.message().time_unix();
        });
        // At most 100 hits go out whatever is asked for, and 50 when no limit is given: 500
        // becomes 100, and 0 becomes 50. The cut comes after the sort, so the newest hits of both
        // sources remain.
        const size_t limit = request.limit() > 0 ? size_t(std::min(request.limit(), 100)) : 50;
        found.clear_hits();
        for (size_t i = 0; i < hits.size() && i < limit; ++i) *found.add_hits() = hits[i];
        return FakeReply::of(found);
    });
}

}  // namespace local_backend
