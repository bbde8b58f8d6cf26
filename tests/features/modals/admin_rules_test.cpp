// The member administration rules as plain values: where the rights editor and the two
// permission pages start, which right rows the owner and an administrator see, the length rule of
// the people search, the picking order and the add button's label.

#include "features/modals/chat_admin/admin_rules.h"
#include "l10n/l10n.h"

#include <gtest/gtest.h>

namespace admin_rules_test {

using namespace Qt::Literals::StringLiterals;
using namespace chatadmin;

namespace {

// Checks the pure functions behind the administration pages by feeding them plain values and
// comparing what comes back, with no widget or service involved. The small builders here make
// members and reduce right rows to their bits, so that a whole row list can be compared in one go,
// order included. Tables of labelled cases cover the starting values, and the label is printed
// when a case fails. The picking test is the one that carries state from step to step, so its
// toggles must stay in their order.
ChatMember member(const char *role, qint64 rights = 0) {
    ChatMember m;
    m.id = u"u2"_s;
    m.role = QString::fromLatin1(role);
    m.rights = rights;
    return m;
}

QList<qint64> bitsOf(const QList<BitRow> &rows) {
    QList<qint64> out;
    for (const BitRow &r : rows) out << r.bit;
    return out;
}

// Stored rights count only when the role is admin and the rights are not 0; otherwise the kind's
// defaults apply. The first case has a plain member with a leftover 8 in a channel, and the 8 is
// ignored: the start is 211, which is 1 + 2 + 16 + 64 + 128. A group starts from 31, which is 1 +
// 2 + 4 + 8 + 16. Neither default contains 32, so appointing admins has to be switched on by hand.
TEST(AdminRules, RightsEditorStartsFromTheAdminsOwnRightsElseTheKindsDefaults) {
    struct Case {
        const char *label;
        std::optional<ChatMember> member;
        const char *kind;
        bool wasAdmin;
        qint64 rights;
    };
    const Case cases[] = {
        {"member in a channel", member("member", 8), "channel", false, 211},
        {"member in a group", member("member"), "group", false, 31},
        {"admin with rights 0", member("admin", 0), "group", true, 31},
        {"admin with rights 0 in a channel", member("admin", 0), "channel", true, 211},
        {"admin keeps own rights", member("admin", 2 | 32), "group", true, 2 | 32},
        {"missing member", std::nullopt, "group", false, 31},
    };
    for (const Case &c : cases) {
        const AdminEditStart start = adminEditStart(c.member, QString::fromLatin1(c.kind));
        EXPECT_EQ(start.wasAdmin, c.wasAdmin) << c.label;
        EXPECT_EQ(start.rights, c.rights) << c.label;
    }
    ChatMember titled = member("admin", 1);
    titled.title = u"Модератор"_s;
    titled.anon = true;
    EXPECT_EQ(adminEditStart(titled, u"group"_s), (AdminEditStart{true, 1, true, u"Модератор"_s}));
}

// The lists are compared in display order, which is not numeric for a channel: 64 and 128 come
// right after 1. Bit 32 is the last row for the owner and drops out for others.
TEST(AdminRules, OnlyTheOwnerSeesTheAppointAdminsRow) {
    EXPECT_EQ(bitsOf(visibleRightRows(u"group"_s, true)), (QList<qint64>{1, 2, 4, 8, 16, 32}));
    EXPECT_EQ(bitsOf(visibleRightRows(u"group"_s, false)), (QList<qint64>{1, 2, 4, 8, 16}));
    EXPECT_EQ(bitsOf(visibleRightRows(u"channel"_s, true)), (QList<qint64>{1, 64, 128, 2, 16, 32}));
    EXPECT_EQ(bitsOf(visibleRightRows(u"channel"_s, false)), (QList<qint64>{1, 64, 128, 2, 16}));
    EXPECT_EQ(bitsOf(permissionRows()), (QList<qint64>{1, 2, 4, 8, 16, 32, 64, 128}));
}

TEST(AdminRules, PermissionPagesShowTheStoredBitsAsTheyAre) {
    ChatAdminState stored;
    stored.defaultPerms = 1 | 4;
    ChatAdminState none;
    none.defaultPerms = 0;
    ChatMember restricted = member("member");
    restricted.restrictedUntil = 1'900'000'000'000;
    restricted.perms = 2;
    ChatMember muted = restricted;
    muted.perms = 0;
    ChatMember free = member("member");
    free.perms = 8;  // left over from an old restriction; not in force

    // A missing state and a stored 0 must stay apart: the first gives 255, all eight permission
    // bits, the second gives 0.
    EXPECT_EQ(permissionsStart(std::nullopt), 255);
    EXPECT_EQ(permissionsStart(stored), 1 | 4);
    EXPECT_EQ(permissionsStart(none), 0);  // "nothing allowed" reopens as nothing allowed

    struct Case {
        const char *label;
        std::optional<ChatMember> member;
        std::optional<ChatAdminState> state;
        RestrictStart start;
    };
    // What decides is whether a restriction is set, not whether perms is 0. The muted member
    // therefore keeps 0, while the free one's leftover 8 gives way to the defaults, 1 | 4.
    const Case cases[] = {
        {"restricted keeps own bits", restricted, stored, {true, 2}},
        {"fully muted stays muted", muted, stored, {true, 0}},
        {"unrestricted gets the defaults", free, stored, {false, 1 | 4}},
        {"stored defaults of 0", free, none, {false, 0}},
        {"no state", free, std::nullopt, {false, 255}},
        {"missing member", std::nullopt, stored, {false, 1 | 4}},
    };
    for (const Case &c : cases) EXPECT_EQ(restrictStart(c.member, c.state), c.start) << c.label;
}

TEST(AdminRules, SearchCountsCodePointsAfterTrimming) {
    const std::pair<QString, qsizetype> cases[] = {
        {u"ab"_s, 2},      {u"abc"_s, 3}, {u"@ab"_s, 3}, {u"😀😀😀"_s, 3},  // six UTF-16 units
        {u"  ab \t"_s, 2}, {u"   "_s, 0},
    };
    // The threshold is tested on the same texts as the length: "@ab" passes because the at sign
    // counts, and "  ab \t" fails because its padding does not.
    for (const auto &[text, length] : cases) {
        EXPECT_EQ(searchLength(text), length) << text.toStdString();
        EXPECT_EQ(searchable(text), length >= 3) << text.toStdString();
    }
}

TEST(AdminRules, PickingAgainAfterUnpickingMovesToTheEnd) {
    const auto user = [](const char *id) {
        UserResult u;
        u.id = QString::fromLatin1(id);
        return u;
    };
    const auto ids = [](const PickedUsers &p) {
        QStringList out;
        for (const UserResult &u : p.list()) out << u.id;
        return out;
    };
    PickedUsers picked;
    picked.toggle(user("a"));
    picked.toggle(user("b"));
    picked.toggle(user("c"));
    EXPECT_EQ(ids(picked), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    picked.toggle(user("a"));
    EXPECT_FALSE(picked.contains(u"a"_s));
    EXPECT_EQ(ids(picked), (QStringList{u"b"_s, u"c"_s}));
    picked.toggle(user("a"));
    EXPECT_EQ(ids(picked), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    // Removing "c" from b, c, a shifts "a" from position 2 to 1. The lookup and the next toggle of
    // "a" must use the new position, or the wrong person would be removed.
    picked.toggle(user("c"));  // the index follows a removal from the middle
    EXPECT_EQ(ids(picked), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_TRUE(picked.contains(u"a"_s));
    picked.toggle(user("a"));
    EXPECT_EQ(ids(picked), (QStringList{u"b"_s}));
}

TEST(AdminRules, AddLabelCountsOnlyWhenSomeonesPicked) {
    EXPECT_EQ(addLabel(0), l10n::tr("Добавить"));
    EXPECT_EQ(addLabel(3), l10n::tr("Добавить") + u" (3)"_s);
}

}  // namespace

}  // namespace admin_rules_test
