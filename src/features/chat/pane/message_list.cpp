#include "features/chat/pane/message_list.h"

#include "app/desktop_keys.h"
#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/pane/date_pill.h"
#include "features/chat/pane/greetings.h"
#include "features/chat/pane/jump_button.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/richtext/tolvar_link_text.h"
#include "platform/clipboard/clipboard.h"
#include "services/perf_monitor.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/log.h"
#include "widgets/skeleton.h"
#include "widgets/slice_builder.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

// ---- Scroll bottom functions -------------------------------------------------------------------

bool newestRowAtBottom(const QList<RowPosition> &reported, double bottomInset, double height) {
    if (height <= 0) return false;
    for (const RowPosition &p : reported) {
        if (p.index != 0) continue;
        if (p.trailing <= 0) return true;
        // Scrolling back moves the newest row down, lowering its leading edge: the band lies on
        // that side of its resting place, so a reader inside a tall newest message is not at
        // the bottom.
        return p.leading > bottomInset / height - pane::kAtBottomBand;
    }
    return false;
}

namespace {

// Over `count` rows whose message indexes `indexAt` gives (-1 for a separator).
template <class IndexAt>
int unreadStillBelowOver(const QList<Message> &messages, const QList<RowPosition> &reported, int count, IndexAt indexAt,
                         int n) {
    if (n <= 0 || count == 0) return 0;
    QList<int> collected;
    for (int li = 0; li < count && collected.size() < n; ++li) {
        const qsizetype index = indexAt(count - 1 - li);
        if (index < 0 || index >= messages.size() || messages[index].out) continue;
        collected << li;
    }
    if (collected.isEmpty()) return 0;
    int smallest = -1;
    for (const RowPosition &p : reported) smallest = smallest < 0 ? p.index : std::min(smallest, p.index);
    int below = 0;
    for (int li : collected) {
        const RowPosition *seen = nullptr;
        for (const RowPosition &p : reported)
            if (p.index == li) seen = &p;
        if (seen) below += seen->trailing <= 0 ? 1 : 0;
        else if (reported.isEmpty() || li < smallest) ++below;
    }
    return std::min(below, n);
}

}  // namespace

int unreadStillBelow(const QList<Message> &messages, const QList<RowPosition> &reported, const ChatListRows &rows,
                     int n) {
    return unreadStillBelowOver(
        messages, reported, int(rows.size()),
        [&](int row) {
            const auto *e = std::get_if<MessageRowEntry>(&rows[size_t(row)]);
            return e ? qsizetype(e->index) : -1;
        },
        n);
}

int unreadStillBelow(const QList<Message> &messages, const QList<RowPosition> &reported, const DayRowIndex &rows,
                     int n) {
    return unreadStillBelowOver(
        messages, reported, rows.size(),
        [&](int row) {
            const ChatListRow r = rows.at(row, messages);
            const auto *e = std::get_if<MessageRowEntry>(&r);
            return e ? qsizetype(e->index) : -1;
        },
        n);
}

bool nearBottom(bool atBottom, const QList<RowPosition> &reported, double bottomInset, double boxHeight,
                double within) {
    if (atBottom) return true;
    for (const RowPosition &p : reported) {
        if (p.index != 0) continue;
        return boxHeight > 0 && (bottomInset - p.leading * boxHeight) < within;
    }
    return false;
}

// ---- MessageList -----------------------------------------------------------------------------

namespace {

// What the list rebuilds on.
struct ListSlice {
    qint64 msgsVersion = 0;
    QString chat;
    std::optional<QString> highlight;
    std::optional<QString> jumpTarget;
    bool selecting = false;
    qsizetype selected = 0;
    bool inThread = false;
    int locale = 0;
    bool dark = false;
    QRgb accent = 0;
    std::optional<QString> tagFilter;
    qint64 tagsVersion = 0;
    qint64 jumpDateSeq = 0;
    bool loading = false;
    bool settled = false;
    bool operator==(const ListSlice &) const = default;
};

ListSlice sliceOf(const AppState &s) {
    ListSlice v;
    const QString chat = s.active();
    const bool saved = s.isSavedActive();
    v.msgsVersion = s.msgsVersion;
    v.chat = chat;
    v.highlight = s.search.highlightId;
    v.jumpTarget = s.search.jumpTarget;
    v.selecting = s.composer.selecting;
    v.selected = s.composer.selectedIdx.size();
    v.inThread = s.inThread();
    v.locale = s.localeVersion();
    const auto t = s.tokens();
    v.dark = t->isDark();
    v.accent = t->accent.rgba();
    if (saved) {
        v.tagFilter = s.openChat.savedTagFilter;
        v.tagsVersion = s.tagsVersion;
    }
    v.jumpDateSeq = s.previews.jumpDateSeq;
    v.loading = s.paging.historyFetching.contains(chat);
    v.settled = s.historySettled(chat);
    return v;
}

}  // namespace

