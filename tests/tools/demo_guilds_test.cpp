// The local backend's guild service over gRPC, as the demo account: each change shows in the
// next GetGuild, in the audit log and as a "guild" event; tags, names, joins and deletion are
// refused where the service refuses them; the guild channels keep reads and mutes. The timed
// events (an answer, a walk between voice channels) run on the book's own clock.

#include "demo_backend.h"
#include "demo_guilds.h"

#include "auth.grpc.pb.h"
#include "chat.grpc.pb.h"
#include "guilds.grpc.pb.h"

#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace demo_guilds_test {

using local_backend::kClubGuildId;
using Stub = tolvar::GuildService::Stub;

// Shared by the calls that need nothing but a guild id, such as GetGuild, ListGuildBans and
// LeaveGuild.
tolvar::GuildIdRequest guildId(const std::string &id) {
    tolvar::GuildIdRequest request;
    request.set_guild_id(id);
    return request;
}

// The lookups give copies: the lists they search are often temporaries.
std::optional<tolvar::Chat> channelNamed(const tolvar::GuildResponse &g, const std::string &name) {
    // The comparison is exact, which matters here: the club has a text channel "общий" and a voice
    // channel "Общий" that differ only in the first letter's case.
    for (const tolvar::Chat &c : g.channels())
        if (c.name() == name) return c;
    // An empty result lets a test check that a channel is gone or hidden, not only that it exists.
    return std::nullopt;
}

// Returns the first role with this exact name. Tests that dereference the result directly rely on
// the role being in the guild.
std::optional<tolvar::Role> roleNamed(const tolvar::GuildResponse &g, const std::string &name) {
    for (const tolvar::Role &r : g.roles())
        if (r.name() == name) return r;
    return std::nullopt;
}

// Searches by user id in the members the answer carries, which need not be the whole guild; the
// guild's size is in total().
std::optional<tolvar::GuildMember> memberOf(const tolvar::GuildMemberList &list, const std::string &userId) {
    for (const tolvar::GuildMember &m : list.members())
        if (m.user_id() == userId) return m;
    return std::nullopt;
}

// The demo backend with the demo account signed in, and the guild and chat services as it calls them.
struct GuildDemo {
    // With the default of 0 the account sees its three ordinary guilds only; a positive number
    // adds the big guild with that many members. The credentials given to the backend here must
    // match those of the login below.
    explicit GuildDemo(int bigGuildMembers = 0)
        : demo(backend,
               {.email = "demo@hadrel.local", .password = "correct horse", .bigGuildMembers = bigGuildMembers}) {
        tolvar::LoginRequest login;
        login.set_email("demo@hadrel.local");
        login.set_password("correct horse");
        tolvar::AuthResponse session;
        grpc::ClientContext context;
        // Only an expectation is possible here, because the fatal assertions of gtest return from
        // the function and cannot be used in a constructor.
        EXPECT_TRUE(tolvar::AuthService::NewStub(backend.channel())->Login(&context, login, &session).ok());
        // Kept for the whole test: the helpers below send it as the bearer token of each call.
        token = session.token();
        // Drops whatever signing in has queued, so that the first guildEvents() of a test reports
        // only what the test did.
        demo.takeLiveEchoes();
    }

    // The status of one guild call as the demo account; `reply` takes the answer.
    template <typename Request, typename Reply>
    grpc::StatusCode call(grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                          const Request &request, Reply &reply) {
        // A gRPC client context serves a single call, so each call makes its own and adds the
        // token again.
        grpc::ClientContext context;
        context.AddMetadata("authorization", "Bearer " + token);
        // Only the status code is passed on. A test that needs the error text calls the stub
        // itself, as the one for reserved names does.
        return (guilds.get()->*method)(&context, request, &reply).error_code();
    }
    template <typename Request, typename Reply>
    grpc::StatusCode call(grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                          const Request &request) {
        // For calls whose answer does not matter; it is received here and dropped. Reply is
        // deduced from the method pointer, so the caller need not name it.
        Reply reply;
        return call(method, request, reply);
    }
    template <typename Request, typename Reply>
    grpc::StatusCode chat(grpc::Status (tolvar::ChatService::Stub::*method)(grpc::ClientContext *, const Request &,
                                                                            Reply *),
                          const Request &request) {
        // Works like call() but on the chat service, which also handles the guild channels' reads,
        // preferences and messages.
        grpc::ClientContext context;
        context.AddMetadata("authorization", "Bearer " + token);
        Reply reply;
        return (chats.get()->*method)(&context, request, &reply).error_code();
    }

