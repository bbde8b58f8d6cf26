#pragma once
// Records the rectangles a widget repaints, so that a view test can tell which part of it a change
// repainted.

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

namespace testing_support {

class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent *>(event)->region().boundingRect();
        return false;
    }
    QList<QRect> regions;
};

}  // namespace testing_support
