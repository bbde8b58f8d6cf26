#include "app/shell.h"

#include "app/desktop_keys.h"
#include "app/desktop_shortcuts.h"
#include "app/shell_metrics.h"
#include "app/title_bar.h"
#include "app/view_table.h"
#include "features/mobile/mobile_shell.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "widgets/glass_settings.h"
#include "widgets/slice_builder.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

WallpaperLoader &defaultLoader() {
    static WallpaperLoader loader;
    return loader;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The chat list's width in a row of `room` beside the rail: the chosen width while the chat keeps
// its minimum, else narrower down to the full list's narrowest, so that a window too narrow
// for both still shows the list and a chat to read. The chosen width itself is kept.
int shownListWidth(double chosen, int room) {
    const int wanted = qRound(chosen);
    const int floor = std::min(wanted, shell::kSqueezedListMinWidth);
    return std::clamp(room - shell::kChatMinWidth, floor, wanted);
}

// The wide layout's base: title bar, call strip, and the padded row of rail, chat list, handle,
// chat panel with the voice stage over it, and the member list.
class ShellBase : public QWidget {
public:
    explicit ShellBase(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("ShellBase"));
        _titleBar = new TitleBar(state, this);
        _callStrip = views::make("CallStrip", state, this);
        _rail = new RailSlot(state, state.shellChrome().hasCustomFolders, state.tokens()->gap, this);
        _list = new KeyScrollRegion(QStringLiteral("list"), nullptr, this);
        _handle = new SidebarResizeHandle(state, std::max(state.tokens()->gap, shell::kHandleMinWidth), this);
        _chat = views::make("ChatPanel", state, this);
        _voice = views::make("VoiceStage", state, this);
        _members = new MemberListSlot(state, this);
        connect(&_rail->controller(), &QVariantAnimation::valueChanged, this, [this] { layoutChildren(); });
        refresh();
    }

    void refresh() {
        const ShellChrome chrome = _state.shellChrome();
        const ThemeTokens &t = *_state.tokens();
        _rail->setVisibleRail(chrome.hasCustomFolders);
        _rail->setGap(t.gap);
        _handle->setBarWidth(std::max(t.gap, shell::kHandleMinWidth));
        const bool guild = _state.guilds().activeGuildId.has_value();
        const char *listName = guild ? "ChannelSidebar" : "Sidebar";
        if (!_listChild || _listChild->objectName() != QLatin1String(listName)) {
            delete _listChild.data();
            _listChild = views::make(listName, _state, _list);
            _listChild->show();
        }
        _members->refresh();
        layoutChildren();
    }

    void layoutChildren() {
        const ThemeTokens &t = *_state.tokens();
        const int w = width(), h = height();
        _titleBar->setGeometry(0, 0, w, titlebar::kHeight);
        const int stripH = std::max(0, _callStrip->sizeHint().height());
        _callStrip->setGeometry(0, titlebar::kHeight, w, stripH);
        const int gap = qRound(t.gap);
        const QRect row(gap, titlebar::kHeight + stripH + gap, std::max(0, w - 2 * gap),
                        std::max(0, h - titlebar::kHeight - stripH - 2 * gap));
        int x = row.left();
        const int railW = _rail->currentWidth();
        _rail->setGeometry(x, row.top(), railW, row.height());
        x += railW;
        const int listW = shownListWidth(_state.openChat.sidebarWidth, row.width() - railW - _handle->width());
        _list->setGeometry(x, row.top(), listW, row.height());
        if (_listChild) _listChild->setGeometry(_list->rect());
        x += listW;
        const int handleW = _handle->width();
        _handle->setGeometry(x, row.top(), handleW, row.height());
        x += handleW;
        const bool members = _members->showing();
        const int membersW = members ? gap + shell::kMemberListWidth : 0;
        const QRect chat(x, row.top(), std::max(0, row.right() + 1 - x - membersW), row.height());
        _chat->setGeometry(chat);
        _voice->setGeometry(chat);
        _members->setGeometry(chat.right() + 1 + gap, row.top(), members ? shell::kMemberListWidth : 0, row.height());
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutChildren(); }

private:
    AppState &_state;
    TitleBar *_titleBar;
    QWidget *_callStrip;
    RailSlot *_rail;
    KeyScrollRegion *_list;
    QPointer<QWidget> _listChild;
    SidebarResizeHandle *_handle;
    QWidget *_chat;
    QWidget *_voice;
    MemberListSlot *_members;
};

