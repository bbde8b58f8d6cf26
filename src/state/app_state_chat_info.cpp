// AppState: the state behind the chat info modal of groups and channels: the user's
// administration state, the member lists, the modal's sub-views, invite links, recent actions
// and every administration change, each followed by the refresh that shows the server's state.
// Results that arrive for another account than the one that asked change nothing.

#include "l10n/l10n.h"
#include "services/rpc_error.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "util/log.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

namespace app_state_chat_info {
// A bit of ChatAdminState::myRights. canIInvite tests it alone: rights of 0x30 contain 0x10 and
// pass, rights of 0x20 do not.
constexpr qint64 kRightInvite = 0x10;
}  // namespace app_state_chat_info
// A bit of ChatAdminState::defaultPerms, a different mask from myRights, so the two constants must
// not be swapped or tested against the other field.
constexpr qint64 kMemberAddMembers = 0x20;

// Gives a pointer into the list itself, or null when the chat has no row. Callers use it at once
// and do not keep it across a co_await, during which the list may change.
Chat *rowOf(ChatRows &chats, const QString &chatId) {
    const auto it = std::find_if(chats.begin(), chats.end(), [&chatId](const Chat &c) { return c.id == chatId; });
    return it == chats.end() ? nullptr : &*it;
}

// Turns a guild member into the row type the member lists use. A nick wins over the name: nick
// "Max" and name "maxim" give "Max", an empty nick gives "maxim". The role can only become "owner"
// or "member" here.
ChatMember guildMemberRow(const GuildMemberInfo &info) {
    ChatMember row;
    row.id = info.userId;
    row.name = info.nick.isEmpty() ? info.name : info.nick;
    row.avatar = info.avatar;
    row.initials = info.initials;
    row.avatarUrl = info.avatarUrl;
    row.role = info.owner ? QStringLiteral("owner") : QStringLiteral("member");
    return row;
}

}  // namespace

// ---- Opening and navigating ------------------------------------------------------------------

void AppState::openChatInfo(const QString &chatId) {
    hideIme();
    // The chat, view and modal are set before the fetches start, since late answers are checked
    // against them, as in fetchInviteLinks and fetchRecentActions.
    admin.chatInfoChatId = chatId;
    admin.chatInfoView = QStringLiteral("info");
    // The list carries no chat id, so the entries of the chat opened before would otherwise show
    // under this one.
    admin.recentActions.clear();
    overlays.modal = QStringLiteral("chatInfo");
    overlays.drawerOpen = false;
    notify();
    // Neither load is awaited: the modal opens at once on whatever is stored for the chat, and
    // each load notifies when its answer arrives.
    appstate::logged(fetchAdminState(chatId), "fetchAdminState");
    appstate::logged(fetchMembers(chatId), "fetchMembers");
    // The modal's first frame may give a field the focus back; hide the keyboard once more after it.
    QTimer::singleShot(0, this, [] { hideIme(); });
}

// Goes one step back inside the modal and says whether it did. From "adminEdit" the calls lead to
// "members", then to "info", and the next one returns false because no step is left.
bool AppState::chatInfoBack() {
    if (overlays.modal != QLatin1String("chatInfo") || admin.chatInfoView == QLatin1String("info")) return false;
    // A reference to the very field that is assigned below, so both flags have to be worked out
    // before that assignment.
    const QString &view = admin.chatInfoView;
    const bool fromMember =
        view == QLatin1String("adminEdit") || view == QLatin1String("restrict") || view == QLatin1String("addMembers");
    // The admins and banned rows replaced the stored member list with a filtered one; leaving
    // their pages brings every member back, as their back buttons do.
    const bool filtered = view == QLatin1String("admins") || view == QLatin1String("banned");
    admin.chatInfoView = fromMember ? QStringLiteral("members") : QStringLiteral("info");
    notify();
    if (filtered && admin.chatInfoChatId) appstate::logged(fetchMembers(*admin.chatInfoChatId), "fetchMembers");
    return true;
}

