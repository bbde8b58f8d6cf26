/*
 * Builds the main window's content under a TolvarApp and keeps it in step with AppState. State
 * changes arrive as small comparable slices: one drives palette and language in TolvarApp, the
 * other drives AuthRoot, which turns it into a page key and refreshes its layer stack. When the
 * key changes, AuthRoot builds a page and gives it to ContentSwitch, which owns it from then on
 * and cross-fades by painting pictures of both pages. Window events take a separate path, through
 * an event filter into onLifecycle, where one paused flag pairs each pause with a later resume.
 */
#include "tolvar_app.h"

#include "app/module_scope.h"
#include "app/root_navigator.h"
#include "app/shell.h"
#include "app/view_table.h"
#include "features/chat/document_viewer/document_viewer.h"
#include "app/app_state_provider.h"
#include "l10n/l10n.h"
#include "main.h"
#include "platform/engine/engine.h"
#include "services/notify_service.h"
#include "services/perf_monitor.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/attachment_actions.h"
#include "state/call_engine.h"
#include "state/call_session.h"
#include "state/live_kit_room.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPainter>
#include <QTimer>
#include <QTranslator>
#include <QWindowStateChangeEvent>

namespace {

// The light flag as stored in a ModuleScope. A scope that nobody has written to reads as dark.
struct GiftTheme {
    bool light = false;
};

// The colours a palette is made from. `page` fills the window, while `background` becomes the
// alternate row colour, so the two may differ: in kLight they are F7F7F9 and white.
struct Scheme {
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, background, onBackground,
        page;
};

const Scheme kLight{QColor(0x62, 0x00, 0xEE),
                    Qt::white,
                    QColor(0x03, 0xDA, 0xC6),
                    Qt::black,
                    QColor(0xB0, 0x00, 0x20),
                    Qt::white,
                    QColor(0xF7, 0xF7, 0xF9),
                    Qt::black,
                    Qt::white,
                    Qt::black,
                    QColor(0xF7, 0xF7, 0xF9)};
const Scheme kDark{QColor(0xBB, 0x86, 0xFC), Qt::black, QColor(0x03, 0xDA, 0xC6), Qt::black,
                   QColor(0xCF, 0x66, 0x79), Qt::black, QColor(0x08, 0x08, 0x0B), Qt::white,
                   QColor(0x12, 0x12, 0x12), Qt::white, QColor(0x08, 0x08, 0x0B)};

// Sets each role without naming a colour group, so active, inactive and disabled widgets get the
// same colours. lerpPalette relies on this, since it reads a single group.
QPalette paletteOf(const Scheme &s) {
    QPalette p;
    p.setColor(QPalette::Window, s.page);
    p.setColor(QPalette::WindowText, s.onBackground);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.background);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, s.surface);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::ToolTipBase, s.surface);
    p.setColor(QPalette::ToolTipText, s.onSurface);
    // Placeholder text is the normal text colour at half opacity, so it follows the scheme without
    // an entry of its own.
    QColor placeholder = s.onSurface;
    placeholder.setAlphaF(0.5);
    p.setColor(QPalette::PlaceholderText, placeholder);
    return p;
}

// Blends role by role and starts from a copy of `b`, so anything besides colours comes from the
// target at once. For the window colour, dark to light at t = 0.5 lies midway between 0x08 and
// 0xF7 in red, about 127.
QPalette lerpPalette(const QPalette &a, const QPalette &b, double t) {
    QPalette out = b;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        out.setColor(r, lerpColor(a.color(r), b.color(r), t));
    }
    return out;
}

// Qt's own widgets speak the frame's language through its translation files; one per process.
void installQtTranslations(const QString &locale) {
    static QTranslator *installed = nullptr;
    static QString installedLocale;
    if (locale == installedLocale) return;
    // Recorded before loading, so a missing translation file is logged once and not looked for
    // again until the language changes.
    installedLocale = locale;
    // The previous translator is removed before the English return below; otherwise a switch from
    // Russian to English would leave Qt's widgets in Russian.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt's built-in texts are already English, so no file is needed.
    if (locale == QLatin1String("en")) return;
    auto *translator = new QTranslator;
    // The name is put together from prefix, separator and locale, for example qtbase_ru. The
    // translator has no parent: the static pointer owns it after success, and the failure branch
    // deletes it.
    if (translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        qCInfo(lcApp) << "Qt translations for" << locale << "not found";
        delete translator;
    }
}

