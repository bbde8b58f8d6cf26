/*
 * Lays out, paints and hit-tests the row of story avatars, and turns taps into calls on the app
 * state. State notifications enter through follow, which rebuilds the items when the selector
 * differs and otherwise at most repaints or looks up photo addresses again. Items are kept in
 * strip coordinates, which do not move with scrolling: painting subtracts the scroll and hit
 * testing adds it back. Layout, visible range and hit testing rely on the same start offset and
 * pitch, so these must change together. Photos come through a callback, with initials drawn until
 * one is there.
 */
#include "features/chat/sidebar/story_strip.h"

#include "features/chat/sidebar/sidebar_metrics.h"
#include "features/chat/sidebar/sidebar_tokens.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "theme/css.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace story_strip {

const QString kPlusIcon = QStringLiteral("M12 5v14M5 12h14");
constexpr double kPlusStroke = 3;

}  // namespace story_strip

// _paintItem tests for kStoryRingNone itself and does not reach the transparent branch, which
// answers callers that ask regardless.
LinearGradient storyRingGradient(const QString &ring) {
    if (ring == kStoryRingNone) {
        LinearGradient none;
        none.colors = {sidebar_colors::black(0), sidebar_colors::black(0)};
        return none;
    }
    return Css::linear(ring);
}

// What the strip is built from: the stories (through their revision) and what the own item
// shows of the signed-in user. Anything else the state notifies about leaves it alone.
struct StoryStrip::Selector {
    quint64 storiesRevision = 0;
    QString ownId;
    QString ownAvatarUrl;
    QString ownInitials;
    QString ownAv;
    int localeVersion = 0;

    // Compares field by field, so a field added to the struct also becomes a reason to rebuild.
    bool operator==(const Selector &) const = default;
};

StoryStrip::StoryStrip(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SidebarStoryStrip"));
    setCursor(Qt::PointingHandCursor);
    connect(&state, &AppState::changed, this, &StoryStrip::follow);
    // _last is still null here, so this first call builds the items without waiting for a
    // notification.
    follow();
}

// Defined in this file because deleting through the unique_ptr needs the complete Selector, which
// the header only declares.
StoryStrip::~StoryStrip() = default;

void StoryStrip::setPhotoOf(std::function<QImage(const QString &, double)> photoOf) {
    _photoOf = std::move(photoOf);
    update();
}

// A null story state counts as revision 0; once one exists with another revision, follow sees a
// difference and rebuilds.
StoryStrip::Selector StoryStrip::_select() const {
    const StoryState *stories = _state.storiesIfMade();
    return Selector{.storiesRevision = stories ? stories->storiesRevision : 0,
                    .ownId = _state.myUserId(),
                    .ownAvatarUrl = _state.overlays.own.avatarUrl,
                    .ownInitials = _state.overlays.own.initials,
                    .ownAv = _state.overlays.own.av,
                    .localeVersion = _state.localeVersion()};
}

// Does the least work that the change needs. A differing selector rebuilds everything and returns,
// since the rebuild also looks up addresses and repaints. The theme is compared by the address of
// its tokens, which is never dereferenced here, and a new one costs just a repaint.
void StoryStrip::follow() {
    Selector next = _select();
    const void *tokens = _state.tokens().get();
    if (!_last || *_last != next) {
        _last = std::make_unique<Selector>(std::move(next));
        _lastTokens = tokens;
        _rebuild();
        return;
    }
    if (tokens != _lastTokens) {
        _lastTokens = tokens;
        update();
    }
    // A photo address can only have come with a user fetched since (the cache grows).
    if (const qsizetype users = _state.paging.users.size(); users != _usersSeen) {
        _usersSeen = users;
        _followPhotoUrls();
    }
}

// Widens the range by an item on the left, so that a badge reaching out of its item is still
// drawn. With a pitch of 70, no start offset and a span of 140 to 400, first is 2 - 1 = 1 and last
// is ceil(5.7) = 6, both limited to the list. For an empty list {0, -1} makes the callers' loops
// run zero times.
std::pair<int, int> StoryStrip::_visibleRange(double left, double right) const {
    if (_items.isEmpty()) return {0, -1};
    const int first = std::max(0, int(std::floor((left - _startX()) / _pitch())) - 1);
    const int last = std::min<int>(int(_items.size()) - 1, int(std::ceil((right - _startX()) / _pitch())));
    return {first, last};
}

// Asks for the addresses of items in view only, because asking can start a fetch of the author.
// Items outside keep their old address until a scroll or resize brings them in.
void StoryStrip::_followPhotoUrls() {
    const auto [first, last] = _visibleRange(_scroll, _scroll + width());
    for (int i = first; i <= last; ++i) {
        Item &item = _items[i];
        QString url = _photoUrl(item.item);
        if (url == item.url) continue;
        item.url = std::move(url);
        // The box is in strip coordinates, hence the shift; toAlignedRect rounds outwards, so
        // fractional edges are repainted too.
        update(item.box.translated(-_scroll, 0).toAlignedRect());
    }
}

