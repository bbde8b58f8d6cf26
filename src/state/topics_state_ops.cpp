// TopicsState: the topic operations, the thread merge and the lookups of the list.

#include "state/topics_state.h"

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"

#include <QPointer>
#include <QtDebug>

#include <algorithm>

namespace {

// The newest thread page an open merges in.
constexpr int kThreadPage = 50;

}  // namespace

QCoro::Task<bool> TopicsState::create(QString chatId, QString title, QString icon) {
    if (!_state.service) co_return false;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    try {
        const QString trimmed = title.trimmed();
        const TopicInfo made = co_await _state.service->createTopic(chatId, trimmed, icon);
        if (!self || !_state._sameAccount(mark)) co_return false;
        co_await load(chatId);
        if (!self || !_state._sameAccount(mark)) co_return false;
        const TopicInfo topic = topicById(chatId, made.id).value_or(made);
        co_await openTopic(chatId, topic);
        co_return true;
    } catch (const std::exception &e) {
        qWarning() << "topics: creating a topic in" << chatId << "failed:" << e.what();
    }
    if (self && _state._sameAccount(mark)) _state.showToast(l10n::tr("Не удалось создать тему"));
    co_return false;
}

QCoro::Task<> TopicsState::update(QString chatId, TopicInfo topic, std::optional<QString> title,
                                  std::optional<QString> icon, std::optional<bool> closed) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    try {
        const QString newTitle = title.value_or(topic.title);
        const QString newIcon = icon.value_or(topic.icon);
        const bool newClosed = closed.value_or(topic.closed);
        co_await _state.service->updateTopic(chatId, topic.id, newTitle, newIcon, newClosed);
        if (!self || !_state._sameAccount(mark)) co_return;
        co_await load(chatId);
        if (!self || !_state._sameAccount(mark)) co_return;
        if (closed) _state.showToast(*closed ? l10n::tr("Тема закрыта") : l10n::tr("Тема открыта"));
        co_return;
    } catch (const std::exception &e) {
        qWarning() << "topics: editing topic" << topic.id << "of" << chatId << "failed:" << e.what();
    }
    if (self && _state._sameAccount(mark)) _state.showToast(l10n::tr("Не удалось изменить тему"));
}

QCoro::Task<> TopicsState::deleteTopic(QString chatId, TopicInfo topic) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    try {
        co_await _state.service->deleteTopic(chatId, topic.id);
        if (!self || !_state._sameAccount(mark)) co_return;
        if (activeTopic && activeTopic->id == topic.id) backToList();
        co_await load(chatId);
        if (!self || !_state._sameAccount(mark)) co_return;
        _state.showToast(l10n::tr("Тема удалена"));
        co_return;
    } catch (const std::exception &e) {
        qWarning() << "topics: deleting topic" << topic.id << "of" << chatId << "failed:" << e.what();
    }
    if (self && _state._sameAccount(mark)) _state.showToast(l10n::tr("Не удалось удалить тему"));
}

QCoro::Task<> TopicsState::openTopic(QString chatId, TopicInfo topic) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    generalChatId.reset();
    activeTopic = topic;
    activeTopicChatId = chatId;
    _state.admin.threadRootId = topic.id;
    _state.notify();
    co_await _mergeThreadPage(chatId, topic.id);
    if (!self || !_state._sameAccount(mark)) co_return;
    _markRead(chatId, topic.id);
}

QCoro::Task<> TopicsState::openGeneral(QString chatId) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    activeTopic.reset();
    activeTopicChatId.reset();
    _state.admin.threadRootId.clear();
    generalChatId = chatId;
    _state.notify();
    co_await _mergeThreadPage(chatId, QString());
    if (!self || !_state._sameAccount(mark)) co_return;
    _markRead(chatId, QString());
}

QCoro::Task<> TopicsState::_mergeThreadPage(QString chatId, QString rootId) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    try {
        const HistoryPage page = co_await _state.service->getThread(chatId, rootId, 0, kThreadPage);
        if (!self || !_state._sameAccount(mark)) co_return;
        _mergeInto(chatId, page.messages);
    } catch (const std::exception &e) {
        qWarning() << "topics: loading the thread" << rootId << "of" << chatId << "failed:" << e.what();
        if (!self || !_state._sameAccount(mark)) co_return;
    }
    _state.notify();
}

