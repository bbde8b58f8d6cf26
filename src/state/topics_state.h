#pragma once
// Forum topics of the chats of one window: the topic page of each chat looked at, which topic
// (or the general topic) is open, unread counters and peer read positions kept current from live
// events, and the operations that create, edit, close, delete, open and mark topics read.
// Owned by the window's AppState (made on first use), UI thread only. It has no signal of its
// own: every change is published through AppState::notify.
//
// Parts: topics_state.cpp (pages, live events, the views of the open chat),
// topics_state_ops.cpp (topic operations, the thread merge and the lookups of the list).

#include <QObject>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include "models/topics.h"

#include <optional>

struct Message;

class AppState;

/// Orders a timeline as the history merge does: by seq where both messages have one, else by
/// time; a stable sort keeps ties (and messages still being sent) where they are.
bool timelineOrderLess(const Message &a, const Message &b);

/// The two fields of a message that timelineOrderLess reads.
struct TimelineKey {
    qint64 seq = 0;
    qint64 timeUnix = 0;
};
inline bool timelineKeyLess(TimelineKey a, TimelineKey b) {
    if (a.seq > 0 && b.seq > 0 && a.seq != b.seq) return a.seq < b.seq;
    return a.timeUnix < b.timeUnix;
}

/// std::stable_sort(timeline, timelineOrderLess), moving each message at most once: the sort
/// runs over a compact array of the keys, which is what keeps a merge into a long timeline fast.
void stableSortTimeline(QList<Message> &timeline);

/// Appends the messages of `fetched` whose ids `timeline` lacks (a message without an id always)
/// in the order fetched, then re-sorts the timeline with timelineOrderLess. Returns whether
/// anything was appended; the appended ids go to `added`.
bool mergeThreadMessages(QList<Message> &timeline, const QList<Message> &fetched, QStringList *added = nullptr);

class TopicsState : public QObject {
    Q_OBJECT
public:
    explicit TopicsState(AppState &state, QObject *parent = nullptr);

    QHash<QString, TopicsPage> pages;  // the last page received per chat
    QSet<QString> loading;             // chats whose page request is in flight
    std::optional<QString> generalChatId;
    std::optional<TopicInfo> activeTopic;
    std::optional<QString> activeTopicChatId;

    /// Empties everything; no notification (the sign-out notifies once).
    void clear();
    /// Loads the chat's topic page; one request per chat at a time. A failed request keeps the
    /// old page.
    QCoro::Task<> load(QString chatId);
    std::optional<TopicsPage> pageFor(const QString &chatId) const;
    std::optional<TopicInfo> topicById(const QString &chatId, const QString &topicId) const;
    /// Another chat became the open one: forgets the general view and the open topic of others.
    void onChatChanged(const QString &chatId);

    // The views of the active chat.
    bool activeHasTopics() const;
    bool inTopic() const;
    bool inGeneral() const;
    bool inComments() const;
    /// The topic list replaces the message list of the open forum.
    bool showList() const;
    /// The open topic (or the open general topic) does not take the user's messages.
    bool closedForMe() const;
    /// The chat of the open topic; empty when none is open.
    QString openTopicChatId() const { return activeTopicChatId.value_or(QString()); }

    // Live events.
    void onRead(const QString &chatId, const QString &topicId, const QString &readerId, qint64 readSeq);
    /// A message from someone else: marks its topic read when it is on screen, else counts it.
    void onIncoming(const QString &chatId, const Message &message);
    /// The chat's topics changed on the server.
    void onEnvelope(const QString &chatId);

    /// Leaves the open topic or general view for the list; true when something was open.
    bool backToList();
    /// Switches the chat's topics on or off and reports the result in a toast.
    QCoro::Task<> setEnabled(QString chatId, bool enabled, bool adminsOnly);

    // Topic operations; each reports a refusal in a toast.
    QCoro::Task<bool> create(QString chatId, QString title, QString icon);
    QCoro::Task<> update(QString chatId, TopicInfo topic, std::optional<QString> title = std::nullopt,
                         std::optional<QString> icon = std::nullopt, std::optional<bool> closed = std::nullopt);
    QCoro::Task<> deleteTopic(QString chatId, TopicInfo topic);
    QCoro::Task<> openTopic(QString chatId, TopicInfo topic);
    QCoro::Task<> openGeneral(QString chatId);
    /// Zeroes the local unread count of the topic (empty = general) and reports how far it was read.
    void _markRead(const QString &chatId, const QString &topicId);
    /// Merges the thread's newest page into the chat's timeline; notifies in every case.
    QCoro::Task<> _mergeThreadPage(QString chatId, QString rootId);
    /// mergeThreadMessages into the chat's timeline (made when absent); bumps the message
    /// version and publishes the timeline change when anything was appended, and says whether.
    bool _mergeInto(const QString &chatId, const QList<Message> &fetched);

    // Lookups of the list, the header and the read checks.
    std::optional<Message> lastOf(const QString &chatId, const QString &topicId) const;
    std::optional<qint64> peerReadSeqFor(const QString &chatId, const Message &message) const;
    QString generalTitle(const QString &chatId) const;
    QString generalIcon(const QString &chatId) const;

private:
    /// Removes the messages of topics the new page no longer lists.
    void _pruneDeleted(const QString &chatId, const TopicsPage &before, const TopicsPage &after);
    QCoro::Task<> _reportRead(QString chatId, QString topicId, qint64 seq);
    QString _activeChatId() const;

    AppState &_state;
};
