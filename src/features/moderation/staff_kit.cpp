/*
 * Builds the shared pieces of the staff screens: captions, cards, icon plates, a text field that
 * grows with its text, and the navigation bar. Colours are taken from the ThemeTokens passed in
 * and are fixed at creation, except in StaffTextArea, which can be recoloured in place. The plate
 * functions turn codes into an icon and a colour, and staffPlateView makes a widget of the result.
 * The text field runs its edits through _onEdited, which enforces the limit, updates the counter
 * and asks for a new height before it tells the owner.
 */
#include "features/moderation/staff_kit.h"

#include "features/moderation/moderation_metrics.h"
#include "features/moderation/staff_icons.h"
#include "models/moderation_vocabulary.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_controls.h"
#include "widgets/svg_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>

namespace staff_kit {

constexpr int kCompactHeight = 40;
// Kept free on both sides so that the title stays centred: a bar 360 wide leaves it 360 - 2 * 96 =
// 168.
constexpr int kCompactSideRoom = 96;
constexpr int kChevronWidth = 56;
// In logical pixels, so it is one device pixel at a scale of 2.
constexpr double kHairline = 0.5;
constexpr int kCounterGap = 4;
const QString kChevron = QStringLiteral("M15 18l-6-6 6-6");

// A one-line label that elides its text to its width; the whole text is its tool tip.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, QWidget *parent)
        : QLabel(parent),
          _full(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setToolTip(_full);
        setAccessibleName(_full);
        // Ignoring the width hint lets a layout make the label narrower than its text; otherwise a
        // long title would push the actions aside.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        // Elides from _full and not from the text shown, so widening the label brings the cut
        // characters back.
        QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width())));
    }

private:
    QString _full;
};

