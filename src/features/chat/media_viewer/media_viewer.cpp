// MediaViewer: start and disposal, the wrapping pager with drag paging, the keys, the chrome's
// auto-hide, window full screen, the video page's wiring, picture-in-picture and closing.

#include "features/chat/media_viewer/media_viewer.h"

#include "app/desktop_keys.h"
#include "app/window_controls.h"
#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/media_viewer/media_viewer_chrome.h"
#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_page.h"
#include "features/chat/media_viewer/media_viewer_rules.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "platform/engine/engine.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "util/log.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>

#include <cmath>

namespace {

// Takes the pointer by value, so the coroutine's own frame keeps it across the wait. The caller
// does not await the task, so a refusal thrown as a std::exception ends here as a log line.
QCoro::Task<> fullScreenQuietly(QPointer<platform::Engine> engine, bool on) {
    try {
        co_await WindowControls::setFullScreen(engine, on);
    } catch (const std::exception &e) {
        qCDebug(lcView) << "full screen refused:" << e.what();
    }
}

// Tells whether a built page still shows the same item: the message's key, the position of the
// media in it and the picture's key, joined with "#". _syncPages compares it with the "identity"
// property stored on the page, because the same page number can come to name another item.
QString identityOf(const ViewerItem &item) {
    return item.message.viewKey() + QLatin1Char('#') + QString::number(item.mediaIndex) + QLatin1Char('#') +
           ChatPhotoPreview::pictureKey(item.file);
}

}  // namespace

// The order matters: the start page and the pages' layer come first, then the chrome, and only
// then the first _refresh, which uses the strip and builds pages into the layer.
MediaViewer::MediaViewer(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("MediaViewer"));
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive without a pressed button too, so that merely moving the pointer brings hidden
    // chrome back through _pokeChrome.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    // The host fills its area with the viewer; start at that size so that the first pages
    // decode for it.
    if (parent) resize(parent->size());

    // The engine is looked up at each call, not stored, and the work runs on its own: the caller
    // learns nothing of the outcome.
    fullScreenCall = [this](bool on) { fullScreenQuietly(QPointer<platform::Engine>(platform::Engine::of(this)), on); };
    // `done` can run before this returns: with no media path for the widget it gets a null image
    // at once. Callers must accept both an immediate answer and an empty picture.
    pictureLoader = [](const QString &url, int width, QObject *context, std::function<void(const QImage &)> done) {
        const auto *widget = qobject_cast<const QWidget *>(context);
        const MessageRowPictures pictures =
            MessageRowPictures::forWidget && widget ? MessageRowPictures::forWidget(widget) : MessageRowPictures{};
        if (!pictures.photo) return done(QImage());
        pictures.photo(url, width, context, std::move(done));
    };

    // Start: the item count, the start index and the tile's rectangle.
    const qint64 count = n();
    // At least 1, even for an empty list. If a single item arrives later, the count equals this
    // value and _refresh builds its page directly instead of queueing a jump.
    _seenCount = count > 0 ? count : 1;
    _startIndex = currentIndex();
    _fromRect = _state.viewer.viewerFrom;
    // Page numbers are not list indexes: the pager adds and subtracts without bounds, and _real
    // maps a number back to an item.
    _page = viewer::startPage(_startIndex, count);
    _zoomPage = _page;

    // Its photo pages let the pointer through; a video page takes its own bar's input.
    _pagesLayer = new QWidget(this);

    // Slides the pages after a release by animating `_drag` from where the finger left it to the
    // target set in _settleTo.
    _settle.setDuration(viewer::kSettleMs);
    _settle.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_settle, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _drag = v.toDouble();
        _placePages();
    });
    connect(&_settle, &QVariantAnimation::finished, this, &MediaViewer::_onSettleFinished);

    _za.setDuration(viewer::kZoomMs);
    _za.setStartValue(0.0);
    _za.setEndValue(1.0);
    _za.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_za, &QVariantAnimation::valueChanged, this, [this] { _onZoomTick(); });
    connect(&_za, &QVariantAnimation::finished, this, [this] { _sharpenAfterZoom(); });

    _openCtrl.setDuration(viewer::kOpenMs);
    _openCtrl.setStartValue(0.0);
    _openCtrl.setEndValue(1.0);
    connect(&_openCtrl, &QVariantAnimation::valueChanged, this, [this] { _applyTransition(); });
    // One animation serves both ways: its forward end marks the opening as done, its backward end
    // closes the viewer in the state.
    connect(&_openCtrl, &QVariantAnimation::finished, this, [this] {
        if (_openCtrl.direction() == QAbstractAnimation::Forward) {
            _openDone = true;
            _applyTransition();
            _refreshChrome();
            return;
        }
        // Closed: queued, because dropping the viewer deletes this animation.
        QMetaObject::invokeMethod(&_state, &AppState::closeMediaViewer, Qt::QueuedConnection);
    });

    _chromeTimer.setSingleShot(true);
    _chromeTimer.setInterval(viewer::kChromeHideMs);
    // The conditions are tested again when the time is up, since the video may have paused or a
    // menu opened after the timer was started.
    connect(&_chromeTimer, &QTimer::timeout, this, [this] {
        if (!_video || !_video->playing() || _menuAt) return;
        _chromeHidden = true;
        setCursor(Qt::BlankCursor);
        _refreshChrome();
    });
    _closeTimer.setSingleShot(true);
    _closeTimer.setInterval(viewer::kCloseFallbackMs);
    // A fallback for a closing animation that does not reach its end. If the state's items are
    // already cleared there is nothing left to close.
    connect(&_closeTimer, &QTimer::timeout, this, [this] {
        if (_state.viewer.viewerItems)
            QMetaObject::invokeMethod(&_state, &AppState::closeMediaViewer, Qt::QueuedConnection);
    });

    _buildChrome();
    // The flying image's picture: a video flies as its poster.
    if (const ViewerItem *item = _cur(); item && _fromRect)
        _heroImage(item->isVideo() ? ViewerVideoPage::posterOf(item->file).value_or(MediaFile{}) : item->file);
    connect(&_state, &AppState::changed, this, &MediaViewer::_refresh);
    _refresh();
    // Moving a stopped animation to its end does not emit `finished`, so `_openDone` has to be set
    // by hand here.
    if (_state.motionReduced()) {
        _openCtrl.setCurrentTime(_openCtrl.duration());
        _openDone = true;
    } else {
        _openCtrl.start();
    }
    _applyTransition();
    _refreshChrome();
}

