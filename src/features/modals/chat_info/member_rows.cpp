/*
 * Turns a chat's member list into the rows of a virtual list: which rows exist, how high they are,
 * where their clickable areas lie and how they are painted. `setData` stores the list and context,
 * and `_slot` then maps a row number to a row type and a shown member, so the counts, heights and
 * keys have to agree with it. `layoutRow` measures a card into a `CardPaint`, which `paintRow`
 * later draws from with the same fonts and labels. At most one action row is open, held by member
 * id so that it survives a reordered list.
 */
#include "features/modals/chat_info/member_rows.h"

#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_info/chat_info_metrics.h"
#include "features/chat/member_tag/member_tag.h"
#include "features/modals/chat_info/chat_info_standins.h"
#include "features/modals/chat_info/chat_info_tokens.h"
#include "l10n/l10n.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_style.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

// What `layoutRow` works out for a card and `_paintCard` draws, so text is not measured again on
// each paint. The rectangles are relative to the row's top left corner; `noteBox` and `badge` stay
// empty when the card has no note or badge.
struct CardPaint : RowPaintData {
    QString name;  // elided to its box
    QRectF avatar, nameBox, noteBox, badge;
};

// These fonts carry no colour of their own: the painting code sets the pen. Layout and painting
// must take the same font from here, or elided names and button widths would no longer fit what is
// drawn.
QFont nameFont() { return ts(QColor(), {.size = kRowNameSize, .weight = 600}).font(); }
QFont noteFont() { return ts(QColor(), {.size = kRowNoteSize}).font(); }
QFont actionFont() { return ts(QColor(), {.size = kActionTextSize, .weight = 600}).font(); }

// Must choose between tag and role chip in the same way as `_paintCard`, since the space reserved
// here is what gets painted there. An empty size means the card has no badge.
QSizeF badgeSize(const ChatMember &m) {
    if (m.tag) return membertag::size(*m.tag, 1.0);
    return roleChipSize(m.role, m.title);
}

QString rightsLabel(const ChatMember &m) {
    return m.role == "admin"_L1 ? l10n::tr("Права") : l10n::tr("Сделать админом");
}

// Shared by `layoutRow`, which sizes the button from this text, and `_paintCard`, which draws it.
QString unbanLabel() { return l10n::tr("Разблокировать"); }

void paintIcon(QPainter &p, const QRectF &button, const char *path, const QColor &color, bool hovered,
               const ThemeTokens &t) {
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawEllipse(button);
    }
    const QRectF icon(button.center() - QPointF(kRowIcon / 2, kRowIcon / 2), QSizeF(kRowIcon, kRowIcon));
    SvgIcon::paint(p, icon, {.path = QString::fromLatin1(path), .size = kRowIcon, .color = color, .strokeWidth = 2.2});
}

// The label is cut with an ellipsis 8 pixels short of the box, leaving about 4 on each side when
// centred: a box 100 wide gives the text 92. The hover shape is inset from the box, so the
// clickable area is larger than the visible one.
void paintLabelButton(QPainter &p, const QRectF &box, const QString &label, const QColor &color, bool hovered,
                      const ThemeTokens &t) {
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawRoundedRect(box.adjusted(2, 4, -2, -4), 10, 10);
    }
    p.setFont(actionFont());
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(actionFont()).elidedText(label, Qt::ElideRight, box.width() - 8));
}

// Folds one value into a running hash. The seed's shifted copies make the result depend on order,
// so swapping two fields' values normally gives another version.
quint64 mix(quint64 seed, quint64 value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

}  // namespace

MemberRows::MemberRows(Kind kind)
    : _kind(kind) {}

