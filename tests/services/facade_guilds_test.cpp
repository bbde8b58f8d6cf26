// The guild and voice calls against the fake backend over TLS on loopback: every call once
// answered and once failed (request, result, failure value and log line), the slug outcomes,
// the channel avatar cases, and the live stream's voice-state events.

#include "fakes/fake_backend.h"
#include "services/tolvar_service_impl.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "chat.pb.h"
#include "guilds.pb.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace facade_guilds_test {

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using testing_support::Outcome;
using testing_support::run;
using testing_support::threw;
using testing_support::waitUntil;
using Message = google::protobuf::Message;

// The facade's "[TolvarService] …" lines while one lives.
class FacadeLog {
public:
    // Old lines are cleared before the handler goes in, so each instance starts with an empty
    // capture. The handler that was active is kept for the destructor to put back, which means
    // that nested instances must end in reverse order. Copying is deleted because a second
    // destructor would restore the handler again.
    FacadeLog() {
        lines().clear();
        _previous = qInstallMessageHandler(&FacadeLog::handle);
    }
    ~FacadeLog() { qInstallMessageHandler(_previous); }
    FacadeLog(const FacadeLog &) = delete;
    FacadeLog &operator=(const FacadeLog &) = delete;

    // Qt takes a plain function as message handler, with no object attached, so the captured lines
    // have to be static. They are returned by reference so that a test can also clear them between
    // two steps.
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }

private:
    // While this handler is installed, messages without the facade's prefix are dropped; they are
    // not passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) {
        if (message.startsWith(QLatin1String("[TolvarService] "))) lines().append(message);
    }
    QtMessageHandler _previous;
};

// Like `wire` in the conversion tests, but it returns the common base class, so that one table can
// hold requests and replies of many message types. The concrete type stays available at run time,
// and `expectRequest` relies on that.
template <typename M>
std::shared_ptr<const Message> text(const char *form) {
    auto message = std::make_shared<M>();
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(form, message.get())) << form;
    return message;
}

// Short texts of the results, so that one table can hold every call.
QString summary(bool value) { return value ? "true" : "false"; }
QString summary(const QString &value) { return value; }
QString summary(const Guild &guild) { return guild.id; }
// The word in front tells a snapshot from a bare Guild, which is summarised by its id alone. A
// call that gave the wrong kind of result would therefore not match its row.
QString summary(const GuildSnapshot &snapshot) { return "snapshot " + snapshot.guild.id; }
QString summary(const GuildMemberInfo &member) { return member.userId; }
QString summary(const GuildInvitePreview &preview) {
    return preview.guild.id + (preview.alreadyMember ? " member" : " guest");
}
QString summary(const GuildCategory &category) { return category.id + " " + category.name; }
// The mask is printed as a signed number, so a role with only bit 63 reads "r1
// -9223372036854775808" in the updateRole row.
QString summary(const GuildRole &role) { return role.id + " " + QString::number(role.perms); }
// An empty reason leaves the separating space in place, which is why the listGuildBans row expects
// "u3 " with a trailing blank inside its brackets.
QString summary(const GuildBan &ban) { return ban.userId + " " + ban.reason; }
QString summary(const AuditEntry &entry) { return entry.action + " " + entry.target; }
QString summary(const Overwrite &overwrite) { return overwrite.targetId + " " + QString::number(overwrite.deny); }
QString summary(const InviteLink &link) { return "invite " + link.token; }
QString summary(const Chat &chat) { return "chat " + chat.id; }
QString summary(const VoiceJoin &join) { return join.url + " " + join.token + " " + summary(join.configured); }
// An empty optional becomes "none". For most calls that is the failure value, but setGuildUsername
// returns an optional error text, so there "none" means success.
template <typename T>
QString summary(const std::optional<T> &value) {
    return value ? summary(*value) : QString("none");
}
// Items keep their order, so a reordered list fails the comparison: g2 followed by g1 gives "[g2,
// g1]", and an empty list gives "[]".
template <typename T>
QString summary(const QList<T> &list) {
    QStringList parts;
    for (const T &item : list) parts.append(summary(item));
    return "[" + parts.join(", ") + "]";
}

