#pragma once
// The settings row kit on KitRowBase: the icon row (KitRow) and the rows built on it (toggle,
// value, link), the labelled text field, the flush row and the pill button. Rows hold no data:
// every value and action comes in through the constructor (a few setters re-apply a new value in
// place, so a caller can refresh a form without rebuilding it).

#include "widgets/kit_form.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_rows_tokens.h"
#include "widgets/kit_style.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class KitPlate;
class KitPressable;
class KitSwitch;
class QPainter;
class QVariantAnimation;
class TokenSource;
struct ThemeTokens;

/// The selection click a toggle plays before it reports; the entry point points it at the
/// platform's haptics (the kit cannot include platform/). Without a hook it does nothing.
void setKitSelectionClick(std::function<void()> hook);
void kitSelectionClick();

namespace kit {
inline constexpr double kIconInset = 60;  // divider under a row with an icon plate
inline constexpr double kRowMinHeight = 52;
inline constexpr double kPlateSize = 30;
inline constexpr double kPlateGap = 14;
inline constexpr double kTrailingGap = 10;
inline constexpr double kValueMaxWidth = 170;
}  // namespace kit

struct KitRowArgs {
    QString icon = {};                      // plate glyph; empty: no plate
    QColor iconColor = kit::kDefaultPlate;  // plate colour
    QString title = {};
    QString subtitle = {};                            // drawn only when non-empty
    QWidget *trailing = nullptr;                      // owned by the row
    std::function<void()> onTap = {};                 // none: the row is inert
    std::optional<QColor> titleColor = std::nullopt;  // none: the theme text colour
};

/// The general row: plate, title over an optional subtitle, trailing view; pressable with onTap.
class KitRow : public KitRowBase {
public:
    KitRow(TokenSource &tokens, KitRowArgs args, QWidget *parent = nullptr);

    double dividerInset() const override;
    const KitRowArgs &args() const { return _args; }
    /// The press surface, or nullptr for an inert row.
    KitPressable *pressable() const { return _pressable; }
    /// Where the title and subtitle are drawn (row coordinates); an empty subtitle rect when none.
    QRectF titleRect() const;
    QRectF subtitleRect() const;
    int textLineCount() const { return _args.subtitle.isEmpty() ? 1 : 2; }
    QWidget *trailing() const { return _args.trailing; }

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class KitRowLine;
    void _layout();

    TokenSource &_tokens;
    KitRowArgs _args;
    QWidget *_line = nullptr;  // what is drawn; inside the press surface when tappable
    KitPressable *_pressable = nullptr;
    KitPlate *_plate = nullptr;
};

/// A title over an optional subtitle, as a KitRow without plate or trailing view draws them, in
/// one widget: for long lists, where a row's child widgets would cost more than its drawing. Each
/// text is shaped once, at its first paint, and kept; a width that cuts it lays it out cut. A
/// tappable row shows the click cursor and draws its own pressed fill. Assistive technology reads
/// the title as its name and the subtitle as its description.
class KitTextRow : public KitRowBase {
public:
    KitTextRow(TokenSource &tokens, QString title, QString subtitle, std::function<void()> onTap = {},
               QWidget *parent = nullptr);
    ~KitTextRow() override;

    const QString &title() const { return _title; }
    const QString &subtitle() const { return _subtitle; }
    bool isPressed() const { return _pressed; }
    /// The pressed fill's opacity now, 0..1.
    double fillLevel() const;
    /// Where the title and subtitle are drawn (row coordinates); an empty subtitle rect when none.
    QRectF titleRect() const;
    QRectF subtitleRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line;
    void _setPressed(bool pressed);
    void _paintFill(QPainter &p, const ThemeTokens &t, double level) const;

    TokenSource &_tokens;
    QString _title;
    QString _subtitle;
    std::function<void()> _onTap;
    bool _pressed = false;
    std::unique_ptr<QVariantAnimation> _fade;  // made at the first press
    std::unique_ptr<Line> _titleLine;          // made at the first paint
    std::unique_ptr<Line> _subtitleLine;
};

