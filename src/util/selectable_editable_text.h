#pragma once
// SelectableEditableText: the one text-input view of the composers, the sign-in fields and the
// search fields. A plain-text editor (or a password line when obscured) with a fixed line box,
// growth from its fewest to its most lines, focus on a press anywhere in its box, an optional
// autofocus and a right-click hook. The text state is reached through TextFieldController, which
// the format shortcuts and the input menu also work on.

#include "util/text_style.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

/// A selection as base and extent offsets in UTF-16 units; negative offsets mean "no selection".
struct TextSelection {
    int base = -1;
    int extent = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool operator==(const TextSelection &) const = default;
};

/// What a text field holds: its text and selection (a field has no composing range of its own
/// while a value is set from outside; setting a value ends any input-method composition).
struct TextValue {
    QString text;
    TextSelection selection;
    bool operator==(const TextValue &) const = default;
};

/// The text state of one field as its creator and the formatting helpers see it.
class TextFieldController {
public:
    virtual ~TextFieldController() = default;
    virtual TextValue value() const = 0;
    /// Replaces text and selection; does not report an edit through the field's onChanged.
    virtual void setValue(const TextValue &value) = 0;
    QString text() const { return value().text; }
    TextSelection selection() const { return value().selection; }
};

/// The field's line box: every line is `size` x `height` logical pixels high, whatever it holds.
struct FieldLineBox {
    double size = 15;      // strut font size
    double height = 1.25;  // strut line height as a multiple of the size
    double linePx() const { return size * height; }
    bool operator==(const FieldLineBox &) const = default;
};
/// The line box for a style's size and line height: a missing size gives 15, a missing height
/// 1.25; the text and the strut share the height.
FieldLineBox fieldLineBoxFor(std::optional<double> styleSize, std::optional<double> styleHeight);

enum class FieldInputType { automatic, plainText, multiline, visiblePassword };

struct SelectableEditableTextArgs {
    TextStyle style = {};
    bool styleHasSize = true;  // false: the strut falls back to size 15
    QColor cursorColor = {};
    QColor backgroundCursorColor = {};
    QColor selectionColor = {};
    int maxLines = 1;
    std::optional<int> minLines = std::nullopt;
    FieldInputType keyboardType = FieldInputType::automatic;
    std::function<void(const QString &)> onChanged = {};          // every edit by the user
    std::function<void(const QString &)> onSubmitted = {};        // Enter on a one-line field
    std::function<void(QPoint globalPos)> onSecondaryTapAt = {};  // replaces the standard menu
    /// The key handler of the field's focus: runs before the editor sees a key; true consumes it.
    std::function<bool(QKeyEvent &)> onKey = {};
    /// The text a paste inserts; none reads the system clipboard.
    std::function<QString()> pasteText = {};
    bool obscureText = false;
    bool autocorrect = true;
    bool enableSuggestions = true;
    bool autofocus = false;
};

class SelectableEditableText : public QWidget, public TextFieldController {
    Q_OBJECT
public:
    explicit SelectableEditableText(SelectableEditableTextArgs args, QWidget *parent = nullptr);

    TextValue value() const override;
    void setValue(const TextValue &value) override;

    /// The input type in force: obscured fields are visible-password; automatic resolves to
    /// multiline for more than one line, else plain text.
    FieldInputType inputType() const;
    int effectiveMaxLines() const;
    int effectiveMinLines() const;
    FieldLineBox lineBox() const { return _box; }
    /// The number of visual lines the text takes now.
    int lineCount() const;

    /// Changes the most visible lines (the composer follows the window height).
    void setMaxLines(int maxLines);
    void setAutofocus(bool autofocus);
    /// Follows a theme change: the text and selection colours (the font stays).
    void setColors(const QColor &text, const QColor &selection);
    /// The hint the editor shows while it holds no text, drawn in `color`; empty shows none.
    void setPlaceholder(const QString &text, const QColor &color);
    /// The editor that holds the keyboard focus: the focus proxy of this view.
    QWidget *editor() const;
    QPlainTextEdit *plainEditor() const { return _plain; }
    QLineEdit *lineEditor() const { return _line; }
    /// An input-method composition is under way (a preedit text is shown).
    bool composing() const { return _composing; }
    /// Focuses the editor unless it already has the focus.
    void ensureFocus();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    /// The field's height in lines changed; the parent lays out again.
    void heightChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _applyStyle();
    void _applyLineBox();
    void _onEdited();
    void _scheduleAutofocus();
    int _visibleLines() const;

    SelectableEditableTextArgs _args;
    FieldLineBox _box;
    QPlainTextEdit *_plain = nullptr;
    QLineEdit *_line = nullptr;
    bool _settingValue = false;
    bool _shownOnce = false;
    bool _composing = false;
    int _lastVisibleLines = -1;
    QColor _placeholderColor;
    QPoint _lastSecondaryDown;
};
