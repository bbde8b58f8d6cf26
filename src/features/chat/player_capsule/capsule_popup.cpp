/*
 * Shows a panel next to an anchor widget through two RootOverlay entries: one paints the shadow,
 * the other holds the content made at each show(). relayout() asks the placement callback for the
 * panel's rectangle and hands it to both entries; it runs on show and whenever the anchor or one
 * of its ancestors moves or resizes. An application-wide event filter, active between show() and
 * hide(), spots presses outside the anchor and the panel. Such presses just call onOutside, so
 * hiding is left to the owner.
 */
#include "features/chat/player_capsule/capsule_popup.h"

#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "features/chat/player_capsule/player_capsule_tokens.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "widgets/blur.h"
#include "widgets/root_overlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace capsule {
namespace {

// Paints the panel's shadow; never takes the pointer.
class ShadowLayer : public QWidget {
public:
    explicit ShadowLayer(AppState &state)
        : _state(state) {
        setObjectName(QStringLiteral("CapsulePopupShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QRect panel;

protected:
    void paintEvent(QPaintEvent *) override {
        const auto shadows = _state.adaptiveQuality().shadows(std::optional<QList<BoxShadow>>(
            QList<BoxShadow>{BoxShadow{kPopupShadow, QPointF(0, kShadowDy), kShadowBlur, 0}}));
        if (!shadows || panel.isEmpty()) return;
        QPainter p(this);
        for (const BoxShadow &s : *shadows) paintBoxShadow(p, QRectF(panel), kPopupRadius, s);
    }

private:
    AppState &_state;
};

// Holds the panel; with a catcher it covers the window and reports presses outside the panel.
class PanelLayer : public QWidget {
public:
    explicit PanelLayer(std::function<void()> onOutside)
        : _onOutside(std::move(onOutside)) {
        setObjectName(QStringLiteral("CapsulePopupLayer"));
    }
    bool catcher = false;
    QPointer<QWidget> content;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // The content is a child of this layer, so its geometry and the event position share
        // coordinates.
        if (catcher && content && !content->geometry().contains(event->position().toPoint()) && _onOutside)
            _onOutside();
    }

private:
    std::function<void()> _onOutside;
};

}  // namespace

CapsulePopup::CapsulePopup(AppState &state, QWidget *anchor, std::function<QWidget *()> makeContent, Place place,
                           std::function<void()> onOutside)
    : QObject(anchor),
      _state(state),
      _anchor(anchor),
      _make(std::move(makeContent)),
      _place(std::move(place)),
      _onOutside(std::move(onOutside)) {}

CapsulePopup::~CapsulePopup() {
    // The window may be going down with the anchor: delete the entries directly, without asking
    // the window for its overlay.
    qApp->removeEventFilter(this);
    // Each QPointer is null if the window has deleted its entry already, and deleting null does
    // nothing. The content goes with the layer, its parent.
    delete _layer.data();
    delete _shadow.data();
}

void CapsulePopup::show() {
    if (_layer || !_anchor) return;
    RootOverlay &overlay = RootOverlay::of(_anchor);
    auto *shadow = new ShadowLayer(_state);
    overlay.insert(shadow);
    _shadow = shadow;
    auto *layer = new PanelLayer(_onOutside);
    overlay.insert(layer);
    _layer = layer;
    // The content maker must return a widget: the result is used at once, without a check.
    _content = _make();
    _content->setParent(layer);
    layer->content = _content;
    _content->show();
    _watchAnchorChain(true);
    qApp->installEventFilter(this);
    relayout();
}

void CapsulePopup::hide() {
    if (!_layer) return;
    qApp->removeEventFilter(this);
    _watchAnchorChain(false);
    QWidget *layer = _layer;
    QWidget *shadow = _shadow;
    // Cleared before the removal, so isShown() is already false for whatever the removal triggers.
    _layer = nullptr;
    _shadow = nullptr;
    _content = nullptr;
    _placed = {};
    // The overlay may be gone with its window already.
    if (layer) RootOverlay::of(layer).remove(layer);
    if (shadow) RootOverlay::of(shadow).remove(shadow);
}

void CapsulePopup::relayout() {
    if (!_layer || !_anchor || !_content) return;
    QWidget *window = _layer->parentWidget();
    if (!window) return;
    const QRect anchor(_anchor->mapTo(window, QPoint(0, 0)), _anchor->size());
    _placed = _place(anchor, window->size(), _content->sizeHint());
    _content->setGeometry(_placed.panel);
    auto *layer = static_cast<PanelLayer *>(_layer.data());
    layer->catcher = _placed.catcher;
    // Without a catcher the mask cuts the layer down to the panel, so presses beside it reach the
    // widgets below.
    if (_placed.catcher) layer->clearMask();
    else layer->setMask(QRegion(_placed.panel));
    if (auto *shadow = static_cast<ShadowLayer *>(_shadow.data())) {
        shadow->panel = _placed.panel;
        shadow->update();
    }
}

void CapsulePopup::_watchAnchorChain(bool on) {
    for (const QPointer<QWidget> &w : _watched)
        if (w) w->removeEventFilter(this);
    _watched.clear();
    if (!on) return;
    // A moved ancestor shifts the anchor in the window without sending the anchor a Move event, so
    // the whole parent chain is watched.
    for (QWidget *w = _anchor; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.append(w);
    }
}

bool CapsulePopup::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize) {
        for (const QPointer<QWidget> &w : _watched)
            if (w == watched) {
                relayout();
                break;
            }
    } else if (type == QEvent::Hide && watched == _anchor.data()) {
        if (_onOutside) _onOutside();
    } else if (type == QEvent::MouseButtonPress && watched->isWidgetType() && _layer) {
        // A press travels up to the parents as the same event: only its first delivery counts.
        auto *press = static_cast<QMouseEvent *>(event);
        // A later event can be allocated at the same address, so the timestamp is compared as
        // well.
        if (press == _lastPress && press->timestamp() == _lastPressTime) return false;
        _lastPress = press;
        _lastPressTime = press->timestamp();
        const QPoint global = press->globalPosition().toPoint();
        const auto inside = [&global](const QWidget *w) {
            return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global);
        };
        // A press on the anchor is left to the anchor's own handler: reporting it here would hide
        // the panel just before that handler toggles it, and the panel would open again. With a
        // catcher the layer reports the press itself.
        if (!inside(_anchor) && !inside(_content) && !_placed.catcher && _onOutside) _onOutside();
    }
    return false;
}

}  // namespace capsule
