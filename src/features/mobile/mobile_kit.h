#pragma once
// The phone kit every phone screen is built on: MobileTokens (the phone layout's computed
// colours), mobileTopInset, TapFill (a press-filled tap surface), MGlass (a translucent plate),
// MobileSheet (the bottom sheet over a scrim), MobileAppBar with its IconBtn, SizeReporter and
// SlideIn (the host of the phone shell's sub-screens).

#include "theme/theme_tokens.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QPainterPath;

/// Colours of the phone layout derived from the theme tokens.
struct MobileTokens {
    explicit MobileTokens(const ThemeTokens &tokens);
    /// The press fill: white at 0.08 in the dark theme, #1C1532 at 0.05 in the light one.
    QColor mHover;
    /// The accent at 0.18 (dark) or 0.12 (light): a picked cell's tint.
    QColor mAccentSoft;
    /// Cards on the phone screens: white at 0.05 (dark) or 0.6 (light).
    QColor mCardBg;
    /// Input boxes: white at 0.07 (dark) or 0.7 (light).
    QColor mInputBg;
    /// The lens border: the accent at 0.6 (dark) or 0.4 (light).
    QColor mLensBord;
    /// The lens fill: the accent at 0.42 (dark) or 0.22 (light).
    QColor mLensBg;
    /// The gap around story rings: the phone shell's background.
    QColor mStoryGap;

private:
    /// The accent of the tokens with its alpha replaced by `alpha`.
    static QColor _rg(const ThemeTokens &tokens, double alpha);
};

/// The phone shell's background: rgb(8,8,12) in the dark theme, rgb(250,248,255) in the light one.
QColor mobileBackground(const ThemeTokens &tokens);

/// The top safe-area inset of the phone layout over `view`: what the system keeps clear at the
/// top of the window. A desktop window has none, so this is 0 here.
double mobileTopInset(const QWidget *view);

/// A child in a box that shows `fill` with the corner `radius` from tap down until tap up or
/// cancel; a completed tap runs `onTap` once. Given a width and a height but no padding, the
/// child is centred.
class TapFill : public QWidget {
public:
    struct Args {
        std::function<void()> onTap{};
        std::function<void()> onDown{};
        std::function<void()> onLongPress{};
        QColor fill{};
        double radius = 0;
        std::optional<QMargins> padding{};
        std::optional<int> width{};
        std::optional<int> height{};
    };
    TapFill(QWidget *child, Args args, QWidget *parent = nullptr);
    bool isPressed() const { return _pressed; }
    QSize sizeHint() const override;
    QWidget *child() const { return _child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _set(bool pressed);
    QWidget *_child;
    Args _args;
    bool _pressed = false;
    bool _longPressed = false;  // the press became a long press: its release is no tap
    QVariantAnimation _fade;
    QTimer _longPress;
};

/// A plate: the child in a box clipped to `radius` and filled with `color`, with a 1 px border
/// when `border` is given. No blur; the translucency is only that of the colour.
class MGlass : public QWidget {
public:
    struct Args {
        QColor color{};
        double radius = 0;
        std::optional<QColor> border{};
        QMargins padding{};
        std::optional<int> width{};
        /// Per-corner radii (top-left, top-right, bottom-right, bottom-left); `radius` when absent.
        std::optional<std::array<double, 4>> corners{};
        /// Draws only the bottom edge of the border.
        bool bottomBorderOnly = false;
    };
    MGlass(QWidget *child, Args args, QWidget *parent = nullptr);
    void setArgs(Args args);
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath _shape() const;
    QPointer<QWidget> _child;
    Args _args;
};

/// A bottom sheet over a scrim, driven by a progress from 0 (closed) to 1 (open) that its owner
/// sets. The scrim's opacity is the progress and a tap on it runs `onClose`; the panel (an MGlass
/// in panelStrong with a borderHi border) slides up from below the bottom edge along ease-out
/// cubic. `child` has a fixed height.
class MobileSheet : public QWidget {
public:
    MobileSheet(const ThemeTokens &tokens, std::function<void()> onClose, QWidget *child, double padding, double radius,
                QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return _progress; }
    void setTokens(const ThemeTokens &tokens);
    /// Where the panel is now (in this widget).
    QRect panelRect() const;
    QWidget *child() const { return _child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layout();
    bool _dark;
    std::function<void()> _onClose;
    QWidget *_child;
    MGlass *_panel;
    double _padding;
    double _progress = 0;
    bool _scrimPressed = false;
};

/// The top bar of a home tab: a square plate in the glass plate colour with a bottom hairline,
/// the menu button and the title in mts 21 weight 800.
class MobileAppBar : public MGlass {
public:
    MobileAppBar(const ThemeTokens &tokens, double topInset, std::function<void()> onMenu, QString title,
                 QWidget *parent = nullptr);
    QString title() const { return _title; }

private:
    QString _title;
};

/// Lays its child out to fill it and reports the child's size once per final size: after a
/// layout at a new size it waits for the end of the event-loop turn and reports only if the size
/// is still that one and the reporter still lives under a parent.
class SizeReporter : public QWidget {
public:
    SizeReporter(std::function<void(QSize)> onSize, QWidget *child, QWidget *parent = nullptr);
    void setOnSize(std::function<void(QSize)> onSize) { _onSize = std::move(onSize); }
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void(QSize)> _onSize;
    QPointer<QWidget> _child;
    std::optional<QSize> _recorded;
};

/// A screen that slides in from the right over 280 ms along ease-out cubic: in place while
/// visible, one full width to the right while not; fully out, it deletes its child (a new one is
/// made by `make` when it slides in again). Created visible, it shows the child in place at once.
class SlideIn : public QWidget {
public:
    SlideIn(QString key, bool visible, std::function<QWidget *(QWidget *parent)> make, QWidget *parent = nullptr);
    void setShown(bool visible, bool reduceMotion = false);
    bool shown() const { return _visible; }
    /// 0 out .. 1 in.
    double position() const;
    QWidget *child() const { return _child; }
    QVariantAnimation &controller() { return _c; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply();
    bool _visible;
    std::function<QWidget *(QWidget *)> _make;
    QPointer<QWidget> _child;
    QVariantAnimation _c;
};

namespace mobileappbar {

/// The phone app bar's menu button: a 20-pixel outlined icon in the theme's text colour (stroke
/// 1.9) centred in a 38 × 38 TapFill with radius 12 and the mHover press fill. No hover look.
class IconBtn : public TapFill {
public:
    IconBtn(const ThemeTokens &tokens, QString icon, std::function<void()> onTap, QWidget *parent = nullptr);
};

/// The three-line menu glyph the app bar passes.
inline const char *const kMenuGlyph = "M4 7h16M4 12h16M4 17h16";

}  // namespace mobileappbar
