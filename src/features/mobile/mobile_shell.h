#pragma once
// MobileShell: the root of the phone layout. It owns the phone layout's navigation (home tab,
// conversation layer, drawer, bottom sheet, sub-screen, home search, folder screens) as view
// state, hosts the screens and the overlays that AppState opens, and takes them down in its back
// order. Hosted screens reach it through MobileShellHost. Part files: mobile_shell_back.cpp (the
// back order), mobile_shell_chat.cpp (the conversation layer), mobile_shell_layers.cpp (layers).

#include "state/shell_chrome.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class LayerStack;
class QPainter;
class MobileSheet;
class MobileShellHost;
class MobileTabBar;
class SlideIn;
class Spring;
class SystemAwareHorizontalDrag;
class SystemGestureGuard;
struct SystemAwareHorizontalDragArgs;

enum class MobileTab { chats, servers, profile, search };

class MobileShell : public QWidget {
public:
    MobileShell(AppState &state, bool startInChat, QWidget *parent = nullptr);
    ~MobileShell() override;

    /// The system back: closes the first thing of the back order; false when nothing matched
    /// (the chats tab with nothing open).
    bool handleBack();

    MobileShellHost &host() const { return *_host; }
    MobileTab tab() const { return _tab; }
    bool chatOpen() const { return _chatOpen; }
    /// The conversation layer's position: 0 out to the right, 1 in place.
    double chatPosition() const { return _chatValue; }
    bool chatSettled() const;
    bool chatDragging() const { return _chatDragging; }
    bool searchOpen() const { return _searchOpen; }
    bool drawerOpen() const { return _drawerOpen; }
    /// The conversation layer's drag area, or null while the layer rests closed.
    SystemAwareHorizontalDrag *chatLayer() const;
    QWidget *homeLayer() const { return _home; }
    MobileTabBar *tabBar() const;
    LayerStack *layers() const;
    /// The bottom offset of the tab bar and of the player capsule.
    double barInset() const { return _barInset; }
    double globalPlayerBottom() const;
    /// The top inset the home, chat and settings layers get (36 more under a minimised call).
    double layerTopInset() const;

    /// Leaves the phone shell's layout to the window's width (tests size the widget directly).
    static bool coveredBySettingsAt(double width, bool settingsOpen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class MobileShellHost;
    friend struct MobileShellTestAccess;

    enum class Sheet { none, attach, stickers };
    enum class Sub { none, appearance, devices, profile };

    // ---- Build (mobile_shell.cpp) ------------------------------------------------------------
    void _refresh();
    void _checkRequests(const ShellChrome &chrome);
    void _layout();
    bool _motion() const;
    bool _coveredBySettings() const;
    bool _withCallStripInset() const;

    // ---- Navigation operations (mobile_shell.cpp) -------------------------------------------
    void _openDrawer();
    void _closeDrawer(std::function<void()> then = {});
    void _dropDrawer();
    void _openFromDrawer(std::function<void()> action);
    void _openProfileFromDrawer();
    void _openSub(Sub sub);
    void _closeSub();
    void _openSearch();
    void _closeSearch();
    void _onSearchQuery(const QString &text);
    void _selectTab(MobileTab tab);
    void _ensureGuildSelected();
    void _openSheet(Sheet sheet);
    void _closeSheet();
    void _dismissStickers();
    void _toggleStickers();
    void _setSheet(Sheet sheet);
    void _openFolderMenu(const QString &folderId, QPoint anchor);
    void _closeFolderMenu();
    void _openFolderManage();
    void _closeFolderManage();
    void _openFolderEditor(const QString &folderId, bool addChats = false);
    void _closeFolderEditor();

    // ---- The conversation layer (mobile_shell_chat.cpp) -------------------------------------
    void _openChat(const QString &chatId, std::optional<QRect> fromRect);
    void _foregroundChat();
    void _backHome();
    void _dropThread();
    void _playMorph(QRect fromRect);
    /// The painter of a morph flight started as `generation`: the conversation colour's box.
    std::function<void(QPainter &, double, const QRectF &)> _morphPainter(int generation);
    void _onChatDragStart();
    void _onChatDragUpdate(double dx);
    void _onChatDragEnd(double velocity);
    void _onChatDragCancel();
    void _putChat(double value);
    void _runChat(double target, std::function<void()> done = {});
    void _closeChatFromDrag();
    void _syncChatLayer();
    QWidget *_makeChatScreen();
    /// The conversation layer's edge-swipe settings: 40 px past the system zone, none while an
    /// overlay blocks gestures.
    SystemAwareHorizontalDragArgs _chatDragArgs();

    // ---- Layers (mobile_shell_layers.cpp) ------------------------------------------------------
    void _buildLayers();
    void _syncLayers();
    void _syncSubScreens();
    void _layoutLayers();
    QWidget *_makeHome();

    AppState &_state;
    std::unique_ptr<MobileShellHost> _host;

    bool _chatOpen = false;
    qint64 _seenChatOpenRequests = 0;
    qint64 _seenServersTabRequests = 0;
    MobileTab _tab = MobileTab::chats;
    Sub _sub = Sub::none;
    std::optional<QString> _folderMenuId;
    QPoint _folderMenuAnchor;
    std::optional<QString> _folderEditorId;
    bool _folderEditorShown = false;
    bool _folderEditorAddChats = false;
    bool _folderManageShown = false;
    QVariantAnimation _drawerCtrl;
    std::unique_ptr<Spring> _sheetCtrl;
    QVariantAnimation _chatCtrl;
    double _chatValue = 0;
    std::function<void()> _chatDone;  // the running animation's completion step
    bool _chatDragging = false;
    int _morphGeneration = 0;
    Sheet _sheet = Sheet::none;
    bool _drawerOpen = false;
    std::function<void()> _drawerDone;
    bool _searchOpen = false;
    QString _searchText;
    QTimer _searchDebounce;
    double _voicePlateHeight;
    double _barInset = 0;

    // Layers, bottom to top: AppState's overlays over a base holding the shell's own layers.
    QPointer<LayerStack> _layers;
    QPointer<QWidget> _base;
    QPointer<QWidget> _home;
    QPointer<QWidget> _homeBody;
    MobileTab _homeBodyTab = MobileTab::search;  // the tab the body was made for
    QPointer<SystemAwareHorizontalDrag> _chatLayer;
    QPointer<QWidget> _callStrip;
    QPointer<MobileTabBar> _tabBar;
    QPointer<SlideIn> _appearance, _profile, _devices;
    QPointer<QWidget> _drawer;
    QPointer<MobileSheet> _sheetView;
    QPointer<SlideIn> _folderManage, _folderEditor;
    QString _folderEditorFor;  // the folder the editor slot was made for
    QPointer<QWidget> _folderMenu;
    QPointer<SystemGestureGuard> _guard;
    QList<double> _guardKey;  // the values the guard was made with
};

/// What the hosted phone screens call in the shell that shows them.
class MobileShellHost {
public:
    explicit MobileShellHost(MobileShell &shell)
        : _shell(shell) {}
    /// The host of the phone shell that shows `widget`, or null outside one.
    static MobileShellHost *of(const QWidget *widget);

