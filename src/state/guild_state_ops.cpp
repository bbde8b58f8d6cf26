// GuildState: the guild writes. Most send one request and reload the guild on success; the
// channel order, a role and a member's roles are shown at once and put back on a refusal.

#include "state/guild_state.h"

#include "l10n/l10n.h"
#include "services/service_refused.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "util/log.h"

#include <QPointer>

#include <exception>

namespace guild_state_ops {

/// The task's result, or `fallback` when it fails: these writes never throw to their callers.
template <class T>
QCoro::Task<T> quietly(QCoro::Task<T> task, T fallback) {
    // A failed task throws at the await, so the await has to sit inside the try. The catch takes
    // every exception type, so callers see `fallback` and can't tell a refusal from a lost
    // connection.
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return fallback;
    }
}

/// Whether the write gave an answer; a failure counts as none.
template <class T>
QCoro::Task<bool> answered(QCoro::Task<std::optional<T>> task) {
    bool given = false;
    try {
        const std::optional<T> answer = co_await std::move(task);
        // Only the presence of a value counts and the value itself is dropped. A caller that needs
        // the created or changed object gets it from the guild reload that follows.
        given = answer.has_value();
    } catch (...) {
        given = false;
    }
    co_return given;
}

QString saveFailedText() { return l10n::tr("Не удалось сохранить"); }

// Copies every field an update carries, not just the changed one, so a caller edits one field of a
// full copy of the guild and the others go out with their current values.
TolvarGuildCalls::GuildFields fieldsOf(const Guild &guild) {
    return {.name = guild.name,
            .description = guild.description,
            .iconUrl = guild.iconUrl,
            .bannerUrl = guild.bannerUrl,
            .accent = guild.accent,
            .systemChannelId = guild.systemChannelId};
}

}  // namespace guild_state_ops

// Awaits a request that is already running, since tasks start when they are made, and turns its
// outcome into a bool. An absent request means there was no service and counts as a failure,
// logged as "no service". Callers with something to undo or reload act on the returned value.
QCoro::Task<bool> GuildState::_mutate(QString name, std::optional<QCoro::Task<>> request) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    QString error = QStringLiteral("no service");
    bool done = false;
    if (request) {
        try {
            co_await std::move(*request);
            done = true;
        } catch (...) {
            error = appstate::failureText(std::current_exception());
        }
    }
    // Success is reported before the checks on `self` and the account, so true means only that the
    // request went through. This object may be gone by then, and callers must test their own
    // `self` before they touch a member.
    if (done) co_return true;
    // The wait may have outlived this object or the account. `self` is tested first because `app`
    // is reached through this object, and a failure from a previous account must not raise a toast
    // in the next one.
    if (!self || !app._sameAccount(mark)) co_return false;
    qCDebug(lcState).noquote() << QStringLiteral("[GuildState] ") + name + QStringLiteral(" failed: ") + error;
    app.showToast(guild_state_ops::saveFailedText());
    co_return false;
}

// Shared tail of the writes that show nothing until the server agrees: it waits for the write,
// then reloads the guild. A missing service or a refused write gives false with no toast, so
// telling the user is left to the caller.
QCoro::Task<bool> GuildState::_refreshAfter(QString guildId, std::optional<QCoro::Task<bool>> write) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    if (!write) co_return false;
    const bool done = co_await std::move(*write);
    if (!self || !app._sameAccount(mark) || !done) co_return false;
    // The result speaks for the write, not the reload: refreshGuild swallows its own failure and
    // keeps the old snapshot, and true is still returned.
    co_await refreshGuild(guildId);
    co_return true;
}

// ---- Guild lifecycle --------------------------------------------------------------------------