bool MemberRows::setData(const QList<ChatMember> &list, const MemberRowsContext &context) {
    // Compares the array's address and not its members, which is cheap. It is sound because
    // `_list` shares the array: while it is held, its memory cannot be reused, and a writer
    // holding another copy detaches to a new array first.
    const bool sameList = list.constData() == _list.constData() && list.size() == _list.size();
    if (sameList && context == _context) return false;
    if (!sameList) {
        _list = list;
        if (_kind == Kind::members) {
            // Without an index list, `member(i)` reads the stored list directly.
            _kept.reset();
        } else {
            std::vector<int> kept;
            for (qsizetype i = 0; i < _list.size(); ++i) {
                const QString &role = _list.at(i).role;
                // Keeps indexes instead of copying members. With the roles owner, member, admin,
                // the admins kind keeps {0, 2}, so `member(1)` is the stored member 2. The role
                // must match exactly; an unknown role counts as above "member".
                if (_kind == Kind::admins ? role != "member"_L1 : role == "banned"_L1) kept.push_back(int(i));
            }
            _kept = std::move(kept);
        }
    }
    _context = context;
    // An open action row stays only while its member is shown and still actionable.
    const int open = _expandedIndex();
    // The test for a negative index has to come first, because `member(-1)` would read outside the
    // list. It runs after the list, filter and context are stored, since all three decide the
    // answer.
    if (open < 0 || !actionable(member(open))) _expandedId.clear();
    return true;
}

bool MemberRows::actionable(const ChatMember &m) const {
    // The owner is recognised by role or by the chat's owner id, so either one is enough to
    // protect the member. The empty check keeps an unknown owner id from matching a member with an
    // empty id.
    const bool protectedMember =
        m.role == "owner"_L1 || (!_context.chatOwnerId.isEmpty() && m.id == _context.chatOwnerId);
    return _kind != Kind::banned && _context.manage && !protectedMember && m.id != _context.myId;
}

// Searches the shown members, not the stored list, so a member dropped by the filter counts as not
// open. The result is an index for `member()`, or -1.
int MemberRows::_expandedIndex() const {
    if (_expandedId.isEmpty()) return -1;
    for (int i = 0, n = memberCount(); i < n; ++i)
        if (member(i).id == _expandedId) return i;
    return -1;
}

// Opening one member replaces the one open before. An id that is not shown or not actionable
// changes nothing, so an action row already open stays. The caller must tell the list afterwards,
// as the number of rows may have changed.
void MemberRows::toggleExpanded(const QString &id) {
    if (_expandedId == id) {
        _expandedId.clear();
        return;
    }
    for (int i = 0, n = memberCount(); i < n; ++i) {
        if (member(i).id == id) {
            if (actionable(member(i))) _expandedId = id;
            return;
        }
    }
}

// Strips the extra rows off the row number until a member index is left. With the add row, three
// members and member 1 open, the rows are add, card 0, card 1, actions, card 2. Row 4 becomes 3
// after the add row, lies past the action row at 2, and becomes card 2. The row is not checked
// against `rowCount()`, so callers must pass one in range.
MemberRows::Slot MemberRows::_slot(int row) const {
    const bool add = _kind == Kind::members && _context.canInvite;
    if (add) {
        if (row == 0) return {RowType::add, -1};
        --row;
    }
    const int n = memberCount();
    if (n == 0) return {RowType::empty, -1};
    const int open = _expandedIndex();
    if (open >= 0 && row > open) {
        if (row == open + 1) return {RowType::actions, open};
        --row;
    }
    return {RowType::card, row};
}

// Has to count the same rows that `_slot` hands out: in its example, 1 + 3 + 1 = 5. An empty list
// still has one row, the one with the empty text.
int MemberRows::rowCount() const {
    const int n = memberCount();
    const int add = _kind == Kind::members && _context.canInvite ? 1 : 0;
    if (n == 0) return add + 1;
    return add + n + (_expandedIndex() >= 0 ? 1 : 0);
}

MemberRows::RowType MemberRows::rowType(int row) const { return _slot(row).type; }

const ChatMember *MemberRows::memberAt(int row) const {
    const Slot s = _slot(row);
    return s.member >= 0 ? &member(s.member) : nullptr;
}

// Must equal the sum of `estimateHeight` over all rows, because the pages take their preferred
// height from it.
double MemberRows::contentHeight() const {
    const int n = memberCount();
    double h = _kind == Kind::members && _context.canInvite ? kAddRowHeight : 0;
    if (n == 0) return h + kEmptyHeight;
    return h + n * kRowHeight + (_expandedIndex() >= 0 ? kActionRowHeight : 0);
}

