/*
 * Wraps one of two Qt editors, a password line or a plain-text editor, behind a single text,
 * selection and height interface. Edits from the user and from setValue both end in _onEdited,
 * which compares the visible line count with the last one, asks for a new layout when it differs,
 * and then reports the text unless a value is being set from outside. The fixed line box turns
 * line counts into pixels for the size hint and the resize. Keys, pastes, compositions and context
 * menus pass through the event filter before the editor sees them.
 */
#include "util/selectable_editable_text.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cmath>

namespace {

constexpr double kDefaultStrutSize = 15;
constexpr double kDefaultLineHeight = 1.25;

// A plain-text editor that inserts only plain text, also from a paste or a drop.
class PlainEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Rich content such as HTML is reduced to its text here, and data without text inserts
    // nothing.
    void insertFromMimeData(const QMimeData *source) override {
        if (source && source->hasText()) textCursor().insertText(source->text());
    }
    bool canInsertFromMimeData(const QMimeData *source) const override { return source && source->hasText(); }
};

// Matching a key against the platform's paste bindings builds their list on every call; a letter
// typed without Ctrl or Meta, the bulk of all keys, is never one of them.
bool mayBePaste(const QKeyEvent &key) {
    // Keys without printable text, such as Shift+Insert or a dedicated paste key, still count as
    // candidates, so the cheap test does not lose them.
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return true;
    const QString text = key.text();
    return text.isEmpty() || !text.at(0).isPrint();
}

}  // namespace

FieldLineBox fieldLineBoxFor(std::optional<double> styleSize, std::optional<double> styleHeight) {
    return FieldLineBox{styleSize.value_or(kDefaultStrutSize), styleHeight.value_or(kDefaultLineHeight)};
}

SelectableEditableText::SelectableEditableText(SelectableEditableTextArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    // The default goes into the style before the box is computed, so the font and the line box
    // work from the same height. Without sizes from the creator a line is 15 x 1.25 = 18.75 pixels
    // high.
    if (!_args.style.height) _args.style.height = kDefaultLineHeight;
    _box = fieldLineBoxFor(_args.styleHasSize ? std::optional<double>(_args.style.size) : std::nullopt,
                           _args.style.height);
    // Exactly one of _line and _plain is created and the other stays null; the remaining methods
    // choose their branch by that.
    if (_args.obscureText) {
        _line = new QLineEdit(this);
        _line->setEchoMode(QLineEdit::Password);
        _line->setFrame(false);
        _line->installEventFilter(this);
        // textEdited is emitted for typing but not for setText, so setValue has to call _onEdited
        // itself.
        connect(_line, &QLineEdit::textEdited, this, [this] { _onEdited(); });
        connect(_line, &QLineEdit::returnPressed, this, [this] {
            if (_args.onSubmitted) _args.onSubmitted(_line->text());
        });
    } else {
        _plain = new PlainEditor(this);
        _plain->setFrameShape(QFrame::NoFrame);
        _plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        _plain->setTabChangesFocus(true);
        // With the default margin the text would need more than lines x line height, and the
        // height given in resizeEvent would cut it off.
        _plain->document()->setDocumentMargin(0);
        _plain->installEventFilter(this);
        // Keys arrive at the editor, but right-clicks on the text arrive at its viewport, so both
        // are filtered.
        _plain->viewport()->installEventFilter(this);
        // New blocks come with added characters, so a pure removal needs no pass over the blocks.
        connect(_plain->document(), &QTextDocument::contentsChange, this, [this](int, int, int added) {
            if (added > 0) _applyLineBox();
        });
        // Unlike textEdited, this signal also fires for changes made by code; _settingValue keeps
        // those from being reported as user edits.
        connect(_plain, &QPlainTextEdit::textChanged, this, [this] { _onEdited(); });
    }
    editor()->setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusProxy(editor());
    setFocusPolicy(Qt::StrongFocus);
    _applyStyle();
    _applyLineBox();
}

FieldInputType SelectableEditableText::inputType() const {
    if (_args.obscureText) return FieldInputType::visiblePassword;
    if (_args.keyboardType != FieldInputType::automatic) return _args.keyboardType;
    return _args.maxLines != 1 ? FieldInputType::multiline : FieldInputType::plainText;
}

// A limit of zero or less counts as one line. This also keeps the upper bound of the clamp in
// effectiveMinLines from falling below its lower bound of 1.
int SelectableEditableText::effectiveMaxLines() const { return _args.obscureText ? 1 : std::max(1, _args.maxLines); }

int SelectableEditableText::effectiveMinLines() const {
    if (_args.obscureText) return 1;
    // A minimum above the maximum is cut down to it: 5 with a maximum of 3 gives 3.
    return std::clamp(_args.minLines.value_or(1), 1, effectiveMaxLines());
}

QWidget *SelectableEditableText::editor() const {
    if (_line) return _line;
    return _plain;
}

