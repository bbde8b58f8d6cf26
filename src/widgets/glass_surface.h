#pragma once
// GlassPanel: a plain rounded panel (it never blurs) with a fill, a 1 px border, optional box
// shadows and padding; the border can sit on top of the content instead of under it.

#include "theme/theme_tokens.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <optional>

struct GlassPanelArgs {
    QColor color = {};  // fill
    double radius = 0;
    QColor borderColor = {};
    QList<BoxShadow> shadows = {};
    std::optional<QMarginsF> padding = std::nullopt;
    std::optional<double> width = std::nullopt;  // of the panel, shadows excluded
    std::optional<double> height = std::nullopt;
    bool clip = true;          // clip the content to the rounded shape
    bool borderOnTop = false;  // paint the border over the content

    bool operator==(const GlassPanelArgs &) const = default;
};

class QPainter;

class GlassPanel : public QWidget {
public:
    static constexpr double kBorderWidth = 1.0;

    explicit GlassPanel(GlassPanelArgs args, QWidget *child = nullptr, QWidget *parent = nullptr);

    void setArgs(GlassPanelArgs args);
    const GlassPanelArgs &args() const { return _args; }
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

    /// The panel's rectangle inside the widget (the rest is room for the shadows).
    QRectF panelRect() const;
    /// Where the content sits: the panel less the padding and the border width.
    QRectF contentRect() const;

    QSize sizeHint() const override;

    /// Paints what a panel of `args` filling `widgetRect` paints (its shadows, fill and border,
    /// unless the border goes on top): for a widget that draws its own panel under its children
    /// instead of holding a panel widget.
    /// `paintedSize`, when given, is the caller's last size painted from outlines: a small panel
    /// painted again at its size is kept as a picture.
    /// `covered`: boxes (in the painter's coordinates) that the caller paints over at once with
    /// opaque pixels; a large panel's plain fill leaves them out where it can.
    static void paint(QPainter &p, const QRectF &widgetRect, const GlassPanelArgs &args, QSizeF *paintedSize = nullptr,
                      const QList<QRect> &covered = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QMarginsF _shadowMargins() const;
    void _layout();

    GlassPanelArgs _args;
    QPointer<QWidget> _child;
    QWidget *_topBorder = nullptr;  // the border painted over the content, when borderOnTop
    QSizeF _paintedSize;            // the panel's size at its last paint from outlines
};
