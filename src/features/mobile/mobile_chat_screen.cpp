// The phone conversation screen: its layers over the wallpaper, the header column with its bars,
// the composer area, and the rules for the keyboard, the safe area and the header's height.

#include "features/mobile/mobile_chat_screen.h"

#include "app/shell.h"
#include "features/chat/composer/composer.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/date_pill.h"
#include "features/chat/pane/pinned_bar.h"
#include "features/chat/pane/pip_circle.h"
#include "features/chat/pane/selection_bar.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "features/chat/saved_tag_bar/saved_tag_bar.h"
#include "features/chat/search/date_calendar.h"
#include "features/chat/search/in_chat_search_bar.h"
#include "features/chat/topics/topics_list.h"
#include "features/mobile/mobile_chat_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell.h"
#include "services/perf_monitor.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "state/topics_state.h"
#include "theme/theme_tokens.h"
#include "widgets/blur.h"
#include "widgets/edge_fade.h"
#include "widgets/glass_backdrop.h"
#include "widgets/edge_veil.h"
#include "widgets/slice_builder.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

// ---- Rules -------------------------------------------------------------------------------------

ChatKeyboard chatKeyboardFor(const ViewInsets &in) {
    // Turns the raw insets into the values the layout uses. The window counts as resized once it
    // has lost more than 0.45 of the keyboard's height: with a keyboard of 300 the limit is 135,
    // so a view of 800 that shrank to 500 is resized and one that shrank to 700 is not.
    ChatKeyboard k;
    const double kb = in.keyboard;
    k.resized = kb > 0 && in.viewHeight - in.mediaHeight > mobilechat::kResizedShare * kb;
    k.safeBottom = std::max({in.paddingBottom, in.viewPaddingBottom, in.gestureBottom});
    // The raw height counts as well, so the keyboard is taken as shown even while the plain inset
    // is 0.
    k.keyboardShown = kb > 0 || in.rawKeyboard > 0;
    k.gap = k.keyboardShown ? mobilechat::kKeyboardGap : k.safeBottom;
    // Raises the composer only while the keyboard is lower than the safe area plus 6. With a safe
    // area of 34, a keyboard of 20 gives 34 + 6 - 20 = 20, and one of 300 gives 0.
    k.lift =
        k.keyboardShown ? std::max(0.0, k.safeBottom + mobilechat::kLiftAbove - std::max(kb, in.rawKeyboard)) : 0.0;
    // A resized window has already given up the keyboard's height; padding it again would lift the
    // composer twice.
    k.screenPad = k.resized ? 0 : kb;
    return k;
}

// Adds a fixed height for each bar shown: a top padding of 47 with search and pinned gives 47 + 56
// + 52 + 54 = 209. The list padding, blur, player capsule and date pill are placed by this sum,
// while _layout() stacks the bars by their size hints, so a bar that changes height needs its
// constant changed too.
double chatHeaderHeight(double topPadding, bool search, bool pinned, bool tags) {
    return topPadding + mobilechat::kBarTop + (search ? mobilechat::kSearchBar : 0) +
           (pinned ? mobilechat::kPinnedBar : 0) + (tags ? mobilechat::kTagBar : 0);
}

namespace mobile_chat_screen {

// The date calendar's scrim: a tap on it closes the calendar; the calendar takes its own taps.
class Scrim : public QWidget {
public:
    Scrim(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("MobileCalendarScrim"));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _state.tokens()->scrim); }
    // The scrim does not hide itself: _build() sets its visibility from the slice's calendar flag.
    void mouseReleaseEvent(QMouseEvent *) override { _state.closeDateCalendar(); }

private:
    AppState &_state;
};

// The selection bar's plate across the top, in the strong panel colour.
class SelectionPlate : public QWidget {
public:
    SelectionPlate(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("MobileSelectionPlate"));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _state.tokens()->panelStrong); }

private:
    AppState &_state;
};

