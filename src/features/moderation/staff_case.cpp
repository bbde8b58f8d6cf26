// The case detail's rules: blocks, buttons and payloads of the measures, holder and dossier texts.

#include "features/moderation/staff_case.h"

#include "features/moderation/staff_access.h"
#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"

#include <QStringList>

namespace moderation {

// Derives the facts about the claim first, then the visible parts from them, and returns early
// twice: when the staff member is not working on the case, and when it offers no measures. Parts
// not reached keep their default of false or empty. For a case held by someone else, a senior
// first gets the holder card and the intervene button; once intervenedCaseId equals the case's id,
// the button goes and the working blocks appear.
StaffCaseControls staffCaseControls(const DeskCase &c, qint64 nowMs, const QString &me, bool senior, bool admin,
                                    qint64 mask, const std::optional<QString> &intervenedCaseId,
                                    const std::optional<StaffDossierView> &dossier) {
    StaffCaseControls out;
    const bool claimed = c.claimedNow(nowMs);
    // Without the empty check, an unknown `me` would match a claim whose claimedBy is empty too.
    out.mine = claimed && !me.isEmpty() && c.claimedBy == me;
    out.heldByOther = claimed && !out.mine;
    out.actionable = c.action.isEmpty() && c.status != u"appeal";
    // Intervening is tied to one case id, so it does not carry over when another case is opened.
    // An empty optional never equals an id.
    out.intervened = out.heldByOther && senior && intervenedCaseId == c.id;
    out.working = out.mine || out.intervened;
    // True for an unclaimed case as well, so canClose and canAct can be true while `working` is
    // still false; the blocks below need both.
    const bool free = !out.heldByOther || out.intervened;
    const bool illegal = c.category == u"illegal";
    // Any staff member may act on an illegal case that is free, but closing it without a measure
    // takes a senior.
    out.canClose = out.actionable && free && (!illegal || senior);
    out.canAct = out.actionable && free;
    out.supportTicket = isSupportTicket(c.kind, c.category);
    // In a case about a user the target is the person; in the other kinds it is the accused.
    out.personId = c.kind == u"user" ? c.targetId : c.accusedId;

    out.appealBlock = c.status == u"appeal";
    out.holderCard = out.heldByOther;
    out.interveneButton = out.heldByOther && senior && out.actionable && !out.intervened;
    out.claimButton = out.actionable && !out.mine && !out.heldByOther;
    if (!out.working) return out;

    out.claimLine = out.mine;
    out.supportReply = out.canClose && out.supportTicket;
    out.closeReply = out.canClose && !out.supportTicket;
    out.illegalNote = !out.canClose && out.actionable && illegal && !senior;
    out.measures = out.canAct && !out.supportTicket;
    if (!out.measures) return out;

    // The append order is the order on screen, so a new measure belongs at its place in
    // CaseMeasure.
    QList<CaseMeasure> &buttons = out.measureButtons;
    if (c.kind == u"message") buttons << CaseMeasure::context;
    if (c.kind == u"message" || c.kind == u"story") buttons << CaseMeasure::hide;
    buttons << CaseMeasure::warn << CaseMeasure::restrict << CaseMeasure::banForTerm;
    // A message or story case gets the chat measures too when it names the chat it came from.
    if (staffMayUseChatMeasures(admin, mask) && (c.kind == u"chat" || !c.chatId.isEmpty()))
        buttons << CaseMeasure::unlist << CaseMeasure::closeChat << CaseMeasure::deleteChat;
    if (staffMayReadDossier(admin, mask) && !out.personId.isEmpty()) buttons << CaseMeasure::dossier;
    // The badge button waits for the dossier, because its label and direction depend on whether
    // the person is verified now.
    if (dossier && staffMaySetBadge(admin, mask)) {
        buttons << CaseMeasure::badge;
        out.badgeVerified = dossier->verified;
    }
    buttons << CaseMeasure::banForever;
    return out;
}

// `kind` matters for `hide` alone and `badgeVerified` for `badge` alone. There is no default case,
// so a compiler can warn about a measure added without a label.
const char *staffMeasureLabel(CaseMeasure measure, const QString &kind, bool badgeVerified) {
    switch (measure) {
    case CaseMeasure::context: return "Контекст";
    case CaseMeasure::hide: return kind == u"story" ? "Снять историю" : "Скрыть";
    case CaseMeasure::warn: return "Предупреждение";
    case CaseMeasure::restrict: return "Ограничить письмо";
    case CaseMeasure::banForTerm: return "Ограничить аккаунт";
    case CaseMeasure::unlist: return "Снять ссылку";
    case CaseMeasure::closeChat: return "Закрыть чат";
    case CaseMeasure::deleteChat: return "Удалить чат";
    case CaseMeasure::dossier: return "Досье";
    case CaseMeasure::badge: return badgeVerified ? "Снять галочку" : "Выдать галочку";
    case CaseMeasure::banForever: return "Заблокировать навсегда";
    }
    return "";
}

// Both bans send the code "ban" and differ by duration alone: banForTerm with 86400000 asks for
// one day, banForever sends 0, which means no end. A term ban therefore needs a duration above 0,
// or its request equals the permanent one.
std::optional<StaffMeasureRequest> staffMeasureRequest(CaseMeasure measure, qint64 durationMs) {
    switch (measure) {
    case CaseMeasure::context:
    case CaseMeasure::dossier:
    case CaseMeasure::badge: return std::nullopt;
    case CaseMeasure::hide: return StaffMeasureRequest{QStringLiteral("hide"), 0};
    case CaseMeasure::warn: return StaffMeasureRequest{QStringLiteral("warn"), 0};
    case CaseMeasure::restrict: return StaffMeasureRequest{QStringLiteral("restrict"), durationMs};
    case CaseMeasure::banForTerm: return StaffMeasureRequest{QStringLiteral("ban"), durationMs};
    case CaseMeasure::unlist: return StaffMeasureRequest{QStringLiteral("unlist"), 0};
    case CaseMeasure::closeChat: return StaffMeasureRequest{QStringLiteral("close_chat"), 0};
    case CaseMeasure::deleteChat: return StaffMeasureRequest{QStringLiteral("delete_chat"), 0};
    case CaseMeasure::banForever: return StaffMeasureRequest{QStringLiteral("ban"), 0};
    }
    return std::nullopt;
}

// Takes the action code and not the button, so both kinds of ban are covered by one comparison.
bool staffMeasureNeedsRule(const QString &action) {
    return action == u"warn" || action == u"restrict" || action == u"ban";
}

DeskParty staffCaseHolder(const DeskCase &c) {
    if (!c.holder.id.isEmpty()) return c.holder;
    return DeskParty{.id = c.claimedBy, .name = c.claimedName};
}

QString staffPartyLabel(const DeskParty &party) {
    const QString label = party.label();
    return label.isEmpty() ? l10n::tr("без имени") : label;
}

// A claim that no longer holds at nowMs gives no line, even if claimedBy is still filled in.
std::optional<StaffClaimLine> staffClaimLine(const DeskCase &c, qint64 nowMs, const QString &me) {
    if (!c.claimedNow(nowMs)) return std::nullopt;
    if (!me.isEmpty() && c.claimedBy == me) return StaffClaimLine{.mine = true, .text = l10n::tr("У вас")};
    return StaffClaimLine{.mine = false,
                          .text = l10n::tr("Дело у модератора") + u' ' + staffPartyLabel(staffCaseHolder(c))};
}

// The first line and the line on linked accounts are always there, so the text is never empty: a
// person without sessions, ban or links gives two lines.
QString staffDossierText(const StaffDossierView &dossier) {
    QStringList lines;
    lines << (dossier.username.isEmpty() ? dossier.name : dossier.name + QStringLiteral(" @") + dossier.username);
    if (dossier.banned) lines << l10n::tr("Аккаунт заблокирован");
    for (const StaffSessionView &session : dossier.sessions)
        lines << session.device + QStringLiteral(" · ") + session.platform + QStringLiteral(" · ") + session.ip;
    if (dossier.linked.isEmpty()) lines << l10n::tr("Связанных аккаунтов нет");
    for (const StaffLinkedView &linked : dossier.linked) {
        QString line = l10n::tr("Связан") + QStringLiteral(": ") + linked.name;
        if (!linked.username.isEmpty()) line += QStringLiteral(" @") + linked.username;
        lines << line;
    }
    return lines.join(u'\n');
}

}  // namespace moderation
