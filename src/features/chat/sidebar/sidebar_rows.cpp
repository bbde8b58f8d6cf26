/*
 * Measures, lays out and paints the rows of the sidebar's list, one item at a time. layoutRow
 * places the parts of a row relative to the row's own top left corner, elides the texts and stores
 * the outcome as a ChatPaint or a TextPaint; paintRow moves the painter to the row and casts that
 * data back by the item's kind, so the two switches must agree on the type. Hit areas are made
 * during layout, the small ones ahead of the one that covers the row. Row versions are hashes of a
 * row's inputs, by which a changed row can be told from an unchanged one. Search rows hold just an
 * index into the results, so items and results have to be kept in step.
 */
#include "features/chat/sidebar/sidebar_rows.h"

#include "features/chat/sidebar/sidebar_metrics.h"
#include "features/chat/sidebar/sidebar_tokens.h"
#include "features/emoji/emoji.h"
#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"
#include "util/highlight_spans.h"
#include "util/label_text.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"
#include "widgets/verified_badge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace colors = sidebar_colors;

namespace {

const QString kBookmark = QStringLiteral("M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z");
const QString kCallIcon = QStringLiteral(
    "M22 16.92v3a2 2 0 0 1-2.18 2 19.79 19.79 0 0 1-8.63-3.07 19.5 19.5 0 0 1-6-6A19.79 19.79 0 0 1 2.12 4.18 2 2 0 0 "
    "1 4.11 2h3a2 2 0 0 1 2 1.72c.12.96.37 1.9.72 2.81a2 2 0 0 1-.45 2.11L8.09 9.91a16 16 0 0 0 6 6l1.27-1.27a2 2 0 0 "
    "1 2.11-.45c.91.35 1.85.6 2.81.72A2 2 0 0 1 22 16.92Z");
const QString kMuteIcon = QStringLiteral(
    "M13.73 21a2 2 0 0 1-3.46 0M18.63 13A17.9 17.9 0 0 1 18 8M6.26 6.26A5.86 5.86 0 0 0 6 8c0 7-3 9-3 9h14M18 8a6 6 0 "
    "0 0-9.33-5M2 2l20 20");
// layoutRow recognises the pin by comparing with this text when it picks the icon's size, so it
// has to differ from the other paths.
const QString kPinPath = QStringLiteral(
    "M12 17v5M9 10.76V7a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v3.76a2 2 0 0 0 1.11 1.79l1.78.9A2 2 0 0 1 19 15.24V16a1 1 0 0 "
    "1-1 1H6a1 1 0 0 1-1-1v-.76a2 2 0 0 1 1.11-1.79l1.78-.9A2 2 0 0 0 9 10.76Z");
const QString kSentIcon = QStringLiteral("M20 6 9 17l-5-5");
const QString kReadIcon = QStringLiteral("M2.5 13.5l4 4L15 9M9.5 17.5l2 2L22 9");
const QString kArchiveIcon = QStringLiteral("M21 8v13H3V8M1 3h22v5H1zM10 12h4");
const QString kBackIcon = QStringLiteral("M15 18l-6-6 6-6");
const QString kRemoveIcon = QStringLiteral("M6 6l12 12M18 6L6 18");
constexpr double kIconGap = 4;
constexpr double kTabGap = 6;
constexpr double kTabPadX = 12;
constexpr double kTabHeight = 28;
// A tab of 28 is centred in this height, which leaves (40 - 28) / 2 = 6 above and below it.
constexpr double kTabRow = 40;
constexpr double kResultRow = 58;
constexpr double kMessageRow = 62;
constexpr double kPromptRow = 80;

// The rows' few fonts, made once: a font made anew looks its glyph engine up again each time it
// measures or draws a label.
const QFont &keptTextFont(double size, int weight = 400) {
    // The returned reference points into this hash, and a later insert may move its entries. Code
    // that needs a font beyond the next call of this function therefore keeps a copy, as layoutRow
    // does with titleFont. The font is made with an empty colour because the painter's pen
    // supplies the colour.
    static QHash<std::pair<double, int>, QFont> fonts;
    const std::pair key{size, weight};
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.insert(key, ts(QColor(), {.size = size, .weight = weight}).font());
    return *it;
}

double textWidth(const QFont &f, const QString &text) { return QFontMetricsF(f).horizontalAdvance(text); }

// What a row keeps between layout and paint.
struct ChatPaint : RowPaintData {
    // Painting takes the time, the unread count and the typing and draft states from here, so they
    // are the ones the rectangles below were measured for.
    ChatRowFace face;
    // Already elided to the room that the marks and state icons leave.
    QString title;
    QString preview;  // elided, draft mark excluded
    QRectF avatar;
    QRectF titleRect;
    QRectF verifiedRect;  // empty without the badge
    QRectF statusRect;    // the peer's emoji status; empty without one
    // The verified badge's side depends on this flag, so layout and paint have to use the same
    // value.
    bool community = false;
    QList<std::pair<QString, QRectF>> icons;  // call, mute, pin
    QRectF checkRect;
    QRectF timeRect;
    QRectF previewRect;
    QRectF mentionRect;
    // Null when there is no unread text; paintRow tests that instead of looking at the count
    // again.
    QRectF pillRect;
};

// Serves the rows that are not chats. Tabs fill the two lists and the clip, result rows the four
// strings, entries and surface rows `text` and `extra`. Headers and prompts also get `text`, but
// paintRow draws them from the item itself.
struct TextPaint : RowPaintData {
    QString text;
    QString extra;  // counts, labels at the right
    QString snippet;
    QString time;
    // Parallel to tabLabels: a tab scrolled out of sight keeps its entry in both, so that one
    // index fits both lists.
    QList<QRectF> tabs;
    QList<QString> tabLabels;
    QRectF tabsClip;  // the room the scrolled tabs are drawn in
};

// Draws the photo cut to a circle, or the fallback avatar when the photo is null. A bookmark
// avatar ignores a photo, so the saved chat keeps its icon.
void paintAvatar(QPainter &p, QPointF topLeft, double size, const QString &av, const QString &txt, bool bookmark,
                 double fontSize, const QImage &photo = {}) {
    if (!photo.isNull() && !bookmark) {
        const QRectF circle(topLeft, QSizeF(size, size));
        // The circle clip and the render hints must end with the photo, or the texts drawn after
        // it would be cut to the circle.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(circle);
        // Intersecting keeps a limit the painter already has; replacing it could draw outside the
        // area being repainted.
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(circle, photo);
        p.restore();
        return;
    }
    GradAvatarArgs args;
    args.av = av;
    args.txt = txt;
    args.size = size;
    args.fontSize = fontSize;
    if (bookmark) args.icon = kBookmark;
    GradAvatar::paintFallback(p, topLeft, args);
}

// Draws a count in a capsule whose corner radius is half its height, so a pill as wide as it is
// high becomes a circle. The compact tile passes an outline in the panel's colour, which sets the
// pill off from the avatar it overlaps; the full row passes none.
void paintPill(QPainter &p, const QRectF &r, const QString &count, bool muted, const ThemeTokens &t,
               std::optional<double> outline) {
    p.setPen(outline ? QPen(t.panel, *outline) : Qt::NoPen);
    p.setBrush(muted ? colors::mutedPill() : t.accent);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Until here the pen belonged to the outline; unchanged, it would give the count the panel's
    // colour or, with no pen, draw no count at all.
    p.setPen(muted ? colors::mutedPillText() : fixed::kOnColor);
    p.setFont(keptTextFont(sidebar_metrics::kPillText, 700));
    p.drawText(r, Qt::AlignCenter, count);
}

// The rectangle's width alone sets the icon's size, so callers pass squares.
void paintIcon(QPainter &p, const QRectF &r, const QString &path, const QColor &c, double stroke) {
    SvgIconArgs args;
    args.path = path;
    args.size = r.width();
    args.color = c;
    args.strokeWidth = stroke;
    SvgIcon::paint(p, r, args);
}

}  // namespace

