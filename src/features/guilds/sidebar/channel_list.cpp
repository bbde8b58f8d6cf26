/*
 * Turns a guild snapshot into a flat list of category and channel rows, then measures and paints
 * them. rebuild() makes the rows from the app state, compares them with the previous ones by key,
 * and reports either a new structure or the keys of rows changed in place. layoutRow() cuts names
 * and places the badge and clickable areas; paintRow() draws from that stored result. Row numbers
 * refer to the list left by the latest rebuild(), so that call comes first. Layout and paint share
 * fonts and gaps, which have to be changed together.
 */
#include "features/guilds/guild_icons.h"
#include "features/guilds/guild_kit.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "features/guilds/sidebar/channel_sidebar.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace channel_list {

// What a row keeps between layout and paint: its name cut to the room it has.
struct Paint : RowPaintData {
    // Already elided, and upper-cased for a category, so painting has no measuring to do.
    QString name;
    QRectF badge;  // empty without one
};

// Kinds other than voice and news get the hash sign, unknown ones included.
const char *iconOf(const QString &kind) {
    if (kind == QLatin1String("guild_voice")) return guild_icons::kSpeaker;
    if (kind == QLatin1String("guild_news")) return guild_icons::kMegaphone;
    return guild_icons::kHash;
}

// Selection and attention outrank mute: a selected muted channel has the full text colour, not the
// faint one. The weight has to agree with nameMetrics, or names would be cut for a different font
// than the one drawn.
TextStyle nameStyle(const channelsidebar::RowModel &m, const ThemeTokens &t) {
    const bool strong = m.selected || m.needsAttention();
    const QColor colour = strong ? t.text : m.muted ? t.faint : t.dim;
    return ts(colour, {.size = guildsm::kChannelText, .weight = strong ? 600 : 400});
}

// Size, weight and letter spacing are repeated in categoryMetrics; a change here belongs there as
// well.
TextStyle categoryStyle(const ThemeTokens &t) {
    return ts(guilds_colours::soft(t), {.size = guildsm::kCategoryText, .weight = 600, .letterSpacing = 0.4});
}

TextStyle badgeStyle() { return ts(guilds_colours::kWhite, {.size = guildsm::kBadgeText, .weight = 700}); }

// The fonts of the rows do not depend on the theme: their metrics are made once.
const QFontMetricsF &badgeMetrics() {
    // Being local to the function, the metrics are made on first use, when the application that
    // fonts depend on already exists.
    static const QFontMetricsF metrics(badgeStyle().font());
    return metrics;
}
const QFontMetricsF &categoryMetrics() {
    static const QFontMetricsF metrics(
        ts(QColor(), {.size = guildsm::kCategoryText, .weight = 600, .letterSpacing = 0.4}).font());
    return metrics;
}
// Two sets, because semibold text is wider than regular and would be cut too late with the regular
// metrics.
const QFontMetricsF &nameMetrics(bool strong) {
    static const QFontMetricsF regular(ts(QColor(), {.size = guildsm::kChannelText, .weight = 400}).font());
    static const QFontMetricsF semibold(ts(QColor(), {.size = guildsm::kChannelText, .weight = 600}).font());
    return strong ? semibold : regular;
}

// The minimum keeps a badge with a single digit from becoming narrower than its intended shape.
double badgeWidth(const QString &text) {
    return std::max(guildsm::kBadgeMinWidth, badgeMetrics().horizontalAdvance(text) + 2 * guildsm::kBadgePadX);
}

}  // namespace channel_list

