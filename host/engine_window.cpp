/*
 * Builds a top-level widget around an engine's view and ties their lifetimes together. Creation
 * makes the frame first, then the view controller at the frame's size, then the plugins and
 * channel handlers that need the running engine. The window is shown only by the next-frame
 * callback. A close accepted by the frame comes back to the owner, which tears down the engine
 * side and may end the event loop.
 */
#include "host/engine_window.h"

#include "host/call_ring.h"
#include "host/media_session_reader.h"
#include "host/plugin_registrant.h"
#include "host/system_theme.h"
#include "platform/multi_window/multi_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace host {
namespace {

constexpr char kMainWindowTitle[] = "Hadrel Chat";
constexpr QPoint kMainWindowOrigin(10, 10);
constexpr QSize kMainWindowSize(1280, 720);

}  // namespace

// The top-level widget: holds the engine's view and tells its EngineWindow when it is closed.
class EngineWindow::Frame : public QWidget {
public:
    explicit Frame(EngineWindow &owner)
        : _owner(owner) {
        setObjectName(QStringLiteral("EngineWindow"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    void attachContent(QWidget *content) {
        layout()->addWidget(content);
        content->setFocus();
    }

protected:
    // The base class decides first; a close that ends up ignored leaves the engine running.
    void closeEvent(QCloseEvent *event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted()) _owner._closed();
    }

    // Only observes the message: returning false lets Qt go on handling it.
    bool nativeEvent(const QByteArray &, void *message, qintptr *) override {
        onNativeWindowMessage(message);
        return false;
    }

private:
    EngineWindow &_owner;
};

EngineWindow::EngineWindow(platform::EngineProject project)
    : _project(std::move(project)) {}

// The frame goes last, because deleting it also deletes its child widgets, and the attached view
// is one of them while the controller still exists.
EngineWindow::~EngineWindow() {
    _callRing.reset();
    _reader.reset();
    _controller.reset();
    _frame.reset();
}

// May be called again: whatever an earlier call built is torn down first. On false the frame still
// exists, hidden, until destroy or the destructor.
bool EngineWindow::create(const QString &title, const QPoint &origin, const QSize &size) {
    destroy();
    _frame = std::make_unique<Frame>(*this);
    _frame->setWindowTitle(title);
    _frame->move(origin);
    _frame->resize(size);
    // Asking for winId() makes Qt create the native window now, so the theme is applied before the
    // window is first shown.
    applySystemTheme(static_cast<std::uintptr_t>(_frame->winId()));
    return onCreated();
}

void EngineWindow::destroy() {
    onDestroyed();
    _frame.reset();
}

QWidget *EngineWindow::window() const { return _frame.get(); }

// Null before creation and again once the window has been closed, even though window() still
// returns the frame then.
platform::Engine *EngineWindow::engine() const { return _controller ? _controller->engine() : nullptr; }

bool EngineWindow::onCreated() {
    const QSize client = _frame->size();
    _controller = makeViewController(client.width(), client.height(), _project);
    if (!_controller || !_controller->engine() || !_controller->view()) return false;
    platform::Engine &engine = *_controller->engine();
    attachPlugins(engine);
    platform::MultiWindow::setWindowCreatedCallback(&SubWindowCreated);
    _reader = std::make_unique<MediaSessionReader>(engine.messenger());
    _callRing = std::make_unique<CallRing>(engine.messenger());
    _frame->attachContent(_controller->view());
    // The window stays hidden until the engine has something to show.
    engine.addNextFrameCallback([frame = QPointer<QWidget>(_frame.get())] {
        // The QPointer turns null when the frame is deleted, so a late callback does nothing.
        if (frame) frame->show();
    });
    // Requested after the callback is registered: a frame finished earlier would not trigger it,
    // and the window could stay hidden.
    _controller->forceRedraw();
    return true;
}

void EngineWindow::onDestroyed() {
    // The call ring ends its sound requests, the reader its polling; both drop their handlers
    // before the engine and its messenger go.
    _callRing.reset();
    _reader.reset();
    _controller.reset();
}

std::unique_ptr<platform::ViewController> EngineWindow::makeViewController(int width, int height,
                                                                           const platform::EngineProject &project) {
    return std::make_unique<platform::ViewController>(width, height, project);
}

// Runs inside the frame's own closeEvent, so the frame is kept; deleting it here would destroy the
// widget in the middle of its handler.
void EngineWindow::_closed() {
    onDestroyed();
    if (_quitWhenClosed) QCoreApplication::exit(0);
}

int runMainWindow(EngineWindow &window) {
    // Failure returns 1 without entering the event loop.
    if (!window.create(QLatin1String(kMainWindowTitle), kMainWindowOrigin, kMainWindowSize)) return 1;
    window.setQuitWhenClosed(true);
    QCoreApplication::exec();
    return 0;
}

}  // namespace host
