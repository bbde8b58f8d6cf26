/*
 * Holds the sections, sub-pages and groups of the settings screen as constant tables and answers
 * each lookup by scanning them from the top. The tables refer to each other by id text alone: a
 * sub-page names its parent section, the groups name their sections, and bodyFor has its own list
 * of ids. An id therefore has to be spelled alike in all of them. A lookup that finds nothing
 * returns a fallback, or nullptr from the row finders, and reports no error.
 */
#include "state/settings_nav.h"

#include "l10n/l10n.h"

namespace settingsnav {

namespace {

// Plate colours of the sections.
constexpr QColor kGrey(0x8E, 0x8E, 0x93);
constexpr QColor kRed(0xFF, 0x45, 0x3A);
constexpr QColor kGreen(0x30, 0xD1, 0x58);
constexpr QColor kBlue(0x0A, 0x84, 0xFF);
constexpr QColor kPurple(0xBF, 0x5A, 0xF2);
constexpr QColor kIndigo(0x5E, 0x5C, 0xE6);
constexpr QColor kTeal(0x00, 0xC7, 0xBE);
constexpr QColor kCyan(0x40, 0xC8, 0xE0);
constexpr QColor kPink(0xFF, 0x37, 0x5F);
constexpr QColor kOrange(0xFF, 0x9F, 0x0A);

}  // namespace

// Built on the first call and not changed afterwards, so the row pointers that sectionOf hands out
// stay valid until the program shuts down.
const QList<Section> &sections() {
    static const QList<Section> table{
        {"account", "Аккаунт", icons::kPerson, kGrey},
        {"notif", "Уведомления", icons::kBell, kRed},
        {"calls", "Звонки", icons::kCall, kGreen},
        {"privacy", "Приватность", icons::kLock, kBlue},
        {"connections", "Подключения", icons::kLink, kPurple},
        {"appearance", "Оформление", icons::kPalette, kIndigo},
        {"data", "Данные и память", icons::kStorage, kTeal},
        {"language", "Язык", icons::kTranslate, kCyan},
        {"sponsor", "Спонсорство", icons::kHeart, kPink},
        {"news", "Новости", icons::kNews, kOrange},
        {"help", "Помощь", icons::kHelp, kGrey},
    };
    return table;
}

// The third value must be the id of a section, because parentSection and backFrom return it
// without looking it up.
const QList<SubPage> &subPages() {
    static const QList<SubPage> table{
        {"sessions", "Активные сессии", "privacy"}, {"blocked", "Заблокированные пользователи", "privacy"},
        {"password", "Изменить пароль", "privacy"}, {"historyRecovery", "Восстановление переписки", "privacy"},
        {"delete", "Удалить аккаунт", "account"},
    };
    return table;
}

// Not derived from sections(): a new section has to be entered here and in rootGroups as well to
// be listed by them.
const QList<QStringList> &railGroups() {
    static const QList<QStringList> groups{{"notif", "privacy", "calls", "data"},
                                           {"appearance", "language", "connections"},
                                           {"sponsor"},
                                           {"news", "help"}};
    return groups;
}

const QList<QStringList> &rootGroups() {
    static const QList<QStringList> groups{
        {"notif", "privacy", "calls", "data"}, {"appearance", "language", "connections"}, {"sponsor", "news", "help"}};
    return groups;
}

const Section *sectionOf(const QString &id) {
    for (const Section &s : sections())
        if (s.id == id) return &s;
    return nullptr;
}

namespace {
const SubPage *subPageOf(const QString &id) {
    for (const SubPage &p : subPages())
        if (p.id == id) return &p;
    return nullptr;
}
}  // namespace

// A sub-page does not take over its parent's icon: "sessions" gives the circle, not the lock of
// "privacy". colorFor treats it the same way and gives grey.
QString iconFor(const QString &id) {
    const Section *s = sectionOf(id);
    return s ? s->icon : QString::fromLatin1(icons::kCircle);
}

QColor colorFor(const QString &id) {
    const Section *s = sectionOf(id);
    return s ? s->color : kGrey;
}

// Sections are searched first here and sub-pages first in titleFor. No id stands in both tables,
// so the order makes no difference while that holds.
QString labelFor(const QString &id) {
    if (const Section *s = sectionOf(id)) return s->title;
    if (const SubPage *p = subPageOf(id)) return p->title;
    return id;
}

QString titleFor(const QString &id) {
    if (const SubPage *p = subPageOf(id)) return l10n::tr(p->title);
    if (const Section *s = sectionOf(id)) return l10n::tr(s->title);
    return l10n::tr("Настройки");
}

QString parentSection(const QString &id) {
    const SubPage *p = subPageOf(id);
    return p ? p->parent : id;
}

// Differs from parentSection only for ids that are not sub-pages: "sessions" gives "privacy" in
// both, but "privacy" gives itself there and the empty string here.
QString backFrom(const QString &id) {
    const SubPage *p = subPageOf(id);
    return p ? p->parent : QString();
}

bool sectionShown(const QString &) { return true; }

QStringList shownOf(const QStringList &ids) {
    QStringList out;
    for (const QString &id : ids)
        if (sectionShown(id)) out.append(id);
    return out;
}

// An id without a row falls through to the account body, so a new section needs its row here too.
// "delete" maps to a differently named enumerator because `delete` is a C++ keyword.
Body bodyFor(const QString &id) {
    static const QList<std::pair<QString, Body>> table{
        {"notif", Body::notif},
        {"calls", Body::calls},
        {"privacy", Body::privacy},
        {"connections", Body::connections},
        {"appearance", Body::appearance},
        {"data", Body::data},
        {"language", Body::language},
        {"sponsor", Body::sponsor},
        {"help", Body::help},
        {"sessions", Body::sessions},
        {"blocked", Body::blocked},
        {"password", Body::password},
        {"historyRecovery", Body::historyRecovery},
        {"delete", Body::deleteAccount},
    };
    for (const auto &[key, body] : table)
        if (key == id) return body;
    return Body::account;
}

}  // namespace settingsnav
