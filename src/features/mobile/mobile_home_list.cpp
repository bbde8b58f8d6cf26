// The chats body's list: the row source over the home's items (archive entry, archived servers,
// the pinned and unpinned cards, the paging spinner), and the list around it with its swipes,
// long press, paging and pull to refresh.

#include "app/window_media.h"
#include "features/chat/sidebar/row_text_cache.h"
#include "features/mobile/chat_peek.h"
#include "features/mobile/mobile_folder_strip.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/swipe_actions.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "theme/theme_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/skeleton.h"
#include "widgets/spin_arc.h"
#include "widgets/svg_icon.h"
#include "widgets/swipe_controller.h"
#include "widgets/system_aware_horizontal_drag.h"
#include "widgets/virtual_list.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QPainter>
#include <QPainterPath>

namespace mobile_home_list {

// The rows live in HomeRows and the widget around them is HomeChatList. refresh compares a Slice
// of app state with the last one and calls _build when it moved. _build turns home_rules items
// into versioned entries, so the view is told of single rows, or of a whole new list when the keys
// changed. Pointer events reach eventFilter on the viewport first: _swipePress, _swipeMove and
// _swipeRelease keep a press for the swipe layer or let the view have it, and the view's taps come
// back through _onActivated. Skeleton and folder strip are child widgets that are moved along with
// their rows.
const QString kArchiveIcon = QStringLiteral("M21 8v13H3V8M1 3h22v5H1zM10 12h4");
const QString kChevron = QStringLiteral("M9 6l6 6-6 6");
const QString kSpeaker =
    QStringLiteral("M11 5 6 9H2v6h4l5 4V5ZM15.54 8.46a5 5 0 0 1 0 7.07M19.07 4.93a10 10 0 0 1 0 14.14");
const QString kSpeakerOff = QStringLiteral("M11 5 6 9H2v6h4l5 4V5ZM23 9l-6 6M17 9l6 6");
const QString kBin =
    QStringLiteral("M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6");
constexpr double kMouseSwipeSlop = 6;  // a mouse drag is a swipe only past this, before the recognizer sees it
// One turn of the paging spinner, in milliseconds; _spin repeats it for as long as the spinner row
// is in the list.
constexpr int kSpinMs = 900;

// An icon turned by `rotate` degrees about its centre (the chevrons).
void icon(QPainter &p, const QRectF &r, const QString &path, const QColor &c, double stroke, double rotate = 0) {
    // Without a turn the painter's transform is left alone, which spares the save and restore.
    if (rotate == 0) return SvgIcon::paintStroked(p, r, path, c, stroke);
    p.save();
    // The origin moves to the icon's centre first, so the rotation turns the icon in place rather
    // than around the row's corner.
    p.translate(r.center());
    p.rotate(rotate);
    SvgIcon::paintStroked(p, QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), path, c, stroke);
    p.restore();
}

// Builds the outline of one row's slice of a card. All four corners start rounded, then a plain
// band covers the corners that must be square. A first row that is not the last keeps its round
// top and gets a square bottom, so it joins the next row without a notch.
QPainterPath cardPath(const QRectF &r, bool roundTop, bool roundBottom) {
    const double rad = mobile_home::kCardRadius;
    QPainterPath path;
    // The square bands overlap the rounded box. Winding fill keeps that overlap filled, where the
    // default odd-even rule would cut it out.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, rad, rad);
    // The band is at most as tall as the box, so a row lower than the corner radius does not spill
    // out of its own rectangle.
    if (!roundTop) path.addRect(QRectF(r.left(), r.top(), r.width(), std::min(rad, r.height())));
    if (!roundBottom)
        path.addRect(QRectF(r.left(), r.bottom() - std::min(rad, r.height()), r.width(), std::min(rad, r.height())));
    return path.simplified();
}

// What layoutRow hands to paintRow for a chat row: the finished row layout, so that painting does
// not lay out text again.
struct ChatPaint : RowPaintData {
    std::shared_ptr<const MobileChatRow::Layout> row;
};

}  // namespace mobile_home_list

// ---- HomeRows ---------------------------------------------------------------------------------

int HomeRows::indexOf(const QString &key) const { return _index.value(key, -1); }

// Must run whenever the order or the set of keys changes, since indexOf answers from this hash
// alone. If a key came twice, the later row would win.
void HomeRows::reindex() {
    _index.clear();
    _index.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) _index.insert(entries[i].item.key, i);
}

// The top margin belongs to the first row of a card and the bottom margin to the last one, so rows
// in between touch. heightOf adds the same margins to the row's height; the two must agree or the
// card would not fill its row. Very small sizes end at zero, not below it.
QRectF HomeRows::cardBox(const home_rules::HomeItem &item, double width, double height) {
    const double top = item.first ? mobile_home::kCardTop : 0;
    const double bottom = item.last ? mobile_home::kCardBottom : 0;
    return QRectF(mobile_home::kCardSide, top, std::max(0.0, width - 2 * mobile_home::kCardSide),
                  std::max(0.0, height - top - bottom));
}

