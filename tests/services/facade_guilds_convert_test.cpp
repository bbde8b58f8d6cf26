// The guild record conversions: each wire message of the guild service, filled completely or
// left empty, against the record it must give.

#include "services/tolvar_service_impl.h"

#include "chat.pb.h"
#include "guilds.pb.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace facade_guilds_convert_test {

namespace {

// A text that does not parse, for instance because of a misspelled field, fails the test and is
// printed, but the message is still returned and the caller goes on with it.
template <typename Message>
Message wire(const char *text) {
    Message message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

// `expected` is written with designated initializers, so a member not named there stands for its
// default value.
template <typename Record>
struct Row {
    const char *rule;
    const char *wire;  // text form of the wire message
    Record expected;
};

// Every row converts its wire message with `convert` and must give exactly its record.
template <typename Message, typename Record>
void expectRows(Record (*convert)(const Message &), const std::vector<Row<Record>> &rows) {
    // `Message` and `Record` are deduced from the converter's address, so rows of another record
    // type do not compile. A mismatch does not stop the loop. EXPECT_TRUE shows no field values,
    // so the traced rule is what identifies the failing row.
    for (const Row<Record> &row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_TRUE(convert(wire<Message>(row.wire)) == row.expected);
    }
}

// The lowest qint64, -9223372036854775808, has bit 63 set and every other bit clear.
constexpr qint64 kBit63 = std::numeric_limits<qint64>::min();

// Each expected member of the first row has a non-default value, so a member the converter forgot
// would keep its default and break the comparison.
TEST(GuildConversionTest, GuildKeepsItsListedFieldsOnly) {
    expectRows(&TolvarServiceImpl::_guildFromPb,
               std::vector<Row<Guild>>{
                   {"every kept field is copied; owner, creation time and own nick are dropped",
                    R"(id: "g1" name: "Лига" icon_url: "/i.png" banner_url: "/b.png" description: "d" owner_id: "u0"
            username: "liga" system_channel_id: "gch_1" accent: "#ff0000" created_at: 77 member_count: 12
            my_nick: "n" my_role_ids: ["r1", "r2"] i_am_owner: true)",
                    {.id = "g1",
                     .name = "Лига",
                     .iconUrl = "/i.png",
                     .bannerUrl = "/b.png",
                     .description = "d",
                     .username = "liga",
                     .systemChannelId = "gch_1",
                     .accent = "#ff0000",
                     .memberCount = 12,
                     .myRoleIds = {"r1", "r2"},
                     .iAmOwner = true}},
                   {"absent fields read as empty, zero and false", "", {}},
               });
}

// -9223372036854775807 is kBit63 + 1, so bits 63 and 0 are set. Cutting it to 32 bits would leave
// 1, and passing it through a double would round it to kBit63. The row with only bit 63 would
// become 0 after a cut to 32 bits.
TEST(GuildConversionTest, RoleKeepsEveryFieldAndAllSixtyFourPermissionBits) {
    expectRows(
        &TolvarServiceImpl::_roleFromPb,
        std::vector<Row<GuildRole>>{
            {"every field is copied",
             R"(id: "r1" guild_id: "g1" name: "Mod" color: "#00ff00" hoist: true mentionable: true perms: 8 position: 3)",
             {.id = "r1",
              .guildId = "g1",
              .name = "Mod",
              .color = "#00ff00",
              .hoist = true,
              .mentionable = true,
              .perms = 8,
              .position = 3}},
            {"bit 63 stays set: the value is negative",
             R"(id: "r2" perms: -9223372036854775807)",
             {.id = "r2", .perms = kBit63 + 1}},
            {"only bit 63", R"(perms: -9223372036854775808)", {.perms = kBit63}},
            {"absent fields read as defaults", "", {}},
        });
}

// The dropped flags are sent as true and the dropped texts are filled, so the row shows that they
// are left out and not merely missing. The wire's guild_id is not in the expected record either: a
// receiver cannot learn the guild from it.
TEST(GuildConversionTest, VoiceStateDropsDeafenedVideoAvatarAndInitials) {
    expectRows(
        &TolvarServiceImpl::_voiceFromPb,
        std::vector<Row<VoiceState>>{
            {"kept fields are copied",
             R"(guild_id: "g1" channel_id: "gch_v" user_id: "u1" present: true muted: true deafened: true streaming: true
            video: true name: "Ася" avatar: "#123" avatar_url: "/a.png" initials: "А")",
             {.channelId = "gch_v",
              .userId = "u1",
              .present = true,
              .muted = true,
              .streaming = true,
              .name = "Ася",
              .avatarUrl = "/a.png"}},
            {"absent fields read as defaults", "", {}},
        });
}

