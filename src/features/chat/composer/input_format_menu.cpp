/*
 * Edits marked-up text in a field and shows a popup menu that triggers those edits. A pure
 * function computes the new text and selection from the old value; its field overload stores the
 * result and then reports the text, and both the shortcuts and the menu's format list go through
 * it. The menu is a window-wide catcher holding a card, whose rows are rebuilt in place when the
 * list changes. Card actions read the field afresh when they run and finish by closing the menu or
 * by queuing a rebuild. The field is held by reference, so it must outlive the card.
 */
#include "features/chat/composer/input_format_menu.h"

#include "features/chat/composer/composer_tokens.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Sets the card's real width and also the right-hand limit in placeMenu, so both uses must stay in
// step.
constexpr double kCardWidth = 224;
constexpr double kMenuEdge = 8;
constexpr double kCardRadius = 12;
constexpr int kRowHeight = 32;
constexpr int kRowPadX = 12;
constexpr int kCardPad = 6;

struct FormatItem {
    const char *label;
    const char *hint;
    const char *left;
    const char *right;
};

// The hints are only drawn; the keys themselves are matched in handleFormatShortcut, so a changed
// shortcut needs both places. The label serves as translation key and as the row's object name.
// The link's right marker has the "](…)" form that makes wrapSelection select the address part.
const FormatItem kFormats[] = {
    {"Жирный", "Ctrl+B", "**", "**"}, {"Курсив", "Ctrl+I", "*", "*"}, {"Подчёркнутый", "Ctrl+U", "__", "__"},
    {"Зачёркнутый", "", "~~", "~~"},  {"Спойлер", "", "||", "||"},    {"Моноширинный", "", "`", "`"},
    {"Ссылка", "", "[", "](url)"},
};

std::shared_ptr<const ThemeTokens> tokensFor(QWidget *place) {
    if (AppState *state = place ? AppState::of(place) : nullptr) return state->tokens();
    return composerFallbackTokens();
}

// One row of the menu: label, optional hint and trailing mark, the soft accent under the mouse.
class HoverRow : public QWidget {
public:
    HoverRow(QString label, QString hint, QString trailing, std::shared_ptr<const ThemeTokens> tokens, QWidget *parent)
        : QWidget(parent),
          _label(std::move(label)),
          _hint(std::move(hint)),
          _trailing(std::move(trailing)),
          _tokens(std::move(tokens)) {
        setFixedHeight(kRowHeight);
        setMouseTracking(true);
    }
    void setAction(std::function<void()> action) { _action = std::move(action); }
    void setRowEnabled(bool enabled) {
        _enabled = enabled;
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool rowEnabled() const { return _enabled; }

protected:
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        update();
    }
    // QWidget ignores presses by default, which would pass them up through the parents; accepting
    // here ends the press at the row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        if (_enabled && _action) {
            auto action = _action;  // the action may delete this row
            action();
        }
    }
    // Lays the row out from the right: each drawn text narrows the remaining box by its width plus
    // 6, and the label is elided into what is left. In the 224-wide card a row is 212 wide and its
    // inner box 188, so a 40-wide hint leaves 142 for the label.
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_hovered && _enabled) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, t.accentSoft);
        }
        QRect inner = rect().adjusted(kRowPadX, 0, -kRowPadX, 0);
        if (!_trailing.isEmpty()) {
            p.setFont(ts(t.dim, {.size = 15}).font());
            p.setPen(t.dim);
            const int w = p.fontMetrics().horizontalAdvance(_trailing);
            p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, _trailing);
            inner.setRight(inner.right() - w - 6);
        }
        if (!_hint.isEmpty()) {
            p.setFont(ts(t.faint, {.size = 11.5}).font());
            p.setPen(t.faint);
            const int w = p.fontMetrics().horizontalAdvance(_hint);
            p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, _hint);
            inner.setRight(inner.right() - w - 6);
        }
        p.setFont(ts(t.text, {.size = 13}).font());
        p.setPen(_enabled ? t.text : t.faint);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(_label, Qt::ElideRight, inner.width()));
    }

private:
    QString _label, _hint, _trailing;
    std::shared_ptr<const ThemeTokens> _tokens;
    std::function<void()> _action;
    bool _enabled = true;
    bool _hovered = false;
};

namespace format_menu {
class Divider : public QWidget {
public:
    Divider(std::shared_ptr<const ThemeTokens> tokens, QWidget *parent)
        : QWidget(parent),
          _tokens(std::move(tokens)) {
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRectF(0, 4, width(), 1), _tokens->border);
    }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
};
}  // namespace format_menu