// A bar of the header column clipped to rounded corners (the in-chat search).
class RoundedClip : public QWidget {
public:
    RoundedClip(QWidget *child, double radius, QWidget *parent)
        : QWidget(parent),
          _child(child),
          _radius(radius) {
        // Taking the child over as parent makes it owned by the clip, and lets the clip's mask cut
        // it.
        child->setParent(this);
    }
    QWidget *child() const { return _child; }
    // Passes on the child's hint, from which _layout() takes the bar's height.
    QSize sizeHint() const override { return _child->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override {
        _child->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        // A mask is in widget pixels, so it is made anew at each size. It cuts the child's
        // painting and also its mouse area at the corners.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    QWidget *_child;
    double _radius;
};

}  // namespace mobile_chat_screen

// ---- MobileChatScreen --------------------------------------------------------------------------

MobileChatScreen::Slice MobileChatScreen::sliceOf(const AppState &cs) {
    // The cast is there to reach accessors that are not const. This function works as an
    // observer's selector, so it should read the state and leave it unchanged.
    AppState &s = const_cast<AppState &>(cs);
    Slice v;
    v.tokens = s.tokens();
    v.locale = s.localeVersion();
    // With no chat open there is nothing to ask about pins or posting, so both flags stay false
    // without the calls being made.
    const bool chat = !s.active().isEmpty();
    v.hasPinned = chat && s.hasPinned();
    v.tagBar = s.isSavedActive() && !s.usedSavedTags().isEmpty();
    v.canPost = chat && s.canIPost(s.activeChat());
    v.search = s.search.inChatSearchOpen;
    v.playing = s.hasPlayback() && s.playback().nowPlaying.has_value();
    v.selecting = s.composer.selecting;
    v.calendar = s.previews.dateCalendarOpen;
    v.showTopics = s.topics().showList();
    return v;
}

MobileChatScreen::MobileChatScreen(AppState &state, std::function<void()> onBack, std::function<void()> onAttach,
                                   std::function<void()> onStickers, std::function<void()> onFocused, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _onBack(std::move(onBack)),
      _onAttach(std::move(onAttach)),
      _onStickers(std::move(onStickers)),
      _onFocused(std::move(onFocused)) {
    setObjectName(QStringLiteral("MobileChatScreen"));
    PerfMonitor::of(this).markChatOpened();
    _wallpaper = new Wallpaper(state, state.glass(), nullptr, this);
    // The content above the composer area: the list or the topic list with the two edge bands.
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("MobileChatContent"));
    // The list is placed through the fade that wraps it: _layout() sets the fade's geometry and
    // not the list's. The same shrink value goes to the header, and the same day values go to the
    // date pill, which ties these widgets together without calls between them.
    _listView = new MobileMessageList(state, _listTopPad, _listBottomPad, _dayLabel, _dayPillVisible, _headerShrink);
    _fade = new EdgeFade(0, mobilechat::kFadeBottom, _listView, _content);
    // Mouse events of a scroll area arrive at its viewport, so the filter has to sit there for
    // eventFilter() to see the taps.
    _listView->list().viewport()->installEventFilter(this);
    _topics = new TopicsList(state, 0, 0, _content);
    _topics->hide();
    _topBlur = new EdgeBlur(state, true, mobilechat::kBarTop + mobilechat::kBlurTopBelow, _content);
    _topBlur->setObjectName(QStringLiteral("MobileEdgeBlurTop"));
    _bottomBlur = new EdgeBlur(state, false, mobilechat::kBlurBottom, _content);
    _bottomBlur->setObjectName(QStringLiteral("MobileEdgeBlurBottom"));

    _headerColumn = new QWidget(this);
    _headerColumn->setObjectName(QStringLiteral("MobileChatHeaderColumn"));
    _header = new MobileChatHeader(
        state, [this] { back(); }, _headerShrink, _headerColumn);
    _searchBar =
        new mobile_chat_screen::RoundedClip(new InChatSearchBar(state), mobilechat::kSearchRadius, _headerColumn);
    _pinned = new PinnedBar(state, 0, _headerColumn);
    _tags = new SavedTagBar(state, _headerColumn);

    _capsule = new PlayerCapsule(state, true, this);
    _capsule->onHeightChanged = [this] { _layout(); };
    // This observer alone decides whether the capsule is visible; _layout() only places it. During
    // immersive playback it stays visible even when the player counts as covered.
    observeSlice(
        this, &state, [](const AppState &s) { return chatPlayerIsCovered(s) && !immersivePlayback(s); },
        [this](bool covered) { _capsule->setVisible(!covered); });
    _pip = new PipCircle(state, this);
    _pill = new FloatingDatePill(state, _dayLabel, _dayPillVisible, this);
    _composerArea = new QWidget(this);
    _composerArea->setObjectName(QStringLiteral("MobileComposerArea"));
    _composerView = ChatPanel::makeComposer(state, _composerArea);
    // The factory returns a plain widget, so the signal is connected only if it really is a
    // Composer. As the composer grows, the new layout shortens the content above it.
    if (auto *composer = qobject_cast<Composer *>(_composerView))
        connect(composer, &Composer::heightChanged, this, &MobileChatScreen::_layout);
    auto *plate = new mobile_chat_screen::SelectionPlate(state, this);
    _selection = new SelectionBar(state, plate);
    _selectionPlate = plate;
    _scrim = new mobile_chat_screen::Scrim(state, this);
    // As a child of the scrim, the calendar is shown and hidden together with it.
    _calendar = new DateCalendar(state, _scrim);
    // The focused field inside the composer tells the shell (the sticker sheet steps aside).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The signal reports focus changes across the whole application, and the new widget is
        // null when focus is lost, hence both checks.
        if (now && _composerView && _composerView->isAncestorOf(now) && _onFocused) _onFocused();
    });
    // This comes last because _build() uses the widgets made above.
    observeSlice(this, &state, &MobileChatScreen::sliceOf, [this](const Slice &slice) { _build(slice); });
}

