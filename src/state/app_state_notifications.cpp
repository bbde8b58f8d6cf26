// AppState: what a tap, a reply or a "read" action on a desktop notification or a push message
// does. They can come at any moment, also while the window is still starting: a tap waits until
// its chat (or guild channel, or screen) can be shown, a reply until the account is signed in
// with a loaded chat list.

#include "l10n/l10n.h"
#include "services/notify_service.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

/// Tells the server that `chatId` is read up to its `count` loaded messages and clears a manual
/// unread mark, in that order. Started without waiting; never fails.
QCoro::Task<> markReadOnServer(QPointer<AppState> state, TolvarService *service, qint64 generation, QString chatId,
                               int count) {
    try {
        co_await service->markRead(chatId, count, 0);
        if (!state || state->disposed || state->service != service || service->generation() != generation) co_return;
        co_await service->markUnread(chatId, false);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] markReadFromNotification failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

/// The guild channel open started from a flush; never fails.
QCoro::Task<> openGuildChannel(QPointer<AppState> state, QString guildId, QString channelId) {
    try {
        if (state) co_await state->_openGuildChannelFromNotification(std::move(guildId), std::move(channelId));
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] _openGuildChannelFromNotification failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

}  // namespace

void AppState::openChatFromPush(const QString &payload) {
    if (disposed || payload.isEmpty()) return;
    if (!NotifyService::isRoute(payload)) desktopNotifications().cancel(payload);
    notifications.pendingNotification = payload;
    flushPendingNotification();
}

void AppState::flushPendingNotification() {
    if (disposed) return;
    const bool signedIn = _auth && _auth->status == AuthStatus::signedIn;
    if (!notifications.pendingReplies.isEmpty() && signedIn && service && sync.chatsLoaded) {
        // Taken out as a whole before the first is sent, so that whatever a reply sets off
        // meanwhile cannot send a queued one twice.
        const auto replies = std::exchange(notifications.pendingReplies, {});
        for (const auto &[chatId, text] : replies) replyFromNotification(chatId, text);
    }

    const QString payload = notifications.pendingNotification;
    if (payload.isEmpty() || !signedIn) return;

    if (NotifyService::isRoute(payload)) {
        notifications.pendingNotification.clear();
        _closeOverlaysForNotification();
        if (payload == QLatin1String("route:support")) openMyReports();
        else if (payload == QLatin1String("route:staff-queue")) openStaffQueue();
        notify();
        return;
    }

    if (!sync.chatsLoaded) return;
    const std::optional<Chat> channel = guilds().channelById(payload);
    if (!channel) {
        const bool listed =
            std::any_of(chats.cbegin(), chats.cend(), [&payload](const Chat &c) { return c.id == payload; });
        // An id no list knows may be a channel of a guild list still on its way.
        if (!listed && !guilds().loaded) return;
    }
    notifications.pendingNotification.clear();
    _closeOverlaysForNotification();
    if (hasCalls() && calls().incoming && calls().incoming->chatId == payload) calls().reshowIncoming();
    if (channel) {
        openGuildChannel(this, channel->guildId, payload);
        // The guild may already be the open one, so the closed overlays are published here.
        notify();
    } else {
        openChatWith(payload);
    }
}

void AppState::_closeOverlaysForNotification() {
    overlays.drawerOpen = false;
    screens.newsOpen = false;
    overlays.appearanceOpen = false;
    if (screens.settingsOpen) screens.settingsOpen = false;
    overlays.settingsSubPage.reset();
    overlays.editProfileOpen = false;
    if (overlays.modal) closeModal();
    if (storyView.storyAuthorId) closeStory();
    if (viewer.viewerItems) closeMediaViewer();
    screens.staffDeskOpen = false;
    screens.staffQueueOpen = false;
    screens.myReportsOpen = false;
    screens.myNoticesOpen = false;
    screens.giftsOpen = false;
}

QCoro::Task<> AppState::_openGuildChannelFromNotification(QString guildId, QString channelId) {
    QPointer self(this);
    co_await guilds().openGuild(guildId, false, false);
    if (!self || disposed) co_return;
    requestMobileServersTab();
    guilds().openChannel(channelId);
}

void AppState::replyFromNotification(const QString &chatId, const QString &text) {
    if (disposed) return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || chatId.isEmpty()) return;
    const bool signedIn = _auth && _auth->status == AuthStatus::signedIn;
    if (!signedIn || !service || !sync.chatsLoaded) {
        notifications.pendingReplies.append({chatId, trimmed});
        return;
    }
    const std::optional<Chat> chat = _lookupChat(chatId);
    if (!chat || chat->id.isEmpty()) return;

    const qint64 writeUntilMs = _auth->user ? _auth->user->writeUntil : 0;
    if (writeUntilMs > _nowMs()) {
        showToast(l10n::tr("Писать пока нельзя"));
        return;
    }

    const bool isChannel = chat->kind == QLatin1String("channel");
    // A channel's rights are unknown until its administration state is fetched: no post then.
    const bool mayPost = (isChannel && !admin.adminStates.contains(chatId)) ? false : canIPost(*chat);
    if (!mayPost) {
        showToast(isChannel ? l10n::tr("Только администраторы могут публиковать")
                            : l10n::tr("Вы не можете писать в этой группе"));
        return;
    }

    Message message;
    message.out = true;
    message.text = trimmed;
    message.hideChannelSignature = hideChannelSignature(chatId);
    message.time = nowTime(_clock);
    message.date = nowDate(_clock);
    message.timeUnix = nowUnix(_clock);

    // A timeline that is not loaded is left alone: its first load brings the message.
    const auto timeline = msgs.find(chatId);
    Message *bubble = &message;
    if (timeline != msgs.end() && !timeline->isEmpty()) {
        timeline->append(message);
        bubble = &timeline->last();
        _bumpMsgsOf(chatId);
        notifyTimeline({chatId, {bubble->viewKey()}, TimelineChange::Inserted});
    }
    _bumpPreview(chatId, _msgPreview(message));
    queueOutboxSend(*bubble, chatId, trimmed);
    markReadFromNotification(chatId);
}

void AppState::markReadFromNotification(const QString &chatId) {
    if (disposed || chatId.isEmpty()) return;
    if (!_auth || _auth->status != AuthStatus::signedIn) return;
    for (Chat &row : chats) {
        if (row.id != chatId) continue;
        if (row.unread > 0 || row.mentionCount > 0) {
            row.unread = 0;
            row.mentionCount = 0;
            _bumpChats();
        }
        break;
    }
    if (service) {
        const int loaded = static_cast<int>(msgs.value(chatId).size());
        markReadOnServer(this, service, service->generation(), chatId, loaded);
    }
    desktopNotifications().cancel(chatId);
    notify();
}
