/*
 * Draws and runs a search screen with two faces, switched by whether the query held in AppState is
 * blank. A state change runs _refresh, which copies the recent chats and the people row out of the
 * state and, with a query, rebuilds the rows shown by a child VirtualList. Without a query the
 * widget paints everything itself, and the same rect functions serve painting and hit testing, so
 * a box moved in one moves in the other. A chat picked from the blank screen is noted in the state
 * before the owner's open callback runs.
 */
#include "features/mobile/mobile_search.h"

#include "features/mobile/mobile_chat_row.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "state/presence_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QMouseEvent>
#include <QPainter>

namespace mobile_search {

const QString kBookmark = QStringLiteral("M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z");
const QString kCross = QStringLiteral("M18 6 6 18M6 6l12 12");
constexpr double kListTop = 8;
// 11 * 1.3 + 16 = 30.3 high; clearRect takes this height and recentRect starts its rows below it.
constexpr double kHeaderRow = 11 * 1.3 + 16;
// 60 high: paintEvent puts the avatar 8 below the row's top and starts the text at 16 + 44 + 12,
// while the avatar's size comes from mobile_home::kRecentAvatar, so these have to change together.
constexpr double kRecentRow = 44 + 16;
constexpr double kHintTop = 48;

// Both tests are needed: a channel is told by its kind, whatever its group flag says.
bool person(const Chat &c) { return !c.group && c.kind != QLatin1String("channel"); }

// The alpha counts in the dark theme alone, where the ink is white at that opacity; a light theme
// returns the themed colour untouched.
QColor ink(const ThemeTokens &t, const QColor &themed, double alpha) {
    if (!t.isDark()) return themed;
    QColor c = mobile_home::kWhite;
    c.setAlphaF(alpha);
    return c;
}

// A radius of half the height makes a pill, or a circle when the box is square. Pen, brush and
// font stay changed afterwards, so callers set their own before drawing on.
void paintBadge(QPainter &p, const QRectF &r, const QString &count, bool muted, const ThemeTokens &t) {
    p.setPen(Qt::NoPen);
    p.setBrush(muted ? ink(t, t.faint, 0.16) : t.accent);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(muted ? ink(t, t.dim, 0.6) : mobile_home::kWhite);
    p.setFont(textFont(11.5, 700));
    p.drawText(r, Qt::AlignCenter, count);
}

// Measures with the font paintBadge draws with; change both together. The 12 leaves 6 on either
// side of the digits, and size is the floor that keeps short counts round: digits 5 wide need 17
// and get 18, digits 20 wide get 32.
double badgeWidth(const QString &count, double size) {
    return std::max(size, QFontMetricsF(textFont(11.5, 700)).horizontalAdvance(count) + 12);
}

}  // namespace mobile_search

// Recent chats go first, so they keep their order and win over the same chat in the full list. The
// lambda holds the cap, the person test and the check for repeated ids, so both loops obey one set
// of rules.
QList<Chat> searchPeople(const QList<Chat> &recent, const QList<Chat> &chats) {
    QList<Chat> out;
    QSet<QString> taken;
    const auto take = [&](const Chat &c) {
        if (out.size() >= mobile_home::kPeopleMax || !mobile_search::person(c) || taken.contains(c.id)) return;
        taken.insert(c.id);
        out.append(c);
    };
    for (const Chat &c : recent) take(c);
    for (const Chat &c : chats) {
        // The lambda would refuse further chats anyway; this ends the walk through a long chat
        // list once the row is full.
        if (out.size() >= mobile_home::kPeopleMax) break;
        take(c);
    }
    return out;
}

// The order of the tests decides: saved beats everything, and a non-empty status beats the words
// for presence and kind. A group with a status therefore gets the lastSeenLine text, and "Группа"
// is left for a group with no status and neither of the two channel kinds.
QString searchStatusOf(const Chat &chat, bool saved) {
    if (saved) return l10n::tr("Избранное");
    if (!chat.status.isEmpty()) return l10n::lastSeenLine(chat.status, chat.statusAt);
    if (!chat.group) return chat.online ? l10n::tr("в сети") : l10n::tr("был(а) недавно");
    if (chat.kind == QLatin1String("channel") || chat.kind == QLatin1String("guild_news")) return l10n::tr("Канал");
    return l10n::tr("Группа");
}