MobileChatScreen::~MobileChatScreen() {
    // The child widgets that were handed these values are deleted later, by QWidget's destructor,
    // when the members are already gone; the values are therefore disposed of here first.
    _dayLabel.dispose();
    _dayPillVisible.dispose();
    _headerShrink.dispose();
    _listTopPad.dispose();
    _listBottomPad.dispose();
}

void MobileChatScreen::setViewInsets(const ViewInsets &insets) {
    const ChatKeyboard k = chatKeyboardFor(insets);
    // The derived values are compared, not the raw insets. If the gesture inset goes from 10 to 20
    // under a bottom padding of 34, the safe area stays 34 and nothing is rebuilt.
    if (k == _keyboard) return;
    _keyboard = k;
    _build(_slice);
}

// The keyboard is put away first, whichever way the step back goes. If the topics state reports
// that it went back to its list, the screen stays open; otherwise the callback leaves it.
void MobileChatScreen::back() {
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
    AppState::hideIme();
    if (_state.topics().backToList()) return;
    if (_onBack) _onBack();
}

void MobileChatScreen::_build(const Slice &slice) {
    // Stored first, since the helpers below read the member. _layout() has to run after them,
    // because it skips the bars they have hidden.
    _slice = slice;
    ++_builds;
    _buildHeaderColumn();
    _buildComposer();
    _listView->setVisible(!slice.showTopics);
    _fade->setVisible(!slice.showTopics);
    _topics->setVisible(slice.showTopics);
    _selection->parentWidget()->setVisible(slice.selecting);
    _scrim->setVisible(slice.calendar);
    _layout();
}