namespace channelsidebar {

// Returns the text and whether it counts mentions, which decides the fill colour in paintRow.
// Mentions win over unread messages: with 5 unread and 2 mentions in an unmuted channel the badge
// is built from the 2 alone.
std::optional<std::pair<QString, bool>> RowModel::badge() const {
    if (kind != Kind::channel) return std::nullopt;
    if (mentions > 0 && !muted) return std::make_pair(guildBadgeText(mentions, true), true);
    if (needsAttention()) return std::make_pair(guildBadgeText(unread, false), false);
    return std::nullopt;
}

// Channels without a parent come first, then each category's header followed by its channels. Both
// levels are ordered by position, and the stable sort leaves equal positions in snapshot order. A
// channel whose parent is not among the snapshot's categories gets no row.
QList<RowModel> channelRows(const GuildSnapshot &snapshot, const QSet<QString> &collapsed, bool canManage,
                            const QString &activeChatId, const std::function<bool(const QString &)> &voiceOccupied) {
    // The groups hold pointers into the snapshot, which is const here, so they stay valid for the
    // length of this call; the rows themselves hold copies.
    QHash<QString, QList<const Chat *>> groups;
    for (const Chat &c : snapshot.channels) groups[c.parentId].append(&c);
    for (QList<const Chat *> &group : groups)
        std::stable_sort(group.begin(), group.end(),
                         [](const Chat *a, const Chat *b) { return a->position < b->position; });
    QList<const GuildCategory *> categories;
    for (const GuildCategory &cat : snapshot.categories) categories.append(&cat);
    std::stable_sort(categories.begin(), categories.end(),
                     [](const GuildCategory *a, const GuildCategory *b) { return a->position < b->position; });

    QList<RowModel> rows;
    const auto channelRow = [&](const Chat &c) {
        RowModel m;
        m.kind = RowModel::Kind::channel;
        m.key = c.id;
        m.channelId = c.id;
        m.channelKind = c.kind;
        m.name = c.name;
        m.avatarUrl = c.avatarUrl;
        m.av = c.av;
        m.txt = c.txt;
        m.unread = c.unread;
        m.mentions = c.mentionCount;
        m.muted = c.mute;
        // The empty check keeps a channel from being selected while no chat is open.
        m.selected = !activeChatId.isEmpty() && activeChatId == c.id;
        rows.append(std::move(m));
    };
    for (const Chat *c : groups.value(QString())) channelRow(*c);
    for (const GuildCategory *cat : categories) {
        RowModel header;
        header.kind = RowModel::Kind::category;
        // The prefix keeps category keys apart from channel ids, since both kinds of row share one
        // index by key.
        header.key = QStringLiteral("c:") + cat->id;
        header.categoryId = cat->id;
        header.name = cat->name;
        header.collapsed = collapsed.contains(cat->id);
        header.canManage = canManage;
        rows.append(header);
        for (const Chat *c : groups.value(cat->id)) {
            // A collapsed category still shows channels that need notice: occupied voice channels,
            // and unmuted ones with unread messages or mentions. With 3 unread a channel stays
            // visible, but the same channel muted is hidden. Being selected does not keep a
            // channel visible. The voice check may be left unset.
            if (header.collapsed) {
                const bool voice = c->kind == QLatin1String("guild_voice");
                const bool occupied = voice && voiceOccupied && voiceOccupied(c->id);
                const bool attention = (c->unread > 0 || c->mentionCount > 0) && !c->mute;
                if (!occupied && !attention) continue;
            }
            channelRow(*c);
        }
    }
    return rows;
}

ChannelList::ChannelList(AppState &state)
    : _state(state) {
    _chevron.setDuration(guildsm::kCategoryChevronMs);
    _chevron.setStartValue(0.0);
    _chevron.setEndValue(1.0);
    _chevron.setEasingCurve(QEasingCurve::OutCubic);
    // The animation is its own context object, so the connection ends with it. Its value is
    // progress from 0 to 1 in both directions; paintRow turns it into an angle.
    QObject::connect(&_chevron, &QVariantAnimation::valueChanged, &_chevron, [this] {
        if (_chevronView) _chevronView->update();
    });
}

// With no active snapshot the new list is empty, which counts as a structural change if there were
// rows before.
ChannelList::Change ChannelList::rebuild() {
    GuildState &g = _state.guilds();
    QList<RowModel> rows;
    if (const GuildSnapshot *snapshot = g.activeSnapshot()) {
        const QString &guildId = snapshot->guild.id;
        rows = channelRows(*snapshot, g.collapsed.value(guildId), g.canManage(guildId), _state.openChat.activeChatId,
                           [&g](const QString &id) { return !g.voiceIn(id).isEmpty(); });
    }
    Change change;
    // Structure means the sequence of keys: an added, removed or moved row sets it. Going from
    // keys a, b to b, a is structural, while a new unread count in b is not.
    change.structure = rows.size() != _rows.size();
    for (qsizetype i = 0; !change.structure && i < rows.size(); ++i) change.structure = rows[i].key != _rows[i].key;
    QHash<QString, int> index;
    index.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowModel &m = rows[i];
        index.insert(m.key, int(i));
        // _index and _rows still describe the previous list here, which is why both are replaced
        // only after the loop.
        const int old = _index.value(m.key, -1);
        if (old >= 0 && _rows[old] == m) continue;
        // New and altered rows get a fresh version number and equal rows keep theirs, even when
        // they have moved. A row that went away and came back counts as new.
        _versions.insert(m.key, _nextVersion++);
        // Changed keys are listed only when the sequence is the same; otherwise the structure flag
        // alone tells the caller.
        if (!change.structure && old >= 0) change.rows.append(m.key);
    }
    _rows = std::move(rows);
    _index = std::move(index);
    return change;
}

