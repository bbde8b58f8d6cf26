/*
 * Turns raw gift values into display text and colours, and lays out and paints the shared controls
 * of the gift screens. The controls other than the plain button look up the theme palette while
 * painting instead of storing it, so a repaint is enough after a theme change. The button sends
 * every change of action or busy state through one refresh step, which keeps focus, cursor,
 * spinner and sheen in agreement. The header first chooses its metrics and places its children,
 * and painting then reads those positions to find the room for the title. Size hints use the same
 * fonts and metrics as the painting, so both must be changed together.
 */
#include "features/gifts/gift_kit.h"

#include "features/gifts/gift_face.h"
#include "features/gifts/gift_metrics.h"
#include "features/gifts/gift_tokens.h"
#include "l10n/l10n.h"
#include "models/gifts.h"
#include "state/app_state.h"
#include "tolvar_app.h"
#include "widgets/spin_arc.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The key is compared exactly, case included, and whatever matches nothing falls through to the
// common tier, so the lookup can't fail. Colours are written as 0xAARRGGBB and need fromRgba,
// because QColor's constructor from a QRgb drops the alpha. In the first three tiers `soft` is
// `main` at alpha 0x26, 38 of 255 or about 15 %.
GiftTier GiftTier::of(const QString &key) {
    if (key == QLatin1String("leg"))
        return {l10n::tr("Легендарный"), l10n::tr("Легендарные"), QColor::fromRgba(0xFFFBBF24),
                QColor::fromRgba(0x26FBBF24), QColor::fromRgba(0xFFFBBF24)};
    if (key == QLatin1String("epic"))
        return {l10n::tr("Эпический"), l10n::tr("Эпические"), QColor::fromRgba(0xFFE879F9),
                QColor::fromRgba(0x26E879F9), QColor::fromRgba(0xFFE879F9)};
    if (key == QLatin1String("rare"))
        return {l10n::tr("Редкий"), l10n::tr("Редкие"), QColor::fromRgba(0xFF60A5FA), QColor::fromRgba(0x2660A5FA),
                QColor::fromRgba(0x9960A5FA)};
    // The common tier's soft fill has a grey of its own instead of a thinned `main`, so it can't
    // be derived from `main` as in the other tiers.
    return {l10n::tr("Обычный"), l10n::tr("Обычные"), QColor::fromRgba(0xFFC4C4D0), QColor::fromRgba(0x269D9DAC),
            QColor::fromRgba(0xFF3A3A4A)};
}

QString fmtFeathers(qint64 amount) {
    // The magnitude as unsigned, so that the lowest int64 has one too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString out;
    // Room for the digits, the separators and a sign: seven digits need at most 7 + 2 + 1 = 10
    // characters.
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (amount < 0) out += QChar(0x2212);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three. For
        // 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1, 234 and 567. The
        // test i > 0 keeps 123456 from starting with a separator.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QChar(0x202F);
        out += digits[i];
    }
    return out;
}

QString fmtPermille(int permille) {
    // Whole percents are found by integer remainder, so 1000 gives "100%" without a decimal part.
    if (permille % 10 == 0) return QString::number(permille / 10) + QLatin1Char('%');
    // QString::number ignores the locale and writes a dot, so the replacement finds it: 15 becomes
    // 1.5, then "1,5%".
    return QString::number(permille / 10.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('%');
}

// The empty name returns before the lookup, so tr is not called with an empty key.
QString giftName(const QString &name) { return name.isEmpty() ? name : l10n::tr(name); }

QString giftLedgerTitle(const QString &title) {
    // Static, so the pattern is built once. The anchors make it match a whole part only, and the
    // digits must be contiguous: a number with group separators doesn't match, and its part goes
    // to tr as a whole.
    static const QRegularExpression feathers(QStringLiteral("^(\\d+) перьев( Hadrel)?$"));
    const QString separator = QStringLiteral(" · ");
    QStringList parts = title.split(separator);
    for (QString &part : parts) {
        const QRegularExpressionMatch match = feathers.match(part);
        // Only the word reaches tr, so one catalogue entry serves every amount. Without the suffix
        // the second group is empty and adds nothing. Parts are replaced in place, which keeps
        // their order and the number of separators for the join.
        part = match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + l10n::tr("перьев") + match.captured(2)
                                : l10n::tr(part);
    }
    return parts.join(separator);
}

QColor giftHex(const QString &text, const QColor &fallback) {
    QString digits = text;
    // The first "#" is removed wherever it stands; a second one stays and fails the digit check
    // below.
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0) digits.remove(hash, 1);
    // "#7C3AED" becomes "FF7C3AED", fully opaque. Other lengths get no padding, so missing leading
    // digits count as zero: "ABC" reads as 0x00000ABC, with alpha 0.
    if (digits.size() == 6) digits.prepend(QLatin1String("FF"));
    // One to eight hex digits only: a sign or a longer text would wrap instead of failing.
    if (digits.isEmpty() || digits.size() > 8) return fallback;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        // The ranges are spelled out for ASCII, since QChar's own digit test also accepts digits
        // of other scripts.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) return fallback;
    }
    bool ok = false;
    const uint argb = digits.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : fallback;
}

