/*
 * Copies the moderation messages of the auth service into the model structs that the desk and the
 * user's own views work with. Each function reads one message and returns a value of its own;
 * party is shared by deskCase for the people in a case, and the others stand alone. Text goes
 * through the shared string helpers, while numbers and flags are copied as they are. Nothing is
 * validated, so an unset field arrives as its protobuf default.
 */
#include "services/staff_wire.h"

#include "services/facade_wire_helpers.h"
#include "auth.pb.h"

#include <string>

namespace staffwire {

namespace {

using facade_wire::qstr;
using facade_wire::qstrings;

}  // namespace

// Designated initialisers must follow the order in which the struct declares its members, here and
// in the functions below, and braces reject narrowing, so a reordered member or a narrower number
// type fails to compile.
DeskParty party(const tolvar::StaffPerson &person) {
    return DeskParty{
        .id = qstr(person.id()),
        .name = qstr(person.name()),
        .username = qstr(person.username()),
        .avatarUrl = qstr(person.avatar_url()),
        .avatar = qstr(person.avatar()),
        .initials = qstr(person.initials()),
    };
}

// An unset subject or holder reads as a default message, so no presence check is needed, but the
// result can't be told from a person sent with blank fields. The count is the service's own number
// and isn't derived from the reporters list.
DeskCase deskCase(const tolvar::StaffCaseView &view) {
    DeskCase out{
        .id = qstr(view.id()),
        .kind = qstr(view.kind()),
        .targetId = qstr(view.target_id()),
        .chatId = qstr(view.chat_id()),
        .category = qstr(view.category()),
        .snapshot = qstr(view.snapshot()),
        .note = qstr(view.note()),
        .count = view.count(),
        .status = qstr(view.status()),
        .claimedBy = qstr(view.claimed_by()),
        .claimedName = qstr(view.claimed_name()),
        .claimedUntil = view.claimed_until(),
        .action = qstr(view.action()),
        .accusedId = qstr(view.accused_id()),
        .rule = qstr(view.rule()),
        .appeal = qstr(view.appeal()),
        .subject = party(view.subject()),
        .holder = party(view.holder()),
        .media = qstrings(view.media()),
    };
    // Reporters need a conversion per entry, so they are filled in after the initialiser.
    out.reporters.reserve(view.reporters_size());
    for (const tolvar::StaffPerson &reporter : view.reporters()) out.reporters.append(party(reporter));
    return out;
}

// Both masks are carried over whole; working out which bits changed is left to the reader of the
// record.
StaffGrantView grant(const tolvar::StaffGrantEntry &entry) {
    return StaffGrantView{
        .actorName = qstr(entry.actor_name()),
        .targetName = qstr(entry.target_name()),
        .beforeMask = entry.before_mask(),
        .afterMask = entry.after_mask(),
        .at = entry.at(),
    };
}

// Times are passed on without a change of unit or zone.
StaffActView act(const tolvar::StaffActionEntry &entry) {
    return StaffActView{
        .id = qstr(entry.id()),
        .actorName = qstr(entry.actor_name()),
        .action = qstr(entry.action()),
        .at = entry.at(),
        .reply = qstr(entry.reply()),
        .rule = qstr(entry.rule()),
        .snapshot = qstr(entry.snapshot()),
        .category = qstr(entry.category()),
        .kind = qstr(entry.kind()),
        .note = qstr(entry.note()),
        .appeal = qstr(entry.appeal()),
        .appealReply = qstr(entry.appeal_reply()),
        .actionUntil = entry.action_until(),
    };
}

// Sessions and linked users are separate lists, each kept in the order received.
StaffDossierView dossier(const tolvar::StaffDossierResponse &response) {
    StaffDossierView out{
        .name = qstr(response.name()),
        .username = qstr(response.username()),
        .verified = response.verified(),
        .banned = response.banned(),
    };
    out.sessions.reserve(response.sessions_size());
    for (const tolvar::StaffSessionView &session : response.sessions())
        out.sessions.append(
            {.device = qstr(session.device()), .platform = qstr(session.platform()), .ip = qstr(session.ip())});
    out.linked.reserve(response.linked_size());
    for (const tolvar::StaffLinkedUser &linked : response.linked())
        out.linked.append({.name = qstr(linked.name()), .username = qstr(linked.username())});
    return out;
}

StaffContextLineView contextLine(const tolvar::StaffContextLine &line) {
    return StaffContextLineView{.sender = qstr(line.sender()), .text = qstr(line.text()), .target = line.target()};
}

MyReport myReport(const tolvar::MyReportView &view) {
    return MyReport{
        .caseId = qstr(view.case_id()),
        .kind = qstr(view.kind()),
        .category = qstr(view.category()),
        .status = qstr(view.status()),
        .reply = qstr(view.reply()),
        .createdAt = view.created_at(),
    };
}

// The parameter hides the function's own name inside the body, so the function can't call itself
// there.
StaffNoticeView notice(const tolvar::StaffNotice &notice) {
    return StaffNoticeView{
        .caseId = qstr(notice.case_id()),
        .action = qstr(notice.action()),
        .until = notice.until(),
        .rule = qstr(notice.rule()),
        .appeal = qstr(notice.appeal()),
        .appealReply = qstr(notice.appeal_reply()),
    };
}

// The wire type and the model type share a name; the tolvar qualifier marks the wire one. The
// single username and the usernames list are copied independently, with no check that one contains
// the other.
AdminUser adminUser(const tolvar::AdminUser &user) {
    return AdminUser{
        .id = qstr(user.id()),
        .name = qstr(user.name()),
        .email = qstr(user.email()),
        .created = qstr(user.created()),
        .totpEnabled = user.totp_enabled(),
        .verified = user.verified(),
        .banned = user.banned(),
        .isAdmin = user.is_admin(),
        .username = qstr(user.username()),
        .collectible = user.collectible(),
        .usernames = qstrings(user.usernames()),
        .staffMask = user.staff_mask(),
    };
}

}  // namespace staffwire
