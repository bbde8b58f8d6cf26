/*
 * Brings up one engine's window, as a sub-window or as the main window. app::main fills the empty
 * hooks, installs shared helpers and the error paths, then launches the startUp coroutine, which
 * asks runSubWindow first and calls startMainWindow only if that declines. What a failure does
 * depends on a per-engine flag set by the main window's first frame: before it the error page
 * replaces the view, after it the failure is logged. The engine may be destroyed while a coroutine
 * is suspended, so callbacks and coroutines hold it through a QPointer and test it again before
 * use.
 */
#include "main.h"

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "app/error_paths.h"
#include "app/module_scope.h"
#include "app/sub_window_args.h"
#include "app/sub_window_runners.h"
#include "app/window_controls.h"
#include "app/window_media.h"
#include "features/chat/file_intake.h"
#include "platform/engine/engine.h"
#include "state/app_state.h"
#include "platform/haptics/haptics.h"
#include "app/window_quality.h"
#include "services/notify_service.h"
#include "tolvar_app.h"
#include "util/assets.h"
#include "util/log.h"
#include "util/task_timeout.h"
#include "widgets/kit_rows.h"
#include "widgets/scroll_bar_style.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Bounds the wait in startWindowSetUp only; the root view is shown without regard to it.
constexpr auto kWindowSetUpLimit = std::chrono::seconds(2);

constexpr char kLogoAsset[] = "assets/brand/logo.png";
constexpr QColor kSplashBackground(0x08, 0x08, 0x0C);
// In logical pixels; the splash multiplies it by the screen's pixel ratio.
constexpr int kSplashLogoPx = 96;

// The error page is drawn without the application's theme: it must work when nothing else does.
constexpr QColor kErrorBackground(0x14, 0x06, 0x0A);
constexpr QColor kErrorTitle(0xFF, 0x8A, 0x8A);
constexpr QColor kErrorText(0xFF, 0xC9, 0xC9);
constexpr QColor kErrorStack(255, 255, 255, 153);  // white at 60 %
constexpr QMargins kErrorPadding(20, 64, 20, 24);
constexpr int kErrorTitlePx = 16;
constexpr int kErrorTextPx = 13;
constexpr int kErrorStackPx = 10;
constexpr int kErrorGapAfterTitle = 12;
constexpr int kErrorGapAfterText = 18;
constexpr int kErrorGapAfterButton = 16;
constexpr char kReloadButtonStyle[] =
    "QPushButton { background: #6D4AFF; color: #FFFFFF; border: none; border-radius: 12px;"
    " padding: 11px 26px; font-size: 14px; font-weight: 600; }";

// Values the module keeps once per window.
struct StartupFlags {
    bool appStarted = false;  // the main window's first frame has been drawn
};

// Decides between error page and log. The flag belongs to the engine's own scope, so one window's
// first frame does not change how another window's start-up failures appear.
bool isAppStarted(platform::Engine &engine) { return ModuleScope::of(engine).value<StartupFlags>().appStarted; }

