#pragma once
// MobileHome: what the phone layout shows under its tab bar while no chat is open. It picks the
// body for the shell's tab (the chats body, the servers slot, the profile slot under its app
// bar), or the phone search while the shell's search is open, keeps the insets, and shows the
// update banner. Part files: mobile_home.cpp (the body choice and insets), mobile_home_top.cpp
// (the chats body's top row, quick filters and compose menu), mobile_home_list.cpp (the chat
// list, its rows, swipes, paging and pull to refresh).

#include "features/chat/sidebar/row_text_cache.h"
#include "features/mobile/mobile_chat_row.h"
#include "features/mobile/mobile_folder_strip.h"
#include "features/mobile/mobile_home_rules.h"
#include "features/mobile/mobile_search.h"
#include "features/mobile/mobile_shell.h"
#include "widgets/grad_avatar.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class ArcSpinner;
class EdgeBlur;
class HomeChatList;
class HomeTopRow;
class SwipeActions;
class SwipeController;
class UpdateBanner;
class VirtualList;

/// What the home calls outside itself; unset members go to the shell that shows the home (or,
/// outside one, to the window state).
struct HomeCalls {
    std::function<void()> onMenu{};
    std::function<void(const QString &chatId, std::optional<QRect> fromRect)> onOpenChat{};
    /// A folder tab's long press: the folder and the global position where the press started.
    std::function<void(const QString &folderId, QPoint at)> onFolderMenu{};
};

/// The bottom padding of the home's lists: the bar inset plus 150 (plus 94 while searching),
/// at least the bar inset plus 218 under a voice plate while the search is closed.
double homeBottomPad(double barInset, bool searching, bool voicePlate);

class MobileHome : public QWidget {
public:
    explicit MobileHome(AppState &state, QWidget *parent = nullptr);
    ~MobileHome() override;

    /// The shell's tab and search mode; the body follows at once.
    void setNav(MobileTab tab, bool searching);
    void setCalls(HomeCalls calls) { _calls = std::move(calls); }
    /// Opens the folder menu of `folderId` at the global position `at`.
    void openFolderMenu(const QString &folderId, QPoint at);
    MobileTab tab() const { return _tab; }
    bool searching() const { return _searching; }

    QWidget *body() const { return _body; }
    /// The chats body while the chats tab or the search shows; null otherwise.
    class ChatsBody *chats() const;
    double topInset() const { return _bodyTop; }
    double bottomPad() const { return _bottomPad; }
    UpdateBanner *banner() const { return _banner; }

    // What the home's parts call.
    void openChat(const QString &chatId, std::optional<QRect> fromRect = std::nullopt);
    void openMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _refresh();
    void _layout();
    double _barInset() const;

    AppState &_state;
    HomeCalls _calls;
    MobileTab _tab = MobileTab::chats;
    bool _searching = false;
    MobileTab _bodyFor = MobileTab::search;  // the body's kind: search stands for the chats body
    QPointer<QWidget> _body;
    QPointer<QWidget> _appBar;
    UpdateBanner *_banner = nullptr;
    double _bodyTop = 0;
    double _bottomPad = 0;
    bool _voicePlate = false;
};

/// The chats tab's body: the list under a floating top row, or the phone search in its place.
/// It keeps its own state (selected quick filter, swipe state, last folder) while the search
/// opens and closes over it.
class ChatsBody : public QWidget {
public:
    ChatsBody(AppState &state, MobileHome &home, QWidget *parent = nullptr);
    ~ChatsBody() override;

    void setInsets(double topInset, double bottomPad);
    void setSearch(bool search);

    const QString &quick() const { return _quick; }
    int listTick() const { return _listTick; }
    /// Selects a quick filter (a chip's tap); nothing when it is the selected one.
    void selectQuick(const QString &key);
    /// The chips shown, in order.
    QStringList chips() const;
    HomeChatList *list() const { return _list; }
    HomeTopRow *topRow() const { return _top; }
    MobileSearch *search() const { return _search; }
    SwipeController &swipe() const { return *_swipe; }
    /// The row fade's opacity now: 0.4 + 0.6 x easeOut while it runs, 1 otherwise.
    double rowOpacity() const;
    bool fading() const;
    double topPad() const { return _topInset + 6 + 44 + 8; }

    // The compose menu.
    void toggleComposeMenu();
    void closeComposeMenu();
    QWidget *composeMenu() const { return _composeMenu; }
    /// The compose button's box in this widget.
    QRect composeButtonRect() const;

