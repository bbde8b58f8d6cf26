#pragma once
// MediaViewer: the photos and videos of the open chat over the whole window, one at a time. It
// reads the viewer fields of its window's AppState and calls its viewer operations; the shell
// lays it over its content while `viewer.viewerItems` is set and drops it when they clear.
// Parts: media_viewer.cpp (start, pager, keys, chrome visibility, full screen, close),
// media_viewer_zoom.cpp (the photo's zoom and pan), media_viewer_layers.cpp (the backdrop, the
// chrome's layout and fade, the menu, the flying image). The pure rules are in
// media_viewer_rules.h, the pieces in media_viewer_chrome.h, the actions in
// media_viewer_actions.h.

#include "state/app_state_records.h"

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class ChatPhotoPreview;
class MediaCache;
class QGraphicsOpacityEffect;
class ViewerVideoHandle;

namespace viewer {
class ArrowStrip;
class BottomInfo;
class Filmstrip;
class TopBar;
class ViewerMenu;
}  // namespace viewer

class MediaViewer : public QWidget {
    Q_OBJECT
public:
    explicit MediaViewer(AppState &state, QWidget *parent = nullptr);
    ~MediaViewer() override;

    /// Enters or leaves window full screen; the window's own call by default (tests replace it).
    std::function<void(bool on)> fullScreenCall;
    /// How the flying image and the thumbnails get a picture from an address (tests replace it);
    /// by default the window's media path.
    using PictureLoader = std::function<void(const QString &url, int decodeWidth, QObject *context,
                                             std::function<void(const QImage &)> done)>;
    PictureLoader pictureLoader;

    // What tests and the gallery read.
    qint64 page() const { return _page; }
    qint64 n() const;
    qint64 currentIndex() const;
    bool zoomed() const { return _zoomed; }
    QTransform zoom() const { return _zoomCtrl; }
    bool zoomAnimating() const { return _za.state() == QAbstractAnimation::Running; }
    bool chromeVisible() const { return !_chromeHidden && !_closing && !_fullScreen; }
    bool chromeHidden() const { return _chromeHidden; }
    bool closing() const { return _closing; }
    bool openDone() const { return _openDone; }
    bool fullScreen() const { return _fullScreen; }
    bool menuOpen() const { return _menuAt.has_value(); }
    bool menuIsVideo() const { return _menuVideo; }
    bool heroShown() const;
    bool heroPictureReady() const { return !_heroPicture.isNull(); }
    QRectF heroRectNow() const;
    double openValue() const;
    double pagesOpacity() const;
    ViewerVideoHandle *video() const { return _video; }
    viewer::TopBar *topBar() const { return _topBar; }
    viewer::BottomInfo *bottomInfo() const { return _bottomInfo; }
    viewer::ArrowStrip *arrow(bool left) const { return left ? _prevArrow : _nextArrow; }
    viewer::Filmstrip *filmstrip() const { return _strip; }
    viewer::ViewerMenu *menu() const { return _menu; }
    QTimer &chromeTimer() { return _chromeTimer; }
    QTimer &closeTimer() { return _closeTimer; }
    QVariantAnimation &openAnimation() { return _openCtrl; }
    /// The page widget shown for `page`, or null when it is not built.
    QWidget *pageWidget(qint64 page) const { return _slots.value(page); }
    /// The photo view on the current page, or null.
    ChatPhotoPreview *currentPhoto() const;
    /// Freezes the opening at `t` (0..1) for the gallery.
    void holdOpeningAt(double t);
    /// Makes `handle` the video page on screen, as a video page does when it attaches (tests).
    void attachVideo(ViewerVideoHandle *handle) { _onVideoHandle(handle); }
    void detachVideo(ViewerVideoHandle *handle) { _onVideoHandle(handle, true); }

