#pragma once
// The message row of a conversation: one message's bubble in every variant with everything under
// it (reactions, comments bar, tags), painted by a row source of the virtual list; the pure
// rules it is built from (shape classes, radii, padding, width limit, outline, the follow-width
// column, signatures, read checks, labels); and PreviewMessageBubble, a bubble for samples.
//
// Parts:
//   message_bubble.h            this header
//   message_bubble_layout.h     the laid-out row (private to the part files)
//   message_bubble_rules.cpp    the pure rules and labels
//   message_bubble_layout.cpp   the layout step: message, flags, window values -> blocks and hit elements
//   message_bubble_blocks.cpp   the content blocks of a bubble
//   message_bubble_row.cpp      MessageRowSource, MessageRowList: rows, gestures, animations
//   message_bubble_tiles.cpp    the tiles' machines, ticks and gestures in MessageRowList

#include "features/chat/bubble/attachments_view.h"
#include "features/chat/bubble/poll_bubble.h"
#include "features/chat/pane/ctx_target.h"
#include "features/chat/pane/day_grouping.h"
#include "models/lookup.h"
#include "models/message.h"
#include "widgets/virtual_list.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <limits>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class CirclePreviewPool;
class CircleTile;
class FavoriteStar;
class InlineVideoTile;
class MediaCache;
class MediaGate;
class PlaybackService;
class TolvarLinkText;
namespace platform {
class MediaEngine;
}  // namespace platform
class QTimer;
class SelectableEditableText;
struct ThemeTokens;

// ---- Pure rules ------------------------------------------------------------------------------

/// The shape classes of a non-system message.
struct BubbleShape {
    bool mosaicMedia = false;
    bool otherMedia = false;
    bool mediaOnlyCandidate = false;
    bool pureMedia = false;
    bool mediaWithCaption = false;
    bool frameless = false;

    bool operator==(const BubbleShape &) const = default;
};
BubbleShape bubbleShapeOf(const Message &m);

/// The colour of the meta line (time, edit mark, checks). A frameless bubble (a sticker, a GIF)
/// sets its meta line straight on the wallpaper: in the light theme it takes the theme's faint
/// colour whatever the direction, since the white of own bubbles would vanish there.
QColor bubbleMetaColor(bool out, bool frameless, const ThemeTokens &tokens);

struct BubbleRadii {
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    bool operator==(const BubbleRadii &) const = default;
};
/// The corner radii; the corner at the tail side's bottom is always the tight one.
BubbleRadii bubbleRadii(bool out, bool firstInGroup);
/// The padding (left, top, right, bottom) of a framed bubble.
QMarginsF bubblePadding(const Message &m, const BubbleShape &shape);
/// min(0.76 x window width, 420).
double bubbleMaxWidth(double windowWidth);
/// The outline of a bubble of `size`: the rounded box, and with `tail` a second closed figure
/// that reaches 7 outside the box at the bottom corner of the sender's side.
QPainterPath buildBubblePath(QSizeF size, const BubbleRadii &radii, bool out, bool tail);

/// One item under a bubble: its minimum width and its size when laid out at a maximum width.
struct FollowChild {
    double minWidth = 0;
    std::function<QSizeF(double maxWidth)> layout;
};
/// The follow-width column: the bubble (`first`, laid out on its own) and the items under it.
/// The column is as wide as the widest of the bubble and the items' minimum widths (at most
/// `maxWidth`); items are laid out at that width; with `alignEnd` every child sits at the
/// column's right edge. Returns the column width and one box per child, the bubble first.
struct FollowColumn {
    double width = 0;
    QList<QRectF> boxes;
};
FollowColumn followWidthColumn(bool alignEnd, double maxWidth, QSizeF first, const QList<FollowChild> &others);

/// The hash of the fields of a message that change in place: text, edit mark, translation,
/// upload state, poll, reactions, transcript and paid reactions. The upload's progress is read
/// at paint time instead, so that a step repaints the tiles without a layout.
quint64 messageLiveSig(const Message &m);
/// The row's selection from the window state: the live signature with the selection mode, the
/// gifts flag, the row's selected flag, the saved-messages tags and the linked discussion id.
quint64 messageRowSelectionSig(quint64 liveSig, bool selecting, bool giftsAvailable, bool selected,
                               const std::optional<QStringList> &savedTags, const QString &linkedChatId);

