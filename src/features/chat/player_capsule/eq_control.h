#pragma once
// The capsule's equaliser button and the panel it opens: a switch, ten band sliders with their
// gain and frequency labels, five presets and a chip that sends the settings to the open chat.
// The panel reads every value from the PlaybackService at each rebuild and keeps none.

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>

class AppState;
class PlaybackService;

namespace capsule {

class CapsulePopup;
class Toggle;
class VSlider;

struct EqPreset {
    const char *name;  // shown through tr
    std::array<double, 10> gains;
};
/// The five presets, in chip order.
extern const EqPreset eqPresets[5];
/// The band labels, 31 Hz to 16 kHz ("1К": the Cyrillic К).
extern const char *const kEqBandLabels[10];

/// "+" for a gain of at least 0, then the gain rounded half away from zero: +0, +7, -1.
QString eqGainLabel(double gain);
/// The panel's width in a window `windowWidth` wide: min(W − 24, 336).
double eqPanelWidth(double windowWidth);
/// Where the panel stands for a button at `anchor` in a window of `window`, with content of
/// `contentHeight`: under the button, right edges aligned, from 520 wide; else centred over a
/// tap catcher, at most H − 48 tall.
struct EqPlace {
    QRectF panel;
    bool centred = false;
};
EqPlace eqPanelPlace(QRectF anchor, QSizeF window, double contentHeight);

/// The panel's content, `width` wide; its height follows from the width.
class EqPanel : public QWidget {
public:
    EqPanel(AppState &state, PlaybackService &player, double width, QWidget *parent = nullptr);
    void setPanelWidth(double width);
    double panelWidth() const { return _width; }
    /// The natural height at the current width.
    double naturalHeight() const;
    QSize sizeHint() const override;
    void refresh();

    // Seen by tests and the gallery.
    QStringList gainLabels() const;
    bool warningShown() const;
    Toggle *toggle() const { return _toggle; }
    VSlider *band(int i) const { return _bands[i]; }
    QWidget *bandsRow() const { return _bandsRow; }
    /// The chips' boxes: the five presets, then the share chip.
    QList<QRectF> chipRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        double warningTop = 0;
        double bandsTop = 0;
        double chipsTop = 0;
        QList<QRectF> chips;
        double height = 0;
    };
    Layout _layoutFor(double width) const;
    void _place();

    AppState &_state;
    QPointer<PlaybackService> _player;
    double _width;
    Toggle *_toggle = nullptr;
    QWidget *_bandsScroll = nullptr;
    QWidget *_bandsRow = nullptr;
    std::array<VSlider *, 10> _bands{};
    Layout _layout;
    bool _enabled = false;
    bool _supported = true;
};

/// The button: an icon in the accent colour while the equaliser is on; a tap shows or hides
/// the panel.
class EqControl : public QWidget {
public:
    EqControl(AppState &state, PlaybackService &player, QWidget *parent = nullptr);
    ~EqControl() override;
    QSize sizeHint() const override;
    void refresh();

    bool panelShown() const;
    /// The panel's content while shown.
    EqPanel *panel() const;
    CapsulePopup &portal() const { return *_portal; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AppState &_state;
    QPointer<PlaybackService> _player;
    CapsulePopup *_portal = nullptr;
    bool _on = false;
};

}  // namespace capsule
