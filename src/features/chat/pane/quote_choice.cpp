/*
 * Lets the user mark part of a message's text and replies with that part. chooseQuote pushes the
 * dialog on the root navigator as a popup route and suspends until a result comes back. Meanwhile
 * selection changes in the text view feed the stored fragment, which switches the accept button on
 * and off. Accepting, cancelling, Escape and a press outside the card meet in _finish, which
 * reports the result and pops the route. After resuming, the chat and the message are looked up
 * afresh before the reply is made.
 */
#include "features/chat/pane/quote_choice.h"

#include "app/root_navigator.h"
#include "features/chat/pane/dialog_button.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace quote_choice {
constexpr int kCardWidth = 420;
}  // namespace quote_choice
constexpr int kCardMaxHeight = 460;
constexpr int kEdge = 24;  // kept free between the card and the window's edges
constexpr int kPad = 18;
namespace quote_choice {
constexpr double kRadius = 18;
}  // namespace quote_choice
constexpr int kButtonHeight = 38;

// Sets the colours on the edit and on its viewport, the child widget that shows the text's
// background. Highlighted text keeps the normal text colour, so a selection changes just what lies
// behind it.
void styleText(QPlainTextEdit *text, const ThemeTokens &t) {
    QPalette pal = text->palette();
    pal.setColor(QPalette::Base, t.fieldBg);
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Highlight, t.accentBord);
    pal.setColor(QPalette::HighlightedText, t.text);
    text->setPalette(pal);
    text->viewport()->setPalette(pal);
}

}  // namespace

QString quoteFragmentOf(const QString &selected) {
    // The editor separates paragraphs of a selection with U+2029; a quote reads them as lines.
    QString plain = selected;
    // For example, " one", U+2029, "two " becomes "one", a line feed, "two". A selection of
    // nothing but breaks and spaces trims to an empty string, which counts as no selection.
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return plain.trimmed();
}

QuoteChoiceDialog::QuoteChoiceDialog(AppState &state, const QString &text, QWidget *parent)
    : QWidget(parent),
      _state(&state) {
    setObjectName(QStringLiteral("QuoteChoiceDialog"));
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("QuoteChoiceCard"));
    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(kPad, kPad + 30, kPad, kPad - 4);  // the title is painted in the top margin
    col->setSpacing(12);
    _text = new QPlainTextEdit(_card);
    _text->setObjectName(QStringLiteral("QuoteChoiceText"));
    _text->setReadOnly(true);
    // Must follow setReadOnly, which replaces the interaction flags with its own; in the other
    // order, selecting with the keyboard would be lost.
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _text->setFrameShape(QFrame::NoFrame);
    _text->setPlainText(text);
    _text->setFont(ts(QColor(), {.size = 14.5}).font());
    col->addWidget(_text, 1);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new DialogButton(l10n::tr("Отмена"), DialogButton::Look::plain, _state, kButtonHeight, _card);
    _cancel->setObjectName(QStringLiteral("QuoteCancel"));
    _cancel->setMinimumWidth(96);
    _quote = new DialogButton(l10n::tr("Ответить с цитатой"), DialogButton::Look::main, _state, kButtonHeight, _card);
    _quote->setObjectName(QStringLiteral("QuoteAccept"));
    _quote->setMinimumWidth(170);
    // Matches the empty fragment at the start; _onSelection changes both together.
    _quote->setEnabled(false);
    row->addWidget(_cancel);
    row->addWidget(_quote);
    col->addLayout(row);
    // Connected after the buttons exist, because the slot uses _quote, and after setPlainText, so
    // filling the view does not run it.
    connect(_text, &QPlainTextEdit::selectionChanged, this, &QuoteChoiceDialog::_onSelection);
    // An invalid QVariant stands for "no choice"; chooseQuote tests for it with isValid.
    connect(_cancel, &QPushButton::clicked, this, [this] { _finish(QVariant()); });
    connect(_quote, &QPushButton::clicked, this, [this] {
        if (!_fragment.isEmpty()) _finish(_fragment);
    });
    watchTokens(this, state);
    styleText(_text, *state.tokens());
    connect(&state, &AppState::changed, this, [this] {
        if (_state) styleText(_text, *_state->tokens());
    });
}

