// The phone conversation screen's message list: the landed message rows in conversation mode with
// the phone's rows, and the rules of where the list stands (the open position at the first
// unread message or the bottom, following new messages, paging, jumps to a message or a day),
// the scroll-down button, the day pill's label and visibility, the header's shrink, and the
// greeting or placeholders of an empty chat.

#include "features/mobile/mobile_chat_screen.h"

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_blocks.h"
#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/pane/day_grouping.h"
#include "features/mobile/mobile_chat_metrics.h"
#include "features/mobile/mobile_glass.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "services/perf_monitor.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/skeleton.h"
#include "widgets/slice_builder.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

// ---- Rules -------------------------------------------------------------------------------------

double headerShrinkFor(std::optional<double> newestLeading, double bottomPad, double height, bool reduced) {
    const double d = newestLeading ? bottomPad - *newestLeading * height : mobilechat::kShrinkUnreported;
    const double shrink = std::clamp((d - mobilechat::kShrinkFromPx) / mobilechat::kShrinkOverPx, 0.0, 1.0);
    if (reduced) return shrink >= 0.5 ? 1.0 : 0.0;
    return shrink;
}

bool blankBelowNewest(double newestLeading, double height, double bottomPad) {
    return newestLeading * height - bottomPad >= mobilechat::kPinBlankPx;
}

std::optional<bool> dayPillAfter(int lastIndex, double lastLeading, const RowPosition &top, bool topIsSeparator) {
    bool older = false, newer = false;
    if (lastIndex != -1) {
        older = top.index > lastIndex || (top.index == lastIndex && top.leading < lastLeading);
        newer = top.index < lastIndex || (top.index == lastIndex && top.leading > lastLeading);
    }
    if ((topIsSeparator && top.leading > mobilechat::kSeparatorAtTop) || newer) return false;
    if (older) return true;
    return std::nullopt;
}

namespace mobile_message_list {

constexpr auto kDownPath = "M6 9l6 6 6-6";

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
    qint64 jumpDateRequests = 0;
    bool loading = false;
    bool settled = false;
    bool canPost = false;
    bool operator==(const ListSlice &) const = default;
};

ListSlice sliceOf(const AppState &cs) {
    AppState &s = const_cast<AppState &>(cs);
    ListSlice v;
    const QString chat = s.active();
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
    if (s.isSavedActive()) {
        v.tagFilter = s.openChat.savedTagFilter;
        v.tagsVersion = s.tagsVersion;
    }
    v.jumpDateRequests = s.previews.jumpDateSeq;
    v.loading = s.paging.historyFetching.contains(chat);
    v.settled = s.historySettled(chat);
    v.canPost = !chat.isEmpty() && s.canIPost(s.activeChat());
    return v;
}

QString newestIdOf(const QList<Message> &shown) {
    if (shown.isEmpty()) return QString();
    return shown.constLast().id.value_or(QStringLiteral("n") + QString::number(shown.size()));
}

