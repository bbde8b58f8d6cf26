// The blocks of a bubble in first-match order (sender line, forward header, reply quote, the one
// main block, the meta line), the system chip, and the reactions, comments bar and tag pills
// under a bubble. Sizes come from message_bubble_metrics.h, colours from the tokens given.

#include "features/chat/bubble/message_bubble_blocks.h"

#include "features/chat/bubble/bubble_paint.h"
#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/eq_share_card.h"
#include "features/chat/bubble/favorite_star.h"
#include "features/chat/bubble/kept_rasters.h"
#include "features/chat/bubble/voice_tile.h"
#include "features/chat/link_preview_card/link_preview_card.h"
#include "features/chat/member_tag/member_tag.h"
#include "features/chat/link_preview_card/link_preview_card_metrics.h"

#include "features/chat/bubble/message_bubble_metrics.h"
#include "models/media_kind.h"
#include "models/message.h"
#include "models/sticker.h"
#include "features/chat/bubble/tiles_metrics.h"
#include "data/default_stickers.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/identity.h"
#include "util/markdown_spans.h"
#include "util/text_style.h"
#include "widgets/emoji_picture.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace {

// The icon outlines below are SVG path data. drawIcon keys its kept rasters by the pointer and not
// by the text, so an outline has to stay at one lasting address. A second copy of the same text
// would be rastered again, and a reused buffer could bring back another icon's picture.
const char *kArrow = "M5 12h14M13 6l6 6-6 6";
const char *kPhone =
    "M22 16.9v3a2 2 0 0 1-2.2 2 19.8 19.8 0 0 1-8.6-3.1 19.5 19.5 0 0 1-6-6A19.8 19.8 0 0 1 2.1 4.2 2 2 0 0 1 4.1 "
    "2h3a2 "
    "2 0 0 1 2 1.7c.1.9.4 1.8.7 2.7a2 2 0 0 1-.5 2.1L8 9.8a16 16 0 0 0 6 6l1.3-1.3a2 2 0 0 1 2.1-.4c.9.3 1.8.6 2.7.7a2 "
    "2 0 0 1 1.7 2z";
const char *kPicture =
    "M19 3H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V5a2 2 0 0 0-2-2ZM8.5 8.5h.01M21 15l-5-5L5 21";
const char *kBalloon = "M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z";
const char *kChevron = "M9 18l6-6-6-6";

}  // namespace

namespace bubblepaint {

// Fonts and their metrics are looked up per (size, weight, spacing) once, and the widths of
// short texts (times, names, counts) per font: the layout runs for every row that comes into view.
struct FontEntry {
    // The address of this member is the key of entriesByFont. The entry must therefore stay where
    // it was allocated, and a copy of the font is not found by that lookup.
    QFont font;
    QFontMetricsF metrics;
    // Widths are keyed by text alone because the entry already stands for one size, weight and
    // spacing. The values are rounded up, as textWidth returns them.
    QHash<QString, double> widths;
};
// The caches live as long as the process and are never torn down: a font must not be destroyed
// after the application that made it.
QHash<const QFont *, FontEntry *> &entriesByFont() {
    static auto *byFont = new QHash<const QFont *, FontEntry *>;
    return *byFont;
}
FontEntry &entryOf(double size, int weight, double spacing) {
    static auto &cache = *new QHash<quint64, FontEntry *>;
    // Size and spacing are counted in 1/64 steps and packed beside the weight: size 13.5 gives 864
    // in the high half, weight 600 fills bits 16 to 31, and spacing 0.5 gives 32 in the low 16
    // bits. The mask on the spacing keeps a negative value from spilling into the weight: -0.2
    // becomes -13, stored as 65523. Sizes that round to the same step share one font.
    const quint64 key = (quint64(std::lround(size * 64)) << 32) | (quint64(weight & 0xFFFF) << 16) |
                        quint64(std::lround(spacing * 64) & 0xFFFF);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The colour is left invalid because only the font is taken from this style.
        TextStyle style = ts(QColor(), {.size = size, .weight = weight});
        if (spacing != 0) style.letterSpacing = spacing;
        const QFont font = style.font();
        // The hash stores a pointer, so the entry keeps its address when the hash grows and moves
        // its slots. References handed out by fontOf, and the pointers painters keep, depend on
        // that.
        it = cache.insert(key, new FontEntry{font, QFontMetricsF(font), {}});
        entriesByFont().insert(&(*it)->font, *it);
    }
    return **it;
}
// The reference stays valid for the life of the process, so a paint closure may keep a plain
// pointer to the font. Keeping the pointer rather than a copy also lets metricsOf and textWidth
// find the entry by address.
const QFont &fontOf(double size, int weight, double spacing) { return entryOf(size, weight, spacing).font; }
// Every font of the blocks comes from fontOf, so its entry is found by address.
const QFontMetricsF &metricsOf(const QFont &font) {
    // A font with an entry is resolved by one pointer lookup. Entries are not freed, so no other
    // font can turn up at a known address. A copy of such a font, like the one a closure capturing
    // by value holds, misses here and goes through the text key below, which costs more but gives
    // metrics for the same font.
    if (FontEntry *e = entriesByFont().value(&font)) return e->metrics;
    static auto &cache = *new QHash<QString, QFontMetricsF *>;
    const QString key = font.key();
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, new QFontMetricsF(font));
    return **it;
}
// Returns the advance rounded up to a whole unit, so 41.2 becomes 42. A box sized by this width is
// never narrower than its text, so drawLine does not elide a line that was given its own measured
// width.
double textWidth(const QString &text, const QFont &font) {
    FontEntry *e = entriesByFont().value(&font);
    // Texts over 32 characters, and fonts without an entry, are measured on each call. This keeps
    // message-length strings out of the cache, where they would rarely be asked for twice.
    if (!e || text.size() > 32) return std::ceil(metricsOf(font).horizontalAdvance(text));
    auto it = e->widths.constFind(text);
    if (it != e->widths.constEnd()) return *it;
    // The cache is emptied as a whole once it has passed 4096 texts, which bounds its memory
    // without tracking use. The clearing comes before the insert, so the new width survives it.
    if (e->widths.size() > 4096) e->widths.clear();
    const double w = std::ceil(e->metrics.horizontalAdvance(text));
    e->widths.insert(text, w);
    return w;
}
double lineHeight(const QFont &font) { return std::ceil(metricsOf(font).height()); }
// Draws one line with `topLeft` as the top of the line box, not the baseline: the font's ascent is
// added below because QPainter places text by its baseline. A `maxWidth` above zero elides the
// text at the right, and zero or less draws it whole.
void drawLine(QPainter &p, QPointF topLeft, const QString &text, const QFont &font, const QColor &color,
              double maxWidth) {
    const QFontMetricsF &fm = metricsOf(font);
    const QString shown = maxWidth > 0 ? fm.elidedText(text, Qt::ElideRight, maxWidth) : text;
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()), shown);
}

// Paints an SVG path into `box` through a kept raster. Everything that changes the pixels has to
// be part of the key: path, colour with alpha, size in pixels, stroke and pixel ratio. A new
// drawing parameter left out of the key would make different looks share one picture.
void drawIcon(QPainter &p, const QRectF &box, const char *path, const QColor &color, double stroke) {
    // Rows paint the same few icons in every frame: keep each one's raster by its look, rather
    // than writing its document and looking it up by that text every time.
    struct Key {
        // Compared and hashed as an address, which is cheap but ties callers to outlines stored at
        // fixed places, such as the constants at the top.
        const char *path;
        QRgb color;
        int width, height;
        double stroke, dpr;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept {
            return qHashMulti(0, quintptr(k.path), k.color, k.width, k.height, k.stroke, k.dpr);
        }
    };
    static KeptRasters<Key, KeyHash, QPixmap> rasters(256);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
    // A box without area would ask for a raster without pixels, so it draws nothing.
    if (pixels.isEmpty()) return;
    const Key key{path, color.rgba(), pixels.width(), pixels.height(), stroke, dpr};
    // The callback draws in raster pixels: its target is the full pixel size at the origin, not
    // the logical box.
    const QPixmap &raster = rasters.get(key, pixels, dpr, [&](QPainter &rp) {
        SvgIcon::paint(
            rp, QRectF(QPointF(0, 0), QSizeF(pixels)),
            SvgIconArgs{.path = QString::fromLatin1(path), .size = box.width(), .color = color, .strokeWidth = stroke});
    });
    // The target size is the raster's pixel count divided by the ratio, not the box itself, so one
    // raster pixel covers one device pixel. A 15 wide box at ratio 1.25 needs 18.75, rounded up to
    // 19 pixels, and is drawn 15.2 wide instead of being squeezed and blurred.
    p.drawPixmap(QRectF(box.topLeft(), QSizeF(pixels) / dpr), raster, QRectF(raster.rect()));
}

