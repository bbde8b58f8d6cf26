#pragma once
// Sidebar: the chat-list column of the desktop layout. Full from 150 wide: a floating glass
// header (drawer button, search field, compose button, filter chips) over one painted list that
// shows, by state, the search results, the search surface, the archive, the loading skeleton or
// the chat list with its archive entry and pinned block. Compact below 150: a column of buttons
// over the same list drawn as avatar tiles. The list's rows follow their own chats: a receipt,
// typing or draft change repaints only that chat's row.

#include "features/chat/pane/ctx_target.h"
#include "features/chat/sidebar/search_results_view.h"
#include "features/chat/sidebar/sidebar_rows.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class GlassSettings;
class HoverButton;
class StoryStrip;
class SvgIcon;
class TokenSource;
class QLineEdit;
class AvatarPhotoSource;
class VerifiedBadge;
class VirtualList;
struct ChangeKey;

class Sidebar : public QWidget, public CtxTargetSource {
    Q_OBJECT
public:
    enum class ChatFilter { all, dm, group };

    explicit Sidebar(AppState &state, QWidget *parent = nullptr);
    ~Sidebar() override;

    /// The chats the selected chip keeps, in their order.
    QList<Chat> _applyFilter(const QList<Chat> &chats) const;
    /// The chat ids in display order: pinned first, then the others; in the archive view only
    /// the filtered archived chats.
    QStringList _chatOrder();
    ChatFilter filter() const { return _filter; }
    void setFilter(ChatFilter filter);

    bool isCompact() const { return _compact; }
    /// The header's measured height plus 12; none before the first measurement.
    std::optional<double> headerInset() const { return _headerInset; }
    /// What the list keeps free above its first row.
    double listTopFree() const;

    VirtualList *list() const { return _list; }
    QLineEdit *searchField() const { return _field; }
    QWidget *composeButton() const { return _composeBtn; }
    QWidget *compactSearchButton() const { return _compactSearch; }
    QWidget *filterChips() const { return _chips; }
    /// The story strip: under the chips in the header, under the bar in the compact column.
    StoryStrip *storyStrip() const { return _stories; }
    QWidget *composeMenu() const { return _composeMenu; }
    const SidebarRows &rows() const { return _rows; }
    SearchResultsView &results() { return _results; }

    /// Replaces where avatar photos come from (tests, samples); by default the photo source of
    /// the window that holds the sidebar.
    void setPhotoSource(AvatarPhotoSource *source);

    /// The live badge laid over the verified badge under the pointer (it shows the tip and opens
    /// the information on a tap), or nullptr while none is hovered.
    QWidget *verifiedOverlay() const;

    /// Adds `banner` to the header below the filter chips and the banners added before it (the
    /// update banner, the push prompt). The header follows each one's height for the header's
    /// width while it is shown, and leaves it out while it is hidden.
    void addHeaderBanner(QWidget *banner);

    /// Tells whether the screen an entry point opens exists (by its view name: "ComposeModal",
    /// "GroupChannelModal", "AppDrawer"); without a check every entry point acts.
    void setScreenAvailable(std::function<bool(const char *view)> available);

    /// A chat row under `local` (the sidebar's coordinates) as a target of kind "chat", so that a
    /// right press on it moves an open context menu to that chat.
    std::optional<CtxTarget> ctxTargetAt(QPointF local) const override;

    void _toggleComposeMenu();
    void _closeComposeMenu();
    /// The compose menu's item `item` (0 person search, 1 new group, 2 new channel).
    void _composeChosen(int item);
    void _openDrawer();
    /// The search field's edit.
    void _onSearchChanged(const QString &text);
    void _focusSearch();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Record;
    Record _record() const;
    void _onStateChanged();
    void _applyLayout();
    void _measureHeader();
    void _rebuildItems();
    void _publish(QList<SidebarItem> items);
    void _chatItem(QList<SidebarItem> &out, const Chat &chat, bool pinned);
    ChatRowFacts _factsOf(const Chat &chat) const;
    /// Recomputes the rows of `chatId` (its facts; with `rowChanged` also its chat record) and
    /// repaints those that changed.
    void _refreshChat(const QString &chatId, bool rowChanged = false);
    /// Whether the change from `_last` to `next` changed only chat rows in place; then those
    /// rows are refreshed and nothing else needs to be rebuilt.
    bool _refreshTouched(const Record &next);
    bool _followMoves(const Record &next);
    void _onKeyed(const ChangeKey &key);
    void _onActivated(int row, const QString &key, int element);
    void _clearField();
    void _endDrag(QPointF viewportPos);
    /// Moves the search tabs sideways to `scroll` (kept within their overflow); false when they
    /// stay where they are.
    bool _scrollTabsTo(double scroll);

    struct ButtonRef {
        HoverButton *button;
        SvgIcon *icon;
        std::function<void()> tap;
        bool foreground;
    };
    QWidget *_iconButton(const QString &path, double size, double stroke, std::function<void()> tap, QWidget *parent,
                         bool foreground = false);
    void _styleButton(const ButtonRef &ref);
    void _styleField();

    AppState &_state;
    /// The window's tokens for the list, announced only when they (or the locale) change, so
    /// that a notification about something else does not repaint the whole list.
    std::unique_ptr<TokenSource> _listTokens;
    std::vector<ButtonRef> _buttons;
    SvgIcon *_fieldIcon = nullptr;
    SidebarRows _rows;
    SearchResultsView _results;
    GlassSettings *_glass;
    VirtualList *_list;
    QWidget *_header;
    QWidget *_headerBody;
    QWidget *_drawerBtn;
    QWidget *_fieldBox;
    QLineEdit *_field;
    QWidget *_clearBtn;
    QWidget *_composeBtn;
    QWidget *_chips;
    StoryStrip *_stories;
    QList<QPointer<QWidget>> _banners;
    QWidget *_compactBar;
    QWidget *_compactDrawer;
    QWidget *_compactSearch;
    QPointer<QWidget> _composeMenu;
    QTimer _searchDebounce;
    ChatFilter _filter = ChatFilter::all;
    std::optional<double> _headerInset;
    bool _compact = false;
    std::unique_ptr<Record> _last;
    std::function<bool(const char *view)> _screenAvailable;
    bool _screenReady(const char *view) const;
    // Pinned drag: press and hold, then move.
    QTimer _hold;
    QString _pressKey;
    QString _dragKey;
    bool _dragging = false;
    Qt::FocusPolicy _listFocusPolicy = Qt::StrongFocus;
    // Avatar photos by address and circle size; a photo arriving repaints the rows showing it.
    QImage _photo(const QString &url, double size);
    void _photoArrived(const QString &url);
    AvatarPhotoSource *_photoSource = nullptr;
    bool _photoSourceSet = false;
    QHash<QString, QImage> _photos;
    QSet<QString> _photosAsked;
    // The verified badge under the pointer, as a live badge over the painted one.
    void _placeVerified(const QString &key, int row);
    void _clearVerified();
    QPointer<VerifiedBadge> _verified;
    QString _verifiedKey;
};