// The one place that decides row heights. layoutRow and estimateHeight both use it, and paintRow
// draws with the same margins.
double HomeRows::heightOf(const Entry &e) const {
    using K = home_rules::HomeItem::Kind;
    const home_rules::HomeItem &item = e.item;
    switch (item.kind) {
    case K::header:
        if (item.key == QLatin1String("pad-top")) return topPad;
        if (item.key == QLatin1String("pad-bottom")) return bottomPad;
        if (item.key == QLatin1String("folders")) return folderStrip;
        return 0;  // the folder strip and stories slots, empty until they are filled
    case K::skeleton: return mobile_home::kSkeletonRows * SkeletonChatRow::rowHeight(mobile_home::kSkeletonAvatar);
    case K::empty: return mobile_home::kEmptyText * 1.4 + 2 * mobile_home::kEmptyPad;
    case K::archiveEntry:
        // Each sum is the top gap of 2, the entry itself and the gap below. paintRow starts its
        // box at y = 2, so changing the 2 here means changing it there as well.
        return item.folded ? mobile_home::kFoldedEntryHeight + 2 + 6 : mobile_home::kFullEntryHeight + 2 + 8;
    case K::archivedServer: return mobile_home::kServerRowHeight + 4;
    case K::chat:
        return MobileChatRow::heightFor(variant) + (item.first ? mobile_home::kCardTop : 0) +
               (item.last ? mobile_home::kCardBottom : 0);
    case K::spinner: return mobile_home::kSpinner + 2 * mobile_home::kSpinnerPad;
    }
    return 0;
}

// The estimate is the real height, because no row's height depends on the width or on measured
// text. Laying a row out later therefore does not shift the rows below it.
double HomeRows::estimateHeight(int row, double) const { return heightOf(entries[row]); }

RowLayout HomeRows::layoutRow(int row, double width) {
    using K = home_rules::HomeItem::Kind;
    const Entry &e = entries[row];
    RowLayout layout;
    layout.height = heightOf(e);
    const QRectF box(0, 0, width, layout.height);
    switch (e.item.kind) {
    case K::chat: {
        auto data = std::make_shared<mobile_home_list::ChatPaint>();
        const QRectF card = cardBox(e.item, width, layout.height);
        // Text is fitted to the card's width, not the row's, as the side margins are outside the
        // card.
        data->row = MobileChatRow::layout(e.row, card.width(), texts);
        layout.data = data;
        layout.elements.append({home_hit::kRow, card});
        break;
    }
    case K::archiveEntry:
        if (!e.item.folded) {
            const QRectF entry(mobile_home::kCardSide, 2, width - 2 * mobile_home::kCardSide,
                               mobile_home::kFullEntryHeight);
            // The chevron's 44 wide box lies inside the entry's own box and is listed before it.
            // _onActivated tells the two apart by id: the chevron folds the entry, the rest opens
            // the archive.
            layout.elements.append(
                {home_hit::kArchiveChevron, QRectF(entry.right() - 44, entry.top(), 44, entry.height())});
            layout.elements.append({home_hit::kRow, entry});
        } else {
            layout.elements.append({home_hit::kRow, box});
        }
        break;
    case K::archivedServer: layout.elements.append({home_hit::kRow, box}); break;
    // Headers, the skeleton, the empty text and the spinner get no hit box.
    default: break;
    }
    return layout;
}

void HomeRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout, const RowPaintState &state) {
    namespace l = mobile_home_list;
    using K = home_rules::HomeItem::Kind;
    const Entry &e = entries[row];
    const ThemeTokens &t = state.tokens;
    // Opacity, clip and translation set below are all undone by the one restore at the end, so the
    // cases must leave the switch with break and not return.
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    if (e.item.kind != K::header) p.setOpacity(opacity);
    const double w = rect.width(), h = rect.height();
    const QColor dim = MobileChatRow::dim(t);
    switch (e.item.kind) {
    case K::header:
    case K::skeleton: break;  // the skeleton is a widget of its own over the row
    case K::empty:
        p.setFont(textFont(mobile_home::kEmptyText));
        p.setPen(t.dim);
        p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, l10n::tr(e.item.text));
        break;
    case K::spinner: {
        const double s = mobile_home::kSpinner;
        paintSpinArc(p, QRectF((w - s) / 2, (h - s) / 2, s, s), spinnerProgress, 2, t.accent);
        break;
    }
    case K::archiveEntry: {
        const QString count = QString::number(e.item.count);
        if (e.item.folded) {
            const QRectF r(mobile_home::kCardSide, 2, w - 2 * mobile_home::kCardSide, mobile_home::kFoldedEntryHeight);
            const QFont font = textFont(12, 600);
            const QString label = l10n::tr("Архив") + QStringLiteral(" · ") + count;
            const double textW = QFontMetricsF(font).horizontalAdvance(label);
            // The group is a 14 icon, a gap of 6, the label, a gap of 4 and a 12 chevron. With a
            // label 50 wide it is 86: the label starts at x + 20, the chevron at x + 74 and ends
            // at x + 86. The offsets used below repeat these numbers.
            const double groupW = 14 + 6 + textW + 4 + 12;
            const double x = r.center().x() - groupW / 2;
            p.setPen(QPen(t.border, 0.5));
            // The two hairlines run from the card's sides and stop 8 short of the centred group.
            p.drawLine(QPointF(r.left(), r.center().y()), QPointF(x - 8, r.center().y()));
            p.drawLine(QPointF(x + groupW + 8, r.center().y()), QPointF(r.right(), r.center().y()));
            l::icon(p, QRectF(x, r.center().y() - 7, 14, 14), l::kArchiveIcon, dim, 1.8);
            p.setFont(font);
            p.setPen(dim);
            p.drawText(QRectF(x + 20, r.top(), textW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
            // Turned by 90 here and by -90 in the full entry, so the chevron points opposite ways
            // in the two states.
            l::icon(p, QRectF(x + 20 + textW + 4, r.center().y() - 6, 12, 12), l::kChevron, dim, 2.2, 90);
        } else {
            const QRectF r(mobile_home::kCardSide, 2, w - 2 * mobile_home::kCardSide, mobile_home::kFullEntryHeight);
            if (state.pressed) {
                p.setPen(Qt::NoPen);
                p.setBrush(MobileChatRow::line(t));
                p.drawRoundedRect(r, mobile_home::kCardRadius, mobile_home::kCardRadius);
            }
            const QRectF boxR(r.left() + 8, r.top() + 10, mobile_home::kArchiveBox, mobile_home::kArchiveBox);
            l::icon(p, QRectF(boxR.center().x() - 13, boxR.center().y() - 13, 26, 26), l::kArchiveIcon, dim, 1.7);
            const double x = boxR.right() + 12;
            p.setFont(textFont(16, 600));
            p.setPen(t.text);
            p.drawText(QRectF(x, boxR.top() + 4, r.width() - x - 44, 22), Qt::AlignLeft | Qt::AlignVCenter,
                       l10n::tr("Архив"));
            p.setFont(textFont(13));
            p.setPen(dim);
            p.drawText(QRectF(x, boxR.top() + 26, r.width() - x - 44, 18), Qt::AlignLeft | Qt::AlignVCenter, count);
            l::icon(p, QRectF(r.right() - 30, r.center().y() - 8, 16, 16), l::kChevron, dim, 2.2, -90);
        }
        break;
    }
    case K::archivedServer: {
        const QRectF r(mobile_home::kCardSide, 2, w - 2 * mobile_home::kCardSide, mobile_home::kServerRowHeight);
        const QRectF boxR(r.left() + 8, r.top() + 10, mobile_home::kArchiveBox, mobile_home::kArchiveBox);
        l::icon(p, QRectF(boxR.center().x() - 13, boxR.center().y() - 13, 26, 26), l::kArchiveIcon, dim, 1.7);
        const double x = boxR.right() + 12;
        const QFont nameFont = textFont(16, 600);
        p.setFont(nameFont);
        p.setPen(t.text);
        p.drawText(QRectF(x, boxR.top() + 4, r.right() - x - 8, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(e.item.guild.name, Qt::ElideRight, r.right() - x - 8));
        p.setFont(textFont(13));
        p.setPen(dim);
        p.drawText(QRectF(x, boxR.top() + 26, r.right() - x - 8, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr("Сервер"));
        break;
    }
    case K::chat: {
        const auto *data = static_cast<const mobile_home_list::ChatPaint *>(layout.data.get());
        if (!data || !data->row) break;
        const QRectF card = cardBox(e.item, w, h);
        const bool roundTop = e.item.first, roundBottom = e.item.last;
        // The clip is the card's slice, so the surface, the action buttons and a row moved
        // sideways all stay within the card's rounded corners.
        p.setClipPath(l::cardPath(card, roundTop, roundBottom), Qt::IntersectClip);
        p.fillRect(card, t.kitSurface);
        const double dx = swipes ? swipes->offset(e.item.key) : 0;
        if (dx < 0) {
            // The two actions, uncovered from the right as the row moves left.
            const double a = mobile_home::kSwipeAction, uncovered = std::min(-dx, -mobile_home::kSwipeOpen);
            p.save();
            p.setClipRect(QRectF(card.right() - uncovered, card.top(), uncovered, card.height()), Qt::IntersectClip);
            const QRectF mute(card.right() - 2 * a, card.top(), a, card.height());
            const QRectF del(card.right() - a, card.top(), a, card.height());
            p.fillRect(mute, t.accent);
            p.fillRect(del, mobile_home::kDeleteAction);
            const double s = mobile_home::kSwipeIcon;
            // The icon shows what a tap would lead to, not the current state: a muted chat gets
            // the plain speaker, any other the crossed one.
            l::icon(p, QRectF(mute.center().x() - s / 2, mute.center().y() - s / 2, s, s),
                    e.row.chat.mute ? l::kSpeaker : l::kSpeakerOff, mobile_home::kWhite, mobile_home::kSwipeIconStroke);
            l::icon(p, QRectF(del.center().x() - s / 2, del.center().y() - s / 2, s, s), l::kBin, mobile_home::kWhite,
                    mobile_home::kSwipeIconStroke);
            p.restore();
            // The row's own background is painted again at its moved place, over the actions,
            // before its content goes on top.
            p.fillRect(QRectF(card.left() + dx, card.top(), card.width(), card.height()), t.kitSurface);
        }
        const QString &url = e.row.chat.avatarUrl;
        // The photo is asked for at paint time, so only painted rows ask for one. Saved chats and
        // chats without an address pass an empty image; a photo that arrives later repaints its
        // rows through the callback in setPhotoSource.
        const QImage photo =
            url.isEmpty() || e.row.facts.saved ? QImage() : photos.photo(url, data->row->variant.avatar);
        // A row that is moved does not show the pressed look, because a press on it belongs to the
        // swipe layer.
        MobileChatRow::paint(p, QPointF(card.left() + dx, card.top()), *data->row, t, state.pressed && dx == 0, photo);
        break;
    }
    }
    p.restore();
}

// Rows that carry no content of their own, such as pads, skeleton and spinner, return an empty
// name.
QString HomeRows::rowAccessibleName(int row) const {
    const home_rules::HomeItem &item = entries[row].item;
    switch (item.kind) {
    case home_rules::HomeItem::Kind::chat: return item.chat.name;
    case home_rules::HomeItem::Kind::archiveEntry: return l10n::tr("Архив");
    case home_rules::HomeItem::Kind::archivedServer: return item.guild.name;
    case home_rules::HomeItem::Kind::empty: return l10n::tr(item.text);
    default: return {};
    }
}

// ---- HomeChatList -------------------------------------------------------------------------------

HomeChatList::HomeChatList(AppState &state, ChatsBody &body, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _body(body) {
    setObjectName(QStringLiteral("HomeChatList"));
    _view = new VirtualList(_rows, state, VirtualList::Mode::Top, this);
    _view->setObjectName(QStringLiteral("HomeChatListView"));
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setLayoutAheadOnChange(false);
    _view->setDragScroll(true);
    _view->setPullDown(true);
    // The filter sits on the viewport because that is where the pointer events arrive; from there
    // a swipe can take a press before the view acts on it.
    _view->viewport()->installEventFilter(this);
    // The callbacks below are kept by other objects, so they hold a guarded pointer that turns
    // null when this list goes.
    QPointer<HomeChatList> self(this);
    _swipes = std::make_unique<SwipeActions>(
        body.swipe(),
        [self](const QString &key) {
            if (self) self->_view->rowChanged(key);
        },
        [self] { return self && self->_state.motionReduced(); });
    // paintRow reads the swipe offsets through this plain pointer; the destructor clears it before
    // the view is deleted.
    _rows.swipes = _swipes.get();
    _skeleton = new SkeletonChatList(mobile_home::kSkeletonRows, mobile_home::kSkeletonAvatar, _view->viewport());
    _skeleton->setObjectName(QStringLiteral("HomeSkeleton"));
    // The skeleton lies over the viewport, so it lets the mouse through and a press or pull still
    // reaches the list below.
    _skeleton->setAttribute(Qt::WA_TransparentForMouseEvents);
    _skeleton->hide();
    // A child of this widget and not of the viewport, so it keeps its place under the top row
    // while the list scrolls.
    _refreshSpinner = new ArcSpinner(QSize(28, 28), state.tokens()->accent, mobile_home::kRefreshStroke, this);
    _refreshSpinner->setObjectName(QStringLiteral("HomeRefreshSpinner"));
    _refreshSpinner->hide();
    _spin.setDuration(mobile_home_list::kSpinMs);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    // Loops without end; _build stops it when the spinner row is gone.
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _rows.spinnerProgress = v.toDouble();
        _view->rowChanged(QStringLiteral("spinner"));
    });
    // _swipePress starts this timer. Moving past the slop or letting go stops it, so it fires only
    // for a press held nearly still for 500 ms.
    _longPress.setSingleShot(true);
    _longPress.setInterval(500);
    connect(&_longPress, &QTimer::timeout, this, &HomeChatList::_onLongPress);
    connect(_view, &VirtualList::rowActivated, this, &HomeChatList::_onActivated);
    connect(_view, &VirtualList::viewChanged, this, &HomeChatList::_onView);
    connect(_view, &VirtualList::pullReleased, this, [this](double distance) {
        if (distance >= mobile_home::kPullToRefresh) startRefresh();
    });
    connect(&state.typing(), &KeyedNotifier::changed, this, [this](const ChangeKey &key) { _onKeyed(key.chatId); });
    connect(&state.receipts(), &KeyedNotifier::changed, this, [this](const ChangeKey &key) { _onKeyed(key.chatId); });
}

HomeChatList::~HomeChatList() {
    _view->viewport()->removeEventFilter(this);
    _rows.swipes = nullptr;
    // The view holds a reference to _rows. Members are destroyed before QWidget deletes its
    // children, so without this the view would outlive the rows it reads.
    delete _view;
}

void HomeChatList::setPads(double top, double bottom) {
    if (top == _rows.topPad && bottom == _rows.bottomPad) return;
    _rows.topPad = top;
    _rows.bottomPad = bottom;
    // Forced, because the pads are not part of Slice and a plain refresh would see no change.
    refresh(true);
}

void HomeChatList::repaintRows() {
    // The fade is not part of any row's version, so it repaints the viewport without a new layout.
    _rows.opacity = _body.rowOpacity();
    _view->viewport()->update();
}

// Collects the state that _build depends on, in a form cheap enough to compare on every state
// change. A new input to _build needs a field here too, or refresh would skip the rebuild when
// only that input moved. The pads are the exception, as setPads forces its refresh.
HomeChatList::Slice HomeChatList::_slice() const {
    Slice s;
    s.chatsVersion = _state.chatsVersion;
    s.folderId = _state.openChat.folderId;
    s.archivedView = _state.chatList.archivedView;
    s.archivedServers = _state.guilds().archivedGuilds().size();
    s.chatsLoaded = _state.sync.chatsLoaded;
    s.active = _state.active();
    // Compared by address only: another token set means another theme, and the rows are built
    // again.
    s.tokens = _state.tokens().get();
    s.archiveCollapsed = _state.settings.archiveCollapsed;
    s.loadingMore = _state.sync.loadingMoreChats;
    s.variant = _state.appearance.themeVariant;
    s.tick = _body.listTick();
    s.locale = _state.language.localeVersion;
    s.archivedChats = _state.archivedChats().size();
    s.folders = _state.folders;
    return s;
}

void HomeChatList::refresh(bool force) {
    const Slice slice = _slice();
    if (!force && _built && *_built == slice) return;
    // Recorded before the build, so a refresh called from within it with the same state returns at
    // once.
    _built = slice;
    _build();
}

// Shared by _build and _onKeyed, so a row changed by a typing or receipt event has the same input
// as one from a full build.
MobileChatRow::Input HomeChatList::_rowInput(const Chat &chat, bool pinned, bool last) const {
    MobileChatRow::Input in;
    in.chat = chat;
    in.facts.saved = chat.saved || _state.isSaved(chat.id);
    // A saved chat does not get a typing label.
    if (!in.facts.saved) {
        std::optional<QString> typing = _state.typing().label(chat.id);
        if (typing && !typing->isEmpty()) in.facts.typing = typing;
    }
    in.facts.draftPreview = _state.draftPreviewOf(chat.id);
    in.facts.previewLine = _state.chatPreviewLine(chat);
    // Falls back to the chat's own preview text when the state has no line for it.
    if (in.facts.previewLine.isEmpty()) in.facts.previewLine = chat.prev;
    in.facts.checks = _state.lastOutgoingChecks(chat.id);
    in.variant = _state.appearance.themeVariant;
    // Rows that are not in the pinned group ask for a pin, and each row except the last of its
    // card asks for a divider.
    in.showPin = !pinned;
    in.divider = !last;
    return in;
}

void HomeChatList::_build() {
    using K = home_rules::HomeItem::Kind;
    // The rows' own changes may move the view (a spinner row gone clamps it): that is no scroll of
    // the user's, and asking for a page from it would ask again after every empty answer.
    const QScopedValueRollback building(_building, true);
    home_rules::HomeInput in;
    in.archivedView = _state.chatList.archivedView;
    in.chatsLoaded = _state.sync.chatsLoaded;
    in.loadingMore = _state.sync.loadingMoreChats;
    in.archiveCollapsed = _state.settings.archiveCollapsed;
    // The archive view lists the archived chats, any other view the open folder's; the quick
    // filter then narrows either of them.
    in.chats = home_rules::applyQuick(in.archivedView ? _state.archivedChats() : _state.folderChats(), _body.quick());
    in.archivedChats = _state.archivedChats().size();
    in.archivedServers = _state.guilds().archivedGuilds();
    QList<home_rules::HomeItem> items = home_rules::homeItems(in);
    const bool strip = !in.archivedView && _state.hasCustomFolders();
    // Must be set before the entries are made, as the version of the "folders" row below is taken
    // from it.
    _rows.folderStrip = strip ? MobileFolderStrip::stripHeight() : 0;
    QList<HomeRows::Entry> entries;
    entries.reserve(items.size() + 2);
    const auto pad = [&](const char *key, double height) {
        HomeRows::Entry e;
        e.item.kind = K::header;
        e.item.key = QLatin1String(key);
        // The height serves as the version, so a pad that changes while the keys stay the same is
        // still noticed.
        e.version = qHash(height);
        entries.append(std::move(e));
    };
    pad("pad-top", _rows.topPad);
    _rows.variant = _state.appearance.themeVariant;
    for (home_rules::HomeItem &item : items) {
        HomeRows::Entry e;
        if (item.kind == K::chat) {
            e.row = _rowInput(item.chat, item.pinned, item.last);
            // The flags are mixed in because a row can move to the edge of its card, and so change
            // height and corners, while its chat stays the same. _onKeyed uses the same formula;
            // if the two differed, the next build would report rows that had not changed.
            e.version = MobileChatRow::version(e.row) ^ qHashMulti(7, item.first, item.last, item.pinned);
        } else if (item.kind == K::header) {
            e.version = qHash(item.key == QLatin1String("folders") ? _rows.folderStrip : 0.0);
        } else {
            e.version = qHashMulti(0, int(item.kind), item.text, item.count, item.folded, item.guild.name, item.first,
                                   item.last);
        }
        // The item is moved only now, after the versions above have read its fields.
        e.item = std::move(item);
        entries.append(std::move(e));
    }
    pad("pad-bottom", _rows.bottomPad);
    // Same keys in the same order mean an update in place. If one chat only gets a new receipt,
    // just that row is reported; if a message moves a chat to the top, the order differs and the
    // whole list is reported. Unchanged keys also mean the index still fits, so only the other
    // branch calls reindex.
    bool sameKeys = entries.size() == _rows.entries.size();
    for (qsizetype i = 0; sameKeys && i < entries.size(); ++i)
        sameKeys = entries[i].item.key == _rows.entries[i].item.key;
    if (sameKeys) {
        // The changed keys are gathered before the move below, which discards the old versions.
        // The view is told only after the new entries are in place, so it reads new data.
        QStringList changed;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].version != _rows.entries[i].version) changed << entries[i].item.key;
        _rows.entries = std::move(entries);
        for (const QString &key : changed) _view->rowChanged(key);
    } else {
        _rows.entries = std::move(entries);
        _rows.reindex();
        _view->rowsChanged();
    }
    const bool spinner = _rows.indexOf(QStringLiteral("spinner")) >= 0;
    // With reduced motion the spinner row is shown but does not turn. An animation already running
    // is not started again, which would make it jump back.
    if (spinner && _spin.state() != QAbstractAnimation::Running && !_state.motionReduced()) _spin.start();
    else if (!spinner) _spin.stop();
    const int sk = _rows.indexOf(QStringLiteral("skeleton"));
    _skeleton->setVisible(sk >= 0);
    // The skeleton widget covers its row; _onView and resizeEvent put it there again whenever the
    // row moves.
    if (sk >= 0) _skeleton->setGeometry(_view->rowRect(sk).toRect());
    _syncStrip();
}

