#pragma once
// The vocabulary of the settings screen as plain data: the section and sub-page tables (ids,
// titles, icons, plate colours, order, parents), the groups of the desktop rail and the phone
// root page, and the lookups over them. The settings views and AppState::settingsBack read it.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace settingsnav {

/// One row of the section table: Russian source title (shown through l10n::tr), icon path and
/// plate colour.
struct Section {
    QString id;
    QString title;
    QString icon;
    QColor color;
};

/// One sub-page: opened from inside its parent section, never listed in the rail or root page.
struct SubPage {
    QString id;
    QString title;
    QString parent;
};

/// The sections in table order ("account" to "help"); search lists title matches in this order.
const QList<Section> &sections();
const QList<SubPage> &subPages();
/// The groups of the desktop rail, top to bottom ("account" is the rail's header card).
const QList<QStringList> &railGroups();
/// The three groups of the phone root page.
const QList<QStringList> &rootGroups();

/// The section row of `id`, or nullptr for a sub-page or an unknown id.
const Section *sectionOf(const QString &id);
/// The icon of `id`'s plate: its section's, else a plain circle.
QString iconFor(const QString &id);
/// The plate colour of `id`: its section's, else grey.
QColor colorFor(const QString &id);
/// The Russian source title of a section or sub-page; the id itself when the tables have none.
QString labelFor(const QString &id);
/// The translated title of a section or sub-page; any other id, the empty one included, gives
/// "Настройки".
QString titleFor(const QString &id);
/// "privacy" for the privacy sub-pages, "account" for "delete", the id itself otherwise.
QString parentSection(const QString &id);
/// Where back from `id` leads: a sub-page to its parent, anything else to the top level ("").
QString backFrom(const QString &id);
/// Whether a section is offered; applied to every list of ids. Every id is offered today.
bool sectionShown(const QString &id);
/// The ids of `ids` that sectionShown admits, in order.
QStringList shownOf(const QStringList &ids);

/// What `sectionBody` shows for an id.
enum class Body {
    account,
    notif,
    calls,
    privacy,
    connections,
    appearance,
    data,
    language,
    sponsor,
    help,
    sessions,
    blocked,
    password,
    historyRecovery,
    deleteAccount
};
/// The body of `id`: the section or sub-page it names; "account", the empty id, "news" and every
/// unknown id give the account section.
Body bodyFor(const QString &id);

/// Plate icons (24 x 24 view box, stroked).
namespace icons {
inline constexpr auto kPerson = "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 20c1-4 4.5-6 8-6s7 2 8 6";
inline constexpr auto kBell = "M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0";
inline constexpr auto kCall =
    "M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2z";
inline constexpr auto kLock = "M6 11h12v9H6zM8 11V8a4 4 0 0 1 8 0v3";
inline constexpr auto kLink =
    "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 "
    "5.7 5.7l1-1";
inline constexpr auto kPalette =
    "M12 3a9 9 0 1 0 0 18c1.2 0 1.6-1 1-2s0-2 1.5-2H17a4 4 0 0 0 4-4c0-5-4-10-9-10zM7.5 "
    "11.5h.01M10 7.5h.01M15 7.5h.01";
inline constexpr auto kStorage =
    "M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3zM4 6v12c0 1.7 3.6 3 8 3s8-1.3 "
    "8-3V6M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3";
inline constexpr auto kTranslate = "M4 5h9M8.5 3v2M6 5c1 4 3.5 7 6 8M11 5c-1 4-3.5 7-6.5 8.5M13 21l4-9 4 9M14.5 18h5";
inline constexpr auto kHeart = "M12 20s-7-4.5-8.5-9A4.5 4.5 0 0 1 12 7a4.5 4.5 0 0 1 8.5 4C19 15.5 12 20 12 20z";
inline constexpr auto kNews = "M5 5h11v14H6a2 2 0 0 1-2-2V6M16 9h3v8a2 2 0 0 1-2 2M8 9h5M8 13h5M8 16h3";
inline constexpr auto kHelp =
    "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM9.5 9.5a2.5 2.5 0 0 1 5 0c0 2-2.5 2-2.5 4M12 "
    "17h.01";
inline constexpr auto kCircle = "M12 19a7 7 0 1 0 0-14 7 7 0 0 0 0 14z";
}  // namespace icons

}  // namespace settingsnav
