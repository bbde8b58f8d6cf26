// ViewerVideoControls and its kit: see viewer_video_controls.h.

#include "features/chat/viewer_video/viewer_video_controls.h"

#include "features/chat/viewer_video/viewer_video_metrics.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "features/chat/viewer_video/viewer_video_tokens.h"
#include "l10n/l10n.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "widgets/blur.h"
#include "widgets/tabular_digits.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// SVG path data, drawn by SvgIcon::paint. CtlBtn strokes its icon, so the paths given to it are
// outlines; kMuted and kSound share the same speaker and differ in what follows it, a cross or two
// waves.
const QString kMuted = QStringLiteral("M11 5 6 9H2v6h4l5 4V5ZM23 9l-6 6M17 9l6 6");
const QString kSound =
    QStringLiteral("M11 5 6 9H2v6h4l5 4V5ZM15.54 8.46a5 5 0 0 1 0 7.07M19.07 4.93a10 10 0 0 1 0 14.14");
const QString kEnterFs =
    QStringLiteral("M8 3H5a2 2 0 0 0-2 2v3M16 3h3a2 2 0 0 1 2 2v3M8 21H5a2 2 0 0 1-2-2v-3M16 21h3a2 2 0 0 0 2-2v-3");
const QString kLeaveFs =
    QStringLiteral("M8 3v3a2 2 0 0 1-2 2H3M21 8h-3a2 2 0 0 1-2-2V3M3 16h3a2 2 0 0 1 2 2v3M16 21v-3a2 2 0 0 1 2-2h3");
const QString kPipIcon =
    QStringLiteral("M2 5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2ZM12 13h7v5h-7Z");
const QString kGear = QStringLiteral(
    "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6ZM19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 "
    "1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 "
    "0-1.82.33l-.06"
    ".06a2 2 0 1 1-2.83-2.83l.06-.06A1.65 1.65 0 0 0 4.68 15a1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 "
    "0 "
    "4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06A1.65 1.65 0 0 0 9 4.68a1.65 1.65 0 0 0 1-1.51V3"
    "a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.65 1.65 "
    "0 0 "
    "0 19.4 9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1Z");
// Two open lines with no area: they show only when stroked, while the closed triangle of kPlay is
// drawn filled. PlayBtn picks the matching SvgIconArgs for each.
const QString kPause = QStringLiteral("M7 5v14M17 5v14");
const QString kPlay = QStringLiteral("M7 4.5 19 12 7 19.5Z");
const QString kCheck = QStringLiteral("M20 6 9 17l-5-5");

// NaN needs its own test because std::clamp would hand it back unchanged, and callers go on to
// round or draw the result. 1.3 gives 1, -0.2 gives 0, NaN gives 0.
double clamp01(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

QFont controlsFontOf(double px, int weight = QFont::Normal) {
    QFont f = QApplication::font();
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Leaves the painter with no pen and `color` as its brush. SliderPainter::paint counts on that for
// a knob without an outline, and callers that draw text afterwards set their pen again.
void fillRounded(QPainter &p, const QRectF &box, double radius, const QColor &color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, radius, radius);
}

bool shadowsOn(const ViewerVideoPage &page) {
    const AppState *state = page.args().state;
    return !state || !state->adaptiveQuality().effectsReduced();
}

// The round play and pause button centred over the bar's button row.
class PlayBtn : public QWidget {
public:
    // `fade` is read anew at each paint and belongs to the creator, so it must outlive the button;
    // changing it does not repaint the button by itself.
    PlayBtn(const double *fade, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _fade(fade),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("play"));
    }
    void setPlaying(bool playing) {
        if (_playing == playing) return;
        _playing = playing;
        update();
    }
    bool isPlaying() const { return _playing; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(*_fade);
        if (_hover) fillRounded(p, QRectF(rect()), viewer_video::kPlayButton / 2, viewer_video::kHover);
        const double icon = viewer_video::kPlayIcon;
        QRectF box(QPointF(0, 0), QSizeF(icon, icon));
        // The triangle runs from x = 7 to 19 but its centroid is at 11, left of the middle at 13,
        // so it would look off-centre. It is moved 2 px right; the symmetric pause sign is not.
        box.moveCenter(QRectF(rect()).center() + QPointF(_playing ? 0 : 2, 0));
        SvgIcon::paint(p, box,
                       _playing
                           ? SvgIconArgs{.path = kPause,
                                         .size = icon,
                                         .color = viewer_video::kWhite,
                                         .strokeWidth = viewer_video::kPauseStroke}
                           : SvgIconArgs{.path = kPlay, .size = icon, .color = viewer_video::kWhite, .fill = true});
    }
    void enterEvent(QEnterEvent *) override {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hover = false;
        update();
    }
    // Accepting the left press makes this widget receive the release as well; other buttons are
    // left unaccepted and go on to the parent.
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    // A tap counts on release and only inside the button, so a press can be called off by moving
    // away before letting go.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    const double *_fade;
    std::function<void()> _onTap;
    bool _playing = false;
    bool _hover = false;
};

}  // namespace

