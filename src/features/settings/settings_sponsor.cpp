// The donation page: the tiers and their formatting, the amount rows, the emblem, the
// certificate card, the two layouts of the view, and the section that starts the payment.

#include "features/settings/sponsor_section.h"
#include "features/settings/sponsor_tokens.h"
#include "l10n/l10n.h"
#include "services/pay_checkout.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/hologram.h"
#include "widgets/kept_picture.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/membership_card.h"
#include "widgets/rolling_amount.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"
#include "widgets/tilt_card.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace settings {

namespace {

// The no-break space keeps an amount and its ruble sign on one line. formatThousands and formatRub
// both insert it, so their output has the same spacing as the price labels in sponsorAmounts.
const QChar kNbsp(0x00A0);

// Icons of the tiers (24 x 24, stroked).
constexpr auto kWaveIcon =
    "M7 11V6.5a1.5 1.5 0 0 1 3 0V11M10 10V4.5a1.5 1.5 0 0 1 3 0V10M13 10V5.5a1.5 1.5 0 0 1 3 0V12M16 "
    "12V8.5a1.5 1.5 0 0 1 3 0V14a7 7 0 0 1-7 7h-1a6 6 0 0 1-5-2.7L3.4 14a1.5 1.5 0 0 1 2.4-1.8L7 13.5";
constexpr auto kCoffeeIcon = "M4 9h12v6a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5zM16 11h1.5a2.5 2.5 0 0 1 0 5H16M8 3v3M12 3v3";
constexpr auto kDnsIcon = "M4 4h16v6H4zM4 14h16v6H4zM7.5 7h.01M7.5 17h.01M11 7h6M11 17h6";
constexpr auto kChipIcon = "M7 7h10v10H7zM10 10h4v4h-4zM9 3v4M15 3v4M9 17v4M15 17v4M3 9h4M3 15h4M17 9h4M17 15h4";
constexpr auto kRocketIcon =
    "M12 15l-3-3a16 16 0 0 1 9-9c1 0 2 1 2 2a16 16 0 0 1-9 9zM9 12H5l2-4h4M12 15v4l4-2v-4M6.5 16.5C5 18 5 "
    "20 5 20s2 0 3.5-1.5";
constexpr auto kDiamondIcon = "M6 4h12l3 5-9 11L3 9zM3 9h18M9 4l3 16M15 4l-3 16";
constexpr auto kFoundationIcon = "M3 10l9-6 9 6M5 10v9M19 10v9M9.5 10v9M14.5 10v9M3 20h18";
// Drawn filled in the emblem and beside the certificate title, and stroked in an amount row when
// _amountIcon finds no icon for a title.
constexpr auto kHeartIcon = "M12 20s-7-4.5-8.5-9A4.5 4.5 0 0 1 12 7a4.5 4.5 0 0 1 8.5 4C19 15.5 12 20 12 20z";
constexpr auto kCheckIcon = "M5 12.5l4.5 4.5L19 7.5";

QColor sponsorAccent(const ThemeTokens &t) { return t.isDark() ? sponsorm::kAccentDark : sponsorm::kAccentLight; }

// White at the given opacity, from 0 (clear) to 1 (solid). The certificate styles and the emblem
// border take their tints from here.
QColor sponsorWhite(double alpha) {
    QColor c = sponsorm::kWhite;
    c.setAlphaF(float(alpha));
    return c;
}

double lineOf(const TextStyle &style) {
    return style.height ? *style.height * style.size : QFontMetricsF(style.font()).height();
}

// Draws one line of `text` in `style` from the top of its line box, elided to `width`.
void drawLine(QPainter &p, const TextStyle &style, QPointF topLeft, double width, const QString &text,
              Qt::Alignment align = Qt::AlignLeft) {
    // Elision uses the same font as the drawing, and a negative width counts as 0, which can
    // happen when a narrow row leaves no room for its title.
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width));
    const double line = lineOf(style);
    // Centres the font's natural height in the line box, then steps down to the baseline. A 22 px
    // line with metrics of height 26 and ascent 20 gives -2 + 20, so the baseline sits 18 px below
    // the top and the glyph box reaches 2 px over each edge.
    const double baseline = topLeft.y() + (line - metrics.height()) / 2 + metrics.ascent();
    double x = topLeft.x();
    // Alignment is worked out from the elided text, not the full one, so a shortened line is still
    // centred or right-aligned within the width.
    if (align & Qt::AlignHCenter) x += (width - metrics.horizontalAdvance(shown)) / 2;
    if (align & Qt::AlignRight) x += width - metrics.horizontalAdvance(shown);
    p.setFont(font);
    p.setPen(style.color);
    p.drawText(QPointF(x, baseline), shown);
}

// ---- The amount row -------------------------------------------------------------------------