// The round button that scrolls to the newest message, with the count of unread messages below.
class ScrollDownButton : public QWidget {
public:
    ScrollDownButton(AppState &state, ValueNotifier<bool> &atBottom, ValueNotifier<int> &unread,
                     std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _atBottom(atBottom),
          _unread(unread),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MobileScrollDown"));
        _circle =
            new GlassCircle(state, mobilechat::kDownButton,
                            {.path = QString::fromLatin1(kDownPath), .size = mobilechat::kDownIcon, .stroke = 2}, this);
        _circle->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badge = new Badge(*this);
        _effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(_effect);
        const int side = _circle->width() + int(2 * mobilechat::kDownBadgeOverlap) + 20;
        setFixedSize(side, side);
        _circle->move((side - _circle->width()) / 2, (side - _circle->height()) / 2);
        _badge->setGeometry(rect());
        _fade.setDuration(mobilechat::kDownFadeMs);
        connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _show(v.toDouble()); });
        connect(&_atBottom, &ValueNotifierBase::changed, this, &ScrollDownButton::_follow);
        connect(&_unread, &ValueNotifierBase::changed, _badge, qOverload<>(&QWidget::update));
        watchTokens(this, state, [this](const ThemeTokens &) { _badge->update(); });
        _show(_atBottom.value() ? 0 : 1);
    }
    double shown() const { return _shown; }
    QString badgeText() const { return _unread.value() > 0 ? tabBadgeText(_unread.value()) : QString(); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_shown > 0 && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    class Badge : public QWidget {
    public:
        explicit Badge(ScrollDownButton &button)
            : QWidget(&button),
              _button(button) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            const QString text = _button.badgeText();
            if (text.isEmpty()) return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QFont f = mtsH(QColor(), 700, mobilechat::kDownBadgePx).font();
            const QFontMetricsF fm(f);
            const double w = std::max(mobilechat::kDownBadgeMin, fm.horizontalAdvance(text) + 10);
            const double h = std::max(mobilechat::kDownBadgeMin, fm.height() + 2);
            const QRectF plate = _button._circle->plateRect().translated(_button._circle->pos());
            const QRectF box(plate.right() + mobilechat::kDownBadgeOverlap - w,
                             plate.top() - mobilechat::kDownBadgeOverlap, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(_button._state.tokens()->accent);
            p.drawRoundedRect(box, mobilechat::kDownBadgeRadius, mobilechat::kDownBadgeRadius);
            p.setFont(f);
            p.setPen(mobilechat::kWhite);
            p.drawText(box, Qt::AlignCenter, text);
        }

    private:
        ScrollDownButton &_button;
    };

    void _follow() {
        const double target = _atBottom.value() ? 0 : 1;
        _fade.stop();
        if (_state.motionReduced()) return _show(target);
        _fade.setStartValue(_shown);
        _fade.setEndValue(target);
        _fade.start();
    }
    void _show(double value) {
        _shown = value;
        _effect->setOpacity(value);
        setVisible(value > 0);
        setAttribute(Qt::WA_TransparentForMouseEvents, value < 1);
    }

    AppState &_state;
    ValueNotifier<bool> &_atBottom;
    ValueNotifier<int> &_unread;
    std::function<void()> _onTap;
    GlassCircle *_circle = nullptr;
    Badge *_badge = nullptr;
    QGraphicsOpacityEffect *_effect = nullptr;
    QVariantAnimation _fade;
    double _shown = 0;
};

// The card of a chat without messages; with the right to post it offers the greeting sticker.
class MobileEmptyGreeting : public QWidget {
public:
    MobileEmptyGreeting(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("MobileEmptyGreeting"));
        watchTokens(this, state, [this](const ThemeTokens &) { update(); });
    }
    void setCanPost(bool canPost) {
        if (canPost == _canPost &&
            (_sticker != nullptr) == (canPost && builtinStickerRecord(QStringLiteral("tlv_salute"))))
            return;
        _canPost = canPost;
        delete _sticker.data();
        if (canPost) {
            if (const std::optional<CustomSticker> salute = builtinStickerRecord(QStringLiteral("tlv_salute"))) {
                _sticker = new StickerImage(*salute, mobilechat::kGreetingSticker, !_state.motionReduced(), this);
                _sticker->setObjectName(QStringLiteral("MobileGreetingSticker"));
                _sticker->setCursor(Qt::PointingHandCursor);
                _sticker->installEventFilter(this);
                _sticker->show();
            }
        }
        _place();
        update();
    }
    bool showsSticker() const { return _sticker != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _sticker && event->type() == QEvent::MouseButtonRelease) {
            _state.sendGreetingSticker();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override { _place(); }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        const Card c = _card();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.cardBg);
        p.drawRoundedRect(c.box.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        const double innerW = c.box.width() - 48;
        double y = c.box.top() + 22;
        p.setPen(t.text);
        p.setFont(c.title);
        p.drawText(QRectF(c.box.left() + 24, y, innerW, c.titleH), Qt::AlignHCenter | Qt::TextWordWrap, c.titleText);
        y += c.titleH + 6;
        p.setPen(t.dim);
        p.setFont(c.line);
        p.drawText(QRectF(c.box.left() + 24, y, innerW, c.lineH), Qt::AlignHCenter | Qt::TextWordWrap, c.lineText);
        if (_canPost && !_sticker) {
            p.setPen(t.text);
            p.setFont(mts(QColor(), {.size = mobilechat::kGreetingWave}).font());
            p.drawText(c.greeting, Qt::AlignCenter, QStringLiteral("👋"));
        }
    }