// ---- The kit ---------------------------------------------------------------------------------

namespace viewer_video {

// Paints bottom up: track, buffered part, played part, knob. With a width of 200, value 0.25 and
// buffered 0.5 the layers reach 200, 100 and 50, and the knob is centred at 50. `value` and
// `buffered` are used as given, so the caller clamps them to 0..1.
void SliderPainter::paint(QPainter &p, QSizeF size) const {
    const double w = size.width();
    const double c = size.height() / 2;
    const auto bar = [&](double right, const QColor &color) {
        fillRounded(p, QRectF(0, c - kTrackHalf, right, 2 * kTrackHalf), kTrackHalf, color);
    };
    bar(w, kTrack);
    if (buffered > 0) bar(buffered * w, kBuffered);
    const double x = value * w;
    if (x > 0) bar(x, color);
    p.setBrush(color);
    p.drawEllipse(QPointF(x, c), thumb, thumb);
}

// The one list behind the menu: the constructor of the controls makes a row for each entry, and
// SpeedRow looks its label up here. The labels are the source texts passed to l10n::tr.
// kMenuHeight reserves room for exactly 6 rows, so adding or removing an entry means changing that
// number too.
const QList<SpeedPreset> &speedPresets() {
    static const QList<SpeedPreset> presets{{0.5, "Медленно"}, {1.0, "Обычная"},       {1.2, "Средняя"},
                                            {1.5, "Быстрая"},  {1.7, "Очень быстрая"}, {2.0, "Сверхбыстрая"}};
    return presets;
}

CtlBtn::CtlBtn(const double *fade, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _fade(fade),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(kCtlButton), int(kCtlButton));
}

void CtlBtn::setLook(QString icon, QString tooltip, std::optional<QString> badge) {
    if (icon != _icon || badge != _badge) update();
    _icon = std::move(icon);
    _badge = std::move(badge);
    // The bar re-applies its looks on every position tick: an unchanged label sends nothing.
    if (tooltip != toolTip()) setToolTip(tooltip);
    if (tooltip != accessibleName()) setAccessibleName(tooltip);
}

void CtlBtn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(*_fade);
    if (_hover) fillRounded(p, QRectF(rect()), kCtlRadius, kHover);
    QRectF box(QPointF(0, 0), QSizeF(kCtlIcon, kCtlIcon));
    box.moveCenter(QRectF(rect()).center());
    SvgIcon::paint(p, box, SvgIconArgs{.path = _icon, .size = kCtlIcon, .color = kIcon, .strokeWidth = kCtlStroke});
    if (!_badge) return;
    QFont font = controlsFontOf(kBadgeFont, 800);
    font.setPixelSize(7);
    const QFontMetricsF fm(font);
    const QSizeF text(fm.horizontalAdvance(*_badge) + 3, fm.height());
    const QRectF badge(QPointF(width() - kBadgeRight - text.width(), height() - kBadgeBottom - text.height()), text);
    fillRounded(p, badge, kBadgeRadius, kBadgeFill);
    p.setFont(font);
    p.setPen(kWhite);
    p.drawText(badge, Qt::AlignCenter, *_badge);
}

