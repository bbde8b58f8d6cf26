/*
 * Shows one body at a time for the phone's current tab and arranges it with the update banner and,
 * on the profile tab, an app bar. setNav changes the tab or search state, _refresh replaces the
 * body if its kind differs, and _layout hands out the geometry and passes insets to the chats
 * body. That body reacts to state changes by refreshing its list and top row, and fades the rows
 * when the folder or quick filter changes. Chats, menus and the drawer are opened through
 * callbacks first, then through the shell host.
 */
#include "features/mobile/mobile_home.h"

#include "app/shell.h"
#include "app/view_table.h"
#include "features/chat/update/update_views.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_search.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "widgets/curves.h"
#include "widgets/edge_veil.h"
#include "widgets/swipe_controller.h"
#include "widgets/virtual_list.h"

#include <QPainter>
#include <QResizeEvent>

double homeBottomPad(double barInset, bool searching, bool voicePlate) {
    const double pad = barInset + (searching ? mobile_home::kBottomPadSearching : mobile_home::kBottomPad);
    // The voice plate raises the padding where its own value is larger and never lowers it. During
    // a search it has no effect.
    if (voicePlate && !searching) return std::max(pad, barInset + mobile_home::kBottomPadVoicePlate);
    return pad;
}

// ---- MobileHome ---------------------------------------------------------------------------------

MobileHome::MobileHome(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("MobileHome"));
    _banner = new UpdateBanner(state, this);
    watchTokens(this, state);
    connect(&state, &AppState::changed, this, [this] {
        // The voice plate changes the bottom padding; an offered update the top inset.
        GuildState &g = _state.guilds();
        // Compared with the value _layout stored last, so frequent state changes cause a new
        // layout here just when the plate comes or goes.
        const bool plate = g.voiceChannelId.has_value() && !g.stageOpen;
        if (plate != _voicePlate) _layout();
    });
    if (MobileShellHost *host = MobileShellHost::of(parent)) {
        _tab = host->tab();
        _searching = host->searchOpen();
    }
    // Called directly, because setNav returns early when nothing differs and would not build the
    // first body.
    _refresh();
}

MobileHome::~MobileHome() = default;

// Null while another tab's body is shown, so callers have to test the result.
ChatsBody *MobileHome::chats() const { return dynamic_cast<ChatsBody *>(_body.data()); }

void MobileHome::setNav(MobileTab tab, bool searching) {
    if (tab == _tab && searching == _searching) return;
    _tab = tab;
    _searching = searching;
    _refresh();
}

// A set callback wins, then the shell host, then the app state itself, which gets no start
// rectangle. The folder menu and the drawer have no such last step and do nothing without callback
// and host.
void MobileHome::openChat(const QString &chatId, std::optional<QRect> fromRect) {
    if (_calls.onOpenChat) return _calls.onOpenChat(chatId, fromRect);
    if (MobileShellHost *host = MobileShellHost::of(this)) return host->openChat(chatId, fromRect);
    _state.openChatWith(chatId);
}

void MobileHome::openFolderMenu(const QString &folderId, QPoint at) {
    if (_calls.onFolderMenu) return _calls.onFolderMenu(folderId, at);
    if (MobileShellHost *host = MobileShellHost::of(this)) host->openFolderMenu(folderId, at);
}

void MobileHome::openMenu() {
    if (_calls.onMenu) return _calls.onMenu();
    if (MobileShellHost *host = MobileShellHost::of(this)) host->openDrawer();
}

double MobileHome::_barInset() const {
    if (MobileShellHost *host = MobileShellHost::of(this)) return host->shell().barInset();
    return 0;
}

