// The phone shell's layer stack: the home, the conversation layer, the call strip, the tab bar,
// the sub-screens, the drawer, the sheet, the folder screens, AppState's overlays, the gesture
// guard and the topmost media viewer and update gate, each placed and shown from the shell's
// navigation state.

#include "features/mobile/mobile_shell.h"

#include "app/view_table.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "features/mobile/mobile_folder_editor.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell_metrics.h"
#include "features/mobile/mobile_tab_bar.h"
#include "state/app_state.h"
#include "widgets/system_aware_horizontal_drag.h"

namespace mobile_shell_layers {

// A sub-screen host's edge-swipe area: a release faster than 250 px/s to the right closes it.
QWidget *swipeToClose(QWidget *screen, std::function<void()> close, QWidget *parent) {
    // Only onEnd is set: the screen does not follow the finger, and a slow drag, however long,
    // leaves it open.
    SystemAwareHorizontalDragArgs args;
    args.edgeWidth = mobileshell::kEdgeWidth;
    args.callbacks.onEnd = [close = std::move(close)](double velocity) {
        if (velocity > mobileshell::kFlingBack && close) close();
    };
    return new SystemAwareHorizontalDrag(screen, std::move(args), parent);
}

}  // namespace mobile_shell_layers

QWidget *MobileShell::_makeHome() {
    // An empty container: _syncLayers puts the body in and can swap it without touching the
    // layer's place in the stack.
    auto *home = new QWidget(_base);
    home->setObjectName(QStringLiteral("MobileHomeLayer"));
    return home;
}

void MobileShell::_buildLayers() {
    // AppState's overlays stack over a base that holds the shell's own layers, so that a press
    // on an empty part of a layer reaches the layers under it.
    _layers = new LayerStack(_state, views::layersOf(views::Host::phone), this);
    _layers->setObjectName(QStringLiteral("PhoneLayers"));
    // The base must exist before the home, the call strip and the tab bar, which are created as
    // its children.
    _base = new QWidget;
    _base->setObjectName(QStringLiteral("PhoneBase"));
    _layers->setBase(_base);
    _home = _makeHome();
    _callStrip = views::make("CallStrip", _state, _base);
    QPointer<MobileShell> self(this);
    _tabBar = new MobileTabBar(_state, _tab, _searchOpen,
                               {.onTab =
                                    [self](MobileTab tab) {
                                        if (self) self->_selectTab(tab);
                                    },
                                .onSearchQuery =
                                    [self](const QString &text) {
                                        if (self) self->_onSearchQuery(text);
                                    },
                                .onOpenSearch =
                                    [self] {
                                        if (self) self->_openSearch();
                                    },
                                .onCloseSearch =
                                    [self] {
                                        if (self) self->_closeSearch();
                                    }},
                               _base);
}

void MobileShell::_syncSubScreens() {
    QPointer<MobileShell> self(this);
    const bool reduced = !_motion();
    const auto host = [&](QPointer<SlideIn> &slot, const char *key, const char *view, bool shown,
                          std::function<void()> close) {
        // A screen that was never asked for costs nothing: its slot is filled the first time it is
        // shown. After that the slot is kept, and closing only passes shown = false.
        if (!slot && !shown) return;
        if (!slot) {
            const QString name = QString::fromLatin1(view);
            // The builder captures AppState and copies of the name and the close step, not the
            // shell or this call's locals, so it stays valid if SlideIn runs it after this method
            // has returned.
            AppState *state = &_state;
            slot = new SlideIn(
                QString::fromLatin1(key), false,
                [state, name, close](QWidget *parent) {
                    return mobile_shell_layers::swipeToClose(views::make(name.toLatin1().constData(), *state, nullptr),
                                                             close, parent);
                },
                _base);
            slot->show();
        }
        slot->setShown(shown, reduced);
    };
    host(_appearance, "slide-appearance", "MobileAppearance", _sub == Sub::appearance, [self] {
        if (self) self->_closeSub();
    });
    host(_profile, "slide-profile", "MobileProfile", _sub == Sub::profile, [self] {
        if (self) self->_closeSub();
    });
    host(_devices, "slide-devices", "MobileConnectDevice", _sub == Sub::devices, [self] {
        if (self) self->_closeSub();
    });
    host(_folderManage, "slide-folders", "MobileFolderManage", _folderManageShown, [self] {
        if (self) self->_closeFolderManage();
    });
    // The folder editor is made for one folder: another folder gets a fresh one.
    if (_folderEditorId && (!_folderEditor || _folderEditorFor != *_folderEditorId)) {
        delete _folderEditor.data();
        _folderEditorFor = *_folderEditorId;
        AppState *state = &_state;
        const MobileFolderEditor::Args args{.folderId = *_folderEditorId,
                                            .addChats = _folderEditorAddChats,
                                            .onClose =
                                                [self] {
                                                    if (self) self->_closeFolderEditor();
                                                },
                                            .dialog = false};
        _folderEditor = new SlideIn(
            QStringLiteral("slide-folderEditor"), false,
            [state, args, self](QWidget *parent) {
                return mobile_shell_layers::swipeToClose(
                    new MobileFolderEditor(*state, args),
                    [self] {
                        if (self) self->_closeFolderEditor();
                    },
                    parent);
            },
            _base);
        _folderEditor->show();
    }
    // Visibility is separate from the folder id: hiding keeps the editor widget, so it can slide
    // out with its content still in place.
    if (_folderEditor) _folderEditor->setShown(_folderEditorShown, reduced);
}