MediaViewer::~MediaViewer() {
    // The video pages detach from this view as they go: while it is still whole.
    _video = nullptr;
    // Searches the layer and not `_slots`, because pages dropped by _syncPages have left the map
    // but may still wait for their deferred deletion. Their detach callbacks touch the timers and
    // the chrome, which must still exist.
    qDeleteAll(_pagesLayer->findChildren<ViewerVideoPage *>(Qt::FindDirectChildrenOnly));
    // Leaving the viewer leaves full screen; the call goes to the window, not to this view.
    if (_fullScreen && fullScreenCall) fullScreenCall(false);
    _chromeTimer.stop();
    _closeTimer.stop();
    disconnect(&_state, nullptr, this, nullptr);
}

// ---- Reading the state ------------------------------------------------------------------------------

const QList<ViewerItem> &MediaViewer::_items() const {
    // A shared empty list lets the function return a reference when the state holds no items, so
    // readers see "empty" and need no null check.
    static const QList<ViewerItem> none;
    return _state.viewer.viewerItems ? *_state.viewer.viewerItems : none;
}

qint64 MediaViewer::n() const { return _items().size(); }

// Clamps the state's index into the list: with 5 items, 7 gives 4 and -1 gives 0. An empty list
// also gives 0, so check n() before using the result as an index.
qint64 MediaViewer::currentIndex() const {
    const qint64 count = n();
    return count == 0 ? 0 : std::clamp<qint64>(_state.viewer.viewerIndex, 0, count - 1);
}

