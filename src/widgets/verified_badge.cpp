/*
 * Draws a round check badge, or an image for a community, and opens an explanatory popup over the
 * badge's window when an interactive badge is clicked. The click runs openInfo, which removes an
 * earlier popup from the window and adds a new one holding a card with a larger badge, a title and
 * a body. The popup follows the window's size and closes on a click outside the card. openInfoIn
 * finds the open popup among the window's direct children, and paint draws the badge for any
 * painter without needing a widget.
 */
#include "widgets/verified_badge.h"

#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/asset_image.h"
#include "widgets/hover_tip.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A community badge is drawn larger than its nominal size: 40 becomes 46.
constexpr double kCommunityScale = 1.15;
constexpr double kCheckScale = 0.62;
constexpr double kCheckStroke = 3;

constexpr double kCardWidth = 320;
constexpr double kCardMargin = 24;
constexpr int kCardPadding = 20;
constexpr double kCardRadius = 20;
constexpr double kPopupBadge = 40;
constexpr int kGapAfterBadge = 14;
constexpr int kGapAfterTitle = 8;

// Rounded background of the popup's content. It copies its two colours when built, so it holds no
// reference to the tokens. Accepting press and release keeps clicks from reaching the popup
// underneath, which would close.
class InfoCard : public QWidget {
public:
    InfoCard(const ThemeTokens &tokens)
        : _fill(tokens.panelStrong),
          _border(tokens.border) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_border, 1));
        p.setBrush(_fill);
        // A pen of width 1 is centred on the path, so half of it lies outside; the inset of 0.5
        // keeps the whole border within the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }  // taps on the card stay
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    QColor _fill;
    QColor _border;
};

// The full-window layer of the info popup; a tap on the dimmed area closes it.
class InfoPopup : public QWidget {
public:
    InfoPopup(QWidget *window, TokenSource &tokens, bool community, const QString &title, const QString &body)
        : QWidget(window) {
        setObjectName(QStringLiteral("verifiedInfoPopup"));
        setAttribute(Qt::WA_TranslucentBackground);
        const ThemeTokens &t = *tokens.tokens();
        _card = new InfoCard(t);
        _card->setParent(this);
        auto *column = new QVBoxLayout(_card);
        column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        column->setSpacing(0);
        // A badge that is not interactive lets mouse events through to the card, so a click on it
        // neither opens another popup nor closes this one.
        auto *badge = new VerifiedBadge(tokens, kPopupBadge, community, false);
        column->addWidget(badge, 0, Qt::AlignHCenter);
        column->addSpacing(kGapAfterBadge);
        auto *titleText = new TextBlock;
        titleText->setStyle(ts(t.text, {.size = 16, .weight = 700}));
        titleText->setAlignment(Qt::AlignHCenter);
        titleText->setText(title);
        column->addWidget(titleText);
        column->addSpacing(kGapAfterTitle);
        auto *bodyText = new TextBlock;
        bodyText->setStyle(ts(t.dim, {.size = 13, .height = 1.4}));
        bodyText->setAlignment(Qt::AlignHCenter);
        bodyText->setText(body);
        column->addWidget(bodyText);
        // The geometry is set before _place, which centres the card by the popup's own width and
        // height.
        setGeometry(window->rect());
        window->installEventFilter(this);
        _place();
    }

    QWidget *card() const { return _card; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            _place();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), fixed::kPopupDim);
    }
    // Accepting the press keeps it from the window below and makes this widget receive the release
    // that closes it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // deleteLater leaves the object alive until control is back in the event loop, so hide can
        // still be called here. Hiding at once also makes openInfoIn skip the popup in the
        // meantime.
        deleteLater();
        hide();
    }

private:
    void _place() {
        // The card is 320 wide where that fits with 24 free on both sides: a window 600 wide gives
        // 320, one 300 wide gives 252, and one under 48 gives 0 instead of a negative width.
        const int w = int(std::min(kCardWidth, std::max(0.0, width() - 2 * kCardMargin)));
        // The texts wrap, so the height can be known only after the width is chosen.
        const int h = _card->layout()->heightForWidth(w);
        _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

    QWidget *_card;
};

}  // namespace

