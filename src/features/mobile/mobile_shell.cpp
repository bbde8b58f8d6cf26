/*
 * Steers the phone layout: which tab, chat, drawer, sheet, search or folder overlay is showing.
 * Navigation methods change a few flags and end in _syncLayers, which brings the layers in line
 * with them, so the flags must be set before that call. Animations drive the chat, the drawer and
 * the sheet, and a stored callback finishes a closing move once its animation ends. Changes in the
 * state arrive through _refresh, which also picks up requests to open a chat or the servers tab.
 * MobileShellHost gives widgets inside the shell a way to reach these actions.
 */
#include "features/mobile/mobile_shell.h"

#include "app/view_table.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell_metrics.h"
#include "features/mobile/mobile_tab_bar.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "widgets/slice_builder.h"
#include "widgets/system_aware_horizontal_drag.h"
#include "widgets/spring.h"

#include <QPainter>

#include <algorithm>

// ---- MobileShellHost ---------------------------------------------------------------------------

MobileShellHost *MobileShellHost::of(const QWidget *widget) {
    // Starts at the widget itself and climbs its parents, so the nearest shell wins; outside a
    // shell, or for a null widget, the answer is null.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *shell = dynamic_cast<const MobileShell *>(w)) return &shell->host();
    return nullptr;
}

void MobileShellHost::openAttach() {
    if (QWidget *focus = _shell.focusWidget()) focus->clearFocus();
    _shell._openSheet(MobileShell::Sheet::attach);
}

void MobileShellHost::openSettingsFromDrawer() {
    // Settings open while the drawer is still sliding shut, as do saved messages below; the folder
    // entry instead waits for the drawer to close.
    _shell._closeDrawer();
    _shell._state.openSettings();
}

void MobileShellHost::openSavedFromDrawer() {
    _shell._closeDrawer();
    _shell._state.openSavedMessages();
    _shell._foregroundChat();
}

void MobileShellHost::openFoldersFromDrawer() {
    MobileShell *shell = &_shell;
    _shell._openFromDrawer([shell] { shell->_openFolderManage(); });
}

// ---- MobileShell -------------------------------------------------------------------------------

MobileShell::MobileShell(AppState &state, bool startInChat, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _host(std::make_unique<MobileShellHost>(*this)),
      // A servers-tab request made before this shell existed is not a fresh one: a window that
      // joined a guild long ago keeps its chats tab when it narrows again.
      _seenServersTabRequests(state.paging.mobileServersTabRequests),
      _sheetCtrl(std::make_unique<Spring>(0.0)),
      _voicePlateHeight(mobileshell::kVoicePlateHeight) {
    setObjectName(QStringLiteral("MobileShell"));
    _drawerCtrl.setDuration(mobileshell::kDrawerMs);
    _drawerCtrl.setStartValue(0.0);
    _drawerCtrl.setEndValue(1.0);
    connect(&_drawerCtrl, &QVariantAnimation::finished, this, [this] {
        // The callback is taken out before it runs, so one that stores a new _drawerDone doesn't
        // have it wiped.
        if (auto done = std::exchange(_drawerDone, {})) done();
    });
    _chatCtrl.setStartValue(0.0);
    _chatCtrl.setEndValue(1.0);
    connect(&_chatCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Setting start or end values can also report a value; anything reported while the
        // animation isn't running must not move the chat layer.
        if (_chatCtrl.state() != QAbstractAnimation::Running) return;
        _chatValue = v.toDouble();
        _syncChatLayer();
    });
    connect(&_chatCtrl, &QVariantAnimation::finished, this, [this] {
        // Takes the exact end value, so chatSettled can rely on reaching 1. The layer is synced
        // before the callback, and _refresh comes last to see what the callback changed.
        _chatValue = _chatCtrl.endValue().toDouble();
        _syncChatLayer();
        if (auto done = std::exchange(_chatDone, {})) done();
        _refresh();
    });
    _sheetCtrl->onValue = [this](double value) {
        // The spring may swing past its target, so the progress is held within 0 to 1.
        if (_sheetView) _sheetView->setProgress(std::clamp(value, 0.0, 1.0));
    };
    _searchDebounce.setSingleShot(true);
    _searchDebounce.setInterval(mobileshell::kSearchDebounceMs);
    connect(&_searchDebounce, &QTimer::timeout, this, [this] { _state.setChatSearch(_searchText); });
    // Starts with the chat fully open, flag and value together, so no opening slide runs.
    if (startInChat) {
        _chatOpen = true;
        _chatValue = 1;
    }
    // The layers must exist before the observer and the first _refresh, which both lead to
    // _syncLayers.
    _buildLayers();
    observeSlice(
        this, &state, [](const AppState &s) { return s.shellChrome(); }, [this](const ShellChrome &) { _refresh(); });
    _refresh();
    // After the first frame the message flow learns whether the open chat is on screen.
    QTimer::singleShot(0, this, [this] { _state.sync.chatForeground = _chatOpen; });
}