// Appends the outcome of a search to `items`: a single noResults row when there is nothing,
// otherwise the tabs row followed by one item per result row, headers included. The items refer to
// the rows of `results` by index, so they have to be built again when those rows change.
void appendSearchResultItems(QList<SidebarItem> &items, const SearchResultsView &results) {
    using K = SidebarItem::Kind;
    // Builds an item that is fully described by its key and text; its version follows the text
    // alone.
    const auto simple = [&](K kind, QString key, QString text = {}) {
        SidebarItem item;
        item.kind = kind;
        item.key = std::move(key);
        item.text = std::move(text);
        item.version = qHashMulti(0, item.text, 0.0);
        items.append(std::move(item));
    };
    if (results.empty()) {
        simple(K::noResults, QStringLiteral("noResults"), l10n::tr("Ничего не найдено"));
        return;
    }
    // The tabs show whenever there are results ("Все" and at least one category).
    simple(K::resultTabs, QStringLiteral("tabs"));
    // The tabs row has no text, so the version from `simple` would stay the same for good. This
    // one changes with the selected category and with the number of tabs.
    items.last().version = qHashMulti(0, int(results.selected()), results.tabs().size());
    const QList<SearchResultRow> &rows = results.rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == SearchResultRow::Kind::header) {
            simple(K::resultHeader, QStringLiteral("res:") + rows[i].key, rows[i].title);
            continue;
        }
        SidebarItem item;
        item.kind = K::resultRow;
        item.key = QStringLiteral("res:") + rows[i].key;
        // Counts within results.rows(), where headers count too: for a header followed by two
        // hits, the hits get 1 and 2. It is not the row number in the list, which also has the
        // tabs row and whatever `items` held before.
        item.result = i;
        // The index is hashed as well, so a hit that moves to another place counts as changed even
        // with the same texts.
        item.version = qHashMulti(0, rows[i].title, rows[i].subtitle, rows[i].snippet, rows[i].time, i);
        items.append(std::move(item));
    }
}

// Hashes the chat's fields and the row's facts with a fixed seed, so equal input gives an equal
// number. A field newly used to draw the row belongs in this list too; otherwise a change of it
// leaves the version as it was.
quint64 chatRowVersion(const Chat &c, const ChatRowFacts &f) {
    return qHashMulti(0, c.name, c.prev, c.unread, c.mentionCount, c.mute, c.pin, c.online, c.timeLabel(), c.av, c.txt,
                      c.avatarUrl, c.verified, c.emojiStatus, f.saved, f.open, f.fixedActive.value_or(false),
                      f.typing.value_or(QString()), f.openDraft, f.draftPreview, f.previewLine, f.checks, f.call);
}

// Turns a drop position among the shown pinned chats into one in the full pinned list, of which a
// filter may hide some. With a, b, c, d pinned and b, d shown, drop 0 gives 1 (before b), drop 1
// gives 3 (before d) and drop 2 gives 4 (after d). If nothing is shown, or the neighbouring id is
// not pinned, the result is the end of the full list.
qsizetype mappedPinIndex(const QStringList &allPinned, const QStringList &shown, qsizetype dropIndex) {
    if (shown.isEmpty()) return allPinned.size();
    // Both ends are valid: 0 is before the first shown chat, shown.size() after the last. A
    // position outside, such as -1, moves to the nearer end.
    const qsizetype at = std::clamp<qsizetype>(dropIndex, 0, shown.size());
    if (at < shown.size()) {
        const qsizetype full = allPinned.indexOf(shown[at]);
        return full < 0 ? allPinned.size() : full;
    }
    const qsizetype last = allPinned.indexOf(shown.last());
    return last < 0 ? allPinned.size() : last + 1;
}

