#pragma once
// The forum topics of one chat, with the general topic described by the page itself.

#include "models/message.h"

#include <QList>
#include <QString>

#include <optional>

struct TopicInfo {
    QString id{};  // empty for the general topic
    QString title{};
    QString icon{};
    bool closed = false;
    qint64 createdAt = 0;  // as delivered
    std::optional<Message> lastMessage{};
    bool canManage = false;
    qint64 unread = 0;
    qint64 peerReadSeq = 0;

    bool operator==(const TopicInfo &) const = default;
};

struct TopicsPage {
    QList<TopicInfo> topics{};
    std::optional<Message> generalLastMessage{};
    bool canCreate = false;
    bool canManage = false;
    qint64 generalUnread = 0;
    qint64 generalPeerReadSeq = 0;
    QString generalTitle{};
    QString generalIcon{};
    bool generalClosed = false;

    /// True when the id is not empty and names one of `topics`.
    bool isTopic(const QString &id) const;
    /// The message's thread root when that is a listed topic, otherwise empty (the general topic).
    QString topicOf(const Message &m) const;
    /// The general topic as a topic record.
    TopicInfo general() const;

    bool operator==(const TopicsPage &) const = default;
};
