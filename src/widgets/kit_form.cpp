/*
 * Arranges a flat list of widgets as a settings form. KitForm sorts its children into kinds,
 * kitFormPlan turns the kinds into an ordered list of cards, gaps and single children, and the
 * constructor builds a column from that plan. Runs of rows end up in a KitGroupCard, which places
 * them itself and paints the surface and dividers behind them. The plan refers to children by
 * index, so the list of kinds and the list of widgets must keep the same order. Titles, captions
 * and footers take their look from the theme tokens, and a title also gives up its height in a
 * phone-sized window.
 */
#include "widgets/kit_form.h"

#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

// The default for settings rows; KitGroupCard falls back to the same constant for rows that are
// not KitRowBase.
double KitRowBase::dividerInset() const { return kit::kDividerInset; }

// ---- KitTitle --------------------------------------------------------------------------------

namespace {
TextStyle titleStyle(const ThemeTokens &t) { return ts(t.text, {.size = 28, .weight = 700, .letterSpacing = -0.6}); }
constexpr double kTitlePadLeft = 4;
constexpr double kTitlePadBottom = 18;
}  // namespace

KitTitle::KitTitle(TokenSource &tokens, QString title, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _title(std::move(title)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a layout would not ask heightForWidth, through which the title collapses.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The height comes from the font of the current style, so a token change needs a new layout
    // pass too.
    watchTokens(this, _tokens, [this](const ThemeTokens &) { updateGeometry(); });
}

// A repaint is enough here: the height depends on the font and not on the text, and a long title
// is cut with an ellipsis.
void KitTitle::setTitle(const QString &title) {
    if (title == _title) return;
    _title = title;
    update();
}

int KitTitle::shownHeight() const {
    const QFontMetricsF metrics(titleStyle(*_tokens.tokens()).font());
    return int(std::ceil(metrics.height() + kTitlePadBottom));
}

int KitTitle::heightForWidth(int) const { return _phone ? 0 : shownHeight(); }
// A hint of zero width keeps a long title from widening the form.
QSize KitTitle::sizeHint() const { return {0, heightForWidth(0)}; }

// The window is known for certain only once the title is shown, and it may differ after a move to
// another parent. The filter therefore follows the window, leaving the old one first so that its
// resizes no longer reach this title.
void KitTitle::showEvent(QShowEvent *) {
    QWidget *top = window();
    if (top != _window) {
        if (_window) _window->removeEventFilter(this);
        _window = top;
        // A title shown without a parent is its own window and needs no filter on itself.
        if (top && top != this) top->installEventFilter(this);
    }
    _recheck();
}

bool KitTitle::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window && event->type() == QEvent::Resize) _recheck();
    // The resize is only observed; passing the event on lets the window handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void KitTitle::_recheck() {
    const bool phone = kitIsPhone(window());
    // Resizes arrive in quick succession, so a new layout is requested only when the phone state
    // flips.
    if (phone == _phone) return;
    _phone = phone;
    updateGeometry();
    update();
}

void KitTitle::paintEvent(QPaintEvent *) {
    if (_phone) return;
    QPainter p(this);
    const TextStyle style = titleStyle(*_tokens.tokens());
    p.setFont(style.font());
    p.setPen(style.color);
    const QFontMetricsF metrics(style.font());
    // The line takes the top of the widget at font height; the remaining kTitlePadBottom pixels
    // stay empty as the space below the title.
    const QRectF line(kTitlePadLeft, 0, width() - kTitlePadLeft, metrics.height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(_title, Qt::ElideRight, line.width()));
}

// ---- captions and footers -------------------------------------------------------------------

KitCaption::KitCaption(TokenSource &tokens, const QString &text, QWidget *parent)
    : TextBlock(parent) {
    setPadding(QMarginsF(16, 0, 16, 7));
    setCaption(text);
    watchTokens(this, tokens, [this](const ThemeTokens &t) {
        setStyle(ts(kitSoftText(t), {.size = 12, .weight = 500, .letterSpacing = 0.3}));
    });
}

// The constructor goes through here as well, so later texts get the same capitals as the first.
void KitCaption::setCaption(const QString &text) { setText(text.toUpper()); }

