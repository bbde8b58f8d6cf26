// The phone conversation screen's header: the snapshot it is drawn from (Hdr), the unread count
// of the back button, and the header with its back button, identity and buttons.

#include "features/mobile/mobile_chat_screen.h"

#include "app/window_media.h"
#include "features/chat/pane/pane_header.h"
#include "features/chat/topics/topic_dialogs.h"
#include "features/chat/topics/topic_info_panel.h"
#include "features/mobile/mobile_chat_metrics.h"
#include "features/mobile/mobile_glass.h"
#include "l10n/l10n.h"
#include "models/guild.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/presence_state.h"
#include "state/topics_state.h"
#include "state/typing_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/blur.h"
#include "widgets/glass_backdrop.h"
#include "widgets/grad_avatar.h"
#include "widgets/name_badge_icons.h"
#include "widgets/svg_icon.h"
#include "widgets/verified_badge.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace mobile_chat_header {

constexpr auto kBackPath = "M15 18l-6-6 6-6";
constexpr auto kTopicsPath = "M4 7h16M4 12h16M4 17h16";
constexpr auto kSearchPath = "M21 21l-4.35-4.35M11 4a7 7 0 1 1 0 14 7 7 0 0 1 0-14Z";
constexpr auto kCallPath =
    "M22 16.92v3a2 2 0 0 1-2.18 2 19.79 19.79 0 0 1-8.63-3.07 19.5 19.5 0 0 1-6-6A19.79 19.79 0 0 1 2.12 4.18 2 2 0 0 "
    "1 4.11 2h3a2 2 0 0 1 2 1.72c.12.96.37 1.9.72 2.81a2 2 0 0 1-.45 2.11L8.09 9.91a16 16 0 0 0 6 6l1.27-1.27a2 2 0 0 "
    "1 "
    "2.11-.45c.91.35 1.85.6 2.81.72A2 2 0 0 1 22 16.92Z";
constexpr auto kSavedPath = "M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z";
constexpr auto kNewsGlyph = "M3 11l14-5v12L3 13v-2zM17 8a4 4 0 0 1 0 8M7 13v5a2 2 0 0 0 4 0v-4";
constexpr auto kVoiceGlyph = "M11 5L6 9H3v6h3l5 4V5zM15.5 8.5a5 5 0 0 1 0 7M18.5 5.5a9 9 0 0 1 0 13";
constexpr auto kTextGlyph = "M10 3L8 21M16 3l-2 18M3.5 9h17M3 15h17";

// A view that paints through a callback, over the glass it sits on.
class Face : public QWidget {
public:
    Face(std::function<void(QPainter &, const QRectF &)> paint, QWidget *parent)
        : QWidget(parent),
          _paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter &, const QRectF &)> _paint;
};

QString backBadgeText(qint64 count) { return tabBadgeText(count); }

QFont badgeFont() { return mtsH(QColor(), 600, mobilechat::kBackBadgePx).font(); }

double backWidth(qint64 count) {
    double w = mobilechat::kBackPadLeft + mobilechat::kBackIcon;
    if (count <= 0) return w + mobilechat::kBackPadRight;
    const double text = QFontMetricsF(badgeFont()).horizontalAdvance(backBadgeText(count));
    return w + mobilechat::kBackBadgeGap + std::max(mobilechat::kBackBadgeMin, text + 2 * mobilechat::kBackBadgePadX) +
           mobilechat::kBackPadRightBadge;
}