// The prefixes keep a member's card and action row apart, since both carry the same id. Keys do
// not use the row number, so a card keeps its key when rows above it come or go.
QString MemberRows::rowKey(int row) const {
    const Slot s = _slot(row);
    switch (s.type) {
    case RowType::add: return u"add"_s;
    case RowType::empty: return u"empty"_s;
    case RowType::actions: return u"a:"_s + member(s.member).id;
    case RowType::card: return u"m:"_s + member(s.member).id;
    }
    return {};
}

// A hash of what a row shows; a new field that affects the layout or the look of a row has to be
// mixed in here. The arrival of a photo is left to `rowPaintStamp`, as it changes the picture but
// not the layout.
quint64 MemberRows::rowVersion(int row) const {
    const Slot s = _slot(row);
    quint64 v = mix(mix(quint64(s.type), quint64(_kind)), quint64(_context.localeVersion));
    if (s.member < 0) return mix(v, _context.isChannel);
    const ChatMember &m = member(s.member);
    v = mix(v, qHash(m.name));
    v = mix(v, qHash(m.role));
    v = mix(v, qHash(m.title));
    v = mix(v, qHash(m.avatar) ^ qHash(m.avatarUrl) ^ qHash(m.initials));
    // Only whether a restriction is set matters, because the card shows the note without its end
    // time.
    v = mix(v, m.restrictedUntil != 0);
    v = mix(v, m.tag ? qHash(m.tag->label) ^ quint64(m.tag->rgb) ^ qHash(m.tag->role) : 7);
    v = mix(v, actionable(m) ? 1 : 2);
    v = mix(v, _context.canTag ? 3 : 4);
    return v;
}

double MemberRows::estimateHeight(int row, double) const {
    switch (_slot(row).type) {
    case RowType::add: return kAddRowHeight;
    case RowType::empty: return kEmptyHeight;
    case RowType::actions: return kActionRowHeight;
    case RowType::card: return kRowHeight;
    }
    return kRowHeight;
}

// All rectangles are relative to the row and are moved to its place when painted.
RowLayout MemberRows::layoutRow(int row, double width) {
    const Slot s = _slot(row);
    RowLayout layout;
    layout.height = estimateHeight(row, width);
    using namespace member_hit;
    if (s.type == RowType::add) {
        layout.elements = {{kAdd, QRectF(0, 0, width, layout.height)}};
        return layout;
    }
    if (s.type == RowType::empty) return layout;
    const ChatMember &m = member(s.member);
    if (s.type == RowType::actions) {
        // The three buttons share the width inside the padding equally. Their ids come from
        // `kRights + i`, so `kRights`, `kRestrict` and `kBan` must stay consecutive and in this
        // order.
        const double w = (width - 2 * kListPadX) / 3;
        for (int i = 0; i < 3; ++i)
            layout.elements.append({kRights + i, QRectF(kListPadX + i * w, 0, w, layout.height)});
        return layout;
    }
    auto paint = std::make_shared<CardPaint>();
    paint->avatar = QRectF(kListPadX, (kRowHeight - kRowAvatar) / 2, kRowAvatar, kRowAvatar);
    // The right edge still free for text. Each button or badge is placed against it and then moves
    // it left, so the order of the steps below is the order on screen from right to left.
    double right = width - kListPadX;
    if (_kind == Kind::banned) {
        // Rounded up so that a fractional text width does not cost the label its last letters; the
        // padding must also cover the 8 pixels that `paintLabelButton` holds back.
        const double w = std::ceil(QFontMetricsF(actionFont()).horizontalAdvance(unbanLabel())) + 2 * kUnbanPadX;
        const QRectF unban(right - w, (kRowHeight - kRowButton) / 2, w, kRowButton);
        layout.elements.append({kUnban, unban});
        right = unban.left() - 8;
    } else {
        if (actionable(m)) {
            const QRectF dots(right - kRowButton, (kRowHeight - kRowButton) / 2, kRowButton, kRowButton);
            layout.elements.append({kDots, dots});
            right = dots.left() - 2;
        }
        if (_context.canTag) {
            const QRectF tag(right - kRowButton, (kRowHeight - kRowButton) / 2, kRowButton, kRowButton);
            layout.elements.append({kTag, tag});
            right = tag.left() - 4;
        }
        const QSizeF chip = badgeSize(m);
        if (!chip.isEmpty()) {
            paint->badge = QRectF(QPointF(right - chip.width(), (kRowHeight - chip.height()) / 2), chip);
            right = paint->badge.left() - 8;
        }
        // Covers the whole row, including the buttons added before it. Banned cards get no such
        // area, so only their unban button can be hit.
        layout.elements.append({kCard, QRectF(0, 0, width, kRowHeight)});
    }
    const double textX = paint->avatar.right() + kRowGap;
    // In a row too narrow for its buttons the free space would be negative; zero leaves an empty
    // name box instead.
    const double textW = std::max(0.0, right - textX);
    const QFontMetricsF nameMetrics(nameFont());
    paint->name = nameMetrics.elidedText(m.name, Qt::ElideRight, textW);
    const bool restricted = _kind != Kind::banned && m.restrictedUntil != 0;
    const double nameH = nameMetrics.height();
    const double noteH = restricted ? QFontMetricsF(noteFont()).height() : 0;
    // Centres the name and note as one block. In a row 60 high, a name of 18 and a note of 14
    // start at 14, with the note at 32; without a note the name starts at 21.
    const double top = (kRowHeight - nameH - noteH) / 2;
    paint->nameBox = QRectF(textX, top, textW, nameH);
    if (restricted) paint->noteBox = QRectF(textX, top + nameH, textW, noteH);
    layout.data = paint;
    return layout;
}

