/*
 * Draws and wires the controls shared by the chat admin dialogs, from header and buttons to text
 * field, toggle row and duration picker. Widgets in the unnamed namespace are reached through
 * factory functions that return a plain QWidget, while the others are classes of their own.
 * Painting reads the current tokens each time, and parts that hold a copy of a colour or style get
 * it again through watchTokens. The role chip's text, size and drawing are free functions, so the
 * chip widget and a caller painting a chip itself get the same result. User actions leave through
 * callbacks, except in the text field, which shares its value with a controller held by reference.
 */
#include "features/modals/chat_admin/mod_kit.h"

#include "features/modals/chat_admin/chat_admin_metrics.h"
#include "features/modals/chat_admin/chat_admin_tokens.h"
#include "features/modals/chat_admin/round_btn.h"
#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kBackChevron = "M15 18l-6-6 6-6";
// A day, 7 days and 30 days, in the order of the first three duration options. The 64-bit type
// matters: 2,592,000 * 1000 does not fit in a 32-bit int.
constexpr qint64 kDurationSeconds[3] = {86'400, 604'800, 2'592'000};

// An icon whose colour comes from the current tokens at paint.
class TokenIcon : public QWidget {
public:
    TokenIcon(TokenSource &tokens, QString path, double size, std::function<QColor(const ThemeTokens &)> color,
              QWidget *parent = nullptr)
        : QWidget(parent),
          _tokens(tokens),
          _path(std::move(path)),
          _size(size),
          _color(std::move(color)) {
        // Presses and hover go to the button around the icon instead of stopping at the icon.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Rounded up so that a fractional size is not clipped; the drawing itself uses the exact
        // size.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SvgIcon::paint(p, QRectF(0, 0, _size, _size),
                       {.path = _path, .size = _size, .color = _color(*_tokens.tokens()), .strokeWidth = 2.2});
    }

private:
    TokenSource &_tokens;
    QString _path;
    double _size;
    std::function<QColor(const ThemeTokens &)> _color;
};

// A title bar with a back button at the left. The title is centred on the whole bar, not on the
// space the button leaves.
class BackHeader : public QWidget {
public:
    BackHeader(TokenSource &tokens, QString title, std::function<void()> onBack, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _title(std::move(title)),
          _onBack(std::move(onBack)) {
        setObjectName(QStringLiteral("modBackHeader"));
        setAccessibleName(_title);
        setFixedHeight(int(modkit::kHeaderHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *icon = new TokenIcon(tokens, QString::fromLatin1(kBackChevron), modkit::kBackIcon,
                                   [](const ThemeTokens &t) { return t.accentText; });
        _back = new HoverButton(icon, _args(*tokens.tokens()), this);
        _back->setObjectName(QStringLiteral("back"));
        _back->setAccessibleName(l10n::tr("Назад"));
        // The button holds its hover colour as an argument, so a theme change has to hand it a new
        // set.
        watchTokens(this, tokens, [this](const ThemeTokens &t) { _back->setArgs(_args(t)); });
    }
    QSize sizeHint() const override { return {320, int(modkit::kHeaderHeight)}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        _back->setGeometry(int(modkit::kHeaderPadX), int((height() - modkit::kBackButton) / 2),
                           int(modkit::kBackButton), int(modkit::kBackButton));
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), kitHairline(t));
        const TextStyle style = ts(t.text, {.size = modkit::kHeaderTitleSize * t.fontScale, .weight = 700});
        p.setFont(style.font());
        p.setPen(style.color);
        const double side = modkit::kHeaderPadX + modkit::kBackButton;  // the blank matches the back button
        // In a bar narrower than both side blanks the width drops to 0 rather than below, and the
        // title is elided to that box. The height leaves out the bottom pixel, which is the
        // hairline.
        const QRectF box(side, 0, std::max(0.0, width() - 2 * side), height() - 1);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(style.font()).elidedText(_title, Qt::ElideRight, box.width()));
    }

private:
    // Used for both construction and theme changes, so the two cannot drift apart. Half the button
    // size as radius makes the hover fill a circle.
    HoverButtonArgs _args(const ThemeTokens &t) {
        return {.onTap =
                    [this] {
                        // Calling an empty std::function throws, so a header without a handler
                        // needs this test.
                        if (_onBack) _onBack();
                    },
                .hover = t.hover,
                .radius = modkit::kBackButton / 2,
                .width = modkit::kBackButton,
                .height = modkit::kBackButton};
    }

