#include "features/mobile/chat_peek.h"

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/menus/chat_menu.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "l10n/l10n.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/presence_state.h"
#include "state/typing_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/blur.h"
#include "widgets/curves.h"
#include "widgets/grad_avatar.h"
#include "widgets/root_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace chat_peek {

const QString kBookmark = QStringLiteral("M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z");
constexpr double kHeaderHeight = 66;  // 12 padding, 42 avatar, 12 padding
constexpr double kActionRow = 14.5 * 1.3 + 26;

bool groupLike(const Chat &c) {
    return c.group || c.kind == QLatin1String("channel") || c.kind == QLatin1String("group") || c.isGuildChannel();
}

}  // namespace chat_peek

void deleteChatAsked(AppState &state, const QString &chatId, QWidget *context) {
    chat_menu::deleteAction(state, chatId, context)();
}

QList<PeekAction> chatPeekActions(AppState &state, const Chat &chat, QWidget *context) {
    QPointer<AppState> s(&state);
    const QString id = chat.id;
    QList<PeekAction> out;
    out.append({QStringLiteral("Открыть"), {}});
    out.append({chat.pin ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"), [s, id] {
                    if (s) s->togglePinChat(id);
                }});
    out.append({chat.mute ? QStringLiteral("Включить уведомления") : QStringLiteral("Заглушить"), [s, id] {
                    if (s) s->toggleMuteChat(id);
                }});
    if (chat.unread == 0)
        out.append({QStringLiteral("Отметить непрочитанным"), [s, id] {
                        if (s) s->markUnread(id);
                    }});
    const bool archived = state.chatList.archivedIds.contains(id);
    out.append({archived ? QStringLiteral("Вернуть из архива") : QStringLiteral("Архивировать"), [s, id, archived] {
                    if (!s) return;
                    if (archived) s->unarchiveChat(id);
                    else s->archiveChat(id);
                }});
    if (!chat_peek::groupLike(chat)) return out;
    const bool guild = chat.isGuildChannel() && !chat.guildId.isEmpty();
    const QString guildId = chat.guildId;
    if (state.iAmOwnerOf(chat)) {
        const bool channel = chat.kind == QLatin1String("channel") || chat.isGuildChannel();
        // A deletion reaches every member: it asks first (a mis-tap must not delete for all).
        out.append({channel ? QStringLiteral("Удалить канал") : QStringLiteral("Удалить группу"),
                    guild ? chat_menu::deleteChannelAction(state, guildId, id, context)
                          : chat_menu::deleteAction(state, id, context)});
    } else if (chat.isGuildChannel()) {
        out.append({QStringLiteral("Выйти из сервера"), [s, guildId, id] {
                        if (!s) return;
                        if (!guildId.isEmpty()) appstate::logged(s->guilds().leaveGuild(guildId), "leaveGuild");
                        else appstate::logged(s->leaveChat(id), "leaveChat");
                    }});
    } else {
        out.append(
            {chat.kind == QLatin1String("channel") ? QStringLiteral("Отписаться") : QStringLiteral("Выйти из группы"),
             [s, id] {
                 if (s) appstate::logged(s->leaveChat(id), "leaveChat");
             }});
    }
    return out;
}

QWidget *showMobileChatPeek(AppState &state, QWidget *context, const Chat &chat, PeekOpen onOpen) {
    state.openChatPreview(chat.id);
    QWidget *window = context->window();
    // The backdrop is a picture of the window taken once, blurred once.
    const bool plain = state.motionReduced() || state.adaptiveQuality().lowPower();
    QImage backdrop;
    if (!plain) {
        backdrop = window->grab().toImage();
        backdrop = gaussianBlur(backdrop, mobile_home::kPeekBlurSigma * backdrop.devicePixelRatio());
    }
    auto *peek = new ChatPeek(state, chat, std::move(onOpen), std::move(backdrop));
    return RootOverlay::of(context).insert(peek);
}