void CtlBtn::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void CtlBtn::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

void CtlBtn::mousePressEvent(QMouseEvent *e) { e->setAccepted(e->button() == Qt::LeftButton); }

void CtlBtn::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

SeekBar::SeekBar(const double *fade, std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent),
      _fade(fade),
      _onChanged(std::move(onChanged)) {
    setCursor(Qt::PointingHandCursor);
}

void SeekBar::setValues(double value, double buffered) {
    if (value == _value && buffered == _buffered) return;
    // A position tick comes with every frame: the bar repaints when its knob or fill moves by a
    // device pixel, not for every hair of a step.
    const double scale = width() * devicePixelRatioF();
    // With a width of 400 at ratio 2 the scale is 800: going from 0.5 to 0.5004 stays on pixel
    // 400, going to 0.501 reaches 401 and repaints.
    const auto px = [scale](double fraction) { return std::lround(clamp01(fraction) * scale); };
    const bool moved = px(value) != px(_value) || px(buffered) != px(_buffered);
    // Stored even without a repaint. Small steps still add up, since the stored value lies on the
    // pixel last painted and the next one is compared with it. During a drag the new values wait
    // here until dragEnd or dragCancel repaints.
    _value = value;
    _buffered = buffered;
    if (moved && !_drag) update();
}

// While a drag is on, its fraction takes the place of the playback value, so position ticks cannot
// pull the knob from under the pointer.
SliderPainter SeekBar::painter() const {
    return {.value = _drag ? *_drag : clamp01(_value),
            .buffered = clamp01(_buffered),
            .color = kWhite,
            .thumb = _hover || _drag ? kSeekThumbHot : kSeekThumb};
}

double SeekBar::_fraction(double x) const { return width() > 0 ? clamp01(x / width()) : 0.0; }

// A press seeks at once without starting a drag, so a plain click is complete here and dragEnd has
// nothing left to report.
void SeekBar::pointerDown(double x) {
    if (_onChanged) _onChanged(_fraction(x));
}

void SeekBar::dragStart(double x) {
    _drag = _fraction(x);
    update();
}

void SeekBar::dragUpdate(double x) {
    _drag = _fraction(x);
    update();
    if (_onChanged) _onChanged(*_drag);
}

void SeekBar::dragEnd() {
    // _drag is still set during the callback: a setValues called from inside it only stores its
    // values, and the update below paints them without the knob jumping back in between.
    if (_drag && _onChanged) _onChanged(*_drag);
    _drag.reset();
    update();
}

// Drops the gesture without a report; seeks already sent stand. With _pressX gone as well, later
// moves and the release of the same press are ignored.
void SeekBar::dragCancel() {
    _drag.reset();
    _pressX.reset();
    update();
}

void SeekBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(*_fade);
    painter().paint(p, size());
}

void SeekBar::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void SeekBar::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

void SeekBar::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    _pressX = e->position().x();
    pointerDown(e->position().x());
}

void SeekBar::mouseMoveEvent(QMouseEvent *e) {
    if (!_pressX) return;
    const double x = e->position().x();
    if (!_drag) {
        // Movement short of the platform's drag distance still counts as a click, so a shaky press
        // does not seek twice. Once _drag is set the test is skipped, and the pointer may come
        // back to where it was pressed.
        if (std::abs(x - *_pressX) < QApplication::startDragDistance()) return;
        dragStart(x);
    }
    dragUpdate(x);
}

void SeekBar::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !_pressX) return;
    _pressX.reset();
    dragEnd();
}

// Hiding the bar, as setFade does at 0, hides this child too; a drag left over would otherwise pin
// the knob when the bar shows again.
void SeekBar::hideEvent(QHideEvent *) { dragCancel(); }