bool hasSelection(const TextValue &v) { return v.selection.isValid() && !v.selection.isCollapsed(); }

// Offsets are clamped because a selection may reach past the text: 3 to 9 in a five-character text
// yields the characters at 3 and 4.
QString selectedText(const TextValue &v) {
    const int length = int(v.text.size());
    const int s = std::clamp(v.selection.start(), 0, length);
    const int e = std::clamp(v.selection.end(), 0, length);
    return v.text.mid(s, e - s);
}

// The card with its two lists; the entry around it catches presses outside.
class InputMenuCard : public QWidget {
public:
    // Building the rows here also places the card, but with the anchor still at its default; the
    // opener must set the anchor and place the card again.
    InputMenuCard(TextFieldController &controller, TextChanged onChanged, std::function<void()> onClose,
                  std::shared_ptr<const ThemeTokens> tokens, QWidget *parent)
        : QWidget(parent),
          _controller(controller),
          _onChanged(std::move(onChanged)),
          _onClose(std::move(onClose)),
          _tokens(std::move(tokens)) {
        setObjectName(QStringLiteral("inputMenuCard"));
        setFixedWidth(int(kCardWidth));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(kCardPad, kCardPad, kCardPad, kCardPad);
        _column->setSpacing(0);
        _build();
    }
    bool showsFormats() const { return _formats; }

protected:
    // Stops presses on the padding, dividers and other bare parts of the card from reaching the
    // catcher, which would close the menu.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        p.fillPath(path, t.panelStrong);
        p.setPen(QPen(t.border, 1));
        p.drawPath(path);
    }

private:
    // A disabled row never receives its action, so it stays inert even apart from its own enabled
    // check.
    HoverRow *_row(const char *label, QString hint, QString trailing, bool enabled, std::function<void()> action) {
        auto *row = new HoverRow(l10n::tr(label), std::move(hint), std::move(trailing), _tokens, this);
        row->setObjectName(QString::fromUtf8(label));
        row->setRowEnabled(enabled);
        if (enabled) row->setAction(std::move(action));
        _column->addWidget(row);
        row->show();  // rows made while the card is shown would only show a turn later
        return row;
    }

    void _addDivider() {
        auto *divider = new format_menu::Divider(_tokens, this);
        _column->addWidget(divider);
        divider->show();
    }

    // Clears the column and fills it with the current list. takeAt hands over the layout item but
    // not its widget, so the item is deleted here while the widget is hidden at once and deleted
    // later, which keeps old rows from showing among the new ones.
    void _build() {
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // This snapshot only decides which rows are enabled; a selection changed later shows up in
        // the rows after the next rebuild.
        const TextValue v = _controller.value();
        if (!_formats) {
            const bool sel = hasSelection(v);
            _row("Копировать", {}, {}, sel, [this] {
                platform::Clipboard::instance().setText(selectedText(_controller.value()));
                _onClose();
            });
            _row("Вырезать", {}, {}, sel, [this] { _cut(); });
            _row("Вставить", {}, {}, true, [this] { _paste(); });
            // The text stays the same, so onChanged isn't called. The rebuild is what enables the
            // copy and cut rows, unless the text is empty and the selection therefore collapsed.
            _row("Выделить всё", {}, {}, true, [this] {
                const QString text = _controller.text();
                _controller.setValue({text, TextSelection{0, int(text.size())}});
                _rebuildLater();
            });
            _addDivider();
            _row("Форматирование", {}, QStringLiteral("›"), true, [this] {
                _formats = true;
                _rebuildLater();
            });
        } else {
            _row("‹ Назад", {}, {}, true, [this] {
                _formats = false;
                _rebuildLater();
            });
            _addDivider();
            for (const FormatItem &item : kFormats) {
                const QString left = QString::fromUtf8(item.left);
                const QString right = QString::fromUtf8(item.right);
                _row(item.label, QString::fromUtf8(item.hint), {}, true, [this, left, right] {
                    wrapSelection(_controller, left, right, _onChanged);
                    _onClose();
                });
            }
        }
        // The layout is activated now so that adjustSize measures the new rows. Placement comes
        // last because a card growing upwards needs its final height.
        _column->activate();
        adjustSize();
        if (parentWidget()) _place();
    }

    // Row actions run inside the row's own release handler, so the rebuild is queued until that
    // handler has returned instead of tearing down the row beneath it.
    void _rebuildLater() {
        QPointer<InputMenuCard> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) self->_build();
            },
            Qt::QueuedConnection);
    }

    // Cutting 5 to 11 from "hello world" copies " world", leaves "hello" and puts the caret at 5.
    // The field is updated before onChanged, so a listener that reads it sees the new text.
    void _cut() {
        const TextValue v = _controller.value();
        const int length = int(v.text.size());
        const int s = std::clamp(v.selection.start(), 0, length);
        const int e = std::clamp(v.selection.end(), 0, length);
        platform::Clipboard::instance().setText(v.text.mid(s, e - s));
        QString text = v.text;
        text.remove(s, e - s);
        _controller.setValue({text, TextSelection::collapsed(s)});
        if (_onChanged) _onChanged(text);
        _onClose();
    }

    // An empty clipboard text leaves the field alone and just closes the menu. Without a valid
    // selection the text goes to the end; otherwise it replaces the range: "XYZ" over 1 to 3 of
    // "abcd" gives "aXYZd" with the caret at 4.
    void _paste() {
        const QString clip = platform::Clipboard::instance().text();
        if (!clip.isEmpty()) {
            const TextValue v = _controller.value();
            const int length = int(v.text.size());
            int s = length, e = length;
            if (v.selection.isValid()) {
                s = std::clamp(v.selection.start(), 0, length);
                e = std::clamp(v.selection.end(), 0, length);
            }
            QString text = v.text;
            text.replace(s, e - s, clip);
            _controller.setValue({text, TextSelection::collapsed(s + int(clip.size()))});
            if (_onChanged) _onChanged(text);
        }
        _onClose();
    }

