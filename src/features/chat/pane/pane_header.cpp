#include "features/chat/pane/pane_header.h"

#include "app/window_media.h"
#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/pane/chat_pane_tokens.h"
#include "features/chat/topics/topic_dialogs.h"
#include "features/chat/topics/topic_info_panel.h"
#include "features/emoji/emoji.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/topics_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/label_text.h"
#include "widgets/rounded_interior.h"
#include "widgets/grad_avatar.h"
#include "widgets/kept_rounded_box.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <tuple>

namespace {

constexpr double kCapsuleH = 50;
constexpr double kAbove = 10, kBelow = 4;
constexpr double kButton = 32, kButtonGap = 2, kIcon = 16.5;
constexpr double kAvatar = 36;
constexpr double kHeaderStatusSize = 16, kHeaderStatusGap = 6;  // a peer's emoji status after the name

const char *iconPath(ChatPaneHeader::Button b) {
    using B = ChatPaneHeader::Button;
    switch (b) {
    case B::topics: return "M4 6h16M4 12h16M4 18h16";
    case B::search: return "M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14zM20 20l-4-4";
    case B::voice: return "M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2";
    case B::video: return "M3 7h12v10H3zM15 10l6-3v10l-6-3";
    case B::members:
        return "M9 11a4 4 0 1 0 0-8a4 4 0 0 0 0 8zM2 21v-2a5 5 0 0 1 5-5h4a5 5 0 0 1 5 5v2M16 3.1a4 4 0 0 1 0 7.8M22 "
               "21v-2a5 5 0 0 0-3-4.6";
    case B::menu: return "M12 5h.01M12 12h.01M12 19h.01";
    case B::back: return "M19 12H5M12 19l-7-7 7-7";
    }
    return "";
}

QFont sizedFont(double px, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(weight);
    return f;
}

}  // namespace

ThreadTitles threadTitles(ThreadView view, qint64 count, const QString &chatName, const QString &topicTitle) {
    ThreadTitles t;
    if (view == ThreadView::comments) {
        t.title = l10n::tr("Обсуждение");
        t.subtitle = count > 0 ? AppState::_plural(count, l10n::tr("комментарий"), l10n::tr("комментария"),
                                                   l10n::tr("комментариев"))
                               : l10n::tr("Пока нет комментариев");
        return t;
    }
    t.title = view == ThreadView::general && topicTitle.isEmpty() ? l10n::tr("Общая") : topicTitle;
    t.subtitle = chatName + QStringLiteral(" · ") +
                 AppState::_plural(count, l10n::tr("сообщение"), l10n::tr("сообщения"), l10n::tr("сообщений"));
    t.tappable = true;
    return t;
}

ChatPaneHeader::ChatPaneHeader(AppState &state, std::optional<Chat> chat, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _fixed(std::move(chat)) {
    setObjectName(QStringLiteral("ChatPaneHeader"));
    setMouseTracking(true);
    if (_fixed) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    _avatar = new GradAvatar(GradAvatarArgs{}, this);
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    watchTokens(this, state);
    connect(&state, &AppState::changed, this, &ChatPaneHeader::_rebuild);
    // A picture status arrives after the header was painted.
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this] {
        if (!_emojiStatus.isEmpty()) update();
    });
    _rebuild();
}

QSize ChatPaneHeader::sizeHint() const { return QSize(400, int(kAbove + kCapsuleH + kBelow)); }

Chat ChatPaneHeader::_chat() const {
    if (_fixed) return *_fixed;
    return _state.active().isEmpty() ? Chat() : _state.activeChat();
}