void MobileShell::_syncLayers() {
    // The home body: the phone home once it lands; until then the chat list on the chats tab and
    // an empty body on the others.
    const MobileTab bodyTab = views::hasView("MobileHome") ? MobileTab::search : _tab;
    // MobileTab::search doubles as the mark of the one body that serves the tabs together. With
    // MobileHome registered, bodyTab is the same on each tab and the body is built once; without
    // it, going from chats to servers deletes the Sidebar and makes an empty widget. The null test
    // covers the first build, when _homeBodyTab already reads search.
    if (_home && (!_homeBody || bodyTab != _homeBodyTab)) {
        delete _homeBody.data();
        _homeBodyTab = bodyTab;
        if (bodyTab == MobileTab::search) _homeBody = views::make("MobileHome", _state, _home);
        else if (bodyTab == MobileTab::chats) _homeBody = views::make("Sidebar", _state, _home);
        else {
            _homeBody = new QWidget(_home);
            _homeBody->setObjectName(bodyTab == MobileTab::servers ? QStringLiteral("MobileServersBody")
                                                                   : QStringLiteral("MobileProfileBody"));
        }
        _homeBody->show();
    }
    // The phone home is not rebuilt on a tab change, so it has to be told the tab and the search
    // state here. For the other bodies the cast gives null.
    if (auto *home = dynamic_cast<MobileHome *>(_homeBody.data())) home->setNav(_tab, _searchOpen);
    if (_tabBar) {
        _tabBar->setTab(_tab);
        _tabBar->setSearching(_searchOpen);
    }
    // The drawer: mounted while open.
    if (_drawerOpen && !_drawer) {
        _drawer = views::make("MobileDrawer", _state, _base);
        _drawer->show();
    } else if (!_drawerOpen && _drawer) {
        // The drawer goes at once, with no closing motion from here: _drawerOpen must stay true
        // for as long as the drawer should be seen. The delete also clears the QPointer, so the
        // next opening builds a new one.
        delete _drawer.data();
    }
    // The folder menu: drawn while its folder still exists.
    const bool menu = _folderMenuId && _state.folderById(*_folderMenuId).has_value();
    if (menu && !_folderMenu) {
        _folderMenu = views::make("MobileFolderMenu", _state, _base);
        _folderMenu->show();
    } else if (!menu && _folderMenu) {
        // Later: the menu closes itself from inside its own tap.
        _folderMenu->hide();
        _folderMenu->deleteLater();
        // deleteLater leaves the object alive until the event loop gets to it. Clearing the
        // pointer by hand lets a menu opened before then get its own widget instead of the dying
        // one.
        _folderMenu = nullptr;
    }
    _syncSubScreens();
    // Refreshed before the layout below, which looks up the player capsule and the voice plate
    // among these layers.
    if (_layers) _layers->refresh();
    // The edge width depends on whether an overlay blocks gestures, so a living layer gets fresh
    // settings on each sync; a newly built one takes them at construction.
    if (_chatLayer) _chatLayer->setArgs(_chatDragArgs());
    _syncChatLayer();
    // Last, so that the widgets made above get their geometry and their place in the stacking
    // order.
    _layoutLayers();
}

