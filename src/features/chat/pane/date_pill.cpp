/*
 * Measures and paints the day pills and the start-of-discussion pill. Layout, painting and hit
 * testing all take their sizes from the same helpers, so a change to a font or padding reaches all
 * three together. The floating pill listens to two notifiers that it holds by reference and that
 * must outlive it: a new day repaints it, a change of visibility animates `_shown`, which drives
 * both fade and slide. Its paint keeps the plate's fill as a picture and draws outline and label
 * afresh over it.
 */
#include "features/chat/pane/date_pill.h"

#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/pane/chat_pane_tokens.h"
#include "features/chat/pane/day_grouping.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The phone's pills set their label in the phone text style.
QFont pillFont(bool phone = false) {
    if (phone) return mts(QColor(), {.size = pane::kDayPillFont, .weight = 500}).font();
    QFont f;
    f.setPixelSize(int(pane::kDayPillFont));
    f.setWeight(QFont::Medium);
    return f;
}

// Taken from the font and not from the text, so separator rows have one height per style whatever
// their label.
double pillHeight(bool phone = false) { return QFontMetricsF(pillFont(phone)).height() + 2 * pane::kDayPillPadY; }

}  // namespace

double daySeparatorRowHeight(bool phone) { return pane::kDayPillAbove + pillHeight(phone) + pane::kDayPillBelow; }

QRectF daySeparatorPillRect(const QRectF &row, const QString &label, bool phone) {
    const double w = QFontMetricsF(pillFont(phone)).horizontalAdvance(label) + 2 * pane::kDayPillPadX;
    // The lift moves only the pill. The row's height stays the same, so the space taken away above
    // turns up below.
    const double above = pane::kDayPillAbove - (phone ? pane::kDayPillPhoneLift : 0);
    return QRectF(row.center().x() - w / 2, row.top() + above, w, pillHeight(phone));
}

namespace {

// Lets the floating pill keep the fill as a picture and draw the outline separately.
enum class PillPart { Both, Fill, Outline };

// The pill's glass plate: its fill, then its outline over it (both by default).
void paintPillPlate(QPainter &p, const QRectF &box, const ThemeTokens &t, bool floating,
                    PillPart part = PillPart::Both) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = t.isDark();
    const QColor plate = dark ? fixed::kGlassPlateDark : fixed::kGlassPlateLight;
    QColor fill = plate;
    // Only the floating form replaces the plate colour's own alpha.
    if (floating) fill.setAlphaF(dark ? 0.72 : 0.82);
    if (part == PillPart::Fill) p.setPen(Qt::NoPen);
    else p.setPen(QPen(dark ? fixed::kGlassBorderDark : fixed::kGlassBorderLight, 1));
    if (part == PillPart::Outline) p.setBrush(Qt::NoBrush);
    else p.setBrush(fill);
    // Fill and outline use the same inset box, so they still match when painted in two calls.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), pane::kDayPillRadius, pane::kDayPillRadius);
}

void paintPillLabel(QPainter &p, const QRectF &box, const QString &label, const ThemeTokens &t, bool phone = false) {
    p.setFont(pillFont(phone));
    p.setPen(t.isDark() ? pane::kDayLabelDark : t.dim);
    p.drawText(box, Qt::AlignCenter, label);
}

}  // namespace

void paintDaySeparator(QPainter &p, const QRectF &row, const QString &label, const ThemeTokens &t, bool floating,
                       bool phone) {
    const QRectF box = daySeparatorPillRect(row, label, phone);
    paintPillPlate(p, box, t, floating);
    paintPillLabel(p, box, label, t, phone);
}

namespace {

QFont discussionFont() { return ts(QColor(), {.size = pane::kDiscussionFont, .weight = 500}).font(); }

}  // namespace

double startOfDiscussionHeight() {
    return 2 * pane::kDiscussionMargin + QFontMetricsF(discussionFont()).height() + 2 * pane::kDiscussionPadY;
}

void paintStartOfDiscussion(QPainter &p, const QRectF &box, const ThemeTokens &t) {
    const QFont font = discussionFont();
    const QFontMetricsF fm(font);
    const QString label = l10n::tr("Начало обсуждения");
    const double w = fm.horizontalAdvance(label) + 2 * pane::kDiscussionPadX;
    // Placed from the top of `box`, so it is centred vertically only if the box has the height
    // startOfDiscussionHeight gives.
    const QRectF pill(box.center().x() - w / 2, box.top() + pane::kDiscussionMargin, w,
                      fm.height() + 2 * pane::kDiscussionPadY);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.pillBg);
    p.drawRoundedRect(pill, pane::kDiscussionRadius, pane::kDiscussionRadius);
    p.setFont(font);
    p.setPen(t.dim);
    p.drawText(pill, Qt::AlignCenter, label);
    p.restore();
}

// ---- FloatingDatePill --------------------------------------------------------------------------

FloatingDatePill::FloatingDatePill(AppState &state, ValueNotifier<std::optional<QString>> &day,
                                   ValueNotifier<bool> &visible, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _day(day),
      _visible(visible) {
    setObjectName(QStringLiteral("FloatingDatePill"));
    _anim.setDuration(pane::kFloatingPillMs);
    _anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.toDouble();
        update();
    });
    connect(&_day, &ValueNotifierBase::changed, this, [this] { update(); });
    connect(&_visible, &ValueNotifierBase::changed, this, &FloatingDatePill::_follow);
    // Starts in its final state: a pill created while visible does not fade in.
    _shown = _visible.value() ? 1 : 0;
    setAttribute(Qt::WA_TransparentForMouseEvents, !_visible.value());
}

