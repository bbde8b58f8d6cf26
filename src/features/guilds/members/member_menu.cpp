// The member menu and the role picker of the member column, both in the guild dialog frame.

#include "app/window_media.h"
#include "features/guilds/guild_icons.h"
#include "features/guilds/guild_kit.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "features/guilds/members/guild_member_list.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_rows.h"
#include "widgets/svg_icon.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace member_menu {

// The dialogs' head: the member's avatar and display name (up to two lines).
QWidget *header(AppState &state, const GuildMemberInfo &member, AvatarPhotoSource *photos) {
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("GuildMemberHeader"));
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(int(guildsm::kDialogHeaderGap));
    // The label below may show an empty name, but initials and gradient come from the identity
    // text, which falls back to "?", so the avatar still has something to draw.
    const Identity identity = displayFor(guildmembers::identityText(member));
    auto *avatar = new GradAvatar(
        GradAvatarArgs{
            .av = identity.gradient,
            .txt = identity.initials,
            .size = guildsm::kDialogAvatar,
            .fontSize = guildsm::kDialogInitials,
            .avatarUrl = member.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(member.avatarUrl),
            .photos = photos},
        head);
    avatar->setFixedSize(int(guildsm::kDialogAvatar), int(guildsm::kDialogAvatar));
    row->addWidget(avatar);
    auto *name = new QLabel(guildmembers::displayName(member), head);
    name->setObjectName(QStringLiteral("GuildMemberName"));
    // A nickname is text typed by a user. Plain format keeps something like "<b>x</b>" as literal
    // characters, where QLabel's default would detect it as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    // The cap follows the font size, cut to whole pixels: a size of 20 would give 52, room for two
    // lines but not three. Changing the factor changes how many wrapped lines fit.
    name->setMaximumHeight(int(guildsm::kDialogName * 2.6));
    // The colour passed here is a blank one because just the font is taken from the style. The
    // text colour goes through the palette in the token watcher below.
    name->setFont(ts(QColor(), {.size = guildsm::kDialogName, .weight = 700}).font());
    watchTokens(name, state, [name](const ThemeTokens &t) {
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, t.text);
        name->setPalette(palette);
    });
    row->addWidget(name, 1);
    return head;
}

// Shared by the menu and the picker. `trailing` carries the picker's check icon and `titleColor`
// the red of kick and ban; left out, the row has neither. The title doubles as the accessible
// name.
KitRow *row(AppState &state, const char *icon, QColor plate, const QString &title, std::function<void()> tap,
            std::optional<QColor> titleColor = std::nullopt, QWidget *trailing = nullptr) {
    auto *r = new KitRow(state, KitRowArgs{.icon = QString::fromLatin1(icon),
                                           .iconColor = plate,
                                           .title = title,
                                           .trailing = trailing,
                                           .onTap = std::move(tap),
                                           .titleColor = titleColor});
    r->setObjectName(QStringLiteral("GuildMemberMenuRow"));
    r->setAccessibleName(title);
    return r;
}