void ChatPaneHeader::_rebuild() {
    AppState &s = _state;
    const Chat chat = _chat();
    // The header follows every change of the window's state: what it shows is compared, and a
    // change elsewhere repaints nothing (the list under the header would repaint with it).
    const auto before = std::make_tuple(_name, _guildChannel, _thread, _status, _statusAccent, _membersShown,
                                        _topicsShown, _emojiStatus);
    _name = chat.name;
    _emojiStatus = chat.saved || chat.isGuildChannel() ? QString() : chat.emojiStatus.trimmed();
    _guildChannel = chat.isGuildChannel();
    _thread.reset();
    if (!_fixed && (s.inThread() || s.topics().inGeneral())) {
        const qint64 count = s.threadCommentCount();
        if (s.topics().inGeneral())
            _thread = threadTitles(ThreadView::general, count, chat.name, s.topics().generalTitle(chat.id));
        else if (s.topics().inTopic())
            _thread = threadTitles(ThreadView::topic, count, chat.name, s.topics().activeTopic->title);
        else _thread = threadTitles(ThreadView::comments, count, chat.name, QString());
    }
    if (chat.saved || chat.id.isEmpty()) {
        _status.clear();
        _statusAccent = false;
    } else {
        const auto [text, accent] = s.chatHeaderSubtitle(chat);
        _status = text;
        _statusAccent = accent;
    }
    _membersShown = s.guilds().memberListVisible;
    _topicsShown = !_fixed && !chat.id.isEmpty() && chat.id == s.active() && s.topics().showList();
    GradAvatarArgs args;
    // A chat without its own colours takes the theme's cover gradient.
    const auto tokens = s.tokens();
    args.av = !chat.av.isEmpty()
                  ? chat.av
                  : QStringLiteral("linear-gradient(135deg, %1, %2)").arg(tokens->coverA.name(), tokens->coverB.name());
    args.txt = chat.txt;
    args.size = kAvatar;
    if (chat.saved) args.icon = QStringLiteral("M6 3h12v18l-6-4-6 4z");
    else if (!chat.avatarUrl.isEmpty()) args.avatarUrl = chat.avatarUrl;
    // The window's photos, as the chat list draws them, so a chat shows one picture everywhere.
    args.photos = avatarPhotosFor(this);
    _avatar->setArgs(args);
    const bool sameTokens = tokens == _shownTokens || (tokens && _shownTokens && *tokens == *_shownTokens);
    if (sameTokens && before == std::make_tuple(_name, _guildChannel, _thread, _status, _statusAccent, _membersShown,
                                                _topicsShown, _emojiStatus))
        return;
    _shownTokens = tokens;
    _layout();
    update();
}

void ChatPaneHeader::resizeEvent(QResizeEvent *) { _layout(); }

void ChatPaneHeader::showEvent(QShowEvent *) {
    // The window's photo source is known once the header sits in a window.
    if (!_avatar->args().photos && avatarPhotosFor(this)) _rebuild();
}

void ChatPaneHeader::_layout() {
    const QRectF capsule(pane::kSideInset, kAbove, width() - 2 * pane::kSideInset, kCapsuleH);
    const Chat chat = _chat();
    QList<Button> shown;
    if (_thread) {
        shown = {};
    } else {
        if (_topicsShown) shown << Button::topics;
        shown << Button::search;
        if (!_guildChannel || chat.kind == QLatin1String("guild_voice")) {
            if (chat.allowsCalls()) shown << Button::voice << Button::video;
        } else {
            shown << Button::members;
        }
        shown << Button::menu;
    }
    _buttons.clear();
    double x = capsule.right() - 9 - kButton;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        _buttons.prepend({*it, QRectF(x, capsule.center().y() - kButton / 2, kButton, kButton)});
        x -= kButton + kButtonGap;
    }
    if (_thread) {
        _buttons = {{Button::back, QRectF(capsule.left() + 9, capsule.center().y() - kButton / 2, kButton, kButton)}};
        _identity = QRectF(capsule.left() + 9 + kButton + 8, capsule.top(), capsule.width() / 2, capsule.height());
        _avatar->hide();
        return;
    }
    const double left = capsule.left() + 9;
    _identity = QRectF(left, capsule.top(), std::max(0.0, x + kButton - left), capsule.height());
    _avatar->setVisible(!_guildChannel);
    _avatar->setGeometry(QRect(int(left), int(capsule.center().y() - kAvatar / 2), int(kAvatar), int(kAvatar)));
}

