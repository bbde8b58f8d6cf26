/*
 * Draws the equaliser button and builds the panel behind it, with the PlaybackService as the one
 * source of the values shown. The button's CapsulePopup makes an EqFrame around a new EqPanel at
 * each opening and sizes it for the window through eqPanelPlace(). Toggle, sliders and preset
 * chips write to the service; its changed signal then runs refresh(), which copies the values back
 * into the widgets. The chips are not widgets: _layoutFor() computes their boxes, and both
 * painting and hit testing read them from there by index.
 */
#include "features/chat/player_capsule/eq_control.h"

#include "features/chat/player_capsule/capsule_controls.h"
#include "features/chat/player_capsule/capsule_popup.h"
#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "features/chat/player_capsule/player_capsule_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "theme/watch_tokens.h"
#include "widgets/svg_icon.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace capsule {

// The index is the chip's index in layout, painting and hit testing alike, so the order here is
// the order on screen; index 5, one past the end, stands for the share chip. Gains must stay
// within -12 to 12, the range the sliders can show.
const EqPreset eqPresets[5] = {
    {"Плоско", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  {"Бас", {7, 6, 5, 3, 1, 0, 0, 0, 0, 0}},
    {"Поп", {-1, 1, 3, 4, 3, 1, 0, -1, -1, -1}}, {"Рок", {5, 4, 2, 0, -1, 0, 2, 3, 4, 4}},
    {"Высокие", {0, 0, 0, 0, 0, 1, 2, 4, 6, 7}},
};

const char *const kEqBandLabels[10] = {"31", "62", "125", "250", "500", "1К", "2К", "4К", "8К", "16К"};

namespace {

constexpr auto kEqIconPath = "M4 21v-7M4 10V3M12 21v-9M12 8V3M20 21v-5M20 12V3M1 14h6M9 8h6M17 16h6";
constexpr auto kSharePath = "M22 2 11 13M22 2 15 22l-4-9-9-4 20-7Z";
constexpr double kHeaderHeight = 22;
constexpr double kWarningHeight = 14;
// A row of labels above and one below the sliders, each 4 away from them.
constexpr double kBandsHeight = kEqLabelHeight + 4 + kVSliderHeight + 4 + kEqLabelHeight;
constexpr double kBandsWidth = 10 * kVSliderWidth + 9 * kEqBandGap;
constexpr double kShareIcon = 11;

QFont chipFont(const QFont &base, double scale, bool share) {
    return sized(base, 11.5 * scale, share ? 600 : 400, "Inter");
}

// The ten bands: gain labels above, frequency labels below, the sliders between.
class BandsRow : public QWidget {
public:
    BandsRow(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("EqBands"));
        setFixedSize(int(kBandsWidth), int(kBandsHeight));
    }
    QStringList gains;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setFont(sized(font(), 9.5 * t.fontScale, 400, "Inter"));
        p.setPen(t.faint);
        for (int i = 0; i < 10; ++i) {
            // The same step places the sliders in EqPanel's constructor; change both together or
            // the labels drift off their sliders. Each label box reaches 4 past the slider on both
            // sides to give longer texts room.
            const double x = i * (kVSliderWidth + kEqBandGap);
            const QRectF top(x - 4, 0, kVSliderWidth + 8, kEqLabelHeight);
            const QRectF bottom(x - 4, kBandsHeight - kEqLabelHeight, kVSliderWidth + 8, kEqLabelHeight);
            // The list is empty until the first EqPanel::refresh(), and then just the frequency
            // labels are drawn.
            if (i < gains.size()) p.drawText(top, Qt::AlignCenter, gains[i]);
            p.drawText(bottom, Qt::AlignCenter, l10n::tr(kEqBandLabels[i]));
        }
    }

private:
    AppState &_state;
};

