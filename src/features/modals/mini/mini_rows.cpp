// The bubbles of the small chat views: see mini_rows.h.

#include "features/modals/mini/mini_rows.h"

#include "features/modals/mini/mini_metrics.h"
#include "features/modals/mini/mini_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace mini {
namespace {

// Turns Bubble records into chat bubbles for a virtual list. layoutRow() wraps the text, measures
// the sender and time lines and stores the result in a BubblePaint, which travels in
// RowLayout::data to paintRow(). Painting measures the time's height again and repeats the
// paddings, so both methods must use these same three fonts and the same metrics. bubbleVersion()
// condenses a bubble's content into one number, which has to change whenever the content does.
QFont textFont() { return ts(QColor(), {.size = kTextSize}).font(); }
QFont timeFont() { return ts(QColor(), {.size = kTimeSize}).font(); }
QFont senderFont() { return ts(QColor(), {.size = kSenderSize, .weight = 600}).font(); }

// A rounded box whose corner on the tail's side (bottom right for own messages, bottom left for
// others) is `tail` instead of `radius`.
QPainterPath bubblePath(const QRectF &r, bool out, double radius, double tail) {
    // The path runs clockwise from the top left; each negative sweep turns one corner. With radius
    // 13 and tail 5, an own bubble gets br = 5 and bl = 13, and the top corners keep 13.
    const double R = radius;
    const double bl = out ? R : tail, br = out ? tail : R;
    QPainterPath p;
    p.moveTo(r.left() + R, r.top());
    p.lineTo(r.right() - R, r.top());
    p.arcTo(QRectF(r.right() - 2 * R, r.top(), 2 * R, 2 * R), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + R);
    p.arcTo(QRectF(r.left(), r.top(), 2 * R, 2 * R), 180, -90);
    p.closeSubpath();
    return p;
}

// The seed is shifted into the sum, so the order of the calls counts: swapping two values gives
// another result.
quint64 mix(quint64 seed, const QString &value) { return seed ^ (qHash(value) + 0x9e3779b97f4a7c15ULL + (seed << 6)); }

struct BubblePaint : RowPaintData {
    std::shared_ptr<QTextLayout> text;
    QRectF box;  // the bubble in row coordinates
    QPointF textAt;
    // Includes the gap below the sender line; 0 means there is no such line, which is what
    // paintRow() tests.
    double senderH = 0;
    QString sender;  // elided to its box
};

}  // namespace

// The side picks the first seed, so a bubble that only changes sides still gets a new version. The
// key takes no part. Every other field must be filled in before the call.
quint64 bubbleVersion(const Bubble &b) {
    quint64 v = mix(b.out ? 1 : 2, b.text);
    v = mix(v, b.sender);
    v = mix(v, b.time);
    return mix(v, b.avatarKey + b.initials);
}

QString MiniRows::rowAccessibleName(int row) const {
    const Bubble &b = rows.at(row);
    return b.sender.isEmpty() ? b.text : b.sender + QStringLiteral(": ") + b.text;
}

