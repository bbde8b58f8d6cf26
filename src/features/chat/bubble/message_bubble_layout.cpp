// The layout step of a message row: from the message, the row's flags, the window's values and
// the list's width to the row's boxes, paragraphs, paint steps and hit elements. Pure: it reads
// only its arguments and keeps nothing.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/kept_rasters.h"
#include "features/chat/bubble/message_bubble_blocks.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/identity.h"
#include "widgets/grad_avatar.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

void paintSelCheck(QPainter &p, const QRectF &box, bool selected, const ThemeTokens &t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = box.adjusted(bubble::kSelCheckBorder / 2, bubble::kSelCheckBorder / 2,
                                       -bubble::kSelCheckBorder / 2, -bubble::kSelCheckBorder / 2);
    if (selected) {
        p.setPen(QPen(t.accent, bubble::kSelCheckBorder));
        p.setBrush(t.accent);
        p.drawEllipse(circle);
        const double s = 12.0 / 24.0;
        const QPointF o = box.center() - QPointF(6, 6);
        QPainterPath check;
        check.moveTo(o + QPointF(20, 6) * s);
        check.lineTo(o + QPointF(9, 17) * s);
        check.lineTo(o + QPointF(4, 12) * s);
        p.setPen(QPen(fixed::kOnColor, 3 * s * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        p.setPen(QPen(t.borderHi, bubble::kSelCheckBorder));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
    p.restore();
}

// What a bubble's outline and fill are made from.
struct BubbleLook {
    QSizeF size;
    BubbleRadii radii;
    bool out = false;
    bool tail = false;
    QRgb fill = 0;
};

// A translucent fill of an antialiased path blends its edge spans, and Qt's raster engine hands
// a blend of more than about a hundred spans to its thread pool: waking the pool for every
// bubble costs far more than the fill (an opaque fill is a plain memory fill and stays cheap).
// Translucent bubbles are therefore drawn from a raster of their look, drawn at whole device
// pixels so that scrolling keeps hitting it. False when the painter's transform is not a plain
// translation and scale (the entrance animation): the caller fills the path then.
bool paintTranslucentBubble(QPainter &p, QPointF at, const QPainterPath &outline, const BubbleLook &look) {
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22()) return false;
    const double dpr = t.m11();
    // The tail reaches 7 beyond the box at the side of its sender.
    constexpr double kReach = 8;
    const QRectF logical(-kReach, 0, look.size.width() + 2 * kReach, look.size.height());
    const QSize pixels(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
    if (pixels.isEmpty() || pixels.width() > 4096 || pixels.height() > 4096) return false;
    struct Key {
        int width, height;
        double radii[4];
        bool out, tail;
        QRgb fill;
        double dpr;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept {
            return qHashMulti(0, k.width, k.height, k.radii[0], k.radii[1], k.radii[2], k.radii[3], k.out, k.tail,
                              k.fill, k.dpr);
        }
    };
    const Key key{int(std::lround(look.size.width() * 64)),
                  int(std::lround(look.size.height() * 64)),
                  {look.radii.topLeft, look.radii.topRight, look.radii.bottomLeft, look.radii.bottomRight},
                  look.out,
                  look.tail,
                  look.fill,
                  dpr};
    // The looks in view and those scrolled past lately (a frame needs a few dozen, a few MB).
    static bubblepaint::KeptRasters<Key, KeyHash> rasters(128);
    const QImage &raster = rasters.get(key, pixels, dpr, [&](QPainter &rp) {
        // Opaque coverage first (a plain fill), then the colour through it as one rectangle.
        rp.setRenderHint(QPainter::Antialiasing);
        rp.scale(dpr, dpr);
        rp.translate(kReach, 0);
        // Only the coverage's alpha counts for the fill through it, so any opaque colour does.
        QColor coverage = QColor::fromRgba(look.fill);
        coverage.setAlpha(255);
        rp.fillPath(outline, coverage);
        rp.resetTransform();
        rp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        rp.fillRect(QRect(QPoint(0, 0), pixels), QColor::fromRgba(look.fill));
    });
    const QPointF device = t.map(at + logical.topLeft());
    const QPointF whole(std::round(device.x()), std::round(device.y()));
    p.drawImage(t.inverted().map(whole), raster);
    return true;
}

}  // namespace

std::shared_ptr<MessageRowLayout> layoutMessage(const Message &m, const MessageRowFlags &flags, const BubbleEnv &env,
                                                double width) {
    auto L = std::make_shared<MessageRowLayout>();
    const ThemeTokens &t = *env.tokens;
    const bool out = m.out;
    L->out = out;
    L->target = CtxTarget{QStringLiteral("msg"), flags.index, out, QString()};
    const double gap = env.channel ? bubble::kTopGapChannel
                                   : (flags.continuesGroup ? bubble::kTopGapContinues : bubble::kTopGapNewGroup);
    const double inner = std::max(40.0, width - 2 * bubble::kRowSidePadding);
    double x0 = bubble::kRowSidePadding;

    // The selection check comes first in selection mode.
    if (env.selecting) {
        const double boxSize = bubble::kSelCheckSize + 2 * bubble::kSelCheckPadding;
        const bool selected = env.selected;
        const double checkX = x0;
        x0 += boxSize + bubble::kSelCheckGap;
        // Centred on the content, whose box is known only at the end; the step reads it then.
        const MessageRowLayout *row = L.get();
        L->rowSteps.push_back(RowPaintStep{[checkX, selected, row](QPainter &p, QPointF, const MessageRowPaint &mp) {
            paintSelCheck(p, row->selCheckBox(checkX), selected, *mp.tokens);
        }});
        L->selCheckX = checkX;
    }
    const double avail = std::max(40.0, bubble::kRowSidePadding + inner - x0);

    if (m.system) {
        BlockList blocks = systemBlock(m, env);
        const QSizeF s = blocks.size();
        const QRectF box(x0 + (avail - s.width()) / 2, gap, s.width(), s.height());
        L->system = true;
        L->bubble = box;
        L->content = QRectF(x0, gap, avail, s.height());
        blocks.emit(*L, box.topLeft(), /*inBubble=*/true);
        L->addHit(box, RowAction{RowAction::Kind::systemChip, m.senderId.value_or(QString()), m.system->actor});
        L->height = gap + s.height();
        return L;
    }

    // The author slot of incoming group messages with a sender name.
    const bool authorSlot = !out && env.groupChat && m.sender && !m.sender->isEmpty();
    double columnX = x0;
    double columnAvail = avail;
    if (authorSlot) {
        columnX += bubble::kAuthorSize + bubble::kAuthorGap;
        columnAvail -= bubble::kAuthorSize + bubble::kAuthorGap;
    }

    // The bubble.
    const BubbleShape shape = bubbleShapeOf(m);
    const double maxBubble = std::min(bubbleMaxWidth(env.windowWidth), columnAvail);
    const QMarginsF pad = shape.frameless ? QMarginsF() : bubblePadding(m, shape);
    const double contentMax = std::max(20.0, maxBubble - pad.left() - pad.right());
    BlockList content = contentBlocks(m, flags, env, shape, contentMax);
    const QSizeF cs = content.size();
    const QSizeF bubbleSize(std::min(maxBubble, cs.width() + pad.left() + pad.right()),
                            cs.height() + pad.top() + pad.bottom());

    // The items under the bubble follow its width.
    QList<FollowChild> under;
    std::vector<BlockList> underBlocks;
    QList<double> underGaps;
    const auto addUnder = [&](double gapAbove, double minWidth, std::function<BlockList(double)> make) {
        underGaps.append(gapAbove);
        auto made = std::make_shared<std::optional<BlockList>>();
        under.append(FollowChild{minWidth, [gapAbove, make, made](double w) {
                                     *made = make(w);
                                     const QSizeF s = (*made)->size();
                                     return QSizeF(s.width(), s.height() + gapAbove);
                                 }});
        underBlocks.emplace_back();
        return made;
    };
    std::vector<std::shared_ptr<std::optional<BlockList>>> made;
    if (env.commentsAvailable) {
        made.push_back(addUnder(bubble::kUnderGapComments, commentsMinWidth(env),
                                [&m, &env](double w) { return commentsBlock(m, env, w); }));
    }
    if (!m.reacts.isEmpty()) {
        made.push_back(addUnder(bubble::kUnderGapReactions, reactionsMinWidth(m),
                                [&m, &env](double w) { return reactionsBlock(m, env, w); }));
    }
    if (env.savedActive && env.tags && !env.tags->isEmpty()) {
        made.push_back(addUnder(bubble::kUnderGapTags, tagsMinWidth(*env.tags),
                                [&m, &env](double w) { return tagsBlock(m, env, w); }));
    }
    const FollowColumn column = followWidthColumn(out, columnAvail, bubbleSize, under);

    const double colLeft = out ? columnX + columnAvail - column.width : columnX;
    const QRectF bubbleBox = column.boxes[0].translated(colLeft, gap);
    L->bubble = bubbleBox;
    L->framed = !shape.frameless;
    double columnHeight = 0;
    for (const QRectF &b : column.boxes) columnHeight = std::max(columnHeight, b.bottom());

    if (L->framed) {
        L->outline = buildBubblePath(bubbleBox.size(), bubbleRadii(out, flags.firstInGroup), out, flags.lastInGroup);
        L->fill = out ? t.accent : ((env.wallpaperImage || !t.isDark()) ? t.bubbleIn : bubble::kIncomingDarkFill);
        const QPainterPath outline = L->outline;
        const QColor fill = L->fill;
        const QPointF at = bubbleBox.topLeft();
        const BubbleLook look{bubbleBox.size(), bubbleRadii(out, flags.firstInGroup), out, flags.lastInGroup,
                              fill.rgba()};
        L->bubbleSteps.push_back(RowPaintStep{[outline, fill, look](QPainter &p, QPointF at, const MessageRowPaint &) {
                                                  if (fill.alpha() < 255 &&
                                                      paintTranslucentBubble(p, at, outline, look))
                                                      return;
                                                  p.save();
                                                  p.setRenderHint(QPainter::Antialiasing);
                                                  p.translate(at);
                                                  p.fillPath(outline, fill);
                                                  p.restore();
                                              },
                                              at});
    }
    L->selectionColor = out ? bubble::kSelectOut : (t.isDark() ? bubble::kSelectInDark : bubble::kSelectInLight);
    content.emit(*L, bubbleBox.topLeft() + QPointF(pad.left(), pad.top()), /*inBubble=*/true);
    if (m.gif) L->gifUrl = m.gif->url;
    if (env.commentsAvailable) L->otherAvatars = env.commentAvatars;

    for (size_t i = 0; i < made.size(); ++i) {
        const QRectF box = column.boxes[int(i) + 1].translated(colLeft, gap);
        if (*made[i]) (*made[i])->emit(*L, box.topLeft() + QPointF(0, underGaps[int(i)]), /*inBubble=*/false);
    }

    // The avatar at the bottom of the last message of a group.
    if (authorSlot) {
        const QRectF slot(x0, gap + columnHeight - bubble::kAuthorSize, bubble::kAuthorSize, bubble::kAuthorSize);
        if (flags.lastInGroup) {
            // Senders repeat down a conversation: their identities are kept per name.
            static QHash<QString, Identity> identities;
            auto known = identities.constFind(*m.sender);
            if (known == identities.constEnd()) {
                if (identities.size() > 2048) identities.clear();
                known = identities.insert(*m.sender, displayFor(*m.sender));
            }
            const Identity &id = *known;
            GradAvatarArgs args{
                .av = id.gradient, .txt = id.initials, .size = bubble::kAuthorSize, .fontSize = bubble::kAuthorFont};
            const QString url = env.avatarUrl.value_or(QString());
            L->avatarUrl = url;
            L->rowSteps.push_back(RowPaintStep{[slot, args, url](QPainter &p, QPointF, const MessageRowPaint &mp) {
                const QImage photo = url.isEmpty() || !mp.image ? QImage() : mp.image(url);
                if (photo.isNull()) {
                    GradAvatar::paintFallback(p, slot.topLeft(), args);
                    return;
                }
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                QPainterPath clip;
                clip.addEllipse(slot);
                p.setClipPath(clip);
                p.drawImage(slot, photo);
                p.restore();
            }});
        }
        if (m.senderId && !m.senderId->isEmpty()) {
            L->addHit(slot, RowAction{RowAction::Kind::author, *m.senderId, *m.sender});
        }
    }

    L->content = QRectF(x0, gap, avail, columnHeight);
    if (env.selecting) L->addHit(L->selCheckBox(L->selCheckX), RowAction{RowAction::Kind::selCheck});
    L->addHit(bubbleBox, RowAction{RowAction::Kind::bubble});
    L->height = gap + columnHeight;
    if (!env.interactive) {
        L->elements.clear();
    }
    return L;
}

RowLayout toRowLayout(std::shared_ptr<MessageRowLayout> layout) {
    RowLayout r;
    r.height = layout->height;
    r.elements = layout->elements;
    r.data = std::move(layout);
    return r;
}

void paintMessageRow(QPainter &p, const QRectF &rect, const MessageRowLayout &L, const MessageRowPaint &given) {
    MessageRowPaint mp = given;
    if (!mp.selectionColor.isValid()) mp.selectionColor = L.selectionColor;
    p.save();
    p.translate(rect.topLeft());
    if (mp.entrance < 1) {
        // Fades in, rises 14 pixels and grows from 0.94 about the sender side's bottom corner.
        const double e = mp.entrance;
        p.setOpacity(p.opacity() * e);
        const QPointF pivot = L.out ? L.content.bottomRight() : L.content.bottomLeft();
        const double s = bubble::kEntranceScaleFrom + (1 - bubble::kEntranceScaleFrom) * e;
        p.translate(0, (1 - e) * bubble::kEntranceOffsetPx);
        p.translate(pivot);
        p.scale(s, s);
        p.translate(-pivot);
    }
    for (const RowPaintStep &step : L.rowSteps) step(p, mp);
    p.save();
    if (mp.snap > 0) {
        const double s = 1 - (1 - bubble::kSnapScaleTo) * mp.snap;
        const QPointF c = L.bubble.center();
        p.setOpacity(p.opacity() * (1 - mp.snap));
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
    }
    for (const RowPaintStep &step : L.bubbleSteps) step(p, mp);
    p.restore();
    p.restore();
}