    TokenSource &_tokens;
    QString _title;
    std::function<void()> _onBack;
    HoverButton *_back = nullptr;
};

// A filled button as wide as its layout allows, at a fixed height. Its text colour is fixed, while
// the fill is the theme's accent.
class PrimaryButton : public QWidget {
public:
    PrimaryButton(TokenSource &tokens, QString label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _label(std::move(label)),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("modPrimaryButton"));
        setAccessibleName(_label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(modkit::kPrimaryHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        watchTokens(this, tokens);
    }
    QSize sizeHint() const override { return {240, int(modkit::kPrimaryHeight)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(rect()), modkit::kPrimaryRadius, modkit::kPrimaryRadius);
        const TextStyle style = ts(fixed::kOnColor, {.size = modkit::kPrimaryTextSize * t.fontScale, .weight = 700});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, _label);
    }
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only a left press that started here and ends inside counts. The flag is cleared before
        // the callback, so the button is already back at rest when the caller's code runs.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _onTap) _onTap();
    }

private:
    TokenSource &_tokens;
    QString _label;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// Must keep the size and weight that roleChipSize measures with, or the text would no longer fit
// its box.
TextStyle chipStyle(const ThemeTokens &t, const QColor &color) {
    return ts(color, {.size = modkit::kChipTextSize * t.fontScale, .weight = 700});
}