QCoro::Task<bool> GuildState::createGuild(QString name, QString templateId) {
    // The guard and the account mark must be taken before the first await, while this object and
    // the account are known to be the ones the call was made for. The same pair opens the other
    // writes that touch state after a wait.
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service) co_return false;
    std::optional<GuildSnapshot> created;
    std::optional<QString> refusal;
    try {
        created = co_await service->createGuild(name, templateId);
    } catch (const ServiceRefused &refused) {
        // The message is only kept here and shown after the checks below, because showing it at
        // once could reach `app` through an object destroyed during the wait. Other failures end
        // in false without a toast.
        refusal = refused.message;
    } catch (...) {
        created.reset();
    }
    if (!self || !app._sameAccount(mark)) co_return false;
    if (refusal) {
        app.showToast(*refusal);
        co_return false;
    }
    if (!created) co_return false;
    const QString id = created->guild.id;
    // The answer already holds the whole guild, so it is installed without another fetch. This
    // comes before openGuild, so that the guild is in the list and the snapshots by the time it is
    // opened.
    _adoptSnapshot(*created);
    createOpen = false;
    createJoin = false;
    co_await openGuild(id, true, false);
    // Opening the guild is another wait, so the object and the account are checked again before
    // the tab is switched. False here can therefore follow a guild that was created.
    if (!self || !app._sameAccount(mark)) co_return false;
    app.requestMobileServersTab();
    co_return true;
}

// Follows the same path as createGuild after the answer: adopt the snapshot, open the guild,
// switch the tab. A refusal is not told apart from other failures, so a bad slug simply gives
// false.
QCoro::Task<bool> GuildState::joinBySlug(QString slug) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service) co_return false;
    const std::optional<GuildSnapshot> joined =
        co_await guild_state_ops::quietly(service->joinGuildBySlug(slug), std::optional<GuildSnapshot>());
    if (!self || !app._sameAccount(mark) || !joined) co_return false;
    const QString id = joined->guild.id;
    _adoptSnapshot(*joined);
    co_await openGuild(id, true, false);
    if (!self || !app._sameAccount(mark)) co_return false;
    app.requestMobileServersTab();
    co_return true;
}

QCoro::Task<std::optional<GuildInvitePreview>> GuildState::previewSlug(QString slug) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service) co_return std::nullopt;
    const std::optional<GuildInvitePreview> preview =
        co_await guild_state_ops::quietly(service->previewGuildInvite(slug), std::optional<GuildInvitePreview>());
    // A preview asked for under one account is not handed to the next one, so a switch during the
    // wait reads the same as a slug with no preview.
    if (!self || !app._sameAccount(mark)) co_return std::nullopt;
    co_return preview;
}

QCoro::Task<bool> GuildState::deleteGuild(QString guildId) {
    std::optional<QCoro::Task<bool>> write;
    // `write` stays empty without a service, and _dropAfter turns that into false. The request
    // itself is under way before _dropAfter is entered.
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::quietly(service->deleteGuild(guildId), false));
    co_return co_await _dropAfter(guildId, std::move(write));
}

QCoro::Task<bool> GuildState::leaveGuild(QString guildId) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::quietly(service->leaveGuild(guildId), false));
    co_return co_await _dropAfter(guildId, std::move(write));
}

// Counterpart of _refreshAfter for deleting and leaving: after either one there is no guild to
// reload, so it is removed locally. Until the server agrees the guild stays in the list, and a
// refusal leaves it untouched.
QCoro::Task<bool> GuildState::_dropAfter(QString guildId, std::optional<QCoro::Task<bool>> write) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    if (!write) co_return false;
    const bool done = co_await std::move(*write);
    if (!self || !app._sameAccount(mark) || !done) co_return false;
    _dropGuild(guildId);
    co_return true;
}

// Archiving sends no request here: the id goes into `archivedIds`, which is then persisted. The
// guild stays in `guildList` and its snapshot is kept, so unarchiveGuild only has to take the id
// out again.
void GuildState::archiveGuild(const QString &guildId) {
    if (guildId.isEmpty()) return;
    archivedIds.insert(guildId);
    // An archived guild must not stay open on screen, so the active one is left first.
    if (activeGuildId == guildId) exitGuild();
    _persistArchived();
    app.composer.ctxMenu.reset();
    app.showToast(l10n::tr("Сервер перемещён в архив"));
    _notify();
}

void GuildState::unarchiveGuild(const QString &guildId) {
    // `remove` returns false for an id that was not archived, so a repeated call neither writes
    // the archive again nor shows a second toast.
    if (!archivedIds.remove(guildId)) return;
    _persistArchived();
    app.showToast(l10n::tr("Сервер возвращён из архива"));
    _notify();
}