// Turns a task of any summarised type into a task of QString, so every row can share one function
// type. An exception thrown by the inner task passes through the co_await and reaches `run` as the
// error of the outcome.
template <typename T>
QCoro::Task<QString> describe(QCoro::Task<T> task) {
    co_return summary(co_await std::move(task));
}
// A task without a result has nothing to summarise, so plain completion is reported as "done".
// This is also what a CarryOn call must give when its request failed.
QCoro::Task<QString> describe(QCoro::Task<> task) {
    co_await std::move(task);
    co_return QString("done");
}

// How a call reacts when its request fails, as the switch in the test checks it. Rethrow throws
// RpcError and logs; GiveNothing returns the row's failure value and logs; CarryOn finishes
// normally and logs; Silent returns the failure value without a line; Refusal throws
// ServiceRefused without a line; CodeText returns a text chosen by the status code, also without a
// line.
enum class Style { Rethrow, GiveNothing, CarryOn, Silent, Refusal, CodeText };

struct Row {
    // The facade's own name for the call, which appears in its log line. It can differ from the
    // RPC name in `method`: renameGuildCategory sends UpdateCategory, and joinGuildBySlug sends
    // JoinGuildByInvite.
    const char *operation;
    const char *method;
    // Null when the expected request depends on a value known only at run time, as for joinVoice;
    // the test then builds it itself.
    std::shared_ptr<const Message> request;  // what must be sent
    std::shared_ptr<const Message> reply;    // the scripted answer
    QString result;                          // summary of the answered call's result
    Style style;
    QString failureValue;  // summary of the failed call's result, where the style gives one
    // A plain function pointer is enough because the lambdas capture nothing and get the service
    // as an argument. Each invocation starts a new call, so the same row can be run once answered
    // and once failed.
    Outcome<QString> (*invoke)(TolvarServiceImpl &);
};

// The member order matters. The log is installed first and removed last, so it also covers
// construction and destruction of the other two. The backend must exist before the service, which
// takes its channel, and it outlives the service because members are destroyed in reverse order.
class GuildCallsTest : public ::testing::Test {
protected:
    GuildCallsTest()
        : service(true, [] { return std::optional<QString>("tok"); }, {}, {.channel = backend.channel()}) {}

    static QString path(const char *method) { return QString("/tolvar.GuildService/") + method; }

    // The one request `method` received since the last clear, parsed as `expected` is.
    void expectRequest(const char *method, const Message &expected) {
        // A failed ASSERT in here leaves only this helper, not the calling test. Callers clear the
        // recorded calls before they invoke the service, otherwise requests from earlier steps
        // would break the count of one.
        const std::vector<fakes::FakeCall> calls = backend.calls(path(method).toStdString());
        ASSERT_EQ(calls.size(), 1u);
        // `New()` creates an empty message of the same concrete type as `expected`, so the helper
        // can parse any request without being a template.
        std::unique_ptr<Message> sent(expected.New());
        ASSERT_TRUE(sent->ParseFromString(calls.front().request));
        // Bytes, not field values: a field left unset must stay unset.
        EXPECT_EQ(sent->SerializeAsString(), expected.SerializeAsString())
            << "sent: " << sent->ShortDebugString() << "\nwanted: " << expected.ShortDebugString();
        // The token comes from the provider passed to the service in the fixture's constructor, so
        // this shows that the call asked for it and sent it as a bearer header.
        EXPECT_EQ(calls.front().header("authorization"), "Bearer tok");
    }

    FacadeLog log;
    fakes::FakeBackend backend;
    TolvarServiceImpl service;
};

// What `summary` gives for an empty list: the failure value of the calls that return lists and do
// not throw.
const QString kEmpty = "[]";