void ChatPaneHeader::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    const QTransform &device = p.deviceTransform();
    const qreal dpr = p.device()->devicePixelRatioF();
    const QPointF origin = device.map(QPointF(0, 0));
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    // The list under the header repaints it on every move. What the header shows is kept as a
    // picture of the whole header, drawn on the same device pixels, and blitted while it still
    // shows the same: its capsule is opaque, so what it draws over the capsule blends onto the
    // same colour in the picture as in place. An emoji status (a picture that may arrive or
    // move) is drawn in place, as is everything under a painter that is more than moved.
    if (!_emojiStatus.isEmpty() || device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), dpr) ||
        !qFuzzyCompare(device.m22(), dpr) || !whole(origin.x()) || !whole(origin.y())) {
        _kept = Kept{};
        _paint(p, event->rect());
        return;
    }
    const Chat chat = _chat();
    Look look{.tokens = _state.tokens(),
              .font = QFont(),
              .size = size(),
              .dpr = dpr,
              .name = _name,
              .status = _status,
              .statusAccent = _statusAccent,
              .online = chat.online,
              .guildChannel = _guildChannel,
              .guildVoice = chat.kind == QLatin1String("guild_voice"),
              .thread = _thread,
              .identity = _identity,
              .buttons = _buttons,
              .hover = _hover,
              .membersShown = _membersShown};
    if (_kept.image.isNull() || !(_kept.look == look)) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter into(&image);
            _paint(into, rect());
        }
        _kept = Kept{.image = std::move(image), .look = std::move(look)};
    }
    p.drawImage(QPointF(0, 0), _kept.image);
}

void ChatPaneHeader::_paint(QPainter &p, const QRect &dirty) {
    const ThemeTokens &t = *_state.tokens();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(pane::kSideInset, kAbove, width() - 2 * pane::kSideInset, kCapsuleH);
    p.setPen(QPen(t.isDark() ? fixed::kGlassBorderDark : fixed::kGlassBorderLight, 1));
    p.setBrush(t.headerBg);
    if (!drawKeptRoundedBox(p, capsule.toRect(), kCapsuleH / 2))
        drawRoundedBox(p, capsule.toRect(), kCapsuleH / 2, dirty);
    const QColor muted = t.isDark() ? pane::kHeaderMutedDark : t.faint;
    if (_thread) {
        const QRectF title(_identity.left(), capsule.top() + 8, _identity.width(), 18);
        p.setPen(t.text);
        p.setFont(sizedFont(13 * t.fontScale, QFont::Medium));
        p.drawText(
            title, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(p.font()).elidedText(label_text::isolated(_thread->title), Qt::ElideRight, title.width()));
        p.setPen(muted);
        p.setFont(sizedFont(10.5 * t.fontScale, QFont::Normal));
        p.drawText(title.translated(0, 18), Qt::AlignLeft | Qt::AlignVCenter, _thread->subtitle);
    } else {
        const double textLeft = _guildChannel ? _identity.left() + 4 : _identity.left() + kAvatar + 10;
        const double w = std::max(0.0, _identity.right() - textLeft - 8);
        const bool twoLines = !_status.isEmpty() && !_guildChannel;
        const QRectF nameBox(textLeft, twoLines ? capsule.top() + 7 : capsule.top(), w,
                             twoLines ? 20 : capsule.height());
        p.setPen(t.text);
        p.setFont(sizedFont(14 * t.fontScale, QFont::Medium));
        QString name = label_text::isolated(_name);
        if (_guildChannel) {
            const Chat chat = _chat();
            name = (chat.kind == QLatin1String("guild_voice") ? QStringLiteral("🔊 ") : QStringLiteral("# ")) + name;
        }
        // The emoji status follows the name; the name gives way to it.
        const double statusSide = _emojiStatus.isEmpty() ? 0 : EmojiStatusBadge::sideFor(kHeaderStatusSize);
        const double statusW = statusSide > 0 ? statusSide + kHeaderStatusGap : 0;
        const QFontMetricsF nameMetrics(p.font());
        const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, std::max(0.0, w - statusW));
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, shownName);
        if (statusSide > 0) {
            const QPointF at(textLeft + nameMetrics.horizontalAdvance(shownName) + kHeaderStatusGap,
                             nameBox.center().y() - statusSide / 2);
            EmojiStatusBadge::paintStatus(p, at, kHeaderStatusSize, _emojiStatus, _state, t);
        }
        if (twoLines) {
            p.setPen(_statusAccent || _chat().online ? t.accentText : muted);
            p.setFont(sizedFont(11.5 * t.fontScale, QFont::Normal));
            p.drawText(QRectF(textLeft, nameBox.bottom(), w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(p.font()).elidedText(label_text::singleLine(_status), Qt::ElideRight, w));
        }
    }
    for (int i = 0; i < _buttons.size(); ++i) {
        const auto &[b, box] = _buttons[i];
        const bool active = b == Button::members && _membersShown;
        if (active || i == _hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(active ? t.accentSoft : t.hover);
            p.drawEllipse(box);
        }
        SvgIconArgs icon;
        icon.path = QString::fromLatin1(iconPath(b));
        icon.size = kIcon;
        icon.strokeWidth = b == Button::menu ? 3 : (b == Button::back ? 2 : 1.8);
        icon.color = active ? t.accentText : (t.isDark() ? pane::kHeaderIconDark : t.dim);
        const QRectF target(box.center().x() - kIcon / 2, box.center().y() - kIcon / 2, kIcon, kIcon);
        SvgIcon::paint(p, target, icon);
    }
}

