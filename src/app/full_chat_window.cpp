// The full chat sub-window: see full_chat_window.h.

#include "app/full_chat_window.h"

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "app/shell.h"
#include "app/title_bar.h"
#include "app/view_table.h"
#include "features/chat/pane/chat_panel.h"
#include "features/modals/mini/sub_window_shutdown.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "platform/window_manager/window_drag_area.h"
#include "platform/window_manager/window_manager.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kWindowW = 900, kWindowH = 640, kMinW = 420, kMinH = 480;
constexpr double kStripH = 34, kBtnW = 42, kGlyph = 16, kLineSize = 14;
constexpr QColor kBackground{8, 8, 12};
constexpr QColor kGlyphGrey{0xC8, 0xC8, 0xD0};

// A 42 x 34 button of the strip: a glyph, and a tap anywhere in the box.
class StripBtn : public QWidget {
public:
    StripBtn(QString path, double viewBox, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _path(std::move(path)),
          _viewBox(viewBox),
          _onTap(std::move(onTap)) {
        setFixedSize(int(kBtnW), int(kStripH));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box(0, 0, kGlyph, kGlyph);
        box.moveCenter(QRectF(rect()).center());
        SvgIcon::paint(p, box,
                       SvgIconArgs{.path = _path,
                                   .size = kGlyph,
                                   .color = kGlyphGrey,
                                   .strokeWidth = 1.2,
                                   .viewBox = QStringLiteral("0 0 %1 %1").arg(_viewBox)});
    }
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _path;
    double _viewBox;
    std::function<void()> _onTap;
};

// The strip over the pane, the pane inset by the theme's gap below it.
class FullChatColumn : public QWidget {
public:
    FullChatColumn(AppState &state, std::function<void()> onClose)
        : _s(state) {
        setObjectName(QStringLiteral("FullChatColumn"));
        strip = new DragStrip(std::move(onClose), this);
        panel = new ChatPanel(state, this);
    }
    DragStrip *strip = nullptr;
    ChatPanel *panel = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override {
        const double gap = _s.tokens()->gap;
        strip->setGeometry(0, 0, width(), int(kStripH));
        panel->setGeometry(QRectF(gap, kStripH, width() - 2 * gap, height() - kStripH - gap).toRect());
    }

private:
    AppState &_s;
};

QCoro::Task<> minimizeWindow(QPointer<platform::Engine> engine) {
    QPointer<platform::WindowManager> manager = engine ? platform::WindowManager::of(*engine) : nullptr;
    if (!manager) co_return;
    try {
        co_await manager->minimize();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "full chat window minimise failed:" << e.what();
    }
}

// Qt has each widget shown in a shown window post itself an update of its whole rect. Posted
// in the loop's turn that hands out a paint already due, those updates come only in the next
// turn and repaint what that paint has just drawn. Handed out now, they join the due paint.
void handOutShownUpdates(QWidget *root) {
    QCoreApplication::sendPostedEvents(root, QEvent::UpdateLater);
    for (QWidget *child : root->findChildren<QWidget *>())
        QCoreApplication::sendPostedEvents(child, QEvent::UpdateLater);
}

const views::Entry *overlayEntry(const QString &name) {
    // The shell's entry where a view has one there and at the root (the profile card).
    const views::Entry *fallback = nullptr;
    for (const views::Entry &entry : views::table()) {
        if (QLatin1String(entry.name) != name) continue;
        if (entry.host == views::Host::shell) return &entry;
        if (!fallback) fallback = &entry;
    }
    return fallback;
}

}  // namespace

// ---- DragStrip ----------------------------------------------------------------------------------

DragStrip::DragStrip(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DragStrip"));
    setFixedHeight(int(kStripH));
    _drag = new platform::WindowDragArea(this);
    _minimize = new StripBtn(
        QString::fromLatin1(titlebar::kMinimizePath), 12, [this] { minimizeWindow(platform::Engine::of(this)); }, this);
    _minimize->setAccessibleName(l10n::tr("Свернуть"));
    _close = new StripBtn(QString::fromLatin1(titlebar::kClosePath), 12, std::move(onClose), this);
    _close->setAccessibleName(l10n::tr("Закрыть"));
}

