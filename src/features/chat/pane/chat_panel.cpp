/*
 * Builds and places the widgets of one conversation pane: wallpaper, message or topic list, header
 * bars, composer and the layers above them. State reaches it as a ChatPanelChrome slice; each new
 * slice goes to _build, which sets what is shown and then lays out and measures. Measured header
 * and composer heights feed back into _layout, and the list also gets them as insets through
 * shared values. Size changes of the bars and the composer enter the same loop through an event
 * filter. Drag events from Qt are turned into plain calls that pick a drop zone and end in the
 * media preview.
 */
#include "features/chat/pane/chat_panel.h"
#include "features/chat/saved_tag_bar/saved_tag_bar.h"

#include "app/shell.h"
#include "features/calls/plate/call_plate.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/composer/composer.h"
#include "features/chat/pane/date_pill.h"
#include "features/chat/pane/drop_zone.h"
#include "features/chat/file_intake.h"
#include "features/chat/pane/message_list.h"
#include "features/chat/topics/topics_list.h"
#include "features/chat/pane/pane_header.h"
#include "features/chat/pane/pinned_bar.h"
#include "features/chat/pane/pip_circle.h"
#include "features/chat/pane/selection_bar.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "features/chat/search/date_calendar.h"
#include "features/chat/search/in_chat_search_bar.h"
#include "features/panels/attachment_menu.h"
#include "features/panels/sticker_panel.h"
#include "features/panels/sticker_panel_metrics.h"
#include "l10n/l10n.h"
#include "models/message_media.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "widgets/edge_fade.h"
#include "widgets/edge_veil.h"
#include "widgets/kept_rounded_box.h"
#include "widgets/rounded_interior.h"
#include "widgets/slice_builder.h"

#include <QDragEnterEvent>
#include <QCoro/QCoroTask>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QUrl>

namespace {

// The date calendar's scrim: a tap on it closes the calendar.
class Scrim : public QWidget {
public:
    Scrim(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DateCalendarScrim"));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _state.tokens()->scrim); }
    void mouseReleaseEvent(QMouseEvent *) override { _state.closeDateCalendar(); }

private:
    AppState &_state;
};

// What the pane says with no chat open, above its wallpaper.
class EmptyHint : public QWidget {
public:
    EmptyHint(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("ChatPanelEmptyHint"));
        // Clicks on the hint go through to whatever lies under it, since it covers the whole pane
        // when shown.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        QFont title;
        title.setPixelSize(int(pane::kEmptyTitlePx));
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(t.text);
        // The title's box ends at the vertical middle and the second line starts kEmptyGap below
        // it. In a pane 600 high the title takes 278 to 300 and the line under it 306 to 328.
        const QRectF mid(0, height() / 2.0 - pane::kEmptyLineHeight, width(), pane::kEmptyLineHeight);
        p.drawText(mid, Qt::AlignCenter, l10n::tr("Выберите чат"));
        QFont line;
        line.setPixelSize(int(pane::kEmptyTextPx));
        p.setFont(line);
        p.setPen(t.dim);
        p.drawText(mid.translated(0, pane::kEmptyLineHeight + pane::kEmptyGap), Qt::AlignCenter,
                   l10n::tr("Выберите чат слева, чтобы начать общение"));
    }

private:
    AppState &_state;
};

// The header column: the header and the bars under it, one above the other.
class HeaderColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Adds up the size hints of the bars that are not hidden. It asks isHidden() rather than
    // isVisible(), because isVisible() is false for every bar while the column itself is not on
    // screen, and the sum would then be 0.
    double naturalHeight() const {
        double h = 0;
        for (QWidget *w : parts)
            if (!w->isHidden()) h += w->sizeHint().height();
        return h;
    }
    QList<QWidget *> parts;

protected:
    void resizeEvent(QResizeEvent *) override { layoutParts(); }

public:
    // Stacks the bars from the top in the order of `parts`, so that list decides which bar is
    // above which. Hidden bars take no room.
    void layoutParts() {
        int y = 0;
        for (QWidget *w : parts) {
            if (w->isHidden()) continue;
            const int h = w->sizeHint().height();
            // The search bar is recognised by its object name and is the one bar this column
            // insets. In a column 400 wide it starts at 14 and is 372 wide, while the others get
            // the full 400. Renaming that object would silently drop the inset.
            const bool inset = w->objectName() == QLatin1String("InChatSearchBar");
            w->setGeometry(inset ? int(pane::kSideInset) : 0, y, inset ? width() - int(2 * pane::kSideInset) : width(),
                           h);
            y += h + (inset ? 6 : 0);
        }
    }
};

}  // namespace