private:
    struct Card {
        QRectF box, greeting;
        QFont title, line;
        QString titleText, lineText;
        double titleH = 0, lineH = 0;
    };
    Card _card() const {
        const ThemeTokens &t = *_state.tokens();
        Card c;
        c.titleText = l10n::tr("Здесь пока ничего нет…");
        c.lineText = _canPost ? l10n::tr("Отправьте сообщение или нажмите на приветствие ниже.")
                              : l10n::tr("Сообщений пока нет.");
        c.title = mtsH(QColor(), 700, 15 * t.fontScale).font();
        c.line = mts(QColor(), {.size = 13 * t.fontScale}).font();
        const double w = std::min<double>(mobilechat::kGreetingWidth, width());
        const QRectF wrap(0, 0, w - 48, 10000);
        c.titleH = QFontMetricsF(c.title).boundingRect(wrap, Qt::AlignHCenter | Qt::TextWordWrap, c.titleText).height();
        c.lineH = QFontMetricsF(c.line).boundingRect(wrap, Qt::AlignHCenter | Qt::TextWordWrap, c.lineText).height();
        const double g = _sticker ? mobilechat::kGreetingSticker : mobilechat::kGreetingWave * 1.3;
        const double h = 44 + c.titleH + 6 + c.lineH + (_canPost ? 16 + g : 0);
        c.box = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
        c.greeting = QRectF(c.box.center().x() - g / 2, c.box.bottom() - 22 - g, g, g);
        return c;
    }
    void _place() {
        if (_sticker) _sticker->setGeometry(_card().greeting.toAlignedRect());
    }

    AppState &_state;
    bool _canPost = false;
    QPointer<StickerImage> _sticker;
};

bool fromTouch(const QMouseEvent *e) {
    return e->source() != Qt::MouseEventNotSynthesized ||
           (e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
}

}  // namespace mobile_message_list

// ---- MobileMessageList -------------------------------------------------------------------------