void AppState::setChatInfoView(const QString &view) {
    admin.chatInfoView = view;
    if (view == QLatin1String("materials")) {
        overlays.profileTab = QStringLiteral("media");
        overlays.profileMediaQuery.clear();
        _startMaterials();
    } else {
        // A lookup counts as current only while it is the object held here, so letting go of it
        // makes its later answers stale. The timer is stopped as well, so that a delayed search
        // does not start after the view was left.
        search.materialsLookup.reset();
        if (search._materialsTimer) search._materialsTimer->stop();
    }
    notify();
}

void AppState::searchProfileMedia(const QString &query) {
    // Stored before the start, because _startMaterials is handed only a flag and not the text.
    overlays.profileMediaQuery = query;
    _startMaterials(true);
    notify();
}

// ---- Loaders ----------------------------------------------------------------------------------

QCoro::Task<> AppState::fetchAdminState(QString chatId) {
    // The object may be destroyed while the coroutine is suspended, so members are touched after
    // an await only once this pointer was checked. The chat id is taken by value for the same
    // reason: the caller's string may be gone by then.
    QPointer self(this);
    // The counter is shared by all chats, so a token is not reused. If two fetches of one chat
    // take 7 and 8, the map holds 8, and the answer to 7 is dropped whichever comes first.
    const qint64 token = ++admin._adminFetchSeq;
    admin._adminFetchTokens.insert(chatId, token);
    // The role is marked as loading only for a channel shown as the mini chat or as the active
    // chat of a sub-window.
    const bool shownApart = composer.miniChatId == chatId || (subWindow && active() == chatId);
    if (shownApart) {
        const std::optional<Chat> chat = _lookupChat(chatId);
        if (chat && chat->kind == QLatin1String("channel")) {
            admin.roleFetching.insert(chatId);
            notify();
        }
    }
    // Taken before the await, to tell afterwards whether the answer still belongs to the account
    // that asked.
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    std::optional<ChatAdminState> answer;
    std::exception_ptr failure;
    if (service) {
        try {
            answer = co_await service->getChatAdminState(chatId);
        } catch (...) {
            // Kept rather than thrown on at once, so that the token is cleared and the views are
            // notified first.
            failure = std::current_exception();
        }
    }
    if (!self || self->disposed) co_return;
    // Tokens start at 1, so the default of -1 matches none. A chat whose token was removed by
    // _forgetChatPermissions therefore fails this test, and a late answer does not bring its state
    // back.
    const bool newest = admin._adminFetchTokens.value(chatId, -1) == token;
    if (!_historyCurrent(mark, userId)) {
        // The token is cleared only if it is still this fetch's own and the session is unchanged;
        // otherwise the entry is not this fetch's to remove.
        if (newest && mark.session == _sessionEpoch) admin._adminFetchTokens.remove(chatId);
        co_return;
    }
    if (!newest) co_return;  // a newer fetch of the chat answers for both
    // Without an answer the state stored earlier stays in place.
    if (answer) {
        admin.adminStates.insert(chatId, *answer);
        admin.roleFetching.remove(chatId);
    }
    admin._adminFetchTokens.remove(chatId);
    notify();
    // Comes last, when the stored state is already consistent. Callers must expect it:
    // openChatInfo has it logged, setChatSettings catches it.
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppState::fetchMembers(QString chatId, QString filter) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    std::optional<QList<ChatMember>> list;
    if (service) {
        try {
            list = co_await service->getChatMembers(chatId, QString(), filter);
        } catch (...) {
            // A failed request is treated as no list: it may still be answered from the guild
            // below, and if not, the stored list stays.
            list.reset();
        }
        if (!self || !_historyCurrent(mark, userId)) co_return;
    }
    // Only the full list falls back to the guild's members. An empty answer for "banned" or
    // "admins" is a real result and is stored as such.
    if ((!list || list->isEmpty()) && filter == QLatin1String("all")) {
        if (const std::optional<Chat> channel = guilds().channelById(chatId)) {
            const QList<GuildMemberInfo> members = co_await guilds().members(channel->guildId);
            // Checked again, because the account may also have changed during this second wait.
            if (!self || !_historyCurrent(mark, userId)) co_return;
            QList<ChatMember> rows;
            rows.reserve(members.size());
            for (const GuildMemberInfo &info : members) rows.append(guildMemberRow(info));
            list = rows;
        }
    }
    // No list means that nothing could be read, unlike an empty one, which replaces what is
    // stored.
    if (!list) co_return;
    // There is one list per chat whatever the filter, so a filtered answer takes the place of the
    // full list until that is fetched again.
    admin.members.insert(chatId, *list);
    // Only the full list says something about the size of the chat. With 120 on the row, a list of
    // 50 changes nothing and a list of 130 raises the count to 130.
    if (filter == QLatin1String("all") && !list->isEmpty()) {
        // The count the row shows never goes down here: a member list may be partial.
        if (Chat *row = rowOf(chats, chatId); row && row->memberCount < list->size()) {
            row->memberCount = list->size();
            _bumpChats();
        }
    }
    notify();
}

