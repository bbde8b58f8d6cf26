#pragma once
// The settings kit's controls: icon plates, the switch, the segmented choice and the slider row.
// Controls whose look follows the theme repaint when the tokens change.

#include "widgets/svg_icon.h"

#include <QList>
#include <QPair>
#include <QVariantAnimation>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class TokenSource;

/// A rounded square of the `kitPlateFill` gradient of `color` with a white icon (0.6 x size).
class KitPlate : public QWidget {
public:
    KitPlate(QString iconPath, QColor color, double size, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    /// The same plate painted into `box` (a square), for views that draw many of them.
    static void paint(QPainter &painter, const QRectF &box, const QString &iconPath, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QColor _color;
    double _size;
    QPixmap _picture;
};

/// A display-only switch (the row that holds it takes the taps): 51 x 31, accent when on.
class KitSwitch : public QWidget {
public:
    static constexpr int kColorMs = 220;
    static constexpr int kThumbMs = 260;

    KitSwitch(TokenSource &tokens, bool value, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return _value; }
    /// Position of the thumb, 0 (left, off) .. 1 (right, on); may overshoot while moving.
    double thumbPosition() const;

    QSize sizeHint() const override { return {51, 31}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TokenSource &_tokens;
    bool _value;
    QVariantAnimation _color;  // 0 off .. 1 on
    QVariantAnimation _thumb;
};

/// The segmented choice over option indexes; KitSegmented<T> maps values to indexes.
class KitSegmentedBase : public QWidget {
public:
    static constexpr int kSlideMs = 240;

    KitSegmentedBase(TokenSource &tokens, QStringList labels, int selected, std::function<void(int)> onTap,
                     QWidget *parent = nullptr);

    /// -1 selects no option: no thumb is drawn and a tap on any option reports it.
    void setSelected(int index);
    int selected() const { return _selected; }
    int count() const { return int(_labels.size()); }
    /// The thumb's horizontal alignment, -1 (first) .. 1 (last); 0 with one option.
    double thumbAlignment() const;
    /// The thumb's rectangle now.
    QRectF thumbRect() const;
    /// The cell of option `index`.
    QRectF cellRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    QStringList _labels;
    int _selected;
    std::function<void(int)> _onTap;
    QVariantAnimation _slide;  // the thumb's alignment
};

template <class T>
class KitSegmented : public KitSegmentedBase {
public:
    using Options = QList<QPair<T, QString>>;

    /// `value` not among the options selects the first; a tap on another option than the
    /// selected one calls `onChanged` with its value.
    KitSegmented(TokenSource &tokens, Options options, const T &value, std::function<void(const T &)> onChanged,
                 QWidget *parent = nullptr)
        : KitSegmentedBase(
              tokens, labelsOf(options), indexOf(options, value),
              [this](int i) {
                  if (_onChanged) _onChanged(_options.at(i).first);
              },
              parent),
          _options(std::move(options)),
          _onChanged(std::move(onChanged)) {}

    void setValue(const T &value) { setSelected(indexOf(_options, value)); }

    static int indexOf(const Options &options, const T &value) {
        for (qsizetype i = 0; i < options.size(); ++i) {
            if (options.at(i).first == value) return int(i);
        }
        return 0;
    }

private:
    static QStringList labelsOf(const Options &options) {
        QStringList labels;
        for (const auto &o : options) labels.append(o.second);
        return labels;
    }

    Options _options;
    std::function<void(const T &)> _onChanged;
};

/// A slider between a small start icon and a larger end icon.
class KitSlider : public QWidget {
public:
    KitSlider(TokenSource &tokens, double value, double min, double max, std::function<void(double)> onChanged,
              QString startIcon, QString endIcon, QWidget *parent = nullptr);

    /// Sets the shown value (clamped to min..max for display); does not call onChanged.
    void setValue(double value);
    double shownValue() const;
    /// The track's span and the thumb's centre, in widget coordinates.
    QRectF trackRect() const;
    QPointF thumbCenter() const;
    bool isPressed() const { return _pressed; }
    /// Called once when a drag (or a tap) on the slider ends.
    void setOnReleased(std::function<void()> onReleased);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _dragTo(double x);
    std::function<void()> _onReleased;

    TokenSource &_tokens;
    double _value;
    double _min;
    double _max;
    std::function<void(double)> _onChanged;
    QString _startIcon;
    QString _endIcon;
    bool _pressed = false;
};