    // Asks the service anew each time, so a test sees the stored state and not an earlier answer.
    // If the call fails, the failure is recorded and the test goes on with an empty reply.
    tolvar::GuildResponse guild(const std::string &id = kClubGuildId) {
        tolvar::GuildResponse reply;
        EXPECT_EQ(call(&Stub::GetGuild, guildId(id), reply), grpc::StatusCode::OK);
        return reply;
    }
    std::vector<std::string> listedGuilds() {
        tolvar::GuildList list;
        EXPECT_EQ(call(&Stub::GetGuilds, tolvar::Empty(), list), grpc::StatusCode::OK);
        // Keeps the order of the answer, which the tests rely on when they expect a newly made or
        // joined guild at the end.
        std::vector<std::string> ids;
        for (const tolvar::Guild &g : list.guilds()) ids.push_back(g.id());
        return ids;
    }
    tolvar::AuditEntry newestAudit(const std::string &id = kClubGuildId) {
        tolvar::GuildAuditLog log;
        EXPECT_EQ(call(&Stub::GetGuildAuditLog, guildId(id), log), grpc::StatusCode::OK);
        // The log starts with its newest entry. An empty log gives a blank entry, so the caller's
        // comparison fails instead of an index going out of range.
        return log.entries_size() ? log.entries(0) : tolvar::AuditEntry();
    }
    // The "guild" events sent since the last look, as "<guild id> <kind>".
    std::vector<std::string> guildEvents() {
        std::vector<std::string> events;
        // Taking the echoes empties the queue, including those of other types that are skipped
        // below. A second call therefore reports only what happened in between.
        for (const local_backend::DemoBackend::Echo &echo : demo.takeLiveEchoes()) {
            tolvar::Envelope e;
            e.ParseFromString(echo.envelope);
            if (e.type() == "guild") events.push_back(e.guild_id() + " " + e.guild_event());
        }
        return events;
    }
    tolvar::GuildMemberList members(const std::string &id = kClubGuildId) {
        // Only the guild is named, so the answer is the page that the service gives when no bounds
        // are set.
        tolvar::GetGuildMembersRequest request;
        request.set_guild_id(id);
        tolvar::GuildMemberList list;
        EXPECT_EQ(call(&Stub::GetGuildMembers, request, list), grpc::StatusCode::OK);
        return list;
    }
    tolvar::GuildBanList bans() {
        tolvar::GuildBanList list;
        EXPECT_EQ(call(&Stub::ListGuildBans, guildId(kClubGuildId), list), grpc::StatusCode::OK);
        return list;
    }

    // Must stay the first member: the demo backend is built on it and both stubs use its channel.
    // Members are destroyed in reverse order, so all of these go before the server they depend on.
    fakes::FakeBackend backend;
    local_backend::DemoBackend demo;
    std::unique_ptr<Stub> guilds = tolvar::GuildService::NewStub(backend.channel());
    std::unique_ptr<tolvar::ChatService::Stub> chats = tolvar::ChatService::NewStub(backend.channel());
    std::string token;
};

TEST(DemoGuilds, TheClubListsItsChannelsInTheColumnsOrderWithItsCountersAndVoice) {
    GuildDemo t;
    EXPECT_EQ(t.listedGuilds(), (std::vector<std::string>{"gd_club", "gd_design", "gd_games"}));
    const tolvar::GuildResponse club = t.guild();
    // The expected order is that of the column: the channel outside any category comes first, then
    // the channels of one category after another, with the voice channels last.
    std::vector<std::string> names;
    for (const tolvar::Chat &c : club.channels()) names.push_back(c.name());
    EXPECT_EQ(names, (std::vector<std::string>{"добро-пожаловать", "правила", "анонсы", "общий", "флудилка", "мемы",
                                               "модераторская", "Общий", "Кино"}));
    EXPECT_EQ(channelNamed(club, "общий")->unread(), 3);
    EXPECT_EQ(channelNamed(club, "флудилка")->unread(), 12);
    EXPECT_EQ(channelNamed(club, "флудилка")->mention_count(), 1);
    EXPECT_TRUE(channelNamed(club, "мемы")->mute());
    EXPECT_EQ(channelNamed(club, "анонсы")->kind(), "guild_news");
    EXPECT_TRUE(club.guild().i_am_owner());
    // Fatal when the count is wrong, because the two states are read by index next.
    ASSERT_EQ(club.voice_states_size(), 2);
    EXPECT_FALSE(club.voice_states(0).muted());
    EXPECT_TRUE(club.voice_states(1).muted());
    // This is the guild's full count, not the number of members in the answered page.
    EXPECT_EQ(t.members().total(), 40);
    EXPECT_EQ(t.bans().bans_size(), 2);
    tolvar::GuildAuditLog log;
    EXPECT_EQ(t.call(&Stub::GetGuildAuditLog, guildId(kClubGuildId), log), grpc::StatusCode::OK);
    EXPECT_EQ(log.entries_size(), 30);
}