// The times are chosen by size. 1700000000123 does not fit in 32 bits, and 9007199254740993 is
// 2^53 + 1, which a double would round to 9007199254740992.
TEST(GuildConversionTest, MemberKeepsEveryField) {
    expectRows(&TolvarServiceImpl::_memberFromPb,
               std::vector<Row<GuildMemberInfo>>{
                   {"every field is copied, 64-bit times unchanged",
                    R"(user_id: "u1" name: "Ася" avatar: "#123" avatar_url: "/a.png" initials: "А" nick: "ася"
            role_ids: ["r1", "r2"] joined_at: 1700000000123 timeout_until: 9007199254740993 owner: true)",
                    {.userId = "u1",
                     .name = "Ася",
                     .avatar = "#123",
                     .avatarUrl = "/a.png",
                     .initials = "А",
                     .nick = "ася",
                     .roleIds = {"r1", "r2"},
                     .joinedAt = 1700000000123,
                     .timeoutUntil = 9007199254740993,
                     .owner = true}},
                   {"absent fields read as defaults", "", {}},
               });
}

// A failing row is reported without ending the test, so a broken category conversion does not hide
// the results for the records after it.
TEST(GuildConversionTest, SingleReplyRecordsKeepTheirListedFields) {
    expectRows(&TolvarServiceImpl::_categoryFromPb,
               std::vector<Row<GuildCategory>>{
                   {"category", R"(id: "c1" name: "Общее" position: 2)", {.id = "c1", .name = "Общее", .position = 2}},
                   {"empty category", "", {}},
               });
    expectRows(
        &TolvarServiceImpl::_banFromPb,
        std::vector<Row<GuildBan>>{
            {"ban drops avatar and initials",
             R"(user_id: "u2" name: "Боб" avatar: "#1" avatar_url: "/b.png" initials: "Б" reason: "спам" by: "u1"
            at: 1700000000999)",
             {.userId = "u2", .name = "Боб", .avatarUrl = "/b.png", .reason = "спам", .by = "u1", .at = 1700000000999}},
            {"empty ban", "", {}},
        });
    expectRows(&TolvarServiceImpl::_auditEntryFromPb,
               std::vector<Row<AuditEntry>>{
                   {"audit entry",
                    R"(actor: "u1" action: "ban" target: "u2" detail: "спам" at: 1700000000999)",
                    {.actor = "u1", .action = "ban", .target = "u2", .detail = "спам", .at = 1700000000999}},
                   {"empty audit entry", "", {}},
               });
    // The two masks differ, 1024 allowed and 256 denied, so a converter that took the wrong one
    // would show.
    expectRows(&TolvarServiceImpl::_overwriteFromPb,
               std::vector<Row<Overwrite>>{
                   {"overwrite drops the allowed bits",
                    R"(target_id: "g1" target_type: "role" allow: 1024 deny: 256)",
                    {.targetId = "g1", .targetType = "role", .deny = 256}},
                   {"denied bit 63 stays negative", R"(deny: -9223372036854775808)", {.deny = kBit63}},
                   {"empty overwrite", "", {}},
               });
    // The protobuf accessor of an unset submessage returns a default instance, so the second row
    // gives an empty Guild and needs no check for a missing one.
    expectRows(&TolvarServiceImpl::_invitePreviewFromPb,
               std::vector<Row<GuildInvitePreview>>{
                   {"preview converts its guild",
                    R"(guild { id: "g1" name: "Лига" member_count: 3 } already_member: true)",
                    {.guild = {.id = "g1", .name = "Лига", .memberCount = 3}, .alreadyMember = true}},
                   {"a preview without a guild has an empty one", "", {}},
               });
    expectRows(&TolvarServiceImpl::_voiceJoinFromPb,
               std::vector<Row<VoiceJoin>>{
                   {"voice join",
                    R"(url: "wss://media.example" token: "room-token" configured: true)",
                    {.url = "wss://media.example", .token = "room-token", .configured = true}},
                   {"no media server configured", "", {}},
               });
}

