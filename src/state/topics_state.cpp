// TopicsState: the pages, the live events and the views of the open chat.

#include "state/topics_state.h"

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/receipt_state.h"

#include <QPointer>
#include <QtDebug>

// Holds the topic pages per chat and works out which view of a chat with topics is on screen: the
// list, one topic, the general part or comments. load fetches a page, removes the messages of
// topics that disappeared and replaces the cached page; onRead and onIncoming adjust the counts in
// that page between loads. The view is derived when asked for: a topic or general marker counts
// while its chat id equals the active chat. The comparator orders messages by a key of seq and
// timeUnix.
bool timelineOrderLess(const Message &a, const Message &b) {
    return timelineKeyLess({a.seq, a.timeUnix}, {b.seq, b.timeUnix});
}

TopicsState::TopicsState(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {}

void TopicsState::clear() {
    pages.clear();
    loading.clear();
    generalChatId.reset();
    activeTopic.reset();
    activeTopicChatId.reset();
}

std::optional<TopicsPage> TopicsState::pageFor(const QString &chatId) const {
    const auto it = pages.constFind(chatId);
    if (it == pages.constEnd()) return std::nullopt;
    return *it;
}

std::optional<TopicInfo> TopicsState::topicById(const QString &chatId, const QString &topicId) const {
    const auto it = pages.constFind(chatId);
    if (it == pages.constEnd()) return std::nullopt;
    for (const TopicInfo &t : it->topics)
        if (t.id == topicId) return t;
    return std::nullopt;
}

QCoro::Task<> TopicsState::load(QString chatId) {
    // One load per chat at a time. A call made while another is under way returns at once, without
    // waiting for its page.
    if (!_state.service || chatId.isEmpty() || loading.contains(chatId)) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    loading.insert(chatId);
    _state.notify();
    // Stays empty on failure, so the page loaded earlier is kept.
    std::optional<TopicsPage> page;
    try {
        page = co_await _state.service->listTopics(chatId);
    } catch (const std::exception &e) {
        qWarning() << "topics: loading the topics of" << chatId << "failed:" << e.what();
    }
    if (!self) co_return;
    // Released before the account check, so a dropped result doesn't block later loads of the
    // chat.
    loading.remove(chatId);
    if (!_state._sameAccount(mark)) co_return;
    if (page) {
        const auto old = pages.constFind(chatId);
        // Needs both the old page and the new one, so it runs before the insert overwrites the
        // old.
        if (old != pages.constEnd()) _pruneDeleted(chatId, *old, *page);
        pages.insert(chatId, *page);
        // The open topic takes the new page's record; one the page no longer lists stays as it was.
        if (activeTopic && activeTopicChatId == chatId) {
            if (auto fresh = topicById(chatId, activeTopic->id)) activeTopic = fresh;
        }
    }
    _state.notify();
}

void TopicsState::_pruneDeleted(const QString &chatId, const TopicsPage &before, const TopicsPage &after) {
    QSet<QString> gone;
    // A topic in the old page but not in the new one is taken as deleted: A, B, C before and A, C
    // after leave B, and messages whose threadRootId is B are removed.
    for (const TopicInfo &t : before.topics)
        if (!after.isTopic(t.id)) gone.insert(t.id);
    if (gone.isEmpty()) return;
    auto timeline = _state.msgs.find(chatId);
    if (timeline == _state.msgs.end()) return;
    QStringList removed;
    const qsizetype size = timeline->size();
    timeline->removeIf([&](const Message &m) {
        if (!gone.contains(m.threadRootId)) return false;
        if (m.id) removed << *m.id;
        return true;
    });
    // Messages without a server id are removed but can't be listed, so the size, not the id list,
    // tells whether anything went.
    if (timeline->size() == size) return;
    _state._bumpMsgsOf(chatId);
    _state.notifyTimeline(TimelineChange{chatId, removed, TimelineChange::Removed});
}

void TopicsState::onChatChanged(const QString &chatId) {
    if (generalChatId != chatId) generalChatId.reset();
    if (activeTopicChatId && *activeTopicChatId != chatId) {
        activeTopic.reset();
        activeTopicChatId.reset();
    }
}

QString TopicsState::_activeChatId() const { return _state.active(); }

bool TopicsState::activeHasTopics() const {
    const QString a = _activeChatId();
    if (a.isEmpty()) return false;
    const Chat chat = _state.activeChat();
    return chat.id == a && chat.topicsEnabled;
}

bool TopicsState::inTopic() const { return activeTopic && activeTopicChatId == _activeChatId(); }

bool TopicsState::inGeneral() const { return activeHasTopics() && generalChatId == _activeChatId(); }

bool TopicsState::inComments() const {
    const DiscussionState &d = _state.discussion();
    if (!d.active || d.active->groupId != _activeChatId()) return false;
    const QString &root = _state.admin.threadRootId;
    // The thread being viewed must be the root of the active discussion. An empty root means no
    // thread, even when both are empty.
    return !root.isEmpty() && root == d.active->rootMessageId;
}

bool TopicsState::showList() const {
    return activeHasTopics() && !inTopic() && generalChatId != _activeChatId() && !inComments();
}

bool TopicsState::closedForMe() const {
    const auto page = pages.constFind(_activeChatId());
    const bool hasPage = page != pages.constEnd();
    // Without a loaded page the general part counts as open, since its closed flag is in the page.
    // A closed topic stays closed to the user until a page shows that they can manage it.
    if (inGeneral()) return hasPage && page->generalClosed && !page->canManage;
    if (inTopic() && activeTopic->closed) return !hasPage || !page->canManage;
    return false;
}

void TopicsState::onRead(const QString &chatId, const QString &topicId, const QString &readerId, qint64 readSeq) {
    auto page = pages.find(chatId);
    if (page == pages.end()) return;
    const QString me = _state._myUserId();
    if (!readerId.isEmpty() && readerId == me) {
        if (topicId.isEmpty()) page->generalUnread = 0;
        for (TopicInfo &t : page->topics)
            if (!topicId.isEmpty() && t.id == topicId) t.unread = 0;
        _state.notify();
        return;
    }
    // Read marks move forward: 35 arriving after 40 leaves 40. An empty topicId means the general
    // part and is not matched against the topics.
    if (topicId.isEmpty()) page->generalPeerReadSeq = std::max(page->generalPeerReadSeq, readSeq);
    for (TopicInfo &t : page->topics)
        if (!topicId.isEmpty() && t.id == topicId) t.peerReadSeq = std::max(t.peerReadSeq, readSeq);
    _state.receipts().notifyKey({chatId, QString()}, ReceiptState::Read);
    _state.notify();
}

void TopicsState::onIncoming(const QString &chatId, const Message &message) {
    auto page = pages.find(chatId);
    if (page == pages.end() || message.system) return;
    const QString topic = page->topicOf(message);
    const bool onScreen = chatId == _activeChatId() && ((topic.isEmpty() && inGeneral()) ||
                                                        (inTopic() && topic == activeTopic->id && !topic.isEmpty()));
    // A message for the view on screen is reported as read instead of being counted; without a
    // positive seq there is no position to report.
    if (onScreen) {
        if (message.seq > 0 && _state.service) _reportRead(chatId, topic, message.seq);
        return;
    }
    if (topic.isEmpty()) ++page->generalUnread;
    for (TopicInfo &t : page->topics)
        if (!topic.isEmpty() && t.id == topic) ++t.unread;
}

QCoro::Task<> TopicsState::_reportRead(QString chatId, QString topicId, qint64 seq) {
    // Marking read is best effort: the next open reports it again.
    try {
        co_await _state.service->markTopicRead(chatId, topicId, seq);
    } catch (const std::exception &) {}
}

void TopicsState::onEnvelope(const QString &chatId) {
    if (pages.contains(chatId) || chatId == _activeChatId()) load(chatId);
    _state.refreshChats();
}

bool TopicsState::backToList() {
    if (!activeTopic && !generalChatId) return false;
    // Taken before the resets below, which would leave nothing to tell which chat to reload.
    const QString chatId = activeTopic ? activeTopicChatId.value_or(QString()) : generalChatId.value_or(QString());
    activeTopic.reset();
    activeTopicChatId.reset();
    generalChatId.reset();
    _state.admin.threadRootId.clear();
    load(chatId);
    _state.notify();
    return true;
}

QCoro::Task<> TopicsState::setEnabled(QString chatId, bool enabled, bool adminsOnly) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    // The success text is set up front and replaced when a call here throws. load catches std
    // exceptions itself, so a failed page load still ends with this text.
    QString toast = enabled ? l10n::tr("Темы включены") : l10n::tr("Темы выключены");
    try {
        co_await _state.service->setTopicsEnabled(chatId, enabled, adminsOnly);
        // A wait may outlast this object or the account, so the check is repeated after each one.
        if (!self || !_state._sameAccount(mark)) co_return;
        backToList();
        co_await _state.refreshChats();
        if (!self || !_state._sameAccount(mark)) co_return;
        if (enabled) {
            co_await load(chatId);
            if (!self || !_state._sameAccount(mark)) co_return;
        }
    } catch (const std::exception &e) {
        qWarning() << "topics: switching the topics of" << chatId << "failed:" << e.what();
        if (!self || !_state._sameAccount(mark)) co_return;
        toast = l10n::tr("Не удалось изменить темы");
    }
    _state.showToast(toast);
    _state.notify();
}
