#pragma once
// The pattern layer of a gift copy's face: tilted copies of the pattern's motif around the
// figure, from a fill table (7 copies, shares of the layer) or a pixel table (14 copies, pixels of
// a 390-wide face times the scale), which may drift, bob and pulse on a 12.6 s cycle.

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QPainter;

/// Where one copy of the motif stands and how it looks.
struct SprayCopy {
    QPointF centre;
    double width = 0;     // logical pixels (the height follows the motif's aspect ratio)
    double rotation = 0;  // degrees
    double scale = 1;     // both axes, about the centre
    double opacity = 1;
};

namespace pattern_spray {
inline constexpr int kFillCopies = 7;
inline constexpr int kPixelCopies = 14;
}  // namespace pattern_spray

/// Copy `index` of the fill (7) or pixel (14) table on a layer of `size`; `v` is the cycle's
/// value in [0, 1], none for a still spray.
SprayCopy sprayCopy(int index, bool fill, QSizeF size, double scale, std::optional<double> v);

/// Draws every copy of `motif` on a layer of `size`.
struct SprayPainter {
    QImage motif;
    double scale = 1;
    bool fill = false;
    std::optional<double> v;  // none without a running cycle

    void paint(QPainter &painter, QSizeF size) const;
};

class PatternSpray : public QWidget {
public:
    /// `asset` is the pattern's asset name ("" loads nothing); `scale` is 1 in fill mode and
    /// the face width ÷ 390 in pixel mode.
    PatternSpray(QString asset, double scale, bool fill, bool animate, QWidget *parent = nullptr);

    /// A new name clears the layer until its motif arrives; a failed one leaves it empty.
    void setAsset(const QString &asset);
    /// Scale and mode change the drawing only; the motif is not loaded again.
    void setScale(double scale);
    void setFill(bool fill);
    void setAnimate(bool animate);

    const QString &asset() const { return _asset; }
    const QImage &motif() const { return _motif; }
    bool cycleRunning() const { return _cycle.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _load();
    QCoro::Task<> _fetch(QString name, int px);
    void _syncCycle();

    QString _asset;
    double _scale;
    bool _fill;
    bool _animate;
    bool _shownOnce = false;
    QImage _motif;
    QVariantAnimation _cycle;
};