QRadialGradient GiftBackdrop::gradient(const QRectF &box) const {
    // Alignment units: -1 is the left (top) edge, 1 the right (bottom); the radius is a share of
    // the box's shorter side.
    const QPointF c(box.center().x() + center.x() * box.width() / 2, box.center().y() + center.y() * box.height() / 2);
    // The gradient is in the coordinates of `box`, so it has to be built again for each box. With
    // the centre (0, -0.16) and a 200 × 100 box at the origin, the centre lands at (100, 42) and
    // the radius is 85. Past the radius the last stop's colour continues.
    QRadialGradient gradient(c, 0.85 * std::min(box.width(), box.height()));
    gradient.setStops(stops);
    return gradient;
}

GiftBackdrop giftBackdrop(const GiftAttr *attr, qreal radius, const QColor &neutral, QPointF center) {
    static constexpr qreal kStops[4] = {0, 0.34, 0.62, 1};
    GiftBackdrop backdrop{radius, center, {}};
    // The colours are used as a set: with three or five of them none is taken and the default
    // backdrop applies. Within a set of four, one unreadable colour is replaced alone. The result
    // copies what it needs and keeps no pointer to `attr`.
    const bool own = attr && attr->colors.size() == 4;
    for (int i = 0; i < 4; ++i) {
        const QColor colour =
            own ? giftHex(attr->colors[i], neutral) : QColor::fromRgba(gift_tokens::kDefaultBackdrop[i]);
        backdrop.stops.append({kStops[i], colour});
    }
    return backdrop;
}

// A widget without a parent is its own window, so the answer can change once it is placed in the
// real one. Callers that store the result must ask again then, as GiftHeader does when shown. Null
// counts as narrow.
bool giftWide(const QWidget *widget) { return widget && widget->window()->width() >= 900; }

bool giftMotionReduced(const QWidget *widget) {
    // A null widget and a missing state both end as "not reduced", so animations play by default.
    const AppState *state = widget ? AppState::of(widget) : nullptr;
    return state && state->motionReduced();
}

// ---- Kit views ----------------------------------------------------------------------------------