QString FloatingDatePill::label() const { return _day.value() ? dayLabel(*_day.value(), _state.today()) : QString(); }

void FloatingDatePill::_follow() {
    const double target = _visible.value() ? 1 : 0;
    // Switched at once and not at the end of the fade, so a pill on its way out already lets
    // clicks through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_visible.value());
    // Must come before the reduced-motion branch, or a running fade would go on overwriting
    // `_shown`.
    _anim.stop();
    if (_state.motionReduced()) {
        _shown = target;
        update();
        return;
    }
    // Starts from the current value, so a reversal halfway does not jump: hidden at 0.6, it runs
    // from 0.6 to 0.
    _anim.setStartValue(_shown);
    _anim.setEndValue(target);
    _anim.start();
}

void FloatingDatePill::paintEvent(QPaintEvent *) {
    if (!_day.value() || _shown <= 0) return;
    QPainter p(this);
    const QString text = label();
    QRectF row(0, 0, width(), daySeparatorRowHeight());
    // Hidden, the pill sits 40 % of its height higher; reduced motion keeps it in place.
    const double lift = _state.motionReduced() ? 0 : (1 - _shown) * 0.4 * daySeparatorPillRect(row, text).height();
    // Taking off the row's top margin puts the fully shown pill at the widget's top edge. At
    // `_shown` = 0.25 a pill 30 px high sits 0.75 * 0.4 * 30 = 9 px above that.
    row.translate(0, -lift - pane::kDayPillAbove);
    const std::shared_ptr<const ThemeTokens> tokens = _state.tokens();
    const QTransform &device = p.deviceTransform();
    const qreal dpr = p.device()->devicePixelRatioF();
    // Kept only for a painter that moves and scales by the device's ratio alone: anything else
    // would not land the picture pixel for pixel.
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), dpr) || !qFuzzyCompare(device.m22(), dpr)) {
        p.setOpacity(_shown);
        paintDaySeparator(p, row, text, *tokens, true);
        return;
    }
    // The picture starts a device pixel above and left of the pill's box, on a whole pixel; the
    // box's fraction of a pixel and the fade are painted into it. Only the fill is kept: blended
    // onto what lies under it, it gives exactly the pixels filling in place would; the outline
    // (whose thin stroke may touch a pixel twice) and the label are drawn in place over it.
    const QRectF box = daySeparatorPillRect(row, text);
    const QPointF at = device.map(box.topLeft());
    // The box's offset within its device pixel: a corner at x = 33 with a ratio of 1.5 maps to
    // 49.5, a phase of 0.5.
    const QPointF phase(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
    // The label is not compared because the picture holds no text; it matters only through the
    // box's width. Tokens are compared by pointer, and keeping the shared pointer stops a new
    // theme from reusing the old address.
    if (_kept.image.isNull() || _kept.size != box.size() || _kept.tokens != tokens || _kept.shown != _shown ||
        _kept.dpr != dpr || std::abs(_kept.phase.x() - phase.x()) > 1e-3 ||
        std::abs(_kept.phase.y() - phase.y()) > 1e-3) {
        // The two extra pixels leave an empty one on each side: width 80.4 at ratio 1.5 and phase
        // 0.5 is 121.1, rounded up to 122, so 124.
        const QSize pixels(int(std::ceil(box.width() * dpr + phase.x())) + 2,
                           int(std::ceil(box.height() * dpr + phase.y())) + 2);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter into(&image);
            into.translate((1 + phase.x()) / dpr - box.left(), (1 + phase.y()) / dpr - box.top());
            // The fade is part of the picture, which is why a running fade rebuilds it at each new
            // value.
            into.setOpacity(_shown);
            paintPillPlate(into, box, *tokens, true, PillPart::Fill);
        }
        _kept = Kept{.image = std::move(image),
                     .size = box.size(),
                     .tokens = tokens,
                     .shown = _shown,
                     .phase = phase,
                     .dpr = dpr};
    }
    // Subtracting one pixel and the phase lands the picture on a whole device pixel. It must be
    // drawn before the opacity is set below, or the fill would be faded twice.
    p.drawImage(box.topLeft() - QPointF((1 + phase.x()) / dpr, (1 + phase.y()) / dpr), _kept.image);
    p.setOpacity(_shown);
    paintPillPlate(p, box, *tokens, true, PillPart::Outline);
    paintPillLabel(p, box, text, *tokens);
}

void FloatingDatePill::mousePressEvent(QMouseEvent *event) {
    // The pill's resting place without the lift, so the tap area does not move while the pill
    // slides in.
    QRectF row(0, -pane::kDayPillAbove, width(), daySeparatorRowHeight());
    if (_day.value() && _visible.value() && daySeparatorPillRect(row, label()).contains(event->position())) {
        _state.openDateCalendar(*_day.value());
        return;
    }
    // Presses beside the pill go on to the parent widget.
    event->ignore();
}
