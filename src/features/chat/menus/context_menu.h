#pragma once
// ContextMenuOverlay: the window's one layer for the conversation's context menus. It follows
// `AppState::composer.ctxMenu`, shows the message menu or the chat menu at the request's global
// point with a 210 ms reveal (140 ms back), and owns the pointer and Escape while a menu is open:
// a press outside only closes it, a right press on another row moves it there, the wheel closes.

#include "state/app_state_records.h"

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class AppState;
class MsgMenu;

class ContextMenuOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ContextMenuOverlay(AppState &state, QWidget *parent = nullptr);
    ~ContextMenuOverlay() override;

    /// Same target at the same point: kind, message (its view key when both have one, else the
    /// index), chat id and position.
    static bool _sameMenu(const CtxMenu &a, const CtxMenu &b);

    /// The request on screen; it outlives the state's request while the menu fades out.
    const std::optional<CtxMenu> &shownRequest() const { return _shown; }
    /// The menu view (a MsgMenu, or the chat menu's panel); null when none is shown.
    QWidget *menu() const { return _menu; }
    /// The menu's box in the overlay's coordinates; empty when none is shown.
    QRect menuRect() const { return _menu ? _menu->geometry() : QRect(); }
    /// The reveal's value, 0 to 1, and whether it runs backwards (closing).
    double revealValue() const;
    bool closing() const { return _c.direction() == QAbstractAnimation::Backward; }
    QVariantAnimation &revealAnimation() { return _c; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _follow();
    void _restart();
    void _place();
    void _onRevealFinished();
    void _endClosing();
    void _dropMenu();
    void _takeSnapshot();
    void _repaintMenuBox();
    QString _keyOf(const CtxMenu &r) const;

    AppState &_state;
    std::optional<CtxMenu> _shown;
    QString _key;
    QPointer<QWidget> _menu;
    // The message menu kept between menus: the next message menu reuses its widgets.
    QPointer<MsgMenu> _spareMsgMenu;
    QVariantAnimation _c;
    QPixmap _snapshot;  // the menu as drawn, scaled by the reveal while it runs
    QRect _drawnBox;    // where the last frame drew the snapshot
    QPointF _origin;    // the pointer in the menu's own coordinates
};