// The title and subtitle column of the identity, start-aligned or centred.
void paintIdentityText(QPainter &p, const QRectF &box, const Hdr &h, const ThemeTokens &t, double x, bool centred,
                       double badgesWidth) {
    const QFont title = mtsH(QColor(), 500, mobilechat::kTitlePx - x).font();
    const QFont sub = mts(QColor(), {.size = mobilechat::kSubtitlePx}).font();
    const QFontMetricsF tf(title), sf(sub);
    const double subShare = std::clamp(1 - x, 0.0, 1.0);
    const double subH = h.subtitle.isEmpty() ? 0 : (sf.height() + 1) * subShare;
    const double total = tf.height() + subH;
    double y = box.center().y() - total / 2;
    const double marks = (h.verified ? 4 + VerifiedBadge::sideFor(13, h.group) : 0) + badgesWidth;
    const QString shown = tf.elidedText(h.title, Qt::ElideRight, std::max(0.0, box.width() - marks));
    const double w = tf.horizontalAdvance(shown);
    const double left = centred ? box.center().x() - (w + marks) / 2 : box.left();
    p.setFont(title);
    p.setPen(t.text);
    p.drawText(QRectF(left, y, w + 1, tf.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (h.verified) {
        const double side = VerifiedBadge::sideFor(13, h.group);
        VerifiedBadge::paint(p, QPointF(left + w + 4, y + (tf.height() - side) / 2), 13, h.group, t.accent);
    }
    y += tf.height();
    if (h.subtitle.isEmpty() || subShare <= 0) return;
    p.save();
    p.setClipRect(QRectF(box.left(), y, box.width(), subH));
    p.setOpacity(std::clamp(1 - mobilechat::kSubtitleFade * x, 0.0, 1.0));
    p.setFont(sub);
    p.setPen(h.subtitleColor);
    const QString line = sf.elidedText(h.subtitle, Qt::ElideRight, box.width());
    p.drawText(QRectF(box.left(), y + 1, box.width(), sf.height()),
               (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop, line);
    p.restore();
}

}  // namespace mobile_chat_header

// ---- Rules -------------------------------------------------------------------------------------

qint64 unreadElsewhere(AppState &state) {
    const QString active = state.active();
    qint64 sum = 0;
    for (const Chat &c : state.chats)
        if (c.id != active && !c.archived && !c.mute) sum += c.unread;
    for (const auto &[guildId, snapshot] : state.guilds().snapshots.items())
        for (const Chat &c : snapshot.channels)
            if (c.id != active && !c.mute && c.kind != QLatin1String("guild_voice")) sum += c.unread;
    return sum;
}

QString channelGlyphFor(const QString &kind) {
    if (kind == QLatin1String("guild_news")) return QString::fromLatin1(mobile_chat_header::kNewsGlyph);
    if (kind == QLatin1String("guild_voice")) return QString::fromLatin1(mobile_chat_header::kVoiceGlyph);
    return QString::fromLatin1(mobile_chat_header::kTextGlyph);
}

Hdr Hdr::of(AppState &s) {
    Hdr h;
    if (s.active().isEmpty()) return h;
    const Chat chat = s.activeChat();
    const ThemeTokens &t = *s.tokens();
    h.chatId = chat.id;
    h.peerId = chat.peerId;
    h.name = chat.name;
    h.av = chat.av;
    h.txt = chat.txt;
    h.avatarUrl = chat.avatarUrl;
    h.isSaved = s.isSavedActive();
    TopicsState &topics = s.topics();
    if (s.inThread() || topics.inGeneral()) {
        const qint64 count = s.threadCommentCount();
        const bool inTopic = topics.inTopic() && topics.activeTopic;
        const bool topicLike = inTopic || topics.inGeneral();
        ThreadTitles titles;
        if (topics.inGeneral())
            titles = threadTitles(ThreadView::general, count, chat.name, topics.generalTitle(chat.id));
        else if (inTopic) titles = threadTitles(ThreadView::topic, count, chat.name, topics.activeTopic->title);
        else titles = threadTitles(ThreadView::comments, count, chat.name, QString());
        h.title = titles.title;
        if (inTopic && !topics.activeTopic->icon.isEmpty())
            h.title = topics.activeTopic->icon + QLatin1Char(' ') + titles.title;
        h.subtitle = titles.subtitle;
        h.subtitleColor = softWhite(t);
        h.titleOpensTopic = topicLike;
        h.isThread = true;
        return h;
    }
    h.unreadElsewhere = ::unreadElsewhere(s);
    bool typing = false;
    if (!chat.id.isEmpty() && !chat.saved) std::tie(h.subtitle, typing) = s.chatHeaderSubtitle(chat);
    h.title = h.isSaved ? l10n::tr("Избранное") : chat.name;
    const bool online = chat.online;
    h.subtitleColor = typing ? t.accent : (!online || chat.group) ? softWhite(t) : t.online;
    h.verified = chat.verified;
    h.nameBadges = chat.nameBadges;
    h.group = chat.group;
    h.opensInfo = chat.group || chat.kind == QLatin1String("channel") || chat.kind == QLatin1String("group");
    h.emojiStatus = chat.group ? QString() : chat.emojiStatus;
    h.allowsCalls = chat.allowsCalls();
    h.guildChannel = chat.isGuildChannel();
    if (h.guildChannel) h.channelGlyph = channelGlyphFor(chat.kind);
    h.showTopics = topics.showList();
    return h;
}

// ---- MobileChatHeader --------------------------------------------------------------------------

MobileChatHeader::MobileChatHeader(AppState &state, std::function<void()> onBack, ValueNotifier<double> &shrink,
                                   QWidget *parent)
    : QWidget(parent),
      _state(state),
      _onBack(std::move(onBack)),
      _shrinkN(shrink) {
    setObjectName(QStringLiteral("MobileChatHeader"));
    using mobile_chat_header::Face;
    auto *face = new Face(
        [this](QPainter &p, const QRectF &box) {
            const ThemeTokens &t = *_state.tokens();
            const double x = _hdr.isThread ? _s : 0;
            if (_hdr.isThread) {
                mobile_chat_header::paintIdentityText(p, box.adjusted(12, 0, -12, 0), _hdr, t, x, true, 0);
                return;
            }
            // The back chevron with its badge.
            const QRectF chevron(mobilechat::kBackPadLeft, box.center().y() - mobilechat::kBackIcon / 2,
                                 mobilechat::kBackIcon, mobilechat::kBackIcon);
            SvgIcon::paintStroked(p, chevron, QString::fromLatin1(mobile_chat_header::kBackPath), t.text, 2);
            if (_hdr.unreadElsewhere > 0) {
                const QFont f = mobile_chat_header::badgeFont();
                const QString text = mobile_chat_header::backBadgeText(_hdr.unreadElsewhere);
                const double w = std::max(mobilechat::kBackBadgeMin,
                                          QFontMetricsF(f).horizontalAdvance(text) + 2 * mobilechat::kBackBadgePadX);
                const double bh = QFontMetricsF(f).height() + 4;
                const QRectF badge(chevron.right() + mobilechat::kBackBadgeGap, box.center().y() - bh / 2, w, bh);
                p.setPen(Qt::NoPen);
                p.setBrush(t.isDark() ? mobilechat::kBackBadgeDark : mobilechat::kBackBadgeLight);
                p.drawRoundedRect(badge, mobilechat::kBackBadgeRadius, mobilechat::kBackBadgeRadius);
                p.setFont(f);
                p.setPen(t.text);
                p.drawText(badge, Qt::AlignCenter, text);
            }
            const double backW = mobile_chat_header::backWidth(_hdr.unreadElsewhere);
            const double avatar = mobilechat::kAvatar - mobilechat::kAvatarShrink * _s;
            // The parts' boxes are the header's; this face sits on the capsule's plate.
            const QPointF origin = _capsule->child()->mapTo(this, QPoint(0, 0));
            double right = box.right() - mobilechat::kRowEnd;
            for (const auto &[part, headerRect] : _parts) {
                if (part == Part::back || part == Part::identity) continue;
                const QRectF rect = headerRect.translated(-origin);
                right = std::min(right, rect.left());
                const char *path = part == Part::topics   ? mobile_chat_header::kTopicsPath
                                   : part == Part::search ? mobile_chat_header::kSearchPath
                                                          : mobile_chat_header::kCallPath;
                const double size = part == Part::topics   ? mobilechat::kTopicsIcon
                                    : part == Part::search ? mobilechat::kSearchIcon
                                                           : mobilechat::kCallIcon;
                const QRectF icon(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
                SvgIcon::paintStroked(p, icon, QString::fromLatin1(path), t.text, mobilechat::kBarIconStroke);
            }
            const double badges = _badges ? _badges->width() + 4 : 0;
            const double textLeft = backW + avatar + mobilechat::kAvatarGap;
            mobile_chat_header::paintIdentityText(p, QRectF(textLeft, box.top(), right - textLeft, box.height()), _hdr,
                                                  t, 0, false, badges);
        },
        nullptr);
    _capsule = new GlassCapsule(state, face, {}, this);
    _capsule->setObjectName(QStringLiteral("MobileChatHeaderCapsule"));
    _capsule->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *backFace = new Face(
        [this](QPainter &p, const QRectF &box) {
            const QRectF chevron(mobilechat::kCapsulePad, box.center().y() - mobilechat::kBackIcon / 2,
                                 mobilechat::kBackIcon, mobilechat::kBackIcon);
            SvgIcon::paintStroked(p, chevron, QString::fromLatin1(mobile_chat_header::kBackPath), _state.tokens()->text,
                                  2);
        },
        nullptr);
    _backCapsule = new GlassCapsule(state, backFace, {.fullWidth = false}, this);
    _backCapsule->setObjectName(QStringLiteral("MobileChatBackCapsule"));
    _backCapsule->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatar = new GradAvatar(GradAvatarArgs{}, face);
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _longPressTimer.setSingleShot(true);
    _longPressTimer.setInterval(mobilechat::kLongPressMs);
    connect(&_longPressTimer, &QTimer::timeout, this, &MobileChatHeader::_longPress);

    // The rebuild chain: presence and typing of the active chat, the snapshot, the shrink.
    connect(&state.presence(), &KeyedNotifier::changed, this, [this] {
        const Chat chat = _state.active().isEmpty() ? Chat() : _state.activeChat();
        const bool online = chat.online || (!chat.peerId.isEmpty() && _state.presence().isOnline(chat.peerId));
        if (online != _online) _refresh();
    });
    connect(&state.typing(), &KeyedNotifier::changed, this, [this] {
        if (_state.typing().label(_state.active()) != _typing) _refresh();
    });
    connect(&state, &AppState::changed, this, [this] {
        if (Hdr::of(_state) != _hdr) _refresh();
    });
    connect(&_shrinkN, &ValueNotifierBase::changed, this, [this] {
        const double s = std::clamp(_shrinkN.value(), 0.0, 1.0);
        if (s == _s) return;
        _s = s;
        _redraw();
    });
    watchTokens(this, state, [this](const ThemeTokens &) { _redraw(); });
    _s = std::clamp(_shrinkN.value(), 0.0, 1.0);
    _refresh();
}

void MobileChatHeader::_refresh() {
    _hdr = Hdr::of(_state);
    const Chat chat = _state.active().isEmpty() ? Chat() : _state.activeChat();
    _online = chat.online || (!chat.peerId.isEmpty() && _state.presence().isOnline(chat.peerId));
    _typing = _state.typing().label(_state.active());
    _redraw();
}

void MobileChatHeader::_redraw() {
    ++_redraws;
    GradAvatarArgs args;
    const auto tokens = _state.tokens();
    args.av = !_hdr.av.isEmpty()
                  ? _hdr.av
                  : QStringLiteral("linear-gradient(135deg, %1, %2)").arg(tokens->coverA.name(), tokens->coverB.name());
    args.txt = _hdr.txt;
    args.size = mobilechat::kAvatar - mobilechat::kAvatarShrink * _s;
    args.fontSize = 13 - 2 * _s;
    args.decodeSize = mobilechat::kAvatarDecode;
    if (_hdr.isSaved) args.icon = QString::fromLatin1(mobile_chat_header::kSavedPath);
    else {
        if (_hdr.channelGlyph) args.icon = *_hdr.channelGlyph;
        if (!_hdr.avatarUrl.isEmpty()) args.avatarUrl = _hdr.avatarUrl;
    }
    args.photos = avatarPhotosFor(this);
    _avatar->setArgs(args);
    _layout();
    update();
    _capsule->child()->update();
    _backCapsule->child()->update();
}

QSize MobileChatHeader::sizeHint() const {
    const QSize capsule = _capsule->sizeHint();
    return QSize(360, capsule.height());
}

QList<std::pair<MobileChatHeader::Part, QRectF>> MobileChatHeader::parts() const { return _parts; }

void MobileChatHeader::resizeEvent(QResizeEvent *) { _layout(); }

void MobileChatHeader::_layout() {
    const double h = mobilechat::kHeaderH - mobilechat::kHeaderShrinkH * _s;
    const QMarginsF m = shadowExtent(BackdropGlass::shadowStyle());
    const int capsuleH = int(std::ceil(h + m.top() + m.bottom()));
    _parts.clear();
    if (_hdr.isThread) {
        _capsule->setArgs({.height = h, .radius = h / 2, .fullWidth = true});
        _backCapsule->setArgs({.height = h, .radius = h / 2, .fullWidth = false});
        const double backW = 2 * mobilechat::kCapsulePad + mobilechat::kBackIcon;
        _backCapsule->setGeometry(0, 0, int(std::ceil(backW + m.left() + m.right())), capsuleH);
        _backCapsule->show();
        const QRectF backPlate = _backCapsule->plateRect().translated(_backCapsule->pos());
        const int left = int(backPlate.right() + mobilechat::kThreadGap - m.left());
        _capsule->setGeometry(left, 0, std::max(0, width() - left), capsuleH);
        _avatar->hide();
        _parts << std::pair{Part::back, backPlate};
        if (_hdr.titleOpensTopic)
            _parts << std::pair{Part::identity, _capsule->plateRect().translated(_capsule->pos())};
        _syncBadges(0, 0, 0);
        return;
    }
    _backCapsule->hide();
    _capsule->setArgs({.height = h, .radius = h / 2, .fullWidth = true});
    _capsule->setGeometry(0, 0, width(), capsuleH);
    const QRectF plate = _capsule->plateRect().translated(_capsule->pos());
    const double backW = mobile_chat_header::backWidth(_hdr.unreadElsewhere);
    _parts << std::pair{Part::back, QRectF(plate.left(), plate.top(), backW, plate.height())};
    double right = plate.right() - mobilechat::kRowEnd;
    const auto icon = [&](Part part) {
        right -= mobilechat::kBarIconBox;
        _parts << std::pair{part, QRectF(right, plate.top(), mobilechat::kBarIconBox, plate.height())};
    };
    if (_hdr.allowsCalls) icon(Part::call);
    icon(Part::search);
    if (_hdr.showTopics) icon(Part::topics);
    _parts.insert(1, std::pair{Part::identity, QRectF(plate.left() + backW, plate.top(), right - plate.left() - backW,
                                                      plate.height())});
    const double avatar = mobilechat::kAvatar - mobilechat::kAvatarShrink * _s;
    _avatar->setGeometry(int(backW), int((plate.height() - avatar) / 2), int(std::ceil(avatar)),
                         int(std::ceil(avatar)));
    _avatar->show();
    _syncBadges(backW + avatar + mobilechat::kAvatarGap, right - plate.left(), plate.height());
}

void MobileChatHeader::_syncBadges(double textLeft, double textRight, double height) {
    // The name badges are a view of their own beside the title, made again when they change.
    if (_badges && (_hdr.isThread || _badges->property("ids").toStringList() != _hdr.nameBadges)) {
        delete _badges.data();
    }
    if (_hdr.isThread || _hdr.nameBadges.isEmpty()) return;
    if (!_badges) {
        _badges = new NameBadgeIcons(_state, _hdr.nameBadges, 16, false, _capsule->child());
        _badges->setProperty("ids", _hdr.nameBadges);
        _badges->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badges->show();
    }
    const QFontMetricsF tf(mtsH(QColor(), 500, mobilechat::kTitlePx).font());
    const double badgesW = _badges->sizeHint().width();
    const double verified = _hdr.verified ? 4 + VerifiedBadge::sideFor(13, _hdr.group) : 0;
    const double tw =
        std::min(tf.horizontalAdvance(_hdr.title), std::max(0.0, textRight - textLeft - badgesW - verified));
    const double subH = _hdr.subtitle.isEmpty()
                            ? 0
                            : QFontMetricsF(mts(QColor(), {.size = mobilechat::kSubtitlePx}).font()).height() + 1;
    const double y = (height - tf.height() - subH) / 2;
    _badges->setGeometry(int(textLeft + tw + verified + 4), int(y + (tf.height() - 16) / 2), int(badgesW), 16);
}

void MobileChatHeader::mousePressEvent(QMouseEvent *event) {
    _pressed.reset();
    _longPressed = false;
    for (const auto &[part, rect] : _parts)
        if (rect.contains(event->position())) _pressed = part;
    if (_pressed == Part::call) _longPressTimer.start();
    event->accept();
}

void MobileChatHeader::mouseReleaseEvent(QMouseEvent *event) {
    _longPressTimer.stop();
    const std::optional<Part> pressed = std::exchange(_pressed, std::nullopt);
    if (!pressed || _longPressed) return;
    for (const auto &[part, rect] : _parts)
        if (part == *pressed && rect.contains(event->position())) return _tap(part);
}

void MobileChatHeader::_longPress() {
    if (_pressed != Part::call) return;
    _longPressed = true;
    _state.startCall(_hdr.chatId, true);
}

void MobileChatHeader::_tap(Part part) {
    switch (part) {
    case Part::back:
        if (_hdr.isThread) _state.discussion().close();
        else if (_onBack) _onBack();
        return;
    case Part::identity:
        if (_hdr.isThread) {
            if (!_hdr.titleOpensTopic) return;
            AppState::hideIme();
            showTopicInfo(this);
            return;
        }
        _tapIdentity();
        return;
    case Part::topics:
        AppState::hideIme();
        showTopicsMenu(this);
        return;
    case Part::search:
        if (_state.search.inChatSearchOpen) _state.closeChatSearch();
        else _state.openChatSearch();
        return;
    case Part::call: _state.startVoiceCall(_hdr.chatId); return;
    }
}

void MobileChatHeader::_tapIdentity() {
    AppState::hideIme();
    if (_hdr.guildChannel) _state.guilds().openMembersSheet();
    else if (_hdr.opensInfo) _state.openChatInfo(_hdr.chatId);
    else if (!_hdr.peerId.isEmpty()) _state.openProfile(_hdr.peerId, _hdr.name);
}

void MobileChatHeader::paintEvent(QPaintEvent *) {}