// The caller drops the returned task, so exceptions have to end here. The guarded pointer is taken
// by value and lives in the coroutine's own frame; it is checked once, before the probe starts.
QCoro::Task<> probeGiftsQuietly(QPointer<AppState> state) {
    try {
        if (state) co_await state->probeGifts();
    } catch (...) {
        qCWarning(lcApp) << "gift probe failed";
    }
}

// What AuthRoot reacts to. _refresh itself reads just the status, news, gifts and publicPreview;
// the other flags are here so that a change in them also makes the slice unequal and leads to a
// layer refresh.
struct RootSlice {
    AuthStatus status = AuthStatus::unknown;
    bool news = false, staffDesk = false, staffQueue = false, myReports = false, myNotices = false, gifts = false,
         limited = false, report = false, staffAdmin = false, profileRoot = false, publicPreview = false;
    bool operator==(const RootSlice &) const = default;
};

RootSlice selectRoot(const AppState &s) {
    // The profile modal counts as a root screen only together with one of these five pages. With
    // the profile open over news alone, profileRoot stays false.
    const bool staffOpen = s.screens.staffQueueOpen || s.screens.staffDeskOpen || s.staffAdminOpen() ||
                           s.screens.myReportsOpen || s.screens.myNoticesOpen;
    // The values are matched to RootSlice's fields by position. Nearly all are bools, so a swapped
    // pair would still compile; change both lists together.
    return {const_cast<AppState &>(s).auth().status,
            s.screens.newsOpen,
            s.screens.staffDeskOpen,
            s.screens.staffQueueOpen,
            s.screens.myReportsOpen,
            s.screens.myNoticesOpen,
            s.screens.giftsOpen,
            s.accountLimited(),
            s.screens.reportDraft.has_value(),
            s.staffAdminOpen(),
            s.overlays.modal == QLatin1String("profile") && staffOpen,
            s.previews.publicPreviewRequested};
}

#ifndef NDEBUG
// Development builds started with HADREL_DEV_PUBLIC_PREVIEW=1 show the public preview of a demo
// channel once while signed out, so that the screen can be tried; the product never asks for one.
void holdDevPublicPreview(QPointer<AppState> state) {
    // Checked again here because this runs from a timer: the state may have gone or the user
    // signed in since it was scheduled.
    if (!state || state->auth().status != AuthStatus::signedOut) return;
    InvitePreview demo;
    demo.chat.id = QStringLiteral("g_hadrel_news");
    demo.chat.name = QStringLiteral("Новости Hadrel");
    demo.chat.kind = QStringLiteral("channel");
    demo.chat.av = QStringLiteral("linear-gradient(135deg,#FFD54F,#FFA000)");
    demo.chat.txt = QStringLiteral("Н");
    demo.chat.username = QStringLiteral("hadrel_news");
    demo.chat.verified = true;
    demo.chat.nameBadges = {QStringLiteral("identity")};
    demo.chat.description = QStringLiteral("Новости и обновления Hadrel Chat: версии, функции и планы.");
    demo.memberCount = 25'400;
    state->holdPublicPreview(demo);
}
#endif

// A change of either value runs _applyFrame, so a language change also passes through the palette
// code.
struct FrameSlice {
    qint64 localeVersion = 0;
    bool dark = true;
    bool operator==(const FrameSlice &) const = default;
};

}  // namespace

QString appMaterialLocale() {
    return l10n::L10n::current().locale() == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ru");
}

namespace tolvar_app {
// The flag as held by a widget outside any engine's view (tests, the gallery).
constexpr const char *kGiftLightProperty = "hadrelGiftLight";
}  // namespace tolvar_app

// A module scope, if found, decides alone and the widget properties are not looked at. Otherwise
// the walk goes up from `view` itself and the first widget holding the property wins, even when it
// holds false. With no holder the answer is dark.
bool giftLightTheme(const QWidget *view) {
    if (ModuleScope *scope = ModuleScope::find(view)) return scope->value<GiftTheme>().light;
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        const QVariant held = w->property(tolvar_app::kGiftLightProperty);
        if (held.isValid()) return held.toBool();
    }
    return false;
}

// Both places are written because giftLightTheme reads one or the other, depending on whether the
// asking view has a scope.
void setGiftLightTheme(QWidget *holder, bool light) {
    if (ModuleScope *scope = ModuleScope::find(holder)) scope->value<GiftTheme>().light = light;
    holder->setProperty(tolvar_app::kGiftLightProperty, light);
}

