/*
 * Turns what the creator has picked and set up into decisions and a publish record, touching no
 * widgets and keeping no state beyond constant tables built on first use. For a picked file,
 * _storyExt settles on one extension, and the kind and size limit follow from it. The tool switch
 * and the emoji insertion take the current value and return the next one, so the caller has to
 * store the result. storyPublishFor works from the finished upload, so it comes last.
 */
#include "features/stories/creator/story_creator_rules.h"

#include "models/media_kind.h"

namespace story_creator {

// A background is referred to by its position here, so reordering changes what a stored index
// means. The list must stay non-empty, because storyGradientAt falls back to its first entry.
const QStringList &storyGradients() {
    static const QStringList gradients = {
        QStringLiteral("linear-gradient(165deg,#3A6EA5,#5BA0D8 55%,#8FD3F4)"),
        QStringLiteral("linear-gradient(165deg,#7C5CFF,#C05CFF)"),
        QStringLiteral("linear-gradient(165deg,#FF5C7A,#FF8A5C)"),
        QStringLiteral("linear-gradient(165deg,#1FA866,#3DDC97)"),
        QStringLiteral("linear-gradient(165deg,#C05CFF,#5C6CFF)"),
    };
    return gradients;
}

QString storyGradientAt(int index) {
    const QStringList &all = storyGradients();
    return index >= 0 && index < all.size() ? all[index] : all.first();
}

const QList<quint32> &storyBrushColors() {
    static const QList<quint32> colors = {0xFFFFFFFF, 0xFF111118, 0xFFFF5C6C, 0xFFFFD24A,
                                          0xFF3DDC97, 0xFF5C8CFF, 0xFFC05CFF};
    return colors;
}

const QStringList &storyTrayEmoji() {
    // The heart is two code points, U+2764 and the selector U+FE0F that asks for its emoji form;
    // without the second it may show as a plain text glyph.
    static const QStringList emoji = {
        QStringLiteral("😎"), QStringLiteral("🔥"),    QStringLiteral("💜"), QStringLiteral("✨"),
        QStringLiteral("😂"), QStringLiteral("🥳"), QStringLiteral("👍"), QStringLiteral("\u2764\uFE0F"),
        QStringLiteral("🍒"), QStringLiteral("🌙"),
    };
    return emoji;
}

const QStringList &storyAudioExts() {
    static const QStringList exts = {
        QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("ogg"),
        QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("wma"),
    };
    return exts;
}

// The file's own extension wins even when the MIME type disagrees. Without one, GIF has to be
// tested before the general image case, or image/gif would become "jpg"; audio/ogg ends up as
// "m4a".
QString _storyExt(const MediaFile &file) {
    const QString own = file.ext().toLower();
    if (!own.isEmpty()) return own;
    const QString mime = file.mime.value_or(QString()).toLower();
    if (mime.contains(u"gif")) return QStringLiteral("gif");
    if (mime.startsWith(u"video/")) return QStringLiteral("mp4");
    if (mime.startsWith(u"audio/mpeg") || mime == u"audio/mp3") return QStringLiteral("mp3");
    if (mime.startsWith(u"audio/")) return QStringLiteral("m4a");
    if (mime.startsWith(u"image/")) return QStringLiteral("jpg");
    return {};
}

bool _storyFileOk(const MediaFile &file) {
    const QString ext = _storyExt(file);
    const bool video = isVideoExt(ext);
    if (video || ext == u"gif" || storyAudioExts().contains(ext)) return true;
    // Only extensions that are not video, GIF or audio get this far, so a photo passes by its MIME
    // type or its image flag, not by a list of extensions.
    const QString mime = file.mime.value_or(QString()).toLower();
    if (mime.startsWith(u"image/") && !mime.contains(u"svg")) return true;
    return file.isImage && !video;
}

// Expects the lower-case form that _storyExt gives, since the comparisons with the audio list and
// "gif" are case-sensitive.
StoryFileKind storyFileKind(const QString &ext) {
    if (isVideoExt(ext)) return StoryFileKind::Video;
    if (storyAudioExts().contains(ext)) return StoryFileKind::Audio;
    if (ext == u"gif") return StoryFileKind::Gif;
    return StoryFileKind::Photo;
}

qint64 storyFileLimit(StoryFileKind kind) {
    switch (kind) {
    case StoryFileKind::Video: return kVideoLimitBytes;
    case StoryFileKind::Audio: return kAudioLimitBytes;
    case StoryFileKind::Gif:
    case StoryFileKind::Photo: return kPhotoLimitBytes;
    }
    return kPhotoLimitBytes;
}

qint64 storyFileSize(const MediaFile &file) { return file.bytes ? file.bytes->size() : file.size; }

// The limit itself still passes: a file with no extension and type image/png counts as "jpg", a
// photo, so 16,777,216 bytes are accepted and 16,777,217 are too many.
bool storyFileTooLarge(const MediaFile &file) {
    return storyFileSize(file) > storyFileLimit(storyFileKind(_storyExt(file)));
}

std::optional<MediaFile> firstStoryFile(const QList<MediaFile> &files) {
    for (const MediaFile &file : files)
        if (_storyFileOk(file)) return file;
    return std::nullopt;
}

StoryTools switchStoryTool(StoryTools tools, StoryToolAction action, std::optional<int> index) {
    switch (action) {
    case StoryToolAction::Brush:
        tools.drawing = !tools.drawing;
        // Only turning the brush on clears the tray and the selection; turning it off leaves the
        // other fields as they are.
        if (tools.drawing) {
            tools.trayOpen = false;
            tools.textIndex.reset();
        }
        break;
    case StoryToolAction::Emoji:
        tools.trayOpen = !tools.trayOpen;
        if (tools.trayOpen) {
            tools.drawing = false;
            tools.textEditing = false;
            tools.textIndex.reset();
        }
        break;
    case StoryToolAction::Text:
        tools.textEditing = true;
        // With no index this also drops an earlier selection, so the editor does not open on the
        // element selected before.
        tools.textIndex = index;
        tools.drawing = false;
        tools.trayOpen = false;
        break;
    case StoryToolAction::BrushDone: tools.drawing = false; break;
    case StoryToolAction::Select: tools.textIndex = index; break;
    case StoryToolAction::TextClosed:
        tools.textEditing = false;
        tools.textIndex.reset();
        break;
    }
    return tools;
}

CaptionEdit insertEmoji(const QString &text, int selStart, int selEnd, const QString &emoji) {
    int from = static_cast<int>(text.size());
    int to = from;
    // A selection may run backwards or past the end. For "abcd" with 3 and 1, from is 1 and to is
    // 3, so a two-unit emoji replaces "bc" and the cursor lands at 3.
    if (selStart >= 0 && selEnd >= 0) {
        from = std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(text.size()));
        to = std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(text.size()));
    }
    QString out = text;
    out.replace(from, to - from, emoji);
    return {out, from + static_cast<int>(emoji.size())};
}