QCoro::Task<> AppState::_refreshChatInfo(QString chatId) {
    QPointer self(this);
    // If this throws, the exception leaves the method and the member list is not reloaded.
    co_await fetchAdminState(chatId);
    if (!self) co_return;
    // Read after the wait, so the filter fits the view that is open now and not the one open when
    // the change was sent.
    const QString &view = admin.chatInfoView;
    // Views other than these two, such as "restrict" or "info", get the full list.
    const QString filter = view == QLatin1String("banned")   ? QStringLiteral("banned")
                           : view == QLatin1String("admins") ? QStringLiteral("admins")
                                                             : QStringLiteral("all");
    co_await fetchMembers(chatId, filter);
}

// ---- Settings, name, public name and photo --------------------------------------------------

QCoro::Task<bool> AppState::setChatSettings(QString chatId, ChatSettingsPatch settings) {
    // The result tells whether the server took the settings. A failed reload afterwards is logged
    // and still gives true.
    QPointer self(this);
    if (service) {
        const bool saved = co_await _mutate(
            QStringLiteral("setChatSettings"),
            service->setChatSettings(chatId, settings.slowmodeSeconds, settings.autodeleteDays, settings.historyVisible,
                                     settings.signMessages, settings.callsDisabled, settings.membersHidden,
                                     settings.readersVisible));
        // Nothing local has been touched yet, so a refused change leaves the old settings on
        // screen.
        if (!self || !saved) co_return false;
    }
    try {
        co_await fetchAdminState(chatId);
    } catch (...) {
        // The settings were saved; only the read that follows failed.
        qCWarning(lcState).noquote() << "[AppState] refresh after setChatSettings failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self) co_return true;
    // What was just saved shows even when the server's read still lags behind.
    ChatAdminState next;
    // Stands only when no state is stored for the chat, so that a missing read does not grant a
    // role.
    next.myRole = QStringLiteral("none");
    // These fields are not part of the patch and come from the stored state. The new state is
    // built field by field, so a field added to ChatAdminState must be copied here too, or saving
    // the settings resets it to its default.
    if (const auto fetched = admin.adminStates.constFind(chatId); fetched != admin.adminStates.constEnd()) {
        next.kind = fetched->kind;
        next.ownerId = fetched->ownerId;
        next.myRole = fetched->myRole;
        next.myRights = fetched->myRights;
        next.defaultPerms = fetched->defaultPerms;
        next.myRestrictedUntil = fetched->myRestrictedUntil;
        next.myEffectivePerms = fetched->myEffectivePerms;
    }
    next.slowmodeSeconds = settings.slowmodeSeconds;
    next.autodeleteDays = settings.autodeleteDays;
    next.historyVisible = settings.historyVisible;
    next.membersHidden = settings.membersHidden;
    next.readersVisible = settings.readersVisible;
    admin.adminStates.insert(chatId, next);
    // These two settings are kept on the chat row and not in the administration state.
    if (Chat *row = rowOf(chats, chatId)) {
        row->signMessages = settings.signMessages;
        row->callsDisabled = settings.callsDisabled;
        _bumpChats();
    }
    // A guild channel is a separate object held by the guild state, so it needs the same two
    // values.
    if (Chat *channel = guilds().mutableChannelById(chatId)) {
        channel->signMessages = settings.signMessages;
        channel->callsDisabled = settings.callsDisabled;
    }
    notify();
    co_return true;
}

QCoro::Task<bool> AppState::saveChatInfo(QString chatId, QString name, QString description) {
    QPointer self(this);
    if (service) {
        const bool saved =
            co_await _mutate(QStringLiteral("setChatInfo"), service->setChatInfo(chatId, name, description));
        // The server's answer is still returned, although there is no state left to update.
        if (!self) co_return saved;
        if (!saved) co_return false;
    }
    if (Chat *row = rowOf(chats, chatId)) {
        row->description = description;
        // An empty name keeps the one on the row, while an empty description does clear the old
        // one.
        if (!name.isEmpty()) row->name = name;
        _bumpChats();
    }
    notify();
    co_return true;
}

QCoro::Task<std::optional<QString>> AppState::setChatTag(QString chatId, QString tag) {
    // Gives back the refusal text, or nothing when the name was accepted.
    QPointer self(this);
    QString normalised = tag.trimmed();
    // Removes just the first "@", wherever it stands: " @MyChat " ends as "mychat", and "a@b@c" as
    // "ab@c". The row later stores this same form that was sent.
    if (const qsizetype at = normalised.indexOf(QLatin1Char('@')); at >= 0) normalised.remove(at, 1);
    normalised = normalised.toLower();
    if (service) {
        const AccountMark mark = _accountMark();
        const QString userId = _signedInUserId();
        const std::optional<QString> refusal = co_await service->setChatUsername(chatId, normalised);
        // After a change of account the answer still reaches the caller, but no row is changed.
        if (!self || !_historyCurrent(mark, userId)) co_return refusal;
        if (refusal) co_return refusal;
    }
    if (Chat *row = rowOf(chats, chatId)) {
        row->username = normalised;
        _bumpChats();
    }
    notify();
    co_return std::nullopt;
}

QCoro::Task<> AppState::setChatAvatarPhoto(QString chatId, QByteArray bytes, QString extension) {
    QPointer self(this);
    showToast(l10n::tr("Загрузка…"));
    // The extension is expected without its dot: "png" gives "chat_avatar.png". The upload has to
    // finish first, since the next request refers to the photo by the path it returns.
    const std::optional<QString> path = co_await uploadBytes(bytes, QStringLiteral("chat_avatar.") + extension);
    if (!self) co_return;
    if (!path || path->isEmpty()) {
        showToast(l10n::tr("Не удалось загрузить"));
        co_return;
    }
    if (service) {
        const bool saved = co_await _mutate(QStringLiteral("setChatAvatar"), service->setChatAvatar(chatId, *path));
        if (!self || !saved) co_return;
    }
    // No row is changed here directly; the new photo reaches the list through this reload, so the
    // success message waits for it.
    co_await refreshChats();
    if (!self) co_return;
    notify();
    showToast(l10n::tr("Фото обновлено"));
}

// ---- Members and roles ------------------------------------------------------------------------

QString AppState::_addMembersErrorText(const std::exception_ptr &error) {
    // Rethrowing is how the type of a stored exception is recovered. A null pointer throws nothing
    // and ends at the general text.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const RpcError &rpc) {
        const QString message = rpc.message.trimmed();
        // With these codes the server's message is not shown and the general text is used. Any
        // other code shows its message, unless that is blank.
        const bool transient = rpc.code == RpcCode::Unknown || rpc.code == RpcCode::DeadlineExceeded ||
                               rpc.code == RpcCode::Internal || rpc.code == RpcCode::Unavailable;
        if (!message.isEmpty() && !transient) return message;
    } catch (...) {}
    return l10n::tr("Не удалось добавить участников");
}