/// Whether the user's message counts as seen: always in the saved-messages chat; never with a
/// sequence of 0 or below; else the topic's read sequence when there is one, or the chat's,
/// reaches the message's.
bool messageSeen(bool savedActive, qint64 seq, std::optional<qint64> topicReadSeq, qint64 chatReadSeq);
/// The user's own message: outgoing, or sent under the signed-in user's id from another device.
bool isOwnMessage(const Message &m, const QString &myUserId);

/// The user placed the call: the caller id when there is one, else the outgoing flag.
bool userPlacedCall(const CallLog &call, bool out, const QString &myUserId);
/// The title of a call record and whether it is drawn in the warning colour.
struct CallTitle {
    QString title;
    bool warn = false;
    bool operator==(const CallTitle &) const = default;
};
CallTitle callTitle(const CallLog &call, bool userCalled);
/// "59 сек", "1 мин 0 сек".
QString fmtCallDur(qint64 seconds);
/// "Видео", the duration of an ended call and the time, joined by " · ".
QString callSubline(const CallLog &call, const QString &timeLabel);

/// The GIF tile's height at its width of 220.
double gifTileHeight(const GifData &gif);
/// Whether the GIF tile may request `url`: https to a host that is a name or a public address,
/// never a loopback, private, link-local or unique-local literal.
bool gifAddressAllowed(const QString &url);

/// The built-in sticker id a sticker value names ("tlv:" + id), or none.
std::optional<QString> builtinStickerId(const QString &value);
/// The emoji drawn for a sticker value that no built-in sticker draws: the value itself, or for
/// "tlv:" ids the catalogue's emoji, "💜" when it has none.
QString stickerFallbackEmoji(const QString &value);

/// The chip's text of a system event.
QString systemLabel(const SystemEvent &event);
/// The caption of a gift card.
QString giftCaption(const SystemEvent &event, const std::optional<QString> &senderId, const QString &myUserId);

/// "Оставить комментарий", or the count with its plural.
QString commentsLabel(qint64 count);
/// The width of the stack of recent commenters' avatars.
double commentsStackWidth(int avatars);

// ---- The row ---------------------------------------------------------------------------------

/// The six fields of a row, given by the list.
struct MessageRowFlags {
    qint64 index = -1;  // position in the open chat's timeline; -1 for samples
    bool continuesGroup = false;
    bool firstInGroup = true;
    bool lastInGroup = true;
    bool newest = false;
};

/// Everything the layout reads of the window besides the message, as plain values.
struct BubbleEnv {
    std::shared_ptr<const ThemeTokens> tokens;
    double windowWidth = 1280;
    QString myUserId;
    QString chatId;
    bool groupChat = false;
    bool channel = false;  // the open chat's kind is "channel"
    bool guildId = false;  // the open chat belongs to a guild
    bool savedActive = false;
    bool selecting = false;
    bool selected = false;
    bool giftsAvailable = false;
    bool hasService = false;
    bool wallpaperImage = false;
    bool protectsText = false;        // the open chat's texts are end-to-end protected
    bool interactive = true;          // false for samples: no hit elements
    std::optional<QStringList> tags;  // saved-messages tags
    bool commentsAvailable = false;
    qint64 commentCount = 0;
    QStringList commentAvatars;
    std::optional<ReplyQuote> reply;    // AppState.displayReply
    QString replyName;                  // AppState.replyQuoteNameFor
    std::optional<QString> avatarUrl;   // the sender's cached avatar
    std::optional<QColor> memberColor;  // the guild role colour of the sender
    bool favoriteGif = false;
    std::optional<QString> previewUrl;       // AppState.firstPreviewUrl
    std::optional<LinkPreview> linkPreview;  // what the server found there, once known
    QList<AudioTileState> audio;             // per media file: its tags and whether it plays
    PollViewState pollView;                  // the poll bubble's own state (ticks, the add row)
    qint64 nowMs = 0;                        // decides whether a poll closed by time; 0 = the system clock
    /// The paragraphs of the row's previous layout: one of the same parameters and width is
    /// taken again rather than shaped anew.
    std::vector<std::shared_ptr<TolvarLinkText>> keptTexts;
};