/// The role picker's content: one row per role with its check, toggled at once and put back when
/// the server refuses.
class RolePicker : public GuildDialogColumn {
public:
    // The by-value parameters are moved into the fields, so the body must read `_member` and
    // `_roles`; `member` and `roles` are spent by then. An empty role list ends in the hint view,
    // otherwise each role gets a row with a check.
    RolePicker(AppState &state, QString guildId, GuildMemberInfo member, QList<GuildRole> roles, GuildDialog *dialog,
               AvatarPhotoSource *photos)
        : _state(state),
          _guildId(std::move(guildId)),
          _member(std::move(member)),
          _roles(std::move(roles)),
          _on(QSet<QString>(_member.roleIds.cbegin(), _member.roleIds.cend())) {
        setObjectName(QStringLiteral("MemberRolePicker"));
        add(header(state, _member, photos));
        if (_roles.isEmpty()) {
            auto *title = new QLabel(l10n::tr("На сервере пока нет ролей"), this);
            title->setObjectName(QStringLiteral("RolePickerEmpty"));
            title->setTextFormat(Qt::PlainText);
            title->setAlignment(Qt::AlignCenter);
            title->setFont(ts(QColor(), {.size = guildsm::kEmptyTitle, .weight = 600}).font());
            auto *hint =
                new QLabel(l10n::tr("Создайте роль в настройках сервера, и её можно будет выдать участникам."), this);
            hint->setTextFormat(Qt::PlainText);
            hint->setWordWrap(true);
            hint->setAlignment(Qt::AlignCenter);
            hint->setFont(ts(QColor(), {.size = guildsm::kEmptyHint, .height = guildsm::kEmptyHintLine}).font());
            // One watcher serves both labels and tells them apart by pointer: the title gets the
            // full text colour, the hint the softer one.
            watchTokens(this, state, [title, hint](const ThemeTokens &t) {
                for (QLabel *l : {title, hint}) {
                    QPalette palette = l->palette();
                    palette.setColor(QPalette::WindowText, l == title ? t.text : guilds_colours::soft(t));
                    l->setPalette(palette);
                }
            });
            add(title);
            add(hint);
            // The shortcut to role creation appears just for those who may manage roles; others
            // see the title and hint alone.
            if (state.guilds().canManageRoles(_guildId)) {
                QPointer<GuildDialog> frame(dialog);
                AppState *s = &state;
                const QString id = _guildId;
                // The handler holds its own copies and a guarded dialog pointer instead of `this`,
                // because it closes the dialog that contains the picker and must not read the
                // picker's fields afterwards.
                auto *create = new KitLinkRow(
                    state, l10n::tr("Создать роль"),
                    [frame, s, id] {
                        if (frame) frame->close();
                        s->guilds().openSettings(id, QStringLiteral("roles"));
                    },
                    QString::fromLatin1(guild_icons::kAddModerator), guilds_colours::kIndigo);
                create->setObjectName(QStringLiteral("RolePickerCreate"));
                add(new KitForm(state, {create}));
            }
            // The empty view has no checks, so `_checks` stays empty and the row building below is
            // skipped.
            return;
        }
        QList<QWidget *> rows;
        for (const GuildRole &role : _roles) {
            auto *check = new SvgIcon(SvgIconArgs{.path = QString::fromLatin1(guild_icons::kCheck),
                                                  .size = guildsm::kCheck,
                                                  .color = state.tokens()->accent,
                                                  .strokeWidth = 2.4});
            check->setFixedSize(int(guildsm::kCheck), int(guildsm::kCheck));
            // The icon is remembered by role id so that a tap can show or hide it in place,
            // without building the rows again.
            _checks.insert(role.id, check);
            const QString id = role.id;
            // The id is copied because `role` is just a loop reference. A role whose colour yields
            // no value gets the default plate colour.
            rows.append(row(
                state, guild_icons::kShield, GuildState::_hex(role.color).value_or(guilds_colours::kRoleDefault),
                role.name, [this, id] { _toggle(id); }, std::nullopt, check));
        }
        add(new KitForm(state, rows));
        // Runs after the icons have been handed to their rows: in Qt, showing a widget that has no
        // parent opens it as a separate window.
        _showChecks();
    }

    // Includes a tap still waiting for the server's answer, so it may briefly differ from what the
    // server holds.
    const QSet<QString> &on() const { return _on; }

private:
    // Coroutine behind a row tap: it flips the role locally, sends the resulting set, and resumes
    // when the answer arrives. The id is taken by value because it must live in the coroutine
    // across the wait.
    QCoro::Task<> _toggle(QString roleId) {
        // The dialog can be closed and the picker destroyed during the request; this guard is how
        // the resumed code finds out.
        QPointer<RolePicker> self(this);
        const QSet<QString> before = _on;
        QSet<QString> after = _on;
        // `remove` returns true when the role was held, so one line covers both directions: from
        // {a, b}, tapping b gives {a}, while tapping c gives {a, b, c}.
        if (!after.remove(roleId)) after.insert(roleId);
        _on = after;
        _showChecks();
        // The full set as it stands after this tap, in the roles' order (ids the picker does not
        // list stay at the end).
        QStringList ids;
        for (const GuildRole &role : _roles)
            if (after.contains(role.id)) ids.append(role.id);
        // Keeps held ids that have no row, such as the one equal to the guild id, which the opener
        // filters out. With roles [a, b, c], held [x, a] and a tap on c, the first loop gives [a,
        // c] and this one adds x: [a, c, x]. The `contains` test prevents a second a.
        for (const QString &id : _member.roleIds)
            if (after.contains(id) && !ids.contains(id)) ids.append(id);
        // Starts as false so that a thrown error takes the same path as a refusal.
        bool ok = false;
        try {
            ok = co_await _state.guilds().setMemberRoles(_guildId, _member.userId, ids);
        } catch (const std::exception &e) {
            qCWarning(lcView) << "member roles failed" << e.what();
        }
        // `self` must be tested before any field is touched. On success nothing is left to do,
        // since the checks already show the new set.
        if (!self || ok) co_return;
        _on = before;
        _showChecks();
    }
    // Brings the icons in line with `_on`; call it after every change to that set. Ids without an
    // icon are ignored.
    void _showChecks() {
        for (auto it = _checks.cbegin(); it != _checks.cend(); ++it) it.value()->setVisible(_on.contains(it.key()));
    }

