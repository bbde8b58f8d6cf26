#pragma once
// The administration form kit: the pieces the chat info pages are built from, and that the guild
// dialogs, the support form, the topic editor and the new group modal use too. Every piece takes
// what it shows as arguments (texts already translated) and knows nothing of chats; colours are
// read from the tokens at paint.

#include "widgets/kit_controls.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class KitTextController;
class SelectableEditableText;
class TextBlock;
class ThemeTokens;
class TokenSource;

/// A bar with a bottom hairline: the back chevron (calls `onBack`), the title centred on one
/// line, and a blank as wide as the back button so the title stays centred.
QWidget *modBackHeader(TokenSource &tokens, const QString &title, std::function<void()> onBack,
                       QWidget *parent = nullptr);

/// A full-width accent bar with the label centred in white; a tap anywhere calls `onTap`. It has
/// no disabled state: a caller that must refuse decides inside its callback.
QWidget *modPrimaryButton(TokenSource &tokens, const QString &label, std::function<void()> onTap,
                          QWidget *parent = nullptr);

/// What the role chip reads: "Владелец" for "owner", the title (or "Админ") for "admin",
/// none for any other role. Translated.
std::optional<QString> roleChipText(const QString &role, const QString &title);
/// The chip's size for that role, empty when it shows nothing.
QSizeF roleChipSize(const QString &role, const QString &title, double fontScale = 1.0);
/// Paints the chip with its top-left corner at `topLeft` (for painted rows).
void paintRoleChip(QPainter &painter, QPointF topLeft, const ThemeTokens &tokens, const QString &role,
                   const QString &title);
/// The chip as a view: a gold owner chip, an accent admin chip, or an empty view of zero size.
QWidget *roleChip(TokenSource &tokens, const QString &role, const QString &title, QWidget *parent = nullptr);

/// The end of a duration chosen by index (0 one day, 1 a week, 2 thirty days) after `nowMs`, in
/// Unix milliseconds; 0 (no end) for index 3 and any other index.
qint64 durationUntilForIndex(int index, qint64 nowMs);

/// A text field in the kit surface with an accent border while focused: an optional prefix, the
/// editable text (`lines` 1 or less: one line that never wraps; else `lines` tall, growing to
/// six), and the hint laid over it while the text is empty. The controller stays the caller's:
/// the field only listens to it while it lives.
class ModTextField : public QWidget {
public:
    ModTextField(TokenSource &tokens, KitTextController &controller, QString hint, int lines = 1, QString prefix = {},
                 QWidget *parent = nullptr);
    ~ModTextField() override;

    SelectableEditableText *input() const { return _input; }
    bool isHintShown() const;
    bool hasFocusBorder() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onChange();
    double _prefixWidth() const;

    TokenSource &_tokens;
    KitTextController &_controller;
    QString _prefix;
    SelectableEditableText *_input;
    TextBlock *_hint;
    bool _pushing = false;
};

/// A row with a bottom hairline: the title, then a switch showing `value`. A tap anywhere plays
/// the selection click and calls `onChanged(!value)`; the row never changes what it shows, so the
/// caller rebuilds it with the new value.
class ModToggleRow : public QWidget {
public:
    ModToggleRow(TokenSource &tokens, QString title, bool value, std::function<void(bool)> onChanged,
                 QWidget *parent = nullptr);

    bool value() const { return _value; }
    KitSwitch *switchView() const { return _switch; }
    QSize sizeHint() const override;
    /// A title too long for one line wraps: the row grows instead of cutting it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// The title's box in a row `width` wide (its height is the row's).
    double _titleWidth(int width) const;
    TokenSource &_tokens;
    QString _title;
    bool _value;
    std::function<void(bool)> _onChanged;
    KitSwitch *_switch;
    bool _pressed = false;
};

/// The four durations ("1 день", "Неделя", "Месяц", "Навсегда") as a segmented choice, `index`
/// selected; choosing another calls `onChanged` with its index.
class DurationSegment : public KitSegmented<int> {
public:
    DurationSegment(TokenSource &tokens, int index, std::function<void(int)> onChanged, QWidget *parent = nullptr);
};
