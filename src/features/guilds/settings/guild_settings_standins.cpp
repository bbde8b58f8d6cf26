// Stand-ins for the settings pages still to come (roles, bans, audit log): each shows its title
// and a line saying the page is not there yet, so the screen's frames can be used meanwhile.

#include "features/guilds/settings/guild_settings_internal.h"

#include "l10n/l10n.h"
#include "state/app_state.h"

#include <QVBoxLayout>

namespace guild_settings_standins {

QWidget *titledPage(AppState &state, const QString &title, QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new KitForm(state, {new KitTitle(state, title), new KitFooter(state, l10n::tr("Скоро"))}, page));
    column->addStretch(1);
    return page;
}

}  // namespace guild_settings_standins

namespace guildsettings {

QWidget *makeRolesPage(AppState &state, const QString &guildId, QWidget *parent) {
    QWidget *page = guild_settings_standins::titledPage(state, l10n::tr("Роли"), parent);
    page->setObjectName(QStringLiteral("GuildRolesPage:") + guildId);
    return page;
}

QWidget *makeBansPage(AppState &state, const QString &guildId, QWidget *parent) {
    QWidget *page = guild_settings_standins::titledPage(state, l10n::tr("Баны"), parent);
    page->setObjectName(QStringLiteral("GuildBansPage:") + guildId);
    return page;
}

QWidget *makeAuditPage(AppState &state, const QString &guildId, QWidget *parent) {
    QWidget *page = guild_settings_standins::titledPage(state, l10n::tr("Журнал аудита"), parent);
    page->setObjectName(QStringLiteral("GuildAuditPage:") + guildId);
    return page;
}

}  // namespace guildsettings