QCoro::Task<bool> AppState::addMembersToChat(QString chatId, QStringList userIds) {
    QPointer self(this);
    // An empty selection sends no request and shows no message.
    if (userIds.isEmpty()) co_return false;
    // Unlike the role changes below, which skip the request and go on without a service, this
    // counts as a failure.
    if (!service) {
        showToast(l10n::tr("Не удалось добавить участников"));
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_await service->addMembers(chatId, userIds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        qCWarning(lcState).noquote() << "[AppState] addMembers failed:" << appstate::failureText(failure);
        showToast(_addMembersErrorText(failure));
        co_return false;
    }
    // The members are already added, so a failing reload is only logged and must not turn the
    // result into false.
    try {
        co_await _refreshChatInfo(chatId);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] refresh after addMembers failed:"
                                     << appstate::failureText(std::current_exception());
    }
    co_return true;
}

QCoro::Task<bool> AppState::transferOwnership(QString chatId, QString userId) {
    QPointer self(this);
    // Without a service the request is skipped and the method goes on to the reload. With one, a
    // refused change ends here and nothing is reloaded.
    if (service && !co_await _mutate(QStringLiteral("transferOwnership"), service->transferOwnership(chatId, userId)))
        co_return false;
    if (!self) co_return false;
    try {
        co_await _refreshChatInfo(chatId);
    } catch (...) {
        // The chat has changed hands all the same; only the reload is lost.
        qCWarning(lcState).noquote() << "[AppState] refresh after transferOwnership failed:"
                                     << appstate::failureText(std::current_exception());
    }
    co_return true;
}