bool mergeThreadMessages(QList<Message> &timeline, const QList<Message> &fetched, QStringList *added) {
    QSet<QString> known;
    known.reserve(timeline.size() + fetched.size());
    for (const Message &m : timeline)
        if (m.id) known.insert(*m.id);
    const qsizetype before = timeline.size();
    for (const Message &m : fetched) {
        // A page may carry one message twice: the id counts once it is appended.
        if (m.id && known.contains(*m.id)) continue;
        if (m.id) {
            known.insert(*m.id);
            if (added) *added << *m.id;
        }
        timeline.append(m);
    }
    if (timeline.size() == before) return false;
    std::stable_sort(timeline.begin(), timeline.end(), timelineOrderLess);
    return true;
}

bool TopicsState::_mergeInto(const QString &chatId, const QList<Message> &fetched) {
    QStringList added;
    if (!mergeThreadMessages(_state.msgs[chatId], fetched, &added)) return false;
    _state._bumpMsgs();
    _state.notifyTimeline(TimelineChange{chatId, added, TimelineChange::Inserted});
    return true;
}

void TopicsState::_markRead(const QString &chatId, const QString &topicId) {
    const auto page = pages.find(chatId);
    const bool hasPage = page != pages.end();
    qint64 highest = 0;
    const auto timeline = _state.msgs.constFind(chatId);
    if (timeline != _state.msgs.constEnd()) {
        for (const Message &m : *timeline) {
            const bool belongs = hasPage ? page->topicOf(m) == topicId : m.threadRootId == topicId;
            if (belongs) highest = std::max(highest, m.seq);
        }
    }
    if (hasPage) {
        if (topicId.isEmpty()) page->generalUnread = 0;
        for (TopicInfo &t : page->topics)
            if (!topicId.isEmpty() && t.id == topicId) t.unread = 0;
    }
    if (highest > 0 && _state.service) _reportRead(chatId, topicId, highest);
}

std::optional<Message> TopicsState::lastOf(const QString &chatId, const QString &topicId) const {
    const auto page = pages.constFind(chatId);
    if (page == pages.constEnd()) return std::nullopt;
    std::optional<Message> candidate;
    if (topicId.isEmpty()) {
        candidate = page->generalLastMessage;
    } else {
        for (const TopicInfo &t : page->topics)
            if (t.id == topicId) {
                candidate = t.lastMessage;
                break;
            }
    }
    const auto timeline = _state.msgs.constFind(chatId);
    if (timeline == _state.msgs.constEnd()) return candidate;
    for (auto it = timeline->crbegin(); it != timeline->crend(); ++it) {
        const Message &m = *it;
        if (m.system || page->topicOf(m) != topicId) continue;
        if (!candidate || (m.id && m.id == candidate->id)) return m;
        if (m.timeUnix > 0 && candidate->timeUnix > 0) return m.timeUnix >= candidate->timeUnix ? m : *candidate;
        return m.seq == 0 || m.seq >= candidate->seq ? m : *candidate;
    }
    return candidate;
}

std::optional<qint64> TopicsState::peerReadSeqFor(const QString &chatId, const Message &message) const {
    const auto page = pages.constFind(chatId);
    if (page == pages.constEnd()) return std::nullopt;
    const std::optional<Chat> chat = _state.chatById(chatId);
    if (!chat || !chat->topicsEnabled) return std::nullopt;
    const QString topic = page->topicOf(message);
    if (topic.isEmpty()) return page->generalPeerReadSeq;
    for (const TopicInfo &t : page->topics)
        if (t.id == topic) return t.peerReadSeq;
    return 0;
}

QString TopicsState::generalTitle(const QString &chatId) const {
    const auto page = pages.constFind(chatId);
    if (page == pages.constEnd() || page->generalTitle.isEmpty()) return l10n::tr("Общая");
    return page->generalTitle;
}

QString TopicsState::generalIcon(const QString &chatId) const {
    const auto page = pages.constFind(chatId);
    if (page == pages.constEnd() || page->generalIcon.isEmpty()) return QStringLiteral("#");
    return page->generalIcon;
}