// Each row runs twice against the same service: first with its scripted reply, to check request
// and result, then with an INTERNAL status, to check the failure style. To cover another call, add
// a row and raise the expected row count.
TEST_F(GuildCallsTest, EveryCallSendsItsRequestAndFailsInItsOwnStyle) {
    using S = TolvarServiceImpl;
    const std::vector<Row> rows = {
        {"fetchGuilds", "GetGuilds", text<tolvar::Empty>(""),
         text<tolvar::GuildList>(R"(guilds { id: "g2" } guilds { id: "g1" })"), "[g2, g1]", Style::Rethrow, "",
         [](S &s) { return run(describe(s.fetchGuilds())); }},
        {"getGuild", "GetGuild", text<tolvar::GuildIdRequest>(R"(guild_id: "g1")"),
         text<tolvar::GuildResponse>(R"(guild { id: "g1" })"), "snapshot g1", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.getGuild("g1"))); }},
        {"getGuildMembers", "GetGuildMembers",
         text<tolvar::GetGuildMembersRequest>(R"(guild_id: "g1" query: "" limit: 0 offset: 0)"),
         text<tolvar::GuildMemberList>(R"(members { user_id: "u2" } members { user_id: "u1" } total: 40)"), "[u2, u1]",
         Style::GiveNothing, kEmpty, [](S &s) { return run(describe(s.getGuildMembers("g1", ""))); }},
        {"joinGuildBySlug", "JoinGuildByInvite", text<tolvar::GuildSlugRequest>(R"(slug: "liga")"),
         text<tolvar::GuildResponse>(R"(guild { id: "g3" })"), "snapshot g3", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.joinGuildBySlug("liga"))); }},
        {"previewGuildInvite", "PreviewGuildInvite", text<tolvar::GuildSlugRequest>(R"(slug: "liga")"),
         text<tolvar::GuildInvitePreview>(R"(guild { id: "g3" } already_member: true)"), "g3 member", Style::Silent,
         "none", [](S &s) { return run(describe(s.previewGuildInvite("liga"))); }},
        {"createGuild", "CreateGuild",
         text<tolvar::CreateGuildRequest>(R"(name: "Лига" icon_url: "" template: "gaming")"),
         text<tolvar::GuildResponse>(R"(guild { id: "g4" })"), "snapshot g4", Style::Refusal, "",
         [](S &s) { return run(describe(s.createGuild("Лига", "gaming"))); }},
        {"updateGuild", "UpdateGuild",
         text<tolvar::UpdateGuildRequest>(R"(guild_id: "g1" name: "Лига" description: "" icon_url: "/i.png"
                                     banner_url: "" accent: "#ff0000" system_channel_id: "gch_1")"),
         text<tolvar::Guild>(R"(id: "g1" name: "Лига")"), "g1", Style::GiveNothing, "none",
         [](S &s) {
             // The description and the banner are not given here, yet the expected request lists
             // both as empty texts next to the values that are given.
             return run(describe(s.updateGuild(
                 "g1", {.name = "Лига", .iconUrl = "/i.png", .accent = "#ff0000", .systemChannelId = "gch_1"})));
         }},
        {"deleteGuild", "DeleteGuild", text<tolvar::GuildIdRequest>(R"(guild_id: "g1")"), text<tolvar::Empty>(""),
         "true", Style::GiveNothing, "false", [](S &s) { return run(describe(s.deleteGuild("g1"))); }},
        {"leaveGuild", "LeaveGuild", text<tolvar::GuildIdRequest>(R"(guild_id: "g1")"), text<tolvar::Empty>(""), "true",
         Style::GiveNothing, "false", [](S &s) { return run(describe(s.leaveGuild("g1"))); }},
        {"setGuildUsername", "SetGuildUsername",
         text<tolvar::SetGuildUsernameRequest>(R"(guild_id: "g1" username: "liga")"), text<tolvar::Empty>(""), "none",
         Style::CodeText, "error", [](S &s) { return run(describe(s.setGuildUsername("g1", "liga"))); }},
        {"createGuildInvite", "CreateGuildInvite",
         text<tolvar::CreateGuildInviteRequest>(R"(guild_id: "g1" expires_at: 0 usage_limit: 0)"),
         text<tolvar::InviteLinkPb>(R"(token: "inv1")"), "invite inv1", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.createGuildInvite("g1", 0, 0))); }},
        {"createGuildCategory", "CreateCategory", text<tolvar::CreateCategoryRequest>(R"(guild_id: "g1" name: "Игры")"),
         text<tolvar::GuildCategory>(R"(id: "c1" name: "Игры")"), "c1 Игры", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.createGuildCategory("g1", "Игры"))); }},
        {"renameGuildCategory", "UpdateCategory",
         text<tolvar::UpdateCategoryRequest>(R"(guild_id: "g1" category_id: "c1" name: "Кино")"),
         text<tolvar::GuildCategory>(R"(id: "c1" name: "Кино")"), "c1 Кино", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.renameGuildCategory("g1", "c1", "Кино"))); }},
        {"deleteGuildCategory", "DeleteCategory",
         text<tolvar::DeleteCategoryRequest>(R"(guild_id: "g1" category_id: "c1")"), text<tolvar::Empty>(""), "true",
         Style::GiveNothing, "false", [](S &s) { return run(describe(s.deleteGuildCategory("g1", "c1"))); }},
        {"createGuildChannel", "CreateChannel",
         text<tolvar::CreateChannelRequest>(R"(guild_id: "g1" name: "общий" kind: "voice" parent_id: "c1" topic: "")"),
         text<tolvar::Chat>(R"(id: "gch_9")"), "chat gch_9", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.createGuildChannel("g1", "общий", "voice", "c1"))); }},
        {"updateGuildChannel", "UpdateChannel",
         text<tolvar::UpdateChannelRequest>(
             R"(guild_id: "g1" channel_id: "gch_9" name: "общий" topic: "t" parent_id: "c1"
                                       set_avatar: true avatar_url: "/a.png")"),
         text<tolvar::Chat>(R"(id: "gch_9")"), "chat gch_9", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.updateGuildChannel("g1", "gch_9", "общий", "c1", "t", "/a.png"))); }},
        {"deleteGuildChannel", "DeleteChannel",
         text<tolvar::DeleteChannelRequest>(R"(guild_id: "g1" channel_id: "gch_9")"), text<tolvar::Empty>(""), "true",
         Style::GiveNothing, "false", [](S &s) { return run(describe(s.deleteGuildChannel("g1", "gch_9"))); }},
        {"reorderChannels", "ReorderChannels", text<tolvar::ReorderChannelsRequest>(R"(guild_id: "g1"
             positions { channel_id: "gch_a" parent_id: "c1" position: 0 }
             positions { channel_id: "gch_b" position: 1 })"),
         text<tolvar::Empty>(""), "done", Style::Rethrow, "",
         [](S &s) {
             // The second channel has no parent, and the expected request leaves parent_id out of
             // its position altogether. The order of the positions is part of the comparison too.
             return run(describe(s.reorderChannels("g1", {{.channelId = "gch_a", .parentId = "c1", .position = 0},
                                                          {.channelId = "gch_b", .position = 1}})));
         }},
        {"getChannelOverwrites", "GetChannelOverwrites",
         text<tolvar::ChannelIdPair>(R"(guild_id: "g1" channel_id: "gch_a")"),
         text<tolvar::ChannelOverwriteList>(R"(overwrites { target_id: "g1" target_type: "role" allow: 8 deny: 256 })"),
         "[g1 256]", Style::Silent, kEmpty, [](S &s) { return run(describe(s.getChannelOverwrites("g1", "gch_a"))); }},
        {"setChannelOverwrite", "SetChannelOverwrite",
         text<tolvar::SetChannelOverwriteRequest>(R"(guild_id: "g1" channel_id: "gch_a"
             overwrite { target_id: "g1" target_type: "role" allow: 0 deny: 256 })"),
         text<tolvar::Empty>(""), "done", Style::Rethrow, "",
         [](S &s) { return run(describe(s.setChannelOverwrite("g1", "gch_a", 0, 256, "g1", "role"))); }},
        {"createRole", "CreateRole",
         text<tolvar::CreateRoleRequest>(
             R"(guild_id: "g1" name: "Mod" color: "" perms: 8 hoist: false mentionable: false)"),
         text<tolvar::Role>(R"(id: "r1" perms: 8)"), "r1 8", Style::GiveNothing, "none",
         [](S &s) { return run(describe(s.createRole("g1", "Mod", "", 8))); }},
        {"updateRole", "UpdateRole",
         text<tolvar::UpdateRoleRequest>(R"(guild_id: "g1" role_id: "r1" name: "Mod" color: "#00ff00"
             perms: -9223372036854775808 hoist: true mentionable: false)"),
         text<tolvar::Role>(R"(id: "r1" perms: -9223372036854775808)"), "r1 -9223372036854775808", Style::GiveNothing,
         "none",
         [](S &s) {
             // Only bit 63 is set, so the row follows the mask both ways: out in the request and
             // back in the returned role. `mentionable` is not given and is expected as false.
             return run(describe(s.updateRole(
                 "g1", "r1",
                 {.name = "Mod", .color = "#00ff00", .perms = std::numeric_limits<qint64>::min(), .hoist = true})));
         }},
        {"deleteRole", "DeleteRole", text<tolvar::DeleteRoleRequest>(R"(guild_id: "g1" role_id: "r1")"),
         text<tolvar::Empty>(""), "true", Style::Silent, "false",
         [](S &s) { return run(describe(s.deleteRole("g1", "r1"))); }},
        {"setMemberRoles", "SetMemberRoles",
         text<tolvar::SetMemberRolesRequest>(R"(guild_id: "g1" user_id: "u2" role_ids: ["r1", "r2"])"),
         text<tolvar::Empty>(""), "done", Style::Rethrow, "",
         [](S &s) {
             // The role ids are compared in the order given, because the serialised request keeps
             // the order of a repeated field.
             return run(describe(s.setMemberRoles("g1", "u2", {"r1", "r2"})));
         }},
        {"banGuildMember", "BanGuildMember",
         text<tolvar::BanGuildMemberRequest>(R"(guild_id: "g1" user_id: "u2" reason: "")"), text<tolvar::Empty>(""),
         "done", Style::Rethrow, "", [](S &s) { return run(describe(s.banGuildMember("g1", "u2", ""))); }},
        {"kickGuildMember", "KickGuildMember",
         text<tolvar::KickGuildMemberRequest>(R"(guild_id: "g1" user_id: "u2" reason: "спам")"),
         text<tolvar::Empty>(""), "done", Style::Rethrow, "",
         [](S &s) { return run(describe(s.kickGuildMember("g1", "u2", "спам"))); }},
        {"timeoutMember", "TimeoutMember",
         text<tolvar::TimeoutMemberRequest>(R"(guild_id: "g1" user_id: "u2" until_ms: 1700000000123 reason: "")"),
         text<tolvar::Empty>(""), "done", Style::Rethrow, "",
         [](S &s) { return run(describe(s.timeoutMember("g1", "u2", 1700000000123, ""))); }},
        {"unbanGuildMember", "UnbanGuildMember",
         text<tolvar::UnbanGuildMemberRequest>(R"(guild_id: "g1" user_id: "u2")"), text<tolvar::Empty>(""), "done",
         Style::Rethrow, "", [](S &s) { return run(describe(s.unbanGuildMember("g1", "u2"))); }},
        {"listGuildBans", "ListGuildBans", text<tolvar::GuildIdRequest>(R"(guild_id: "g1")"),
         text<tolvar::GuildBanList>(R"(bans { user_id: "u2" reason: "спам" } bans { user_id: "u3" })"),
         "[u2 спам, u3 ]", Style::Silent, kEmpty, [](S &s) { return run(describe(s.listGuildBans("g1"))); }},
        {"getGuildAuditLog", "GetGuildAuditLog", text<tolvar::GuildIdRequest>(R"(guild_id: "g1")"),
         text<tolvar::GuildAuditLog>(R"(entries { action: "ban" target: "u2" })"), "[ban u2]", Style::Silent, kEmpty,
         [](S &s) { return run(describe(s.getGuildAuditLog("g1"))); }},
        {"joinVoice", "JoinVoice", nullptr,  // carries the connection id: checked below
         text<tolvar::JoinVoiceResponse>(R"(url: "wss://media" token: "rt" configured: true)"), "wss://media rt true",
         Style::GiveNothing, "none", [](S &s) { return run(describe(s.joinVoice("g1", "gch_v"))); }},
        {"leaveVoice", "LeaveVoice", text<tolvar::LeaveVoiceRequest>(R"(guild_id: "g1" channel_id: "gch_v")"),
         text<tolvar::Empty>(""), "done", Style::CarryOn, "",
         [](S &s) { return run(describe(s.leaveVoice("g1", "gch_v"))); }},
        {"updateVoiceState", "UpdateVoiceState",
         text<tolvar::UpdateVoiceStateRequest>(
             R"(guild_id: "g1" channel_id: "gch_v" muted: true deafened: false streaming: true video: false)"),
         text<tolvar::Empty>(""), "done", Style::CarryOn, "",
         [](S &s) { return run(describe(s.updateVoiceState("g1", "gch_v", {.muted = true, .streaming = true}))); }},
    };
    // Guards the table against a row lost by accident, which the loop alone would not notice.
    EXPECT_EQ(rows.size(), 33u);

    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        const std::string method = path(row.method).toStdString();

        // Answered.
        backend.clearCalls();
        // The failed half of the row before may have left a log line, which would break the check
        // below that an answered call logs nothing.
        FacadeLog::lines().clear();
        backend.reply(method, *row.reply);
        const Outcome<QString> answered = row.invoke(service);
        // Asserted, because after an error there is no result to compare; it ends the whole test
        // and the remaining rows do not run.
        ASSERT_FALSE(answered.error) << errorText(answered.error).toStdString();
        EXPECT_EQ(answered.value, row.result);
        if (row.request) {
            expectRequest(row.method, *row.request);
        } else {
            // joinVoice sends the service's own connection id as client_id. That id is not known
            // when the table is written, so the request is completed here and then checked like
            // the others.
            tolvar::JoinVoiceRequest expected;
            expected.set_guild_id("g1");
            expected.set_channel_id("gch_v");
            expected.set_client_id(service.connectionId().toStdString());
            expectRequest(row.method, expected);
        }
        EXPECT_TRUE(FacadeLog::lines().isEmpty());

        // Failed.
        FacadeLog::lines().clear();
        // Scripts a failure for the method that has just been answered, so the second run differs
        // from the first only in the status it gets.
        backend.fail(method, grpc::StatusCode::INTERNAL, "boom");
        const Outcome<QString> failed = row.invoke(service);
        // For getGuild this gives "[TolvarService] getGuild failed: INTERNAL: boom". Comparing the
        // whole list with this single line also shows that the failure is logged once, not
        // repeated.
        const QString line = QString("[TolvarService] %1 failed: INTERNAL: boom").arg(row.operation);
        switch (row.style) {
        case Style::Rethrow:
            EXPECT_TRUE(threw<RpcError>(failed));
            EXPECT_EQ(FacadeLog::lines(), QStringList{line});
            break;
        case Style::GiveNothing:
        // CarryOn calls return no value, so their row leaves the failure value empty and "done"
        // from `describe` is expected instead.
        case Style::CarryOn:
            ASSERT_FALSE(failed.error);
            EXPECT_EQ(failed.value, row.style == Style::CarryOn ? QString("done") : row.failureValue);
            EXPECT_EQ(FacadeLog::lines(), QStringList{line});
            break;
        case Style::Silent:
        // The INTERNAL status used here gives setGuildUsername the text "error". The texts for
        // other codes are covered by GuildUsernameOutcomesFollowTheStatus.
        case Style::CodeText:
            ASSERT_FALSE(failed.error);
            EXPECT_EQ(failed.value, row.failureValue);
            EXPECT_TRUE(FacadeLog::lines().isEmpty());
            break;
        // The status carries the text "boom", and that is what makes createGuild throw here. With
        // an empty text it gives an empty result, as CreateGuildShowsOnlyARefusalThatCarriesAText
        // shows.
        case Style::Refusal:
            EXPECT_TRUE(threw<ServiceRefused>(failed));
            EXPECT_TRUE(FacadeLog::lines().isEmpty());
            break;
        }
    }
}