class AmountRow : public QWidget {
public:
    AmountRow(AppState &state, SponsorTileVm tile, bool selected, bool divider, bool dense, std::function<void()> onTap,
              QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _tile(std::move(tile)),
          _selected(selected),
          _divider(divider),
          _dense(dense),
          _onTap(std::move(onTap)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        _check.setStartValue(0.0);
        _check.setEndValue(1.0);
        _check.setDuration(sponsorm::kCheckFadeMs);
        // A row that starts selected is put at the end of the fade, so its tick is there at once
        // without animating. The duration has to be set first, because the current time is limited
        // to it.
        _check.setCurrentTime(selected ? sponsorm::kCheckFadeMs : 0);
        // While the fade runs, each step repaints the row, and paintEvent reads the tick's opacity
        // back from the animation.
        connect(&_check, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The name is translated when it is set, so it goes stale on a language change;
        // retranslate builds it again.
        setAccessibleName(l10n::tr(_tile.title) + QLatin1Char(' ') + _tile.priceLabel);
    }

    bool isSelected() const { return _selected; }
    double checkOpacity() const { return _check.currentValue().toDouble(); }
    // The height depends on density alone and not on the text. AmountCard sums it for its own
    // height and stacks the rows by it, so the two agree.
    double rowHeight() const { return _dense ? sponsorm::kRowHeightDense : sponsorm::kRowHeight; }

    void setSelected(bool selected) {
        // SponsorView::setValues calls this for all rows on every refresh. Returning early here
        // keeps unchanged rows from restarting their fade or announcing themselves again.
        if (selected == _selected) return;
        _selected = selected;
        kitRunTowards(_check, selected, _state);
        if (QAccessible::isActive()) {
            // The event carries the flags that changed, not their new values. A screen reader asks
            // state() for those, so _selected has to be updated before the event goes out.
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
        // The price switches weight and colour at once, while the tick fades. This repaint shows
        // the price change without waiting for the animation's first step.
        update();
    }
    void retranslate() {
        setAccessibleName(l10n::tr(_tile.title) + QLatin1Char(' ') + _tile.priceLabel);
        update();
    }

    QSize sizeHint() const override { return {320, int(rowHeight())}; }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs a left press that began on this row and a release still inside it. Dragging
        // off the row before letting go cancels it.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        if (tap && _onTap) _onTap();
    }

    void paintEvent(QPaintEvent *) override {
        const auto tokens = _state.tokens();
        const ThemeTokens &t = *tokens;
        const QColor accent = sponsorAccent(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        const double plate = _dense ? sponsorm::kPlateDense : sponsorm::kPlate;
        const double icon = _dense ? sponsorm::kPlateIconDense : sponsorm::kPlateIcon;
        const double textSize = _dense ? sponsorm::kRowTextDense : sponsorm::kRowText;
        const double slot = _dense ? sponsorm::kCheckSlotDense : sponsorm::kCheckSlot;
        const double x0 = sponsorm::kRowInset;

        // The plate is a square centred vertically at the row's left inset; the title starts from
        // its right edge.
        const QRectF plateRect(x0, (h - plate) / 2, plate, plate);
        const auto [top, bottom] = kitPlateFill(accent);
        QLinearGradient fill(plateRect.topLeft(), plateRect.bottomLeft());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        QPainterPath platePath;
        platePath.addRoundedRect(plateRect, sponsorm::kPlateRadius, sponsorm::kPlateRadius);
        p.fillPath(platePath, fill);
        SvgIcon::paint(p, QRectF(plateRect.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                       {.path = _amountIcon(_tile.title), .size = icon, .color = fixed::kOnColor});

        // The selected price is semibold in the accent colour, the others regular and dim. Its
        // width is measured with the font in use, so on selection the text grows to the left and
        // its right edge stays put.
        const TextStyle price =
            _selected ? ts(accent, {.size = textSize, .weight = 600}) : ts(t.dim, {.size = textSize});
        const QFont priceFont = price.font();
        const double priceWidth = tabularWidth(priceFont, _tile.priceLabel);
        // The row is laid out from the right: tick slot, price, then whatever is left for the
        // title. The slot is reserved even without a tick, so prices line up across rows. In a 320
        // px row with a 30 px slot and a 60 px price, the price starts at 230 and the title has to
        // end by 222.
        const double slotX = width() - slot;
        const double priceX = slotX - priceWidth;
        const QFontMetricsF priceMetrics(priceFont);
        p.setPen(price.color);
        drawTabular(p, QPointF(priceX, (h - priceMetrics.height()) / 2 + priceMetrics.ascent()), priceFont,
                    _tile.priceLabel);

        const double titleX = plateRect.right() + sponsorm::kTitleGap;
        const TextStyle title = ts(t.text, {.size = textSize});
        // The 8 px is the least gap between title and price. A long translation is cut with an
        // ellipsis and does not run into the amount.
        drawLine(p, title, QPointF(titleX, (h - lineOf(title)) / 2), priceX - 8 - titleX, l10n::tr(_tile.title));

        const double check = checkOpacity();
        // The opacity is tested rather than _selected, so a row that has just lost the selection
        // goes on drawing its tick until the fade is over.
        if (check > 0) {
            p.setOpacity(check);
            const double c = sponsorm::kCheckSize;
            SvgIcon::paint(p, QRectF(slotX + (slot - c) / 2, (h - c) / 2, c, c),
                           {.path = QString::fromLatin1(kCheckIcon), .size = c, .color = accent, .strokeWidth = 2.4});
            // Full opacity has to come back here, or the divider drawn next would fade along with
            // the tick.
            p.setOpacity(1);
        }
        // The divider starts at the plate's left edge and runs to the right edge of the row.
        // SponsorView leaves it out on the last row, where the card ends.
        if (_divider) {
            p.setPen(QPen(t.border, kit::kDividerHeight));
            p.drawLine(QPointF(x0, h - 0.25), QPointF(width(), h - 0.25));
        }
    }

private:
    AppState &_state;
    SponsorTileVm _tile;
    bool _selected;
    bool _divider;
    bool _dense;
    std::function<void()> _onTap;
    bool _pressed = false;
    QVariantAnimation _check;
};

// The rows are announced as buttons with their selected state.
class AmountRowAccessible : public QAccessibleWidget {
public:
    explicit AmountRowAccessible(AmountRow *row)
        : QAccessibleWidget(row, QAccessible::Button) {}
    QAccessible::State state() const override {
        // The base class supplies the general widget flags such as enabled and visible; the
        // selection is added on top as both checked and selected.
        QAccessible::State s = QAccessibleWidget::state();
        const auto *row = static_cast<const AmountRow *>(widget());
        s.checkable = true;
        s.checked = row->isSelected();
        s.selectable = true;
        s.selected = row->isSelected();
        return s;
    }
};

// Qt offers new objects to this factory along with a class name. AmountRow has no Q_OBJECT and
// reports its base class there, so it is recognised by a cast instead. Returning null lets Qt go
// on looking for another interface.
QAccessibleInterface *amountRowFactory(const QString &, QObject *object) {
    if (auto *row = dynamic_cast<AmountRow *>(object)) return new AmountRowAccessible(row);
    return nullptr;
}

// The amount card: the rows in the theme's card colour, radius 14, clipped.
class AmountCard : public QWidget {
public:
    AmountCard(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The rows become children of the card, which then owns and deletes them. They get their
    // positions in resizeEvent, so they should be handed over before the card is given its size.
    void setRows(QList<AmountRow *> rows) {
        _rows = std::move(rows);
        for (AmountRow *row : _rows) row->setParent(this);
    }
    // Height the card needs to show its rows in full. SponsorView reads it when laying out,
    // because it does not depend on the width.
    double heightOf() const {
        double h = 0;
        for (const AmountRow *row : _rows) h += row->rowHeight();
        return h;
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        double y = 0;
        for (AmountRow *row : _rows) {
            row->setGeometry(0, int(std::round(y)), width(), int(row->rowHeight()));
            y += row->rowHeight();
        }
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), sponsorm::kAmountCardRadius, sponsorm::kAmountCardRadius);
        // The mask cuts the child rows to the rounded shape as well. The rounded path filled in
        // paintEvent shapes only the card's own background.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), sponsorm::kAmountCardRadius, sponsorm::kAmountCardRadius);
        p.fillPath(card, tokens->cardBg);
    }

private:
    AppState &_state;
    QList<AmountRow *> _rows;
};

// ---- The emblem -----------------------------------------------------------------------------

class Emblem : public QWidget {
public:
    explicit Emblem(double size, QWidget *parent = nullptr)
        : QWidget(parent),
          _size(size) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The widget takes whole pixels, rounded up, while the drawing keeps the exact size, so a
        // fractional size is not cut off.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, _size, _size);
        // Corner radius and heart scale with the emblem: at 100 px they are 27 and 53 px.
        const double radius = 0.27 * _size;
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, sponsorm::kEmblemTop);
        fill.setColorAt(1, sponsorm::kEmblemBottom);
        QPainterPath shape;
        // The half-pixel inset keeps the 1 px border, which is centred on the path, inside the
        // widget.
        shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.fillPath(shape, fill);
        p.setPen(QPen(sponsorWhite(sponsorm::kEmblemBorderAlpha), 1));
        p.drawPath(shape);
        const double icon = 0.53 * _size;
        SvgIcon::paint(p, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                       {.path = QString::fromLatin1(kHeartIcon), .size = icon, .color = fixed::kOnColor, .fill = true});
    }

private:
    double _size;
};

// ---- The certificate face -------------------------------------------------------------------

TextStyle faceTitleStyle(double s) {
    // The four face styles take the scale s and multiply size and letter spacing by it, so a
    // smaller card keeps its proportions. At 0.8 this title is 17.6 px with -0.4 px spacing.
    return ts(sponsorm::kWhite, {.size = 22 * s, .weight = 700, .letterSpacing = -0.5 * s, .height = 1.0});
}
TextStyle faceSubtitleStyle(double s) {
    return ts(sponsorWhite(sponsorm::kSubtitleAlpha), {.size = 10.5 * s, .weight = 600, .letterSpacing = 1.6 * s});
}
TextStyle faceAmountStyle(double s) {
    return ts(sponsorm::kWhite, {.size = 38 * s, .weight = 700, .letterSpacing = -1.2 * s, .height = 1.0});
}
TextStyle faceNameStyle(double s) {
    return ts(sponsorWhite(sponsorm::kNameAlpha), {.size = 11.5 * s, .weight = 600, .letterSpacing = 1.8 * s});
}

// The card's content: the title with the heart, the subtitle, then at the bottom the amount over
// the name, and the hologram on the right. `s` scales it for a card drawn smaller than 340 px.
class CertificateFace : public QWidget {
public:
    /// With `layoutWidth` > 0 the face scales itself to a card drawn narrower than that.
    CertificateFace(AppState &state, qint64 amount, bool animate, double layoutWidth, QWidget *parent = nullptr)
        : QWidget(parent),
          _layoutWidth(layoutWidth) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The counter is a child of the face and formats its number with formatRub.
        // SponsorCertificate::_applyTexts relies on this parent link to find the face again.
        _amount = new RollingAmount(amount, &formatRub, faceAmountStyle(1), animate, &state, this);
        _hologram = new Hologram(40, 0, this);
    }