MobileShell::~MobileShell() {
    ++_morphGeneration;  // a morph flight still running draws nothing more
    _searchDebounce.stop();
    // The stored callbacks capture this; emptying them keeps a late finish or spring step from
    // reaching a shell that is being torn down.
    _chatDone = {};
    _drawerDone = {};
    _sheetCtrl->onValue = {};
    _sheetCtrl->onSettled = {};
}

SystemAwareHorizontalDrag *MobileShell::chatLayer() const { return _chatLayer; }
MobileTabBar *MobileShell::tabBar() const { return _tabBar; }
LayerStack *MobileShell::layers() const { return _layers; }

bool MobileShell::_motion() const { return !_state.motionReduced(); }

bool MobileShell::coveredBySettingsAt(double width, bool settingsOpen) {
    // The limit itself is not covered: the width has to be strictly below it.
    return settingsOpen && width < mobileshell::kSettingsCoverBelow;
}

bool MobileShell::_coveredBySettings() const { return coveredBySettingsAt(width(), _state.screens.settingsOpen); }

bool MobileShell::_withCallStripInset() const {
    const CallState *call = _state.call();
    // The strip takes room while a call that hasn't ended is minimized; without a call the inset
    // is 0.
    return call && call->phase != QLatin1String("ended") && _state.viewer.callOverlayMinimized;
}

double MobileShell::layerTopInset() const {
    return mobileTopInset(this) + (_withCallStripInset() ? mobileshell::kCallStripHeight : 0);
}

bool MobileShell::chatSettled() const {
    // At rest and fully open: a finger holding the layer at 1 or an animation still under way
    // doesn't count.
    return _chatCtrl.state() != QAbstractAnimation::Running && !_chatDragging && _chatValue >= 1;
}

void MobileShell::_refresh() {
    const ShellChrome chrome = _state.shellChrome();
    _checkRequests(chrome);
    _syncLayers();
}

void MobileShell::_checkRequests(const ShellChrome &chrome) {
    // The state counts requests up and the shell keeps the last count seen. Storing it before
    // posting the work stops a second _refresh in the same turn from posting it again; three
    // requests between two passes lead to one action.
    if (chrome.mobileChatOpenRequests != _seenChatOpenRequests) {
        _seenChatOpenRequests = chrome.mobileChatOpenRequests;
        QTimer::singleShot(0, this, [this] {
            // Checked again when the posted call runs, since the chat may have been opened or lost
            // in the meantime.
            if (!_chatOpen && !_state.active().isEmpty()) _foregroundChat();
        });
    }
    if (chrome.mobileServersTabRequests != _seenServersTabRequests) {
        _seenServersTabRequests = chrome.mobileServersTabRequests;
        QTimer::singleShot(0, this, [this] {
            _tab = MobileTab::servers;
            _ensureGuildSelected();
            _syncLayers();
        });
    }
    if (_chatOpen && _state.active().isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (_chatOpen && _state.active().isEmpty()) _backHome();
        });
    }
}

void MobileShell::resizeEvent(QResizeEvent *) {
    _barInset = mobileBarBottomInsetFor(
        {.viewHeight = double(height())}, height(), *[] {
            static double tallestViewHeight = 0;  // per process: the tallest view without a keyboard
            return &tallestViewHeight;
        }());
    _syncLayers();
}

void MobileShell::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), mobileBackground(*_state.tokens())); }

double MobileShell::globalPlayerBottom() const {
    // Drawer, sheet and folder menu don't count here: the player stays above the tab bar while
    // they are open.
    const bool home = !_chatOpen && _sub == Sub::none && !_folderEditorShown && !_folderManageShown;
    const bool plate = _state.guilds().voiceChannelId.has_value() && !_state.guilds().stageOpen;
    // chatPlayerIsCovered lives with the player; the layers ask it when they place the capsule.
    if (home)
        return _barInset + mobileshell::kPlayerOverBar + (_searchOpen ? mobileshell::kPlayerOverSearch : 0) +
               (plate ? _voicePlateHeight : 0);
    return mobileshell::kPlayerSide;
}

