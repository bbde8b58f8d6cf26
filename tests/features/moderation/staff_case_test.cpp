// The desk's pure rules: its modes by rights, the control matrix of the case detail, what each
// measure button sends, the claim line and holder fallback of a row, and the dossier text.

#include "features/moderation/staff_access.h"
#include "features/moderation/staff_case.h"
#include "features/moderation/staff_case_media.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "models/moderation_vocabulary.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace staff_case_test {

using moderation::CaseMeasure;
using moderation::StaffCaseControls;

// Checks the desk's rules as plain functions, mostly through tables of inputs and expected
// results, with no widgets. The rules take the current time and the signed-in user as arguments,
// so the fixed kNow and kMe make every claim's expiry and ownership exact. Cases grow from
// messageCase through claimedBy and with, and describe flattens the resulting controls into one
// string that a table row can state in full. The video test alone looks at an effect outside the
// return value, through a recording launcher.
constexpr qint64 kNow = 1'800'000'000'000;
const QString kMe = QStringLiteral("me");

TEST(StaffAccess, ModesFollowTheRightsBits) {
    struct Row {
        bool admin;
        qint64 mask;
        QStringList modes;
    };
    // Restrict or ban alone is enough to open the appeals, and the journal needs its own bit. The
    // administrator's row has a mask of 0, so all three modes must come from the flag and not from
    // the bits.
    const Row rows[] = {
        {false, kStaffCapQueue, {"queue"}},          {false, kStaffCapRestrict, {"queue", "appeals"}},
        {false, kStaffCapBan, {"queue", "appeals"}}, {false, kStaffCapJournal, {"queue", "journal"}},
        {true, 0, {"queue", "appeals", "journal"}},
    };
    for (const Row &row : rows) EXPECT_EQ(moderation::staffModes(row.admin, row.mask), row.modes) << row.mask;
}

// The detail's parts as words, in the order it shows them.
QString describe(const StaffCaseControls &c) {
    // The order of these checks is part of every expected string below, so moving one breaks the
    // table even when the controls are right.
    QStringList out;
    if (c.appealBlock) out << "appeal";
    if (c.holderCard) out << "holder";
    if (c.interveneButton) out << "intervene";
    if (c.claimButton) out << "claim";
    if (c.claimLine) out << "line";
    if (c.supportReply) out << "support-reply";
    if (c.closeReply) out << "close";
    if (c.illegalNote) out << "illegal-note";
    if (c.measures) {
        QStringList buttons;
        // The buttons are listed in the order the rule returns them, which the table therefore
        // checks too. The label gets a blank kind, so a story's hide button reads "Скрыть" here;
        // its own wording is checked in the measures test.
        for (CaseMeasure m : c.measureButtons)
            buttons << QString::fromUtf8(moderation::staffMeasureLabel(m, "", c.badgeVerified));
        out << "measures[" + buttons.join(", ") + "]";
    }
    return out.join(' ');
}

// An open case that nobody holds, with an accused person but no chat. The table rows change one or
// two fields of it, so a new default here shifts many expectations at once.
DeskCase messageCase() {
    return DeskCase{.id = "c1", .kind = "message", .category = "spam", .status = "open", .accusedId = "u9"};
}
// The claim runs 60 seconds past kNow unless a row passes its own end. Passing kNow itself gives a
// claim that has just run out.
DeskCase claimedBy(DeskCase c, const QString &who, qint64 until = kNow + 60'000) {
    c.claimedBy = who;
    c.claimedName = "Глеб";
    c.claimedUntil = until;
    return c;
}
template <typename F>
DeskCase with(DeskCase c, F change) {
    // The case was taken by value, so the change touches a copy and each table row stays
    // independent of the others.
    change(c);
    return c;
}