KitFooter::KitFooter(TokenSource &tokens, const QString &text, std::optional<QColor> color, QWidget *parent)
    : TextBlock(parent) {
    setPadding(QMarginsF(16, 7, 16, 0));
    setText(text);
    watchTokens(this, tokens, [this, color](const ThemeTokens &t) {
        // A colour given by the caller wins over the soft text colour and stays the same when the
        // theme changes.
        setStyle(ts(color.value_or(kitSoftText(t)), {.size = 12.5, .height = 1.4}));
    });
}

// ---- grouping -------------------------------------------------------------------------------

KitChildKind kitChildKind(const QWidget *child) {
    if (dynamic_cast<const KitTitle *>(child)) return KitChildKind::title;
    if (dynamic_cast<const KitCaption *>(child)) return KitChildKind::caption;
    if (dynamic_cast<const KitFooter *>(child)) return KitChildKind::footer;
    if (dynamic_cast<const KitSpacer *>(child)) return KitChildKind::spacer;
    // Anything unrecognised counts as a row, so an ordinary QWidget can be put in a form and lands
    // in a card.
    return KitChildKind::row;
}

// Collects consecutive rows in pending and closes them into a card when another kind arrives.
// Caption, row, row, footer, row becomes child 0, a card of 1 and 2, child 3, a group gap and a
// card of 4.
QList<KitFormItem> kitFormPlan(const QList<KitChildKind> &kinds) {
    QList<KitFormItem> out;
    QList<int> pending;
    // True when a group has just ended and whatever follows may need the larger group gap before
    // it.
    bool afterGroup = false;
    const auto flush = [&] {
        // Does nothing without pending rows, so no empty card can arise.
        if (!pending.isEmpty()) out.append(KitFormItem::card(pending));
        pending.clear();
    };
    for (int i = 0; i < kinds.size(); ++i) {
        switch (kinds.at(i)) {
        case KitChildKind::title:
            flush();
            out.append(KitFormItem::single(i));
            afterGroup = false;
            break;
        case KitChildKind::caption:
            if (!pending.isEmpty()) {
                flush();
                afterGroup = true;
            }
            // A caption at the very top gets no gap. After a group it gets the group gap; after a
            // title, or another caption, the caption gap.
            if (!out.isEmpty()) out.append(KitFormItem::spacing(afterGroup ? kit::kGroupGap : kit::kCaptionGap));
            out.append(KitFormItem::single(i));
            afterGroup = false;
            break;
        case KitChildKind::footer:
            flush();
            out.append(KitFormItem::single(i));
            afterGroup = true;
            break;
        case KitChildKind::spacer:
            // A spacer counts only when it ends a run of rows. Leading and repeated spacers add
            // nothing, so two in a row give the same gap as one.
            if (pending.isEmpty()) break;
            flush();
            afterGroup = true;
            break;
        case KitChildKind::row:
            // The gap is added when the next group's first row arrives, not when the last group
            // ends, so a trailing spacer or footer leaves no empty space at the bottom.
            if (pending.isEmpty() && afterGroup) out.append(KitFormItem::spacing(kit::kGroupGap));
            pending.append(i);
            break;
        }
    }
    flush();
    return out;
}

// ---- KitGroupCard ---------------------------------------------------------------------------

