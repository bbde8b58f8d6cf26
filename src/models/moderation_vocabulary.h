#pragma once
// The codes that travel in moderation records and their display labels: case kinds, report
// reasons, support categories, action codes, measure durations, statuses of the user's reports,
// the staff capability bits with their presets, and the default rights of a new chat
// administrator. Used by the account controller and the moderation screens.

#include <QList>
#include <QString>

/// One staff capability bit and the presets it belongs to.
struct StaffCap {
    qint64 bit = 0;
    const char *label = "";        // Russian source text; pass through l10n::tr to show
    const char *description = "";  // likewise
    bool inWatch = false;
    bool inDuty = false;
    bool inSenior = false;
};

/// A code with its Russian source label (shown through l10n::tr).
struct ModerationCode {
    const char *code = "";
    const char *label = "";
};

/// A measure duration offered by the desk.
struct MeasureDuration {
    qint64 ms = 0;
    const char *label = "";
};

/// A named capability mask of the appointment editor.
struct StaffPreset {
    const char *name = "";
    const char *chip = "";
    qint64 mask = 0;
};

// Capability bits the client gates with itself.
inline constexpr qint64 kStaffCapQueue = 1;
inline constexpr qint64 kStaffCapRestrict = 16;
inline constexpr qint64 kStaffCapBan = 32;
inline constexpr qint64 kStaffCapChats = 64;
inline constexpr qint64 kStaffCapJournal = 128;
inline constexpr qint64 kStaffCapBadge = 256;
inline constexpr qint64 kStaffCapDossier = 512;

/// The desk's default measure duration: one hour.
inline constexpr qint64 kDefaultMeasureMs = 3600000;

/// The ten staff capabilities, lowest bit first.
const QList<StaffCap> &staffCaps();
/// The presets in the order the editor shows them: watch, duty, senior, empty.
const QList<StaffPreset> &staffPresets();
/// The report reasons in the order the report sheet offers them.
const QList<ModerationCode> &reportReasons();
/// The support categories of the support form.
const QList<ModerationCode> &supportCategories();
/// The measure durations in the order the desk offers them.
const QList<MeasureDuration> &measureDurations();

/// The translated label of a case kind; any other value unchanged.
QString staffKindLabel(const QString &kind);
/// The translated label of an action code; any other value unchanged.
QString staffActionLabel(const QString &action);
/// The translated label of a status of the user's reports; any other value unchanged.
QString myReportStatusLabel(const QString &status);
/// A support category gives its translated label; a report reason gives its Russian label as
/// stored (callers translate it); any other value comes back unchanged.
QString staffCategoryLabel(const QString &category);
/// Whether `category` is one of the support categories.
bool isSupportCategory(const QString &category);
/// A case is a support ticket when its kind is "support" or its category a support category.
bool isSupportTicket(const QString &kind, const QString &category);

/// Staff administrators are senior; others when the mask holds the restrict, ban or journal bit.
bool staffIsSenior(bool isAdmin, qint64 mask);
/// The OR of the capability bits in preset "watch", "duty" or "senior"; 0 for any other name.
qint64 staffPresetMask(const QString &name);
/// The text of a capability change: "Доступ снят" when every bit went, "Без изменений" when the
/// ten known bits are the same, else "+ added, …" and "− removed, …" joined by two blanks.
QString staffChangeLabel(qint64 beforeMask, qint64 afterMask);

/// The starting rights of a newly appointed chat administrator: 211 for a channel, else 31.
int defaultAdminRights(const QString &chatKind);