ChatPanel::ChatPanel(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("ChatPanel"));
    setAcceptDrops(true);

    // Bottom to top: the chat's own wallpaper, the message area, then the bars and layers.
    _wallpaper = new Wallpaper(state, state.glass(), nullptr, this);
    _emptyHint = new EmptyHint(state, this);
    _list = new MessageList(state, _topInset, _bottomInset, _pillDay, _pillVisible, this);
    // The fade takes the list as its content, so _layoutOnce gives a geometry to the fade and
    // never to the list itself. Visibility, in contrast, is switched on the list.
    _fade = new EdgeFade(pane::kHeaderDefault + pane::kFadeBelowHeader, pane::kFadeAboveComposer, _list, this);
    // A forum shows its topic list in the message list's place.
    _topics = new TopicsList(state, pane::kHeaderDefault + 8, 0, this);
    _topics->hide();
    _topBlur = new EdgeBlur(state, true, pane::kHeaderDefault + pane::kBlurBelowHeader, this);
    _topBlur->setObjectName(QStringLiteral("EdgeBlurTop"));
    _bottomBlur = new EdgeBlur(state, false, pane::kComposerDefault + pane::kBlurAboveComposer, this);
    _bottomBlur->setObjectName(QStringLiteral("EdgeBlurBottom"));

    auto *column = new HeaderColumn(this);
    column->setObjectName(QStringLiteral("ChatPaneHeaderColumn"));
    _headerColumn = column;
    _header = new ChatPaneHeader(state, std::nullopt, column);
    _searchBar = new InChatSearchBar(state, column);
    _searchBar->installEventFilter(this);
    _pinned = new PinnedBar(state, pane::kSideInset, column);
    _savedTags = new SavedTagBar(state, column);
    _callPlate = new CallPlate(state, column);
    // This order is the order on screen, top to bottom. A bar left out of the list would be
    // neither measured nor placed.
    column->parts = {_header, _searchBar, _pinned, _savedTags, _callPlate};
    // The column has no QLayout, so when a visible bar's size hint changes, Qt posts the
    // LayoutRequest to the column. The filter turns that into a new header measurement.
    column->installEventFilter(this);
    _pinned->installEventFilter(this);

    _composer = makeComposer(state, this);
    _composer->installEventFilter(this);
    // The composer is held as a plain QWidget, so its signal is connected only when the object
    // really is a Composer. The event filter above works in either case.
    if (auto *composer = qobject_cast<Composer *>(_composer))
        connect(composer, &Composer::heightChanged, this, &ChatPanel::_measureComposer);

    _pill = new FloatingDatePill(state, _pillDay, _pillVisible, this);
    _selection = new SelectionBar(state, this);
    _calendarScrim = new Scrim(state, this);
    auto *calendar = new DateCalendar(state, _calendarScrim);
    _calendar = calendar;
    // The list's day rows, while they were built over the very timeline the calendar counts (one
    // shared buffer): the calendar then reads no message for its counts.
    calendar->setDayRows([list = QPointer<MessageList>(_list)](const QList<Message> &messages) -> const DayRowIndex * {
        if (!list) return nullptr;
        const MessageRowSource &source = list->rows().source();
        const QList<Message> &shown = source.shown();
        const DayRowIndex &rows = source.dayRows();
        // Equal sizes and the same data pointer mean that both lists share one implicitly shared
        // buffer, so the row index fits the calendar's messages exactly. Once either list has
        // detached, the pointers differ and the calendar gets null, even if the contents are
        // equal.
        const bool same = source.conversation() && shown.size() == messages.size() &&
                          rows.messageCount() == messages.size() && shown.constData() == messages.constData();
        return same ? &rows : nullptr;
    });
    _drop = new DropOverlay(state, this);
    _drop->hide();
    _pipCircle = new PipCircle(state, this);
    _capsule = new PlayerCapsule(state, false, this);
    _capsule->onHeightChanged = [this] { _layout(); };
    // The floating capsule of the shell takes over while a covering surface hides this one.
    observeSlice(
        this, &state, [](const AppState &s) { return chatPlayerIsCovered(s) && !immersivePlayback(s); },
        [this](bool covered) { _capsule->setVisible(!covered); });

    // Comes last because _build uses the child widgets made above without null checks; only the
    // sticker panel and the attachment menu may still be missing.
    observeSlice(
        this, &state, [](const AppState &s) { return const_cast<AppState &>(s).chatPanelChrome(); },
        [this](const ChatPanelChrome &chrome) { _build(chrome); });
}