MiniSlider::MiniSlider(const double *fade, QColor color, std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent),
      _fade(fade),
      _color(color),
      _onChanged(std::move(onChanged)) {
    setCursor(Qt::PointingHandCursor);
}

void MiniSlider::setValue(double value) {
    if (value == _value) return;
    _value = value;
    update();
}

// Does not move the knob: it only reports, and the knob follows when the owner passes the accepted
// value back through setValue.
void MiniSlider::_set(double x) {
    if (_onChanged) _onChanged(width() > 0 ? clamp01(x / width()) : 0.0);
}

void MiniSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(*_fade);
    SliderPainter{
        .value = clamp01(_value), .buffered = 0, .color = _color, .thumb = _hover ? kMiniThumbHot : kMiniThumb}
        .paint(p, size());
}

void MiniSlider::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void MiniSlider::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

void MiniSlider::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    _set(e->position().x());
}

void MiniSlider::mouseMoveEvent(QMouseEvent *e) {
    // Move events carry no single button, so the held ones are asked. There is no drag threshold:
    // the value changes from the first pixel.
    if (e->buttons() & Qt::LeftButton) _set(e->position().x());
}

SpeedRow::SpeedRow(const double *fade, double value, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _fade(fade),
      _value(value),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void SpeedRow::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    update();
}

void SpeedRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(*_fade);
    const QRectF box(rect());
    if (_hover) fillRounded(p, box, kRowRadius, kRowHover);
    const QRectF inner = box.adjusted(kRowPadH, kRowPadV, -kRowPadH, -kRowPadV);
    p.setFont(controlsFontOf(kRowRateFont, QFont::Bold));
    p.setPen(_active ? kAccent : viewer_video::kRowRate);
    p.drawText(QRectF(inner.left(), inner.top(), kMenuRateWidth, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
               ViewerVideoPage::_trimSpeed(_value) + QLatin1Char('x'));
    const char *label = "";
    // Exact comparison of doubles works because the constructor of ViewerVideoControls fills
    // _value from this same list. A value outside it would find no label.
    for (const SpeedPreset &preset : speedPresets())
        if (preset.value == _value) label = preset.label;
    p.setFont(controlsFontOf(kRowLabelFont));
    p.setPen(_active ? kAccent : viewer_video::kRowLabel);
    p.drawText(
        QRectF(inner.left() + kMenuRateWidth, inner.top(), inner.width() - kMenuRateWidth - kRowCheck, inner.height()),
        Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QString::fromUtf8(label)));
    if (!_active) return;
    QRectF check(QPointF(0, 0), QSizeF(kRowCheck, kRowCheck));
    check.moveCenter(QPointF(inner.right() - kRowCheck / 2, inner.center().y()));
    SvgIcon::paint(p, check,
                   SvgIconArgs{.path = kCheck, .size = kRowCheck, .color = kAccent, .strokeWidth = kRowCheckStroke});
}

void SpeedRow::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void SpeedRow::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

void SpeedRow::mousePressEvent(QMouseEvent *e) { e->setAccepted(e->button() == Qt::LeftButton); }

void SpeedRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

}  // namespace viewer_video

// ---- The bar ----------------------------------------------------------------------------------

namespace {

constexpr double kShadowRoom = 28;  // room around the bar and the menu for their shadows
constexpr double kBarHeight = viewer_video::kBarPadTop + viewer_video::kButtonRow + viewer_video::kRowGap +
                              viewer_video::kTimeRow + viewer_video::kBarPadBottom;
constexpr double kMenuHeader = viewer_video::kMenuHeadTop + viewer_video::kSliderHeight + viewer_video::kMenuHeadBottom;
// The 1 is the divider line and the 6 is the number of entries in speedPresets(). _layout starts
// the rows at the same sum, kMenuPadV + kMenuHeader + 1 + kMenuDividerGap, and paintEvent draws
// the divider right after kMenuHeader, so the three must agree.
constexpr double kMenuHeight = viewer_video::kMenuPadV + kMenuHeader + 1 + viewer_video::kMenuDividerGap +
                               6 * viewer_video::kRowHeight + viewer_video::kMenuTailGap + viewer_video::kMenuPadV;

// The menu swallows presses that miss its rows, so that they do not reach the page.
class MenuPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
};

}  // namespace

