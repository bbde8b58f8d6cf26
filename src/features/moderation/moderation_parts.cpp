/*
 * Supplies the building blocks of the moderation screens: a plain label, a deferred state call, a
 * painted button, a filled answer box and the base of the list screens. The list screen's
 * constructor makes only the lasting frame of scroll area, list and empty label. _rebuild then
 * replaces the navigation bar and has _fill supply the cards, so it must run once before the
 * screen has content. A resize that crosses the wide threshold rebuilds, while other resizes only
 * move the margins.
 */
#include "features/moderation/moderation_parts.h"

#include "features/moderation/moderation_metrics.h"
#include "features/moderation/staff_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace moderation {

QLabel *plainLabel(const QString &text, const TextStyle &style, bool wrap, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Without this Qt guesses the format, and a text that contains tags would be drawn as rich
    // text instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

// Runs op from the event loop instead of inside the caller's event handler. A close operation may
// delete the very widget whose tap asked for it, and that handler has to return first. The timer
// is tied to the state, not to a widget, so the call outlives the screen.
void later(AppState &state, void (AppState::*op)()) {
    QPointer<AppState> guard(&state);
    QTimer::singleShot(0, &state, [guard, op] {
        if (guard && !guard->disposed) (guard.data()->*op)();
    });
}

// ---- ModerationButton ----------------------------------------------------------------------------

ModerationButton::ModerationButton(QString label, Look look, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _label(std::move(label)),
      _look(look),
      _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ModerationButton"));
    setAccessibleName(_label);
    setFixedHeight(modm::kButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// The widget stays enabled and goes on receiving clicks; it is the _active test in
// mouseReleaseEvent that ignores them.
void ModerationButton::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ModerationButton::setLook(Look look) {
    // The button keeps its own copy of the colours and does not follow the theme, so its owner has
    // to call this again when the tokens change.
    _look = look;
    update();
}

QSize ModerationButton::sizeHint() const { return {200, modm::kButtonHeight}; }

void ModerationButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), modm::kButtonRadius, modm::kButtonRadius);
    p.fillPath(shape, _active ? _look.fill : _look.offFill);
    // Only the font is taken from this style, hence the empty colour; the text colour is the pen
    // set next.
    p.setFont(ts(QColor(), {.size = modm::kBodySize, .weight = 600}).font());
    p.setPen(_active ? _look.text : _look.offText);
    p.drawText(rect(), Qt::AlignCenter, _label);
}

// The tap counts on release and only inside the button, so moving off before letting go cancels
// it. The callback comes last, and nothing of the button is used after it.
void ModerationButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_active && _onTap) _onTap();
}

// ---- Answer box ----------------------------------------------------------------------------------

namespace moderation_parts {

// Paints a rounded box in a colour fixed when it is made, so a theme change needs a new box.
class FilledBox : public QWidget {
public:
    FilledBox(QColor fill, QWidget *parent)
        : QWidget(parent),
          _fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), modm::kBoxRadius, modm::kBoxRadius);
        p.fillPath(shape, _fill);
    }

private:
    QColor _fill;
};

}  // namespace moderation_parts

