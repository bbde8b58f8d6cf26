/*
 * Builds the widgets of the gifts shop from hand-painted backgrounds and child widgets placed by
 * explicit coordinates. Constructors take their data and callbacks, create the children and fix a
 * size or height; resizeEvent then places what depends on the width, and paintEvent draws shapes
 * and texts around the children. Painting and placing repeat the same offsets, so an inset changed
 * in one has to be changed in the other. The sold share, percentage and remainder come from the
 * helpers in the auction namespace, which the narrow and wide heroes share. Taps leave through the
 * callbacks, while the carousel's page and the reminders are handed in by the owner.
 */
#include "features/gifts/auction_parts.h"

#include "features/gifts/gift_face.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_label.h"
#include "features/gifts/gift_scroll.h"
#include "features/gifts/gift_texts.h"
#include "features/gifts/gift_theme.h"
#include "features/gifts/shop_icons.h"
#include "features/gifts/shop_metrics.h"
#include "features/gifts/shop_tokens.h"
#include "l10n/l10n.h"
#include "widgets/svg_icon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// ---- Numbers ------------------------------------------------------------------------------------

namespace auction {

// The share sold as a fraction: 250 of 1000 gives 0.25. A total of zero yields 0 instead of a
// division by zero, whose NaN would go on into the bar and the percentage. The result is not
// clamped, so sold above total gives more than 1.
double progress(const GiftCollection &collection) {
    return collection.total == 0 ? 0.0 : double(collection.sold) / double(collection.total);
}

// Both counts are widened before the subtraction, so it runs in 64 bits. There is no clamp: sold
// above total comes out negative.
qint64 remaining(const GiftCollection &collection) { return qint64(collection.total) - qint64(collection.sold); }

// Rounds to the nearest whole number instead of cutting off: 2 of 3 sold is 66.67 and shows as 67.
// An empty collection gives 0 through progress().
int percent(const GiftCollection &collection) { return int(std::lround(progress(collection) * 100)); }

// Joins the gift count with the number of gifts whose tier is "leg". Five gifts with two of that
// tier read as the label for 5, then " · 2 легенд."; with none of that tier the second half is
// dropped, and an empty list has a text of its own.
QString myGiftsSubtitle(const QList<GiftItem> &gifts) {
    if (gifts.isEmpty()) return l10n::tr("Пока пусто");
    const auto legendary = std::count_if(gifts.begin(), gifts.end(),
                                         [](const GiftItem &g) { return g.model.tier == QLatin1String("leg"); });
    const QString count = giftsCountLabel(gifts.size());
    if (legendary == 0) return count;
    return count + QStringLiteral(" · ") + QString::number(legendary) + QLatin1Char(' ') + l10n::tr("легенд.");
}

// The limit of three columns matches SoonGrid's own test for wide cards (more than two columns),
// so the gap and the card style switch together.
int soonGap(int columns) { return columns < 3 ? shop_metrics::kGapNarrow : shop_metrics::kGapWide; }

}  // namespace auction

namespace auction_parts {

// Clips a widget together with its children, which a rounded shape drawn in paintEvent can't do.
// With `bottom` false the lower half is united with a plain rectangle, which fills in the two
// lower corners and leaves just the upper ones round. The outline is turned into whole-pixel
// points, so it has to be made again for each new size.
QRegion roundedMask(QSize size, double radius, bool bottom = true) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    if (!bottom) {
        QPainterPath lower;
        lower.addRect(QRectF(0, size.height() / 2.0, size.width(), size.height() / 2.0));
        path = path.united(lower);
    }
    return QRegion(path.toFillPolygon().toPolygon());
}

// The corner radius is half the height, so the ends are full half circles whatever the label's
// length. The painter is left with this font, pen and brush; callers set their own before they
// draw on.
void drawPill(QPainter &painter, const QRectF &box, const QColor &fill, const QColor &text, const QString &label,
              const QFont &font) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(box, Qt::AlignCenter, label);
}

/// A layer that paints over its siblings (texts and pills over a cover) and lets the pointer
/// through to what lies below.
class PaintOver : public QWidget {
public:
    // The callback must not be empty: paintEvent calls it without a check, and an empty
    // std::function throws. It draws in this layer's coordinates, not the parent's. How high the
    // layer lies depends on when it is created among its siblings.
    PaintOver(std::function<void(QPainter &)> paint, QWidget *parent)
        : QWidget(parent),
          _paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter);
    }

private:
    std::function<void(QPainter &)> _paint;
};

// Ten pixels of air on either side of the text: a label 60 wide gives a pill of 80. Measure with
// the font handed to drawPill, or the label no longer fits its pill.
double pillWidth(const QString &label, const QFont &font) { return QFontMetrics(font).horizontalAdvance(label) + 20; }

QString limitText(const GiftCollection &c) { return l10n::tr("Лимит") + QLatin1Char(' ') + QString::number(c.total); }

// Reads like "Продано 250 из 1000"; both heroes use it, so the wording stays the same in the two
// layouts.
QString soldText(const GiftCollection &c) {
    return l10n::tr("Продано") + QLatin1Char(' ') + QString::number(c.sold) + QLatin1Char(' ') + l10n::tr("из") +
           QLatin1Char(' ') + QString::number(c.total);
}

// Sets just the height; the other fields keep the defaults of GiftButtonStyle, unlike remindStyle
// below, which replaces the fill and turns the sheen off.
GiftButtonStyle accentStyle(int height) {
    GiftButtonStyle style;
    style.height = height;
    return style;
}

/// "Купить за" and the price with its feather, centred over a button.
QWidget *buyLabel(qint64 price, QWidget *button) {
    // The label is a child of the button but in no layout of it, so the caller has to give it a
    // geometry and renew that when the button changes size. DesktopHero does both.
    auto *label = new QWidget(button);
    // Lets a click on the text reach the button underneath. DesktopHero::resizeEvent also finds
    // this label among the button's children by this very attribute, so removing it would break
    // the centring too.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // This stretch and its twin at the end share the spare width equally, which keeps text and
    // price in the middle at any button width.
    row->addStretch(1);
    auto *text = new GiftLabel(l10n::tr("Купить за"), 16, 700);
    text->setColour(QColor::fromRgba(gift_tokens::kWhite));
    row->addWidget(text);
    row->addWidget(new FeatherAmount(price, giftFont(16, 800), QColor::fromRgba(gift_tokens::kWhite), 18, 4));
    row->addStretch(1);
    return label;
}

}  // namespace auction_parts

// ---- Balance pill -------------------------------------------------------------------------------