void drawOutlinedBox(QPainter &p, const QRectF &box, double radius, const QColor &pen, const QColor &brush,
                     bool clearUnder) {
    // Both paths below draw through this one closure, so the direct drawing and the raster cannot
    // drift apart. The half-unit inset keeps the one-unit outline inside the box, because a pen is
    // centred on its path.
    const auto inPlace = [&](QPainter &into, const QRectF &at) {
        into.save();
        into.setRenderHint(QPainter::Antialiasing);
        into.setPen(QPen(pen, 1));
        into.setBrush(brush);
        into.drawRoundedRect(at.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        into.restore();
    };
    // A translucent antialiased fill or outline of more than about a hundred spans goes to Qt's
    // fill thread pool, and waiting for it costs far more than the box. Onto clear pixels (a
    // row's kept picture) the box is therefore copied from a raster drawn once per look and place
    // within a device pixel: the copy is the very pixels drawing in place gives there. Over
    // anything else (blending rounds differently), through a painter that is not a plain
    // translation and scale (the entrance animation), or opaque (a plain memory fill), it is
    // drawn in place.
    const QTransform t = p.deviceTransform();
    const bool translucent = pen.alpha() < 255 || brush.alpha() < 255;
    // The raster is used only when the area under the box is clear, a colour is translucent, and
    // the transform is a plain move with one positive scale for both axes. A rotation, a mirroring
    // or an uneven scale fails the test and the box is drawn in place.
    if (!clearUnder || !translucent || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22()) {
        inPlace(p, box);
        return;
    }
    const double dpr = t.m11();
    const QPointF device = t.map(box.topLeft());
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    // The fraction of a device pixel the box starts at. For a corner mapped to 10.25 the whole
    // part is 10 and the phase 0.25. The raster is drawn with this offset so that its antialiased
    // edges match those of drawing in place.
    const QPointF phase = device - whole;
    // The phase is added before rounding up, and one more pixel leaves room for the far edge. A 40
    // wide box at scale 1.5 with phase 0.25 gives ceil(60.25) + 1 = 62 pixels.
    const QSize pixels(int(std::ceil(box.width() * dpr + phase.x())) + 1,
                       int(std::ceil(box.height() * dpr + phase.y())) + 1);
    // A very large box is drawn directly, so that one long shape does not hold a huge picture in
    // the cache.
    if (pixels.isEmpty() || pixels.width() > 2048 || pixels.height() > 2048) {
        inPlace(p, box);
        return;
    }
    struct Key {
        double width, height, radius;
        QRgb pen, brush;
        double dpr, phaseX, phaseY;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept {
            return qHashMulti(0, k.width, k.height, k.radius, k.pen, k.brush, k.dpr, k.phaseX, k.phaseY);
        }
    };
    // The chips in view and those scrolled past lately: a few KB each.
    static KeptRasters<Key, KeyHash> rasters(256);
    // The phase belongs to the key because the same box at another fraction of a pixel has
    // different edge pixels. A scroll by whole device pixels leaves the phase alone and finds the
    // same raster again.
    const Key key{box.width(), box.height(), radius, pen.rgba(), brush.rgba(), dpr, phase.x(), phase.y()};
    const QImage &raster = rasters.get(key, pixels, dpr, [&](QPainter &rp) {
        // The translation comes before the scale, so the phase counts in device pixels. In the
        // other order it would be multiplied by the scale and the box would land off its place.
        rp.translate(phase);
        rp.scale(dpr, dpr);
        inPlace(rp, QRectF(QPointF(0, 0), box.size()));
    });
    // Mapping the whole device pixel back to logical coordinates puts the raster exactly on the
    // pixel grid. The fraction is already drawn into it, so using the box's own corner here would
    // apply it twice.
    p.drawImage(t.inverted().map(whole), raster);
}

// The time comes ready formatted with the message, and an edited one gains the localized mark
// after a dot, as in "12:30 · изм.".
QString timeText(const Message &m) {
    QString s = m.time;
    if (m.edited) s += QStringLiteral(" · ") + l10n::tr("изм.");
    return s;
}

}  // namespace bubblepaint

// A built-in sticker as the renderer draws it; none when the id is not one of the loaded ones.
std::optional<CustomSticker> builtinStickerRecord(const QString &id) {
    (void)DefaultStickers::ensureLoaded();  // completes without suspending
    const std::optional<BuiltinSticker> b = DefaultStickers::byId(id);
    // An unknown id is an ordinary result and not an error: contentBlocks then draws the sticker's
    // fallback emoji.
    if (!b) return std::nullopt;
    return CustomSticker{.id = b->id, .format = b->format, .data = b->data, .pack = b->pack, .emoji = b->emoji};
}

namespace {

struct Colors {
    QColor text, meta, accentText, dim;
};
// Own bubbles take fixed white tones whatever the theme, while incoming ones take the theme's
// colours. The values are listed in the order of the fields of Colors, so reordering those fields
// would silently swap colours. The meta colour assumes a framed bubble, and contentBlocks replaces
// its own copy where the shape is frameless.
Colors colorsOf(const Message &m, const ThemeTokens &t) {
    if (m.out) return {bubble::kWhite, bubbleMetaColor(true, false, t), bubble::kWhite, bubble::kWhite80};
    return {t.text, bubbleMetaColor(false, false, t), t.accentText, t.dim};
}

// The meta line: signature, time with the edit mark, and for own messages the read checks.
struct Meta {
    QString text;
    bool checks = false;
    double checkSize = bubble::kCheckSizeMeta;
    QSizeF size;
    // Shared so that the copies of Meta captured by paint closures use one shaped text instead of
    // shaping it again.
    std::shared_ptr<QStaticText> shaped;  // the text shaped once, drawn in every frame
};
// Measures and shapes the meta line once, at layout time, so that painting only places it. The
// pill form leaves out the author's signature and takes its own check size. The read checks depend
// on isOwnMessage and the user's id, not on the `out` flag the colours use.
Meta metaOf(const Message &m, const BubbleEnv &env, bool pill) {
    Meta meta;
    meta.text = (!pill && !m.authorSignature.isEmpty() ? m.authorSignature + QStringLiteral(", ") : QString()) +
                bubblepaint::timeText(m);
    meta.checks = isOwnMessage(m, env.myUserId);
    meta.checkSize = pill ? bubble::kCheckSizePill : bubble::kCheckSizeMeta;
    const QFont &f = bubblepaint::fontOf(bubble::kMetaSize);
    // The width holds the text and, for own messages, the gap and the checks after it. The height
    // is the taller of the two, and paintMeta centres both in it.
    meta.size = QSizeF(bubblepaint::textWidth(meta.text, f) + (meta.checks ? bubble::kMetaGap + meta.checkSize : 0),
                       std::max(bubblepaint::lineHeight(f), meta.checks ? meta.checkSize : 0.0));
    meta.shaped = std::make_shared<QStaticText>(meta.text);
    // Plain text is forced because QStaticText otherwise guesses the format, and a signature with
    // angle brackets in it could be read as markup.
    meta.shaped->setTextFormat(Qt::PlainText);
    meta.shaped->setPerformanceHint(QStaticText::AggressiveCaching);
    // Shapes the text ahead of the first frame. paintMeta has to set this same font, or Qt would
    // lay the text out again while painting.
    meta.shaped->prepare(QTransform(), f);
    return meta;
}
// Places the text at the left and the checks against the right end of the measured width, both
// centred in its height. Whether the checks are single or double is read from the paint state, so
// a message that becomes seen needs a repaint and no new layout.
void paintMeta(QPainter &p, QPointF at, const Meta &meta, const QColor &color, const MessageRowPaint &mp) {
    const QFont &f = bubblepaint::fontOf(bubble::kMetaSize);
    const double textH = bubblepaint::lineHeight(f);
    p.setFont(f);
    p.setPen(color);
    p.drawStaticText(at + QPointF(0, (meta.size.height() - textH) / 2), *meta.shaped);
    if (meta.checks) {
        const QRectF box(at.x() + meta.size.width() - meta.checkSize,
                         at.y() + (meta.size.height() - meta.checkSize) / 2, meta.checkSize, meta.checkSize);
        bubblepaint::drawIcon(p, box, mp.seen ? bubblepaint::kDoubleCheck : bubblepaint::kSingleCheck, color, 2);
    }
}
Block metaRow(const Message &m, const BubbleEnv &env, const QColor &color) {
    const Meta meta = metaOf(m, env, false);
    Block b;
    // The space above the line is part of the block's height, and the painter steps down by the
    // same amount. The two must change together.
    b.size = QSizeF(meta.size.width(), meta.size.height() + bubble::kMetaRowTop);
    b.paint = [meta, color](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        paintMeta(p, at + QPointF(0, bubble::kMetaRowTop), meta, color, mp);
    };
    return b;
}
Block timePill(const Message &m, const BubbleEnv &env) {
    const Meta meta = metaOf(m, env, true);
    Block b;
    // The 14 and 6 are twice the inset of 7 and 3 that the painter gives the text, so the meta
    // line sits centred in the pill.
    b.size = QSizeF(meta.size.width() + 14, meta.size.height() + 6);
    b.paint = [meta](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bubble::kPillBg);
        p.drawRoundedRect(QRectF(at, QSizeF(meta.size.width() + 14, meta.size.height() + 6)), bubble::kPillRadius,
                          bubble::kPillRadius);
        p.restore();
        paintMeta(p, at + QPointF(7, 3), meta, bubble::kWhite, mp);
    };
    return b;
}

std::shared_ptr<TolvarLinkText> paragraph(const TolvarLinkTextInput &input, double width, const BubbleEnv &env) {
    // A row laid out again for what lies beside its text (a reaction, a saved tag) takes its
    // paragraph as it was, shaped and wrapped. One with spoilers is made anew: a new layout
    // veils them again, as it always did.
    for (const std::shared_ptr<TolvarLinkText> &kept : env.keptTexts) {
        // The cheap tests come before the comparison of the whole input, and a null entry is
        // passed over. The width is compared exactly, because a text wrapped at even a slightly
        // different width may break its lines elsewhere.
        if (kept && kept->laidOutWidth() == width && kept->spoilers().empty() && kept->input() == input) return kept;
    }
    auto text = std::make_shared<TolvarLinkText>();
    text->setInput(input);
    text->layout(width);
    return text;
}

