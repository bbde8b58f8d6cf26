#pragma once
// What the forward views share: their panel's placing, labels and fonts, the picker's
// rounded-square avatars and the options sheet's switch pill.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class GlassPanel;
class QLabel;
class QPainter;
class QWidget;
struct ThemeTokens;

namespace forward_paint {

/// The font of the views at `size` (scaled by the tokens' font scale).
QFont font(const ThemeTokens &t, double size, int weight = 400);
/// A label that shows its text as plain text.
QLabel *plainLabel(QWidget *parent, const char *objectName);
void styleLabel(QLabel *label, const QFont &font, const QColor &color);
/// Sets the panel's geometry so that the panel itself (its shadows around it) covers `box`.
void placePanel(GlassPanel &panel, const QRectF &box);

struct AvatarFace {
    QString av;        // gradient or colour text read by Css::linear
    QString initials;  // drawn when there is neither a photo nor an icon
    QString icon;      // an SVG path drawn instead of the initials (the saved-messages glyph)
    double textSize = 16;
    QImage photo;  // null: the gradient and its glyph
};

/// A rounded square: the photo cropped to cover it, else the gradient with its glyph (cached).
void roundedAvatar(QPainter &p, const QRectF &box, double radius, const AvatarFace &face);

/// The switch pill: the accent track with the knob at the right when on, the border colour with
/// the knob at the left when off.
void switchPill(QPainter &p, const QRectF &box, bool on, const ThemeTokens &t);

}  // namespace forward_paint