/// What a hit element of a row does.
struct RowAction {
    enum class Kind {
        none,
        bubble,
        selCheck,
        author,
        senderLine,
        forwardOrigin,
        replyQuote,
        callBack,
        gifStar,
        sticker,
        reaction,
        tag,
        comments,
        text,
        retry,
        systemChip,
        mediaOpen,        // an album tile: the viewer at media `mediaIndex`
        uploadCancel,     // the upload's cross
        fileRow,          // a file row of media `mediaIndex`
        audioTile,        // an audio tile: toggle or play
        audioCover,       // its cover (long press)
        voicePlay,        // a voice note's play button
        voiceWave,        // its waveform: seeks while it is the current clip
        voiceTranscribe,  // its transcribe button, and the failed transcript (a new attempt)
        circleTap,        // a round video note: play, pause, or scrub around its outline
        eqApply,          // the equaliser card's "apply"
        poll,             // a poll element: `pollTap` says which, `arg` the option id
        linkCard,         // a link preview card: the join preview of `arg2` when set, else `arg` confirmed
        memberTag         // the sender's tag badge: the role alert
    };
    Kind kind = Kind::none;
    // Explicit initialisers keep callers that name only the first fields warning-free.
    QString arg = {};         // emoji, tag, user id ...
    QString arg2 = {};        // a name
    int textIndex = -1;       // for text: which paragraph of the layout
    QPointF textOrigin = {};  // its top-left in row coordinates
    int mediaIndex = -1;      // for the attachments' kinds: which file of the message
    PollTap pollTap = PollTap::option;
};

struct MessageRowLayout;
/// The pure layout step of one row at `width` (the list's width).
std::shared_ptr<MessageRowLayout> layoutMessage(const Message &m, const MessageRowFlags &flags, const BubbleEnv &env,
                                                double width);
/// The row's height and hit elements from a laid-out row.
RowLayout toRowLayout(std::shared_ptr<MessageRowLayout> layout);

/// How the row is drawn right now (not part of the layout).
struct MessageRowPaint {
    const ThemeTokens *tokens = nullptr;
    bool seen = false;
    double entrance = 1;                              // 0..1; 1 = no entrance transform
    double snap = 0;                                  // 0..1 of the delete animation
    double twinkle = 0;                               // spoiler particle phase
    bool clearUnder = false;                          // the row is drawn onto clear pixels
    std::pair<int, int> selection{0, 0};              // selected range of the main text
    QColor selectionColor = {};                       // set from the bubble's side and theme
    std::function<QImage(const QString &url)> image;  // pictures at hand (avatars, GIFs)
    std::function<bool(const QString &url)> imageFailed;
    qint64 stickerClockMs = 0;     // the list's sticker clock: which frame an animation shows
    bool animateStickers = false;  // off: stickers stand on their first frame
    MediaCache *media = nullptr;   // the window's media path for hosted stickers
    // Read at paint time, so that an upload step or a video frame needs no layout: the message's
    // upload progress, the state of its inline videos and the playing file's time.
    double uploadProgress = 0;
    QList<double> fileProgress;
    std::function<std::optional<VideoTilePaint>(const QString &key, int index)> video;
    std::function<QString(const QString &key, int index)> audioTime;
    // The tiles' live state, read at paint so that a position tick or an animation frame needs
    // no layout: the window's player (null before it exists), the row's tile clock (transcript
    // dots, caret and spinner; 0 when motion is reduced), its GIF's star and its round video.
    PlaybackService *playback = nullptr;
    qint64 tileClockMs = 0;
    const FavoriteStar *star = nullptr;
    const CircleTile *circle = nullptr;
    bool hideInlineVideo = false;
};
void paintMessageRow(QPainter &p, const QRectF &rect, const MessageRowLayout &layout, const MessageRowPaint &paint);

/// The row source of a conversation: the open chat's timeline of `state` (or a fixed list of
/// messages for samples). Keys are message view keys; versions hash the row's selection.
class MessageRowSource : public QObject, public RowSource {
    Q_OBJECT
public:
    explicit MessageRowSource(AppState &state, QObject *parent = nullptr);

