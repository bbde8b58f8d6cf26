// The account, folder, administration and topic records.

#include "models/account.h"
#include "models/chat_admin.h"
#include "models/folder.h"
#include "models/lookup.h"
#include "models/topics.h"

#include "model_test_util.h"

#include <QJsonArray>

namespace account_admin_test {

using namespace Qt::Literals::StringLiterals;
using modeltest::keysOf;
using modeltest::parseObject;
using modeltest::throughText;

namespace {

TEST(FolderJson, RoundTripAndDefaults) {
    // Every member gets a value, so one that is lost in writing or reading breaks the equality
    // below.
    const Folder work{.id = u"f1"_s,
                      .name = u"Работа"_s,
                      .emoji = u"💼"_s,
                      .color = u"#FF0000"_s,
                      .included = {u"c1"_s, u"c2"_s},
                      .excluded = {u"c3"_s},
                      .types = {u"groups"_s, u"unreadOnly"_s},
                      .builtIn = true};
    EXPECT_EQ(throughText(work), work);
    // The opposite case: empty lists and default values have to survive the trip as well.
    const Folder bare{.id = u"f2"_s};
    EXPECT_EQ(throughText(bare), bare);
    EXPECT_EQ(keysOf(bare.toJson()).size(), 8);  // every member, always
    EXPECT_TRUE(bare.toJson().value("included"_L1).isArray());

    const Folder onlyId = Folder::fromJson(parseObject(R"({"id": "f3"})"));
    // Only the id is required. A missing name becomes empty, emoji and colour get their defaults,
    // and the lists stay empty.
    EXPECT_EQ(onlyId, (Folder{.id = u"f3"_s, .name = u""_s, .emoji = u"📁"_s, .color = u"#7C5CFF"_s}));

    // Wrong types are rejected, not replaced by defaults, and one bad element such as the 2 in
    // "included" rejects the whole folder. The empty object fails because it has no id. The last
    // object has two unusual members, so its failure does not tell which one caused it.
    for (const char *json :
         {R"({})", R"({"id": 3})", R"({"id": "f", "included": ["c1", 2]})", R"({"id": "f", "types": "groups"})",
          R"({"id": "f", "builtIn": "yes"})", R"({"id": "f", "name": null, "color": 1})"}) {
        EXPECT_THROW(Folder::fromJson(parseObject(json)), JsonTypeError) << json;
    }
}

TEST(AuthUserJson, MembersAndCopies) {
    const AuthUser plain{.id = u"u1"_s, .name = u"Анна"_s};
    // Some members are written even at their default value, while the six listed below are left
    // out, so readers have to accept their absence.
    const QStringList keys = keysOf(plain.toJson());
    EXPECT_TRUE(keys.contains(u"isAdmin"_s));
    EXPECT_TRUE(keys.contains(u"profileAccent"_s));
    for (const char *absent : {"staffMask", "verified", "usernames", "writeUntil", "banUntil", "nameBadges"}) {
        EXPECT_FALSE(keys.contains(QLatin1StringView(absent))) << absent;
    }
    const AuthUser staff{.staffMask = 6,
                         .verified = true,
                         .nameBadges = {u"b"_s},
                         .usernames = {u"anna2"_s},
                         .writeUntil = 10,
                         .banUntil = 20};
    const QJsonObject o = staff.toJson();
    EXPECT_EQ(o.value("staffMask"_L1).toInteger(), 6);
    EXPECT_TRUE(o.value("verified"_L1).toBool());
    EXPECT_EQ(o.value("usernames"_L1).toArray().size(), 1);
    EXPECT_EQ(o.value("banUntil"_L1).toInteger(), 20);
    // Filled above and still not written: name badges do not survive a trip through toJson.
    EXPECT_FALSE(o.contains("nameBadges"_L1));

    const AuthUser user{.id = u"u1"_s, .totpEnabled = true, .avatarUrl = u"/a.png"_s, .usernames = {u"x"_s}};
    EXPECT_EQ(user.copyWith({}), user);
    // False has to count as a given value and not as "leave unchanged"; otherwise a flag could be
    // switched on by a copy but never off.
    const AuthUser changed = user.copyWith({.totpEnabled = false});
    EXPECT_FALSE(changed.totpEnabled);
    EXPECT_EQ(changed.avatarUrl, u"/a.png"_s);
    EXPECT_EQ(changed.usernames, user.usernames);
}

TEST(ChatAdminState, EffectivePermissions) {
    // In milliseconds, so the 60'000 added below is one minute.
    const qint64 now = 1'700'000'000'000;
    const struct {
        qint64 restrictedUntil;
        // Optional, so that "nothing sent" stays distinct from bits that were sent as 0.
        std::optional<qint64> server;
        qint64 expected;
    } cases[] = {
        {0, std::nullopt, 0b1111},        // no restriction: the defaults
        {0, 0b0011, 0b0011},              // the server's bits when sent
        {now + 60'000, std::nullopt, 0},  // restricted, nothing sent: none
        {now + 60'000, 0b0001, 0b0001},
        {now - 1, 0b0001, 0b1111},  // the restriction ran out: the defaults, whatever was sent
        {now, std::nullopt, 0b1111},
        {-5, std::nullopt, 0},  // a stray negative time still counts as restricted
    };
    for (const auto &c : cases) {
        const ChatAdminState s{
            .defaultPerms = 0b1111, .myRestrictedUntil = c.restrictedUntil, .myEffectivePerms = c.server};
        // A restriction applies while its end is later than `now`; an end equal to `now` is
        // already over. Zero means none. Only during a restriction does a missing server value
        // give 0 instead of the defaults.
        EXPECT_EQ(s.effectivePerms(now), c.expected) << c.restrictedUntil;
    }
    // Without an argument the default time is used; an end at 1 has to lie in its past, so the
    // default bits 3 apply.
    EXPECT_EQ((ChatAdminState{.defaultPerms = 3, .myRestrictedUntil = 1}).effectivePerms(), 3);
}

TEST(InviteLink, Usable) {
    const qint64 now = 1'700'000'000'000;
    // A limit of 0 means unlimited, so 1000 uses are fine. With a limit of 5 the fourth use leaves
    // one more and the fifth spends the link. Revoking wins over everything else, and a link
    // expiring exactly at `now` is no longer usable, while one at now + 1 is.
    const struct {
        InviteLink link;
        bool usable;
    } cases[] = {
        {InviteLink{}, true},
        {InviteLink{.usageLimit = 5, .uses = 5}, false},
        {InviteLink{.usageLimit = 5, .uses = 4}, true},
        {InviteLink{.usageLimit = 0, .uses = 1000}, true},
        {InviteLink{.usageLimit = 0, .uses = 1000, .revoked = true}, false},
        {InviteLink{.expiresAt = now}, false},
        {InviteLink{.expiresAt = now + 1}, true},
    };
    for (const auto &c : cases) EXPECT_EQ(c.link.usable(now), c.usable) << c.link.expiresAt << " " << c.link.uses;
}

TEST(TopicsPage, TopicsAndTheGeneralTopic) {
    Message inTopic;
    inTopic.threadRootId = u"t1"_s;
    Message inGeneral;
    Message inThread;
    // A thread root that is not among the listed topics, as for a reply thread under an ordinary
    // message.
    inThread.threadRootId = u"m-5"_s;

    // The general topic has no entry of its own in the list; its state lives in the separate
    // general members. The entry with the empty id is there to show that it is not taken for a
    // normal topic.
    TopicsPage page{.topics = {TopicInfo{.id = u"t1"_s, .title = u"Новости"_s}, TopicInfo{.id = u""_s}},
                    .generalLastMessage = inGeneral,
                    .canManage = true,
                    .generalUnread = 3,
                    .generalPeerReadSeq = 8,
                    .generalTitle = u"Общее"_s,
                    .generalIcon = u"#"_s,
                    .generalClosed = true};
    EXPECT_TRUE(page.isTopic(u"t1"_s));
    EXPECT_FALSE(page.isTopic(u""_s));  // even with a topic of empty id listed
    EXPECT_FALSE(page.isTopic(u"t2"_s));
    EXPECT_EQ(page.topicOf(inTopic), u"t1"_s);
    EXPECT_EQ(page.topicOf(inGeneral), u""_s);
    // A thread root alone does not make a topic: "m-5" is not listed, so the message belongs to
    // the general topic, whose id is empty.
    EXPECT_EQ(page.topicOf(inThread), u""_s);

    // Built from the page's general members plus its canManage flag. The id is empty, matching
    // what topicOf returns for such messages, and the creation time is 0.
    const TopicInfo general = page.general();
    EXPECT_EQ(general, (TopicInfo{.id = u""_s,
                                  .title = u"Общее"_s,
                                  .icon = u"#"_s,
                                  .closed = true,
                                  .createdAt = 0,
                                  .lastMessage = inGeneral,
                                  .canManage = true,
                                  .unread = 3,
                                  .peerReadSeq = 8}));
}

TEST(LinkPreview, OwnKind) {
    EXPECT_TRUE(LinkPreview{.kind = u"tolvar"_s}.isTolvar());
    EXPECT_FALSE(LinkPreview{.kind = u"article"_s}.isTolvar());
    // A preview with no kind set must not pass as the app's own.
    EXPECT_FALSE(LinkPreview{}.isTolvar());
}

}  // namespace

}  // namespace account_admin_test
