/*
 * Turns the codes of moderation records into display text and works with masks of staff capability
 * bits. Each table is a static list built on first use and holds Russian source text; labelIn
 * translates a label on each call. The mask functions compute preset masks and change texts from
 * the rows of staffCaps(), so an edit to a row reaches both.
 */
#include "models/moderation_vocabulary.h"

#include "l10n/l10n.h"

#include <QStringList>

namespace {

// Matches the whole code, case included. The result points into `codes`, so that list must outlive
// it and stay unchanged, as the static tables here do.
const ModerationCode *find(const QList<ModerationCode> &codes, const QString &code) {
    for (const ModerationCode &entry : codes)
        if (code == QLatin1String(entry.code)) return &entry;
    return nullptr;
}

/// The translated label of `code` in `codes`, or `code` itself.
QString labelIn(const QList<ModerationCode> &codes, const QString &code) {
    const ModerationCode *entry = find(codes, code);
    return entry ? l10n::tr(QString::fromUtf8(entry->label)) : code;
}

const QList<ModerationCode> &caseKinds() {
    static const QList<ModerationCode> kinds{
        {"message", "Сообщение"}, {"user", "Человек"}, {"chat", "Чат"}, {"story", "История"}, {"support", "Обращение"},
    };
    return kinds;
}

const QList<ModerationCode> &actionCodes() {
    static const QList<ModerationCode> actions{
        {"hide", "Скрыть"},
        {"warn", "Предупреждение"},
        {"restrict", "Ограничение"},
        {"ban", "Блокировка"},
        {"unlist", "Снять ссылку"},
        {"close_chat", "Закрыть чат"},
        {"delete_chat", "Удалить чат"},
        {"dismiss", "Нарушения нет"},
        {"lift", "Мера снята"},
        {"appeal_reply", "Ответ на апелляцию"},
    };
    return actions;
}

const QList<ModerationCode> &reportStatuses() {
    static const QList<ModerationCode> statuses{
        {"clear", "Нарушения нет"},
        {"open", "Принято"},
        {"action", "Меры есть"},
    };
    return statuses;
}

}  // namespace

// Each bit must be a distinct power of two and agree with its kStaffCap constant. The presets
// nest: watch is 1, duty 1 + 2 + 4 + 8 = 15, senior 255; bits 256 and 512 belong to none.
const QList<StaffCap> &staffCaps() {
    static const QList<StaffCap> caps{
        {1, "Очередь", "Дела, ответ жалобщику, закрытие без меры", true, true, true},
        {2, "Контекст", "Соседние сообщения в незашифрованных чатах", false, true, true},
        {4, "Скрыть", "Убрать сообщение у всех, кроме автора", false, true, true},
        {8, "Предупреждение", "Формальное предупреждение в приложении", false, true, true},
        {16, "Ограничение", "Запрет писать на срок", false, false, true},
        {32, "Бан аккаунта", "Бан и разбан всего аккаунта", false, false, true},
        {64, "Чаты", "Закрыть, снять с витрины, удалить чат", false, false, true},
        {128, "Журнал", "Читать все действия стола", false, false, true},
        {256, "Галочка", "Выдать или снять верификацию", false, false, false},
        {512, "Досье", "IP, сессии, связанные аккаунты", false, false, false},
    };
    return caps;
}

// The masks are computed once, while this list is first built. staffPresetMask must therefore not
// call staffPresets(): re-entering the initialisation of `presets` is undefined behaviour.
const QList<StaffPreset> &staffPresets() {
    static const QList<StaffPreset> presets{
        {"watch", "Наблюдатель", staffPresetMask(QStringLiteral("watch"))},
        {"duty", "Дежурный", staffPresetMask(QStringLiteral("duty"))},
        {"senior", "Старший", staffPresetMask(QStringLiteral("senior"))},
        {"empty", "Снять всё", 0},
    };
    return presets;
}

