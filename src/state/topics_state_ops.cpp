// TopicsState: the topic operations, the thread merge and the lookups of the list.

#include "state/topics_state.h"

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"

#include <QHash>
#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <vector>

namespace {

// The newest thread page an open merges in.
constexpr int kThreadPage = 50;

}  // namespace

// The topic is made on the server first, then the page is reloaded so that the list knows it, then
// it is opened. The result is true once creation succeeded, even when the reload or the thread
// fetch failed, because both of those deal with their own errors. It is false without a service,
// after a refusal, or when the account changed on the way.
QCoro::Task<bool> TopicsState::create(QString chatId, QString title, QString icon) {
    if (!_state.service) co_return false;
    QPointer<TopicsState> self(this);
    // The window may go away or change accounts while a co_await is suspended, so every resume
    // that goes on to use the state tests both. `self` has to be tested first: `_state` is reached
    // through this object, and the short circuit keeps a destroyed one from being read.
    const AppState::AccountMark mark = _state._accountMark();
    try {
        const QString trimmed = title.trimmed();
        const TopicInfo made = co_await _state.service->createTopic(chatId, trimmed, icon);
        if (!self || !_state._sameAccount(mark)) co_return false;
        co_await load(chatId);
        if (!self || !_state._sameAccount(mark)) co_return false;
        // The reloaded page has the fuller entry; after a failed reload the topic may be missing
        // there, and the server's direct answer is opened instead.
        const TopicInfo topic = topicById(chatId, made.id).value_or(made);
        co_await openTopic(chatId, topic);
        co_return true;
    } catch (const std::exception &e) {
        qWarning() << "topics: creating a topic in" << chatId << "failed:" << e.what();
    }
    // An exception also arrives after a suspension, so the checks are repeated before the toast.
    if (self && _state._sameAccount(mark)) _state.showToast(l10n::tr("Не удалось создать тему"));
    co_return false;
}

// The service call takes title, icon and closed state together, so an argument left out is filled
// from `topic`: passing only closed = true sends the old title and icon along with it. `topic`
// should therefore be current, or stale values are written back.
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
        // Only an explicit change of the closed state is confirmed in a toast; a new title or icon
        // just shows up through the reload.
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
        // Compared after the await, since another topic may have been opened meanwhile. The view
        // is left before the reload, so it does not stay on a topic the server has already
        // dropped.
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

// The view switches and notifies before the first suspension, so messages already held show at
// once while the thread page is still on its way. The parameters are taken by value because the
// coroutine outlives the caller's expression.
QCoro::Task<> TopicsState::openTopic(QString chatId, TopicInfo topic) {
    if (!_state.service) co_return;
    QPointer<TopicsState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    // An open topic and the general view exclude each other: here the general chat is reset, and
    // openGeneral resets the topic, its chat and the thread root.
    generalChatId.reset();
    activeTopic = topic;
    activeTopicChatId = chatId;
    _state.admin.threadRootId = topic.id;
    _state.notify();
    co_await _mergeThreadPage(chatId, topic.id);
    if (!self || !_state._sameAccount(mark)) co_return;
    // Runs after the merge so that the highest seq includes the messages just fetched. A failed
    // fetch gets here too, and then only what the timeline already held counts.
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
    // An empty root id stands for the general topic, here as in _markRead and lastOf.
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
        // The throw skipped the check inside the try, so it is made again before the notify below.
        if (!self || !_state._sameAccount(mark)) co_return;
    }
    // Needed even when nothing was appended, as _mergeInto publishes nothing in that case.
    _state.notify();
}

namespace {

// Where a message of the merged timeline comes from: the timeline itself (`at` below its size)
// or the page (the rest), with the two keys the order reads.
struct MergeEntry {
    TimelineKey key;
    qsizetype at;
};

// Numbers the fresh messages on from the end of the timeline. With 3 messages held and fresh = {0,
// 2}, the page's entries get `at` 3 and 4, and 4 leads back through fresh.at(1) to fetched.at(2).
std::vector<MergeEntry> sortedEntries(const QList<Message> &timeline, const QList<Message> &fetched,
                                      const QList<qsizetype> &fresh) {
    std::vector<MergeEntry> order;
    order.reserve(size_t(timeline.size() + fresh.size()));
    for (qsizetype i = 0; i < timeline.size(); ++i) order.push_back({{timeline.at(i).seq, timeline.at(i).timeUnix}, i});
    for (qsizetype k = 0; k < fresh.size(); ++k) {
        const Message &m = fetched.at(fresh.at(k));
        order.push_back({{m.seq, m.timeUnix}, timeline.size() + k});
    }
    // Timeline entries were pushed first, so on equal keys the stable sort leaves them ahead of
    // the page's messages.
    std::stable_sort(order.begin(), order.end(),
                     [](const MergeEntry &a, const MergeEntry &b) { return timelineKeyLess(a.key, b.key); });
    return order;
}

bool inPlace(const std::vector<MergeEntry> &order) {
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].at != qsizetype(i)) return false;
    return true;
}

