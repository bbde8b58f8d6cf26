#pragma once
// Results of searches and lookups: link previews, users, groups, message hits, suggested posts
// and invitation previews. Filled by the service facade; none has a stored form.

#include "models/chat.h"
#include "models/message.h"

#include <QString>
#include <QStringList>

struct LinkPreview {
    QString url{};
    QString title{};
    QString description{};
    QString imageUrl{};
    QString siteName{};
    QString kind{};
    QString slug{};

    /// True for a link of the app's own kind.
    bool isTolvar() const { return kind == QLatin1StringView("tolvar"); }

    bool operator==(const LinkPreview &) const = default;
};

/// A user found by search or looked up. Rows of the people behind a message carry only id,
/// name, avatar, initials and username.
struct UserResult {
    QString id{};
    QString name{};
    QString avatar{};
    QString initials{};
    QString username{};
    QString bio{};
    QString avatarUrl{};
    QString bannerUrl{};
    bool collectible = false;
    QString banner{};
    bool verified = false;
    QStringList nameBadges{};
    QStringList usernames{};
    QString emojiStatus{};
    QString profileMusic{};
    bool banned = false;
    bool online = false;
    QString lastSeen{};     // presence text as delivered
    qint64 lastSeenAt = 0;  // Unix seconds

    bool operator==(const UserResult &) const = default;
};

struct GroupResult {
    QString id{};
    QString name{};
    QString username{};
    QString av{};
    QString txt{};
    QString avatarUrl{};
    qint64 members = 0;
    bool channel = false;

    bool operator==(const GroupResult &) const = default;
};

struct MessageHit {
    QString chatId{};
    Message message{};  // already opened when it was end-to-end encrypted

    bool operator==(const MessageHit &) const = default;
};

/// A post suggested to a channel.
struct SuggestionPost {
    QString id{};
    QString authorName{};
    QString text{};

    bool operator==(const SuggestionPost &) const = default;
};

/// What an invitation link leads to.
struct InvitePreview {
    Chat chat{};
    qint64 memberCount = 0;
    bool alreadyMember = false;

    bool operator==(const InvitePreview &) const = default;
};

/// The comment thread of a channel post: the discussion group and the post's copy in it.
struct DiscussionInfo {
    QString groupId{};
    QString rootMessageId{};  // root of the comment thread in the group
    qint64 commentCount = 0;
    bool canComment = false;
    QStringList recentAvatars{};           // avatar strings of recent commenters
    std::optional<Message> rootMessage{};  // the post as sent, not opened

    bool operator==(const DiscussionInfo &) const = default;
};

/// One page of a channel's statistics: joins and leaves per day, views and reactions per post.
struct ChannelStatistics {
    struct Day {
        QString date{};
        qint64 joined = 0;
        qint64 left = 0;

        bool operator==(const Day &) const = default;
    };
    struct Post {
        QString id{};
        qint64 postedAt = 0;  // Unix time as the server sent it
        qint64 reactions = 0;
        QString title{};
        qint64 views = 0;

        bool operator==(const Post &) const = default;
    };

    QString trackingSince{};
    QList<Day> days{};
    QList<Post> posts{};
    qint64 nextBeforeSeq = 0;  // cursor of the next page; 0 at the end

    bool operator==(const ChannelStatistics &) const = default;
};
