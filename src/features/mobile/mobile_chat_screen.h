#pragma once
// MobileChatScreen: the phone layout's conversation screen, always of AppState's active chat.
// Over the chat wallpaper it lays the message list (or a forum's topic list), the floating glass
// header with the in-chat search, pinned and saved-tag bars under it, the player capsule, the
// round-video player, the floating day pill and the composer; selection and the date calendar
// lie over everything.
//
// Part files: mobile_chat_screen.cpp (the screen and its layers), mobile_chat_header.cpp (the
// header snapshot Hdr and the header), mobile_message_list.cpp (the list and where it stands),
// swipe_to_reply.cpp (pulling a row aside to reply). The rules are pure functions here.

#include "features/chat/pane/message_list.h"
#include "features/mobile/mobile_tab_bar.h"
#include "widgets/edge_fade.h"
#include "state/value_notifier.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class EdgeBlur;
class EdgeFade;
class FloatingDatePill;
class GlassCapsule;
class GlassCircle;
class GradAvatar;
class MessageRowList;
class PipCircle;
class PlayerCapsule;
class SelectionBar;
class SkeletonBubbles;
class TopicsList;
class VirtualList;
class Wallpaper;
struct ThemeTokens;

// ---- Rules -------------------------------------------------------------------------------------

/// Where the composer sits over an on-screen keyboard and the bottom safe area.
struct ChatKeyboard {
    bool resized = false;  // the window already shrank for the keyboard
    double safeBottom = 0;
    bool keyboardShown = false;
    double gap = 0;        // the composer's bottom gap
    double lift = 0;       // the composer area's lift over a keyboard shorter than the safe area
    double screenPad = 0;  // the whole screen's bottom padding
    bool operator==(const ChatKeyboard &) const = default;
};
ChatKeyboard chatKeyboardFor(const ViewInsets &insets);

/// The header column's height: the top padding, the header's 56, and 52, 54 and 50 for the
/// in-chat search, the pinned bar and the saved-tag bar while they show.
double chatHeaderHeight(double topPadding, bool search, bool pinned, bool tags);

/// Unread messages everywhere but the active chat: unarchived unmuted chats, and the loaded
/// guilds' unmuted channels that are not voice channels.
qint64 unreadElsewhere(AppState &state);

/// The icon path of a guild channel of `kind`.
QString channelGlyphFor(const QString &kind);

/// The header snapshot: what the header shows, compared by value.
struct Hdr {
    bool isThread = false;
    QString title;
    QString subtitle;
    QColor subtitleColor;
    bool verified = false;
    QStringList nameBadges;
    bool group = false;
    QString emojiStatus;
    bool allowsCalls = false;
    qint64 unreadElsewhere = 0;
    bool guildChannel = false;
    bool opensInfo = false;
    QString chatId, peerId, name;
    QString av, txt, avatarUrl;
    bool isSaved = false;
    std::optional<QString> channelGlyph;
    bool showTopics = false;
    bool titleOpensTopic = false;

    static Hdr of(AppState &state);
    // Every field counts, the name badges too: a chat whose badges change is drawn anew.
    bool operator==(const Hdr &) const = default;
};

/// The header's shrink for the newest row's leading edge (none: not reported) in a list `height`
/// high with `bottomPad` below the rows: 0 until 16 px away from the bottom, 1 from 96 px; under
/// reduced motion it snaps to 0 or 1 at 0.5.
double headerShrinkFor(std::optional<double> newestLeading, double bottomPad, double height, bool reduced);

/// Whether at least 24 px stay blank below the newest row (the messages do not fill the list).
bool blankBelowNewest(double newestLeading, double height, double bottomPad);

/// The day pill after a position report whose topmost visible row is `top` (a separator when
/// `topIsSeparator`), the last report's topmost row being `lastIndex` (-1: none) at
/// `lastLeading`: false hides it, true shows it, none leaves it.
std::optional<bool> dayPillAfter(int lastIndex, double lastLeading, const RowPosition &top, bool topIsSeparator);

