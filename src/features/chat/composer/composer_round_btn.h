#pragma once
// RoundBtn: the composer's 40 x 40 round button. An icon (an SVG path in a 24 x 24 box) in the dim
// colour without background, or white on the accent circle while active; the send button is
// always on the accent. A tap runs `onTap`; hovering reports through `onHover`.

#include <QString>
#include <QWidget>

#include <functional>

class AppState;

class RoundBtn : public QWidget {
public:
    RoundBtn(AppState &state, const char *iconPath, QWidget *parent = nullptr, bool accent = false);
    void setActive(bool active);
    void setIcon(const char *iconPath);
    bool active() const { return _active; }
    /// The fade and scale of a switch between buttons, 0 (gone) to 1 (shown); above 1 overshoots.
    void setReveal(double reveal);
    double reveal() const { return _reveal; }
    std::function<void()> onTap;
    std::function<void(bool)> onHover;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &_s;
    QString _icon;
    bool _accent = false;
    bool _active = false;
    bool _hovered = false;
    double _reveal = 1;
};
