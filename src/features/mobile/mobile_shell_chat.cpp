// The phone shell's conversation layer: the chat screen on a layer that slides in from the right
// (or lies in place under a morph that grows out of a card), goes home on the back control, the
// back order or an edge drag, and yields to settings on narrow windows.

#include "features/mobile/mobile_shell.h"

#include "app/view_table.h"
#include "features/mobile/mobile_shell_metrics.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/topics_state.h"
#include "widgets/morph.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mobile_shell_chat {

// QRect::right() is left + width - 1, so a rect passes only when it is at least 2 px wide and 2 px
// high; a 1 x 1 card at (10, 10) has right() == 10 and takes the plain slide instead.
bool usable(const QRect &r) { return r.left() < r.right() && r.top() < r.bottom(); }

}  // namespace mobile_shell_chat

void MobileShell::_openChat(const QString &chatId, std::optional<QRect> fromRect) {
    _closeSearch();
    _state.sync.chatForeground = true;
    _state.openChatWith(chatId);
    // Set before _putChat: with the flag down and the value at 0, _syncChatLayer would take the
    // layer for resting and delete it instead of building it.
    _chatOpen = true;
    if (!_motion()) {
        _putChat(1);
    } else if (fromRect && mobile_shell_chat::usable(*fromRect)) {
        _putChat(1);  // in place under the morph
        _playMorph(*fromRect);
    } else {
        _putChat(0);
        // The slide starts on the next turn of the event loop, with the layer already built off to
        // the right. The chat may have been closed by then, hence the second look at _chatOpen;
        // `this` as context drops the call if the shell is gone.
        QTimer::singleShot(0, this, [this] {
            if (_chatOpen) _runChat(1);
        });
    }
    _syncLayers();
}

MorphPainter MobileShell::_morphPainter(int generation) {
    QPointer<MobileShell> self(this);
    std::shared_ptr<const ThemeTokens> tokens = _state.tokens();
    return [self, generation, tokens](QPainter &p, double progress, const QRectF &rect) {
        // A newer morph, or the shell's end, retires this flight.
        if (!self || self->_morphGeneration != generation) return;
        // Progress beyond 1 would make the radius negative. The box squares off as it fades: at t
        // = 0.25 it has three quarters of the radius and an opacity of 0.75.
        const double t = std::clamp(progress, 0.0, 1.0);
        const double radius = mobileshell::kMorphRadius * (1 - t);
        p.save();
        p.setOpacity(std::clamp(1 - t, 0.0, 1.0));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens->border, 1));
        p.setBrush(tokens->panelChat);
        // The half-pixel inset keeps the 1 px border inside the flight's rect.
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.restore();
    };
}

void MobileShell::_playMorph(QRect fromRect) {
    // Raising the generation silences the painters of earlier flights, so two boxes never draw at
    // once.
    const int generation = ++_morphGeneration;
    const QRect target(mapToGlobal(QPoint(0, 0)), size());
    playMorphFlight(_morphPainter(generation), this, QRectF(fromRect), QRectF(target), _state.motionReduced());
}

// Unlike _openChat this leaves the chosen chat as it is and only brings its layer forward,
// starting from the right edge at once.
void MobileShell::_foregroundChat() {
    _closeSearch();
    _state.sync.chatForeground = true;
    _chatOpen = true;
    if (_motion()) {
        _putChat(0);
        _runChat(1);
    } else {
        _putChat(1);
    }
    _syncLayers();
}

void MobileShell::_backHome() {
    _state.closeCtx();
    _state.sync.chatForeground = false;
    if (_state.search.inChatSearchOpen) _state.closeChatSearch();
    _dropThread();
    if (_motion()) {
        // _chatOpen stays true during the slide out, which keeps the layer alive and the tab bar
        // hidden. If a new opening interrupts the run, this step is dropped and the flag rightly
        // stays up.
        _runChat(0, [this] {
            _chatOpen = false;
            _syncLayers();
        });
    } else {
        _putChat(0);
        _chatOpen = false;
        _syncLayers();
    }
}

void MobileShell::_dropThread() {
    if (_state.inThread() || _state.topics().inGeneral() || _state.topics().inTopic()) _state.discussion().drop();
}

void MobileShell::_onChatDragStart() { _chatDragging = true; }

void MobileShell::_onChatDragUpdate(double dx) {
    if (!_chatDragging || !_motion() || width() <= 0) return;
    // The layer follows the finger one to one: on a 400 px width, dx = 100 takes the value from 1
    // to 0.75, which _syncChatLayer places at x = 100. _putChat also stops a run that the drag
    // caught midway.
    _putChat(std::clamp(_chatValue - dx / width(), 0.0, 1.0));
}

