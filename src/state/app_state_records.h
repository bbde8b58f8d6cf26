#pragma once
// Small records that AppState fields hold and that the topics owning them fill in: the own
// profile as shown, the message being edited, the open context menu, the viewer's hand-overs,
// the report sheet, the story quota, the server lookups of the searches, the upload handles and
// the transcription jobs.

#include "models/message.h"
#include "models/story.h"  // StoryQuota

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

#include <cstddef>

/// The signed-in user's profile as the interface shows it, rebuilt from the account user.
struct OwnUser {
    QString name{};
    QString user{};  // the handle with a leading "@"
    QString initials{};
    QString av = QStringLiteral("linear-gradient(135deg,#5C8CFF,#7C5CFF)");      // avatar gradient
    QString banner = QStringLiteral("linear-gradient(135deg,#2A2A33,#16161C)");  // banner gradient
    QString bio{};
    QString avatarUrl{};
    QString bannerUrl{};
    bool collectible = false;
    QString profileAccent{};
    bool verified = false;
    QStringList nameBadges{};
    QStringList usernames{};

    /// The record of nobody signed in: empty texts, the default gradients, no flags, no lists.
    static OwnUser initial() { return OwnUser{}; }
    /// The same values for the profile editor; the name badges are not carried over.
    OwnUser copy() const {
        OwnUser other = *this;
        other.nameBadges.clear();
        return other;
    }

    bool operator==(const OwnUser &) const = default;
};

/// The message being edited in the composer: its chat, its server id (none while it is
/// unconfirmed) and its index in the chat's timeline when the edit began.
struct Editing {
    QString chatId{};
    std::optional<QString> messageId{};
    qint64 index = -1;

    bool operator==(const Editing &) const = default;
};
inline size_t qHash(const Editing &e, size_t seed = 0) {
    return qHashMulti(seed, e.chatId, e.messageId.value_or(QString()), e.index);
}

/// The open context menu: "msg" for a message (its open-timeline index and whether it is the
/// user's own), "chat" for a chat row; at the pointer's position in the window.
struct CtxMenu {
    QString kind;
    double x = 0, y = 0;
    qint64 msgIndex = -1;
    QString chatId;
    bool outgoing = false;
    bool operator==(const CtxMenu &) const = default;
};

struct VideoResume {
    bool operator==(const VideoResume &) const = default;
};

struct VideoPipData {
    bool operator==(const VideoPipData &) const = default;
};

/// The report being composed in the report sheet.
struct ReportDraft {
    QString kind{};  // "message", "chat" or "user"
    QString targetId{};
    QString chatId{};
    QString snapshot{};
    QString title{};

    bool operator==(const ReportDraft &) const = default;
};

struct ViewerItem {
    Message message{};  // the message the item shows
    MediaFile file{};   // the media file of the item
    bool operator==(const ViewerItem &) const = default;
};

/// What an audio file's tags say; the player capsule and audio tiles show it.
struct TrackTags {
    QString title{};
    QString artist{};
    QString album{};
    std::optional<QByteArray> cover{};  // embedded cover art

    bool operator==(const TrackTags &) const = default;
};

/// Cancels one upload in flight. Copies share one flag, so the upload's loop sees a cancel made
/// through the copy kept in the state.
struct UploadCancel {
    std::shared_ptr<bool> _cancelled = std::make_shared<bool>(false);

    bool cancelled() const { return *_cancelled; }
    void cancel() { *_cancelled = true; }
    bool operator==(const UploadCancel &) const = default;
};

/// A running transcription of one voice note.
class TranscriptionJob;