ChatPeek::ChatPeek(AppState &state, Chat chat, PeekOpen onOpen, QImage backdrop, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _initial(std::move(chat)),
      _onOpen(std::move(onOpen)),
      _backdrop(std::move(backdrop)) {
    setObjectName(QStringLiteral("ChatPeek"));
    _blurred = !_backdrop.isNull();
    _c.setDuration(mobile_home::kPeekMs);
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _messages = new MessageRowList(state, this);
    _messages->setObjectName(QStringLiteral("ChatPeekMessages"));
    _messages->setAttribute(Qt::WA_TransparentForMouseEvents);
    _messages->source().setFixedChat(_initial.id, mobile_home::kPeekMessages);
    _messages->list().rowsChanged();
    _messages->list().scrollToEdge(VirtualList::Edge::End);
    connect(&state, &AppState::changed, this, &ChatPeek::_refresh);
    connect(&state.typing(), &KeyedNotifier::changed, this, [this](const ChangeKey &key) {
        if (key.chatId == _initial.id) _refresh();
    });
    connect(&state.presence(), &KeyedNotifier::changed, this, [this] { _refresh(); });
    _c.start();
    _refresh();
}

Chat ChatPeek::_chat() const {
    if (const Chat *row = _state._chatListRow(_initial.id)) return *row;
    return _initial;
}

QStringList ChatPeek::actionLabels() const {
    QStringList out;
    for (const PeekAction &a : _list) out << a.label;
    return out;
}

QString ChatPeek::bodyText() const {
    if (messageCount() > 0) return {};
    const Chat c = _chat();
    return c.prev.isEmpty() ? QStringLiteral("Нет сообщений") : c.prev;
}

int ChatPeek::messageCount() const {
    const auto it = _state.msgs.constFind(_initial.id);
    if (it == _state.msgs.cend()) return 0;
    return int(std::min<qsizetype>(it->size(), mobile_home::kPeekMessages));
}

void ChatPeek::_refresh() {
    if (_closed) return;
    const Chat c = _chat();
    _list = chatPeekActions(_state, c, window());
    const bool saved = c.saved || _state.isSaved(c.id);
    _subtitle = saved ? QString() : _state.chatHeaderSubtitle(c).first;
    if (_messages->source().reload()) _messages->list().rowsChanged();
    _messages->setVisible(messageCount() > 0);
    _layout();
    update();
}

void ChatPeek::_layout() {
    const int side = int(mobile_home::kPeekSide), tb = int(mobile_home::kPeekTopBottom);
    const int w = std::max(0, width() - 2 * side);
    const int actionsH = int(_list.size() * chat_peek::kActionRow);
    const int avail = std::max(0, height() - 2 * tb - int(mobile_home::kPeekGap) - actionsH);
    const int cardH = std::min(int(mobile_home::kPeekCardMax), avail);
    const int top = tb + (avail - cardH) / 2;
    _card = QRect(side, top, w, cardH);
    _actions = QRect(side, _card.bottom() + 1 + int(mobile_home::kPeekGap), w, actionsH);
    const int bodyTop = _card.top() + int(chat_peek::kHeaderHeight);
    _messages->setGeometry(_card.left() + 4, bodyTop + 10, std::max(0, w - 8),
                           std::max(0, _card.bottom() - bodyTop - 20));
}

void ChatPeek::resizeEvent(QResizeEvent *) { _layout(); }

void ChatPeek::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v = _c.currentValue().toDouble();
    p.setOpacity(v);
    if (_blurred) {
        p.drawImage(rect(), _backdrop);
        p.fillRect(rect(), mobile_home::kPeekBackdrop);
    } else {
        p.fillRect(rect(), mobile_home::kPeekBackdropPlain);
    }
    // The card scales in from 0.92 on the out-back curve.
    const double scale = mobile_home::kPeekScaleFrom +
                         (1 - mobile_home::kPeekScaleFrom) * QEasingCurve(QEasingCurve::OutBack).valueForProgress(v);
    p.save();
    const QPointF c = QRectF(_card).center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelChat);
    p.drawRoundedRect(QRectF(_card).adjusted(0.5, 0.5, -0.5, -0.5), mobile_home::kPeekCardRadius,
                      mobile_home::kPeekCardRadius);
    const Chat chat = _chat();
    const bool saved = chat.saved || _state.isSaved(chat.id);
    GradAvatarArgs args;
    args.av = chat.av;
    args.txt = chat.txt;
    args.size = 42;
    args.fontSize = 15;
    if (saved) args.icon = chat_peek::kBookmark;
    GradAvatar::paintFallback(p, QPointF(_card.left() + 12, _card.top() + 12), args);
    const double x = _card.left() + 12 + 42 + 10, textW = _card.right() - x - 12;
    const QFont nameFont = textFont(15, 700);
    p.setFont(nameFont);
    p.setPen(t.text);
    const QString name = saved ? l10n::tr("Избранное") : chat.name;
    p.drawText(QRectF(x, _card.top() + (_subtitle.isEmpty() ? 12 : 14), textW, _subtitle.isEmpty() ? 42 : 20),
               Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, textW));
    if (!_subtitle.isEmpty()) {
        const QFont subFont = textFont(12);
        p.setFont(subFont);
        p.setPen(t.dim);
        p.drawText(QRectF(x, _card.top() + 34, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(subFont).elidedText(_subtitle, Qt::ElideRight, textW));
    }
    p.setPen(QPen(t.border, 1));
    p.drawLine(QPointF(_card.left(), _card.top() + chat_peek::kHeaderHeight),
               QPointF(_card.right(), _card.top() + chat_peek::kHeaderHeight));
    if (messageCount() == 0) {
        p.setFont(textFont(13));
        p.setPen(t.dim);
        const QString text = bodyText() == QLatin1String("Нет сообщений") ? l10n::tr("Нет сообщений") : bodyText();
        p.drawText(QRectF(_card.left() + 24, _card.top() + chat_peek::kHeaderHeight + 24, _card.width() - 48,
                          _card.height() - chat_peek::kHeaderHeight - 48),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    p.restore();
    // The action list.
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelChat);
    p.drawRoundedRect(QRectF(_actions).adjusted(0.5, 0.5, -0.5, -0.5), mobile_home::kPeekActionsRadius,
                      mobile_home::kPeekActionsRadius);
    p.setFont(textFont(14.5));
    p.setPen(t.text);
    for (int i = 0; i < _list.size(); ++i) {
        const QRectF row(_actions.left() + 16, _actions.top() + i * chat_peek::kActionRow, _actions.width() - 32,
                         chat_peek::kActionRow);
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(_list[i].label));
    }
}

void ChatPeek::mousePressEvent(QMouseEvent *event) { _pressAt = event->position().toPoint(); }

void ChatPeek::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if ((at - _pressAt).manhattanLength() > 12) return;
    if (_card.contains(at)) return open();
    if (_actions.contains(at)) {
        const int i = int((at.y() - _actions.top()) / chat_peek::kActionRow);
        if (i >= 0 && i < _list.size()) choose(_list[i].label);
        return;
    }
    close();
}

bool ChatPeek::choose(const QString &label) {
    for (const PeekAction &a : _list) {
        if (a.label != label) continue;
        if (!a.run) {
            open();
            return true;
        }
        const auto run = a.run;
        close();
        run();
        return true;
    }
    return false;
}

void ChatPeek::open() {
    std::optional<QRect> rect;
    if (_card.isValid()) rect = QRect(mapToGlobal(_card.topLeft()), _card.size());
    const QString id = _initial.id;
    const PeekOpen onOpen = _onOpen;
    close();
    if (onOpen) onOpen(id, rect);
}

void ChatPeek::close() {
    if (_closed) return;
    _closed = true;
    RootOverlay::of(this).remove(this);
}
