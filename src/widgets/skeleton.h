#pragma once
// Skeleton placeholders shown while a list loads: boxes, circles, chat rows and message bubbles,
// pulsing together inside one SkeletonPulse.

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

/// White at 20/255 (about 8%).
QColor defaultSkeletonColor();

/// Fades its child between 0.55 and 1.0 and back, 1100 ms each way, while it is shown; hidden it
/// holds still.
class SkeletonPulse : public QWidget {
public:
    explicit SkeletonPulse(QWidget *child, QWidget *parent = nullptr);

    /// The current opacity of the child.
    double opacity() const;
    QWidget *child() const { return _child; }
    const QVariantAnimation &controller() const { return _ctrl; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> _child;
    QVariantAnimation _ctrl;
    QGraphicsOpacityEffect *_effect;
};

class SkeletonBox : public QWidget {
public:
    SkeletonBox(double width, double height, double radius, QColor color = defaultSkeletonColor(),
                QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF _size;
    double _radius;
    QColor _color;
};

class SkeletonCircle : public QWidget {
public:
    explicit SkeletonCircle(double size, QColor color = defaultSkeletonColor(), QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _size;
    QColor _color;
};

/// An avatar circle beside two text lines (140 x 13 and 210 x 11), padded 12 x 9.
class SkeletonChatRow : public QWidget {
public:
    explicit SkeletonChatRow(double avatarSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static double rowHeight(double avatarSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _avatarSize;
};

/// `count` chat rows in a column inside one pulse.
class SkeletonChatList : public SkeletonPulse {
public:
    SkeletonChatList(int count, double avatarSize, QWidget *parent = nullptr);
    int rowCount() const;
};

/// Seven bubbles anchored to the bottom (a short area shows the newest), inside one pulse.
class SkeletonBubbles : public SkeletonPulse {
public:
    struct Bubble {
        double width;
        double height;
        bool outgoing;
    };
    static const QList<Bubble> &bubbles();

    explicit SkeletonBubbles(QMarginsF padding, QWidget *parent = nullptr);
};