    int rowCount() const override;
    QString rowKey(int row) const override;
    quint64 rowVersion(int row) const override;
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;
    QString rowAccessibleText(int row) const override;
    bool rowSelected(int row) const override;
    /// In selection mode, the row's check: "Выбрать сообщение", checked when the row is selected.
    QList<RowAccessiblePart> rowAccessibleParts(int row) const override;
    /// What a message row reads at paint besides its layout: the highlight, the read check, the
    /// running animations, the text selection and its pictures. Rows with spoilers or stickers
    /// (their own animations) and the spacers have none.
    std::optional<quint64> rowPaintStamp(int row) const override;

    /// The message of list row `row` and its timeline index.
    const Message &message(int row) const;
    qint64 timelineIndex(int row) const;
    MessageRowFlags flagsOf(int row) const;
    BubbleEnv envFor(int row) const;
    /// Re-reads the timeline; true when the rows changed.
    bool reload();
    /// Shows the newest `limit` messages of `chatId` (plain mode) instead of the open chat's:
    /// a preview of a chat that is not open. None goes back to the open chat.
    void setFixedChat(std::optional<QString> chatId, int limit);

    // ---- Conversation rows ----------------------------------------------------------------
    // Off by default: one row per message of the whole timeline. On (the conversation pane):
    // the shown timeline follows the open thread and the saved-messages tag filter, a day
    // separator opens every day, and two spacer rows give the free space above the oldest row
    // (under the pane's header) and below the newest one.
    void setConversation(bool on);
    bool conversation() const { return _conversation; }
    /// The phone's rows (conversation mode): every message shows as the first and the last of its
    /// group (sender and avatar slot on every bubble), the day separators take the phone's style
    /// and the highlight box the phone's strength.
    void setPhone(bool on);
    bool phone() const { return _phone; }
    /// How far the row of `key` is pulled aside now (0: in place); unset, no row moves.
    std::function<double(const QString &key)> shiftOf;
    /// Paints what a pulled row uncovers, in the row's box `row` (its place, not moved).
    std::function<void(QPainter &painter, const QRectF &row, const QString &key, const ThemeTokens &tokens)> behindOf;
    double rowShift(int row) const override;
    void paintRowBehind(QPainter &painter, int row, const QRectF &rect, const ThemeTokens &tokens) override;
    /// The spacers' heights; true when they changed (the caller tells the list).
    bool setInsets(double top, double bottom);
    double bottomInset() const { return _insetBottom; }
    /// The rows of the shown timeline, oldest first (spacers not included).
    const DayRowIndex &dayRows() const { return _dayRows; }
    /// The shown timeline and its map to the open timeline (empty: the same indexes).
    const QList<Message> &shown() const { return _shownOwn ? _shown : whole(); }
    const QList<qint64> &indexMap() const { return _map; }
    /// The whole timeline the shown one is taken from.
    const QList<Message> &whole() const;
    /// List indexes count from the newest day row (0) upwards; -1 for spacers and out of range.
    int listIndexOfRow(int row) const;
    int rowOfListIndex(int listIndex) const;
    /// The day row a list row shows, or none for a spacer.
    std::optional<ChatListRow> dayRowAt(int row) const;
    /// The message entry a list row shows, or none for a spacer or a separator.
    std::optional<MessageRowEntry> entryAt(int row) const;
    /// Whether a list row is a day separator.
    bool separatorAt(int row) const { return _conversation && _dayRows.isSeparator(row - 1); }
    /// The first row of the shown message with this key (id, or "idx:" and its open-timeline
    /// index), or -1.
    int rowOfMessageKey(const QString &key) const;
    /// How many times the day rows were built (cost checks of tests).
    int dayRowBuilds() const { return _dayRowBuilds; }
    /// Whether the row's read check shows as seen (read from the state on first use, then kept
    /// per key until the next refresh).
    bool seenOf(int row) const;
    /// Recomputes the seen flags of rows `from`..`to` (every row by default) and forgets the
    /// others' (read again when painted); returns the keys whose flag flipped.
    QStringList refreshSeen(int from = 0, int to = std::numeric_limits<int>::max());
    /// The window's width the bubbles are limited by (the list's top-level widget).
    void setWindowWidth(double width) { _windowWidth = width; }
    /// What the rows' versions read of the source itself rather than of the state.
    struct OwnInputs {
        double insetTop = 0, insetBottom = 0, windowWidth = 0;
        bool operator==(const OwnInputs &) const = default;
    };
    OwnInputs ownVersionInputs() const { return {_insetTop, _insetBottom, _windowWidth}; }
    /// The laid-out rows built so far (for the layout-count checks of tests).
    int layoutCount() const { return _layouts; }
    /// The last layout made for `key`, while the row is near the view.
    std::shared_ptr<const MessageRowLayout> lastLayout(const QString &key) const { return _last.value(key); }
    /// Forgets the layouts of keys not in `keep`, once more of them are kept than it allows.
    void pruneLayouts(const QSet<QString> &keep);
    /// Whether pruneLayouts would drop anything: only then is the set of keys to keep worth making.
    bool layoutsPastKeep() const;
    /// The row of `key`, or -1.
    int rowOf(const QString &key) const;