void DragStrip::resizeEvent(QResizeEvent *) {
    const int w = width();
    _close->move(w - int(kBtnW), 0);
    _minimize->move(w - 2 * int(kBtnW), 0);
    _drag->setGeometry(0, 0, std::max(0, w - 2 * int(kBtnW)), int(kStripH));
}

// ---- PoppedChatShell ----------------------------------------------------------------------------

QStringList fullChatOverlayNames() {
    return {QStringLiteral("ProfileModal"),      QStringLiteral("ChatInfoModal"),      QStringLiteral("NewPollModal"),
            QStringLiteral("StickerManager"),    QStringLiteral("StickerCreate"),      QStringLiteral("MediaViewer"),
            QStringLiteral("VideoPipOverlay"),   QStringLiteral("ForwardPicker"),      QStringLiteral("ForwardOptions"),
            QStringLiteral("MediaPreviewModal"), QStringLiteral("ContextMenuOverlay"), QStringLiteral("ToastView")};
}

PoppedChatShell::PoppedChatShell(AppState &state, QString chatId, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _chatId(std::move(chatId)),
      _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("PoppedChatShell"));
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    refresh();
}

bool PoppedChatShell::signedInShown() const { return _content && !_content->isHidden(); }

QString PoppedChatShell::signedOutText() const { return signedInShown() ? QString() : _lineText; }

void PoppedChatShell::refresh() {
    if (!_opened && !_chatId.isEmpty()) {
        const bool listed =
            std::any_of(_s.chats.cbegin(), _s.chats.cend(), [this](const Chat &c) { return c.id == _chatId; });
        if (listed) {
            _opened = true;
            _openLater();
        }
    }
    _showContent(_s.auth().status);
    if (_overlays) _overlays->refresh();
}

void PoppedChatShell::_openLater() {
    QPointer<PoppedChatShell> self(this);
    auto open = [self] {
        if (!self) return;
        self->_s.openChatWith(self->_chatId);
        // Paint the opened chat now: left to the loop, the paint would wait behind every reply
        // that came in meanwhile (the sign-in's side requests), which it need not. The updates
        // of the views the chat showed join it rather than repaint the pane after it.
        if (QWidget *window = self->window(); window && window->isVisible()) {
            handOutShownUpdates(window);
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        }
    };
    if (platform::Engine *engine = platform::Engine::of(this)) {
        engine->addNextFrameCallback(open);
        engine->scheduleFrame();
    } else {
        QTimer::singleShot(0, this, open);
    }
}

void PoppedChatShell::_showContent(AuthStatus status) {
    // While the saved sign-in is restored the content is made behind the sign-in line, so that
    // the pane is ready when the sign-in comes back instead of being built only then.
    const bool signedIn = status == AuthStatus::signedIn;
    if (!signedIn && status != AuthStatus::unknown && _content) {
        delete _content.data();
        _overlays = nullptr;
        _strip = nullptr;
        _column = nullptr;
    }
    if (!_content && (signedIn || status == AuthStatus::unknown)) _makeContent();
    if (signedIn) {
        if (!_content->isHidden()) return;
        _content->show();
        // The sign-in mostly comes back in the turn that hands out the window's first paint.
        if (window()->isVisible()) handOutShownUpdates(_content);
        return;
    }
    if (_content) _content->hide();
    // Every change of the state passes here while the sign-in is restored: the line repaints
    // only when its text, font or colour changed.
    const auto tokens = _s.tokens();
    const QString text = l10n::tr("Войдите в") + QLatin1Char(' ') + QStringLiteral("Hadrel Chat") +
                         QStringLiteral(", ") + l10n::tr("чтобы открыть чат");
    const QFont font = ts(tokens->dim, {.size = kLineSize}).font();
    if (text == _lineText && font == _lineFont && tokens->dim == _lineColour) return;
    _lineText = text;
    _lineFont = font;
    _lineColour = tokens->dim;
    update();
}