QCoro::Task<> AppState::promoteAdmin(QString chatId, QString userId, qint64 rights, QString title, bool anon) {
    QPointer self(this);
    // Promoting and demoting are the same request; the flag after the user id tells them apart.
    // demoteAdmin sends false with no rights and an empty title.
    if (service && !co_await _mutate(QStringLiteral("setMemberRole"),
                                     service->setMemberRole(chatId, userId, true, rights, title, anon)))
        co_return;
    if (self) co_await _refreshChatInfo(chatId);
}

QCoro::Task<> AppState::demoteAdmin(QString chatId, QString userId) {
    QPointer self(this);
    if (service && !co_await _mutate(QStringLiteral("setMemberRole"),
                                     service->setMemberRole(chatId, userId, false, 0, QString(), false)))
        co_return;
    if (self) co_await _refreshChatInfo(chatId);
}

QCoro::Task<> AppState::banMember(QString chatId, QString userId) {
    QPointer self(this);
    if (service && !co_await _mutate(QStringLiteral("banMember"), service->banMember(chatId, userId))) co_return;
    if (self) co_await _refreshChatInfo(chatId);
}

QCoro::Task<> AppState::unbanMember(QString chatId, QString userId) {
    QPointer self(this);
    if (service && !co_await _mutate(QStringLiteral("unbanMember"), service->unbanMember(chatId, userId))) co_return;
    // Reloads the banned list whatever view is open, and leaves the administration state as it
    // was.
    if (self) co_await fetchMembers(chatId, QStringLiteral("banned"));
}

QCoro::Task<> AppState::restrictMember(QString chatId, QString userId, qint64 perms, qint64 untilMs) {
    QPointer self(this);
    // The last argument tells setting from lifting: liftRestriction sends the same request with
    // true and zeros for the permissions and the end time.
    if (service && !co_await _mutate(QStringLiteral("restrictMember"),
                                     service->restrictMember(chatId, userId, perms, untilMs, false)))
        co_return;
    if (self) co_await _refreshChatInfo(chatId);
}

QCoro::Task<> AppState::liftRestriction(QString chatId, QString userId) {
    QPointer self(this);
    if (service &&
        !co_await _mutate(QStringLiteral("restrictMember"), service->restrictMember(chatId, userId, 0, 0, true)))
        co_return;
    if (self) co_await _refreshChatInfo(chatId);
}

QCoro::Task<> AppState::setDefaultPerms(QString chatId, qint64 perms) {
    QPointer self(this);
    if (service &&
        !co_await _mutate(QStringLiteral("setDefaultPermissions"), service->setDefaultPermissions(chatId, perms)))
        co_return;
    // The default permissions are part of the administration state, so the member list needs no
    // reload.
    if (self) co_await fetchAdminState(chatId);
}

// ---- Invite links, recent actions and joining ---------------------------------------------------

QCoro::Task<> AppState::fetchInviteLinks(QString chatId) {
    QPointer self(this);
    // Without a service this stays empty, and the empty list replaces the shown one.
    QList<InviteLink> links;
    if (service) {
        const AccountMark mark = _accountMark();
        const QString userId = _signedInUserId();
        links = co_await service->listInviteLinks(chatId);
        if (!self || !_historyCurrent(mark, userId)) co_return;
    }
    // The list belongs to the chat whose info is open; an answer for another one is dropped.
    if (admin.chatInfoChatId != chatId) co_return;
    // Turns the service's order round, so the link it listed last is shown first.
    std::reverse(links.begin(), links.end());
    previews.inviteLinks = links;
    // Stored together with the list, to record which chat the links belong to.
    previews.inviteLinksChatId = chatId;
    notify();
}