TEST(StaffCaseControls, BlocksAndButtonsFollowTheClaimStateAndRights) {
    // What the holder of a message case gets with no chat rights, no dossier right and no badge
    // right. Rows with more or fewer buttons spell out their own list.
    const QString base =
        "measures[Контекст, Скрыть, Предупреждение, Ограничить письмо, Ограничить аккаунт, "
        "Заблокировать навсегда]";
    // Shared by both badge rows, so bit 256 is the only thing that differs between them. Being
    // verified, it makes the button read "Снять галочку" and not "Выдать галочку".
    const StaffDossierView verified{.name = "Ян", .verified = true};
    struct Row {
        const char *name;
        DeskCase c;
        bool senior;
        bool admin;
        qint64 mask;
        // Compared with the id of the case, which is "c1" in every row: "c2" leaves the intervene
        // button in place, and a matching id still gives nothing to someone who is not senior.
        std::optional<QString> intervened;
        std::optional<StaffDossierView> dossier;
        QString expected;
    };
    // A claim counts only while its end is later than now and the case is not closed; otherwise
    // the case offers "claim" again. Tickets, told by the kind "support" or the category "bug",
    // get a reply in place of closing and measures. An illegal case keeps its measures for a
    // non-senior holder but swaps closing for a note, and an action already applied leaves just
    // the claim line. Chat measures need a chat plus bit 64 or an administrator, the dossier needs
    // a person plus bit 512 or an administrator, and the badge needs bit 256 once a dossier is
    // loaded.
    const Row rows[] = {
        {"unclaimed", messageCase(), false, false, 1, {}, {}, "claim"},
        {"mine", claimedBy(messageCase(), kMe), false, false, 1, {}, {}, "line close " + base},
        {"expired claim", claimedBy(messageCase(), "g", kNow), false, false, 1, {}, {}, "claim"},
        {"closed case",
         with(claimedBy(messageCase(), "g"), [](DeskCase &c) { c.status = "closed"; }),
         false,
         false,
         1,
         {},
         {},
         "claim"},
        {"other's, non-senior", claimedBy(messageCase(), "g"), false, false, 1, {}, {}, "holder"},
        {"other's, senior", claimedBy(messageCase(), "g"), true, false, 16, {}, {}, "holder intervene"},
        {"other's, senior intervened",
         claimedBy(messageCase(), "g"),
         true,
         false,
         16,
         QString("c1"),
         {},
         "holder close " + base},
        {"other's, intervened elsewhere",
         claimedBy(messageCase(), "g"),
         true,
         false,
         16,
         QString("c2"),
         {},
         "holder intervene"},
        {"non-senior keeps the intervention id",
         claimedBy(messageCase(), "g"),
         false,
         false,
         1,
         QString("c1"),
         {},
         "holder"},
        {"illegal mine, non-senior",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.category = "illegal"; }),
         false,
         false,
         1,
         {},
         {},
         "line illegal-note " + base},
        {"illegal mine, senior",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.category = "illegal"; }),
         true,
         false,
         16,
         {},
         {},
         "line close " + base},
        {"measure applied",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.action = "warn"; }),
         false,
         false,
         1,
         {},
         {},
         "line"},
        {"appeal", with(messageCase(), [](DeskCase &c) { c.status = "appeal"; }), true, false, 32, {}, {}, "appeal"},
        {"support ticket",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.kind = "support"; }),
         false,
         false,
         1,
         {},
         {},
         "line support-reply"},
        {"bug category is a ticket",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.category = "bug"; }),
         false,
         false,
         1,
         {},
         {},
         "line support-reply"},
        {"story",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.kind = "story"; }),
         false,
         false,
         1,
         {},
         {},
         "line close measures[Скрыть, Предупреждение, Ограничить письмо, Ограничить аккаунт, "
         "Заблокировать навсегда]"},
        {"chat case with bit 64",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.kind = "chat"; }),
         false,
         false,
         1 | 64,
         {},
         {},
         "line close measures[Предупреждение, Ограничить письмо, Ограничить аккаунт, Снять ссылку, Закрыть чат, "
         "Удалить чат, Заблокировать навсегда]"},
        {"chat case without bit 64",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.kind = "chat"; }),
         false,
         false,
         1,
         {},
         {},
         "line close measures[Предупреждение, Ограничить письмо, Ограничить аккаунт, Заблокировать навсегда]"},
        {"message in a chat, administrator",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.chatId = "chat1"; }),
         true,
         true,
         0,
         {},
         {},
         "line close measures[Контекст, Скрыть, Предупреждение, Ограничить письмо, Ограничить аккаунт, Снять ссылку, "
         "Закрыть чат, Удалить чат, Досье, Заблокировать навсегда]"},
        {"dossier by bit 512",
         claimedBy(messageCase(), kMe),
         false,
         false,
         1 | 512,
         {},
         {},
         "line close measures[Контекст, Скрыть, Предупреждение, Ограничить письмо, Ограничить аккаунт, Досье, "
         "Заблокировать навсегда]"},
        {"no dossier without a person",
         with(claimedBy(messageCase(), kMe), [](DeskCase &c) { c.accusedId.clear(); }),
         false,
         false,
         1 | 512,
         {},
         {},
         "line close " + base},
        {"badge needs bit 256",
         claimedBy(messageCase(), kMe),
         false,
         false,
         1 | 512,
         {},
         verified,
         "line close measures[Контекст, Скрыть, Предупреждение, Ограничить письмо, Ограничить аккаунт, Досье, "
         "Заблокировать навсегда]"},
        {"badge after a dossier",
         claimedBy(messageCase(), kMe),
         false,
         false,
         1 | 256 | 512,
         {},
         verified,
         "line close measures[Контекст, Скрыть, Предупреждение, Ограничить письмо, Ограничить аккаунт, Досье, "
         "Снять галочку, Заблокировать навсегда]"},
    };
    for (const Row &row : rows) {
        const StaffCaseControls controls = moderation::staffCaseControls(row.c, kNow, kMe, row.senior, row.admin,
                                                                         row.mask, row.intervened, row.dossier);
        // Compared as std::string so that a mismatch prints as readable text beside the row's
        // name.
        EXPECT_EQ(describe(controls).toStdString(), row.expected.toStdString()) << row.name;
    }
}