BalancePill::BalancePill(qint64 balance, bool wide, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _balance(balance),
      _wide(wide),
      _onTap(std::move(onTap)),
      _icon(new FeatherIcon(wide ? shop_metrics::kPillIconWide : shop_metrics::kPillIconNarrow, this)) {
    setObjectName(QStringLiteral("BalancePill"));
    setCursor(Qt::PointingHandCursor);
    // A click that lands on the feather has to go to the pill, whose release handler is what runs
    // the tap.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    setBalance(balance);
}

// Stores the amount before asking for the size, since sizeHint() measures the formatted balance.
// The explicit update() matters when the new amount is as wide as the old one: the size then stays
// the same and no resize would bring a repaint.
void BalancePill::setBalance(qint64 balance) {
    _balance = balance;
    setAccessibleName(l10n::tr("Баланс перьев") + QStringLiteral(": ") + fmtFeathers(balance));
    setFixedSize(sizeHint());
    update();
}

// Adds up the row paintEvent draws: 12 on the left, the icon, 6 of gap, the amount and 14 on the
// right. The fonts here have to match those in paintEvent, or the amount is cut off or leaves a
// hole.
QSize BalancePill::sizeHint() const {
    const int h = _wide ? shop_metrics::kPillHeightWide : shop_metrics::kPillHeightNarrow;
    const int icon = _wide ? shop_metrics::kPillIconWide : shop_metrics::kPillIconNarrow;
    int w = 12 + icon + 6 + QFontMetrics(giftFont(_wide ? 16 : 15, 700)).horizontalAdvance(fmtFeathers(_balance)) + 14;
    // The chip is its text plus 20, as in pillWidth(). The 8 taken off shrinks the right inset of
    // 14 to 6: 5 to the right of the chip, where paintEvent places it, and 1 between the amount
    // and the chip.
    if (_wide) w += QFontMetrics(giftFont(13, 700)).horizontalAdvance(l10n::tr("Пополнить")) + 20 - 8;
    return {w, h};
}

// The icon is centred vertically with the same left inset of 12 from which paintEvent works out
// where the amount starts.
void BalancePill::resizeEvent(QResizeEvent *) {
    const int icon = _wide ? shop_metrics::kPillIconWide : shop_metrics::kPillIconNarrow;
    _icon->setGeometry(12, (height() - icon) / 2, icon, icon);
}

void BalancePill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GiftPalette p = giftPalette(this);
    painter.setPen(QPen(p.cardBorder, 1));
    painter.setBrush(p.card);
    // Half a pixel in on each side puts the middle of the 1 pixel pen on pixel centres, so the
    // border is sharp and isn't cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const int icon = _wide ? shop_metrics::kPillIconWide : shop_metrics::kPillIconNarrow;
    const QFont font = giftFont(_wide ? 16 : 15, 700);
    const QString amount = fmtFeathers(_balance);
    const int x = 12 + icon + 6;
    const int w = QFontMetrics(font).horizontalAdvance(amount);
    painter.setFont(font);
    painter.setPen(p.strong);
    // Two pixels beyond the measured advance leave room for a last digit that draws slightly past
    // it; drawText clips to its rectangle.
    painter.drawText(QRect(x, 0, w + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, amount);
    if (_wide) {
        const QFont chipFont = giftFont(13, 700);
        const QString chip = l10n::tr("Пополнить");
        const double cw = auction_parts::pillWidth(chip, chipFont);
        const QRectF chipBox(width() - 5 - cw, 5, cw, height() - 10);
        auction_parts::drawPill(painter, chipBox, QColor::fromRgba(shop_tokens::kChipGreen),
                                QColor::fromRgba(gift_tokens::kWhite), chip, chipFont);
    }
}

// Taps count on release and just inside the pill: Qt sends the release to the widget that was
// pressed, so dragging off before letting go cancels the tap. An empty callback is allowed and
// makes the pill inert.
void BalancePill::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// ---- Minis and the banner -----------------------------------------------------------------------

namespace auction_parts {

/// One tile of the minis: a rounded gradient card with the model's still picture, turned.
class MiniTile : public QWidget {
public:
    // The colours are read with value(), which gives an empty string where a model has fewer than
    // two, instead of failing on the index. They are turned into colours at paint time, with the
    // palette's neutral passed along.
    MiniTile(const GiftItem &gift, int w, int h, double tilt, QWidget *parent)
        : QWidget(parent),
          _w(w),
          _h(h),
          _tilt(tilt),
          _from(gift.model.colors.value(0)),
          _to(gift.model.colors.value(1)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _figure = new GiftAnim(gift.model.asset, w - 2, true, this);
        // The painter's rotation in paintEvent turns the card but not child widgets, so the figure
        // gets the same angle separately. Both must use one value or the picture would sit askew
        // on its card.
        _figure->setTilt(tilt);
    }
    double tilt() const { return _tilt; }

protected:
    // The square of `_w` - 2 is the size the figure was created with in the constructor; it is
    // centred in the widget, which Minis makes larger than the card.
    void resizeEvent(QResizeEvent *) override {
        const int s = _w - 2;
        _figure->setGeometry((width() - s) / 2, (height() - s) / 2, s, s);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so that the rotation turns the card about its
        // middle; the box below is laid out around that origin for the same reason.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(_tilt);
        const QRectF box(-_w / 2.0, -_h / 2.0, _w, _h);
        const GiftPalette p = giftPalette(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(shop_tokens::kMiniShadow));
        // The shadow goes first and 2 pixels lower, so the card painted afterwards covers all but
        // its lower rim. It is drawn in the turned coordinates and so tilts with the card.
        painter.drawRoundedRect(box.translated(0, 2), 9, 9);
        // The bright centre lies 12% of the height above the middle. For a card 50 high that is 6
        // pixels up, with a radius of 35.
        QRadialGradient fill(QPointF(0, -_h * 0.12), _h * 0.7);
        fill.setColorAt(0, giftHex(_from, p.neutral));
        fill.setColorAt(1, giftHex(_to, p.neutral));
        painter.setBrush(fill);
        painter.setPen(QPen(QColor::fromRgba(shop_tokens::kMiniBorder), 1));
        painter.drawRoundedRect(box, 8, 8);
    }

private:
    int _w, _h;
    double _tilt;
    QString _from, _to;
    GiftAnim *_figure;
};

}  // namespace auction_parts

// Keeps at most the first three gifts. Neighbouring tiles are `step` apart, which is a tile's
// width less the cut, so they overlap by the cut: tiles 40 wide with a cut of 10 would start at 0,
// 30 and 60. Position follows the index in the list, while stacking follows `_order`.
Minis::Minis(QList<GiftItem> gifts, bool wide, QWidget *parent)
    : QWidget(parent),
      _gifts(gifts.mid(0, 3)),
      _wide(wide) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int w = wide ? shop_metrics::kMiniWide : shop_metrics::kMiniNarrow;
    const int h = wide ? shop_metrics::kMiniHeightWide : shop_metrics::kMiniHeightNarrow;
    const int step = w - (wide ? shop_metrics::kMiniStepCutWide : shop_metrics::kMiniStepCutNarrow);
    const int n = int(_gifts.size());
    // Three tiles stack with the middle one on top; fewer stack in list order.
    _order = n == 3 ? QList<int>{0, 2, 1} : QList<int>{};
    if (n != 3)
        for (int k = 0; k < n; ++k) _order.append(k);
    // Tiles are created in stacking order and raised in turn, so the last one in `_order` ends on
    // top. `k` stays the gift's place in the fan, which is why order {0, 2, 1} changes the overlap
    // but not the positions.
    for (const int k : _order) {
        auto *tile = new auction_parts::MiniTile(_gifts.at(k), w, h, tiltOf(k), this);
        // The tile's box holds its turned card; it is not clipped to the fan.
        const int pad = 4;
        // The widget is 4 pixels larger than the card on each side, and its origin is moved back
        // by those 4, so the card itself still starts at k * step plus the fan's padding. Without
        // the margin a turned corner would be cut at the tile's edge.
        tile->setGeometry(k * step + shop_metrics::kMiniPad - pad, shop_metrics::kMiniPad - pad, w + 2 * pad,
                          h + 2 * pad);
        tile->raise();
    }
    setFixedSize(sizeHint());
}

