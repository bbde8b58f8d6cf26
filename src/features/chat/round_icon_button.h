#pragma once
// RoundIconButton: a circular button with one icon, filled with the accent, a gradient, a
// translucent plate or nothing, brighter under the pointer. The send preview, the attachment
// menu and the timed messages dialog use it.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;

enum class RoundFill { none, accent, violet, glass };

struct RoundIconButtonArgs {
    QString iconPath;
    double diameter = 32;
    double iconSize = 18;
    RoundFill fill = RoundFill::none;
    bool iconFilled = false;
    std::function<void()> onTap = {};
};

class RoundIconButton : public QWidget {
public:
    RoundIconButton(AppState &state, RoundIconButtonArgs args, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _args.onTap = std::move(onTap); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    AppState &_state;
    RoundIconButtonArgs _args;
    bool _hovered = false;
    bool _pressed = false;
};
