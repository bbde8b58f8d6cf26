#pragma once
// ChatPanel: the conversation pane of the desktop layout. Over its glass panel it lays out the
// message list between the header column (header, search bar, pinned bar, saved tags, call
// plate) and the composer, and the floating layers of the open chat: the date pill, the
// selection bar, the sticker panel, the attachment menu, the date calendar and the drop zone.
// Under them lies the chat's own wallpaper while a background picture is set; the list fades
// out under the header and above the composer, and two edge bands in the pane's background
// colour lie over its top and bottom under the header and the composer. Header and composer are measured, and the
// list's insets follow them only on change; files dropped on the pane open the media send
// preview, as photos over the left half and as files over the right half.

#include "state/chat_panel_chrome.h"
#include "state/value_notifier.h"

#include <QWidget>

#include <optional>

class AttachmentMenu;
class StickerPanel;
class AppState;
class ChatPaneHeader;
class DropOverlay;
class EdgeBlur;
class EdgeFade;
class FloatingDatePill;
class MessageList;
class PinnedBar;
class PipCircle;
class PlayerCapsule;
class SelectionBar;
class TopicsList;
class Wallpaper;

class ChatPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChatPanel(AppState &state, QWidget *parent = nullptr);
    ~ChatPanel() override;

    /// The composer at the bottom of the pane.
    static QWidget *makeComposer(AppState &state, QWidget *parent);

    MessageList *messageList() const { return _list; }
    TopicsList *topicsList() const { return _topics; }
    /// The pane's own wallpaper, shown only with a chat background picture.
    Wallpaper *wallpaper() const { return _wallpaper; }
    /// The message area: the list with its top and bottom bands faded out.
    EdgeFade *messageArea() const { return _fade; }
    /// The bands over the list's top (header height + 10) and bottom (composer height + 18).
    EdgeBlur *topBlur() const { return _topBlur; }
    EdgeBlur *bottomBlur() const { return _bottomBlur; }
    QWidget *headerColumn() const { return _headerColumn; }
    QWidget *composer() const { return _composer; }
    DropOverlay *dropOverlay() const { return _drop; }
    /// The player under the header column; hidden while a covering surface hides the chat.
    PlayerCapsule *playerCapsule() const { return _capsule; }
    bool dragging() const { return _dragging; }
    bool photoZone() const { return _photoZone; }
    double headerHeight() const { return _headerH.value_or(58); }
    double composerHeight() const { return _composerH.value_or(76); }
    ValueNotifier<double> &topInset() { return _topInset; }
    ValueNotifier<double> &bottomInset() { return _bottomInset; }
    int builds() const { return _builds; }

    // The drag and drop steps, also driven by tests.
    void dragEntered();
    void dragMovedTo(QPointF local);
    void dragLeft();
    void dropped(const QStringList &paths);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _build(const ChatPanelChrome &chrome);
    void _layout();
    void _layoutOnce();
    void _measureHeader();
    void _measureComposer();
    bool _dropEnabled() const;

    AppState &_state;
    ChatPanelChrome _chrome;
    ValueNotifier<std::optional<QString>> _pillDay;
    ValueNotifier<bool> _pillVisible{false};
    ValueNotifier<double> _topInset{66};
    ValueNotifier<double> _bottomInset{12};
    Wallpaper *_wallpaper = nullptr;
    QWidget *_emptyHint = nullptr;
    EdgeFade *_fade = nullptr;
    EdgeBlur *_topBlur = nullptr;
    EdgeBlur *_bottomBlur = nullptr;
    MessageList *_list = nullptr;
    TopicsList *_topics = nullptr;  // in the list's place while a forum shows its topics
    QWidget *_headerColumn = nullptr;
    ChatPaneHeader *_header = nullptr;
    QWidget *_searchBar = nullptr;
    PinnedBar *_pinned = nullptr;
    QWidget *_savedTags = nullptr;
    QWidget *_callPlate = nullptr;
    QWidget *_composer = nullptr;
    FloatingDatePill *_pill = nullptr;
    SelectionBar *_selection = nullptr;
    StickerPanel *_stickerPanel = nullptr;  // made at the first opening, then kept
    AttachmentMenu *_attachMenu = nullptr;
    QWidget *_calendarScrim = nullptr;
    QWidget *_calendar = nullptr;
    PipCircle *_pipCircle = nullptr;  // the playing round video while its message is away
    DropOverlay *_drop = nullptr;
    PlayerCapsule *_capsule = nullptr;
    std::optional<double> _headerH, _composerH;
    double _paneWidth = 0;
    bool _dragging = false;
    bool _photoZone = true;
    bool _layingOut = false, _layoutAgain = false;
    int _builds = 0;
};

QWidget *makeChatPanel(AppState &state, QWidget *parent);
