#pragma once
// DesktopShortcuts: the signed-in shell's window-wide keyboard. An early handler sees every key
// event of the window before any view (find, chat stepping, navigation-key scrolling, typing into
// the composer); a late handler gets the keys no view accepted, and runs the Escape chain.

#include "app/desktop_keys.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QKeyEvent;

class DesktopShortcuts : public QWidget {
public:
    DesktopShortcuts(AppState &state, QWidget *child, QWidget *parent = nullptr);
    ~DesktopShortcuts() override;

    QWidget *child() const { return _child; }
    /// The phone layout's system back: run by the late Escape instead of the Escape chain, and
    /// by the mouse's back button; its answer says whether it closed something.
    void setBackAction(std::function<bool()> back) { _back = std::move(back); }
    bool hasBackAction() const { return bool(_back); }

    /// The two handlers, public for tests; true when the key is handled.
    bool early(QKeyEvent &event);
    bool late(QKeyEvent &event);

    /// The Escape chain: closes the topmost open surface; true when something was closed or handled.
    static bool escape(AppState &state, QWidget *within);
    /// Whether anything covers the shell, so that only Escape is taken.
    static bool shellCovered(AppState &state, QWidget *within);
    static bool rootLayerOpen(const AppState &state);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _stepChat(int delta);
    void _focusListSearch();
    QString _region();
    bool _escapeEnabled() const;

    AppState &_state;
    QPointer<QWidget> _child;
    bool _installed = false;
    std::optional<KeyStamp> _pendingEscape;  // the last Escape the early handler saw
    std::function<bool()> _back;
};
