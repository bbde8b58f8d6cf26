#pragma once
// The client's record of one chat message and its small companions (quote, forward origin,
// reaction, member tag, service event, call record), with the JSON objects of the offline
// history snapshots. The timelines, the message views and the send path all pass it around.

#include "models/cow_optional.h"
#include "models/member_tag.h"
#include "models/message_media.h"
#include "models/reply_quote.h"
#include "models/poll.h"
#include "models/sticker.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// Reaction emoji compare without U+FE0F (variation selector 16): every comparison of reaction
/// emoji goes through this.
QString canonReactionEmoji(const QString &emoji);

/// Reads the packed reactor list of a live reaction update: records separated by U+001E, fields
/// by U+001F, the first field the emoji. Gives canonical emoji to reactor names; a later record
/// for the same emoji replaces an earlier one.
QHash<QString, QStringList> parseReactionRoster(const QString &packed);

struct ForwardInfo {
    QString fromName{};
    std::optional<QString> fromId{};  // id of the origin chat

    QJsonObject toJson() const;
    static ForwardInfo fromJson(const QJsonObject &o);

    bool operator==(const ForwardInfo &) const = default;
};

struct Reaction {
    QString e{};  // canonical emoji
    qint64 n = 0;
    bool me = false;
    QStringList who{};  // reactor names ("Вы" for the user); never stored

    QJsonObject toJson() const;
    /// Throws JsonTypeError when "e" or "n" is missing, or "n" is not an integer.
    static Reaction fromJson(const QJsonObject &o);

    bool operator==(const Reaction &) const = default;
};

/// A server's reaction list with the forms of one emoji (with and without U+FE0F) made one
/// entry, in the place of the first: counts summed, marked when any of them is. The entry keeps
/// the form the user's own mark came with (a removal is reported in that form), else the first.
/// A list without such pairs comes back as it was.
QList<Reaction> foldReactionForms(QList<Reaction> reacts);

/// A service message (join, rename, gift, trade ...), interpreted by the views.
struct SystemEvent {
    QString kind{};
    QString actor{};
    QString detail{};
    QString ref{};

    QJsonObject toJson() const;
    static SystemEvent fromJson(const QJsonObject &o);

    bool operator==(const SystemEvent &) const = default;
};

/// The call record a message shows.
struct CallLog {
    QString result{};                        // "ended", "missed", "busy", "declined"; anything else is a cancelled call
    QString mode = QStringLiteral("audio");  // "audio" or "video"
    qint64 dur = 0;                          // whole seconds
    QString callerId{};

    QJsonObject toJson() const;
    static CallLog fromJson(const QJsonObject &o);

    bool operator==(const CallLog &) const = default;
};

enum class TranscriptState { idle, loading, done, error };

/// The key of a message's row in lists, fixed on its first read: the message id at that moment,
/// or "local:" and a process-wide counter. A confirmed local message keeps its "local:" key.
/// Copies carry the key once it is fixed; the key is identity, not value, so it never makes two
/// messages unequal.
class MessageViewKey {
public:
    const QString &get(const std::optional<QString> &id) const;
    bool operator==(const MessageViewKey &) const { return true; }

private:
    mutable CowOptional<QString> _key;  // none until the first read; not thread-safe for one shared message
};

/// Nested records that few messages carry sit behind CowOptional, so a plain text message stays
/// small and a copy shares them.
struct Message {
    std::optional<QString> id{};       // server id; nothing while a local message is unconfirmed
    CowOptional<QString> clientKey{};  // idempotency key of a locally sent message
    qint64 seq = 0;
    bool out = false;  // sent by the signed-in user
    bool serverTextIsPlain = false;
    // The flags sit together so that they share one word instead of padding a word each.
    bool edited = false;
    bool photo = false;
    bool mentionsEveryone = false;  // not stored
    bool hideChannelSignature = false;
    std::optional<QString> text{};  // markup included; may be an encrypted envelope until opened
    QString time{};
    qint64 timeUnix = 0;     // Unix seconds; 0 when missing
    qint64 expiresUnix = 0;  // Unix seconds; 0 = does not expire
    QString date{};          // day text as delivered, used when timeUnix is 0
    std::optional<QString> sender{};
    std::optional<QString> senderId{};
    QStringList nameBadges{};  // not stored
    CowOptional<ReplyQuote> reply{};
    CowOptional<ForwardInfo> forwarded{};
    CowOptional<QString> sticker{};  // built-in sticker id
    CowOptional<GifData> gif{};
    CowOptional<AttachData> attach{};
    CowOptional<VoiceData> voice{};
    QList<Reaction> reacts{};
    QList<MediaFile> media{};
    CowOptional<CustomSticker> customSticker{};
    CowOptional<CircleVideo> circle{};
    CowOptional<PollData> poll{};
    CowOptional<CallLog> call{};
    CowOptional<SystemEvent> system{};
    QStringList mentions{};      // mentioned user ids; not stored
    QStringList mentionRoles{};  // not stored
    qint64 commentCount = 0;
    qint64 paidReactionCount = 0;
    CowOptional<MemberTag> senderTag{};
    QString threadRootId{};  // thread or forum topic root; empty = none
    QString postChatId{};    // for a comment: the channel of the post
    QString postId{};
    QString authorSignature{};

    // Runtime state of one window; never stored.
    QString status = QStringLiteral("done");  // "done", "uploading", "failed"
    double uploadProgress = 0;                // 0..1
    QList<double> fileProgress{};             // per media file, 0..1
    CowOptional<QString> transcript{};
    TranscriptState transcriptState = TranscriptState::idle;
    bool transcriptOpen = false;
    bool translationShown = false;
    bool translating = false;
    bool translationFailed = false;
    CowOptional<QString> translation{};
    CowOptional<QString> translationLang{};

    MessageViewKey _viewKey{};

    const QString &viewKey() const { return _viewKey.get(id); }
    bool hasMedia() const { return !media.isEmpty(); }
    bool hasText() const { return text && !text->isEmpty(); }
    /// The day as YYYY-MM-DD in local time, or the stored `date` when `timeUnix` is not set.
    QString localDate() const;

    QJsonObject toJson() const;
    /// Throws JsonTypeError for a member of the wrong kind, here or in any nested record.
    static Message fromJson(const QJsonObject &o);

    bool operator==(const Message &) const = default;
};

/// Whether the message carries a server id (a local message has none until it is confirmed).
inline bool hasId(const Message &m) { return m.id && !m.id->isEmpty(); }

/// A quote of a message that is gone reads this (in the source language, like every stored quote).
inline const QString &deletedQuoteText() {
    static const QString text = QStringLiteral("Сообщение удалено");
    return text;
}
