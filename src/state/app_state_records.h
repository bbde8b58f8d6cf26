#pragma once
// Small records that AppState fields hold and that the topics owning them fill in: the own
// profile as shown, the message being edited, the open context menu, the viewer's hand-overs,
// the report sheet, the story quota, the server lookups of the searches, the upload handles and
// the transcription jobs.

#include "models/message.h"
#include "models/story.h"                 // StoryQuota
#include "services/playback/cover_art.h"  // TrackTags
#include "services/presigned_upload.h"    // UploadCancel

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

#include <cstddef>

/// The signed-in user's profile as the interface shows it, rebuilt from the account user.
struct OwnUser {
    QString name{};
    QString user{};      // the handle with a leading "@"; a shown fallback when the account has none
    QString username{};  // the account's own handle with a leading "@"; empty when it has none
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
    // "msg": the view key of the message at `msgIndex` when the menu opened, so that the index
    // follows its message when pages merge in under the open menu.
    QString viewKey;
    bool operator==(const CtxMenu &) const = default;
};

/// Where a video continues when it changes player: its position, and whether it was playing.
struct VideoResume {
    std::chrono::microseconds position{0};
    bool playing = false;
    bool operator==(const VideoResume &) const = default;
};

/// The video of the in-window picture-in-picture and where it started.
struct VideoPipData {
    MediaFile file{};
    VideoResume resume{};
    bool operator==(const VideoPipData &) const = default;
};

/// A media file with its identity: messages are values, so a file is "this very file" by the
/// view key of the message that holds it and its index in that message's media. An empty view
/// key (a cover picture, a re-marked copy) names a file that no message holds.
struct MediaRef {
    QString viewKey{};
    qint64 index = -1;
    MediaFile file{};
    bool operator==(const MediaRef &) const = default;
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
    Message message{};       // the message the item shows
    MediaFile file{};        // the media file of the item
    qint64 mediaIndex = -1;  // the file's index in `message.media`; -1 when no message holds it
    bool isVideo() const { return file.kind == QLatin1String("video"); }
    bool operator==(const ViewerItem &) const = default;
};

/// A running transcription of one voice note.
class TranscriptionJob;

/// Where a voice note or round video recording started: it is sent there, whatever chat is open
/// when it ends.
struct RecordingOrigin {
    QString chatId{};
    QString threadRootId{};
    bool operator==(const RecordingOrigin &) const = default;
};