// Gives a null image when the address is empty or no photo callback is set; paintAvatar answers
// that with the fallback avatar. Testing the callback first matters, since calling an empty
// std::function throws.
QImage SidebarRows::photoFor(const QString &url, double size) const {
    return url.isEmpty() || !photoOf ? QImage() : photoOf(url, size);
}

// Finds a row by key through an index that is built on the first call and again when the item
// array has another address or size. A hit is compared with the item before it is returned, and a
// stale one leads to a rebuild. A miss is answered from the index as it stands, so keys are to be
// changed by replacing the list, not by editing items in place. Returns -1 for an unknown key.
int SidebarRows::indexOf(const QString &key) const {
    const auto valid = [&](int i) { return i >= 0 && i < items.size() && items[i].key == key; };
    if (_indexedData == items.constData() && _indexedSize == items.size()) {
        const int i = _keyIndex.value(key, -1);
        if (i < 0 || valid(i)) return i;
    }
    _keyIndex.clear();
    _keyIndex.reserve(items.size());
    // Goes backwards so that among equal keys the lowest row is inserted last and wins, as a
    // search from the top would find it.
    for (int i = int(items.size()) - 1; i >= 0; --i) _keyIndex.insert(items[i].key, i);
    _indexedData = items.constData();
    _indexedSize = items.size();
    const int i = _keyIndex.value(key, -1);
    return valid(i) ? i : -1;
}

// Combines the item's own version with what lives outside the item: the compact flag, whether this
// row is being dragged, and the tabs' scroll. Starting a drag thus changes the number of the
// dragged row and leaves those of the others alone.
quint64 SidebarRows::rowVersion(int row) const {
    const SidebarItem &item = items[row];
    // The scroll counts for the tabs row alone, so moving the tabs sideways does not make the
    // results below look changed.
    const quint64 scrolled = item.kind == SidebarItem::Kind::resultTabs ? quint64(qHash(tabScroll)) : 0;
    return item.version ^ (compact ? 0x9e3779b97f4a7c15ull : 0) ^ quint64(qHash(item.key == draggingKey)) ^ scrolled;
}

// The height follows from the kind, the compact flag and, for a hit, whether it is a message.
// Neither text nor width plays a part, so estimateHeight equals the height that layoutRow reports.
// Inset and bottom rows carry their height in the item.
double SidebarRows::heightOf(const SidebarItem &item) const {
    using K = SidebarItem::Kind;
    switch (item.kind) {
    case K::inset:
    case K::bottom: return item.height;
    case K::chat: return compact ? sidebar_metrics::kTileHeight : sidebar_metrics::kRowHeight;
    case K::archiveEntry:
    case K::backHeader:
    case K::archivedGuild: return sidebar_metrics::kEntryHeight;
    case K::skeleton:
        // The whole skeleton is one list row: 9 * (34 + 18) = 468 high in full, 9 * (40 + 16) =
        // 504 in compact. paintRow divides it by the same row count again.
        return sidebar_metrics::kSkeletonRows *
               (compact ? sidebar_metrics::kSkeletonAvatarCompact + 16 : sidebar_metrics::kSkeletonAvatarFull + 18);
    case K::surfaceHeader:
    case K::resultHeader: return sidebar_metrics::kSectionHeader;
    case K::surfaceRow: return sidebar_metrics::kSurfaceRow;
    case K::surfacePrompt:
    case K::noResults: return kPromptRow;
    case K::resultTabs: return kTabRow;
    case K::resultRow: {
        // The pointer and the index are tested before the rows are read; without them the row gets
        // the plain result height.
        const bool message =
            results && item.result >= 0 && results->rows()[item.result].kind == SearchResultRow::Kind::message;
        return message ? kMessageRow : kResultRow;
    }
    }
    // Fallback for a kind the switch does not name.
    return sidebar_metrics::kRowHeight;
}

double SidebarRows::_textWidth(const QFont &font, const QString &text) { return _texts.width(font, text); }

// Line breaks are taken out before eliding, because the rows draw single lines. A negative width,
// which arises when the marks need more than the column has, counts as zero.
QString SidebarRows::_elide(const QFont &font, const QString &text, double width) {
    return _texts.elided(font, label_text::singleLine(text), std::max(0.0, width));
}

// Adds 5 on either side of the count but stays at least as wide as the pill is high. A count 6
// wide gives 17, since 6 + 10 is less, and so a circle; a count 15 wide gives 25.
double SidebarRows::_pillWidth(const QString &count) {
    return std::max(sidebar_metrics::kPill, _textWidth(keptTextFont(sidebar_metrics::kPillText, 700), count) + 10);
}

// Gives the scroll that brings a tab into the room with the least movement. With a room of 200 and
// scroll 0, a tab at 180 that is 60 wide needs 180 + 60 - 200 = 40; with scroll 100, a tab at 66
// needs 66. It works from the spans of the last layout, so the tabs row must have been laid out
// before. An unknown index keeps the present scroll.
double SidebarRows::scrollShowingTab(int index) const {
    if (index < 0 || index >= tabSpans.size()) return tabScroll;
    const auto [left, w] = tabSpans[index];
    double scroll = tabScroll;
    if (left < scroll) scroll = left;
    else if (left + w > scroll + tabsRoom) scroll = left + w - tabsRoom;
    return clampedTabScroll(scroll);
}

double SidebarRows::estimateHeight(int row, double) const { return heightOf(items[row]); }