void ChannelList::animateChevron(const QString &key, bool collapsed, QWidget *repaint) {
    _chevronKey = key;
    _chevronCollapsing = collapsed;
    _chevronView = repaint;
    // Stopping first makes a second toggle start from 0 again instead of continuing the running
    // animation.
    _chevron.stop();
    // With reduced motion the animation is left stopped, so paintRow takes the final angle
    // straight from the row's collapsed flag.
    if (_state.settings.reduceMotion) {
        _chevron.setCurrentTime(_chevron.duration());
        return;
    }
    _chevron.start();
}

// Both heights are fixed and equal to those layoutRow sets, so the estimate is exact and the width
// does not matter.
double ChannelList::estimateHeight(int row, double) const {
    return _rows.at(row).kind == RowModel::Kind::category ? guildsm::kCategoryHeight : guildsm::kChannelHeight;
}

// Coordinates are relative to the row's own top left corner. Free space is used up from the right:
// the add button or the badge is placed first, and the name gets what remains.
RowLayout ChannelList::layoutRow(int row, double width) {
    ++_layouts;
    const RowModel &m = _rows.at(row);
    RowLayout layout;
    auto data = std::make_shared<channel_list::Paint>();
    const double padX = guildsm::kChannelPadX;
    if (m.kind == RowModel::Kind::category) {
        layout.height = guildsm::kCategoryHeight;
        double right = width - padX;
        if (m.canManage) {
            const double a = guildsm::kCategoryAdd;
            const QRectF add(right - a, (layout.height - a) / 2, a, a);
            layout.elements.append(RowElement{kAdd, add});
            // Moving the right edge ends the toggle area 4 before the add button, so the two
            // clickable areas do not overlap.
            right = add.left() - 4;
        }
        layout.elements.append(RowElement{kToggle, QRectF(0, 0, right, layout.height)});
        const double textLeft = padX + guildsm::kCategoryChevron + 4;
        // Upper-cased before measuring, because capitals are wider. In a very narrow row the room
        // would be negative and is raised to 0.
        data->name = channel_list::categoryMetrics().elidedText(m.name.toUpper(), Qt::ElideRight,
                                                                std::max(0.0, right - textLeft));
    } else {
        layout.height = guildsm::kChannelHeight;
        layout.elements.append(RowElement{kOpen, QRectF(0, 0, width, layout.height)});
        double right = width - padX;
        if (const auto badge = m.badge()) {
            const double w = channel_list::badgeWidth(badge->first);
            data->badge = QRectF(right - w, (layout.height - guildsm::kBadgeHeight) / 2, w, guildsm::kBadgeHeight);
            right = data->badge.left() - 6;
        }
        // paintRow repeats this sum for the text's left edge, so both have to change together.
        const double textLeft = padX + guildsm::kChannelIcon + 8;
        data->name = channel_list::nameMetrics(m.selected || m.needsAttention())
                         .elidedText(m.name, Qt::ElideRight, std::max(0.0, right - textLeft));
    }
    layout.data = std::move(data);
    return layout;
}