// The wallpaper picture decoded at most `maxWidth` wide; null when it does not decode or its
// size is not believable. Runs on a worker.
QImage decodeWallpaper(QByteArray bytes, int maxWidth) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > qint64(8192) * 8192) return {};
    if (size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, std::max(1, int(qint64(size.height()) * maxWidth / size.width()))));
    return reader.read();
}

// A custom wallpaper through the window's media path: a fresh signature, the cache's download
// with its limits, the decode on a worker. Failures name no address: a signed one is a
// credential, and the wallpaper logs what it is thrown.
QCoro::Task<QImage> loadWallpaper(QPointer<MediaCache> cache, QString url, int maxWidth) {
    if (!cache) throw std::runtime_error("no media path in this window");
    QByteArray bytes;
    try {
        const QString fresh = co_await cache->freshMediaUrl(url);
        if (!cache) throw std::runtime_error("the media path closed");
        bytes = co_await cache->bytes(fresh);
    } catch (const MediaFetchException &e) {
        throw std::runtime_error("HTTP " + std::to_string(e.status));
    } catch (const std::exception &) {
        throw std::runtime_error("download failed");
    }
    QImage picture = co_await QtConcurrent::run(&decodeWallpaper, bytes, maxWidth);
    if (picture.isNull()) throw std::runtime_error("the picture does not decode");
    co_return picture;
}

}  // namespace

GlassSettings &windowGlass(QWidget *view) {
    // The window's state owns the values its settings apply; a view without one gets its own.
    if (AppState *state = AppState::of(view)) return state->glass();
    QWidget *window = view->window();
    if (auto *glass = window->findChild<GlassSettings *>(QStringLiteral("WindowGlass"), Qt::FindDirectChildrenOnly))
        return *glass;
    auto *glass = new GlassSettings(window);
    glass->setObjectName(QStringLiteral("WindowGlass"));
    return *glass;
}

// ---- Wallpaper ---------------------------------------------------------------------------------

Wallpaper::Wallpaper(TokenSource &tokens, GlassSettings &glass, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _glass(glass),
      _child(child),
      _loader(defaultLoader()) {
    setObjectName(QStringLiteral("Wallpaper"));
    if (!_loader) {
        // Without a loader of its own the wallpaper of a window's state fetches through that
        // window's media path.
        if (auto *state = dynamic_cast<AppState *>(&tokens)) {
            QPointer<AppState> owner(state);
            _loader = [owner](QString url, int maxWidth) {
                return loadWallpaper(owner ? QPointer<MediaCache>(owner->mediaCache()) : QPointer<MediaCache>(),
                                     std::move(url), maxWidth);
            };
        }
    }
    if (child) child->setParent(this);
    watchTokens(this, tokens);
    connect(&glass, &GlassSettings::wallImageChanged, this, [this] { _onImageChanged(); });
    _onImageChanged();
}

void Wallpaper::setDefaultLoader(WallpaperLoader loader) { defaultLoader() = std::move(loader); }

void Wallpaper::setLoader(WallpaperLoader loader) {
    _loader = std::move(loader);
    _url.clear();
    _onImageChanged();
}

void Wallpaper::_onImageChanged() {
    const QString url = _glass.wallImageUrl();
    const double scrim = _glass.wallScrim();
    // The scrim lies over a picture only: without one its change leaves every pixel as it was,
    // and repainting the wallpaper would repaint the whole window above it.
    if (url != _url || (!url.isEmpty() && scrim != _scrim)) update();
    _scrim = scrim;
    if (url == _url) return;
    _url = url;
    if (url.isEmpty()) {
        _picture = QImage();
        return;
    }
    if (_loader) _load(this, _loader, url, ++_round);
}

QCoro::Task<> Wallpaper::_load(QPointer<Wallpaper> self, WallpaperLoader loader, QString url, quint64 round) {
    try {
        QImage image = co_await loader(url, shell::kWallpaperMaxDecodeWidth);
        if (!self || self->_round != round) co_return;
        self->_picture = std::move(image);
        self->update();
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote().nospace() << "wallpaper photo failed: " << e.what();
        if (self) ++self->_failedLoads;
    } catch (...) {
        qCWarning(lcView).noquote().nospace() << "wallpaper photo failed: unknown error";
        if (self) ++self->_failedLoads;
    }
}

void Wallpaper::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

void Wallpaper::paintLayers(QPainter &painter, const QRectF &box, const ThemeTokens &t, const QImage &picture,
                            bool hasImage, double scrim) {
    painter.fillRect(box, t.wallBase.toQt(box));
    const double shortSide = std::min(box.width(), box.height());
    for (const WallLayer &layer : t.wallLayers) {
        const QPointF center(box.center().x() + layer.center.x() * box.width() / 2,
                             box.center().y() + layer.center.y() * box.height() / 2);
        QRadialGradient glow(center, std::max(1.0, layer.radius * shortSide));
        QColor clear = layer.color;
        clear.setAlpha(0);
        glow.setColorAt(0, layer.color);
        glow.setColorAt(shell::kWallLayerFade, clear);
        glow.setColorAt(1, clear);
        painter.fillRect(box, glow);
    }
    if (!hasImage) return;
    if (!picture.isNull()) {
        // Cover: scaled to fill the box, centred, cropped.
        const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), scaled);
        target.moveCenter(box.center());
        painter.save();
        painter.setClipRect(box);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
        painter.restore();
    }
    QColor black(0, 0, 0);
    black.setAlphaF(std::clamp(scrim, shell::kWallScrimMin, shell::kWallScrimMax));
    painter.fillRect(box, black);
}

