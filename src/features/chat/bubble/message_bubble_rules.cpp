// The pure rules of the message bubble: shape classes, radii, padding, width limit, outline, the
// follow-width column, the row's signatures, read checks, call texts, GIF sizes and addresses,
// sticker fallbacks, system labels and comment labels.

#include "features/chat/bubble/message_bubble.h"

#include "data/default_stickers.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "models/media_kind.h"
#include "models/message.h"
#include "models/sticker.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"

#include "services/grpc_channel.h"

#include <QHashFunctions>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Derives a message bubble's shape, geometry, change signatures and labels from the message and a
// few settings passed in. The shape flags worked out here feed the padding rule, and the live
// signature is an input of the row signature, which adds selection state to it. The functions keep
// no state between calls, so they can run in any order as long as those inputs are computed first.
// GIF addresses are the exception to pure input: they are also compared with the configured
// service address.
BubbleShape bubbleShapeOf(const Message &m) {
    BubbleShape s;
    for (const MediaFile &f : m.media) {
        if (mosaicTile(f)) s.mosaicMedia = true;
        else s.otherMedia = true;
    }
    // One file that is no mosaic tile is enough to rule the message out, even beside a photo.
    s.mediaOnlyCandidate = (m.photo || s.mosaicMedia) && !m.forwarded && !m.reply && !m.sticker && !m.gif &&
                           !m.customSticker && !m.circle && !m.voice && !m.attach && !s.otherMedia;
    s.pureMedia = s.mediaOnlyCandidate && !m.hasText();
    s.mediaWithCaption = s.mediaOnlyCandidate && m.hasText();
    // Media with a caption keeps its frame, because only pureMedia counts here.
    s.frameless = m.sticker || m.gif || m.customSticker || m.circle || s.pureMedia;
    return s;
}

QColor bubbleMetaColor(bool out, bool frameless, const ThemeTokens &tokens) {
    // In the light theme only framed outgoing bubbles get past this line; in the dark theme
    // frameless makes no difference.
    if (!tokens.isDark() && (frameless || !out)) return tokens.faint;
    return out ? bubble::kOutMeta : bubble::kInDarkMeta;
}

BubbleRadii bubbleRadii(bool out, bool firstInGroup) {
    // Only the top corner on the sender's side depends on the place in the group; the other three
    // radii are fixed for each side.
    const double senderTop = firstInGroup ? bubble::kRadiusRound : bubble::kRadiusTight;
    if (out) return {bubble::kRadiusRound, senderTop, bubble::kRadiusRound, bubble::kRadiusTight};
    return {senderTop, bubble::kRadiusRound, bubble::kRadiusTight, bubble::kRadiusRound};
}

QMarginsF bubblePadding(const Message &m, const BubbleShape &shape) {
    // The first match wins, so a message with both a photo and a poll takes the media padding.
    if (shape.mediaWithCaption || m.photo) return bubble::kPadMedia;
    if (m.poll) return bubble::kPadPoll;
    if (m.voice || m.attach) return bubble::kPadVoiceOrFile;
    return bubble::kPadText;
}

// The bubble grows with the window until its share reaches kMaxWidth, then stays there.
double bubbleMaxWidth(double windowWidth) { return std::min(bubble::kMaxWidthFactor * windowWidth, bubble::kMaxWidth); }

// The tail reaches 7 units outside the given size, to x = w + 7 for outgoing and x = -7 for
// incoming bubbles, so the painted area is wider than size.
QPainterPath buildBubblePath(QSizeF size, const BubbleRadii &r, bool out, bool tail) {
    const double w = size.width(), h = size.height();
    QPainterPath p;
    // The rounded box, clockwise from the top-left corner's end.
    p.moveTo(r.topLeft, 0);
    p.lineTo(w - r.topRight, 0);
    p.quadTo(w, 0, w, r.topRight);
    p.lineTo(w, h - r.bottomRight);
    p.quadTo(w, h, w - r.bottomRight, h);
    p.lineTo(r.bottomLeft, h);
    p.quadTo(0, h, 0, h - r.bottomLeft);
    p.lineTo(0, r.topLeft);
    p.quadTo(0, 0, r.topLeft, 0);
    p.closeSubpath();
    if (!tail) return p;
    // The tail overlaps the box's corner; both run clockwise, so the winding rule joins them
    // where the default odd-even rule would cut the overlap out of the bubble.
    p.setFillRule(Qt::WindingFill);
    if (out) {
        p.moveTo(w - 2, h - 16);
        p.quadTo(w + 1, h - 5, w + 7, h - 1);
        p.quadTo(w + 1, h, w - 9, h);
    } else {
        p.moveTo(9, h);
        p.quadTo(-1, h, -7, h - 1);
        p.quadTo(-1, h - 5, 2, h - 16);
    }
    p.closeSubpath();
    return p;
}

