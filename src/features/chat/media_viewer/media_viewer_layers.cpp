// MediaViewer: the layers over and under the pages. The backdrop, the chrome's layout and its
// shared fade, the context menu and its actions, and the flying image of the opening and
// closing transition.

#include "features/chat/media_viewer/media_viewer.h"

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/media_viewer/media_viewer_actions.h"
#include "features/chat/media_viewer/media_viewer_chrome.h"
#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_tokens.h"
#include "features/chat/media_viewer/media_viewer_rules.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "l10n/l10n.h"
#include "platform/media_player/video_view.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "util/log.h"

#include <QDate>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> loadLocalInto(QString key, QByteArray bytes, int width, QPointer<QObject> context,
                            std::function<void(const QImage &)> done) {
    QImage image = co_await ChatPhotoPreview::loadLocal(key, bytes, width);
    // The context is tested after the wait: if it has been destroyed, the result is dropped and
    // `done`, which may refer to it, is not called.
    if (context) done(image);
}

}  // namespace

// The flying image: the tile's picture on its way between the tile and its fitted place.
class MediaViewer::HeroLayer : public QWidget {
public:
    explicit HeroLayer(MediaViewer *owner)
        : QWidget(owner),
          _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // heroShown turns true as soon as a picture key is set, which can be before the picture
        // has been decoded. Until it arrives there is nothing to draw.
        if (!_owner->heroShown() || _owner->_heroPicture.isNull()) return;
        const QRectF box = _owner->heroRectNow();
        // Box and radius are both worked out on each paint from the owner's progress, so an
        // update() is enough to move the image.
        const double radius = viewer::heroRadius(_owner->_eased());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        p.setClipPath(clip);
        ChatPhotoPreview::paintPicture(p, box, _owner->_heroPicture, PhotoFit::cover);
    }

private:
    MediaViewer *_owner;
};

// The menu's layer over the whole viewer: a press outside the panel closes the menu.
class MediaViewer::MenuLayer : public QWidget {
public:
    explicit MenuLayer(MediaViewer *owner)
        : QWidget(owner),
          _owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Accepted so that the press which closes the menu does not also act on the viewer
        // beneath.
        event->accept();
        _owner->_closeMenu();
    }
    // Swallowed so that the wheel does not reach the viewer while the menu is open.
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    MediaViewer *_owner;
};

// ---- Pictures -------------------------------------------------------------------------------------

namespace {

/// Loads `file`'s picture at `width`: bytes and local files on a worker, addresses through `loader`.
void loadPicture(const MediaFile &file, int width, QObject *context, const MediaViewer::PictureLoader &loader,
                 std::function<void(const QImage &)> done) {
    // `done` may run before this function returns, as in the branches without a loader or with a
    // broken source. A caller must therefore set the state its callback reads before calling.
    switch (ChatPhotoPreview::sourceOf(file)) {
    case PhotoSource::bytes:
    case PhotoSource::path:
        // The returned task is not kept: the coroutine runs on by itself and reports through
        // `done`. For a file that carries no bytes the array is empty, and loadLocal has just the
        // key to find the picture by.
        loadLocalInto(ChatPhotoPreview::pictureKey(file), file.bytes.value_or(QByteArray()), width,
                      QPointer<QObject>(context), std::move(done));
        return;
    case PhotoSource::url:
        if (loader) loader(*file.url, width, context, std::move(done));
        else done(QImage());
        return;
    case PhotoSource::broken: done(QImage()); return;
    }
}

}  // namespace

// ---- Chrome ---------------------------------------------------------------------------------------