// ---- Content switch ----------------------------------------------------------------------------

namespace {

// The cross-fade's picture: the page colour, the old content's snapshot fading out and the new
// content's latest frame coming in over it. It covers the switch while the fade runs and lets
// the pointer through to the new content.
class FadeLayer : public QWidget {
public:
    explicit FadeLayer(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("ContentSwitchFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Holds because paintEvent starts by filling the whole rectangle; without that fill, stale
        // pixels would show through the half-transparent pictures.
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }
    QPixmap from, to;
    double fromOpacity = 1, toOpacity = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), rootframe::kPageBackground);
        painter.setOpacity(fromOpacity);
        painter.drawPixmap(0, 0, from);
        painter.setOpacity(toOpacity);
        painter.drawPixmap(0, 0, to);
    }
};

// The widget's frame as a picture. Rendering shares one painter down the tree, so views that
// use graphics effects of their own draw correctly into it.
QPixmap pictureOf(QWidget *widget) {
    // The picture is made in device pixels and then tagged with the ratio. At 1.5, an 800 by 600
    // widget gives 1200 by 900 pixels that still draw as 800 by 600, sharp and in place.
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap picture(widget->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents. Clearing it lets the page colour show where the widget
    // paints nothing.
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

}  // namespace

ContentSwitch::ContentSwitch(QWidget *parent)
    : QWidget(parent),
      _layer(new FadeLayer(this)) {
    setObjectName(QStringLiteral("ContentSwitch"));
    // The animation runs linearly from 0 to 1; the easing is applied in _step, to the incoming
    // picture alone.
    _fade.setDuration(rootframe::kContentSwitchMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { _step(value.toDouble()); });
    connect(&_fade, &QVariantAnimation::finished, this, [this] { _finish(); });
}

// Ownership of `content` passes here in every case, so the caller must not use the pointer
// afterwards unless key() changed to its key. The initial key is -1, which a real page must
// therefore not use.
void ContentSwitch::setContent(int key, QWidget *content, bool instant) {
    if (key == _key) {
        delete content;
        return;
    }
    _key = key;
    // Stopping midway does not emit finished, so the clean-up is called by hand. If B is still
    // fading in over A when C arrives, A is deleted now and B becomes the old content; otherwise A
    // would stay behind as a hidden child.
    if (_fade.state() == QAbstractAnimation::Running) {
        _fade.stop();
        _finish();
    }
    _old = _current;
    _current = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    content->raise();
    // The first content has nothing to fade from. In the instant case _finish deletes the old
    // content straight away.
    if (instant || !_old) {
        _finish();
        return;
    }
    // The two contents are not faded through graphics effects: views inside them that have
    // effects of their own cannot be drawn under another effect on the screen. The old content
    // is kept as a picture and hidden; the new one lives under the picture layer and is drawn
    // into it at every step.
    auto *layer = static_cast<FadeLayer *>(_layer);
    // From here on the fade needs just this picture of the old view; the hidden widget waits for
    // _finish to delete it.
    layer->from = pictureOf(_old);
    _old->hide();
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    // Sets the opacities and the first picture before the layer is painted, so the fade opens on
    // the old content at full strength.
    _step(0);
    _fade.start();
}

// The old picture fades linearly while the new one eases out and so leads: at t = 0.5 the old is
// at 0.5 and the new at 1 - 0.5³ = 0.875. The new content is rendered again at each step, so
// changes in it show during the fade.
void ContentSwitch::_step(double t) {
    auto *layer = static_cast<FadeLayer *>(_layer);
    layer->fromOpacity = 1 - t;
    layer->toOpacity = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    layer->to = _current ? pictureOf(_current) : QPixmap();
    layer->update();
}

// Ends a switch however it came about: fade done, fade interrupted, or no fade. Deleting a null
// _old does nothing, and the guarded pointer clears itself. Dropping the pictures frees two
// window-sized images.
void ContentSwitch::_finish() {
    delete _old.data();
    auto *layer = static_cast<FadeLayer *>(_layer);
    layer->hide();
    layer->from = QPixmap();
    layer->to = QPixmap();
}

void ContentSwitch::resizeEvent(QResizeEvent *) {
    if (_current) _current->setGeometry(rect());
    if (_old) _old->setGeometry(rect());
    _layer->setGeometry(rect());
}

// ---- AuthRoot ----------------------------------------------------------------------------------

AuthRoot::AuthRoot(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _content(new ContentSwitch),
      _layers(new LayerStack(state, views::Host::root, this)) {
    setObjectName(QStringLiteral("AuthRoot"));
    _layers->setBase(_content);
    observeSlice(this, &state, &selectRoot, [this](const RootSlice &) { _refresh(); });
}

// Reads the slice afresh, then brings the gift probe, the page and the layers into line with it.
// Repeated calls with the same state build no new page.
void AuthRoot::_refresh() {
    const RootSlice slice = selectRoot(_state);
    // One probe per sign-in. Signing out rearms it, but passing through `unknown` does not.
    if (slice.status == AuthStatus::signedIn && !_giftsProbed) {
        _giftsProbed = true;
        QPointer<AppState> state(&_state);
        // Deferred to the event loop so that the probe does not start inside the state's
        // notification. The timer is dropped if this widget goes first, and the guarded pointer
        // covers the state.
        QTimer::singleShot(0, this, [state] { probeGiftsQuietly(state); });
    } else if (slice.status == AuthStatus::signedOut) {
        _giftsProbed = false;
    }
#ifndef NDEBUG
    if (slice.status == AuthStatus::signedOut && !_devPreviewHeld &&
        qEnvironmentVariable("HADREL_DEV_PUBLIC_PREVIEW") == QLatin1String("1")) {
        _devPreviewHeld = true;
        QTimer::singleShot(0, this, [state = QPointer<AppState>(&_state)] { holdDevPublicPreview(state); });
    }
#endif
    // The signed-out page is the gate, or the public preview in its place.
    constexpr int kPublicPreviewKey = 1000;
    const bool previewShown = slice.status == AuthStatus::signedOut && slice.publicPreview;
    // The preview shares one number space with the status values, so its key must differ from all
    // of them. Opening it while signed out changes the key and cross-fades from the gate, though
    // the status is the same.
    const int key = previewShown ? kPublicPreviewKey : static_cast<int>(slice.status);
    // The test comes before the page is built, so an unchanged page costs nothing and keeps its
    // state.
    if (key != _content->key()) {
        QWidget *view = nullptr;
        switch (slice.status) {
        case AuthStatus::unknown: view = app::makeDesktopBootSplash(); break;
        case AuthStatus::signedIn: view = new TolvarShell(_state); break;
        default: view = views::make(previewShown ? "PublicPreviewScreen" : "AuthGate", _state, nullptr); break;
        }
        _content->setContent(key, view, _state.motionReduced());
    }
    // Under news or gifts the content keeps its state but is neither painted nor hit.
    _content->setVisible(!(slice.news || slice.gifts));
    // Outside the key test, because screens above the page open and close while the page stays.
    _layers->refresh();
}

void AuthRoot::resizeEvent(QResizeEvent *) { _layers->setGeometry(rect()); }

void AuthRoot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), rootframe::kPageBackground);
}

