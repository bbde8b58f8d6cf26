/*
 * Builds the menu of actions on one guild and runs the one that is picked. guildMenuEntries turns
 * the user's rights and the given callbacks into an ordered list, and the constructors make one
 * row per entry while keeping the same list in the form. A tap goes to trigger, which accepts only
 * listed actions, and from there to _run, which closes the form before it acts. The list is fixed
 * when the form is built, so a later change of rights does not alter an open menu.
 */
#include "features/guilds/dialogs/guild_dialogs.h"
#include "features/guilds/guild_icon_pick.h"
#include "features/guilds/guild_icons.h"
#include "features/guilds/guilds_tokens.h"
#include "features/guilds/rail/unified_rail.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "widgets/kit_rows.h"

#include <QPointer>

namespace guild_menu_form {

struct Look {
    const char *icon;
    QColor plate;
};

// The switch covers each enumerator and has no default, so a compiler that checks enum switches
// can point at a new action that has no look yet.
Look lookOf(GuildMenuAction action) {
    using A = GuildMenuAction;
    namespace c = guilds_colours;
    switch (action) {
    case A::invite: return {guild_icons::kInvite, c::kGreen};
    case A::members: return {guild_icons::kMembers, c::kBlue};
    case A::settings: return {guild_icons::kSettings, c::kGray};
    case A::createChannel: return {guild_icons::kAddChannel, c::kIndigo};
    case A::createCategory: return {guild_icons::kAddCategory, c::kIndigo};
    case A::reorder: return {guild_icons::kReorder, c::kTeal};
    case A::rename: return {guild_icons::kRename, c::kOrange};
    case A::changeIcon: return {guild_icons::kPicture, c::kBlue};
    case A::toggleMute: return {guild_icons::kBell, c::kRed};
    case A::archive: return {guild_icons::kArchive, c::kGray};
    case A::remove: return {guild_icons::kDelete, c::kRed};
    case A::leave: return {guild_icons::kLeave, c::kRed};
    }
    return {guild_icons::kSettings, c::kGray};
}

// The rows whose dialogs are still to come record their use under the form's name.
QList<QWidget *> rowsFor(GuildMenuForm *form, AppState &state, const QList<GuildMenuEntry> &entries) {
    // This runs while the KitForm base is still being built, so `form` may only be stored in the
    // callbacks here; its own members do not exist yet.
    QList<QWidget *> rows;
    for (const GuildMenuEntry &entry : entries) {
        if (entry.gapBefore) rows.append(new KitSpacer);
        const Look look = lookOf(entry.action);
        // A copy for the tap callback: a reference to `entry` would dangle by the time the row is
        // tapped.
        const GuildMenuAction action = entry.action;
        auto *row = new KitRow(
            state, KitRowArgs{.icon = QString::fromLatin1(look.icon),
                              .iconColor = look.plate,
                              .title = entry.title,
                              .onTap = [form, action] { form->trigger(action); },
                              .titleColor = entry.red ? std::optional<QColor>(guilds_colours::kRed) : std::nullopt});
        row->setObjectName(QStringLiteral("GuildMenuRow"));
        row->setAccessibleName(entry.title);
        rows.append(row);
    }
    return rows;
}

}  // namespace guild_menu_form