void StoryStrip::_rebuild() {
    ++_rebuilds;
    // Must be read before the items are cleared, since the height depends on whether there are
    // any.
    const int heightBefore = stripHeight();
    _items.clear();
    const QList<StoryRailItem> rail = _state.storyRail();
    _items.reserve(rail.size());
    for (const StoryRailItem &entry : rail)
        _items.append(Item{.item = entry, .box = {}, .ring = {}, .badge = {}, .url = {}});
    // Comes before the address lookup, which needs the boxes for its repaints and a scroll already
    // clamped to the new content.
    _layout();
    if (stripHeight() != heightBefore) {
        updateGeometry();
        if (_onHeightChanged) _onHeightChanged();
    }
    _followPhotoUrls();
    update();
}

void StoryStrip::setCompact(bool compact) {
    if (compact == _compact) return;
    _compact = compact;
    // Goes before updateGeometry, because sizeHint takes its width from the last laid-out box.
    _layout();
    updateGeometry();
    update();
    if (_onHeightChanged) _onHeightChanged();
}

int StoryStrip::stripHeight() const {
    if (_items.isEmpty()) return 0;
    return int(_compact ? sidebar_metrics::kStoriesHeightCompact : sidebar_metrics::kStoriesHeight);
}

QSize StoryStrip::sizeHint() const { return QSize(int(_contentWidth()), stripHeight()); }

// Gives each item its box, with the ring centred across it. The own item's badge ends
// kStoryBadgeOverhang beyond the ring's right and bottom edges: for a ring ending at 60, an
// overhang of 2 and a badge of 18, it spans 44 to 62. Other items get an empty rectangle, which no
// point hits and which painting skips.
void StoryStrip::_layout() {
    namespace m = sidebar_metrics;
    const double itemW = _compact ? m::kStoryItemCompact : m::kStoryItem;
    const double gap = _compact ? m::kStoryGapCompact : m::kStoryGap;
    const double ring = _compact ? m::kStoryRingCompact : m::kStoryRing;
    const double badge = _compact ? m::kStoryBadgeCompact : m::kStoryBadge;
    const double top = _compact ? (m::kStoriesHeightCompact - ring) / 2 : m::kStoryTop;
    const double height = _compact ? m::kStoriesHeightCompact : m::kStoriesHeight;
    const double start = _startX();
    for (qsizetype i = 0; i < _items.size(); ++i) {
        Item &item = _items[i];
        const double x = start + double(i) * (itemW + gap);
        item.box = QRectF(x, 0, itemW, height);
        item.ring = QRectF(x + (itemW - ring) / 2, top, ring, ring);
        item.badge = item.item.isMine ? QRectF(item.ring.right() + m::kStoryBadgeOverhang - badge,
                                               item.ring.bottom() + m::kStoryBadgeOverhang - badge, badge, badge)
                                      : QRectF();
    }
    // Clamps the old scroll again, as the content may have become narrower. It has to follow the
    // loop, since the content width is read from the last box.
    setScroll(_scroll);
}

// Adds the start offset once more, as an equal margin after the last item.
double StoryStrip::_contentWidth() const { return _items.isEmpty() ? 0 : _items.last().box.right() + _startX(); }

double StoryStrip::_startX() const { return _compact ? sidebar_metrics::kSideCompact : 0; }

// Must equal the item width plus gap used in _layout, or the range and hit arithmetic would drift
// away from the boxes.
double StoryStrip::_pitch() const {
    return _compact ? sidebar_metrics::kStoryItemCompact + sidebar_metrics::kStoryGapCompact
                    : sidebar_metrics::kStoryItem + sidebar_metrics::kStoryGap;
}

void StoryStrip::setScroll(double scroll) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // Content of 500 in a width of 300 scrolls from 0 to 200; content of 200 stays at 0.
    const double clamped = std::clamp(scroll, 0.0, std::max(0.0, _contentWidth() - width()));
    if (clamped == _scroll) return;
    _scroll = clamped;
    _followPhotoUrls();
    update();
}

void StoryStrip::resizeEvent(QResizeEvent *) {
    setScroll(_scroll);
    // Needed even when the scroll stays the same: a wider strip brings further items into view,
    // and setScroll returns early then.
    _followPhotoUrls();
}

void StoryStrip::wheelEvent(QWheelEvent *event) {
    const QPoint delta = event->angleDelta();
    const int turn = delta.x() != 0 ? delta.x() : delta.y();
    // An ignored event goes on to the parent, so the wheel still works there while the strip has
    // nothing to scroll.
    if (turn == 0 || _contentWidth() <= width()) return event->ignore();
    setScroll(_scroll - turn * sidebar_metrics::kStoryWheelStep);
    event->accept();
}