// Every kind of change: its call, what a later look shows, and the audit key it leaves.
TEST(DemoGuilds, EachChangeShowsInALaterLookInTheAuditLogAndAsAGuildEvent) {
    struct Case {
        const char *name;
        // Makes the call and returns its status. The lambdas capture nothing and get the demo as
        // an argument, so each case can run on one of its own.
        std::function<grpc::StatusCode(GuildDemo &)> change;
        // Looks with new requests after the change, so it proves that the change was stored and
        // not just echoed in the reply.
        std::function<bool(GuildDemo &)> shows;
        const char *audit;
    };
    const std::vector<Case> cases{
        {"rename the guild",
         [](GuildDemo &t) {
             tolvar::UpdateGuildRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_name("Клуб");
             return t.call(&Stub::UpdateGuild, r);
         },
         [](GuildDemo &t) { return t.guild().guild().name() == "Клуб"; }, "guild_update"},
        {"create a category",
         [](GuildDemo &t) {
             tolvar::CreateCategoryRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_name("Новая");
             return t.call(&Stub::CreateCategory, r);
         },
         [](GuildDemo &t) {
             const tolvar::GuildResponse g = t.guild();
             // The club starts with three categories, so the new one is the fourth, at index 3.
             return g.categories_size() == 4 && g.categories(3).name() == "Новая";
         },
         "category_create"},
        {"rename a category",
         [](GuildDemo &t) {
             tolvar::UpdateCategoryRequest r;
             r.set_guild_id(kClubGuildId);
             // The voice category is the third in the list, which is why the check reads index 2.
             r.set_category_id("gcat_club_voice");
             r.set_name("Голосовые");
             return t.call(&Stub::UpdateCategory, r);
         },
         [](GuildDemo &t) { return t.guild().categories(2).name() == "Голосовые"; }, "category_update"},
        {"delete a category: its channels go uncategorised after the uncategorised ones",
         [](GuildDemo &t) {
             tolvar::DeleteCategoryRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_category_id("gcat_club_info");
             return t.call(&Stub::DeleteCategory, r);
         },
         [](GuildDemo &t) {
             const tolvar::GuildResponse g = t.guild();
             // Three categories become two. The two channels of the deleted one follow the
             // uncategorised channel at index 0, so they land at 1 and 2, with an empty parent and
             // their positions renumbered to match.
             return g.categories_size() == 2 && g.channels(1).name() == "правила" &&
                    g.channels(1).parent_id().empty() && g.channels(2).name() == "анонсы" &&
                    g.channels(2).position() == 2;
         },
         "category_delete"},
        {"create a channel at the end of its category",
         [](GuildDemo &t) {
             tolvar::CreateChannelRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_name("вопросы");
             r.set_kind("text");
             r.set_parent_id("gcat_club_talk");
             return t.call(&Stub::CreateChannel, r);
         },
         [](GuildDemo &t) {
             const auto c = channelNamed(t.guild(), "вопросы");
             // The category already holds four channels at positions 0 to 3, so the new one gets
             // 4. The kind is asked for as "text" and comes back as "guild_text".
             return c && c->kind() == "guild_text" && c->position() == 4 && c->parent_id() == "gcat_club_talk";
         },
         "channel_create"},
        {"rename a channel, keeping its topic",
         [](GuildDemo &t) {
             tolvar::UpdateChannelRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_channel_id("gch_club_general");
             r.set_name("болталка");
             r.set_topic("Обо всём");
             // The request carries the name, the topic and the category together; the position is
             // not sent, and the check wants it still at 0.
             r.set_parent_id("gcat_club_talk");
             return t.call(&Stub::UpdateChannel, r);
         },
         [](GuildDemo &t) {
             const auto c = channelNamed(t.guild(), "болталка");
             return c && c->description() == "Обо всём" && c->position() == 0;
         },
         "channel_update"},
        {"delete a channel",
         [](GuildDemo &t) {
             tolvar::DeleteChannelRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_channel_id("gch_club_memes");
             return t.call(&Stub::DeleteChannel, r);
         },
         [](GuildDemo &t) { return !channelNamed(t.guild(), "мемы"); }, "channel_delete"},
        {"move a channel into another category",
         [](GuildDemo &t) {
             tolvar::ReorderChannelsRequest r;
             r.set_guild_id(kClubGuildId);
             tolvar::ChannelPosition *p = r.add_positions();
             p->set_channel_id("gch_club_welcome");
             p->set_parent_id("gcat_club_info");
             // The target category holds two channels, at 0 and 1, so position 2 puts this one
             // last. No uncategorised channel remains to head the list, which is why "правила"
             // moves up to index 0.
             p->set_position(2);
             return t.call(&Stub::ReorderChannels, r);
         },
         [](GuildDemo &t) {
             const tolvar::GuildResponse g = t.guild();
             return g.channels(0).name() == "правила" && g.channels(2).name() == "добро-пожаловать";
         },
         "channel_update"},
        {"deny a role a channel",
         [](GuildDemo &t) {
             tolvar::SetChannelOverwriteRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_channel_id("gch_club_news");
             // An overwrite belongs to one target in one channel; the type says whether the id is
             // to be read as a role's.
             r.mutable_overwrite()->set_target_id("gr_club_bot");
             r.mutable_overwrite()->set_target_type("role");
             r.mutable_overwrite()->set_allow(0);
             r.mutable_overwrite()->set_deny(256);
             return t.call(&Stub::SetChannelOverwrite, r);
         },
         [](GuildDemo &t) {
             tolvar::ChannelIdPair r;
             r.set_guild_id(kClubGuildId);
             r.set_channel_id("gch_club_news");
             tolvar::ChannelOverwriteList list;
             t.call(&Stub::GetChannelOverwrites, r, list);
             // A size of exactly 1 also shows that the channel had no overwrite before this one.
             return list.overwrites_size() == 1 && list.overwrites(0).deny() == 256;
         },
         "overwrite_set"},
        {"create a role: lowest, just above @everyone",
         [](GuildDemo &t) {
             tolvar::CreateRoleRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_name("Гость");
             return t.call(&Stub::CreateRole, r);
         },
         [](GuildDemo &t) {
             const tolvar::GuildResponse g = t.guild();
             // The new role takes position 1 and the roles above @everyone move up by one: "Бот"
             // goes from 1 to 2 and "Модератор" ends at 5, while @everyone stays at 0.
             return roleNamed(g, "Гость")->position() == 1 && roleNamed(g, "Бот")->position() == 2 &&
                    roleNamed(g, "@everyone")->position() == 0 && roleNamed(g, "Модератор")->position() == 5;
         },
         "role_create"},
        {"recolour a role",
         [](GuildDemo &t) {
             tolvar::UpdateRoleRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_role_id("gr_club_art");
             r.set_name("Художник");
             r.set_color("#00FF00");
             // The update sends the name, colour and rights together, although the check looks
             // only at the colour.
             r.set_perms(1);
             return t.call(&Stub::UpdateRole, r);
         },
         [](GuildDemo &t) { return roleNamed(t.guild(), "Художник")->color() == "#00FF00"; }, "role_update"},
        {"delete a role, which its members lose",
         [](GuildDemo &t) {
             tolvar::DeleteRoleRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_role_id("gr_club_vet");
             return t.call(&Stub::DeleteRole, r);
         },
         [](GuildDemo &t) {
             // This role was the only one u_vera held, so her list must be empty once it is
             // deleted; a leftover id would point at a role that no longer exists.
             return !roleNamed(t.guild(), "Ветеран") && memberOf(t.members(), "u_vera")->role_ids_size() == 0;
         },
         "role_delete"},
        {"give a member roles",
         [](GuildDemo &t) {
             tolvar::SetMemberRolesRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_user_id("u_lev");
             r.add_role_ids("gr_club_bot");
             return t.call(&Stub::SetMemberRoles, r);
         },
         [](GuildDemo &t) {
             const auto lev = memberOf(t.members(), "u_lev");
             // The request carries the member's role list, and the check wants exactly that list
             // back: one entry, the one sent.
             return lev->role_ids_size() == 1 && lev->role_ids(0) == "gr_club_bot";
         },
         "member_roles"},
        {"kick a member",
         [](GuildDemo &t) {
             tolvar::KickGuildMemberRequest r;
             r.set_guild_id(kClubGuildId);
             // One of the club's 40 members goes, so the guild's own count must read 39 as well as
             // the member list lacking the user.
             r.set_user_id("u_lev");
             return t.call(&Stub::KickGuildMember, r);
         },
         [](GuildDemo &t) { return !memberOf(t.members(), "u_lev") && t.guild().guild().member_count() == 39; },
         "kick"},
        {"ban a member, who leaves the voice channel too",
         [](GuildDemo &t) {
             tolvar::BanGuildMemberRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_user_id("u_oleg");
             r.set_reason("флуд");
             return t.call(&Stub::BanGuildMember, r);
         },
         [](GuildDemo &t) {
             const tolvar::GuildBanList list = t.bans();
             // The two seeded bans become three with the new one first. The banned member was one
             // of the two in voice, so one voice state is left.
             return list.bans_size() == 3 && list.bans(0).user_id() == "u_oleg" && list.bans(0).reason() == "флуд" &&
                    t.guild().voice_states_size() == 1 && !memberOf(t.members(), "u_oleg");
         },
         "ban"},
        {"lift a ban",
         [](GuildDemo &t) {
             tolvar::UnbanGuildMemberRequest r;
             r.set_guild_id(kClubGuildId);
             // One of the two seeded bans is lifted, which leaves one.
             r.set_user_id("u_gm_spam");
             return t.call(&Stub::UnbanGuildMember, r);
         },
         [](GuildDemo &t) { return t.bans().bans_size() == 1; }, "unban"},
        {"time a member out",
         [](GuildDemo &t) {
             tolvar::TimeoutMemberRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_user_id("u_mira");
             // Milliseconds since 1970, a time in the year 2096, so the time-out is still running
             // when the check reads it.
             r.set_until_ms(4'000'000'000'000);
             return t.call(&Stub::TimeoutMember, r);
         },
         [](GuildDemo &t) { return memberOf(t.members(), "u_mira")->timeout_until() == 4'000'000'000'000; }, "timeout"},
        {"lift a time-out with a time gone by",
         [](GuildDemo &t) {
             tolvar::TimeoutMemberRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_user_id("u_lev");
             // One millisecond after the start of 1970 is long past. The service stores 0 rather
             // than this value and logs the change under a key of its own, "timeout_lift".
             r.set_until_ms(1);
             return t.call(&Stub::TimeoutMember, r);
         },
         [](GuildDemo &t) { return memberOf(t.members(), "u_lev")->timeout_until() == 0; }, "timeout_lift"},
        {"change the tag",
         [](GuildDemo &t) {
             tolvar::SetGuildUsernameRequest r;
             r.set_guild_id(kClubGuildId);
             r.set_username("club_2");
             return t.call(&Stub::SetGuildUsername, r);
         },
         [](GuildDemo &t) { return t.guild().guild().username() == "club_2"; }, "username"},
        {"create an invite that previews as joined",
         [](GuildDemo &t) {
             tolvar::CreateGuildInviteRequest r;
             r.set_guild_id(kClubGuildId);
             tolvar::InviteLinkPb link;
             const grpc::StatusCode code = t.call(&Stub::CreateGuildInvite, r, link);
             // The case can only report a status, so a wrong token is turned into INTERNAL and
             // fails the check for OK. The first invite made in a fresh demo is numbered 1.
             return link.token() == "club_1" ? code : grpc::StatusCode::INTERNAL;
         },
         [](GuildDemo &t) {
             tolvar::GuildSlugRequest r;
             // Uses the token from the step above; the account that made the invite is in the
             // guild, so the preview must say so.
             r.set_slug("club_1");
             tolvar::GuildInvitePreview preview;
             return t.call(&Stub::PreviewGuildInvite, r, preview) == grpc::StatusCode::OK && preview.already_member();
         },
         "invite_create"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuildDemo t;  // each case starts from the seeded guilds
        // Fatal, so one refused change ends the test and the cases after it do not run.
        ASSERT_EQ(c.change(t), grpc::StatusCode::OK);
        // Exactly one event is expected whatever was changed, and its kind is "updated" even for
        // changes to roles, bans or invites. It is read before the later looks, so it can only
        // come from the change.
        EXPECT_EQ(t.guildEvents(), std::vector<std::string>{"gd_club updated"});
        EXPECT_TRUE(c.shows(t));
        // The looks in between leave no entry of their own, so the newest one still belongs to the
        // change.
        const tolvar::AuditEntry entry = t.newestAudit();
        EXPECT_EQ(entry.action(), c.audit);
        EXPECT_EQ(entry.actor(), "Demo");
    }
}

TEST(DemoGuilds, TagsAreRefusedWhenTakenReservedShortOrOutsideTheirAlphabet) {
    GuildDemo t;
    // The cases run in order on one demo, so each accepted tag replaces the one before. Reserved
    // words are refused with the same code as tags in use, while a bad length or character gives
    // INVALID_ARGUMENT. The empty tag comes last, because the check after the loop expects to find
    // no tag.
    const std::vector<std::pair<std::string, grpc::StatusCode>> cases{
        {"hadrel_games", grpc::StatusCode::ALREADY_EXISTS},  // another guild's
        {"open_club", grpc::StatusCode::ALREADY_EXISTS},     // a guild's the account is not in
        {"admin", grpc::StatusCode::ALREADY_EXISTS},
        {"hadrel", grpc::StatusCode::ALREADY_EXISTS},
        {"support", grpc::StatusCode::ALREADY_EXISTS},
        {"ab", grpc::StatusCode::INVALID_ARGUMENT},
        {"Club", grpc::StatusCode::INVALID_ARGUMENT},
        {"my-club", grpc::StatusCode::INVALID_ARGUMENT},
        {"клуб", grpc::StatusCode::INVALID_ARGUMENT},
        {"hadrel_club", grpc::StatusCode::OK},  // its own
        {"abc", grpc::StatusCode::OK},
        {"", grpc::StatusCode::OK},  // no tag
    };
    for (const auto &[tag, code] : cases) {
        tolvar::SetGuildUsernameRequest r;
        r.set_guild_id(kClubGuildId);
        r.set_username(tag);
        EXPECT_EQ(t.call(&Stub::SetGuildUsername, r), code) << tag;
    }
    EXPECT_EQ(t.guild().guild().username(), "");
}

TEST(DemoGuilds, CreateGuildBuildsEachTemplateAndRefusesAReservedName) {
    GuildDemo t;
    tolvar::CreateGuildRequest refused;
    // The reserved word is caught in the middle of a longer name and in capitals.
    refused.set_name("Мой HADREL");
    // Calls the stub directly because the helper returns only the code and the message is checked
    // too.
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + t.token);
    tolvar::GuildResponse none;
    const grpc::Status status = t.guilds->CreateGuild(&context, refused, &none);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), "Название зарезервировано");
    // A refused call must not announce anything.
    EXPECT_TRUE(t.guildEvents().empty());

    // Maps each template to the channels it must create, written as name and kind, in the order of
    // the answer.
    const std::vector<std::pair<std::string, std::vector<std::string>>> templates{
        {"scratch", {"общий guild_text", "Голосовой guild_voice"}},
        {"friends", {"чат guild_text", "мемы guild_text", "киновечер guild_voice"}},
        {"gaming", {"лобби guild_text", "катки guild_voice", "клипы guild_text"}},
        {"community", {"правила guild_text", "анонсы guild_news", "флудилка guild_text"}},
    };
    for (const auto &[id, channels] : templates) {
        tolvar::CreateGuildRequest r;
        r.set_name("Сервер " + id);
        // The generated setter ends in an underscore because "template" is a C++ keyword.
        r.set_template_(id);
        tolvar::GuildResponse made;
        ASSERT_EQ(t.call(&Stub::CreateGuild, r, made), grpc::StatusCode::OK) << id;
        std::vector<std::string> got;
        for (const tolvar::Chat &c : made.channels()) got.push_back(c.name() + " " + c.kind());
        EXPECT_EQ(got, channels) << id;
        EXPECT_TRUE(made.guild().i_am_owner());
        // The id is made by the service, so the expected event is built from the answer. Reading
        // the events in each round also clears them for the next one.
        EXPECT_EQ(t.guildEvents(), std::vector<std::string>{made.guild().id() + " created"});
        // The new guild is listed and can be loaded again.
        const std::vector<std::string> listed = t.listedGuilds();
        EXPECT_EQ(listed.back(), made.guild().id());
        // Loaded by its id, the stored guild must have as many channels as the creation answered.
        EXPECT_EQ(t.guild(made.guild().id()).channels_size(), int(channels.size()));
    }
}

