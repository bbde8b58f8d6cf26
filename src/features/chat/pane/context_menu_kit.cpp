#include "features/chat/pane/context_menu_kit.h"

#include "features/chat/pane/ctx_target.h"
#include "features/chat/pane/quote_choice.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CtxPlacement placeCtxMenu(QSizeF overlay, QSizeF menu, QPointF anchor) {
    const double W = overlay.width(), H = overlay.height(), w = menu.width(), h = menu.height();
    double left = anchor.x();
    if (anchor.x() + w > W - 8) left = anchor.x() - w;
    left = std::clamp(left, 8.0, std::max(8.0, W - w - 8));
    double top = anchor.y();
    if (anchor.y() + h > H - 8) top = anchor.y() - h;
    top = std::clamp(top, 40.0, std::max(40.0, H - h - 8));
    const QPointF origin(std::clamp(anchor.x() - left, 0.0, w), std::clamp(anchor.y() - top, 0.0, h));
    return {QPointF(left, top), origin};
}

QSizeF ctxMenuLimit(QSizeF overlay) {
    return QSizeF(std::max(0.0, overlay.width() - 16), std::max(0.0, overlay.height() - 48));
}

CtxReveal ctxReveal(double t, bool closing) {
    t = std::clamp(t, 0.0, 1.0);
    if (!closing) {
        return {0.25 + 0.75 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t),
                QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::min(1.0, t / 0.6))};
    }
    return {0.25 + 0.75 * QEasingCurve(QEasingCurve::InCubic).valueForProgress(t),
            std::clamp(QEasingCurve(QEasingCurve::InQuad).valueForProgress(t), 0.0, 1.0)};
}

const QStringList &quickReactions() {
    static const QStringList list = allReactions().mid(0, 6);
    return list;
}

// The formatter counts emoji columns differently on each pass, so this list is kept by hand.
// clang-format off
const QStringList &allReactions() {
    static const QStringList list =
        QString::fromUtf8("❤️ 👍 👎 🔥 🥰 👏 😁 🤔 🤯 😱 🤬 😢 🎉 🤩 🤮 💩 🙏 👌 🕊️ 🤡 🥱 🥴 😍 🐳 🌚 💯 🤣 ⚡ 🍌 "
                          "🏆 💔 🤨 😐 🍓 🍾 💋 😈 😴 😭 🤓 👻 👀 🎃 🙈 😇 😨 🤝 ✍️ 🤗 🫡 💅 🤪 🗿 😘")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}
// clang-format on

// ---- ContextMenuOverlay --------------------------------------------------------------------

ContextMenuOverlay::ContextMenuOverlay(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("ContextMenuOverlay"));
    connect(&state, &AppState::changed, this, &ContextMenuOverlay::_follow);
    _follow();
}

void ContextMenuOverlay::resizeEvent(QResizeEvent *) { _follow(); }

void ContextMenuOverlay::_follow() {
    const std::optional<CtxMenu> &menu = _state.composer.ctxMenu;
    // Without a request the layer lets every event through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !menu);
    if (!menu) {
        if (!_menu.isNull()) {
            _menu = {};
            update();
        }
        return;
    }
    const QSizeF size(menu->kind == QLatin1String("chat") ? 240 : 222, 180);
    const QSizeF limit = ctxMenuLimit(QSizeF(this->size()));
    const QSizeF shown(std::min(size.width(), limit.width()), std::min(size.height(), limit.height()));
    const QPointF anchor = mapFromGlobal(QPointF(menu->x, menu->y));
    const CtxPlacement at = placeCtxMenu(QSizeF(this->size()), shown, anchor);
    const QRectF box(at.topLeft, shown);
    if (box != _menu) {
        _menu = box;
        update();
    }
    raise();
}

namespace {

// The message the menu was opened on, when it has text to quote.
std::optional<Message> quotableMessage(const AppState &s) {
    const std::optional<CtxMenu> &menu = s.composer.ctxMenu;
    if (!menu || menu->kind != QLatin1String("msg")) return std::nullopt;
    const QList<Message> timeline = s.activeMsgs();
    if (menu->msgIndex < 0 || menu->msgIndex >= timeline.size()) return std::nullopt;
    const Message &m = timeline[menu->msgIndex];
    if (m.text.value_or(QString()).trimmed().isEmpty()) return std::nullopt;
    return m;
}

}  // namespace

QRectF ContextMenuOverlay::quoteItemRect() const {
    if (_menu.isNull() || !quotableMessage(_state)) return {};
    return QRectF(_menu.left() + 6, _menu.top() + 6, _menu.width() - 12, 36);
}

void ContextMenuOverlay::paintEvent(QPaintEvent *) {
    if (_menu.isNull()) return;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    p.drawRoundedRect(_menu.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const QRectF quote = quoteItemRect();
    if (quote.isEmpty()) return;
    p.setPen(t.text);
    p.drawText(quote.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Ответить с цитатой"));
}

void ContextMenuOverlay::mousePressEvent(QMouseEvent *event) {
    if (_menu.contains(event->position())) {  // the menu's own press
        if (const std::optional<Message> m = quotableMessage(_state); m && quoteItemRect().contains(event->position()))
            chooseQuote(this, _state, *m);
        return;
    }
    if (event->button() == Qt::RightButton) {
        // Probe what lies under the barrier: the layer steps aside for the hit test.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget *top = window();
        const std::optional<CtxTarget> target = ctxTargetAt(top, top->mapFromGlobal(event->globalPosition()));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (target && target->kind == QLatin1String("msg")) {
            _state.openMessageCtx(target->index, event->globalPosition(), target->out);
            return;
        }
        if (target && target->kind == QLatin1String("chat")) {
            _state.openChatCtx(target->chatId, event->globalPosition());
            return;
        }
    }
    _state.closeCtx();
}

void ContextMenuOverlay::wheelEvent(QWheelEvent *) { _state.closeCtx(); }
