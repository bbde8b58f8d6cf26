#pragma once
// The conversation pane's message list: the open chat's shown timeline as message rows with day
// separators, anchored at the bottom. Besides drawing rows it decides where a chat opens (its
// first unread message or the newest one), whether the list follows new messages or counts them
// on the jump button, jumps to a requested message or day, asks for older history, and drives
// the floating date pill.
//
// List indexes count from the newest row (0) upwards; a row's leading edge is the distance from
// the viewport's bottom to the row's bottom edge and its trailing edge the distance to its top
// edge, both as fractions of the viewport height.

#include "features/chat/pane/day_grouping.h"
#include "state/value_notifier.h"
#include "widgets/edge_fade.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class JumpToBottomButton;
class KeyScrollRegion;
class MessageRowList;
class QTimer;
class QVariantAnimation;
class SkeletonBubbles;
class VirtualList;

/// A row at least partly in the viewport.
struct RowPosition {
    int index = 0;  // list index
    double leading = 0;
    double trailing = 0;
    bool operator==(const RowPosition &) const = default;
};

/// Whether the newest row rests at the bottom: reported, and not scrolled more than 0.28 of the
/// height below its resting place (`bottomInset` above the viewport's bottom).
bool newestRowAtBottom(const QList<RowPosition> &reported, double bottomInset, double height);
/// How many of the `n` newest incoming messages are still below the view; never more than `n`.
int unreadStillBelow(const QList<Message> &messages, const QList<RowPosition> &reported, const ChatListRows &rows,
                     int n);
int unreadStillBelow(const QList<Message> &messages, const QList<RowPosition> &reported, const DayRowIndex &rows,
                     int n);
/// Whether the list is within `within` px (the desktop's 240) of its resting place at the bottom.
bool nearBottom(bool atBottom, const QList<RowPosition> &reported, double bottomInset, double boxHeight,
                double within = 240);

class MessageRowSource;
/// The conversation rows of `source` at least partly in `list`'s viewport with their edges
/// (spacers left out); none while the viewport has no height.
QList<RowPosition> rowPositions(const VirtualList &list, const MessageRowSource &source);

class MessageList : public QWidget, public EdgeFadeTarget {
    Q_OBJECT
public:
    MessageList(AppState &state, ValueNotifier<double> &topInset, ValueNotifier<double> &bottomInset,
                ValueNotifier<std::optional<QString>> &pillDay, ValueNotifier<bool> &pillVisible,
                QWidget *parent = nullptr);
    ~MessageList() override;

    MessageRowList &rows() { return *_rows; }
    VirtualList &list();
    JumpToBottomButton &jumpButton() { return *_jump; }
    ValueNotifier<bool> &atBottom() { return _atBottomN; }
    ValueNotifier<int> &unread() { return _unreadN; }
    /// The rows in view with their edges (spacers left out).
    QList<RowPosition> positions() const;
    /// The row at list index `index` with its bottom edge `alignment` of the height above the
    /// bottom; index 0 with alignment 0 rests at the bottom with the bottom inset below it.
    void jumpToIndex(int index, double alignment = 0);
    void animateToIndex(int index, double alignment, int ms, std::function<void()> done = {});
    /// The list's text selection across rows (plain text; empty when none).
    QString selectedText() const { return _selectionText; }
    bool showsGreeting() const;
    bool showsSkeleton() const;
    /// The jump button's press (also used by tests).
    void pressJumpToBottom();
    /// How strongly the highlight box shows under the message of `key`: it fades in over
    /// 300 ms when the highlight moves to the message and out when it leaves.
    double highlightStrength(const QString &key) const;
    /// Tests: the highlight fades then move only when seekHighlightFade sets their time.
    void holdHighlightFade() { _highlightFadeHeld = true; }
    void seekHighlightFade(int ms);
    /// The selected [start, end) range of the main text of the row with view key `key`.
    std::pair<int, int> textSelectionOf(const QString &key) const { return _selRanges.value(key); }
    /// Puts the text selection on the clipboard (Ctrl+C in the history); false when none.
    bool copySelection();
    /// The pane's fade of the list's top and bottom bands (in this view's coordinates): the rows
    /// are masked as they are painted.
    void setFadeBands(double top, double bottom) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    void _jumpOnOpen();
    void _maybeJump();
    void _jumpToDate(const QString &day);
    void _schedulePositions();
    void _onPositions();
    void _noteViewport(double height);
    void _onPad();
    void _jumpBottom(bool force = false);
    void _setAtBottom(bool value);
    bool _attached() const;
    void _syncEmpty();
    void _layoutChildren();
    void _applyFade();
    void _onRowActivated(int row, const QString &key, int element);
    void _followHighlight();
    struct TextPoint {
        QString key;
        int pos = 0;
    };
    std::optional<TextPoint> _textPointAt(QPointF at) const;
    void _selectTo(const TextPoint &focus);
    void _setTextSelection(QHash<QString, std::pair<int, int>> ranges, QString text);

    AppState &_state;
    ValueNotifier<double> &_topInset;
    ValueNotifier<double> &_bottomInset;
    ValueNotifier<std::optional<QString>> &_pillDay;
    ValueNotifier<bool> &_pillVisible;
    MessageRowList *_rows = nullptr;
    KeyScrollRegion *_region = nullptr;  // "history", around the rows
    JumpToBottomButton *_jump = nullptr;
    QWidget *_greeting = nullptr;
    SkeletonBubbles *_skeleton = nullptr;
    QTimer *_pillTimer = nullptr;
    QTimer *_highlightTimer = nullptr;
    QVariantAnimation *_highlightFade = nullptr;
    QString _highlightShown;   // the highlighted message, fading in or shown
    QString _highlightFading;  // the one highlighted before, fading out
    bool _highlightFadeHeld = false;

    ValueNotifier<bool> _atBottomN{true};
    ValueNotifier<int> _unreadN{0};
    QString _tailKey;
    QString _chatId;
    bool _chatSeen = false;
    bool _atBottomFlag = true;
    bool _opened = false;
    bool _unreadAtOpen = false;
    qint64 _seenJumpDateSeq = 0;
    int _lastTopIndex = -1;
    double _lastTopLeading = 0;
    std::optional<double> _lastViewport;
    bool _positionsPending = false;
    bool _jumpPending = false;  // a message jump is scheduled for after the frame
    QString _highlightFor;
    QString _selectionText;
    std::optional<TextPoint> _selAnchor;  // while a drag over the rows' texts selects
    QHash<QString, std::pair<int, int>> _selRanges;
    double _fadeTop = 0, _fadeBottom = 0;
};