QLabel *makeText(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Error messages and stack traces can hold angle brackets, as in template names; with
    // automatic detection QLabel could take them for markup and hide parts of the text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Error page that takes its colours, sizes and texts from constants and literals here, apart from
// the message and stack it is given. The content sits in a scroll area because a stack trace can
// be taller than the window.
class StartupError : public QWidget {
public:
    StartupError(const QString &error, const std::optional<QString> &stack, std::function<void()> onReload,
                 QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("StartupError"));
        setLayoutDirection(Qt::LeftToRight);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(kErrorPadding);
        outer->setSpacing(0);

        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // The column follows the viewport's width, so the word-wrapped labels break lines there;
        // this is what lets the horizontal bar stay off.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(scroll);

        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // These texts are shown as written: the translation lookup may be what failed.
        layout->addWidget(
            makeText(QStringLiteral("Hadrel Chat — ошибка запуска"), kErrorTitlePx, QFont::Bold, kErrorTitle, column));
        layout->addSpacing(kErrorGapAfterTitle);
        auto *errorText = makeText(error, kErrorTextPx, QFont::Normal, kErrorText, column);
        errorText->setObjectName(QStringLiteral("StartupErrorText"));
        layout->addWidget(errorText);
        layout->addSpacing(kErrorGapAfterText);
        auto *reload = new QPushButton(QStringLiteral("Перезагрузить"), column);
        reload->setObjectName(QStringLiteral("StartupErrorReload"));
        reload->setStyleSheet(QLatin1String(kReloadButtonStyle));
        reload->setCursor(Qt::PointingHandCursor);
        layout->addWidget(reload, 0, Qt::AlignLeft);
        layout->addSpacing(kErrorGapAfterButton);
        // The label is created even without a stack and is then empty, so it can be found by its
        // object name either way.
        auto *stackText = makeText(stack.value_or(QString()), kErrorStackPx, QFont::Normal, kErrorStack, column);
        stackText->setObjectName(QStringLiteral("StartupErrorStack"));
        layout->addWidget(stackText);
        layout->addStretch(1);
        // The scroll area takes ownership of the column here. setWidget also switches the widget's
        // autoFillBackground on, so turning it off has to come afterwards.
        scroll->setWidget(column);
        // QScrollArea paints its content's background by default; the page's own colour shows through.
        column->setAutoFillBackground(false);

        // An empty onReload is allowed; the button then does nothing.
        connect(reload, &QPushButton::clicked, this, [onReload = std::move(onReload)] {
            if (onReload) onReload();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), kErrorBackground);
    }
};

