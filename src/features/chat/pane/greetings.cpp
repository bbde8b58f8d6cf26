/*
 * Shows a centred card in an empty conversation and, where the user may post, a greeting that
 * sends a sticker when clicked. Painting, hovering and clicking all derive their geometry from the
 * same functions, which recompute it from the current size, tokens and posting right instead of
 * storing it. cardText measures the texts, cardRect sizes the card around them, and greetingRect
 * places the greeting inside the card.
 */
#include "features/chat/pane/greetings.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/slice_builder.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

namespace {

constexpr double kCardMaxWidth = 240;
constexpr double kCardRadius = 18;
constexpr double kPadX = 22, kPadY = 20;
constexpr double kGreetingSize = 96;
constexpr double kGap = 6;

// The size is kept at 1 or more because QFont rejects a pixel size of zero or less.
QFont sized(double px, bool bold) {
    QFont f;
    f.setPixelSize(std::max(1, qRound(px)));
    f.setBold(bold);
    return f;
}

struct CardText {
    QString title, line;
    QFont titleFont, lineFont;
    double width = 0, titleH = 0, lineH = 0;
};

// Measures the wrapped texts for both cardRect and paintEvent; both must pass the same arguments,
// or the text would not fit the card drawn. The text width is the card's less its padding: 240 -
// 44 = 196 in a wide widget, 156 in one 200 wide.
CardText cardText(bool mayPost, double fontScale, double maxWidth) {
    CardText c;
    c.title = l10n::tr("Здесь пока ничего нет…");
    c.line =
        mayPost ? l10n::tr("Отправьте сообщение или нажмите на приветствие ниже.") : l10n::tr("Сообщений пока нет.");
    c.titleFont = sized(14 * fontScale, true);
    c.lineFont = sized(12.5 * fontScale, false);
    c.width = std::min(kCardMaxWidth, maxWidth) - 2 * kPadX;
    // The height is just ample room for wrapping; only the measured heights are used. The flags
    // below must match those paintEvent draws with, or lines could break differently.
    const QRectF box(0, 0, c.width, 10000);
    c.titleH = QFontMetricsF(c.titleFont).boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, c.title).height();
    c.lineH = QFontMetricsF(c.lineFont).boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, c.line).height();
    return c;
}

}  // namespace

EmptyChatGreeting::EmptyChatGreeting(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("EmptyChatGreeting"));
    // Without tracking, move events arrive only while a button is held, and the hover cursor would
    // not change.
    setMouseTracking(true);
    watchTokens(this, state);
}

bool EmptyChatGreeting::mayPost() const {
    AppState &s = _state;
    // The active chat is fetched only after the check that one is selected.
    return !s.active().isEmpty() && s.canIPost(s.activeChat());
}

QRectF EmptyChatGreeting::cardRect() const {
    const auto t = _state.tokens();
    const CardText c = cardText(mayPost(), t->fontScale, width());
    const double h = 2 * kPadY + c.titleH + kGap + c.lineH + (mayPost() ? kGap * 2 + kGreetingSize : 0);
    const double w = c.width + 2 * kPadX;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

QRectF EmptyChatGreeting::greetingRect() const {
    // An empty rectangle contains no point, which turns off both the hand cursor and the click.
    if (!mayPost()) return {};
    const QRectF card = cardRect();
    // Measured up from the card's bottom padding, this leaves exactly the kGap * 2 that cardRect
    // reserved below the text. Change the two together.
    return QRectF(card.center().x() - kGreetingSize / 2, card.bottom() - kPadY - kGreetingSize, kGreetingSize,
                  kGreetingSize);
}

void EmptyChatGreeting::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const bool post = mayPost();
    const CardText c = cardText(post, t.fontScale, width());
    const QRectF card = cardRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    double y = card.top() + kPadY;
    p.setPen(t.text);
    p.setFont(c.titleFont);
    p.drawText(QRectF(card.left() + kPadX, y, c.width, c.titleH), Qt::AlignHCenter | Qt::TextWordWrap, c.title);
    y += c.titleH + kGap;
    p.setPen(t.dim);
    p.setFont(c.lineFont);
    p.drawText(QRectF(card.left() + kPadX, y, c.width, c.lineH), Qt::AlignHCenter | Qt::TextWordWrap, c.line);
    if (post) {
        // The waving hand stands for the greeting sticker until stickers draw here.
        p.setFont(sized(56, false));
        p.setPen(t.text);
        p.drawText(greetingRect(), Qt::AlignCenter, QStringLiteral("👋"));
    }
}

void EmptyChatGreeting::mouseMoveEvent(QMouseEvent *event) {
    setCursor(greetingRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void EmptyChatGreeting::mouseReleaseEvent(QMouseEvent *event) {
    // The rectangle is worked out again at release, so the posting right is checked at the moment
    // of sending.
    if (event->button() == Qt::LeftButton && greetingRect().contains(event->position())) _state.sendGreetingSticker();
}

// A given parent owns the widget; with a null parent the caller must delete it.
QWidget *makeEmptyChatGreeting(AppState &state, QWidget *parent) { return new EmptyChatGreeting(state, parent); }
