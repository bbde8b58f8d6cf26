/*
 * Measures and paints a one-line chip as a star followed by an optional handle. The constructor
 * stores the bare handle first, since both the accessible name and the fixed size are derived from
 * it. sizeHint and paintEvent use the same style, gap and padding, so a change to one has to be
 * made in the other or the text no longer fits.
 */
#include "widgets/collectible_badge.h"

#include "theme/fixed_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kRadius = 12.5;
constexpr double kPadX = 7.5;
constexpr double kPadY = 2.75;
constexpr double kGap = 4.375;
constexpr double kTextSize = 12.5;
const QString kStar = QStringLiteral("✦");

TextStyle chipStyle() { return ts(fixed::kOnColor, {.size = kTextSize, .weight = 700, .height = 1.0}); }

}  // namespace

CollectibleBadge::CollectibleBadge(QString handle, QWidget *parent)
    : QWidget(parent),
      _bare(bareHandle(handle)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(label());
    setFixedSize(sizeHint());
}

QString CollectibleBadge::label() const { return _bare.isEmpty() ? kStar : kStar + QStringLiteral(" @") + _bare; }

QSize CollectibleBadge::sizeHint() const {
    const QFontMetricsF m(chipStyle().font());
    double w = m.horizontalAdvance(kStar);
    if (!_bare.isEmpty()) w += kGap + m.horizontalAdvance(QStringLiteral("@") + _bare);
    // Rounding up keeps fractional text widths from being cut off. The height is 12.5 + 2 * 2.75 =
    // 18.
    return {int(std::ceil(w + 2 * kPadX)), int(std::ceil(kTextSize + 2 * kPadY))};
}

void CollectibleBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, fixed::kCollectibleFrom);
    g.setColorAt(1, fixed::kCollectibleTo);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // At the fixed height of 18 the radius becomes 9 rather than 12.5, which makes the ends full
    // half circles.
    const double r = std::min(kRadius, box.height() / 2);
    p.drawRoundedRect(box, r, r);
    const TextStyle style = chipStyle();
    p.setFont(style.font());
    p.setPen(style.color);
    const QFontMetricsF m(style.font());
    const QRectF line(kPadX, 0, box.width() - 2 * kPadX, box.height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kStar);
    if (!_bare.isEmpty()) {
        p.drawText(line.adjusted(m.horizontalAdvance(kStar) + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("@") + _bare);
    }
}