    AppState &_state;
    QString _guildId;
    GuildMemberInfo _member;
    QList<GuildRole> _roles;
    // Must stay declared after `_member`: fields are initialised in declaration order, and this
    // set is built from `_member.roleIds`.
    QSet<QString> _on;
    QHash<QString, SvgIcon *> _checks;
};

}  // namespace member_menu

// Returns null when there is no context, no state behind it, or the dialog did not open.
// Permissions are read once here, so the rows do not follow later role changes while the menu is
// up.
GuildDialog *showGuildMemberMenu(QWidget *context, QString guildId, GuildMemberInfo member, bool isMe) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    const guildmembers::MenuCaps caps = guildmembers::menuCaps(*state, guildId, member, isMe);
    auto *dialog = new GuildDialog(*state, guildmembers::displayName(member), guildsm::kMemberDialogWidth);
    QPointer<GuildDialog> frame(dialog);
    // The role picker opens after this menu has closed, and the widget may be gone by then; in
    // that case the tap opens nothing.
    QPointer<QWidget> origin(context);
    AppState *s = state;
    // Every row closes the dialog first, then acts.
    const auto tap = [frame](std::function<void()> action) {
        // `action` is captured by value, and it runs even if the dialog has already gone.
        return [frame, action] {
            if (frame) frame->close();
            action();
        };
    };
    QList<QWidget *> rows;
    namespace c = guilds_colours;
    rows.append(member_menu::row(*state, guild_icons::kPerson, c::kBlue, l10n::tr("Профиль"), tap([s, member] {
        s->openProfile(member.userId, guildmembers::displayName(member));
    })));
    if (caps.canRoles)
        rows.append(
            member_menu::row(*state, guild_icons::kShield, c::kIndigo, l10n::tr("Роли"), tap([origin, guildId, member] {
                if (origin) showMemberRolePicker(origin, guildId, member);
            })));
    // The gap is added when at least one moderation row follows, so the form never ends in an
    // empty space.
    if (caps.canTimeout || caps.canKick || caps.canBan) rows.append(new KitSpacer);
    // The end time is an absolute moment in milliseconds, worked out at the tap and not when the
    // menu opened. The label's five minutes are fixed text, so it and `kTimeoutMs` must be changed
    // together.
    if (caps.canTimeout)
        rows.append(member_menu::row(
            *state, guild_icons::kTimer, c::kOrange, l10n::tr("Тайм-аут на 5 мин"), tap([s, guildId, member] {
                s->guilds().timeoutMember(guildId, member.userId, s->_nowMs() + guildsm::kTimeoutMs);
            })));
    if (caps.canKick)
        rows.append(member_menu::row(*state, guild_icons::kLogout, c::kRed, l10n::tr("Кикнуть"),
                                     tap([s, guildId, member] { s->guilds().kickMember(guildId, member.userId); }),
                                     c::kRed));
    if (caps.canBan)
        rows.append(member_menu::row(*state, guild_icons::kBlock, c::kRed, l10n::tr("Забанить"),
                                     tap([s, guildId, member] { s->guilds().banMember(guildId, member.userId); }),
                                     c::kRed));
    auto *column = new GuildDialogColumn;
    column->setObjectName(QStringLiteral("GuildMemberMenu"));
    column->add(member_menu::header(*state, member, avatarPhotosFor(context)));
    column->add(new KitForm(*state, rows));
    dialog->setContent(column);
    // Going through the guarded pointer gives null, not a dangling address, if the dialog has been
    // destroyed by now.
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}

GuildDialog *showMemberRolePicker(QWidget *context, QString guildId, GuildMemberInfo member) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    QList<GuildRole> roles;
    // Without a snapshot the list stays empty and the picker shows its empty view. The role whose
    // id equals the guild id is left out, so a guild with just that role counts as having none.
    if (const GuildSnapshot *snapshot = state->guilds().snapshots.find(guildId))
        for (const GuildRole &role : snapshot->roles)
            if (role.id != guildId) roles.append(role);
    auto *dialog = new GuildDialog(*state, l10n::tr("Роли"), guildsm::kMemberDialogWidth, guildsm::kPickerMaxHeight);
    QPointer<GuildDialog> frame(dialog);
    // The dialog is passed in as well, so that the picker's create row can close it.
    dialog->setContent(new member_menu::RolePicker(*state, guildId, std::move(member), std::move(roles), dialog,
                                                   avatarPhotosFor(context)));
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}