void MediaViewer::_buildChrome() {
    // Created before the chrome pieces, so as an earlier sibling it lies beneath them.
    _hero = new HeroLayer(this);
    _topBar = new viewer::TopBar([this] { _download(); }, [this] { _requestClose(); }, this);
    _topBar->setObjectName(QStringLiteral("viewerTopBar"));
    _bottomInfo = new viewer::BottomInfo(this);
    _prevArrow = new viewer::ArrowStrip(
        true, [this] { _go(-1); }, this);
    _nextArrow = new viewer::ArrowStrip(
        false, [this] { _go(1); }, this);
    _strip = new viewer::Filmstrip([this](qint64 index) { _jumpToIndex(index); }, this);
    _strip->setLoader(
        [this](const MediaFile &file, int width, QObject *context, std::function<void(const QImage &)> done) {
            // pictureLoader is read when a thumbnail is asked for, not when the strip is built, so
            // a loader set later is used as well.
            loadPicture(file, width, context, pictureLoader, std::move(done));
        });
    for (QWidget *piece : std::initializer_list<QWidget *>{_topBar, _bottomInfo, _prevArrow, _nextArrow, _strip}) {
        // One effect for each piece, since a widget owns its effect and cannot share it.
        // _applyFade gives them all the same opacity, which lets _fade read the first for the
        // whole set.
        auto *effect = new QGraphicsOpacityEffect(piece);
        effect->setEnabled(false);
        piece->setGraphicsEffect(effect);
        _chromeEffects.append(effect);
    }
    _chromeFade.setDuration(viewer::kFadeMs);
    // Placeholder ends: _fade sets both before it starts the animation.
    _chromeFade.setStartValue(1.0);
    _chromeFade.setEndValue(1.0);
    connect(&_chromeFade, &QVariantAnimation::valueChanged, this, [this] { _applyFade(); });
    // By the time `finished` arrives the animation is no longer running, so this pass takes the
    // exact end value from _chromeShown.
    connect(&_chromeFade, &QVariantAnimation::finished, this, [this] { _applyFade(); });
    // The thumbnails, bottom information and top bar start hidden under a flying image.
    _chromeShown = false;
    _applyFade();
}

void MediaViewer::_layoutChrome() {
    const int W = width();
    const int H = height();
    const bool strip = n() >= 2;
    _hero->setGeometry(rect());
    _topBar->setGeometry(0, 0, W, int(viewer::kTopBarHeight));
    const int info = _bottomInfo->heightFor();
    // The information block sits on the thumbnail strip when there is one, and on the bottom edge
    // otherwise.
    _bottomInfo->setGeometry(0, H - info - (strip ? int(viewer::kStripHeight) : 0), W, info);
    // A window lower than the two margins together would give a negative height, hence the floor
    // of 0.
    const int arrowHeight = std::max(0, H - int(viewer::kArrowTop + viewer::kArrowBottom));
    _prevArrow->setGeometry(int(viewer::kArrowInset), int(viewer::kArrowTop), int(viewer::kArrowWidth), arrowHeight);
    _nextArrow->setGeometry(W - int(viewer::kArrowInset + viewer::kArrowWidth), int(viewer::kArrowTop),
                            int(viewer::kArrowWidth), arrowHeight);
    _strip->setGeometry(0, H - int(viewer::kStripHeight), W, int(viewer::kStripHeight));
    if (_menuLayer) _menuLayer->setGeometry(rect());
}

// Brings the chrome in line with the current item, the menu of pieces that a single item does
// without, and the transition. It is safe to repeat: the setters skip unchanged values and _fade
// does nothing when the visibility stays the same.
void MediaViewer::_refreshChrome() {
    const qint64 count = n();
    const ViewerItem *item = _cur();
    const qint64 index = currentIndex();
    const bool strip = count >= 2;
    _topBar->setCounter(index, count);
    // Without a current item the last sender and date stay in place.
    if (item) {
        const QString sender =
            item->message.out ? l10n::tr("Вы") : _state.playbackTitleFor(_state.openChat.activeChatId, item->message);
        _bottomInfo->setLines(sender, viewer::fmtWhen(item->message, QDate::currentDate()), item->isVideo());
    }
    _prevArrow->setVisible(strip);
    _nextArrow->setVisible(strip);
    _strip->setVisible(strip);
    if (strip) _strip->setItems(&_items(), index);
    // Comes after setLines, because the block's height depends on whether the item is a video.
    _layoutChrome();
    // The smaller set of pieces applies to a single item and to full screen alike, so both use the
    // same inset for the video controls.
    const double inset = count < 2 || _fullScreen ? viewer::kVideoInsetSingle : viewer::kVideoInsetStrip;
    for (QWidget *page : std::as_const(_slots))
        if (auto *video = qobject_cast<ViewerVideoPage *>(page))
            video->setChrome(!_chromeHidden && !_closing, _fullScreen, inset);
    // Set from heroShown() here, so _applyTransition, which compares the two, does not call back
    // for the same state.
    _hero->setVisible(heroShown());
    _hero->update();
    // The chrome waits for the flying image to land, even when it would otherwise be visible.
    _fade(chromeVisible() && !heroShown());
}