// Wraps a laid out text as a block. The block holds the text by shared pointer, which emit copies
// into the layout's `texts`, while the painter gets only the raw pointer. The layout's `texts`
// must therefore live as long as its paint steps.
Block textBlockOf(std::shared_ptr<TolvarLinkText> text, bool main) {
    Block b;
    b.size = text->size();
    b.text = text;
    b.mainText = main;
    TolvarLinkText *raw = text.get();
    b.paint = [raw, main](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        // Only the main text shows the row's selection. Any other text, such as a translation,
        // gets the empty range 0 to 0, because the selected positions count characters of the main
        // text.
        raw->paint(p, at, mp.twinkle, main ? mp.selection : std::pair<int, int>{0, 0}, mp.selectionColor);
    };
    return b;
}

Block linkCardBlock(const LinkPreview &preview, bool mine, const BubbleEnv &env, double maxWidth) {
    auto card = std::make_shared<const LinkPreviewCard>(preview, mine, maxWidth, env.tokens->fontScale);
    Block b;
    b.size = card->size();
    const QString url = card->pictureUrl();
    // The address and width are passed on so that the row can ask for the picture. A card without
    // one leaves both unset and paints with a null image.
    if (!url.isEmpty()) {
        b.pictures = {url};
        b.pictureWidth = card->pictureWidth();
    }
    if (env.interactive) {
        const LinkPreviewCard::Tap tap = card->tap();
        b.hits.append({QRectF(QPointF(), b.size), RowAction{RowAction::Kind::linkCard, tap.url, tap.slug}});
    }
    b.paint = [card, url](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        // The picture is asked for on each paint, so one that arrives later shows without a new
        // layout. Until then the image is null, and `failed` lets the card tell a picture still on
        // its way from one that will not come.
        const QImage picture = url.isEmpty() || !mp.image ? QImage() : mp.image(url);
        const bool failed = !url.isEmpty() && mp.imageFailed && mp.imageFailed(url);
        card->paint(p, at, *mp.tokens, picture, failed);
    };
    return b;
}

Block pollBlock(const Message &m, const BubbleEnv &env) {
    // A row without a given time falls back to the clock. It is read once, so the whole poll is
    // laid out against one moment.
    const qint64 now = env.nowMs > 0 ? env.nowMs : QDateTime::currentMSecsSinceEpoch();
    auto poll = std::make_shared<PollBubbleLayout>(PollBubble::layout(m, isOwnMessage(m, env.myUserId), env.pollView,
                                                                      env.windowWidth, env.tokens->fontScale, now));
    Block b;
    b.size = poll->size;
    if (env.interactive) {
        // The layout gives each tap area its option and kind of tap, and both travel in the
        // action. The areas are relative to the block, and emit moves them to their place in the
        // row.
        for (const PollBubbleLayout::Hit &hit : poll->hits) {
            RowAction a{RowAction::Kind::poll, hit.optionId};
            a.pollTap = hit.tap;
            b.hits.append({hit.rect, a});
        }
        // Only a poll with an add box reports a field rectangle, from which emit fills the
        // layout's `pollField`.
        if (poll->addBox) b.pollField = poll->addField;
    }
    b.paint = [poll](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        PollBubble::paint(p, at, *poll, *mp.tokens);
    };
    return b;
}

Block photoTile() {
    Block b;
    b.size = QSizeF(bubble::kPhotoTileW, bubble::kPhotoTileH);
    b.paint = [](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const ThemeTokens &t = *mp.tokens;
        const QRectF box(at, QSizeF(bubble::kPhotoTileW, bubble::kPhotoTileH));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.cardBg);
        p.drawRoundedRect(box, bubble::kPhotoTileRadius, bubble::kPhotoTileRadius);
        p.restore();
        bubblepaint::drawIcon(p, QRectF(box.center() - QPointF(17, 17), QSizeF(34, 34)), kPicture, t.faint, 1.5);
    };
    return b;
}

RowAction::Kind actionOf(AttachmentHitKind kind) {
    switch (kind) {
    case AttachmentHitKind::open: return RowAction::Kind::mediaOpen;
    case AttachmentHitKind::cancel: return RowAction::Kind::uploadCancel;
    case AttachmentHitKind::retry: return RowAction::Kind::retry;
    case AttachmentHitKind::fileRow: return RowAction::Kind::fileRow;
    case AttachmentHitKind::audio: return RowAction::Kind::audioTile;
    case AttachmentHitKind::cover: return RowAction::Kind::audioCover;
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind is added without an action.
    return RowAction::Kind::none;
}

// The message's attachments at `maxWidth`. `withMessage` is false where the bubble hands the
// view no message (photos and videos without a caption): no audio tiles, no per-file progress.
Block attachmentsBlock(const Message &m, const BubbleEnv &env, double maxWidth, double radius,
                       bool withMessage = true) {
    AttachmentsView view;
    view.media = m.media;
    view.out = m.out;
    view.uploading = m.status == QLatin1String("uploading");
    view.failed = m.status == QLatin1String("failed");
    view.hasMessage = withMessage;
    view.canCancel = env.interactive;
    view.canRetry = env.interactive;
    view.maxWidth = maxWidth;
    view.selected = env.selected;
    view.radius = radius;
    if (withMessage) view.audio = env.audio;
    // Layout runs once, and the result is shared unchanged with the painter. The tap areas, video
    // slots and upload boxes below are read from the same object, so they agree with what is
    // drawn.
    const auto L = std::make_shared<const AttachmentsLayout>(view.layout());
    Block b;
    b.size = L->size;
    b.pictures = L->pictures;
    b.pictureWidth = maxWidth;
    b.localPictures = L->localPictures;
    // The key is copied into the painter because the closure may outlive the message it was laid
    // out from.
    const QString key = m.viewKey();
    b.paint = [L, key, withMessage](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        AttachmentsPaint ap;
        ap.tokens = mp.tokens;
        ap.progress = mp.uploadProgress;
        if (withMessage) ap.fileProgress = mp.fileProgress;
        ap.picture = mp.image;
        ap.pictureFailed = mp.imageFailed;
        // These inner closures hold `mp` and `key` by reference. That is sound only because they
        // are used within this one paint call, so AttachmentsPaint must not be kept beyond it.
        if (mp.video) ap.video = [&mp, &key](int index) { return mp.video(key, index); };
        if (mp.audioTime) ap.audioTime = [&mp, &key](int index) { return mp.audioTime(key, index); };
        AttachmentsView::paint(p, at, *L, ap);
    };
    if (env.interactive)
        for (const AttachmentHit &hit : L->hits)
            b.hits.append({hit.rect, RowAction{.kind = actionOf(hit.kind), .mediaIndex = hit.index}});
    for (const AttachmentTile &tile : L->tiles)
        if (tile.video) b.videos.push_back({tile.index, tile.rect, m.media.at(tile.index)});
    // While uploading, the album counts as one box and each row as a box of its own, so two photos
    // in an album and one file give two boxes.
    if (view.uploading) {
        if (!L->album.isEmpty()) b.uploadBoxes.append(L->album);
        for (const AttachmentRow &row : L->rows) b.uploadBoxes.append(row.rect);
    }
    for (const AttachmentRow &row : L->rows) {
        // One row being the current audio is enough to mark the block, and emit merges this flag
        // into the row's layout in the same way.
        b.currentAudio = b.currentAudio || row.current;
        if (row.audio) b.audioColumns.push_back({row.index, row.column, row.shown});
    }
    return b;
}

Block senderLine(const Message &m, const BubbleEnv &env, const ThemeTokens &) {
    // The sender must be set here. contentBlocks checks that it is present and not empty before
    // calling.
    const QString name = *m.sender;
    static QHash<QString, QColor> nameColors;  // names repeat down a conversation
    auto known = nameColors.constFind(name);
    if (known == nameColors.constEnd()) {
        // The cache is dropped as a whole when it has grown past 2048 names. The clearing
        // invalidates `known`, which is why the insert below assigns it anew.
        if (nameColors.size() > 2048) nameColors.clear();
        known = nameColors.insert(name, Css::color(displayFor(name).nameColor));
    }
    QColor color = *known;
    // In a guild the member's own colour wins over the one derived from the name. The cached entry
    // is left alone, because the same name may appear elsewhere without a member colour.
    if (env.guildId && m.senderId && env.memberColor) color = *env.memberColor;
    const QFont &f = bubblepaint::fontOf(bubble::kSenderSize, 600);
    const double nameW = bubblepaint::textWidth(name, f);
    const std::optional<MemberTag> tag = m.senderTag ? std::optional<MemberTag>(*m.senderTag) : std::nullopt;
    const QSizeF tagSize = tag ? membertag::size(*tag, 1.0, bubble::kSenderTagMaxWidth) : QSizeF();
    const double tagW = tagSize.width();
    const double badges = m.nameBadges.size() * (bubble::kSenderBadge + 3);
    Block b;
    // The width adds up the name, a gap of 3 and a dot for each badge, and a gap of 5 before the
    // tag if there is one. The painter and the tag's tap area walk the same offsets, so a changed
    // gap has to be changed in all three places.
    b.size = QSizeF(nameW + badges + (tagW > 0 ? 5 + tagW : 0), std::max(bubblepaint::lineHeight(f), tagSize.height()));
    const qsizetype badgeCount = m.nameBadges.size();
    // A pointer is captured because capturing the reference by value would copy the font, and the
    // copy would miss the lookup by address in metricsOf.
    const QFont *nameFont = &f;
    b.paint = [name, nameFont, color, nameW, badgeCount, tagW, tag](QPainter &p, QPointF at,
                                                                    const MessageRowPaint &mp) {
        const QFont &f = *nameFont;
        bubblepaint::drawLine(p, at, name, f, color);
        double x = at.x() + nameW;
        for (qsizetype i = 0; i < badgeCount; ++i) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(mp.tokens->accent);
            p.drawEllipse(QRectF(x + 3, at.y() + (bubblepaint::lineHeight(f) - bubble::kSenderBadge) / 2,
                                 bubble::kSenderBadge, bubble::kSenderBadge));
            p.restore();
            x += bubble::kSenderBadge + 3;
        }
        if (tag) {
            const double h = membertag::size(*tag, 1.0, bubble::kSenderTagMaxWidth).height();
            membertag::paint(p, QPointF(x + 5, at.y() + (bubblepaint::lineHeight(f) - h) / 2), *mp.tokens, *tag,
                             bubble::kSenderTagMaxWidth);
        }
    };
    // The badge answers first: a tap on it shows the member's role.
    if (tag && env.interactive) {
        // Starts where the painter ends up after the name and the badges. This area has to be
        // appended before the one for the whole line, which covers it.
        const double x = nameW + badges + 5;
        b.hits.append({QRectF(x, (b.size.height() - tagSize.height()) / 2, tagW, tagSize.height()),
                       RowAction{RowAction::Kind::memberTag}});
    }
    if (m.senderId && !m.senderId->isEmpty()) {
        b.hits.append({QRectF(QPointF(), b.size), RowAction{RowAction::Kind::senderLine, *m.senderId, name}});
    }
    return b;
}

