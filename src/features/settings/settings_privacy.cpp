// The privacy section: the eight visibility rows with their dropdowns and the security rows that
// open the sub-pages. The page builds its form once per structure (history recovery offered or
// not, the language) and otherwise updates the rows in place, so an open menu survives the save
// its own pick starts.

#include "features/settings/privacy_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/root_overlay.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include "settings_privacy_tokens.h"

namespace settings {

using l10n::tr;

// ---- Rules ------------------------------------------------------------------------------------

QList<DropOption> privacyOptions() {
    // The order matters: labelOf falls back to the first option, so "all" has to lead to agree
    // with privacyShown. The list is made anew on each call and so takes its labels from the
    // language of that moment.
    return {{QStringLiteral("all"), l10n::trIn(QStringLiteral("Все"), QStringLiteral("кто"))},
            {QStringLiteral("nobody"), l10n::tr("Никто")}};
}

// An unknown key gives the first option's label, and an empty list an empty string, so a field can
// show something for a value it doesn't offer.
QString labelOf(const QList<DropOption> &options, const QString &key) {
    for (const DropOption &option : options)
        if (option.key == key) return option.label;
    return options.isEmpty() ? QString() : options.first().label;
}

// Reduces a stored value to one of the two options: "nobody" stays, and everything else, an unset
// preference included, shows as "all".
QString privacyShown(const QString &stored) {
    return stored == QLatin1String("nobody") ? QStringLiteral("nobody") : QStringLiteral("all");
}

// Decides whether the recovery row is offered. Signed out or without a service it is not.
// Otherwise it is hidden in one case, a known version of 0 with no local history; an unknown
// version, version 0 with local history, or version 3 all show it.
bool historyRecoveryShown(bool signedIn, bool hasService, std::optional<int> setupVersion, bool localHistory) {
    if (!signedIn || !hasService) return false;
    return !(setupVersion && *setupVersion == 0 && !localHistory);
}

// Zero gives an empty text, so the row shows no number instead of "0".
QString blockedCountText(qsizetype count) { return count > 0 ? QString::number(count) : QString(); }

namespace {

inline constexpr double kFieldH = 32;
inline constexpr double kFieldPadX = 10;
inline constexpr double kFieldRadius = 9;
inline constexpr double kChevronGap = 6;
inline constexpr double kChevronSize = 13;
inline constexpr double kLabelSize = 14;
inline constexpr double kMenuWidth = 172;
inline constexpr double kMenuPad = 5;
inline constexpr double kMenuRadius = 12;
inline constexpr double kOptionH = 36;
inline constexpr double kOptionPadX = 11;
inline constexpr double kCheckSize = 15;
inline constexpr double kMenuBelow = 6;
inline constexpr auto kChevron = "M6 9l6 6 6-6";
inline constexpr auto kCheck = "M20 6 9 17l-5-5";

// Measuring, shaping and painting take their font from here, so widths and drawn text agree. The
// size follows the theme's scale: at 1.25 it is 14 * 1.25 = 17.5.
QFont labelFont(const ThemeTokens &t) {
    TextStyle style{.color = {}, .size = kLabelSize * t.fontScale};
    return style.font();
}

/// The full-window catcher of an open menu: a press outside the menu closes it.
class DropCatcher : public QWidget {
public:
    explicit DropCatcher(std::function<void()> onOutside)
        : _onOutside(std::move(onOutside)) {
        setObjectName(QStringLiteral("DropCatcher"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    // Presses on the menu don't get here: the menu is a child of the catcher and accepts its own
    // presses.
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // Runs a copy, because closing may destroy this widget and with it the function being
        // executed.
        if (auto close = _onOutside) close();
    }

private:
    std::function<void()> _onOutside;
};

}  // namespace

// ---- Dropdown ---------------------------------------------------------------------------------

RightLabel::RightLabel(QString text, const QFont &font, const QWidget &widget)
    : _text(std::move(text)),
      _font(font),
      _plain(widget.layoutDirection() == Qt::LeftToRight && !_text.isEmpty() && !_text.front().isSpace() &&
             !_text.back().isSpace() && std::none_of(_text.cbegin(), _text.cend(), [](QChar c) {
                 // Newline and tab are control characters. One of them in the text makes the label
                 // non-plain, which leaves it to drawText.
                 return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                        c == QChar::ParagraphSeparator;
             })) {
    // A label that isn't plain gets no layout; draw() tests the same flag before it touches
    // _layout.
    if (!_plain) return;
    // As drawText lays a line out: the painter's font for this widget, the text's own
    // direction, a line that never wraps.
    _layout = std::make_unique<QTextLayout>(_text, QFont(font.resolve(widget.font()), &widget));
    // Keeps the shaped glyphs between draws, which pays off while a label slides and is painted
    // frame after frame.
    _layout->setCacheEnabled(true);
    _layout->beginLayout();
    QTextLine line = _layout->createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    _layout->endLayout();
}

// Draws right-aligned and vertically centred in the painter's current pen, so the caller sets the
// colour first. In a rect 32 high, a line with ascent plus descent of 18 starts 7 px from the top.
void RightLabel::draw(QPainter &p, const QRectF &rect) const {
    if (!_plain) {
        if (_text.isEmpty()) return;
        p.save();
        p.setFont(_font);
        p.drawText(rect, Qt::AlignVCenter | Qt::AlignRight, _text);
        p.restore();
        return;
    }
    // The line exists because a plain label is not empty.
    const QTextLine line = _layout->lineAt(0);
    const double height = line.ascent() + line.descent();
    const double width = line.naturalTextWidth();
    const double top = (rect.height() - height) / 2;
    // Clips only if the text sticks out of the rect, which spares the save and restore in the
    // usual case. The clip is intersected with the one already set, so the field's own clip still
    // holds.
    const bool clip = !rect.contains(QRectF(rect.x() + (rect.width() - width), rect.y() + top, width, height));
    if (clip) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(&p, QPointF(rect.x() + (rect.width() - line.horizontalAdvance()), rect.y() + top));
    if (clip) p.restore();
}

// The widget is as wide as its widest option, while the visible field is as wide as the current
// label and sits at the right end. _fieldWidth holds that width and moves towards a new label's
// width when the value changes.
Dropdown::Dropdown(TokenSource &tokens, QString value, QList<DropOption> options,
                   std::function<void(QString)> onChanged, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _value(std::move(value)),
      _options(std::move(options)),
      _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("Dropdown"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // Set directly, so the first paint shows the field at its final width without an animation.
    _fieldWidth = _labelWidth(shownLabel());
    _labelAnim.setDuration(200);
    _labelAnim.setStartValue(0.0);
    _labelAnim.setEndValue(1.0);
    _labelAnim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_labelAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _widthAnim.setDuration(260);
    _widthAnim.setEasingCurve(QEasingCurve::OutCubic);
    // The animation only feeds _fieldWidth, so painting, hit testing and the menu's placement all
    // read one and the same width.
    connect(&_widthAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _fieldWidth = v.toDouble();
        update();
    });
    watchTokens(this, _tokens);
}

// Covers an open menu, which leaves through its overlay, and a closed one kept for reuse, which
// this dropdown has to delete itself.
Dropdown::~Dropdown() {
    _watchAncestors(false);
    // The window may already be taking itself apart: use the overlay the menu went into. Later,
    // not now: this may be running inside the menu's own pick.
    if (_entry && _overlay) _overlay->remove(_entry);
    else if (_keptCatcher) _keptCatcher->deleteLater();
}

double Dropdown::_labelWidth(const QString &label) const {
    // Measured once per label and font: a pick sizes the field to its new label at once.
    const QFont font = labelFont(*_tokens.tokens());
    // Both caches share one remembered font. Whichever of _labelWidth and _shaped sees the new
    // font first must clear both, or the other would find the font already matching and hand out
    // stale entries.
    if (font != _widthsFont) {
        _widthsFont = font;
        _widths.clear();
        _labels.clear();
    }
    auto width = _widths.constFind(label);
    if (width == _widths.cend()) {
        const double advance = QFontMetricsF(font).horizontalAdvance(label);
        // The field's width is the rounded-up text plus two paddings, the gap and the chevron: a
        // label 40.3 wide gives 41 + 20 + 6 + 13 = 80.
        width = _widths.insert(label, std::ceil(advance) + 2 * kFieldPadX + kChevronGap + kChevronSize);
    }
    return *width;
}

// The reference points into the cache and holds until the labels are cleared, so use it at once,
// as paintEvent does, and don't store it.
const RightLabel &Dropdown::_shaped(const QString &label, const QFont &font) {
    if (font != _widthsFont) {
        _widthsFont = font;
        _widths.clear();
        _labels.clear();
    }
    auto shaped = _labels.constFind(label);
    if (shaped == _labels.cend()) shaped = _labels.insert(label, std::make_shared<RightLabel>(label, font, *this));
    return **shaped;
}

// Asks for room for the widest option, so a pick changes the drawn field but not the layout of the
// row.
QSize Dropdown::sizeHint() const {
    double widest = 0;
    for (const DropOption &option : _options) widest = std::max(widest, _labelWidth(option.label));
    return {int(std::ceil(widest)), int(kFieldH)};
}

// The visible part of the widget, against its right edge: a field 80 wide in a widget of 120
// starts at x = 40. It is cut to the widget if the layout gave less than the label needs.
QRectF Dropdown::fieldRect() const {
    const double w = std::min<double>(_fieldWidth, width());
    return {width() - w, (height() - kFieldH) / 2, w, kFieldH};
}

// Shows a value that came from outside and does not call _onChanged, so a stored value coming back
// cannot start another save. An equal value returns early and leaves a running animation alone.
void Dropdown::setValue(const QString &value) {
    if (value == _value) return;
    // Must be read before _value changes, since shownLabel() follows _value.
    _oldLabel = shownLabel();
    _value = value;
    const double target = _labelWidth(shownLabel());
    if (_tokens.motionReduced()) {
        _fieldWidth = target;
        _labelAnim.stop();
    } else {
        _labelAnim.stop();
        _labelAnim.start();
        _widthAnim.stop();
        // Starts from the width on screen, so a second change in the middle of an animation
        // continues without a jump.
        _widthAnim.setStartValue(_fieldWidth);
        _widthAnim.setEndValue(target);
        _widthAnim.start();
    }
    update();
}

void Dropdown::paintEvent(QPaintEvent *) {
    const auto t = _tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF field = fieldRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = t->accent;
    border.setAlphaF(0.32f);
    p.setPen(QPen(border, 1));
    p.setBrush(isOpen() ? QBrush(t->accentSoft) : Qt::NoBrush);
    p.drawRoundedRect(field, kFieldRadius, kFieldRadius);

    const QRectF chevron(field.right() - kFieldPadX - kChevronSize, field.center().y() - kChevronSize / 2, kChevronSize,
                         kChevronSize);
    // Kept between paints: a pick repaints the field, and the chevron only changes with the theme
    // or the screen.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (_chevron.isNull() || _chevronColor != t->accentText || _chevron.devicePixelRatio() != dpr) {
        _chevronColor = t->accentText;
        _chevron = SvgIcon::picture(svgIconDocument({.path = QString::fromLatin1(kChevron),
                                                     .size = kChevronSize,
                                                     .color = _chevronColor,
                                                     .strokeWidth = 1.9}),
                                    chevron.size(), dpr);
    }
    SvgIcon::drawPicture(p, chevron.topLeft(), _chevron);