void HomeChatList::_syncStrip() {
    if (_rows.folderStrip <= 0) {
        // The guarded pointer becomes null by itself, so the next call that needs a strip makes a
        // new one. Deleting when there is none does nothing.
        delete _strip.data();
        return;
    }
    AppState *state = &_state;
    QPointer<HomeChatList> self(this);
    MobileFolderStrip::Args args{
        .folders = _state.folders,
        .selectedId = _state.openChat.folderId,
        .onSelect = [state](const QString &id) { state->setFolder(id); },
        .unreadOf = [state](const QString &id) { return state->folderUnread(id); },
        .onFolderMenu =
            [self](const QString &id, QPoint at) {
                if (!self) return;
                // Walks up the parents to the home that contains this list; if there is none, the
                // long press has no effect.
                for (QWidget *w = self; w; w = w->parentWidget())
                    if (auto *home = dynamic_cast<MobileHome *>(w)) return home->openFolderMenu(id, at);
            },
        .plate = _state.glass().glassPlate(*_state.tokens()),
    };
    // A strip that exists is updated in place further down. A new one needs its own show call,
    // because Qt does not show a child added to a parent that is already visible.
    if (!_strip) {
        _strip = new MobileFolderStrip(*_state.tokens(), std::move(args), _view->viewport());
        _placeStrip();
        _strip->show();
        return;
    }
    _strip->setTokens(*_state.tokens());
    _strip->setArgs(std::move(args));
    _placeStrip();
}

