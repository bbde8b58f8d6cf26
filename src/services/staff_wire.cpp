#include "services/staff_wire.h"

#include "auth.pb.h"

#include <string>

namespace staffwire {

namespace {

QString text(const std::string &value) { return QString::fromStdString(value); }

template <typename Repeated>
QStringList texts(const Repeated &values) {
    QStringList out;
    out.reserve(values.size());
    for (const std::string &value : values) out.append(text(value));
    return out;
}

}  // namespace

DeskParty party(const tolvar::StaffPerson &person) {
    return DeskParty{
        .id = text(person.id()),
        .name = text(person.name()),
        .username = text(person.username()),
        .avatarUrl = text(person.avatar_url()),
        .avatar = text(person.avatar()),
        .initials = text(person.initials()),
    };
}

DeskCase deskCase(const tolvar::StaffCaseView &view) {
    DeskCase out{
        .id = text(view.id()),
        .kind = text(view.kind()),
        .targetId = text(view.target_id()),
        .chatId = text(view.chat_id()),
        .category = text(view.category()),
        .snapshot = text(view.snapshot()),
        .note = text(view.note()),
        .count = view.count(),
        .status = text(view.status()),
        .claimedBy = text(view.claimed_by()),
        .claimedName = text(view.claimed_name()),
        .claimedUntil = view.claimed_until(),
        .action = text(view.action()),
        .accusedId = text(view.accused_id()),
        .rule = text(view.rule()),
        .appeal = text(view.appeal()),
        .subject = party(view.subject()),
        .holder = party(view.holder()),
        .media = texts(view.media()),
    };
    out.reporters.reserve(view.reporters_size());
    for (const tolvar::StaffPerson &reporter : view.reporters()) out.reporters.append(party(reporter));
    return out;
}

StaffGrantView grant(const tolvar::StaffGrantEntry &entry) {
    return StaffGrantView{
        .actorName = text(entry.actor_name()),
        .targetName = text(entry.target_name()),
        .beforeMask = entry.before_mask(),
        .afterMask = entry.after_mask(),
        .at = entry.at(),
    };
}

StaffActView act(const tolvar::StaffActionEntry &entry) {
    return StaffActView{
        .id = text(entry.id()),
        .actorName = text(entry.actor_name()),
        .action = text(entry.action()),
        .at = entry.at(),
        .reply = text(entry.reply()),
        .rule = text(entry.rule()),
        .snapshot = text(entry.snapshot()),
        .category = text(entry.category()),
        .kind = text(entry.kind()),
        .note = text(entry.note()),
        .appeal = text(entry.appeal()),
        .appealReply = text(entry.appeal_reply()),
        .actionUntil = entry.action_until(),
    };
}

StaffDossierView dossier(const tolvar::StaffDossierResponse &response) {
    StaffDossierView out{
        .name = text(response.name()),
        .username = text(response.username()),
        .verified = response.verified(),
        .banned = response.banned(),
    };
    out.sessions.reserve(response.sessions_size());
    for (const tolvar::StaffSessionView &session : response.sessions())
        out.sessions.append(
            {.device = text(session.device()), .platform = text(session.platform()), .ip = text(session.ip())});
    out.linked.reserve(response.linked_size());
    for (const tolvar::StaffLinkedUser &linked : response.linked())
        out.linked.append({.name = text(linked.name()), .username = text(linked.username())});
    return out;
}

StaffContextLineView contextLine(const tolvar::StaffContextLine &line) {
    return StaffContextLineView{.sender = text(line.sender()), .text = text(line.text()), .target = line.target()};
}

MyReport myReport(const tolvar::MyReportView &view) {
    return MyReport{
        .caseId = text(view.case_id()),
        .kind = text(view.kind()),
        .category = text(view.category()),
        .status = text(view.status()),
        .reply = text(view.reply()),
        .createdAt = view.created_at(),
    };
}

StaffNoticeView notice(const tolvar::StaffNotice &notice) {
    return StaffNoticeView{
        .caseId = text(notice.case_id()),
        .action = text(notice.action()),
        .until = notice.until(),
        .rule = text(notice.rule()),
        .appeal = text(notice.appeal()),
        .appealReply = text(notice.appeal_reply()),
    };
}

AdminUser adminUser(const tolvar::AdminUser &user) {
    return AdminUser{
        .id = text(user.id()),
        .name = text(user.name()),
        .email = text(user.email()),
        .created = text(user.created()),
        .totpEnabled = user.totp_enabled(),
        .verified = user.verified(),
        .banned = user.banned(),
        .isAdmin = user.is_admin(),
        .username = text(user.username()),
        .collectible = user.collectible(),
        .usernames = texts(user.usernames()),
        .staffMask = user.staff_mask(),
    };
}

}  // namespace staffwire
