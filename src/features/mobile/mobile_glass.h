#pragma once
// The phone conversation screen's glass pieces and the soft colours drawn on them: GlassCapsule
// (a blurred capsule under a child), GlassCircle (a round glass button with a stroked icon) and
// the colour helpers softWhite, glassIcon and onGlass, which other screens use as well.

#include "theme/theme_tokens.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class LiquidGlass;
class QPainter;

/// The soft secondary foreground: white at 0.5 in the dark theme, the theme's dim colour in the
/// light one.
QColor softWhite(const ThemeTokens &tokens);
/// Icons on glass: white at 0.62 in the dark theme, the dim colour in the light one.
QColor glassIcon(const ThemeTokens &tokens);
/// A fill on glass: white at 0.14 in the dark theme, rgb(20, 16, 34) at 0.08 in the light one.
QColor onGlass(const ThemeTokens &tokens);

/// A child over a blurred glass capsule of a fixed height and corner radius. The glass lies
/// behind the child, not around it: stroked glyphs drawn through the glass's own layer would not
/// survive it. The capsule takes the full width it is given, or the child's natural width.
class GlassCapsule : public QWidget {
public:
    struct Args {
        double height = 46;
        double radius = 23;
        bool fullWidth = true;
    };
    GlassCapsule(AppState &state, QWidget *child, Args args, QWidget *parent = nullptr);
    void setArgs(Args args);
    const Args &args() const { return _args; }
    QWidget *child() const { return _child; }
    LiquidGlass *glass() const { return _glass; }
    /// The plate's box in this widget (the rest is room for the shadow).
    QRectF plateRect() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    AppState &_state;
    LiquidGlass *_glass;
    QPointer<QWidget> _child;
    Args _args;
};

/// A round glass button `size` across with a stroked icon in its middle (a 0 0 24 24 path).
class GlassCircle : public QWidget {
public:
    struct Icon {
        QString path;
        double size = 22;
        double stroke = 2;
    };
    GlassCircle(AppState &state, double size, Icon icon, QWidget *parent = nullptr);
    double size() const { return _size; }
    /// The plate's box in this widget.
    QRectF plateRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _paintIcon(QPainter &p);
    AppState &_state;
    LiquidGlass *_glass;
    QWidget *_iconView = nullptr;
    double _size;
    Icon _icon;
};
