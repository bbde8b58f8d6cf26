#pragma once
// The control bar of the viewer's video page: play and pause, mute and volume, full screen,
// picture-in-picture, the speed button with its menu, the seek bar and the two times; and the
// small kit only this bar uses (the icon button, the seek bar, the small slider, their painter).
// The page owns the state; the bar re-reads it on every refresh and fades with the page.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class ViewerVideoPage;

namespace viewer_video {

/// A track with a buffered part, a played part and a knob at the played end.
struct SliderPainter {
    double value = 0;
    double buffered = 0;
    QColor color;
    double thumb = 0;

    void paint(QPainter &painter, QSizeF size) const;
    bool operator==(const SliderPainter &) const = default;
};

/// A 32 × 32 icon button with an optional badge over the icon's lower right corner.
class CtlBtn : public QWidget {
public:
    CtlBtn(const double *fade, std::function<void()> onTap, QWidget *parent);
    void setLook(QString icon, QString tooltip, std::optional<QString> badge = std::nullopt);
    const QString &icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const double *_fade;
    std::function<void()> _onTap;
    QString _icon;
    std::optional<QString> _badge;
    bool _hover = false;
};

/// The played fraction over the buffered one; follows the pointer while dragged.
class SeekBar : public QWidget {
public:
    SeekBar(const double *fade, std::function<void(double)> onChanged, QWidget *parent);
    void setValues(double value, double buffered);
    double value() const { return _value; }
    bool hovered() const { return _hover; }
    std::optional<double> drag() const { return _drag; }
    SliderPainter painter() const;

    // The pointer's steps, at x in the bar.
    void pointerDown(double x);
    void dragStart(double x);
    void dragUpdate(double x);
    void dragEnd();
    void dragCancel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _fraction(double x) const;

    const double *_fade;
    std::function<void(double)> _onChanged;
    double _value = 0;
    double _buffered = 0;
    bool _hover = false;
    std::optional<double> _drag;
    std::optional<double> _pressX;
};

/// A small slider that shows the value it is given; every press or move reports a fraction.
class MiniSlider : public QWidget {
public:
    MiniSlider(const double *fade, QColor color, std::function<void(double)> onChanged, QWidget *parent);
    void setValue(double value);
    double value() const { return _value; }
    void _set(double x);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    const double *_fade;
    QColor _color;
    std::function<void(double)> _onChanged;
    double _value = 0;
    bool _hover = false;
};

/// One preset row of the speed menu.
class SpeedRow : public QWidget {
public:
    SpeedRow(const double *fade, double value, std::function<void()> onTap, QWidget *parent);
    double value() const { return _value; }
    void setActive(bool active);
    bool active() const { return _active; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const double *_fade;
    double _value;
    std::function<void()> _onTap;
    bool _active = false;
    bool _hover = false;
};

/// The six presets of the speed menu, in their order.
struct SpeedPreset {
    double value;
    const char *label;  // the source text, shown through tr
};
const QList<SpeedPreset> &speedPresets();

}  // namespace viewer_video

class ViewerVideoControls : public QWidget {
public:
    ViewerVideoControls(ViewerVideoPage &page, QWidget *parent);

    /// Re-reads the page's state.
    void refresh();
    /// A position tick: the seek line and the times are all that follow the position.
    void refreshPosition();
    /// The opacity the bar is drawn with (the page's fade).
    void setFade(double fade);
    double fade() const { return _fade; }
    /// Where the widget goes in a page of `pageSize` (its shadow margins included).
    QRect placement(QSizeF pageSize, double bottomInset) const;
    /// The bar's own box inside the widget.
    QRectF barRect() const;
    QRectF menuRect() const;

    viewer_video::CtlBtn *muteButton() const { return _mute; }
    viewer_video::CtlBtn *fullscreenButton() const { return _fullscreen; }
    viewer_video::CtlBtn *pipButton() const { return _pip; }
    viewer_video::CtlBtn *speedButton() const { return _speed; }
    QWidget *playButton() const { return _play; }
    viewer_video::MiniSlider *volumeSlider() const { return _volume; }
    viewer_video::MiniSlider *rateSlider() const { return _rateSlider; }
    viewer_video::SeekBar *seekBar() const { return _seek; }
    const QList<viewer_video::SpeedRow *> &speedRows() const { return _rows; }
    QString elapsedText() const;
    QString remainingText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    /// Where the elapsed or the remaining time is written.
    QRectF _timeRect(bool remaining) const;
    /// The rate written over the speed menu's slider (empty while the menu is closed).
    QRectF _menuRateRect() const;

    ViewerVideoPage &_page;
    double _fade = 1.0;
    double _barWidth = 280;
    viewer_video::CtlBtn *_mute = nullptr;
    viewer_video::MiniSlider *_volume = nullptr;
    viewer_video::CtlBtn *_fullscreen = nullptr;
    viewer_video::CtlBtn *_pip = nullptr;
    viewer_video::CtlBtn *_speed = nullptr;
    QWidget *_play = nullptr;
    viewer_video::SeekBar *_seek = nullptr;
    QWidget *_menu = nullptr;
    viewer_video::MiniSlider *_rateSlider = nullptr;
    QList<viewer_video::SpeedRow *> _rows;
    // What the last refresh left painted, so that a tick repaints only what it changed.
    bool _painted = false;
    bool _paintedMenu = false;
    QString _paintedElapsed, _paintedRemaining, _paintedRate;
};
