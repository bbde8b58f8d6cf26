// Stand-ins for the operations that the drafts and the notification actions call before their
// own topics land. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real version merges.

#include "services/notify_service.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/guild_state.h"

#include <algorithm>

namespace {

QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

// Permission bits the post check reads.
constexpr qint64 kGuildSend = 256;
constexpr qint64 kGuildManageMessages = 8192;
constexpr qint64 kGuildAdministrator = 8388608;
constexpr qint64 kMemberSend = 1;
constexpr qint64 kAdminPostRight = 64;

}  // namespace





bool AppState::canIPost(const Chat &chat, bool requireChannelRole) const {
    const bool channel = chat.kind == QLatin1String("channel");
    const bool group = chat.group || chat.kind == QLatin1String("group");
    if (!channel && !group && !chat.isGuildChannel()) return true;
    if (chat.isGuildChannel()) {
        if (chat.myPerms & kGuildAdministrator) return true;
        const qint64 needed = chat.kind == QLatin1String("guild_news") ? kGuildManageMessages : kGuildSend;
        return (chat.myPerms & needed) != 0;
    }
    const bool roleNeeded = channel && (requireChannelRole || subWindow);
    const auto state = admin.adminStates.constFind(chat.id);
    if (state == admin.adminStates.constEnd()) return !roleNeeded;
    if (state->myEffectivePerms) return ((channel ? *state->myEffectivePerms : state->effectivePerms()) & kMemberSend) != 0;
    if (state->myRole == QLatin1String("owner")) return true;
    if (state->myRole == QLatin1String("admin")) return !channel || (state->myRights & kAdminPostRight) != 0;
    return !channel && (state->effectivePerms() & kMemberSend) != 0;
}

bool AppState::hideChannelSignature(const QString &chatId) const {
    const std::optional<Chat> chat = _lookupChat(chatId);
    if (!chat || chat->kind != QLatin1String("channel")) return false;
    return !chat->signMessages || screens.signatureHiddenChats.contains(chatId);
}

void AppState::openChatWith(const QString &chatId, bool showOnPhone) {
    standInCalls.append("openChatWith:" + joined({chatId, QString::number(showOnPhone)}));
    active(chatId);
    search.inChatSearchOpen = false;
    notify();
}




void AppState::closeStory() {
    standInCalls.append(QStringLiteral("closeStory"));
    storyView.storyAuthorId.reset();
}

void AppState::closeMediaViewer() {
    standInCalls.append(QStringLiteral("closeMediaViewer"));
    viewer.viewerItems.reset();
}

void AppState::requestMobileServersTab() {
    standInCalls.append(QStringLiteral("requestMobileServersTab"));
    ++paging.mobileServersTabRequests;
}

void NotifyService::cancel(const QString &key) { standInCalls.append("cancel:" + key); }


QCoro::Task<> GuildState::openGuild(QString guildId, bool enterChannel, bool requestMobile) {
    _state.standInCalls.append("GuildState.openGuild:" +
                               joined({guildId, QString::number(enterChannel), QString::number(requestMobile)}));
    co_return;
}

void GuildState::openChannel(const QString &channelId) {
    _state.standInCalls.append("GuildState.openChannel:" + channelId);
}