QPointF _norm(QPointF point, QSizeF canvas) {
    const double width = canvas.width();
    // A canvas without a width yet gives the origin instead of a division by zero. On a 400 × 700
    // canvas the point (200, 700) becomes (0.5, 1.75), so y can exceed 1.
    if (width <= 0) return {};
    return {point.x() / width, point.y() / width};
}

StoryPublish storyPublishFor(const StoryDraft &draft, const StoryUploaded &uploaded) {
    const bool asChannel = !draft.channelId.isEmpty();
    StoryPublish p;
    p.channelId = draft.channelId;
    p.bg = uploaded.bg;
    p.caption = draft.caption;
    p.drawing = draft.strokes.isEmpty() ? QString() : encodeStoryDrawing(draft.strokes);
    p.texts = draft.texts;
    // A stored video path is what makes the story a video; photos, GIFs and audio arrive in the
    // background field and leave this false.
    p.isVideo = !uploaded.media.isEmpty();
    p.media = uploaded.media;
    p.durationMs = uploaded.durationMs;
    p.privacy = asChannel ? 0 : draft.privacy;
    if (!asChannel && draft.privacy == kPrivacySelected) p.allowUserIds = draft.selectedIds;
    p.ttlHours = draft.ttlHours;
    p.clientStoryId = draft.clientStoryId;
    p.pinned = draft.pinned;
    return p;
}

std::optional<qint64> storyVideoMs(std::chrono::microseconds length) {
    // Compared before truncation, so 60,000,001 µs is refused instead of being rounded down to an
    // allowed 60,000 ms.
    if (length > kMaxVideoLength) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
}

}  // namespace story_creator