// ---- Swipe to reply ----------------------------------------------------------------------------

/// The rows' sideways pull of the phone list: one drag at a time, offsets by row key from -72 to
/// 0, armed from 52 (a selection click on arming), a release while armed replies once; the row
/// goes back over 180 ms.
class SwipeToReply : public QObject {
public:
    /// `repaint(key)` runs whenever a row's offset changes; `reduced()` says whether motion is
    /// reduced (the return then jumps).
    SwipeToReply(std::function<void(const QString &key)> repaint, std::function<bool()> reduced,
                 QObject *parent = nullptr);
    double offset(const QString &key) const;
    bool armed() const { return _armed; }
    const QString &dragging() const { return _key; }
    bool returning(const QString &key) const;

    void dragStart(const QString &key);
    void dragUpdate(double dx);
    /// Ends the drag; `reply` runs when it was armed.
    void dragEnd(const std::function<void()> &reply);
    void dragCancel();

    /// The reply mark behind a row pulled by `offset`, in the row's box `row`.
    static void paintMark(QPainter &p, const QRectF &row, double offset, const ThemeTokens &tokens,
                          const QColor &plate);

private:
    void _set(const QString &key, double value);
    void _release();
    std::function<void(const QString &)> _repaint;
    std::function<bool()> _reduced;
    QHash<QString, double> _offsets;  // rows not at rest
    QString _key;                     // the row dragged now
    QString _returningKey;
    bool _armed = false;
    double _releaseFrom = 0;
    QVariantAnimation _spring;
};

// ---- The message list --------------------------------------------------------------------------

class MobileMessageList : public QWidget, public EdgeFadeTarget {
    Q_OBJECT
public:
    MobileMessageList(AppState &state, ValueNotifier<double> &topPad, ValueNotifier<double> &bottomPad,
                      ValueNotifier<std::optional<QString>> &dayLabel, ValueNotifier<bool> &pillVisible,
                      ValueNotifier<double> &headerShrink, QWidget *parent = nullptr);
    ~MobileMessageList() override;

    MessageRowList &rows() { return *_rows; }
    VirtualList &list();
    SwipeToReply &swipes() { return *_swipes; }
    ValueNotifier<int> &unreadBelow() { return _unreadBelow; }
    ValueNotifier<bool> &atBottom() { return _atBottom; }
    bool stuck() const { return _stuck; }
    bool unreadMode() const { return _unreadMode; }
    QWidget *downButton() const { return _down; }
    bool showsGreeting() const;
    bool showsGreetingSticker() const;
    bool showsSkeleton() const;
    QList<RowPosition> positions() const;
    /// One position report (the list's own come after its view changed, one per turn).
    void onPositions(const QList<RowPosition> &reported);
    void pressScrollDown();
    /// How often the list asked for older history.
    int olderAsks() const { return _olderAsks; }
    void jumpToIndex(int index, double alignment = 0);
    /// The screen's fade of the list's top and bottom bands: the rows are masked as painted.
    void setFadeBands(double top, double bottom) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    void _jumpOnOpen();
    void _pinIfBlankBelowNewest(int target);
    void _maybeJump();
    void _jumpToDate(const QString &day);
    void _updateHeaderShrink(const QList<RowPosition> &reported);
    void _noteViewport(double height);
    void _onPad();
    void _jumpBottom(bool force = false);
    void _schedulePositions();
    bool _attached() const;
    void _syncEmpty();
    void _layoutChildren();
    void _setAtBottom(bool value);
    // The row gestures on the list's viewport: swipe to reply, and a drag that scrolls.
    bool _pointerDown(QPointF at, bool touch);
    bool _pointerMove(QPointF at);
    bool _pointerUp();
    void _noteUserDrag();
    void _followPointer(QPointF inWindow);