// Points into the state's own list, so it must not be kept past a change of that list; _pip copies
// the item for this reason.
const ViewerItem *MediaViewer::_cur() const {
    const QList<ViewerItem> &items = _items();
    return items.isEmpty() ? nullptr : &items.at(currentIndex());
}

qint64 MediaViewer::_real(qint64 page) const { return viewer::realIndex(page, n()); }

// Null for a video page and also for a page that is not built, as the cast passes a null widget
// through.
ChatPhotoPreview *MediaViewer::currentPhoto() const {
    auto *page = qobject_cast<ViewerPhotoPage *>(_slots.value(_page));
    return page ? page->photo() : nullptr;
}

// Runs on every state change and picks one of three ways: no items, a changed count, or the usual
// update in place. In the last, _syncPages must come before _placePages, which positions only what
// is in `_slots`.
void MediaViewer::_refresh() {
    const qint64 count = n();
    if (count == 0) {
        // Nothing to show: the host drops the view once the fields clear.
        for (QWidget *w : std::as_const(_slots)) w->deleteLater();
        _slots.clear();
        _strip->setItems(nullptr, 0);
        update();
        return;
    }
    if (count != _seenCount) {
        // Older items were put in front: after this pass, jump to the same item on its new page.
        _seenCount = count;
        QPointer<MediaViewer> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                // Without a first pass of _syncPages no page exists yet, and there is nothing to
                // jump from. The index and the count are read when this runs, so several changes
                // in a row end at the latest item.
                if (!self || !self->_pcAttached) return;
                self->_jumpTo(viewer::startPage(self->currentIndex(), self->n()));
            },
            Qt::QueuedConnection);
        // The pages stay as they are until the jump: their numbers name other items now.
        _refreshChrome();
        _refreshMenu();
        return;
    }
    _syncPages();
    _placePages();
    _refreshChrome();
    _refreshMenu();
    update();
}

// ---- Pages ------------------------------------------------------------------------------------------

QWidget *MediaViewer::_buildPage(qint64 page) {
    const ViewerItem &item = _items().at(_real(page));
    QWidget *widget = nullptr;
    if (item.isVideo()) {
        const qint64 count = n();
        ViewerVideoPageArgs args;
        args.item = item;
        args.chromeVisible = !_chromeHidden && !_closing;
        args.fullscreen = _fullScreen;
        args.bottomInset = count < 2 || _fullScreen ? viewer::kVideoInsetSingle : viewer::kVideoInsetStrip;
        // A neighbour built ahead shows its poster and plays nothing until it comes on screen.
        args.active = page == _page;
        // Only the start item's video takes the waiting position, and only once.
        if (_real(page) == _startIndex) args.resume = _state.takeViewerResume();
        // The callbacks are held by the page and may run when the viewer is already going, so each
        // one checks this guarded pointer first.
        QPointer<MediaViewer> self(this);
        args.onAttach = [self](ViewerVideoHandle *h) {
            if (self) self->_onVideoHandle(h);
        };
        args.onDetach = [self](ViewerVideoHandle *h) {
            if (self) self->_onVideoHandle(h, true);
        };
        args.onActivity = [self] {
            if (self) self->_pokeChrome();
        };
        args.onToggleFullscreen = [self] {
            if (self) self->_setFs(!self->_fullScreen);
        };
        args.onPip = [self] {
            if (self) self->_pip();
        };
        args.onClose = [self] {
            if (self) self->_requestClose();
        };
        args.onMenu = [self](QPoint global) {
            if (self) self->_openMenu(global, true);
        };
        args.state = &_state;
        widget = new ViewerVideoPage(std::move(args), _pagesLayer);
        widget->setObjectName(QStringLiteral("vid ") + QString::number(page));
        // The page takes its bar's presses and the secondary click; the rest reaches this view.
        widget->setProperty("identity", identityOf(item));
        widget->show();
        return widget;
    } else {
        // The decode width is in device pixels: a picture fitted to 800 wide on a screen with
        // ratio 2 is decoded at 1600. When no fitted rectangle can be had, the full width of the
        // view stands in.
        const QRectF fitted = viewer::fittedRect(item.file.w, item.file.h, size());
        const double fittedWidth = fitted.isEmpty() ? width() : fitted.width();
        const int decodeWidth = std::max(1, int(std::lround(fittedWidth * devicePixelRatioF())));
        widget = new ViewerPhotoPage(item.file, decodeWidth, _pagesLayer);
        widget->setObjectName(QStringLiteral("photo ") + QString::number(page));
    }
    widget->setProperty("identity", identityOf(item));
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->show();
    return widget;
}