// Muting a guild is done channel by channel. An unloaded guild or one with no channels has nothing
// to switch, so the call ends before the menu closes or a toast appears.
void GuildState::toggleGuildMute(const QString &guildId) {
    GuildSnapshot *snapshot = snapshots.find(guildId);
    if (!snapshot || snapshot->channels.isEmpty()) return;
    // One target is chosen for the whole guild before the loop, so mixed channels end up alike
    // instead of each being flipped.
    const bool mute = !guildMuted(guildId);
    for (Chat &channel : snapshot->channels) {
        // Channels already at the target cost no request: with three channels, one of them muted,
        // and `mute` true, two requests go out.
        if (channel.mute == mute) continue;
        channel.mute = mute;
        // The channel's current pin goes along with the new mute value because both are arguments
        // of the same call. The requests are not awaited, so the toast below does not wait for the
        // answers.
        if (TolvarService *service = app.service)
            appstate::logged(service->setChatPrefs(channel.id, false, mute, channel.pin), "setChatPrefs");
    }
    app.composer.ctxMenu.reset();
    app.showToast(mute ? l10n::tr("Уведомления сервера выключены") : l10n::tr("Уведомления сервера включены"));
    _notify();
}

// ---- Guild profile ----------------------------------------------------------------------------

QCoro::Task<bool> GuildState::_saveGuildProfile(QString guildId, Guild edited, bool toastOnRefusal) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service) co_return false;
    const std::optional<Guild> saved = co_await guild_state_ops::quietly(
        service->updateGuild(guildId, guild_state_ops::fieldsOf(edited)), std::optional<Guild>());
    if (!self || !app._sameAccount(mark)) co_return false;
    if (!saved) {
        // The icon path passes false and gets only the returned value; the name and description
        // edits have the toast raised here.
        if (toastOnRefusal) app.showToast(guild_state_ops::saveFailedText());
        co_return false;
    }
    co_await refreshGuild(guildId);
    co_return true;
}

QCoro::Task<bool> GuildState::renameGuild(QString guildId, QString name) {
    const QString trimmed = name.trimmed();
    const std::optional<Guild> guild = guildById(guildId);
    // The comparison uses the trimmed name, so "  Foo " for a guild called "Foo" sends nothing.
    // False covers an unknown guild, a blank name and an unchanged one, all without a toast.
    if (!guild || trimmed.isEmpty() || trimmed == guild->name || !app.service) co_return false;
    Guild edited = *guild;
    edited.name = trimmed;
    co_return co_await _saveGuildProfile(guildId, std::move(edited), true);
}

QCoro::Task<bool> GuildState::setDescription(QString guildId, QString text) {
    const QString trimmed = text.trimmed();
    const std::optional<Guild> guild = guildById(guildId);
    // Unlike a name, an empty text is accepted: it clears a description that was set. If the
    // description is already empty, the two are equal and no request is made.
    if (!guild || trimmed == guild->description || !app.service) co_return false;
    Guild edited = *guild;
    edited.description = trimmed;
    co_return co_await _saveGuildProfile(guildId, std::move(edited), true);
}

QCoro::Task<bool> GuildState::setGuildIcon(QString guildId, QByteArray bytes, QString ext) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    // The upload comes first because the update needs the stored path. If it fails, the guild is
    // not written at all.
    const std::optional<QString> path = co_await app.uploadBytes(QByteArray(bytes), ext);
    if (!self || !app._sameAccount(mark) || !path) co_return false;
    // The guild is read after the upload, not before: the update sends every field, so a copy
    // taken earlier could put back a name or description changed during the wait.
    const std::optional<Guild> guild = guildById(guildId);
    if (!guild) co_return false;
    Guild edited = *guild;
    edited.iconUrl = *path;
    co_return co_await _saveGuildProfile(guildId, std::move(edited), false);
}

// The result is an error text, and nullopt means success, the reverse of the bool writes around
// it.
QCoro::Task<std::optional<QString>> GuildState::setUsername(QString guildId, QString slug) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service) co_return QStringLiteral("error");
    // The fallback has to hold a value. An empty optional would make a failed request look like an
    // accepted username.
    const std::optional<QString> error = co_await guild_state_ops::quietly(
        service->setGuildUsername(guildId, slug), std::optional<QString>(QStringLiteral("error")));
    if (!self || !app._sameAccount(mark)) co_return QStringLiteral("error");
    if (error) co_return error;
    co_await refreshGuild(guildId);
    co_return std::nullopt;
}