MessageList::MessageList(AppState &state, ValueNotifier<double> &topInset, ValueNotifier<double> &bottomInset,
                         ValueNotifier<std::optional<QString>> &pillDay, ValueNotifier<bool> &pillVisible,
                         QWidget *parent)
    : QWidget(parent),
      _state(state),
      _topInset(topInset),
      _bottomInset(bottomInset),
      _pillDay(pillDay),
      _pillVisible(pillVisible) {
    setObjectName(QStringLiteral("MessageList"));
    // The rows read the state first: they are connected to it before this list is.
    _rows = new MessageRowList(state, this, true);
    if (_rows->source().setInsets(_topInset.value(), _bottomInset.value())) _rows->list().rowsChanged();
    // The navigation keys scroll the history without the list holding the focus. The list's
    // scroll bar runs from the oldest row (0) to the newest, so Up and Home move towards older
    // messages as they do on an unreversed list.
    _region = new KeyScrollRegion(QStringLiteral("history"), _rows, this);
    connect(&_rows->list(), &VirtualList::viewChanged, this, &MessageList::_schedulePositions);
    connect(&_rows->list(), &VirtualList::rowActivated, this, &MessageList::_onRowActivated);

    _jump = new JumpToBottomButton(
        _atBottomN, _unreadN, state, [this] { pressJumpToBottom(); }, this);
    _greeting = makeEmptyChatGreeting(state, this);
    _greeting->hide();
    _skeleton = new SkeletonBubbles(
        QMarginsF(pane::kListSideMargin, _topInset.value(), pane::kListSideMargin, _bottomInset.value()), this);
    _skeleton->hide();

    _pillTimer = new QTimer(this);
    _pillTimer->setSingleShot(true);
    _pillTimer->setInterval(pane::kPillHideMs);
    connect(_pillTimer, &QTimer::timeout, this, [this] { _pillVisible.setValue(false); });
    _highlightTimer = new QTimer(this);
    _highlightTimer->setSingleShot(true);
    _highlightTimer->setInterval(pane::kHighlightMs);
    connect(_highlightTimer, &QTimer::timeout, this, [this] {
        if (_state.search.highlightId == _highlightFor) _state.setHighlight(std::nullopt);
    });

    _highlightFade = new QVariantAnimation(this);
    _highlightFade->setStartValue(0.0);
    _highlightFade->setEndValue(1.0);
    _highlightFade->setDuration(pane::kHighlightFadeMs);
    _highlightFade->setEasingCurve(QEasingCurve::InOutQuad);
    // The boxes sit under rows that keep their layouts: a repaint of the view is all they need.
    connect(_highlightFade, &QVariantAnimation::valueChanged, this, [this] { list().viewport()->update(); });
    connect(_highlightFade, &QVariantAnimation::finished, this, [this] {
        _highlightFading.clear();
        list().viewport()->update();
    });
    _rows->source().highlightOf = [this](const QString &key) { return highlightStrength(key); };
    _rows->source().textSelectionOf = [this](const QString &key) { return textSelectionOf(key); };
    list().viewport()->installEventFilter(this);
    auto *copy = new QShortcut(QKeySequence::Copy, _region);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &MessageList::copySelection);

    connect(&_topInset, &ValueNotifierBase::changed, this, &MessageList::_onPad);
    connect(&_bottomInset, &ValueNotifierBase::changed, this, &MessageList::_onPad);
    observeSlice(this, &state, &sliceOf, [this](const ListSlice &) { _build(); });
    // A copy or a quoted reply that used the selected text clears it in the state: the painted
    // selection goes with it.
    connect(&state, &AppState::changed, this, [this] {
        if (!_state.composer.msgTextSelection && !_selectionText.isEmpty()) _setTextSelection({}, QString());
    });
}

MessageList::~MessageList() {
    _pillTimer->stop();
    _atBottomN.dispose();
    _unreadN.dispose();
}

VirtualList &MessageList::list() { return _rows->list(); }