// Brings `_slots` in line with `_page`: drops pages out of reach or with another identity, builds
// the missing ones, then hands playback to the current one. With no size yet it does nothing, as
// the decode widths would be wrong; resizeEvent calls it again.
void MediaViewer::_syncPages() {
    const qint64 count = n();
    if (count == 0 || width() <= 0 || height() <= 0) return;
    _pcAttached = true;
    // The current page and, with more than one item, its neighbours, which so decode ahead.
    QList<qint64> wanted{_page};
    // Slots are keyed by page number and not by item, so with two items both neighbours show the
    // same other item in separate widgets. A single item gets none, as it would only neighbour
    // itself.
    if (count >= 2) wanted = {_page - 1, _page, _page + 1};
    for (auto it = _slots.begin(); it != _slots.end();) {
        const bool keep = wanted.contains(it.key()) &&
                          it.value()->property("identity").toString() == identityOf(_items().at(_real(it.key())));
        if (keep) {
            ++it;
            continue;
        }
        if (it.value() == static_cast<QWidget *>(nullptr)) {
            it = _slots.erase(it);
            continue;
        }
        // The widget lives on until control returns to the event loop, so it is hidden now to keep
        // it from being drawn over the new pages.
        it.value()->deleteLater();
        it.value()->hide();
        it = _slots.erase(it);
    }
    for (const qint64 page : wanted)
        if (!_slots.contains(page)) _slots.insert(page, _buildPage(page));
    // Only the video on screen plays and is the viewer's handle: the others first let go.
    for (auto it = _slots.cbegin(); it != _slots.cend(); ++it)
        if (auto *video = qobject_cast<ViewerVideoPage *>(it.value()); video && it.key() != _page)
            video->setActive(false);
    if (auto *video = qobject_cast<ViewerVideoPage *>(_slots.value(_page))) video->setActive(true);
}

// Lays the pages side by side around the current one. At width 1000 with `_page` 7 and `_drag`
// -200, page 6 starts at -1200, page 7 at -200 and page 8 at 800.
void MediaViewer::_placePages() {
    const QSizeF page = size();
    // The page layer's scale about the window's centre during the fade in and out.
    const double t = _eased();
    const bool heroOn = heroShown();
    // While the flying image is shown it carries the motion and the pages stay at full size.
    // Otherwise they grow from kPagesScaleFrom at t = 0 to 1 at t = 1, and shrink back on closing.
    const double scale =
        heroOn || (_openDone && !_closing) ? 1.0 : viewer::kPagesScaleFrom + (1.0 - viewer::kPagesScaleFrom) * t;
    const QPointF c(page.width() / 2, page.height() / 2);
    for (auto it = _slots.cbegin(); it != _slots.cend(); ++it) {
        const double x = double(it.key() - _page) * page.width() + _drag;
        QRectF box(QPointF(x, 0), page);
        // Moves the corner towards the centre and shrinks the size by the same factor. In a 1000 x
        // 600 window at scale 0.9 the corner (0, 0) goes to (50, 30) and the size becomes 900 x
        // 540.
        box = QRectF(c + (box.topLeft() - c) * scale, box.size() * scale);
        it.value()->setGeometry(box.toAlignedRect());
        // Only the page that owns the zoom gets its transform; neighbours get the identity, so
        // they slide in unzoomed.
        if (auto *photo = qobject_cast<ViewerPhotoPage *>(it.value()))
            photo->setZoom(it.key() == _zoomPage ? _zoomCtrl : QTransform(), scale);
    }
}