    RollingAmount *amount() const { return _amount; }
    Hologram *hologram() const { return _hologram; }
    const QString &subtitle() const { return _subtitle; }
    const QString &name() const { return _name; }
    void setTexts(QString subtitle, QString name) {
        _subtitle = std::move(subtitle);
        _name = std::move(name);
        kept::update(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The face lies inside the card's side insets, so they are added back before comparing
        // with the layout width. With a layout width of 340, a 272 px card gives 0.8: the hologram
        // becomes 32 px and the amount 30.4 px. The scale never goes above 1, and a layout width
        // of 0 turns scaling off.
        const double cardWidth = width() + 2 * cardkit::kInsetX;
        const double scale = _layoutWidth > 0 ? std::min(1.0, cardWidth / _layoutWidth) : 1.0;
        // Style and hologram size are pushed to the children only when the scale changes; the
        // positions below are worked out on every resize.
        if (scale != _scale) {
            _scale = scale;
            _amount->setStyle(faceAmountStyle(scale));
            _hologram->setSize(40 * scale);
        }
        const double s = _scale;
        const double holo = 40 * s;
        const double nameLine = lineOf(faceNameStyle(s));
        const double amountLine = lineOf(faceAmountStyle(s));
        const double bottom = height();
        _hologram->move(int(std::round(width() - holo)), int(std::round(bottom - holo)));
        // Stacked from the bottom up: name line, an 8 px gap, then the amount. At scale 1 in a
        // face 160 px high with a 14 px name line, the amount starts at 160 - 14 - 8 - 38 = 100.
        const double amountTop = bottom - nameLine - 8 * s - amountLine;
        // The amount stops 12 px, scaled, before the hologram in the bottom right corner. The name
        // in paintEvent keeps the same distance.
        _amount->setGeometry(0, int(std::round(amountTop)), int(std::max(0.0, width() - holo - 12 * s)),
                             int(std::ceil(amountLine)));
    }

    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A repaint of one part (the hologram beside the name, on every tilt step) lays out
        // no line it does not touch; the margin takes in the glyphs' overhang.
        const QRectF exposed = QRectF(event->rect()).adjusted(-6, -6, 6, 6);
        const double s = _scale;
        const TextStyle title = faceTitleStyle(s);
        const double titleLine = lineOf(title);
        if (exposed.intersects(QRectF(0, 0, width(), titleLine))) {
            const QString titleText = l10n::tr("Спонсорство");
            const double titleWidth = QFontMetricsF(title.font()).horizontalAdvance(titleText);
            drawLine(p, title, QPointF(0, 0), width() - 22 * s, titleText);
            // The heart follows the title at a 6 px gap but stays inside the face. At scale 1 and
            // a width of 300, a 140 px title puts it at 146; a 290 px title is elided to 278 and
            // the heart is held at 278.
            const double heart = 22 * s;
            SvgIcon::paint(p,
                           QRectF(std::min(titleWidth + 6 * s, width() - heart), (titleLine - heart) / 2, heart, heart),
                           {.path = QString::fromLatin1(kHeartIcon),
                            .size = heart,
                            .color = sponsorWhite(sponsorm::kHeartAlpha),
                            .fill = true});
        }
        const TextStyle subtitle = faceSubtitleStyle(s);
        if (exposed.intersects(QRectF(0, titleLine + 6 * s, width(), lineOf(subtitle))))
            drawLine(p, subtitle, QPointF(0, titleLine + 6 * s), width(), _subtitle);

        const TextStyle name = faceNameStyle(s);
        const double nameTop = height() - lineOf(name);
        const double nameWidth = width() - 40 * s - 12 * s;
        // The extra pixel in height covers the shadow, which is drawn first and 1 px lower so that
        // the name lies on top of it.
        if (exposed.intersects(QRectF(0, nameTop, nameWidth, lineOf(name) + 1))) {
            TextStyle shadow = name;
            QColor shade = sponsorm::kShadow;
            shade.setAlphaF(float(sponsorm::kNameShadowAlpha));
            shadow.color = shade;
            drawLine(p, shadow, QPointF(0, nameTop + 1), nameWidth, _name);
            drawLine(p, name, QPointF(0, nameTop), nameWidth, _name);
        }
    }

private:
    double _layoutWidth;
    double _scale = 1;
    RollingAmount *_amount;
    Hologram *_hologram;
    QString _subtitle;
    QString _name;
};

