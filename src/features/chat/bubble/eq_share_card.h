#pragma once
// EqShareCard: what a bubble shows in place of an equaliser share link: the ten shared gains as
// bars over their band labels, and "Применить", which applies them to the window's player.
// A block of the painted message row; EqBarsPainter draws the bars.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
struct Block;

/// The gains' bars: one slot of w / n each, a bar clamp(0.42 × slot, 3, 7) wide with round ends,
/// rising from the middle line for a gain of 0 or more, hanging below it otherwise; |g / 12| of
/// h / 2 − 4 high (at least 2.5). A flat band (|g| < 0.05) is a stub in the track colour.
struct EqBarsPainter {
    QList<double> gains;  // decibels, clamped to ±12 when drawn
    QColor bar, track;

    static QRectF barRect(int i, int n, double gain, double width, double height);
    /// Whether the bar of `gain` takes the bar colour (else the track's).
    static bool raised(double gain);
    void paint(QPainter &p, const QRectF &box) const;
};

class EqShareCard {
public:
    /// The band labels: "31" … "500", then "1К" … "16К".
    static QStringList bandLabels();
    /// The card's block; `mine`: on the user's own bubble (white in place of the theme colours).
    static Block block(const QList<double> &gains, bool mine);
};