ChatPanel::~ChatPanel() {
    _pillDay.dispose();
    _pillVisible.dispose();
    _topInset.dispose();
    _bottomInset.dispose();
}

QWidget *ChatPanel::makeComposer(AppState &state, QWidget *parent) { return new Composer(state, parent); }

bool ChatPanel::_dropEnabled() const { return !_chrome.stickerManagerOpen && !_chrome.stickerCreateOpen; }

// Brings every child in line with the slice. It may run for any change in the chrome, so each step
// has to do no harm when repeated with the same values.
void ChatPanel::_build(const ChatPanelChrome &chrome) {
    ++_builds;
    _chrome = chrome;
    const bool active = chrome.chatActive;
    _wallpaper->setVisible(!chrome.wallImage.isEmpty());
    // The wallpaper sits 1 px inside the panel, so its radius is 1 less to keep the two curves
    // parallel: 18 becomes 17. The lower bound covers themes with a radius under 1.
    _wallpaper->setCornerRadius(std::max(0.0, _state.tokens()->rad - 1));
    _emptyHint->setVisible(!active);
    _list->setVisible(active && !chrome.topicsListShown);
    _topics->setVisible(active && chrome.topicsListShown);
    _topBlur->setVisible(active);
    _bottomBlur->setVisible(active);
    _headerColumn->setVisible(active);
    _searchBar->setVisible(chrome.inChatSearchOpen);
    _pinned->setVisible(chrome.hasPinned);
    _savedTags->setVisible(chrome.savedActive);
    _composer->setVisible(active && !chrome.topicsListShown);
    _pill->setVisible(active && !chrome.topicsListShown);
    _selection->setVisible(active && chrome.selectMode);
    // The sticker panel is made at its first opening and then kept: closing puts it away, which
    // forgets its search text as a new panel would, and opening shows it again.
    const bool panelOpen = active && chrome.stickerPanelOpen;
    if (panelOpen && !_stickerPanel) {
        _stickerPanel = new StickerPanel(_state, {}, this);
        _stickerPanel->setTapGroup({_composer});
    }
    // The isHidden() checks make show() and putAway() run only when the open state really changes,
    // so an unrelated chrome change does not reset an open panel.
    if (panelOpen && _stickerPanel->isHidden()) _stickerPanel->show();
    else if (!panelOpen && _stickerPanel && !_stickerPanel->isHidden()) _stickerPanel->putAway();
    // The menu exists only while it is open: closing it discards its selection and caption.
    const bool menuOpen = active && chrome.attachMenuOpen;
    if (menuOpen && !_attachMenu) {
        _attachMenu = new AttachmentMenu(_state, this);
        _attachMenu->show();
    } else if (!menuOpen && _attachMenu) {
        // Later: the menu's own action may be what closed it.
        _attachMenu->hide();
        _attachMenu->deleteLater();
        // Cleared at once, although the object lives until the event loop deletes it: the layout
        // below then skips the closing menu, and a quick reopening makes a new one.
        _attachMenu = nullptr;
    }
    _calendarScrim->setVisible(active && chrome.dateCalendarOpen);
    setAcceptDrops(_dropEnabled());
    // A drag under way when drops are switched off is ended here, without waiting for a leave
    // event.
    if (!_dropEnabled() && _dragging) {
        _dragging = false;
        _drop->hide();
    }
    // This layout is unconditional because the two measurements lay out again only when a height
    // has changed. Opening the sticker panel or the menu, for example, changes neither height but
    // still needs placing.
    _layout();
    _measureHeader();
    _measureComposer();
    update();
}

// Publishes the header's height as the list's top inset, 8 px larger than the bars, and lays out
// only when the height differs from the last one. That comparison is what ends the cycle of
// layout, resize event and measurement.
void ChatPanel::_measureHeader() {
    auto *column = static_cast<HeaderColumn *>(_headerColumn);
    const double h = column->naturalHeight();
    if (h + 8 != _topInset.value()) _topInset.setValue(h + 8);
    if (!_headerH || *_headerH != h) {
        _headerH = h;
        _layout();
    }
}

void ChatPanel::_measureComposer() {
    // A composer that is not on screen counts as 1 px, so the list then reaches down to 13 px
    // above the pane's bottom edge.
    const double h = _composer->isVisible() ? _composer->sizeHint().height() : 1;
    // The inset stays at 12 whatever the composer's height, because _layoutOnce already ends the
    // list's area above the composer.
    if (_bottomInset.value() != 12) _bottomInset.setValue(12);
    if (!_composerH || *_composerH != h) {
        _composerH = h;
        _layout();
    }
}