    const QFont font = labelFont(*t);
    p.setFont(font);
    // The labels slide up and down during a change; the clip hides what leaves the field.
    p.setClipRect(field);
    const QRectF text(field.left() + kFieldPadX, field.top(), chevron.left() - kChevronGap - field.left() - kFieldPadX,
                      field.height());
    // Counts as finished when no animation runs, so an idle field paints the current label alone
    // at full strength.
    const double progress =
        _labelAnim.state() == QAbstractAnimation::Running ? _labelAnim.currentValue().toDouble() : 1.0;
    if (progress < 1 && !_oldLabel.isEmpty()) {
        p.setOpacity(1 - progress);
        p.setPen(t->accentText);
        // The old label moves up as it fades and the new one comes from below. With the text rect
        // 31 high and progress at 0.5, both are at half opacity, about 7 px above and below the
        // middle.
        _shaped(_oldLabel, font).draw(p, text.translated(0, -progress * 0.45 * text.height()));
    }
    p.setOpacity(progress);
    p.setPen(t->accentText);
    _shaped(shownLabel(), font).draw(p, text.translated(0, (1 - progress) * 0.45 * text.height()));
}

// Only the visible field arms a tap; a press on the empty part to its left is accepted but does
// nothing.
void Dropdown::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton && fieldRect().contains(event->position());
    event->accept();
}

// The press and the release both have to fall on the field for the menu to open or close.
void Dropdown::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _pressed && fieldRect().contains(event->position());
    _pressed = false;
    event->accept();
    if (tap) _toggle();
}