void HomeChatList::_placeStrip() {
    if (!_strip) return;
    const int i = _rows.indexOf(QStringLiteral("folders"));
    // The strip copies the rectangle of its "folders" row, so it scrolls with the list like any
    // other row.
    if (i >= 0) _strip->setGeometry(_view->rowRect(i).toRect());
}

void HomeChatList::_onKeyed(const QString &chatId) {
    // A typing or receipt change repaints that row alone.
    const int i = _rows.indexOf(QStringLiteral("sw_") + chatId);
    // The chat is not in the list now, for example because of the folder or filter; the next build
    // reads its state anyway.
    if (i < 0) return;
    HomeRows::Entry &e = _rows.entries[i];
    // Uses the chat as stored by the last build and asks only for the facts around it again, such
    // as typing and checks. Changes in the chat itself come through refresh.
    const MobileChatRow::Input in = _rowInput(e.row.chat, e.item.pinned, e.item.last);
    // Many events leave the row as it was; stopping here saves the view a layout.
    if (in == e.row) return;
    e.row = in;
    e.version = MobileChatRow::version(in) ^ qHashMulti(7, e.item.first, e.item.last, e.item.pinned);
    _view->rowChanged(e.item.key);
}

QRect HomeChatList::rowRect(const QString &key) const {
    const int i = _rows.indexOf(key);
    if (i < 0) return {};
    const QRectF r = _view->rowRect(i);
    // The view answers in viewport coordinates, while callers expect this widget's.
    return QRect(_view->viewport()->mapTo(this, r.topLeft().toPoint()), r.size().toSize());
}

