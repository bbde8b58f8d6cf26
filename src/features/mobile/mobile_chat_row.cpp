/*
 * Draws a chat list row in two steps: layout() measures the texts and places each part in a
 * Layout, and paint() draws from that Layout at any origin. An optional part that is absent keeps
 * an empty rectangle, which paint() tests before drawing; the ticks go by their count and the
 * divider by its flag. Both steps ask font() for the same sizes and weights, and these have to
 * stay paired, or a text no longer fits the rectangle measured for it. version() hashes the input,
 * so that a kept Layout can be recognised as out of date.
 */
#include "features/mobile/mobile_chat_row.h"

#include "features/chat/sidebar/row_text_cache.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "l10n/l10n.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"
#include "widgets/verified_badge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mobile_chat_row {

const QString kBookmark = QStringLiteral("M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z");
const QString kBell = QStringLiteral(
    "M13.73 21a2 2 0 0 1-3.46 0M18.63 13A17.9 17.9 0 0 1 18 8M6.26 6.26A5.9 5.9 0 0 0 6 8c0 7-3 9-3 9h14M18 8a6 6 0 "
    "0 0-9.33-5M1 1l22 22");
const QString kOneTick = QStringLiteral("M20 6 9 17l-5-5");
const QString kTwoTicks = QStringLiteral("M2.5 13.5l4 4L15 9M9.5 17.5l2 2L22 9");
const QString kPin = QStringLiteral(
    "M12 17v5M9 10.76V7a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v3.76a2 2 0 0 0 1.11 1.79l1.78.9A2 2 0 0 1 19 15.24V16a1 1 0 0 "
    "1-1 1H6a1 1 0 0 1-1-1v-.76a2 2 0 0 1 1.11-1.79l1.78-.9A2 2 0 0 0 9 10.76Z");
constexpr double kNameLine = 19;     // 15 at a line height of 1.25
constexpr double kPreviewLine = 17;  // 13 on one line

// Makes each size and weight pair once and keeps it for the life of the program. The reference
// points into the hash, where a later insertion may move the entries, so use it before asking for
// another font.
const QFont &font(double size, int weight) {
    // A font made anew looks its glyph engine up again each time it measures a label.
    static QHash<std::pair<double, int>, QFont> fonts;
    const std::pair key{size, weight};
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.insert(key, textFont(size, weight));
    return *it;
}

}  // namespace mobile_chat_row

// The values are avatar side, top padding and initials size, in that order: preset 2 has a 58
// avatar starting 12 below the row's top, with initials of size 20.
MobileChatRow::Variant MobileChatRow::variantOf(qint64 variant) {
    switch (variant) {
    case 0: return {42, 4, 16};
    case 2: return {58, 12, 20};
    default: return {50, 8, 18};
    }
}

// The taller of the avatar and the two text lines decides the height. With preset 2 the avatar
// gives 12 + 58 = 70, as long as the text block is no taller than 58. layout() takes its height
// from here too, so a height asked for beforehand matches the finished row.
double MobileChatRow::heightFor(qint64 variant) {
    const Variant v = variantOf(variant);
    const double text = mobile_chat_row::kNameLine + mobile_home::kLineGap + mobile_chat_row::kPreviewLine +
                        mobile_home::kRowTextBottom;
    return v.topPad + std::max(v.avatar, text);
}

// The first inner hash seeds the outer one, which mixes in the other three. A new input that
// layout() or paint() depends on has to be added here, or a change in it leaves the version as it
// was and the old Layout stays in use. The typing text is hashed along with whether it is set, so
// an empty typing text differs from none.
quint64 MobileChatRow::version(const Input &in) {
    const Chat &c = in.chat;
    return qHashMulti(qHashMulti(0, c.name, c.av, c.txt, c.avatarUrl, c.online, c.unread, c.pin, c.mute),
                      qHashMulti(0, c.group, c.verified, c.mentionCount, c.timeLabel(), c.prev, c.emojiStatus),
                      qHashMulti(0, in.facts.saved, in.facts.typing.value_or(QString()), in.facts.typing.has_value(),
                                 in.facts.draftPreview, in.facts.previewLine, in.facts.checks),
                      qHashMulti(0, in.variant, in.showPin, in.divider));
}

