// Stand-ins of the operations of other topics that the overlays, the search and the translation
// part files call. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real operation lands.

#include "state/app_state.h"

#include "state/guild_state.h"

#include <algorithm>

namespace {

QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

}  // namespace





Chat AppState::activeChat() {
    if (auto row = chatById(openChat.activeChatId)) return *row;
    Chat placeholder;
    placeholder.id = openChat.activeChatId;
    return placeholder;
}

void AppState::closeCtx() { composer.ctxMenu.reset(); }

QList<Chat> AppState::matchChats(const QList<Chat> &rows, const QHash<QString, UserResult> &users,
                                 const QString &query) {
    const QString q = query.trimmed().toLower();
    QList<Chat> hits;
    if (q.isEmpty()) return hits;
    for (const Chat &chat : rows) {
        bool hit = chat.name.toLower().contains(q);
        if (!hit && !chat.peerId.isEmpty()) {
            const auto user = users.constFind(chat.peerId);
            hit = user != users.constEnd() && (user->name.toLower().contains(q) || user->id.toLower().contains(q));
        }
        if (hit) hits.append(chat);
    }
    return hits;
}

QList<MessageHit> AppState::matchLocalMessages(const QHash<QString, QList<Message>> &timelines, const QString &query) {
    constexpr qsizetype kMaxHits = 50;
    const QString q = query.trimmed().toLower();
    QList<MessageHit> hits;
    if (q.size() < 2) return hits;
    for (auto it = timelines.cbegin(); it != timelines.cend() && hits.size() < kMaxHits; ++it) {
        for (auto m = it.value().crbegin(); m != it.value().crend() && hits.size() < kMaxHits; ++m)
            if (m->text && m->text->toLower().contains(q)) hits.append(MessageHit{it.key(), *m});
    }
    return hits;
}

QList<MessageHit> AppState::mergeMessageHits(const QList<MessageHit> &local, const QList<MessageHit> &server) {
    QSet<QString> ids;
    for (const MessageHit &hit : server)
        if (hit.message.id) ids.insert(*hit.message.id);
    QList<MessageHit> merged = server;
    for (const MessageHit &hit : local)
        if (!hit.message.id || !ids.contains(*hit.message.id)) merged.append(hit);
    return merged;
}



QCoro::Task<std::optional<QString>> AppState::uploadBytes(QByteArray bytes, QString fileName) {
    standInCalls.append(QStringLiteral("uploadBytes:%1:%2").arg(bytes.size()).arg(fileName));
    // A copy: the task's promise moves from what it is given.
    const std::optional<QString> answer = standInUpload;
    co_return answer;
}

QCoro::Task<bool> AppState::_giftsProbe() {
    standInCalls.append(QStringLiteral("GiftsApi.probe"));
    co_return standInGiftsAnswer;
}

QCoro::Task<> AppState::_giftsWarmUp() {
    standInCalls.append(QStringLiteral("GiftsApi.mine"));
    co_return;
}

void AppState::pushRecent(const QString &chatId) { standInCalls.append("pushRecent:" + chatId); }

void AppState::searchUsers(const QString &query) { standInCalls.append("searchUsers:" + query); }

void AppState::searchGroups(const QString &query) { standInCalls.append("searchGroups:" + query); }

void AppState::openMediaViewer(const QList<ViewerItem> &items, qint64 index) {
    standInCalls.append(QStringLiteral("openMediaViewer:%1:%2").arg(items.size()).arg(index));
    viewer.viewerItems = items;
    viewer.viewerIndex = index;
    notify();
}

QString AppState::eqShareText() const { return QStringLiteral("tolvar://eq?"); }

QString AppState::_musicSrc(const MediaFile &file) const { return file.path.value_or(file.url.value_or(QString())); }

std::optional<TrackTags> AppState::_playbackTrackTags(const QString &source) const {
    const auto it = standInTrackTags.constFind(source);
    if (it == standInTrackTags.constEnd()) return std::nullopt;
    return *it;
}