// ---- Categories and channels ------------------------------------------------------------------

QCoro::Task<bool> GuildState::createCategory(QString guildId, QString name) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::answered(service->createGuildCategory(guildId, name)));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

QCoro::Task<bool> GuildState::renameCategory(QString guildId, QString categoryId, QString name) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::answered(service->renameGuildCategory(guildId, categoryId, name)));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

QCoro::Task<bool> GuildState::deleteCategory(QString guildId, QString categoryId) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::quietly(service->deleteGuildCategory(guildId, categoryId), false));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

QCoro::Task<bool> GuildState::createChannel(QString guildId, QString name, QString kind, QString categoryId) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::answered(service->createGuildChannel(guildId, name, kind, categoryId)));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

QCoro::Task<bool> GuildState::renameChannel(QString guildId, QString channelId, QString name) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    // Without the channel's category and topic an update would move it out of its category
    // and erase its topic, so an unknown channel sends nothing.
    const std::optional<Chat> channel = channelById(channelId);
    if (!service || !channel) co_return false;
    const auto saved = co_await guild_state_ops::quietly(
        service->updateGuildChannel(guildId, channelId, name, channel->parentId, channel->description),
        std::optional<Chat>());
    // A failed rename gives false without a toast, and the old name was never replaced on screen,
    // so there is nothing to put back.
    if (!self || !app._sameAccount(mark) || !saved) co_return false;
    co_await refreshGuild(guildId);
    co_return true;
}

// Runs in two stages: upload the image if there is one, then update the channel with its path.
// Absent bytes skip the upload and send an empty path.
QCoro::Task<bool> GuildState::setChannelAvatar(QString guildId, QString channelId, std::optional<QByteArray> bytes,
                                               QString ext) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    // Checked before the upload so that no image is sent for a channel that isn't known here.
    if (!channelById(channelId)) co_return false;
    QString path;
    if (bytes) {
        const std::optional<QString> uploaded = co_await app.uploadBytes(QByteArray(*bytes), ext);
        if (!self || !app._sameAccount(mark) || !uploaded) co_return false;
        path = *uploaded;
    }
    // Looked up again because the channel may have been renamed, moved or removed during the
    // upload. The update carries its name, category and topic, and old values would overwrite
    // newer ones.
    const std::optional<Chat> channel = channelById(channelId);
    TolvarService *service = app.service;
    if (!channel || !service) co_return false;
    const auto saved = co_await guild_state_ops::quietly(
        service->updateGuildChannel(guildId, channelId, channel->name, channel->parentId, channel->description, path),
        std::optional<Chat>());
    if (!self || !app._sameAccount(mark) || !saved) co_return false;
    co_await refreshGuild(guildId);
    co_return true;
}

QCoro::Task<bool> GuildState::deleteChannel(QString guildId, QString channelId) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::quietly(service->deleteGuildChannel(guildId, channelId), false));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

// Puts the channel at the end of its new category by building the full order for reorderChannels:
// moving x into a category that holds a and b gives a, b, x. A channel already in that category is
// left where it is.
QCoro::Task<> GuildState::moveChannel(QString guildId, QString channelId, QString categoryId) {
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    const std::optional<Chat> channel = channelById(channelId);
    if (!snapshot || !channel || channel->parentId == categoryId) co_return;
    QStringList order;
    // The moved channel is left out here and appended once below, so its id can't appear twice in
    // the order.
    for (const Chat &other : snapshot->channels)
        if (other.id != channelId && other.parentId == categoryId) order.append(other.id);
    order.append(channelId);
    co_await reorderChannels(guildId, categoryId, order);
}

