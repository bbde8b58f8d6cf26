#pragma once
// The moderation records: what the account controller holds of the service's cases, staff
// journal, dossiers, grants, the user's own reports and notices, and the user search of the staff
// appointment screen. Plain immutable values; every reload replaces a list of them wholesale.

#include <QList>
#include <QString>
#include <QStringList>

/// A person named on a case.
struct DeskParty {
    QString id{};
    QString name{};
    QString username{};
    QString avatarUrl{};  // photo address
    QString avatar{};     // avatar gradient text, as user records carry it
    QString initials{};

    /// "@" and the username (trimmed, one leading "@" dropped) when there is one, else the
    /// trimmed name; "" when both are blank.
    QString label() const;

    bool operator==(const DeskParty &) const = default;
};

/// One case of the staff desk (the queue and the appeals).
struct DeskCase {
    QString id{};
    QString kind{};      // "message", "user", "chat", "story", "support"
    QString targetId{};  // a user id when kind is "user"
    QString chatId{};    // empty when none
    QString category{};  // report reason code or support category
    QString snapshot{};
    QString note{};
    int count = 0;        // reports merged into the case
    QString status{};     // "appeal" and "closed" are told apart
    QString claimedBy{};  // empty: nobody holds it
    QString claimedName{};
    qint64 claimedUntil = 0;  // epoch ms
    QString action{};         // action code of the measure applied; empty when none
    QString accusedId{};
    QString rule{};
    QString appeal{};
    QList<DeskParty> reporters{};
    DeskParty subject{};
    DeskParty holder{};  // its id may be empty
    QStringList media{};

    /// Someone holds the case at `nowMs` (epoch ms, local clock): a holder is named, the claim has
    /// not run out (`nowMs` < `claimedUntil`) and the case is not closed.
    bool claimedNow(qint64 nowMs) const;

    bool operator==(const DeskCase &) const = default;
};

/// One entry of the staff journal.
struct StaffActView {
    QString id{};
    QString actorName{};  // empty when the staff administrator acted
    QString action{};
    qint64 at = 0;  // epoch ms
    QString reply{};
    QString rule{};
    QString snapshot{};
    QString category{};
    QString kind{};
    QString note{};
    QString appeal{};
    QString appealReply{};
    qint64 actionUntil = 0;  // epoch ms; 0: no end or no measure

    bool operator==(const StaffActView &) const = default;
};

/// One session in a dossier (the client's own record, not the wire message of the same name).
struct StaffSessionView {
    QString device{};
    QString platform{};
    QString ip{};

    bool operator==(const StaffSessionView &) const = default;
};

/// An account linked to a dossier's user.
struct StaffLinkedView {
    QString name{};
    QString username{};

    bool operator==(const StaffLinkedView &) const = default;
};

/// What staff may see about one user.
struct StaffDossierView {
    QString name{};
    QString username{};
    bool verified = false;
    bool banned = false;
    QList<StaffSessionView> sessions{};
    QList<StaffLinkedView> linked{};

    bool operator==(const StaffDossierView &) const = default;
};

/// One line of the chat around a reported message.
struct StaffContextLineView {
    QString sender{};
    QString text{};
    bool target = false;  // the reported message itself

    bool operator==(const StaffContextLineView &) const = default;
};

/// A moderation notice addressed to the signed-in user.
struct StaffNoticeView {
    QString caseId{};
    QString action{};
    qint64 until = 0;  // epoch ms; below 1: no end
    QString rule{};
    QString appeal{};       // the user's own appeal; empty when none
    QString appealReply{};  // staff answer to it; empty when none

    bool operator==(const StaffNoticeView &) const = default;
};

/// One report the signed-in user filed.
struct MyReport {
    QString caseId{};
    QString kind{};
    QString category{};
    QString status{};      // "clear", "open", "action" or another text
    QString reply{};       // staff answer; empty when none
    qint64 createdAt = 0;  // epoch ms

    bool operator==(const MyReport &) const = default;
};

/// One entry of the capability grant log.
struct StaffGrantView {
    QString actorName{};  // empty when the staff administrator acted
    QString targetName{};
    qint64 beforeMask = 0;
    qint64 afterMask = 0;
    qint64 at = 0;  // epoch ms

    bool operator==(const StaffGrantView &) const = default;
};

/// A user as the staff appointment search lists them, with every field the service sends.
struct AdminUser {
    QString id{};
    QString name{};
    QString email{};
    QString created{};
    bool totpEnabled = false;
    bool verified = false;
    bool banned = false;
    bool isAdmin = false;
    QString username{};
    bool collectible = false;
    QStringList usernames{};
    qint64 staffMask = 0;

    bool operator==(const AdminUser &) const = default;
};