// ---- Navigation --------------------------------------------------------------------------------

void MobileShell::_openDrawer() {
    if (!views::hasView("MobileDrawer")) {
        // Until the phone drawer lands the desktop one serves, from the phone layers.
        if (views::hasView("AppDrawer")) _state.openDrawer();
        return;
    }
    _drawerOpen = true;
    // Drops the callback of a close still under way, along with its follow-up action; otherwise it
    // would clear _drawerOpen when this opening ends.
    _drawerDone = {};
    _drawerCtrl.setDirection(QAbstractAnimation::Forward);
    // If the drawer is still moving, the new direction alone turns it round from where it is.
    if (_drawerCtrl.state() != QAbstractAnimation::Running) _drawerCtrl.start();
    _syncLayers();
}

void MobileShell::_closeDrawer(std::function<void()> then) {
    // No phone drawer to slide shut: the desktop one is closed if open, and the follow-up still
    // runs, posted to the event loop.
    if (!_drawerOpen) {
        if (_state.overlays.drawerOpen) _state.closeDrawer();
        if (then) QTimer::singleShot(0, this, std::move(then));
        return;
    }
    // _drawerOpen stays true until the slide ends, so the layer is there to be seen leaving. A
    // second close during the slide replaces this callback and the first follow-up is lost.
    _drawerDone = [this, then = std::move(then)] {
        _drawerOpen = false;
        _syncLayers();
        if (then) then();
    };
    // Resting at 0 there is nothing to animate, so the callback is run by hand.
    if (_drawerCtrl.currentValue().toDouble() <= 0 && _drawerCtrl.state() != QAbstractAnimation::Running) {
        auto done = std::exchange(_drawerDone, {});
        done();
        return;
    }
    _drawerCtrl.setDirection(QAbstractAnimation::Backward);
    if (_drawerCtrl.state() != QAbstractAnimation::Running) _drawerCtrl.start();
}

void MobileShell::_dropDrawer() {
    // Shuts the drawer without a slide. Stopping doesn't count as finishing, and a waiting
    // follow-up is thrown away, not run.
    _drawerCtrl.stop();
    _drawerCtrl.setCurrentTime(0);
    _drawerDone = {};
    if (_drawerOpen) {
        _drawerOpen = false;
        _syncLayers();
    }
}

void MobileShell::_openFromDrawer(std::function<void()> action) {
    // The keyboard goes first; the action runs after the drawer has closed.
    AppState::hideIme();
    _closeDrawer(std::move(action));
}

void MobileShell::_openProfileFromDrawer() {
    _openFromDrawer([this] { _openSub(Sub::profile); });
}

void MobileShell::_openSub(Sub sub) {
    const char *name = sub == Sub::appearance ? "MobileAppearance"
                       : sub == Sub::devices  ? "MobileConnectDevice"
                       : sub == Sub::profile  ? "MobileProfile"
                                              : nullptr;
    // A sub with no name in the list above skips this check and is set directly.
    if (name && !views::hasView(name)) return;  // nothing to show yet: no flag left set
    _sub = sub;
    _syncLayers();
}

void MobileShell::_closeSub() {
    _sub = Sub::none;
    _syncLayers();
}

void MobileShell::_openSearch() {
    if (_searchOpen) return;
    _searchOpen = true;
    _syncLayers();
}

void MobileShell::_closeSearch() {
    if (!_searchOpen) return;
    // The timer stops before the query is emptied; a late timeout would otherwise write to the
    // state after the search has closed.
    _searchDebounce.stop();
    _searchText.clear();
    if (_tabBar) _tabBar->clearSearch();
    _state.setChatSearch(QString());
    _searchOpen = false;
    _syncLayers();
    QTimer::singleShot(0, this, [this] {
        // Runs after the layers have settled, and clears the focus only if it still sits in the
        // search field.
        if (QWidget *focus = focusWidget(); focus && focus->objectName() == QLatin1String("HomeSearchField"))
            focus->clearFocus();
    });
}

void MobileShell::_onSearchQuery(const QString &text) {
    // Each keystroke restarts the wait: "a" and then "ab" within the delay send just "ab". Blank
    // text skips the wait, so the results vanish at once.
    _searchDebounce.stop();
    _searchText = text;
    if (text.trimmed().isEmpty()) _state.setChatSearch(text);
    else _searchDebounce.start();
}

void MobileShell::_selectTab(MobileTab tab) {
    _tab = tab;
    if (tab == MobileTab::servers) _ensureGuildSelected();
    _syncLayers();
}

