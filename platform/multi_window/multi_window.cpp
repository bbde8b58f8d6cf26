/*
 * Opens extra top-level windows, each around its own view controller, and carries calls between
 * them by window id or channel name through tables shared by the whole process. A handler is
 * stored with a context object, and an entry whose context has ended counts as no handler. Awaited
 * calls to window methods and channel handlers go through one path: the call is queued to the
 * context, its outcome is written to a shared result, and a signal wakes the caller, who gets the
 * answer or the rethrown failure. The tables take no lock, so they belong to a single thread.
 */
#include "platform/multi_window/multi_window.h"

#include "platform/engine/engine.h"
#include "platform/engine/method_channel.h"

#include <QCoro/QCoroSignal>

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
        // Closing deletes the window, so a window the user closes turns its table entry into a
        // null pointer without removing it.
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_controller->view());
    }
    // The controller ends here, before QWidget's destructor deletes whatever children the window
    // still has.
    ~SubWindow() override { _controller.reset(); }
    ViewController &controller() { return *_controller; }

private:
    std::unique_ptr<ViewController> _controller;
};

// An entry can outlive its window, so a found id is not proof of an open window: check the pointer
// as well.
QHash<qint64, QPointer<SubWindow>> &subWindows() {
    static QHash<qint64, QPointer<SubWindow>> windows;
    return windows;
}

// Ids start at 1 and are not handed out again after a window closes, so an old id cannot reach a
// newer window.
qint64 g_nextWindowId = 1;

// Takes the controller by value, so the coroutine holds its own copy and does not depend on the
// caller's temporary.
QCoro::Task<WindowController> readyController(WindowController controller) { co_return controller; }