// Measures one row for the given width and returns its height, its hit areas and the data paintRow
// needs. Laying out the tabs row also updates tabsWidth, tabsRoom and tabSpans, which outlive the
// returned layout.
RowLayout SidebarRows::layoutRow(int row, double width) {
    using K = SidebarItem::Kind;
    ++layouts;
    // Must come before the first measurement below, since widths and elided texts depend on the
    // row width and the pixel ratio. Without a surface the ratio is taken as 1.
    _texts.useFor(width, surface ? surface->devicePixelRatioF() : 1.0);
    const SidebarItem &item = items[row];
    RowLayout layout;
    layout.height = heightOf(item);
    const double side = compact ? sidebar_metrics::kSideCompact : sidebar_metrics::kSideFull;
    // The row's area inside the side margins: a full row of 300 gets a box from 8 to 292. paintRow
    // computes the same box, so a change here has to be made there too. The lower bound keeps a
    // very narrow list from giving a negative width.
    const QRectF box(side, 0, std::max(0.0, width - 2 * side), layout.height);
    switch (item.kind) {
    case K::inset:
    case K::bottom:
    case K::skeleton:
    case K::surfaceHeader:
    case K::resultHeader:
    case K::surfacePrompt:
    case K::noResults: {
        // These kinds get no hit area.
        auto data = std::make_shared<TextPaint>();
        data->text = item.text;
        layout.data = data;
        return layout;
    }
    case K::chat: {
        auto data = std::make_shared<ChatPaint>();
        layout.elements.append({sidebar_hit::kRow, box});
        if (compact) {
            // The tile shows no text, so the face is made for a text width of 0.
            data->face = chatRowFace(item.chat, item.facts, 0);
            data->avatar =
                QRectF(box.center().x() - sidebar_metrics::kAvatar / 2, (layout.height - sidebar_metrics::kAvatar) / 2,
                       sidebar_metrics::kAvatar, sidebar_metrics::kAvatar);
            if (!data->face.unread.isEmpty()) {
                const double w = _pillWidth(data->face.unread);
                // The pill hangs over the avatar's top right corner by 4 and grows to the left. In
                // a tile 72 wide the avatar spans 16 to 56 and starts at 8 from the top, so a pill
                // 25 wide spans 35 to 60 and starts at 4.
                data->pillRect = QRectF(data->avatar.right() + sidebar_metrics::kPillOverhang - w,
                                        data->avatar.top() - sidebar_metrics::kPillOverhang, w, sidebar_metrics::kPill);
            }
            layout.data = data;
            return layout;
        }
        // Settled before the face, which is chosen for this width; the parts below are then placed
        // within the same width.
        const double textW = chatRowTextWidth(box.width());
        const ChatRowFace face = chatRowFace(item.chat, item.facts, textW);
        data->face = face;
        data->avatar = QRectF(box.left() + sidebar_metrics::kRowPadX, (layout.height - sidebar_metrics::kAvatar) / 2,
                              sidebar_metrics::kAvatar, sidebar_metrics::kAvatar);
        const double x0 = data->avatar.right() + sidebar_metrics::kAvatarGap;
        // End of the first line's free room. It moves left as parts are placed: a time 30 wide
        // with a check mark takes 30 + 15 + 6 = 51, and the title with its marks gets the rest.
        double right = x0 + textW;
        // The two text lines cover 10 to 28 and 31 to 49 of the row's 58.
        const double line1 = 10, line2 = 31, lineH = 18;
        if (face.showTime) {
            const double tw = _textWidth(keptTextFont(sidebar_metrics::kTimeSize), face.time);
            data->timeRect = QRectF(right - tw, line1, tw, lineH);
            right -= tw;
            if (face.checks > 0) {
                data->checkRect =
                    QRectF(right - sidebar_metrics::kStateIcon - 3, line1 + (lineH - sidebar_metrics::kStateIcon) / 2,
                           sidebar_metrics::kStateIcon, sidebar_metrics::kStateIcon);
                right -= sidebar_metrics::kStateIcon + 3;
            }
            right -= 6;
        }
        QList<QString> icons;
        if (face.showCall) icons << kCallIcon;
        if (face.showMute) icons << kMuteIcon;
        if (face.showPin) icons << kPinPath;
        // Each icon holds a slot of 12 + 4 = 16, so two icons take 32. The pin is drawn smaller
        // but keeps the full slot, and the loop below advances by the same amount.
        const double iconsW = icons.size() * (sidebar_metrics::kStateIcon + kIconGap);
        const bool verified = item.chat.verified && !item.facts.saved;
        data->community = item.chat.group;
        const double badge = verified ? VerifiedBadge::sideFor(sidebar_metrics::kVerified, data->community) : 0;
        const double badgeW = verified ? badge + sidebar_metrics::kBadgeGap : 0;
        // Without a status painter nothing would be drawn, so no room is set aside for it either.
        const bool status = paintStatus && !item.facts.saved && EmojiStatusBadge::takesSpace(item.chat.emojiStatus);
        const double statusSide = status ? EmojiStatusBadge::sideFor(sidebar_metrics::kRowEmojiStatus) : 0;
        const double statusW = status ? statusSide + sidebar_metrics::kBadgeGap : 0;
        const QFont titleFont = keptTextFont(sidebar_metrics::kTitleSize, 500);
        // The title gives way to the marks and the state icons after it.
        data->title = _elide(titleFont, face.title, right - x0 - iconsW - badgeW - statusW);
        // Starts after the elided title and not at the column's end, so the marks and icons follow
        // the visible text directly.
        double ix = x0 + _textWidth(titleFont, data->title) + kIconGap;
        // Swaps the icon gap for the badge gap when a mark comes first. Both are 4 at present, so
        // this adds 0 until one of them changes.
        if (verified || status) ix += sidebar_metrics::kBadgeGap - kIconGap;
        if (verified) {
            data->verifiedRect = QRectF(ix, line1 + (lineH - badge) / 2, badge, badge);
            // The badge lies inside the row's own area, so it goes in front of it: a search from
            // the start of the list meets the badge first.
            layout.elements.prepend({sidebar_hit::kVerified, data->verifiedRect});
            ix += badgeW;
        }
        if (status) {
            data->statusRect = QRectF(ix, line1 + (lineH - statusSide) / 2, statusSide, statusSide);
            ix += statusW;
        }
        for (const QString &icon : icons) {
            const double s = icon == kPinPath ? sidebar_metrics::kPinIcon : sidebar_metrics::kStateIcon;
            data->icons.append({icon, QRectF(ix, line1 + (lineH - s) / 2, s, s)});
            ix += sidebar_metrics::kStateIcon + kIconGap;
        }
        data->titleRect = QRectF(x0, line1, right - x0, lineH);
        // The second line is filled from the right in the same way: a pill 17 wide and a mention
        // mark 10 wide take 17 + 4 + 10 + 4 = 35 from the preview.
        double right2 = x0 + textW;
        if (!face.unread.isEmpty()) {
            const double w = _pillWidth(face.unread);
            data->pillRect =
                QRectF(right2 - w, line2 + (lineH - sidebar_metrics::kPill) / 2, w, sidebar_metrics::kPill);
            right2 -= w + 4;
        }
        if (face.mention) {
            const double w = _textWidth(keptTextFont(13, 800), QStringLiteral("@"));
            data->mentionRect = QRectF(right2 - w, line2, w, lineH);
            right2 -= w + 4;
        }
        data->previewRect = QRectF(x0, line2, right2 - x0, lineH);
        const QFont prevFont = keptTextFont(sidebar_metrics::kPreviewSize);
        // The draft mark is drawn separately in its own colour, so its width is taken off before
        // the preview is elided. paintRow has to use the same string and font, or the preview
        // would run past its end.
        const double markW = face.previewKind == ChatRowFace::Preview::draft
                                 ? _textWidth(prevFont, l10n::tr("Черновик") + QStringLiteral(": "))
                                 : 0;
        data->preview = _elide(prevFont, face.preview, data->previewRect.width() - markW);
        layout.data = data;
        return layout;
    }
    case K::archiveEntry:
    case K::backHeader:
    case K::archivedGuild:
    case K::surfaceRow: {
        auto data = std::make_shared<TextPaint>();
        layout.elements.append({sidebar_hit::kRow, box});
        if (item.removable) {
            const QRectF remove(box.right() - 32, (layout.height - 28) / 2, 28, 28);
            // Placed ahead of the row's area, as the verified badge is, so that a press on the
            // button is not taken for one on the row.
            layout.elements.prepend({sidebar_hit::kRemove, remove});
        }
        const double labelX = sidebar_metrics::kIconColumn + 16;
        // Room kept free at the right end: 40 holds the remove button, which begins 32 from the
        // edge, and 60 the count or label of the other rows.
        const double reserve = item.removable ? 40 : 60;
        // Names of chats and guilds come from outside; the archive's labels are ours.
        const bool named = item.kind == K::surfaceRow || item.kind == K::archivedGuild;
        data->text = compact ? QString()
                             : _elide(keptTextFont(12.5), named ? label_text::isolated(item.text) : item.text,
                                      box.width() - labelX - reserve);
        data->extra = item.kind == K::archivedGuild ? l10n::tr("Сервер") : item.extra;
        layout.data = data;
        return layout;
    }
    case K::resultTabs: {
        // Each tab at its natural width; a row of tabs wider than the room scrolls sideways, and
        // only the part of a tab inside the room takes a press.
        auto data = std::make_shared<TextPaint>();
        const QList<SearchTab> tabs = results ? results->tabs() : QList<SearchTab>();
        double natural = 0;
        // Sums the label widths, 12 of padding on both sides and the gaps between tabs: labels of
        // 30 and 50 give 54 + 6 + 74 = 134.
        for (int i = 0; i < tabs.size(); ++i)
            natural += _textWidth(keptTextFont(12.5, 600), tabs[i].label) + 2 * kTabPadX + (i > 0 ? kTabGap : 0);
        tabsWidth = natural;
        // Kept on the object because scrollShowingTab needs the room after this layout is done.
        tabsRoom = box.width();
        data->tabsClip = QRectF(box.left(), 0, box.width(), layout.height);
        tabSpans.clear();
        double x = box.left() - clampedTabScroll(tabScroll);
        for (int i = 0; i < tabs.size(); ++i) {
            const double w = _textWidth(keptTextFont(12.5, 600), tabs[i].label) + 2 * kTabPadX;
            // Adds the scroll back, so a span is measured from the start of the tab strip and does
            // not depend on how far it is scrolled. The first tab begins at 0, and after a tab 54
            // wide the next one begins at 60.
            tabSpans.append({x - box.left() + clampedTabScroll(tabScroll), w});
            const QRectF r(x, (kTabRow - kTabHeight) / 2, w, kTabHeight);
            data->tabs.append(r);
            data->tabLabels.append(tabs[i].label);
            const QRectF hit = r.intersected(data->tabsClip);
            // The tab's index travels in the element's number, kTab + 2 for the third tab. A tab
            // wholly outside the room gets no hit area, though its rectangle was recorded above.
            if (!hit.isEmpty()) layout.elements.append({sidebar_hit::kTab + i, hit});
            x += w + kTabGap;
        }
        layout.data = data;
        return layout;
    }
    case K::resultRow: {
        auto data = std::make_shared<TextPaint>();
        layout.elements.append({sidebar_hit::kRow, box});
        if (results && item.result >= 0) {
            const SearchResultRow &r = results->rows()[item.result];
            const SearchResultsMetrics &m = results->metrics();
            const double x0 = sidebar_metrics::kRowPadX + m.avatar + sidebar_metrics::kAvatarGap;
            // With an avatar of 44 the text begins at 8 + 44 + 10 = 62, and a box of 284 leaves
            // 284 - 62 - 8 = 214. paintRow reaches the same width from the box's right edge, so
            // texts elided here fit there.
            const double w = box.width() - x0 - sidebar_metrics::kRowPadX;
            const QFont small = keptTextFont(m.subtitleSize);
            data->time = r.time;
            // The time shares the title's line, so its width and a gap of 6 come off the title's
            // room; the subtitle has a line of its own.
            const double timeW = r.time.isEmpty() ? 0 : _textWidth(small, r.time) + 6;
            data->text = _elide(keptTextFont(m.titleSize, m.titleWeight), label_text::isolated(r.title), w - timeW);
            data->extra = _elide(small, r.subtitle, w);
            data->snippet = label_text::singleLine(r.snippet);  // highlighted and elided while painting
        }
        layout.data = data;
        return layout;
    }
    }
    return layout;
}