void HomeChatList::showEvent(QShowEvent *) {
    // The window's photo source is known once the list is in a window.
    if (!_rows.photos.source()) setPhotoSource(avatarPhotosFor(this));
}

void HomeChatList::setPhotoSource(AvatarPhotoSource *source) {
    _rows.photos.setSource(source, this, [this](const QString &url) {
        // Goes through all rows and does not stop at the first match, since several chats may
        // share one address.
        for (const HomeRows::Entry &e : std::as_const(_rows.entries))
            if (e.item.kind == home_rules::HomeItem::Kind::chat && e.row.chat.avatarUrl == url)
                _view->rowChanged(e.item.key);
    });
}

void HomeChatList::resizeEvent(QResizeEvent *) {
    // The view comes first, because the skeleton's and strip's rectangles below are read from its
    // rows.
    _view->setGeometry(rect());
    const int s = _refreshSpinner->sizeHint().width();
    _refreshSpinner->setGeometry((width() - s) / 2, qRound(_body.topPad()), s, s);
    const int sk = _rows.indexOf(QStringLiteral("skeleton"));
    if (sk >= 0) _skeleton->setGeometry(_view->rowRect(sk).toRect());
    _placeStrip();
}

void HomeChatList::_onView() {
    const double scroll = _view->scrollPosition();
    const int sk = _rows.indexOf(QStringLiteral("skeleton"));
    if (sk >= 0) _skeleton->setGeometry(_view->rowRect(sk).toRect());
    _placeStrip();
    // The view also reports changes that are no scroll. Those only needed the widgets above put in
    // place and must not close a swipe or ask for a page.
    if (scroll == _lastScroll) return;
    // Stored even during a build. If removing the spinner row takes the position from 500 to 440,
    // 440 is remembered, and the next report at 440 is not taken for a scroll by the user.
    _lastScroll = scroll;
    if (_building) return;
    // Any scroll closes the open swipe row and may ask for the next page.
    if (_body.swipe().openId()) _body.swipe().closeAll();
    _checkPaging();
}