void MobileShell::_ensureGuildSelected() {
    GuildState &g = _state.guilds();
    // An open guild is kept, and with no guilds there is nothing to pick.
    if (g.activeGuildId || g.guildList.isEmpty()) return;
    g.openGuild(g.guildList.first().id, false);
}

namespace mobile_shell {

const char *sheetView(int sheet) {
    // Callers cast Sheet to int, so 1 and 2 are tied to the enum's values; other numbers give
    // null.
    return sheet == 1 ? "MobileAttachSheet" : sheet == 2 ? "MobileStickerSheet" : nullptr;
}

}  // namespace mobile_shell

void MobileShell::_setSheet(Sheet sheet) {
    // Nothing to do if this sheet already has its view; if the view is gone, the same sheet is
    // built again.
    if (sheet == _sheet && (_sheetView || sheet == Sheet::none)) return;
    _sheet = sheet;
    delete _sheetView.data();
    if (sheet != Sheet::none) {
        QPointer<MobileShell> self(this);
        auto *content = views::make(mobile_shell::sheetView(int(sheet)), _state, nullptr);
        _sheetView = new MobileSheet(
            *_state.tokens(),
            [self] {
                if (self) self->_closeSheet();
            },
            content, 0, 22, _base);
        // The spring reports later changes, so a new view must take over the current value here,
        // or it would show a wrong position until the next step.
        _sheetView->setProgress(std::clamp(_sheetCtrl->value(), 0.0, 1.0));
        _sheetView->show();
    }
    _syncLayers();
}

void MobileShell::_openSheet(Sheet sheet) {
    if (!views::hasView(mobile_shell::sheetView(int(sheet)))) return;
    // A close still under way would remove the new sheet when the spring settles, so its callback
    // goes first. The value drops to 0 before the view is built, which then starts hidden.
    _sheetCtrl->onSettled = {};
    _sheetCtrl->setValue(0);
    _setSheet(sheet);
    if (_motion()) _sheetCtrl->animateTo(1, 0);
    else _sheetCtrl->setValue(1);
}

void MobileShell::_closeSheet() {
    if (_sheet == Sheet::none) return;
    if (!_motion()) {
        _sheetCtrl->onSettled = {};
        _sheetCtrl->setValue(0);
        _setSheet(Sheet::none);
        return;
    }
    _sheetCtrl->onSettled = [this] {
        _sheetCtrl->onSettled = {};
        _setSheet(Sheet::none);
    };
    // The sheet is removed when the spring settles, not now. Passing on the current velocity lets
    // a sheet caught while opening turn back without a jerk.
    _sheetCtrl->animateTo(0, _sheetCtrl->velocity());
}

void MobileShell::_dismissStickers() {
    // Removes the sticker sheet at once, with no animation, and leaves an attach sheet alone.
    if (_sheet != Sheet::stickers) return;
    _sheetCtrl->onSettled = {};
    _sheetCtrl->setValue(0);
    _setSheet(Sheet::none);
}

void MobileShell::_toggleStickers() {
    AppState::hideIme();
    if (_sheet == Sheet::stickers) _closeSheet();
    else _openSheet(Sheet::stickers);
}

void MobileShell::_openFolderMenu(const QString &folderId, QPoint anchor) {
    if (!views::hasView("MobileFolderMenu")) return;
    // A set id means the menu is shown; _closeFolderMenu hides it by resetting the id.
    _folderMenuId = folderId;
    _folderMenuAnchor = anchor;
    _syncLayers();
}

void MobileShell::_closeFolderMenu() {
    _folderMenuId.reset();
    _syncLayers();
}

void MobileShell::_openFolderManage() {
    // The menu closes even when there is no manage view to show in its place.
    _folderMenuId.reset();
    if (views::hasView("MobileFolderManage")) _folderManageShown = true;
    _syncLayers();
}

void MobileShell::_closeFolderManage() {
    _folderManageShown = false;
    _syncLayers();
}

void MobileShell::_openFolderEditor(const QString &folderId, bool addChats) {
    // Menu and manage list give way together, so the editor is the one folder overlay left.
    _folderMenuId.reset();
    _folderManageShown = false;
    _folderEditorId = folderId;
    _folderEditorShown = true;
    _folderEditorAddChats = addChats;
    _syncLayers();
}

void MobileShell::_closeFolderEditor() {
    // Just the flag drops; the folder id and the add-chats choice stay until the next opening
    // overwrites them.
    _folderEditorShown = false;
    _syncLayers();
}