bool MessageList::_attached() const {
    const VirtualList &l = const_cast<MessageList *>(this)->_rows->list();
    return l.isVisible() && l.viewport()->height() > 0 && !l.isDirty();
}

bool MessageList::showsGreeting() const { return _greeting->isVisible(); }
bool MessageList::showsSkeleton() const { return _skeleton->isVisible(); }

QList<RowPosition> MessageList::positions() const {
    auto *self = const_cast<MessageList *>(this);
    return rowPositions(self->_rows->list(), self->_rows->source());
}

QList<RowPosition> rowPositions(const VirtualList &l, const MessageRowSource &src) {
    QList<RowPosition> out;
    const double h = l.viewport()->height();
    if (h <= 0) return out;
    const auto [first, last] = l.visibleRows();
    for (int row = first; row <= last; ++row) {
        const int index = src.listIndexOfRow(row);
        if (index < 0) continue;
        const QRectF box = l.rowRect(row);
        const RowPosition p{index, (h - box.bottom()) / h, (h - box.top()) / h};
        if (p.leading < 1 && p.trailing > 0) out << p;
    }
    return out;
}

void MessageList::jumpToIndex(int index, double alignment) {
    MessageRowSource &src = _rows->source();
    // The newest row at alignment 0 rests at the bottom, the bottom inset below it.
    const int row = index == 0 && alignment == 0 ? src.rowCount() - 1 : src.rowOfListIndex(index);
    list().alignRow(row, alignment);
}

void MessageList::animateToIndex(int index, double alignment, int ms, std::function<void()> done) {
    MessageRowSource &src = _rows->source();
    const int row = index == 0 && alignment == 0 ? src.rowCount() - 1 : src.rowOfListIndex(index);
    list().animateToRow(row, alignment, ms, std::move(done));
}

void MessageList::_setAtBottom(bool value) {
    _atBottomFlag = value;
    _atBottomN.setValue(value);
}

void MessageList::_build() {
    MessageRowSource &src = _rows->source();
    const QString chat = _state.active();
    const QList<Message> &whole = src.whole();
    QString tail;
    if (!whole.isEmpty()) tail = whole.last().id.value_or(QStringLiteral("n") + QString::number(whole.size()));
    const QString tailKey = chat + QLatin1Char(':') + tail;
    const bool jumpPending = _state.search.jumpTarget.has_value();

    if (!_chatSeen || chat != _chatId) {
        _chatSeen = true;
        _chatId = chat;
        _tailKey = tailKey;
        const qint64 openUnread = _state.search.unreadAtOpen;
        _unreadAtOpen = openUnread > 0;
        _setAtBottom(!_unreadAtOpen);
        _unreadN.setValue(_unreadAtOpen ? int(openUnread) : 0);
        _opened = false;
        _lastTopIndex = -1;
        _selAnchor.reset();
        _setTextSelection({}, QString());
        if (!jumpPending) QTimer::singleShot(0, this, &MessageList::_jumpOnOpen);
    } else if (tailKey != _tailKey) {
        const QString old = _tailKey;
        _tailKey = tailKey;
        if (_opened || jumpPending) {
            const bool lastOut = !whole.isEmpty() && whole.last().out;
            if (!jumpPending && _atBottomFlag) {
                // At the bottom the list follows every new row, the user's own and others'.
                QTimer::singleShot(0, this, [this] { _jumpBottom(true); });
            } else if (!jumpPending && !lastOut) {
                const qsizetype colon = old.indexOf(QLatin1Char(':'));
                const QString oldTail = colon >= 0 ? old.mid(colon + 1) : QString();
                const int n = incomingAfterId(src.shown(), oldTail);
                if (n > 0) _unreadN.setValue(_unreadN.value() + n);
            }
        } else {
            QTimer::singleShot(0, this, &MessageList::_jumpOnOpen);
        }
    }
    if (_state.previews.jumpDateSeq != _seenJumpDateSeq) {
        _seenJumpDateSeq = _state.previews.jumpDateSeq;
        if (const std::optional<QString> day = _state.previews.jumpDate) {
            const QString d = *day;
            QTimer::singleShot(0, this, [this, d] { _jumpToDate(d); });
        }
    }
    _maybeJump();
    _followHighlight();
    _syncEmpty();
}

