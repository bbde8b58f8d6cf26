#include "platform/engine/engine.h"

#include "platform/engine/frame_timings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QVariant>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace platform {
namespace {

// The dynamic property of an engine's view that points back to its engine.
constexpr char kEngineProperty[] = "platformEngine";

}  // namespace

Messenger &PluginRegistrar::messenger() const { return _engine->messenger(); }

Engine::Engine(EngineProject project, QString windowArguments, qint64 windowId, QObject *parent)
    : QObject(parent),
      _project(std::move(project)),
      _windowArguments(std::move(windowArguments)),
      _windowId(windowId) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("EngineView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->setProperty(kEngineProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    view->installEventFilter(this);
    _view = view;
}

Engine *Engine::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *engine = qobject_cast<Engine *>(w->property(kEngineProperty).value<QObject *>())) return engine;
    }
    return nullptr;
}

Engine::~Engine() {
    Q_EMIT shuttingDown();
    delete _view.data();
}

QWidget *Engine::view() const { return _view.data(); }

void Engine::setRootView(QWidget *root) {
    if (!_view || root == _root) return;
    QWidget *old = _root.data();
    _root = root;
    if (root) _view->layout()->addWidget(root);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    scheduleFrame();
}

QWidget *Engine::rootView() const { return _root.data(); }

PluginRegistrar Engine::registrarForPlugin(const QString &name) {
    _registeredPlugins.append(name);
    return PluginRegistrar(*this, name);
}

void Engine::addNextFrameCallback(std::function<void()> callback) {
    _frameCallbacks.push_back(std::move(callback));
    scheduleFrame();
}

void Engine::scheduleFrame() {
    if (_frameScheduled || !_view) return;
    _frameScheduled = true;
    QTimer::singleShot(0, this, [this] { _produceFrame(); });
}

FrameTimingSource &Engine::frameTimings() {
    if (!_frameTimings) _frameTimings = new WindowFrameProbe(_view.data(), this);
    return *_frameTimings;
}

void Engine::_produceFrame() {
    _frameScheduled = false;
    if (!_view) return;
    if (_view->isVisible()) {
        if (!_viewPainted) {
            // Shown but not painted yet: the paint event that follows runs the callbacks.
            _view->update();
            return;
        }
        // The frame is whatever is dirty now: paint it at once, then run the callbacks. Repainting
        // the whole window for a frame that changes nothing would cost a full paint for no pixel.
        auto due = std::exchange(_frameCallbacks, {});
        if (QWidget *window = _view->window()) QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        for (auto &callback : due) callback();
        return;
    }
    // Hidden: draw the frame offscreen so that whoever waits for it can show the window.
    _view->ensurePolished();
    if (_view->layout()) _view->layout()->activate();
    const QSize size = _view->size().expandedTo(QSize(1, 1));
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    _view->render(&frame);
    // Rendering a hidden tree sends its pending resize events with updates held off; a widget
    // made during one of them (views that build their children on resize) inherits the hold
    // and would never paint once shown. Lift holds that nobody asked for.
    for (QWidget *widget : _view->findChildren<QWidget *>())
        if (!widget->updatesEnabled() && !widget->testAttribute(Qt::WA_ForceUpdatesDisabled))
            widget->setUpdatesEnabled(true);
    _runFrameCallbacks();
}

void Engine::_runFrameCallbacks() {
    auto callbacks = std::move(_frameCallbacks);
    _frameCallbacks.clear();
    for (auto &callback : callbacks) callback();
}

bool Engine::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _view) {
        // An offscreen render of the hidden view does not count: a shown view paints anew.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) _viewPainted = false;
        else if (event->type() == QEvent::Paint && _view->isVisible()) _viewPainted = true;
    }
    if (watched == _view && event->type() == QEvent::Paint && !_frameCallbacks.empty()) {
        // Run after the paint has finished, on the next turn of the loop.
        QTimer::singleShot(0, this, [this] { _runFrameCallbacks(); });
    }
    return QObject::eventFilter(watched, event);
}

void Engine::start() {
    if (_started) return;
    _started = true;
    QTimer::singleShot(0, this, [this] {
        if (_project.entryPoint) _project.entryPoint(*this);
    });
}

ViewController::ViewController(int width, int height, EngineProject project, QString windowArguments, qint64 windowId)
    : _engine(std::make_unique<Engine>(std::move(project), std::move(windowArguments), windowId)) {
    _engine->view()->resize(width, height);
    _engine->start();
}

ViewController::~ViewController() { _engine.reset(); }

QWidget *ViewController::view() const { return _engine ? _engine->view() : nullptr; }

void ViewController::forceRedraw() {
    if (_engine) _engine->scheduleFrame();
}

}  // namespace platform