MobileMessageList::MobileMessageList(AppState &state, ValueNotifier<double> &topPad, ValueNotifier<double> &bottomPad,
                                     ValueNotifier<std::optional<QString>> &dayLabel, ValueNotifier<bool> &pillVisible,
                                     ValueNotifier<double> &headerShrink, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _topPad(topPad),
      _bottomPad(bottomPad),
      _dayLabel(dayLabel),
      _pillVisible(pillVisible),
      _headerShrink(headerShrink) {
    setObjectName(QStringLiteral("MobileMessageList"));
    _rows = new MessageRowList(state, this, true);
    MessageRowSource &src = _rows->source();
    src.setPhone(true);
    src.setInsets(_topPad.value(), _bottomPad.value());
    _rows->list().rowsChanged();
    _rows->list().setDragScroll(true);
    _rows->list().setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _swipes = std::make_unique<SwipeToReply>([this](const QString &) { list().viewport()->update(); },
                                             [this] { return _state.motionReduced(); });
    src.shiftOf = [this](const QString &key) { return _swipes->offset(key); };
    src.behindOf = [this](QPainter &p, const QRectF &row, const QString &key, const ThemeTokens &t) {
        SwipeToReply::paintMark(p, row, _swipes->offset(key), t, _state.glass().glassPlate(t));
    };
    connect(&list(), &VirtualList::viewChanged, this, &MobileMessageList::_schedulePositions);
    connect(&list(), &VirtualList::rowActivated, this, [this](int row, const QString &, int element) {
        const std::optional<ChatListRow> r = _rows->source().dayRowAt(row);
        const auto *sep = r ? std::get_if<DaySeparatorRow>(&*r) : nullptr;
        if (sep && element == 1) _state.openDateCalendar(sep->day);
    });
    list().viewport()->installEventFilter(this);

    _down = new mobile_message_list::ScrollDownButton(
        state, _atBottom, _unreadBelow, [this] { pressScrollDown(); }, this);
    _greeting = new mobile_message_list::MobileEmptyGreeting(state, this);
    _greeting->hide();
    _skeleton = new SkeletonBubbles(
        QMarginsF(mobilechat::kListSide, _topPad.value(), mobilechat::kListSide, _bottomPad.value()), this);
    _skeleton->hide();

    _pillTimer.setSingleShot(true);
    _pillTimer.setInterval(pane::kPillHideMs);
    connect(&_pillTimer, &QTimer::timeout, this, [this] { _pillVisible.setValue(false); });
    _highlightTimer.setSingleShot(true);
    _highlightTimer.setInterval(pane::kHighlightMs);
    connect(&_highlightTimer, &QTimer::timeout, this, [this] {
        if (_state.search.highlightId == _highlightFor) _state.setHighlight(std::nullopt);
    });

    connect(&_topPad, &ValueNotifierBase::changed, this, &MobileMessageList::_onPad);
    connect(&_bottomPad, &ValueNotifierBase::changed, this, &MobileMessageList::_onPad);
    observeSlice(this, &state, &mobile_message_list::sliceOf,
                 [this](const mobile_message_list::ListSlice &) { _build(); });
}

MobileMessageList::~MobileMessageList() {
    _pillTimer.stop();
    _unreadBelow.dispose();
    _atBottom.dispose();
}

VirtualList &MobileMessageList::list() { return _rows->list(); }

bool MobileMessageList::showsGreeting() const { return _greeting->isVisibleTo(this); }
bool MobileMessageList::showsGreetingSticker() const {
    return showsGreeting() && static_cast<mobile_message_list::MobileEmptyGreeting *>(_greeting)->showsSticker();
}
bool MobileMessageList::showsSkeleton() const { return _skeleton->isVisibleTo(this); }

QList<RowPosition> MobileMessageList::positions() const {
    auto *self = const_cast<MobileMessageList *>(this);
    return rowPositions(self->list(), self->_rows->source());
}

bool MobileMessageList::_attached() const {
    const VirtualList &l = const_cast<MobileMessageList *>(this)->list();
    return l.isVisible() && l.viewport()->height() > 0 && !l.isDirty();
}

void MobileMessageList::jumpToIndex(int index, double alignment) {
    MessageRowSource &src = _rows->source();
    const int row = index == 0 && alignment == 0 ? src.rowCount() - 1 : src.rowOfListIndex(index);
    list().alignRow(row, alignment);
}

void MobileMessageList::setFadeBands(double top, double bottom) { list().setEdgeFade(top, bottom); }

void MobileMessageList::_setAtBottom(bool value) { _atBottom.setValue(value); }

void MobileMessageList::_build() {
    MessageRowSource &src = _rows->source();
    const QString chat = _state.active();
    const QList<Message> &shown = src.shown();
    const QString newest = mobile_message_list::newestIdOf(shown);
    if (!_chatSeen || chat != _seenChatId) {
        _chatSeen = true;
        _seenChatId = chat;
        _seenNewestId = newest;
        const qint64 openUnread = _state.search.unreadAtOpen;
        _unreadMode = openUnread > 0;
        _stuck = !_unreadMode;
        _setAtBottom(_stuck);
        _unreadBelow.setValue(_unreadMode ? int(openUnread) : 0);
        _opened = false;
        _lastTopIndex = -1;
        _headerShrink.setValue(0);
        QTimer::singleShot(0, this, &MobileMessageList::_jumpOnOpen);
    } else if (newest != _seenNewestId) {
        const QString previous = std::exchange(_seenNewestId, newest);
        if (_opened) {
            const bool lastOut = !shown.isEmpty() && shown.constLast().out;
            if (lastOut || _stuck) {
                QTimer::singleShot(0, this, [this] { _jumpBottom(true); });
            } else if (const int n = incomingAfterId(shown, previous); n > 0) {
                _unreadBelow.setValue(_unreadBelow.value() + n);
            }
        } else {
            QTimer::singleShot(0, this, &MobileMessageList::_jumpOnOpen);
        }
    }
    if (_state.previews.jumpDateSeq != _seenJumpDateRequests) {
        _seenJumpDateRequests = _state.previews.jumpDateSeq;
        if (const std::optional<QString> day = _state.previews.jumpDate) {
            const QString d = *day;
            QTimer::singleShot(0, this, [this, d] { _jumpToDate(d); });
        }
    }
    _maybeJump();
    _syncEmpty();
}

void MobileMessageList::_jumpOnOpen() {
    MessageRowSource &src = _rows->source();
    if (_opened || !_attached() || src.dayRows().empty()) return;
    _opened = true;
    const int n = int(_state.search.unreadAtOpen);
    const int idx = unreadOpenIndex(src.shown(), src.dayRows(), n);
    if (n < 1 || idx < 1) {
        _unreadMode = false;
        _unreadBelow.setValue(0);
        _stuck = true;
        _setAtBottom(true);
        jumpToIndex(0);
        return;
    }
    _unreadMode = true;
    _stuck = false;
    _setAtBottom(false);
    _unreadBelow.setValue(n);
    jumpToIndex(idx, pane::kOpenUnreadAlign);
    _pinIfBlankBelowNewest(idx);
}

void MobileMessageList::_pinIfBlankBelowNewest(int target) {
    const int generation = ++_pinGeneration;
    const QString chat = _state.active();
    QTimer::singleShot(mobilechat::kPinCheckMs, this, [this, generation, chat, target] {
        if (generation != _pinGeneration || !_attached() || _state.active() != chat) return;
        const double h = list().viewport()->height();
        if (h <= 0) return;
        const QList<RowPosition> reported = positions();
        std::optional<double> newest, placed;
        for (const RowPosition &p : reported) {
            if (p.index == 0) newest = p.leading;
            if (p.index == target) placed = p.leading;
        }
        if (!newest) return;
        // The rows do not fill the list when blank space shows below the newest one. The list
        // stops at its end instead of leaving that space: there the blank is how far the opened
        // row stayed below the place it was asked for.
        double blank = *newest * h - _bottomPad.value();
        const bool atEnd = list().scrollPosition() >= list().maxScroll() - 0.5;
        if (atEnd && placed) blank = std::max(blank, (pane::kOpenUnreadAlign - *placed) * h);
        if (blank < mobilechat::kPinBlankPx) return;
        _unreadMode = false;
        _stuck = true;
        _setAtBottom(true);
        _unreadBelow.setValue(0);
        jumpToIndex(0);
    });
}

void MobileMessageList::_maybeJump() {
    const std::optional<QString> target = _state.search.jumpTarget;
    if (!target || !_attached() || _jumpPending) return;
    MessageRowSource &src = _rows->source();
    const QString t = *target;
    if (src.rowOfMessageKey(t) < 0) {
        bool exists = false;
        const QList<Message> &all = src.whole();
        for (qsizetype i = 0; i < all.size() && !exists; ++i)
            exists = all[i].id ? *all[i].id == t : QStringLiteral("idx:") + QString::number(i) == t;
        if (!exists) return;  // not loaded yet: stays pending
        // The message is there but the view leaves it out: the jump is used up.
        QTimer::singleShot(0, this, [this, t] {
            _state.consumeJump(t);
            if (_state.search.highlightId == t) _state.setHighlight(std::nullopt);
        });
        return;
    }
    _jumpPending = true;
    QTimer::singleShot(0, this, [this, t] {
        _jumpPending = false;
        const int row = _rows->source().rowOfMessageKey(t);
        if (!_attached() || row < 0) return;
        list().animateToRow(row, pane::kJumpMessageAlign, pane::kJumpMessageMs);
        _state.setHighlight(t);
        _state.consumeJump(t);
        _highlightFor = t;
        _highlightTimer.start();
    });
}

void MobileMessageList::_jumpToDate(const QString &day) {
    const DayRowIndex &rows = _rows->source().dayRows();
    const std::optional<int> r = rows.separatorRow(day);
    if (!r || !_attached()) return;
    MessageRowSource &src = _rows->source();
    list().animateToRow(src.rowOfListIndex(rows.size() - 1 - *r), pane::kJumpDateAlign, pane::kJumpMessageMs);
}

void MobileMessageList::_schedulePositions() {
    if (_positionsPending) return;
    _positionsPending = true;
    QTimer::singleShot(0, this, [this] {
        _positionsPending = false;
        onPositions(positions());
    });
}

void MobileMessageList::_updateHeaderShrink(const QList<RowPosition> &reported) {
    const double h = list().viewport()->height();
    if (h <= 0) return;
    std::optional<double> newest;
    for (const RowPosition &p : reported)
        if (p.index == 0) newest = p.leading;
    const double shrink = headerShrinkFor(newest, _bottomPad.value(), h, _state.motionReduced());
    if (std::abs(shrink - _headerShrink.value()) > mobilechat::kShrinkStep) _headerShrink.setValue(shrink);
}

void MobileMessageList::onPositions(const QList<RowPosition> &reported) {
    PerfMonitor::of(this).markChatScrolling();
    MessageRowSource &src = _rows->source();
    const DayRowIndex &rows = src.dayRows();
    if (rows.empty() || reported.isEmpty()) return;
    _updateHeaderShrink(reported);
    const double vh = list().viewport()->height();
    const double h = vh > 0 ? vh : (window() ? window()->height() : 0);
    const bool atNow = newestRowAtBottom(reported, _bottomPad.value(), h);
    if (!atNow) _unreadMode = false;
    if (atNow != _stuck) {
        _stuck = atNow;
        _setAtBottom(atNow);
    }
    if (!_unreadMode) {
        if (atNow) {
            if (_unreadBelow.value() != 0) _unreadBelow.setValue(0);
        } else {
            _unreadBelow.setValue(unreadStillBelow(src.shown(), reported, rows, _unreadBelow.value()));
        }
    }
    std::optional<RowPosition> top;
    for (const RowPosition &p : reported)
        if (p.trailing > 0 && p.leading < 1 && (!top || p.leading > top->leading)) top = p;
    if (!top) return;
    const int c = rows.size() - 1 - top->index;
    if (c < 0 || c >= rows.size()) return;
    if (c <= pane::kOlderRowsWithin) {
        ++_olderAsks;
        _state.loadOlderMessages(_state.active());
    }
    const bool topIsSeparator = rows.isSeparator(c);
    if (const std::optional<QString> day = rows.dayAbove(c, !topIsSeparator)) _dayLabel.setValue(*day);
    if (const std::optional<bool> pill = dayPillAfter(_lastTopIndex, _lastTopLeading, *top, topIsSeparator))
        _pillVisible.setValue(*pill);
    _lastTopIndex = top->index;
    _lastTopLeading = top->leading;
    _pillTimer.start();
}

void MobileMessageList::_onPad() {
    if (_rows->source().setInsets(_topPad.value(), _bottomPad.value())) list().rowsChanged();
    _layoutChildren();
    if (_stuck) _jumpBottom();
}

void MobileMessageList::_jumpBottom(bool force) {
    QTimer::singleShot(0, this, [this, force] {
        if ((force || _stuck) && _attached()) jumpToIndex(0);
    });
}

void MobileMessageList::pressScrollDown() {
    _unreadBelow.setValue(0);
    if (!_attached()) return;
    MessageRowSource &src = _rows->source();
    list().animateToRow(src.rowCount() - 1, 0, pane::kJumpBottomMs);
}

void MobileMessageList::_noteViewport(double height) {
    const double h = list().viewport()->height();
    const bool near = nearBottom(_stuck, positions(), _bottomPad.value(), h, mobilechat::kNearBottomPx);
    const bool changed = _lastViewportHeight && std::abs(*_lastViewportHeight - height) >= 1;
    _lastViewportHeight = height;
    _layoutChildren();
    if (changed && near) _jumpBottom(true);
    // Jumps asked for before the list was laid out run now.
    if (!_opened) QTimer::singleShot(0, this, &MobileMessageList::_jumpOnOpen);
    QTimer::singleShot(0, this, &MobileMessageList::_maybeJump);
}

void MobileMessageList::resizeEvent(QResizeEvent *event) { _noteViewport(event->size().height()); }

void MobileMessageList::_layoutChildren() {
    _rows->setGeometry(rect());
    _skeleton->setGeometry(rect());
    const QMarginsF pad(mobilechat::kListSide, _topPad.value(), mobilechat::kListSide, _bottomPad.value());
    _greeting->setGeometry(QRectF(rect()).marginsRemoved(pad).toAlignedRect());
    const int x = width() - int(mobilechat::kDownRight) - _down->width() + 10;
    const int y = height() - int(_bottomPad.value() + mobilechat::kDownAbove) - _down->height() + 10;
    _down->move(x, y);
    _down->raise();
}

void MobileMessageList::_syncEmpty() {
    const bool rows = !_rows->source().dayRows().empty();
    const QString chat = _state.active();
    bool skeleton = false, greeting = false;
    if (!rows) {
        _headerShrink.setValue(0);
        const bool loading = _state.paging.historyFetching.contains(chat);
        if (!loading && (_state.historySettled(chat) || _state.isDraftActive())) greeting = !_state.isSavedActive();
        else if (!(!loading && _state.isSavedActive())) skeleton = true;
    }
    _skeleton->setVisible(skeleton);
    _greeting->setVisible(greeting);
    if (greeting)
        static_cast<mobile_message_list::MobileEmptyGreeting *>(_greeting)->setCanPost(
            !chat.isEmpty() && _state.canIPost(_state.activeChat()));
    _rows->setVisible(rows);
    _down->setVisible(rows && !_atBottom.value());
    _layoutChildren();
}

// ---- Gestures on the rows ----------------------------------------------------------------------

bool MobileMessageList::eventFilter(QObject *watched, QEvent *event) {
    if (watched != list().viewport() || _cancelling) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) break;
        return _pointerDown(e->position(), mobile_message_list::fromTouch(e));
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!(e->buttons() & Qt::LeftButton)) break;
        return _pointerMove(e->position());
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) break;
        return _pointerUp();
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        // The rows take touches themselves (no mouse events follow): the first finger drives the
        // swipe and, while no row moves, scrolls the rows one to one.
        auto *e = static_cast<QTouchEvent *>(event);
        if (e->points().isEmpty()) break;
        const QEventPoint &pt = e->points().constFirst();
        if (pt.state() == QEventPoint::Pressed) {
            _touchY = pt.position().y();
            _pointerDown(pt.position(), true);
            return false;
        }
        if (pt.state() == QEventPoint::Updated) {
            if (_pointerMove(pt.position())) return true;
            const double dy = pt.position().y() - _touchY;
            _touchY = pt.position().y();
            if (!_recognizer.isTracking() &&
                std::abs(pt.position().y() - _pressAt.y()) > SystemAwareDragRecognizer::kTouchSlop) {
                _noteUserDrag();
                list().scrollTo(list().scrollPosition() - dy);
            }
            return false;
        }
        if (pt.state() == QEventPoint::Released) return _pointerUp();
        break;
    }
    case QEvent::TouchCancel:
        if (_swiping) {
            _recognizer.pointerCancel();
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void MobileMessageList::_noteUserDrag() {
    // The drag is the user's: the keyboard closes and the list lets go of the bottom.
    if (_dragNoted) return;
    _dragNoted = true;
    if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
    if (_stuck) {
        _stuck = false;
        _setAtBottom(false);
    }
}

bool MobileMessageList::_pointerDown(QPointF at, bool touch) {
    _swiping = false;
    _recognizer.pointerCancel();
    // A press that starts a drag of the user's takes the keyboard away and unsticks the list.
    _pressAt = at;
    const VirtualList::Hit hit = list().hitTest(at);
    MessageRowSource &src = _rows->source();
    const bool messageRow = hit.row >= 0 && src.entryAt(hit.row).has_value();
    const QString chat = _state.active();
    if (!messageRow || chat.isEmpty() || !_state.canIPost(_state.activeChat())) return false;
    _pressKey = hit.key;
    QWidget *w = window();
    HorizontalDragCallbacks callbacks;
    callbacks.onStart = [this](QPointF position) {
        _swiping = true;
        {
            const QScopedValueRollback cancelling(_cancelling, true);
            cancelListPress(&list());
        }
        _swipes->dragStart(_pressKey);
        _followPointer(position);
    };
    // The row follows the pointer from where it was pressed (the way travelled before the drag
    // was taken counts too, and so does a way back right past the start, which the recognizer
    // does not report).
    callbacks.onUpdate = [](double, QPointF) {};
    callbacks.onEnd = [this](double) {
        _swiping = false;
        const QString key = _pressKey;
        _swipes->dragEnd([this, key] {
            const int row = _rows->source().rowOf(key);
            const qint64 index = row >= 0 ? _rows->source().timelineIndex(row) : -1;
            if (index >= 0) _state.replyToMessage(index);
        });
    };
    callbacks.onCancel = [this] {
        _swiping = false;
        _swipes->dragCancel();
    };
    _recognizer.configure({.insets = systemBackGestureInsets(),
                           .screenSize = QSizeF(w ? w->size() : size()),
                           .direction = DragDirection::left},
                          std::move(callbacks));
    _recognizer.pointerDown(list().viewport()->mapTo(w ? w : this, at.toPoint()),
                            touch ? PointerKind::touch : PointerKind::mouse);
    return false;
}

bool MobileMessageList::_pointerMove(QPointF at) {
    QWidget *w = window();
    const QPointF inWindow = list().viewport()->mapTo(w ? w : this, at.toPoint());
    if (_swiping) {
        _recognizer.pointerMove(inWindow);
        if (_swiping) _followPointer(inWindow);
        return true;
    }
    if (list().dragActive()) {
        // The list scrolls: no row moves aside any more.
        if (_recognizer.isTracking()) _recognizer.pointerCancel();
        _noteUserDrag();
        return false;
    }
    if (!_recognizer.isTracking()) return false;
    const QPointF d = at - _pressAt;
    // Only a drag more sideways than up or down is the row's.
    if (std::abs(d.y()) > std::abs(d.x())) {
        _recognizer.pointerCancel();
        return false;
    }
    _recognizer.pointerMove(inWindow);
    return _swiping;
}

void MobileMessageList::_followPointer(QPointF inWindow) {
    QWidget *w = window();
    const QPointF start = list().viewport()->mapTo(w ? w : this, _pressAt.toPoint());
    const double target = std::clamp(inWindow.x() - start.x(), -mobilechat::kSwipeMax, 0.0);
    _swipes->dragUpdate(target - _swipes->offset(_pressKey));
}

bool MobileMessageList::_pointerUp() {
    _dragNoted = false;
    if (_swiping) {
        _recognizer.pointerUp();
        return true;
    }
    _recognizer.pointerCancel();
    return false;
}
