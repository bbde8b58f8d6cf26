/*
 * Puts a question card into the window's root overlay as one entry that covers the overlay. The
 * entry paints the dimmed backdrop, the card's plate and the title itself, while the choices are
 * real buttons in a child widget whose geometry tells the painting where the plate goes. It leaves
 * through RootOverlay::remove, either from a button, which then runs its choice, or from a mouse
 * release outside the card.
 */
#include "features/chat/pane/choice_card.h"

#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

namespace choice_card {
constexpr int kCardWidth = 300;
constexpr int kChoiceHeight = 42;
constexpr double kCardRadius = 18;
constexpr int kTitleSize = 15;
}  // namespace choice_card

// The card over a dimmed backdrop.
class ChoiceCard : public QWidget {
public:
    ChoiceCard(AppState *state, QString title, QList<CardChoice> choices)
        : _state(state),
          _title(std::move(title)) {
        setObjectName(QStringLiteral("ChoiceCard"));
        _card = new QWidget(this);
        _card->setObjectName(QStringLiteral("ChoiceCardBody"));
        _card->setFixedWidth(choice_card::kCardWidth);
        auto *col = new QVBoxLayout(_card);
        col->setContentsMargins(18, 18, 18, 14);
        col->setSpacing(8);
        // Room for the title, which is painted and so unknown to the layout: it takes 16 to 40 px
        // from the card's top, and this spacing keeps the first button below that.
        col->addSpacing(26);
        for (CardChoice &choice : choices) {
            // Title and buttons are set in the window's text face, as every other dialog is.
            auto *b = new DialogButton(choice.label, choice.look, _state, choice_card::kChoiceHeight, _card,
                                       DialogButton::Face::kit);
            b->setObjectName(choice.objectName);
            QObject::connect(b, &QPushButton::clicked, this, [this, run = std::move(choice.run)] {
                // The card goes first, then the choice runs.
                const std::function<void()> chosen = run;
                // Nothing of the card may be used after this call. `chosen` is a local copy, so it
                // survives even if the removal destroys the card together with the button and the
                // lambda that holds `run`.
                RootOverlay::of(this).remove(this);
                if (chosen) chosen();
            });
            col->addWidget(b);
        }
        _card->adjustSize();
    }
    QString title() const { return _title; }

protected:
    void resizeEvent(QResizeEvent *) override {
        _card->adjustSize();
        // Centred: an entry 1000 px wide puts the 300 px card at x = 350.
        _card->move((width() - _card->width()) / 2, (height() - _card->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), fixed::kPopupDim);
        // Without a state there are no tokens, so only the backdrop is painted.
        if (!_state) return;
        const ThemeTokens &t = *_state->tokens();
        const QRectF card = QRectF(_card->geometry());
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.cardBg);
        // The half-pixel inset puts the 1 px border on whole pixels.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), choice_card::kCardRadius, choice_card::kCardRadius);
        p.setFont(ts(t.text, {.size = choice_card::kTitleSize * t.fontScale, .weight = 700}).font());
        p.setPen(t.text);
        p.drawText(QRectF(card.left() + 18, card.top() + 16, card.width() - 36, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   _title);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Releases between the buttons also arrive here, passed up by the plain card widget, so
        // the position decides.
        if (!_card->geometry().contains(event->position().toPoint())) RootOverlay::of(this).remove(this);
    }

private:
    // Turns null when the state is destroyed, which paintEvent checks.
    QPointer<AppState> _state;
    QWidget *_card = nullptr;
    QString _title;
};

}  // namespace

QWidget *showChoiceCard(QWidget *context, AppState *state, const QString &title, QList<CardChoice> choices) {
    // The caller's state wins, then the nearest AppState among the parents of `context`, then one
    // below its window, then AppState::of. With a null `state`, `context` must not be null.
    for (QObject *o = context; o && !state; o = o->parent()) state = qobject_cast<AppState *>(o);
    if (!state) state = context->window()->findChild<AppState *>();
    if (!state) state = AppState::of(context);
    auto *entry = new ChoiceCard(state, title, std::move(choices));
    entry->setAccessibleName(title);
    return RootOverlay::of(context).insert(entry);
}