void ChatPaneHeader::mouseMoveEvent(QMouseEvent *event) {
    int hover = -1;
    for (int i = 0; i < _buttons.size(); ++i)
        if (_buttons[i].second.contains(event->position())) hover = i;
    const bool identity = hover < 0 && _identity.contains(event->position()) && (!_thread || _thread->tappable);
    setCursor(hover >= 0 || identity ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hover != _hover) {
        _hover = hover;
        update();
    }
}

void ChatPaneHeader::leaveEvent(QEvent *) {
    _hover = -1;
    update();
}

void ChatPaneHeader::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::RightButton) return;
    // A right press on the menu button opens the chat menu at the pointer.
    for (const auto &[b, box] : _buttons) {
        if (b == Button::menu && box.contains(event->position()))
            _state.openChatCtx(_chat().id, QPointF(event->globalPosition()));
    }
}

void ChatPaneHeader::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    for (const auto &[b, box] : _buttons) {
        if (box.contains(event->position())) {
            _tap(b, mapToGlobal(box.center().toPoint()));
            return;
        }
    }
    if (_identity.contains(event->position())) _tapIdentity();
}

void ChatPaneHeader::_tap(Button b, QPoint global) {
    AppState &s = _state;
    const Chat chat = _chat();
    switch (b) {
    case Button::topics: showTopicsMenu(this); break;
    case Button::search: s.openChatSearch(); break;
    case Button::voice: s.startCall(chat.id, false); break;
    case Button::video: s.startCall(chat.id, true); break;
    case Button::members: s.guilds().toggleMemberList(); break;
    case Button::menu: s.openChatCtx(chat.id, QPointF(global)); break;
    case Button::back: s.discussion().close(); break;
    }
}

void ChatPaneHeader::_tapIdentity() {
    AppState &s = _state;
    if (_thread) {
        if (_thread->tappable) showTopicInfo(this);
        return;
    }
    const Chat chat = _chat();
    if (chat.isGuildChannel()) s.guilds().openMembersSheet();
    else if (chat.group || chat.kind == QLatin1String("group") || chat.kind == QLatin1String("channel"))
        s.openChatInfo(chat.id);
    else if (!chat.peerId.isEmpty()) s.openProfile(chat.peerId, chat.name);
}
