// The moderation vocabulary (labels, capability change text, presets, seniority), the two small
// rules of the records (claim liveness, party label) and the conversion of the service's
// moderation messages into records.

#include "models/moderation.h"
#include "models/moderation_vocabulary.h"
#include "services/staff_wire.h"

#include "auth.pb.h"

#include <gtest/gtest.h>

namespace moderation_records_test {

namespace {

const QString kMinus = QStringLiteral("\u2212");

// By the cases, bits in after but not in before follow the plus, and bits in before but not in
// after follow the minus: 3 to 5 gains 4 and loses 2. Losing everything has its own text instead
// of a list. Bits without a caption, such as 1024 and 2048, aren't named, so gaining one alone
// reads as no change. For 255 to 15 the lost part is 240, or 16 + 32 + 64 + 128, named from the
// lowest bit up.
TEST(StaffChangeLabel, DescribesWhatChanged) {
    struct Case {
        qint64 before;
        qint64 after;
        QString expected;
    };
    const Case cases[] = {
        {0, 0, QStringLiteral("Без изменений")},
        {5, 0, QStringLiteral("Доступ снят")},
        {0, 3, QStringLiteral("+ Очередь, Контекст")},
        {3, 5, QStringLiteral("+ Скрыть  ") + kMinus + QStringLiteral(" Контекст")},
        {1024, 0, QStringLiteral("Доступ снят")},  // unknown bits still count as "had access"
        {0, 1024, QStringLiteral("Без изменений")},
        {255, 15, kMinus + QStringLiteral(" Ограничение, Бан аккаунта, Чаты, Журнал")},
        {1, 513, QStringLiteral("+ Досье")},
        {15, 15 | 2048, QStringLiteral("Без изменений")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(staffChangeLabel(c.before, c.after), c.expected) << c.before << " -> " << c.after;
}

// The masks nest: 1 is bit 0, 15 is bits 0 to 3 and 255 is bits 0 to 7. Even senior lacks 256 and
// 512, the last two of the ten flags.
TEST(StaffPresets, MasksFollowTheCapabilityFlags) {
    EXPECT_EQ(staffPresetMask(QStringLiteral("watch")), 1);
    EXPECT_EQ(staffPresetMask(QStringLiteral("duty")), 15);
    EXPECT_EQ(staffPresetMask(QStringLiteral("senior")), 255);
    EXPECT_EQ(staffPresetMask(QStringLiteral("empty")), 0);
    EXPECT_EQ(staffPresetMask(QString()), 0);
    // The lookup is case sensitive, and an unknown code gives 0, as a null one does. The code
    // "empty" gives 0 too, so the mask alone can't tell a mistyped code from a deliberate lack of
    // rights.
    EXPECT_EQ(staffPresetMask(QStringLiteral("Senior")), 0);

    ASSERT_EQ(staffPresets().size(), 4);
    EXPECT_STREQ(staffPresets()[1].chip, "Дежурный");
    EXPECT_EQ(staffPresets()[1].mask, 15);
    EXPECT_EQ(staffPresets()[3].mask, 0);
    ASSERT_EQ(staffCaps().size(), 10);
    // Position and flag are tied: entry i holds 1 shifted left by i, from 1 up to 512 for the
    // tenth. A capability inserted in the middle would change what existing masks mean, so a new
    // one belongs at the end. The cast makes the shift 64 bits wide.
    for (int i = 0; i < staffCaps().size(); ++i) EXPECT_EQ(staffCaps()[i].bit, qint64(1) << i);
}

// One bit out of 16, 32 and 128 is enough, and an admin qualifies even with mask 0. This isn't a
// threshold on the number: 256 | 512 is 768, far above 16, yet it shares no bit with 176, the sum
// of the three; neither does 64.
TEST(StaffIsSenior, AdminOrRestrictBanOrJournalBit) {
    struct Case {
        bool isAdmin;
        qint64 mask;
        bool senior;
    };
    const Case cases[] = {
        {false, 0, false},  {false, 15, false}, {false, 16, true},         {false, 32, true},
        {false, 128, true}, {false, 64, false}, {false, 256 | 512, false}, {true, 0, true},
    };
    for (const Case &c : cases) EXPECT_EQ(staffIsSenior(c.isAdmin, c.mask), c.senior) << c.isAdmin << " " << c.mask;
}

// The end is exclusive: the time passed in must be strictly less than claimedUntil, so at 10,000
// the claim has already run out. An end still ahead isn't enough without a name in claimedBy.
TEST(DeskCaseClaimedNow, LiveOnlyBeforeTheEndOfAnOpenNamedClaim) {
    DeskCase held{.claimedBy = QStringLiteral("u1"), .claimedUntil = 10'000};
    EXPECT_TRUE(held.claimedNow(9'999));
    EXPECT_FALSE(held.claimedNow(10'000));
    EXPECT_FALSE(held.claimedNow(10'001));

    // Closing beats the time check: 1 is well before 10,000, yet the claim is dead although holder
    // and end are still filled in. Appeal doesn't count as closed, and neither does the default
    // status that held was left with.
    DeskCase closed = held;
    closed.status = QStringLiteral("closed");
    EXPECT_FALSE(closed.claimedNow(1));

    DeskCase appeal = held;
    appeal.status = QStringLiteral("appeal");
    EXPECT_TRUE(appeal.claimedNow(1));

    DeskCase nobody{.claimedUntil = 10'000};
    EXPECT_FALSE(nobody.claimedNow(1));
}

// The labels follow from trimming the handle, dropping one leading @ and putting one back if
// anything is left. A lone @ thus becomes empty and the trimmed name is used, while @@anna loses
// one sign, regains one and ends as it began.
TEST(DeskPartyLabel, HandleWinsOverNameWhateverTheTyping) {
    struct Case {
        const char *username;
        const char *name;
        const char *expected;
    };
    const Case cases[] = {
        {"anna", "Анна", "@anna"}, {"@anna", "Анна", "@anna"}, {"  @anna ", "Анна", "@anna"}, {"", "  Анна ", "Анна"},
        {"   ", "Анна", "Анна"},   {"@", "Анна", "Анна"},      {"@@anna", "", "@@anna"},      {"", "", ""},
    };
    for (const Case &c : cases) {
        const DeskParty party{.name = QString::fromUtf8(c.name), .username = QString::fromUtf8(c.username)};
        EXPECT_EQ(party.label(), QString::fromUtf8(c.expected)) << c.username << "|" << c.name;
    }
}

// Returning the code itself means that a value without a translation still shows something. The
// match is exact, so Ban is unknown where ban isn't. Each function knows its own codes: closed is
// a status of DeskCase, but myReportStatusLabel has no text for it.
TEST(ModerationLabels, KnownCodesTranslateOthersComeBackUnchanged) {
    EXPECT_EQ(staffKindLabel(QStringLiteral("story")), QStringLiteral("История"));
    EXPECT_EQ(staffKindLabel(QStringLiteral("support")), QStringLiteral("Обращение"));
    EXPECT_EQ(staffKindLabel(QStringLiteral("guild")), QStringLiteral("guild"));
    EXPECT_EQ(staffActionLabel(QStringLiteral("ban")), QStringLiteral("Блокировка"));
    EXPECT_EQ(staffActionLabel(QStringLiteral("appeal_reply")), QStringLiteral("Ответ на апелляцию"));
    EXPECT_EQ(staffActionLabel(QStringLiteral("Ban")), QStringLiteral("Ban"));
    EXPECT_EQ(myReportStatusLabel(QStringLiteral("clear")), QStringLiteral("Нарушения нет"));
    EXPECT_EQ(myReportStatusLabel(QStringLiteral("action")), QStringLiteral("Меры есть"));
    EXPECT_EQ(myReportStatusLabel(QStringLiteral("closed")), QStringLiteral("closed"));
    EXPECT_EQ(staffCategoryLabel(QStringLiteral("bug")), QStringLiteral("Баг"));
    EXPECT_EQ(staffCategoryLabel(QStringLiteral("impersonation")), QStringLiteral("Чужой аккаунт"));
    EXPECT_EQ(staffCategoryLabel(QStringLiteral("nsfw")), QStringLiteral("nsfw"));
    EXPECT_EQ(staffCategoryLabel(QString()), QString());
}

// Either side makes a ticket: the kind support is enough with the category spam, and the category
// admin is enough with the kind message. Report reasons must therefore stay out of the support
// categories, or an ordinary report could pass for a ticket.
TEST(ModerationLabels, SupportTicketsAndReasonsStayApart) {
    for (const ModerationCode &reason : reportReasons())
        EXPECT_FALSE(isSupportCategory(QString::fromLatin1(reason.code))) << reason.code;
    EXPECT_TRUE(isSupportTicket(QStringLiteral("message"), QStringLiteral("admin")));
    EXPECT_TRUE(isSupportTicket(QStringLiteral("support"), QStringLiteral("spam")));
    EXPECT_FALSE(isSupportTicket(QStringLiteral("message"), QStringLiteral("illegal")));
    ASSERT_EQ(reportReasons().size(), 6);
    EXPECT_STREQ(reportReasons().front().code, "spam");
    EXPECT_STREQ(reportReasons().back().code, "other");
}

TEST(ModerationVocabulary, DurationsAndAdminRights) {
    ASSERT_EQ(measureDurations().size(), 4);
    // Thirty days of 86,400,000 ms come to 2,592,000,000, while a signed 32-bit integer ends at
    // 2,147,483,647, so whatever carries a duration has to be wider.
    EXPECT_EQ(measureDurations().back().ms, qint64(2'592'000'000));  // past 32 bits
    EXPECT_EQ(measureDurations().front().ms, kDefaultMeasureMs);
    // 211 is 128 + 64 + 16 + 2 + 1 and 31 is 16 + 8 + 4 + 2 + 1, so the channel value isn't a
    // superset of the group one: it lacks 4 and 8. An empty kind falls back to the group value.
    EXPECT_EQ(defaultAdminRights(QStringLiteral("channel")), 211);
    EXPECT_EQ(defaultAdminRights(QStringLiteral("group")), 31);
    EXPECT_EQ(defaultAdminRights(QString()), 31);
}

// Username and avatar address are derived from the id, so people with different ids also differ
// there and a mix-up between them shows. The id must not be null, since std::string can't be built
// from a null pointer.
tolvar::StaffPerson person(const char *id, const char *name) {
    tolvar::StaffPerson p;
    p.set_id(id);
    p.set_name(name);
    p.set_username("user_" + std::string(id));
    p.set_avatar_url("https://cdn.example/" + std::string(id));
    p.set_avatar("linear-gradient(1deg,#000,#fff)");
    p.set_initials("AB");
    return p;
}

TEST(StaffWire, CaseKeepsTheDeskFieldsAndDropsTheRest) {
    tolvar::StaffCaseView view;
    view.set_id("c1");
    view.set_kind("message");
    view.set_target_id("m1");
    view.set_chat_id("chat1");
    view.set_category("spam");
    view.set_snapshot("buy now");
    view.set_note("again");
    view.set_count(3);
    view.set_status("open");
    view.set_claimed_by("s1");
    view.set_claimed_name("Staff");
    // Cut to its low 32 bits this would read 658,067,456, so a narrowing anywhere in the
    // conversion fails the check.
    view.set_claimed_until(5'000'000'000'000);
    view.set_resolution("ignored");
    view.set_reply("ignored");
    view.set_action("warn");
    view.set_accused_id("u9");
    view.set_action_until(42);
    view.set_rule("no spam");
    view.set_appeal("sorry");
    *view.add_reporters() = person("r1", "Reporter One");
    *view.add_reporters() = person("r2", "Reporter Two");
    *view.mutable_subject() = person("u9", "Accused");
    view.add_media("https://cdn.example/a.jpg");
    view.add_media("https://cdn.example/b.jpg");

    const DeskCase c = staffwire::deskCase(view);
    EXPECT_EQ(c.id, "c1");
    EXPECT_EQ(c.kind, "message");
    EXPECT_EQ(c.targetId, "m1");
    EXPECT_EQ(c.chatId, "chat1");
    EXPECT_EQ(c.category, "spam");
    EXPECT_EQ(c.snapshot, "buy now");
    EXPECT_EQ(c.note, "again");
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(c.status, "open");
    EXPECT_EQ(c.claimedBy, "s1");
    EXPECT_EQ(c.claimedName, "Staff");
    EXPECT_EQ(c.claimedUntil, 5'000'000'000'000);
    EXPECT_EQ(c.action, "warn");
    EXPECT_EQ(c.accusedId, "u9");
    EXPECT_EQ(c.rule, "no spam");
    EXPECT_EQ(c.appeal, "sorry");
    ASSERT_EQ(c.reporters.size(), 2);
    EXPECT_EQ(c.reporters[1].name, "Reporter Two");
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // commas into several macro arguments. Each field has a different value, so two fields swapped
    // in the conversion would show.
    EXPECT_EQ(c.subject, (DeskParty{.id = "u9",
                                    .name = "Accused",
                                    .username = "user_u9",
                                    .avatarUrl = "https://cdn.example/u9",
                                    .avatar = "linear-gradient(1deg,#000,#fff)",
                                    .initials = "AB"}));
    // Reading an unset submessage in protobuf yields its default instance, not a null, so a holder
    // that was never set ends up as an empty party.
    EXPECT_EQ(c.holder, DeskParty{});  // absent: every field empty
    EXPECT_EQ(c.media, (QStringList{"https://cdn.example/a.jpg", "https://cdn.example/b.jpg"}));

    EXPECT_EQ(staffwire::deskCase(tolvar::StaffCaseView{}), DeskCase{});
}

TEST(StaffWire, JournalGrantsDossierContextReportsNoticesUsers) {
    tolvar::StaffActionEntry entry;
    entry.set_id("a1");
    entry.set_actor_name("Staff");
    entry.set_case_id("c1");
    entry.set_action("restrict");
    entry.set_target_id("u1");
    entry.set_at(1000);
    entry.set_reply("r");
    entry.set_rule("rule");
    entry.set_snapshot("s");
    entry.set_category("abuse");
    entry.set_kind("message");
    entry.set_note("n");
    entry.set_appeal("ap");
    entry.set_appeal_reply("apr");
    entry.set_action_until(3'000'000'000);
    // Fields left out of the designated initializer keep their defaults. The case_id and target_id
    // set above are among the values that the expected record doesn't carry.
    EXPECT_EQ(staffwire::act(entry), (StaffActView{.id = "a1",
                                                   .actorName = "Staff",
                                                   .action = "restrict",
                                                   .at = 1000,
                                                   .reply = "r",
                                                   .rule = "rule",
                                                   .snapshot = "s",
                                                   .category = "abuse",
                                                   .kind = "message",
                                                   .note = "n",
                                                   .appeal = "ap",
                                                   .appealReply = "apr",
                                                   .actionUntil = 3'000'000'000}));

    tolvar::StaffGrantEntry grantEntry;
    grantEntry.set_id("g1");
    grantEntry.set_actor_name("Owner");
    grantEntry.set_target_name("Anna");
    grantEntry.set_before_mask(1);
    // 2 to the power 32 has zeros in all its low 32 bits, so a mask squeezed through a 32-bit
    // integer would arrive as 0 and look like a full loss of access.
    grantEntry.set_after_mask(0x1'0000'0000);
    grantEntry.set_at(77);
    EXPECT_EQ(staffwire::grant(grantEntry),
              (StaffGrantView{
                  .actorName = "Owner", .targetName = "Anna", .beforeMask = 1, .afterMask = 0x1'0000'0000, .at = 77}));

    tolvar::StaffDossierResponse response;
    response.set_id("u1");
    response.set_name("Anna");
    response.set_username("anna");
    response.set_verified(true);
    // The expected record still has banned false: the end of a ban doesn't set the flag on its
    // own.
    response.set_ban_until(99);
    auto *session = response.add_sessions();
    session->set_device("Laptop");
    session->set_platform("windows");
    session->set_ip("10.0.0.1");
    session->set_ip_hidden(true);
    auto *linked = response.add_linked();
    linked->set_id("u2");
    linked->set_name("Anna 2");
    linked->set_username("anna2");
    EXPECT_EQ(staffwire::dossier(response),
              (StaffDossierView{.name = "Anna",
                                .username = "anna",
                                .verified = true,
                                .banned = false,
                                .sessions = {{.device = "Laptop", .platform = "windows", .ip = "10.0.0.1"}},
                                .linked = {{.name = "Anna 2", .username = "anna2"}}}));

    tolvar::StaffContextLine line;
    line.set_sender("Bob");
    line.set_text("hello");
    line.set_target(true);
    EXPECT_EQ(staffwire::contextLine(line), (StaffContextLineView{.sender = "Bob", .text = "hello", .target = true}));

    tolvar::MyReportView report;
    report.set_case_id("c2");
    report.set_kind("chat");
    report.set_category("scam");
    report.set_status("open");
    report.set_reply("thanks");
    report.set_created_at(1'700'000'000'000);
    EXPECT_EQ(staffwire::myReport(report), (MyReport{.caseId = "c2",
                                                     .kind = "chat",
                                                     .category = "scam",
                                                     .status = "open",
                                                     .reply = "thanks",
                                                     .createdAt = 1'700'000'000'000}));

    tolvar::StaffNotice notice;
    notice.set_case_id("c3");
    notice.set_action("ban");
    // A negative end has to come through unchanged, so the conversion may neither clamp it at zero
    // nor treat it as unset.
    notice.set_until(-1);
    notice.set_rule("rule");
    notice.set_appeal("please");
    notice.set_appeal_reply("no");
    notice.set_at(5);
    EXPECT_EQ(
        staffwire::notice(notice),
        (StaffNoticeView{
            .caseId = "c3", .action = "ban", .until = -1, .rule = "rule", .appeal = "please", .appealReply = "no"}));

    tolvar::AdminUser user;
    user.set_id("u1");
    user.set_name("Anna");
    user.set_email("a@example.com");
    user.set_created("2024-01-01");
    user.set_totp_enabled(true);
    user.set_banned(true);
    user.set_username("anna");
    user.add_usernames("anna");
    user.add_usernames("annie");
    user.set_staff_mask(15);
    EXPECT_EQ(staffwire::adminUser(user), (AdminUser{.id = "u1",
                                                     .name = "Anna",
                                                     .email = "a@example.com",
                                                     .created = "2024-01-01",
                                                     .totpEnabled = true,
                                                     .banned = true,
                                                     .username = "anna",
                                                     .usernames = {"anna", "annie"},
                                                     .staffMask = 15}));
}

}  // namespace

}  // namespace moderation_records_test
