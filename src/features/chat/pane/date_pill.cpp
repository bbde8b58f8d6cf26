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

using namespace pane;

namespace {

QFont pillFont() {
    QFont f;
    f.setPixelSize(int(kDayPillFont));
    f.setWeight(QFont::Medium);
    return f;
}

double pillHeight() { return QFontMetricsF(pillFont()).height() + 2 * kDayPillPadY; }

}  // namespace

double daySeparatorRowHeight() { return kDayPillAbove + pillHeight() + kDayPillBelow; }

QRectF daySeparatorPillRect(const QRectF &row, const QString &label) {
    const double w = QFontMetricsF(pillFont()).horizontalAdvance(label) + 2 * kDayPillPadX;
    return QRectF(row.center().x() - w / 2, row.top() + kDayPillAbove, w, pillHeight());
}

void paintDaySeparator(QPainter &p, const QRectF &row, const QString &label, const ThemeTokens &t, bool floating) {
    const QRectF box = daySeparatorPillRect(row, label);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = t.isDark();
    const QColor plate = dark ? fixed::kGlassPlateDark : fixed::kGlassPlateLight;
    QColor fill = plate;
    if (floating) fill.setAlphaF(dark ? 0.72 : 0.82);
    p.setPen(QPen(dark ? fixed::kGlassBorderDark : fixed::kGlassBorderLight, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kDayPillRadius, kDayPillRadius);
    p.setFont(pillFont());
    p.setPen(dark ? kDayLabelDark : t.dim);
    p.drawText(box, Qt::AlignCenter, label);
}

namespace {

QFont discussionFont() { return ts(QColor(), {.size = kDiscussionFont, .weight = 500}).font(); }

}  // namespace

double startOfDiscussionHeight() {
    return 2 * kDiscussionMargin + QFontMetricsF(discussionFont()).height() + 2 * kDiscussionPadY;
}

void paintStartOfDiscussion(QPainter &p, const QRectF &box, const ThemeTokens &t) {
    const QFont font = discussionFont();
    const QFontMetricsF fm(font);
    const QString label = l10n::tr("Начало обсуждения");
    const double w = fm.horizontalAdvance(label) + 2 * kDiscussionPadX;
    const QRectF pill(box.center().x() - w / 2, box.top() + kDiscussionMargin, w, fm.height() + 2 * kDiscussionPadY);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.pillBg);
    p.drawRoundedRect(pill, kDiscussionRadius, kDiscussionRadius);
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
    _anim.setDuration(kFloatingPillMs);
    _anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.toDouble();
        update();
    });
    connect(&_day, &ValueNotifierBase::changed, this, [this] { update(); });
    connect(&_visible, &ValueNotifierBase::changed, this, &FloatingDatePill::_follow);
    _shown = _visible.value() ? 1 : 0;
    setAttribute(Qt::WA_TransparentForMouseEvents, !_visible.value());
}

QString FloatingDatePill::label() const { return _day.value() ? dayLabel(*_day.value(), _state.today()) : QString(); }

void FloatingDatePill::_follow() {
    const double target = _visible.value() ? 1 : 0;
    setAttribute(Qt::WA_TransparentForMouseEvents, !_visible.value());
    _anim.stop();
    if (_state.motionReduced()) {
        _shown = target;
        update();
        return;
    }
    _anim.setStartValue(_shown);
    _anim.setEndValue(target);
    _anim.start();
}

void FloatingDatePill::paintEvent(QPaintEvent *) {
    if (!_day.value() || _shown <= 0) return;
    QPainter p(this);
    p.setOpacity(_shown);
    const QString text = label();
    QRectF row(0, 0, width(), daySeparatorRowHeight());
    // Hidden, the pill sits 40 % of its height higher; reduced motion keeps it in place.
    const double lift = _state.motionReduced() ? 0 : (1 - _shown) * 0.4 * daySeparatorPillRect(row, text).height();
    row.translate(0, -lift - kDayPillAbove);
    paintDaySeparator(p, row, text, *_state.tokens(), true);
}

void FloatingDatePill::mousePressEvent(QMouseEvent *event) {
    QRectF row(0, -kDayPillAbove, width(), daySeparatorRowHeight());
    if (_day.value() && _visible.value() && daySeparatorPillRect(row, label()).contains(event->position())) {
        _state.openDateCalendar(*_day.value());
        return;
    }
    event->ignore();
}