// The result is an error word, and no word means success. Only ALREADY_EXISTS ("taken") and
// INVALID_ARGUMENT ("invalid") have a word of their own here; the other failures tried, including
// a lost connection, give "error".
TEST_F(GuildCallsTest, GuildUsernameOutcomesFollowTheStatus) {
    const struct {
        const char *name;
        std::optional<grpc::StatusCode> code;  // none: answered
        std::optional<QString> outcome;
    } cases[] = {
        {"accepted", std::nullopt, std::nullopt},
        {"slug of another guild", grpc::StatusCode::ALREADY_EXISTS, "taken"},
        {"malformed slug", grpc::StatusCode::INVALID_ARGUMENT, "invalid"},
        {"not allowed", grpc::StatusCode::PERMISSION_DENIED, "error"},
        {"server unavailable", grpc::StatusCode::UNAVAILABLE, "error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code) backend.fail("/tolvar.GuildService/SetGuildUsername", *c.code, "nope");
        else backend.reply("/tolvar.GuildService/SetGuildUsername", tolvar::Empty());
        // Run without `describe`, so two optionals are nested: the outer one says that the call
        // produced a result, the inner one holds the error word. Both levels must be checked,
        // since an empty inner value is the success case.
        const Outcome<std::optional<QString>> outcome = run(service.setGuildUsername("g1", "liga"));
        ASSERT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, c.outcome);
    }
    // No connection at all.
    backend.shutdown();
    const Outcome<std::optional<QString>> offline = run(service.setGuildUsername("g1", "liga"));
    ASSERT_FALSE(offline.error);
    ASSERT_TRUE(offline.value);
    EXPECT_EQ(*offline.value, std::optional<QString>("error"));
    // The test never clears the log, so this one check covers all the cases above, including the
    // offline one.
    EXPECT_TRUE(FacadeLog::lines().isEmpty());
}