// Works in two passes: the width is settled from the first child and the others' minimum widths,
// then each other child is laid out at that width. With a first child of 120 by 40, another asking
// for 150 and a limit of 300, the column is 150 wide; aligned to the end, the first box starts at
// x = 30 and the second child at y = 40.
FollowColumn followWidthColumn(bool alignEnd, double maxWidth, QSizeF first, const QList<FollowChild> &others) {
    FollowColumn c;
    double w = first.width();
    for (const FollowChild &child : others) w = std::max(w, child.minWidth);
    w = std::min(w, maxWidth);
    c.width = w;
    double y = 0;
    c.boxes.append(QRectF(alignEnd ? w - first.width() : 0, y, first.width(), first.height()));
    y += first.height();
    for (const FollowChild &child : others) {
        // A child without a layout function still gets an empty box, so boxes match the children
        // by index.
        const QSizeF s = child.layout ? child.layout(w) : QSizeF();
        c.boxes.append(QRectF(alignEnd ? w - s.width() : 0, y, s.width(), s.height()));
        y += s.height();
    }
    return c;
}

namespace {

// The seed is returned unchanged for an empty list, which lets a caller tell an empty list from an
// absent one.
size_t stringListHash(const QStringList &list, size_t seed = 0) {
    size_t h = seed;
    for (const QString &s : list) h = qHashMulti(h, s);
    return h;
}

// Zero is kept for no poll, and a real poll hashes from seed 1. Options are folded in order, so
// swapping two different ones changes the result as well as a new vote does.
size_t pollSig(const Message &m) {
    if (!m.poll) return 0;
    const PollData &poll = *m.poll;
    size_t options = 0;
    for (const PollOption &o : poll.options) options = qHashMulti(options, o.votes, o.me, o.text);
    return qHashMulti(1, poll.closed, poll.iVoted, poll.totalVoters, options);
}

size_t reactionsSig(const Message &m) {
    if (m.reacts.isEmpty()) return 0;
    size_t h = 1;
    // The names are hashed along with the count, so a change of who reacted shows even when the
    // number stays the same.
    for (const Reaction &r : m.reacts) h = qHashMulti(h, r.e, r.n, r.me, stringListHash(r.who));
    return h;
}

}  // namespace

// A field left out of this hash can change without the signature changing, so whatever should
// refresh the row on a live update has to be mixed in.
quint64 messageLiveSig(const Message &m) {
    const QString text = m.text.value_or(QString());
    // The has_value flag separates a message without text from one with empty text, as both give
    // the same string.
    return qHashMulti(0, text, m.text.has_value(), m.edited, m.translating, m.translationFailed, m.translationShown,
                      m.translation ? *m.translation : QString(), m.status, pollSig(m), reactionsSig(m),
                      static_cast<int>(m.transcriptState), m.transcriptOpen, m.transcript ? *m.transcript : QString(),
                      m.paidReactionCount);
}

quint64 messageRowSelectionSig(quint64 liveSig, bool selecting, bool giftsAvailable, bool selected,
                               const std::optional<QStringList> &savedTags, const QString &linkedChatId) {
    // Seed 1 makes an empty tag list hash to 1, while tags that are not there give 0.
    const size_t tags = savedTags ? stringListHash(*savedTags, 1) : 0;
    return qHashMulti(0, liveSig, selecting, giftsAvailable, selected, tags, linkedChatId);
}

// A topic's read mark replaces the chat's mark even when it is lower: with seq 10, topic mark 8
// and chat mark 12 the message is unseen. A seq of zero or less counts as unseen outside the saved
// view.
bool messageSeen(bool savedActive, qint64 seq, std::optional<qint64> topicReadSeq, qint64 chatReadSeq) {
    if (savedActive) return true;
    if (seq <= 0) return false;
    return topicReadSeq.value_or(chatReadSeq) >= seq;
}

bool isOwnMessage(const Message &m, const QString &myUserId) {
    // The sender id also catches own messages that lack the out flag; the empty check stops an
    // unknown user id from matching an empty sender.
    return m.out || (!myUserId.isEmpty() && m.senderId && *m.senderId == myUserId);
}