KitGroupCard::KitGroupCard(TokenSource &tokens, QList<QWidget *> rows, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _rows(std::move(rows)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _ownPadding.reserve(_rows.size());
    for (QWidget *row : _rows) {
        // Rows of the settings kind bring their own padding (asked once: the rows never change).
        _ownPadding.append(dynamic_cast<const KitRowBase *>(row) != nullptr);
        row->setParent(this);
        // setParent hides a widget, so the row has to be shown again.
        row->show();
    }
    watchTokens(this, _tokens);
}

double KitGroupCard::radius() const { return kit::kCardRadius; }

QMargins KitGroupCard::_padding(qsizetype index) const {
    if (_ownPadding.at(index)) return {};
    return QMargins(int(kit::kRowPadX), int(kit::kRowPadY), int(kit::kRowPadX), int(kit::kRowPadY));
}

// The single source of row heights: heightForWidth, resizeEvent and paintEvent all use it, so the
// card's height, the row positions and the dividers agree. The row is asked for its height at the
// width left after padding.
int KitGroupCard::_rowHeight(qsizetype index, int width) const {
    QWidget *row = _rows.at(index);
    const QMargins p = _padding(index);
    const int inner = std::max(0, width - p.left() - p.right());
    const int h = row->hasHeightForWidth() ? row->heightForWidth(inner) : row->sizeHint().height();
    // The 0 covers a plain widget without a layout, whose size hint is -1.
    return std::max({0, h, row->minimumHeight()}) + p.top() + p.bottom();
}

QList<double> KitGroupCard::dividerInsets() const {
    QList<double> insets;
    // One inset fewer than there are rows, and none for an empty card or a single row.
    for (qsizetype i = 0; i + 1 < _rows.size(); ++i) {
        const auto *row = dynamic_cast<const KitRowBase *>(_rows.at(i));
        insets.append(row ? row->dividerInset() : kit::kDividerInset);
    }
    return insets;
}

int KitGroupCard::heightForWidth(int width) const {
    int h = 0;
    for (qsizetype i = 0; i < _rows.size(); ++i) h += _rowHeight(i, width);
    return h;
}

QSize KitGroupCard::sizeHint() const {
    int w = 0;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const QMargins p = _padding(i);
        w = std::max(w, _rows.at(i)->sizeHint().width() + p.left() + p.right());
    }
    return {w, heightForWidth(w)};
}

// Stacks the rows from the top without a layout object. The running y includes the padding, while
// the row itself gets the rectangle with its padding removed.
void KitGroupCard::resizeEvent(QResizeEvent *) {
    int y = 0;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const int h = _rowHeight(i, width());
        _rows.at(i)->setGeometry(QRect(0, y, width(), h).marginsRemoved(_padding(i)));
        y += h;
    }
}

void KitGroupCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens.tokens();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kit::kCardRadius, kit::kCardRadius);
    p.fillPath(shape, kitSurface(t));
    // Dividers lie on the boundary between two rows, half a pixel tall.
    const QList<double> insets = dividerInsets();
    int y = 0;
    // Running over the insets rather than the rows leaves out a line below the last row.
    for (qsizetype i = 0; i < insets.size(); ++i) {
        y += _rowHeight(i, width());
        p.fillRect(QRectF(insets.at(i), y - kit::kDividerHeight / 2, width() - insets.at(i), kit::kDividerHeight),
                   kitHairline(t));
    }
}

// ---- KitForm --------------------------------------------------------------------------------

KitForm::KitForm(TokenSource &tokens, QList<QWidget *> children, QWidget *parent)
    : QWidget(parent) {
    QList<KitChildKind> kinds;
    for (QWidget *child : children) kinds.append(kitChildKind(child));
    _plan = kitFormPlan(kinds);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const KitFormItem &item : _plan) {
        switch (item.type) {
        case KitFormItem::Type::card: {
            QList<QWidget *> rows;
            for (int index : item.rows) rows.append(children.at(index));
            // Created without a parent; adding it to the column makes it a child of the form, and
            // the card in turn has taken over its rows.
            column->addWidget(new KitGroupCard(tokens, rows));
            break;
        }
        // Layout spacing takes whole pixels, so the gap is rounded to the nearest one.
        case KitFormItem::Type::gap: column->addSpacing(int(std::lround(item.gap))); break;
        case KitFormItem::Type::child: column->addWidget(children.at(item.child)); break;
        }
    }
    for (qsizetype i = 0; i < children.size(); ++i) {
        // Spacers only steer the plan and never enter the column, so the form deletes them here.
        // Callers must not use a spacer pointer after passing it in.
        if (kinds.at(i) == KitChildKind::spacer) delete children.at(i);
    }
}

QList<KitGroupCard *> KitForm::cards() const {
    // The kit's views have no meta-object of their own, so findChildren cannot tell them apart.
    QList<KitGroupCard *> out;
    for (QObject *child : children()) {
        if (auto *card = dynamic_cast<KitGroupCard *>(child)) out.append(card);
    }
    return out;
}
