/*
 * Generates fixed rows for a conversation or a chat list, lays them out for a given width and
 * paints them. Laying out a row stores its text layouts and boxes, measured from the row's
 * top-left corner, in the data of the returned layout; painting reads them back and shifts them to
 * where the row stands. A row must therefore be laid out before it can be painted, and again when
 * its width changes. Day pills and bubbles can also be kept as bitmaps inside that data, while
 * chat rows are drawn directly each time.
 */
#include "mixed_rows.h"

#include "src/theme/fixed_tokens.h"
#include "src/theme/theme_tokens.h"
#include "src/util/text_style.h"
#include "util/text_style.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr double kPadX = 14;
constexpr double kBubblePadX = 12;
constexpr double kBubblePadY = 8;
constexpr double kBubbleRadius = 16;
constexpr double kBubbleShare = 0.72;  // of the row width at most
constexpr double kRowGap = 4;
// This height and the next serve both the estimate and the final layout, so the estimates for day
// and chat rows are exact.
constexpr double kDayHeight = 40;
constexpr double kChatHeight = 68;
constexpr double kAvatar = 48;
constexpr double kTextSize = 14.5;
constexpr double kTimeGap = 8;
constexpr int kActionTime = 1;  // element id of the time label

// The lengths run from one word to several lines, which gives the bubbles different heights. Rows
// pick a text by index modulo 6 and a name modulo 5, so the divisors must follow the sizes of
// these arrays.
const QString kTexts[] = {
    QStringLiteral("Привет! Как дела?"),
    QStringLiteral("Смотри, что я нашёл вчера вечером: старые фотографии с той поездки в горы. Помнишь?"),
    QStringLiteral("Ок"),
    QStringLiteral("Давай созвонимся завтра после обеда, я как раз закончу с отчётом и смогу всё спокойно "
                   "обсудить. Если не получится — напиши, перенесём."),
    QStringLiteral("Отлично, договорились 👍"),
    QStringLiteral("Ссылка на документ: https://example.org/docs/plan"),
};
const QString kNames[] = {QStringLiteral("Алиса"), QStringLiteral("Борис"), QStringLiteral("Команда проекта"),
                          QStringLiteral("Вера"), QStringLiteral("Гриша")};

// What layoutRow prepares for paintRow. `bubble` is the day pill, the avatar circle or the message
// bubble; `title` is the day, the chat's name or the message's time. `text` stays null for day
// rows. The bitmap fields are mutable because painting sees this object as const.
struct MixedPaint : RowPaintData {
    std::unique_ptr<QTextLayout> text;
    std::unique_ptr<QTextLayout> title;
    QRectF bubble;
    QPointF textAt, titleAt;
    // The box and its texts as painted last, with the colours and pixel ratio they were painted
    // at; painted again when either changes.
    mutable QImage raster;
    mutable std::array<QRgb, 3> rasterColours{};
};

constexpr double kRasterMargin = 1;  // room for the box's antialiased edge

/// Lays `text` out in lines of at most `width`; returns the size it takes.
QSizeF layOut(QTextLayout &layout, double width) {
    // Keeps the shaped text after layout, so repeated drawing does not have to shape it again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0, widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Rounded up, so that a box made from this size is never smaller than its text.
    return {std::ceil(widest), std::ceil(y)};
}

/// Paints a row from its layouts, its box's top-left at `at`.
void paintStraight(QPainter &p, const MixedRows::Row &r, const MixedPaint &paint, QPointF at, const QRectF &rect,
                   const RowPaintState &state) {
    using Kind = MixedRows::Kind;
    const ThemeTokens &t = state.tokens;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (r.kind) {
    case Kind::Day:
        p.setBrush(t.pillBg);
        // A radius of half the height makes the ends full semicircles.
        p.drawRoundedRect(paint.bubble.translated(at), paint.bubble.height() / 2, paint.bubble.height() / 2);
        p.setPen(t.dim);
        paint.title->draw(&p, paint.titleAt + at);
        break;
    case Kind::Chat: {
        // Selected or current wins over hovered. Only this kind uses `rect`; the others can be
        // painted with an empty one.
        if (state.selected || state.current) p.fillRect(rect, t.accentSoft);
        else if (state.hovered) p.fillRect(rect, t.hover);
        p.setBrush(t.coverA);
        p.drawEllipse(paint.bubble.translated(at));
        p.setPen(t.text);
        paint.title->draw(&p, paint.titleAt + at);
        p.setPen(t.dim);
        paint.text->draw(&p, paint.textAt + at);
        break;
    }
    default: {
        const bool out = r.kind == Kind::Outgoing;
        p.setBrush(out ? t.accent : t.bubbleIn);
        p.drawRoundedRect(paint.bubble.translated(at), kBubbleRadius, kBubbleRadius);
        p.setPen(out ? fixed::kOnColor : t.text);
        paint.text->draw(&p, paint.textAt + at);
        QColor faded = fixed::kOnColor;
        // The time on an own bubble is the text colour at 70% opacity, so it adds no colour of its
        // own for the bitmap check in paintRow.
        faded.setAlphaF(0.7f);
        p.setPen(out ? faded : t.dim);
        paint.title->draw(&p, paint.titleAt + at);
        break;
    }
    }
}

}  // namespace