TEST(DemoGuilds, SlugsPreviewAndJoinTheOpenClubAndTheClubsInvitesButNothingElse) {
    GuildDemo t;
    // Returns the status and leaves the answer in reply, so the same helper serves accepted and
    // refused slugs.
    const auto preview = [&t](const std::string &slug, tolvar::GuildInvitePreview &reply) {
        tolvar::GuildSlugRequest r;
        r.set_slug(slug);
        return t.call(&Stub::PreviewGuildInvite, r, reply);
    };
    tolvar::GuildInvitePreview club;
    // No invite has been made in this test, yet the slug is accepted: "club_" followed by a number
    // is enough to lead to the club.
    ASSERT_EQ(preview("club_7", club), grpc::StatusCode::OK);
    EXPECT_EQ(club.guild().id(), kClubGuildId);
    EXPECT_TRUE(club.already_member());
    // A bare "club_" or one followed by a letter is not an invite, and neither is the empty slug.
    for (const char *unknown : {"expired_club", "club_", "club_x", ""}) {
        tolvar::GuildInvitePreview reply;
        EXPECT_EQ(preview(unknown, reply), grpc::StatusCode::NOT_FOUND) << unknown;
    }

    tolvar::GuildInvitePreview open;
    ASSERT_EQ(preview("open_club", open), grpc::StatusCode::OK);
    EXPECT_EQ(open.guild().name(), "Открытый клуб");
    EXPECT_EQ(open.guild().member_count(), 128);
    EXPECT_FALSE(open.already_member());
    tolvar::GuildResponse denied;
    // A guild the account is not in is answered as not found, even though its slug can be
    // previewed.
    EXPECT_EQ(t.call(&Stub::GetGuild, guildId(local_backend::kOpenGuildId), denied), grpc::StatusCode::NOT_FOUND);

    tolvar::GuildSlugRequest join;
    join.set_slug("open_club");
    tolvar::GuildResponse joined;
    ASSERT_EQ(t.call(&Stub::JoinGuildByInvite, join, joined), grpc::StatusCode::OK);
    // The guild had 128 members in the preview, and the account is the 129th.
    EXPECT_EQ(joined.guild().member_count(), 129);
    EXPECT_FALSE(joined.guild().i_am_owner());
    // For the account that joins, the guild is new, so the event has the kind "created" just as
    // for a guild it makes itself.
    EXPECT_EQ(t.guildEvents(), std::vector<std::string>{"gd_open created"});
    EXPECT_EQ(t.listedGuilds().back(), local_backend::kOpenGuildId);
    // The same slug is asked for again, as whether the caller is a member is worked out for each
    // preview.
    ASSERT_EQ(preview("open_club", open), grpc::StatusCode::OK);
    EXPECT_TRUE(open.already_member());
}