QFont giftFont(int px, int weight) {
    QFont font(QStringLiteral("Inter"));
    // A size in pixels, unlike one in points, doesn't vary with the screen's dots per inch, so
    // text keeps its proportion to the pixel metrics.
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

namespace gift_kit {

/// The back chevron, pointing left, in a box.
void paintChevron(QPainter &painter, const QRectF &box, double size, const QColor &colour) {
    const QPointF c = box.center();
    // Half the arrow's height, and also its full width: size 26 gives h = 8.32, an arrow 8.32 wide
    // and 16.64 tall with a stroke of about 2.4.
    const double h = size * 0.32;
    QPainterPath path;
    path.moveTo(c.x() + h * 0.5, c.y() - h);
    path.lineTo(c.x() - h * 0.5, c.y());
    path.lineTo(c.x() + h * 0.5, c.y() + h);
    painter.setPen(QPen(colour, size / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An open path is filled as if closed, so a brush left by the caller, such as the card fill of
    // a framed back button, would turn the chevron into a triangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace gift_kit

GiftButton::GiftButton(QString label, std::function<void()> onTap, GiftButtonStyle style, bool busy, QWidget *parent)
    : QWidget(parent),
      _label(std::move(label)),
      _onTap(std::move(onTap)),
      _style(std::move(style)),
      _busy(busy),
      _spinner(new ArcSpinner(QSize(gift_metrics::kSpinnerBox, gift_metrics::kSpinnerBox),
                              QColor::fromRgba(gift_tokens::kWhite), gift_metrics::kSpinnerStroke, this)) {
    // Reads the member, because the parameter has been moved from by now.
    setFixedHeight(_style.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_style.sheen)
        _sheen = new Sheen(gift_metrics::kSheenBand, gift_metrics::kSheenPeriodMs, gift_metrics::kSheenAlpha, this);
    // Comes last, since it needs both the spinner and the optional sheen to exist.
    _refresh();
}

// The label doesn't affect whether the button is active, so a repaint and the accessible name are
// enough here.
void GiftButton::setLabel(QString label) {
    _label = std::move(label);
    setAccessibleName(_label);
    update();
}

// Leaving out `colour` clears an earlier one and brings back white.
void GiftButton::setLabelFont(const QFont &font, std::optional<QColor> colour) {
    _font = font;
    _colour = colour;
    update();
}

// An empty function is allowed: it disables the button and dims it through drawnOpacity.
void GiftButton::setAction(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    _refresh();
}

void GiftButton::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    _refresh();
}

// isHidden reports the button's own choice for the child, so the answer holds even while the
// window isn't on screen, where isVisible would be false.
bool GiftButton::spinnerShown() const { return !_spinner->isHidden(); }
bool GiftButton::sheenShown() const { return _sheen && !_sheen->isHidden(); }

QSize GiftButton::sizeHint() const { return {200, _style.height}; }

// The one place that derives the widget's state from `_onTap` and `_busy`; a setter that changes
// either must call it, or the enabled state, focus, cursor and children drift apart.
void GiftButton::_refresh() {
    setAccessibleName(_label);
    setEnabled(isActive());
    setFocusPolicy(isActive() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _spinner->setVisible(_busy);
    if (_sheen) _sheen->setVisible(isActive());
    // Places the children again without a real resize. The handler must therefore keep ignoring
    // its event argument, which is null here.
    resizeEvent(nullptr);
    update();
}

void GiftButton::resizeEvent(QResizeEvent *) {
    const int s = gift_metrics::kSpinnerBox;
    _spinner->setGeometry((width() - s) / 2, (height() - s) / 2, s, s);
    if (_sheen) {
        _sheen->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _style.radius, _style.radius);
        // The sheen is a child drawn over the button, so without the mask its band would show in
        // the corners outside the rounding. The mask depends on the size and is rebuilt on each
        // resize.
        _sheen->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void GiftButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims fill, border and label together; the child widgets paint themselves and are not
    // affected.
    painter.setOpacity(drawnOpacity());
    // The half-pixel inset puts the one-pixel border on pixel centres and keeps it wholly inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!_style.gradient.isEmpty()) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setStops(_style.gradient);
        painter.setBrush(gradient);
    } else {
        painter.setBrush(_style.fill);
    }
    painter.setPen(_style.border ? QPen(*_style.border, 1) : Qt::NoPen);
    painter.drawRoundedRect(box, _style.radius, _style.radius);
    // The background stays while busy; only the label is skipped, leaving the middle to the
    // spinner.
    if (_busy) return;
    painter.setFont(_font.value_or(giftFont(gift_metrics::kButtonFont, 700)));
    painter.setPen(_colour.value_or(QColor::fromRgba(gift_tokens::kWhite)));
    const QRect inner = rect().adjusted(12, 0, -12, 0);
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(_label, Qt::ElideRight, inner.width()));
}

void GiftButton::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release inside the button, so dragging off before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (isActive()) _onTap();
}

void GiftButton::keyPressEvent(QKeyEvent *event) {
    if (isActive() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        _onTap();
        return;
    }
    // Keys not used here go to the base class, which ignores them so that a parent can handle
    // them.
    QWidget::keyPressEvent(event);
}

// ---- Header ---------------------------------------------------------------------------------------

namespace gift_kit {

class BackButton : public QWidget {
public:
    BackButton(std::function<void()> onBack, QWidget *parent)
        : QWidget(parent),
          _onBack(std::move(onBack)) {
        setAccessibleName(l10n::tr("Назад"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Both fields are written by GiftHeader::_layout, which follows the narrow or wide metrics.
    bool framed = false;
    int chevron = 26;

protected:
    void paintEvent(QPaintEvent *) override {
        const GiftPalette p = gift_tokens::palette(giftLightTheme(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (framed) {
            painter.setPen(QPen(p.cardBorder, 1));
            painter.setBrush(p.card);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), gift_metrics::kHeaderBackRadius,
                                    gift_metrics::kHeaderBackRadius);
        }
        paintChevron(painter, rect(), chevron, p.strong);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The callback may be empty, and calling an empty std::function throws, hence the test
        // here and in the key handler.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onBack) _onBack();
    }
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && _onBack) _onBack();
        else QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> _onBack;
};

}  // namespace gift_kit

// The back button gets a copy of the callback, taken from the member because the parameter is
// already moved from. This relies on `_onBack` being declared before `_back`, as members are
// initialised in declaration order.
GiftHeader::GiftHeader(QString title, std::function<void()> onBack, QWidget *trailing, QWidget *parent)
    : QWidget(parent),
      _title(std::move(title)),
      _onBack(std::move(onBack)),
      _trailing(trailing),
      _back(new gift_kit::BackButton(_onBack, this)) {
    // Reparenting hands the trailing view to the header, which deletes it with itself. The
    // QPointer turns null if the view is destroyed earlier, so layout and painting test it each
    // time.
    if (_trailing) _trailing->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _layout();
}

QSize GiftHeader::sizeHint() const {
    const gift_metrics::HeaderMetrics m = _wide ? gift_metrics::kHeaderWide : gift_metrics::kHeaderNarrow;
    return {360, m.top + m.row + m.bottom};
}

QRect GiftHeader::backRect() const { return _back->geometry(); }

// The width seen in the constructor may not be that of the final window, so the choice of metrics
// is repeated on show.
void GiftHeader::showEvent(QShowEvent *) { _layout(); }
void GiftHeader::resizeEvent(QResizeEvent *) { _layout(); }

void GiftHeader::holdLayout(std::optional<bool> wide) {
    _held = wide;
    _layout();
}

void GiftHeader::_layout() {
    const bool wide = _held.value_or(giftWide(this));
    const gift_metrics::HeaderMetrics m = wide ? gift_metrics::kHeaderWide : gift_metrics::kHeaderNarrow;
    if (wide != _wide) {
        // Stored before the height changes: setFixedHeight can trigger resizeEvent and enter this
        // method again, and the nested call must find the new value and stop there.
        _wide = wide;
        setFixedHeight(m.top + m.row + m.bottom);
        updateGeometry();
    } else if (height() != m.top + m.row + m.bottom) {
        // Covers the first narrow layout, where `_wide` is already false but the height has not
        // been set yet.
        setFixedHeight(m.top + m.row + m.bottom);
    }
    // The member is a plain QWidget pointer because the class is known only in this source file;
    // the cast holds since the constructor puts nothing else there.
    auto *back = static_cast<gift_kit::BackButton *>(_back);
    back->framed = m.framed;
    back->chevron = m.chevron;
    // Centred in the row below the top margin: a 40-pixel button in a 56-pixel row would sit 8
    // pixels down.
    _back->setGeometry(m.left, m.top + (m.row - m.back) / 2, m.back, m.back);
    if (_trailing) {
        const QSize hint = _trailing->sizeHint();
        _trailing->setGeometry(width() - m.right - hint.width(), m.top + (m.row - hint.height()) / 2, hint.width(),
                               hint.height());
    }
    update();
}

void GiftHeader::paintEvent(QPaintEvent *) {
    const gift_metrics::HeaderMetrics m = _wide ? gift_metrics::kHeaderWide : gift_metrics::kHeaderNarrow;
    const GiftPalette p = gift_tokens::palette(giftLightTheme(this));
    QPainter painter(this);
    painter.setFont(giftFont(m.titleSize, m.titleWeight));
    painter.setPen(p.strong);
    // QRect::right() is the last pixel inside, so 1 is added: a button at 8 with width 40 has
    // right() = 47, and the gap starts at 48.
    const int left = _back->geometry().right() + 1 + m.gap;
    const int right = _trailing ? _trailing->geometry().left() - m.gap : width() - m.right;
    // When the header is too narrow for both side views the width stops at 0 instead of going
    // negative.
    const QRect title(left, m.top, std::max(0, right - left), m.row);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(_title, Qt::ElideRight, title.width()));
}

void GiftHeader::mouseReleaseEvent(QMouseEvent *event) { QWidget::mouseReleaseEvent(event); }

// ---- Chip, caption, bar, retry --------------------------------------------------------------------

HeaderChip::HeaderChip(QString text, QWidget *parent)
    : QWidget(parent),
      _text(std::move(text)) {
    // The text has no setter, so the size is measured once and stays valid.
    setFixedSize(sizeHint());
}

QSize HeaderChip::sizeHint() const {
    const QFontMetrics metrics(giftFont(gift_metrics::kChipFont, 600));
    return {metrics.horizontalAdvance(_text) + 2 * gift_metrics::kChipPad, gift_metrics::kChipHeight};
}

void HeaderChip::paintEvent(QPaintEvent *) {
    const GiftPalette p = gift_tokens::palette(giftLightTheme(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.cardBorder, 1));
    painter.setBrush(p.card);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(giftFont(gift_metrics::kChipFont, 600));
    painter.setPen(p.dim);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
}

GiftCaption::GiftCaption(QString text, QWidget *parent)
    : QWidget(parent),
      _text(std::move(text)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont GiftCaption::_font() const {
    // The font is worked out at each call, so measuring and painting both follow the window's
    // current width.
    QFont font = giftFont(giftWide(this) ? gift_metrics::kCaptionWide : gift_metrics::kCaptionNarrow, 600);
    font.setLetterSpacing(QFont::AbsoluteSpacing, gift_metrics::kCaptionSpacing);
    return font;
}

QSize GiftCaption::sizeHint() const {
    const QFontMetrics metrics(_font());
    // Measured in upper case, as it is painted, since capitals usually take more room than the
    // stored text.
    return {metrics.horizontalAdvance(_text.toUpper()), metrics.height()};
}

void GiftCaption::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(_font());
    painter.setPen(gift_tokens::palette(giftLightTheme(this)).dim);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(_text.toUpper(), Qt::ElideRight, width()));
}

SoldBar::SoldBar(double fraction, std::optional<QColor> track, QWidget *parent)
    : QWidget(parent),
      _fraction(fraction),
      _track(track) {
    setFixedHeight(gift_metrics::kSoldBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SoldBar::sizeHint() const { return {200, gift_metrics::kSoldBarHeight}; }

void SoldBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double r = height() / 2.0;
    painter.setBrush(_track.value_or(gift_tokens::palette(giftLightTheme(this)).neutral));
    painter.drawRoundedRect(QRectF(rect()), r, r);
    // NaN is tested first because clamp compares its way through and would hand NaN back; it
    // counts as an empty bar.
    const double share = std::isnan(_fraction) ? 0.0 : std::clamp(_fraction, 0.0, 1.0);
    if (share <= 0) return;
    const QRectF filled(0, 0, width() * share, height());
    // The gradient spans the whole bar and not just the filled part, so a half-full bar ends at
    // the middle blend and a colour always marks the same position.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor::fromRgba(gift_tokens::kAccent));
    gradient.setColorAt(1, QColor::fromRgba(gift_tokens::kSoldBarEnd));
    painter.setBrush(gradient);
    // A short fill gets a smaller horizontal radius: 2 % of a 200-pixel bar is 4 pixels wide, so
    // the radius is at most 2.
    painter.drawRoundedRect(filled, std::min(r, filled.width() / 2), r);
}

namespace gift_kit {

class RetryMessage : public QWidget {
public:
    RetryMessage(QString text, QWidget *parent)
        : QWidget(parent),
          _text(std::move(text)) {}
    QSize sizeHint() const override {
        const QFontMetrics metrics(giftFont(gift_metrics::kRetryFont, 400));
        // Text wider than 360 wraps in paintEvent, so the height reserves two lines even for a
        // short message.
        return {std::min(360, metrics.horizontalAdvance(_text) + 2), metrics.height() * 2};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(giftFont(gift_metrics::kRetryFont, 400));
        painter.setPen(gift_tokens::palette(giftLightTheme(this)).dim);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, _text);
    }

private:
    QString _text;
};

}  // namespace gift_kit

GiftRetry::GiftRetry(QString message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(gift_metrics::kRetryGap);
    // Equal stretches here and after the button keep the pair centred vertically.
    column->addStretch(1);
    column->addWidget(new gift_kit::RetryMessage(std::move(message), this), 0, Qt::AlignHCenter);
    GiftButtonStyle style;
    style.fill = Qt::transparent;
    style.height = 36;
    style.radius = 10;
    style.sheen = false;
    // An empty `retry` leaves the button visible but disabled and dimmed, by GiftButton's own
    // rules.
    auto *button = new GiftButton(l10n::tr("Повторить"), std::move(retry), style, false, this);
    button->setLabelFont(giftFont(15, 600), QColor::fromRgba(gift_tokens::kAccent));
    button->setFixedWidth(160);
    _button = button;
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// ---- Tier pill ----------------------------------------------------------------------------------

int tierPillWidth(const QString &text, TierPillStyle style) {
    const int pad = style.onImage ? gift_metrics::kTierPadImage : gift_metrics::kTierPad;
    const int gap = style.onImage ? gift_metrics::kTierGapImage : gift_metrics::kTierGap;
    const QFontMetrics metrics(giftFont(style.fontSize, 700));
    // From left to right: padding, dot, gap, text, padding. paintTierPill repeats these offsets,
    // so a change here must be made there too.
    return pad + gift_metrics::kTierDot + gap + metrics.horizontalAdvance(text) + pad;
}

int paintTierPill(QPainter &painter, QPointF at, const GiftTier &tier, const QString &text, TierPillStyle style) {
    const int w = tierPillWidth(text, style);
    const int pad = style.onImage ? gift_metrics::kTierPadImage : gift_metrics::kTierPad;
    const int gap = style.onImage ? gift_metrics::kTierGapImage : gift_metrics::kTierGap;
    const QRectF box(at, QSizeF(w, style.height));
    // Saved and restored so that a caller painting a larger scene keeps its own pen, brush, font
    // and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = style.onImage ? QColor::fromRgba(gift_tokens::kPillOnImage) : tier.soft;
    if (style.onImage) fill.setAlphaF(gift_metrics::kTierImageFillAlpha);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const double dot = gift_metrics::kTierDot;
    painter.setBrush(tier.main);
    painter.drawEllipse(QRectF(box.left() + pad, box.center().y() - dot / 2, dot, dot));
    painter.setFont(giftFont(style.fontSize, 700));
    painter.setPen(tier.main);
    // The rectangle is as wide as the whole pill and so reaches past its right edge; with left
    // alignment that only keeps rounding from clipping the last letter.
    painter.drawText(QRectF(box.left() + pad + dot + gap, box.top(), w, box.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    painter.restore();
    return w;
}

TierPill::TierPill(GiftTier tier, QString text, TierPillStyle style, QWidget *parent)
    : QWidget(parent),
      _tier(std::move(tier)),
      _text(std::move(text)),
      _style(style) {
    setFixedSize(sizeHint());
}

QSize TierPill::sizeHint() const { return {tierPillWidth(_text, _style), _style.height}; }

void TierPill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Shares the free function with painted rows, so the widget and a pill drawn by hand look the
    // same; the returned width isn't needed, as the size is already fixed.
    paintTierPill(painter, {0, 0}, _tier, _text, _style);
}