// _entry is the mark of an open menu: set by _open, cleared by _close.
void Dropdown::_toggle() {
    if (_entry) {
        _close();
    } else {
        _open();
    }
}

// Builds the catcher and the menu at the first opening and reuses them later. Then it puts the
// catcher into the window's overlay, starts following the field's movements, places the menu and
// shows it.
void Dropdown::_open() {
    if (_entry || !window()) return;
    if (!_keptCatcher || !_keptMenu) {
        // The two are replaced as a pair, so a catcher left without its menu goes first.
        if (_keptCatcher) _keptCatcher->deleteLater();
        // The callbacks live in the catcher and the menu, which may outlast this dropdown for a
        // moment; the guarded pointer makes them do nothing then.
        QPointer<Dropdown> self(this);
        _keptCatcher = new DropCatcher([self] {
            if (self) self->_close();
        });
        _keptMenu = new DropMenu(
            _tokens, _options, _value,
            [self](QString key) {
                if (!self) return;
                // Calls a copy and then tests self again: the change may rebuild the form and
                // destroy this dropdown before the menu is closed.
                if (auto changed = self->_onChanged) changed(key);
                if (self) self->_close();
            },
            _keptCatcher);
    } else {
        // A kept menu still has the state of its last opening, so its check mark and highlight are
        // moved to the current value.
        _keptMenu->reset(_value);
    }
    _menu = _keptMenu;
    // Remembered, because _close and the destructor must reach the same overlay even if this
    // widget's window has changed since.
    _overlay = &RootOverlay::of(this);
    _entry = _overlay->insert(_keptCatcher);
    _watchAncestors(true);
    _place();
    _menu->show();
    update();
}