void MobileShell::_onChatDragEnd(double velocity) {
    if (!_chatDragging) return;
    _chatDragging = false;
    if (!_motion()) {
        // Without motion the layer did not follow the finger, so the release velocity alone
        // decides.
        if (velocity > mobileshell::kFlingBack) _backHome();
        return;
    }
    // Staying open needs both a slow enough release and a position far enough in; a fast fling to
    // the right closes the layer even near its open place.
    if (velocity <= mobileshell::kFlingHome && _chatValue >= mobileshell::kKeepOpenAt) {
        _runChat(1);
        return;
    }
    _closeChatFromDrag();
}

void MobileShell::_closeChatFromDrag() {
    _state.sync.chatForeground = false;
    if (_state.search.inChatSearchOpen) _state.closeChatSearch();
    _dropThread();
    _runChat(0, [this] {
        _chatOpen = false;
        _syncLayers();
    });
}

void MobileShell::_onChatDragCancel() {
    // A cancelled drag ends as a release at velocity 0, so the layer settles at one end and does
    // not stay halfway.
    if (_chatDragging) _onChatDragEnd(0);
}

void MobileShell::_putChat(double value) {
    // Setting the controller interrupts a run: its completion step never comes.
    _chatDone = {};
    _chatCtrl.stop();
    _chatValue = value;
    _syncChatLayer();
}

void MobileShell::_runChat(double target, std::function<void()> done) {
    _chatDone = {};
    _chatCtrl.stop();
    const double distance = std::abs(target - _chatValue);
    if (distance <= 0) {
        _chatValue = target;
        _syncChatLayer();
        // Already at the target: no animation runs, so the completion step is called here, before
        // _runChat returns.
        if (done) done();
        return;
    }
    _chatCtrl.setStartValue(_chatValue);
    _chatCtrl.setEndValue(target);
    // The time shrinks with the way left, so the speed stays even: from 0.5 to 1 takes half of
    // kChatMs. The floor of 1 ms keeps a tiny distance from rounding to zero.
    _chatCtrl.setDuration(std::max(1, qRound(mobileshell::kChatMs * distance)));
    _chatDone = std::move(done);
    _chatCtrl.start();
}

SystemAwareHorizontalDragArgs MobileShell::_chatDragArgs() {
    QPointer<MobileShell> self(this);
    SystemAwareHorizontalDragArgs args;
    args.callbacks.onStart = [self](QPointF) {
        if (self) self->_onChatDragStart();
    };
    args.callbacks.onUpdate = [self](double dx, QPointF) {
        if (self) self->_onChatDragUpdate(dx);
    };
    args.callbacks.onEnd = [self](double v) {
        if (self) self->_onChatDragEnd(v);
    };
    args.callbacks.onCancel = [self] {
        if (self) self->_onChatDragCancel();
    };
    // No drag starts under a blocking overlay.
    args.edgeWidth = _state.overlayBlocksGestures() ? 0.0 : mobileshell::kEdgeWidth;
    return args;
}

QWidget *MobileShell::_makeChatScreen() { return views::make("MobileChatScreen", _state, nullptr); }

void MobileShell::_syncChatLayer() {
    // Each of the three conditions matters: an opening layer also stands at 0, and a running
    // animation still needs the widget.
    const bool rest = !_chatOpen && _chatValue <= 0 && _chatCtrl.state() != QAbstractAnimation::Running;
    if (rest) {
        // The closed layer is not built: its view state goes, drafts live in AppState.
        delete _chatLayer.data();
    } else if (!_chatLayer) {
        _chatLayer = new SystemAwareHorizontalDrag(_makeChatScreen(), _chatDragArgs(), _base);
        _chatLayer->setObjectName(QStringLiteral("ConversationLayer"));
        _chatLayer->show();
        // A new child starts on top of its siblings; the layout pass raises the others back over
        // it. That pass does not call back into this method.
        _layoutLayers();
    }
    if (_chatLayer) {
        const int top = qRound(layerTopInset());
        _chatLayer->setGeometry(qRound((1 - _chatValue) * width()), top, width(), std::max(0, height() - top));
        _chatLayer->setVisible(!_coveredBySettings());
    }
    // The home stays visible under a sliding or dragged conversation and is hidden once that one
    // has settled open.
    if (_home) _home->setVisible(!(_chatOpen && chatSettled()) && !_coveredBySettings());
}