// A single gift stands upright. Two get the negative tilt and 0, three get the negative tilt, 0
// and the positive one. An index outside the table gives 0.
double Minis::tiltOf(int index) const {
    if (_gifts.size() <= 1) return 0;
    static constexpr double kTilts[] = {-shop_metrics::kMiniTilt, 0, shop_metrics::kMiniTilt};
    return index >= 0 && index < 3 ? kTilts[index] : 0;
}

// The last tile counts in full and those before it by a step each, plus padding at both ends. An
// empty list is measured as one tile, so the width can't shrink by a step. Width, height and cut
// have to be chosen as in the constructor.
QSize Minis::sizeHint() const {
    const int w = _wide ? shop_metrics::kMiniWide : shop_metrics::kMiniNarrow;
    const int h = _wide ? shop_metrics::kMiniHeightWide : shop_metrics::kMiniHeightNarrow;
    const int step = w - (_wide ? shop_metrics::kMiniStepCutWide : shop_metrics::kMiniStepCutNarrow);
    const int n = std::max(1, int(_gifts.size()));
    return {(n - 1) * step + w + 2 * shop_metrics::kMiniPad, h + 2 * shop_metrics::kMiniPad};
}

MyGiftsBanner::MyGiftsBanner(QList<GiftItem> gifts, bool wide, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _wide(wide),
      _subtitle(auction::myGiftsSubtitle(gifts)),
      _onTap(std::move(onTap)),
      _sheen(new Sheen(shop_metrics::kBannerSheenBand, shop_metrics::kBannerSheenMs, shop_metrics::kBannerSheenAlpha,
                       this)) {
    setObjectName(QStringLiteral("MyGiftsBanner"));
    setFixedHeight(wide ? shop_metrics::kBannerWide : shop_metrics::kBannerNarrow);
    // The sheen covers the whole banner, so it must let the pointer through for the release
    // handler to be reached.
    _sheen->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no gifts `_minis` stays unset, and both resizeEvent and paintEvent check it before use.
    if (!gifts.isEmpty()) _minis = new Minis(gifts.mid(0, 3), wide, this);
    if (_onTap) setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr("Мои подарки") + QStringLiteral(": ") + _subtitle);
}

void MyGiftsBanner::resizeEvent(QResizeEvent *) {
    _sheen->setGeometry(rect());
    // The sheen is a child and would sweep across the rounded corners; the mask cuts it to the
    // shape paintEvent fills. It depends on the size, so it is rebuilt here.
    setMask(auction_parts::roundedMask(size(), shop_metrics::kBannerRadius));
    if (_minis) {
        // Room kept free at the right end: 110 for the open chip of the wide banner, 36 for the
        // lone chevron of the narrow one. paintEvent repeats these two numbers for a banner
        // without minis.
        const int trailing = _wide ? 110 : 36;
        const QSize s = _minis->sizeHint();
        _minis->setGeometry(width() - trailing - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
}

void MyGiftsBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width(), height());
    fill.setColorAt(0, QColor::fromRgba(shop_tokens::kBannerFrom));
    fill.setColorAt(1, QColor::fromRgba(shop_tokens::kBannerTo));
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), shop_metrics::kBannerRadius, shop_metrics::kBannerRadius);
    painter.fillPath(box, fill);
    // The icon tile is a square with 12 pixels above and below: a banner 64 high gets a tile of
    // 40. The picture inside is inset by 24% on each side, so it takes 52% of the tile.
    const int tile = height() - 24;
    const QRectF tileBox(12, 12, tile, tile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(shop_tokens::kBannerTile));
    painter.drawRoundedRect(tileBox, 12, 12);
    const QColor white = QColor::fromRgba(gift_tokens::kWhite);
    SvgIcon::paintStroked(painter, tileBox.adjusted(tile * 0.24, tile * 0.24, -tile * 0.24, -tile * 0.24),
                          shop_icons::kGiftCard, white, 2);
    const int textLeft = 12 + tile + 12;
    // The texts end 8 pixels before the minis, at the position resizeEvent gave them, or at the
    // reserved right end when there are none. On a very narrow banner the width is held at 0,
    // since a negative one would make an invalid rectangle.
    const int minisLeft = _minis ? _minis->x() - 8 : width() - (_wide ? 110 : 36);
    const int textWidth = std::max(0, minisLeft - textLeft);
    const QFont title = giftFont(_wide ? 17 : 16, 800);
    const QFont sub = giftFont(_wide ? 13 : 12, 500);
    painter.setFont(title);
    painter.setPen(white);
    painter.drawText(QRect(textLeft, height() / 2 - 21, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     l10n::tr("Мои подарки"));
    painter.setFont(sub);
    painter.setPen(QColor::fromRgba(shop_tokens::kBalanceSoft));
    painter.drawText(QRect(textLeft, height() / 2 + 1, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(sub).elidedText(_subtitle, Qt::ElideRight, textWidth));
    if (_wide) {
        const QFont chipFont = giftFont(13, 700);
        const QString chip = l10n::tr("Открыть");
        // The extra 14 make room for the chevron. The label is then centred in the chip less those
        // 14 pixels, and the chevron, 14 wide and starting 24 before the right edge, ends 10 short
        // of it.
        const double cw = auction_parts::pillWidth(chip, chipFont) + 14;
        const QRectF chipBox(width() - 16 - cw, (height() - 32) / 2.0, cw, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(shop_tokens::kBannerTile));
        painter.drawRoundedRect(chipBox, 16, 16);
        painter.setFont(chipFont);
        painter.setPen(white);
        painter.drawText(chipBox.adjusted(0, 0, -14, 0), Qt::AlignCenter, chip);
        SvgIcon::paintStroked(painter, QRectF(chipBox.right() - 24, chipBox.center().y() - 7, 14, 14),
                              shop_icons::kChevronRight, white, 2.4);
    } else {
        SvgIcon::paintStroked(painter, QRectF(width() - 30, height() / 2.0 - 9, 18, 18), shop_icons::kChevronRight,
                              white, 2.4);
    }
}

// Minis and sheen are transparent to the mouse, so a click on either arrives here as well.
void MyGiftsBanner::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// ---- Pulse and badge ----------------------------------------------------------------------------

Pulse::Pulse(QWidget *parent)
    : QWidget(parent) {
    setFixedSize(sizeHint());
    // One cycle goes from full to the low value at half time and back to full, over twice the
    // pulse time. Start and end are equal, so the endless loop has no visible jump.
    _fade.setStartValue(1.0);
    _fade.setKeyValueAt(0.5, shop_metrics::kPulseLow);
    _fade.setEndValue(1.0);
    _fade.setDuration(2 * shop_metrics::kPulseMs);
    _fade.setLoopCount(-1);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize Pulse::sizeHint() const { return {shop_metrics::kPulseDot, shop_metrics::kPulseDot}; }

// The animation runs just while the dot is on screen, so a hidden page doesn't keep repainting it.
// With reduced motion it isn't started, and paintEvent then draws the dot at full opacity.
void Pulse::showEvent(QShowEvent *) {
    if (giftMotionReduced(this)) return;
    _fade.start();
}

void Pulse::hideEvent(QHideEvent *) { _fade.stop(); }

void Pulse::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stopped animation may hold a half-faded value, so the current value is used just while it
    // runs.
    painter.setOpacity(running() ? _fade.currentValue().toDouble() : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(shop_tokens::kPulse));
    painter.drawEllipse(QRectF(rect()));
}

namespace auction_parts {

// The "on sale" pill with its pulsing dot. It measures its own translated text and fixes its size
// once, so the owner just has to move it into place.
class Badge : public QWidget {
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent),
          _pulse(new Pulse(this)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The text starts at 26, to the right of the dot, so 38 leaves 12 free after it, as much
        // as stands before the dot.
        setFixedSize(QFontMetrics(giftFont(12, 700)).horizontalAdvance(l10n::tr("Идёт продажа")) + 38, 28);
        // The size must be fixed before this line, as the centring reads height().
        _pulse->move(12, (height() - _pulse->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(shop_tokens::kBadgeFill));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setFont(giftFont(12, 700));
        painter.setPen(QColor::fromRgba(gift_tokens::kWhite));
        painter.drawText(QRect(26, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         l10n::tr("Идёт продажа"));
    }

private:
    Pulse *_pulse;
};

}  // namespace auction_parts

// Hands the badge out as a plain QWidget, so callers don't depend on its type. The parent owns it.
QWidget *onSaleBadge(QWidget *parent) { return new auction_parts::Badge(parent); }

// ---- Narrow hero and carousel -------------------------------------------------------------------

PhoneHero::PhoneHero(GiftCollection collection, int width, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _collection(std::move(collection)),
      _width(width),
      _onTap(std::move(onTap)) {
    // The cover is a square as wide as the card, and kCarouselExtra is the panel under it.
    // Children are placed once, against this fixed size; there is no resizeEvent to move them
    // later.
    setFixedSize(width, width + shop_metrics::kCarouselExtra);
    if (_onTap) setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr("Открыть содержимое") + QLatin1Char(' ') + _collection.title);
    auto *cover = new GiftImage(_collection.cover, QSize(width, width), GiftFit::cover, std::round(2.0 * width), this);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The lower corners stay square because the panel goes on right below the cover; round ones
    // would let the card's background show through at the seam.
    cover->setMask(auction_parts::roundedMask(cover->size(), shop_metrics::kHeroRadius, false));
    // The order of creation is the stacking order here: the texts lie over the cover, while the
    // badge, the bar and the button made afterwards lie over the texts. The captured `this` is the
    // layer's parent, so it is there whenever the layer paints.
    auto *over = new auction_parts::PaintOver([this](QPainter &painter) { _paintOver(painter); }, this);
    over->setGeometry(rect());
    onSaleBadge(this)->move(14, 14);
    auto *bar = new SoldBar(auction::progress(_collection), QColor::fromRgba(shop_tokens::kHeroPill), this);
    // The bar covers width + 66 to width + 74; _paintOver puts the sold text at width + 82, 8
    // pixels below it.
    bar->setGeometry(18, width + 66, width - 36, 8);
    std::function<void()> view;
    // Goes through the member, because the parameter has already been moved from and the card's
    // own release handler needs the callback too. Without one the button gets an empty function.
    if (_onTap) view = [this] { _onTap(); };
    _view = new GiftButton(l10n::tr("Посмотреть содержимое") + QStringLiteral("  ›"), std::move(view));
    // The button was created without a parent, so this call makes the card its owner and puts it
    // inside.
    _view->setParent(this);
    _view->setGeometry(18, height() - 18 - 52, width - 36, 52);
}

QString PhoneHero::soldText() const { return auction_parts::soldText(_collection); }

QString PhoneHero::percentText() const { return QString::number(auction::percent(_collection)) + QLatin1Char('%'); }

void PhoneHero::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(shop_tokens::kHeroBorder), 1));
    painter.setBrush(QColor::fromRgba(shop_tokens::kHeroFill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shop_metrics::kHeroRadius,
                            shop_metrics::kHeroRadius);
}