public:
    // Turns a bottom distance into a top edge using the card's current height: in a 600-high
    // window, a distance of 100 and a 200-high card give a top of 300. It must run again whenever
    // the height, the anchor or the parent's size changes.
    void _place() {
        const QSizeF size = parentWidget()->size();
        const inputformat::MenuPlacement at = inputformat::placeMenu(size, _anchor);
        const double top = at.top ? *at.top : size.height() - *at.bottom - height();
        move(int(at.left), int(top));
    }
    QPointF _anchor;

private:
    TextFieldController &_controller;
    TextChanged _onChanged;
    std::function<void()> _onClose;
    std::shared_ptr<const ThemeTokens> _tokens;
    QVBoxLayout *_column = nullptr;
    bool _formats = false;
};

// The full-window entry: a press anywhere outside the card closes the menu.
class MenuCatcher : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (onPress) onPress();
    }
    // Keeps the card within the window's edges when the window is resized while the menu is open.
    void resizeEvent(QResizeEvent *) override {
        if (auto *card = findChild<InputMenuCard *>()) card->_place();
    }
};

}  // namespace

namespace inputformat {

bool _isWordChar(const QString &text, int i) {
    if (i < 0 || i >= text.size()) return false;
    const char16_t c = text.at(i).unicode();
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    if (c == u'-' || c == u'_') return true;
    return c >= 0x0400 && c <= 0x052F;
}

// Grows both ways from the offset, so a caret touching either end of a word still finds it: offset
// 2 in "ab cd" gives [0, 2). Between two non-word characters nothing grows and there is no word.
std::optional<std::pair<int, int>> _wordAround(const QString &text, int p) {
    int start = p;
    int end = p;
    while (start > 0 && _isWordChar(text, start - 1)) --start;
    while (end < text.size() && _isWordChar(text, end)) ++end;
    if (start < end) return std::pair{start, end};
    return std::nullopt;
}

// In an 800 x 600 window a press at (700, 500) gives left 568, since 800 - 224 - 8 is the limit,
// and bottom 100 because the press is in the lower half. The inner max calls keep each upper bound
// at or above the lower one, as std::clamp requires.
MenuPlacement placeMenu(QSizeF size, QPointF pos) {
    const double w = size.width();
    const double h = size.height();
    MenuPlacement out;
    out.left = std::clamp(pos.x(), kMenuEdge, std::max(kMenuEdge, w - kCardWidth - kMenuEdge));
    const double edgeHigh = std::max(kMenuEdge, h - kMenuEdge);
    if (pos.y() > h / 2) out.bottom = std::clamp(h - pos.y(), kMenuEdge, edgeHigh);
    else out.top = std::clamp(pos.y(), kMenuEdge, edgeHigh);
    return out;
}

}  // namespace inputformat

