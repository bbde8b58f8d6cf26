/*
 * Draws the strip that replaces normal input during message selection: a close cross, the count,
 * and forward, copy and delete icons. Painting and hit-testing both take their places from
 * buttonRect, so a button is hit where it is drawn. The bar holds no selection of its own; it
 * reads AppState when painting or clicked and repaints on its changes. Deleting goes through a
 * choice card, whose callbacks act on the state later, except in the saved chat.
 */
#include "features/chat/pane/selection_bar.h"

#include "features/chat/pane/chat_pane_tokens.h"
#include "features/chat/pane/choice_card.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

namespace selection_bar {
constexpr double kBarH = 58, kButton = 38;
const char *kCross = "M6 6l12 12M18 6L6 18";
}  // namespace selection_bar
const char *kForward = "M14 5l7 7-7 7M21 12H9a6 6 0 0 0-6 6";
const char *kCopy = "M9 9h11v11H9zM5 15H4V4h11v1";
const char *kTrash = "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13";

}  // namespace

// One deletable message in the selection is enough for true. Indices outside the timeline are
// skipped, so an outdated or empty selection gives false.
bool deleteForAllOffered(AppState &state) {
    const QList<Message> timeline = state.msgs.value(state.active());
    const Chat chat = state.active().isEmpty() ? Chat() : state.activeChat();
    for (qint64 i : state.composer.selectedIdx) {
        if (i >= 0 && i < timeline.size() && state.canIDelete(timeline[i], chat)) return true;
    }
    return false;
}

// Builds a card of two or three choices; when deleting for all is not allowed, that entry is left
// out and its callback dropped. Cancel carries an empty callback.
QWidget *showDeleteChoice(QWidget *context, std::function<void()> forAll, std::function<void()> forMe,
                          bool forAllAllowed) {
    QList<CardChoice> choices;
    if (forAllAllowed)
        choices.append({l10n::tr("Удалить у всех"), QStringLiteral("DeleteForAll"), DialogButton::Look::danger,
                        std::move(forAll)});
    choices.append(
        {l10n::tr("Удалить у себя"), QStringLiteral("DeleteForMe"), DialogButton::Look::soft, std::move(forMe)});
    choices.append({l10n::tr("Отмена"), QStringLiteral("DeleteCancel"), DialogButton::Look::plain, {}});
    return showChoiceCard(context, nullptr, l10n::tr("Удалить сообщение?"), std::move(choices));
}

SelectionBar::SelectionBar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SelectionBar"));
    watchTokens(this, state);
    // The title and the enabled look are worked out while painting, so a repaint is all a state
    // change needs.
    connect(&state, &AppState::changed, this, qOverload<>(&QWidget::update));
}

QSize SelectionBar::sizeHint() const { return QSize(400, int(selection_bar::kBarH)); }

QString SelectionBar::title() const { return _state.selCountLabel(); }

bool SelectionBar::actionsEnabled() const { return _state.selectedCount() > 0; }

// The actions are placed from the right edge, 4 pixels apart. At width 400, remove starts at 352,
// copy at 310 and forward at 268, while close stays at 10; y is (58 - 38) / 2 = 10.
QRectF SelectionBar::buttonRect(Button b) const {
    const double y = (selection_bar::kBarH - selection_bar::kButton) / 2;
    switch (b) {
    case Button::close: return QRectF(10, y, selection_bar::kButton, selection_bar::kButton);
    case Button::forward:
        return QRectF(width() - 10 - 3 * selection_bar::kButton - 8, y, selection_bar::kButton, selection_bar::kButton);
    case Button::copy:
        return QRectF(width() - 10 - 2 * selection_bar::kButton - 4, y, selection_bar::kButton, selection_bar::kButton);
    case Button::remove:
        return QRectF(width() - 10 - selection_bar::kButton, y, selection_bar::kButton, selection_bar::kButton);
    }
    return {};
}

void SelectionBar::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), selection_bar::kBarH), t.panelStrong);
    p.setPen(QPen(t.border, 1));
    // Half a pixel up, the one-pixel line fills the bar's last row.
    p.drawLine(QPointF(0, selection_bar::kBarH - 0.5), QPointF(width(), selection_bar::kBarH - 0.5));
    SvgIcon::paint(
        p, buttonRect(Button::close).adjusted(10, 10, -10, -10),
        SvgIconArgs{.path = QString::fromLatin1(selection_bar::kCross), .size = 18, .color = t.dim, .strokeWidth = 2});
    QFont f;
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(t.text);
    const QRectF close = buttonRect(Button::close);
    // The title keeps 10 pixels from the buttons on both sides: at width 400 it spans 58 to 258.
    p.drawText(
        QRectF(close.right() + 10, 0, buttonRect(Button::forward).left() - close.right() - 20, selection_bar::kBarH),
        Qt::AlignLeft | Qt::AlignVCenter, title());
    // Set after the cross and title are drawn, so just the three actions fade when nothing is
    // selected.
    p.setOpacity(actionsEnabled() ? 1 : 0.4);
    const auto icon = [&](Button b, const char *path, QColor color) {
        SvgIcon::paint(p, buttonRect(b).adjusted(9, 9, -9, -9),
                       SvgIconArgs{.path = QString::fromLatin1(path), .size = 20, .color = color, .strokeWidth = 1.8});
    };
    icon(Button::forward, kForward, t.accentText);
    icon(Button::copy, kCopy, t.accentText);
    icon(Button::remove, kTrash, pane::kDanger);
}

void SelectionBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // Tested before the actionsEnabled check, so selection mode can be left with nothing selected.
    if (buttonRect(Button::close).contains(at)) {
        _state.exitSelect();
        return;
    }
    if (!actionsEnabled()) return;
    if (buttonRect(Button::forward).contains(at)) _state.forwardSelected();
    else if (buttonRect(Button::copy).contains(at)) _state.copySelected();
    else if (buttonRect(Button::remove).contains(at)) _delete();
}

void SelectionBar::_delete() {
    // The saved chat skips the card and deletes at once, with the same argument as the "for all"
    // choice.
    if (_state.isSavedActive()) {
        _state.deleteSelected(true);
        return;
    }
    // The card's callbacks run later, so they hold a guarded pointer to the state and do not
    // capture the bar. Whether "for all" is offered is decided now, when the card opens.
    QPointer<AppState> state(&_state);
    showDeleteChoice(
        this,
        [state] {
            if (state) state->deleteSelected(true);
        },
        [state] {
            if (state) state->deleteSelected(false);
        },
        deleteForAllOffered(_state));
}