Block forwardHeader(const Message &m, const Colors &c, const ThemeTokens &t) {
    const ForwardInfo &fw = *m.forwarded;
    const QString label = l10n::tr("Переслано от");
    // A forward without a name shows the localized word for an unknown source. The tap action
    // below still carries the original name, even when it is empty.
    const QString name = fw.fromName.isEmpty() ? l10n::tr("Неизвестно") : fw.fromName;
    const QFont &lf = bubblepaint::fontOf(bubble::kForwardLabelSize);
    const QFont &nf = bubblepaint::fontOf(bubble::kForwardNameSize, 700);
    const QColor labelColor = m.out ? bubble::kWhite80 : t.dim;
    const QColor nameColor = m.out ? bubble::kWhite : t.accentText;
    Block b;
    const double lh = bubblepaint::lineHeight(lf);
    b.size = QSizeF(std::max(bubblepaint::textWidth(label, lf), bubblepaint::textWidth(name, nf)),
                    lh + bubblepaint::lineHeight(nf));
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &) {
        bubblepaint::drawLine(p, at, label, lf, labelColor);
        bubblepaint::drawLine(p, at + QPointF(0, lh), name, nf, nameColor);
    };
    if (fw.fromId && !fw.fromId->isEmpty()) {
        // Only the name on the second line can be tapped, and only when the origin has an id. The
        // area starts at `lh`, the height of the label above.
        b.hits.append({QRectF(0, lh, bubblepaint::textWidth(name, nf), bubblepaint::lineHeight(nf)),
                       RowAction{RowAction::Kind::forwardOrigin, *fw.fromId, fw.fromName}});
    }
    (void)c;
    return b;
}

Block replyQuote(const Message &m, const BubbleEnv &env, double maxWidth) {
    const ThemeTokens &t = *env.tokens;
    const ReplyQuote &q = *env.reply;
    const QFont &nf = bubblepaint::fontOf(12, 600);
    const QFont &tf = bubblepaint::fontOf(12);
    // The quote is one line: it is localized first, then its spoilers are hidden, and last
    // simplified() turns line breaks and runs of spaces into single spaces. Without the middle
    // step the quote would reveal text that is veiled in the message itself.
    const QString text = previewWithoutSpoilers(l10n::localizeQuote(q.text)).simplified();
    const QString name = env.replyName;
    // The text gets the smallest of its own width, the quote limit and the room left inside the
    // padding. drawLine elides it at this width, so a long message cannot widen the bubble.
    const double textW = std::min({bubble::kQuoteTextMax, bubblepaint::textWidth(text, tf),
                                   maxWidth - bubble::kQuotePad.left() - bubble::kQuotePad.right()});
    // The box is as wide as the wider of the name and the text but stays within the available
    // width, so a long name is elided too.
    const double innerW = std::min(maxWidth - bubble::kQuotePad.left() - bubble::kQuotePad.right(),
                                   std::max(bubblepaint::textWidth(name, nf), textW));
    const double nh = bubblepaint::lineHeight(nf);
    Block b;
    b.size = QSizeF(innerW + bubble::kQuotePad.left() + bubble::kQuotePad.right(),
                    nh + bubblepaint::lineHeight(tf) + bubble::kQuotePad.top() + bubble::kQuotePad.bottom());
    const QSizeF size = b.size;
    const QColor fill = m.out ? bubble::kOutQuoteFill : t.accentSoft;
    const QColor strong = m.out ? bubble::kWhite : t.accentText;
    const QColor soft = m.out ? bubble::kWhite80 : t.dim;
    const QFont *nameFont = &nf;
    const QFont *textFont = &tf;
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &) {
        const QRectF box(at, size);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(box, bubble::kQuoteRadius, bubble::kQuoteRadius);
        // The clip rounds both the fill and the bar at the left. Without it the square corners of
        // the bar would stick out of the rounded box.
        p.setClipPath(clip);
        p.fillRect(box, fill);
        p.fillRect(QRectF(box.left(), box.top(), bubble::kQuoteBar, box.height()), strong);
        p.restore();
        const QPointF in = at + QPointF(bubble::kQuotePad.left(), bubble::kQuotePad.top());
        bubblepaint::drawLine(p, in, name, *nameFont, strong, innerW);
        bubblepaint::drawLine(p, in + QPointF(0, nh), text, *textFont, soft, textW);
    };
    b.hits.append({QRectF(QPointF(), b.size), RowAction{RowAction::Kind::replyQuote, q.msgId}});
    return b;
}

Block callRow(const Message &m, const BubbleEnv &env) {
    const ThemeTokens &t = *env.tokens;
    const CallLog &call = *m.call;
    const bool placed = userPlacedCall(call, m.out, env.myUserId);
    const CallTitle title = callTitle(call, placed);
    // The message's time goes into this line, and contentBlocks adds no meta row under a call.
    const QString sub = callSubline(call, m.time);
    const Colors c = colorsOf(m, t);
    const QColor warn = t.isDark() ? bubble::kWarnDark : bubble::kWarnLight;
    const QColor arrow = title.warn ? warn : t.accent;
    const QColor titleColor = title.warn ? warn : c.text;
    const QFont &tf = bubblepaint::fontOf(13.5, 600);
    const QFont &sf = bubblepaint::fontOf(11.5);
    const double textW = std::max(bubblepaint::textWidth(title.title, tf), bubblepaint::textWidth(sub, sf));
    const double th = bubblepaint::lineHeight(tf);
    Block b;
    // From left to right: the tile, a gap of 10, the text, a gap of 16 and the button. The painter
    // and the tap area at the end use the same sums, so a change here has to be repeated there.
    b.size = QSizeF(bubble::kCallTile + 10 + textW + 16 + bubble::kCallButton,
                    std::max(bubble::kCallTile, th + 1 + bubblepaint::lineHeight(sf)));
    const double h = b.size.height();
    // In radians, turning an arrow that points right. With y growing downwards, -0.6 is about -34
    // degrees, which points up and to the right for a call the user placed; 2.5 is about 143
    // degrees, which points down and to the left for one received.
    const double angle = placed ? -0.6 : 2.5;
    const QColor meta = c.meta;
    const QColor text = c.text;
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(at.x(), at.y() + (h - bubble::kCallTile) / 2, bubble::kCallTile, bubble::kCallTile);
        p.setPen(Qt::NoPen);
        p.setBrush(scaledAlpha(arrow, 0.14));
        p.drawRoundedRect(tile, bubble::kCallTileRadius, bubble::kCallTileRadius);
        // The origin moves to the tile's centre before the rotation, so the arrow turns about its
        // own middle. Its box is centred on zero for that reason, and the restore afterwards keeps
        // the text upright.
        p.translate(tile.center());
        p.rotate(angle * 180.0 / M_PI);
        bubblepaint::drawIcon(p, QRectF(-7.5, -7.5, 15, 15), kArrow, arrow, 2);
        p.restore();
        const double tx = at.x() + bubble::kCallTile + 10;
        const double ty = at.y() + (h - th - 1 - bubblepaint::lineHeight(sf)) / 2;
        bubblepaint::drawLine(p, QPointF(tx, ty), title.title, tf, titleColor);
        bubblepaint::drawLine(p, QPointF(tx, ty + th + 1), sub, sf, meta);
        const QRectF button(tx + textW + 16, at.y() + (h - bubble::kCallButton) / 2, bubble::kCallButton,
                            bubble::kCallButton);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(scaledAlpha(meta, 0.35), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), bubble::kCallButtonRadius, bubble::kCallButtonRadius);
        p.restore();
        bubblepaint::drawIcon(p, QRectF(button.center() - QPointF(7.5, 7.5), QSizeF(15, 15)), kPhone, text, 1.8);
    };
    // Only the button calls back, not the whole row. A mode other than "video" starts an audio
    // call.
    b.hits.append({QRectF(bubble::kCallTile + 10 + textW + 16, (h - bubble::kCallButton) / 2, bubble::kCallButton,
                          bubble::kCallButton),
                   RowAction{RowAction::Kind::callBack, call.mode == QLatin1String("video") ? "video" : "audio"}});
    return b;
}