TextValue wrapSelection(const TextValue &value, const QString &left, const QString &right,
                        std::optional<TextSelection> selection) {
    const QString &t = value.text;
    const int length = int(t.size());
    TextSelection range = selection.value_or(value.selection);
    // A missing selection counts as a caret at the end of the text, so the last word is formatted
    // if the text ends in one.
    if (range.base < 0 || range.extent < 0) range = TextSelection::collapsed(length);
    int s = range.start();
    int e = range.end();
    if (s == e) {
        if (const auto word = inputformat::_wordAround(t, std::clamp(s, 0, length))) {
            s = word->first;
            e = word->second;
        }
    }
    s = std::clamp(s, 0, length);
    e = std::clamp(e, 0, length);
    const QString inner = t.mid(s, e - s);
    const int ll = int(left.size());
    const int rl = int(right.size());

    // Markers just outside the range: with 4 to 8 selected in "a **bold** b", the eight characters
    // from 2 become "bold", selected as 2 to 6. The bounds tests come first so that neither
    // comparison looks past the text.
    if (!inner.isEmpty() && s >= ll && e + rl <= length && QStringView(t).mid(s - ll, ll) == left &&
        QStringView(t).mid(e, rl) == right) {
        QString out = t;
        out.replace(s - ll, ll + (e - s) + rl, inner);
        const int at = s - ll;
        return {out, TextSelection{at, at + int(inner.size())}};
    }
    // Markers inside the range: "**bold**" selected whole becomes "bold". The length test stops
    // the two markers from sharing characters: "***" both starts and ends with "**", yet is too
    // short to hold the pair.
    if (!inner.isEmpty() && inner.size() >= ll + rl && inner.startsWith(left) && inner.endsWith(right)) {
        const QString bare = inner.mid(ll, inner.size() - ll - rl);
        QString out = t;
        out.replace(s, e - s, bare);
        return {out, TextSelection{s, s + int(bare.size())}};
    }
    QString out = t;
    out.replace(s, e - s, left + inner + right);
    // Selecting only the inner text makes a second run undo the first: "word" becomes "**word**"
    // with 2 to 6 selected, which the outside check above then unwraps. With no word at the caret,
    // the caret lands between the two markers.
    TextSelection sel{s + ll, s + ll + int(inner.size())};
    // For a link the placeholder address is selected, ready to be typed over: "site" becomes
    // "[site](url)" with 7 to 10 selected. The 3 is the length of "](" and ")" together, so an
    // empty address keeps the ordinary selection.
    if (right.startsWith(QStringLiteral("](")) && right.endsWith(u')') && right.size() > 3) {
        const int urlStart = s + ll + int(inner.size()) + 2;
        sel = {urlStart, urlStart + rl - 3};
    }
    return {out, sel};
}

void wrapSelection(TextFieldController &controller, const QString &left, const QString &right,
                   const TextChanged &onChanged, std::optional<TextSelection> selection) {
    const TextValue next = wrapSelection(controller.value(), left, right, selection);
    controller.setValue(next);
    if (onChanged) onChanged(next.text);
}

// Other modifiers aren't checked, so Ctrl+Shift+B formats as well. Every rejected key returns
// before the field is touched, leaving the caller free to handle it.
bool handleFormatShortcut(const QKeyEvent &event, TextFieldController &controller, const TextChanged &onChanged) {
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    if (!(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    QString marker;
    switch (event.key()) {
    case Qt::Key_B: marker = QStringLiteral("**"); break;
    case Qt::Key_I: marker = QStringLiteral("*"); break;
    case Qt::Key_U: marker = QStringLiteral("__"); break;
    default: return false;
    }
    wrapSelection(controller, marker, marker, onChanged);
    return true;
}

void showInputFormatMenu(QWidget *place, TextFieldController &controller, QPoint windowPos, TextChanged onChanged) {
    if (!place || !place->window()) return;
    RootOverlay &overlay = RootOverlay::of(place);
    auto *entry = new MenuCatcher;
    entry->setObjectName(QStringLiteral("inputMenu"));
    QPointer<MenuCatcher> guard(entry);
    QPointer<RootOverlay> overlayGuard(&overlay);
    // Copies of this closure sit in the catcher, the card and the field's destroyed connection, so
    // it holds guarded pointers and checks that the overlay still contains the entry; closing
    // twice does nothing.
    auto close = [guard, overlayGuard] {
        if (guard && overlayGuard && overlayGuard->contains(guard)) overlayGuard->remove(guard);
    };
    entry->onPress = close;
    auto *card = new InputMenuCard(controller, std::move(onChanged), close, tokensFor(place), entry);
    card->_anchor = QPointF(windowPos);
    // A field that is a QObject closes its menu when it goes away.
    if (auto *owner = dynamic_cast<QObject *>(&controller)) QObject::connect(owner, &QObject::destroyed, entry, close);
    overlay.insert(entry);
    card->_place();
    card->show();
}
