#pragma once
// The phone kit as the phone app bar's menu button and the folder editor need it: MobileTokens
// (the phone layout's computed colours), mobileTopInset, TapFill (a press-filled tap surface) and
// the app bar's IconBtn. The phone shell's topic grows this kit.

#include "theme/theme_tokens.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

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
};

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
    QVariantAnimation _fade;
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