Block gifTile(const Message &m, const BubbleEnv &env) {
    const GifData &gif = *m.gif;
    const double h = gifTileHeight(gif);
    const bool allowed = !gif.url.isEmpty() && gifAddressAllowed(gif.url);
    // A refused address is replaced by an empty one, so the painter has nothing to request and
    // falls through to the gradient and emoji.
    const QString url = allowed ? gif.url : QString();
    Block b;
    b.size = QSizeF(bubble::kGifWidth, h);
    const LinearGradient grad = Css::linear(gif.bg);
    const QString emoji = gif.e;
    const bool hasAddress = !gif.url.isEmpty();
    const bool favorite = env.favoriteGif;
    // The star needs an address and an id, because the id is what its tap carries. It does not
    // depend on whether the address is allowed, so a tile showing only its gradient can still be
    // starred.
    const bool starred = hasAddress && !gif.id.isEmpty();
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const QRectF box(at, QSizeF(bubble::kGifWidth, h));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(box, bubble::kGifRadius, bubble::kGifRadius);
        p.setClipPath(clip);
        if (!url.isEmpty()) {
            const QImage frame = mp.image ? mp.image(url) : QImage();
            if (!frame.isNull()) {
                // Cover: fill the tile, cropping the longer side.
                const QSizeF fs = frame.deviceIndependentSize();
                // The larger ratio makes the frame cover the tile on both axes. A 200 by 100 frame
                // in a 100 by 100 tile has the ratios 0.5 and 1, is drawn at 200 by 100 around the
                // centre, and loses 50 at each side to the clip.
                const double s = std::max(box.width() / fs.width(), box.height() / fs.height());
                const QSizeF drawn = fs * s;
                p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), frame);
            } else if (mp.imageFailed && mp.imageFailed(url)) {
                p.fillRect(box, bubble::kGifError);
                bubblepaint::drawIcon(p, QRectF(box.center() - QPointF(13, 13), QSizeF(26, 26)), kPicture,
                                      scaledAlpha(bubble::kWhite, 0.4), 2);
            } else {
                p.fillRect(box, bubble::kGifLoading);
            }
        } else {
            // No address, or one the tile may not request: the record's own gradient and emoji.
            p.fillRect(box, grad.toQt(box));
            p.setFont(ts(bubble::kWhite, {.size = 60}).font());
            p.setPen(bubble::kWhite);
            p.drawText(box, Qt::AlignCenter, emoji);
        }
        p.setClipping(false);
        const QFont &bf = bubblepaint::fontOf(10, 800, 0.5);
        // The 14 and 4 added to the text's size are twice the offset of 7 and 2 at which the label
        // is drawn below.
        const QRectF badge(box.left() + 8, box.top() + 8, bubblepaint::textWidth(QStringLiteral("GIF"), bf) + 14,
                           bubblepaint::lineHeight(bf) + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(bubble::kGifBadgeBg);
        p.drawRoundedRect(badge, 7, 7);
        p.restore();
        bubblepaint::drawLine(p, badge.topLeft() + QPointF(7, 2), QStringLiteral("GIF"), bf, bubble::kWhite);
        if (starred) {
            const QPointF centre(box.right() - 6 - tiles::kStarButton / 2, box.top() + 6 + tiles::kStarButton / 2);
            // The row's star while it is on screen (it animates); else its resting state.
            if (mp.star) mp.star->paint(p, centre);
            else
                FavoriteStar::paint(p, centre, tiles::kStarSize,
                                    FavoriteStar::look(favorite ? 1 : 0, true, tiles::kStarSize));
        }
    };
    if (starred) {
        // The same place as the drawn star in block coordinates: this rectangle's centre is the
        // centre the painter computes from the right and top edges. Moving one without the other
        // would put the tap beside the star.
        const QRectF star(bubble::kGifWidth - 6 - tiles::kStarButton, 6, tiles::kStarButton, tiles::kStarButton);
        b.hits.append({star, RowAction{RowAction::Kind::gifStar, gif.id}});
        // emit hands the box and the state on to the row's layout, so code outside the block knows
        // where the star is and whether it is set.
        b.starBox = star;
        b.starActive = favorite;
    }
    return b;
}

Block emojiSticker(const QString &emoji) {
    Block b;
    b.size = QSizeF(bubble::kEmojiSticker, bubble::kEmojiSticker);
    b.paint = [emoji](QPainter &p, QPointF at, const MessageRowPaint &) {
        p.save();
        // The glyph takes four fifths of the box, which leaves room around it.
        QFont f = ts(QColor(), {.size = bubble::kEmojiSticker * 0.8}).font();
        p.setFont(f);
        p.setPen(bubble::kWhite);
        p.drawText(QRectF(at, QSizeF(bubble::kEmojiSticker, bubble::kEmojiSticker)), Qt::AlignCenter, emoji);
        p.restore();
    };
    return b;
}

// A sticker drawn by the sticker renderer at the bubble's size, animated while the list runs its
// sticker clock; its emoji (or a heart) while it is not known.
Block stickerBlock(const std::optional<CustomSticker> &sticker, const QString &emoji, const QString &tapId) {
    Block b;
    b.size = QSizeF(bubble::kStickerBox, bubble::kStickerBox);
    // Besides the painter, the record itself goes into the block, so that emit can list the
    // sticker and its box in the row's layout. An empty one is not listed.
    b.sticker = sticker;
    b.paint = [sticker, emoji](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const QRectF box(at, QSizeF(bubble::kStickerBox, bubble::kStickerBox));
        if (sticker) {
            // The frame shown follows from the clock in the paint state, so repainting with a
            // later clock moves the animation on and the closure keeps no state of its own.
            StickerRenderer::instance().paint(p, box, *sticker, mp.animateStickers, mp.stickerClockMs, bubble::kWhite,
                                              mp.media);
            return;
        }
        p.save();
        p.setFont(ts(QColor(), {.size = bubble::kEmojiSticker * 0.8}).font());
        p.setPen(bubble::kWhite);
        p.drawText(box, Qt::AlignCenter, emoji.isEmpty() ? QStringLiteral("💜") : emoji);
        p.restore();
    };
    // An empty id means that a tap does nothing. contentBlocks passes one for built-in stickers.
    if (!tapId.isEmpty()) b.hits.append({QRectF(QPointF(), b.size), RowAction{RowAction::Kind::sticker, tapId}});
    return b;
}

Block attachCard(const Message &m, const Colors &c) {
    const AttachData &a = *m.attach;
    const QFont &tf = bubblepaint::fontOf(13.5, 600);
    const QFont &sf = bubblepaint::fontOf(11.5);
    // The wider of the two lines sets the width up to the limit, and both are elided at it when
    // drawn.
    const double textW = std::min(bubble::kAttachMaxText,
                                  std::max(bubblepaint::textWidth(a.title, tf), bubblepaint::textWidth(a.sub, sf)));
    Block b;
    b.size = QSizeF(bubble::kAttachTile + 11 + textW, bubble::kAttachTile);
    const LinearGradient tint = Css::linear(a.tint);
    const QString icon = a.icon;
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &) {
        const QRectF tile(at, QSizeF(bubble::kAttachTile, bubble::kAttachTile));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint.toQt(tile));
        p.drawRoundedRect(tile, 12, 12);
        p.restore();
        // Painted directly and not through drawIcon, whose cache identifies an outline by its
        // address. This path is text carried by the message and has no fixed address.
        SvgIcon::paint(p, QRectF(tile.center() - QPointF(11, 11), QSizeF(22, 22)),
                       SvgIconArgs{.path = icon, .size = 22, .color = bubble::kWhite, .strokeWidth = 1.7});
        const double th = bubblepaint::lineHeight(tf);
        const double y = at.y() + (bubble::kAttachTile - th - 2 - bubblepaint::lineHeight(sf)) / 2;
        bubblepaint::drawLine(p, QPointF(at.x() + bubble::kAttachTile + 11, y), a.title, tf, c.text, textW);
        bubblepaint::drawLine(p, QPointF(at.x() + bubble::kAttachTile + 11, y + th + 2), a.sub, sf, c.meta, textW);
    };
    return b;
}

TextStyle bodyStyle(const QColor &color, const ThemeTokens &t, double lineHeightFactor) {
    TextStyle s = ts(color, {.size = bubble::kTextSize * t.fontScale});
    s.height = lineHeightFactor;
    return s;
}

// Stacks the media, the caption and the meta line. The caption wraps to the width of the media
// above it, so that long text does not make the bubble wider than its picture.
void captionLayout(BlockList &list, const Message &m, const BubbleEnv &env, double maxWidth) {
    const ThemeTokens &t = *env.tokens;
    const Colors c = colorsOf(m, t);
    const double a = std::min(maxWidth, bubble::kMaxWidth);
    double bw = m.hasMedia() ? AttachmentsView::blockWidth(m.media, a) : a;
    // Narrow media still gives the caption a readable column: the width is raised to the caption
    // minimum, but not beyond the width available.
    bw = std::max(bw, std::min(a, bubble::kCaptionMinBlock));
    if (m.hasMedia()) list.add(attachmentsBlock(m, env, a, bubble::kCaptionMediaRadius));
    else list.add(photoTile());
    TolvarLinkTextInput in;
    in.text = *m.text;
    in.style = bodyStyle(c.text, t, bubble::kCaptionLineHeight);
    in.linkStyle = SpanStyle{m.out ? bubble::kWhite : t.accentText, std::nullopt, true};
    in.hashtags = false;
    // The 14 is the column's padding on both sides, so a 200 wide block gives a 186 wide column.
    // The floor of 20 keeps the wrapping width positive however narrow the block is.
    const double colW = std::max(20.0, bw - 14);
    auto text = paragraph(in, colW, env);
    Block tb = textBlockOf(text, true);
    // A short caption still claims the full column. Its tap area is not widened by this, since
    // emit takes that from the text's own size.
    tb.size.setWidth(colW);
    // The caption column's padding: 7 at the sides, 3 below. Only the column moves in: the
    // media and whatever heads the bubble (the sender's line, a forward header) keep their place.
    tb.at.rx() = bubble::kCaptionPad;
    list.add(tb, bubble::kCaptionPad);
    Block meta = metaRow(m, env, c.meta);
    meta.at.rx() = bubble::kCaptionPad;
    list.add(meta);
    list.addSpace(3);
}

