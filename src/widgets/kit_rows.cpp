/*
 * Builds and paints the rows of the settings lists, plus a standalone pill button, from one shared
 * set of paddings and line heights. An icon row keeps its data in an argument struct: an inner
 * line widget paints the texts from it, while the plate and trailing view are child widgets placed
 * over that line. The toggle, value and link rows only fill in that struct, whereas the plain text
 * row paints and handles presses by itself. Texts go through a shaped line that is kept between
 * paints and dropped when the font or direction changes. Row heights follow from content, so a
 * change that alters them has to announce new geometry and place the children again. The text
 * field keeps an editor and an external controller in step in both directions.
 */
#include "widgets/kit_rows.h"

#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_style.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

#include <cmath>

namespace {

// One hook for the whole process. It lives in a function-local static, so it is constructed on
// first use and does not depend on the initialisation order of other globals.
std::function<void()> &selectionHook() {
    static std::function<void()> hook;
    return hook;
}

// Row line padding and text metrics.
constexpr double kPadLeft = 16;
constexpr double kPadTop = 10;
constexpr double kPadRight = 14;
constexpr double kPadBottom = 10;
constexpr double kTitleSize = 16;
constexpr double kTitleHeight = 1.25;
constexpr double kSubtitleGap = 2;
constexpr double kSubtitleSize = 13;
constexpr double kSubtitleHeight = 1.3;
constexpr double kValueSize = 15.5;
constexpr double kMarkSize = 22;
constexpr auto kValueCheckPath = "M5 12.5l4.5 4.5L19 7.5";

double titleLinePx() { return kTitleSize * kTitleHeight; }
double subtitleLinePx() { return kSubtitleSize * kSubtitleHeight; }

// A row's title line between `left` and `right`, the title and subtitle centred together.
QRectF textTitleRect(double left, double right, double rowHeight, bool hasSubtitle) {
    // In a 60 px row with a subtitle the block is 20 + 2 + 16.9 = 38.9 px, so the title starts at
    // 10.55 and the subtitle at 32.55. Without a subtitle the title starts at 20.
    const double text = titleLinePx() + (hasSubtitle ? kSubtitleGap + subtitleLinePx() : 0);
    const double top = (rowHeight - text) / 2;
    // A wide trailing view can push the right edge past the left one; the width then stops at 0
    // instead of turning negative.
    return {left, top, std::max(0.0, right - left), titleLinePx()};
}

QRectF textSubtitleRect(const QRectF &title) {
    return {title.left(), title.bottom() + kSubtitleGap, title.width(), subtitleLinePx()};
}

QFont rowTitleFont() { return ts(QColor(), {.size = kTitleSize}).font(); }
QFont rowSubtitleFont() { return ts(QColor(), {.size = kSubtitleSize}).font(); }

// The trailing chevron; its colour follows the theme.
QWidget *makeChevron(TokenSource &tokens) {
    // Created without a parent: the row that receives it as its trailing view adopts it.
    auto *icon = new SvgIcon({.path = QString::fromLatin1(kit::kChevronPath), .size = kit::kChevronSize});
    watchTokens(icon, tokens, [icon](const ThemeTokens &t) {
        // Starts from the icon's current arguments so that only the colour changes and the path
        // and size survive.
        SvgIconArgs args = icon->args();
        args.color = kitChevronColor(t);
        icon->setArgs(args);
    });
    return icon;
}

// One of a row's texts, laid out as QPainter::drawText(rect, AlignLeft | AlignVCenter) lays out
// a single line: at the line's top, as tall as the font's ascent and descent, centred in the rect.
// The whole text is shaped once; a width too narrow for it gets the text cut with an ellipsis
// (as elidedText cuts it), laid out for that width alone. A text with line breaks, tabs or other
// controls, and any text of a right-to-left row (drawn at the right end), is left to drawText,
// which has rules of its own for them.
struct ShapedLine {
    // The parameter has the member's name and has been moved from by the time `plain` is computed,
    // so the scan reads this->text. That also relies on `text` being declared before `plain`,
    // since members are initialised in declaration order.
    ShapedLine(QString text, QFont font, const QWidget &row)
        : text(std::move(text)),
          font(std::move(font)),
          plain(row.layoutDirection() == Qt::LeftToRight &&
                std::none_of(this->text.cbegin(), this->text.cend(), [](QChar c) {
                    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                           c == QChar::ParagraphSeparator;
                })) {
        if (plain) _layOut(whole, this->text, row);
    }