// The timeline and the page's fresh messages in the sorted order, each message copied or moved
// once (copied while another holder shares the timeline, moved otherwise).
void placeMerged(QList<Message> &timeline, const QList<Message> &fetched, const QList<qsizetype> &fresh) {
    const std::vector<MergeEntry> order = sortedEntries(timeline, fetched, fresh);
    // The sort moved nothing, so the fresh messages simply belong at the end and the list need not
    // be rebuilt. With no fresh messages an ordered timeline is not touched at all.
    if (inPlace(order)) {
        for (const qsizetype j : fresh) timeline.append(fetched.at(j));
        return;
    }
    const qsizetype held = timeline.size();
    // Read before any non-const access: `timeline[...]` on a shared list would first detach,
    // copying every message only to move it afterwards. Moving is possible because each index
    // occurs once in `order` and the keys were copied out beforehand.
    const bool mayMove = timeline.isDetached();
    QList<Message> merged;
    merged.reserve(qsizetype(order.size()));
    for (const MergeEntry &e : order) {
        if (e.at >= held) merged.append(fetched.at(fresh.at(e.at - held)));
        else if (mayMove) merged.append(std::move(timeline[e.at]));
        else merged.append(timeline.at(e.at));
    }
    timeline = std::move(merged);
}

}  // namespace

void stableSortTimeline(QList<Message> &timeline) { placeMerged(timeline, {}, {}); }

// For a page of ids a, b, a and a timeline holding b, only the first a is fresh: `fresh` becomes
// {0} and `added` gets a. Messages without an id are appended but cannot be listed in `added`.
// With nothing fresh the timeline is not re-sorted either.
bool mergeThreadMessages(QList<Message> &timeline, const QList<Message> &fetched, QStringList *added) {
    // The page's ids, each with whether the timeline (or an earlier copy in the page) holds it:
    // a page is small and the timeline long, so the timeline is read once against the page.
    QHash<QString, bool> held;
    held.reserve(fetched.size());
    for (const Message &m : fetched)
        if (m.id) held.insert(*m.id, false);
    if (!held.isEmpty()) {
        for (const Message &m : std::as_const(timeline)) {
            if (!m.id) continue;
            const auto it = held.find(*m.id);
            if (it != held.end()) *it = true;
        }
    }
    QList<qsizetype> fresh;
    for (qsizetype j = 0; j < fetched.size(); ++j) {
        const Message &m = fetched.at(j);
        if (m.id) {
            // A page may carry one message twice: the id counts once it is appended.
            bool &known = held[*m.id];
            if (known) continue;
            known = true;
            if (added) *added << *m.id;
        }
        fresh.append(j);
    }
    if (fresh.isEmpty()) return false;
    placeMerged(timeline, fetched, fresh);
    return true;
}

// The lookup creates the chat's timeline even if nothing is then appended. The version is bumped
// before the change is published, so listeners already find the new one.
bool TopicsState::_mergeInto(const QString &chatId, const QList<Message> &fetched) {
    QStringList added;
    if (!mergeThreadMessages(_state.msgs[chatId], fetched, &added)) return false;
    _state._bumpMsgsOf(chatId);
    _state.notifyTimeline(TimelineChange{chatId, added, TimelineChange::Inserted});
    return true;
}

// The read position is the highest seq among the topic's messages held locally: seqs 5, 9 and 0
// give 9. A result of 0 means there is nothing to report, yet the unread count is still zeroed.
void TopicsState::_markRead(const QString &chatId, const QString &topicId) {
    const auto page = pages.find(chatId);
    const bool hasPage = page != pages.end();
    qint64 highest = 0;
    const auto timeline = _state.msgs.constFind(chatId);
    if (timeline != _state.msgs.constEnd()) {
        for (const Message &m : *timeline) {
            // The page decides which topic a message belongs to; without one, the message's own
            // thread root has to do.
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

// Weighs the page's last message against the newest non-system message of the topic in the
// timeline. The backward walk stops at the first match. No page means no answer.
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
        // For the same message the timeline's copy wins.
        if (!candidate || (m.id && m.id == candidate->id)) return m;
        // By time a tie goes to the timeline: 200 against 200 returns `m`, 150 against 200 the
        // candidate. Where a time is missing the seq decides, and a message with seq 0 counts as
        // the newer one.
        if (m.timeUnix > 0 && candidate->timeUnix > 0) return m.timeUnix >= candidate->timeUnix ? m : *candidate;
        return m.seq == 0 || m.seq >= candidate->seq ? m : *candidate;
    }
    return candidate;
}

// No value means that no position per topic applies: there is no page, or topics are off. A stored
// page alone does not prove they are still on, hence the look at the chat. A topic the page does
// not list gives 0, which is below any positive seq.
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