// An absent address and an empty one must not be confused. Both send avatar_url as "", and only
// set_avatar tells them apart: false keeps the avatar, true with an empty address removes it.
TEST_F(GuildCallsTest, ChannelAvatarIsSetOnlyWhenAnAddressIsGiven) {
    const struct {
        const char *name;
        std::optional<QString> avatarUrl;
        bool setAvatar;
        const char *sentUrl;
    } cases[] = {
        {"not given: the avatar stays", std::nullopt, false, ""},
        {"empty: the avatar is removed", QString(""), true, ""},
        {"an address: the avatar is replaced", QString("/new.png"), true, "/new.png"},
    };
    backend.reply("/tolvar.GuildService/UpdateChannel", tolvar::Chat());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearCalls();
        ASSERT_FALSE(run(service.updateGuildChannel("g1", "gch_1", "общий", "", "", c.avatarUrl)).error);
        const std::vector<fakes::FakeCall> calls = backend.calls("/tolvar.GuildService/UpdateChannel");
        ASSERT_EQ(calls.size(), 1u);
        const auto request = calls.front().requestAs<tolvar::UpdateChannelRequest>();
        // The flag must be present even when it is false, so that "keep the avatar" is stated in
        // the request and not left to a missing field.
        EXPECT_TRUE(request.has_set_avatar());
        EXPECT_EQ(request.set_avatar(), c.setAvatar);
        EXPECT_EQ(request.avatar_url(), c.sentUrl);
    }
    // The default argument is the same "not given".
    backend.clearCalls();
    ASSERT_FALSE(run(service.updateGuildChannel("g1", "gch_1", "общий", "", "")).error);
    EXPECT_FALSE(backend.calls("/tolvar.GuildService/UpdateChannel")
                     .front()
                     .requestAs<tolvar::UpdateChannelRequest>()
                     .set_avatar());
}