void MediaViewer::_fade(bool visible) {
    // Input is switched before the early return and without waiting for the fade: pieces on their
    // way out let presses through at once. The information block is left out because it takes no
    // input at all.
    for (QWidget *piece : std::initializer_list<QWidget *>{_topBar, _prevArrow, _nextArrow, _strip})
        piece->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (visible == _chromeShown) return;
    _chromeShown = visible;
    // From the opacity on screen, which a stopped fade may no longer hold as its value.
    QGraphicsOpacityEffect *first = _chromeEffects.first();
    // A disabled effect means the piece is drawn in full, so its opacity counts as 1. A fade-out
    // turned back at 0.4 starts the fade-in from 0.4 and does not jump.
    const double from = first->isEnabled() ? first->opacity() : 1.0;
    _chromeFade.stop();
    _chromeFade.setStartValue(from);
    _chromeFade.setEndValue(visible ? 1.0 : 0.0);
    // With reduced motion, or while the viewer is not on screen, the end state is applied at once.
    // The animation is stopped here, so _applyFade takes its value from _chromeShown.
    if (_state.motionReduced() || !isVisible()) {
        _chromeFade.setCurrentTime(_chromeFade.duration());
        _applyFade();
        return;
    }
    _chromeFade.start();
}

void MediaViewer::_applyFade() {
    const double v = _chromeFade.state() == QAbstractAnimation::Running ? _chromeFade.currentValue().toDouble()
                                                                        : (_chromeShown ? 1.0 : 0.0);
    for (QGraphicsOpacityEffect *effect : std::as_const(_chromeEffects)) {
        effect->setOpacity(v);
        // At full opacity the effect is switched off, so the pieces paint directly and not through
        // an offscreen picture.
        effect->setEnabled(v < 1.0);
    }
}

// ---- Menu -----------------------------------------------------------------------------------------

void MediaViewer::_openMenu(QPointF globalPos, bool video) {
    if (_closing) return;
    // _menuAt is what says that the menu is open: _refreshMenu builds or removes the menu
    // according to it, and _closeMenu clears it.
    _menuAt = globalPos;
    _menuVideo = video;
    _chromeTimer.stop();
    // An open panel may be for the other variant, so it is dropped and built anew. The layer under
    // it is kept.
    if (_menu) {
        _menu->deleteLater();
        _menu = nullptr;
    }
    _refreshMenu();
}

void MediaViewer::_closeMenu() {
    // Does nothing when no menu is open, so the actions can call it without asking first.
    if (!_menuAt) return;
    _menuAt.reset();
    _refreshMenu();
    _pokeChrome();
}