void Wallpaper::setCornerRadius(double radiusPx) {
    if (radiusPx == _cornerRadius) return;
    _cornerRadius = radiusPx;
    update();
}

bool Wallpaper::Painted::matches(const QSize &pixels, qreal dpr, const ThemeTokens &t, qint64 pictureKey,
                                 bool withImage, double scrimValue, double radiusPx) const {
    // Tokens are compared by value: a glass change hands out equal tokens anew.
    return tokens && (tokens.get() == &t || *tokens == t) && image.size() == pixels &&
           image.devicePixelRatio() == dpr && picture == pictureKey && hasImage == withImage && scrim == scrimValue &&
           radius == radiusPx;
}

namespace {

// Whether the layers cover every device pixel with an opaque one: an opaque base filled over
// the whole box (square corners, whole device pixels per point), under glows, a picture and a
// scrim that are blended over it and so keep it opaque.
bool layersCoverEveryPixel(const ThemeTokens &t, double radius, qreal dpr) {
    const auto &base = t.wallBase.colors;
    return radius <= 0 && dpr == std::floor(dpr) && !base.isEmpty() &&
           std::all_of(base.cbegin(), base.cend(), [](const QColor &c) { return c.alpha() == 255; });
}

}  // namespace

std::vector<Wallpaper::Painted> &Wallpaper::_kept() {
    static std::vector<Painted> kept;
    return kept;
}

void Wallpaper::paintEvent(QPaintEvent *) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty()) return;
    std::shared_ptr<const ThemeTokens> tokens = _tokens.tokens();
    const bool hasImage = !_url.isEmpty();
    const double scrim = hasImage ? _glass.wallScrim() : 0.0;  // drawn only over a picture
    const qint64 picture = _picture.cacheKey();
    if (!_painted.matches(pixels, dpr, *tokens, picture, hasImage, scrim, _cornerRadius)) {
        std::vector<Painted> &kept = _kept();
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const Painted &p) {
            return p.matches(pixels, dpr, *tokens, picture, hasImage, scrim, _cornerRadius);
        });
        if (found != kept.end()) {
            _painted = *found;
            std::rotate(kept.begin(), found, found + 1);
        } else {
            Painted fresh{.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied),
                          .tokens = std::move(tokens),
                          .picture = picture,
                          .hasImage = hasImage,
                          .scrim = scrim,
                          .radius = _cornerRadius};
            fresh.image.setDevicePixelRatio(dpr);
            fresh.image.fill(Qt::transparent);
            QPainter layers(&fresh.image);
            if (_cornerRadius > 0) {
                QPainterPath rounded;
                rounded.addRoundedRect(QRectF(rect()), _cornerRadius, _cornerRadius);
                layers.setRenderHint(QPainter::Antialiasing);
                layers.setClipPath(rounded);
            }
            paintLayers(layers, rect(), *fresh.tokens, _picture, hasImage, scrim);
            layers.end();
            // Opaque layers are copied onto the window rather than blended: the same pixels for a
            // fraction of the work on each paint of the window's whole area.
            if (layersCoverEveryPixel(*fresh.tokens, _cornerRadius, dpr))
                fresh.image.reinterpretAsFormat(QImage::Format_RGB32);
            _painted = fresh;
            kept.insert(kept.begin(), std::move(fresh));
            if (kept.size() > shell::kKeptWallpapers) kept.pop_back();
        }
    }
    QPainter(this).drawImage(QPoint(), _painted.image);
}

// ---- Rail slot ---------------------------------------------------------------------------------