double MessageList::highlightStrength(const QString &key) const {
    if (key.isEmpty()) return 0;
    const bool running = _highlightFade->state() != QAbstractAnimation::Stopped;
    const double t = running ? _highlightFade->currentValue().toDouble() : 1.0;
    if (key == _highlightShown) return t;
    if (key == _highlightFading) return running ? 1.0 - t : 0.0;
    return 0;
}

void MessageList::_followHighlight() {
    const QString now = _state.search.highlightId.value_or(QString());
    if (now == _highlightShown) return;
    // The message highlighted before fades out while the new one fades in.
    _highlightFading = _highlightShown;
    _highlightShown = now;
    _highlightFade->stop();
    if (_state.motionReduced()) {
        _highlightFading.clear();
    } else {
        _highlightFade->setCurrentTime(0);
        _highlightFade->start();
        if (_highlightFadeHeld) _highlightFade->pause();
    }
    list().viewport()->update();
}

void MessageList::seekHighlightFade(int ms) {
    if (_highlightFade->state() != QAbstractAnimation::Stopped) _highlightFade->setCurrentTime(ms);
}

void MessageList::_jumpOnOpen() {
    MessageRowSource &src = _rows->source();
    if (_opened || !_attached() || src.dayRows().empty()) return;
    _opened = true;
    const int n = int(_state.search.unreadAtOpen);
    const int i = unreadOpenIndex(src.shown(), src.dayRows(), n);
    if (n < 1 || i < 1) {
        _unreadAtOpen = false;
        _unreadN.setValue(0);
        _setAtBottom(true);
        jumpToIndex(0);
    } else {
        _unreadAtOpen = true;
        _setAtBottom(false);
        _unreadN.setValue(n);
        jumpToIndex(i, pane::kOpenUnreadAlign);
    }
}

void MessageList::_maybeJump() {
    const std::optional<QString> target = _state.search.jumpTarget;
    if (!target || !_attached() || _jumpPending) return;
    MessageRowSource &src = _rows->source();
    if (src.rowOfMessageKey(*target) < 0) {
        bool exists = false;
        for (const Message &m : src.whole()) exists = exists || (m.id && *m.id == *target);
        if (!exists) return;  // not loaded yet: stays pending
        // The message is there but the view hides it: the jump is used up.
        const QString t = *target;
        QTimer::singleShot(0, this, [this, t] {
            _state.consumeJump(t);
            if (_state.search.highlightId == t) _state.setHighlight(std::nullopt);
        });
        return;
    }
    _jumpPending = true;
    const QString t = *target;
    QTimer::singleShot(0, this, [this, t] {
        _jumpPending = false;
        const int row = _rows->source().rowOfMessageKey(t);
        if (!_attached() || row < 0) return;
        list().animateToRow(row, pane::kJumpMessageAlign, pane::kJumpMessageMs);
        _state.consumeJump(t);
        _state.setHighlight(t);
        _highlightFor = t;
        if (_state.search.inChatSearchOpen) _highlightTimer->stop();
        else _highlightTimer->start();
    });
}

void MessageList::_jumpToDate(const QString &day) {
    const DayRowIndex &rows = _rows->source().dayRows();
    const std::optional<int> r = rows.separatorRow(day);
    if (!r || !_attached()) return;
    animateToIndex(rows.size() - 1 - *r, pane::kJumpDateAlign, pane::kJumpMessageMs);
}

void MessageList::_schedulePositions() {
    if (_positionsPending) return;
    _positionsPending = true;
    QTimer::singleShot(0, this, [this] {
        _positionsPending = false;
        _onPositions();
    });
}