    // Draws with the painter's current pen, so the caller sets the colour first. Colour is not
    // part of the layout, and a theme change therefore reuses the shaped text.
    void draw(QPainter &p, const QRectF &rect, const QWidget &row) {
        if (text.isEmpty()) return;
        if (!plain) {
            p.setFont(font);
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
            return;
        }
        const QTextLayout *shown = &whole;
        // A text 140 px wide in a 100 px rect is cut once for 100 and that cut is reused by later
        // paints. At 80 px a new cut is made, and at 150 px the whole line is drawn again without
        // new shaping.
        if (whole.lineAt(0).naturalTextWidth() > rect.width()) {
            if (cutWidth != rect.width()) {
                const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
                cutWidth = rect.width();
                // The layout's natural width and the font metrics can disagree slightly, so
                // elidedText may return the text unchanged. Remembering that keeps the whole line
                // in use and avoids asking again at this width.
                cutWhole = elided == text;
                if (!cutWhole) _layOut(cut, elided, row);
            }
            if (!cutWhole) shown = &cut;
        }
        const QTextLine line = shown->lineAt(0);
        line.draw(&p, QPointF(rect.left(), rect.top() + (rect.height() - (line.ascent() + line.descent())) / 2));
    }

    const QString text;
    const QFont font;
    // Fixed at construction from the text and the row's direction. A row whose direction changes
    // has to build a new object, which the owners bring about by dropping theirs in changeEvent.
    const bool plain;
    QTextLayout whole;
    QTextLayout cut;
    // Starts at -1, which no rect built here has as its width, so the first text that is too wide
    // gets measured.
    double cutWidth = -1;   // the width `cut` was made for
    bool cutWhole = false;  // the text fits that width after all

private:
    void _layOut(QTextLayout &layout, const QString &shown, const QWidget &row) {
        layout.setText(shown);
        // Attributes the font leaves unset come from the row's font, and the metrics are those of
        // the row as a paint device, matching what a painter opened on the row would use.
        layout.setFont(QFont(font.resolve(row.font()), &row));
        // The default option: the text's own direction, as drawText finds it.
        layout.setCacheEnabled(true);
        // Exactly one line is created, and its width is practically unlimited so the text cannot
        // wrap. That is why draw can rely on lineAt(0) holding everything.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(kUnboundedLine);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
    }

    static constexpr double kUnboundedLine = 0x01000000;  // drawText's width for a line that never wraps
};

}  // namespace

// Replaces the former hook; an empty function switches the click off.
void setKitSelectionClick(std::function<void()> hook) { selectionHook() = std::move(hook); }

// Does nothing while no hook is set, so rows can call it unconditionally.
void kitSelectionClick() {
    if (selectionHook()) selectionHook()();
}

// ---- KitRow -----------------------------------------------------------------------------------

// What a row draws: the title and subtitle; the plate and the trailing view are its children.
class KitRowLine : public QWidget {
public:
    // Holds a reference to the row and reads its arguments at paint time, so a changed title or
    // colour needs only an update() of this widget, with nothing copied over.
    explicit KitRowLine(KitRow &row)
        : _row(row) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_row._tokens.tokens();
        QPainter p(this);
        const TextStyle title = ts(_row._args.titleColor.value_or(t.text), {.size = kTitleSize});
        p.setPen(title.color);
        // The rects are in the row's coordinates and are used here unshifted, which is right only
        // while this widget covers the row from its top left corner.
        _title.of(_row._args.title, title.font(), *this).draw(p, _row.titleRect(), *this);
        if (_row._args.subtitle.isEmpty()) return;
        const TextStyle sub = ts(kitSoftText(t), {.size = kSubtitleSize});
        p.setPen(sub.color);
        _subtitle.of(_row._args.subtitle, sub.font(), *this).draw(p, _row.subtitleRect(), *this);
    }

    void changeEvent(QEvent *event) override {
        // The texts were laid out for the former font or direction.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
            _title.line.reset();
            _subtitle.line.reset();
        }
        QWidget::changeEvent(event);
    }