// The part of the app state that decides how the certificate is built: with reduced motion it is a
// flat card and a counter that does not animate, otherwise a tilting card.
struct CertificateSlice {
    bool reduced = false;
    bool operator==(const CertificateSlice &) const = default;
};

}  // namespace

// ---- Tiers and formatting ---------------------------------------------------------------------

const QList<SponsorAmount> &sponsorAmounts() {
    // Every space of a price is a no-break space (U+00A0).
    static const QList<SponsorAmount> tiers{
        {"sponsor100", QStringLiteral("100\u00A0₽"), "Жест"},
        {"sponsor250", QStringLiteral("250\u00A0₽"), "Кофе"},
        {"sponsor500", QStringLiteral("500\u00A0₽"), "Серверы"},
        {"sponsor1000", QStringLiteral("1\u00A0000\u00A0₽"), "Месяц машин"},
        {"sponsor5000", QStringLiteral("5\u00A0000\u00A0₽"), "Развитие"},
        {"sponsor10000", QStringLiteral("10\u00A0000\u00A0₽"), "Большой вклад"},
        {"sponsor25000", QStringLiteral("25\u00A0000\u00A0₽"), "Опора"},
    };
    // The position in this list is the index the rows, the view and the section all use for a
    // tier. The title is also the translation key and the key in _amountIcon, so a renamed title
    // has to be changed there too or its row falls back to the heart.
    return tiers;
}

QString formatThousands(qint64 n) {
    // Negative amounts are shown as 0, so the grouping loop never meets a minus sign.
    const QString digits = QString::number(std::max<qint64>(0, n));
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        // A space goes in wherever the number of digits still to come is a multiple of three. For
        // 25000 that is at index 2 with three digits left, giving 25 000; the test on i keeps a
        // space from leading a number such as 100.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(kNbsp);
        out.append(digits.at(i));
    }
    return out;
}

QString formatRub(qint64 n) { return formatThousands(n) + kNbsp + QStringLiteral("₽"); }

