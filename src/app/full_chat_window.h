#pragma once
// The full chat sub-window: a second desktop window of the process that shows one conversation
// with the whole chat pane, its own title strip and the overlays the pane opens. It owns its own
// AppState (sub-window mode) connected to the service and shares nothing in memory with the
// main window. Closed by its close button or by "window_close" on its own window channel.

#include "platform/multi_window/multi_window.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class AppStateProvider;
enum class AuthStatus;
class LayerStack;

/// The 34 px strip over the pane: a drag area of the window manager across the free width, then
/// the minimise and close buttons.
class DragStrip : public QWidget {
public:
    DragStrip(std::function<void()> onClose, QWidget *parent = nullptr);
    QWidget *closeButton() const { return _close; }
    QWidget *minimizeButton() const { return _minimize; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_drag = nullptr;
    QWidget *_minimize = nullptr;
    QWidget *_close = nullptr;
};

/// The window's content over its state: the pane with the strip and the overlays while signed
/// in, else the sign-in line. Opens the chat of the start arguments once, after the frame in
/// which the chat list first holds it.
class PoppedChatShell : public QWidget {
    Q_OBJECT
public:
    PoppedChatShell(AppState &state, QString chatId, std::function<void()> onClose, QWidget *parent = nullptr);

    bool opened() const { return _opened; }
    bool signedInShown() const;
    /// The sign-in line, empty while the pane shows.
    QString signedOutText() const;
    LayerStack *overlays() const { return _overlays; }
    DragStrip *strip() const { return _strip; }
    /// Re-reads the state: the chat to open, signed in or out, the overlays.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _openLater();
    void _showContent(AuthStatus status);
    void _makeContent();

    AppState &_s;
    QString _chatId;
    std::function<void()> _onClose;
    bool _opened = false;
    QPointer<QWidget> _content;  // the wallpaper with the pane and overlays; shown while signed in
    LayerStack *_overlays = nullptr;
    DragStrip *_strip = nullptr;
    QWidget *_column = nullptr;
    QString _lineText;  // the sign-in line, its font and colour
    QFont _lineFont;
    QColor _lineColour;
};

/// The window's frame over its state provider: follows the language and holds the shell.
class FullChatApp : public QWidget {
public:
    FullChatApp(AppStateProvider &provider, QString chatId, std::function<void()> onClose, QWidget *parent = nullptr);
    PoppedChatShell *shell() const { return _shell; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PoppedChatShell *_shell = nullptr;
};

/// The names of the overlays the shell stacks over the pane, bottom to top.
QStringList fullChatOverlayNames();

/// Builds the window's view tree for `chatId`: the provider (its state made by `create`, which
/// gets the provider as owner) around FullChatApp. `onClose` is the close button's action.
AppStateProvider *makeFullChatRoot(std::function<AppState *(QObject *)> create, QString chatId,
                                   std::function<void()> onClose);

/// The window's entry: initialises the window manager, answers "window_close", shows the window
/// frameless at 900 x 640 (at least 420 x 480, centred) and runs the view tree for "chatId".
QCoro::Task<> runFullChatWindowView(platform::WindowController controller, QJsonObject arguments);