// Takes the catcher out of the overlay with release() rather than the destructor's remove(), since
// _open will insert the same catcher again. The filters go first, so events caused by closing
// don't come back here. A second call finds no entry and merely repaints.
void Dropdown::_close() {
    _watchAncestors(false);
    if (_entry && _overlay) _overlay->release(_entry);
    else if (_entry) _entry->hide();
    _entry = nullptr;
    _menu = nullptr;
    update();
}

// Hangs the menu under the field with the right edges in line. The corner goes through window
// coordinates because the field and the entry have different parents. With the corner at 300,200
// in the entry and a menu of 172 x 82, the menu lands at 128,206.
void Dropdown::_place() {
    if (!_entry || !_menu) return;
    const QRectF field = fieldRect();
    const QPoint fieldBottomRight = mapTo(window(), field.bottomRight().toPoint());
    const QPoint inEntry = _entry->mapFrom(window(), fieldBottomRight);
    const QSize size = _menu->sizeHint();
    _menu->setGeometry(inEntry.x() - size.width(), inEntry.y() + int(kMenuBelow), size.width(), size.height());
}

// Follows this widget and its ancestors up to the window. When a scroll area moves its content the
// field moves on screen but gets no Move event itself; the moved ancestor does.
void Dropdown::_watchAncestors(bool on) {
    // The former ancestors may have been destroyed meanwhile, hence the guarded pointers.
    for (const QPointer<QWidget> &w : std::as_const(_watched))
        if (w) w->removeEventFilter(this);
    _watched.clear();
    if (!on) return;
    for (QWidget *w = this; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.append(w);
        if (w->isWindow()) break;
    }
}

// Keeps an open menu at its field, and closes it when the field is hidden. Watching this widget is
// enough for that, as hiding an ancestor sends Hide to its visible children too. The events are
// passed on, not consumed.
bool Dropdown::eventFilter(QObject *watched, QEvent *event) {
    if (_entry && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) _place();
    if (_entry && watched == this && event->type() == QEvent::Hide) _close();
    return QWidget::eventFilter(watched, event);
}

void Dropdown::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // After a move to another parent the watched ancestors are the wrong ones, so the menu closes
    // instead of following them.
    if (event->type() == QEvent::ParentChange && _entry) _close();
    // The labels were shaped for the former font or direction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) _labels.clear();
}