    MobileHome &home() const { return _home; }
    AppState &state() const { return _state; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onState();
    void _fadeAndJump();
    void _layout();

    AppState &_state;
    MobileHome &_home;
    double _topInset = 0;
    double _bottomPad = 0;
    bool _searchMode = false;
    QString _quick = QStringLiteral("all");
    int _listTick = 0;
    std::unique_ptr<SwipeController> _swipe;
    QPointer<QWidget> _composeMenu;
    std::optional<QString> _lastFolder;
    QVariantAnimation _slide;
    home_rules::QuickCover _cover;
    QList<Folder> _coverFor;
    HomeChatList *_list = nullptr;
    HomeTopRow *_top = nullptr;
    EdgeBlur *_edge = nullptr;
    QPointer<MobileSearch> _search;

    friend class HomeChatList;
};

/// The chats body's floating top row: the menu button, the quick filters capsule (or the archive
/// capsule in the archive view) and the compose button, painted, with their hit boxes.
class HomeTopRow : public QWidget {
public:
    HomeTopRow(ChatsBody &body, QWidget *parent = nullptr);
    void refresh();
    QRect menuRect() const;
    QRect composeRect() const;
    QRect capsuleRect() const;
    /// The chips' boxes with their keys, in order (the filters capsule), as scrolled now.
    const QList<std::pair<QString, QRectF>> &chipRects() const { return _chips; }
    bool archiveCapsule() const { return _archive; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layoutChips();
    /// How far the chips may scroll sideways: what they overflow the capsule by.
    double _chipOverflow() const;

    ChatsBody &_body;
    double _chipScroll = 0;  // the chips scroll sideways when wider than the capsule
    double _pressScroll = 0;
    bool _dragged = false;
    QStringList _keys;
    QList<std::pair<QString, QRectF>> _chips;
    bool _archive = false;
    QString _count;
    QPoint _pressAt;
};

/// The row source of the home list: the items of home_rules with their chat rows' inputs, the
/// swipe offsets and the fade.
class HomeRows : public RowSource {
public:
    struct Entry {
        home_rules::HomeItem item;
        MobileChatRow::Input row;  // chat rows
        quint64 version = 0;
    };
    QList<Entry> entries;
    double opacity = 1;
    double topPad = 0;
    double bottomPad = 0;
    double folderStrip = 0;  // the folder strip's row, 0 while no strip shows
    qint64 variant = 1;
    const SwipeActions *swipes = nullptr;
    double spinnerProgress = 0;

    int indexOf(const QString &key) const;
    void reindex();

    int rowCount() const override { return int(entries.size()); }
    QString rowKey(int row) const override { return entries[row].item.key; }
    quint64 rowVersion(int row) const override { return entries[row].version; }
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;

    /// The card box of a chat row inside its row box (margins and corners taken off).
    static QRectF cardBox(const home_rules::HomeItem &item, double width, double height);
    double heightOf(const Entry &entry) const;

    RowTextCache texts;
    /// The rows' avatar photos, asked of the window's photo source as rows are painted.
    RowPhotos photos;

private:
    QHash<QString, int> _index;
};

/// Hit-area ids of the home list's rows.
namespace home_hit {
inline constexpr int kRow = 1;
inline constexpr int kArchiveChevron = 2;
}  // namespace home_hit

/// The chat list of the chats body, made once: a VirtualList in Top mode over HomeRows, with the
/// swipe actions, long press, paging and pull to refresh.
class HomeChatList : public QWidget {
public:
    HomeChatList(AppState &state, ChatsBody &body, QWidget *parent = nullptr);
    ~HomeChatList() override;

    VirtualList *view() const { return _view; }
    const HomeRows &rows() const { return _rows; }
    SwipeActions &swipes() const { return *_swipes; }
    /// Builds the items again when the slice or the filter tick moved.
    void refresh(bool force = false);
    /// The row box of `key` in this widget; empty when it is not shown.
    QRect rowRect(const QString &key) const;
    bool refreshing() const { return _refreshing; }
    ArcSpinner *refreshSpinner() const { return _refreshSpinner; }
    QWidget *skeleton() const { return _skeleton; }
    /// Starts the sync a released pull asks for; nothing while one runs.
    void startRefresh();
    void setPads(double top, double bottom);
    /// Repaints every row (the fade moved).
    void repaintRows();
    /// Where the rows' photos come from (the window's photo source once the list is shown); each
    /// arriving photo repaints the rows that show it.
    void setPhotoSource(AvatarPhotoSource *source);
    /// The folder tabs over the list's "folders" row; null while none show.
    MobileFolderStrip *folderStrip() const { return _strip; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slice {
        qint64 chatsVersion = 0;
        QString folderId;
        bool archivedView = false;
        qint64 archivedServers = 0;
        bool chatsLoaded = false;
        QString active;
        const void *tokens = nullptr;
        bool archiveCollapsed = false;
        bool loadingMore = false;
        qint64 variant = 1;
        int tick = 0;
        qint64 locale = 0;
        qint64 archivedChats = 0;
        QList<Folder> folders;
        bool operator==(const Slice &) const = default;
    };
    Slice _slice() const;
    void _build();
    MobileChatRow::Input _rowInput(const Chat &chat, bool pinned, bool last) const;
    void _onKeyed(const QString &chatId);
    void _onActivated(int row, const QString &key, int element);
    void _onLongPress();
    void _checkPaging();
    void _onView();
    void _syncStrip();
    void _placeStrip();
    static QCoro::Task<> _sync(QPointer<HomeChatList> self);
    // Swipes, fed from the viewport's pointer events.
    bool _swipePress(QPointF at, bool touch);
    bool _swipeMove(QPointF at);
    bool _swipeRelease(QPointF at);
    void _actOn(const QString &key, int action);

    AppState &_state;
    ChatsBody &_body;
    HomeRows _rows;
    VirtualList *_view = nullptr;
    std::unique_ptr<SwipeActions> _swipes;
    QWidget *_skeleton = nullptr;
    QPointer<MobileFolderStrip> _strip;
    ArcSpinner *_refreshSpinner = nullptr;
    std::optional<Slice> _built;
    bool _refreshing = false;
    bool _building = false;
    double _lastScroll = 0;
    QVariantAnimation _spin;  // the paging spinner row's turn, while shown

    // The pointer on the viewport.
    QTimer _longPress;
    QString _pressKey;
    QPointF _pressAt;
    bool _pressTouch = false;
    bool _swallow = false;     // this press belongs to the swipe layer (closing, an action)
    bool _swiping = false;     // a row's swipe drag took the pointer
    bool _trackSwipe = false;  // the press may still become a swipe
    bool _suppressTap = false;
    bool _cancellingPress = false;  // the list's own press is being ended
    QPointF _swipeLast;
    qint64 _swipeLastMs = 0;
    double _swipeVelocity = 0;
};
