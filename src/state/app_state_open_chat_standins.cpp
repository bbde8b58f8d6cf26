// Stand-ins of what opening a chat, the saved messages and chat info call in topics built
// later: the phone layout, topics, discussions, guild members, the media
// lookup. Each records "name:arg|arg" in `standInCalls` and does the least its callers rely on;
// each goes when its real version lands.

#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/topics_state.h"

void AppState::_requestMobileChatOpen() {
    standInCalls.append(QStringLiteral("_requestMobileChatOpen"));
    ++paging.mobileChatOpenRequests;
}

void AppState::_startMaterialsLookup() { standInCalls.append(QStringLiteral("_startMaterialsLookup")); }

void TopicsState::onChatChanged(const QString &chatId) {
    _state.standInCalls.append("TopicsState.onChatChanged:" + chatId);
}

void TopicsState::load(const QString &chatId) { _state.standInCalls.append("TopicsState.load:" + chatId); }

std::optional<TopicsPage> TopicsState::pageFor(const QString &chatId) const {
    const auto it = standInPages.constFind(chatId);
    if (it == standInPages.constEnd()) return std::nullopt;
    return *it;
}

bool TopicsState::inGeneral() const { return standInInGeneral; }

QString TopicsState::openTopicChatId() const { return standInTopicChatId; }

bool TopicsState::closedForMe() const { return standInClosedForMe; }

void DiscussionState::onChatChanged(const QString &chatId) {
    _state.standInCalls.append("DiscussionState.onChatChanged:" + chatId);
}

QCoro::Task<QList<GuildMemberInfo>> GuildState::members(QString guildId) {
    _state.standInCalls.append("GuildState.members:" + guildId);
    const QList<GuildMemberInfo> answer = standInMembers.value(guildId);
    co_return answer;
}