// A tappable text or glyph whose tap area is the whole widget.
class Tappable : public QWidget {
public:
    Tappable(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Fires on release inside the widget, so dragging off it cancels the tap. An empty
        // callback is skipped, as calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

class BarAction : public Tappable {
public:
    BarAction(const TextStyle &style, QString text, std::function<void()> onTap)
        : Tappable(std::move(onTap)),
          _style(style),
          _text(std::move(text)) {
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(_style.font());
        // Adds 10 around the text on all sides, which belongs to the tap area: a text of 50 by 18
        // gives 70 by 38.
        return QSizeF(metrics.horizontalAdvance(_text) + 20, metrics.height() + 20).toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(_style.font());
        p.setPen(_style.color);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    TextStyle _style;
    QString _text;
};

class Chevron : public Tappable {
public:
    Chevron(QColor colour, std::function<void()> onTap)
        : Tappable(std::move(onTap)),
          _colour(colour) {
        setFixedSize(kChevronWidth, kCompactHeight);
        setAccessibleName(QStringLiteral("back"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The glyph sits left of the middle of its 56 wide tap area; at a height of 40 its top is
        // at (40 - 22) / 2 = 9.
        SvgIcon::paint(p, QRectF(8, (height() - 22) / 2.0, 22, 22),
                       {.path = kChevron, .size = 22, .color = _colour, .strokeWidth = 2.3});
    }

private:
    QColor _colour;
};

// staffNavBar fills in the three pointers after construction. A compact bar needs `title` before
// its first resize event, which uses it unchecked, while `right` and `back` may stay null.
class NavBar : public QWidget {
public:
    NavBar(QColor background, QColor hairline, bool wide)
        : _background(background),
          _hairline(hairline),
          _wide(wide) {
        setObjectName(QStringLiteral("StaffNavBar"));
    }
    QLabel *title = nullptr;
    QWidget *right = nullptr;
    QWidget *back = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _background);
        p.fillRect(QRectF(0, height() - kHairline, width(), kHairline), _hairline);
    }
    void resizeEvent(QResizeEvent *) override {
        // The wide bar has a layout that places its children; setting geometry here as well would
        // work against it.
        if (_wide) return;
        // Compact: the title centred over the whole width, clear of the chevron and the actions.
        title->setGeometry(kCompactSideRoom, 0, std::max(0, width() - 2 * kCompactSideRoom), height());
        if (back) back->setGeometry(0, 0, kChevronWidth, height());
        if (right) {
            const QSize hint = right->sizeHint();
            // Pinned to the right edge at its hinted width. The title stays clear of the actions
            // as long as that width is at most kCompactSideRoom.
            right->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
        }
    }

private:
    QColor _background, _hairline;
    bool _wide;
};

// The card of staffCard: the kit surface behind one child.
class StaffCard : public QWidget {
public:
    // Adding the child to the layout makes the card its parent, so the card deletes it.
    StaffCard(QColor surface, QWidget *child)
        : _surface(surface) {
        setObjectName(QStringLiteral("StaffCard"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), modm::kCardRadius, modm::kCardRadius);
        p.fillPath(shape, _surface);
    }

private:
    QColor _surface;
};

StaffPlate plate(const char *icon, const QColor &colour) { return {QString::fromLatin1(icon), colour}; }

}  // namespace staff_kit

// The label has no parent yet: the caller owns it until it is put into a layout or given one.
QLabel *staffCaption(const ThemeTokens &tokens, const QString &text) {
    auto *label = new QLabel(text.toUpper());
    label->setTextFormat(Qt::PlainText);
    const TextStyle style =
        ts(tokens.kitSoftText,
           {.size = modm::kCaptionSize, .weight = modm::kCaptionWeight, .letterSpacing = modm::kCaptionSpacing});
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setObjectName(QStringLiteral("StaffCaption"));
    return label;
}

QWidget *staffCard(const ThemeTokens &tokens, QWidget *child) {
    return new staff_kit::StaffCard(tokens.kitSurface, child);
}

QColor staffFieldFill(const ThemeTokens &tokens) {
    return tokens.isDark() ? modm::kFieldFillDark : modm::kFieldFillLight;
}

// Looks the action code up in a short table. An unknown or empty code gets the grey history plate,
// so a new code still shows an icon before it has a row.
StaffPlate staffActionPlate(const QString &action) {
    struct Row {
        const char *code;
        const char *icon;
        const QColor &colour;
    };
    static const Row rows[] = {
        {"ban", staff_icons::kNoEntry, modm::kRed},     {"restrict", staff_icons::kDoNotDisturb, modm::kOrange},
        {"warn", staff_icons::kWarning, modm::kAmber},  {"hide", staff_icons::kEyeOff, modm::kPurple},
        {"unlist", staff_icons::kLinkOff, modm::kGrey}, {"close_chat", staff_icons::kLockClosed, modm::kOrange},
        {"delete_chat", staff_icons::kBin, modm::kRed}, {"dismiss", staff_icons::kTickCircle, modm::kGreen},
        {"lift", staff_icons::kLockOpen, modm::kGreen}, {"appeal_reply", staff_icons::kReply, modm::kTeal},
    };
    for (const Row &row : rows)
        if (action == QLatin1String(row.code)) return staff_kit::plate(row.icon, row.colour);
    return staff_kit::plate(staff_icons::kHistory, modm::kGrey);
}

// An appeal takes the gavel whatever its kind; an unknown kind falls back to the grey flag.
StaffPlate staffKindPlate(const QString &kind, bool appeal) {
    if (appeal) return staff_kit::plate(staff_icons::kGavel, modm::kTeal);
    struct Row {
        const char *kind;
        const char *icon;
        const QColor &colour;
    };
    static const Row rows[] = {
        {"message", staff_icons::kBubble, modm::kOrange},     {"user", staff_icons::kPerson, modm::kIndigo},
        {"chat", staff_icons::kGroup, modm::kPurple},         {"story", staff_icons::kSparkles, modm::kPink},
        {"support", staff_icons::kSupportAgent, modm::kBlue},
    };
    for (const Row &row : rows)
        if (kind == QLatin1String(row.kind)) return staff_kit::plate(row.icon, row.colour);
    return staff_kit::plate(staff_icons::kFlag, modm::kGrey);
}

// Support tickets are recognised by kind and category together and looked up as "support". The
// category "illegal" then replaces the colour and keeps the icon, so an illegal message shows a
// red bubble and an appeal in an illegal case a red gavel.
StaffPlate staffCasePlate(const QString &kind, const QString &category, bool appeal) {
    StaffPlate out = staffKindPlate(isSupportTicket(kind, category) ? QStringLiteral("support") : kind, appeal);
    if (category == QLatin1String("illegal")) out.colour = modm::kRed;
    return out;
}

QWidget *staffPlateView(const StaffPlate &plate, double size, QWidget *parent) {
    auto *view = new KitPlate(plate.icon, plate.colour, size, parent);
    view->setObjectName(QStringLiteral("StaffPlate"));
    // The properties make icon and colour readable through the plain QWidget pointer that is
    // returned.
    view->setProperty("plateIcon", plate.icon);
    view->setProperty("plateColour", plate.colour);
    view->setFixedSize(QSizeF(size, size).toSize());
    return view;
}

// ---- StaffTextArea -------------------------------------------------------------------------------

StaffTextArea::StaffTextArea(Args args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("StaffTextArea"));
    _editor = new QPlainTextEdit(this);
    _editor->setFrameShape(QFrame::NoFrame);
    _editor->setPlaceholderText(_args.hint);
    // Tab moves on to the next control and does not type a tab character.
    _editor->setTabChangesFocus(true);
    _editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // _fieldHeight measures at the full width between the paddings; a document margin would make
    // the editor wrap earlier than measured.
    _editor->document()->setDocumentMargin(0);
    _editor->setFont(ts(_args.text, {.size = modm::kBodySize}).font());
    // Leaves the rounded fill from paintEvent visible behind the text, together with the
    // transparent Base colour in setColours.
    _editor->viewport()->setAutoFillBackground(false);
    // The counter exists exactly when there is a limit; _onEdited relies on this and uses it
    // unchecked.
    if (_args.limit) {
        _counter = new QLabel(this);
        _counter->setObjectName(QStringLiteral("StaffTextCounter"));
        _counter->setTextFormat(Qt::PlainText);
        _counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _counter->setFont(ts(_args.soft, {.size = modm::kMetaSize}).font());
    }
    setColours(_args.fill, _args.text, _args.soft);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With a fixed vertical policy the layout takes heightForWidth as the height, so the field
    // grows with its lines and does not stretch.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(_editor, &QPlainTextEdit::textChanged, this, [this] { _onEdited(); });
    // An untouched editor has not signalled a change yet, so this call writes the first counter
    // text, such as "0/500" for a limit of 500.
    _onEdited();
}

QString StaffTextArea::text() const { return _editor->toPlainText(); }

void StaffTextArea::setText(const QString &text) {
    // Setting the same text again would move the caret, drop the undo history and report a change
    // that did not happen.
    if (text == this->text()) return;
    // Emits textChanged, so text set by code is cut to the limit and reported like typed text.
    _editor->setPlainText(text);
    _editor->moveCursor(QTextCursor::End);
}

// Recolours in place, so a theme change keeps the text, caret and undo history. The values go into
// _args too, because paintEvent reads the fill from there.
void StaffTextArea::setColours(QColor fill, QColor text, QColor soft) {
    _args.fill = fill;
    _args.text = text;
    _args.soft = soft;
    QPalette palette = _editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, soft);
    _editor->setPalette(palette);
    if (_counter) {
        QPalette counterPalette = _counter->palette();
        counterPalette.setColor(QPalette::WindowText, soft);
        _counter->setPalette(counterPalette);
    }
    update();
}

