// The equaliser card: band labels, the bars' geometry and the card's block.

#include "features/chat/bubble/eq_share_card.h"

#include "features/chat/bubble/bubble_paint.h"
#include "features/chat/bubble/message_bubble_blocks.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "features/chat/bubble/tiles_metrics.h"
#include "l10n/l10n.h"
#include "theme/theme_tokens.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Lays out and draws the shared equaliser as one self-contained block. block() measures the fonts,
// stacks header, bars, labels and button from top to bottom, and hands these rectangles to a paint
// closure, so drawing repeats no layout. The button's rectangle serves both as hit area and as
// picture, which keeps the two aligned. EqBarsPainter computes each bar from the origin and then
// shifts it into its box. Colours are picked at each paint from the row's tokens.
constexpr std::array<int, 10> kBandsHz{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const char *kEqIcon = "M4 21v-7M4 10V3M12 21v-9M12 8V3M20 21v-5M20 12V3M1 14h6M9 8h6M17 16h6";

// Filled by position in eqColors. All seven fields have the same type, so a changed order here
// would swap colours without a compile error.
struct EqColors {
    QColor text, faint, bar, track, buttonBg, buttonLine, buttonText;
};
EqColors eqColors(bool mine, const ThemeTokens &t) {
    if (mine) {
        const QColor w = bubble::kWhite;
        return {w,
                scaledAlpha(w, 0.6),
                scaledAlpha(w, 0.8),
                scaledAlpha(w, 0.25),
                scaledAlpha(w, 0.18),
                scaledAlpha(w, 0.35),
                w};
    }
    return {t.text, t.faint, t.accent, t.borderHi, t.accentSoft, t.accentBord, t.accentText};
}

}  // namespace

// The result is relative to the box's own corner, and n must be positive. For width 200 and 10
// bands the slot is 20, the bar 7 wide (8.4 clamped) and x 6.5 for band 0; at height 60 a gain of
// 6 gives a bar 13 high, from y 17 to 30.
QRectF EqBarsPainter::barRect(int i, int n, double gain, double width, double height) {
    const double slot = width / n;
    const double w = std::clamp(0.42 * slot, 3.0, 7.0);
    // std::clamp lets NaN through, so non-finite gains are caught first and drawn as 0.
    const double g = std::isfinite(gain) ? std::clamp(gain, -12.0, 12.0) : 0.0;
    const double h = std::max(std::abs(g / 12) * (height / 2 - 4), 2.5);
    const double x = slot * i + (slot - w) / 2;
    const double mid = height / 2;
    return g >= 0 ? QRectF(x, mid - h, w, h) : QRectF(x, mid, w, h);
}

bool EqBarsPainter::raised(double gain) { return std::isfinite(gain) && std::abs(gain) >= 0.05; }

void EqBarsPainter::paint(QPainter &p, const QRectF &box) const {
    const int n = int(gains.size());
    if (n == 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel up centres the 1 px line on the middle: at height 60 it covers 29.5 to 30.5. It
    // comes first so the bars lie over it.
    p.fillRect(QRectF(box.left(), box.top() + box.height() / 2 - 0.5, box.width(), 1), track);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const QRectF r = barRect(i, n, gains[i], box.width(), box.height()).translated(box.topLeft());
        p.setBrush(raised(gains[i]) ? bar : track);
        const double radius = r.width() / 2;
        // The shorter side limits the radius: a stub 7 wide and 2.5 high is rounded by 1.25, not
        // 3.5.
        p.drawRoundedRect(r, std::min(radius, r.height() / 2), std::min(radius, r.height() / 2));
    }
    p.restore();
}

QStringList EqShareCard::bandLabels() {
    QStringList labels;
    for (int hz : kBandsHz)
        labels << (hz >= 1000 ? QString::number(hz / 1000) + QStringLiteral("К") : QString::number(hz));
    return labels;
}

Block EqShareCard::block(const QList<double> &gains, bool mine) {
    const QFont &titleFont = bubblepaint::fontOf(13.5, 600);
    const QFont &buttonFont = bubblepaint::fontOf(12.5, 600);
    QFont labelFont = bubblepaint::fontOf(tiles::kEqLabelSize);
    labelFont.setFamily(QStringLiteral("Inter"));
    // At least 16, the icon's height, since icon and title are both centred in this height.
    const double headerH = std::max(16.0, bubblepaint::lineHeight(titleFont));
    const QRectF bars(0, headerH + 10, tiles::kEqWidth, tiles::kEqBarsH);
    const double labelH = bubblepaint::lineHeight(labelFont);
    const QRectF labels(0, bars.bottom() + 3, tiles::kEqWidth, labelH);
    const QRectF button(0, labels.bottom() + 10, tiles::kEqWidth, tiles::kEqButtonH);
    Block b;
    b.size = QSizeF(tiles::kEqWidth, button.bottom());
    b.hits.append({button, RowAction{RowAction::Kind::eqApply}});
    const QStringList bandTexts = bandLabels();
    // Captures by copy, because the closure runs after block() has returned and its locals are
    // gone.
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const EqColors c = eqColors(mine, *mp.tokens);
        p.save();
        p.translate(at);
        bubblepaint::drawIcon(p, QRectF(0, (headerH - 16) / 2, 16, 16), kEqIcon, c.text, 2);
        bubblepaint::drawLine(p, QPointF(24, (headerH - bubblepaint::lineHeight(titleFont)) / 2),
                              l10n::tr("Настройки эквалайзера"), titleFont, c.text, tiles::kEqWidth - 24);
        EqBarsPainter{gains, c.bar, c.track}.paint(p, bars);
        // With ten gains a cell is as wide as a bar's slot, so each label is centred under its
        // bar.
        const double cell = tiles::kEqWidth / bandTexts.size();
        for (qsizetype i = 0; i < bandTexts.size(); ++i) {
            // Shrunk to fit its cell.
            QFont f = labelFont;
            const double w = QFontMetricsF(f).horizontalAdvance(bandTexts[i]);
            if (w > cell) {
                // pixelSize() is -1 for a font sized in points, hence the two branches. A 10 px
                // label 30 wide in a cell of 24 becomes 8 px; rounding down keeps it from ending
                // up too wide.
                if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * cell / w))));
                else f.setPointSizeF(f.pointSizeF() * cell / w);
            }
            p.setFont(f);
            p.setPen(c.faint);
            p.drawText(QRectF(labels.left() + cell * double(i), labels.top(), cell, labelH), Qt::AlignCenter,
                       bandTexts[i]);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.buttonLine, 1));
        p.setBrush(c.buttonBg);
        // The half-pixel inset keeps the whole 1 px outline inside the button's rectangle.
        p.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setFont(buttonFont);
        p.setPen(c.buttonText);
        p.drawText(button, Qt::AlignCenter, l10n::tr("Применить"));
        p.restore();
    };
    return b;
}
