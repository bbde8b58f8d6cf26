#pragma once
// The picture views of the gift kit: asset images and animated figures drawn from the window's
// gift pictures, the feather icon and amount, the face of a gift copy (backdrop, pattern spray,
// figure) and its paint form for painted rows, the floating figure and the sheen.

#include "models/gifts.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class GiftAssets;
class PatternSpray;
class QPainter;
struct MediaFrames;

/// A light band that sweeps across its parent (the first 60 % of each period) and rests beyond
/// its right edge for the rest; runs only while shown.
class Sheen : public QWidget {
public:
    Sheen(int band, int periodMs, int alpha, QWidget *parent = nullptr);
    bool running() const { return _cycle.state() == QAbstractAnimation::Running; }
    /// The band's left edge at the cycle's value `v` in a parent `width` wide.
    static double bandLeft(double v, double width, double band);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _band;
    int _alpha;
    QVariantAnimation _cycle;
};

enum class GiftFit { contain, cover };

/// One asset image at a size and fit, decoded at the bucket of `decodePx`; keeps the previous
/// picture while a new name loads and shows a neutral box when loading fails.
class GiftImage : public QWidget {
public:
    GiftImage(QString name, QSize size, GiftFit fit, double decodePx, QWidget *parent = nullptr);
    void setName(const QString &name);
    const QImage &picture() const { return _picture; }
    bool failed() const { return _failed; }
    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _load();
    QCoro::Task<> _fetch(QString name);

    QString _name;
    QSize _size;
    GiftFit _fit;
    double _decodePx;
    bool _started = false;
    bool _failed = false;
    QImage _picture;
};

/// The feather icon: "feather.webp" at size × size, decoded at round(3 × size).
class FeatherIcon : public GiftImage {
public:
    explicit FeatherIcon(int size, QWidget *parent = nullptr);
};

/// A feather icon, a gap and the formatted amount, as narrow as its content.
class FeatherAmount : public QWidget {
public:
    FeatherAmount(qint64 amount, QFont font, QColor colour, int iconSize, int gap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _text;
    QFont _font;
    QColor _colour;
    int _gap;
    FeatherIcon *_icon;
};

/// A gift model, size × size: the still variant (decoded at 320) or the animated one that fits
/// the drawn pixels, playing on a clock of its own while shown. Drawn without smoothing.
class GiftAnim : public QWidget {
public:
    GiftAnim(QString name, int size, bool still, QWidget *parent = nullptr);
    void setName(const QString &name);
    /// A turn about the centre in degrees (the floating figure's sway).
    void setTilt(double degrees);
    const std::shared_ptr<const MediaFrames> &frames() const { return _frames; }
    bool playing() const { return _clock.state() == QAbstractAnimation::Running; }
    int frameIndex() const;
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _load();
    QCoro::Task<> _fetch(QString name, QString address);
    void _syncClock();

    QString _name;
    int _size;
    bool _still;
    bool _started = false;
    double _tilt = 0;
    std::shared_ptr<const MediaFrames> _frames;
    QVariantAnimation _clock;
};

/// A child that floats: up by lift × k and turned by (k − 0.5) × 2 degrees, with a shadow that
/// shrinks and fades as it rises; k = 0.5 − 0.5 cos(2π v) on a 4.5 s cycle, only while shown.
class FloatingFigure : public QWidget {
public:
    FloatingFigure(QWidget *child, int size, bool shadow, double lift, QWidget *parent = nullptr);
    bool running() const { return _cycle.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _k() const;
    void _step();

    QPointer<QWidget> _child;
    int _size;
    bool _shadow;
    double _lift;
    QVariantAnimation _cycle;
};

/// How a face is laid out.
struct GiftFaceStyle {
    int width = 236;
    int height = 176;
    int radius = 0;
    int figureSize = 132;
    std::optional<int> figureTop{};  // (height − figure) × 0.32 without
    bool live = false;
    bool fill = true;
};

/// The face of a copy: its backdrop (the default one without), the pattern spray centred on the
/// figure, and the model (floating and animated when live, else still).
class GiftFace : public QWidget {
public:
    GiftFace(GiftItem item, GiftFaceStyle style, QWidget *parent = nullptr);
    PatternSpray *spray() const { return _spray; }
    GiftAnim *figure() const { return _figure; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GiftItem _item;
    GiftFaceStyle _style;
    PatternSpray *_spray = nullptr;
    GiftAnim *_figure;
};

/// The figure's top for a face style.
int giftFigureTop(const GiftFaceStyle &style);

/// Paints a still face of `item` into `box` from what `assets` holds decoded; a picture not
/// decoded yet is asked for and `requester` is updated when it arrives.
void paintGiftFace(QPainter &painter, const QRectF &box, const GiftItem &item, const GiftFaceStyle &style,
                   GiftAssets *assets, QWidget *requester);