// The area the picture covers, in this view's coordinates: the layer fills the view, so a page's
// position in it needs no further mapping. Without a fitted rectangle the whole page counts as
// content.
QRectF MediaViewer::_contentRect(qint64 page) const {
    QWidget *widget = _slots.value(page);
    if (!widget) return {};
    if (auto *photo = qobject_cast<ViewerPhotoPage *>(widget)) return photo->contentRect().translated(widget->pos());
    const ViewerItem &item = _items().at(_real(page));
    const QRectF fitted = viewer::fittedRect(item.file.w, item.file.h, widget->size());
    return (fitted.isEmpty() ? QRectF(QPointF(0, 0), widget->size()) : fitted).translated(widget->pos());
}

bool MediaViewer::_pageContains(QPointF pos) const { return _contentRect(_page).contains(pos); }

// All page changes end here. Stopping the slide midway does not emit `finished`, so no second turn
// follows. A jump to the same page still syncs, because its number may name another item after the
// list grew, but it leaves the state's index alone.
void MediaViewer::_jumpTo(qint64 page) {
    _settle.stop();
    _drag = 0;
    if (page == _page) {
        _syncPages();
        _placePages();
        return;
    }
    _page = page;
    _syncPages();
    _placePages();
    _onPageChanged(page);
}

// Comes after `_page` and the pages are updated, so a refresh set off by the new index finds them
// in place. The guard is checked after each call into the state, since such a call may end with
// this view gone.
void MediaViewer::_onPageChanged(qint64 page) {
    _resetZoom();
    const qint64 index = _real(page);
    QPointer<MediaViewer> self(this);
    _state.setViewerIndex(index);
    if (!self) return;
    // Near the front of the list older items are asked for: at index 2 yes, at index 3 no. If they
    // arrive, _refresh sees the new count and moves to the item's new page.
    if (index <= 2) appstate::logged(_state.extendViewerIfNeeded(), "extendViewerIfNeeded");
    if (!self) return;
    _pokeChrome();
}

void MediaViewer::_go(int delta) {
    if (n() < 2 || _closing) return;
    if (_zoomed) _resetZoom();
    _jumpTo(_page + delta);
}

// A strip index names an item, not a page, so it is translated relative to the current page before
// the jump.
void MediaViewer::_jumpToIndex(qint64 index) {
    if (_closing || n() < 2) return;
    if (_zoomed) _resetZoom();
    _jumpTo(viewer::stripJumpPage(_page, index, n()));
}

// Direction 1 is the next page, -1 the previous, 0 slides back. At width 1000 a drag of -300 with
// direction 1 runs on to -1000, which brings the next page to x = 0.
void MediaViewer::_settleTo(int direction) {
    _settleDirection = direction;
    const double target = -double(direction) * width();
    if (_state.motionReduced()) {
        _drag = target;
        _onSettleFinished();
        return;
    }
    _settle.stop();
    _settle.setStartValue(_drag);
    _settle.setEndValue(target);
    _settle.start();
}

// Clears the drag and moves `_page` together: the neighbour that has slid to x = 0 is the current
// page at drag 0, so nothing shifts on screen. The direction is read before it is reset.
void MediaViewer::_onSettleFinished() {
    const int direction = _settleDirection;
    _settleDirection = 0;
    _drag = 0;
    if (direction == 0) return _placePages();
    _jumpTo(_page + direction);
}

// ---- Pointer -----------------------------------------------------------------------------------------

void MediaViewer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (_closing) return;
    const ViewerItem *item = _cur();
    if (event->button() == Qt::RightButton) {
        if (item) _openMenu(event->globalPosition(), item->isVideo());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    _pressAt = event->position();
    _lastMove = event->position();
    _pressMs = QDateTime::currentMSecsSinceEpoch();
    _dragging = false;
    // Decided at the press: on a zoomed photo the whole gesture pans and does not turn the page.
    _panning = _zoomed;
    _settle.stop();
}