TEST_F(GuildCallsTest, CreateGuildShowsOnlyARefusalThatCarriesAText) {
    backend.fail("/tolvar.GuildService/CreateGuild", grpc::StatusCode::RESOURCE_EXHAUSTED, "Слишком много серверов");
    const Outcome<std::optional<GuildSnapshot>> refused = run(service.createGuild("Лига", "scratch"));
    ASSERT_TRUE(threw<ServiceRefused>(refused));
    // `threw` only tells the type. The exception is thrown again to read its message, which must
    // be the server's text unchanged, since this is what the user gets to see.
    try {
        std::rethrow_exception(refused.error);
    } catch (const ServiceRefused &e) {
        EXPECT_EQ(e.message, QString("Слишком много серверов"));
    }
    // Without a text there is nothing to show: no answer, and no line.
    backend.fail("/tolvar.GuildService/CreateGuild", grpc::StatusCode::INTERNAL, "");
    // An empty optional, not an exception: the outer value is set because the call finished, and
    // the inner one is empty because no guild was created. The log check at the end covers both
    // failures.
    const Outcome<std::optional<GuildSnapshot>> silent = run(service.createGuild("Лига", "scratch"));
    ASSERT_FALSE(silent.error);
    ASSERT_TRUE(silent.value);
    EXPECT_FALSE(silent.value->has_value());
    EXPECT_TRUE(FacadeLog::lines().isEmpty());
}