// The popup's content: the panel, scrolling vertically when the window gives it less height.
class EqFrame : public QScrollArea {
public:
    explicit EqFrame(EqPanel *panel) {
        setObjectName(QStringLiteral("EqPanelFrame"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        // setWidget() takes ownership of the panel and turns its background filling on, which is
        // why the fill is switched off after it and not before.
        setWidget(panel);
        setWidgetResizable(false);
        panel->setAutoFillBackground(false);  // the panel paints its own rounded card
        _panel = panel;
    }
    EqPanel *panel() const { return _panel; }
    QSize sizeHint() const override { return _panel->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        // A vertical scroll bar narrows the viewport, so the panel follows the viewport and not
        // the frame; its chips may then wrap differently and change its height.
        _panel->setPanelWidth(viewport()->width());
    }

private:
    EqPanel *_panel;
};

}  // namespace

QString eqGainLabel(double gain) {
    // The sign above the rounding is decided by the unrounded gain: 6.5 gives +7, -0.5 gives -1,
    // and 0.4 gives +0 while -0.4 gives a plain 0.
    const long rounded = std::lround(gain);  // halves away from zero
    return (gain >= 0 ? QStringLiteral("+") : QString()) + QString::number(rounded);
}

double eqPanelWidth(double windowWidth) { return std::min(windowWidth - 2 * kEqEdge, kEqMaxWidth); }

EqPlace eqPanelPlace(QRectF anchor, QSizeF window, double contentHeight) {
    const double w = eqPanelWidth(window.width());
    if (window.width() >= kEqWideFrom)
        return {QRectF(anchor.right() - w, anchor.bottom() + kPopupGap, w, contentHeight), false};
    // With the header's figures, a window of 500 by 600 and content 700 tall give h = min(700,
    // 552) = 552 and w = 336, so the panel starts at x = 82 and y = 24. The lower bound keeps the
    // height from going negative in a very low window.
    const double h = std::max(0.0, std::min(contentHeight, window.height() - kEqMaxHeightMargin));
    return {QRectF((window.width() - w) / 2, (window.height() - h) / 2, w, h), true};
}

// ---- EqPanel ------------------------------------------------------------------------------------

EqPanel::EqPanel(AppState &state, PlaybackService &player, double width, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _player(&player),
      _width(width) {
    setObjectName(QStringLiteral("EqPanel"));
    // The callbacks hold a QPointer because the service may be destroyed before the panel.
    QPointer<PlaybackService> guard(&player);
    _toggle = new Toggle(
        state,
        [guard] {
            if (guard) guard->setEqEnabled(!guard->eqEnabled);
        },
        this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    _bandsScroll = scroll;
    auto *row = new BandsRow(state, nullptr);
    for (int i = 0; i < 10; ++i) {
        _bands[i] = new VSlider(
            state,
            [guard, i](double v) {
                // Maps the slider's 0 to 1 onto -12 to 12: 0.5 is 0 and 0.75 is 6. refresh()
                // applies the inverse, so the two formulas must change together.
                if (guard && guard->eqEnabled) guard->setEqGain(i, v * 24 - 12);
            },
            row);
        _bands[i]->move(int(i * (kVSliderWidth + kEqBandGap)), int(kEqLabelHeight + 4));
    }
    scroll->setWidget(row);
    row->setAutoFillBackground(false);
    _bandsRow = row;
    // The effect stays installed for the row's lifetime; refresh() switches it on while the
    // equaliser is off. The row owns it.
    auto *dim = new QGraphicsOpacityEffect(row);
    dim->setOpacity(kEqDimmed);
    row->setGraphicsEffect(dim);
    connect(&player, &PlaybackService::changed, this, &EqPanel::refresh);
    watchTokens(this, state, [this](const ThemeTokens &) {
        // A new font scale changes the chips' widths, so their boxes and the height are computed
        // again.
        _layout = _layoutFor(_width);
        updateGeometry();
    });
    // Must follow the creation of the toggle, the sliders, the row and its effect, all of which
    // refresh() uses unchecked. It also computes the first layout if none exists yet.
    refresh();
    resize(int(_width), int(naturalHeight()));
}

void EqPanel::setPanelWidth(double width) {
    // Both the placement callback and EqFrame's resize call this, often with the same width;
    // stopping here saves a second layout.
    if (width == _width) return;
    _width = width;
    _layout = _layoutFor(width);
    resize(int(width), int(naturalHeight()));
    updateGeometry();
}

double EqPanel::naturalHeight() const { return _layout.height; }

QSize EqPanel::sizeHint() const { return {int(_width), int(std::ceil(naturalHeight()))}; }

// Stacks header, optional warning, bands and chips from the top down and returns their positions
// without touching the widget. Chips flow left to right and wrap at the right padding, so a
// narrower width can only keep or raise the height.
EqPanel::Layout EqPanel::_layoutFor(double width) const {
    Layout l;
    double y = kEqPad + kHeaderHeight;
    if (!_supported) {
        // The warning takes 6 + 14 = 20, which moves the bands and chips down by as much.
        l.warningTop = y + 6;
        y += 6 + kWarningHeight;
    }
    y += 12;
    l.bandsTop = y;
    y += kBandsHeight + 12;
    l.chipsTop = y;
    const double scale = _state.tokens()->fontScale;
    double x = kEqPad, lineTop = y;
    const double right = width - kEqPad;
    for (int i = 0; i < 6; ++i) {
        const bool share = i == 5;
        const QFontMetricsF m(chipFont(font(), scale, share));
        const QString text = share ? l10n::tr("Отправить в чат") : l10n::tr(eqPresets[i].name);
        const double w = m.horizontalAdvance(text) + 2 * kEqChipPadX + (share ? kShareIcon + 5 : 0);
        // The first test keeps a chip wider than the whole line on that line; without it such a
        // chip would leave an empty line above itself.
        if (x > kEqPad && x + w > right) {
            x = kEqPad;
            lineTop += kEqChipHeight + kEqChipGap;
        }
        l.chips.append(QRectF(x, lineTop, w, kEqChipHeight));
        x += w + kEqChipGap;
    }
    l.height = lineTop + kEqChipHeight + kEqPad;
    return l;
}

void EqPanel::refresh() {
    if (!_player) return;
    const bool supported = _player->eqSupported;
    // Showing or dropping the warning is the one change here that alters the height; new gains and
    // the on/off state keep the layout.
    const bool resized = supported != _supported;
    _supported = supported;
    _enabled = _player->eqEnabled;
    auto *row = static_cast<BandsRow *>(_bandsRow);
    row->gains.clear();
    for (int i = 0; i < 10; ++i) {
        const double g = _player->eqGains[i];
        row->gains << eqGainLabel(g);
        // The inverse of the slider's mapping: a gain of 6 becomes 18 / 24 = 0.75, and -12 becomes
        // 0.
        _bands[i]->setValue((g + 12) / 24);
    }
    _toggle->setValue(_enabled);
    // Disabling the row disables the sliders inside it too.
    _bandsRow->setEnabled(_enabled);
    static_cast<QGraphicsOpacityEffect *>(_bandsRow->graphicsEffect())->setEnabled(!_enabled);
    _bandsRow->update();
    if (resized || _layout.chips.isEmpty()) {
        _layout = _layoutFor(_width);
        resize(int(_width), int(naturalHeight()));
        updateGeometry();
    }
    // Called explicitly because resize() sends no resize event when the size stays the same.
    _place();
    update();
}

void EqPanel::_place() {
    _toggle->move(int(_width - kEqPad - kToggleWidth), int(kEqPad + (kHeaderHeight - kToggleHeight) / 2));
    const double inner = std::max(0.0, _width - 2 * kEqPad);
    const double rowW = std::min(inner, kBandsWidth);
    // When the bands do not fit, the scroll area grows by the bar's height, so the bar sits under
    // the frequency labels and not over them.
    const int barH =
        rowW < kBandsWidth ? static_cast<QScrollArea *>(_bandsScroll)->horizontalScrollBar()->sizeHint().height() : 0;
    _bandsScroll->setGeometry(int(kEqPad + (inner - rowW) / 2), int(_layout.bandsTop), int(std::ceil(rowW)),
                              int(kBandsHeight) + barH);
}

void EqPanel::resizeEvent(QResizeEvent *) { _place(); }

QStringList EqPanel::gainLabels() const { return static_cast<BandsRow *>(_bandsRow)->gains; }

bool EqPanel::warningShown() const { return !_supported; }

QList<QRectF> EqPanel::chipRects() const { return _layout.chips; }

void EqPanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_player) return;
    // A copy, so the loop does not depend on _layout, which refresh() may replace if a call below
    // emits changed.
    const QList<QRectF> chips = _layout.chips;
    for (int i = 0; i < chips.size(); ++i) {
        if (!chips[i].contains(event->position())) continue;
        if (i == 5) {
            _state.shareEqPreset();
            return;
        }
        // Choosing a preset also turns the equaliser on. The service is checked again afterwards,
        // since handlers run by that call could have destroyed it.
        if (!_player->eqEnabled) _player->setEqEnabled(true);
        if (!_player) return;
        _player->setEqPreset(QList<double>(eqPresets[i].gains.begin(), eqPresets[i].gains.end()));
        return;
    }
}

void EqPanel::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const double s = t.fontScale;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPopupRadius, kPopupRadius);

    p.setFont(sized(font(), 13 * s, 700));
    p.setPen(t.text);
    p.drawText(QRectF(kEqPad, kEqPad, _width - 2 * kEqPad - kToggleWidth - 8, kHeaderHeight),
               Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Эквалайзер"));
    if (!_supported) {
        p.setFont(sized(font(), 11 * s, 400));
        p.setPen(kEqWarning);
        p.drawText(QRectF(kEqPad, _layout.warningTop, _width - 2 * kEqPad, kWarningHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Аудиофильтр не поддерживается этой сборкой"));
    }
    for (int i = 0; i < _layout.chips.size(); ++i) {
        const QRectF chip = _layout.chips[i].adjusted(0.5, 0.5, -0.5, -0.5);
        const bool share = i == 5;
        p.setPen(QPen(share ? t.accentBord : t.borderHi, 1));
        p.setBrush(share ? t.accentSoft : t.pillBg);
        p.drawRoundedRect(chip, 12, 12);
        p.setFont(chipFont(font(), s, share));
        p.setPen(share ? t.accentText : t.dim);
        QRectF text = chip.adjusted(kEqChipPadX, 0, -kEqChipPadX, 0);
        if (share) {
            SvgIcon::paint(p, QRectF(text.left(), chip.center().y() - kShareIcon / 2, kShareIcon, kShareIcon),
                           {.path = kSharePath, .size = kShareIcon, .color = t.accentText, .strokeWidth = 2});
            // The icon and the gap of 5 are the same 16 that _layoutFor() added to this chip's
            // width.
            text.setLeft(text.left() + kShareIcon + 5);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Отправить в чат"));
        } else {
            p.drawText(text, Qt::AlignCenter, l10n::tr(eqPresets[i].name));
        }
    }
}

// ---- EqControl ----------------------------------------------------------------------------------

EqControl::EqControl(AppState &state, PlaybackService &player, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _player(&player) {
    setObjectName(QStringLiteral("EqControl"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr("Эквалайзер"));
    setFixedSize(int(kEqIcon + 2 * kEqIconPad), int(kEqIcon + 2 * kEqIconPad));
    QPointer<EqControl> self(this);
    _portal = new CapsulePopup(
        state, this,
        [self, &state]() -> QWidget * {
            const double w = eqPanelWidth(self->window()->width());
            return new EqFrame(new EqPanel(state, *self->_player, w));
        },
        [self](QRect anchor, QSize window, QSize) {
            // The cast holds because the maker above returns nothing but an EqFrame. The content
            // is null while the popup is hidden, and an empty place is returned then.
            auto *frame = self ? static_cast<EqFrame *>(self->_portal->content()) : nullptr;
            if (!frame) return PopupPlace{};
            // The width is set first because the height depends on it. The size hint passed in was
            // taken before this width applied, so it is ignored in favour of naturalHeight().
            frame->panel()->setPanelWidth(eqPanelWidth(window.width()));
            const EqPlace place = eqPanelPlace(QRectF(anchor), QSizeF(window), frame->panel()->naturalHeight());
            // Rounding outwards keeps a fractional height from cutting off the panel's last pixel
            // row.
            return PopupPlace{place.panel.toAlignedRect(), place.centred};
        },
        [self] {
            if (self) self->_portal->hide();
        });
    connect(&player, &PlaybackService::changed, this, &EqControl::refresh);
    watchTokens(this, state);
    refresh();
}

EqControl::~EqControl() = default;

QSize EqControl::sizeHint() const { return {int(kEqIcon + 2 * kEqIconPad), int(kEqIcon + 2 * kEqIconPad)}; }

void EqControl::refresh() {
    // The service signals other changes through the same signal; the icon is repainted just when
    // the on/off state differs.
    if (!_player || _player->eqEnabled == _on) return;
    _on = _player->eqEnabled;
    update();
}

bool EqControl::panelShown() const { return _portal->isShown(); }

EqPanel *EqControl::panel() const {
    auto *frame = static_cast<EqFrame *>(_portal->content());
    return frame ? frame->panel() : nullptr;
}

void EqControl::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (_portal->isShown()) _portal->hide();
    else _portal->show();
}

void EqControl::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    SvgIcon::paint(p, QRectF(kEqIconPad, kEqIconPad, kEqIcon, kEqIcon),
                   {.path = kEqIconPath, .size = kEqIcon, .color = _on ? t.accentText : t.dim, .strokeWidth = 2});
}

}  // namespace capsule