// A thin widget over the free chip functions. It lets the mouse through, so a row beneath it stays
// clickable across the chip.
class RoleChip : public QWidget {
public:
    RoleChip(TokenSource &tokens, QString role, QString title, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _role(std::move(role)),
          _title(std::move(title)) {
        setObjectName(QStringLiteral("roleChip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A role without a chip gets no accessible name here, and sizeHint gives it an empty size.
        if (const auto text = roleChipText(_role, _title)) setAccessibleName(*text);
        // The chip's size grows with the font scale, so new tokens must make the layout ask for it
        // again.
        watchTokens(this, tokens, [this](const ThemeTokens &) { updateGeometry(); });
    }
    QSize sizeHint() const override {
        return roleChipSize(_role, _title, _tokens.tokens()->fontScale).toSize().expandedTo(QSize(0, 0));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintRoleChip(p, QPointF(0, 0), *_tokens.tokens(), _role, _title);
    }

private:
    TokenSource &_tokens;
    QString _role;
    QString _title;
};

}  // namespace

// The result belongs to the parent, as with any Qt child; with a null parent the caller has to
// take it over.
QWidget *modBackHeader(TokenSource &tokens, const QString &title, std::function<void()> onBack, QWidget *parent) {
    return new BackHeader(tokens, title, std::move(onBack), parent);
}

QWidget *modPrimaryButton(TokenSource &tokens, const QString &label, std::function<void()> onTap, QWidget *parent) {
    return new PrimaryButton(tokens, label, std::move(onTap), parent);
}

// Null means that no chip is shown, and the size and paint functions both rely on that. An owner's
// title is ignored, while an admin's title replaces the standard word. Role names are matched
// exactly, including case.
std::optional<QString> roleChipText(const QString &role, const QString &title) {
    if (role == QLatin1String("owner")) return l10n::tr("Владелец");
    if (role == QLatin1String("admin")) return title.isEmpty() ? l10n::tr("Админ") : title;
    return std::nullopt;
}

QSizeF roleChipSize(const QString &role, const QString &title, double fontScale) {
    const std::optional<QString> text = roleChipText(role, title);
    if (!text) return {0, 0};
    // Colour has no effect on the measured width, so an empty one will do.
    const TextStyle style = ts(QColor(), {.size = modkit::kChipTextSize * fontScale, .weight = 700});
    // The width is rounded up so that the last letter is not cut by a fraction of a pixel.
    return {std::ceil(QFontMetricsF(style.font()).horizontalAdvance(*text) + 2 * modkit::kChipPadX),
            modkit::kChipHeight * fontScale};
}

void paintRoleChip(QPainter &painter, QPointF topLeft, const ThemeTokens &tokens, const QString &role,
                   const QString &title) {
    const std::optional<QString> text = roleChipText(role, title);
    // Returns before the painter is touched, so a caller may pass any role without checking it
    // first.
    if (!text) return;
    const bool owner = role == QLatin1String("owner");
    const QRectF box(topLeft, roleChipSize(role, title, tokens.fontScale));
    // The painter belongs to the caller, who may go on drawing with it, so its pen, brush, font
    // and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The owner's colours are fixed ones; the admin's follow the theme.
    painter.setBrush(owner ? modkit::kOwnerChipFill : tokens.accentSoft);
    painter.drawRoundedRect(box, modkit::kChipRadius, modkit::kChipRadius);
    const TextStyle style = chipStyle(tokens, owner ? modkit::kOwnerChipText : tokens.accentText);
    painter.setFont(style.font());
    painter.setPen(style.color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, *text);
    painter.restore();
}

QWidget *roleChip(TokenSource &tokens, const QString &role, const QString &title, QWidget *parent) {
    return new RoleChip(tokens, role, title, parent);
}

// Turns a picked duration into an end time in milliseconds. With index 1 and nowMs 1,000,000 the
// result is 1,000,000 + 604,800 * 1000 = 605,800,000. Index 3, the "forever" option, falls outside
// the table and gives 0, as does a negative index.
qint64 durationUntilForIndex(int index, qint64 nowMs) {
    if (index < 0 || index > 2) return 0;
    return nowMs + kDurationSeconds[index] * 1000;
}

// ---- ModTextField ------------------------------------------------------------------------------

ModTextField::ModTextField(TokenSource &tokens, KitTextController &controller, QString hint, int lines, QString prefix,
                           QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _controller(controller),
      _prefix(std::move(prefix)) {
    setObjectName(QStringLiteral("modTextField"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth, which follows the text as it grows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const ThemeTokens &t = *tokens.tokens();
    // Zero or negative counts are treated as one line. For more, the minimum is capped at
    // kFieldMaxLines so that it cannot exceed the maximum.
    const bool single = lines <= 1;
    _input = new SelectableEditableText({.style = ts(t.text, {.size = modkit::kFieldTextSize * t.fontScale}),
                                         .cursorColor = t.accent,
                                         .maxLines = single ? 1 : modkit::kFieldMaxLines,
                                         .minLines = single ? 1 : std::min(lines, modkit::kFieldMaxLines),
                                         .keyboardType = single ? FieldInputType::plainText : FieldInputType::multiline,
                                         .onChanged =
                                             [this](const QString &) {
                                                 // While the user's edit is passed to the controller,
                                                 // this flag stops the controller's callback from
                                                 // writing the same value back into the input being
                                                 // typed in.
                                                 _pushing = true;
                                                 _controller.setValue(_input->value());
                                                 _pushing = false;
                                                 _onChange();
                                             }},
                                        this);
    // One line scrolls sideways under the caret instead of wrapping.
    if (single && _input->plainEditor()) _input->plainEditor()->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The controller's value wins at the start, so text it already holds appears in the field.
    _input->setValue(_controller.value());
    _input->setAccessibleName(hint);
    _hint = new TextBlock(this);
    _hint->setObjectName(QStringLiteral("hint"));
    _hint->setText(hint);
    _hint->setMaxLines(1);
    // The hint lies over the input, so clicks on it must reach the editor beneath.
    _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Takes the controller's one callback slot and replaces what was there, so a controller can
    // serve one field at a time. Values set from outside go into the input here.
    _controller.onChanged = [this] {
        if (!_pushing) _input->setValue(_controller.value());
        _onChange();
    };
    // The editor has the focus but this widget paints the border, so it has to hear of the
    // editor's focus changes.
    if (QWidget *editor = _input->editor()) editor->installEventFilter(this);
    connect(_input, &SelectableEditableText::heightChanged, this, [this] {
        updateGeometry();
        // Called directly because the input's height can change while this widget's size does not,
        // and then Qt sends no resize. The null event is fine, as the handler ignores its
        // argument.
        resizeEvent(nullptr);
    });
    watchTokens(this, tokens, [this](const ThemeTokens &t) {
        _hint->setStyle(ts(modkit::secondaryText(t), {.size = modkit::kFieldTextSize * t.fontScale}));
    });
    // Sets the hint's first visibility; it must come after _hint is created.
    _onChange();
}

// The controller can outlive the field, and its callback captures this, so it is dropped here.
ModTextField::~ModTextField() { _controller.onChanged = nullptr; }

// isHidden tests the field's own choice; isVisible would also be false while the window is not yet
// shown.
bool ModTextField::isHintShown() const { return !_hint->isHidden(); }

bool ModTextField::hasFocusBorder() const {
    const QWidget *editor = _input->editor();
    return editor && editor->hasFocus();
}

void ModTextField::_onChange() {
    _hint->setVisible(_controller.value().text.isEmpty());
    update();
}

// The gap is counted only with a prefix, so a field without one starts its text right at the
// padding.
double ModTextField::_prefixWidth() const {
    if (_prefix.isEmpty()) return 0;
    const ThemeTokens &t = *_tokens.tokens();
    return std::ceil(QFontMetricsF(ts(t.text, {.size = modkit::kFieldTextSize * t.fontScale}).font())
                         .horizontalAdvance(_prefix)) +
           modkit::kFieldPrefixGap;
}

// The width plays no part: the input's own height hint, plus padding above and below, decides.
int ModTextField::heightForWidth(int) const {
    return int(std::ceil(2 * modkit::kFieldPadY + _input->sizeHint().height()));
}

QSize ModTextField::sizeHint() const { return {320, heightForWidth(320)}; }

void ModTextField::resizeEvent(QResizeEvent *) {
    const double left = modkit::kFieldPadX + _prefixWidth();
    // Clamped so that a very narrow field gives an empty input, not a negative width. The hint
    // shares the input's left and top, which puts it on the first text line.
    const int w = std::max(0, int(width() - left - modkit::kFieldPadX));
    _input->setGeometry(int(left), int(modkit::kFieldPadY), w, _input->sizeHint().height());
    const int hintH = int(std::ceil(_hint->lineHeight()));
    _hint->setGeometry(int(left), int(modkit::kFieldPadY), w, hintH);
}

bool ModTextField::eventFilter(QObject *watched, QEvent *event) {
    // This only watches: the base call lets the event go on to the editor.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return QWidget::eventFilter(watched, event);
}

void ModTextField::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocusBorder();
    p.setPen(focused ? QPen(t.accent, 1.5) : Qt::NoPen);
    p.setBrush(kitSurface(t));
    // The inset is half the 1.5 pen, so the focus border lies wholly inside the widget. It applies
    // without focus too, so the fill does not shift when focus comes.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), modkit::kFieldRadius, modkit::kFieldRadius);
    if (!_prefix.isEmpty()) {
        const TextStyle style = ts(modkit::secondaryText(t), {.size = modkit::kFieldTextSize * t.fontScale});
        p.setFont(style.font());
        p.setPen(style.color);
        // The hint's line height keeps the prefix beside the first line when the field has
        // several.
        p.drawText(QRectF(modkit::kFieldPadX, modkit::kFieldPadY, _prefixWidth(), _hint->lineHeight()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _prefix);
    }
}

// ---- ModToggleRow ------------------------------------------------------------------------------

ModToggleRow::ModToggleRow(TokenSource &tokens, QString title, bool value, std::function<void(bool)> onChanged,
                           QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _title(std::move(title)),
      _value(value),
      _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("modToggleRow"));
    setAccessibleName(_title);
    setMinimumHeight(int(modkit::kToggleHeight));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    _switch = new KitSwitch(tokens, value, this);
    // The row handles the taps, so the whole width is one target and the switch does not react on
    // its own.
    _switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A new font scale can change how the title wraps, and with it the row's height.
    watchTokens(this, tokens, [this](const ThemeTokens &) { updateGeometry(); });
}

QSize ModToggleRow::sizeHint() const { return {320, heightForWidth(320)}; }

double ModToggleRow::_titleWidth(int width) const {
    // Three paddings in all: left of the title, between title and switch, and right of the switch.
    return std::max(0.0, width - modkit::kTogglePadX - _switch->sizeHint().width() - 2 * modkit::kTogglePadX);
}

int ModToggleRow::heightForWidth(int width) const {
    const ThemeTokens &t = *_tokens.tokens();
    const QFontMetricsF metrics(ts(t.text, {.size = modkit::kToggleTextSize * t.fontScale}).font());
    // The huge height lets the title wrap to as many lines as it needs. Measuring uses the same
    // _titleWidth as paintEvent, so both wrap alike.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, _titleWidth(width), 1e6), Qt::TextWordWrap, _title);
    // One line keeps the row's own height; more lines get the same space above and below.
    const double oneLine = metrics.height();
    // With a line of 20 and wrapped text 60 tall, the row is kToggleHeight + 40. The max keeps it
    // from falling below the standard height.
    return int(std::ceil(std::max(modkit::kToggleHeight, modkit::kToggleHeight - oneLine + text.height())));
}

void ModToggleRow::resizeEvent(QResizeEvent *) {
    const QSize s = _switch->sizeHint();
    _switch->setGeometry(int(width() - modkit::kTogglePadX - s.width()), (height() - s.height()) / 2, s.width(),
                         s.height());
}

void ModToggleRow::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), kitHairline(t));
    const TextStyle style = ts(t.text, {.size = modkit::kToggleTextSize * t.fontScale});
    p.setFont(style.font());
    p.setPen(style.color);
    const QRectF box(modkit::kTogglePadX, 0, _titleWidth(width()), height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _title);
}

void ModToggleRow::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ModToggleRow::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (!tap) return;
    kitSelectionClick();
    // Reports the wanted value and leaves _value and the switch alone: a row built with false
    // reports true. The click feedback comes first, even without a handler.
    if (_onChanged) _onChanged(!_value);
}