// The slot is looked up again here, so `layout` must come from the current rows. Saving and
// restoring the painter keeps pens, brushes and fonts from leaking into the next row.
void MemberRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                          const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    const Slot s = _slot(row);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (s.type) {
    case RowType::add: {
        if (state.hovered) p.fillRect(rect, t.hover);
        // The icon is centred in the column that avatars take in the cards, so the label beside it
        // starts where the members' names do.
        const QRectF icon(rect.left() + kListPadX + (kRowAvatar - kRowIcon) / 2,
                          rect.top() + (rect.height() - kRowIcon) / 2, kRowIcon, kRowIcon);
        SvgIcon::paint(p, icon, {.path = QString::fromLatin1(kAddPersonIcon), .size = kRowIcon, .color = t.accentText});
        p.setFont(actionFont());
        p.setPen(t.accentText);
        const QString label = _context.isChannel ? l10n::tr("Добавить подписчиков") : l10n::tr("Добавить участников");
        p.drawText(rect.adjusted(kListPadX + kRowAvatar + kRowGap, 0, -kListPadX, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        break;
    }
    case RowType::empty:
        p.setFont(ts(QColor(), {.size = kEmptyTextSize}).font());
        p.setPen(t.dim);
        p.drawText(rect, Qt::AlignCenter,
                   _kind == Kind::banned ? l10n::tr("Никто не заблокирован") : l10n::tr("Пусто"));
        break;
    case RowType::actions: _paintActions(p, member(s.member), rect, layout, state); break;
    case RowType::card: _paintCard(p, member(s.member), rect, layout, state); break;
    }
    p.restore();
}

void MemberRows::_paintCard(QPainter &p, const ChatMember &m, const QRectF &rect, const RowLayout &layout,
                            const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    const auto *paint = static_cast<const CardPaint *>(layout.data.get());
    // Only card layouts carry data, so a layout made for another row type is skipped here.
    if (!paint) return;
    using namespace member_hit;
    // The row lights up only when the pointer is on the card itself; over a button, just that
    // button does.
    if (state.hovered && state.hoveredElement == kCard) p.fillRect(rect, t.hover);
    const QPointF at = rect.topLeft();
    _paintAvatar(p, m, paint->avatar.translated(at));
    p.setFont(nameFont());
    p.setPen(t.text);
    p.drawText(paint->nameBox.translated(at), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, paint->name);
    if (!paint->noteBox.isEmpty()) {
        p.setFont(noteFont());
        p.setPen(kRed);
        p.drawText(paint->noteBox.translated(at), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   l10n::tr("Ограничен"));
    }
    if (!paint->badge.isEmpty()) {
        if (m.tag) membertag::paint(p, paint->badge.topLeft() + at, t, *m.tag);
        else paintRoleChip(p, paint->badge.topLeft() + at, t, m.role, m.title);
    }
    // The card's own area matches none of these ids, as its hover is already painted underneath.
    for (const RowElement &e : layout.elements) {
        const bool hovered = state.hovered && state.hoveredElement == e.id;
        const QRectF box = e.rect.translated(at);
        if (e.id == kDots) paintIcon(p, box, kDotsIcon, t.dim, hovered, t);
        else if (e.id == kTag) paintIcon(p, box, kLabelIcon, t.dim, hovered, t);
        else if (e.id == kUnban) paintLabelButton(p, box, unbanLabel(), t.accentText, hovered, t);
    }
}

void MemberRows::_paintActions(QPainter &p, const ChatMember &m, const QRectF &rect, const RowLayout &layout,
                               const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    const QPointF at = rect.topLeft();
    p.setPen(Qt::NoPen);
    p.setBrush(kitSurface(t));
    // Drawn before the buttons, so that their hover shapes and labels lie on top.
    p.drawRoundedRect(rect.adjusted(kListPadX, 2, -kListPadX, -4), 12, 12);
    for (const RowElement &e : layout.elements) {
        const bool hovered = state.hovered && state.hoveredElement == e.id;
        const QString label = e.id == member_hit::kRights     ? rightsLabel(m)
                              : e.id == member_hit::kRestrict ? l10n::tr("Ограничить")
                                                              : l10n::tr("Бан");
        paintLabelButton(p, e.rect.translated(at), label, e.id == member_hit::kBan ? kRed : t.accentText, hovered, t);
    }
}

// Uses the photo if there is one at hand. A member without a photo address, or whose photo is
// still null, gets the gradient with initials, so the avatar is never left blank while a photo is
// missing.
void MemberRows::_paintAvatar(QPainter &p, const ChatMember &m, const QRectF &box) {
    if (!m.avatarUrl.isEmpty()) {
        const QImage photo = _photo(m.avatarUrl);
        if (!photo.isNull()) {
            GradAvatar::paintPhoto(p, box, photo);
            return;
        }
    }
    GradAvatarArgs args;
    args.av = m.avatar.isEmpty() ? QString::fromLatin1(kDefaultMemberGradient) : m.avatar;
    args.txt = m.initials;
    args.size = box.width();
    GradAvatar::paintFallback(p, box.topLeft(), args);
}

void MemberRows::setPhotoSource(AvatarPhotoSource *source, QObject *context,
                                std::function<void(const QString &url)> arrived) {
    _photoRows.setSource(source, context, std::move(arrived));
}

QImage MemberRows::_photo(const QString &url) { return _photoRows.photo(url, kRowAvatar); }

// Goes from 2 to 1 when a card's photo becomes available, which tells the list that its kept
// picture is out of date. Rows that show no photo return a constant 0.
std::optional<quint64> MemberRows::rowPaintStamp(int row) const {
    const Slot s = _slot(row);
    if (s.type != RowType::card) return 0;
    const QString &url = member(s.member).avatarUrl;
    if (url.isEmpty()) return 0;
    return _photoRows.has(url) ? 1 : 2;
}

QString MemberRows::rowAccessibleName(int row) const {
    const Slot s = _slot(row);
    switch (s.type) {
    case RowType::add: return _context.isChannel ? l10n::tr("Добавить подписчиков") : l10n::tr("Добавить участников");
    case RowType::empty: return _kind == Kind::banned ? l10n::tr("Никто не заблокирован") : l10n::tr("Пусто");
    case RowType::actions: return rightsLabel(member(s.member));
    // The full name, not the elided one that is painted.
    case RowType::card: return member(s.member).name;
    }
    return {};
}

}  // namespace chatinfo