std::shared_ptr<const MobileChatRow::Layout> MobileChatRow::layout(const Input &in, double width, RowTextCache &texts) {
    namespace m = mobile_home;
    namespace r = mobile_chat_row;
    auto d = std::make_shared<Layout>();
    d->variant = variantOf(in.variant);
    d->height = heightFor(in.variant);
    const double x0 = m::kRowPadX + d->variant.avatar + m::kRowAvatarGap;
    const double right = width - m::kRowPadX;
    // The text column can have a negative width in a very narrow row, so it is held at 0 here and
    // at the later elisions.
    const ChatRowFace face = chatRowFace(in.chat, in.facts, std::max(0.0, right - x0));
    d->face = face;
    // The pin mark and the unread badge share one place at the right of the second line, and the
    // badge wins: a pinned chat with unread messages shows only its count.
    d->face.showPin = in.chat.pin && in.showPin && face.unread.isEmpty();
    d->face.showTime = true;
    d->face.time = in.chat.timeLabel();
    // paint() knows no tick, one tick or two, so a value of 5 becomes 2 and a negative one becomes
    // 0.
    d->face.checks = std::clamp(in.facts.checks, 0, 2);
    const double top = d->variant.topPad;
    d->avatar = QRectF(m::kRowPadX, top, d->variant.avatar, d->variant.avatar);
    if (face.onlineDot)
        d->dot =
            QRectF(d->avatar.right() - m::kOnlineDot, d->avatar.bottom() - m::kOnlineDot, m::kOnlineDot, m::kOnlineDot);

    // First line, from the right: time, checks, mute bell; the name takes what is left.
    const double l1 = top, l2 = top + r::kNameLine + m::kLineGap;
    double x = right;
    const double timeW = texts.width(r::font(m::kTimeSize, 400), d->face.time);
    d->timeRect = QRectF(x - timeW, l1, timeW, r::kNameLine);
    x -= timeW;
    if (d->face.checks > 0) {
        x -= 4 + m::kCheck;
        d->checkRect = QRectF(x, l1 + (r::kNameLine - m::kCheck) / 2, m::kCheck, m::kCheck);
    }
    // This gap stands before the name even without ticks or a bell; the bell then takes its own
    // width and 5 more.
    x -= 8;
    if (in.chat.mute) {
        x -= m::kMutedBell;
        d->bellRect = QRectF(x, l1 + (r::kNameLine - m::kMutedBell) / 2, m::kMutedBell, m::kMutedBell);
        x -= 5;
    }
    // The saved messages row shows no verified badge, even if its chat carries the flag.
    const bool verified = in.chat.verified && !in.facts.saved;
    d->community = in.chat.group;
    const double badge = verified ? VerifiedBadge::sideFor(m::kVerified, d->community) : 0;
    const double badgeW = verified ? badge + 4 : 0;
    const QFont &nameFont = r::font(m::kNameSize, 500);
    // The badge's side and its gap of 4 are taken off before eliding, so a long name is shortened
    // and the badge still fits after it.
    d->name = texts.elided(nameFont, face.title, std::max(0.0, x - x0 - badgeW));
    const double nameW = texts.width(nameFont, d->name);
    // The rectangle is as wide as the elided text, not the free space, so the verified badge sits
    // right behind a short name.
    d->nameRect = QRectF(x0, l1, nameW, r::kNameLine);
    if (verified) d->verifiedRect = QRectF(x0 + nameW + 4, l1 + (r::kNameLine - badge) / 2, badge, badge);

    // Second line, from the right: badge or pin mark, mention; the text takes what is left.
    double x2 = right;
    if (!face.unread.isEmpty()) {
        // The width never falls below the height, so a single digit gets a circle and a longer
        // count stretches into a pill.
        const double w =
            std::max(m::kBadgeHeight, texts.width(r::font(m::kBadgeText, 700), face.unread) + 2 * m::kBadgePadX);
        d->badgeRect = QRectF(x2 - w, l2 + (r::kPreviewLine - m::kBadgeHeight) / 2, w, m::kBadgeHeight);
        x2 -= w + 8;
    } else if (d->face.showPin) {
        d->pinRect = QRectF(x2 - m::kPinMark, l2 + (r::kPreviewLine - m::kPinMark) / 2, m::kPinMark, m::kPinMark);
        x2 -= m::kPinMark + 8;
    }
    if (face.mention) {
        const double w = texts.width(r::font(14, 800), QStringLiteral("@"));
        d->mentionRect = QRectF(x2 - w, l2, w, r::kPreviewLine);
        x2 -= w + 6;
    }
    d->previewRect = QRectF(x0, l2, std::max(0.0, x2 - x0), r::kPreviewLine);
    const QFont &prevFont = r::font(m::kPreviewSize, 400);
    // Only a draft has a mark before its text. Its width is reserved here because paint() draws
    // the mark itself and starts the preview after it; the wording and font must be the same in
    // both places.
    const double markW = face.previewKind == ChatRowFace::Preview::draft
                             ? texts.width(prevFont, l10n::tr("Черновик") + QStringLiteral(": "))
                             : 0;
    d->preview = texts.elided(prevFont, face.preview, std::max(0.0, d->previewRect.width() - markW));
    d->avatarAv = in.chat.av;
    d->avatarTxt = in.chat.txt;
    d->divider = in.divider;
    // The line starts under the text, not the avatar, and lies inside the row: at a height of 70
    // it runs from 69.5 to 70.
    d->dividerLine = QRectF(x0, d->height - 0.5, width - x0, 0.5);
    return d;
}