// Draws what has to lie on top of the cover, in the card's coordinates. `w` is both the card's
// width and the cover's lower edge, so offsets such as w - 18 and w + 12 are above and below that
// edge, and the title straddles it.
void PhoneHero::_paintOver(QPainter &painter) {
    const QColor white = QColor::fromRgba(gift_tokens::kWhite);
    const QColor dim = QColor::fromRgba(shop_tokens::kHeroDim);
    const int w = _width;
    // The limit pill over the cover's top right.
    const QFont pillFont = giftFont(12, 700);
    const QString limit = auction_parts::limitText(_collection);
    const double pw = auction_parts::pillWidth(limit, pillFont);
    auction_parts::drawPill(painter, QRectF(w - 14 - pw, 14, pw, 28), QColor::fromRgba(shop_tokens::kBadgeFill), white,
                            limit, pillFont);
    // The panel fading in over the cover's foot.
    const int panelTop = w - 60;
    QLinearGradient fade(0, panelTop, 0, w + 10);
    fade.setColorAt(0, QColor::fromRgba(shop_tokens::kHeroFade));
    fade.setColorAt(1, QColor::fromRgba(shop_tokens::kHeroFill));
    painter.fillRect(QRect(1, panelTop, w - 2, 70), fade);
    const QFont title = giftFont(22, 800);
    const QFont small = giftFont(13, 500);
    const QString left = QString::number(auction::remaining(_collection));
    const QFont leftFont = giftFont(18, 800);
    const int leftW = QFontMetrics(leftFont).horizontalAdvance(left);
    const int leftLabelW = QFontMetrics(small).horizontalAdvance(l10n::tr("осталось"));
    // Title and tagline get what the remainder at the right leaves over. Of the 12 pixels taken
    // off, 6 lie before the word "осталось" and 6 between it and the number, so a long title is
    // elided before it reaches them.
    const int textW = w - 36 - leftW - leftLabelW - 12;
    painter.setFont(title);
    painter.setPen(white);
    painter.drawText(QRect(18, w - 18, textW, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(_collection.title, Qt::ElideRight, textW));
    painter.setFont(small);
    painter.setPen(dim);
    painter.drawText(QRect(18, w + 12, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(small).elidedText(collectionTagline(_collection.id), Qt::ElideRight, textW));
    painter.drawText(QRect(w - 18 - leftW - leftLabelW - 6, w - 12, leftLabelW, 30), Qt::AlignRight | Qt::AlignVCenter,
                     l10n::tr("осталось"));
    painter.setFont(leftFont);
    painter.setPen(white);
    painter.drawText(QRect(w - 18 - leftW, w - 12, leftW, 30), Qt::AlignRight | Qt::AlignVCenter, left);
    painter.setFont(small);
    painter.setPen(dim);
    // The sold text and the percentage use one rectangle with opposite alignment, which lines both
    // up with the ends of the bar.
    painter.drawText(QRect(18, w + 82, w - 36, 20), Qt::AlignLeft | Qt::AlignVCenter, soldText());
    painter.setPen(white);
    painter.setFont(giftFont(13, 700));
    painter.drawText(QRect(18, w + 82, w - 36, 20), Qt::AlignRight | Qt::AlignVCenter, percentText());
}

void PhoneHero::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// Builds one card per collection and picks the form by their number: several go into a pager with
// dots, a single one is a plain child, and an empty list leaves the carousel blank. `index` is the
// page to start on.
HeroCarousel::HeroCarousel(QList<GiftCollection> collections, int width, CollectionAction onOpen, int index,
                           std::function<void(int)> onIndex, QWidget *parent)
    : QWidget(parent),
      _width(width),
      _onIndex(std::move(onIndex)) {
    setObjectName(QStringLiteral("HeroCarousel"));
    QList<QWidget *> pages;
    for (const GiftCollection &c : collections) {
        std::function<void()> tap;
        // The collection is copied into the callback, as the loop's list is gone once the
        // constructor returns. Without `onOpen` the card gets an empty callback and shows no hand
        // cursor.
        if (onOpen) tap = [onOpen, c] { onOpen(c); };
        auto *card = new PhoneHero(c, width, std::move(tap));
        _cards.append(card);
        pages.append(card);
    }
    if (_cards.size() == 1) {
        _cards.first()->setParent(this);
    } else if (_cards.size() > 1) {
        _pager = new GiftPager(pages, this);
        // The index may come from an earlier, longer list, so it is clamped: page 4 of a list that
        // now has three cards becomes page 2, counted from 0. `_from` starts equal, so no dot is
        // drawn as shrinking.
        _shown = std::clamp(index, 0, int(_cards.size()) - 1);
        _from = _shown;
        _pager->setOnPageChanged([this](int page) { _onPage(page); });
    }
    _dots.setStartValue(0.0);
    _dots.setEndValue(1.0);
    _dots.setDuration(shop_metrics::kDotMs);
    connect(&_dots, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Has to come after the pager is made, because sizeHint() adds the row of dots just when there
    // is one.
    setFixedHeight(sizeHint().height());
}

QSize HeroCarousel::sizeHint() const {
    return {_width, _width + shop_metrics::kCarouselExtra + (_pager ? shop_metrics::kDotRow : 0)};
}

int HeroCarousel::index() const { return _shown; }

// Notes the old page before taking the new one, since dotWidths() shrinks one dot and grows the
// other. A report of the page already shown is dropped, so placing the first page neither animates
// nor calls the owner.
void HeroCarousel::_onPage(int page) {
    if (page == _shown) return;
    _from = _shown;
    _shown = page;
    // With reduced motion the animation is set to its end without running, and dotWidths() takes a
    // stopped animation as finished.
    if (giftMotionReduced(this)) _dots.setCurrentTime(_dots.duration());
    else _dots.start();
    update();
    if (_onIndex) _onIndex(page);
}

// What the new dot gains the old one loses, so the row keeps its total width and doesn't shift
// while it animates. With widths of 6 and 18, halfway through both are 12. Without a pager the
// list is empty.
QList<double> HeroCarousel::dotWidths() const {
    QList<double> out;
    if (!_pager) return out;
    const double t = _dots.state() == QAbstractAnimation::Running ? _dots.currentValue().toDouble() : 1.0;
    for (int i = 0; i < _cards.size(); ++i) {
        double w = shop_metrics::kDotOff;
        // The shown page is tested first: at the start `_from` is the same page, and its dot must
        // come out at full width.
        if (i == _shown) w = shop_metrics::kDotOff + (shop_metrics::kDotOn - shop_metrics::kDotOff) * t;
        else if (i == _from) w = shop_metrics::kDotOn - (shop_metrics::kDotOn - shop_metrics::kDotOff) * t;
        out.append(w);
    }
    return out;
}

void HeroCarousel::resizeEvent(QResizeEvent *) {
    const int cardH = _width + shop_metrics::kCarouselExtra;
    // Centres the card when the carousel is given more room than the card's width.
    const int left = (width() - _width) / 2;
    if (_pager) {
        _pager->setGeometry(left, 0, _width, cardH);
        // The page kept from before a rebuild, once the pager has its width.
        if (!std::exchange(_placed, true)) _pager->setPage(_shown, false);
    } else if (!_cards.isEmpty()) {
        _cards.first()->move(left, 0);
    }
}

void HeroCarousel::paintEvent(QPaintEvent *) {
    if (!_pager) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GiftPalette p = giftPalette(this);
    const QList<double> widths = dotWidths();
    double total = 0;
    for (const double w : widths) total += w;
    // The gaps are one fewer than the dots. The list has at least two entries here, as a pager is
    // made just for two cards or more.
    total += shop_metrics::kDotGap * (widths.size() - 1);
    double x = (width() - total) / 2;
    const double y = _width + shop_metrics::kCarouselExtra + (shop_metrics::kDotRow - shop_metrics::kDotHeight) / 2.0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < widths.size(); ++i) {
        // The colour changes at once with the page, while the width follows the animation.
        painter.setBrush(i == _shown ? QColor::fromRgba(gift_tokens::kBright) : p.cardBorder);
        painter.drawRoundedRect(QRectF(x, y, widths[i], shop_metrics::kDotHeight), 3, 3);
        x += widths[i] + shop_metrics::kDotGap;
    }
}

// ---- Wide hero ----------------------------------------------------------------------------------

DesktopHero::DesktopHero(GiftCollection collection, CollectionAction onOpen, CollectionAction onBuy, QWidget *parent)
    : QWidget(parent),
      _collection(std::move(collection)) {
    setObjectName(QStringLiteral("DesktopHero"));
    const int h = shop_metrics::kHeroHeightWide;
    setFixedHeight(h);
    const GiftCollection c = _collection;
    // A missing handler becomes an empty function, which the check before the cover's tap button
    // below relies on. The collection is captured by value, so the callback doesn't point into
    // this widget.
    const std::function<void()> open = onOpen ? std::function<void()>([onOpen, c] { onOpen(c); }) : nullptr;
    const std::function<void()> buy = onBuy ? std::function<void()>([onBuy, c] { onBuy(c); }) : nullptr;
    auto *cover = new GiftImage(c.cover, QSize(h, h), GiftFit::cover, shop_metrics::kHeroCoverDecodeWide, this);
    // Here the cover stands at the left end of the card instead of on top of a panel, so it keeps
    // all four corners round.
    cover->setMask(auction_parts::roundedMask(cover->size(), shop_metrics::kHeroRadius));
    _cover = cover;
    _price = new FeatherAmount(c.price, giftFont(22, 800), QColor::fromRgba(gift_tokens::kWhite), 22, 6, this);
    _badge = onSaleBadge(this);
    _badge->move(18, 18);
    _buy = new GiftButton(QString(), buy, auction_parts::accentStyle(52), false, this);
    // The button's own label is empty, as the text and the price are laid over it by buyLabel(),
    // so the name for screen readers is given by hand.
    _buy->setAccessibleName(l10n::tr("Купить за") + QLatin1Char(' ') + fmtFeathers(c.price));
    auction_parts::buyLabel(c.price, _buy)->setGeometry(0, 0, shop_metrics::kHeroBuyWidth, 52);
    GiftButtonStyle outline;
    outline.fill = QColor::fromRgba(shop_tokens::kHeroFill);
    outline.border = QColor::fromRgba(shop_tokens::kHeroBorder);
    outline.sheen = false;
    _view = new GiftButton(l10n::tr("Посмотреть содержимое") + QStringLiteral("  ›"), open, outline, false, this);
    _view->setLabelFont(giftFont(16, 700), QColor::fromRgba(gift_tokens::kWhite));
    auto *bar = new SoldBar(auction::progress(c), QColor::fromRgba(shop_tokens::kHeroPill), this);
    // resizeEvent looks the bar up by this name, as no member holds it; the two strings have to
    // stay the same.
    bar->setObjectName(QStringLiteral("HeroSoldBar"));
    // The cover opens the collection: a click on it is a tap on the view button.
    if (open) {
        auto *tap = new GiftButton(QString(), open, GiftButtonStyle{Qt::transparent, {}, {}, h, 0, false}, false, this);
        tap->setGeometry(0, 0, h, h);
        tap->setAccessibleName(l10n::tr("Открыть содержимое") + QLatin1Char(' ') + c.title);
        // The transparent button has to be above the cover to get the click, and the badge goes
        // back above the button. The badge lets the pointer through, so that corner of the cover
        // still opens the collection.
        tap->raise();
        _badge->raise();
    }
}

// The top of the sold block, read by resizeEvent for the bar and by paintEvent for the texts under
// it, so the two move together when the buttons are stacked.
int DesktopHero::_soldTop() const { return _stacked ? 262 : 300; }

// Places the column to the right of the cover, which is as wide as the card is high; hence left =
// height + 40, with 40 kept free on the right. It also settles `_stacked`, which _soldTop()
// depends on, so that has to happen before the bar is placed.
void DesktopHero::resizeEvent(QResizeEvent *) {
    const int h = height();
    const int left = h + 40;
    const int colW = std::max(0, width() - 40 - left);
    const int both = shop_metrics::kHeroBuyWidth + 12 + shop_metrics::kHeroViewWidth;
    // A window just past the wide breakpoint leaves the column less than both buttons side by
    // side: they stand one above the other, the sold block a little higher.
    _stacked = colW < both;
    if (_stacked) {
        const int w = std::min(colW, shop_metrics::kHeroViewWidth);
        // Counted from the bottom: 24 of margin, the view button of 52, a gap of 10, then this
        // button of 52. Both take the column's width, up to that of the view button.
        _buy->setGeometry(left, h - 24 - 52 - 10 - 52, w, 52);
        _view->setGeometry(left, h - 24 - 52, w, 52);
    } else {
        const int bottom = h - 36 - 52;
        _buy->setGeometry(left, bottom, shop_metrics::kHeroBuyWidth, 52);
        _view->setGeometry(left + shop_metrics::kHeroBuyWidth + 12, bottom, shop_metrics::kHeroViewWidth, 52);
    }
    // No layout stretches the label laid over the buy button, so it is fitted here after the
    // button has its new size. It is told apart from other children by being transparent to the
    // mouse.
    for (QWidget *label : _buy->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (label->testAttribute(Qt::WA_TransparentForMouseEvents)) label->setGeometry(_buy->rect());
    // 204 + 20 is where paintEvent draws the values of the other figures, so the price widget
    // fills the first column, which the loop there leaves empty.
    _price->setGeometry(left, 204 + 20, _price->sizeHint().width(), 34);
    if (auto *bar = findChild<SoldBar *>(QStringLiteral("HeroSoldBar")))
        bar->setGeometry(left, _soldTop(), std::min(shop_metrics::kHeroSoldMax, colW), 8);
}

void DesktopHero::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor white = QColor::fromRgba(gift_tokens::kWhite);
    const QColor dim = QColor::fromRgba(shop_tokens::kHeroDim);
    const GiftCollection &c = _collection;
    painter.setPen(QPen(QColor::fromRgba(shop_tokens::kHeroBorder), 1));
    painter.setBrush(QColor::fromRgba(shop_tokens::kHeroFill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shop_metrics::kHeroRadius,
                            shop_metrics::kHeroRadius);
    // The same column as in resizeEvent. Held at 0 on a narrow card, so the text rectangles below
    // don't get a negative width.
    const int left = height() + 40;
    const int right = width() - 40;
    const int colW = std::max(0, right - left);
    // Tagline and limit pills.
    const QFont pillFont = giftFont(12, 700);
    const QString tagline = collectionTagline(c.id);
    // The tagline's width is kept because the limit pill starts 8 pixels after it.
    const double tw = auction_parts::pillWidth(tagline, pillFont);
    auction_parts::drawPill(painter, QRectF(left, 40, tw, 28), QColor::fromRgba(shop_tokens::kHeroPill),
                            gift_tokens::palette(false).accentText, tagline, pillFont);  // dark in both modes
    const QString limit = auction_parts::limitText(c);
    auction_parts::drawPill(painter, QRectF(left + tw + 8, 40, auction_parts::pillWidth(limit, pillFont), 28),
                            QColor::fromRgba(shop_tokens::kHeroPill), white, limit, pillFont);
    const QFont title = giftFont(36, 800);
    painter.setFont(title);
    painter.setPen(white);
    painter.drawText(QRect(left, 80, colW, 46), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(c.title, Qt::ElideRight, colW));
    painter.setFont(giftFont(14, 400));
    painter.setPen(dim);
    painter.drawText(QRect(left, 132, std::min(colW, shop_metrics::kHeroAboutMax), 60),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, collectionAbout(c.id));
    // Three figures: the price, what is left and the rarest share.
    const QFont label = giftFont(12, 600);
    const QFont value = giftFont(22, 800);
    // Three equal columns of at most 150: a column 360 wide gives figures of 120, one of 600 gives
    // 150 and leaves the rest empty.
    const int figW = std::min(150, colW / 3);
    const int figTop = 204;
    const struct {
        QString label, value;
        QColor colour;
    } figures[] = {
        {l10n::tr("Цена"), fmtFeathers(c.price), white},
        {l10n::tr("Осталось"), QString::number(auction::remaining(c)), white},
        {l10n::tr("Самый редкий"), QStringLiteral("1%"), QColor::fromRgba(shop_tokens::kAmber)},
    };
    for (int i = 0; i < 3; ++i) {
        const int x = left + i * figW;
        painter.setFont(label);
        painter.setPen(dim);
        painter.drawText(QRect(x, figTop, figW, 18), Qt::AlignLeft | Qt::AlignVCenter, figures[i].label);
        if (i == 0) continue;  // the price is a feather amount of its own
        painter.setFont(value);
        painter.setPen(figures[i].colour);
        painter.drawText(QRect(x, figTop + 20, figW, 34), Qt::AlignLeft | Qt::AlignVCenter, figures[i].value);
    }
    // As wide as the bar, so the percentage on the right ends where the bar does. The texts start
    // 14 below the bar's top, which is 6 below its lower edge.
    const int soldW = std::min(shop_metrics::kHeroSoldMax, colW);
    painter.setFont(giftFont(13, 500));
    painter.setPen(dim);
    painter.drawText(QRect(left, _soldTop() + 14, soldW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     auction_parts::soldText(c));
    painter.setPen(white);
    painter.setFont(giftFont(13, 700));
    painter.drawText(QRect(left, _soldTop() + 14, soldW, 20), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(auction::percent(c)) + QLatin1Char('%'));
}

// ---- Soon cards and grid ------------------------------------------------------------------------

namespace auction_parts {

// The accent colour at 15% opacity lets the card show through. The heights of 44 and 40 are
// repeated in SoonCard::_place, which has to agree with them.
GiftButtonStyle remindStyle(bool wide) {
    GiftButtonStyle style;
    style.fill = QColor::fromRgba(gift_tokens::kAccent);
    style.fill.setAlphaF(0.15);
    style.sheen = false;
    style.height = wide ? 44 : 40;
    style.radius = 12;
    return style;
}

/// The bell beside the remind button's label, ringing while reminded.
class Bell : public QWidget {
public:
    explicit Bell(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A plain field without a setter: whoever changes it has to call update() as well, as
    // SoonCard::setReminded does.
    bool ringing = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SvgIcon::paintStroked(painter, QRectF(rect()), ringing ? shop_icons::kBellRing : shop_icons::kBell,
                              giftPalette(this).accentText, 2);
    }
};

}  // namespace auction_parts

SoonCard::SoonCard(GiftCollection collection, int width, bool wide, bool reminded, std::function<void()> onToggle,
                   std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent),
      _collection(std::move(collection)),
      _wide(wide),
      _reminded(reminded) {
    setObjectName(QStringLiteral("SoonCard"));
    setFixedSize(width, heightFor(width, wide));
    // One pixel smaller than the card on each side, to leave its border visible; the mask's radius
    // is 1 less for the same reason.
    auto *cover =
        new GiftImage(_collection.cover, QSize(width - 2, width - 2), GiftFit::cover, std::round(2.0 * width), this);
    cover->setMask(auction_parts::roundedMask(cover->size(), shop_metrics::kSoonRadius - 1, false));
    // The tap button is a child of the cover, not of the card, so it moves along when the card
    // lifts. SoonGrid::resizeEvent counts on that when it fits the cover's children.
    if (onOpen) {
        auto *tap = new GiftButton(QString(), onOpen, GiftButtonStyle{Qt::transparent, {}, {}, width - 2, 0, false},
                                   false, cover);
        tap->setGeometry(cover->rect());
        tap->setAccessibleName(l10n::tr("Открыть содержимое") + QLatin1Char(' ') + _collection.title);
    }
    _cover = cover;
    // Created after the cover so that the price lies above it; _place() keeps the two at the same
    // geometry.
    _tag = new auction_parts::PaintOver([this](QPainter &painter) { _paintTag(painter); }, this);
    _remind = new GiftButton(QString(), onToggle, auction_parts::remindStyle(wide), false, this);
    _remind->setObjectName(QStringLiteral("RemindButton"));
    _bell = new auction_parts::Bell(_remind);
    _hover.setStartValue(0.0);
    _hover.setEndValue(1.0);
    _hover.setDuration(shop_metrics::kSoonHoverMs);
    // Each step of the animation moves the children and repaints the frame, since both depend on
    // lift(). Doing one without the other would pull the cover and its card apart.
    connect(&_hover, &QVariantAnimation::valueChanged, this, [this] {
        _place();
        update();
    });
    // Comes last because it writes to the button and the bell and calls _place(), which uses the
    // cover and the tag too.
    setReminded(reminded);
}

// A square cover plus a fixed part for title, date and button: a wide card of 200 is 332 high. It
// is static so that SoonGrid can work out its height before the cards have their size.
int SoonCard::heightFor(int width, bool wide) { return width + (wide ? 132 : 120); }

// Updates the card in place, without a rebuild. _place() runs at the end because the bell stands
// next to the label, and the two labels differ in width.
void SoonCard::setReminded(bool reminded) {
    _reminded = reminded;
    _remind->setLabel(reminded ? l10n::tr("Напомним") : l10n::tr("Напомнить"));
    _remind->setLabelFont(giftFont(_wide ? 15 : 14, 700), giftPalette(this).accentText);
    // The cast is sound because the constructor puts nothing but a Bell into `_bell`.
    static_cast<auction_parts::Bell *>(_bell)->ringing = reminded;
    _bell->update();
    _place();
}

// How far the card is raised at this moment: the animated share while it runs, otherwise the end
// state given by `_hovered`. That makes reduced motion work without starting the animation. Narrow
// cards stay at 0.
double SoonCard::lift() const {
    if (!_wide) return 0;
    const double t =
        _hover.state() == QAbstractAnimation::Running ? _hover.currentValue().toDouble() : (_hovered ? 1.0 : 0.0);
    return shop_metrics::kSoonLift * t;
}

void SoonCard::enterEvent(QEnterEvent *) {
    _hovered = true;
    if (!_wide) return;
    // If the pointer returns while the card is still sinking, the running animation turns round
    // from where it is, and start() has no effect on a running one. So the card doesn't jump.
    _hover.setDirection(QAbstractAnimation::Forward);
    if (giftMotionReduced(this)) _place();
    else _hover.start();
    update();
}

void SoonCard::leaveEvent(QEvent *) {
    _hovered = false;
    if (!_wide) return;
    // Played backwards, the same animation goes from 1 to 0, so a card at rest in its raised place
    // sinks from there.
    _hover.setDirection(QAbstractAnimation::Backward);
    if (giftMotionReduced(this)) _place();
    else _hover.start();
    update();
}

void SoonCard::resizeEvent(QResizeEvent *) { _place(); }

// Places the children for the current lift. `dy` is 0 at rest and negative when raised, so cover,
// tag and button go up by the same amount and keep their distances.
void SoonCard::_place() {
    const int dy = -int(std::round(lift()));
    const int w = width();
    // The lifted card draws inside its own box: the box keeps its place in the grid.
    _cover->move(1, 1 + dy + shop_metrics::kSoonLift);
    _tag->setGeometry(_cover->geometry());
    const int pad = _wide ? 14 : 12;
    const int bh = _wide ? 44 : 40;
    _remind->setGeometry(pad, height() - pad - bh + dy, w - 2 * pad, bh);
    const int label = QFontMetrics(giftFont(_wide ? 15 : 14, 700)).horizontalAdvance(_remind->accessibleName());
    const int s = 18;
    // The bell ends 8 pixels before the centred label. On a wide card of 200 the button is 172; a
    // label of 90 starts at 41, so the bell is at 15. With a long label it stops 8 from the
    // button's edge.
    _bell->setGeometry(std::max(8, (_remind->width() - label) / 2 - s - 8), (bh - s) / 2, s, s);
}

void SoonCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GiftPalette p = giftPalette(this);
    const double lift = this->lift();
    const double t = _wide ? lift / shop_metrics::kSoonLift : 0;
    QColor border = p.cardBorder;
    if (_wide) {
        const QColor hover = QColor::fromRgba(shop_tokens::kSoonHoverBorder);
        // Mixes each colour channel by the lifted share: at 0 the border is the palette's, at 1
        // the hover colour, so it changes in step with the movement.
        border = QColor::fromRgbF(border.redF() + (hover.redF() - border.redF()) * t,
                                  border.greenF() + (hover.greenF() - border.greenF()) * t,
                                  border.blueF() + (hover.blueF() - border.blueF()) * t);
    }
    // The frame is kSoonLift shorter than the widget. At rest the spare strip is above it, fully
    // raised it is below, so the frame stays inside the widget's box throughout.
    const QRectF box =
        QRectF(0.5, 0.5 + shop_metrics::kSoonLift - lift, width() - 1, height() - 1 - shop_metrics::kSoonLift);
    painter.setPen(QPen(border, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(box, shop_metrics::kSoonRadius, shop_metrics::kSoonRadius);
    const int w = width();
    // The texts hang from the cover's present position, not from a fixed number, so they rise with
    // it. That is why _place() has to run before the repaint.
    const int coverBottom = _cover->geometry().bottom();
    const int pad = _wide ? 14 : 12;
    const QFont title = giftFont(_wide ? 17 : 15, 800);
    painter.setFont(title);
    painter.setPen(p.strong);
    painter.drawText(QRect(pad, coverBottom + 10, w - 2 * pad, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(_collection.title, Qt::ElideRight, w - 2 * pad));
    const QString start = giftDate(_collection.startsAt) + QStringLiteral(" · ") + QString::number(_collection.total) +
                          QLatin1Char(' ') + l10n::tr("шт.");
    // One line, shrunk to fit the card.
    int px = _wide ? 13 : 12;
    while (px > 9 && QFontMetrics(giftFont(px, 500)).horizontalAdvance(start) > w - 2 * pad) --px;
    // The loop above stops at 9 pixels; a line that is still too long at that size is elided.
    painter.setFont(giftFont(px, 500));
    painter.setPen(p.dim);
    painter.drawText(QRect(pad, coverBottom + 34, w - 2 * pad, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(giftFont(px, 500)).elidedText(start, Qt::ElideRight, w - 2 * pad));
}

void SoonCard::_paintTag(QPainter &painter) {
    // The price over the cover's bottom right, with its feather.
    const QFont priceFont = giftFont(13, 800);
    const QString price = fmtFeathers(_collection.price);
    const int pw = QFontMetrics(priceFont).horizontalAdvance(price) + 20;
    // Measured in the tag layer, which has the cover's size: 10 pixels from the right and lower
    // edges and 26 high, with 10 of air on either side of the price.
    const QRectF tag(_tag->width() - 10 - pw, _tag->height() - 10 - 26, pw, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(shop_tokens::kPriceTag));
    painter.drawRoundedRect(tag, 13, 13);
    painter.setFont(priceFont);
    painter.setPen(QColor::fromRgba(gift_tokens::kWhite));
    painter.drawText(tag, Qt::AlignCenter, price);
}

SoonGrid::SoonGrid(QList<GiftCollection> collections, int columns, const GiftReminderSet &reminders,
                   std::function<void(QString)> onToggle, CollectionAction onOpen, QWidget *parent)
    : QWidget(parent),
      _columns(std::max(1, columns)) {
    setObjectName(QStringLiteral("SoonGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height follows from the card width and the number of rows, so the layout has to ask
    // heightForWidth() instead of relying on the hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const bool wide = _columns > 2;
    for (const GiftCollection &c : collections) {
        const QString id = c.id;
        // The width of 200 is provisional; resizeEvent gives the cards their real size once the
        // grid's width is known. `wide` is fixed here, so another column count needs a new grid.
        auto *card = new SoonCard(
            c, 200, wide, reminders.contains(id),
            [onToggle, id] {
                // The card's callback is set in any case, so a missing handler is caught here, at
                // the click.
                if (onToggle) onToggle(id);
            },
            onOpen ? std::function<void()>([onOpen, c] { onOpen(c); }) : std::function<void()>(), this);
        _cards.append(card);
    }
}

// Shares out what the gaps leave, rounded down: 400 wide with two columns and a gap of 12 gives
// 194. Pixels left over stay at the right. The lower bound of 1 keeps a grid without a width yet
// from getting negative sizes.
int SoonGrid::_cardWidthFor(int width) const { return std::max(1, (width - (_columns - 1) * gap()) / _columns); }

int SoonGrid::cardWidth() const { return _cardWidthFor(width()); }

int SoonGrid::heightForWidth(int width) const {
    // Rounds up, so a partly filled last row counts: five cards in two columns make (5 + 1) / 2 =
    // 3 rows. An empty grid returns 0 before the gaps are added, which would otherwise be -1 times
    // the gap.
    const int rows = (int(_cards.size()) + _columns - 1) / _columns;
    if (rows == 0) return 0;
    return rows * SoonCard::heightFor(_cardWidthFor(width), _columns > 2) + (rows - 1) * gap();
}

QSize SoonGrid::sizeHint() const { return {400, heightForWidth(400)}; }

// Changes the cards that exist, so their covers and the layout stay as they are when a reminder is
// switched.
void SoonGrid::setReminders(const GiftReminderSet &reminders) {
    for (SoonCard *card : std::as_const(_cards)) card->setReminded(reminders.contains(card->collection().id));
}

void SoonGrid::resizeEvent(QResizeEvent *) {
    const int w = cardWidth();
    const int h = SoonCard::heightFor(w, _columns > 2);
    // A new card width gives the cards new covers: the cards are laid anew at their size.
    for (int i = 0; i < _cards.size(); ++i) {
        SoonCard *card = _cards[i];
        const int row = i / _columns;
        const int col = i % _columns;
        // The cast holds because SoonCard stores the GiftImage it made as its cover. The cover is
        // resized before the card, since the card's resize leads to _place(), which copies the
        // cover's geometry to the price tag.
        if (auto *cover = static_cast<GiftImage *>(card->cover())) {
            cover->setFixedSize(w - 2, w - 2);
            // The old mask would go on clipping at the former size, and the tap button isn't in a
            // layout, so both are fitted again by hand.
            cover->setMask(auction_parts::roundedMask(cover->size(), shop_metrics::kSoonRadius - 1, false));
            for (QWidget *tap : cover->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                tap->setGeometry(cover->rect());
        }
        card->setFixedSize(w, h);
        card->move(col * (w + gap()), row * (h + gap()));
    }
}

// ---- Sold rows ----------------------------------------------------------------------------------

SoldRow::SoldRow(GiftCollection collection, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _collection(std::move(collection)),
      _onTap(std::move(onTap)),
      _cover(new GiftImage(_collection.cover, QSize(shop_metrics::kSoldCover, shop_metrics::kSoldCover), GiftFit::cover,
                           shop_metrics::kSoldCoverDecode, this)) {
    setObjectName(QStringLiteral("SoldRow"));
    setFixedHeight(shop_metrics::kSoldRowHeight);
    // The row has a single tap target, so a click on the picture has to pass through to the row's
    // release handler.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->setMask(auction_parts::roundedMask(_cover->size(), 14));
    _cover->move(12, (shop_metrics::kSoldRowHeight - shop_metrics::kSoldCover) / 2);
    if (_onTap) setCursor(Qt::PointingHandCursor);
    setAccessibleName(_collection.title);
}

// The width is nominal, as the row draws itself from its real width; the height is the one the
// constructor fixed.
QSize SoldRow::sizeHint() const { return {400, shop_metrics::kSoldRowHeight}; }

void SoldRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GiftPalette p = giftPalette(this);
    painter.setPen(QPen(p.cardBorder, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const QFont pillFont = giftFont(12, 700);
    const QString sold = l10n::tr("Распродано");
    const double pw = auction_parts::pillWidth(sold, pillFont);
    // The pill is measured first, from the right edge inwards, because the room for the title
    // depends on how wide its translated text is.
    const QRectF pill(width() - 14 - pw, (height() - 26) / 2.0, pw, 26);
    auction_parts::drawPill(painter, pill, QColor::fromRgba(shop_tokens::kSoldFill),
                            QColor::fromRgba(shop_tokens::kSoldText), sold, pillFont);
    const int left = 12 + shop_metrics::kSoldCover + 14;
    // The title starts 14 after the cover and ends 10 before the pill, elided if it is longer. In
    // a row too narrow for both the width is 0 and the pill keeps its place.
    const int textW = std::max(0, int(pill.left()) - 10 - left);
    const QFont title = giftFont(16, 700);
    painter.setFont(title);
    painter.setPen(p.strong);
    painter.drawText(QRect(left, height() / 2 - 21, textW, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(_collection.title, Qt::ElideRight, textW));
    painter.setFont(giftFont(13, 500));
    painter.setPen(p.dim);
    painter.drawText(QRect(left, height() / 2 + 2, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(_collection.sold) + QLatin1Char(' ') + l10n::tr("из") + QLatin1Char(' ') +
                         QString::number(_collection.total));
}

// Same rule as for the pill and the banner: a left release inside the row, and nothing happens
// when no callback was given.
void SoldRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}