void MobileChatScreen::_buildHeaderColumn() {
    // The key holds just what affects the column, so a change elsewhere in the slice, such as
    // playback starting, leaves the bars alone.
    const ColumnKey key{_slice.tokens, _slice.search, _slice.hasPinned, _slice.tagBar};
    if (_headerKey == key) return;
    _headerKey = key;
    ++_headerColumnBuilds;
    _searchBar->setVisible(key.search);
    _pinned->setVisible(key.pinned);
    _tags->setVisible(key.tags);
}

void MobileChatScreen::_buildComposer() {
    // The lift and the screen padding are left out of the key: they only move the composer, which
    // _layout() does.
    const ComposerKey key{_slice.tokens, _keyboard.gap, _keyboard.keyboardShown};
    if (_composerKey == key) return;
    _composerKey = key;
    ++_composerBuilds;
}

void MobileChatScreen::resizeEvent(QResizeEvent *) { _layout(); }

// Places everything from the stored slice and keyboard values, so it can run again at any time, as
// it does on a resize or a new composer height. The bottom is settled first, since the content
// gets what is left above the composer: at a height of 800 with a padding of 300 and a composer of
// 60, the content is 440 high.
void MobileChatScreen::_layout() {
    const int w = width();
    const double h = height() - _keyboard.screenPad;
    const double inset = mobileTopInset(this);
    const double top = chatHeaderHeight(inset, _slice.search, _slice.hasPinned, _slice.tagBar);
    // The composer area at the bottom: the composer, or an empty box of the gap's height.
    const double composerH = _slice.showTopics ? _keyboard.gap : _composerView->sizeHint().height();
    _composerView->setVisible(!_slice.showTopics);
    const double areaH = composerH + _keyboard.lift;
    // The top is rounded down and the height up, so that no gap opens below: with 500 available
    // and an area of 60.5, it starts at 439 and is 61 high. The composer sits at the area's top,
    // and the lift stays free beneath it.
    _composerArea->setGeometry(0, int(h - areaH), w, int(std::ceil(areaH)));
    _composerView->setGeometry(0, 0, w, int(composerH));
    const int contentH = std::max(0, int(h - areaH));
    _wallpaper->setGeometry(0, 0, w, int(h));
    _content->setGeometry(0, 0, w, contentH);
    if (_slice.showTopics) {
        _topics->setGeometry(0, 0, w, contentH);
        // The topic list pads itself under the header and above the composer area.
        _topics->setInsets(top + mobilechat::kListTopBelow, _keyboard.gap);
    } else {
        // Set only on a real change, so repeated layouts do not disturb the list that uses the
        // padding.
        if (_listTopPad.value() != top + mobilechat::kListTopBelow)
            _listTopPad.setValue(top + mobilechat::kListTopBelow);
        if (_listBottomPad.value() != mobilechat::kListBottomPad) _listBottomPad.setValue(mobilechat::kListBottomPad);
        _fade->setGeometry(0, 0, w, contentH);
        _fade->setExtents(top + mobilechat::kFadeTopBelow, mobilechat::kFadeBottom);
    }
    _topBlur->setBandHeight(top + mobilechat::kBlurTopBelow);
    _topBlur->raise();
    _bottomBlur->raise();

    // The header column; the header's glass keeps room for its shadow around the plate, so the
    // column reaches past its box by that much.
    const QMarginsF m = shadowExtent(BackdropGlass::shadowStyle());
    const int colW = std::max(0, w - 2 * int(mobilechat::kColumnSide));
    const int headerH = _header->sizeHint().height();
    _header->setGeometry(0, 0, colW + int(m.left() + m.right()), headerH);
    // The stacking starts at the visible bottom of the header plate, not at the end of its shadow,
    // so the gap of 6 is the one seen on screen.
    int y = headerH - int(m.bottom());
    for (QWidget *bar : {_searchBar, _pinned, _tags}) {
        // isHidden() tells whether the bar itself was hidden. isVisible() would also be false
        // while the screen is not shown yet, and every bar would be skipped.
        if (bar->isHidden()) continue;
        y += int(mobilechat::kColumnGap);
        const int bh = bar->sizeHint().height();
        bar->setGeometry(int(m.left()), y, colW, bh);
        y += bh;
    }
    // Shifting by the margins puts the plate's edge, not the shadow's, 10 from the side. With no
    // bars, y ends above the shadow, so the header's full height is kept as the minimum.
    _headerColumn->setGeometry(int(mobilechat::kColumnSide - m.left()), int(mobilechat::kColumnTop + inset - m.top()),
                               colW + int(m.left() + m.right()), std::max(y, headerH));

    const int capsuleH = _capsule->sizeHint().height();
    _capsule->setGeometry(int(mobilechat::kCapsuleSide), int(top + mobilechat::kCapsuleBelow),
                          std::max(0, w - 2 * int(mobilechat::kCapsuleSide)), capsuleH);
    _pip->setArea(QSizeF(w, contentH), top + mobilechat::kPipTopBelow, mobilechat::kPipBottom);
    // The pill moves down by 44 to clear the player: with an inset of 47 and no bars it sits at
    // 103 + 8 = 111, and at 155 while something plays.
    const int pillTop = int(top + mobilechat::kPillBelow + (_slice.playing ? mobilechat::kPillUnderPlayer : 0));
    _pill->setGeometry(0, pillTop, w, int(daySeparatorRowHeight(true)));
    _pill->setVisible(!_slice.showTopics);

    QWidget *plate = _selection->parentWidget();
    const int selH = _selection->sizeHint().height();
    // The plate also fills the top inset, while the bar itself starts below it.
    plate->setGeometry(0, 0, w, int(inset) + selH);
    _selection->setGeometry(0, int(inset), w, selH);
    // The scrim covers the full widget, including the part padded for the keyboard, and the
    // calendar is centred in that same area.
    _scrim->setGeometry(rect());
    const QSize cal = _calendar->sizeHint();
    _calendar->setGeometry((width() - cal.width()) / 2, (height() - cal.height()) / 2, cal.width(), cal.height());

    // Back to front.
    _wallpaper->lower();
    // Each raise() puts its widget above the earlier ones, so the order of calls is the stacking
    // order. The selection plate has to come after the header column to cover it, and the scrim
    // last to take taps over everything else.
    _content->raise();
    _headerColumn->raise();
    _capsule->raise();
    _pip->raise();
    _pill->raise();
    _composerArea->raise();
    plate->raise();
    _scrim->raise();
}