void textBlock(BlockList &list, const Message &m, const BubbleEnv &env, double maxWidth) {
    const ThemeTokens &t = *env.tokens;
    const Colors c = colorsOf(m, t);
    // A protected chat's text is not sent to the unfurl service, so it shows no card.
    const std::optional<LinkPreview> preview =
        (env.protectsText && !m.serverTextIsPlain) ? std::nullopt : env.linkPreview;
    // The translation counts as shown only when the flag is set and there is text for it, so an
    // empty translation adds neither a block nor a label.
    const bool translationShown = m.translationShown && m.translation && !m.translation->isEmpty();
    // With anything below the text, the meta line can no longer share its last line and becomes a
    // row of its own at the very end.
    const bool metaBelow = preview || m.translating || translationShown || m.translationFailed;
    const Meta meta = metaOf(m, env, false);
    TolvarLinkTextInput in;
    in.text = *m.text;
    in.style = bodyStyle(c.text, t, bubble::kTextLineHeight);
    in.style.letterSpacing = bubble::kTextLetterSpacing;
    in.linkStyle = SpanStyle{m.out ? bubble::kWhite : t.accentText, 600, true};
    in.hashtags = true;
    in.mentionColor = m.out ? c.text : t.accentText;
    // Reserves room after the text for the meta line and a gap. The meta is painted over the
    // paragraph's bottom right corner, so without the reserve it could cover the last words.
    if (!metaBelow) in.trailing = meta.size.width() + bubble::kMetaTrailingGap;
    auto text = paragraph(in, maxWidth, env);
    Block tb = textBlockOf(text, true);
    if (!metaBelow) {
        // The visible meta sits at the bottom-right corner of the text.
        const QSizeF ts = text->size();
        // The original painter is copied before the member is replaced, and the new one calls it
        // first and then draws the meta line on top.
        const auto paintText = tb.paint;
        const QColor color = c.meta;
        tb.paint = [paintText, meta, ts, color](QPainter &p, QPointF at, const MessageRowPaint &mp) {
            paintText(p, at, mp);
            // Subtracting the meta's size from the text's size makes the bottom right corners
            // meet. The offset uses the text's measured size, so it stays right for a text
            // narrower than the available width.
            paintMeta(p, at + QPointF(ts.width() - meta.size.width(), ts.height() - meta.size.height()), meta, color,
                      mp);
        };
        list.add(tb);
        return;
    }
    list.add(tb);
    if (preview) list.add(linkCardBlock(*preview, m.out, env, maxWidth), linkcard::kGapAbove);
    // At most one of the three states is shown, in this order: a running translation hides an
    // older result, and a result hides a failure.
    if (m.translating) {
        Block dots;
        // Three dots and the two gaps between them.
        dots.size = QSizeF(3 * tiles::kDot + 2 * tiles::kDotGap, tiles::kDotsH);
        // Sets the same flag that emit collects for the transcript, so that the row is repainted
        // with a moving tile clock while the dots are up.
        dots.transcriptAnimates = true;
        const QColor dim = c.dim;
        dots.paint = [dim](QPainter &p, QPointF at, const MessageRowPaint &mp) {
            paintTranscribeDots(p, at, dim, mp.tileClockMs);
        };
        list.add(dots, 4);
    } else if (translationShown) {
        TolvarLinkTextInput tr;
        tr.text = *m.translation;
        tr.style = ts(scaledAlpha(c.text, 0.78), {.size = 12.5 * t.fontScale});
        tr.style.height = 1.4;
        // Not the main text: it takes no part in the selection and does not become the layout's
        // main text index, though emit still gives it a text tap area of its own.
        list.add(textBlockOf(paragraph(tr, maxWidth, env), false), 4);
        // The language code follows in capitals when it is known, so "en" gives "переведено · EN".
        QString label = l10n::tr("переведено");
        if (m.translationLang && !m.translationLang->isEmpty())
            label += QStringLiteral(" · ") + m.translationLang->toUpper();
        const QFont &lf = bubblepaint::fontOf(10.5 * t.fontScale);
        Block lb;
        lb.size = QSizeF(bubblepaint::textWidth(label, lf), bubblepaint::lineHeight(lf));
        const QColor lc = scaledAlpha(c.text, 0.5);
        lb.paint = [label, lf, lc](QPainter &p, QPointF at, const MessageRowPaint &) {
            bubblepaint::drawLine(p, at, label, lf, lc);
        };
        list.add(lb, 2);
    } else if (m.translationFailed) {
        const QString label = l10n::tr("не удалось перевести");
        const QFont &lf = bubblepaint::fontOf(11.5 * t.fontScale);
        Block lb;
        lb.size = QSizeF(bubblepaint::textWidth(label, lf), bubblepaint::lineHeight(lf));
        lb.paint = [label, lf](QPainter &p, QPointF at, const MessageRowPaint &) {
            bubblepaint::drawLine(p, at, label, lf, bubble::kTranslateFailed);
        };
        list.add(lb, 4);
    }
    list.add(metaRow(m, env, c.meta));
}

}  // namespace

// Puts a block under the ones before it. With the bottom at 20, a gap of 4 and a height of 30, the
// block starts at 24 and the new bottom is 54. An x offset set by the caller is kept and counts
// towards the list's width, while a y set beforehand is overwritten.
void BlockList::add(Block block, double gapAbove) {
    _bottom += gapAbove;
    block.at = QPointF(block.at.x(), _bottom);
    _bottom += block.size.height();
    _width = std::max(_width, block.at.x() + block.size.width());
    // The move comes last because the lines above still read the block's position and size.
    blocks.push_back(std::move(block));
}

// Hands the blocks over to the row's layout, moving everything they hold from block coordinates to
// the row's. Painters and video slots are moved out of the blocks, so a list can be emitted only
// once, and its sizes have to be read by then or without the painters.
void BlockList::emit(MessageRowLayout &layout, QPointF origin, bool inBubble) {
    auto &steps = inBubble ? layout.bubbleSteps : layout.rowSteps;
    for (Block &b : blocks) {
        const QPointF at = origin + b.at;
        // A block's own areas go in before the area of its text below. Order matters because an
        // earlier area answers first where two overlap.
        for (const auto &[rect, action] : b.hits) layout.addHit(rect.translated(at), action);
        if (b.text) {
            layout.texts.push_back(b.text);
            // The index is that of the text just appended. The tap action and the main text refer
            // to it by this number, so entries of `texts` must not be reordered afterwards.
            const int index = static_cast<int>(layout.texts.size()) - 1;
            const QPointF textAt = at + b.textAt;
            if (b.mainText) {
                layout.mainText = index;
                layout.mainTextOrigin = textAt;
            }
            if (b.text->hasVeiledSpoilers()) layout.hasSpoilers = true;
            RowAction a{RowAction::Kind::text};
            a.textIndex = index;
            a.textOrigin = textAt;
            // The area follows the text's own size and not the block's, which may have been
            // widened, as for a caption.
            layout.addHit(QRectF(textAt, b.text->size()), a);
        }
        if (b.paint) {
            steps.push_back(RowPaintStep{std::move(b.paint), at});
        }
        if (b.sticker) {
            layout.stickers.append(*b.sticker);
            layout.stickerBoxes.append(QRectF(at, b.size));
        }
        if (!b.pictures.isEmpty()) {
            layout.photoUrls += b.pictures;
            // The row has one width for its pictures, so the largest any block asks for is kept.
            layout.photoWidth = std::max(layout.photoWidth, b.pictureWidth);
        }
        layout.localPictures += b.localPictures;
        for (MessageRowLayout::VideoSlot &slot : b.videos) {
            slot.rect.translate(at);
            layout.videos.push_back(std::move(slot));
        }
        for (const QRectF &box : std::as_const(b.uploadBoxes)) layout.uploadBoxes.append(box.translated(at));
        layout.currentAudio = layout.currentAudio || b.currentAudio;
        // The boxes from here on are written only when the block has one, so that a later block
        // without a voice, circle or star does not wipe what an earlier one has set.
        if (!b.voiceBox.isEmpty()) layout.voiceBox = b.voiceBox.translated(at);
        if (!b.voiceWave.isEmpty()) layout.voiceWave = b.voiceWave.translated(at);
        layout.transcriptAnimates = layout.transcriptAnimates || b.transcriptAnimates;
        if (!b.circleBox.isEmpty()) layout.circleBox = b.circleBox.translated(at);
        if (!b.starBox.isEmpty()) {
            layout.starBox = b.starBox.translated(at);
            layout.starActive = b.starActive;
        }
        layout.audioColumns.insert(layout.audioColumns.end(), b.audioColumns.begin(), b.audioColumns.end());
        if (b.pollField) layout.pollField = b.pollField->translated(at);
    }
}