// Shows the new order at once, sends it, and restores the old places if _mutate reports a failure.
// An unloaded guild sends nothing.
QCoro::Task<> GuildState::reorderChannels(QString guildId, QString categoryId, QStringList orderedChannelIds) {
    QPointer<GuildState> self(this);
    if (!snapshots.contains(guildId)) co_return;
    struct Before {
        QString id;
        QString parentId;
        qint64 position = 0;
    };
    QList<Before> before;
    QList<TolvarGuildCalls::ChannelPlacement> placements;
    for (qsizetype i = 0; i < orderedChannelIds.size(); ++i) {
        const QString &id = orderedChannelIds[i];
        // Named values, not braced temporaries: this compiler destroys the members of a braced
        // temporary in a coroutine twice.
        if (Chat *channel = mutableChannelById(id)) {
            Before held;
            held.id = id;
            held.parentId = channel->parentId;
            held.position = channel->position;
            // The old place has to be saved before the two assignments below, as it is the only
            // copy to restore from.
            before.append(held);
            channel->parentId = categoryId;
            // The position is the index in the list: the order c, a, b gives c 0, a 1 and b 2. An
            // id with no local channel takes up its index too and is still sent.
            channel->position = i;
        }
        // The category is always sent, an empty one too: an absent one keeps the old category.
        TolvarGuildCalls::ChannelPlacement placement;
        placement.channelId = id;
        placement.parentId = categoryId;
        placement.position = static_cast<int>(i);
        placements.append(placement);
    }
    // Listeners are told before the request is awaited, which is what makes the drag take effect
    // without a delay.
    _notify();
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service) request.emplace(service->reorderChannels(guildId, placements));
    // With no service the request is absent and _mutate returns false, so the new order is undone
    // just as after a refusal.
    const bool done = co_await _mutate(QStringLiteral("reorderChannels"), std::move(request));
    if (!self || done) co_return;
    for (const Before &held : std::as_const(before)) {
        // Each channel is found again by id because a refresh during the wait may have replaced
        // the channel list, so a pointer kept from before could dangle. A channel that has gone
        // since is skipped.
        if (Chat *channel = mutableChannelById(held.id)) {
            channel->parentId = held.parentId;
            channel->position = held.position;
        }
    }
    _notify();
}

QCoro::Task<QList<Overwrite>> GuildState::channelOverwrites(QString guildId, QString channelId) {
    TolvarService *service = app.service;
    if (!service) co_return {};
    // A failure and a channel without overwrites both give an empty list. No guard is needed,
    // since no member is touched after the wait.
    co_return co_await guild_state_ops::quietly(service->getChannelOverwrites(guildId, channelId), QList<Overwrite>());
}

// Writes the deny bits for a role; the argument before them is fixed at 0 and the target type at
// "role". The guild is reloaded only on success, and _mutate shows the toast on a failure.
QCoro::Task<> GuildState::setChannelOverwrite(QString guildId, QString channelId, qint64 denyBits, QString roleId) {
    QPointer<GuildState> self(this);
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service)
        request.emplace(service->setChannelOverwrite(guildId, channelId, 0, denyBits, roleId, QStringLiteral("role")));
    const bool done = co_await _mutate(QStringLiteral("setChannelOverwrite"), std::move(request));
    if (self && done) co_await refreshGuild(guildId);
}

// ---- Roles and members ------------------------------------------------------------------------

QCoro::Task<bool> GuildState::createRole(QString guildId, QString name, qint64 perms) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::answered(service->createRole(guildId, name, QString(), perms)));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

// The edited role replaces the old one in the snapshot before the request goes out. A role not
// found locally is still sent, but then `old` stays empty and there is nothing to restore.
QCoro::Task<bool> GuildState::updateRole(QString guildId, GuildRole role) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    std::optional<GuildRole> old;
    qsizetype index = -1;
    if (GuildSnapshot *snapshot = snapshots.find(guildId)) {
        for (qsizetype i = 0; i < snapshot->roles.size(); ++i) {
            if (snapshot->roles[i].id != role.id) continue;
            old = snapshot->roles[i];
            index = i;
            snapshot->roles[i] = role;
            _notify();
            break;
        }
    }
    // Stays empty both without a service and after a failed request, so the two cases share the
    // undo path below.
    std::optional<GuildRole> saved;
    if (TolvarService *service = app.service) {
        TolvarGuildCalls::RoleFields fields;
        fields.name = role.name;
        fields.color = role.color;
        fields.perms = role.perms;
        fields.hoist = role.hoist;
        fields.mentionable = role.mentionable;
        saved = co_await guild_state_ops::quietly(service->updateRole(guildId, role.id, fields),
                                                  std::optional<GuildRole>());
    }
    if (!self || !app._sameAccount(mark)) co_return false;
    if (!saved) {
        GuildSnapshot *snapshot = snapshots.find(guildId);
        if (old && snapshot && index < snapshot->roles.size()) {
            snapshot->roles[index] = *old;
            _notify();
        }
        co_return false;
    }
    // On success the reload replaces the locally edited role with the server's version.
    co_await refreshGuild(guildId);
    co_return true;
}