const QList<ModerationCode> &reportReasons() {
    static const QList<ModerationCode> reasons{
        {"spam", "Спам"},          {"scam", "Мошенничество"},
        {"abuse", "Оскорбления"},  {"impersonation", "Чужой аккаунт"},
        {"illegal", "Незаконное"}, {"other", "Другое"},
    };
    return reasons;
}

const QList<ModerationCode> &supportCategories() {
    static const QList<ModerationCode> categories{
        {"bug", "Баг"},
        {"question", "Вопрос"},
        {"admin", "Администрации"},
    };
    return categories;
}

// 30 days is 30 × 86400000 = 2592000000 ms, more than a signed 32-bit integer holds, so durations
// stay in qint64.
const QList<MeasureDuration> &measureDurations() {
    static const QList<MeasureDuration> durations{
        {3600000, "Час"},
        {86400000, "Сутки"},
        {604800000, "7 дней"},
        {2592000000, "30 дней"},
    };
    return durations;
}

QString staffKindLabel(const QString &kind) { return labelIn(caseKinds(), kind); }

QString staffActionLabel(const QString &action) { return labelIn(actionCodes(), action); }

QString myReportStatusLabel(const QString &status) { return labelIn(reportStatuses(), status); }

QString staffCategoryLabel(const QString &category) {
    // Support codes are tried first, so a code added to both lists would get its support label.
    if (isSupportCategory(category)) return labelIn(supportCategories(), category);
    if (const ModerationCode *reason = find(reportReasons(), category)) return QString::fromUtf8(reason->label);
    return category;
}

bool isSupportCategory(const QString &category) { return find(supportCategories(), category) != nullptr; }

bool isSupportTicket(const QString &kind, const QString &category) {
    return kind == u"support" || isSupportCategory(category);
}

// The tested bits add up to 16 + 32 + 128 = 176: a duty mask of 15 misses them all, and the chats
// bit 64 alone is not enough.
bool staffIsSenior(bool isAdmin, qint64 mask) {
    return isAdmin || (mask & (kStaffCapRestrict | kStaffCapBan | kStaffCapJournal)) != 0;
}

qint64 staffPresetMask(const QString &name) {
    // A pointer to member picks the preset's flag, so one loop serves the three names. "empty" is
    // not among them and gives 0 like an unknown name.
    bool StaffCap::*member = nullptr;
    if (name == u"watch") member = &StaffCap::inWatch;
    else if (name == u"duty") member = &StaffCap::inDuty;
    else if (name == u"senior") member = &StaffCap::inSenior;
    else return 0;
    qint64 mask = 0;
    for (const StaffCap &cap : staffCaps())
        if (cap.*member) mask |= cap.bit;
    return mask;
}

QString staffChangeLabel(qint64 beforeMask, qint64 afterMask) {
    // Tested before the bits are compared, so losing everything does not come out as a list of
    // removals. From 0 to 0 goes on to "Без изменений".
    if (afterMask == 0 && beforeMask != 0) return l10n::tr("Доступ снят");
    QStringList added;
    QStringList removed;
    for (const StaffCap &cap : staffCaps()) {
        const bool was = (beforeMask & cap.bit) != 0;
        const bool is = (afterMask & cap.bit) != 0;
        if (is && !was) added.append(QString::fromUtf8(cap.label));
        if (was && !is) removed.append(QString::fromUtf8(cap.label));
    }
    // The loop sees only bits listed in staffCaps(), so a change from 1 to 1025 also ends here.
    if (added.isEmpty() && removed.isEmpty()) return l10n::tr("Без изменений");
    QStringList parts;
    // From 17 to 3, bit 2 is added and bit 16 removed, giving "+ Контекст  − Ограничение"; bit 1
    // is in both and goes unnamed.
    if (!added.isEmpty()) parts.append(QStringLiteral("+ ") + added.join(QStringLiteral(", ")));
    if (!removed.isEmpty()) parts.append(QStringLiteral("\u2212 ") + removed.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("  "));
}

// Only the exact text "channel" gives 211; an empty or unknown kind gets 31.
int defaultAdminRights(const QString &chatKind) { return chatKind == u"channel" ? 211 : 31; }
