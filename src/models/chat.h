#pragma once
// The client's record of one chat-list row: a direct chat, group, channel, saved messages or a
// guild channel shown as a chat. The chat-list snapshot and the recent searches store its JSON
// object; the fields marked "not stored" are lost in a snapshot.

#include "models/cow_optional.h"
#include "models/json_type_error.h"
#include "models/reply_quote.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct Chat {
    QString id{};
    QString name{};
    QString av{};   // avatar background: a colour or "linear-gradient" string
    QString txt{};  // avatar text (initials)
    QString avatarUrl{};
    bool online = false;
    QString prev{};  // preview line of the last message
    QString time{};
    qint64 timeUnix = 0;            // last activity, Unix seconds; 0 = not given
    qint64 previewExpiresUnix = 0;  // Unix seconds
    QString linkedChatId{};
    bool signMessages = false;
    bool callsDisabled = false;
    bool topicsEnabled = false;
    bool topicsAdminsOnly = false;
    qint64 unread = 0;
    bool pin = false;
    bool mute = false;
    bool archived = false;
    QString peerId{};
    QString pinnedMessageId{};
    CowOptional<ReplyQuote> pinned{};  // shared between copies of the row
    QString status{};                  // presence text of the peer as delivered
    qint64 statusAt = 0;               // last seen, Unix seconds; 0 = none
    bool group = false;
    bool bot = false;
    QString kind{};  // empty for direct chats, "group", "channel", "guild_text", "guild_news", "guild_voice"
    QString ownerId{};
    QString description{};
    QString username{};
    bool saved = false;       // not stored
    qint64 peerReadSeq = 0;   // not stored
    qint64 lastSeq = 0;       // not stored
    bool lastOut = false;     // not stored
    QString guildId{};        // not stored
    QString parentId{};       // not stored
    qint64 position = 0;      // not stored
    qint64 myPerms = 0;       // not stored; guild permission bits
    qint64 mentionCount = 0;  // not stored
    QString draft{};          // not stored; the server's draft
    qint64 memberCount = 0;
    qint64 onlineCount = 0;
    bool verified = false;
    QStringList nameBadges{};  // not stored
    QString emojiStatus{};

    /// Fields a copy may replace; a field left out keeps its value, so nothing can be cleared.
    struct Patch {
        std::optional<QString> name{};
        std::optional<QString> av{};
        std::optional<QString> txt{};
        std::optional<QString> avatarUrl{};
        std::optional<bool> signMessages{};
        std::optional<bool> callsDisabled{};
        std::optional<QString> description{};
        std::optional<QString> username{};
    };
    Chat copyWith(const Patch &p) const;

    /// The stored `time` text when `timeUnix` is not set, else the local time as HH:MM.
    QString timeLabel() const;
    bool isGuildChannel() const;
    /// False for saved messages, chats with calls switched off, channels and guild text or news rows.
    bool allowsCalls() const;

    QJsonObject toJson() const;
    /// Throws JsonTypeError when "id", "name", "av" or "txt" is missing, when "unread" is not an
    /// integer, or when a member has the wrong kind.
    static Chat fromJson(const QJsonObject &o);

    bool operator==(const Chat &) const = default;
};