TEST(StaffCaseControls, ThePersonIsTheUserOfAUserCaseElseTheAccused) {
    DeskCase c = messageCase();
    EXPECT_EQ(moderation::staffCaseControls(c, kNow, kMe, false, false, 0, {}, {}).personId, "u9");
    c.kind = "user";
    // The accused is still u9 at this point, so the answer u3 shows that the target wins for a
    // user case and does not merely fill a gap.
    c.targetId = "u3";
    EXPECT_EQ(moderation::staffCaseControls(c, kNow, kMe, false, false, 0, {}, {}).personId, "u3");
}

TEST(StaffMeasures, ButtonsSendTheirCodeAndDuration) {
    // Found by its label and not by position, so the list of durations may be reordered without
    // breaking the test.
    const auto sevenDays = std::find_if(measureDurations().cbegin(), measureDurations().cend(),
                                        [](const MeasureDuration &d) { return QString(d.label) == "7 дней"; });
    // Has to stop the test here, because the table below dereferences the iterator.
    ASSERT_NE(sevenDays, measureDurations().cend());
    struct Row {
        CaseMeasure measure;
        qint64 chosen;
        std::optional<moderation::StaffMeasureRequest> sent;
    };
    // Both bans send the code "ban" and differ only in duration, where 0 stands for the permanent
    // one. The chosen duration counts for a restriction (7 × 24 × 3600 × 1000 = 604800000) and for
    // a ban with a term, whose default comes to one hour. Hide, warn and delete_chat drop the
    // seven days and send 0. Context and badge are buttons without a measure request, hence no
    // value.
    const Row rows[] = {
        {CaseMeasure::restrict, sevenDays->ms, moderation::StaffMeasureRequest{"restrict", 604800000}},
        {CaseMeasure::banForever, kDefaultMeasureMs, moderation::StaffMeasureRequest{"ban", 0}},
        {CaseMeasure::banForTerm, kDefaultMeasureMs, moderation::StaffMeasureRequest{"ban", 3600000}},
        {CaseMeasure::hide, sevenDays->ms, moderation::StaffMeasureRequest{"hide", 0}},
        {CaseMeasure::warn, sevenDays->ms, moderation::StaffMeasureRequest{"warn", 0}},
        {CaseMeasure::deleteChat, sevenDays->ms, moderation::StaffMeasureRequest{"delete_chat", 0}},
        {CaseMeasure::context, sevenDays->ms, std::nullopt},
        {CaseMeasure::badge, sevenDays->ms, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(moderation::staffMeasureRequest(row.measure, row.chosen), row.sent)
            << moderation::staffMeasureLabel(row.measure, "", false);
    EXPECT_STREQ(moderation::staffMeasureLabel(CaseMeasure::hide, "story", false), "Снять историю");
    EXPECT_STREQ(moderation::staffMeasureLabel(CaseMeasure::badge, "", false), "Выдать галочку");
    // A hide is sent with a blank rule; warnings and limits are not.
    EXPECT_FALSE(moderation::staffMeasureNeedsRule("hide"));
    EXPECT_FALSE(moderation::staffMeasureNeedsRule("close_chat"));
    for (const char *action : {"warn", "restrict", "ban"}) EXPECT_TRUE(moderation::staffMeasureNeedsRule(action));
}

TEST(StaffCaseRow, ClaimLineNamesTheHolderOrItsFallback) {
    DeskCase c = claimedBy(messageCase(), "g7");
    // No holder record is filled in yet, so the name stored with the claim is used.
    EXPECT_EQ(moderation::staffClaimLine(c, kNow, kMe)->text, "Дело у модератора Глеб");
    // Once the holder has a username it wins over both names.
    c.holder = DeskParty{.id = "g7", .name = "Глеб Орлов", .username = "gleb"};
    EXPECT_EQ(moderation::staffClaimLine(c, kNow, kMe)->text, "Дело у модератора @gleb");
    c.holder = {};
    c.claimedName.clear();
    EXPECT_EQ(moderation::staffClaimLine(c, kNow, kMe)->text, "Дело у модератора без имени");

    const auto mine = moderation::staffClaimLine(claimedBy(messageCase(), kMe), kNow, kMe);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->mine);
    EXPECT_EQ(mine->text, "У вас");
    // The end equals now, so the claim is already over and there is no line at all, just as for a
    // case nobody has claimed.
    EXPECT_FALSE(moderation::staffClaimLine(claimedBy(messageCase(), "g7", kNow), kNow, kMe));
    EXPECT_FALSE(moderation::staffClaimLine(messageCase(), kNow, kMe));
    // No signed-in user never matches a holder.
    EXPECT_FALSE(moderation::staffClaimLine(claimedBy(messageCase(), "g7"), kNow, "")->mine);
}

TEST(StaffDossier, TextListsNameBanSessionsAndLinkedAccounts) {
    StaffDossierView d{.name = "Ян", .username = "yan", .banned = true};
    d.sessions = {{"Pixel", "android", "10.0.0.1"}, {"ThinkPad", "linux", "10.0.0.2"}};
    // The second account has no username, so its line must end after the name, without a stray
    // "@".
    d.linked = {{"Ян 2", "yan2"}, {"Без ника", ""}};
    EXPECT_EQ(moderation::staffDossierText(d),
              "Ян @yan\n"
              "Аккаунт заблокирован\n"
              "Pixel · android · 10.0.0.1\n"
              "ThinkPad · linux · 10.0.0.2\n"
              "Связан: Ян 2 @yan2\n"
              "Связан: Без ника");
    // With no linked accounts the text says so outright, whereas a missing username, ban or
    // session list simply leaves its part out.
    EXPECT_EQ(moderation::staffDossierText(StaffDossierView{.name = "Вера"}), "Вера\nСвязанных аккаунтов нет");
}

TEST(StaffCaseMedia, VideosAreToldByTheirExtensionBeforeTheQuery) {
    // Letter case does not matter, and what follows "?" is cut off before the extension is read.
    for (const char *video : {"a.MP4?x=1", "/media/album_clip.mp4", "b.webm", "c.Mov", "d.3gp"})
        EXPECT_TRUE(moderation::staffMediaIsVideo(video)) << video;
    // Only the last extension counts, so "a.mp4.png" is a picture, and ".mp4" inside a query does
    // not make a video.
    for (const char *other : {"a.jpg", "noext", "a.mp4.png", "a.png?x=.mp4", ""})
        EXPECT_FALSE(moderation::staffMediaIsVideo(other)) << other;
}

TEST(StaffCaseMedia, OnlyWebAddressesOfVideosReachTheLauncher) {
    // The function under test is not handed this object, yet its calls are expected in the opened
    // list, so the launcher must exist before the first row runs.
    platform::RecordingUrlLauncher launcher;
    const QString base = "https://chat.example:8443";
    struct Row {
        const char *address;
        const char *opened;  // nullptr: nothing opens
    };
    // A path is joined to the base with its port kept, while a full http or https address ignores
    // the base. The last two begin with "http" but have other schemes, so a bare prefix check
    // would wrongly let them through.
    const Row rows[] = {
        {"/media/a.mp4", "https://chat.example:8443/media/a.mp4"},
        {"https://cdn.example/a.mp4", "https://cdn.example/a.mp4"},
        {"http://cdn.example/a.mp4", "http://cdn.example/a.mp4"},
        {"httpx://x/a.mp4", nullptr},
        {"http+x:run", nullptr},
    };
    for (const Row &row : rows) {
        // One launcher serves every row, so without this an address opened earlier would still be
        // listed when a later row expects nothing.
        launcher.opened.clear();
        const bool opened = moderation::openStaffCaseVideo("case7", row.address, base);
        EXPECT_EQ(opened, row.opened != nullptr) << row.address;
        EXPECT_EQ(launcher.opened, row.opened ? QList<QUrl>{QUrl(row.opened)} : QList<QUrl>()) << row.address;
    }
}

}  // namespace staff_case_test