// ---- Menu -------------------------------------------------------------------------------------

DropMenu::DropMenu(TokenSource &tokens, QList<DropOption> options, QString value, std::function<void(QString)> onPick,
                   QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _options(std::move(options)),
      _value(std::move(value)),
      _onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("DropMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events would come only while a button is held, and the highlight
    // could not follow a hovering pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Left linear, because paintEvent derives two different curves from it, one for opacity and
    // one for scale.
    _entrance.setDuration(200);
    _entrance.setStartValue(0.0);
    _entrance.setEndValue(1.0);
    connect(&_entrance, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _slide.setDuration(260);
    // OutBack runs slightly past the target and settles back, so _highlightTop may briefly lie
    // beyond the option's row.
    _slide.setEasingCurve(QEasingCurve::OutBack);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _highlightTop = v.toDouble();
        update();
    });
    _check.setDuration(220);
    _check.setStartValue(0.0);
    _check.setEndValue(1.0);
    _check.setEasingCurve(QEasingCurve::OutBack);
    connect(&_check, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, _tokens);
    reset(_value);
}

// Prepares the menu for an opening. The animations stop first, so none of them can move the
// highlight afterwards. A value that isn't among the options highlights the first, the same
// fallback as in labelOf.
void DropMenu::reset(const QString &value) {
    _entrance.stop();
    _slide.stop();
    _check.stop();
    _value = value;
    _highlight = 0;
    for (int i = 0; i < _options.size(); ++i)
        if (_options[i].key == _value) {
            _highlight = i;
            break;
        }
    _highlightTop = _highlight * kOptionH;
    _pressedIndex = -1;
    // Lets the next showEvent play the entrance again.
    _shown = false;
    update();
}

// Two options give 2 * 5 + 36 * 2 = 82 px of height.
QSize DropMenu::sizeHint() const { return {int(kMenuWidth), int(2 * kMenuPad + kOptionH * double(_options.size()))}; }

// Painting and hit testing share this rect, so a tap hits the row it appears to hit. In a menu 172
// wide, option 1 is 162 x 36 at 5,41.
QRect DropMenu::optionRect(int index) const {
    return QRectF(kMenuPad, kMenuPad + index * kOptionH, width() - 2 * kMenuPad, kOptionH).toRect();
}

// Gives -1 on the padding around the rows, which the callers treat as no option.
int DropMenu::_indexAt(QPoint pos) const {
    for (int i = 0; i < _options.size(); ++i)
        if (optionRect(i).contains(pos)) return i;
    return -1;
}

// Plays the entrance once per reset(), so a menu that is hidden and shown again with its window
// doesn't repeat it. With reduced motion nothing starts, and paintEvent then uses the final state.
void DropMenu::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_shown) return;
    _shown = true;
    if (_tokens.motionReduced()) return;
    _entrance.start();
    _check.start();
}

// An index of -1 leaves the highlight on its last row when the pointer moves over the padding.
void DropMenu::_moveHighlight(int index) {
    if (index < 0 || index == _highlight) return;
    _highlight = index;
    const double target = index * kOptionH;
    if (_tokens.motionReduced()) {
        _highlightTop = target;
        update();
        return;
    }
    _slide.stop();
    // Starts from where the highlight is drawn now, so a quick move across rows doesn't make it
    // jump.
    _slide.setStartValue(_highlightTop);
    _slide.setEndValue(target);
    _slide.start();
}

void DropMenu::mouseMoveEvent(QMouseEvent *event) { _moveHighlight(_indexAt(event->position().toPoint())); }

void DropMenu::mousePressEvent(QMouseEvent *event) {
    // Must be accepted, or the press would travel on to the catcher and close the menu before the
    // release could pick.
    event->accept();
    _pressedIndex = event->button() == Qt::LeftButton ? _indexAt(event->position().toPoint()) : -1;
}

// Picks if press and release fall on the same option; sliding to another row cancels.
void DropMenu::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const int index = _indexAt(event->position().toPoint());
    const bool tap = index >= 0 && index == _pressedIndex;
    _pressedIndex = -1;
    if (tap && _onPick) {
        // Runs a copy, since the pick closes the menu and may lead to its destruction.
        auto pick = _onPick;
        pick(_options[index].key);
    }
}