QColor MobileChatRow::dim(const ThemeTokens &t) { return t.isDark() ? mobile_home::kDimDark : t.dim; }
QColor MobileChatRow::faint(const ThemeTokens &t) { return t.isDark() ? mobile_home::kFaintDark : t.faint; }
QColor MobileChatRow::line(const ThemeTokens &t) { return t.isDark() ? mobile_home::kLineDark : t.border; }

std::pair<QColor, QColor> MobileChatRow::badgeColors(const ThemeTokens &t, bool muted) {
    if (!muted) return {t.accent, mobile_home::kWhite};
    if (t.isDark()) return {mobile_home::kMutedBadgeDark, mobile_home::kMutedBadgeTextDark};
    return {t.hover, t.dim};
}

void MobileChatRow::paint(QPainter &p, QPointF origin, const Layout &d, const ThemeTokens &t, bool pressed,
                          const QImage &photo) {
    namespace m = mobile_home;
    namespace r = mobile_chat_row;
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    // The divider's rectangle ends at the row's width and is set even when the divider is off, so
    // its right edge serves as the width of the press fill.
    if (pressed) p.fillRect(QRectF(0, 0, d.dividerLine.right(), d.height), MobileTokens(t).mHover);
    // A row with the bookmark face keeps its icon on the gradient, even when a photo is passed in.
    if (!photo.isNull() && !d.face.bookmark) {
        GradAvatar::paintPhoto(p, d.avatar, photo);
    } else {
        GradAvatarArgs args;
        args.size = d.variant.avatar;
        args.fontSize = d.variant.initials;
        if (d.face.bookmark) args.icon = r::kBookmark;
        args.av = d.avatarAv;
        args.txt = d.avatarTxt;
        GradAvatar::paintFallback(p, d.avatar.topLeft(), args);
    }
    if (!d.dot.isEmpty()) {
        // The pen is centred on the ellipse's edge, so half of the ring lies outside the dot and
        // parts it from the avatar in the surface colour.
        p.setPen(QPen(t.kitSurface, m::kOnlineRing));
        p.setBrush(m::kOnlineDotColor);
        p.drawEllipse(d.dot);
    }
    const QColor dimC = dim(t), faintC = faint(t);
    p.setFont(r::font(m::kNameSize, 500));
    p.setPen(t.text);
    // Text is clipped to its rectangle, so 2 spare pixels keep rounding from cutting the last
    // glyph; the time gets the same on its left.
    p.drawText(d.nameRect.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter, d.name);
    if (!d.verifiedRect.isEmpty())
        VerifiedBadge::paint(p, d.verifiedRect.topLeft(), m::kVerified, d.community, t.accent);
    if (!d.bellRect.isEmpty()) SvgIcon::paintStroked(p, d.bellRect, r::kBell, faintC, 1.8);
    if (d.face.checks > 0)
        SvgIcon::paintStroked(p, d.checkRect, d.face.checks == 2 ? r::kTwoTicks : r::kOneTick,
                              d.face.checks == 2 ? t.accent : faintC, 2);
    p.setFont(r::font(m::kTimeSize, 400));
    p.setPen(faintC);
    p.drawText(d.timeRect.adjusted(-2, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter, d.face.time);

    p.setFont(r::font(m::kPreviewSize, 400));
    QRectF pr = d.previewRect;
    if (d.face.previewKind == ChatRowFace::Preview::typing) {
        p.setPen(t.accent);
    } else if (d.face.previewKind == ChatRowFace::Preview::draft) {
        const QString mark = l10n::tr("Черновик") + QStringLiteral(": ");
        p.setPen(m::kDraftMark);
        p.drawText(pr, Qt::AlignLeft | Qt::AlignVCenter, mark);
        // Moves the left edge past the mark, leaving the preview the width that layout() elided it
        // to.
        pr.setLeft(pr.left() + QFontMetricsF(r::font(m::kPreviewSize, 400)).horizontalAdvance(mark));
        p.setPen(dimC);
    } else {
        p.setPen(dimC);
    }
    p.drawText(pr, Qt::AlignLeft | Qt::AlignVCenter, d.preview);
    if (!d.mentionRect.isEmpty()) {
        p.setFont(r::font(14, 800));
        p.setPen(t.accent);
        p.drawText(d.mentionRect, Qt::AlignCenter, QStringLiteral("@"));
    }
    if (!d.badgeRect.isEmpty()) {
        const auto [fill, text] = badgeColors(t, d.face.mutedPill);
        // Without this the fill would be outlined in the pen left from the text before it.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(d.badgeRect, m::kBadgeHeight / 2, m::kBadgeHeight / 2);
        p.setPen(text);
        p.setFont(r::font(m::kBadgeText, 700));
        p.drawText(d.badgeRect, Qt::AlignCenter, d.face.unread);
    }
    if (!d.pinRect.isEmpty()) SvgIcon::paintStroked(p, d.pinRect, r::kPin, faintC, 1.8);
    if (d.divider) p.fillRect(d.dividerLine, line(t));
    p.restore();
}