// Builds the children and wires them to the page. The lambdas keep a plain pointer to the page and
// the children a pointer to _fade, so both must live as long as the children can call or paint.
// The playback state stays in the page: callbacks change it there, and refresh copies it back into
// the widgets.
ViewerVideoControls::ViewerVideoControls(ViewerVideoPage &page, QWidget *parent)
    : QWidget(parent),
      _page(page) {
    const double *fade = &_fade;
    ViewerVideoPage *p = &page;
    const auto activity = [p] {
        if (p->args().onActivity) p->args().onActivity();
    };
    _mute = new viewer_video::CtlBtn(
        fade, [p] { p->_toggleMuted(); }, this);
    _volume = new viewer_video::MiniSlider(
        fade, viewer_video::kWhite, [p](double v) { p->_setVolume(v); }, this);
    _fullscreen = new viewer_video::CtlBtn(
        fade,
        [p, activity] {
            if (p->args().onToggleFullscreen) p->args().onToggleFullscreen();
            activity();
        },
        this);
    _pip = new viewer_video::CtlBtn(
        fade,
        [p] {
            if (p->args().onPip) p->args().onPip();
        },
        this);
    _speed = new viewer_video::CtlBtn(
        fade, [p] { p->_setSpeedMenuOpen(!p->speedMenuOpen()); }, this);
    _play = new PlayBtn(
        fade,
        [p, activity] {
            p->toggle();
            activity();
        },
        this);
    _seek = new viewer_video::SeekBar(
        fade,
        [p, activity](double x) {
            p->_seekFraction(x);
            activity();
        },
        this);
    _menu = new MenuPanel(this);
    // Maps the slider's 0..1 to rates 0.5..2.0: 0 gives 0.5, 0.5 gives 1.25, 1 gives 2. refresh
    // holds the inverse, and the two must change together. As a child of _menu the slider hides
    // with it.
    _rateSlider = new viewer_video::MiniSlider(
        fade, viewer_video::kAccent, [p](double v) { p->_setRate(v * 1.5 + 0.5); }, _menu);
    for (const viewer_video::SpeedPreset &preset : viewer_video::speedPresets()) {
        const double value = preset.value;
        _rows << new viewer_video::SpeedRow(
            fade, value,
            [p, value] {
                p->_setRate(value);
                p->_setSpeedMenuOpen(false);
            },
            _menu);
    }
    // Comes last because refresh uses the children made above, and _layout in turn places them.
    refresh();
}

void ViewerVideoControls::setFade(double fade) {
    if (fade == _fade) return;
    _fade = fade;
    // Faded out, the bar is gone: nothing of it repaints while the video plays under it.
    setVisible(fade > 0);
    // The children read _fade through their pointers; this update covers them too, since Qt
    // repaints child widgets lying in an updated area.
    update();
}

// In the page's coordinates, with kShadowRoom added on each side. An open menu raises the top by
// kMenuHeight + kMenuGap and leaves the bottom where it was, so the bar does not move on the page.
// toAlignedRect rounds outwards, so fractions cut nothing off.
QRect ViewerVideoControls::placement(QSizeF page, double bottomInset) const {
    const double w = ViewerVideoPage::_controlsWidth(page.width());
    const double h = kBarHeight + (_page.speedMenuOpen() ? kMenuHeight + viewer_video::kMenuGap : 0);
    const double left = (page.width() - w) / 2 - kShadowRoom;
    const double top = page.height() - bottomInset - viewer_video::kBarBottomGap - h - kShadowRoom;
    return QRectF(left, top, w + 2 * kShadowRoom, h + 2 * kShadowRoom).toAlignedRect();
}