QString StaffTextArea::counterText() const { return _counter ? _counter->text() : QString(); }

// With a limit of 5, pasting "abcdefg" into an empty field leaves "abcde", sets the counter to
// "5/5" and calls onChanged once, with the cut text already in place. Lengths are UTF-16 units, so
// an emoji outside the basic plane counts as two.
void StaffTextArea::_onEdited() {
    if (_cutting) return;
    if (_args.limit) {
        const int limit = std::max(0, *_args.limit);
        const QString current = _editor->toPlainText();
        if (current.size() > limit) {
            // Cut what went past the limit (a paste included), never inside a surrogate pair.
            int keep = limit;
            // If the last unit kept is the first half of a pair, the whole pair goes: with a limit
            // of 5 the text may end up 4 units long.
            if (keep > 0 && current.at(keep - 1).isHighSurrogate()) --keep;
            // Removing the text emits textChanged again; the flag stops that nested call, which
            // would report the change a second time.
            _cutting = true;
            QTextCursor cursor(_editor->document());
            cursor.setPosition(keep);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            // Removing through a cursor is an ordinary edit, so unlike setPlainText it does not
            // reset the undo history.
            cursor.removeSelectedText();
            _editor->moveCursor(QTextCursor::End);
            _cutting = false;
        }
        _counter->setText(QStringLiteral("%1/%2").arg(_editor->toPlainText().size()).arg(limit));
    }
    // The number of lines may have changed, so the layout has to ask for the height again.
    updateGeometry();
    if (onChanged) onChanged();
}

// Includes the gap and is 0 without a counter, so the height, paint and resize code needs no
// separate case.
int StaffTextArea::_counterHeight() const {
    return _counter ? _counter->sizeHint().height() + staff_kit::kCounterGap : 0;
}