// Builds a bubble's content from top to bottom. The optional heads come first, then the first kind
// that matches supplies the main block and returns. The order of the tests therefore decides what
// a message carrying several kinds looks like, and each branch has to see to its own meta line.
BlockList contentBlocks(const Message &m, const MessageRowFlags &flags, const BubbleEnv &env, const BubbleShape &shape,
                        double maxWidth) {
    const ThemeTokens &t = *env.tokens;
    Colors c = colorsOf(m, t);
    // Replaces the framed default, because a meta line without a bubble behind it needs another
    // colour.
    c.meta = bubbleMetaColor(m.out, shape.frameless, t);
    BlockList list;
    // The name shows only for others' messages in a group chat, and only on the first of a run, so
    // consecutive messages of one sender carry it once.
    if (!m.out && env.groupChat && m.sender && !m.sender->isEmpty() && flags.firstInGroup) {
        Block b = senderLine(m, env, t);
        if (shape.mediaWithCaption) {
            b.at.rx() += 7;
            list.add(b, 3);
            list.addSpace(4);
        } else {
            list.add(b);
            list.addSpace(3);
        }
    }
    // A message with a `postChatId` gets no forward header, even when it carries forward data.
    if (m.forwarded && m.postChatId.isEmpty()) {
        list.add(forwardHeader(m, c, t));
        list.addSpace(bubble::kForwardBelow);
    }
    if (env.reply) {
        list.add(replyQuote(m, env, maxWidth));
        list.addSpace(bubble::kQuoteBelow);
    }
    if (m.call) {
        list.add(callRow(m, env));
        return list;
    }
    if (m.poll) {
        list.add(pollBlock(m, env));
        list.add(metaRow(m, env, c.meta));
        return list;
    }
    if (m.circle) {
        // No meta row is added here or for a call. The circle's block gets the whole message and
        // stands alone.
        list.add(CircleTile::block(m, env));
        return list;
    }
    if (m.customSticker) {
        list.add(stickerBlock(*m.customSticker, m.customSticker->emoji, m.customSticker->id));
        list.add(metaRow(m, env, c.meta));
        return list;
    }
    if (m.sticker) {
        // Two steps can fail: the text may not name a built-in sticker, or the id may not be among
        // the loaded ones. Both end in the fallback emoji.
        const std::optional<QString> id = builtinStickerId(*m.sticker);
        const std::optional<CustomSticker> builtin = id ? builtinStickerRecord(*id) : std::nullopt;
        if (builtin) list.add(stickerBlock(builtin, QString(), QString()));  // no pack sheet of its own
        else list.add(emojiSticker(stickerFallbackEmoji(*m.sticker)));
        list.add(metaRow(m, env, c.meta));
        return list;
    }
    if (m.gif) {
        list.add(gifTile(m, env));
        list.add(metaRow(m, env, c.meta));
        return list;
    }
    if (shape.pureMedia) {
        // Media without a caption is laid out without the message, hence the `false`, and its time
        // goes into a pill drawn over the picture instead of a row below.
        Block media = m.hasMedia()
                          ? attachmentsBlock(m, env, std::min(maxWidth, bubble::kMediaMax), bubble::kMediaRadius, false)
                          : photoTile();
        const Block pill = timePill(m, env);
        const QSizeF ms = media.size;
        const auto mediaPaint = media.paint;
        const auto pillPaint = pill.paint;
        const QSizeF ps = pill.size;
        // One block paints both, the media first so that the pill lies on top. The pill sits 8 in
        // from the right and bottom edges: on a 300 wide picture a 60 wide pill starts at 232. It
        // adds nothing to the block's size.
        media.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &mp) {
            mediaPaint(p, at, mp);
            pillPaint(p, at + QPointF(ms.width() - 8 - ps.width(), ms.height() - 8 - ps.height()), mp);
        };
        list.add(media);
        return list;
    }
    if (shape.mediaWithCaption) {
        captionLayout(list, m, env, maxWidth);
        return list;
    }
    // From here on the blocks can stack: a photo tile or attachments may stand above the text,
    // with a gap added only when text follows.
    const bool hasText = m.hasText();
    if (m.photo) list.add(photoTile());
    if (m.photo && hasText) list.addSpace(bubble::kStackGap);
    if (m.hasMedia()) {
        list.add(attachmentsBlock(m, env, std::min(maxWidth, bubble::kMediaMax), bubble::kMediaRadius));
        if (hasText) list.addSpace(bubble::kStackGap);
    }
    if (m.voice) {
        // The voice tile receives the meta colour and ends the bubble, so no meta row follows it.
        list.add(VoiceTile::block(m, env, c.meta, maxWidth));
        return list;
    }
    if (m.attach) {
        list.add(attachCard(m, c));
        return list;
    }
    // Media without text still needs its time, so the meta line closes the bubble here. It also
    // covers a message in which nothing else matched.
    if (!hasText) {
        list.add(metaRow(m, env, c.meta));
        return list;
    }
    // Text that parses as shared equalizer gains is shown as a card instead of as text. This has
    // to be tested before textBlock, which would print the raw string.
    if (const std::optional<QList<double>> gains = AppState::parseEqShare(*m.text)) {
        list.add(EqShareCard::block(*gains, m.out));
        list.add(metaRow(m, env, c.meta));
        return list;
    }
    textBlock(list, m, env, maxWidth);
    return list;
}

// Requires `m.system` to be set. The result is one centred chip with its outer margin, and above
// it a caption for gift events that carry a reference.
BlockList systemBlock(const Message &m, const BubbleEnv &env) {
    const SystemEvent &e = *m.system;
    const QString label = systemLabel(e);
    const QFont &f = bubblepaint::fontOf(bubble::kChipSize, 500);
    const QSizeF chip(bubblepaint::textWidth(label, f) + bubble::kChipPad.left() + bubble::kChipPad.right(),
                      bubblepaint::lineHeight(f) + bubble::kChipPad.top() + bubble::kChipPad.bottom());
    BlockList list;
    Block b;
    // Gift and trade cards are not built yet: their fallback, the chip, stands for them; a gift
    // card's caption goes above the chip so the card's text is still read.
    const bool giftCard = e.kind == QLatin1String("gift") && !e.ref.isEmpty();
    const QString caption = giftCard ? giftCaption(e, m.senderId, env.myUserId) : QString();
    // The block is larger than the chip by the outer margin, and the painter steps in by its left
    // and top parts.
    b.size = QSizeF(chip.width() + bubble::kSystemOuter.left() + bubble::kSystemOuter.right(),
                    chip.height() + bubble::kSystemOuter.top() + bubble::kSystemOuter.bottom());
    b.paint = [label, f, chip](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const ThemeTokens &t = *mp.tokens;
        const QRectF box(at + QPointF(bubble::kSystemOuter.left(), bubble::kSystemOuter.top()), chip);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(scaledAlpha(t.panelStrong, bubble::kChipAlpha));
        p.drawRoundedRect(box, bubble::kChipRadius, bubble::kChipRadius);
        p.restore();
        bubblepaint::drawLine(p, box.topLeft() + QPointF(bubble::kChipPad.left(), bubble::kChipPad.top()), label, f,
                              t.dim);
    };
    if (!caption.isEmpty()) {
        const QFont &cf = bubblepaint::fontOf(11, 600);
        Block cb;
        cb.size = QSizeF(bubblepaint::textWidth(caption, cf), bubblepaint::lineHeight(cf));
        cb.paint = [caption, cf](QPainter &p, QPointF at, const MessageRowPaint &mp) {
            bubblepaint::drawLine(p, at, caption, cf, mp.tokens->faint);
        };
        // Both are centred on the wider one. With a caption of 120 over a chip block of 80, the
        // caption stays at 0 and the chip moves to 20.
        const double w = std::max(cb.size.width(), b.size.width());
        cb.at.rx() = (w - cb.size.width()) / 2;
        b.at.rx() = (w - b.size.width()) / 2;
        // The caption has no margin of its own, so it gets the outer top one as its gap. The chip
        // below already includes its margin in its size.
        list.add(cb, bubble::kSystemOuter.top());
    }
    list.add(b);
    return list;
}

// ---- Under the bubble ------------------------------------------------------------------------

namespace {
// A wrapping run of items at `maxWidth`: fills `boxes` (relative to the run) and returns its
// size, as wide as its widest line; with `alignEnd` every line sits at the run's right edge.
QSizeF wrapRun(const QList<QSizeF> &items, double spacing, bool alignEnd, double maxWidth, QList<QRectF> &boxes) {
    struct Line {
        // Both ends are included, so a line with one item has `first` equal to `last`.
        int first, last;
        double width, height;
    };
    QList<Line> lines;
    for (int i = 0; i < items.size(); ++i) {
        const QSizeF s = items[i];
        // Three items of 40 with a spacing of 6 in 100: the second reaches 86 and fits, the third
        // would reach 132 and starts a new line. The 0.01 absorbs rounding, so that a width
        // computed from the same items still fits them. An item wider than the limit gets its own
        // line, and the result is then wider than `maxWidth`.
        if (lines.isEmpty() || lines.last().width + spacing + s.width() > maxWidth + 0.01) {
            lines.append({i, i, s.width(), s.height()});
        } else {
            Line &l = lines.last();
            l.last = i;
            l.width += spacing + s.width();
            l.height = std::max(l.height, s.height());
        }
    }
    double width = 0, y = 0;
    // The widest line has to be known before any box is placed, since lines aligned to the end are
    // shifted by their difference from it.
    for (const Line &l : lines) width = std::max(width, l.width);
    boxes.clear();
    for (const Line &l : lines) {
        double x = alignEnd ? width - l.width : 0;
        for (int i = l.first; i <= l.last; ++i) {
            // Boxes come out in the order of the items, so callers pair `boxes[i]` with the i-th
            // reaction or tag.
            boxes.append(QRectF(QPointF(x, y), items[i]));
            x += items[i].width() + spacing;
        }
        y += l.height + spacing;
    }
    // The loop adds a spacing after each line, and the last one is taken off here: two lines of 20
    // with a spacing of 6 reach 52 and give a height of 46. An empty run has no height.
    return {width, lines.isEmpty() ? 0 : y - spacing};
}

// Measures the emoji, a gap of 4 and the count inside the padding. The painter in reactionsBlock
// uses the same fonts and the same gap, so both have to be changed together.
QSizeF reactionChip(const Reaction &r) {
    const QFont &ef = bubblepaint::fontOf(12);
    const QFont &nf = bubblepaint::fontOf(11, 700);
    return {bubble::kReactionPad.left() + bubblepaint::textWidth(r.e, ef) + 4 +
                bubblepaint::textWidth(QString::number(r.n), nf) + bubble::kReactionPad.right(),
            bubble::kReactionPad.top() + std::max(bubblepaint::lineHeight(ef), bubblepaint::lineHeight(nf)) +
                bubble::kReactionPad.bottom()};
}
QSizeF tagPill(const QString &tag) {
    const QFont &f = bubblepaint::fontOf(bubble::kTagSize);
    return {bubble::kTagPad.left() + bubblepaint::textWidth(tag, f) + bubble::kTagPad.right(),
            bubble::kTagPad.top() + bubblepaint::lineHeight(f) + bubble::kTagPad.bottom()};
}
}  // namespace