void MediaViewer::_refreshMenu() {
    if (!_menuAt) {
        if (_menuLayer) {
            // Deleted later: the row that closed it may still be in its own click handler.
            _menuLayer->hide();
            _menuLayer->deleteLater();
            _menuLayer = nullptr;
            // The panel is a child of the layer and is deleted with it, so clearing the pointer is
            // enough.
            _menu = nullptr;
        }
        return;
    }
    if (!_menuLayer) {
        _menuLayer = new MenuLayer(this);
        _menuLayer->setObjectName(QStringLiteral("viewerMenuLayer"));
        _menuLayer->setGeometry(rect());
        _menuLayer->show();
    }
    // Raised on each refresh, so that the menu stays above siblings that were raised in the
    // meantime.
    _menuLayer->raise();
    if (!_menu) {
        QPointer<MediaViewer> self(this);
        // Wraps an action that closes the viewer. It is queued so that it starts after the row's
        // click handler has returned, and it is dropped if the viewer is destroyed before its
        // turn.
        const auto later = [self](void (MediaViewer::*action)()) {
            return [self, action] {
                if (self) QMetaObject::invokeMethod(self, action, Qt::QueuedConnection);
            };
        };
        viewer::ViewerMenu::Actions actions;
        actions.showInChat = [self] {
            if (!self) return;
            self->_closeMenu();
            // The state is the receiver, and the call waits in the event queue until the click has
            // been handled.
            QMetaObject::invokeMethod(&self->_state, &AppState::goToViewerMessage, Qt::QueuedConnection);
        };
        actions.copy = [self] {
            if (!self) return;
            self->_closeMenu();
            // _closeMenu leaves _menuVideo as it was, so the variant can still be read here.
            if (self->_menuVideo) self->_copyFrame();
            else self->_copyImage();
        };
        actions.forward = later(&MediaViewer::_forwardFromViewer);
        actions.save = [self] {
            if (!self) return;
            self->_closeMenu();
            self->_download();
        };
        actions.remove = later(&MediaViewer::_deleteFromViewer);
        actions.close = [self] {
            if (self) self->_requestClose();
        };
        _menu = new viewer::ViewerMenu(_menuVideo, *_state.tokens(), std::move(actions), _menuLayer);
        _menu->setObjectName(QStringLiteral("viewerMenu"));
        _menu->show();
    }
    // The position is kept in global coordinates and mapped on each refresh, so an open menu is
    // placed again by the viewer's current position and size.
    const QPointF at = viewer::menuOrigin(mapFromGlobal(_menuAt->toPoint()), size());
    _menu->move(at.toPoint());
}

// ---- Actions --------------------------------------------------------------------------------------

QPointer<MediaCache> MediaViewer::_mediaCache() const {
    // The window's media path, found as the message rows find theirs; the state's otherwise.
    const MessageRowPictures pictures =
        MessageRowPictures::forWidget ? MessageRowPictures::forWidget(this) : MessageRowPictures{};
    return QPointer<MediaCache>(pictures.media ? pictures.media : _state.mediaCache());
}

void MediaViewer::_download() {
    // The file is passed by value, so the save goes on with its own copy when the viewer moves to
    // another item. Without a current item nothing happens.
    if (const ViewerItem *item = _cur()) viewer::download(QPointer<AppState>(&_state), _mediaCache(), item->file);
}

void MediaViewer::_copyImage() {
    if (const ViewerItem *item = _cur()) viewer::copyImage(QPointer<AppState>(&_state), _mediaCache(), item->file);
}

namespace {

QCoro::Task<> copyFrameOf(QPointer<AppState> state, ViewerVideoHandle *handle) {
    std::optional<QByteArray> png;
    // Without a handle `png` stays empty, and viewer::copyFrame answers that with the failure
    // toast.
    if (handle) png = co_await handle->copyFrame();
    co_await viewer::copyFrame(state, png);
}

}  // namespace

void MediaViewer::_copyFrame() { copyFrameOf(QPointer<AppState>(&_state), _video); }

void MediaViewer::_forwardFromViewer() { viewer::forwardFromViewer(_state); }

void MediaViewer::_deleteFromViewer() { viewer::deleteFromViewer(_state); }

// ---- Backdrop and transition ----------------------------------------------------------------------

double MediaViewer::_eased() const {
    // A held value is returned as it is, without easing: holding at 0.5 shows the image halfway,
    // while a running animation at 0.5 shows 0.875.
    if (_heldAt) return *_heldAt;
    const double linear = _openCtrl.currentValue().isValid() ? _openCtrl.currentValue().toDouble() : 0.0;
    // OutCubic is 1 - (1 - t)^3, fast at first and slow at the end: 0.5 gives 1 - 0.125 = 0.875.
    // The image's place and radius, the backdrop and the pages' fade all take this one value and
    // so stay in step.
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(linear);
}

double MediaViewer::openValue() const { return _eased(); }

// Gathers the viewer's state for the rule in viewer::heroActive. The size is asked for because
// heroRectNow fits the picture by its width and height. `hasPicture` means that a key is set, not
// that the picture has been decoded.
bool MediaViewer::_heroActive(const ViewerItem *item) const {
    if (!item) return false;
    return viewer::heroActive({.openDone = _openDone,
                               .closing = _closing,
                               .hasFrom = _fromRect.has_value(),
                               .index = currentIndex(),
                               .startIndex = _startIndex,
                               .hasSize = item->file.w > 0 && item->file.h > 0,
                               .hasPicture = !_heroKey.isEmpty()});
}