template <class Handler>
struct Bound {
    // Becomes null when the context is destroyed, which retires the handler without anyone
    // unregistering it.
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

QHash<QString, Bound<MultiWindow::ChannelHandler>> &channelHandlers() {
    static QHash<QString, Bound<MultiWindow::ChannelHandler>> handlers;
    return handlers;
}

// What a call ends with: the handler's answer or its failure.
struct CallResult {
    bool finished = false;  // the handler ended (a context that ends first leaves it false)
    QVariant answer;
    std::exception_ptr failure;
};

// What the caller waits on: owned by the caller for the whole wait, so the queued resumption of
// its signal is delivered even when the receiving context (and the call with it) is gone by then.
class CallWaiter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

// One call on its way: a child of the receiving context, so a context that ends first ends the
// call too. It tells its waiter once: when the handler has ended, or from its destructor when it
// never did.
class PendingCall : public QObject {
public:
    // Being a child of the context requires that the context live in the thread making the call,
    // as Qt demands of parent and child.
    PendingCall(QObject *context, CallWaiter *waiter)
        : QObject(context),
          _waiter(waiter) {}
    ~PendingCall() override { end(); }
    void end() {
        if (_ended) return;
        // Set before the signal goes out, so the destructor that follows a normal end does not
        // emit it a second time.
        _ended = true;
        if (_waiter) Q_EMIT _waiter->ended();
    }
    bool hasEnded() const { return _ended; }
    // Shared, because the caller reads it after this object may have been deleted along with its
    // context.
    std::shared_ptr<CallResult> result = std::make_shared<CallResult>();

private:
    QPointer<CallWaiter> _waiter;
    bool _ended = false;
};

// The arguments are taken by value because this coroutine can stay suspended long after the lambda
// that started it has returned. The call must still exist on entry, since its result is fetched
// before the first suspension.
QCoro::Task<> runChannelCall(MultiWindow::ChannelHandler handler, QString method, QVariant arguments,
                             QPointer<PendingCall> pending) {
    const std::shared_ptr<CallResult> result = pending->result;
    try {
        result->answer = co_await handler(std::move(method), std::move(arguments));
    } catch (...) {
        result->failure = std::current_exception();
    }
    result->finished = true;
    // The context may have ended while the handler was suspended. The call's destructor has then
    // already woken the caller, and only the shared result is left to write to.
    if (pending) {
        pending->end();
        pending->deleteLater();
    }
}

// Posts the delivery to the receiving context's queue: posted calls run in the order they were
// posted, whatever engine posted them.
QCoro::Task<CallResult> deliver(QPointer<QObject> context, std::function<void(QPointer<PendingCall>)> start) {
    const auto waiter = std::make_unique<CallWaiter>();
    QPointer<PendingCall> pending = new PendingCall(context.data(), waiter.get());
    const std::shared_ptr<CallResult> result = pending->result;
    // The call itself is the receiver, so if the context ends first Qt drops the queued start, and
    // the call's destructor wakes the caller with `finished` still false.
    QMetaObject::invokeMethod(
        pending.data(), [pending, start = std::move(start)] { start(pending); }, Qt::QueuedConnection);
    // The signal comes only once, so waiting for it after the call has ended would never resume.
    if (pending && !pending->hasEnded()) co_await qCoro(waiter.get(), &CallWaiter::ended);
    co_return *result;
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
    // Entered before the hook runs, so the hook can already find the window by its id.
    subWindows().insert(id, window);
    // The hook receives a ViewController pointer as `void *` and must cast it back to exactly that
    // type.
    if (auto &hook = windowCreatedCallback()) hook(&window->controller());
    return id;
}

void MultiWindow::closeWindow(qint64 windowId) {
    // Taken out of the table first, so lookups stop finding the window at once, although its
    // deletion waits for the event loop.
    const QPointer<SubWindow> window = subWindows().take(windowId);
    if (window) window->close();
}

QWidget *MultiWindow::windowWidget(qint64 windowId) { return subWindows().value(windowId).data(); }

Engine *MultiWindow::windowEngine(qint64 windowId) {
    const QPointer<SubWindow> window = subWindows().value(windowId);
    return window ? window->controller().engine() : nullptr;
}

void MultiWindow::closeAllWindows() {
    // The table is emptied before the first delete, so code running from a window's destructor
    // finds no half-destroyed window there. Windows already closed are null here, and deleting
    // null does nothing.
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
    // Replaces an earlier receiver of that name whatever its context, unlike setChannelHandler,
    // which can refuse.
    channelReceivers().insert(name, {context, std::move(receiver)});
}

QCoro::Task<> MultiWindow::invokeChannel(QString name, QString method, QString argument) {
    const auto found = channelReceivers().constFind(name);
    if (found == channelReceivers().constEnd() || !found->context)
        throw std::runtime_error("no window receives on " + name.toStdString());
    // Delivered on a later turn, as a message from another window would be.
    const Bound<ChannelReceiver> bound = *found;
    // The binding was copied because the table may change during this wait, which would invalidate
    // the iterator. A receiver registered meanwhile does not get this message.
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

QCoro::Task<> MultiWindow::callWindow(qint64 windowId, QString method) {
    const QString channel = QStringLiteral("window/%1").arg(windowId);
    const auto found = windowMethodHandlers().constFind(windowId);
    if (found == windowMethodHandlers().constEnd() || !found->context) throw MissingPluginError(channel, method);
    const Bound<WindowMethodHandler> bound = *found;
    // Named, not a temporary of the awaited expression, which the compiler mishandles.
    std::function<void(QPointer<PendingCall>)> start = [bound, method](QPointer<PendingCall> pending) {
        try {
            bound.handler(method);
        } catch (...) {
            pending->result->failure = std::current_exception();
        }
        pending->result->finished = true;
        pending->end();
        pending->deleteLater();
    };
    // Nothing suspends between the context check above and this point, so the context is still
    // there to become the call's parent.
    const CallResult result = co_await deliver(bound.context, std::move(start));
    // Unfinished means the context ended before the handler did; the caller sees the same error as
    // when no handler was registered.
    if (!result.finished) throw MissingPluginError(channel, method);
    if (result.failure) std::rethrow_exception(result.failure);
}

bool MultiWindow::setChannelHandler(const QString &name, QObject *context, ChannelHandler handler) {
    if (!context || !handler) return false;
    const auto found = channelHandlers().constFind(name);
    // A name belongs to its context while that lives: the same context may replace its handler,
    // another is refused, and a name whose context has ended is free to take.
    if (found != channelHandlers().constEnd() && found->context && found->context != context) return false;
    channelHandlers().insert(name, {context, std::move(handler)});
    return true;
}

void MultiWindow::removeChannelHandler(const QString &name, const QObject *context) {
    const auto found = channelHandlers().constFind(name);
    if (found == channelHandlers().constEnd()) return;
    // A caller whose registration was refused cannot remove the live owner's handler this way,
    // while an entry left by an ended context may be cleared by anyone.
    if (!found->context || found->context == context) channelHandlers().remove(name);
}

bool MultiWindow::hasChannelHandler(const QString &name) {
    const auto found = channelHandlers().constFind(name);
    return found != channelHandlers().constEnd() && found->context;
}

QCoro::Task<QVariant> MultiWindow::invokeChannelMethod(QString name, QString method, QVariant arguments) {
    const auto found = channelHandlers().constFind(name);
    if (found == channelHandlers().constEnd() || !found->context) throw MissingPluginError(name, method);
    const Bound<ChannelHandler> bound = *found;
    std::function<void(QPointer<PendingCall>)> start = [handler = bound.handler, method,
                                                        arguments](QPointer<PendingCall> pending) {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle, and the outcome travels through the pending call's result.
        runChannelCall(handler, method, arguments, pending);
    };
    const CallResult result = co_await deliver(bound.context, std::move(start));
    // Tested before the failure and the answer, which mean nothing until the handler has ended.
    if (!result.finished) throw MissingPluginError(name, method);
    if (result.failure) std::rethrow_exception(result.failure);
    co_return result.answer;
}

// Runs the handler directly on the caller's stack, without the queue callWindow uses, so an
// exception from it reaches the caller. False means that no live handler was found.
bool MultiWindow::invokeWindowMethod(qint64 windowId, const QString &method) {
    const auto found = windowMethodHandlers().constFind(windowId);
    if (found == windowMethodHandlers().constEnd() || !found->context) return false;
    // Copied so that the handler can replace or remove its own registration while it runs.
    const WindowMethodHandler handler = found->handler;
    handler(method);
    return true;
}

}  // namespace platform

#include "multi_window.moc"