// Paints backdrop and logo by hand. The image is loaded once in the constructor, while the scaled
// copy waits for a paint event, when the pixel ratio of the window's screen is known.
class DesktopBootSplash : public QWidget {
public:
    explicit DesktopBootSplash(QWidget *parent)
        : QWidget(parent),
          _logo(Assets::image(QLatin1String(kLogoAsset))) {
        setObjectName(QStringLiteral("DesktopBootSplash"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), kSplashBackground);
        // Without a logo the backdrop alone is the splash; scaling a null image would also leave
        // the cache empty and be repeated on each paint.
        if (_logo.isNull()) return;
        const qreal ratio = devicePixelRatioF();
        // Rescales only on the first paint or after the ratio changes, for instance when the
        // window moves to another screen. At ratio 1.25 the side is 96 * 1.25 = 120 device pixels,
        // and tagging the pixmap with that ratio makes those 120 count as 96 logical ones,
        // matching the target.
        if (_scaled.isNull() || _scaledRatio != ratio) {
            const int side = qRound(kSplashLogoPx * ratio);
            _scaled = QPixmap::fromImage(_logo.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            _scaled.setDevicePixelRatio(ratio);
            _scaledRatio = ratio;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target(0, 0, kSplashLogoPx, kSplashLogoPx);
        target.moveCenter(rect().center());
        painter.drawPixmap(target, _scaled);
    }

private:
    QImage _logo;
    // The logo at the screen's pixel ratio, made on the first paint at that ratio.
    QPixmap _scaled;
    // Zero is no real pixel ratio, so it cannot match before the first scaling.
    qreal _scaledRatio = 0;
};

QWidget *makeEmptyView() {
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("EmptyView"));
    empty->setFixedSize(0, 0);
    return empty;
}

void showRoot(platform::Engine &engine, const std::function<QWidget *()> &build) {
    // The root view makes the window's state while it is built, before the engine holds it.
    const RootViewEngineScope scope(engine);
    // Used for the first build and for each reload. Building goes through ErrorPaths, so the error
    // view builder set in installErrorPaths has to be in place before this runs.
    engine.setRootView(ErrorPaths::of(engine).buildView(build));
}

void installErrorPaths(platform::Engine &engine, std::function<QWidget *()> buildRoot) {
    // The handlers are stored with the error paths and the reload function inside the error page,
    // so they capture a guarded pointer; a plain reference could be left dangling when the engine
    // goes.
    const QPointer<platform::Engine> guard(&engine);
    // "Перезагрузить" runs the root view again; the window set-up and the services stay as they are.
    auto reload = [guard, buildRoot = std::move(buildRoot)] {
        if (guard) showRoot(*guard, buildRoot);
    };
    ErrorPaths &paths = ErrorPaths::of(engine);
    // Always returns a widget. A failed build is logged in each case, and the error page with its
    // reload button appears only while the engine lives and its first frame is still to come.
    paths.setErrorViewBuilder([guard, reload](const ErrorDetails &details) -> QWidget * {
        qCWarning(lcApp).noquote() << "view build failed:" << details.error << details.stack.value_or(QString());
        if (!guard || isAppStarted(*guard)) return makeEmptyView();
        return app::makeStartupError(details.error, details.stack, reload);
    });
    // Receives failures that no view build caught, such as those startService and startUp report.
    // Once the window is in use they only reach the log, so the user's view is not torn down.
    paths.setUncaughtErrorHandler([guard, reload](const ErrorDetails &details) {
        if (!guard) return;
        if (isAppStarted(*guard)) {
            qCWarning(lcApp).noquote() << "uncaught error:" << details.error << details.stack.value_or(QString());
            return;
        }
        // Delivered on the next turn of the loop, like any failure of work that nobody awaited,
        // so that a root view shown later in the same step does not cover the error page.
        QTimer::singleShot(0, guard, [guard, reload, details] {
            // The started flag was read when the error was reported and is not read again, so the
            // page still appears if the first frame is drawn in between. The engine is tested
            // again because the handler has long returned.
            if (guard) guard->setRootView(app::makeStartupError(details.error, details.stack, reload));
        });
    });
}

// Must run before a hook is called or copied: calling an empty std::function throws. Hooks already
// set are kept, and probeLimit has its default in the struct.
void fillDefaults(app::MainHooks &hooks) {
    if (!hooks.currentWindowController) hooks.currentWindowController = &platform::MultiWindow::currentWindowController;
    if (!hooks.ensureMediaEngine) hooks.ensureMediaEngine = &::ensureMediaEngine;
    if (!hooks.runMiniChatWindow) hooks.runMiniChatWindow = &::runMiniChatWindow;
    if (!hooks.runFullChatWindow) hooks.runFullChatWindow = &::runFullChatWindow;
    if (!hooks.runVideoPipWindow) hooks.runVideoPipWindow = &::runVideoPipWindow;
    if (!hooks.windowControlsInit) hooks.windowControlsInit = &WindowControls::init;
    if (!hooks.notifyServiceInit) hooks.notifyServiceInit = &NotifyService::init;
    if (!hooks.adaptiveQualityStart) hooks.adaptiveQualityStart = &startWindowAdaptiveQuality;
    if (!hooks.buildRootView) hooks.buildRootView = &app::makeMainRootView;
}

// The window set-up may be slow or fail; nothing waits for it and its outcome is dropped.
QCoro::Task<> startWindowSetUp(QPointer<platform::Engine> engine, app::WindowTask init) {
    try {
        // init is called inside the try, so an exception thrown before its first suspension is
        // dropped like a later one.
        co_await awaitWithin(init(engine), kWindowSetUpLimit);
    } catch (...) {}
}

// A service started without waiting; its failure goes to the window's uncaught-error handler.
QCoro::Task<> startService(QPointer<platform::Engine> engine, app::WindowTask start) {
    try {
        // `start` is a by-value parameter and so lives in this coroutine's frame until the await
        // ends. That matters for a lambda coroutine with captures, which are stored in the
        // function object and not in the task.
        co_await start(engine);
    } catch (...) {
        // The handler chooses between error page and log. If the engine went away during the wait,
        // the failure is dropped with it.
        if (engine) ErrorPaths::of(*engine).reportUncaught(std::current_exception());
    }
}

// Hands the engine to its sub-window runner when its start arguments name a kind. Gives false
// when the main window should start instead: no controller within the limit, arguments that are
// no sub-window's, or any failure on the way, a failing runner included.
QCoro::Task<bool> runSubWindow(QPointer<platform::Engine> engine, app::MainHooks hooks) {
    try {
        // The engine can be dereferenced without a test here: QCoro tasks start at once, so this
        // runs within app::main's call, while its reference is valid.
        const auto controller = co_await awaitWithin(hooks.currentWindowController(*engine), hooks.probeLimit);
        // First point after a suspension, so the engine may be gone. The false returned then does
        // not start a main window, since startUp tests the engine too.
        if (!engine || !controller) co_return false;
        const auto arguments = parseSubWindowArgs(controller->arguments);
        if (!arguments) co_return false;
        // Runs ahead of the choice of kind, so the runners can count on this step having been
        // done.
        hooks.ensureMediaEngine(*engine);
        const QString kind = arguments->value(QLatin1String("w")).toString();
        if (kind == QLatin1String("mini")) {
            co_await hooks.runMiniChatWindow(*controller, *arguments);
        } else if (kind == QLatin1String("fullchat")) {
            co_await hooks.runFullChatWindow(*controller, *arguments);
        } else if (kind == QLatin1String("pip")) {
            co_await hooks.runVideoPipWindow(*controller, *arguments);
        } else {
            // Still counts as handled: arguments that parsed mark a sub-window, and returning
            // false would open a full main window in its place.
            qCInfo(lcApp) << "sub-window" << controller->windowId << "names no known kind; nothing started";
        }
        // Reached only after the awaited runner has completed, so startUp stays suspended for as
        // long as the runner's task takes.
        co_return true;
    } catch (...) {
        qCWarning(lcApp).noquote() << "sub-window start failed, starting as the main window:"
                                   << ErrorDetails::from(std::current_exception()).error;
    }
    co_return false;
}

// Starts three tasks without awaiting them, then shows the root view. Each task runs at once up to
// its first suspension, so a service can fail before the root view exists; the deferred error page
// in installErrorPaths covers that case. Dropping a QCoro task leaves its coroutine running.
void startMainWindow(platform::Engine &engine, const app::MainHooks &hooks) {
    const QPointer<platform::Engine> guard(&engine);
    startWindowSetUp(guard, hooks.windowControlsInit);
    startService(guard, hooks.notifyServiceInit);
    startService(guard, hooks.adaptiveQualityStart);
    showRoot(engine, hooks.buildRootView);
    // Registered after showRoot, so the flag is still false while the root view is being built and
    // a failure there gives the error page.
    engine.addNextFrameCallback([guard] {
        if (guard) ModuleScope::of(*guard).value<StartupFlags>().appStarted = true;
    });
}

QCoro::Task<> startUp(QPointer<platform::Engine> engine, app::MainHooks hooks) {
    try {
        // hooks is copied, not moved, because startMainWindow needs it when the answer is false.
        const bool isSubWindow = co_await runSubWindow(engine, hooks);
        if (isSubWindow || !engine) co_return;
        startMainWindow(*engine, hooks);
    } catch (...) {
        // Last catch of the start-up: nobody awaits this coroutine, so an exception escaping it
        // would go unnoticed. The page or log is chosen by the same handler as for the services.
        if (engine) ErrorPaths::of(*engine).reportUncaught(std::current_exception());
    }
}

}  // namespace