private:
    // A text shaped once, and again only when the text or the font changes: a row repaints far
    // more often than it changes (a narrower width only cuts the shaped text).
    struct Kept {
        ShapedLine &of(const QString &text, const QFont &font, const QWidget &row) {
            // Compares text and font but not the width, because ShapedLine handles a new width
            // itself. The direction is not compared either; changeEvent covers that by resetting
            // the line.
            if (!line || line->text != text || line->font != font) line = std::make_unique<ShapedLine>(text, font, row);
            return *line;
        }
        std::unique_ptr<ShapedLine> line;
    };

    KitRow &_row;
    Kept _title;
    Kept _subtitle;
};

// Builds the row from the inside out: the line first, then the plate and trailing view as its
// children, and last the press surface around the line if the row can be tapped. An empty icon
// means no plate, and an empty onTap means no press surface, in which case the line becomes a
// direct child.
KitRow::KitRow(TokenSource &tokens, KitRowArgs args, QWidget *parent)
    : KitRowBase(parent),
      _tokens(tokens),
      _args(std::move(args)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Has to be set on the policy before it is handed over, as setSizePolicy takes a copy. It
    // tells layouts to ask heightForWidth for the row's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *line = new KitRowLine(*this);
    _line = line;
    if (!_args.icon.isEmpty()) _plate = new KitPlate(_args.icon, _args.iconColor, kit::kPlateSize, line);
    if (_args.trailing) _args.trailing->setParent(line);
    if (_args.onTap) {
        _pressable = new KitPressable(tokens, _args.onTap, line, this);
        // The trailing view is part of the hit area: taps on it reach the press surface.
        if (_args.trailing) _args.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        line->setParent(this);
    }
    watchTokens(this, tokens);
}

// The divider starts further in when the row has an icon, the same condition that creates the
// plate.
double KitRow::dividerInset() const { return _args.icon.isEmpty() ? kit::kDividerInset : kit::kIconInset; }

// The width plays no part because texts are cut, not wrapped. The tallest of text, plate and
// trailing view decides: title and subtitle alone need 38.9 + 10 + 10 = 58.9, rounded up to 59,
// unless the minimum row height is larger.
int KitRow::heightForWidth(int) const {
    double text = titleLinePx();
    if (!_args.subtitle.isEmpty()) text += kSubtitleGap + subtitleLinePx();
    double content = text;
    if (_plate) content = std::max(content, kit::kPlateSize);
    if (_args.trailing) content = std::max(content, double(_args.trailing->sizeHint().height()));
    return int(std::ceil(std::max(kit::kRowMinHeight, content + kPadTop + kPadBottom)));
}

QSize KitRow::sizeHint() const { return {320, heightForWidth(320)}; }

// The text area runs from behind the plate, if there is one, to the gap before the trailing view.
// It uses the trailing view's size hint, the same width _layout gives it, so the two cannot drift
// apart.
QRectF KitRow::titleRect() const {
    double left = kPadLeft + (_plate ? kit::kPlateSize + kit::kPlateGap : 0);
    double right = width() - kPadRight;
    if (_args.trailing) right -= _args.trailing->sizeHint().width() + kit::kTrailingGap;
    return textTitleRect(left, right, height(), !_args.subtitle.isEmpty());
}

QRectF KitRow::subtitleRect() const {
    if (_args.subtitle.isEmpty()) return {};
    return textSubtitleRect(titleRect());
}

// The height does not depend on the title's wording, so a repaint is enough here, unlike in
// setSubtitle.
void KitRow::setTitle(const QString &title) {
    if (title == _args.title) return;
    _args.title = title;
    _line->update();
}

