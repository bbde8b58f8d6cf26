#include "platform/multi_window/multi_window.h"

#include "platform/engine/engine.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

std::function<void(void *)> &windowCreatedCallback() {
    static std::function<void(void *)> callback;
    return callback;
}

// A sub-window: a plain top-level widget that owns its view controller.
class SubWindow : public QWidget {
public:
    SubWindow(std::unique_ptr<ViewController> controller)
        : _controller(std::move(controller)) {
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_controller->view());
    }
    ~SubWindow() override { _controller.reset(); }
    ViewController &controller() { return *_controller; }

private:
    std::unique_ptr<ViewController> _controller;
};

QHash<qint64, QPointer<SubWindow>> &subWindows() {
    static QHash<qint64, QPointer<SubWindow>> windows;
    return windows;
}

qint64 g_nextWindowId = 1;

QCoro::Task<WindowController> readyController(WindowController controller) { co_return controller; }

template <class Handler>
struct Bound {
    QPointer<QObject> context;
    Handler handler;
};

QHash<QString, Bound<MultiWindow::ChannelReceiver>> &channelReceivers() {
    static QHash<QString, Bound<MultiWindow::ChannelReceiver>> receivers;
    return receivers;
}

QHash<qint64, Bound<MultiWindow::WindowMethodHandler>> &windowMethodHandlers() {
    static QHash<qint64, Bound<MultiWindow::WindowMethodHandler>> handlers;
    return handlers;
}

}  // namespace

void MultiWindow::registerWith(PluginRegistrar &) {
    // Nothing per engine: windows are opened through createWindow.
}

void MultiWindow::setWindowCreatedCallback(std::function<void(void *)> callback) {
    windowCreatedCallback() = std::move(callback);
}

qint64 MultiWindow::createWindow(Engine &from, const QString &argumentsJson, int width, int height) {
    const qint64 id = g_nextWindowId++;
    auto controller = std::make_unique<ViewController>(width, height, from.project(), argumentsJson, id);
    auto *window = new SubWindow(std::move(controller));
    window->resize(width, height);
    subWindows().insert(id, window);
    if (auto &hook = windowCreatedCallback()) hook(&window->controller());
    return id;
}

void MultiWindow::closeWindow(qint64 windowId) {
    const QPointer<SubWindow> window = subWindows().take(windowId);
    if (window) window->close();
}

QWidget *MultiWindow::windowWidget(qint64 windowId) { return subWindows().value(windowId).data(); }

Engine *MultiWindow::windowEngine(qint64 windowId) {
    const QPointer<SubWindow> window = subWindows().value(windowId);
    return window ? window->controller().engine() : nullptr;
}

void MultiWindow::closeAllWindows() {
    const auto windows = std::exchange(subWindows(), {});
    for (const QPointer<SubWindow> &window : windows) delete window.data();
}

QCoro::Task<WindowController> MultiWindow::currentWindowController(Engine &engine) {
    // The values are read now; the task only hands them over.
    return readyController(WindowController{engine.windowId(), engine.windowArguments(), &engine});
}

void MultiWindow::setChannelReceiver(const QString &name, QObject *context, ChannelReceiver receiver) {
    if (!receiver || !context) {
        channelReceivers().remove(name);
        return;
    }
    channelReceivers().insert(name, {context, std::move(receiver)});
}

QCoro::Task<> MultiWindow::invokeChannel(QString name, QString method, QString argument) {
    const auto found = channelReceivers().constFind(name);
    if (found == channelReceivers().constEnd() || !found->context)
        throw std::runtime_error("no window receives on " + name.toStdString());
    // Delivered on a later turn, as a message from another window would be.
    const Bound<ChannelReceiver> bound = *found;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!bound.context) throw std::runtime_error("the window receiving on " + name.toStdString() + " closed");
    bound.handler(method, argument);
}

void MultiWindow::setWindowMethodHandler(qint64 windowId, QObject *context, WindowMethodHandler handler) {
    if (!handler || !context) {
        windowMethodHandlers().remove(windowId);
        return;
    }
    windowMethodHandlers().insert(windowId, {context, std::move(handler)});
}

bool MultiWindow::invokeWindowMethod(qint64 windowId, const QString &method) {
    const auto found = windowMethodHandlers().constFind(windowId);
    if (found == windowMethodHandlers().constEnd() || !found->context) return false;
    const WindowMethodHandler handler = found->handler;
    handler(method);
    return true;
}

}  // namespace platform