void DropMenu::paintEvent(QPaintEvent *) {
    const auto t = _tokens.tokens();
    const bool running = _entrance.state() == QAbstractAnimation::Running;
    const double e = running ? _entrance.currentValue().toDouble() : 1.0;
    // Opacity is done after 160 of the entrance's 200 ms: at e = 0.4 it is 0.5, and from e = 0.8
    // on it stays at 1.
    const double opacity = std::clamp(e * 200.0 / 160.0, 0.0, 1.0);
    // Grows from 0.95 to 1, going slightly over 1 on the way because of OutBack.
    const double scale = 0.95 + 0.05 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    // Moves the origin to the top right corner before scaling, so the menu grows out of the corner
    // that hangs at the field.
    p.translate(width(), 0);
    p.scale(scale, scale);
    p.translate(-width(), 0);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t->borderHi, 1));
    p.setBrush(t->panelStrong);
    p.drawRoundedRect(box, kMenuRadius, kMenuRadius);

    p.setPen(Qt::NoPen);
    p.setBrush(t->accentSoft);
    // Painted before the rows, so the labels and the check mark lie on top of it.
    p.drawRoundedRect(QRectF(kMenuPad, kMenuPad + _highlightTop, width() - 2 * kMenuPad, kOptionH), 8, 8);

    const double checkScale = _check.state() == QAbstractAnimation::Running ? _check.currentValue().toDouble() : 1.0;
    p.setFont(labelFont(*t));
    for (int i = 0; i < _options.size(); ++i) {
        const QRectF row = optionRect(i);
        // The place for the check mark is kept free in every row, so labels are cut at the same
        // width whether checked or not: 162 - 11 - 11 - 15 - 6 = 119.
        const QRectF text = row.adjusted(kOptionPadX, 0, -kOptionPadX - kCheckSize - 6, 0);
        p.setPen(t->text);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(_options[i].label, Qt::ElideRight, text.width()));
        // The mark belongs to the chosen value; the highlight may be on another row.
        if (_options[i].key != _value) continue;
        const double s = kCheckSize * checkScale;
        // The mark is placed by its centre, so it grows in place while its scale runs up from 0.
        const QPointF c(row.right() - kOptionPadX - kCheckSize / 2, row.center().y());
        // At the start of the animation the size is 0, too small to paint an icon.
        if (s > 0.5)
            SvgIcon::paint(p, QRectF(c.x() - s / 2, c.y() - s / 2, s, s),
                           {.path = QString::fromLatin1(kCheck), .size = s, .color = t->accentText, .strokeWidth = 2});
    }
}

// ---- Section ----------------------------------------------------------------------------------