// ---- TolvarApp ---------------------------------------------------------------------------------

TolvarApp::TolvarApp(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TolvarApp"));
    setWindowTitle(QStringLiteral("Hadrel Chat"));
    // The provider is searched for from this widget, so the widget must already be placed under it
    // when constructed.
    AppStateProvider *provider = AppStateProvider::of(this);
    _state = provider ? provider->state() : nullptr;
    if (!_state) {
        // No state to run on: the splash is all the window can show.
        _navigator = new RootNavigator(app::makeDesktopBootSplash(), this);
        return;
    }
    _authRoot = new AuthRoot(*_state);
    _navigator = new RootNavigator(_authRoot, this);
    // File attachments that are no viewer page open on the document page above the application.
    setDocumentOpener(*_state, [root = QPointer<QWidget>(_authRoot)](const MediaFile &file) {
        if (root) openDocument(root.data(), file);
    });

    _themeChange.setDuration(rootframe::kThemeChangeMs);
    _themeChange.setStartValue(0.0);
    _themeChange.setEndValue(1.0);
    connect(&_themeChange, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPalette(lerpPalette(_paletteFrom, _paletteTo, value.toDouble())); });
    QFont font(QStringLiteral("Inter"));
    font.setFamilies(QStringList{QStringLiteral("Inter")} + kFontFallback);
    setFont(font);

    // The lambda below captures a copy and changes that copy, so the first slice sets the palette
    // directly and later ones animate.
    bool first = true;
    observeSlice(
        this, _state.data(),
        [](const AppState &s) {
            return FrameSlice{s.language.localeVersion, s.tokens()->isDark()};
        },
        [this, first](const FrameSlice &slice) mutable {
            _applyFrame(slice.dark, !first);
            first = false;
        });
}