TEST(GuildConversionTest, SnapshotConvertsEveryPartInWireOrder) {
    // The lists are written against their natural order: c2 (position 1) before c1 (position 0),
    // gch_b before gch_a, r2 before r1, u2 before u1. A conversion that sorted by id or position
    // would swap them and fail.
    const auto response = wire<tolvar::GuildResponse>(R"(
        guild { id: "g1" name: "Лига" }
        categories { id: "c2" position: 1 } categories { id: "c1" position: 0 }
        channels { id: "gch_b" name: "b" } channels { id: "gch_a" name: "a" }
        roles { id: "r2" } roles { id: "r1" perms: -9223372036854775808 }
        voice_states { channel_id: "gch_v" user_id: "u2" present: true } voice_states { user_id: "u1" })");
    const GuildSnapshot snapshot = TolvarServiceImpl::_snapshotFromPb(response);
    // The guild and the channels are compared with the output of their single converters for the
    // same wire parts. This checks that the snapshot takes the right part at the right index, not
    // how each field is mapped.
    EXPECT_EQ(snapshot.guild, TolvarServiceImpl::_guildFromPb(response.guild()));
    EXPECT_EQ(snapshot.categories, (QList<GuildCategory>{{.id = "c2", .position = 1}, {.id = "c1"}}));
    // The size is asserted because the next lines index the list and would read past the end of a
    // shorter one.
    ASSERT_EQ(snapshot.channels.size(), 2);
    EXPECT_EQ(snapshot.channels[0], TolvarServiceImpl::_chatFromProto(response.channels(0)));
    EXPECT_EQ(snapshot.channels[1], TolvarServiceImpl::_chatFromProto(response.channels(1)));
    EXPECT_EQ(snapshot.roles, (QList<GuildRole>{{.id = "r2"}, {.id = "r1", .perms = kBit63}}));
    EXPECT_EQ(snapshot.voiceStates,
              (QList<VoiceState>{{.channelId = "gch_v", .userId = "u2", .present = true}, {.userId = "u1"}}));
}

TEST(GuildConversionTest, SnapshotWithoutGuildOrListsIsEmptyNotAbsent) {
    // The snapshot is returned by value, so even a response with nothing set must give a default
    // Guild and empty lists that callers can read directly.
    const GuildSnapshot snapshot = TolvarServiceImpl::_snapshotFromPb(tolvar::GuildResponse());
    EXPECT_EQ(snapshot.guild, Guild());
    EXPECT_TRUE(snapshot.guild.myRoleIds.isEmpty());
    EXPECT_FALSE(snapshot.guild.iAmOwner);
    EXPECT_TRUE(snapshot.categories.isEmpty());
    EXPECT_TRUE(snapshot.channels.isEmpty());
    EXPECT_TRUE(snapshot.roles.isEmpty());
    EXPECT_TRUE(snapshot.voiceStates.isEmpty());
}

// The record is changed in two ways, by growing a list and by overwriting an element. If it shared
// storage with the message, the message would show two ids, or r9 in place of r1.
TEST(GuildConversionTest, CopiedIdListsBelongToTheRecord) {
    const auto guild = wire<tolvar::Guild>(R"(my_role_ids: ["r1"])");
    Guild record = TolvarServiceImpl::_guildFromPb(guild);
    record.myRoleIds.append("r9");
    EXPECT_EQ(guild.my_role_ids_size(), 1);
    const auto member = wire<tolvar::GuildMember>(R"(role_ids: ["r1"])");
    GuildMemberInfo info = TolvarServiceImpl::_memberFromPb(member);
    info.roleIds[0] = "r9";
    EXPECT_EQ(member.role_ids(0), "r1");
}

}  // namespace

}  // namespace facade_guilds_convert_test
