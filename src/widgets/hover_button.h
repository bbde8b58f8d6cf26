#pragma once
// HoverButton: the desktop button that fills with a hover colour under the mouse. A click
// anywhere in its box counts; a right press reports its global position.

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct HoverButtonArgs {
    std::function<void()> onTap = {};
    std::function<void(QPoint globalPos)> onSecondaryTap = {};
    QColor hover = {};
    double radius = 0;
    std::optional<QMarginsF> padding = std::nullopt;  // none: the child is centred at its size
    std::optional<double> width = std::nullopt;
    std::optional<double> height = std::nullopt;
};

class HoverButton : public QWidget {
public:
    HoverButton(QWidget *child, HoverButtonArgs args, QWidget *parent = nullptr);

    bool isHovered() const { return _hovered; }
    QWidget *child() const { return _child; }
    void setArgs(HoverButtonArgs args);
    const HoverButtonArgs &args() const { return _args; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layout();

    QPointer<QWidget> _child;
    HoverButtonArgs _args;
    bool _hovered = false;
    bool _pressed = false;
};