/// A row with an on/off switch: the whole row is the hit area; a tap plays the selection click
/// and then calls onChanged(!value). The row shows a new value only through setValue.
class KitToggle : public KitRow {
public:
    KitToggle(TokenSource &tokens, QString title, bool value, std::function<void(bool)> onChanged, QString icon = {},
              std::optional<QColor> iconColor = std::nullopt, QWidget *parent = nullptr);
    double dividerInset() const override { return kit::kIconInset; }
    void setValue(bool value);
    bool value() const { return _value; }
    KitSwitch *switchView() const { return _switch; }

private:
    bool _value;
    std::function<void(bool)> _onChanged;
    KitSwitch *_switch;
};

struct KitValueRowArgs {
    QString title = {};
    QString value = {};  // "" shows none
    std::function<void()> onTap = {};
    QString icon = {};
    std::optional<QColor> iconColor = std::nullopt;
    bool hideChevron = false;  // rows of a choice list
    bool checked = false;      // a check mark instead of the chevron, whatever hideChevron says
};

/// A row with its current value (cut at 170 px) and a chevron or a check mark.
class KitValueRow : public KitRow {
public:
    enum class Mark { none, chevron, check };

    KitValueRow(TokenSource &tokens, KitValueRowArgs args, QWidget *parent = nullptr);
    Mark mark() const;
    /// The value text as drawn (elided), or "" when none.
    QString shownValue() const;
    double valueWidth() const;
    void setValue(const QString &value);
};

/// A row that opens something; destructive: red title and no chevron.
class KitLinkRow : public KitRow {
public:
    KitLinkRow(TokenSource &tokens, QString title, std::function<void()> onTap, QString icon = {},
               std::optional<QColor> iconColor = std::nullopt, bool destructive = false, QWidget *parent = nullptr);
    bool hasChevron() const { return trailing() != nullptr; }
};

/// A plain holder of a field's text and selection, owned by the caller's view state, so the text
/// outlives the field that shows it.
class KitTextController : public TextFieldController {
public:
    explicit KitTextController(QString text = {});
    TextValue value() const override { return _value; }
    void setValue(const TextValue &value) override;
    /// Called after every setValue (the field keeps itself in step with it).
    std::function<void()> onChanged;

private:
    TextValue _value;
};

/// A label over a borderless text input of minLines..maxLines lines, bound to the caller's
/// controller.
class KitField : public KitRowBase {
public:
    KitField(TokenSource &tokens, QString label, KitTextController &controller, int maxLines, QWidget *parent = nullptr,
             int minLines = 1);
    ~KitField() override;
    SelectableEditableText *input() const { return _input; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TokenSource &_tokens;
    KitTextController &_controller;
    QWidget *_label;
    SelectableEditableText *_input;
    bool _pushing = false;
};

/// Any view placed in a group with exactly the given padding and none of the kit's own.
class KitFlushRow : public KitRowBase {
public:
    KitFlushRow(QMarginsF padding, QWidget *child, QWidget *parent = nullptr);
    double dividerInset() const override { return kit::kDividerInset; }
    QWidget *child() const { return _child; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMarginsF _padding;
    QPointer<QWidget> _child;
};

/// A pill-shaped button: label, fill and label colours, and an action; without one it is
/// disabled (drawn at half strength, no cursor, no tap).
class PillButton : public QWidget {
public:
    PillButton(QString label, QColor fill, QColor labelColor, std::function<void()> onTap = {},
               QWidget *parent = nullptr);
    void setLook(QString label, QColor fill, QColor labelColor, std::function<void()> onTap);
    const QString &label() const { return _label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _label;
    QColor _fill;
    QColor _labelColor;
    std::function<void()> _onTap;
    bool _pressed = false;
};