void MediaViewer::mouseMoveEvent(QMouseEvent *event) {
    _pokeChrome();
    if (!_pressAt || _closing) return;
    const QPointF pos = event->position();
    const double dx = pos.x() - _pressAt->x();
    if (_panning) {
        // Panning takes the step since the last move, while paging below takes the whole distance
        // from the press.
        _pan(pos - _lastMove);
    } else if (n() >= 2 && !_zoomed && (_dragging || std::abs(dx) > viewer::kDragSlop)) {
        // Once a drag has begun the slop no longer counts, so the page also follows the pointer
        // back to where it started. The clamp to one width keeps to the neighbours that are built.
        _dragging = true;
        _drag = std::clamp(dx, -double(width()), double(width()));
        _placePages();
    }
    _lastMove = pos;
}

void MediaViewer::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressAt) return;
    const QPointF start = *_pressAt;
    _pressAt.reset();
    const bool moved = (event->position() - start).manhattanLength() > viewer::kDragSlop;
    if (_dragging) {
        _dragging = false;
        // At least 1 ms, to avoid dividing by zero on an instant release. The speed is the average
        // since the press: 80 px in 50 ms is 1.6 px/ms, and holding still before a flick lowers
        // it.
        const double elapsed = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - _pressMs);
        const double speed = std::abs(_drag) / elapsed;
        // Turns after a long enough drag, or after a quick one that also passes a minimum
        // distance. A negative drag moved the pages left and so leads to the next one.
        const bool turn = std::abs(_drag) > width() * viewer::kTurnShare ||
                          (speed > viewer::kTurnSpeedPxPerMs && std::abs(_drag) > viewer::kFlingMinPx);
        _settleTo(turn ? (_drag < 0 ? 1 : -1) : 0);
        return;
    }
    const bool panned = _panning;
    _panning = false;
    // A pan ends here, but a press on a zoomed photo that did not move goes on below as a tap.
    if (panned && moved) return;
    // A tap on a video page is the page's (its picture toggles, the bands beside it close).
    if (!moved && !_closing) {
        if (auto *video = qobject_cast<ViewerVideoPage *>(_slots.value(_page))) {
            video->tapAt(video->mapFrom(this, event->position()));
            return;
        }
    }
    // A tap that no page content takes reaches the backdrop.
    if (!moved && !_closing && !_pageContains(event->position())) _requestClose();
}

bool MediaViewer::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a change, not a scale: 0.05 becomes the factor 1.05. Sharpening
            // waits for the gesture's end, so that not every step asks for a new decode.
            _pinch(1.0 + gesture->value());
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            _sharpenAfterZoom();
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- Keys ---------------------------------------------------------------------------------------------

bool MediaViewer::_onKey(QKeyEvent *event) {
    // Combinations with these modifiers are left to other handlers; Shift is not among them and
    // does not stop a key.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const ViewerItem *item = _cur();
    const viewer::KeyContext context{.menuOpen = _menuAt.has_value(),
                                     .fullScreen = _fullScreen,
                                     .hasVideoPage = _video != nullptr,
                                     .currentIsVideo = item && item->isVideo()};
    using A = viewer::KeyAction;
    const A action = viewer::keyAction(event->key(), event->isAutoRepeat(), context);
    // Escape is reported as used whenever the viewer acts on it or swallows it, whatever the
    // action turns out to be.
    if (event->key() == Qt::Key_Escape && action != A::ignored) DesktopKeys::of(this).consumeEscape(*event);
    switch (action) {
    case A::ignored: return false;
    case A::swallowed: return true;
    case A::closeMenu: _closeMenu(); return true;
    case A::leaveFullScreen: _setFs(false); return true;
    case A::close: _requestClose(); return true;
    case A::previous: _go(-1); return true;
    case A::next: _go(1); return true;
    case A::toggleVideo:
        // Relies on keyAction giving this action only when `hasVideoPage` is set; there is no null
        // check here.
        _video->toggle();
        _pokeChrome();
        return true;
    case A::toggleFullScreen: _setFs(!_fullScreen); return true;
    }
    return false;
}

void MediaViewer::keyPressEvent(QKeyEvent *event) {
    if (_onKey(event)) event->accept();
    else event->ignore();
}

// ---- Chrome visibility, full screen, video, picture-in-picture, close -----------------------------