namespace {

inline constexpr auto kOnlineDot = "M12 17a5 5 0 1 0 0-10 5 5 0 0 0 0 10z";
inline constexpr auto kClock = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7v5l3 2";
inline constexpr auto kAccountCircle =
    "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 12a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM6.5 18c1.2-2 3.2-3 5.5-3s4.3 1 5.5 3";
inline constexpr auto kInfo = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 11v5M12 8h.01";
inline constexpr auto kSearch = "M11 18a7 7 0 1 0 0-14 7 7 0 0 0 0 14zM20 20l-4-4";
inline constexpr auto kPhone =
    "M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2z";
inline constexpr auto kGroups =
    "M9 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM3 19c.7-3 3-4.5 6-4.5s5.3 1.5 6 4.5M16 5.5a3 3 0 0 1 0 5.5M18 14.5c1.6.6 "
    "2.6 2 3 4.5";
inline constexpr auto kAddGroup =
    "M10 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM4 19c.7-3 3-4.5 6-4.5s5.3 1.5 6 4.5M19 8v6M16 11h6";
inline constexpr auto kEncryption = "M6 11h12v9H6zM8 11V8a4 4 0 0 1 8 0v3M12 14.5v2";
inline constexpr auto kKey = "M8 15a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM11 11h10M18 11v3M15 11v2";
inline constexpr auto kPassword = "M4 8h16v8H4zM8 12h.01M12 12h.01M16 12h.01";
inline constexpr auto kDevices = "M3 6h13v9H3zM1 18h17M19 9h3v10h-3z";
inline constexpr auto kBlock = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM5.6 5.6l12.8 12.8";

// One visibility row. The key names the preference both when it is read and when it is saved. The
// label is the untranslated text, passed through tr() when the row is built, so these tables can
// be constant while the language changes.
struct Vis {
    const char *key;
    const char *label;
    const char *icon;
    QColor color;
};

// The rows appear in the order of the table, under the first caption.
const Vis kSeen[] = {
    {"online", "Онлайн-статус", kOnlineDot, settings_privacy_colours::kRgb30D158},
    {"lastSeen", "Был(а) в сети", kClock, settings_privacy_colours::kRgb0A84FF},
    {"photo", "Фото профиля", kAccountCircle, settings_privacy_colours::kRgbBF5AF2},
    {"bio", "О себе", kInfo, settings_privacy_colours::kRgb8E8E93},
    {"search", "Кто может найти меня", kSearch, settings_privacy_colours::kRgb40C8E0},
};
const Vis kReach[] = {
    {"calls", "Кто может звонить", kPhone, settings_privacy_colours::kRgb30D158},
    {"groupCalls", "Звонки в группах", kGroups, settings_privacy_colours::kRgb00C7BE},
    {"groups", "Приглашения в группы", kAddGroup, settings_privacy_colours::kRgbFF9F0A},
};

// What the page depends on. Equality is defaulted, so a new field takes part in the comparison by
// itself.
struct PrivacySlice {
    QHash<QString, QString> prefs;
    bool twoFA = false;
    qsizetype blocked = 0;
    bool recovery = false;
    qint64 localeVersion = 0;
    bool operator==(const PrivacySlice &) const = default;
};

PrivacySlice privacySlice(const AppState &s) {
    // auth() is called through a non-const reference; this function only reads from the state.
    auto &state = const_cast<AppState &>(s);
    const bool signedIn = state.auth().user.has_value();
    const TolvarService *service = s.service;
    return PrivacySlice{
        .prefs = s.settings.privacyPrefs,
        .twoFA = s.twoFA(),
        .blocked = s.sync.blockedIds.size(),
        .recovery =
            historyRecoveryShown(signedIn, service != nullptr, service ? service->setupVaultVersion() : std::nullopt,
                                 service && service->hasLocalHistory()),
        .localeVersion = s.language.localeVersion,
    };
}

/// The built form of the section and the rows it updates in place.
struct PrivacyForm {
    // Guarded pointers, since the rows belong to the form's widgets and are deleted when the form
    // is rebuilt.
    QHash<QString, QPointer<Dropdown>> dropdowns;
    QPointer<KitValueRow> twoFA;
    QPointer<KitValueRow> blocked;
    PrivacySlice shown;  // what the rows show
    bool recovery = false;
    // Differs from the slice's starting value of 0, so the first slice takes the building path
    // even when it offers no recovery.
    qint64 localeVersion = -1;
};

}  // namespace