// Places the layers from the current state and may run at any time, also from _syncChatLayer. The
// conversation layer is only raised here: its geometry depends on _chatValue and is set in
// _syncChatLayer.
void MobileShell::_layoutLayers() {
    const int w = width(), h = height();
    const int top = qRound(layerTopInset());
    if (_home) {
        _home->setGeometry(0, top, w, std::max(0, h - top));
        // The body is a child of the home, so it takes the home's own rect, which starts at (0,
        // 0), and not the home's geometry in the shell.
        if (_homeBody) _homeBody->setGeometry(_home->rect());
    }
    if (_callStrip) {
        // A widget without a layout reports a size hint of -1, which the floor turns into an empty
        // strip.
        const int stripH = std::max(0, _callStrip->sizeHint().height());
        // The strip sits at the bare top inset, while the home starts at layerTopInset(), which
        // leaves room for it under a minimised call.
        _callStrip->setGeometry(0, qRound(mobileTopInset(this)), w, stripH);
    }
    if (_tabBar) {
        const int barH = _tabBar->barHeight();
        // Measured up from the bottom edge: with a height of 800, an inset of 20 and a bar of 60
        // the bar starts at y = 720.
        _tabBar->setGeometry(0, h - qRound(_barInset) - barH, w, barH);
        // _chatOpen falls only when the slide out has ended, so the bar comes back after the
        // conversation has left and not during its way out.
        _tabBar->setVisible(!_chatOpen && _sub == Sub::none && !_folderEditorShown && !_folderManageShown);
    }
    for (SlideIn *slide :
         {_appearance.data(), _profile.data(), _devices.data(), _folderManage.data(), _folderEditor.data()})
        if (slide) slide->setGeometry(rect());
    if (_drawer) _drawer->setGeometry(rect());
    if (_sheetView) _sheetView->setGeometry(rect());
    if (_folderMenu) _folderMenu->setGeometry(rect());
    // _layers and _base are made together in _buildLayers, so one test covers both.
    if (_layers) {
        _layers->setGeometry(rect());
        _base->setGeometry(rect());
        // The capsule and the plate belong to the overlay stack and may not be mounted; a null
        // result skips their placement.
        if (QWidget *capsule = _layers->layer("PlayerCapsule")) {
            const int capH = std::max(0, capsule->sizeHint().height());
            const int side = qRound(mobileshell::kPlayerSide);
            capsule->setGeometry(side, h - qRound(globalPlayerBottom()) - capH, std::max(0, w - 2 * side), capH);
            capsule->setVisible(!_chatOpen || chatPlayerIsCovered(_state));
        }
        if (auto *plate = qobject_cast<QWidget *>(_layers->layer("VoicePlateSlot"))) {
            if (auto *reporter = dynamic_cast<SizeReporter *>(plate)) {
                QPointer<MobileShell> self(this);
                reporter->setOnSize([self](QSize size) {
                    // This test ends the loop that layout and size report would form: a first
                    // report of 48 is stored and lays out again, and a second report of 48 returns
                    // here.
                    if (!self || size.height() == self->_voicePlateHeight) return;
                    self->_voicePlateHeight = size.height();
                    self->_layoutLayers();
                });
            }
            // The bottom edge is fixed by the state and the plate grows upwards from it. Open
            // search adds its own lift on top of either offset, over the bar or over the
            // conversation.
            const double bottom = _barInset + (_chatOpen ? mobileshell::kPlateOverChat : mobileshell::kPlayerOverBar) +
                                  (_searchOpen ? mobileshell::kPlayerOverSearch : 0);
            const int plateH = std::max(0, plate->sizeHint().height());
            const int side = qRound(mobileshell::kPlateSide);
            plate->setGeometry(side, h - qRound(bottom) - plateH, std::max(0, w - 2 * side), plateH);
        }
    }
    // The gesture guard, made anew when its values change.
    const bool subShown = _sub != Sub::none || _folderEditorShown || _folderManageShown;
    SystemGestureGuardArgs guard;
    guard.bottomMin = _chatOpen ? mobileshell::kGuardChatBottom : _barInset + mobileshell::kGuardBarBottom;
    // An open conversation wins over a sub-screen; only with neither up does the gap of the plain
    // home apply.
    guard.bottomRightGap = _chatOpen ? mobileshell::kGuardChatRightGap : subShown ? 0 : mobileshell::kGuardRightGap;
    guard.top = mobileTopInset(this) + mobileshell::kGuardTop;
    guard.sides = false;
    // With a conversation open the bottom strip is off, even though bottomMin is still filled in.
    guard.bottom = !_chatOpen;
    // The key must hold each guard value that can change. `sides` is fixed to false and left out;
    // a new varying value missing here would leave the old guard in place.
    const QList<double> key{guard.bottomMin, guard.bottomRightGap, guard.top, double(guard.bottom)};
    if (!_guard || key != _guardKey) {
        delete _guard.data();
        _guardKey = key;
        // The guard shows itself only while it has strips: shown without them it would cover
        // the whole layout unmasked and take every press.
        _guard = new SystemGestureGuard(guard, _base);
        _guard->setObjectName(QStringLiteral("PhoneGestureGuard"));
    }
    _guard->setGeometry(rect());
    // Bottom to top.
    for (QWidget *layer :
         {static_cast<QWidget *>(_home.data()), static_cast<QWidget *>(_chatLayer.data()), _callStrip.data(),
          static_cast<QWidget *>(_tabBar.data()), static_cast<QWidget *>(_appearance.data()),
          static_cast<QWidget *>(_profile.data()), static_cast<QWidget *>(_devices.data()), _drawer.data(),
          static_cast<QWidget *>(_sheetView.data()), static_cast<QWidget *>(_folderManage.data()),
          static_cast<QWidget *>(_folderEditor.data()), _folderMenu.data(), static_cast<QWidget *>(_guard.data())})
        if (layer) layer->raise();
}