void MessageList::_onPositions() {
    PerfMonitor::of(this).markChatScrolling();
    MessageRowSource &src = _rows->source();
    const DayRowIndex &rows = src.dayRows();
    const QList<RowPosition> reported = positions();
    if (rows.empty() || reported.isEmpty()) return;
    RowPosition top = reported.first();
    for (const RowPosition &p : reported)
        if (p.leading > top.leading) top = p;
    const double h = list().viewport()->height() > 0 ? list().viewport()->height() : window()->height();
    const bool atNow = newestRowAtBottom(reported, _bottomInset.value(), h);
    if (!atNow) _unreadAtOpen = false;
    if (atNow != _atBottomFlag) _setAtBottom(atNow);
    if (!_unreadAtOpen) {
        if (atNow) {
            _unreadN.setValue(0);
        } else {
            // The rows index the shown timeline, so the counting reads that one.
            _unreadN.setValue(unreadStillBelow(src.shown(), reported, rows, _unreadN.value()));
        }
    }
    const int b = rows.size() - 1 - top.index;
    if (b < 0 || b >= rows.size()) return;
    if (b <= pane::kOlderRowsWithin) _state.loadOlderMessages(_state.active());
    // The pill's day: the separator at or above the top row (above it when the top row is one).
    const bool topIsSeparator = rows.isSeparator(b);
    if (const std::optional<QString> day = rows.dayAbove(b, !topIsSeparator)) _pillDay.setValue(*day);
    // The header column lies over the list's top: a separator is at the top when it sits within
    // the upper 18 % of what shows below it, so that the pill and the separator never show the
    // same day one under the other (without a header this is the whole view's upper 18 %).
    const double inset = std::clamp(_topInset.value(), 0.0, h - 1);
    const double separatorBottom = (1 - top.leading) * h;
    const bool separatorAtTop = topIsSeparator && 1 - (separatorBottom - inset) / (h - inset) > pane::kSeparatorAtTop;
    if (_lastTopIndex >= 0) {
        const bool older = top.index > _lastTopIndex || (top.index == _lastTopIndex && top.leading < _lastTopLeading);
        const bool newer = top.index < _lastTopIndex || (top.index == _lastTopIndex && top.leading > _lastTopLeading);
        if (separatorAtTop || newer) _pillVisible.setValue(false);
        else if (older) _pillVisible.setValue(true);
    }
    _lastTopIndex = top.index;
    _lastTopLeading = top.leading;
    _pillTimer->start();
}

void MessageList::_onPad() {
    if (_rows->source().setInsets(_topInset.value(), _bottomInset.value())) list().rowsChanged();
    _layoutChildren();
    if (_atBottomFlag) _jumpBottom();
}

void MessageList::_jumpBottom(bool force) {
    QTimer::singleShot(0, this, [this, force] {
        if ((force || _atBottomFlag) && _attached()) jumpToIndex(0);
    });
}

void MessageList::pressJumpToBottom() {
    _unreadN.setValue(0);
    if (!_attached()) {
        qCInfo(lcView) << "[JumpToBottom] Controller not attached";
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (!_attached()) {
            qCInfo(lcView) << "[JumpToBottom] Controller detached before scroll";
            return;
        }
        animateToIndex(0, 0, pane::kJumpBottomMs);
        _setAtBottom(true);
    });
}

void MessageList::_noteViewport(double height) {
    const bool near =
        nearBottom(_atBottomFlag, positions(), _bottomInset.value(), list().viewport()->height(), pane::kNearBottomPx);
    const bool changed = _lastViewport && std::abs(*_lastViewport - height) >= 1;
    _lastViewport = height;
    _layoutChildren();
    // Only a list that rests at its newest rows follows a change of its height; one opened on
    // its unread messages keeps them where the opening put them.
    if (changed && near && _opened && !_unreadAtOpen) _jumpBottom(true);
    // Jumps asked for before the list was laid out run now.
    if (!_opened && !_state.search.jumpTarget) QTimer::singleShot(0, this, &MessageList::_jumpOnOpen);
    QTimer::singleShot(0, this, &MessageList::_maybeJump);
}

void MessageList::resizeEvent(QResizeEvent *event) { _noteViewport(event->size().height()); }

void MessageList::setFadeBands(double top, double bottom) {
    _fadeTop = top;
    _fadeBottom = bottom;
    _applyFade();
}

void MessageList::_applyFade() {
    // The list's viewport fills the region, which fills this view; bands are measured from its
    // edges all the same, so an inset of the viewport cannot move them.
    const QWidget *viewport = list().viewport();
    const int top = viewport->mapTo(this, QPoint()).y();
    const int below = height() - (top + viewport->height());
    list().setEdgeFade(_fadeTop - top, _fadeBottom - below);
}

void MessageList::_layoutChildren() {
    _region->setGeometry(rect());
    _skeleton->setGeometry(rect());
    _greeting->setGeometry(QRect(int(pane::kListSideMargin), int(_topInset.value()),
                                 std::max(0, width() - int(2 * pane::kListSideMargin)),
                                 std::max(0, height() - int(_topInset.value() + _bottomInset.value()))));
    const double y = height() - (_bottomInset.value() + pane::kJumpAboveInset) - pane::kJumpBox + 4;
    _jump->move(int(width() - pane::kJumpRight - pane::kJumpBox + 4), int(y));
    _jump->raise();
    _applyFade();
}