TextValue SelectableEditableText::value() const {
    if (_line) {
        const int pos = _line->cursorPosition();
        if (!_line->hasSelectedText()) return {_line->text(), TextSelection::collapsed(pos)};
        const int start = _line->selectionStart();
        const int end = start + int(_line->selectedText().size());
        // QLineEdit gives the selection's start and text but no direction. A cursor at the start
        // means it was made backwards: units 1 to 4 with the cursor at 1 become base 4, extent 1.
        return {_line->text(), pos == start ? TextSelection{end, start} : TextSelection{start, end}};
    }
    const QTextCursor cursor = _plain->textCursor();
    return {_plain->toPlainText(), TextSelection{cursor.anchor(), cursor.position()}};
}

void SelectableEditableText::setValue(const TextValue &value) {
    // Must be set before the text changes, because the plain editor's textChanged runs _onEdited
    // during the replacement.
    _settingValue = true;
    const int length = int(value.text.size());
    // Offsets outside the new text are clamped to it, and an invalid selection puts the caret at
    // the end.
    const int base = value.selection.isValid() ? std::clamp(value.selection.base, 0, length) : length;
    const int extent = value.selection.isValid() ? std::clamp(value.selection.extent, 0, length) : length;
    if (_line) {
        if (_line->text() != value.text) _line->setText(value.text);
        if (base == extent) _line->setCursorPosition(base);
        else _line->setSelection(base, extent - base);
    } else {
        if (_plain->toPlainText() != value.text) {
            // One edit step that replaces everything, so that undo still works in the field.
            QTextCursor all(_plain->document());
            all.select(QTextCursor::Document);
            if (value.text.isEmpty()) all.removeSelectedText();
            else all.insertText(value.text);
        }
        QTextCursor cursor(_plain->document());
        // Setting the base first and then moving with KeepAnchor keeps the direction of the
        // selection.
        cursor.setPosition(base);
        cursor.setPosition(extent, QTextCursor::KeepAnchor);
        _plain->setTextCursor(cursor);
    }
    // Runs while the flag is still set, so the height is brought up to date without calling
    // onChanged.
    _onEdited();
    _settingValue = false;
}

void SelectableEditableText::_onEdited() {
    const int lines = _visibleLines();
    // The stored count starts at -1, so the first comparison differs and signals even for a
    // one-line field.
    if (lines != _lastVisibleLines) {
        _lastVisibleLines = lines;
        updateGeometry();
        Q_EMIT heightChanged();
    }
    if (_settingValue) return;
    if (_args.onChanged) _args.onChanged(_line ? _line->text() : _plain->toPlainText());
}

int SelectableEditableText::lineCount() const {
    if (_line) return 1;
    // The plain layout measures its height in lines.
    return std::max(1, int(std::lround(_plain->document()->documentLayout()->documentSize().height())));
}

int SelectableEditableText::_visibleLines() const {
    return std::clamp(lineCount(), effectiveMinLines(), effectiveMaxLines());
}

// Signals whenever the limit changes, even if the visible count stays the same. Storing the count
// first keeps the next edit or resize from announcing the same height again.
void SelectableEditableText::setMaxLines(int maxLines) {
    if (maxLines == _args.maxLines) return;
    _args.maxLines = maxLines;
    _lastVisibleLines = _visibleLines();
    updateGeometry();
    Q_EMIT heightChanged();
}

void SelectableEditableText::setAutofocus(bool autofocus) {
    const bool was = _args.autofocus;
    _args.autofocus = autofocus;
    // Before the first show, storing the flag is enough because showEvent reads it. Afterwards
    // only a change from false to true asks for the focus.
    if (!was && autofocus && _shownOnce) _scheduleAutofocus();
}

void SelectableEditableText::setColors(const QColor &text, const QColor &selection) {
    if (text == _args.style.color && selection == _args.selectionColor) return;
    _args.style.color = text;
    _args.selectionColor = selection;
    _applyStyle();
}

void SelectableEditableText::setPlaceholder(const QString &text, const QColor &color) {
    if (_line && _line->placeholderText() != text) _line->setPlaceholderText(text);
    if (_plain && _plain->placeholderText() != text) _plain->setPlaceholderText(text);
    // The text is handled before this exit, since the hint may change while its colour stays the
    // same.
    if (color == _placeholderColor) return;
    _placeholderColor = color;
    _applyStyle();
}

void SelectableEditableText::ensureFocus() {
    if (!editor()->hasFocus()) editor()->setFocus(Qt::MouseFocusReason);
}

void SelectableEditableText::_scheduleAutofocus() {
    QPointer<SelectableEditableText> self(this);
    // The zero timer waits until control is back in the event loop. The field may have been hidden
    // by then, hence the visibility check.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->ensureFocus();
    });
}