QRectF ViewerVideoControls::barRect() const {
    return QRectF(kShadowRoom, height() - kShadowRoom - kBarHeight, width() - 2 * kShadowRoom, kBarHeight);
}

// Empty while the menu is closed, which _layout, _menuRateRect and paintEvent use as their test.
// The room above the bar exists only once the widget has the height that placement gives for an
// open menu, so the geometry must be set again when the menu opens or closes.
QRectF ViewerVideoControls::menuRect() const {
    if (!_page.speedMenuOpen()) return {};
    const QRectF bar = barRect();
    return QRectF(bar.right() - viewer_video::kMenuWidth, bar.top() - viewer_video::kMenuGap - kMenuHeight,
                  viewer_video::kMenuWidth, kMenuHeight);
}

QString ViewerVideoControls::elapsedText() const { return ViewerVideoPage::_fmt(_page.position()); }

QString ViewerVideoControls::remainingText() const {
    // Held at zero, so a position past the end does not show a negative time after the minus sign.
    const auto left = std::max(ViewerVideoPage::Duration(0), _page.duration() - _page.position());
    return QLatin1Char('-') + ViewerVideoPage::_fmt(left);
}

void ViewerVideoControls::refresh() {
    const bool muted = _page.videoMuted();
    const double volume = _page.videoVolume();
    _mute->setLook(muted || volume == 0 ? kMuted : kSound, muted ? l10n::tr("Включить звук") : l10n::tr("Без звука"));
    _volume->setValue(muted ? 0.0 : volume);
    const bool fs = _page.args().fullscreen;
    _fullscreen->setLook(fs ? kLeaveFs : kEnterFs,
                         fs ? l10n::tr("Выйти из полноэкранного режима") : l10n::tr("Во весь экран"));
    _pip->setLook(kPipIcon, l10n::tr("Картинка в картинке"));
    _speed->setLook(kGear, l10n::tr("Скорость"), QStringLiteral("HD"));
    static_cast<PlayBtn *>(_play)->setPlaying(_page.playing());
    const qint64 d = std::chrono::duration_cast<std::chrono::milliseconds>(_page.duration()).count();
    const qint64 pos = std::chrono::duration_cast<std::chrono::milliseconds>(_page.position()).count();
    const qint64 buf = std::chrono::duration_cast<std::chrono::milliseconds>(_page.buffered()).count();
    // 30 s of a 120 s video gives 0.25. While the duration is 0, both fractions stay 0 rather than
    // dividing by it.
    _seek->setValues(d > 0 ? double(pos) / double(d) : 0.0, d > 0 ? double(buf) / double(d) : 0.0);
    const double rate = _page.videoRate();
    _rateSlider->setValue((rate - 0.5) / 1.5);
    for (viewer_video::SpeedRow *row : std::as_const(_rows))
        row->setActive(ViewerVideoPage::_presetActive(rate, row->value()));
    const bool menuOpen = _page.speedMenuOpen();
    _menu->setVisible(menuOpen);
    _layout();
    // The bar's own painting changes with the menu and the times; a tick that leaves both as
    // they were repaints nothing.
    const QString elapsed = elapsedText(), remaining = remainingText();
    const QString rateText = ViewerVideoPage::_trimSpeed(rate);
    if (!_painted || menuOpen != _paintedMenu) {
        update();
    } else {
        if (elapsed != _paintedElapsed) update(_timeRect(false).toAlignedRect());
        if (remaining != _paintedRemaining) update(_timeRect(true).toAlignedRect());
        // A rate that changes while the menu is closed needs no repaint here, because opening the
        // menu repaints everything.
        if (menuOpen && rateText != _paintedRate) update(_menuRateRect().toAlignedRect());
    }
    // These record what the requested paint will show; paintEvent itself reads the page again.
    // While the bar is hidden the updates do nothing, and showing it paints all of it, so the
    // records may run ahead without leaving an old text on screen.
    _painted = true;
    _paintedMenu = menuOpen;
    _paintedElapsed = elapsed;
    _paintedRemaining = remaining;
    _paintedRate = rateText;
}

