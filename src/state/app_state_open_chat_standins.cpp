// Stand-ins of what opening a chat, the saved messages and chat info call in topics built
// later: the in-chat search, the phone layout, topics, discussions, guild members, the media
// lookup and the saved-tag store. Each records "name:arg|arg" in `standInCalls` and does the
// least its callers rely on; each goes when its real version lands.

#include "state/app_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/topics_state.h"

void AppState::closeChatSearch() {
    standInCalls.append(QStringLiteral("closeChatSearch"));
    search.inChatSearchOpen = false;
}

void AppState::_requestMobileChatOpen() {
    standInCalls.append(QStringLiteral("_requestMobileChatOpen"));
    ++paging.mobileChatOpenRequests;
}

void AppState::_startMaterialsLookup() { standInCalls.append(QStringLiteral("_startMaterialsLookup")); }

std::optional<QHash<QString, QStringList>> AppState::_savedTagStoreLoad() {
    if (standInStoredTags.isEmpty()) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(standInStoredTags.toUtf8()).object();
    QHash<QString, QStringList> tags;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray()) continue;
        QStringList list;
        for (const QJsonValue &tag : it.value().toArray()) list << tag.toVariant().toString();
        tags.insert(it.key(), list);
    }
    if (tags.isEmpty()) return std::nullopt;
    return tags;
}

void AppState::_savedTagStoreSave(const QHash<QString, QStringList> &tags) {
    QJsonObject object;
    for (auto it = tags.begin(); it != tags.end(); ++it) object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    standInStoredTags = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    standInCalls.append(QStringLiteral("SavedTagStore.save"));
}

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