void SelectableEditableText::_applyStyle() {
    QFont font = _args.style.font();
    QWidget *e = editor();
    e->setFont(font);
    QPalette palette = e->palette();
    // Transparent base and window colours let whatever the parent paints show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, _args.style.color);
    palette.setColor(QPalette::Highlight, _args.selectionColor);
    // Selected text keeps its normal colour, so only the background marks the selection.
    palette.setColor(QPalette::HighlightedText, _args.style.color);
    // Until a valid colour is given, the palette's own placeholder colour stays.
    if (_placeholderColor.isValid()) palette.setColor(QPalette::PlaceholderText, _placeholderColor);
    e->setPalette(palette);
    e->setAutoFillBackground(false);
    if (_plain) {
        _plain->viewport()->setAutoFillBackground(false);
        _plain->setCursorWidth(2);
    }
}

void SelectableEditableText::_applyLineBox() {
    if (!_plain) return;
    // Every block gets the same fixed height; a new block inherits the format of the one it was
    // split from, so only blocks without the height need it.
    const double px = _box.linePx();
    for (QTextBlock block = _plain->document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight && qFuzzyCompare(format.lineHeight(), px))
            continue;
        QTextCursor cursor(block);
        // Starting from the block's own format keeps its other properties.
        QTextBlockFormat fixed = format;
        fixed.setLineHeight(px, QTextBlockFormat::FixedHeight);
        // Setting a format also makes the document emit change signals. Unblocked, they would
        // re-enter this method through contentsChange and report a format change to onChanged as
        // an edit. The earlier blocking state is put back afterwards.
        const bool blocked = _plain->document()->blockSignals(true);
        cursor.setBlockFormat(fixed);
        _plain->document()->blockSignals(blocked);
    }
}

QSize SelectableEditableText::sizeHint() const {
    const int lines = _visibleLines();
    const QMargins m = contentsMargins();
    // Rounded up so that the last line is not clipped: three lines of 18.75 are 56.25, giving 57
    // plus the margins.
    return {160, int(std::ceil(lines * _box.linePx())) + m.top() + m.bottom()};
}

// The minimum height equals the preferred one, so a layout that honours it cannot squeeze lines
// away.
QSize SelectableEditableText::minimumSizeHint() const { return {40, sizeHint().height()}; }

void SelectableEditableText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QRect inner = contentsRect();
    // Lay the text out at the new width first: the number of lines depends on it.
    editor()->setGeometry(inner);
    // A box smaller than the text caps the height. With 40 pixels inside and one line of 18.75,
    // the editor gets 19 and starts 10 below the top.
    const int h = std::min(inner.height(), int(std::ceil(_visibleLines() * _box.linePx())));
    // Centre-left in the box.
    editor()->setGeometry(inner.x(), inner.y() + (inner.height() - h) / 2, inner.width(), h);
    // A new width can wrap the text differently. Signalling only on a changed count ends the cycle
    // of resize and layout once the count settles.
    const int lines = _visibleLines();
    if (lines != _lastVisibleLines) {
        _lastVisibleLines = lines;
        updateGeometry();
        Q_EMIT heightChanged();
    }
}

void SelectableEditableText::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Autofocus belongs to the first show; hiding and showing the field again does not take the
    // focus.
    if (_shownOnce) return;
    _shownOnce = true;
    if (_args.autofocus) _scheduleAutofocus();
}

void SelectableEditableText::mousePressEvent(QMouseEvent *event) {
    // A press in the box outside the text still focuses the field.
    ensureFocus();
    QWidget::mousePressEvent(event);
}

bool SelectableEditableText::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The creator's handler comes before paste and Enter and also sees key releases, so
        // returning true suppresses those steps too.
        if (watched == editor() && _args.onKey && _args.onKey(*static_cast<QKeyEvent *>(event))) return true;
        if (watched == _plain && event->type() == QEvent::KeyPress && mayBePaste(*static_cast<QKeyEvent *>(event)) &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            // Pasting inserts plain text only, read through the creator's clipboard when given.
            const QString text = _args.pasteText ? _args.pasteText() : QGuiApplication::clipboard()->text();
            if (!text.isEmpty()) _plain->insertPlainText(text);
            // Consumed even when there was no text to paste, or the editor would go on to run its
            // own paste.
            return true;
        }
        // On a one-line field plain Enter is consumed even without an onSubmitted, so it adds no
        // line break. Shift+Enter goes on to the editor.
        if (watched == _plain && event->type() == QEvent::KeyPress && effectiveMaxLines() == 1) {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                if (_args.onSubmitted) _args.onSubmitted(_plain->toPlainText());
                return true;
            }
        }
        break;
    // An empty preedit text, as on commit or cancel, ends the composition. The event still goes on
    // to the editor.
    case QEvent::InputMethod: _composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty(); break;
    case QEvent::ContextMenu:
        if (_args.onSecondaryTapAt) {
            ensureFocus();
            _args.onSecondaryTapAt(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