bool MobileChatScreen::eventFilter(QObject *watched, QEvent *event) {
    if (_listView && watched == _listView->list().viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A tap on the messages closes the keyboard.
        if (QWidget *focus = QApplication::focusWidget(); focus && _composerView->isAncestorOf(focus))
            focus->clearFocus();
    }
    // The release is passed on and not consumed, so the list still handles the tap.
    return QWidget::eventFilter(watched, event);
}

// The callbacks need a pointer to the screen, so it is built with empty ones that are filled in
// afterwards. The shell is looked up at each call, not once here; if the screen is gone or has no
// shell around it, the callback does nothing.
QWidget *makeMobileChatScreen(AppState &state, QWidget *parent) {
    auto *screen = new MobileChatScreen(state, {}, {}, {}, {}, parent);
    QPointer<MobileChatScreen> self(screen);
    const auto host = [self]() -> MobileShellHost * { return self ? MobileShellHost::of(self) : nullptr; };
    screen->setCallbacks(
        [host] {
            if (MobileShellHost *h = host()) h->backHome();
        },
        [host] {
            if (MobileShellHost *h = host()) h->openAttach();
        },
        [host] {
            if (MobileShellHost *h = host()) h->toggleStickers();
        },
        [host] {
            if (MobileShellHost *h = host()) h->composerFocused();
        });
    return screen;
}