bool MediaViewer::heroShown() const { return _heroActive(_cur()); }

QRectF MediaViewer::heroRectNow() const {
    const ViewerItem *item = _cur();
    if (!item || !_fromRect) return {};
    // The tile's rectangle is stored in global coordinates. Its corner is mapped on each call, and
    // its size needs no change.
    const QRectF from(QPointF(mapFromGlobal(_fromRect->topLeft().toPoint())), _fromRect->size());
    return viewer::heroRect(from, viewer::fittedRect(item->file.w, item->file.h, size()), _eased());
}

double MediaViewer::pagesOpacity() const {
    // The pages are hidden while the image flies, or the same picture would be seen twice. Without
    // a flying image they fade along with the eased progress, in both directions.
    if (heroShown()) return 0;
    if (_openDone && !_closing) return 1;
    return _eased();
}

void MediaViewer::_heroImage(const MediaFile &file) {
    _heroKey = ChatPhotoPreview::pictureKey(file);
    // Without a key heroShown stays false, and the viewer opens with the fade alone.
    if (_heroKey.isEmpty()) return;
    // The picture decodes at the window's width in device pixels.
    QWidget *host = parentWidget() ? parentWidget() : this;
    // A window 1280 wide at a pixel ratio of 1.5 gives 1920. The floor of 1 covers a window that
    // has no width yet.
    const int width = std::max(1, int(std::lround(host->width() * devicePixelRatioF())));
    QPointer<MediaViewer> self(this);
    const QString key = _heroKey;
    loadPicture(file, width, this, pictureLoader, [self, key](const QImage &image) {
        // A later call may have set another key while this picture was loading; its result is then
        // out of date and is dropped.
        if (!self || self->_heroKey != key) return;
        // A picture that does not decode opens and closes with the fade instead.
        if (image.isNull()) self->_heroKey.clear();
        self->_heroPicture = image;
        self->_applyTransition();
        self->_refreshChrome();
    });
}

void MediaViewer::holdOpeningAt(double t) {
    _openCtrl.stop();
    // Marked as not done, so that the image, the pages and the backdrop follow the held value and
    // not the finished state.
    _openDone = false;
    _heldAt = t;
    _applyTransition();
    _refreshChrome();
    // A held frame shows the chrome where it ends up, not halfway through its fade.
    if (_chromeFade.state() == QAbstractAnimation::Running) _chromeFade.setCurrentTime(_chromeFade.duration());
    _applyFade();
}

void MediaViewer::_applyTransition() {
    const double opacity = pagesOpacity();
    // The page layer has a fade effect only while it fades: a video view under an effect cannot
    // be opaque, and without one a frame repaints the picture alone.
    if (const bool fading = opacity < 1.0; fading != (_pagesFade != nullptr)) {
        if (fading) {
            _pagesFade = new QGraphicsOpacityEffect(_pagesLayer);
            _pagesLayer->setGraphicsEffect(_pagesFade);
        } else {
            _pagesLayer->setGraphicsEffect(nullptr);  // deletes the effect
            _pagesFade = nullptr;
        }
        // Runs after the effect has been set or removed, so each video view checks its cover
        // against the new state.
        for (platform::VideoView *view : _pagesLayer->findChildren<platform::VideoView *>()) view->refreshCover();
    }
    if (_pagesFade) _pagesFade->setOpacity(opacity);
    _placePages();
    const bool hero = heroShown();
    // The chrome is refreshed when the flying image appears or goes, not on each step of the
    // animation.
    if (_hero->isVisible() != hero) _refreshChrome();
    _hero->update();
    // Repaints the backdrop, whose opacity follows the same progress.
    update();
}

void MediaViewer::paintEvent(QPaintEvent *) {
    if (n() == 0) return;
    QPainter p(this);
    // Once open and not closing, the backdrop stands at its full alpha whatever the animation
    // holds. While opening or closing it is scaled by the eased progress: at 0.875 it has 0.875 of
    // kBackdropAlpha.
    const double t = _openDone && !_closing ? 1.0 : _eased();
    p.setOpacity(viewer::kBackdropAlpha * t);
    p.fillRect(rect(), viewer::kBackdrop);
}
