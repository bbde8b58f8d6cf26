#pragma once
// Hologram: a round iridescent seal whose colours and light band turn with its phase. Repaints
// only when the phase changes. Holds no application data.

#include <QWidget>

class QPainter;

class Hologram : public QWidget {
public:
    Hologram(double size, double phase, QWidget *parent = nullptr);

    double phase() const { return _phase; }
    /// Repaints only when `phase` differs from the one shown.
    void setPhase(double phase);
    /// A new diameter (the widget takes the square of it).
    void setSize(double size);
    /// Paints the seal into the square `box` (logical pixels); the painter of the widget and of
    /// pictures of it.
    static void paintSeal(QPainter &p, const QRectF &box, double phase);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _size;
    double _phase;
};