    // The operations the chrome, the keys and the pages run.
    void _go(int delta);
    bool _onKey(QKeyEvent *event);
    void _pokeChrome();
    void _setFs(bool on);
    void _requestClose();
    void _pip();
    void _onVideoHandle(ViewerVideoHandle *handle, bool gone = false);
    void _openMenu(QPointF globalPos, bool video);
    void _closeMenu();
    void _download();
    void _copyImage();
    void _copyFrame();
    void _forwardFromViewer();
    void _deleteFromViewer();
    void _wheelZoom(double factor);
    void _resetZoom();
    void _jumpToIndex(qint64 index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    class HeroLayer;
    class MenuLayer;
    friend class HeroLayer;
    friend class MenuLayer;

    // Start, pages and the pager (media_viewer.cpp).
    const QList<ViewerItem> &_items() const;
    const ViewerItem *_cur() const;
    qint64 _real(qint64 page) const;
    void _refresh();
    void _onPageChanged(qint64 page);
    void _jumpTo(qint64 page);
    void _syncPages();
    QWidget *_buildPage(qint64 page);
    void _placePages();
    void _settleTo(int direction);
    void _onSettleFinished();
    QRectF _contentRect(qint64 page) const;
    bool _pageContains(QPointF pos) const;

    // Zoom (media_viewer_zoom.cpp).
    QTransform _zoomTarget(double x) const;
    void _animateZoomTo(const QTransform &m);
    void _onZoomTick();
    void _setZoom(const QTransform &m);
    void _syncZoom();
    void _pan(QPointF delta);
    void _pinch(double factor);
    void _sharpenAfterZoom();

    // Layers: chrome, menu and flying image (media_viewer_layers.cpp).
    void _buildChrome();
    void _layoutChrome();
    void _refreshChrome();
    void _fade(bool visible);
    void _applyFade();
    void _refreshMenu();
    QPointer<MediaCache> _mediaCache() const;
    bool _heroActive(const ViewerItem *item) const;
    void _heroImage(const MediaFile &file);
    void _applyTransition();
    double _eased() const;

    AppState &_state;
    qint64 _page = 0;
    bool _pcAttached = false;
    double _drag = 0;  // pixels the pages are dragged by, along x
    std::optional<QPointF> _pressAt;
    QPointF _lastMove;
    qint64 _pressMs = 0;
    bool _dragging = false;
    bool _panning = false;
    QVariantAnimation _settle;
    int _settleDirection = 0;
    QWidget *_pagesLayer = nullptr;
    QGraphicsOpacityEffect *_pagesFade = nullptr;
    QMap<qint64, QWidget *> _slots;  // page number -> page widget (the current one and its neighbours)
    qint64 _zoomPage = 0;            // the page `_zoomCtrl` belongs to

    QTransform _zoomCtrl;
    bool _zoomed = false;
    QVariantAnimation _za;
    QTransform _zoomFrom, _zoomTo;

    std::optional<QPointF> _menuAt;
    bool _menuVideo = false;
    QVariantAnimation _openCtrl;
    std::optional<QRectF> _fromRect;  // in this view's coordinates
    qint64 _startIndex = 0;
    qint64 _seenCount = 1;
    bool _closing = false;
    bool _openDone = false;
    bool _fullScreen = false;
    bool _chromeHidden = false;
    QTimer _chromeTimer;
    QTimer _closeTimer;
    ViewerVideoHandle *_video = nullptr;
    bool _focusGiven = false;
    std::optional<double> _heldAt;

    viewer::TopBar *_topBar = nullptr;
    viewer::BottomInfo *_bottomInfo = nullptr;
    viewer::ArrowStrip *_prevArrow = nullptr;
    viewer::ArrowStrip *_nextArrow = nullptr;
    viewer::Filmstrip *_strip = nullptr;
    QList<QGraphicsOpacityEffect *> _chromeEffects;
    QVariantAnimation _chromeFade;
    bool _chromeShown = true;
    MenuLayer *_menuLayer = nullptr;
    viewer::ViewerMenu *_menu = nullptr;
    HeroLayer *_hero = nullptr;
    QImage _heroPicture;
    QString _heroKey;
};

/// The view table's factory of the "MediaViewer" layer.
QWidget *makeMediaViewer(AppState &state, QWidget *parent);
