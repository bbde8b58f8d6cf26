#pragma once
// TolvarShell: what a signed-in user sees. It picks the wide desktop layout or the phone layout
// from the window and chat-list widths; the wide layout is the title bar, the call strip, the
// rail, the chat list with its resize handle, the chat panel and the member list over the
// wallpaper, with the signed-in overlays stacked above. Also the shell pieces other topics use:
// Wallpaper, MemberListSlot, and the rail slot and resize handle.

#include "app/desktop_shortcuts.h"
#include "app/view_table.h"
#include "state/shell_chrome.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AppState;
class GlassSettings;
class LayerStack;
class TokenSource;
struct ThemeTokens;

/// Loads the wallpaper picture of `url`, decoded to at most `maxWidth` wide; throws on failure.
using WallpaperLoader = std::function<QCoro::Task<QImage>(QString url, int maxWidth)>;

/// The window's glass settings (wallpaper image and scrim included), made on first use.
GlassSettings &windowGlass(QWidget *view);

/// The wallpaper: the tokens' base gradient, their radial glows and, with an image, the picture
/// covering the box under a black scrim. The picture comes from `loader`; without one there is
/// no picture, but the gradients and the scrim are drawn all the same.
class Wallpaper : public QWidget {
public:
    Wallpaper(TokenSource &tokens, GlassSettings &glass, QWidget *child, QWidget *parent = nullptr);
    /// Replaces the picture loader for every wallpaper made afterwards (the media path sets it).
    static void setDefaultLoader(WallpaperLoader loader);
    void setLoader(WallpaperLoader loader);
    QWidget *child() const { return _child; }
    const QImage &picture() const { return _picture; }
    /// How many loads failed; each writes one console line.
    int failedLoads() const { return _failedLoads; }
    /// Rounds the painted corners (0: square), for a wallpaper inside a rounded panel.
    void setCornerRadius(double radiusPx);
    double cornerRadius() const { return _cornerRadius; }
    /// Paints the wallpaper layers into `box`.
    static void paintLayers(QPainter &painter, const QRectF &box, const ThemeTokens &tokens, const QImage &picture,
                            bool hasImage, double scrim);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onImageChanged();
    static QCoro::Task<> _load(QPointer<Wallpaper> self, WallpaperLoader loader, QString url, quint64 round);

    TokenSource &_tokens;
    GlassSettings &_glass;
    QPointer<QWidget> _child;
    WallpaperLoader _loader;
    QImage _picture;  // kept while a new one loads
    QString _url;
    double _scrim = 0;  // as last applied
    quint64 _round = 0;
    int _failedLoads = 0;
    double _cornerRadius = 0;
    // The layers as last painted, at the widget's size in device pixels: a repaint of a small
    // region (a caret, one typed letter in a glass field above) copies that region from here
    // instead of filling gradients and a rounded clip over it again.
    struct Painted {
        QImage image;
        std::shared_ptr<const ThemeTokens> tokens;
        qint64 picture = 0;
        bool hasImage = false;
        double scrim = 0;
        double radius = 0;
        bool matches(const QSize &pixels, qreal dpr, const ThemeTokens &tokens, qint64 picture, bool hasImage,
                     double scrim, double radius) const;
    } _painted;
    /// The layers the process painted last, newest first: a wallpaper made anew at a size that
    /// one of them has (a sub-window opened again, a window rebuilt) copies them.
    static std::vector<Painted> &_kept();
};

/// The folder and guild rail, sliding in from the left edge when it becomes visible.
class RailSlot : public QWidget {
public:
    RailSlot(AppState &state, bool visible, double gap, QWidget *parent = nullptr);
    void setVisibleRail(bool visible);
    void setGap(double gap);
    bool railVisible() const { return _visible; }
    /// The width it takes in the row now (the rail and its gap times the slide).
    int currentWidth() const;
    const QVariantAnimation &controller() const { return _c; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_rail;
    bool _visible;
    double _gap;
    QVariantAnimation _c;
};

/// The drag handle between the chat list and the chat panel.
class SidebarResizeHandle : public QWidget {
public:
    SidebarResizeHandle(AppState &state, double width, QWidget *parent = nullptr);
    void setBarWidth(double width);
    bool hovered() const { return _hovered; }
    bool dragging() const { return _dragging; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _setActive(bool hovered, bool dragging);

    AppState &_state;
    double _width;
    bool _hovered = false;
    bool _dragging = false;
    double _lastX = 0;
    QVariantAnimation _emphasis;  // 0 idle .. 1 hovered or dragging
};

/// The guild member list beside the chat panel: 240 wide while a guild with its list switched on
/// is selected, otherwise nothing.
class MemberListSlot : public QWidget {
public:
    explicit MemberListSlot(AppState &state, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool showing() const { return _list != nullptr; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    QPointer<QWidget> _list;
};

class TolvarShell : public QWidget {
public:
    explicit TolvarShell(AppState &state, QWidget *parent = nullptr);

    /// The wide layout for a window `width` wide with `padding` at its sides.
    static bool isWide(double width, double padding, double sidebarWidth);
    /// Whether the phone layout has landed; until it has, every width gets the wide layout, its
    /// chat list narrowed so that the chat keeps room.
    static bool phoneLayoutReady();
    /// The layout applied at the last settled build (one frame behind the layout shown).
    bool wide() const { return _wide; }
    bool showingWide() const { return _showingWide; }
    /// The current layout's shortcuts wrapper.
    DesktopShortcuts *shortcuts() const { return _shortcuts; }
    /// The wide layout's overlay stack, or null in the phone layout.
    LayerStack *layers() const { return _layers; }
    QWidget *baseLayer() const { return _base; }
    /// How many times the shell was built or refreshed (tests count them).
    int builds() const { return _builds; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build(const ShellChrome &chrome);
    void _buildWide();
    void _buildNarrow(bool openConversation);
    void _layoutBase();

    AppState &_state;
    bool _wide = false;
    bool _showingWide = false;
    bool _hasLayout = false;
    QPointer<DesktopShortcuts> _shortcuts;
    QPointer<LayerStack> _layers;
    QPointer<QWidget> _base;
    int _builds = 0;
};