RailSlot::RailSlot(AppState &state, bool visible, double gap, QWidget *parent)
    : QWidget(parent),
      _rail(views::make("UnifiedRail", state, this)),
      _visible(visible),
      _gap(gap) {
    setObjectName(QStringLiteral("RailSlot"));
    _c.setDuration(shell::kRailMs);
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    _c.setEasingCurve(QEasingCurve::OutCubic);
    _c.setCurrentTime(visible ? shell::kRailMs : 0);
}

void RailSlot::setVisibleRail(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    _c.setDirection(visible ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (_c.state() != QAbstractAnimation::Running) _c.start();
}

void RailSlot::setGap(double gap) {
    if (gap == _gap) return;
    _gap = gap;
    updateGeometry();
}

int RailSlot::currentWidth() const {
    const double full = shell::kRailWidth + _gap;
    return qRound(full * _c.currentValue().toDouble());
}

void RailSlot::resizeEvent(QResizeEvent *) {
    // Aligned to the left edge: the rail keeps its width and slides out of the clip.
    _rail->setGeometry(width() - qRound(shell::kRailWidth + _gap), 0, shell::kRailWidth, height());
}

// ---- Resize handle -----------------------------------------------------------------------------

SidebarResizeHandle::SidebarResizeHandle(AppState &state, double width, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _width(width) {
    setObjectName(QStringLiteral("SidebarResizeHandle"));
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_Hover);
    setFixedWidth(std::max(shell::kHandleMinHit, qRound(width)));
    _emphasis.setDuration(shell::kHandleMs);
    _emphasis.setStartValue(0.0);
    _emphasis.setEndValue(1.0);
    connect(&_emphasis, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, state);
}

void SidebarResizeHandle::setBarWidth(double width) {
    _width = width;
    setFixedWidth(std::max(shell::kHandleMinHit, qRound(width)));
}

void SidebarResizeHandle::_setActive(bool hovered, bool dragging) {
    const bool was = _hovered || _dragging;
    _hovered = hovered;
    _dragging = dragging;
    const bool now = _hovered || _dragging;
    if (was == now) return;
    _emphasis.setDirection(now ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (_emphasis.state() != QAbstractAnimation::Running) _emphasis.start();
    update();
}

void SidebarResizeHandle::enterEvent(QEnterEvent *) { _setActive(true, _dragging); }
void SidebarResizeHandle::leaveEvent(QEvent *) { _setActive(false, _dragging); }

void SidebarResizeHandle::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _lastX = event->globalPosition().x();
    _setActive(_hovered, true);
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent *event) {
    if (!_dragging) return;
    const double x = event->globalPosition().x();
    const double delta = x - _lastX;
    _lastX = x;
    if (delta != 0) _state.setSidebarWidth(_state.openChat.sidebarWidth + delta);
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent *) { _setActive(_hovered, false); }

void SidebarResizeHandle::mouseDoubleClickEvent(QMouseEvent *) { _state.setSidebarWidth(shell::kDefaultSidebar); }

void SidebarResizeHandle::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const double k = _emphasis.state() == QAbstractAnimation::Running ? _emphasis.currentValue().toDouble()
                                                                      : ((_hovered || _dragging) ? 1.0 : 0.0);
    const double barW = lerp(shell::kHandleBarIdle, shell::kHandleBarActive, k);
    QRectF bar(0, shell::kHandleInset, barW, std::max(0.0, height() - 2 * shell::kHandleInset));
    bar.moveLeft((width() - barW) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lerpColor(t.border, t.accent, k));
    painter.drawRoundedRect(bar, shell::kHandleRadius, shell::kHandleRadius);
}

// ---- Member list slot --------------------------------------------------------------------------

MemberListSlot::MemberListSlot(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("MemberListSlot"));
    observeSlice(
        this, &state,
        [](const AppState &s) {
            GuildState &g = const_cast<AppState &>(s).guilds();
            return g.activeGuildId && g.memberListVisible ? g.activeGuildId : std::optional<QString>();
        },
        [this](const std::optional<QString> &) { refresh(); });
}

void MemberListSlot::refresh() {
    GuildState &g = _state.guilds();
    const bool show = g.activeGuildId && g.memberListVisible;
    if (show && !_list) {
        _list = views::make("GuildMemberList", _state, this);
        _list->setGeometry(rect());
        _list->show();
    } else if (!show && _list) {
        delete _list.data();
    }
    updateGeometry();
}

QSize MemberListSlot::sizeHint() const { return _list ? QSize(shell::kMemberListWidth, 0) : QSize(0, 0); }

void MemberListSlot::resizeEvent(QResizeEvent *) {
    if (_list) _list->setGeometry(rect());
}

