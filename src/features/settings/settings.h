#pragma once
// The settings screen: the full-window layer of the signed-in window that shows one settings
// section at a time, as a floating desktop window with a rail from 1000 px of window width and
// as a phone window (root page, detail view under a bar) below. Navigation state lives in
// AppState (settingsOpen, settingsSection); the views read it and call its operations.

#include <QPointer>
#include <QWidget>

class AppState;

/// The layer itself: the scrim (a tap closes settings) and the desktop or phone window over it.
/// The presentation is chosen by the window's width and re-chosen when it crosses 1000 px; the
/// desktop window (and the rail's search query with it) is dropped when the window narrows.
class SettingsScreen : public QWidget {
public:
    explicit SettingsScreen(AppState &state, QWidget *parent = nullptr);

    bool isWide() const { return _wide; }
    /// The desktop or phone window shown now.
    QWidget *shownWindow() const { return _window; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _choose();
    QRect _panelRect() const;

    AppState &_state;
    QPointer<QWidget> _window;
    QPointer<QWidget> _top;  // the top level whose resizes choose the presentation
    bool _wide = false;
    bool _hasWindow = false;
    bool _scrimPressed = false;
};

/// The factory of the view table's "SettingsScreen" slot.
QWidget *makeSettingsScreen(AppState &state, QWidget *parent);

class GlassPanel;
class QScrollArea;

/// The settings page opened on its own over the window, without the settings screen, while
/// `overlays.settingsSubPage` names one ("folders", the chat-folders page). A phone-sized
/// window under 600 px shows it full screen; any other window as a panel at most 480 wide and
/// 0.86 of the height tall over the scrim, where a tap on the scrim closes it. It keeps no state
/// of its own: every change goes through the window's state, and the page rebuilds from it.
class SettingsSubWindow : public QWidget {
public:
    explicit SettingsSubWindow(AppState &state, QWidget *parent = nullptr);

    /// Whether the page fills the window (else it floats as a dialog).
    bool isFilling() const { return _filling; }
    /// The panel that holds the header and the page in either form.
    GlassPanel *panel() const { return _panel; }
    /// The page shown, or null while no sub-page is open.
    QWidget *page() const { return _page; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _rebuild();
    void _place();

    AppState &_state;
    GlassPanel *_panel;
    QWidget *_column;
    QPointer<QWidget> _header;
    QScrollArea *_scroll;
    QPointer<QWidget> _page;
    bool _filling = false;
    bool _scrimPressed = false;
};

/// The factory of the view table's "SettingsSubWindow" slot.
QWidget *makeSettingsSubWindow(AppState &state, QWidget *parent);