QCoro::Task<bool> GuildState::deleteRole(QString guildId, QString roleId) {
    std::optional<QCoro::Task<bool>> write;
    if (TolvarService *service = app.service)
        write.emplace(guild_state_ops::quietly(service->deleteRole(guildId, roleId), false));
    co_return co_await _refreshAfter(guildId, std::move(write));
}

QCoro::Task<bool> GuildState::setMemberRoles(QString guildId, QString userId, QStringList roleIds) {
    QPointer<GuildState> self(this);
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service) request.emplace(service->setMemberRoles(guildId, userId, roleIds));
    const bool done = co_await _mutate(QStringLiteral("setMemberRoles"), std::move(request));
    if (!self || !done) co_return false;
    // The cache is written only once the server has accepted, so a refusal leaves the old roles in
    // place. refreshGuild does not touch `memberRoles`, and without this line memberColorCached
    // would keep using the old roles.
    memberRoles[guildId].insert(userId, QStringList(roleIds));
    ++memberRolesVersion;
    co_await refreshGuild(guildId);
    co_return true;
}

// Like kickMember and timeoutMember, it returns no result: a failure shows only as the toast from
// _mutate, and the guild is reloaded on success alone.
QCoro::Task<> GuildState::banMember(QString guildId, QString userId) {
    QPointer<GuildState> self(this);
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service) request.emplace(service->banGuildMember(guildId, userId, QString()));
    const bool done = co_await _mutate(QStringLiteral("banGuildMember"), std::move(request));
    if (self && done) co_await refreshGuild(guildId);
}

QCoro::Task<> GuildState::kickMember(QString guildId, QString userId) {
    QPointer<GuildState> self(this);
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service) request.emplace(service->kickGuildMember(guildId, userId, QString()));
    const bool done = co_await _mutate(QStringLiteral("kickGuildMember"), std::move(request));
    if (self && done) co_await refreshGuild(guildId);
}

QCoro::Task<> GuildState::timeoutMember(QString guildId, QString userId, qint64 untilMs) {
    QPointer<GuildState> self(this);
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service)
        request.emplace(service->timeoutMember(guildId, userId, untilMs, QString()));
    const bool done = co_await _mutate(QStringLiteral("timeoutMember"), std::move(request));
    if (self && done) co_await refreshGuild(guildId);
}

QCoro::Task<> GuildState::unbanMember(QString guildId, QString userId) {
    // The bans page reloads itself after the answer.
    std::optional<QCoro::Task<>> request;
    if (TolvarService *service = app.service) request.emplace(service->unbanGuildMember(guildId, userId));
    // The result is dropped because nothing here depends on it; a failure is still logged and
    // shown by _mutate.
    co_await _mutate(QStringLiteral("unbanGuildMember"), std::move(request));
}

QCoro::Task<QList<GuildBan>> GuildState::bans(QString guildId) {
    TolvarService *service = app.service;
    // A missing service gives the same empty list as a failed request, so the caller can't tell
    // either from a guild with no bans.
    if (!service) co_return {};
    co_return co_await guild_state_ops::quietly(service->listGuildBans(guildId), QList<GuildBan>());
}

QCoro::Task<QList<AuditEntry>> GuildState::auditLog(QString guildId) {
    TolvarService *service = app.service;
    if (!service) co_return {};
    co_return co_await guild_state_ops::quietly(service->getGuildAuditLog(guildId), QList<AuditEntry>());
}

QCoro::Task<std::optional<InviteLink>> GuildState::createInvite(QString guildId) {
    TolvarService *service = app.service;
    if (!service) co_return std::nullopt;
    // Nullopt stands for any failure, and no toast is shown here.
    co_return co_await guild_state_ops::quietly(service->createGuildInvite(guildId, 0, 0), std::optional<InviteLink>());
}