// The cheap path for position ticks: it leaves the buttons, the menu and the layout alone, and
// touches only the seek bar and a time text that differs from the last one. It keeps
// _paintedElapsed and _paintedRemaining up to date, so calls to it and to refresh can be mixed
// freely.
void ViewerVideoControls::refreshPosition() {
    if (!_painted) return refresh();
    const qint64 d = std::chrono::duration_cast<std::chrono::milliseconds>(_page.duration()).count();
    const qint64 pos = std::chrono::duration_cast<std::chrono::milliseconds>(_page.position()).count();
    const qint64 buf = std::chrono::duration_cast<std::chrono::milliseconds>(_page.buffered()).count();
    _seek->setValues(d > 0 ? double(pos) / double(d) : 0.0, d > 0 ? double(buf) / double(d) : 0.0);
    const QString elapsed = elapsedText(), remaining = remainingText();
    if (elapsed != _paintedElapsed) update(_timeRect(false).toAlignedRect());
    if (remaining != _paintedRemaining) update(_timeRect(true).toAlignedRect());
    _paintedElapsed = elapsed;
    _paintedRemaining = remaining;
}

// Shared by the painting and by the partial updates, so the repainted area is the one the text is
// drawn in. _layout fits the seek bar between the two rects.
QRectF ViewerVideoControls::_timeRect(bool remaining) const {
    const QRectF bar = barRect();
    const double timeTop = bar.top() + viewer_video::kBarPadTop + viewer_video::kButtonRow + viewer_video::kRowGap;
    if (remaining)
        return QRectF(bar.right() - viewer_video::kBarPadRight - viewer_video::kRemainingWidth, timeTop,
                      viewer_video::kRemainingWidth, viewer_video::kTimeRow);
    return QRectF(bar.left() + viewer_video::kBarPadLeft, timeTop, viewer_video::kElapsedWidth, viewer_video::kTimeRow);
}

// In this widget's coordinates, since paintEvent draws the number; the slider to its right is a
// child of _menu and is placed from the panel's own corner in _layout.
QRectF ViewerVideoControls::_menuRateRect() const {
    const QRectF menu = menuRect();
    if (menu.isEmpty()) return {};
    return QRectF(menu.left() + viewer_video::kMenuHeadLeft,
                  menu.top() + viewer_video::kMenuPadV + viewer_video::kMenuHeadTop, viewer_video::kMenuRateWidth,
                  viewer_video::kSliderHeight);
}

void ViewerVideoControls::resizeEvent(QResizeEvent *) { _layout(); }