// A known caller id decides alone, and the message direction is used only when the id is empty.
bool userPlacedCall(const CallLog &call, bool out, const QString &myUserId) {
    if (!call.callerId.isEmpty()) return call.callerId == myUserId;
    return out;
}

// Results other than ended, declined and busy share the last branch, so missed, cancelled and
// unknown values read the same to the side that was called.
CallTitle callTitle(const CallLog &call, bool userCalled) {
    const QString &r = call.result;
    CallTitle t;
    if (r == QLatin1String("ended")) t.title = userCalled ? l10n::tr("Исходящий звонок") : l10n::tr("Входящий звонок");
    else if (r == QLatin1String("declined"))
        t.title = userCalled ? l10n::tr("Вызов отклонён") : l10n::tr("Отклонённый звонок");
    else if (r == QLatin1String("busy")) t.title = userCalled ? l10n::tr("Занято") : l10n::tr("Пропущенный звонок");
    else t.title = userCalled ? l10n::tr("Отменённый вызов") : l10n::tr("Пропущенный звонок");
    // Only an incoming call can warn, and an unknown result does not, although its title is the
    // missed-call one.
    t.warn = !userCalled && (r == QLatin1String("missed") || r == QLatin1String("busy"));
    return t;
}

// There is no hour part: 59 gives 59 seconds, 60 gives 1 minute 0 seconds, and 3725 gives 62
// minutes 5 seconds.
QString fmtCallDur(qint64 seconds) {
    if (seconds < 60) return QString::number(seconds) + ' ' + l10n::tr("сек");
    return QString::number(seconds / 60) + ' ' + l10n::tr("мин") + ' ' + QString::number(seconds % 60) + ' ' +
           l10n::tr("сек");
}

QString callSubline(const CallLog &call, const QString &timeLabel) {
    QStringList parts;
    if (call.mode == QLatin1String("video")) parts << l10n::tr("Видео");
    // The duration needs both an ended call and a positive length, so otherwise the time follows
    // the mode directly or stands alone.
    if (call.result == QLatin1String("ended") && call.dur > 0) parts << fmtCallDur(call.dur);
    parts << timeLabel;
    return parts.join(QStringLiteral(" · "));
}

double gifTileHeight(const GifData &gif) {
    if (gif.url.isEmpty()) return bubble::kGifNoAddressHeight;
    // Missing sizes fall back to 4:3, which also avoids a division by zero. A 200 by 100 GIF has
    // ratio 2 and gets half of kGifWidth as its height, before the clamp.
    const double ratio = (gif.width < 1 || gif.height < 1) ? 4.0 / 3.0 : double(gif.width) / double(gif.height);
    return std::clamp(bubble::kGifWidth / ratio, bubble::kGifMinHeight, bubble::kGifMaxHeight);
}

namespace {

// A dotted-quad IPv4 address that no public host has: this network, private, shared (carrier
// NAT), loopback, link-local, the protocol block, documentation, benchmarking, multicast and
// reserved ranges.
bool nonPublicV4(quint32 a) {
    const auto in = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
           in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0000200, 24) || in(0xC0A80000, 16) || in(0xC6120000, 15) ||
           in(0xC6336400, 24) || in(0xCB007100, 24) || in(0xE0000000, 4) || in(0xF0000000, 4);
}

// Whether the last label of a host is numeric: such a host is an address in some notation
// (decimal, octal, hexadecimal parts), never a name, since no top-level domain is numeric.
bool looksNumeric(const QString &host) {
    const QString last = host.section(QLatin1Char('.'), -1);
    if (last.isEmpty()) return true;
    if (last.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return true;
    return std::all_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

// Narrows down in steps: scheme and user info first, then the service's own origin, then local
// names, literal addresses and finally ordinary names. The order matters, because the origin match
// has to come before the loopback tests that would refuse a local backend.
bool gifAddressAllowed(const QString &url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("https") || !u.userInfo().isEmpty()) return false;
    // The service's own origin serves GIFs too (its previews, a development backend on loopback).
    const QUrl service(serverHttpBase());
    // The default of 443 makes an address without a port equal to one that spells out :443. The
    // scheme test above has already run, so even the own origin must use https.
    if (u.host().compare(service.host(), Qt::CaseInsensitive) == 0 && u.port(443) == service.port(443)) return true;
    QString host = u.host().toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (host.isEmpty()) return false;
    // Trailing dots are gone by now, so "localhost." is caught here too.
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return false;
    QHostAddress address;
    if (address.setAddress(host)) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            bool mapped = false;
            const quint32 v4 = address.toIPv4Address(&mapped);
            if (mapped) return !nonPublicV4(v4);
            return !(address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
                     address.isSiteLocal() || address.isMulticast() || address == QHostAddress(QHostAddress::AnyIPv6));
        }
        // Only the plain four-part form counts as an address we can judge.
        if (host.count(QLatin1Char('.')) != 3) return false;
        return !nonPublicV4(address.toIPv4Address());
    }
    // Hosts that did not parse as an address end up here: example.com passes, while a host ending
    // in .123 is refused.
    return !looksNumeric(host);
}

