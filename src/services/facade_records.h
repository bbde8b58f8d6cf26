#pragma once
// Records that the facade's send path, history fetch and chat calls take or give besides the
// model records: the extras of a send and of a timed text, a history page, a translation, a
// scheduled text and a page of reaction voters. State passes them; no wire types here.

#include "models/lookup.h"
#include "models/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// One page of a chat's history, in the order the server gave it.
struct HistoryPage {
    QList<Message> messages{};
    bool hasMore = false;

    bool operator==(const HistoryPage &) const = default;
};

/// What an outgoing message carries besides its text. Empty texts and unset records send
/// nothing of their kind.
struct SendTextOptions {
    std::optional<ReplyQuote> reply{};
    QString sticker{};  // built-in sticker id
    std::optional<GifData> gif{};
    std::optional<AttachData> attach{};
    std::optional<VoiceData> voice{};
    bool photo = false;
    std::optional<CircleVideo> circle{};
    QList<MediaFile> media{};
    std::optional<PollData> poll{};
    QString threadRootId{};
    QString clientMsgId{};  // the idempotency key of the outbox entry
    bool hideChannelSignature = false;
};

/// A self-destructing (no `publishAt`) or scheduled (`publishAt` set) text.
struct TimedTextOptions {
    QString clientMsgId{};
    bool hideChannelSignature = false;
    std::optional<QDateTime> publishAt{};
    std::optional<ReplyQuote> reply{};
    QString threadRootId{};
    int ttlSeconds = 0;
};

struct TranslationResult {
    QString text{};
    QString sourceLang{};  // as the server detected it
    bool ok = false;       // false: translation is unavailable now (texts empty)

    bool operator==(const TranslationResult &) const = default;
};

/// A text waiting for its publish time.
struct ScheduledText {
    QDateTime at{};  // local time
    bool failed = false;
    QString id{};
    QString text{};

    bool operator==(const ScheduledText &) const = default;
};

/// The people behind a message's reactions; `nextUserId` is passed back as `afterUserId`.
struct ReactionVotersPage {
    QList<UserResult> users{};  // id, name, avatar, initials and username only
    QString nextUserId{};

    bool operator==(const ReactionVotersPage &) const = default;
};