void PoppedChatShell::_makeContent() {
    auto *column = new FullChatColumn(_s, _onClose);
    _column = column;
    _strip = column->strip;
    auto *wallpaper = new Wallpaper(_s, windowGlass(this), _column);
    QList<const views::Entry *> entries;
    for (const QString &name : fullChatOverlayNames())
        if (const views::Entry *entry = overlayEntry(name)) entries.append(entry);
    // The toast and the context menu are present always but idle until a toast or a menu comes:
    // made then, not with the window.
    const QList<LayerStack::Deferred> deferred{
        {"ToastView", [](const AppState &s) { return s.composer.toast.has_value(); }},
        {"ContextMenuOverlay", [](const AppState &s) { return s.composer.ctxMenu.has_value(); }},
    };
    _overlays = new LayerStack(_s, entries, deferred, this);
    _overlays->setBase(wallpaper);
    _content = _overlays;
    _overlays->setGeometry(rect());
    _overlays->hide();
}

void PoppedChatShell::resizeEvent(QResizeEvent *) {
    if (!_content) return;
    _content->setGeometry(rect());
}

void PoppedChatShell::paintEvent(QPaintEvent *) {
    if (signedInShown()) return;
    // The sign-in line centred on the background: one plain line, drawn here rather than by a
    // label with a style sheet, which the window would parse and polish on every start.
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setFont(_lineFont);
    painter.setPen(_lineColour);
    painter.drawText(rect(), Qt::AlignCenter, _lineText);
}

// ---- FullChatApp ----------------------------------------------------------------------------------

FullChatApp::FullChatApp(AppStateProvider &provider, QString chatId, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FullChatApp"));
    setWindowTitle(QStringLiteral("Hadrel Chat"));
    AppState *state = provider.state();
    if (!state) return;
    _shell = new PoppedChatShell(*state, std::move(chatId), std::move(onClose), this);
    // A change of language rebuilds the frame's texts.
    auto lastLocale = std::make_shared<int>(state->localeVersion());
    connect(state, &AppState::changed, this, [this, state, lastLocale] {
        if (state->localeVersion() == *lastLocale) return;
        *lastLocale = state->localeVersion();
        _shell->refresh();
    });
}

void FullChatApp::resizeEvent(QResizeEvent *) {
    if (_shell) _shell->setGeometry(rect());
}

AppStateProvider *makeFullChatRoot(std::function<AppState *(QObject *)> create, QString chatId,
                                   std::function<void()> onClose) {
    auto *provider = new AppStateProvider(std::move(create));
    provider->setChild(new FullChatApp(*provider, std::move(chatId), std::move(onClose)));
    return provider;
}

QCoro::Task<> runFullChatWindowView(platform::WindowController controller, QJsonObject arguments) {
    QPointer<platform::Engine> engine = controller.engine;
    if (!engine) co_return;
    QPointer<platform::WindowManager> manager = platform::WindowManager::of(*engine);
    if (manager) co_await manager->ensureInitialized();
    if (!engine) co_return;
    const QJsonValue id = arguments.value(QStringLiteral("chatId"));
    const QString chatId = id.isString() ? id.toString() : QString();
    AppStateProvider *root = nullptr;
    {
        const RootViewEngineScope scope(*engine);
        root = makeFullChatRoot([](QObject *owner) { return createConnectedAppState(owner, /*subWindow=*/true); },
                                chatId, [controller] { mini::shutdownSubWindow(controller); });
        mini::installWindowCloseHandler(controller, root);
        engine->setRootView(root);
    }
    if (!manager) co_return;
    platform::WindowOptions options;
    options.size = QSize(kWindowW, kWindowH);
    options.center = true;
    options.minimumSize = QSize(kMinW, kMinH);
    options.backgroundColor = QColor(Qt::transparent);
    options.skipTaskbar = false;
    options.hideTitleBar = true;
    // Named, not a temporary of the awaited expression, which the compiler mishandles.
    std::function<QCoro::Task<>()> ready = [engine] { return mini::showFrameless(engine); };
    co_await manager->waitUntilReadyToShow(options, std::move(ready));
}