// Reads the amount back out of a price label, so the certificate's counter needs no number of its
// own. Spaces and the currency sign are skipped, and 5 000 ₽ gives 5000. Labels have to be whole
// rubles, since the digits after a decimal comma would be joined on. No digits, or too many for 64
// bits, gives 0.
qint64 _rubles(const QString &priceLabel) {
    QString digits;
    for (const QChar c : priceLabel)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

QString _amountIcon(const QString &title) {
    static const QHash<QString, const char *> icons{
        {QStringLiteral("Жест"), kWaveIcon},        {QStringLiteral("Кофе"), kCoffeeIcon},
        {QStringLiteral("Серверы"), kDnsIcon},      {QStringLiteral("Месяц машин"), kChipIcon},
        {QStringLiteral("Развитие"), kRocketIcon},  {QStringLiteral("Большой вклад"), kDiamondIcon},
        {QStringLiteral("Опора"), kFoundationIcon},
    };
    // The lookup takes the untranslated title, so the icon does not depend on the language. An
    // unknown title gets the heart.
    return QString::fromLatin1(icons.value(title, kHeartIcon));
}

// ---- SponsorCertificate -----------------------------------------------------------------------

SponsorCertificate::SponsorCertificate(AppState &state, SponsorTileVm tile, QString ownerName, double layoutWidth,
                                       QWidget *parent)
    : QWidget(parent),
      _state(state),
      _tile(std::move(tile)),
      _ownerName(std::move(ownerName)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QPointer<SponsorCertificate> self(this);
    // Builds the card again when the reduced-motion setting changes, since the flat and the
    // tilting version are different widgets around a new face.
    observeSlice(
        this, &state, [](const AppState &s) { return CertificateSlice{s.motionReduced()}; },
        [self, layoutWidth](const CertificateSlice &slice) {
            if (!self) return;
            SponsorCertificate &c = *self;
            // The value is read from the old counter before that is replaced, so the new card goes
            // on from the same amount. Without a counter yet, it comes from the tile's price
            // label.
            const qint64 shown = c._amount ? c._amount->value() : _rubles(c._tile.priceLabel);
            if (c._face) c._face->deleteLater();
            c._face = nullptr;
            // heightForWidth takes the tilt card's answer when this is set, so it must not keep
            // pointing at a card that is about to be deleted.
            c._tilt = nullptr;
            // A flat card is laid out where it stands, so its content scales itself; a tilting
            // one is laid out at the layout width and drawn scaled.
            auto *face = new CertificateFace(c._state, shown, !slice.reduced, slice.reduced ? layoutWidth : 0);
            auto *card =
                new MembershipCard(CardFinish{sponsorm::kFinishBase, sponsorm::kFinishMid, sponsorm::kFinishGlow},
                                   sponsorm::kCertificateSeed, face);
            c._amount = face->amount();
            c._hologram = face->hologram();
            if (slice.reduced) {
                card->setParent(&c);
                c._face = card;
            } else {
                // The tilt callback holds a guarded pointer, because it may be called after the
                // hologram is gone.
                QPointer<Hologram> holo(face->hologram());
                c._tilt = new TiltCard(
                    card,
                    [holo](QPointF tilt) {
                        // Tilt becomes one phase for the hologram, with the horizontal part
                        // counting twice as much as the vertical. A tilt of (0.5, -0.5) gives 0.8
                        // - 0.4 = 0.4.
                        if (holo) holo->setPhase(1.6 * tilt.x() + 0.8 * tilt.y());
                    },
                    layoutWidth, &c);
                c._face = c._tilt;
            }
            c._applyTexts();
            // A replacement card gets no resize event from the unchanged parent, and a child added
            // to a visible widget stays hidden, so it is sized and shown by hand.
            c._face->setGeometry(c.rect());
            c._face->show();
            // The tilting and the flat card work out their heights differently, so the parent
            // layout is told to ask again.
            c.updateGeometry();
        });
    watchTokens(this, state, [self](const ThemeTokens &) {
        if (self) self->_applyTexts();
    });
}

void SponsorCertificate::setValues(const SponsorTileVm &tile, const QString &ownerName) {
    _tile = tile;
    _ownerName = ownerName;
    // The existing counter gets the new value, so picking another tier does not rebuild the card.
    if (_amount) _amount->setValue(_rubles(tile.priceLabel));
    _applyTexts();
}

QString SponsorCertificate::nameText() const {
    // A name that is empty or only spaces is replaced by a fixed text; otherwise the name is
    // upper-cased as entered.
    return _ownerName.trimmed().isEmpty() ? QStringLiteral("HADREL MEMBER") : _ownerName.toUpper();
}

QString SponsorCertificate::subtitleText() const {
    return (l10n::tr("Разовый вклад") + QStringLiteral(" · ") + l10n::tr(_tile.title)).toUpper();
}

void SponsorCertificate::_applyTexts() {
    if (!_amount) return;
    // The face is reached through the counter's parent, because _face holds the outer widget,
    // either the card or the tilt wrapper around it.
    if (auto *face = dynamic_cast<CertificateFace *>(_amount->parentWidget()))
        face->setTexts(subtitleText(), nameText());
}

int SponsorCertificate::heightForWidth(int width) const {
    if (_tilt) return _tilt->heightForWidth(width);
    // The flat card has a fixed aspect ratio, so its height follows from the width alone.
    return int(std::round(width / cardkit::kAspect));
}

QSize SponsorCertificate::sizeHint() const { return {340, heightForWidth(340)}; }

void SponsorCertificate::resizeEvent(QResizeEvent *) {
    if (_face) _face->setGeometry(rect());
}

// ---- SponsorView ------------------------------------------------------------------------------

SponsorView::SponsorView(AppState &state, QList<SponsorTileVm> tiles, int selected, bool busy,
                         std::function<void(int)> onSelect, std::function<void()> onPay, QString ownerName,
                         QWidget *parent)
    : QWidget(parent),
      _state(state),
      _tiles(std::move(tiles)),
      _selected(selected),
      _busy(busy),
      _onSelect(std::move(onSelect)),
      _onPay(std::move(onPay)),
      _ownerName(std::move(ownerName)) {
    // A static local runs once per process, so creating the view again does not install the
    // accessibility factory a second time.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(amountRowFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QPointer<SponsorView> self(this);
    // The children are not built yet at this point. Until they are, _applyLook returns at once;
    // the first measurement or resize calls _build, which applies the look itself.
    watchTokens(this, state, [self](const ThemeTokens &) {
        if (self) self->_applyLook();
    });
}

// window() is the topmost ancestor at the time of the call, so the answer can change when the view
// is put into another window. heightForWidth and resizeEvent therefore both ask again.
bool SponsorView::_wideFor(int width) const { return width >= sponsorm::kWideFrom && !kitIsPhone(window()); }

// Throws away the child widgets and creates those of the chosen layout. Nothing is carried over
// from the old ones: selection, busy state and owner name come from the view's fields. Pointers to
// children must not be kept across this call.
void SponsorView::_build(bool wide) {
    // The children are deleted at once rather than later, so the search at the end of this method
    // finds just the new ones.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
    _rows.clear();
    // Header and closing text exist in the narrow layout alone. They are cleared here, and
    // _applyLook takes null to mean that they are absent.
    _header = nullptr;
    _closing = nullptr;
    _wide = wide;
    _built = true;

    _emblem = new Emblem(wide ? sponsorm::kWideEmblem : sponsorm::kNarrowEmblem, this);
    if (!wide) {
        _header = new QLabel(this);
        _header->setText(QStringLiteral("HADREL"));
        _header->setAlignment(Qt::AlignCenter);
    }
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _intro = new TextBlock(this);
    const int tile = std::clamp(_selected, 0, int(_tiles.size()) - 1);
    _certificate =
        new SponsorCertificate(_state, _tiles.value(tile), _ownerName, wide ? sponsorm::kCertificateWidth : 0, this);
    // The button starts blank; _applyLook gives it its label, colours and handler.
    _pay = new PillButton(QString(), QColor(), QColor(), {}, this);
    _note = new TextBlock(this);
    _caption = new TextBlock(this);
    auto *card = new AmountCard(_state, this);
    QList<AmountRow *> rows;
    for (int i = 0; i < _tiles.size(); ++i) {
        QPointer<SponsorView> self(this);
        auto *row = new AmountRow(_state, _tiles[i], i == tile, i + 1 < _tiles.size(), wide, [self, i] {
            // Compares with the view's current selection, not the one at build time, since the
            // rows outlive many selections. Tapping the selected row gives no click and no
            // callback.
            if (!self || i == std::clamp(self->_selected, 0, int(self->_tiles.size()) - 1)) return;
            kitSelectionClick();
            // The view does not change its selection here. The owner is told the index and answers
            // through setValues, which then updates rows and certificate.
            if (self->_onSelect) self->_onSelect(i);
        });
        rows << row;
        _rows << row;
    }
    card->setRows(rows);
    _amounts = card;
    if (!wide) _closing = new TextBlock(this);
    _applyLook();
    // Children created after the view is on screen stay hidden until shown, which is the case when
    // a resize switches the layout.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) child->show();
}

// Sets texts, fonts and colours again from the current language, theme and busy state, then lays
// out, since new text or fonts can change the heights. It runs on a theme change, a language
// change, new values and a rebuild.
void SponsorView::_applyLook() {
    if (!_built) return;
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    const QColor accent = sponsorAccent(t);
    const bool wide = _wide;
    if (_header) {
        _header->setFont(ts(t.faint, {.size = 11.5, .weight = 600, .letterSpacing = 2.4}).font());
        QPalette palette = _header->palette();
        palette.setColor(QPalette::WindowText, t.faint);
        _header->setPalette(palette);
    }
    _title->setText(l10n::tr("Спонсорство"));
    _title->setAlignment(wide ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    _title->setFont(
        ts(t.text, {.size = wide ? 26.0 : 34.0, .weight = 700, .letterSpacing = wide ? -0.7 : -1.0}).font());
    QPalette palette = _title->palette();
    palette.setColor(QPalette::WindowText, t.text);
    _title->setPalette(palette);
    _intro->setText(
        l10n::tr("Hadrel не продаёт переписки и не живёт на чужой рекламе. Чаты остаются онлайн, потому что "
                 "кто-то оплачивает машины, место для фото и голосовых и время на следующие версии."));
    _intro->setStyle(ts(t.dim, {.size = wide ? 13.0 : 15.0, .height = wide ? 1.4 : 1.45}));
    _intro->setAlignment(wide ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop);
    QPointer<SponsorView> self(this);
    std::function<void()> pay;
    // While a payment is being opened the handler stays empty, so a press has nothing to call.
    // SponsorSection::_pay also turns down a second start.
    if (!_busy)
        pay = [self] {
            if (self && self->_onPay) self->_onPay();
        };
    _pay->setLook(_busy ? l10n::tr("Открываем оплату…") : l10n::tr("Поддержать проект"), accent, fixed::kOnColor, pay);
    _note->setText(l10n::tr("Откроется страница банка."));
    _note->setStyle(ts(t.faint, {.size = 12.5}));
    _note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The section caption: upper case, 12 px, medium, soft, 16 / 0 / 16 / 7 insets.
    _caption->setText(l10n::tr("Сумма").toUpper());
    _caption->setStyle(ts(t.faint, {.size = 12, .weight = 500, .letterSpacing = 0.4}));
    _caption->setPadding(QMarginsF(16, 0, 16, 7));
    if (_closing) {
        _closing->setText(
            l10n::tr("Деньги идут на серверы, которые держат Hadrel, на канал и на разработку. Сумму "
                     "выбираете вы. Спасибо, что этот чат для вас не просто ещё одно приложение."));
        _closing->setStyle(ts(t.dim, {.size = 13.5, .height = 1.45}));
    }
    // _rows holds plain widget pointers, but _build puts nothing except AmountRow objects in it,
    // which is what makes the static cast valid.
    for (QWidget *row : _rows) static_cast<AmountRow *>(row)->retranslate();
    _layout(width(), true);
    update();
}

void SponsorView::setValues(int selected, bool busy, const QString &ownerName) {
    _selected = selected;
    _busy = busy;
    _ownerName = ownerName;
    // Before the first build it is enough to store the values, because _build reads them from the
    // fields.
    if (!_built) return;
    const int tile = std::clamp(selected, 0, int(_tiles.size()) - 1);
    for (int i = 0; i < _rows.size(); ++i) static_cast<AmountRow *>(_rows[i])->setSelected(i == tile);
    _certificate->setValues(_tiles.value(tile), ownerName);
    _applyLook();
}

// Walks through the layout for a given width and returns the total height. With apply false no
// widget is moved, so measuring and placing share the same arithmetic and cannot drift apart. A
// spacing changed here counts for both.
double SponsorView::_layout(int width, bool apply) {
    if (!_built) return 0;
    const double w = width;
    const auto place = [apply](QWidget *view, double x, double y, double cw, double ch) {
        if (apply && view)
            view->setGeometry(int(std::round(x)), int(std::round(y)), int(std::round(cw)), int(std::ceil(ch)));
    };
    // Rounds the width the same way place does, so a text is measured at exactly the width it will
    // get. A one-pixel difference could wrap it into another line.
    const auto hfw = [](QWidget *view, double cw) { return double(view->heightForWidth(int(std::round(cw)))); };
    const double titleLine = QFontMetricsF(_title->font()).height();
    const double rowsHeight = static_cast<AmountCard *>(_amounts)->heightOf();
    double y = 0;
    if (_wide) {
        const double emblem = sponsorm::kWideEmblem;
        const double textX = emblem + 14;
        const double textW = std::max(0.0, w - textX);
        place(_emblem, 0, 0, emblem, emblem);
        place(_title, textX, 0, textW, titleLine);
        const double introH = hfw(_intro, textW);
        place(_intro, textX, titleLine + 4, textW, introH);
        // Both columns start below the taller of emblem and text. A 56 px emblem beside a 32 px
        // title, the 4 px gap and a 60 px intro gives 96 + 20 = 116.
        y = std::max(emblem, titleLine + 4 + introH) + 20;

        // The left column takes a share of the width, held between a least and a greatest width;
        // the right column gets the rest after the gap.
        const double column = std::clamp(sponsorm::kColumnShare * w, sponsorm::kColumnMin, sponsorm::kColumnMax);
        double left = y;
        const double certH = hfw(_certificate, column);
        place(_certificate, 0, left, column, certH);
        _glowAround = QRectF(0, left, column, certH);
        left += certH + 14;
        place(_pay, 0, left, column, sponsorm::kPayHeight);
        left += sponsorm::kPayHeight + 8;
        const double noteH = hfw(_note, column);
        place(_note, 0, left, column, noteH);
        left += noteH;

        const double rightX = column + sponsorm::kColumnGap;
        const double rightW = std::max(0.0, w - rightX);
        double right = y;
        const double captionH = hfw(_caption, rightW);
        place(_caption, rightX, right, rightW, captionH);
        right += captionH;
        place(_amounts, rightX, right, rightW, rowsHeight);
        right += rowsHeight;
        // The two columns grow separately, so the taller one sets the height of the view.
        return std::max(left, right);
    }
    y = 4;
    const double emblem = sponsorm::kNarrowEmblem;
    place(_emblem, (w - emblem) / 2, y, emblem, emblem);
    y += emblem + 16;
    const double headerLine = QFontMetricsF(_header->font()).height();
    place(_header, 0, y, w, headerLine);
    y += headerLine + 8;
    place(_title, 0, y, w, titleLine);
    y += titleLine + 10;
    // On a wide enough view the intro stops growing and is centred, which keeps its lines
    // readable.
    const double introW = std::min(w, sponsorm::kIntroMaxWidth);
    const double introH = hfw(_intro, introW);
    place(_intro, (w - introW) / 2, y, introW, introH);
    y += introH + 28;
    const double certH = hfw(_certificate, w);
    place(_certificate, 0, y, w, certH);
    _glowAround = QRectF(0, y, w, certH);
    y += certH + 28;
    const double captionH = hfw(_caption, w);
    place(_caption, 0, y, w, captionH);
    y += captionH;
    place(_amounts, 0, y, w, rowsHeight);
    y += rowsHeight + 20;
    place(_pay, 0, y, w, sponsorm::kPayHeight);
    y += sponsorm::kPayHeight + 10;
    const double noteH = hfw(_note, w);
    place(_note, 0, y, w, noteH);
    y += noteH + 28;
    // The closing text is inset 16 px on both sides, 14 px above and 16 px below, inside a card
    // that the view paints itself. At a width of 400 the text gets 368 px, and 60 px of text makes
    // a card 90 px high.
    const double closingW = std::max(0.0, w - 32);
    const double closingH = hfw(_closing, closingW);
    _closingCard = QRectF(0, y, w, closingH + 14 + 16);
    place(_closing, 16, y + 14, closingW, closingH);
    y += _closingCard.height();
    return y;
}

int SponsorView::heightForWidth(int width) const {
    auto *self = const_cast<SponsorView *>(this);
    // The height can only be measured on real widgets of the right layout, so a mere query may
    // build or replace the children. That is why constness is cast away.
    if (!_built || _wide != _wideFor(width)) self->_build(_wideFor(width));
    return int(std::ceil(self->_layout(width, false)));
}

QSize SponsorView::sizeHint() const { return {560, heightForWidth(560)}; }

void SponsorView::resizeEvent(QResizeEvent *) {
    const bool wide = _wideFor(width());
    if (!_built || wide != _wide) {
        _build(wide);
        // The two layouts differ in height for the same width, so the parent layout has to ask
        // again after a switch.
        updateGeometry();
    }
    _layout(width(), true);
}

void SponsorView::changeEvent(QEvent *event) {
    // Translations are looked up when a text is set, so _applyLook has to set them all again.
    if (event->type() == QEvent::LanguageChange) _applyLook();
    QWidget::changeEvent(event);
}

void SponsorView::paintEvent(QPaintEvent *) {
    if (!_built) return;
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The soft glow behind the certificate; it reaches beyond the card and takes no input.
    const QRectF glow =
        _glowAround.adjusted(-sponsorm::kGlowSide, -sponsorm::kGlowAbove, sponsorm::kGlowSide, sponsorm::kGlowBelow);
    QRadialGradient gradient(QPointF(0.5, 0.5), 0.5);
    // In this mode the gradient's coordinates are fractions of the filled rectangle. A centre of
    // 0.5 and a radius of 0.5 stretch it to an ellipse that fades out exactly at the edges,
    // whatever the certificate's size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor inner = sponsorm::kFinishGlow;
    inner.setAlphaF(float(t.isDark() ? sponsorm::kGlowDark : sponsorm::kGlowLight));
    QColor outer = sponsorm::kFinishGlow;
    outer.setAlphaF(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    p.fillRect(glow, gradient);
    if (!_closingCard.isEmpty()) {
        QPainterPath card;
        card.addRoundedRect(_closingCard, sponsorm::kAmountCardRadius, sponsorm::kAmountCardRadius);
        p.fillPath(card, t.cardBg);
    }
}

// ---- SponsorSection ---------------------------------------------------------------------------

namespace {

QCoro::Task<std::optional<QString>> sponsorCheckout(QString code) { return startPlanCheckout(std::move(code)); }

// Keeps the order of sponsorAmounts. _pay uses the index of the tapped row to look up the tier, so
// filtering or sorting here would charge for a different one than was shown.
QList<SponsorTileVm> sponsorTiles() {
    QList<SponsorTileVm> tiles;
    for (const SponsorAmount &a : sponsorAmounts()) tiles.append({a.priceLabel, QString::fromUtf8(a.title)});
    return tiles;
}

}  // namespace

SponsorSection::SponsorSection(AppState &state, Checkout checkout, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _checkout(checkout ? std::move(checkout) : Checkout(&sponsorCheckout)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QPointer<SponsorSection> self(this);
    _view = new SponsorView(
        state, sponsorTiles(), _selected, _busy,
        [self](int index) {
            // The view's callback can be called after the section is gone, hence the guarded
            // pointer. The new index is stored first and then sent back down by _refresh.
            if (!self) return;
            self->_selected = index;
            self->_refresh();
        },
        [self] {
            // The returned task is not kept. A QCoro task starts running when it is called, so
            // nobody has to await it.
            if (self) self->_pay();
        },
        state.overlays.own.name, this);
    // Follows the user's name, so the certificate shows a change while the page is open. The view
    // has to exist before this, because _refresh uses it.
    observeSlice(
        this, &state, [](const AppState &s) { return s.overlays.own.name; },
        [self](const QString &) {
            if (self) self->_refresh();
        });
}

// The section owns the selection and the busy flag, and the view holds a copy. After changing
// either one, call this to bring the view up to date.
void SponsorSection::_refresh() { _view->setValues(_selected, _busy, _state.overlays.own.name); }

// Starts the payment for the selected tier and shows the answer, if there is one. The part up to
// the await runs directly in the button press; the rest runs later, when the section may no longer
// exist.
QCoro::Task<> SponsorSection::_pay() {
    // Turns down a second press while the first is still waiting, so one visit to the button
    // cannot start two payments. It works because the flag is set before the first suspension.
    if (_busy) co_return;
    QPointer<SponsorSection> self(this);
    _busy = true;
    _refresh();
    // value() returns a copy, and the const reference keeps it alive in the coroutine across the
    // await. The tier is fixed here, so selecting another row while waiting does not affect this
    // payment.
    const SponsorAmount &tier = sponsorAmounts().value(std::clamp(_selected, 0, int(sponsorAmounts().size()) - 1));
    std::optional<QString> answer;
    try {
        answer = co_await _checkout(QString::fromLatin1(tier.code));
    } catch (const std::exception &e) {
        // A failure becomes an ordinary answer text, so it goes through the same cleanup and toast
        // below. The log line touches no member, since the section may be gone by now.
        qCWarning(lcView) << "sponsor: the payment start failed:" << e.what();
        answer = l10n::tr("Не удалось открыть оплату");
    }
    // The page is gone: the answer is dropped.
    if (!self) co_return;
    _busy = false;
    _refresh();
    // No text or an empty one means there is nothing to report. The toast is also left out when
    // the section is hidden, so it does not turn up over another page.
    if (answer && !answer->isEmpty() && isVisible()) _state.showToast(*answer);
}

int SponsorSection::heightForWidth(int width) const { return _view->heightForWidth(width); }
QSize SponsorSection::sizeHint() const { return _view->sizeHint(); }

// The view fills the section completely, which is why height and size hint are simply passed on
// from it.
void SponsorSection::resizeEvent(QResizeEvent *) { _view->setGeometry(rect()); }

// Created without a parent, so the caller has to put it into a layout or parent, or delete it.
QWidget *sponsorSection(AppState &state) { return new SponsorSection(state); }

}  // namespace settings