QRect QuoteChoiceDialog::cardRect() const { return _card->geometry(); }

void QuoteChoiceDialog::_onSelection() {
    const QString now = quoteFragmentOf(_text->textCursor().selectedText());
    // Compares the trimmed text, so stretching a selection over a neighbouring space changes
    // nothing.
    if (now == _fragment) return;
    _fragment = now;
    _quote->setEnabled(!_fragment.isEmpty());
}

void QuoteChoiceDialog::_finish(const QVariant &result) {
    if (_done) return;
    // Set before the signal, so a slot that leads back here cannot emit a second result or pop
    // twice.
    _done = true;
    Q_EMIT finished(result);
    // Pops when the dialog sits on a route above index 0; used as a plain widget, it just emits
    // the signal.
    if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
        navigator->maybePop(result);
}

void QuoteChoiceDialog::resizeEvent(QResizeEvent *) {
    // In a 400 by 600 window the card is min(420, 352) = 352 wide and min(460, 552) = 460 high,
    // placed at (24, 70). Below 48 pixels the outer max gives 0 instead of a negative size.
    const int w = std::max(0, std::min(quote_choice::kCardWidth, width() - 2 * kEdge));
    const int h = std::max(0, std::min(kCardMaxHeight, height() - 2 * kEdge));
    _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void QuoteChoiceDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), fixed::kPopupDim);
    // The dim needs no theme, but the card does, so without the state painting ends here.
    if (!_state) return;
    const ThemeTokens &t = *_state->tokens();
    const QRectF card = QRectF(_card->geometry());
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), quote_choice::kRadius, quote_choice::kRadius);
    p.setFont(ts(QColor(), {.size = 16, .weight = 700}).font());
    p.setPen(t.text);
    // The title box runs from 16 to 42 pixels below the card's top, clear of the text view, which
    // starts at 48.
    p.drawText(QRectF(card.left() + kPad, card.top() + kPad - 2, card.width() - 2 * kPad, 26),
               Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Выберите текст цитаты"));
}

// Presses on the card's own padding also bubble up to here, hence the test against its rectangle.
void QuoteChoiceDialog::mousePressEvent(QMouseEvent *event) {
    // A press on the barrier dismisses the dialog, as the platform's dialogs do.
    if (!_card->geometry().contains(event->position().toPoint())) _finish(QVariant());
}

void QuoteChoiceDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        _finish(QVariant());
        return;
    }
    QWidget::keyPressEvent(event);
}

// The message is taken by value, so the coroutine keeps its own copy while suspended. The state is
// a reference and may die in that time, so it is used through the guard afterwards.
QCoro::Task<> chooseQuote(QWidget *context, AppState &state, Message message) {
    QPointer<AppState> guard(&state);
    const QString chatId = state.active();
    const QString text = message.text.value_or(QString());
    if (text.trimmed().isEmpty()) co_return;
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    if (!navigator) co_return;
    // Done after the early exits, once the dialog is certain to be created.
    state.closeCtx();
    auto *dialog = new QuoteChoiceDialog(state, text);
    // The text takes the focus once the route shows, so the keys select in it at once.
    QTimer::singleShot(0, dialog->textView().viewport(), [text = &dialog->textView()] { text->setFocus(); });
    const QVariant result = co_await navigator->push(dialog, RootNavigator::RouteKind::popup);
    if (!guard || !result.isValid()) co_return;
    const QString fragment = result.toString();
    // The chat changed or the message left while the dialog was open: the choice is dropped.
    if (fragment.isEmpty() || guard->active() != chatId) co_return;
    const QList<Message> timeline = guard->activeMsgs();
    // The index is searched anew, since the timeline may have shifted: with two entries inserted
    // before it, a message at 10 is now at 12. Ids are compared when the message has one, with
    // full equality as the other way to match. If nothing matches, no reply starts.
    for (qsizetype i = 0; i < timeline.size(); ++i) {
        const Message &m = timeline[i];
        if ((message.id && m.id == message.id) || m == message) {
            guard->replyWithQuote(i, fragment);
            co_return;
        }
    }
}
