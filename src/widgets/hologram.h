#pragma once
// Hologram: a round iridescent seal whose colours and light band turn with its phase. Repaints
// only when the phase changes, and then draws its rings and rim from pictures kept for the
// screen's pixels. Holds no application data.

#include <QWidget>

#include <memory>

class QPainter;

class Hologram : public QWidget {
public:
    Hologram(double size, double phase, QWidget *parent = nullptr);
    ~Hologram() override;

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
    struct Layer;

    double _size;
    double _phase;
    // The rings and the rim, drawn once for the device transform the seal is painted under.
    std::unique_ptr<Layer> _rings;
    std::unique_ptr<Layer> _rim;
};