// Wraps the text itself at the given width, since a layout may ask about widths the editor does
// not have yet. With minLines 3 and maxLines 8, one line gives the height of 3, five that of 5,
// and twelve that of 8, plus the padding above and below.
int StaffTextArea::_fieldHeight(int width) const {
    const QFontMetricsF metrics(_editor->font());
    int lines = 0;
    const double textWidth = std::max(1, width - 2 * modm::kFieldPaddingX);
    for (QTextBlock block = _editor->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), _editor->font());
        layout.beginLayout();
        int blockLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth);
            ++blockLines;
        }
        layout.endLayout();
        // An empty paragraph still takes up one line.
        lines += std::max(1, blockLines);
    }
    // std::clamp needs its lower bound to be no greater than the upper, so a maxLines below
    // minLines is raised to it.
    lines = std::clamp(lines, _args.minLines, std::max(_args.minLines, _args.maxLines));
    return int(std::ceil(lines * metrics.lineSpacing())) + 2 * modm::kFieldPaddingY;
}

int StaffTextArea::heightForWidth(int width) const { return _fieldHeight(width) + _counterHeight(); }

QSize StaffTextArea::sizeHint() const {
    // Before the first layout there may be no width to wrap at, so 320 stands in.
    const int width = this->width() > 0 ? this->width() : 320;
    return {width, heightForWidth(width)};
}

void StaffTextArea::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The fill ends where the counter's strip begins, so the counter stands below the field and
    // not on it.
    shape.addRoundedRect(QRectF(0, 0, width(), height() - _counterHeight()), modm::kFieldRadius, modm::kFieldRadius);
    p.fillPath(shape, _args.fill);
}

void StaffTextArea::resizeEvent(QResizeEvent *) {
    const int field = height() - _counterHeight();
    // Uses the same paddings as _fieldHeight; if the two differed, the lines measured would not
    // fit the editor. The lower bound of 0 covers a widget smaller than its paddings.
    _editor->setGeometry(modm::kFieldPaddingX, modm::kFieldPaddingY, std::max(0, width() - 2 * modm::kFieldPaddingX),
                         std::max(0, field - 2 * modm::kFieldPaddingY));
    if (_counter) _counter->setGeometry(0, field + staff_kit::kCounterGap, width(), _counter->sizeHint().height());
}

QWidget *staffBarAction(const ThemeTokens &tokens, const QString &text, std::function<void()> onTap, bool quiet) {
    return new staff_kit::BarAction(ts(quiet ? tokens.kitSoftText : tokens.accentText, {.size = 15, .weight = 500}),
                                    text, std::move(onTap));
}

// The bar belongs to `context`, and the actions pass to it through the inner row. A wide bar has
// no chevron and drops onBack; a compact one has a chevron when onBack is set.
QWidget *staffNavBar(QWidget *context, const ThemeTokens &tokens, const QString &title, QList<QWidget *> actions,
                     std::function<void()> onBack, bool wide) {
    auto *bar = new staff_kit::NavBar(tokens.headerBg, tokens.border, wide);
    bar->setParent(context);
    const TextStyle titleStyle =
        wide ? ts(tokens.text, {.size = 24, .weight = 700}) : ts(tokens.text, {.size = 17, .weight = 600});
    bar->title = new staff_kit::ElidedLabel(title, bar);
    bar->title->setObjectName(QStringLiteral("StaffNavTitle"));
    bar->title->setFont(titleStyle.font());
    QPalette palette = bar->title->palette();
    palette.setColor(QPalette::WindowText, titleStyle.color);
    bar->title->setPalette(palette);
    auto *right = new QWidget(bar);
    auto *row = new QHBoxLayout(right);
    row->setContentsMargins(0, 0, wide ? 0 : 6, 0);
    row->setSpacing(0);
    for (QWidget *action : actions) row->addWidget(action);
    bar->right = right;
    if (wide) {
        auto *layout = new QHBoxLayout(bar);
        layout->setContentsMargins(24, 14, 14, 10);
        // The stretch gives the title what the actions leave over, and ElidedLabel shortens its
        // text to that.
        layout->addWidget(bar->title, 1);
        layout->addWidget(right);
        bar->title->setMinimumWidth(0);
    } else {
        bar->setFixedHeight(staff_kit::kCompactHeight);
        bar->title->setAlignment(Qt::AlignCenter);
        if (onBack) bar->back = new staff_kit::Chevron(tokens.accentText, std::move(onBack));
        // The chevron is made without a parent; once it is a child, the bar's resizeEvent places
        // it and the bar deletes it.
        if (bar->back) bar->back->setParent(bar);
    }
    return bar;
}