namespace app {

void main(platform::Engine &engine) { main(engine, MainHooks{}); }

// The order matters: defaults first, because buildRootView is copied into the error paths; the
// error paths before startUp, because that coroutine begins running inside this call and may fail
// straight away; and startUp last, because it takes hooks by move.
void main(platform::Engine &engine, MainHooks hooks) {
    fillDefaults(hooks);
    installWindowPictures();
    installScrollBarStyle();
    // Gives AppState a picker through a static member, so the assignment is shared by all windows
    // of the process and not tied to this engine.
    AppState::audioPicker = [] { return pickAudio(nullptr); };
    setKitSelectionClick([] { platform::Haptics::instance().selectionClick(); });
    installErrorPaths(engine, hooks.buildRootView);
    startUp(&engine, std::move(hooks));
}

QWidget *makeMainRootView() {
    // Held by a unique_ptr until the child is set, so an exception from the TolvarApp constructor
    // deletes the provider before it reaches the error view builder.
    auto provider = std::make_unique<AppStateProvider>(
        [](QObject *owner) { return createConnectedAppState(owner, /*subWindow=*/false); });
    provider->setChild(new TolvarApp(provider.get()));
    // Ownership passes to the caller; on the start-up path that is showRoot, which hands the
    // widget to the engine.
    return provider.release();
}

QWidget *makeDesktopBootSplash(QWidget *parent) { return new DesktopBootSplash(parent); }

QWidget *makeStartupError(QString error, std::optional<QString> stack, std::function<void()> onReload,
                          QWidget *parent) {
    return new StartupError(error, stack, std::move(onReload), parent);
}

}  // namespace app