QWidget *answerBox(const ThemeTokens &tokens, const QString &caption, const QString &text, QWidget *parent) {
    auto *box = new moderation_parts::FilledBox(staffFieldFill(tokens), parent);
    box->setObjectName(QStringLiteral("AnswerBox"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(modm::kBoxPadding, modm::kBoxPadding, modm::kBoxPadding, modm::kBoxPadding);
    column->setSpacing(4);
    QLabel *head = staffCaption(tokens, caption);
    head->setParent(box);
    column->addWidget(head);
    QLabel *body = plainLabel(text, ts(tokens.text, {.size = modm::kBodySize}), true, box);
    body->setObjectName(QStringLiteral("AnswerText"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
    return box;
}

// ---- ModerationListScreen ------------------------------------------------------------------------

ModerationListScreen::ModerationListScreen(AppState &state, QString objectName, const char *title,
                                           void (AppState::*close)(), QWidget *parent)
    : QWidget(parent),
      _state(state),
      _title(title),
      _close(close) {
    setObjectName(objectName);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_scroll, 1);

    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(modm::kListPadding, modm::kListPadding, modm::kListPadding, modm::kListPadding);
    _list = new QWidget(page);
    _list->setObjectName(QStringLiteral("ModerationList"));
    _cards = new QVBoxLayout(_list);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(modm::kListGap);
    outer->addWidget(_list, 0, Qt::AlignTop);
    _empty = new QLabel(page);
    _empty->setObjectName(QStringLiteral("ModerationEmpty"));
    _empty->setTextFormat(Qt::PlainText);
    outer->addWidget(_empty, 1, Qt::AlignCenter);
    outer->addStretch(0);
    _scroll->setWidget(page);
    // Has to follow setWidget, which turns the page's automatic fill on; left on, it would cover
    // the colour that paintEvent draws.
    page->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _wide = width() >= modm::kWideFrom;
}

void ModerationListScreen::_rebuild() {
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    // Updated first, because both the choice of bar below and _placeList depend on it.
    _wide = width() >= modm::kWideFrom;
    // Deleting the old bar also takes it out of the layout, so the new one inserted at index 0
    // sits directly above the scroll area.
    delete _bar;
    QList<QWidget *> actions;
    AppState *state = &_state;
    // Copied so that the callbacks capture the state and the member pointer, not the screen, which
    // closing may remove.
    const auto close = _close;
    // The close operation is handed over in one of two ways: a wide window gets it as a labelled
    // action, a compact one as the function passed to staffNavBar, which is empty when wide.
    if (_wide)
        actions.append(staffBarAction(
            t, l10n::tr("Закрыть"), [state, close] { later(*state, close); }, true));
    _bar = staffNavBar(
        this, t, l10n::tr(QString::fromUtf8(_title)), actions,
        _wide ? std::function<void()>{} : std::function<void()>([state, close] { later(*state, close); }), _wide);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, _bar);

    _placeList();
    // The layout lets go of the cards; the subclass keeps, deletes or adds them.
    while (QLayoutItem *item = _cards->takeAt(0)) delete item;
    // _fill reports whether there are cards to show, and exactly one of the list and the empty
    // label is made visible by the answer.
    const bool any = _fill(t, _list, _cards);
    _list->setVisible(any);
    _empty->setVisible(!any);
    _empty->setText(l10n::tr(QString::fromUtf8(_emptyText())));
    _empty->setFont(ts(t.dim, {.size = 15}).font());
    QPalette palette = _empty->palette();
    palette.setColor(QPalette::WindowText, t.dim);
    _empty->setPalette(palette);
    update();
}

void ModerationListScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->panelChat);
}

void ModerationListScreen::resizeEvent(QResizeEvent *) {
    // Going from 719 to 720 rebuilds, since the bar differs between the modes; going from 720 to
    // 900 only shifts the margins. _rebuild calls _placeList itself, so one branch is enough.
    if (_wide != (width() >= modm::kWideFrom)) _rebuild();
    else _placeList();
}

void ModerationListScreen::_placeList() {
    // Wide: at most 680 wide, centred by the page's side margins; compact: the whole width.
    const int free = std::max(0, width() - 2 * modm::kListPadding);
    // At a width of 1000, free is 968, and half of the 288 beyond the maximum is added to the
    // padding: 16 + 144 = 160 on each side, which leaves 680 for the list.
    const int side = _wide ? modm::kListPadding + std::max(0, free - modm::kListMaxWidth) / 2 : modm::kListPadding;
    _scroll->widget()->layout()->setContentsMargins(side, modm::kListPadding, side, modm::kListPadding);
}

}  // namespace moderation