    AppState &_state;
    ValueNotifier<double> &_topPad;
    ValueNotifier<double> &_bottomPad;
    ValueNotifier<std::optional<QString>> &_dayLabel;
    ValueNotifier<bool> &_pillVisible;
    ValueNotifier<double> &_headerShrink;
    MessageRowList *_rows = nullptr;
    std::unique_ptr<SwipeToReply> _swipes;
    SystemAwareDragRecognizer _recognizer;
    QString _pressKey;
    QPointF _pressAt;
    bool _swiping = false;
    bool _cancelling = false;  // the list's own press is being ended
    bool _dragNoted = false;   // the list's scroll drag under way has been noted
    double _touchY = 0;
    int _olderAsks = 0;
    QWidget *_down = nullptr;
    QWidget *_greeting = nullptr;
    SkeletonBubbles *_skeleton = nullptr;
    QTimer _pillTimer;
    QTimer _highlightTimer;
    QString _highlightFor;

    ValueNotifier<int> _unreadBelow{0};
    ValueNotifier<bool> _atBottom{true};
    bool _stuck = true;
    bool _unreadMode = false;
    bool _opened = false;
    bool _chatSeen = false;
    QString _seenChatId;
    QString _seenNewestId;
    int _lastTopIndex = -1;
    double _lastTopLeading = 0;
    std::optional<double> _lastViewportHeight;
    qint64 _seenJumpDateRequests = 0;
    int _pinGeneration = 0;
    bool _positionsPending = false;
    bool _jumpPending = false;
};

// ---- The header --------------------------------------------------------------------------------

/// The floating glass header: the back button with the unread badge, the chat's identity and the
/// topics, search and call buttons; in a thread, the back capsule beside the thread's title.
class MobileChatHeader : public QWidget {
    Q_OBJECT
public:
    enum class Part { back, identity, topics, search, call };
    MobileChatHeader(AppState &state, std::function<void()> onBack, ValueNotifier<double> &shrink,
                     QWidget *parent = nullptr);
    const Hdr &hdr() const { return _hdr; }
    /// The tap targets shown now with their boxes (in this widget).
    QList<std::pair<Part, QRectF>> parts() const;
    /// How often the header was drawn anew (a changed snapshot, presence, typing or shrink).
    int redraws() const { return _redraws; }
    double shrink() const { return _s; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _refresh();
    void _redraw();
    void _layout();
    void _tap(Part part);
    void _longPress();
    void _tapIdentity();
    void _syncBadges(double textLeft, double textRight, double height);

    AppState &_state;
    std::function<void()> _onBack;
    ValueNotifier<double> &_shrinkN;
    Hdr _hdr;
    bool _online = false;
    std::optional<QString> _typing;
    double _s = 0;
    int _redraws = 0;
    GlassCapsule *_capsule = nullptr;      // the normal header's, or the thread title's
    GlassCapsule *_backCapsule = nullptr;  // in a thread
    GradAvatar *_avatar = nullptr;
    QPointer<QWidget> _badges;  // the name badges beside the title
    QList<std::pair<Part, QRectF>> _parts;
    std::optional<Part> _pressed;
    QTimer _longPressTimer;
    bool _longPressed = false;
};

// ---- The screen --------------------------------------------------------------------------------

class MobileChatScreen : public QWidget {
    Q_OBJECT
public:
    MobileChatScreen(AppState &state, std::function<void()> onBack, std::function<void()> onAttach,
                     std::function<void()> onStickers, std::function<void()> onFocused, QWidget *parent = nullptr);
    ~MobileChatScreen() override;