// ---- The shell ---------------------------------------------------------------------------------

TolvarShell::TolvarShell(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("TolvarShell"));
    // On the phone layout, hiding the on-screen keyboard also takes the focus out of the
    // focused field; the desktop layout keeps its focus (a closing dialog hands it back to the
    // composer). The clearer keeps nothing of a window: it acts on whichever widget has the
    // focus when it runs.
    if (!AppState::focusClearer)
        AppState::focusClearer = [] {
            QWidget *focus = QApplication::focusWidget();
            if (focus && MobileShellHost::of(focus)) focus->clearFocus();
        };
    observeSlice(
        this, &state, [](const AppState &s) { return s.shellChrome(); },
        [this](const ShellChrome &chrome) { _build(chrome); });
}

bool TolvarShell::isWide(double width, double padding, double sidebarWidth) {
    return width >= shell::kWideMinWidth &&
           width - padding - sidebarWidth - shell::kHandleAllowance >= shell::kChatMinWidth;
}

void TolvarShell::resizeEvent(QResizeEvent *) {
    _build(_state.shellChrome());
    if (_shortcuts) _shortcuts->setGeometry(rect());
}

bool TolvarShell::phoneLayoutReady() { return views::hasView("MobileShell"); }

void TolvarShell::_build(const ShellChrome &chrome) {
    ++_builds;
    // The desktop window has no system padding at its sides. Until the phone layout exists, a
    // narrow window keeps the desktop one rather than show an empty stand-in.
    const bool wideNow = !phoneLayoutReady() || isWide(width(), 0, chrome.sidebarWidth);
    if (!_hasLayout || wideNow != _showingWide) {
        const bool openConversation = !wideNow && _wide && _state.hasActiveChat();
        // Marked first: a layout's views may notify while they are made, and the build that
        // notification starts must find the switch done rather than build a second layout.
        _hasLayout = true;
        _showingWide = wideNow;
        delete _shortcuts.data();
        if (wideNow) _buildWide();
        else _buildNarrow(openConversation);
    } else if (_layers) {
        static_cast<ShellBase *>(_base.data())->refresh();
        _layers->refresh();
    }
    // The wide layout always shows its open chat, so the chat counts as seen there; the phone
    // layout sets and clears the flag itself as its conversation layer comes and goes.
    if (wideNow) _state.sync.chatForeground = true;
    if (wideNow != _wide) {
        // `wide` follows one frame late; it only tells the wide-to-narrow switch apart.
        QPointer<TolvarShell> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_wide != self->_showingWide) self->_wide = self->_showingWide;
        });
    }
}

void TolvarShell::_buildWide() {
    auto *stack = new LayerStack(_state, views::Host::shell);
    auto *base = new ShellBase(_state, stack);
    stack->setBase(base);
    _base = base;
    _layers = stack;
    auto *wallpaper = new Wallpaper(_state, windowGlass(this), stack);
    _shortcuts = new DesktopShortcuts(_state, wallpaper, this);
    _shortcuts->setGeometry(rect());
    wallpaper->setGeometry(_shortcuts->rect());
    _shortcuts->show();
}

namespace {

// The phone layout in this frameless window: the desktop title bar on top (so that the window
// can still be moved, maximised and closed), the phone shell below it.
class PhoneFrame : public QWidget {
public:
    PhoneFrame(AppState &state, QWidget *shell)
        : _titleBar(new TitleBar(state, this)),
          _shell(shell) {
        setObjectName(QStringLiteral("PhoneFrame"));
        shell->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        _titleBar->setGeometry(0, 0, width(), titlebar::kHeight);
        _shell->setGeometry(0, titlebar::kHeight, width(), std::max(0, height() - titlebar::kHeight));
    }

private:
    TitleBar *_titleBar;
    QWidget *_shell;
};

}  // namespace

void TolvarShell::_buildNarrow(bool openConversation) {
    // The phone layout opens the chat at once when the window narrows with a chat open.
    auto *phone = new MobileShell(_state, openConversation);
    auto *frame = new PhoneFrame(_state, phone);
    _base = nullptr;
    _layers = nullptr;
    _shortcuts = new DesktopShortcuts(_state, frame, this);
    // Escape that no view takes, and the mouse's back button, are the system back; when nothing
    // is left to close, leaving the application means nothing on this desktop.
    QPointer<MobileShell> guard(phone);
    _shortcuts->setBackAction([guard] { return guard && guard->handleBack(); });
    _shortcuts->setGeometry(rect());
    frame->setGeometry(_shortcuts->rect());
    _shortcuts->show();
}