void MessageList::_syncEmpty() {
    const bool rows = !_rows->source().dayRows().empty();
    const QString chat = _state.active();
    bool skeleton = false, greeting = false;
    if (!rows) {
        if (_state.paging.historyFetching.contains(chat)) skeleton = true;
        else if (_state.historySettled(chat) || _state.isDraftActive()) greeting = !_state.isSavedActive();
        else skeleton = true;
    }
    _skeleton->setVisible(skeleton);
    _greeting->setVisible(greeting);
    _rows->setVisible(rows);
    if (rows) {
        _jump->raise();
        _layoutChildren();
    }
}

void MessageList::_onRowActivated(int row, const QString &, int element) {
    const std::optional<ChatListRow> r = _rows->source().dayRowAt(row);
    const auto *sep = r ? std::get_if<DaySeparatorRow>(&*r) : nullptr;
    if (sep && element == 1) _state.openDateCalendar(sep->day);
}

// ---- Text selection across rows ---------------------------------------------------------------

namespace {

// The main text of a laid-out row, and where it sits in the row.
std::pair<const TolvarLinkText *, QPointF> mainTextOf(const MessageRowSource &src, const QString &key) {
    const auto L = src.lastLayout(key);
    if (!L || L->mainText < 0 || L->mainText >= int(L->texts.size())) return {nullptr, {}};
    return {L->texts[size_t(L->mainText)].get(), L->mainTextOrigin};
}

}  // namespace

std::optional<MessageList::TextPoint> MessageList::_textPointAt(QPointF at) const {
    auto *self = const_cast<MessageList *>(this);
    const VirtualList::Hit hit = self->list().hitTest(at);
    if (hit.row < 0) return std::nullopt;
    const auto [text, origin] = mainTextOf(self->_rows->source(), hit.key);
    if (!text) return std::nullopt;
    return TextPoint{hit.key, text->positionAt(hit.local - origin)};
}

void MessageList::_selectTo(const TextPoint &focus) {
    const MessageRowSource &src = _rows->source();
    const int a = src.rowOf(_selAnchor->key), f = src.rowOf(focus.key);
    if (a < 0 || f < 0) return;
    // Rows run from the oldest at the top: the upper end selects to its text's end, the lower
    // end from its text's start, and the rows between wholly.
    const int top = std::min(a, f), bottom = std::max(a, f);
    const int topPos = a <= f ? _selAnchor->pos : focus.pos;
    const int bottomPos = a <= f ? focus.pos : _selAnchor->pos;
    QHash<QString, std::pair<int, int>> ranges;
    QStringList parts;
    for (int r = top; r <= bottom; ++r) {
        const QString key = src.rowKey(r);
        const auto [text, origin] = mainTextOf(src, key);
        if (!text) continue;
        const int end = int(text->displayText().size());
        std::pair<int, int> range{r == top ? topPos : 0, r == bottom ? bottomPos : end};
        if (top == bottom) range = {std::min(topPos, bottomPos), std::max(topPos, bottomPos)};
        if (range.second <= range.first) continue;
        ranges.insert(key, range);
        parts << text->textIn(range);
    }
    _setTextSelection(std::move(ranges), parts.join(QLatin1Char('\n')));
}

void MessageList::_setTextSelection(QHash<QString, std::pair<int, int>> ranges, QString text) {
    if (ranges == _selRanges && text == _selectionText) return;
    _selRanges = std::move(ranges);
    _selectionText = std::move(text);
    // Read when the message menu opens (a quoted reply takes it); set without a rebuild of the
    // window on every pointer move.
    _state.composer.msgTextSelection = _selectionText.isEmpty() ? std::nullopt : std::optional<QString>(_selectionText);
    list().viewport()->update();
}

bool MessageList::copySelection() {
    if (_selectionText.isEmpty()) return false;
    platform::Clipboard::instance().setText(_selectionText);
    return true;
}

bool MessageList::eventFilter(QObject *watched, QEvent *event) {
    if (watched != list().viewport()) return QWidget::eventFilter(watched, event);
    // Only watches: the rows' own presses, taps and menus go on as before.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) break;
        _setTextSelection({}, QString());
        _selAnchor = _state.composer.selecting ? std::nullopt : _textPointAt(e->position());
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!_selAnchor || !(e->buttons() & Qt::LeftButton)) break;
        if (const std::optional<TextPoint> focus = _textPointAt(e->position())) _selectTo(*focus);
        break;
    }
    case QEvent::MouseButtonRelease: _selAnchor.reset(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