void MediaViewer::_pokeChrome() {
    if (_chromeHidden) {
        _chromeHidden = false;
        unsetCursor();
        _refreshChrome();
    }
    // Each sign of activity restarts the countdown. With a paused video, a photo or an open menu
    // it is not started again, so the chrome stays.
    _chromeTimer.stop();
    if (_video && _video->playing() && !_menuAt) _chromeTimer.start();
}

void MediaViewer::_setFs(bool on) {
    if (on == _fullScreen) return;
    _fullScreen = on;
    if (fullScreenCall) fullScreenCall(on);
    _refreshChrome();
}

// A leaving page clears the handle only if it is still the current one, so a late detach cannot
// remove the page that attached after it. The countdown is then judged anew, as it depends on the
// video.
void MediaViewer::_onVideoHandle(ViewerVideoHandle *handle, bool gone) {
    if (!gone) _video = handle;
    else if (_video == handle) _video = nullptr;
    _pokeChrome();
}

void MediaViewer::_pip() {
    const ViewerItem *item = _cur();
    if (!item || !_video) return;
    // Read before the page is silenced, so that the small player goes on from the position and
    // play state the user saw.
    const VideoResume resume{.position = _video->position(), .playing = _video->playing()};
    _video->silence();
    _video = nullptr;
    // The state closes the viewer at once, which drops this view: queued, after this handler.
    const ViewerItem handed = *item;
    QPointer<AppState> state(&_state);
    QMetaObject::invokeMethod(
        &_state,
        [state, handed, resume] {
            if (state) state->openVideoPip(handed, resume);
        },
        Qt::QueuedConnection);
}

void MediaViewer::_requestClose() {
    if (_closing) return;
    // Set before anything else: from here on pointer input, paging and further close requests are
    // turned away.
    _closing = true;
    _video = nullptr;
    if (_zoomed) _resetZoom();
    _chromeTimer.stop();
    unsetCursor();
    _refreshChrome();
    _closeTimer.start();
    if (_state.motionReduced()) {
        QMetaObject::invokeMethod(&_state, &AppState::closeMediaViewer, Qt::QueuedConnection);
        return;
    }
    // If the opening is still running it simply turns round: closing at 40% runs from 40% back to
    // 0. A finished animation is put at its end and started anew.
    _openCtrl.setDirection(QAbstractAnimation::Backward);
    if (_openCtrl.state() != QAbstractAnimation::Running) {
        _openCtrl.setCurrentTime(_openCtrl.duration());
        _openCtrl.start();
    }
    _applyTransition();
}

// ---- Lifecycle ---------------------------------------------------------------------------------------

void MediaViewer::showEvent(QShowEvent *) {
    // Focus is taken only at the first show, and queued, so that it happens after the show is
    // complete; a later show leaves the focus where it is.
    if (_focusGiven) return;
    _focusGiven = true;
    QPointer<MediaViewer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// The opening and closing animation is left alone, because its backward end is what closes the
// viewer.
void MediaViewer::hideEvent(QHideEvent *) {
    _settle.stop();
    _za.stop();
    _chromeFade.stop();
}

// Pages that already exist are asked for a sharper decode, then _syncPages builds missing ones at
// the new size, which includes the first pages if the view began with no size.
void MediaViewer::resizeEvent(QResizeEvent *) {
    _pagesLayer->setGeometry(rect());
    // A larger window wants the pictures decoded larger.
    for (QWidget *widget : std::as_const(_slots)) {
        auto *photo = qobject_cast<ViewerPhotoPage *>(widget);
        if (!photo) continue;
        const QRectF fitted = viewer::fittedRect(photo->file().w, photo->file().h, size());
        photo->sharpen(int(std::lround((fitted.isEmpty() ? width() : fitted.width()) * devicePixelRatioF())));
    }
    _syncPages();
    _placePages();
    _layoutChrome();
    _refreshMenu();
}

// The parent owns the returned view; without a parent the caller does.
QWidget *makeMediaViewer(AppState &state, QWidget *parent) { return new MediaViewer(state, parent); }