TEST(DemoGuilds, DeletionIsRefusedForTheClubAndForAGuildTheAccountDoesNotOwn) {
    GuildDemo t;
    // The account owns the club, so this refusal is about the club itself and not about rights; a
    // guild owned by someone else gives PERMISSION_DENIED instead.
    EXPECT_EQ(t.call(&Stub::DeleteGuild, guildId(kClubGuildId)), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_EQ(t.call(&Stub::DeleteGuild, guildId(local_backend::kDesignGuildId)), grpc::StatusCode::PERMISSION_DENIED);
    // Leaving is refused here with the same code as deleting, whereas the design guild, which the
    // account does not own, can be left further down.
    EXPECT_EQ(t.call(&Stub::LeaveGuild, guildId(kClubGuildId)), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_TRUE(t.guildEvents().empty());

    tolvar::CreateGuildRequest r;
    r.set_name("Временный");
    tolvar::GuildResponse made;
    ASSERT_EQ(t.call(&Stub::CreateGuild, r, made), grpc::StatusCode::OK);
    // Called only to drop the "created" event, so the list below holds just the deletion and the
    // leaving.
    t.guildEvents();
    EXPECT_EQ(t.call(&Stub::DeleteGuild, guildId(made.guild().id())), grpc::StatusCode::OK);
    EXPECT_EQ(t.call(&Stub::LeaveGuild, guildId(local_backend::kDesignGuildId)), grpc::StatusCode::OK);
    // The events come in the order of the calls, and each names its own guild: "deleted" for the
    // one removed, "left" for the one that goes on without the account.
    EXPECT_EQ(t.guildEvents(), (std::vector<std::string>{made.guild().id() + " deleted", "gd_design left"}));
    EXPECT_EQ(t.listedGuilds(), (std::vector<std::string>{"gd_club", "gd_games"}));
}

// The rights the client checks: a plain member manages nothing; a moderator without the roles
// right manages channels but not roles; a channel denied to @everyone is hidden from members.
TEST(DemoGuilds, RightsAreCheckedAsTheClientChecksThem) {
    GuildDemo t;
    tolvar::UpdateGuildRequest rename;
    rename.set_guild_id(local_backend::kDesignGuildId);
    rename.set_name("Моя студия");
    EXPECT_EQ(t.call(&Stub::UpdateGuild, rename), grpc::StatusCode::PERMISSION_DENIED);
    tolvar::GuildAuditLog log;
    // Reading the log is guarded as well, not only the changes.
    EXPECT_EQ(t.call(&Stub::GetGuildAuditLog, guildId(local_backend::kDesignGuildId), log),
              grpc::StatusCode::PERMISSION_DENIED);
    tolvar::CreateGuildInviteRequest invite;
    invite.set_guild_id(local_backend::kDesignGuildId);
    EXPECT_EQ(t.call(&Stub::CreateGuildInvite, invite), grpc::StatusCode::PERMISSION_DENIED);

    // Kept until the end of the test as the view from before the channel is closed.
    const tolvar::GuildResponse games = t.guild(local_backend::kGamesGuildId);
    EXPECT_FALSE(games.guild().i_am_owner());
    ASSERT_EQ(games.guild().my_role_ids_size(), 1);
    // The whole mask is compared, so a right too many fails as much as a missing one. The refusals
    // and the permitted call below depend on exactly this set.
    EXPECT_EQ(roleNamed(games, "Модератор")->perms(), 2 | 8 | 32 | 1048576 | 2097152 | 4194304);
    tolvar::CreateRoleRequest role;
    role.set_guild_id(local_backend::kGamesGuildId);
    role.set_name("Новая");
    EXPECT_EQ(t.call(&Stub::CreateRole, role), grpc::StatusCode::PERMISSION_DENIED);
    tolvar::SetMemberRolesRequest roles;
    roles.set_guild_id(local_backend::kGamesGuildId);
    roles.set_user_id("u_lev");
    // Handing out roles is refused like creating them: the moderator lacks the right for both.
    EXPECT_EQ(t.call(&Stub::SetMemberRoles, roles), grpc::StatusCode::PERMISSION_DENIED);
    tolvar::CreateChannelRequest channel;
    channel.set_guild_id(local_backend::kGamesGuildId);
    channel.set_name("турниры");
    // The same account in the same guild succeeds here, so the two refusals above come from the
    // missing right and not from its membership.
    EXPECT_EQ(t.call(&Stub::CreateChannel, channel), grpc::StatusCode::OK);
    tolvar::KickGuildMemberRequest kick;
    kick.set_guild_id(local_backend::kGamesGuildId);
    kick.set_user_id("u_oleg");  // the owner
    // The code differs from the refusals above: it is the target, the guild's owner, that rules
    // this out.
    EXPECT_EQ(t.call(&Stub::KickGuildMember, kick), grpc::StatusCode::FAILED_PRECONDITION);

    // A channel closed to @everyone: the owner still sees the club's; the moderator loses one it closes.
    EXPECT_TRUE(channelNamed(t.guild(), "модераторская"));
    // -1 has all its bits set, so a test for any single right succeeds for the owner.
    EXPECT_EQ(channelNamed(t.guild(), "общий")->my_perms(), -1);
    tolvar::SetChannelOverwriteRequest close;
    close.set_guild_id(local_backend::kGamesGuildId);
    close.set_channel_id("gch_games_clips");
    // The guild's own id, used as the target of a role overwrite, stands for @everyone.
    close.mutable_overwrite()->set_target_id(local_backend::kGamesGuildId);
    close.mutable_overwrite()->set_target_type("role");
    // Denying this one bit is enough to take the channel out of the moderator's list, as the last
    // check shows.
    close.mutable_overwrite()->set_deny(1);
    EXPECT_EQ(t.call(&Stub::SetChannelOverwrite, close), grpc::StatusCode::OK);
    // This is the answer fetched before the overwrite, so it proves that the channel was visible
    // until then.
    EXPECT_TRUE(channelNamed(games, "клипы"));
    EXPECT_FALSE(channelNamed(t.guild(local_backend::kGamesGuildId), "клипы"));
}

TEST(DemoGuilds, AReadAMuteASendAndASearchOnAGuildChannel) {
    GuildDemo t;
    tolvar::MarkReadRequest read;
    read.set_chat_id("gch_club_flood");
    // The read goes through the chat service with a channel id in place of a chat id; its effect
    // is checked below in the guild's answer.
    EXPECT_EQ(t.chat(&tolvar::ChatService::Stub::MarkRead, read), grpc::StatusCode::OK);
    tolvar::SetChatPrefsRequest mute;
    mute.set_chat_id("gch_club_general");
    mute.set_mute(true);
    mute.set_pin(true);
    EXPECT_EQ(t.chat(&tolvar::ChatService::Stub::SetChatPrefs, mute), grpc::StatusCode::OK);
    const tolvar::GuildResponse club = t.guild();
    EXPECT_EQ(channelNamed(club, "флудилка")->unread(), 0);
    EXPECT_EQ(channelNamed(club, "флудилка")->mention_count(), 0);
    EXPECT_TRUE(channelNamed(club, "общий")->mute());
    EXPECT_TRUE(channelNamed(club, "общий")->pin());
    // Muting and pinning must leave the counter alone, and the read above was for another channel,
    // so the three seeded unread messages are still there.
    EXPECT_EQ(channelNamed(club, "общий")->unread(), 3);

    // A sent text joins the history, and the channel counts as read up to it.
    tolvar::SendRequest send;
    send.set_chat_id("gch_club_general");
    send.set_text("Всем привет");
    // This id marks the message as the same one when it is sent again: the second call succeeds
    // too but adds nothing.
    send.set_client_msg_id("k1");
    EXPECT_EQ(t.chat(&tolvar::ChatService::Stub::SendMessage, send), grpc::StatusCode::OK);
    EXPECT_EQ(t.chat(&tolvar::ChatService::Stub::SendMessage, send), grpc::StatusCode::OK);  // stored once
    tolvar::HistoryRequest history;
    history.set_chat_id("gch_club_general");
    tolvar::MessageList list;
    // The helper drops the reply, so calls whose answer is needed go to the stub directly, with a
    // context and token of their own.
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + t.token);
    ASSERT_TRUE(t.chats->GetHistory(&context, history, &list).ok());
    // Eleven seeded messages and the new one make 12; a repeat stored twice would make 13.
    ASSERT_EQ(list.messages_size(), 12);
    EXPECT_EQ(list.messages(11).text(), "Всем привет");
    EXPECT_TRUE(list.messages(11).out());
    EXPECT_EQ(channelNamed(t.guild(), "общий")->unread(), 0);
    // Message search finds the channels' messages among the chats'.
    tolvar::SearchMessagesRequest search;
    search.set_query("ОБЩИЙ сбор");
    tolvar::SearchMessagesResponse found;
    // The context above has been used for the history call and cannot serve a second one.
    grpc::ClientContext searching;
    searching.AddMetadata("authorization", "Bearer " + t.token);
    ASSERT_TRUE(t.chats->SearchMessages(&searching, search, &found).ok());
    // Fatal unless there is exactly one hit, as it is read by index next.
    ASSERT_EQ(found.hits_size(), 1);
    EXPECT_EQ(found.hits(0).chat_id(), "gch_club_general");
    // Other chats keep their own handlers.
    tolvar::MarkReadRequest other;
    other.set_chat_id("dm_u_mira");
    // A direct chat goes through the same call, so the handling of guild channels must let ids
    // that are not its own pass.
    EXPECT_EQ(t.chat(&tolvar::ChatService::Stub::MarkRead, other), grpc::StatusCode::OK);
}

TEST(DemoGuilds, TheBigGuildHasItsSizeAndTheAccountAdministersIt) {
    GuildDemo t(3000);
    EXPECT_EQ(t.listedGuilds().back(), local_backend::kBigGuildId);
    const tolvar::GuildResponse big = t.guild(local_backend::kBigGuildId);
    EXPECT_EQ(big.channels_size(), 500);
    EXPECT_EQ(big.categories_size(), 25);
    EXPECT_EQ(big.guild().member_count(), 3000);
    int hoisted = 0;
    // Counts the roles marked as hoisted; the number of all roles is not checked.
    for (const tolvar::Role &r : big.roles()) hoisted += r.hoist() ? 1 : 0;
    EXPECT_EQ(hoisted, 6);
    // Index 499 is the last of the 500 channels. A value of -1, all bits set, shows that the
    // account's rights reach to the end of the list.
    EXPECT_EQ(big.channels(499).my_perms(), -1);
    EXPECT_EQ(t.bans().bans_size(), 2);  // the club's
    // The helper bans() asks only about the club, so the big guild's list needs a call of its own.
    tolvar::GuildBanList bans;
    EXPECT_EQ(t.call(&Stub::ListGuildBans, guildId(local_backend::kBigGuildId), bans), grpc::StatusCode::OK);
    EXPECT_EQ(bans.bans_size(), 1000);
    tolvar::GuildAuditLog log;
    EXPECT_EQ(t.call(&Stub::GetGuildAuditLog, guildId(local_backend::kBigGuildId), log), grpc::StatusCode::OK);
    EXPECT_EQ(log.entries_size(), 500);
}

// The timed events, on the book's own clock.
TEST(DemoGuildBook, MiraAnswersInTheGeneralChannelAndLevWalksBetweenTheVoiceChannels) {
    // The book is used without a server, and the tests pass it the time they want, so a minute and
    // a half of events runs without waiting.
    local_backend::GuildBook book({});
    const auto start = std::chrono::steady_clock::now();
    // Builds a call in the form the book reads: the full gRPC path and the serialised request.
    const auto callOf = [](const std::string &method, const google::protobuf::Message &request) {
        fakes::FakeCall call;
        call.path = std::string("/tolvar.GuildService/") + method;
        call.request = request.SerializeAsString();
        return call;
    };
    ASSERT_TRUE(book.answer("GetGuilds", "u_demo", "s", callOf("GetGuilds", tolvar::Empty())).status.ok());
    tolvar::SendRequest send;
    send.set_chat_id("gch_club_general");
    send.set_text("Привет");
    ASSERT_TRUE(book.send("u_demo", send).status.ok());
    // Looked at for the moment of the start, only the message itself is due; the reply it sets off
    // comes later.
    EXPECT_EQ(book.takeEchoes(start).size(), 1u);  // the sent message itself

    const auto envelopes = [&book](std::chrono::steady_clock::time_point at) {
        // Hands out what is due at the given time and removes it, so the looks at the timed events
        // below have to go forward in time.
        std::vector<tolvar::Envelope> all;
        for (const local_backend::GuildBook::Echo &echo : book.takeEchoes(at))
            all.emplace_back().ParseFromString(echo.envelope);
        return all;
    };
    // Four seconds on, the reply to the message above must be due, and nothing else.
    const std::vector<tolvar::Envelope> answer = envelopes(start + std::chrono::seconds(4));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].chat_id(), "gch_club_general");
    EXPECT_EQ(answer[0].message().sender_id(), "u_mira");
    EXPECT_FALSE(answer[0].message().out());

    // Expects exactly one event since the last look and writes it as type, channel and "in" or
    // "out". When nothing is due it returns an empty string, so the comparison fails instead of
    // the index.
    const auto voiceAt = [&](int seconds) {
        const std::vector<tolvar::Envelope> due = envelopes(start + std::chrono::seconds(seconds));
        EXPECT_EQ(due.size(), 1u) << seconds;
        return due.empty() ? std::string()
                           : due[0].type() + " " + due[0].voice_state().channel_id() + " " +
                                 (due[0].voice_state().present() ? "in" : "out");
    };
    EXPECT_EQ(voiceAt(21), "voice gch_club_cinema in");
    // Moving from one voice channel to the other shows as a single "in" for the new channel. There
    // is no "out" for the old one, which would make two events and fail the count in voiceAt.
    EXPECT_EQ(voiceAt(61), "voice gch_club_voice in");
    EXPECT_EQ(voiceAt(101), "voice gch_club_voice out");
    tolvar::GuildResponse club;
    club.ParseFromString(book.answer("GetGuild", "u_demo", "s", callOf("GetGuild", guildId(kClubGuildId))).body);
    EXPECT_EQ(club.voice_states_size(), 2);  // Вера and Олег stayed

    // The first member page of a session brings a third of the members online, once.
    tolvar::GetGuildMembersRequest page;
    page.set_guild_id(kClubGuildId);
    // The argument "s" is the session; the repeat further down uses the same one and must bring
    // nothing.
    book.answer("GetGuildMembers", "u_demo", "s", callOf("GetGuildMembers", page));
    const std::vector<tolvar::Envelope> online = envelopes(start);
    // A third of 40 members, rounded down, is 13. These events are due at once, so looking at the
    // start time again is enough to get them.
    EXPECT_EQ(online.size(), 13u);
    EXPECT_EQ(online[0].type(), "presence");
    book.answer("GetGuildMembers", "u_demo", "s", callOf("GetGuildMembers", page));
    EXPECT_TRUE(envelopes(start).empty());
}

}  // namespace demo_guilds_test