void HomeChatList::_checkPaging() {
    // Asks for more only within kPagingSlack of the end, so the next page can arrive before the
    // user gets there.
    if (_view->scrollPosition() < _view->maxScroll() - mobile_home::kPagingSlack) return;
    // Nothing is asked for before the first load is done or while another page is on its way.
    if (!_state.sync.chatsLoaded || _state.sync.loadingMoreChats) return;
    appstate::logged(_state.loadMoreChats(), "loadMoreChats");
}

void HomeChatList::startRefresh() {
    if (_refreshing) return;
    // QCoro runs the coroutine at once up to its first wait, so _refreshing is already set when
    // this returns and a second pull is ignored.
    _sync(QPointer<HomeChatList>(this));
}

// Static with a guarded pointer, because the list may be destroyed while the sync runs and `this`
// would then dangle.
QCoro::Task<> HomeChatList::_sync(QPointer<HomeChatList> self) {
    self->_refreshing = true;
    self->_refreshSpinner->show();
    self->_refreshSpinner->raise();
    try {
        co_await self->_state.syncNow();
    } catch (...) {
        // A failed sync is only logged; control goes on below, so the spinner still goes away and
        // a new pull can start.
        qCWarning(lcView) << "[MobileHome] syncNow failed";
    }
    // After the wait the list may be gone, so nothing of it is touched before this check.
    if (!self) co_return;
    self->_refreshing = false;
    self->_refreshSpinner->hide();
}

// ---- Taps, long presses and swipes ----------------------------------------------------------------

void HomeChatList::_onActivated(int row, const QString &key, int element) {
    using K = home_rules::HomeItem::Kind;
    // Uses up the mark left by a long press, so the tap that ends it does nothing. If no tap
    // follows, the next press clears the mark in _swipePress.
    if (std::exchange(_suppressTap, false)) return;
    if (row < 0 || row >= _rows.entries.size()) return;
    // A copy, because the calls below change app state and may rebuild the entries while the item
    // is still in use.
    const home_rules::HomeItem item = _rows.entries[row].item;
    Q_UNUSED(key);
    switch (item.kind) {
    case K::chat: _body.home().openChat(item.chat.id); break;
    case K::archiveEntry:
        // A folded entry unfolds wherever it is tapped; a full one folds by its chevron only, and
        // elsewhere switches the archive view.
        if (item.folded || element == home_hit::kArchiveChevron) _state.toggleArchiveCollapsed();
        else _state.toggleArchivedView();
        break;
    case K::archivedServer: {
        GuildState &guilds = _state.guilds();
        // The server leaves the archive before it is opened, and the servers tab is requested
        // last.
        guilds.unarchiveGuild(item.guild.id);
        _state.toggleArchivedView();
        appstate::logged(guilds.openGuild(item.guild.id, false), "openGuild");
        _state.requestMobileServersTab();
        break;
    }
    default: break;
    }
}

void HomeChatList::_onLongPress() {
    // Looked up by key, since the rows may have been rebuilt during the 500 ms. A press that
    // became a swipe or a scroll is no long press.
    const int i = _rows.indexOf(_pressKey);
    if (i < 0 || _swiping || _view->dragActive()) return;
    const home_rules::HomeItem item = _rows.entries[i].item;
    // The press became a long press: its release opens nothing.
    _suppressTap = true;
    {
        // While this is set, eventFilter passes events on untouched, so ending the view's press is
        // not taken for the user's own release.
        const QScopedValueRollback cancelling(_cancellingPress, true);
        cancelListPress(_view);
    }
    // Holding the full entry folds it. Holding the folded one does nothing, as a tap already
    // unfolds it.
    if (item.kind == home_rules::HomeItem::Kind::archiveEntry && !item.folded) {
        _state.toggleArchiveCollapsed();
    } else if (item.kind == home_rules::HomeItem::Kind::chat) {
        // The peek may call back after the chats body is gone, so the callback checks a guarded
        // pointer first.
        QPointer<ChatsBody> body(&_body);
        showMobileChatPeek(_state, this, item.chat, [body](const QString &chatId, std::optional<QRect> rect) {
            if (body) body->home().openChat(chatId, rect);
        });
    }
}

void HomeChatList::_actOn(const QString &key, int action) {
    const int i = _rows.indexOf(key);
    if (i < 0) return;
    // Copied before the row closes and the action runs, as either may lead to the entries being
    // replaced.
    const Chat chat = _rows.entries[i].item.chat;
    _swipes->close(key);
    if (action == int(SwipeActions::Action::mute)) _state.toggleMuteChat(chat.id);
    else if (action == int(SwipeActions::Action::remove)) deleteChatAsked(_state, chat.id, this);
}

