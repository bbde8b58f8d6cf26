/*
 * Answers the call engine from the window's AppState and keeps no copy of its own, so each answer
 * reflects the state at the moment of the call.
 */
#include "state/app_call_host.h"

#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "state/playback_service.h"

std::optional<QString> AppCallHost::selfId() const {
    const QString id = _state.myUserId();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

QString AppCallHost::selfName() const {
    const std::optional<AuthUser> &user = _state.auth().user;
    // An account name that is present but empty counts as missing.
    if (user && !user->name.isEmpty()) return user->name;
    return _state.overlays.own.name;
}

CallChatLook AppCallHost::chatLook(const QString &chatId) const {
    // The look holds its own strings, so it outlives the row.
    if (const Chat *row = _state._chatListRow(chatId)) return {row->av, row->txt, row->name};
    if (const std::optional<QString> peer = _state.dmPeerOf(chatId)) {
        const auto it = _state.paging.users.constFind(*peer);
        if (it != _state.paging.users.constEnd()) return {it->avatar, it->initials, it->name};
    }
    // Also reached when a direct chat's peer has no cached profile.
    return {};
}

void AppCallHost::toast(const QString &text) { _state.showToast(text); }

QCoro::Task<> AppCallHost::pauseMedia() { co_await _state.playback().stop(); }

QCoro::Task<> AppCallHost::leaveVoice() {
    GuildState &guilds = _state.guilds();
    // Without a voice channel the task ends without suspending.
    if (guilds.voiceChannelId) co_await guilds.leaveVoice();
}

bool AppCallHost::appForeground() const { return _state.sync.appForeground; }