// Anything watched other than the composer belongs to the header column, so it leads to a header
// measurement. The event is passed on afterwards and still reaches its widget.
bool ChatPanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
        if (watched == _composer) _measureComposer();
        else _measureHeader();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatPanel::resizeEvent(QResizeEvent *) {
    // Kept for dragMovedTo, which splits the pane into its two drop zones by this width.
    _paneWidth = width();
    _layout();
}

void ChatPanel::_layout() {
    // Placing the header column or the composer can measure them again, which lays the pane out
    // from inside this pass: that pass is run after this one instead, with the new heights, so
    // that this one's older heights cannot undo it.
    if (_layingOut) {
        _layoutAgain = true;
        return;
    }
    _layingOut = true;
    // Normally one pass is enough, or two when placing the widgets changed a height. The limit of
    // three stops size hints that never settle from looping forever.
    for (int pass = 0; pass < 3; ++pass) {
        _layoutAgain = false;
        _layoutOnce();
        if (!_layoutAgain) break;
    }
    _layingOut = false;
}

void ChatPanel::_layoutOnce() {
    const int w = width(), h = height();
    const double headerH = headerHeight(), composerH = composerHeight();
    auto *column = static_cast<HeaderColumn *>(_headerColumn);
    column->setGeometry(0, 0, w, int(std::ceil(column->naturalHeight())));
    // Called explicitly because setGeometry sends no resize event when the size stays the same,
    // while the set of shown bars may still have changed.
    column->layoutParts();
    // Inside the panel's 1 px border.
    _wallpaper->setGeometry(rect().adjusted(1, 1, -1, -1));
    _emptyHint->setGeometry(rect());
    // The list's area ends where the composer begins. With a pane 800 high and a composer of 76,
    // listBottom is 88, the fade is 712 high and the composer's top is also at 712.
    const int listBottom = int(12 + composerH);
    _fade->setGeometry(0, 0, w, std::max(0, h - listBottom));
    _fade->setExtents(headerH + pane::kFadeBelowHeader, pane::kFadeAboveComposer);
    _topics->setGeometry(0, 0, w, h);
    _topics->setInsets(headerH + 8, 0);
    _topBlur->setBandHeight(headerH + pane::kBlurBelowHeader);
    _bottomBlur->setBandHeight(composerH + pane::kBlurAboveComposer);
    const int ch = std::max(1, _composer->sizeHint().height());
    _composer->setGeometry(int(pane::kSideInset), h - 12 - ch, std::max(0, w - int(2 * pane::kSideInset)), ch);
    // While something is playing, the day pill moves down 52 px to leave room for the player
    // capsule under the header.
    const double pillTop = headerH + 6 + (_chrome.playing ? 52 : 0);
    _pill->setGeometry(0, int(pillTop), w, int(daySeparatorRowHeight()));
    _selection->setGeometry(0, 0, w, _selection->sizeHint().height());
    if (_stickerPanel && !_stickerPanel->isHidden()) {
        // Bottom right, above the composer.
        const int pw = int(stickerpanel::kWidth), ph = int(stickerpanel::kHeight);
        // The 18 is the composer's 12 px bottom margin plus a gap of 6, so the panel ends 6 px
        // above the composer. The attachment menu uses the same offset.
        _stickerPanel->setGeometry(w - int(pane::kSideInset) - pw, h - int(composerH + 18) - ph, pw, ph);
    }
    if (_attachMenu) {
        // Above the composer's left end, as tall as the room above the composer allows.
        const double room = std::max(0.0, h - (composerH + 18) - headerH);
        // Set before sizeHint() is read, so that the hint can take the limit into account; the
        // std::min below still caps the height if it does not.
        _attachMenu->setMaxPanelHeight(room);
        const QSize menu = _attachMenu->sizeHint();
        const int menuH = std::min(menu.height(), int(room));
        _attachMenu->setGeometry(int(pane::kSideInset), h - int(composerH + 18) - menuH, menu.width(), menuH);
    }
    _calendarScrim->setGeometry(rect());
    const QSize calendar = _calendar->sizeHint();
    _calendar->setGeometry((w - calendar.width()) / 2, (h - calendar.height()) / 2, calendar.width(),
                           calendar.height());
    _drop->setGeometry(rect());
    _pipCircle->setArea(size(), headerH + 72, composerH + 22);
    if (_capsule) {
        // Without an open chat the header column is hidden and its height must not count, so the
        // capsule moves up to the top of the pane.
        const double capsuleTop = (_headerColumn->isVisible() ? column->height() : 0) + capsule::kBelowHeader;
        _capsule->setGeometry(int(capsule::kSideInset), int(capsuleTop), std::max(0, w - int(2 * capsule::kSideInset)),
                              _capsule->sizeHint().height());
    }
    // Stacking: wallpaper, list, edge bands, header column, composer, pill, selection bar,
    // panels, calendar, drop zone.
    _wallpaper->lower();
    // Each raise() puts its widget above all its siblings, so the order of these calls is the
    // stacking order. It is repeated on every pass because the sticker panel and the menu are made
    // later, and a new child starts on top of everything, the drop zone included.
    _topBlur->raise();
    _bottomBlur->raise();
    _headerColumn->raise();
    if (_capsule) _capsule->raise();
    _composer->raise();
    _pill->raise();
    _selection->raise();
    if (_stickerPanel && !_stickerPanel->isHidden()) _stickerPanel->raise();
    if (_attachMenu) _attachMenu->raise();
    _calendarScrim->raise();
    _pipCircle->raise();
    _drop->raise();
}

