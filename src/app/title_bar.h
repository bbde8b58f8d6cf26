#pragma once
// The caption bars of the frameless main window: TitleBar of the desktop shell (themed) and the
// lighter chrome of the sign-in screens (AuthTitleBar, AuthWinBtn, AuthBackground), which the
// authentication gate places around its content.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class TokenSource;

namespace titlebar {
inline constexpr int kHeight = 34;
inline constexpr int kButtonWidth = 46;
inline constexpr int kLeadGap = 12;
inline constexpr int kMarkPx = 14;
inline constexpr int kMarkRadius = 4;
inline constexpr int kMarkGap = 8;
inline constexpr double kTitlePx = 12;
inline constexpr int kTitleWeight = 500;
inline constexpr double kIconStroke = 1.2;
inline constexpr char kMinimizePath[] = "M1 6h10";
inline constexpr char kMaximizePath[] = "M1.5 1.5h9v9h-9Z";
inline constexpr char kClosePath[] = "M1.5 1.5 10.5 10.5M10.5 1.5 1.5 10.5";
inline constexpr QColor kCloseHoverFill{0xE8, 0x11, 0x23};
}  // namespace titlebar

/// What a caption bar does; the default is the window's WindowControls.
struct CaptionActions {
    std::function<void()> minimize, toggleMaximize, close, startDrag;
    /// WindowControls of the engine that shows `view`, looked up when an action runs.
    static CaptionActions forWindowOf(QWidget *view);
};

/// Moves the window on a pan and toggles maximise on a double click; the bars share it.
class CaptionDragArea : public QWidget {
public:
    CaptionDragArea(CaptionActions actions, QWidget *parent);
    const CaptionActions &actions() const { return _actions; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    CaptionActions _actions;
    std::optional<QPoint> _pressAt;
};

/// A caption button: 46 x 34 with a centred 12-unit outline icon; a hover fill and icon colour.
class WinBtn : public QWidget {
public:
    struct Args {
        QString path;
        double size = 11;
        std::function<QColor()> color;    // read in paint
        std::optional<QColor> hoverFill;  // none: `fallbackHover`
        std::optional<QColor> hoverIcon;  // none: `color`
        std::function<QColor()> fallbackHover;
        std::function<void()> onTap;
    };
    WinBtn(Args args, QWidget *parent);
    bool hovered() const { return _hovered; }
    QColor boxColor() const;
    QColor iconColor() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Args _args;
    bool _hovered = false;
};

/// The sign-in screens' caption button: no tokens, a white icon at 60 % and a faint white fill.
class AuthWinBtn : public WinBtn {
public:
    AuthWinBtn(QString path, double size, std::function<void()> onTap, std::optional<QColor> hoverFill,
               std::optional<QColor> hoverIcon, QWidget *parent);
};

class TitleBar : public CaptionDragArea {
public:
    explicit TitleBar(TokenSource &tokens, QWidget *parent = nullptr, CaptionActions actions = {});
    QSize sizeHint() const override { return {640, titlebar::kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TokenSource &_tokens;
    QList<WinBtn *> _buttons;
};

class AuthTitleBar : public CaptionDragArea {
public:
    explicit AuthTitleBar(QWidget *parent = nullptr, CaptionActions actions = {});
    QSize sizeHint() const override { return {640, titlebar::kHeight}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<WinBtn *> _buttons;
};

/// The sign-in backdrop: a base colour and one radial glow, `child` above them. The backdrop is
/// rendered once per size, pixel ratio and frame kind and blitted from then on: the card's looping
/// decorations repaint small bands above it many times a second.
class AuthBackground : public QWidget {
public:
    AuthBackground(QWidget *child, bool compact, QWidget *parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return _compact; }
    /// How many times the backdrop has been rendered (not blitted) so far.
    int renders() const { return _renders; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_child;
    bool _compact;
    QImage _picture;  // the backdrop at the device pixels of the last paint
    bool _pictureCompact = false;
    int _renders = 0;
};