// Returning true keeps an event from the view, false lets it through. The three swipe methods
// decide this for the left button; other events take the default path.
bool HomeChatList::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _view->viewport() || _cancellingPress) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // a quick second press comes as a double click
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton) break;
        // Mouse events that the system made from touches count as touch too. The flag picks the
        // slop that _swipeMove uses.
        const bool touch =
            me->source() != Qt::MouseEventNotSynthesized ||
            (me->pointingDevice() && me->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
        return _swipePress(me->position(), touch);
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!(me->buttons() & Qt::LeftButton)) break;
        return _swipeMove(me->position());
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton) break;
        return _swipeRelease(me->position());
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool HomeChatList::_swipePress(QPointF at, bool touch) {
    // Each press starts with clean flags, so nothing left from a press that ended unusually
    // affects this one.
    _swallow = false;
    _swiping = false;
    _suppressTap = false;
    const VirtualList::Hit hit = _view->hitTest(at);
    _pressKey = hit.key;
    _pressAt = at;
    _pressTouch = touch;
    const int i = hit.row;
    const bool chatRow = i >= 0 && _rows.entries[i].item.kind == home_rules::HomeItem::Kind::chat;
    // A press on a moved row belongs to the swipe layer: its actions, or closing it.
    if (chatRow && _swipes->offset(hit.key) != 0) {
        // The view never sees this press, so it can neither scroll nor open the chat.
        // _swipeRelease decides between an action and closing the row.
        _swallow = true;
        _trackSwipe = false;
        return true;
    }
    _trackSwipe = chatRow;
    // Only chats and the archive entry have a long press; other rows do not start the timer.
    if (i >= 0 && (chatRow || _rows.entries[i].item.kind == home_rules::HomeItem::Kind::archiveEntry))
        _longPress.start();
    _swipeLast = at;
    _swipeLastMs = 0;
    _swipeVelocity = 0;
    return false;
}

bool HomeChatList::_swipeMove(QPointF at) {
    if (_swallow) return true;
    const QPointF d = at - _pressAt;
    const double slop = _pressTouch ? SystemAwareDragRecognizer::kTouchSlop : mobile_home_list::kMouseSwipeSlop;
    // The same slop ends the long press and lets a swipe begin, so one movement cannot lead to
    // both.
    if (std::abs(d.x()) > slop || std::abs(d.y()) > slop) _longPress.stop();
    if (_swiping) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const double dt = _swipeLastMs ? std::max<qint64>(1, now - _swipeLastMs) / 1000.0 : 0.016;
        // Smooths the speed by giving the newest step 60 percent. A move of -12 in 10 ms is -1200
        // per second; after a standing start the result is -720, and a second equal step makes it
        // -1008.
        _swipeVelocity = 0.6 * ((at.x() - _swipeLast.x()) / dt) + 0.4 * _swipeVelocity;
        _swipes->dragUpdate(at.x() - _swipeLast.x());
        _swipeLast = at;
        _swipeLastMs = now;
        return true;
    }
    // Once the view scrolls, or this press was turned down as a swipe, moves go to the view.
    if (!_trackSwipe || _view->dragActive()) return false;
    if (std::abs(d.x()) <= slop && std::abs(d.y()) <= slop) return false;
    // Only a drag that starts leftwards, more sideways than down, and not from the system's
    // back-gesture edge becomes the row's swipe.
    _trackSwipe = false;
    const GestureInsets insets = systemBackGestureInsets();
    const QPointF inWindow = _view->viewport()->mapTo(window(), _pressAt.toPoint());
    // Equal distances still count as a swipe: (-10, 10) is taken, (-10, 11) is left to the scroll.
    // The decision is made once, as _trackSwipe is already off, so a scroll cannot turn into a
    // swipe halfway.
    if (d.x() >= 0 || std::abs(d.x()) < std::abs(d.y()) ||
        inSystemBackGestureZoneFor(inWindow, window()->size(), insets))
        return false;
    _swiping = true;
    {
        // The view has seen the press and must drop it, or the release would also count as a tap
        // on the row.
        const QScopedValueRollback cancelling(_cancellingPress, true);
        cancelListPress(_view);
    }
    _swipes->dragStart(_pressKey);
    // The first step covers the whole way from the press, slop included, so the row catches up
    // with the pointer.
    _swipes->dragUpdate(d.x());
    _swipeLast = at;
    _swipeLastMs = QDateTime::currentMSecsSinceEpoch();
    return true;
}

bool HomeChatList::_swipeRelease(QPointF at) {
    _longPress.stop();
    if (_swiping) {
        _swiping = false;
        // A pointer that rested more than 100 ms before letting go has no speed left. Without
        // this, the last measured speed would still count as a flick.
        if (_swipeLastMs && QDateTime::currentMSecsSinceEpoch() - _swipeLastMs > 100) _swipeVelocity = 0;
        _swipes->dragEnd(_swipeVelocity);
        return true;
    }
    if (_swallow) {
        _swallow = false;
        const int i = _rows.indexOf(_pressKey);
        // The row vanished during the press; the release is still kept from the view, which never
        // saw the press.
        if (i < 0) return true;
        const QRectF row = _view->rowRect(i);
        // The card in viewport coordinates, the same as `at`, so the release can be measured from
        // the card's left edge.
        const QRectF card =
            HomeRows::cardBox(_rows.entries[i].item, row.width(), row.height()).translated(row.topLeft());
        const double dx = _swipes->offset(_pressKey);
        const SwipeActions::Action action = SwipeActions::actionAt(at.x() - card.left(), card.width(), dx);
        // Letting go on the moved row itself or outside the card only closes the swipe; an action
        // needs the release to land on its button.
        if (action == SwipeActions::Action::none || !card.contains(at)) _swipes->close(_pressKey);
        else _actOn(_pressKey, int(action));
        return true;
    }
    // An ordinary press: the view gets the release and turns it into a tap or the end of a scroll.
    return false;
}