void MobileHome::_refresh() {
    // The search and the chats tab share one chats body, so its state survives the search.
    const MobileTab kind = _searching ? MobileTab::chats : _tab;
    // The missing body is tested too, so a body of the same kind is built again if the old one is
    // gone.
    if (!_body || kind != _bodyFor) {
        delete _body.data();
        // The bar is created again just for the profile tab; _layout tests it for null on the
        // others.
        delete _appBar.data();
        _bodyFor = kind;
        if (kind == MobileTab::chats) {
            _body = new ChatsBody(_state, *this, this);
        } else if (kind == MobileTab::servers) {
            _body = views::make("MobileGuilds", _state, this);
            // views::make can return null. An empty widget then takes the place, so that naming,
            // showing and layout below still work.
            if (!_body) _body = new QWidget(this);
            _body->setObjectName(QStringLiteral("MobileGuilds"));
        } else {
            QPointer<MobileHome> self(this);
            _appBar = new MobileAppBar(
                *_state.tokens(), 0,
                [self] {
                    if (self) self->openMenu();
                },
                QStringLiteral("Профиль"), this);
            _appBar->show();
            _body = views::make("MobileProfile", _state, this);
            if (!_body) _body = new QWidget(this);
            _body->setObjectName(QStringLiteral("MobileProfile"));
        }
        // A child created after its parent is visible stays hidden until it is shown.
        _body->show();
    }
    // Outside the branch above, because moving between the chats tab and the search keeps the body
    // and changes its mode alone.
    if (ChatsBody *body = chats()) body->setSearch(_searching);
    _layout();
}

void MobileHome::_layout() {
    GuildState &g = _state.guilds();
    // Stored before the padding is computed, and the value the changed handler compares with.
    _voicePlate = g.voiceChannelId.has_value() && !g.stageOpen;
    const double top = mobileTopInset(this);
    _bottomPad = homeBottomPad(_barInset(), _searching, _voicePlate);
    const int w = width();
    // With no app bar and an update offered, the banner sits under the status area and the body
    // starts below it with no inset of its own; else the body keeps the whole top inset.
    const int bannerH = _banner->isVisibleTo(this) ? _banner->heightForWidth(w) : 0;
    const bool appBar = !_searching && _tab == MobileTab::profile;
    int y = 0;
    // With a top inset of 24 and a banner 40 high, the body starts at 64 with an inset of 0. With
    // no banner it starts at 0 and gets the 24 itself, so its content can scroll under the status
    // area.
    if (!appBar && bannerH > 0) {
        _banner->setGeometry(0, qRound(top), w, bannerH);
        y = qRound(top) + bannerH;
        _bodyTop = 0;
    } else {
        _banner->setGeometry(0, 0, w, bannerH);
        y = bannerH;
        _bodyTop = appBar ? 0 : top;
    }
    if (_appBar) {
        const int barH = _appBar->sizeHint().height();
        _appBar->setGeometry(0, y, w, barH);
        y += barH;
    }
    // The height is held at 0 or more, as banner and bar can be taller than a very small window.
    if (_body) _body->setGeometry(0, y, w, std::max(0, height() - y));
    if (ChatsBody *body = chats()) body->setInsets(_bodyTop, _bottomPad);
    // Bodies are created after the banner and would otherwise lie above it.
    _banner->raise();
}

void MobileHome::resizeEvent(QResizeEvent *) { _layout(); }

void MobileHome::paintEvent(QPaintEvent *) {
    QPainter p(this);
    Wallpaper::paintLayers(p, rect(), *_state.tokens(), QImage(), false, _state.appearance.wallScrim);
}

// ---- ChatsBody ----------------------------------------------------------------------------------

ChatsBody::ChatsBody(AppState &state, MobileHome &home, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _home(home),
      _swipe(std::make_unique<SwipeController>()) {
    setObjectName(QStringLiteral("ChatsBody"));
    _slide.setDuration(mobile_home::kFadeMs);
    _slide.setStartValue(0.0);
    _slide.setEndValue(1.0);
    // Linear on purpose: rowOpacity applies the curve itself, and easing here would bend it twice.
    _slide.setEasingCurve(QEasingCurve::Linear);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this] {
        if (_list) _list->repaintRows();
    });
    // rowOpacity returns 1 once the animation no longer runs, so a last repaint shows the rows at
    // full strength.
    connect(&_slide, &QVariantAnimation::finished, this, [this] {
        if (_list) _list->repaintRows();
    });
    // Later siblings lie on top, so the blur band covers the list and the top row covers the band.
    _list = new HomeChatList(state, *this, this);
    _edge = new EdgeBlur(state, true, topPad(), this);
    _top = new HomeTopRow(*this, this);
    connect(&state, &AppState::changed, this, &ChatsBody::_onState);
    // Fills the quick filters' cover and records the current folder, so the first real folder
    // change is recognised as one.
    _onState();
}

ChatsBody::~ChatsBody() { closeComposeMenu(); }

void ChatsBody::setInsets(double topInset, double bottomPad) {
    if (topInset == _topInset && bottomPad == _bottomPad) return;
    _topInset = topInset;
    _bottomPad = bottomPad;
    _layout();
}