void ChannelList::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                           const RowPaintState &state) {
    const RowModel &m = _rows.at(row);
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // Relies on the layout coming from layoutRow, which stores this type. A layout without data is
    // tolerated below: the name is then left out.
    const auto *data = static_cast<const channel_list::Paint *>(layout.data.get());
    if (m.kind == RowModel::Kind::category) {
        const ThemeTokens &t = state.tokens;
        const TextStyle style = channel_list::categoryStyle(t);
        // The chevron points down while expanded and right while collapsed.
        double turn = m.collapsed ? 1.0 : 0.0;
        // Only the toggled row follows the animation, and only while it runs. Collapsing goes from
        // 0 to 1 and expanding from 1 to 0, so at v = 0.25 an expanding chevron has turn 0.75.
        if (m.key == _chevronKey && _chevron.state() == QAbstractAnimation::Running) {
            const double v = _chevron.currentValue().toDouble();
            turn = _chevronCollapsing ? v : 1.0 - v;
        }
        const double c = guildsm::kCategoryChevron;
        const QRectF chevron(guildsm::kChannelPadX, (layout.height - c) / 2, c, c);
        p.save();
        p.translate(chevron.center());
        // A negative angle turns counter-clockwise in Qt, which takes a downward chevron to the
        // right: turn 0.5 gives -45 degrees, turn 1 gives -90.
        p.rotate(-90.0 * turn);
        SvgIcon::paint(p, QRectF(-c / 2, -c / 2, c, c),
                       SvgIconArgs{.path = QString::fromLatin1(guild_icons::kChevronDown),
                                   .size = c,
                                   .color = style.color,
                                   .strokeWidth = 2.2});
        p.restore();
        p.setFont(style.font());
        p.setPen(state.hoveredElement == kToggle ? t.text : style.color);
        // The rectangle reaches past the row's right edge, which does no harm because the name was
        // already cut to its room.
        p.drawText(QRectF(chevron.right() + 4, 0, rect.width(), layout.height), Qt::AlignVCenter | Qt::AlignLeft,
                   data ? data->name : QString());
        if (m.canManage) {
            // Drawn from the stored element, so the glyph stays centred in the area that reacts to
            // clicks, 2 in from each side.
            for (const RowElement &e : layout.elements)
                if (e.id == kAdd)
                    SvgIcon::paint(p, e.rect.adjusted(2, 2, -2, -2),
                                   SvgIconArgs{.path = QString::fromLatin1(guild_icons::kPlus),
                                               .size = e.rect.width() - 4,
                                               .color = state.hoveredElement == kAdd ? t.text : style.color,
                                               .strokeWidth = 2.2});
        }
    } else {
        _paintChannel(p, m, QRectF(QPointF(0, 0), rect.size()), state);
        if (data) {
            const ThemeTokens &t = state.tokens;
            const TextStyle style = channel_list::nameStyle(m, t);
            const double textLeft = guildsm::kChannelPadX + guildsm::kChannelIcon + 8;
            p.setFont(style.font());
            p.setPen(style.color);
            p.drawText(QRectF(textLeft, 0, rect.width() - textLeft, layout.height), Qt::AlignVCenter | Qt::AlignLeft,
                       data->name);
            // The text is taken from the row and the place from the layout, and both are required
            // before a badge is drawn.
            if (const auto badge = m.badge(); badge && !data->badge.isEmpty()) {
                // A radius of half the height gives fully rounded ends.
                const double r = data->badge.height() / 2;
                p.setPen(Qt::NoPen);
                p.setBrush(badge->second ? guilds_colours::kMention : t.accent);
                p.drawRoundedRect(data->badge, r, r);
                const TextStyle b = channel_list::badgeStyle();
                p.setFont(b.font());
                p.setPen(b.color);
                p.drawText(data->badge, Qt::AlignCenter, badge->first);
            }
        }
    }
    p.restore();
}

void ChannelList::_paintChannel(QPainter &p, const RowModel &m, const QRectF &rect, const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    QColor fill = Qt::transparent;
    // Selection takes precedence over hover, so pointing at the selected row does not lighten its
    // fill.
    if (m.selected) fill = t.hover;
    else if (state.hovered) fill = scaledAlpha(t.hover, 0.6);
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect, guildsm::kChannelRadius, guildsm::kChannelRadius);
    }
    const double s = guildsm::kChannelIcon;
    const QRectF icon(guildsm::kChannelPadX, (rect.height() - s) / 2, s, s);
    // A channel with an avatar shows it instead of the kind's glyph. While no photo is to be had,
    // the fallback is painted in the same place, so the row does not shift when one arrives.
    if (!m.avatarUrl.isEmpty()) {
        const QImage photo = _photo(m.avatarUrl);
        if (photo.isNull()) {
            GradAvatar::paintFallback(p, icon.topLeft(), GradAvatarArgs{.av = m.av, .txt = m.txt, .size = s});
        } else {
            GradAvatar::paintPhoto(p, icon, photo);
        }
        return;
    }
    // The selected colour is tested first, so an open channel keeps the accent even when it needs
    // attention.
    const QColor colour = m.selected ? t.accentText : m.needsAttention() ? t.text : guilds_colours::soft(t);
    SvgIcon::paint(p, icon,
                   SvgIconArgs{.path = QString::fromLatin1(channel_list::iconOf(m.channelKind)),
                               .size = s,
                               .color = colour,
                               .strokeWidth = 2});
}

void ChannelList::setPhotoSource(AvatarPhotoSource *source, QObject *context,
                                 std::function<void(const QString &url)> arrived) {
    _photoRows.setSource(source, context, std::move(arrived));
}

// Asks for the photo at the icon's size. The result may be null, which _paintChannel handles.
QImage ChannelList::_photo(const QString &url) { return _photoRows.photo(url, guildsm::kChannelIcon); }

// Gives the full name as stored, not the elided or upper-cased text that is painted.
QString ChannelList::rowAccessibleName(int row) const {
    const RowModel &m = _rows.at(row);
    return m.name;
}

}  // namespace channelsidebar