MobileSearch::MobileSearch(AppState &state, std::function<void(const QString &)> onOpenChat, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _onOpenChat(std::move(onOpenChat)) {
    setObjectName(QStringLiteral("MobileSearch"));
    // The rows point at members of this object, so they must not be used once it is gone; the
    // destructor sees to the list.
    _rows.results = &_results;
    _rows.surface = this;
    _list = new VirtualList(_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("MobileSearchResults"));
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setDragScroll(true);
    connect(_list, &VirtualList::rowActivated, this,
            [this](int row, const QString &, int element) { _onActivated(row, element); });
    connect(&state, &AppState::changed, this, &MobileSearch::_refresh);
    // A presence change asks for a repaint and leaves the lists and result rows as they are.
    connect(&state.presence(), &KeyedNotifier::changed, this, [this] { update(); });
    // Fills the lists once by hand, since no change signal may come before the first paint.
    _refresh();
}

// As a child the list would otherwise die in ~QWidget, after _rows and _results are already
// destroyed. Deleting it here lets it go while the rows it was built on still exist.
MobileSearch::~MobileSearch() { delete _list; }

// A query of spaces counts as none. This one test decides list visibility, painting and taps, so
// the two faces can't both be active.
bool MobileSearch::hasQuery() const { return !_state.openChat.chatSearch.trimmed().isEmpty(); }

// The list's geometry has to be pushed here; the rect functions of the blank screen read both
// insets afresh on each call.
void MobileSearch::setInsets(double topInset, double bottomPad) {
    _topInset = topInset;
    _bottomPad = bottomPad;
    _layout();
}

void MobileSearch::selectSegment(SearchSeg seg) {
    _seg = seg;
    update();
}

// The recent and people copies are renewed with or without a query. Result rows are rebuilt for a
// query alone; without one the old rows stay in the hidden list until the next query replaces
// them.
void MobileSearch::_refresh() {
    _recent = _state.recentChats();
    _people = searchPeople(_recent, _state.chats);
    const bool query = hasQuery();
    _list->setVisible(query);
    if (query) {
        // The results view gets its whole input again on each pass, so the rows appended below
        // come from the same moment of the state.
        _results.setInput(SearchResultsInput{
            .query = _state.openChat.chatSearch,
            .chats = _state.search.chatMatches,
            .people = _state.search.userResults,
            .groups = _state.search.groupResults,
            .messages = _state.search.messageMatches,
            .chatsById = _state.searchChatsById(),
            .savedChatId = _state.openChat.savedChatId,
        });
        QList<SidebarItem> items;
        // Two spacer rows, 8 above and 12 below, frame the results and scroll with them. They
        // count as rows, so a row number from the list is not a result index; item.result carries
        // that.
        SidebarItem top;
        top.kind = SidebarItem::Kind::inset;
        top.key = QStringLiteral("inset");
        top.height = 8;
        items.append(top);
        appendSearchResultItems(items, _results);
        SidebarItem bottom;
        bottom.kind = SidebarItem::Kind::bottom;
        bottom.key = QStringLiteral("bottom");
        bottom.height = 12;
        items.append(bottom);
        // The new items must be in place before the keys are renewed, and both before the list is
        // told to look at its rows again.
        _rows.items = std::move(items);
        _rows.keysChanged();
        _list->rowsChanged();
    }
    _layout();
    update();
}

// Leaves 6 free at either side. With a height of 800, a top inset of 50 and a bottom pad of 90 the
// list is 660 high; the clamps keep the size at 0 when the insets exceed a widget not yet laid
// out.
void MobileSearch::_layout() {
    const double w = width(), h = height();
    _list->setGeometry(QRectF(6, _topInset, std::max(0.0, w - 12), std::max(0.0, h - _topInset - _bottomPad)).toRect());
}

void MobileSearch::resizeEvent(QResizeEvent *) { _layout(); }

void MobileSearch::_onActivated(int row, int element) {
    if (row < 0 || row >= _rows.items.size()) return;
    // A copy, because both branches can lead to _refresh, which replaces _rows.items.
    const SidebarItem item = _rows.items[row];
    if (item.kind == SidebarItem::Kind::resultTabs) {
        const QList<SearchTab> tabs = _results.tabs();
        // Tab hits are numbered from kTab upwards, so kTab + 2 is the third tab. A hit elsewhere
        // in the tab row falls outside the range and does nothing.
        const int i = element - sidebar_hit::kTab;
        if (i >= 0 && i < tabs.size()) {
            _results.select(tabs[i].cat);
            // Choosing a category changes what the view yields, so the rows are built again at
            // once rather than at the next state change.
            _refresh();
        }
        return;
    }
    if (item.kind == SidebarItem::Kind::resultRow) tapResult(item.result);
}

void MobileSearch::tapResult(int index) {
    if (index < 0 || index >= _results.rows().size()) return;
    // A copy for the same reason as in _onActivated: a callback may change the state, and _refresh
    // would then give _results new input while this row is still in use.
    const SearchResultRow result = _results.rows()[index];
    // Opening a chat may make the owner remove this screen. The callbacks therefore hold a guarded
    // pointer to it and reach the state through a separate pointer that doesn't go through this
    // object.
    QPointer<MobileSearch> self(this);
    AppState *s = &_state;
    const auto open = [self](const QString &id) {
        if (self && self->_onOpenChat) self->_onOpenChat(id);
    };
    _results.tap(result, SearchResultsView::Callbacks{
                             .onChat =
                                 [s, open](const QString &id) {
                                     // The recent list is updated before the owner is told to open
                                     // the chat; the group and message taps likewise change the
                                     // state first. The user tap leaves the opening to
                                     // openDmWithUser and doesn't run the owner's callback.
                                     s->pushRecent(id);
                                     open(id);
                                 },
                             .onUser = [s](const UserResult &u) { s->openDmWithUser(u); },
                             .onGroup =
                                 [s, open](const GroupResult &g) {
                                     s->openGroupResult(g);
                                     open(g.id);
                                 },
                             .onMessage =
                                 [s, open](const QString &c, const QString &m) {
                                     s->openChatAtMessage(c, m);
                                     open(c);
                                 },
                         });
}

void MobileSearch::openPerson(const QString &chatId) {
    _state.pushRecent(chatId);
    // The callback comes last, so nothing of this object is needed after the owner reacts. An
    // empty callback is allowed: the chat is still remembered.
    if (_onOpenChat) _onOpenChat(chatId);
}

void MobileSearch::clearRecent() {
    // Removes chat by chat through the same state call as the cross of a single row; _recent
    // follows at the next _refresh.
    for (const Chat &c : _state.recentChats()) _state.removeRecent(c.id);
}

void MobileSearch::removeRecent(const QString &chatId) { _state.removeRecent(chatId); }

// ---- The blank screen ------------------------------------------------------------------------

QRectF MobileSearch::personRect(int index) const {
    // A bad index yields an empty rect, which contains no point, so a hit test on it fails without
    // a check of its own.
    if (index < 0 || index >= _people.size()) return {};
    return QRectF(12 + index * mobile_home::kPersonTile, _topInset + mobile_search::kListTop, mobile_home::kPersonTile,
                  mobile_home::kPeopleRowHeight);
}

QRectF MobileSearch::clearRect() const {
    // With no recent chats there is no header, and an empty rect keeps a tap on its place from
    // clearing anything.
    if (_recent.isEmpty()) return {};
    const double top = _topInset + mobile_search::kListTop + (_people.isEmpty() ? 0 : mobile_home::kPeopleRowHeight);
    // 70 wide and 14 from the right edge: at a width of 360 it runs from 276 to 346.
    return QRectF(width() - 14 - 70, top, 70, mobile_search::kHeaderRow);
}

QRectF MobileSearch::recentRect(int index) const {
    if (index < 0 || index >= _recent.size()) return {};
    // Adds up what stands above: with a top inset of 50 and no people the rows start at 50 + 8 +
    // 30.3 = 88.3, and row 2 at 208.3. A people row pushes them down by its height.
    const double top = _topInset + mobile_search::kListTop + (_people.isEmpty() ? 0 : mobile_home::kPeopleRowHeight) +
                       mobile_search::kHeaderRow;
    return QRectF(0, top + index * mobile_search::kRecentRow, width(), mobile_search::kRecentRow);
}

QRectF MobileSearch::removeRect(int index) const {
    const QRectF r = recentRect(index);
    if (r.isEmpty()) return {};
    // A 24 square, centred in the row and 16 from its right edge: 320 to 344 at a width of 360.
    return QRectF(r.right() - 16 - 24, r.center().y() - 12, 24, 24);
}

QRectF MobileSearch::segmentRect(int index) const {
    // The bar follows the bottom pad less 6 but stays at least 12 off the edge: a pad of 90 gives
    // 84, a pad of 10 gives 12.
    const double b = std::max(_bottomPad - 6, 12.0);
    const QRectF bar(mobile_home::kSegmentsSide, height() - b - mobile_home::kSegmentsHeight,
                     width() - 2 * mobile_home::kSegmentsSide, mobile_home::kSegmentsHeight);
    // The bar keeps 4 free inside at either end, so a bar 328 wide has four segments of 80. The
    // index is not checked; this code passes 0 to 3.
    const double w = (bar.width() - 8) / 4;
    return QRectF(bar.left() + 4 + index * w, bar.top() + 4, w, 34);
}

void MobileSearch::paintEvent(QPaintEvent *) {
    if (hasQuery()) return;
    namespace s = mobile_search;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dim = MobileChatRow::dim(t), faint = MobileChatRow::faint(t);
    // The people row.
    for (int i = 0; i < _people.size(); ++i) {
        const Chat &c = _people[i];
        const QRectF tile = personRect(i);
        const QRectF ring(tile.center().x() - 28, tile.top(), 56, 56);
        if (c.unread > 0) {
            p.setPen(QPen(t.accent, 2));
            p.setBrush(Qt::NoBrush);
            // Pulled in by half of the pen's width of 2, so the stroke stays inside the 56 box.
            p.drawEllipse(ring.adjusted(1, 1, -1, -1));
        }
        GradAvatarArgs args;
        args.av = c.av;
        args.txt = c.txt;
        args.size = 46;
        args.fontSize = 16;
        const bool saved = c.saved || _state.isSaved(c.id);
        if (saved) args.icon = s::kBookmark;
        // Centres the 46 avatar in the 56 ring: (56 - 46) / 2 = 5.
        GradAvatar::paintFallback(p, ring.topLeft() + QPointF(5, 5), args);
        if (c.unread > 0) {
            const QString n = QString::number(c.unread);
            const double bw = s::badgeWidth(n, 18);
            // The frame is the badge plus a 2 border around it, ending 2 past the ring's right
            // edge. For one digit the badge is 18 and the frame 22 square; the border colour parts
            // the badge from the ring.
            const QRectF frame(ring.right() + 2 - bw - 4, ring.top() - 2, bw + 4, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(MobileTokens(t).mStoryGap);
            p.drawRoundedRect(frame, 11, 11);
            s::paintBadge(p, frame.adjusted(2, 2, -2, -2), n, c.mute, t);
        }
        const QFont nameFont = textFont(11.5, 500);
        p.setFont(nameFont);
        p.setPen(s::ink(t, t.dim, 0.72));
        // The part before the first space; a name without spaces stays whole.
        const QString first = c.name.section(QLatin1Char(' '), 0, 0);
        p.drawText(
            QRectF(tile.left(), ring.bottom() + 6, tile.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
            QFontMetricsF(nameFont).elidedText(saved ? l10n::tr("Избранное") : first, Qt::ElideRight, tile.width()));
    }
    // The recent list, or the hint.
    if (_recent.isEmpty()) {
        // The same top as in clearRect, worked out again because that rect is empty when there are
        // no recent chats.
        const double top = _topInset + s::kListTop + (_people.isEmpty() ? 0 : mobile_home::kPeopleRowHeight);
        p.setFont(textFont(14));
        p.setPen(s::ink(t, t.faint, 0.38));
        p.drawText(QRectF(24, top + s::kHintTop, width() - 48, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   l10n::tr("Введите имя, чат или текст сообщения"));
    } else {
        const QRectF clear = clearRect();
        QFont head = textFont(11, 500);
        head.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(head);
        p.setPen(s::ink(t, t.dim, 0.45));
        p.drawText(QRectF(18, clear.top(), width() - 120, clear.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr("НЕДАВНИЕ"));
        p.setFont(textFont(13, 500));
        p.setPen(t.accent);
        p.drawText(clear, Qt::AlignRight | Qt::AlignVCenter, l10n::tr("Очистить"));
        for (int i = 0; i < _recent.size(); ++i) {
            const Chat &c = _recent[i];
            const QRectF r = recentRect(i);
            // Rows go downwards and don't scroll, so the first one below the widget ends the loop.
            if (r.top() > height()) break;
            const bool saved = c.saved || _state.isSaved(c.id);
            GradAvatarArgs args;
            args.av = c.av;
            args.txt = c.txt;
            args.size = mobile_home::kRecentAvatar;
            args.fontSize = 16;
            if (saved) args.icon = s::kBookmark;
            GradAvatar::paintFallback(p, QPointF(16, r.top() + 8), args);
            const double x = 16 + 44 + 12;
            // The text's right limit moves left as things take room. At a width of 360 it starts
            // at 320 - 6 = 314; a badge 19 wide fills 295 to 314, and the name and status then end
            // at 287.
            double right = removeRect(i).left() - 6;
            if (c.unread > 0) {
                const QString n = QString::number(c.unread);
                const double bw = s::badgeWidth(n, 19);
                s::paintBadge(p, QRectF(right - bw, r.center().y() - 9.5, bw, 19), n, c.mute, t);
                right -= bw + 8;
            }
            const QFont nameFont = textFont(15, 500);
            p.setFont(nameFont);
            p.setPen(t.text);
            p.drawText(
                QRectF(x, r.top() + 10, right - x, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameFont).elidedText(saved ? l10n::tr("Избранное") : c.name, Qt::ElideRight, right - x));
            const QFont statusFont = textFont(13);
            p.setFont(statusFont);
            p.setPen(c.online && !c.group ? t.online : dim);
            p.drawText(QRectF(x, r.top() + 32, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(statusFont).elidedText(searchStatusOf(c, saved), Qt::ElideRight, right - x));
            SvgIconArgs cross;
            cross.path = s::kCross;
            cross.size = 14;
            cross.color = faint;
            cross.strokeWidth = 2;
            const QRectF rm = removeRect(i);
            SvgIcon::paint(p, QRectF(rm.center().x() - 7, rm.center().y() - 7, 14, 14), cross);
        }
    }
    // The segment bar.
    const QRectF first = segmentRect(0), last = segmentRect(3);
    // Undoes the 4 inset of segmentRect to get the whole bar back from its first and last segment.
    const QRectF bar(first.left() - 4, first.top() - 4, last.right() - first.left() + 8, mobile_home::kSegmentsHeight);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // The half pixel puts the 1 wide border on pixel centres, so it isn't smeared over two pixels.
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), bar.height() / 2, bar.height() / 2);
    // The order has to match SearchSeg, since the loop compares its index with the enum's number.
    const char *labels[] = {"Чаты", "Каналы", "Медиа", "Посты"};
    for (int i = 0; i < 4; ++i) {
        const QRectF r = segmentRect(i);
        const bool selected = int(_seg) == i;
        if (selected) {
            QColor fill = t.accent;
            fill.setAlphaF(0.32);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 16, 16);
        }
        p.setFont(textFont(13, selected ? 600 : 500));
        p.setPen(selected ? mobile_home::kWhite : t.dim);
        p.drawText(r, Qt::AlignCenter, l10n::tr(QString::fromUtf8(labels[i])));
    }
}

void MobileSearch::mousePressEvent(QMouseEvent *event) { _pressAt = event->position(); }

void MobileSearch::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    // A release more than 12 from the press, counted as x plus y, is a drag: 8 across and 5 down
    // make 13 and are ignored.
    if ((at - _pressAt).manhattanLength() > 12 || hasQuery()) return;
    // The bar is tested first because it is painted last, over rows that may reach beneath it.
    for (int i = 0; i < 4; ++i)
        if (segmentRect(i).contains(at)) return selectSegment(SearchSeg(i));
    for (int i = 0; i < _people.size(); ++i)
        if (personRect(i).contains(at)) return openPerson(_people[i].id);
    if (clearRect().contains(at)) return clearRecent();
    for (int i = 0; i < _recent.size(); ++i) {
        // The cross lies inside its row, so it must be tested before the row. Its box grows by 5
        // on each side to 34 for the finger. Each hit returns at once, as the action may change
        // the list being walked.
        if (removeRect(i).adjusted(-5, -5, 5, 5).contains(at)) return removeRecent(_recent[i].id);
        if (recentRect(i).contains(at)) return openPerson(_recent[i].id);
    }
}