void ChatsBody::setSearch(bool search) {
    // A repeated call does nothing, except when the search is on but its widget is gone; then it
    // is built again.
    if (search == _searchMode && (!search || _search)) return;
    _searchMode = search;
    if (search && !_search) {
        QPointer<ChatsBody> self(this);
        _search = new MobileSearch(
            _state,
            [self](const QString &chatId) {
                if (self) self->_home.openChat(chatId);
            },
            this);
        _search->show();
    } else if (!search && _search) {
        // The search widget is dropped on leaving and starts afresh next time, while the list is
        // merely hidden and stays alive.
        delete _search.data();
    }
    closeComposeMenu();
    _list->setVisible(!search);
    _top->setVisible(!search);
    _edge->setVisible(!search);
    _layout();
}

QStringList ChatsBody::chips() const {
    bool unread = false;
    for (const Chat &chat : _state.folderChats())
        if (chat.unread > 0) {
            unread = true;
            break;
        }
    return home_rules::quickChips(_cover, unread, _quick);
}

void ChatsBody::selectQuick(const QString &key) {
    if (key == _quick) return;
    // Back to the top before the filter changes, so the new and perhaps shorter list is not
    // entered in its middle.
    if (_list->view()->scrollPosition() != 0) _list->view()->scrollTo(0);
    _quick = key;
    _fadeAndJump();
    ++_listTick;
    _list->refresh();
    _top->refresh();
}

// Rises from kFadeFrom to 1 along the curve. With a start of 0.4 and a curve value of 0.5, rows
// would be drawn at 0.4 + 0.6 * 0.5 = 0.7.
double ChatsBody::rowOpacity() const {
    if (!fading()) return 1;
    const double v = _slide.currentValue().toDouble();
    return mobile_home::kFadeFrom + (1 - mobile_home::kFadeFrom) * curves::kEaseOut.at(v);
}

bool ChatsBody::fading() const { return _slide.state() == QAbstractAnimation::Running; }

void ChatsBody::_fadeAndJump() {
    // With reduced motion a running fade is ended and the rows are repainted at full opacity at
    // once.
    if (_state.motionReduced()) {
        _slide.stop();
        _list->repaintRows();
        return;
    }
    // Stopped first, since start() on a running animation would not begin the fade again.
    _slide.stop();
    _slide.start();
}

void ChatsBody::_onState() {
    // The quick filters' cover follows the folders.
    if (_state.folders != _coverFor) {
        _coverFor = _state.folders;
        _cover = home_rules::quickCoverOf(_coverFor);
        _top->refresh();
    }
    // A folder change fades the rows in and puts the list at its top after the frame.
    const QString folder = _state.openChat.folderId;
    // The first call has no earlier folder to compare with, so it records the folder without a
    // fade or a jump.
    if (!_lastFolder) {
        _lastFolder = folder;
    } else if (*_lastFolder != folder) {
        _lastFolder = folder;
        _fadeAndJump();
        QPointer<ChatsBody> self(this);
        // Deferred past the refresh below, so the scroll applies to the new folder's rows and not
        // to the old ones.
        QTimer::singleShot(0, this, [self] {
            if (self) self->_list->view()->scrollTo(0);
        });
    }
    _list->refresh();
    _top->refresh();
}

void ChatsBody::_layout() {
    const int w = width(), h = height();
    // The list fills the whole body and scrolls beneath the top row and the blur band; the top pad
    // alone keeps its first row clear of them.
    _list->setGeometry(0, 0, w, h);
    _list->setPads(topPad(), _bottomPad);
    _edge->setBandHeight(topPad());
    const double side = mobile_home::kTopRowSide;
    // Both sides are taken off the width: 12 on each side of 360 would leave 336. The max keeps a
    // very narrow body from giving a negative width.
    _top->setGeometry(qRound(side), qRound(_topInset + mobile_home::kTopRowGap), std::max(0, w - qRound(2 * side)),
                      qRound(mobile_home::kTopRowHeight));
    if (_search) {
        // The search covers the whole body like the list and gets the raw insets rather than
        // topPad.
        _search->setGeometry(0, 0, w, h);
        _search->setInsets(_topInset, _bottomPad);
    }
    _top->raise();
}

void ChatsBody::resizeEvent(QResizeEvent *) { _layout(); }