// Draws a row from the layout that layoutRow made for the same item and width. The data pointer is
// cast by the item's kind without a check of its type, so a layout must not be reused for a row
// whose kind has changed.
void SidebarRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                           const RowPaintState &state) {
    using K = SidebarItem::Kind;
    ++paints;
    const SidebarItem &item = items[row];
    const ThemeTokens &t = state.tokens;
    p.save();
    // From here on the row's top left is the origin, as in the layout's rectangles.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const double side = compact ? sidebar_metrics::kSideCompact : sidebar_metrics::kSideFull;
    const QRectF box(side, 0, std::max(0.0, rect.width() - 2 * side), rect.height());
    // The open state wins over hovering; with neither, the colour stays invalid and nothing is
    // filled.
    const auto hoverFill = [&](double radius, bool active) {
        const QColor fill = active ? colors::navActive(t) : state.hovered ? colors::navHover(t) : QColor();
        if (!fill.isValid()) return;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
    };
    switch (item.kind) {
    case K::inset:
    case K::bottom: break;
    case K::chat: {
        const auto *d = static_cast<const ChatPaint *>(layout.data.get());
        if (!d) break;
        const ChatRowFace &f = d->face;
        if (item.pinned) {
            // The pinned block's frame: rounded at its first and last rows.
            QPainterPath frame;
            // On a side where the block goes on, the frame reaches 1 past the row, and the clip
            // below hides its cross line there. A row that is both first and last keeps its whole
            // outline inside.
            const QRectF fr = box.adjusted(-2, item.pinFirst ? 0 : -1, 2, item.pinLast ? 0 : 1);
            frame.addRoundedRect(fr, sidebar_metrics::kRowRadius + 2, sidebar_metrics::kRowRadius + 2);
            p.setPen(QPen(colors::pinnedFrame(), sidebar_metrics::kPinnedFrameWidth));
            p.setBrush(Qt::NoBrush);
            p.setClipRect(QRectF(0, 0, rect.width(), rect.height()));
            if (item.pinFirst && item.pinLast) p.drawPath(frame);
            else {
                // The straight sides leave out the rounded ends. In a row of 58 they run from 12
                // to 58 in the first row, from 0 to 58 in a middle one and from 0 to 46 in the
                // last.
                p.drawLine(QPointF(fr.left(), item.pinFirst ? sidebar_metrics::kRowRadius : 0),
                           QPointF(fr.left(), rect.height() - (item.pinLast ? sidebar_metrics::kRowRadius : 0)));
                p.drawLine(QPointF(fr.right(), item.pinFirst ? sidebar_metrics::kRowRadius : 0),
                           QPointF(fr.right(), rect.height() - (item.pinLast ? sidebar_metrics::kRowRadius : 0)));
                if (item.pinFirst || item.pinLast) p.drawPath(frame);
            }
            p.setClipping(false);
        }
        // Set after the frame, so the pinned block's outline stays at full strength while the
        // dragged row fades. The restore at the end takes the opacity back.
        if (item.key == draggingKey) p.setOpacity(0.6);
        hoverFill(compact ? sidebar_metrics::kTileRadius : sidebar_metrics::kRowRadius, f.openFill);
        paintAvatar(p, d->avatar.topLeft(), sidebar_metrics::kAvatar, item.chat.av, item.chat.txt, f.bookmark,
                    compact ? 13 : 14, photoFor(item.chat.avatarUrl, sidebar_metrics::kAvatar));
        if (f.onlineDot) {
            const QRectF dot(d->avatar.right() - sidebar_metrics::kOnlineDot - (compact ? 1 : 0),
                             d->avatar.bottom() - sidebar_metrics::kOnlineDot - (compact ? 1 : 0),
                             sidebar_metrics::kOnlineDot, sidebar_metrics::kOnlineDot);
            // The ring in the panel's colour separates the dot from the avatar beneath it.
            p.setPen(QPen(t.panel, 2));
            p.setBrush(t.online);
            p.drawEllipse(dot);
        }
        if (compact) {
            if (!d->pillRect.isNull()) paintPill(p, d->pillRect, f.unread, f.mutedPill, t, 1.5);
            break;
        }
        p.setFont(keptTextFont(sidebar_metrics::kTitleSize, 500));
        p.setPen(t.text);
        p.drawText(d->titleRect, Qt::AlignLeft | Qt::AlignVCenter, d->title);
        if (!d->verifiedRect.isEmpty())
            VerifiedBadge::paint(p, d->verifiedRect.topLeft(), sidebar_metrics::kVerified, d->community, t.accent);
        // The callback is tested again although the layout reserved room for it, because calling
        // an empty std::function throws.
        if (!d->statusRect.isEmpty() && paintStatus) paintStatus(p, d->statusRect.topLeft(), item.chat.emojiStatus);
        for (const auto &[icon, r] : d->icons)
            paintIcon(p, r, icon, icon == kCallIcon ? t.online : colors::navTime(t), 1.8);
        // A value of 2 draws the double mark in the accent text colour; another positive value
        // draws the single mark in the colour of the time.
        if (f.checks > 0)
            paintIcon(p, d->checkRect, f.checks == 2 ? kReadIcon : kSentIcon,
                      f.checks == 2 ? t.accentText : colors::navTime(t), 2);
        if (f.showTime) {
            p.setFont(keptTextFont(sidebar_metrics::kTimeSize));
            p.setPen(colors::navTime(t));
            p.drawText(d->timeRect, Qt::AlignRight | Qt::AlignVCenter, f.time);
        }
        p.setFont(keptTextFont(sidebar_metrics::kPreviewSize));
        // A copy, since the draft mark moves the left edge and the stored layout has to stay as it
        // is for the next paint.
        QRectF pr = d->previewRect;
        if (f.previewKind == ChatRowFace::Preview::typing) {
            p.setPen(t.accentText);
        } else if (f.previewKind == ChatRowFace::Preview::draft) {
            const QString mark = l10n::tr("Черновик") + QStringLiteral(": ");
            p.setPen(colors::draftMark());
            p.drawText(pr, Qt::AlignLeft | Qt::AlignVCenter, mark);
            // The preview starts where the mark ends; layoutRow took this width off when it elided
            // the text.
            pr.setLeft(pr.left() + textWidth(keptTextFont(sidebar_metrics::kPreviewSize), mark));
            p.setPen(colors::navPrev(t));
        } else {
            p.setPen(colors::navPrev(t));
        }
        p.drawText(pr, Qt::AlignLeft | Qt::AlignVCenter, d->preview);
        if (f.mention) {
            p.setFont(keptTextFont(13, 800));
            p.setPen(t.accent);
            p.drawText(d->mentionRect, Qt::AlignCenter, QStringLiteral("@"));
        }
        if (!d->pillRect.isNull()) paintPill(p, d->pillRect, f.unread, f.mutedPill, t, std::nullopt);
        break;
    }
    case K::archiveEntry:
    case K::backHeader:
    case K::archivedGuild: {
        const auto *d = static_cast<const TextPaint *>(layout.data.get());
        // The fill and the icon need no layout data, so they are drawn before the test that leaves
        // the labels out.
        hoverFill(sidebar_metrics::kEntryRadius, false);
        const bool back = item.kind == K::backHeader;
        const double s = back ? (compact ? 22 : 18) : (compact ? 22 : 19);
        const QRectF iconBox =
            compact ? QRectF(box.center().x() - s / 2, (rect.height() - s) / 2, s, s)
                    : QRectF(box.left() + 8 + (sidebar_metrics::kIconColumn - s) / 2, (rect.height() - s) / 2, s, s);
        paintIcon(p, iconBox, back ? kBackIcon : kArchiveIcon, colors::navIcon(t), back ? 2 : 1.8);
        if (compact || !d) break;
        // The text starts 8 + 34 + 8 = 50 into the box, the same offset layoutRow subtracts as
        // labelX.
        const QRectF label(box.left() + 8 + sidebar_metrics::kIconColumn + 8, 0,
                           box.width() - sidebar_metrics::kIconColumn - 70, rect.height());
        p.setFont(back ? keptTextFont(13, 600) : keptTextFont(12.5));
        p.setPen(t.text);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, d->text);
        if (!d->extra.isEmpty()) {
            p.setFont(keptTextFont(10));
            p.setPen(colors::navTime(t));
            p.drawText(box.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, d->extra);
        }
        break;
    }
    case K::skeleton: {
        p.setPen(Qt::NoPen);
        p.setBrush(fixed::kSkeleton);
        const double a = compact ? sidebar_metrics::kSkeletonAvatarCompact : sidebar_metrics::kSkeletonAvatarFull;
        // Recovers the height of one placeholder row: 468 / 9 = 52 in full, which puts an avatar
        // of 34 at 9 from the row's top; 504 / 9 = 56 in compact, with an avatar of 40 at 8.
        const double rowH = rect.height() / sidebar_metrics::kSkeletonRows;
        for (int i = 0; i < int(sidebar_metrics::kSkeletonRows); ++i) {
            const double y = i * rowH + (rowH - a) / 2;
            const double x = compact ? box.center().x() - a / 2 : box.left() + 12;
            p.drawEllipse(QRectF(x, y, a, a));
            if (compact) continue;
            // The bars shrink with a narrow box: one of 284 allows 284 - 34 - 40 = 210, so they
            // are 140 and 210 wide; one of 200 allows 126 for both.
            p.drawRoundedRect(QRectF(x + a + 12, y + 4, std::min(140.0, box.width() - a - 40), 13), 6, 6);
            p.drawRoundedRect(QRectF(x + a + 12, y + 22, std::min(210.0, box.width() - a - 40), 11), 5, 5);
        }
        break;
    }
    case K::surfaceHeader:
    case K::resultHeader: {
        p.setFont(keptTextFont(item.kind == K::surfaceHeader ? 11 : 12, item.kind == K::surfaceHeader ? 700 : 600));
        p.setPen(colors::navIcon(t));
        p.drawText(box.adjusted(10, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, item.text);
        break;
    }
    case K::surfacePrompt:
    case K::noResults: {
        p.setFont(keptTextFont(13.5));
        p.setPen(item.kind == K::noResults ? t.dim : colors::navPrev(t));
        p.drawText(box, Qt::AlignCenter, item.text);
        break;
    }
    case K::surfaceRow: {
        const auto *d = static_cast<const TextPaint *>(layout.data.get());
        hoverFill(sidebar_metrics::kEntryRadius, false);
        // For the saved chat the photo is not even asked for, as the bookmark would take its place
        // anyway.
        paintAvatar(p, QPointF(box.left() + 8, (rect.height() - sidebar_metrics::kSurfaceAvatar) / 2),
                    sidebar_metrics::kSurfaceAvatar, item.chat.av, item.chat.txt, item.facts.saved, 12,
                    item.facts.saved ? QImage() : photoFor(item.chat.avatarUrl, sidebar_metrics::kSurfaceAvatar));
        if (d) {
            p.setFont(keptTextFont(12.5));
            p.setPen(t.text);
            p.drawText(QRectF(box.left() + 8 + sidebar_metrics::kSurfaceAvatar + 10, 0, box.width(), rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, d->text);
        }
        if (item.removable) {
            // Centres the cross of 13 in the remove button's area of 28, hence the offset of (28 -
            // 13) / 2 = 7.5.
            const QRectF r(box.right() - 32 + 7.5, (rect.height() - 13) / 2, 13, 13);
            paintIcon(p, r, kRemoveIcon, colors::navIcon(t), 1.8);
        }
        break;
    }
    case K::resultTabs: {
        const auto *d = static_cast<const TextPaint *>(layout.data.get());
        if (!d || !results) break;
        const QList<SearchTab> tabs = results->tabs();
        // A nested save, so that the clip to the tabs' room ends with the tabs.
        p.save();
        p.setClipRect(d->tabsClip, Qt::IntersectClip);
        // The tabs are read afresh here and may differ in number from those laid out, so the loop
        // stops at the shorter list.
        for (int i = 0; i < d->tabs.size() && i < tabs.size(); ++i) {
            const bool on = tabs[i].cat == results->selected();
            p.setPen(on ? QPen(t.accent, 1) : QPen(t.border, 1));
            p.setBrush(on ? t.accentSoft : QColor());
            // Replaces the brush made from the invalid colour, so that an unselected tab is an
            // outline only.
            if (!on) p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(d->tabs[i], kTabHeight / 2, kTabHeight / 2);
            p.setFont(keptTextFont(12.5, 600));
            p.setPen(on ? t.accentText : t.dim);
            p.drawText(d->tabs[i], Qt::AlignCenter, d->tabLabels[i]);
        }
        p.restore();
        break;
    }
    case K::resultRow: {
        const auto *d = static_cast<const TextPaint *>(layout.data.get());
        if (!d || !results || item.result < 0) break;
        const SearchResultRow &r = results->rows()[item.result];
        const SearchResultsMetrics &m = results->metrics();
        if (state.hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(box, sidebar_metrics::kRowRadius, sidebar_metrics::kRowRadius);
        }
        paintAvatar(p, QPointF(box.left() + sidebar_metrics::kRowPadX, (rect.height() - m.avatar) / 2), m.avatar, r.av,
                    r.txt, r.bookmark, m.avatar * 0.31, photoFor(r.avatarUrl, m.avatar));
        const double x0 = box.left() + sidebar_metrics::kRowPadX + m.avatar + sidebar_metrics::kAvatarGap;
        const double w = box.right() - sidebar_metrics::kRowPadX - x0;
        const bool message = r.kind == SearchResultRow::Kind::message;
        // With a second line the title starts at 10; alone it is centred, at (58 - 20) / 2 = 19 in
        // a plain result row.
        const double titleY = message || !d->extra.isEmpty() ? 10 : (rect.height() - 20) / 2;
        p.setFont(keptTextFont(m.titleSize, m.titleWeight));
        p.setPen(t.text);
        p.drawText(QRectF(x0, titleY, w, 20), Qt::AlignLeft | Qt::AlignVCenter, d->text);
        const QFont small = keptTextFont(m.subtitleSize);
        if (!d->time.isEmpty()) {
            p.setFont(small);
            p.setPen(t.faint);
            // Uses the title's rectangle, aligned to the right. The two do not meet, because the
            // title was elided with the time's width and 6 more taken off.
            p.drawText(QRectF(x0, titleY, w, 20), Qt::AlignRight | Qt::AlignVCenter, d->time);
        }
        if (message) {
            // The snippet with every occurrence of the query in the accent colour, cut at the end.
            double x = x0;
            const double y = 34;
            const QString q = results->query();
            const QList<TextSpan> spans = highlightSpans(d->snippet, q, ts(t.dim, {.size = m.subtitleSize}),
                                                         ts(t.accentText, {.size = m.subtitleSize, .weight = 600}));
            // The runs are cut to the row's width as a whole, and each one starts where the one
            // before it ended, so `x` advances by the width in the run's own font; matches are
            // bolder and therefore wider.
            for (const TextSpan &run : snippetRunsWithin(spans, w)) {
                const QFont f = run.style.font();
                p.setFont(f);
                p.setPen(run.style.color);
                p.drawText(QRectF(x, y, x0 + w - x, 18), Qt::AlignLeft | Qt::AlignVCenter, run.text);
                x += textWidth(f, run.text);
            }
        } else if (!d->extra.isEmpty()) {
            p.setFont(small);
            p.setPen(t.dim);
            p.drawText(QRectF(x0, 31, w, 18), Qt::AlignLeft | Qt::AlignVCenter, d->extra);
        }
        break;
    }
    }
    p.restore();
}

// Keeps the leading runs that fit into `width`. With a width of 100 and runs of 40, 30 and 50, the
// first two stay whole and the third is elided into the remaining 30. Each run keeps its style, so
// a cut match stays highlighted.
QList<TextSpan> snippetRunsWithin(const QList<TextSpan> &spans, double width) {
    QList<TextSpan> runs;
    double left = width;
    for (const TextSpan &span : spans) {
        if (left <= 0) break;
        const QFont f = span.style.font();
        // The snippet is one line already (cut when the row was laid out); a run is elided as it
        // stands, since trimming it would glue its first word to the match before it.
        const QString shown = QFontMetricsF(f).elidedText(span.text, Qt::ElideRight, left);
        // Nothing at all fits into the remaining room, not even the ellipsis.
        if (shown.isEmpty()) break;
        runs.append(TextSpan{shown, span.style});
        left -= textWidth(f, shown);
        // A shortened run ends the line; without this stop a later short run could still fit and
        // would appear after the ellipsis.
        if (shown != span.text) break;
    }
    return runs;
}

// Names a row for assistive tools. The saved chat is called by its label instead of its chat name,
// and a hit takes its title from the results because its item has no text. The other kinds use the
// item's text, which is empty for the tabs row.
QString SidebarRows::rowAccessibleName(int row) const {
    const SidebarItem &item = items[row];
    if (item.kind == SidebarItem::Kind::chat) return item.facts.saved ? l10n::tr("Избранное") : item.chat.name;
    if (item.kind == SidebarItem::Kind::resultRow && results && item.result >= 0)
        return results->rows()[item.result].title;
    return item.text;
}