    /// Whether list row `row` is the open thread's root, which the start-of-discussion marker
    /// follows (conversation rows only).
    bool startsDiscussion(int row) const;

    std::function<double(const QString &key)> entranceOf;  // 1 when none runs
    /// How strongly the highlight box shows under the message of `key` (0 to 1, for its fade);
    /// unset, the message the state highlights shows it fully.
    std::function<double(const QString &key)> highlightOf;
    /// The selected [start, end) range of the main text of the row with view key `key`.
    std::function<std::pair<int, int>(const QString &key)> textSelectionOf;
    std::function<double(const QString &key)> snapOf;  // 0 when none runs
    std::function<double()> twinklePhase;
    std::function<QImage(const QString &url)> imageOf;
    // The sticker clock of the list: the time its animations show, whether they play, and the
    // window's media path for hosted stickers.
    qint64 stickerClockMs = 0;
    bool animateStickers = false;
    MediaCache *stickerMedia = nullptr;
    std::function<bool(const QString &url)> imageFailedOf;
    std::function<std::optional<VideoTilePaint>(const QString &key, int index)> videoOf;
    std::function<QString(const QString &key, int index)> audioTimeOf;
    /// The tiles' live state of the row `key` (message_bubble_tiles.cpp): its tile clock, its
    /// GIF's star and its round video while the row is on screen.
    std::function<qint64(const QString &key)> tileClockOf;
    std::function<const FavoriteStar *(const QString &key)> starOf;
    std::function<const CircleTile *(const QString &key)> circleOf;
    /// The width an audio tile's text column of row `key` shows while its size eases, or none.
    std::function<std::optional<double>(const QString &key, int index)> audioColumnOf;
    /// A tile's column took another width between two layouts of its row: ease from `from`.
    std::function<void(const QString &key, int index, double from, double to)> audioColumnMoved;
    /// Moves with every step of the row's column animations and when one ends.
    std::function<quint64(const QString &key)> audioColumnStepOf;
    /// The poll bubble's view state of the row `key` (kept by the list while the row is loaded).
    std::function<PollViewState(const QString &key)> pollViewOf;
    /// The audio tiles' state of `m`'s files: tags, the playing clip and the columns' widths
    /// while they ease (empty without audio).
    QList<AudioTileState> audioStatesOf(const Message &m) const;

private:
    bool _reloadConversation();
    int _entryCount() const { return _dayRows.size(); }

    AppState &_state;
    // A conversation reads the open chat's timeline where the state keeps it: a copy here would
    // share the state's list, so the state's next append would copy every message first. Only
    // timelines made for this view (a saved chat's tag filter, a thread) are held here.
    QList<Message> _rows;   // plain mode: the open chat's timeline; conversation: a filtered one
    bool _wholeOwn = true;  // `_rows` is the whole timeline (else the state's own list is)
    QString _chatId;
    std::optional<QString> _fixedChat;  // shown instead of the open chat
    int _fixedLimit = 0;
    bool _conversation = false;
    bool _phone = false;
    QString _chatKind, _chatGuildId, _linkedChatId;  // of the open chat, read at reload
    double _insetTop = 66, _insetBottom = 12;
    QList<Message> _shown;      // conversation mode: the shown timeline, when it is not the whole one
    bool _shownOwn = false;     // `_shown` is the shown timeline (else whole() is)
    qsizetype _builtCount = 0;  // the shown messages the day rows were built from
    QString _builtLastKey;      // and the view key of the last of them
    QList<qint64> _map;         // shown index -> open-timeline index; empty: the same
    DayRowIndex _dayRows;       // conversation mode: rows of _shown
    std::optional<size_t> _rowsKey;
    std::optional<size_t> _rowsBase;
    mutable QHash<QString, int> _rowOfKey;  // conversation mode: filled from the newest row as asked
    mutable int _keysIndexedFrom = 0;       // the oldest row in `_rowOfKey`
    int _dayRowBuilds = 0;
    double _windowWidth = 1280;
    bool _seenNow(const Message &m) const;
    mutable QHash<QString, bool> _seen;
    QHash<QString, std::shared_ptr<const MessageRowLayout>> _last;
    int _layouts = 0;
};

