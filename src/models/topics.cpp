/*
 * Matches messages to the listed topics and builds the general topic's record, whose empty id
 * equals what topicOf gives for a message outside the list.
 */
#include "models/topics.h"

#include <algorithm>

bool TopicsPage::isTopic(const QString &id) const {
    if (id.isEmpty()) return false;
    return std::any_of(topics.cbegin(), topics.cend(), [&](const TopicInfo &t) { return t.id == id; });
}

QString TopicsPage::topicOf(const Message &m) const { return isTopic(m.threadRootId) ? m.threadRootId : QString(); }

TopicInfo TopicsPage::general() const {
    // The id and createdAt keep their defaults, empty and 0.
    TopicInfo t;
    t.title = generalTitle;
    t.icon = generalIcon;
    t.closed = generalClosed;
    t.lastMessage = generalLastMessage;
    t.canManage = canManage;
    t.unread = generalUnread;
    t.peerReadSeq = generalPeerReadSeq;
    return t;
}
