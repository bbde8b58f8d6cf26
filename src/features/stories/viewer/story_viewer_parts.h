#pragma once
// The story viewer's smaller layers: the gesture layer over the card, the segments row with the
// shown slide's animated fill, the layer of placed texts, the shade behind the chrome and the
// chip of one interactive area.

#include "features/stories/viewer/story_viewer_layout.h"
#include "models/story.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

struct StoryScaleClamp;
struct StoryTextBox;

/// The gesture layer: a tap (released within 8 px of the press, before the hold) steps back or
/// on, a 500 ms hold pauses until it ends, and a drag ends in a fling judged on its velocity
/// over the last 100 ms. A touch comes as the mouse events the toolkit makes of an unhandled
/// touch; the press, move and release steps take their time in milliseconds, so that tests can
/// give it.
class StoryFlip : public QWidget {
public:
    explicit StoryFlip(QWidget *parent);

    std::function<void(StoryTap)> onTap;
    std::function<void()> onHoldStart;
    std::function<void()> onHoldEnd;
    std::function<void(StoryFling)> onFling;

    void press(QPointF at, qint64 ms);
    void move(QPointF at, qint64 ms);
    void release(QPointF at, qint64 ms);
    bool holding() const { return _holding; }
    /// The velocity of the drag so far as a release at `ms` would take it.
    QPointF velocityAt(qint64 ms) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sample {
        qint64 ms;
        QPointF at;
    };
    qint64 _now() const { return _clock.elapsed(); }
    void _holdFired();

    QElapsedTimer _clock;
    QTimer _hold;
    bool _down = false;
    bool _holding = false;
    bool _dragging = false;
    bool _vertical = false;
    QPointF _start;
    QList<Sample> _samples;
};

/// The shown slide's fill: 0 to 1 over the slide's duration, fixed when made. It stops where it
/// stands while paused and goes on from there, the rest taking the same share of the duration.
/// It repaints only itself and runs with reduced motion too, because it tells the time.
class StoryFillBar : public QWidget {
public:
    StoryFillBar(std::chrono::milliseconds duration, bool paused, QWidget *parent);
    void setPaused(bool paused);
    double value() const;
    bool running() const { return _animation.state() == QAbstractAnimation::Running; }
    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(_animation.duration()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation _animation;
};

/// One thin bar per slide on a faint track: earlier slides filled, the shown one with its fill.
class StorySegments : public QWidget {
public:
    explicit StorySegments(QWidget *parent);
    /// Makes a new fill when `key` changes; otherwise only tells the fill whether it is paused.
    void setState(int count, int index, const QString &key, std::chrono::milliseconds duration, bool paused);
    StoryFillBar *fill() const { return _fill; }
    QRectF segmentRect(int i) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _count = 0;
    int _index = 0;
    QString _key;
    StoryFillBar *_fill = nullptr;
};

/// The slide's placed texts, drawn as the creator draws them, their scale kept within 0.4 … 3.
class StoryTextLayer : public QWidget {
public:
    explicit StoryTextLayer(QWidget *parent);
    void setElements(QList<StoryTextElement> elements);
    const QList<StoryTextElement> &elements() const { return _elements; }
    /// Where element `i` is drawn on this layer.
    StoryTextBox boxOf(int i) const;
    static StoryScaleClamp scaleClamp();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<StoryTextElement> _elements;
};

/// The dark shade along the card's top edge behind the chrome.
class StoryTopShade : public QWidget {
public:
    explicit StoryTopShade(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// The chip of one interactive area: a light rounded chip with dark bold text on one line.
class StoryAreaChip : public QWidget {
public:
    StoryAreaChip(StoryArea area, std::function<void()> onTap, QWidget *parent);
    const StoryArea &area() const { return _area; }
    QString label() const { return _label; }
    /// The chip's size for a card `cardWidth` wide.
    QSizeF chipSize(double cardWidth) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    StoryArea _area;
    QString _label;
    std::function<void()> _onTap;
    bool _pressed = false;
};