    MobileShell &shell() const { return _shell; }
    MobileTab tab() const { return _shell._tab; }
    bool searchOpen() const { return _shell._searchOpen; }
    std::optional<QString> folderMenuId() const { return _shell._folderMenuId; }
    QPoint folderMenuAnchor() const { return _shell._folderMenuAnchor; }
    bool folderEditorAddChats() const { return _shell._folderEditorAddChats; }
    /// The drawer's position, 0 closed .. 1 open, driven by the shell.
    QVariantAnimation &drawerController() const { return _shell._drawerCtrl; }

    // The home.
    void openDrawer() { _shell._openDrawer(); }
    /// `fromRect` in global coordinates: the card a chat peek grew from; none for a tapped row.
    void openChat(const QString &chatId, std::optional<QRect> fromRect = std::nullopt) {
        _shell._openChat(chatId, fromRect);
    }
    void openFolderMenu(const QString &folderId, QPoint anchor) { _shell._openFolderMenu(folderId, anchor); }
    // The tab bar.
    void selectTab(MobileTab tab) { _shell._selectTab(tab); }
    void openSearch() { _shell._openSearch(); }
    void closeSearch() { _shell._closeSearch(); }
    void searchQuery(const QString &text) { _shell._onSearchQuery(text); }
    // The chat screen.
    void backHome() { _shell._backHome(); }
    void openAttach();
    void toggleStickers() { _shell._toggleStickers(); }
    void composerFocused() { _shell._dismissStickers(); }
    // The sheets.
    void closeSheet() { _shell._closeSheet(); }
    void dismissStickers() { _shell._dismissStickers(); }
    // Sub-screens.
    void closeSub() { _shell._closeSub(); }
    // The drawer.
    void closeDrawer() { _shell._closeDrawer(); }
    void dropDrawer() { _shell._dropDrawer(); }
    void openProfileFromDrawer() { _shell._openProfileFromDrawer(); }
    void openSettingsFromDrawer();
    void openSavedFromDrawer();
    void openFoldersFromDrawer();
    // The folder screens.
    void closeFolderMenu() { _shell._closeFolderMenu(); }
    void editFolder(const QString &folderId, bool addChats = false) { _shell._openFolderEditor(folderId, addChats); }
    void openFolderManage() { _shell._openFolderManage(); }
    void closeFolderManage() { _shell._closeFolderManage(); }

private:
    MobileShell &_shell;
};
