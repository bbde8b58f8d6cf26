#pragma once
// The story creator's pure rules: its backgrounds, brush colours, tray emoji and audio types, the
// kind and size checks of a picked file, the switch between its editing tools, emoji insertion
// into the caption, the canvas's point normalisation and the publish record it builds. The
// creator's views and their tests share them.

#include "models/message_media.h"
#include "models/story.h"
#include "models/story_payload.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace story_creator {

/// The five coloured backgrounds, in index order (`Css` gradient strings).
const QStringList &storyGradients();
/// The background string at `index`, or the first one when it is out of range.
QString storyGradientAt(int index);
/// The seven brush colours (0xFFRRGGBB), index 0 the default.
const QList<quint32> &storyBrushColors();
/// The emoji tray, in order.
const QStringList &storyTrayEmoji();
/// The extensions (lower case, no dot) that count as audio.
const QStringList &storyAudioExts();

/// One mebibyte, the unit of the size limits.
inline constexpr qint64 kMiB = 1'048'576;
/// A picked file of each kind may be as large as this, inclusive.
inline constexpr qint64 kVideoLimitBytes = 80 * kMiB;
inline constexpr qint64 kAudioLimitBytes = 20 * kMiB;
inline constexpr qint64 kPhotoLimitBytes = 16 * kMiB;
/// A video may last this long, inclusive.
inline constexpr std::chrono::microseconds kMaxVideoLength{60'000'000};
/// Every stroke the creator draws has this width (a fraction of the canvas width).
inline constexpr double kStrokeWidth = 0.012;
/// The audience codes of the share step.
inline constexpr qint64 kPrivacyEveryone = 1;
inline constexpr qint64 kPrivacyContacts = 2;
inline constexpr qint64 kPrivacyCloseFriends = 3;
inline constexpr qint64 kPrivacySelected = 4;

enum class StoryFileKind { Photo, Gif, Video, Audio };

/// The lower-case story extension of a file: its own extension, else one its MIME type implies
/// ("gif", "mp4", "mp3", "m4a" or "jpg"), else empty.
QString _storyExt(const MediaFile &file);
/// Whether the file may become a story: a video, GIF or audio extension; else an image type that
/// is not SVG; else a file flagged as an image whose extension is not a video one.
bool _storyFileOk(const MediaFile &file);
/// The kind a story extension stands for (an empty or unknown one is a photo).
StoryFileKind storyFileKind(const QString &ext);
/// The size limit of a kind, in bytes.
qint64 storyFileLimit(StoryFileKind kind);
/// The size that counts against the limit: the bytes' length when the file carries bytes, else
/// its recorded size.
qint64 storyFileSize(const MediaFile &file);
/// Above its kind's limit.
bool storyFileTooLarge(const MediaFile &file);
/// The first file of a pick that may become a story, or none.
std::optional<MediaFile> firstStoryFile(const QList<MediaFile> &files);

/// The editor's tool state; at most one of the tray, the brush bar and the text editor is open.
struct StoryTools {
    bool drawing = false;
    bool trayOpen = false;
    bool textEditing = false;
    std::optional<int> textIndex{};

    bool operator==(const StoryTools &) const = default;
};

enum class StoryToolAction {
    Brush,      // the brush button: drawing flips
    Emoji,      // the emoji button: the tray flips
    Text,       // the text button (no index) or a double tap on an element (its index)
    BrushDone,  // the brush bar's done mark
    Select,     // a tap on an element selects it
    TextClosed  // the text editor reported (done or cancelled)
};

/// The tools after `action`; `index` is the element of Text and Select.
StoryTools switchStoryTool(StoryTools tools, StoryToolAction action, std::optional<int> index = std::nullopt);

/// A caption after an emoji went in, with the collapsed cursor after it (UTF-16 offsets).
struct CaptionEdit {
    QString text;
    int cursor = 0;

    bool operator==(const CaptionEdit &) const = default;
};
/// Puts `emoji` in place of [selStart, selEnd) of `text`, or at its end when either is negative.
CaptionEdit insertEmoji(const QString &text, int selStart, int selEnd, const QString &emoji);

/// A canvas point as a stroke stores it: both coordinates divided by the canvas width.
QPointF _norm(QPointF point, QSizeF canvas);

/// What the creator holds when it publishes, besides the uploaded media.
struct StoryDraft {
    int bgIndex = 0;
    QString caption{};
    qint64 privacy = kPrivacyContacts;
    QString channelId{};
    qint64 ttlHours = 24;
    bool pinned = false;
    QStringList selectedIds{};
    QString clientStoryId{};
    QList<StoryStroke> strokes{};
    QList<StoryTextElement> texts{};
};

/// What the upload gave: the background (a gradient string or a stored path), the stored video
/// and its length in whole milliseconds.
struct StoryUploaded {
    QString bg{};
    QString media{};
    qint64 durationMs = 0;
};

/// The record handed to publishing: a channel story goes to its subscribers (privacy 0, nobody
/// listed); a story for selected people lists them; the drawing is empty without strokes.
StoryPublish storyPublishFor(const StoryDraft &draft, const StoryUploaded &uploaded);

/// A video's length as published (whole milliseconds, truncated), or none above the limit.
std::optional<qint64> storyVideoMs(std::chrono::microseconds length);

}  // namespace story_creator