QCoro::Task<> AppState::createInviteLink(QString chatId, qint64 expiresAt, qint64 usageLimit) {
    QPointer self(this);
    std::optional<InviteLink> link;
    if (service) link = co_await service->createInviteLink(chatId, expiresAt, static_cast<int>(usageLimit));
    if (!self) co_return;
    if (!link) {
        showToast(l10n::tr("Не удалось создать ссылку"));
        co_return;
    }
    // The new link is not added by hand; the reload brings it, and shows it only while this chat's
    // info is still open.
    co_await fetchInviteLinks(chatId);
}

QCoro::Task<> AppState::revokeInviteLink(QString chatId, QString token) {
    QPointer self(this);
    if (service && !co_await _mutate(QStringLiteral("revokeInviteLink"), service->revokeInviteLink(chatId, token)))
        co_return;
    if (self) co_await fetchInviteLinks(chatId);
}

QCoro::Task<> AppState::fetchRecentActions(QString chatId) {
    QPointer self(this);
    if (!service) co_return;
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    QList<AdminActionEntry> rows = co_await service->getRecentActions(chatId);
    if (!self || !_historyCurrent(mark, userId)) co_return;
    // Dropped once the user has moved on from the view that asked.
    if (overlays.modal != QLatin1String("chatInfo") || admin.chatInfoChatId != chatId ||
        admin.chatInfoView != QLatin1String("recent"))
        co_return;
    admin.recentActions = rows;
    notify();
}

QCoro::Task<std::optional<ChannelStatistics>> AppState::channelStatistics(QString chatId, qint64 beforeSeq, int days) {
    QPointer self(this);
    if (!service) co_return std::nullopt;
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    std::optional<ChannelStatistics> page;
    // A failure is logged and gives an empty result, as do a missing service and a change of
    // account. The page goes to the caller alone and is not stored.
    try {
        page = co_await service->channelStatistics(chatId, beforeSeq, days);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] channelStatistics failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self || !_historyCurrent(mark, userId)) co_return std::nullopt;
    co_return page;
}

QCoro::Task<bool> AppState::joinByInvite(QString token) {
    QPointer self(this);
    std::optional<Chat> chat;
    if (service) chat = co_await service->joinByInvite(token);
    if (!self) co_return false;
    // No chat means that the invitation did not work; a missing service ends here too, with the
    // same message.
    if (!chat) {
        showToast(l10n::tr("Ссылка недействительна"));
        co_return false;
    }
    // The list is reloaded before the chat is opened, so that the joined chat can already have its
    // row.
    co_await refreshChats();
    if (!self) co_return false;
    openChatWith(chat->id);
    co_return true;
}

// Judges by the stored administration state alone and fetches nothing, so the answer is no until
// fetchAdminState has stored one for the chat.
bool AppState::canIInvite(const Chat &chat) const {
    if (!chat.group) return false;
    const auto state = admin.adminStates.constFind(chat.id);
    if (state == admin.adminStates.constEnd()) return false;
    // Checked before the channel test, so owners and holders of the right may invite to a channel
    // as well.
    if (state->myRole == QLatin1String("owner") || (state->myRights & app_state_chat_info::kRightInvite) != 0)
        return true;
    if (chat.kind == QLatin1String("channel")) return false;
    // A plain member needs both no restriction and the default permission: 0x2F contains 0x20 and
    // passes, 0x1F does not. Another role without the invite right is refused even if the defaults
    // allow members to add people.
    return state->myRole == QLatin1String("member") && state->myRestrictedUntil == 0 &&
           (state->defaultPerms & kMemberAddMembers) != 0;
}

void AppState::_forgetChatPermissions(const QString &chatId) {
    // Removing the token also cancels a fetch under way: its answer no longer counts as the newest
    // and cannot put back the state removed below.
    admin._adminFetchTokens.remove(chatId);
    admin.roleFetching.remove(chatId);
    admin.adminStates.remove(chatId);
    composer._miniSends.remove(chatId);
    composer._miniSending.remove(chatId);
}
