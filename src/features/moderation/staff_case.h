#pragma once
// The case detail's rules without widgets: which blocks and buttons one case shows to one staff
// member at one time, what each measure button sends, the claim line of a case row and the texts
// built from parties and dossiers.

#include "models/moderation.h"

#include <QList>
#include <QString>

#include <optional>

namespace moderation {

/// The buttons of the measures block, in the order it shows them.
enum class CaseMeasure {
    context,  // loads the chat lines around the message; sends no measure
    hide,     // "Скрыть", or "Снять историю" for a story
    warn,
    restrict,    // for the chosen duration
    banForTerm,  // "Ограничить аккаунт": a ban for the chosen duration
    unlist,
    closeChat,
    deleteChat,
    dossier,  // loads the dossier; sends no measure
    badge,    // sets or removes the badge; shown once a dossier is loaded
    banForever,
};

/// What a measure button sends: the action code and the duration (0: no end).
struct StaffMeasureRequest {
    QString action;
    qint64 durationMs = 0;
    bool operator==(const StaffMeasureRequest &) const = default;
};

/// The derived values and the visible parts of the case detail, top to bottom.
struct StaffCaseControls {
    bool mine = false;         // claimed now by the signed-in staff member
    bool heldByOther = false;  // claimed now by someone else
    bool actionable = false;   // no measure yet and not an appeal
    bool intervened = false;   // a senior chose to act on another's case
    bool working = false;      // mine or intervened
    bool canClose = false;
    bool canAct = false;
    bool supportTicket = false;
    QString personId;  // the user the dossier and badge are about; empty when none

    bool appealBlock = false;
    bool holderCard = false;
    bool interveneButton = false;  // "Вмешаться как старший"
    bool claimButton = false;      // "Взять дело"
    bool claimLine = false;        // "У вас до …"
    bool supportReply = false;     // block "Ответ" with "Отправить ответ"
    bool closeReply = false;       // block "Ответ автору жалобы" with "Нарушения нет"
    bool illegalNote = false;      // "Незаконное закрывает старший модератор."
    bool measures = false;         // block "Меры пресечения"
    QList<CaseMeasure> measureButtons;
    bool badgeVerified = false;  // the loaded dossier's badge: the badge button removes it
};

/// Everything the detail decides for `c` at `nowMs` for the staff member `me`.
StaffCaseControls staffCaseControls(const DeskCase &c, qint64 nowMs, const QString &me, bool senior, bool admin,
                                    qint64 mask, const std::optional<QString> &intervenedCaseId,
                                    const std::optional<StaffDossierView> &dossier);

/// The Russian source label of a measure button (shown through l10n::tr).
const char *staffMeasureLabel(CaseMeasure measure, const QString &kind, bool badgeVerified);
/// What a measure button sends with `durationMs` chosen; none for the loads and the badge.
std::optional<StaffMeasureRequest> staffMeasureRequest(CaseMeasure measure, qint64 durationMs);
/// Warnings and limits are never set without the rule the person will read.
bool staffMeasureNeedsRule(const QString &action);

/// The holder of a claimed case: `holder` when it names someone, else a party made of
/// `claimedBy` and `claimedName`.
DeskParty staffCaseHolder(const DeskCase &c);
/// A party's label, or "без имени" when it has none (translated).
QString staffPartyLabel(const DeskParty &party);

/// The claim line of a case row: none unless someone holds the case now.
struct StaffClaimLine {
    bool mine = false;  // "У вас"; else "Дело у модератора" and the holder
    QString text;
};
std::optional<StaffClaimLine> staffClaimLine(const DeskCase &c, qint64 nowMs, const QString &me);

/// The dossier as lines: name and username, the ban, one line per session, the linked accounts.
QString staffDossierText(const StaffDossierView &dossier);

}  // namespace moderation