void ChatPanel::paintEvent(QPaintEvent *event) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    // Each rectangle of the region on its own: under a clip of several rectangles every fill
    // and blit goes span by span, many times slower than under one (a closing menu that
    // reached past the list adds a strip to the list's repaint).
    for (const QRect &part : event->region()) {
        // setClipRect replaces the clip of the previous part, so the clips do not add up. It is
        // set before save(), so the restore() below leaves it in place.
        if (event->region().rectCount() > 1) p.setClipRect(part);
        // A part that the rounded fill covers completely needs neither border nor antialiasing, so
        // a flat fill does. Only the other parts pay for the full box.
        if (insideRoundedFill(part, rect(), t.rad)) {
            p.fillRect(part, t.panelChat);
            continue;
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.panelChat);
        if (!drawKeptRoundedBox(p, rect(), t.rad))
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.rad, t.rad);
        p.restore();
    }
}

// ---- Drag and drop -----------------------------------------------------------------------------

void ChatPanel::dragEntered() {
    // Without an open chat there is nothing to drop into, so the overlay stays away and _dragging
    // stays false, which also makes dragMovedTo do nothing.
    if (!_dropEnabled() || !_chrome.chatActive) return;
    _dragging = true;
    _drop->setPhotoZone(_photoZone);
    _drop->show();
    _drop->raise();
}

void ChatPanel::dragMovedTo(QPointF local) {
    if (!_dragging || _paneWidth <= 0) return;
    // The left half is the photo zone and the right half the file zone. In a pane 800 wide, x =
    // 399 means photos and x = 400 means files.
    const bool photo = local.x() < _paneWidth / 2;
    if (photo == _photoZone) return;
    _photoZone = photo;
    _drop->setPhotoZone(photo);
}

void ChatPanel::dragLeft() {
    _dragging = false;
    _drop->hide();
}

void ChatPanel::dropped(const QStringList &paths) {
    if (!_dropEnabled()) return;
    const bool asFiles = !_photoZone;
    dragLeft();
    // The files are read on a worker; the preview opens for the chat they were dropped on.
    const QString chatId = _state.active();
    // The chat is compared again when the files are ready, because the user may have switched
    // chats during the read; the result is then dropped. With `this` as context, the callback does
    // not run once the panel is gone.
    QCoro::connect(fromXFiles(droppedFiles(paths)), this, [this, asFiles, chatId](const QList<MediaFile> &files) {
        if (!files.isEmpty() && _state.active() == chatId) _state.openMediaPreview(files, asFiles);
    });
}

void ChatPanel::dragEnterEvent(QDragEnterEvent *event) {
    // Leaving the event unaccepted tells Qt that the panel refuses this drag, so no move or drop
    // events follow for it.
    if (!event->mimeData()->hasUrls() || !_dropEnabled()) return;
    event->acceptProposedAction();
    dragEntered();
    // Must come after dragEntered, since dragMovedTo ignores positions until _dragging is set. It
    // corrects the zone left over from the previous drag.
    dragMovedTo(event->position());
}

void ChatPanel::dragMoveEvent(QDragMoveEvent *event) {
    event->acceptProposedAction();
    dragMovedTo(event->position());
}

void ChatPanel::dragLeaveEvent(QDragLeaveEvent *) { dragLeft(); }

void ChatPanel::dropEvent(QDropEvent *event) {
    QStringList paths;
    // Only local files have a path to read; web links and other URLs in the same drop are left
    // out.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    dropped(paths);
}

QWidget *makeChatPanel(AppState &state, QWidget *parent) { return new ChatPanel(state, parent); }