// ---- DurationSegment ---------------------------------------------------------------------------

namespace {

// Keys 0 to 2 index kDurationSeconds; 3 has no entry there, and durationUntilForIndex turns it
// into 0. A new duration must be added in the table, its range check and here.
KitSegmented<int>::Options durationOptions() {
    return {{0, l10n::tr("1 день")}, {1, l10n::tr("Неделя")}, {2, l10n::tr("Месяц")}, {3, l10n::tr("Навсегда")}};
}

}  // namespace

DurationSegment::DurationSegment(TokenSource &tokens, int index, std::function<void(int)> onChanged, QWidget *parent)
    : KitSegmented<int>(
          tokens, durationOptions(), index,
          [onChanged = std::move(onChanged)](const int &i) {
              // The wrapper lets callers pass no handler, as the base always receives a callable
              // one.
              if (onChanged) onChanged(i);
          },
          parent) {
    setObjectName(QStringLiteral("durationSegment"));
}

// ---- RoundBtn ----------------------------------------------------------------------------------

namespace modkit {

RoundBtn::RoundBtn(TokenSource &tokens, QString icon, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _icon(icon) {
    // _icon was copied from the argument before this move, in the initialiser list; moving it
    // there would leave the glyph without a path.
    auto *glyph = new TokenIcon(tokens, std::move(icon), kRoundIcon, [](const ThemeTokens &t) { return t.dim; });
    _button = new HoverButton(glyph,
                              {.onTap = onTap,
                               .hover = tokens.tokens()->hover,
                               .radius = kRoundButton / 2,
                               .width = kRoundButton,
                               .height = kRoundButton},
                              this);
    _button->setAccessibleName(QStringLiteral("round"));
    setFixedSize(int(kRoundButton), int(kRoundButton));
    watchTokens(this, tokens, [this, tap = std::move(onTap)](const ThemeTokens &t) {
        // The arguments are handed over as a full set, so the handler and sizes go along with the
        // new hover colour.
        _button->setArgs({.onTap = tap,
                          .hover = t.hover,
                          .radius = kRoundButton / 2,
                          .width = kRoundButton,
                          .height = kRoundButton});
    });
}

QSize RoundBtn::sizeHint() const { return {int(kRoundButton), int(kRoundButton)}; }

void RoundBtn::resizeEvent(QResizeEvent *) { _button->setGeometry(rect()); }

}  // namespace modkit
