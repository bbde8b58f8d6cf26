#pragma once
// The story records: authors and their slides, text elements of a slide's drawing payload
// (the one record here with a JSON form), rail items, what the creator hands to publishing,
// and the viewers of a story.

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// Ring colours around an avatar in the story rail.
inline constexpr QLatin1StringView kStoryRingUnseen("linear-gradient(160deg, #C05CFF, #7C5CFF, #5C8CFF)");
inline constexpr QLatin1StringView kStoryRingSeen("linear-gradient(160deg, #6A6A7E, #4A4A5C)");
inline constexpr QLatin1StringView kStoryRingNone("transparent");

struct StoryArea {
    QString kind{};
    double x = 0;  // position and size on the slide
    double y = 0;
    double w = 0;
    double h = 0;
    QString userId{};
    QString url{};
    QString label{};

    bool operator==(const StoryArea &) const = default;
};

/// A text placed on a slide, stored inside the slide's drawing payload.
struct StoryTextElement {
    QString text{};
    double x = 0.5;  // fractions of the slide's width and height
    double y = 0.5;
    double scale = 1;
    double rotation = 0;                       // radians
    QString align = QStringLiteral("center");  // "left", "right", anything else centres
    QString style = QStringLiteral("bold");
    qint64 bgColor = 0;             // 0xAARRGGBB
    qint64 textColor = 0xFFFFFFFF;  // 0xAARRGGBB

    /// All nine members, always.
    QJsonObject toJson() const;
    /// Throws JsonTypeError for a member of the wrong kind (a real number for a colour too).
    static StoryTextElement fromJson(const QJsonObject &o);

    bool operator==(const StoryTextElement &) const = default;
};

struct StorySlide {
    QString id{};
    QString bg{};  // background string
    QString caption{};
    QString drawing{};                // the drawing payload as stored
    QList<StoryTextElement> texts{};  // read out of the drawing payload
    qint64 views = 0;
    qint64 likes = 0;  // the larger of the like and reaction counts
    bool liked = false;
    bool seen = false;
    bool isVideo = false;
    QString mediaUrl{};
    QString thumbUrl{};
    qint64 durationMs = 0;
    qint64 createdAt = 0;
    qint64 expiresAt = 0;
    qint64 privacy = 0;  // a StoryPrivacy value
    QList<StoryArea> areas{};
    QString myReaction{};
    bool pinned = false;
    bool expired = false;

    struct Patch {
        std::optional<bool> pinned{};
    };
    StorySlide copyWith(const Patch &p) const;

    /// The user's reaction to a slide: the server's when it sent one, else the red heart for a
    /// liked slide, else none.
    static QString myReactionFrom(const QString &wireReaction, bool liked);

    bool operator==(const StorySlide &) const = default;
};

struct StoryAuthor {
    QString id{};
    QString name{};
    QString avatar{};
    QString initials{};  // "?" when the server sent none
    QString when{};      // display time of the newest story
    QList<StorySlide> slides{};
    QString avatarUrl{};
    bool hasUnseen = false;

    /// True when every slide has been seen.
    bool allSeen() const;

    bool operator==(const StoryAuthor &) const = default;
};

struct StoryRailItem {
    QString id{};     // the author id, or "add" for the user's own item without a story
    QString label{};  // "Моя история" for the own item, else the author's first name word
    QString initials{};
    QString av{};
    QString ring{};  // colour string of the ring around the avatar
    bool isMine = false;
    bool hasStory = false;  // own item only: the user has stories

    /// The rail item of another author: labelled with the first word of the name (the id when
    /// the name is blank), with the seen ring once every slide has been seen.
    static StoryRailItem forAuthor(const StoryAuthor &author);

    bool operator==(const StoryRailItem &) const = default;
};

/// What the story creator hands to publishing.
struct StoryPublish {
    QString channelId{};  // empty for the user's own story
    QString bg{};
    QString caption{};
    QString drawing{};
    QList<StoryTextElement> texts{};  // packed into the drawing payload when sent
    bool isVideo = false;
    QString media{};  // uploaded media path
    QString thumb{};  // always empty
    qint64 durationMs = 0;
    qint64 privacy = 0;  // a StoryPrivacy value
    QStringList allowUserIds{};
    QStringList denyUserIds{};  // always empty
    qint64 ttlHours = 0;
    QList<StoryArea> areas{};  // always empty
    QString clientStoryId{};   // idempotency key
    bool pinned = false;

    bool operator==(const StoryPublish &) const = default;
};

struct StoryViewerInfo {
    QString id{};
    QString name{};
    QString avatar{};
    QString initials{};  // "?" when the server sent none
    bool liked = false;
    QString reaction{};

    bool operator==(const StoryViewerInfo &) const = default;
};

/// What the stories feed says about publishing: the channels the user may publish stories as.
/// Belongs to the account whose feed it came from.
struct StoryQuota {
    QStringList publishChannelIds{};

    bool operator==(const StoryQuota &) const = default;
};