// The width of the widest single chip, which is the least at which wrapping keeps all chips
// inside. A message without reactions gives 0.
double reactionsMinWidth(const Message &m) {
    double w = 0;
    for (const Reaction &r : m.reacts) w = std::max(w, reactionChip(r).width());
    return w;
}

BlockList reactionsBlock(const Message &m, const BubbleEnv &, double width) {
    QList<QSizeF> sizes;
    for (const Reaction &r : m.reacts) sizes.append(reactionChip(r));
    QList<QRectF> boxes;
    // Own messages align their lines to the right edge, matching the side their bubble is on.
    const QSizeF size = wrapRun(sizes, bubble::kReactionSpacing, m.out, width, boxes);
    BlockList list;
    Block b;
    b.size = size;
    // The painter keeps its own copy, so it does not depend on the message staying alive.
    const QList<Reaction> reacts = m.reacts;
    b.paint = [reacts, boxes](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const ThemeTokens &t = *mp.tokens;
        const QFont &ef = bubblepaint::fontOf(12);
        const QFont &nf = bubblepaint::fontOf(11, 700);
        for (int i = 0; i < reacts.size(); ++i) {
            const Reaction &r = reacts[i];
            const QRectF box = boxes[i].translated(at);
            // `clearUnder` tells whether the pixels below are still clear, which decides whether
            // the box may come from its kept raster. The user's own reaction takes the accent
            // colours.
            bubblepaint::drawOutlinedBox(p, box, bubble::kReactionRadius, r.me ? t.accentBord : t.border,
                                         r.me ? t.accentSoft : t.bubbleIn, mp.clearUnder);
            const double eh = bubblepaint::lineHeight(ef), nh = bubblepaint::lineHeight(nf);
            const double ew = bubblepaint::textWidth(r.e, ef);
            EmojiPicture::draw(p, QPointF(box.left() + bubble::kReactionPad.left(), box.center().y() - eh / 2), r.e, ef,
                               t.text);
            bubblepaint::drawLine(p,
                                  QPointF(box.left() + bubble::kReactionPad.left() + ew + 4, box.center().y() - nh / 2),
                                  QString::number(r.n), nf, r.me ? t.accentText : t.dim);
        }
    };
    for (int i = 0; i < m.reacts.size(); ++i) {
        // The emoji itself identifies the reaction in the tap action, with no index that could go
        // stale.
        b.hits.append({boxes[i], RowAction{RowAction::Kind::reaction, m.reacts[i].e}});
    }
    list.add(b);
    return list;
}

double tagsMinWidth(const QStringList &tags) {
    double w = 0;
    for (const QString &tag : tags) w = std::max(w, tagPill(tag).width());
    return w;
}

BlockList tagsBlock(const Message &m, const BubbleEnv &env, double width) {
    // Requires `env.tags` to be set. The list is copied because the painter outlives this call.
    const QStringList tags = *env.tags;
    QList<QSizeF> sizes;
    for (const QString &tag : tags) sizes.append(tagPill(tag));
    QList<QRectF> boxes;
    const QSizeF size = wrapRun(sizes, bubble::kReactionSpacing, m.out, width, boxes);
    BlockList list;
    Block b;
    b.size = size;
    b.paint = [tags, boxes](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const ThemeTokens &t = *mp.tokens;
        const QFont &f = bubblepaint::fontOf(bubble::kTagSize);
        for (int i = 0; i < tags.size(); ++i) {
            const QRectF box = boxes[i].translated(at);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(t.border, 1));
            p.setBrush(t.pillBg);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), bubble::kTagRadius, bubble::kTagRadius);
            p.restore();
            bubblepaint::drawLine(p, box.topLeft() + QPointF(bubble::kTagPad.left(), bubble::kTagPad.top()), tags[i], f,
                                  t.text);
        }
    };
    for (int i = 0; i < tags.size(); ++i) b.hits.append({boxes[i], RowAction{RowAction::Kind::tag, tags[i]}});
    list.add(b);
    return list;
}

// The narrowest bar that still shows the longest word of the label: the leading avatars or the 16
// wide balloon, a gap of 10, the word and the 14 wide chevron. With no avatars and a word of 90
// that is 130 plus the side padding. At this width a label of several words may be elided.
double commentsMinWidth(const BubbleEnv &env) {
    const QFont &f = bubblepaint::fontOf(13.5, 600);
    double word = 0;
    for (const QString &w : commentsLabel(env.commentCount).split(QLatin1Char(' ')))
        word = std::max(word, bubblepaint::textWidth(w, f));
    const int avatars = static_cast<int>(env.commentAvatars.size());
    const double leading = avatars > 0 ? commentsStackWidth(avatars) : 16;
    return bubble::kCommentsPad.left() + leading + 10 + word + 14 + bubble::kCommentsPad.right();
}

BlockList commentsBlock(const Message &, const BubbleEnv &env, double width) {
    const QFont &f = bubblepaint::fontOf(13.5, 600);
    const QString label = commentsLabel(env.commentCount);
    const QStringList avatars = env.commentAvatars;
    const double h = bubble::kCommentsPad.top() + std::max(bubble::kCommentsStackBox, bubblepaint::lineHeight(f)) +
                     bubble::kCommentsPad.bottom();
    BlockList list;
    Block b;
    // The bar takes the full width it is given, and its label is elided to whatever is left.
    b.size = QSizeF(width, h);
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        const ThemeTokens &t = *mp.tokens;
        const QRectF box(at, QSizeF(width, h));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.bubbleIn);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), bubble::kCommentsRadius, bubble::kCommentsRadius);
        p.restore();
        double x = box.left() + bubble::kCommentsPad.left();
        const double cy = box.center().y();
        if (!avatars.isEmpty()) {
            // The first avatar is drawn on top: paint from the last one back.
            for (int i = int(avatars.size()) - 1; i >= 0; --i) {
                // Neighbours are one step apart. The same stack width that commentsMinWidth
                // reserves is added to `x` after the loop.
                const QPointF c(x + i * bubble::kCommentsStackStep + bubble::kCommentsStackBox / 2, cy);
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(t.bubbleIn);
                // A disc 2 wider than the avatar, in the bar's own colour, leaves a ring that
                // separates overlapping avatars.
                p.drawEllipse(c, bubble::kCommentsAvatar / 2 + 2, bubble::kCommentsAvatar / 2 + 2);
                p.restore();
                const QImage photo = mp.image ? mp.image(avatars[i]) : QImage();
                const QRectF r(c - QPointF(bubble::kCommentsAvatar / 2, bubble::kCommentsAvatar / 2),
                               QSizeF(bubble::kCommentsAvatar, bubble::kCommentsAvatar));
                // A picture that has not arrived, or an avatar without one, shows a plain gradient
                // disc. It is replaced on a later paint once the image is there.
                if (photo.isNull()) {
                    GradAvatar::paintFallback(
                        p, r.topLeft(),
                        GradAvatarArgs{.av = QStringLiteral("linear-gradient(135deg,#5C8CFF,#7C5CFF)"),
                                       .size = bubble::kCommentsAvatar});
                } else {
                    p.save();
                    QPainterPath clip;
                    clip.addEllipse(r);
                    p.setClipPath(clip);
                    p.drawImage(r, photo);
                    p.restore();
                }
            }
            x += commentsStackWidth(int(avatars.size()));
        } else {
            bubblepaint::drawIcon(p, QRectF(x, cy - 8, 16, 16), kBalloon, t.accentText, 1.8);
            x += 16;
        }
        x += 10;
        // The room between the label's start and the chevron, which is 14 wide and stands against
        // the right padding.
        const double labelW = box.right() - bubble::kCommentsPad.right() - 14 - x;
        bubblepaint::drawLine(p, QPointF(x, cy - bubblepaint::lineHeight(f) / 2), label, f, t.accentText,
                              std::max(0.0, labelW));
        bubblepaint::drawIcon(p, QRectF(box.right() - bubble::kCommentsPad.right() - 14, cy - 7, 14, 14), kChevron,
                              t.faint, 2);
    };
    b.hits.append({QRectF(QPointF(), b.size), RowAction{RowAction::Kind::comments}});
    list.add(b);
    return list;
}