TolvarApp::~TolvarApp() {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
}

// Brings the gift flag, palette and locale into line. The gift flag switches at once, while the
// palette may take kThemeChangeMs to follow.
void TolvarApp::_applyFrame(bool dark, bool animate) {
    _giftLight = !dark;
    setGiftLightTheme(this, !dark);
    const QPalette target = paletteOf(dark ? kDark : kLight);
    if (animate && !(_state && _state->motionReduced())) {
        // Starts from the palette now shown, so a theme switched back mid-fade turns round without
        // a jump.
        _paletteFrom = palette();
        _paletteTo = target;
        // start() does nothing on a running animation, so it is stopped first to begin again from
        // 0.
        _themeChange.stop();
        _themeChange.start();
    } else {
        setPalette(target);
    }
    const QString locale = appMaterialLocale();
    // Theme changes come through here too; the test spares them a locale change, which would
    // spread to all child widgets.
    if (locale != _qtLocale) {
        _qtLocale = locale;
        setLocale(QLocale(locale));
        installQtTranslations(locale);
    }
}

void TolvarApp::resizeEvent(QResizeEvent *) {
    _navigator->setGeometry(rect());
    // The window's metrics changed: layouts run for a moment.
    PerfMonitor::of(this).markKeyboardMoving();
}

// The top-level window is settled only once the widget is shown, and may differ at a later show,
// so the filter is attached or moved here.
void TolvarApp::showEvent(QShowEvent *) { _watchWindow(); }

void TolvarApp::_watchWindow() {
    QWidget *window = this->window();
    if (window == _watchedWindow) return;
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window;
    window->installEventFilter(this);
}

// Only observes: each path returns false, so the window still handles its events.
bool TolvarApp::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _watchedWindow) return false;
    switch (event->type()) {
    case QEvent::WindowStateChange: {
        const bool minimized = _watchedWindow->windowState() & Qt::WindowMinimized;
        // Minimising may also bring a Hide event; onLifecycle ignores the second pause. Other
        // state changes, such as maximising, resume nothing unless the window was paused.
        if (minimized) onLifecycle(Lifecycle::paused);
        else if (_paused) onLifecycle(Lifecycle::resumed);
        break;
    }
    case QEvent::Hide: onLifecycle(Lifecycle::paused); break;
    case QEvent::Show:
        // A window shown while still minimised stays paused until its state changes.
        if (_paused && !(_watchedWindow->windowState() & Qt::WindowMinimized)) onLifecycle(Lifecycle::resumed);
        break;
    case QEvent::WindowDeactivate: onLifecycle(Lifecycle::inactive); break;
    default: break;
    }
    return false;
}

// Repeated events are dropped through _paused, so pause and resume work alternate strictly.
// Without a state, or once it is disposed, nothing happens, not even to the flag.
void TolvarApp::onLifecycle(Lifecycle event) {
    if (!_state || _state->disposed) return;
    AppState &s = *_state;
    switch (event) {
    case Lifecycle::inactive: return;  // focus moved elsewhere: nothing changes
    case Lifecycle::resumed:
        if (!_paused) return;
        _paused = false;
        // Set before the calls below, so that whatever they start already sees the application in
        // the foreground.
        s.sync.appForeground = true;
        s.onAppResumed();
        // The open chat's stacked desktop notification has been read now.
        if (!s.active().isEmpty()) s.desktopNotifications().cancel(s.active());
        s.startAutoSync(true);
        UpdateService::instance().resumePoll();
        if (LiveKitRoom *room = s.callSession().current.value()) room->onAppVisibility(true);
        return;
    case Lifecycle::paused:
        if (_paused) return;
        _paused = true;
        s.sync.appForeground = false;
        // Transient surfaces close as fields, without their close operations.
        s.overlays.modal.reset();
        s.composer.attachMenuOpen = false;
        s.composer.ctxMenu.reset();
        s.composer.toast.reset();
        s.overlays.appearanceOpen = false;
        s.overlays.editProfileOpen = false;
        s.overlays.drawerOpen = false;
        s.viewer.forwardOptionsOpen = false;
        // One notification after all the fields are cleared, so observers see every surface closed
        // together.
        s.notify();
        s.calls().reshowIncoming();
        s.stopAutoSync();
        if (LiveKitRoom *room = s.callSession().current.value()) room->onAppVisibility(false);
        return;
    }
}