void KitRow::setSubtitle(const QString &subtitle) {
    if (subtitle == _args.subtitle) return;
    _args.subtitle = subtitle;
    // Going from an empty to a filled subtitle, or back, changes the row's height, so the parent's
    // layout must ask for it again. The children are then placed for the current size, as a resize
    // may not follow.
    updateGeometry();
    _layout();
    _line->update();
}

void KitRow::resizeEvent(QResizeEvent *) { _layout(); }

// Depends on the current size and the trailing view's size hint, so it must run again when either
// changes. With a press surface, that surface gets the row's rect and the line inside it is not
// touched here.
void KitRow::_layout() {
    if (_pressable) _pressable->setGeometry(rect());
    else _line->setGeometry(rect());
    if (_plate) {
        // The vertical centre can fall on half a pixel; toAlignedRect rounds outwards, so the
        // plate is never cut but its widget may be a pixel taller than the plate.
        _plate->setGeometry(
            QRectF(kPadLeft, (height() - kit::kPlateSize) / 2, kit::kPlateSize, kit::kPlateSize).toAlignedRect());
    }
    if (_args.trailing) {
        const QSize hint = _args.trailing->sizeHint();
        _args.trailing->setGeometry(int(width() - kPadRight - hint.width()), (height() - hint.height()) / 2,
                                    hint.width(), hint.height());
    }
}

// ---- KitTextRow -------------------------------------------------------------------------------

// The shaped line of a KitTextRow's text (one kind with the line of a KitRow).
struct KitTextRow::Line : ShapedLine {
    using ShapedLine::ShapedLine;
};

KitTextRow::KitTextRow(TokenSource &tokens, QString title, QString subtitle, std::function<void()> onTap,
                       QWidget *parent)
    : KitRowBase(parent),
      _tokens(tokens),
      _title(std::move(title)),
      _subtitle(std::move(subtitle)),
      _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only a row with a tap handler shows the hand; without one the mouse handlers below pass
    // events on too.
    if (_onTap) setCursor(Qt::PointingHandCursor);
    setAccessibleName(_title);
    if (!_subtitle.isEmpty()) setAccessibleDescription(_subtitle);
    // The colours are read at paint: a theme change repaints the row with its card, whose
    // watcher repaints all of the card.
}

// Defined here because Line is complete only in this file, and destroying the owned lines needs
// the complete type.
KitTextRow::~KitTextRow() = default;

// 1 is the full pressed fill and 0 is none. The animation exists only after the first press, so an
// untouched row reports 0.
double KitTextRow::fillLevel() const { return _fade ? _fade->currentValue().toDouble() : 0; }

// The same sum as KitRow's, without a plate or trailing view to compare with.
int KitTextRow::heightForWidth(int) const {
    double text = titleLinePx();
    if (!_subtitle.isEmpty()) text += kSubtitleGap + subtitleLinePx();
    return int(std::ceil(std::max(kit::kRowMinHeight, text + kPadTop + kPadBottom)));
}

QSize KitTextRow::sizeHint() const { return {320, heightForWidth(320)}; }

QRectF KitTextRow::titleRect() const {
    return textTitleRect(kPadLeft, width() - kPadRight, height(), !_subtitle.isEmpty());
}

QRectF KitTextRow::subtitleRect() const { return _subtitle.isEmpty() ? QRectF() : textSubtitleRect(titleRect()); }

void KitTextRow::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    if (const double level = fillLevel(); level > 0) _paintFill(p, t, level);
    // Shaped at the first paint and kept until changeEvent drops it, so that repaints during a
    // fade do not shape the text again.
    if (!_titleLine) _titleLine = std::make_unique<Line>(_title, rowTitleFont(), *this);
    p.setPen(t.text);
    _titleLine->draw(p, titleRect(), *this);
    if (_subtitle.isEmpty()) return;
    if (!_subtitleLine) _subtitleLine = std::make_unique<Line>(_subtitle, rowSubtitleFont(), *this);
    p.setPen(kitSoftText(t));
    _subtitleLine->draw(p, subtitleRect(), *this);
}

