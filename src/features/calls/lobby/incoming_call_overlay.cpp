#include "features/calls/lobby/incoming_call_overlay.h"

#include "features/calls/calls.h"
#include "features/calls/kit/call_icons.h"
#include "features/calls/kit/call_kit.h"
#include "features/calls/lobby/call_lobby_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/call_palette.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"

#include <QEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace incoming_call_overlay {
namespace {

// A filled 44-unit circle with a 20-unit icon; a tap runs its action.
class RoundIcon : public QWidget {
public:
    RoundIcon(QColor fill, QColor glyph, QString icon, double rotation, QString name, std::function<void()> onTap,
              QWidget *parent)
        : QWidget(parent),
          _fill(fill),
          _glyph(glyph),
          _icon(std::move(icon)),
          _rotation(rotation),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("IncomingCallButton"));
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(call_lobby::kRoundIcon, call_lobby::kRoundIcon);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawEllipse(QRectF(rect()));
        const double g = call_lobby::kRoundGlyph;
        const QRectF box((width() - g) / 2, (height() - g) / 2, g, g);
        paintTurnedIcon(p, box, _icon, _glyph, 2, _rotation);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    QColor _fill;
    QColor _glyph;
    QString _icon;
    double _rotation;
    std::function<void()> _onTap;
};

}  // namespace
}  // namespace incoming_call_overlay

IncomingCallOverlay::IncomingCallOverlay(IncomingRing ring, QColor accent, std::function<void()> onAccept,
                                         std::function<void()> onDecline, std::function<void()> onAcceptVideo,
                                         QWidget *parent)
    : QWidget(parent),
      _ring(std::move(ring)),
      _accent(accent) {
    setObjectName(QStringLiteral("IncomingCallOverlay"));
    using incoming_call_overlay::RoundIcon;
    _buttons = {
        new RoundIcon(CallPalette::kDanger, CallPalette::kWhite, QLatin1String(call_icons::kPhone), 135,
                      l10n::tr("Отклонить"), std::move(onDecline), this),
        new RoundIcon(CallPalette::kButton, CallPalette::kWhite, QLatin1String(call_icons::kCamera), 0,
                      l10n::tr("Принять с видео"), std::move(onAcceptVideo), this),
        new RoundIcon(_accent, CallPalette::onBrand(), QLatin1String(call_icons::kPhone), 0, l10n::tr("Принять"),
                      std::move(onAccept), this),
    };
    if (parent) {
        parent->installEventFilter(this);
        resize(sizeHint());
    }
}

void IncomingCallOverlay::setRing(IncomingRing ring) {
    if (ring == _ring) return;
    _ring = std::move(ring);
    update();
}

QString IncomingCallOverlay::badgeText(const IncomingRing &ring) {
    if (!ring.initials.isEmpty()) return ring.initials;
    const QString name = ring.callerName.trimmed();
    if (!name.isEmpty()) {
        // One code point, so that a letter outside the basic plane stays whole.
        const qsizetype n = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
        return name.left(n).toUpper();
    }
    return QStringLiteral("?");
}

QString IncomingCallOverlay::title() const {
    return _ring.callerName.isEmpty() ? l10n::tr("Входящий звонок") : _ring.callerName;
}

QString IncomingCallOverlay::subtitle() const {
    return _ring.mode == QLatin1String("video") ? l10n::tr("Входящий видеозвонок") : l10n::tr("Входящий звонок");
}

QSize IncomingCallOverlay::sizeHint() const {
    const int w = parentWidget() ? parentWidget()->width() : 420;
    return {w, call_lobby::kCardHeight + 2 * call_lobby::kCardEdge};
}

bool IncomingCallOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) resize(sizeHint());
    return false;
}

void IncomingCallOverlay::resizeEvent(QResizeEvent *) {
    // A shell may give the card its whole area: only the band of the card takes the pointer, the
    // rest reaches the views under it.
    setMask(QRegion(0, 0, width(), call_lobby::kCardHeight + 2 * call_lobby::kCardEdge));
    _layout();
}

void IncomingCallOverlay::_layout() {
    const int e = call_lobby::kCardEdge;
    const int cardRight = width() - e;
    int x = cardRight - call_lobby::kCardPad;
    const int y = e + (call_lobby::kCardHeight - call_lobby::kRoundIcon) / 2;
    for (int i = int(_buttons.size()) - 1; i >= 0; --i) {
        x -= _buttons[i]->width();
        _buttons[i]->move(x, y);
        x -= call_lobby::kButtonGap;
    }
}

void IncomingCallOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int e = call_lobby::kCardEdge;
    const QRectF card(e, e, width() - 2 * e, call_lobby::kCardHeight);
    p.setPen(QPen(CallPalette::kBorder, 1));
    p.setBrush(CallPalette::kPanel);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), call_lobby::kCardRadius, call_lobby::kCardRadius);

    const double c = call_lobby::kCallerCircle;
    const QRectF circle(card.left() + call_lobby::kCardPad, card.center().y() - c / 2, c, c);
    p.setPen(Qt::NoPen);
    p.setBrush(_accent);
    p.drawEllipse(circle);
    p.setFont(ts(CallPalette::kWhite, {.size = call_lobby::kCallerInitialsSize, .weight = 700}).font());
    p.setPen(CallPalette::kWhite);
    p.drawText(circle, Qt::AlignCenter, badgeText(_ring));

    const double textLeft = circle.right() + call_lobby::kCardPad;
    const double textRight = _buttons.isEmpty() ? card.right() : _buttons.front()->x() - call_lobby::kCardPad;
    const double textW = std::max(0.0, textRight - textLeft);
    const QFont nameFont = ts(CallPalette::kWhite, {.size = call_lobby::kCardNameSize, .weight = 700}).font();
    const QFont subFont = ts(CallPalette::kMuted, {.size = call_lobby::kCardSubSize}).font();
    const QFontMetricsF nm(nameFont), sm(subFont);
    const double blockH = nm.height() + 2 + sm.height();
    const double top = card.center().y() - blockH / 2;
    p.setFont(nameFont);
    p.setPen(CallPalette::kWhite);
    p.drawText(QRectF(textLeft, top, textW, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(title(), Qt::ElideRight, textW));
    p.setFont(subFont);
    p.setPen(CallPalette::kMuted);
    p.drawText(QRectF(textLeft, top + nm.height() + 2, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(subtitle(), Qt::ElideRight, textW));
}

QWidget *makeIncomingCallOverlay(AppState &state, QWidget *parent) {
    QPointer<AppState> guard(&state);
    const IncomingRing *ring = state.incomingRing();
    auto *card = new IncomingCallOverlay(
        ring ? *ring : IncomingRing{}, state.tokens()->accent,
        [guard] {
            if (guard) guard->acceptIncoming(false);
        },
        [guard] {
            if (guard) guard->declineIncoming();
        },
        [guard] {
            if (guard) guard->acceptIncoming(true);
        },
        parent);
    // A ring that replaces the shown one while the card stays up.
    observeSlice(
        card, &state,
        [](const AppState &s) {
            const IncomingRing *r = s.incomingRing();
            return r ? *r : IncomingRing{};
        },
        [card](const IncomingRing &r) {
            if (!r.callId.isEmpty()) card->setRing(r);
        });
    return card;
}