/// The window's shared state of message rows: the keys already shown (the entrance plays once
/// per key), the count of pointers down on any message row and the multi-touch flag. One per
/// window, kept as a child of the window's AppState.
class MessageRowWindow : public QObject {
    Q_OBJECT
public:
    static MessageRowWindow &of(AppState &state);

    /// Tests whether `key` was seen and adds it; the set is emptied past 4000 keys.
    bool seeOnce(const QString &key);
    int pointers() const { return _pointers; }
    bool multiTouch() const { return _multiTouch; }
    void pointerDown();
    /// Pointer up or cancel: never below 0; the multi-touch flag clears a frame after 0.
    void pointerUp();
    int seenCount() const { return static_cast<int>(_seen.size()); }

private:
    explicit MessageRowWindow(QObject *parent)
        : QObject(parent) {}
    QSet<QString> _seen;
    int _pointers = 0;
    bool _multiTouch = false;
};

/// Where a row list's pictures come from: avatars, GIF frames, album photos and hosted sticker
/// pictures, all through the window's MediaImages. Each calls `done` on the UI thread, a null
/// image on failure, and never after `context` is gone; `decodeWidth` is in device pixels.
struct MessageRowPictures {
    using Loader = std::function<void(const QString &url, int decodeWidth, QObject *context,
                                      std::function<void(const QImage &)> done)>;
    Loader avatar;
    Loader gif;
    Loader photo;                 // album photos and video posters
    MediaCache *media = nullptr;  // hosted stickers; it signs the inline videos' addresses too
    // What the inline videos play through: the window's engine and the calls' gate.
    platform::MediaEngine *engine = nullptr;
    MediaGate *gate = nullptr;
    /// The pictures of the window holding `widget`; installed by the window's start-up.
    static inline std::function<MessageRowPictures(const QWidget *widget)> forWidget{};
};

/// The conversation's list of message rows: a VirtualList in conversation mode over a
/// MessageRowSource, with the row gestures (context menu, selection, reactions, tags, comments),
/// the entrance, delete and spoiler animations, pictures, and the context-menu target lookup.
class MessageRowList : public QWidget, public CtxTargetSource {
    Q_OBJECT
public:
    /// With `conversation`, the rows are the conversation pane's (day separators, insets).
    explicit MessageRowList(AppState &state, QWidget *parent = nullptr, bool conversation = false);
    ~MessageRowList() override;

    VirtualList &list() { return *_list; }
    MessageRowSource &source() { return *_source; }
    std::optional<CtxTarget> ctxTargetAt(QPointF local) const override;
    /// Whether an entrance animation runs for `key`.
    bool entranceRunning(const QString &key) const;
    bool snapRunning(const QString &key) const;
    /// Whether an audio tile's text column of row `key` is easing to a new width.
    bool audioColumnRunning(const QString &key) const;
    /// How many pointer presses on this list wait for their release.
    int pressesHeld() const { return static_cast<int>(_presses.size()); }
    /// Moves every running entrance, delete and audio column animation to `ms` (samples and tests).
    void seekAnimations(int ms);
    /// Replaces where pictures come from (tests, samples).
    void setPictures(MessageRowPictures pictures) {
        _pictures = std::move(pictures);
        _picturesSet = true;
    }
    /// The picture of `url` when it has arrived.
    QImage pictureOf(const QString &url) const { return _images.value(url); }