// Every twelfth row is a day; of the others, those divisible by 3 are outgoing. The content
// depends on the index alone, so each run gives the same list.
QList<MixedRows::Row> MixedRows::conversation(int count) {
    QList<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        Row r;
        r.key = QStringLiteral("m%1").arg(i);
        if (i % 12 == 0) {
            r.kind = Kind::Day;
            // Days count from 1 and start over after 28: row 24 is day 3, and row 336 is day 1
            // again.
            r.title = QStringLiteral("%1 марта").arg(1 + (i / 12) % 28);
        } else {
            r.kind = (i % 3 == 0) ? Kind::Outgoing : Kind::Incoming;
            r.text = kTexts[i % 6];
            // Both parts are padded to two digits: row 61 gives hour 10 and minute 1, shown as
            // 10:01. Within a day the hours rise from 10 to 20.
            r.time =
                QStringLiteral("%1:%2").arg(9 + i % 12, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        }
        rows.append(r);
    }
    return rows;
}

QList<MixedRows::Row> MixedRows::chatList(int count) {
    QList<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Stepping by 5 modulo 6 visits all the texts, and with five names a pair of name and text
        // repeats only after 30 rows. Row 12 has the time 12:05.
        rows.append(Row{Kind::Chat, QStringLiteral("c%1").arg(i), kNames[i % 5], kTexts[(i * 5) % 6],
                        QStringLiteral("1%1:0%2").arg(i % 10).arg(i % 7)});
    }
    return rows;
}

// The width is ignored. For bubbles 44 is only a guess, as their real height depends on how the
// text wraps and is known after layoutRow.
double MixedRows::estimateHeight(int row, double) const {
    switch (rows[row].kind) {
    case Kind::Day: return kDayHeight;
    case Kind::Chat: return kChatHeight;
    default: return 44;
    }
}

RowLayout MixedRows::layoutRow(int row, double width) {
    const Row &r = rows[row];
    auto paint = std::make_shared<MixedPaint>();
    RowLayout layout;
    switch (r.kind) {
    case Kind::Day: {
        paint->title = std::make_unique<QTextLayout>(r.title, textFont(12.5, 600));
        const QSizeF size = layOut(*paint->title, width);
        // Centres the pill with 10 of padding at each side: a text 60 wide in a row of 420 gives a
        // pill 80 wide starting at 170. It is 24 high, with 8 free above and below.
        paint->bubble = QRectF((width - size.width()) / 2 - 10, 8, size.width() + 20, kDayHeight - 16);
        paint->titleAt = paint->bubble.topLeft() + QPointF(10, (paint->bubble.height() - size.height()) / 2);
        layout.height = kDayHeight;
        break;
    }
    case Kind::Chat: {
        paint->title = std::make_unique<QTextLayout>(r.title, textFont(15, 600));
        paint->text = std::make_unique<QTextLayout>(r.text, textFont(14));
        // 14 + 48 + 12 puts both texts at x 74, to the right of the avatar.
        const double textX = kPadX + kAvatar + 12;
        layOut(*paint->title, width - textX - kPadX - 40);
        // One line of preview; the rest is cut.
        paint->text->beginLayout();
        QTextLine line = paint->text->createLine();
        // In a row 360 wide the preview gets 272. The lower limit keeps the line width positive in
        // very narrow rows.
        if (line.isValid()) line.setLineWidth(std::max(10.0, width - textX - kPadX));
        paint->text->endLayout();
        paint->titleAt = QPointF(textX, 12);
        paint->textAt = QPointF(textX, 36);
        paint->bubble = QRectF(kPadX, (kChatHeight - kAvatar) / 2, kAvatar, kAvatar);
        layout.height = kChatHeight;
        layout.elements.append(RowElement{kActionTime, paint->bubble});
        break;
    }
    default: {
        // A row 420 wide allows 278.4 for the text, and a narrow one never goes below 40.
        const double maxText = std::max(40.0, width * kBubbleShare - 2 * kBubblePadX);
        paint->text = std::make_unique<QTextLayout>(r.text, textFont(kTextSize));
        paint->title = std::make_unique<QTextLayout>(r.time, textFont(11));
        const QSizeF time = layOut(*paint->title, 80);
        const QSizeF text = layOut(*paint->text, maxText);
        // The time sits after a short one-line text, else on a line of its own under the text.
        const bool timeInline = paint->text->lineCount() == 1 && text.width() + kTimeGap + time.width() <= maxText;
        // With 278.4 allowed, a text of 100 and a time of 30 need 138 and share a line. A text of
        // 260 would need 298, so the time moves below and the inner width stays 260.
        const double innerW =
            timeInline ? text.width() + kTimeGap + time.width() : std::max(text.width(), time.width());
        const double innerH = text.height() + (timeInline ? 0 : time.height());
        const QSizeF box(innerW + 2 * kBubblePadX, innerH + 2 * kBubblePadY);
        // Own bubbles are placed from the right edge: a box 162 wide in a row of 420 starts at
        // 244.
        const double x = r.kind == Kind::Outgoing ? width - kPadX - box.width() : kPadX;
        // Half of the row gap goes above the bubble; the other half is left below by the row
        // height.
        paint->bubble = QRectF(QPointF(x, kRowGap / 2), box);
        paint->textAt = paint->bubble.topLeft() + QPointF(kBubblePadX, kBubblePadY);
        // Anchored to the bottom right inside the padding, which suits the time both beside the
        // text and under it.
        paint->titleAt = QPointF(paint->bubble.right() - kBubblePadX - time.width(),
                                 paint->bubble.bottom() - kBubblePadY - time.height());
        layout.height = box.height() + kRowGap;
        layout.elements.append(RowElement{kActionTime, paint->bubble});
        break;
    }
    }
    layout.data = std::move(paint);
    return layout;
}

void MixedRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                         const RowPaintState &state) {
    // The cast relies on the layout having come from layoutRow of this class; a layout without
    // data paints nothing.
    const auto *paint = static_cast<const MixedPaint *>(layout.data.get());
    if (!paint) return;
    const ThemeTokens &t = state.tokens;
    const Row &r = rows[row];
    // Chat rows never use a bitmap, since their background changes with hover and selection.
    if (!rasterRows || r.kind == Kind::Chat) {
        paintStraight(p, r, *paint, rect.topLeft(), rect, state);
        return;
    }
    // A day pill or a bubble does not change with hover or selection: only its colours and the
    // device's pixel ratio make it paint differently.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Lists the colours paintStraight uses for this kind, with 0 in an unused place. A colour
    // added there must be added here too, or the old bitmap would stay after a theme change.
    const std::array<QRgb, 3> colours = r.kind == Kind::Day ? std::array<QRgb, 3>{t.pillBg.rgba(), t.dim.rgba(), 0}
                                        : r.kind == Kind::Outgoing
                                            ? std::array<QRgb, 3>{t.accent.rgba(), fixed::kOnColor.rgba(), 0}
                                            : std::array<QRgb, 3>{t.bubbleIn.rgba(), t.text.rgba(), t.dim.rgba()};
    // The bitmap starts on a whole device pixel of the row, so that a row standing on whole
    // pixels shows exactly what painting it straight would.
    const QRectF box = paint->bubble.adjusted(-kRasterMargin, -kRasterMargin, kRasterMargin, kRasterMargin);
    // Rounds down to a device pixel: at a ratio of 1.5, a left edge of 13 is pixel 19.5, so the
    // bitmap starts at pixel 19, or about 12.67.
    const QPointF origin(std::floor(box.left() * dpr) / dpr, std::floor(box.top() * dpr) / dpr);
    if (paint->raster.isNull() || paint->raster.devicePixelRatio() != dpr || paint->rasterColours != colours) {
        const QSize pixels(int(std::ceil((box.right() - origin.x()) * dpr)),
                           int(std::ceil((box.bottom() - origin.y()) * dpr)));
        if (pixels.isEmpty()) return;
        QImage raster(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so the row is drawn in the same logical coordinates as on screen
        // but at full device resolution.
        raster.setDevicePixelRatio(dpr);
        // New image memory is uninitialised, and the area around the rounded corners must let the
        // background through.
        raster.fill(Qt::transparent);
        QPainter rp(&raster);
        // The negative origin moves the box to the bitmap's top-left corner. The empty rectangle
        // is fine because chat rows do not come here.
        paintStraight(rp, r, *paint, -origin, QRectF(), state);
        rp.end();
        paint->raster = std::move(raster);
        paint->rasterColours = colours;
    }
    p.drawImage(rect.topLeft() + origin, paint->raster);
}

// Bubbles have no title, so they go by their time.
QString MixedRows::rowAccessibleName(int row) const {
    const Row &r = rows[row];
    return r.kind == Kind::Day || r.kind == Kind::Chat ? r.title : r.time;
}