// Badges are tested before boxes, so a badge wins where it covers its own or a neighbouring item.
// A point in the gap hits nothing: with items 60 wide at a pitch of 70, x = 65 gives near = 0,
// whose box ends at 60.
StoryStrip::Hit StoryStrip::hitAt(QPointF at) const {
    const QPointF p(at.x() + _scroll, at.y());
    const int near = int(std::floor((p.x() - _startX()) / _pitch()));
    // A badge overhangs its ring, so the item before the one under the point is asked too.
    for (int i = std::max(0, near - 1); i <= near + 1 && i < _items.size(); ++i) {
        if (_items[i].badge.contains(p)) return Hit{i, true};
    }
    if (near >= 0 && near < _items.size() && _items[near].box.contains(p)) return Hit{near, false};
    return {};
}

void StoryStrip::activate(const Hit &hit) {
    if (hit.index < 0 || hit.index >= _items.size()) return;
    // Copied, because a notification raised during the calls below can rebuild _items and would
    // leave a reference dangling.
    const StoryRailItem item = _items[hit.index].item;
    if (item.isMine && (hit.badge || !item.hasStory)) {
        _state.openStoryCreate();  // completes after the feed reload; nothing waits for it here
        return;
    }
    _state.openStory(item.id);
}

void StoryStrip::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    activate(hitAt(event->position()));
}

QString StoryStrip::_photoUrl(const StoryRailItem &item) const {
    if (item.isMine) return _state.overlays.own.avatarUrl;
    // An author not cached yet is fetched once; its photo follows with the notification.
    return _state.avatarUrlFor(item.id).value_or(QString());
}

void StoryStrip::photoArrived(const QString &url) {
    const auto [first, last] = _visibleRange(_scroll, _scroll + width());
    for (int i = first; i <= last; ++i) {
        // Goes on after a match, since several items may show the same address.
        if (_items[i].url == url) update(_items[i].box.translated(-_scroll, 0).toAlignedRect());
    }
}

void StoryStrip::paintEvent(QPaintEvent *event) {
    if (_items.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_state.tokens();
    // Moved into strip coordinates, so that only items touching the damaged area are painted.
    const QRectF dirty = QRectF(event->rect()).translated(_scroll, 0);
    const auto [first, last] = _visibleRange(dirty.left(), dirty.right());
    for (int i = first; i <= last; ++i) _paintItem(p, _items[i], t, -_scroll);
}

void StoryStrip::_paintItem(QPainter &p, const Item &item, const ThemeTokens &t, double dx) {
    namespace m = sidebar_metrics;
    const QRectF ring = item.ring.translated(dx, 0);
    if (item.item.ring != kStoryRingNone) {
        p.setPen(Qt::NoPen);
        // Fills a whole disc; the avatar painted next covers its middle.
        p.setBrush(QBrush(storyRingGradient(item.item.ring).toQt(ring)));
        p.drawEllipse(ring);
    }
    const double size = _compact ? m::kStoryAvatarCompact : m::kStoryAvatar;
    const QPointF topLeft(ring.center().x() - size / 2, ring.center().y() - size / 2);
    const QImage photo = _photoOf && !item.url.isEmpty() ? _photoOf(item.url, size) : QImage();
    if (!photo.isNull()) {
        // The restore below drops the circular clip, which would otherwise cut the badge and the
        // label.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(QRectF(topLeft, QSizeF(size, size)));
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(QRectF(topLeft, QSizeF(size, size)), photo);
        p.restore();
    } else {
        GradAvatarArgs args;
        args.av = item.item.av;
        args.txt = item.item.initials;
        args.size = size;
        args.fontSize = _compact ? m::kStoryInitialsCompact : m::kStoryInitials;
        GradAvatar::paintFallback(p, topLeft, args);
    }
    if (!item.badge.isEmpty()) {
        const QRectF badge = item.badge.translated(dx, 0);
        // A pen is centred on its path, so insetting by half its width keeps the outline inside
        // the badge rectangle.
        const double half = m::kStoryBadgeOutline / 2;
        p.setPen(QPen(t.storyGap, m::kStoryBadgeOutline));
        p.setBrush(t.accent);
        p.drawEllipse(badge.adjusted(half, half, -half, -half));
        const double plus = _compact ? m::kStoryPlusCompact : m::kStoryPlus;
        SvgIcon::paint(p, QRectF(badge.center().x() - plus / 2, badge.center().y() - plus / 2, plus, plus),
                       SvgIconArgs{.path = story_strip::kPlusIcon,
                                   .size = plus,
                                   .color = sidebar_colors::white(255),
                                   .strokeWidth = story_strip::kPlusStroke});
    }
    if (!_compact) {
        const QFont font = textFont(m::kStoryLabelSize);
        const QRectF label(item.box.left() + dx, ring.bottom() + m::kStoryLabelGap, item.box.width(),
                           QFontMetricsF(font).height());
        p.setFont(font);
        p.setPen(sidebar_colors::navPrev(t));
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(font).elidedText(item.item.label, Qt::ElideRight, label.width()));
    }
}