QList<GuildMenuEntry> guildMenuEntries(AppState &state, const Guild &guild, bool hasReorder, bool hasMembers) {
    using A = GuildMenuAction;
    GuildState &g = state.guilds();
    const QString &id = guild.id;
    // Two separate rights: the first governs the channel rows, the second the rows that change the
    // guild itself. Either may be held without the other as far as this list is concerned.
    const bool manage = g.canManage(id), manageGuild = g.canManageGuild(id);
    // The pointer is null when no snapshot is held for the guild; the mute row is then left out,
    // just as for a guild without channels.
    const GuildSnapshot *snapshot = g.snapshots.find(id);
    const bool hasChannels = snapshot && !snapshot->channels.isEmpty();

    // Three empty groups are made up front because `add` indexes them directly; a group number
    // above 2 would be out of range.
    QList<QList<GuildMenuEntry>> groups(3);
    const auto add = [&](int group, A action, const QString &title, bool red = false) {
        groups[group].append(GuildMenuEntry{action, title, red, false});
    };
    if (g.canInvite(id)) add(0, A::invite, l10n::tr("Пригласить"));
    if (hasMembers) add(0, A::members, l10n::tr("Участники"));
    if (g.canManageRoles(id) || manageGuild) add(0, A::settings, l10n::tr("Настройки сервера"));
    if (manage) add(1, A::createChannel, l10n::tr("Создать канал"));
    if (manage) add(1, A::createCategory, l10n::tr("Создать категорию"));
    if (manage && hasReorder) add(1, A::reorder, l10n::tr("Порядок каналов"));
    if (manageGuild) add(1, A::rename, l10n::tr("Переименовать"));
    if (manageGuild) add(1, A::changeIcon, l10n::tr("Сменить иконку"));
    if (hasChannels)
        add(2, A::toggleMute, g.guildMuted(id) ? l10n::tr("Включить уведомления") : l10n::tr("Отключить уведомления"));
    add(2, A::archive, l10n::tr("Архивировать сервер"));
    // Exactly one of the two red rows is added, so the last group is never empty and the menu
    // always ends with a red row.
    if (guild.iAmOwner) add(2, A::remove, l10n::tr("Удалить сервер"), true);
    else add(2, A::leave, l10n::tr("Покинуть сервер"), true);

    // The gaps between the groups; an empty group leaves no gap of its own.
    QList<GuildMenuEntry> out;
    for (QList<GuildMenuEntry> &group : groups) {
        if (group.isEmpty()) continue;
        // For a user with no rights, no callbacks and no channels the first two groups are empty:
        // archive then opens the list with no gap, followed by remove or leave. If the first group
        // had held one row, archive would carry the gap.
        group.first().gapBefore = !out.isEmpty();
        out += group;
    }
    return out;
}

GuildMenuForm::GuildMenuForm(AppState &state, Guild guild, std::function<void()> onClose,
                             std::function<void()> onReorder, std::function<void()> onMembers, QWidget *parent)
    : GuildMenuForm(state, guild, std::move(onClose), onReorder, onMembers,
                    guildMenuEntries(state, guild, bool(onReorder), bool(onMembers)), parent) {}

GuildMenuForm::GuildMenuForm(AppState &state, Guild guild, std::function<void()> onClose,
                             std::function<void()> onReorder, std::function<void()> onMembers,
                             QList<GuildMenuEntry> entries, QWidget *parent)
    : KitForm(state, guild_menu_form::rowsFor(this, state, entries), parent),
      _state(state),
      _guild(std::move(guild)),
      _onClose(std::move(onClose)),
      _onReorder(std::move(onReorder)),
      _onMembers(std::move(onMembers)),
      _entries(std::move(entries)) {
    // The base is initialised before the members, so rowsFor has already read `entries` by the
    // time it is moved into _entries.
    setObjectName(QStringLiteral("GuildMenuForm"));
}

bool GuildMenuForm::trigger(GuildMenuAction action) {
    // An action that is not in the list is refused before _run, so onClose does not run for it
    // either.
    const bool listed = std::any_of(_entries.cbegin(), _entries.cend(),
                                    [action](const GuildMenuEntry &e) { return e.action == action; });
    if (!listed) return false;
    _run(action);
    return true;
}

void GuildMenuForm::_run(GuildMenuAction action) {
    // The close comes first; the form lives on until the event loop deletes it, so what
    // follows may still use it.
    QPointer<GuildMenuForm> self(this);
    // Everything needed later is copied out before the close callback runs, so the steps after it
    // read no member of the form.
    AppState &state = _state;
    const QString id = _guild.id;
    const Guild guild = _guild;
    const std::function<void()> onReorder = _onReorder, onMembers = _onMembers;
    if (_onClose) _onClose();
    GuildState &g = state.guilds();
    using A = GuildMenuAction;
    switch (action) {
    case A::members:
        if (onMembers) onMembers();
        break;
    case A::invite:
        // The dialogs take the form as an argument, so they are skipped if the close has already
        // destroyed it; actions that need only the state or a copied callback run regardless.
        if (self) showGuildInviteDialog(self, id, guild.name, guild.username);
        break;
    case A::createChannel:
        if (self) showCreateChannelDialog(self, id, QString());
        break;
    case A::createCategory:
        if (self) showCreateCategoryDialog(self, id);
        break;
    case A::rename:
        if (self) showRenameGuildDialog(self, guild.name, id);
        break;
    case A::settings: g.openSettings(id); break;
    case A::reorder:
        if (onReorder) onReorder();
        break;
    case A::changeIcon:
        if (self) pickGuildIcon(self, id);
        break;
    case A::toggleMute: g.toggleGuildMute(id); break;
    case A::archive: g.archiveGuild(id); break;
    // Nothing is deleted here: the row only opens the guild's settings at "overview".
    case A::remove: g.openSettings(id, QStringLiteral("overview")); break;
    case A::leave: g.leaveGuild(id); break;
    default: break;
    }
}