    /// Whether the sticker clock runs, and how many sticker boxes its ticks have repainted.
    bool stickersPlaying() const { return _stickerPlay.state() == QAbstractAnimation::Running; }
    qint64 stickerRepaints() const { return _stickerRepaints; }
    /// The poll view state of row `key` (default when none is kept) and the add row's field.
    PollViewState pollViewOf(const QString &key) const { return _pollViews.value(key); }
    SelectableEditableText *pollField() const { return _pollField; }
    /// Replaces the poll view state of row `key` and lays the row out again (samples, and the
    /// bubble's own taps).
    void setPollView(const QString &key, PollViewState view);
    /// The inline video of media `index` of the row `key` while that row is on screen, or null.
    InlineVideoTile *videoTile(const QString &key, int index) const;
    int videoTileCount() const { return static_cast<int>(_videos.size()); }
    /// The round video tile of the row `key` while it is on screen, or null.
    CircleTile *circleTile(const QString &key) const { return _circles.value(key); }
    int circleTileCount() const { return static_cast<int>(_circles.size()); }
    /// The star of the GIF row `key` while it is on screen, or null.
    FavoriteStar *favoriteStar(const QString &key) const { return _stars.value(key); }
    /// Whether the tile clock of the row `key` runs (a transcript streams in).
    bool tileClockRunning(const QString &key) const;
    /// How many voice tiles the player's position ticks have repainted.
    qint64 voiceRepaints() const { return _voiceRepaints; }
    /// The window's preview pool of round videos (the scope's, else the list's own).
    CirclePreviewPool &circlePool();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Press {
        QString key;
        int row = -1;
        VirtualList::Hit hit;
        QPointF at;        // viewport position
        double moved = 0;  // the largest distance from `at`
        bool touch = false;
        bool longFired = false;
        bool primary = true;     // the primary button or a finger
        bool seeking = false;    // it went down on the current voice note's waveform: moves seek
        QRectF seekBox = {};     // that waveform (or round video frame) in viewport coordinates
        bool scrubbing = false;  // it went down on the current round video: a drag past 8 scrubs
        bool scrubClaimed = false;
    };
    void _onStateChanged();
    /// The rows a change of state is checked on: near the view in a conversation, else all.
    std::pair<int, int> _nearRows() const;
    void _refreshSeen();
    /// A message changed in place: an upload step repaints its tiles only; anything else lets the
    /// list compare the row's version.
    void _onLiveChanged(const QString &messageId, quint32 flags);
    void _syncVisible();
    void _startEntrance(const QString &key);
    /// Eases the text column of audio tile `index` of row `key` from `from` to `to` (at once
    /// with reduced motion); each step lays the row out again, so the bubble follows.
    void _easeAudioColumn(const QString &key, int index, double from, double to);
    void _stepAudioColumn(const QString &key);
    void _syncSnaps();
    void _syncTwinkle();
    /// Runs the one sticker clock while a visible row shows an animated sticker, the list is
    /// shown and motion is not reduced; otherwise stops it, and stickers stand on their first frame.
    void _syncStickers();
    void _onStickerReady(const QByteArray &digest);
    /// Mounts an inline video for every video tile of the rows in view and disposes the others
    /// (all of them while the list is hidden).
    void _syncVideos();
    void _repaintVideo(const QString &key, int index);
    /// Follows the window's player once it exists: audio tiles change with it.
    void _watchPlayback();
    // The tiles (message_bubble_tiles.cpp).
    /// Mounts the tile machines of the rows in view (round videos, GIF stars, transcript clocks)
    /// and disposes the others; reports the round videos' visible fractions.
    void _syncTiles();
    void _disposeTiles();
    /// A position tick: repaints the current clip's voice tile and round video only.
    void _onPlaybackTick();
    /// The player changed: repaints the voice and round tiles in view.
    void _onPlaybackChanged();
    /// A press that went down on a voice waveform or a round video of the current clip.
    bool _tileDown(Press &press, const MessageRowLayout &layout);
    void _tileMove(Press &press, QPointF at);
    /// The press ended on a tile gesture (a seek or a scrub): true when it is spent.
    bool _tileUp(const Press &press, QPointF at);
    void _onTileTap(const Press &press, const RowAction &action, const Message &m);
    void _repaintKeyRect(const QString &key, const QRectF &rect);
    void _onAttachmentTap(const Press &press, const RowAction &action, const Message &m);
    void _onPollTap(const Press &press, const RowAction &action, const Message &m);
    /// The add row's text typed for `key`: trimmed, sent as a new option; the row closes.
    void _submitPollAdd(const QString &key);
    /// Lays the one option field over the open add row in view, or hides it.
    void _syncPollField();
    void _ensurePictures();
    void _down(int id, QPointF at, bool touch, Qt::MouseButtons buttons, QPoint global);
    void _move(int id, QPointF at);
    void _up(int id, QPointF at, bool touch, QPoint global, bool cancelled);
    void _cancelPress(int id);
    void _onLongPress();
    void _tapElement(const Press &press, QPoint global);
    void _longPressElement(const Press &press, QPoint global);
    enum class Picture { avatar, gif, photo };
    /// `bytes` are the picture's own for a "mem:" key (a local photo or poster in memory).
    void _loadImage(const QString &url, Picture kind, double logicalWidth, const QByteArray &bytes = {});

