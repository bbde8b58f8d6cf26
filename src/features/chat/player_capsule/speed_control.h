#pragma once
// The capsule's speed control: a label with the current rate and a floating menu with a rate
// slider and six named rates. On desktop the menu opens while the pointer rests on the label and
// a tap toggles between normal and the last other rate; on the phone a tap opens and closes it.

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class PlaybackService;

namespace capsule {

class CapsulePopup;
class HSlider;

struct NamedRate {
    double rate;
    const char *label;  // shown through tr
};
/// The six named rates, in menu order.
extern const NamedRate kNamedRates[6];

/// Whether the menu stands above a label at `label` (window coordinates; none when the label has
/// no attached box): less than 276 of room below and more room above than below.
bool speedMenuOpensUp(std::optional<QRectF> label, double windowHeight, double bottomSafe);
/// Whether a row of `rate` carries the check mark at `speed`.
bool speedRateSelected(double speed, double rate);

/// The menu, 232 wide: the rate header with its slider, a divider, the named rates.
class SpeedMenu : public QWidget {
public:
    /// `onClose` (phone only) hides the menu after a rate was chosen.
    SpeedMenu(AppState &state, PlaybackService &player, std::function<void()> onClose, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    void refresh();
    /// Told when the pointer enters (true) and leaves (false) the menu.
    std::function<void(bool)> onHover;

    // Seen by tests and the gallery.
    QString headerText() const;
    /// The index of the row with the check mark, or -1.
    int selectedRow() const;
    QRectF rowRect(int index) const;
    HSlider *slider() const { return _slider; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    QPointer<PlaybackService> _player;
    std::function<void()> _onClose;
    HSlider *_slider = nullptr;
    double _speed = 1.0;
};

class SpeedControl : public QWidget {
public:
    SpeedControl(AppState &state, PlaybackService &player, bool mobile, QWidget *parent = nullptr);
    ~SpeedControl() override;
    QSize sizeHint() const override;
    void refresh();
    /// Told when the label's width changes.
    std::function<void()> onResized;

    bool menuShown() const;
    SpeedMenu *menu() const;
    /// Whether the menu would stand above the label now.
    bool _opensUp() const;
    const QTimer &closeTimer() const { return _closeTimer; }
    /// What the close timer does when it fires: hides the menu unless the pointer is back over
    /// the label or the menu (tests call it in place of the timer).
    void closeTimerFired();
    QString text() const { return _text; }
    bool isAccent() const { return _accent; }

    // The pointer's moves, as the label and the menu report them.
    void labelHover(bool on);
    void menuHover(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _scheduleClose();
    void _showMenu();
    void _hideMenu();

    AppState &_state;
    QPointer<PlaybackService> _player;
    bool _mobile;
    CapsulePopup *_portal = nullptr;
    QTimer _closeTimer;
    bool _labelHover = false;
    bool _menuHover = false;
    QString _text;
    bool _accent = false;
};

}  // namespace capsule