    MobileMessageList *messageList() const { return _listView; }
    TopicsList *topicsList() const { return _topics; }
    MobileChatHeader *header() const { return _header; }
    QWidget *headerColumn() const { return _headerColumn; }
    QWidget *composer() const { return _composerView; }
    /// The composer area: the composer, or an empty box of the gap's height over a topic list.
    QWidget *composerArea() const { return _composerArea; }
    QWidget *calendarScrim() const { return _scrim; }
    SelectionBar *selectionBar() const { return _selection; }
    ValueNotifier<std::optional<QString>> &dayLabel() { return _dayLabel; }
    ValueNotifier<bool> &dayPillVisible() { return _dayPillVisible; }
    ValueNotifier<double> &headerShrink() { return _headerShrink; }
    ValueNotifier<double> &listTopPad() { return _listTopPad; }
    ValueNotifier<double> &listBottomPad() { return _listBottomPad; }
    /// The keyboard and safe-area values (this desktop reports no keyboard: all 0).
    ChatKeyboard keyboard() const { return _keyboard; }
    void setViewInsets(const ViewInsets &insets);
    int builds() const { return _builds; }
    int headerColumnBuilds() const { return _headerColumnBuilds; }
    int composerBuilds() const { return _composerBuilds; }
    /// The header's back: leaves an open topic first, else the conversation.
    void back();
    /// Replaces the four callbacks (the view table's factory reaches the shell after creation).
    void setCallbacks(std::function<void()> onBack, std::function<void()> onAttach, std::function<void()> onStickers,
                      std::function<void()> onFocused) {
        _onBack = std::move(onBack);
        _onAttach = std::move(onAttach);
        _onStickers = std::move(onStickers);
        _onFocused = std::move(onFocused);
    }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    /// What the screen rebuilds on.
    struct Slice {
        std::shared_ptr<const ThemeTokens> tokens;
        int locale = 0;
        bool hasPinned = false;
        bool tagBar = false;
        bool canPost = false;
        bool search = false;
        bool playing = false;
        bool selecting = false;
        bool calendar = false;
        bool showTopics = false;
        bool operator==(const Slice &) const = default;
    };
    static Slice sliceOf(const AppState &state);

private:
    void _build(const Slice &slice);
    void _layout();
    void _buildHeaderColumn();
    void _buildComposer();

    AppState &_state;
    std::function<void()> _onBack, _onAttach, _onStickers, _onFocused;
    ValueNotifier<std::optional<QString>> _dayLabel;
    ValueNotifier<bool> _dayPillVisible{false};
    ValueNotifier<double> _headerShrink{0.0};
    ValueNotifier<double> _listTopPad{80.0};
    ValueNotifier<double> _listBottomPad{8.0};
    Slice _slice;
    ChatKeyboard _keyboard;
    Wallpaper *_wallpaper = nullptr;
    EdgeFade *_fade = nullptr;
    QWidget *_content = nullptr;
    MobileMessageList *_listView = nullptr;
    TopicsList *_topics = nullptr;
    EdgeBlur *_topBlur = nullptr;
    EdgeBlur *_bottomBlur = nullptr;
    QWidget *_headerColumn = nullptr;
    MobileChatHeader *_header = nullptr;
    QWidget *_searchBar = nullptr;
    QWidget *_pinned = nullptr;
    QWidget *_tags = nullptr;
    PlayerCapsule *_capsule = nullptr;
    PipCircle *_pip = nullptr;
    FloatingDatePill *_pill = nullptr;
    QWidget *_composerArea = nullptr;
    QWidget *_composerView = nullptr;
    SelectionBar *_selection = nullptr;
    QWidget *_selectionPlate = nullptr;
    QWidget *_scrim = nullptr;
    QWidget *_calendar = nullptr;
    struct ColumnKey {
        std::shared_ptr<const ThemeTokens> tokens;
        bool search = false, pinned = false, tags = false;
        bool operator==(const ColumnKey &) const = default;
    };
    std::optional<ColumnKey> _headerKey;
    struct ComposerKey {
        std::shared_ptr<const ThemeTokens> tokens;
        double gap = 0;
        bool keyboardShown = false;
        bool operator==(const ComposerKey &) const = default;
    };
    std::optional<ComposerKey> _composerKey;
    int _builds = 0, _headerColumnBuilds = 0, _composerBuilds = 0;
};

QWidget *makeMobileChatScreen(AppState &state, QWidget *parent);