TEST_F(GuildCallsTest, ResultsArriveWhateverAccountIsBoundByThen) {
    // The delay of 100 ms keeps the request unanswered while the account is changed below.
    backend.reply("/tolvar.GuildService/GetGuild", *text<tolvar::GuildResponse>(R"(guild { id: "g1" })"),
                  std::chrono::milliseconds(100));
    QCoro::waitFor(service.setMyUserId("u1"));
    // A QCoro task starts running when it is created, so the call is already under way for u1
    // before the next line binds u2. The result must still be delivered and not be dropped as
    // belonging to another account.
    auto pending = service.getGuild("g1");
    QCoro::waitFor(service.setMyUserId("u2"));
    const Outcome<std::optional<GuildSnapshot>> late = run(std::move(pending));
    ASSERT_FALSE(late.error);
    ASSERT_TRUE(late.value->has_value());
    EXPECT_EQ((*late.value)->guild.id, "g1");
}

// The live stream reports voice-state events through onVoice, converted.
TEST(GuildVoiceEventTest, VoiceEnvelopeReachesOnVoiceOnlyWithAState) {
    fakes::FakeBackend backend;
    // Both callbacks write into this one vector, so it also records the order of events. It is
    // declared before the service and so outlives it, which the captured references need.
    std::vector<VoiceState> states;
    TolvarServiceCallbacks callbacks;
    callbacks.onVoice = [&states](const VoiceState &state) { states.push_back(state); };
    // The guild event is stored as a marker with a recognisable name. It is pushed to the stream
    // last, so its arrival shows that the envelopes before it have been handled.
    callbacks.onGuild = [&states](const QString &, const QString &) { states.push_back({.name = "guild event"}); };
    TolvarServiceImpl service(true, [] { return std::optional<QString>("tok"); }, std::move(callbacks),
                              {.channel = backend.channel()});
    QCoro::waitFor(service.connect());
    std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
    ASSERT_TRUE(stream);

    stream->push(*text<tolvar::Envelope>(R"(type: "voice")"));  // no state: ignored
    // The guild id and the deafened flag are sent but missing from the expected state below, as
    // the conversion drops them on the live path too.
    stream->push(*text<tolvar::Envelope>(R"(type: "voice" voice_state { guild_id: "g1" channel_id: "gch_v"
        user_id: "u2" present: true muted: true deafened: true name: "Ася" avatar_url: "/a.png" })"));
    stream->push(*text<tolvar::Envelope>(R"(type: "guild" guild_id: "g1" guild_event: "updated")"));
    ASSERT_TRUE(waitUntil([&states] { return states.size() >= 2; }));
    // Gives a surplus callback time to arrive before the exact count. Waiting for two entries
    // alone would not notice a third one that came a moment later.
    testing_support::pump(std::chrono::milliseconds(20));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], (VoiceState{.channelId = "gch_v",
                                     .userId = "u2",
                                     .present = true,
                                     .muted = true,
                                     .name = "Ася",
                                     .avatarUrl = "/a.png"}));
    EXPECT_EQ(states[1].name, "guild event");  // the state-less voice envelope was skipped, in order
}

}  // namespace

}  // namespace facade_guilds_test