// Gives the part after the prefix, so "tlv:cat" yields "cat". A bare "tlv:" yields an empty id,
// which is different from no id at all.
std::optional<QString> builtinStickerId(const QString &value) {
    if (!value.startsWith(QLatin1String("tlv:"))) return std::nullopt;
    return value.mid(4);
}

QString stickerFallbackEmoji(const QString &value) {
    const std::optional<QString> id = builtinStickerId(value);
    // A value without the prefix is returned as it is, taken to be the emoji itself; the heart
    // covers only built-in ids that have no emoji.
    if (!id) return value;
    const QString emoji = DefaultStickers::emojiFor(*id);
    return emoji.isEmpty() ? QStringLiteral("💜") : emoji;
}

// An unknown kind falls through to the actor's name alone, so a new kind needs its own branch to
// get a sentence.
QString systemLabel(const SystemEvent &e) {
    const QString a = e.actor.isEmpty() ? l10n::tr("Кто-то") : e.actor;
    const QString sp = QStringLiteral(" ");
    // The leading space is part of the quoted text, so callers add none before it.
    const auto quoted = [&e] { return QStringLiteral(" «") + e.detail + QStringLiteral("»"); };
    const QString &k = e.kind;
    if (k == QLatin1String("join")) return a + sp + l10n::tr("присоединился к группе");
    if (k == QLatin1String("avatar_change")) return a + sp + l10n::tr("обновил фото группы");
    if (k == QLatin1String("topic_created")) return a + sp + l10n::tr("создал тему") + quoted();
    if (k == QLatin1String("gift")) return a + sp + l10n::tr("передал подарок") + quoted();
    if (k == QLatin1String("trade")) return a + sp + l10n::tr("предлагает обмен");
    // The finished trade is the one kind here whose label leaves out the actor.
    if (k == QLatin1String("trade_done")) return l10n::tr("Обмен состоялся") + QStringLiteral(": ") + e.detail;
    if (k == QLatin1String("trade_declined")) return a + sp + l10n::tr("отклонил обмен");
    if (k == QLatin1String("trade_cancelled")) return a + sp + l10n::tr("отменил предложение обмена");
    if (k == QLatin1String("name_change")) {
        if (!e.detail.isEmpty()) return a + sp + l10n::tr("изменил название на") + quoted();
        return a + sp + l10n::tr("изменил название группы");
    }
    return a;
}

QString giftCaption(const SystemEvent &e, const std::optional<QString> &senderId, const QString &myUserId) {
    // Own gifts are recognised by sender id, not by the actor's name; the empty check keeps two
    // empty ids from counting as a match.
    if (senderId && !senderId->isEmpty() && *senderId == myUserId) return l10n::tr("Вы передали подарок");
    const QString a = e.actor.isEmpty() ? l10n::tr("Кто-то") : e.actor;
    return a + QStringLiteral(" ") + l10n::tr("передал подарок");
}

// Zero and negative counts give the invitation to comment instead of a number. The three forms are
// passed in the order used for 1, 2 and 5.
QString commentsLabel(qint64 count) {
    if (count <= 0) return l10n::tr("Оставить комментарий");
    return QString::number(count) + ' ' +
           AppState::plural(count, l10n::tr("комментарий"), l10n::tr("комментария"), l10n::tr("комментариев"));
}

double commentsStackWidth(int avatars) {
    if (avatars <= 0) return 0;
    // Avatars overlap, so each one after the first adds only a step: three take two steps plus one
    // full box.
    return (avatars - 1) * bubble::kCommentsStackStep + bubble::kCommentsStackBox;
}