RowLayout MiniRows::layoutRow(int row, double width) {
    const Bubble &b = rows.at(row);
    auto paint = std::make_shared<BubblePaint>();
    // A 340 wide list gives min(240, 320) = 240, so 220 for text; a 200 wide one gives 180 and
    // 160. The floor of 40 keeps the text width positive in a very narrow list.
    const double maxBubble = std::max(40.0, std::min(kBubbleMaxW, width - 2 * kListPadX));
    const double maxText = maxBubble - 2 * kBubblePadX;
    auto layout = std::make_shared<QTextLayout>(b.text, textFont());
    QTextOption option;
    // Long words without a break, such as links, are split instead of running out of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    const double lineH = kTextSize * kLineHeight;
    double y = 0, natural = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(maxText);
        // Centres the font's own line height in a fixed pitch of 13.5 * 1.35 = 18.225, so three
        // lines take 54.675 whatever the font reports.
        line.setPosition(QPointF(0, y + (lineH - line.height()) / 2));
        natural = std::max(natural, line.naturalTextWidth());
        y += lineH;
    }
    layout->endLayout();
    const QFontMetricsF tm(timeFont());
    const double timeH = b.time.isEmpty() ? 0 : kTimeGap + tm.height();
    double inner = std::max(natural, b.time.isEmpty() ? 0.0 : tm.horizontalAdvance(b.time));
    if (!b.sender.isEmpty()) {
        const QFontMetricsF sm(senderFont());
        const double avatarW = _look.senderAvatar ? kSenderAvatar + kSenderGap : 0;
        paint->senderH = (_look.senderAvatar ? kSenderAvatar : sm.height()) + kSenderGap;
        // With the avatar, 18 + 4 is taken off, leaving the name 198 of 220.
        paint->sender = sm.elidedText(b.sender, Qt::ElideRight, maxText - avatarW);
        inner = std::max(inner, avatarW + sm.horizontalAdvance(paint->sender));
    }
    inner = std::min(inner, maxText);
    const double h = kBubblePadY * 2 + paint->senderH + y + timeH;
    const double w = inner + 2 * kBubblePadX;
    // In a 340 wide list an own bubble of width 120 starts at 340 - 10 - 120 = 210; others start
    // at 10.
    const double x = b.out ? width - kListPadX - w : kListPadX;
    paint->box = QRectF(x, 0, w, h);
    paint->textAt = QPointF(x + kBubblePadX, kBubblePadY + paint->senderH);
    paint->text = std::move(layout);
    // The gap counts towards the row but not the box, so it stays blank under the bubble.
    return RowLayout{.height = h + kBubbleGap, .elements = {}, .data = paint};
}

void MiniRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout, const RowPaintState &state) {
    const auto *paint = static_cast<const BubblePaint *>(layout.data.get());
    if (!paint) return;
    const Bubble &b = rows.at(row);
    const ThemeTokens &t = state.tokens;
    p.save();
    // From here on everything is in row coordinates, as layoutRow() stored it.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = paint->box;
    const QPainterPath shape = bubblePath(box, b.out, _look.radius, _look.tail.value_or(_look.radius));
    if (b.out && _look.outFill) {
        p.fillPath(shape, *_look.outFill);
    } else if (b.out) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, mini_tokens::kOutTop);
        g.setColorAt(1, mini_tokens::kOutBottom);
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape, _look.inFill.value_or(t.isDark() ? mini_tokens::kInDark : mini_tokens::kInLight));
    }
    if (paint->senderH > 0) {
        const QPointF at(box.left() + kBubblePadX, box.top() + kBubblePadY);
        double labelX = at.x();
        const double labelH = paint->senderH - kSenderGap;
        if (_look.senderAvatar) {
            GradAvatar::paintFallback(
                p, at, GradAvatarArgs{.av = b.avatarKey, .txt = b.initials, .size = kSenderAvatar, .fontSize = 8});
            labelX += kSenderAvatar + kSenderGap;
        }
        p.setFont(senderFont());
        p.setPen(t.dim);
        p.drawText(QRectF(labelX, at.y(), box.right() - labelX, labelH), Qt::AlignVCenter | Qt::AlignLeft,
                   paint->sender);
    }
    // The text layout carries its own font but takes its colour from the painter's pen, so the pen
    // is set first.
    p.setPen(b.out ? mini_tokens::kOutText : t.text);
    paint->text->draw(&p, paint->textAt);
    if (!b.time.isEmpty()) {
        const double timeH = QFontMetricsF(timeFont()).height();
        p.setFont(timeFont());
        p.setPen(b.out ? mini_tokens::kOutTime : t.dim);
        // Measured up from the bottom padding, which lands in the strip that layoutRow() reserved
        // as timeH.
        const QRectF timeBox(box.left() + kBubblePadX, box.bottom() - kBubblePadY - timeH,
                             box.width() - 2 * kBubblePadX, timeH);
        p.drawText(timeBox, Qt::AlignRight | Qt::AlignVCenter, b.time);
    }
    p.restore();
}

}  // namespace mini
