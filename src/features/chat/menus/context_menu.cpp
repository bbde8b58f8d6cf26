/*
 * Keeps a see-through layer in step with the state's context menu request and carries the menu
 * through opening, moving and closing. The state's change signal leads to `_follow`, which builds
 * or reuses the menu widget, has `_place` size and position it, and starts the reveal. While the
 * reveal runs, the live widget is hidden and `paintEvent` draws a scaled picture of it; at the
 * end, opening shows the widget and closing drops it. Presses, the wheel and Escape do not close
 * the menu directly: they ask the state, and the layer reacts to its change.
 */
#include "features/chat/menus/context_menu.h"

#include "app/desktop_keys.h"
#include "features/chat/menus/chat_menu.h"
#include "features/chat/menus/menus_metrics.h"
#include "features/chat/menus/message_menu.h"
#include "features/chat/pane/context_menu_kit.h"
#include "features/chat/pane/ctx_target.h"
#include "state/app_state.h"
#include "widgets/glass_surface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

ContextMenuOverlay::ContextMenuOverlay(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("ContextMenuOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    _c.setDuration(menus::kRevealMs);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] { _repaintMenuBox(); });
    connect(&_c, &QVariantAnimation::finished, this, &ContextMenuOverlay::_onRevealFinished);
    connect(&state, &AppState::changed, this, &ContextMenuOverlay::_follow);
    qApp->installEventFilter(this);
    // A request that was already set before the connection is picked up here.
    _follow();
}

ContextMenuOverlay::~ContextMenuOverlay() {
    if (qApp) qApp->removeEventFilter(this);
}

// The position counts here but not in `_keyOf`, so the same target at a new point replays the
// reveal without a new widget.
bool ContextMenuOverlay::_sameMenu(const CtxMenu &a, const CtxMenu &b) {
    const bool sameMessage =
        !a.viewKey.isEmpty() && !b.viewKey.isEmpty() ? a.viewKey == b.viewKey : a.msgIndex == b.msgIndex;
    return a.kind == b.kind && sameMessage && a.chatId == b.chatId && a.x == b.x && a.y == b.y;
}

// Decides whether the current widget can stay. A "msg" request with index 7, no view key and no
// chat id gives "msg:7:null".
QString ContextMenuOverlay::_keyOf(const CtxMenu &r) const {
    const QString message = !r.viewKey.isEmpty()             ? r.viewKey
                            : r.kind == QLatin1String("msg") ? QString::number(r.msgIndex)
                                                             : QStringLiteral("null");
    return r.kind + QLatin1Char(':') + message + QLatin1Char(':') +
           (r.chatId.isEmpty() ? QStringLiteral("null") : r.chatId);
}

// At rest the animation's own value counts only for an open menu; once the direction is backward,
// a stopped animation reads as 0.
double ContextMenuOverlay::revealValue() const {
    if (_c.state() == QAbstractAnimation::Running) return _c.currentValue().toDouble();
    return _c.direction() == QAbstractAnimation::Forward && _shown ? _c.currentValue().toDouble() : 0.0;
}

void ContextMenuOverlay::_follow() {
    const std::optional<CtxMenu> &r = _state.composer.ctxMenu;
    // Open: the layer takes every press; closing: presses reach the content below at once.
    setAttribute(Qt::WA_TransparentForMouseEvents, !r);
    if (r) {
        // Must be worked out before `_shown` is overwritten below. An unchanged request in
        // mid-reveal or fully open does not restart, so unrelated state changes cause no flicker.
        const bool restart = !_shown || !_sameMenu(*_shown, *r) || _c.direction() == QAbstractAnimation::Backward ||
                             (_c.state() != QAbstractAnimation::Running && _c.currentValue().toDouble() <= 0.0);
        const QString key = _keyOf(*r);
        _shown = r;
        if (key != _key || !_menu) {
            // Parks an outgoing message menu as the spare, which the next lines can take straight
            // back for the new message.
            _dropMenu();
            _key = key;
            if (r->kind == QLatin1String("msg")) {
                MsgMenu *menu = _spareMsgMenu;
                _spareMsgMenu = nullptr;
                if (menu) {
                    // The `rebuilt` connection was made when this widget was created, so it is not
                    // made again.
                    menu->retarget(r->msgIndex, r->outgoing);
                } else {
                    menu = new MsgMenu(_state, r->msgIndex, r->outgoing, menus::kMsgMenuWidth, this);
                    connect(menu, &MsgMenu::rebuilt, this, &ContextMenuOverlay::_place);
                }
                _menu = menu;
            } else {
                auto *menu = new ChatMenu(_state, r->chatId, menus::kChatMenuWidth, this);
                connect(menu, &ChatMenu::rebuilt, this, &ContextMenuOverlay::_place);
                _menu = menu;
            }
        }
        _place();
        if (restart) _restart();
        raise();
        return;
    }
    if (!_shown) return;
    // State changes during the fade find the direction already backward and leave it running.
    if (_c.direction() == QAbstractAnimation::Forward) {
        // The closing animation: the menu shrinks back toward the pointer.
        if (_state.motionReduced()) {
            _c.stop();
            _c.setDirection(QAbstractAnimation::Backward);
            _c.setCurrentTime(0);
            // Called directly because an animation that is not running emits no `finished` here.
            _endClosing();
            return;
        }
        if (_menu) {
            _takeSnapshot();
            _menu->hide();
        }
        // Read before the direction flips, since `revealValue` would then give 0 for the stopped
        // animation.
        const double from = revealValue();
        _c.stop();
        _c.setDirection(QAbstractAnimation::Backward);
        _c.setDuration(menus::kRevealBackMs);
        // Closing starts from the size reached so far: at 0.5 of a 140 ms fade it begins at 70 ms
        // and runs down to 0.
        _c.setCurrentTime(int(from * menus::kRevealBackMs));
        _c.start();
        _repaintMenuBox();
    }
}

void ContextMenuOverlay::_restart() {
    _c.stop();
    _c.setDirection(QAbstractAnimation::Forward);
    _c.setDuration(menus::kRevealMs);
    if (!_menu) return;
    if (_state.motionReduced()) {
        _c.setCurrentTime(menus::kRevealMs);
        // Comes before the snapshot is cleared, because `_repaintMenuBox` adds the menu's box only
        // while there is one.
        _repaintMenuBox();
        _snapshot = {};
        _menu->show();
        return;
    }
    _menu->show();
    _takeSnapshot();
    _menu->hide();
    _c.setCurrentTime(0);
    _c.start();
    _repaintMenuBox();
}

void ContextMenuOverlay::_place() {
    if (!_menu || !_shown) return;
    const QSizeF limit = ctxMenuLimit(QSizeF(size()));
    // The limit goes in before `sizeHint` is read, so the hint can take it into account.
    if (auto *msg = qobject_cast<MsgMenu *>(_menu.data())) msg->setLimit(limit);
    if (auto *chat = qobject_cast<ChatMenu *>(_menu.data())) chat->setLimit(limit);
    QSizeF want = QSizeF(_menu->sizeHint());
    want = QSizeF(std::min(want.width(), limit.width()), std::min(want.height(), limit.height()));
    const QPointF anchor = mapFromGlobal(QPointF(_shown->x, _shown->y));
    const CtxPlacement at = placeCtxMenu(QSizeF(size()), want, anchor);
    // Kept for `paintEvent`, which scales the menu about this point.
    _origin = at.origin;
    const QRect box(at.topLeft.toPoint(), want.toSize());
    if (_menu->geometry() != box) _menu->setGeometry(box);
}

void ContextMenuOverlay::_onRevealFinished() {
    if (_c.direction() == QAbstractAnimation::Forward) {
        _repaintMenuBox();
        _snapshot = {};
        if (_menu && _state.composer.ctxMenu) _menu->show();
        return;
    }
    // Dismissed: idle after this frame, unless a new request arrived meanwhile.
    QTimer::singleShot(0, this, [this] {
        // Checked again because a request may have reopened the menu between the end of the fade
        // and this call.
        if (_shown && !_state.composer.ctxMenu && _c.state() != QAbstractAnimation::Running &&
            _c.direction() == QAbstractAnimation::Backward)
            _endClosing();
    });
}

// The repaint needs both the snapshot and the menu's geometry, so these are let go after it.
void ContextMenuOverlay::_endClosing() {
    _shown.reset();
    _key.clear();
    _repaintMenuBox();
    _snapshot = {};
    _dropMenu();
}

void ContextMenuOverlay::_dropMenu() {
    if (!_menu) return;
    if (auto *msg = qobject_cast<MsgMenu *>(_menu.data()); msg && !_spareMsgMenu) {
        msg->park();
        _spareMsgMenu = msg;
    } else {
        _menu->hide();
        // Deferred deletion keeps the widget alive until control returns to the event loop, so a
        // handler of its own that led here can finish.
        _menu->deleteLater();
    }
    _menu = nullptr;
}

void ContextMenuOverlay::_takeSnapshot() { _snapshot = _menu->grab(); }

void ContextMenuOverlay::_repaintMenuBox() {
    // The layer is see-through: repainting all of it would repaint the whole window below. Only
    // the box where the snapshot was drawn, or is about to be, changes.
    QRect box = _drawnBox;
    if (_menu && !_snapshot.isNull()) box = box.united(_menu->geometry());
    if (!box.isEmpty()) update(box);
}

void ContextMenuOverlay::resizeEvent(QResizeEvent *) { _place(); }

void ContextMenuOverlay::paintEvent(QPaintEvent *) {
    // Reset first, so a frame that draws nothing leaves no old box to repaint.
    _drawnBox = QRect();
    if (_snapshot.isNull() || !_menu) return;
    _drawnBox = _menu->geometry();
    const double t = _c.currentValue().toDouble();
    const CtxReveal reveal = ctxReveal(t, closing());
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(reveal.opacity);
    const QPointF pivot = QPointF(_menu->geometry().topLeft()) + _origin;
    // Moving to the pivot, scaling and moving back keeps the pointer's spot fixed: with pivot x
    // 100 and scale 0.5, a point at x 300 lands at 200.
    p.translate(pivot);
    p.scale(reveal.scale, reveal.scale);
    p.translate(-pivot);
    p.drawPixmap(_menu->geometry().topLeft(), _snapshot);
}

void ContextMenuOverlay::mousePressEvent(QMouseEvent *event) {
    if (!_state.composer.ctxMenu) return;
    // With a snapshot present the hidden menu cannot take the press itself, so one inside its box
    // is swallowed here instead of closing it.
    if (_menu && _menu->geometry().contains(event->position().toPoint()) && !_snapshot.isNull()) return;
    if (event->button() == Qt::RightButton) {
        // Probe what lies under the barrier: the layer steps aside for the hit test.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget *top = window();
        const std::optional<CtxTarget> target = ctxTargetAt(top, top->mapFromGlobal(event->globalPosition()));
        // Restored before any call on the state: closing makes `_follow` set the attribute to
        // true, and a later reset would leave the closed layer catching presses.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (target && target->kind == QLatin1String("msg")) {
            _state.openMessageCtx(target->index, event->globalPosition(), target->out);
            return;
        }
        if (target) {
            _state.openChatCtx(target->chatId, event->globalPosition());
            return;
        }
    }
    _state.closeCtx();
}

void ContextMenuOverlay::wheelEvent(QWheelEvent *event) {
    event->accept();  // the list below does not scroll
    _state.closeCtx();
}

bool ContextMenuOverlay::eventFilter(QObject *watched, QEvent *event) {
    // The filter sits on the application and sees events of other objects too, including
    // non-widgets, which the cast below could not take.
    if (event->type() != QEvent::KeyPress || !_state.composer.ctxMenu || !watched->isWidgetType()) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || !isVisible()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != window()) return false;
    // Qt offers the key to the focus widget and then its parents: act at the first offer only.
    QWidget *focus = QApplication::focusWidget();
    // With focus in this window only the focus widget's offer counts; otherwise only the window's
    // own does.
    if (focus && focus->window() == window() ? widget != focus : widget != window()) return false;
    _state.closeCtx();
    DesktopKeys::of(this).consumeEscape(*key);
    key->accept();
    return true;
}