    AppState &_state;
    MessageRowSource *_source = nullptr;
    VirtualList *_list = nullptr;
    QHash<int, Press> _presses;  // pointer id -> press
    QTimer *_longPress = nullptr;
    int _longPressId = -1;
    QHash<QString, QVariantAnimation *> _entrances;
    QHash<QString, QVariantAnimation *> _snaps;
    QHash<QString, QVariantAnimation *> _audioColumns;  // row key + "#" + media index -> its easing
    QHash<QString, quint64> _audioColumnSteps;          // row key -> steps taken (part of its version)
    QVariantAnimation _twinkle;
    QVariantAnimation _stickerPlay;
    qint64 _stickerRepaints = 0;
    MessageRowPictures _pictures;
    bool _picturesSet = false;              // given by setPictures, or found in the window
    std::optional<QString> _highlightSeen;  // the state's highlighted message at the last change
    // What the last check of the rows near the view was made for.
    struct RowCheck {
        quint64 stamp = 0;
        int from = 0, to = -1, rows = 0;
        quintptr tokens = 0;
        int locale = 0;
        MessageRowSource::OwnInputs own;  // the source's own inputs: insets and window width
        bool polls = false;               // a poll near the view: its closing is read against the clock
        bool operator==(const RowCheck &o) const {
            return stamp == o.stamp && from == o.from && to == o.to && rows == o.rows && tokens == o.tokens &&
                   locale == o.locale && own == o.own;
        }
    };
    std::optional<RowCheck> _rowCheck;
    QHash<QString, QImage> _images;  // url -> picture
    QSet<QString> _failed;
    QSet<QString> _loading;
    QSet<QString> _shownKeys;                   // rows on screen at the last check
    QHash<QString, InlineVideoTile *> _videos;  // row key + "#" + media index -> its machine
    bool _playbackWatched = false;
    QHash<QString, CircleTile *> _circles;        // row key -> its round video's machine
    QHash<QString, FavoriteStar *> _stars;        // row key -> its GIF's star
    QHash<QString, QVariantAnimation *> _clocks;  // row key -> its transcript animations' clock
    std::unique_ptr<CirclePreviewPool> _ownPool;  // outside a window's scope (tests, samples)
    qint64 _voiceRepaints = 0;
    QHash<QString, PollViewState> _pollViews;  // row key -> the poll bubble's view state
    SelectableEditableText *_pollField = nullptr;
    QString _pollFieldKey;  // the row whose add row the field serves
};

/// A non-interactive bubble for samples: the message as the last of its group, aligned to its
/// side, not taking focus or pointers.
class PreviewMessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit PreviewMessageBubble(Message message, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BubbleEnv _env() const;
    /// The layout at `width`, kept while the width, the window's width and the tokens' values stay.
    std::shared_ptr<MessageRowLayout> _layoutAt(int width, const BubbleEnv &env) const;
    Message _message;
    QHash<QString, QImage> _pictures;  // the message's in-memory pictures, decoded once
    mutable std::shared_ptr<MessageRowLayout> _laid;
    mutable std::shared_ptr<const ThemeTokens> _laidTokens;
    mutable int _laidWidth = -1;
    mutable int _laidWindowWidth = -1;
};