void ViewerVideoControls::_layout() {
    const QRectF bar = barRect();
    const double left = bar.left() + viewer_video::kBarPadLeft;
    const double right = bar.right() - viewer_video::kBarPadRight;
    const double rowTop = bar.top() + viewer_video::kBarPadTop;
    const double rowMid = rowTop + viewer_video::kButtonRow / 2;
    const auto centredY = [rowMid](double h) { return int(std::lround(rowMid - h / 2)); };
    _mute->move(int(std::lround(left)), centredY(viewer_video::kCtlButton));
    _volume->setGeometry(int(std::lround(left + viewer_video::kCtlButton + viewer_video::kMuteGap)),
                         centredY(viewer_video::kSliderHeight), int(viewer_video::kVolumeWidth),
                         int(viewer_video::kSliderHeight));
    _speed->move(int(std::lround(right - viewer_video::kCtlButton)), centredY(viewer_video::kCtlButton));
    _pip->move(int(std::lround(right - 2 * viewer_video::kCtlButton)), centredY(viewer_video::kCtlButton));
    _fullscreen->move(int(std::lround(right - 3 * viewer_video::kCtlButton)), centredY(viewer_video::kCtlButton));
    _play->setGeometry(int(std::lround(bar.center().x() - viewer_video::kPlayButton / 2)),
                       centredY(viewer_video::kPlayButton), int(viewer_video::kPlayButton),
                       int(viewer_video::kPlayButton));
    const double timeTop = rowTop + viewer_video::kButtonRow + viewer_video::kRowGap;
    _seek->setGeometry(QRectF(left + viewer_video::kElapsedWidth, timeTop,
                              right - left - viewer_video::kElapsedWidth - viewer_video::kRemainingWidth,
                              viewer_video::kTimeRow)
                           .toAlignedRect());
    const QRectF menu = menuRect();
    if (menu.isEmpty()) return;
    _menu->setGeometry(menu.toAlignedRect());
    const double headTop = viewer_video::kMenuPadV + viewer_video::kMenuHeadTop;
    _rateSlider->setGeometry(QRectF(viewer_video::kMenuHeadLeft + viewer_video::kMenuRateWidth, headTop,
                                    viewer_video::kMenuWidth - viewer_video::kMenuHeadLeft -
                                        viewer_video::kMenuRateWidth - viewer_video::kMenuHeadRight,
                                    viewer_video::kSliderHeight)
                                 .toAlignedRect());
    // Rows start just below the divider. Positions are relative to the panel, so menu.top() does
    // not come in.
    double y = viewer_video::kMenuPadV + kMenuHeader + 1 + viewer_video::kMenuDividerGap;
    for (viewer_video::SpeedRow *row : std::as_const(_rows)) {
        row->setGeometry(QRectF(0, y, viewer_video::kMenuWidth, viewer_video::kRowHeight).toAlignedRect());
        y += viewer_video::kRowHeight;
    }
}

// Paints the bar, the menu's background, its rate and divider, and the times. MenuPanel draws
// nothing itself, so the menu painted here shows through it; giving the panel a background would
// cover the rate and the divider. After a partial update Qt clips the painting to that area.
void ViewerVideoControls::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_fade);
    const bool shadows = shadowsOn(_page);
    const QRectF bar = barRect();
    // Each shadow goes under its own fill, and the menu is painted after the bar, so the menu's
    // shadow can fall on the bar but not the other way round.
    if (shadows)
        paintBoxShadow(
            p, bar, viewer_video::kBarRadius,
            BoxShadow{.color = viewer_video::kBarShadow, .offset = {}, .blurRadius = viewer_video::kBarShadowBlur});
    fillRounded(p, bar, viewer_video::kBarRadius, viewer_video::kBar);
    const QRectF menu = menuRect();
    if (!menu.isEmpty()) {
        if (shadows)
            paintBoxShadow(
                p, menu, viewer_video::kMenuRadius,
                BoxShadow{
                    .color = viewer_video::kMenuShadow, .offset = {}, .blurRadius = viewer_video::kBarShadowBlur});
        fillRounded(p, menu, viewer_video::kMenuRadius, viewer_video::kMenu);
        const QRectF rate = _menuRateRect();
        p.setFont(controlsFontOf(viewer_video::kMenuRateFont, QFont::Bold));
        p.setPen(viewer_video::kWhite);
        p.drawText(rate, Qt::AlignVCenter | Qt::AlignLeft, ViewerVideoPage::_trimSpeed(_page.videoRate()) + "x");
        p.setPen(Qt::NoPen);
        p.setBrush(viewer_video::kDivider);
        p.drawRect(QRectF(menu.left(), menu.top() + viewer_video::kMenuPadV + kMenuHeader, menu.width(), 1));
    }
    p.setFont(controlsFontOf(viewer_video::kTimeFont));
    p.setPen(viewer_video::kTime);
    // drawTabularText is given neither font nor colour, so both must be set on the painter
    // beforehand.
    drawTabularText(p, _timeRect(false), Qt::AlignLeft | Qt::AlignVCenter, elapsedText());
    drawTabularText(p, _timeRect(true), Qt::AlignRight | Qt::AlignVCenter, remainingText());
}