// Returns an empty page at first and lets the observer fill it. A slice with the same recovery
// offer and language updates the existing rows; another one clears the layout and builds a new
// form. A dropdown's pick goes to the state, and comes back to its field through a later slice.
QWidget *privacySection(AppState &state) {
    auto *page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // Shared with the observer's callback, which keeps it alive and remembers the rows from one
    // slice to the next.
    auto form = std::make_shared<PrivacyForm>();
    QPointer<AppState> app(&state);
    observeSlice(page, &state, &privacySlice, [app, form, lines](const PrivacySlice &slice) {
        if (!app) return;
        AppState &s = *app;
        if (slice.recovery == form->recovery && slice.localeVersion == form->localeVersion) {
            // Goes through all dropdowns without comparing, because setValue ignores an equal
            // value. A preference missing from the map reads as empty and shows as "all".
            for (auto it = form->dropdowns.cbegin(); it != form->dropdowns.cend(); ++it)
                if (it.value()) it.value()->setValue(privacyShown(slice.prefs.value(it.key())));
            // A row is laid out again only when its value changed.
            if (form->twoFA && slice.twoFA != form->shown.twoFA)
                form->twoFA->setValue(slice.twoFA ? l10n::tr("Вкл") : l10n::tr("Выкл"));
            if (form->blocked && slice.blocked != form->shown.blocked)
                form->blocked->setValue(blockedCountText(slice.blocked));
            // Has to come after the comparisons above, which need the previously shown values.
            form->shown = slice;
            return;
        }
        // takeAt hands over the layout item but not its widget, so the two are disposed of
        // separately. The widget is hidden now and deleted later, because the change may have come
        // from a tap still running inside it.
        while (QLayoutItem *item = lines->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        // The old dropdowns live on until the event loop deletes them, so their pointers are not
        // null yet and must be dropped by hand.
        form->dropdowns.clear();
        form->shown = slice;
        form->recovery = slice.recovery;
        form->localeVersion = slice.localeVersion;

        // Captures by reference, which is fine as it is called only while the form is being built.
        // The pick callback inside outlives this call and therefore copies app and key.
        auto vis = [&](const Vis &v) {
            const QString key = QString::fromLatin1(v.key);
            auto *drop = new Dropdown(s, privacyShown(slice.prefs.value(key)), privacyOptions(),
                                      [app, key](const QString &picked) {
                                          // Writes just the preference; the dropdown doesn't
                                          // change its own value on a pick but waits for setValue.
                                          if (app) app->setPrivacyPref(key, picked);
                                      });
            drop->setProperty("privacyKey", key);
            form->dropdowns.insert(key, drop);
            return new KitRow(s, KitRowArgs{.icon = QString::fromLatin1(v.icon),
                                            .iconColor = v.color,
                                            .title = l10n::tr(QString::fromUtf8(v.label)),
                                            .trailing = drop});
        };
        // Makes the tap callback for a sub-page. It stores the bare pointer, so id must be a
        // string literal or otherwise outlive the row.
        auto open = [app](const char *id) {
            return [app, id] {
                if (app) app->setSettingsSection(QString::fromLatin1(id));
            };
        };
        QList<QWidget *> rows{new KitTitle(s, l10n::tr("Приватность")),
                              new KitCaption(s, l10n::tr("Кто видит мои данные"))};
        for (const Vis &v : kSeen) rows.append(vis(v));
        rows.append(new KitCaption(s, l10n::tr("Общение")));
        for (const Vis &v : kReach) rows.append(vis(v));
        rows.append(new KitCaption(s, l10n::tr("Безопасность")));
        // Its presence changes the form's structure, which is why a change of recovery rebuilds
        // instead of updating in place.
        if (slice.recovery)
            rows.append(new KitValueRow(s, {.title = l10n::tr("Восстановление переписки"),
                                            .onTap = open("historyRecovery"),
                                            .icon = QString::fromLatin1(kEncryption),
                                            .iconColor = settingsm::kPlateBlue}));
        auto *twoFA = new KitValueRow(s, {.title = l10n::tr("Облачный пароль (2FA)"),
                                          .value = slice.twoFA ? l10n::tr("Вкл") : l10n::tr("Выкл"),
                                          .onTap =
                                              [app] {
                                                  if (app) app->openTotpSetup();
                                              },
                                          .icon = QString::fromLatin1(kKey),
                                          .iconColor = settings_privacy_colours::kRgbFFB800});
        // Kept so that a later slice can switch the value without a rebuild; the same goes for the
        // blocked row below.
        form->twoFA = twoFA;
        rows.append(twoFA);
        rows.append(new KitValueRow(s, {.title = l10n::tr("Изменить пароль"),
                                        .onTap = open("password"),
                                        .icon = QString::fromLatin1(kPassword),
                                        .iconColor = settingsm::kPlateGrey}));
        rows.append(new KitValueRow(s, {.title = l10n::tr("Активные сессии"),
                                        .onTap = open("sessions"),
                                        .icon = QString::fromLatin1(kDevices),
                                        .iconColor = settingsm::kPlateBlue}));
        auto *blocked = new KitValueRow(s, {.title = l10n::tr("Заблокированные пользователи"),
                                            .value = blockedCountText(slice.blocked),
                                            .onTap = open("blocked"),
                                            .icon = QString::fromLatin1(kBlock),
                                            .iconColor = settingsm::kPlateRed});
        form->blocked = blocked;
        rows.append(blocked);
        // The layout holds this one form, so a rebuild replaces the rows together.
        lines->addWidget(new KitForm(s, rows));
    });
    return page;
}

}  // namespace settings