VerifiedBadge::VerifiedBadge(TokenSource &tokens, double size, bool community, bool interactive, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _size(size),
      _community(community),
      _interactive(interactive) {
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize hint = sizeHint();
    setFixedSize(hint);
    watchTokens(this, _tokens);
    setAccessibleName(_community ? l10n::tr("Официальное сообщество") : title());
    if (_interactive) {
        setCursor(Qt::PointingHandCursor);
        new HoverTip(this, _tokens, [this] { return title(); });
    } else {
        // Mouse events then go to whatever lies beneath the badge, as if it were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QString VerifiedBadge::title() const {
    return _community ? l10n::tr("Официальное сообщество") : l10n::tr("Верифицированный пользователь");
}

QString VerifiedBadge::body() const {
    const QString text = _community ? l10n::tr("Это официальное сообщество. Подлинность подтверждена командой")
                                    : l10n::tr("Этот пользователь верифицирован. Подлинность подтверждена командой");
    // The name is joined on after the translated sentence, so the translated strings do not
    // contain it.
    return text + QStringLiteral(" ") + QStringLiteral("Hadrel Chat") + QStringLiteral(".");
}

QSize VerifiedBadge::sizeHint() const {
    // Rounding up keeps a fractional side from being cut off: a community badge of size 17 needs
    // 19.55 and gets 20.
    const int side = int(std::ceil(_community ? kCommunityScale * _size : _size));
    return {side, side};
}

// Gives the popup still showing in the window, or null for a null window or when none is open. It
// looks at direct children only, which is enough because openInfo makes the window the popup's
// parent.
QWidget *VerifiedBadge::openInfoIn(const QWidget *window) {
    if (!window) return nullptr;
    for (QObject *child : window->children()) {
        auto *popup = dynamic_cast<InfoPopup *>(child);
        if (popup && !popup->isHidden()) return popup;  // a closed popup hides before it goes
    }
    return nullptr;
}

void VerifiedBadge::openInfo() {
    QWidget *w = window();
    // A badge that is itself the top-level widget has no surrounding window to cover, so nothing
    // opens.
    if (!w || w == this) return;
    // At most one popup per window: a new one replaces the old.
    // (The popup has no meta-object of its own, so it is found by its type, not findChildren.)
    for (QObject *child : w->children()) {
        if (auto *old = dynamic_cast<InfoPopup *>(child)) {
            old->hide();
            // Deferred deletion leaves the window's child list unchanged while this loop walks it;
            // deleting at once would remove an entry in the middle of the walk.
            old->deleteLater();
        }
    }
    auto *popup = new InfoPopup(w, _tokens, _community, title(), body());
    popup->show();
    popup->raise();
}

void VerifiedBadge::mousePressEvent(QMouseEvent *event) { event->setAccepted(_interactive); }

void VerifiedBadge::mouseReleaseEvent(QMouseEvent *event) {
    if (!_interactive) {
        event->ignore();
        return;
    }
    event->accept();
    // A release dragged off the badge, or one of another button, is accepted but opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openInfo();
}

double VerifiedBadge::sideFor(double size, bool community) { return community ? kCommunityScale * size : size; }

// Draws with the painter's state saved and restored, so the caller's pen, brush and hints survive.
// For a community the drawn side is larger than size and accent is unused; sideFor gives the side
// to reserve.
void VerifiedBadge::paint(QPainter &p, QPointF topLeft, double size, bool community, const QColor &accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (community) {
        const double side = kCommunityScale * size;
        p.drawImage(QRectF(topLeft, QSizeF(side, side)), assetImage(QString::fromLatin1(kCommunityAsset)));
        p.restore();
        return;
    }
    const QRectF box(topLeft, QSizeF(size, size));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(box);
    // The check's square is centred in the circle: at size 40 its side is 24.8, which leaves 7.6
    // on each side.
    const double s = kCheckScale * size;
    SvgIcon::paint(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                   {.path = QString::fromLatin1(kCheckPath),
                    .size = s,
                    .color = fixed::kOnColor,
                    .strokeWidth = kCheckStroke,
                    .fill = false,
                    .viewBox = QStringLiteral("0 0 24 24")});
    p.restore();
}

void VerifiedBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The accent is read from the tokens at each paint, so a repaint is enough to pick up a new
    // one.
    paint(p, QPointF(0, 0), _size, _community, _tokens.tokens()->accent);
}