// The pressed fill; inside a group card it keeps to the card's rounded corners.
void KitTextRow::_paintFill(QPainter &p, const ThemeTokens &t, double level) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = t.kitPressFill;
    // Scales the theme colour's own alpha: a fill with alpha 0.1 at level 0.5 is painted with
    // 0.05.
    fill.setAlphaF(float(fill.alphaF() * level));
    if (const auto *card = dynamic_cast<const KitGroupCard *>(parentWidget())) {
        QPainterPath shape;
        // Moves the card's outline into this row's coordinates: for a row 44 px down the card, the
        // shape starts at y = -44. The rounding thus shows only in rows that reach the card's
        // corners, and no row has to know whether it is first or last.
        shape.addRoundedRect(QRectF(card->rect()).translated(-mapTo(card, QPoint(0, 0))), card->radius(),
                             card->radius());
        p.setClipPath(shape);
    }
    p.fillRect(rect(), fill);
    p.restore();
}

// Presses and releases go through here. A repeated state returns at once, so releasing or leaving
// an unpressed row neither creates the animation nor starts a fade.
void KitTextRow::_setPressed(bool pressed) {
    if (pressed == _pressed) return;
    _pressed = pressed;
    if (!_fade) {
        _fade = std::make_unique<QVariantAnimation>();
        // The value runs backwards, from full fill to none, so time 0 is the pressed look and a
        // finished fade leaves the level at 0.
        _fade->setStartValue(1.0);
        _fade->setEndValue(0.0);
        _fade->setDuration(KitPressable::kFadeMs);
        connect(_fade.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // A new press may arrive during the previous fade; stopping first keeps the old run from
    // carrying the level down while the row is held.
    _fade->stop();
    if (pressed) {
        _fade->setCurrentTime(0);  // the fill shows at once
    } else {
        kitRunTowards(*_fade, true, _tokens);  // and fades out on release
    }
    // valueChanged is not emitted when the value stays the same, as on the first press where the
    // animation already stands at 1, so the repaint is requested here as well.
    update();
}

void KitTextRow::mousePressEvent(QMouseEvent *event) {
    if (!_onTap) {
        // The base handler ignores the event, which lets it travel on to the parent widget.
        KitRowBase::mousePressEvent(event);
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) _setPressed(true);
}

void KitTextRow::mouseReleaseEvent(QMouseEvent *event) {
    if (!_onTap) {
        KitRowBase::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Read before the state is cleared below. Releasing outside the row fades the fill but does
    // not count as a tap.
    const bool tapped = _pressed && rect().contains(event->position().toPoint());
    _setPressed(false);
    if (tapped) _onTap();
}

void KitTextRow::leaveEvent(QEvent *) { _setPressed(false); }

void KitTextRow::changeEvent(QEvent *event) {
    // The texts were laid out for the former font or direction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        _titleLine.reset();
        _subtitleLine.reset();
    }
    KitRowBase::changeEvent(event);
}

// ---- KitToggle --------------------------------------------------------------------------------

KitToggle::KitToggle(TokenSource &tokens, QString title, bool value, std::function<void(bool)> onChanged, QString icon,
                     std::optional<QColor> iconColor, QWidget *parent)
    : KitRow(tokens,
             {.icon = std::move(icon),
              .iconColor = iconColor.value_or(kit::kDefaultPlate),
              .title = std::move(title),
              .trailing = new KitSwitch(tokens, value),
              .onTap =
                  [this] {
                      // Runs on a tap, long after construction, so it can use members that are
                      // initialised only after the base class.
                      kitSelectionClick();
                      // Reports the wanted value but leaves _value alone: the owner accepts it by
                      // calling setValue. Until then a further tap reports the same value again.
                      if (_onChanged) _onChanged(!_value);
                  }},
             parent),
      _value(value),
      _onChanged(std::move(onChanged)),
      _switch(static_cast<KitSwitch *>(trailing())) {}

// Updates the row and its switch together without calling _onChanged, so an owner can answer a
// change with setValue and not cause a loop.
void KitToggle::setValue(bool value) {
    _value = value;
    _switch->setValue(value);
}

// ---- KitValueRow ------------------------------------------------------------------------------

namespace {

// The value text (elided at 170 px) and the chevron or check mark of a value row.
class ValueTrailing : public QWidget {
public:
    ValueTrailing(TokenSource &tokens, QString value, KitValueRow::Mark mark)
        : _tokens(tokens),
          _value(std::move(value)),
          _mark(mark) {
        setAttribute(Qt::WA_TranslucentBackground);
        watchTokens(this, tokens);
    }
    static QFont valueFont() { return ts(QColor(), {.size = kValueSize}).font(); }
    QString shown() const { return QFontMetricsF(valueFont()).elidedText(_value, Qt::ElideRight, kit::kValueMaxWidth); }
    double valueWidth() const {
        // Measures the cut text, not the full value, and rounds up so that the integer widget
        // width does not clip the last glyph.
        return _value.isEmpty() ? 0 : std::ceil(QFontMetricsF(valueFont()).horizontalAdvance(shown()));
    }
    void setValue(const QString &value) {
        _value = value;
        updateGeometry();
        update();
    }
    KitValueRow::Mark mark() const { return _mark; }
    QSize sizeHint() const override {
        // The 2 px gap counts only between a value and a mark: a value 48.3 px wide with a chevron
        // needs 49 + 2 + 22 = 73, without a mark 49, and a mark alone 22.
        const double mark = _mark == KitValueRow::Mark::none ? 0 : kMarkSize;
        const double gap = (_value.isEmpty() || mark == 0) ? 0 : 2;
        return {int(valueWidth() + gap + mark), int(kMarkSize)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        const double markW = _mark == KitValueRow::Mark::none ? 0 : kMarkSize;
        if (!_value.isEmpty()) {
            p.setFont(valueFont());
            p.setPen(kitSoftText(t));
            p.drawText(QRectF(0, 0, valueWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter, shown());
        }
        // Placed against the right edge while the value starts at the left, so the gap from
        // sizeHint ends up between them.
        const QRectF markRect(width() - markW, (height() - kMarkSize) / 2, kMarkSize, kMarkSize);
        if (_mark == KitValueRow::Mark::check)
            SvgIcon::paint(p, markRect,
                           {.path = QString::fromLatin1(kValueCheckPath), .size = kMarkSize, .color = t.accent});
        else if (_mark == KitValueRow::Mark::chevron)
            SvgIcon::paint(
                p, markRect,
                {.path = QString::fromLatin1(kit::kChevronPath), .size = kMarkSize, .color = kitChevronColor(t)});
    }

private:
    TokenSource &_tokens;
    QString _value;
    KitValueRow::Mark _mark;
};

KitValueRow::Mark markOf(const KitValueRowArgs &a) {
    // The check mark wins: a checked row shows it whatever hideChevron says.
    if (a.checked) return KitValueRow::Mark::check;
    return a.hideChevron ? KitValueRow::Mark::none : KitValueRow::Mark::chevron;
}

}  // namespace

KitValueRow::KitValueRow(TokenSource &tokens, KitValueRowArgs args, QWidget *parent)
    : KitRow(tokens,
             {.icon = args.icon,
              .iconColor = args.iconColor.value_or(kit::kDefaultPlate),
              .title = args.title,
              .trailing = new ValueTrailing(tokens, args.value, markOf(args)),
              .onTap = args.onTap},
             parent) {}

// The cast here and in the methods below holds because the constructor itself creates the trailing
// view as a ValueTrailing.
KitValueRow::Mark KitValueRow::mark() const { return static_cast<ValueTrailing *>(trailing())->mark(); }
QString KitValueRow::shownValue() const { return static_cast<ValueTrailing *>(trailing())->shown(); }
double KitValueRow::valueWidth() const { return static_cast<ValueTrailing *>(trailing())->valueWidth(); }

void KitValueRow::setValue(const QString &value) {
    static_cast<ValueTrailing *>(trailing())->setValue(value);
    // The trailing view's size hint has changed but the row's size has not, so no resize event
    // would come by itself. KitRow's handler ignores its argument, which makes the null event
    // acceptable.
    resizeEvent(nullptr);
    update();
}

// ---- KitLinkRow -------------------------------------------------------------------------------

KitLinkRow::KitLinkRow(TokenSource &tokens, QString title, std::function<void()> onTap, QString icon,
                       std::optional<QColor> iconColor, bool destructive, QWidget *parent)
    : KitRow(tokens,
             {.icon = std::move(icon),
              .iconColor = iconColor.value_or(kit::kDefaultPlate),
              .title = std::move(title),
              .trailing = destructive ? nullptr : makeChevron(tokens),
              .onTap = std::move(onTap),
              .titleColor = destructive ? std::optional<QColor>(kit::kDestructive) : std::nullopt},
             parent) {}

// ---- KitField ---------------------------------------------------------------------------------

KitTextController::KitTextController(QString text)
    : _value{text, TextSelection::collapsed(int(text.size()))} {}

// Notifies on every call, even for an equal value; KitField's _pushing flag is what stops the
// echo.
void KitTextController::setValue(const TextValue &value) {
    _value = value;
    if (onChanged) onChanged();
}

namespace {
constexpr double kFieldPadX = 16;
constexpr double kFieldPadTop = 11;
constexpr double kFieldPadBottom = 12;
constexpr double kFieldLabelGap = 4;
constexpr double kFieldLabelSize = 12.5;
constexpr double kFieldTextSize = 16.5;
}  // namespace

KitField::KitField(TokenSource &tokens, QString label, KitTextController &controller, int maxLines, QWidget *parent,
                   int minLines)
    : KitRowBase(parent),
      _tokens(tokens),
      _controller(controller) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *caption = new TextBlock(this);
    caption->setText(label);
    caption->setMaxLines(1);
    _label = caption;
    const ThemeTokens &t = *tokens.tokens();
    // At least one line, which also keeps the range of the clamp below valid: maxLines 0 gives 1,
    // and minLines 5 with maxLines 3 gives 3.
    const int lines = std::max(1, maxLines);
    _input =
        new SelectableEditableText({.style = ts(t.text, {.size = kFieldTextSize}),
                                    .cursorColor = t.accent,
                                    .maxLines = lines,
                                    .minLines = std::clamp(minLines, 1, lines),
                                    .keyboardType = lines >= 2 ? FieldInputType::multiline : FieldInputType::plainText,
                                    .onChanged =
                                        [this](const QString &) {
                                            // The controller calls onChanged from inside setValue,
                                            // and that handler would write the value back into the
                                            // input in the middle of its own change. The flag
                                            // holds only for that call, so values set from outside
                                            // still reach the input.
                                            _pushing = true;
                                            _controller.setValue(_input->value());
                                            _pushing = false;
                                        }},
                                   this);
    _input->setValue(_controller.value());
    // Takes the controller's only callback slot and replaces what was there, so one controller
    // serves one field at a time.
    _controller.onChanged = [this] {
        if (!_pushing) _input->setValue(_controller.value());
    };
    connect(_input, &SelectableEditableText::heightChanged, this, [this] {
        // The input grew or shrank by a line: the parent must ask for the new height, and the
        // children are placed at once for the current size.
        updateGeometry();
        resizeEvent(nullptr);
    });
    watchTokens(this, tokens, [caption](const ThemeTokens &tokens) {
        caption->setStyle(ts(kitSoftText(tokens), {.size = kFieldLabelSize}));
    });
}

// The callback captures this field, so it must not remain in the controller. The controller is
// held by reference and therefore has to outlive the field.
KitField::~KitField() { _controller.onChanged = nullptr; }

// Adds up the same parts that resizeEvent stacks, so the two must change together: with a 16 px
// label and a 20 px input the row is 11 + 16 + 4 + 20 + 12 = 63 px high.
int KitField::heightForWidth(int width) const {
    const int inner = std::max(0, int(width - 2 * kFieldPadX));
    return int(std::ceil(kFieldPadTop + _label->heightForWidth(inner) + kFieldLabelGap + _input->sizeHint().height() +
                         kFieldPadBottom));
}

QSize KitField::sizeHint() const { return {320, heightForWidth(320)}; }

void KitField::resizeEvent(QResizeEvent *) {
    // Both sides are padded, so a 320 px row leaves 288 px; a row narrower than the padding gives
    // 0, not a negative width.
    const int inner = std::max(0, int(width() - 2 * kFieldPadX));
    const int labelH = _label->heightForWidth(inner);
    _label->setGeometry(int(kFieldPadX), int(kFieldPadTop), inner, labelH);
    _input->setGeometry(int(kFieldPadX), int(kFieldPadTop + labelH + kFieldLabelGap), inner,
                        _input->sizeHint().height());
}

// ---- KitFlushRow ------------------------------------------------------------------------------

KitFlushRow::KitFlushRow(QMarginsF padding, QWidget *child, QWidget *parent)
    : KitRowBase(parent),
      _padding(padding),
      _child(child) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (_child) _child->setParent(this);
}

int KitFlushRow::heightForWidth(int width) const {
    const int inner = std::max(0, int(width - _padding.left() - _padding.right()));
    // A child whose height depends on its width is asked for the padded width, others for their
    // size hint. With no child the row is just its padding.
    const int h = !_child                       ? 0
                  : _child->hasHeightForWidth() ? _child->heightForWidth(inner)
                                                : _child->sizeHint().height();
    return int(std::ceil(h + _padding.top() + _padding.bottom()));
}

QSize KitFlushRow::sizeHint() const {
    const int w = _child ? _child->sizeHint().width() : 0;
    return {int(w + _padding.left() + _padding.right()), heightForWidth(int(w + _padding.left() + _padding.right()))};
}

void KitFlushRow::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(QRectF(rect()).marginsRemoved(_padding).toAlignedRect());
}

// ---- PillButton -------------------------------------------------------------------------------

namespace {
constexpr double kPillHeight = 46;
constexpr double kPillPadX = 22;
constexpr double kPillTextSize = 15;
constexpr double kPillDisabledOpacity = 0.5;
}  // namespace

PillButton::PillButton(QString label, QColor fill, QColor labelColor, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setLook(std::move(label), fill, labelColor, std::move(onTap));
}

// Sets the whole look at once and serves the constructor too. An empty onTap disables the button,
// which stops mouse events and makes paintEvent draw it at half opacity.
void PillButton::setLook(QString label, QColor fill, QColor labelColor, std::function<void()> onTap) {
    _label = std::move(label);
    _fill = fill;
    _labelColor = labelColor;
    _onTap = std::move(onTap);
    setEnabled(bool(_onTap));
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(_label);
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const {
    const QFontMetricsF metrics(ts(_labelColor, {.size = kPillTextSize, .weight = 600}).font());
    // A label 60.4 px wide gives 60.4 + 2 * 22 = 104.4, rounded up to 105. The font must match the
    // one in paintEvent, or the padding comes out uneven.
    return {int(std::ceil(metrics.horizontalAdvance(_label) + 2 * kPillPadX)), int(kPillHeight)};
}

void PillButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn so that it dims both the fill and the label.
    if (!isEnabled()) p.setOpacity(kPillDisabledOpacity);
    QPainterPath shape;
    // Half the height as the radius makes the ends semicircles at whatever height the button is
    // given.
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(shape, _fill);
    const TextStyle style = ts(_labelColor, {.size = kPillTextSize, .weight = 600});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, _label);
}

void PillButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // Pressing another button while the left one is held clears the flag, so that release is no
    // longer a tap.
    _pressed = event->button() == Qt::LeftButton;
}

void PillButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tapped = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tapped && _onTap) _onTap();
}
