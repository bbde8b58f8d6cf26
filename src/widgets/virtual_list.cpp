#include "widgets/virtual_list.h"

#include "theme/watch_tokens.h"
#include "widgets/curves.h"
#include "widgets/edge_fade_tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kMarginShare = 0.5;  // rows this share of a viewport beyond each edge are laid out too
constexpr double kMoreWithin = 2.0;   // viewport heights left before asking for more
constexpr double kWheelStep = 96;     // logical pixels per wheel notch
constexpr int kSmoothMs = 160;
constexpr int kLayoutPasses = 4;          // measuring can move rows into view; settle within a few passes
constexpr int kLayoutCacheSlack = 256;    // layouts kept beyond the visible ones
constexpr double kEdgeSlack = 0.5;        // at an edge within half a pixel
constexpr int kKnownSpan = 2048;          // known rows kept around the view when rows change
constexpr qsizetype kHeightsKept = 8192;  // cached heights of rows let go
constexpr double kPictureBleed = 8;       // a row's picture reaches this far above and below it
constexpr qsizetype kPicturesKept = 16;   // past this many, pictures of rows out of view go
constexpr int kPicturesAround = 4;        // … but for those of the few rows just past either edge

}  // namespace

// ---- Accessibility --------------------------------------------------------------------------

// One part of a row (RowSource::rowAccessibleParts), read afresh from the source on every
// question; it names its row by key and its place among the row's parts.
class VirtualRowPartAccessible : public QAccessibleInterface {
public:
    VirtualRowPartAccessible(VirtualList *list, QAccessibleInterface *row, QString key, int index)
        : _list(list),
          _rowItem(row),
          _key(std::move(key)),
          _index(index) {}

    bool isValid() const override { return _part().has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return _rowItem; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QString text(QAccessible::Text t) const override {
        const std::optional<RowAccessiblePart> part = _part();
        return part && t == QAccessible::Name ? part->name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const std::optional<RowAccessiblePart> part = _part();
        if (!part) return {};
        const QRect local = part->rect.translated(_list->rowRect(_list->_indexOf(_key)).topLeft()).toAlignedRect();
        return QRect(_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const std::optional<RowAccessiblePart> part = _part();
        if (!part) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = part->checked;
        return s;
    }

private:
    std::optional<RowAccessiblePart> _part() const {
        const int row = _list ? _list->_indexOf(_key) : -1;
        if (row < 0) return std::nullopt;
        const QList<RowAccessiblePart> parts = _list->_source.rowAccessibleParts(row);
        if (_index >= parts.size()) return std::nullopt;
        return parts[_index];
    }

    QPointer<VirtualList> _list;
    QAccessibleInterface *_rowItem;  // owns this part's registration
    QString _key;
    int _index;
};

class VirtualRowAccessible : public QAccessibleInterface {
public:
    VirtualRowAccessible(VirtualList *list, QString key)
        : _list(list),
          _key(std::move(key)) {}
    ~VirtualRowAccessible() override {
        for (QAccessible::Id id : std::as_const(_parts)) QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return _list && _row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return _list ? QAccessible::queryAccessibleInterface(_list) : nullptr;
    }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        while (_parts.size() <= index) {
            auto *part =
                new VirtualRowPartAccessible(_list, const_cast<VirtualRowAccessible *>(this), _key, int(_parts.size()));
            _parts.append(QAccessible::registerAccessibleInterface(part));
        }
        return QAccessible::accessibleInterface(_parts[index]);
    }
    int childCount() const override {
        const int row = _row();
        return row < 0 ? 0 : int(_list->_source.rowAccessibleParts(row).size());
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const qsizetype count = std::min(_parts.size(), qsizetype(childCount()));
        for (qsizetype i = 0; i < count; ++i)
            if (QAccessible::accessibleInterface(_parts[i]) == child) return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *part = child(i);
            if (part && part->rect().contains(x, y)) return part;
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        const int row = _row();
        if (row < 0) return {};
        switch (t) {
        case QAccessible::Name: return _list->_source.rowAccessibleName(row);
        case QAccessible::Description:
        case QAccessible::Value: return _list->_source.rowAccessibleText(row);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        const int row = _row();
        if (row < 0) return {};
        const QRect local = _list->rowRect(row).toAlignedRect();
        return QRect(_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const int row = _row();
        if (row < 0) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.focused = _list->hasFocus() && _list->currentRow() == row;
        s.selected = _list->_source.rowSelected(row);
        s.hotTracked = _list->hoveredKey() == _key;
        return s;
    }

    const QString &key() const { return _key; }

private:
    int _row() const { return _list ? _list->_indexOf(_key) : -1; }

    QPointer<VirtualList> _list;
    QString _key;
    mutable QList<QAccessible::Id> _parts;  // registered on first question, by index
};

class VirtualListAccessible : public QAccessibleWidget {
public:
    explicit VirtualListAccessible(VirtualList *list)
        : QAccessibleWidget(list, QAccessible::List) {}
    ~VirtualListAccessible() override {
        for (QAccessible::Id id : std::as_const(_rows)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        const auto [first, last] = _list()->visibleRows();
        return std::max(0, last - first + 1);
    }
    QAccessibleInterface *child(int index) const override {
        const auto [first, last] = _list()->visibleRows();
        if (index < 0 || first + index > last) return nullptr;
        return _rowInterface(_list()->_keyOf(first + index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *row = dynamic_cast<const VirtualRowAccessible *>(child);
        if (!row) return -1;
        const auto [first, last] = _list()->visibleRows();
        const int at = _list()->_indexOf(row->key());
        return at >= first && at <= last ? at - first : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        const QPoint local = _list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = _list()->rowAt(local.y());
        return row >= 0 ? _rowInterface(_list()->_keyOf(row)) : nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        const int row = _list()->currentRow();
        return row >= 0 && _list()->hasFocus() ? _rowInterface(_list()->_keyOf(row)) : nullptr;
    }

private:
    VirtualList *_list() const { return static_cast<VirtualList *>(widget()); }
    QAccessibleInterface *_rowInterface(const QString &key) const {
        auto it = _rows.constFind(key);
        if (it != _rows.cend()) return QAccessible::accessibleInterface(it.value());
        auto *row = new VirtualRowAccessible(_list(), key);
        _rows.insert(key, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    mutable QHash<QString, QAccessible::Id> _rows;
};

namespace {

QAccessibleInterface *virtualListFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("VirtualList") && object && object->isWidgetType()) {
        return new VirtualListAccessible(static_cast<VirtualList *>(object));
    }
    return nullptr;
}

}  // namespace

// ---- VirtualList ----------------------------------------------------------------------------

VirtualList::VirtualList(RowSource &source, TokenSource &tokens, Mode mode, QWidget *parent)
    : QAbstractScrollArea(parent),
      _source(source),
      _tokens(tokens),
      _mode(mode) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(virtualListFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that comes and goes would change the width and make every visible row measure again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    _anchor.atEdge = true;
    _smooth.setDuration(kSmoothMs);
    _smooth.setEasingCurve(curves::kEaseOut.toEasing());
    connect(&_smooth, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _setScroll(value.toDouble(), true); });
    // The token source may be the whole window's state, which signals every change: repaint
    // only when the theme itself changed.
    connect(&_tokens, &TokenSource::changed, this, [this] {
        auto tokens = _tokens.tokens();
        // A new set of the same values (the owner built it again) paints nothing new either.
        if (tokens == _paintedTokens || (tokens && _paintedTokens && *tokens == *_paintedTokens)) return;
        _paintedTokens = std::move(tokens);
        viewport()->update();
    });
    _paintedTokens = _tokens.tokens();
    _jump.setEasingCurve(curves::kEaseOut.toEasing());
    connect(&_jump, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_jump.state() == QAbstractAnimation::Running) _setScroll(value.toDouble(), true);
    });
    connect(&_jump, &QVariantAnimation::finished, this, [this] {
        const int row = _indexOf(_jumpKey);
        if (row >= 0) alignRow(row, _jumpFromBottom);
        auto done = std::move(_jumpDone);
        _jumpDone = nullptr;
        if (done) done();
    });
    _readRows();
    _dirty = true;
    _rowsStale = true;
}

VirtualList::~VirtualList() = default;

// ---- Rows and tops ----------------------------------------------------------------------------

void VirtualList::HeightIndex::reset(int rows) {
    _size = std::max(0, rows);
    const size_t need = size_t(_size) + 1;
    if (_nodes && need <= _capacity) {
        if (_touchedAll) std::memset(static_cast<void *>(_nodes.get()), 0, _capacity * sizeof(Node));
        else
            for (const int i : _touched) _nodes[size_t(i)] = Node{};
    } else {
        // calloc: a large block comes zeroed from the system without being written here.
        _nodes.reset(static_cast<Node *>(std::calloc(need, sizeof(Node))));
        if (!_nodes) throw std::bad_alloc();
        _capacity = need;
    }
    _touched.clear();
    _touchedAll = false;
    _knownCount = 0;
    _knownSum = 0;
}

void VirtualList::HeightIndex::add(int row, int count, double height) {
    for (int i = row + 1; i <= _size; i += i & -i) {
        _nodes[size_t(i)].count += count;
        _nodes[size_t(i)].sum += height;
        if (_touchedAll) continue;
        // Past a quarter of the tree, clearing all of it is as cheap as clearing the list.
        if (_touched.size() * 4 >= _capacity) {
            _touchedAll = true;
            _touched.clear();
        } else {
            _touched.push_back(i);
        }
    }
    _knownCount += count;
    _knownSum += height;
}

std::pair<int, double> VirtualList::HeightIndex::before(int row) const {
    int count = 0;
    double sum = 0;
    for (int i = std::min(row, _size); i > 0; i -= i & -i) {
        count += _nodes[size_t(i)].count;
        sum += _nodes[size_t(i)].sum;
    }
    return {count, sum};
}

double VirtualList::_width() const { return viewport()->width(); }

int VirtualList::_indexOf(const QString &key) const { return _keyRow.value(key, -1); }

const VirtualList::Row *VirtualList::_known(int row) const {
    auto it = _rows.constFind(row);
    return it != _rows.cend() ? &it.value() : nullptr;
}

QString VirtualList::_keyOf(int row) const {
    if (const Row *known = _known(row)) return known->key;
    return row >= 0 && row < _count ? _source.rowKey(row) : QString();
}

double VirtualList::_estimate() const {
    const int known = _heightIndex.knownCount();
    return known > 0 ? _heightIndex.knownSum() / known : _seedEstimate;
}

double VirtualList::_heightOf(int row) const {
    const Row *known = _known(row);
    return known ? known->height : _estimate();
}

bool VirtualList::_setKnown(int row, const QString &key, quint64 version, double height, bool measured) {
    auto it = _rows.find(row);
    if (it == _rows.end()) {
        const double before = _estimate();
        _rows.insert(row, Row{key, version, height, measured});
        _keyRow.insert(key, row);
        _heightIndex.add(row, 1, height);
        return height != before;
    }
    Row &known = it.value();
    known.version = version;
    known.measured = measured;
    if (height == known.height) return false;
    _heightIndex.add(row, 0, height - known.height);
    known.height = height;
    return true;
}

const QString &VirtualList::_adopt(int row) {
    if (_rows.find(row) == _rows.end()) _setKnown(row, _source.rowKey(row), 0, _estimate(), false);
    return _rows.find(row)->key;
}

int VirtualList::_find(const QString &key, int near) {
    if (key.isEmpty() || _count == 0) return -1;
    if (const int known = _indexOf(key); known >= 0) return known;
    // Rows moved in a way the change of count does not tell: look outward from where it was.
    near = std::clamp(near, 0, _count - 1);
    auto matches = [&](int row) { return row >= 0 && row < _count && !_known(row) && _source.rowKey(row) == key; };
    for (int d = 0; near - d >= 0 || near + d < _count; ++d) {
        const int row = matches(near - d) ? near - d : (d > 0 && matches(near + d) ? near + d : -1);
        if (row >= 0) {
            _setKnown(row, key, 0, _estimate(), false);
            return row;
        }
    }
    return -1;
}

void VirtualList::_readRows() {
    const int count = std::max(0, _source.rowCount());
    const int delta = count - _count;
    // Known rows far from the view are let go (their heights stay cached by key), so a change
    // of rows costs the same however far the user has scrolled before.
    int centre = _indexOf(_anchor.key);
    if (centre < 0) centre = _mode == Mode::Bottom ? _count - 1 : 0;
    auto special = [this](const QString &key) { return key == _anchor.key || key == _currentKey || key == _jumpKey; };
    QHash<int, Row> old;
    old.swap(_rows);
    _keyRow.clear();
    _count = count;
    _heightIndex.reset(count);
    _seedEstimate = count > 0 ? std::max(0.0, _source.estimateHeight(count / 2, _width())) : 0;
    QList<std::pair<QString, int>> lost;  // special keys not where the count says
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        const int at = it.key();
        const Row &row = it.value();
        const bool keep = special(row.key);
        if (!keep && std::abs(at - centre) > kKnownSpan) continue;
        int found = -1;
        for (const int candidate : {at + delta, at}) {
            if (candidate >= 0 && candidate < count && !_known(candidate) && _source.rowKey(candidate) == row.key) {
                found = candidate;
                break;
            }
        }
        if (found < 0) {
            if (keep) lost.append({row.key, at + delta});
            continue;
        }
        _setKnown(found, row.key, row.version, row.height, row.measured);
    }
    for (const auto &[key, near] : lost) _find(key, near);
    if (_heights.size() > kHeightsKept) {
        for (auto it = _heights.begin(); it != _heights.end();) {
            if (_keyRow.contains(it.key())) ++it;
            else it = _heights.erase(it);
        }
    }
    if (!_currentKey.isEmpty() && _indexOf(_currentKey) < 0) _currentKey.clear();
}

double VirtualList::_top(int row) const {
    row = std::clamp(row, 0, _count);
    const auto [known, sum] = _heightIndex.before(row);
    return sum + (row - known) * _estimate();
}

double VirtualList::contentHeight() const { return _top(_count); }

double VirtualList::maxScroll() const { return std::max(0.0, contentHeight() - viewport()->height()); }

double VirtualList::_padding() const {
    if (_mode != Mode::Bottom) return 0;
    return std::max(0.0, viewport()->height() - contentHeight());
}

int VirtualList::_rowAtContent(double y) const {
    if (_count == 0 || y < 0) return -1;
    // The last row whose top is at or above y.
    int lo = 0, hi = _count;  // _top(lo) <= y
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (_top(mid) <= y) lo = mid;
        else hi = mid - 1;
    }
    return lo < _count ? lo : -1;
}

int VirtualList::rowAt(double viewportY) const { return _rowAtContent(viewportY - _padding() + _scroll); }

QRectF VirtualList::rowRect(int row) const {
    if (row < 0 || row >= _count) return {};
    const double y = _padding() + _top(row) - _scroll;
    return QRectF(0, y, _width(), _heightOf(row));
}

std::pair<int, int> VirtualList::visibleRows() const {
    if (_count == 0) return {0, -1};
    const double from = std::max(0.0, _scroll - _padding());
    const double to = _scroll + viewport()->height() - _padding();
    int first = _rowAtContent(from);
    if (first < 0) first = 0;
    if (_top(first) >= to) return {0, -1};
    int last = first;
    for (double y = _top(first) + _heightOf(first); last + 1 < _count && y < to; y += _heightOf(last)) ++last;
    return {first, last};
}

bool VirtualList::isMeasured(int row) const {
    const Row *known = _known(row);
    return known && known->measured;
}

// ---- Measuring --------------------------------------------------------------------------------

bool VirtualList::_measure(int row, bool withLayout) {
    const Row *known = _known(row);
    const double width = _width();
    if (known && known->measured) {
        if (!withLayout) return false;
        auto cached = _layouts.constFind(known->key);
        if (cached != _layouts.cend() && cached->version == known->version && cached->width == width) return false;
    }
    const QString key = known ? known->key : _source.rowKey(row);
    const quint64 version = known && known->measured ? known->version : _source.rowVersion(row);
    double height = -1;
    if (!withLayout) {
        auto cached = _heights.constFind(key);
        if (cached != _heights.cend() && cached->version == version && cached->width == width) height = cached->height;
    }
    if (height < 0) {
        CachedLayout &cached = _layouts[key];
        if (cached.version != version || cached.width != width || cached.width < 0) {
            cached.layout = _source.layoutRow(row, width);
            cached.version = version;
            cached.width = width;
            _heights.insert(key, Measured{version, width, std::max(0.0, cached.layout.height)});
        }
        height = std::max(0.0, cached.layout.height);
    }
    return _setKnown(row, key, version, height, true);
}

void VirtualList::_layoutVisible() {
    if (!isVisible()) {
        _dirty = true;
        return;
    }
    _dirty = false;
    if (_rowsStale) {
        // Rows changed while hidden: read them now, where the anchor can be restored.
        _rowsStale = false;
        _readRows();
        _restoreAnchor();
    }
    const double vh = viewport()->height();
    for (int pass = 0; pass < kLayoutPasses && _count > 0; ++pass) {
        const double margin = _viewOnly ? 0.0 : kMarginShare * vh;
        const double from = std::max(0.0, _scroll - _padding() - margin);
        const double to = _scroll - _padding() + vh + margin;
        int row = _rowAtContent(from);
        if (row < 0) row = from > 0 ? _count - 1 : 0;
        bool moved = false;
        // Walk down by measured heights: measuring a row can push the ones below out of range.
        for (double y = _top(row); row < _count && y < to; ++row) {
            // A row that changed while away from the view is noticed as it comes back.
            if (const Row *known = _known(row); known && known->measured) {
                if (_source.rowVersion(row) != known->version) _rows[row].measured = false;
            }
            moved |= _measure(row, true);
            y += _heightOf(row);
        }
        if (!moved) break;
        _restoreAnchor();
    }
    const auto [first, last] = visibleRows();
    _pruneLayouts(first, last);
}

void VirtualList::_pruneLayouts(int first, int last) {
    const int span = std::max(0, last - first + 1);
    if (_layouts.size() > span * 3 + kLayoutCacheSlack) {
        const int lo = first - span, hi = last + span;
        for (auto it = _layouts.begin(); it != _layouts.end();) {
            const int at = _indexOf(it.key());
            if (at < lo || at > hi) it = _layouts.erase(it);
            else ++it;
        }
    }
}

// ---- Anchor and scrolling ---------------------------------------------------------------------

void VirtualList::_recordAnchor() {
    const double max = maxScroll();
    if (_count == 0 || (_mode == Mode::Bottom ? _scroll >= max - kEdgeSlack : _scroll <= kEdgeSlack)) {
        _anchor = Anchor{};
        return;
    }
    const int row = std::max(0, _rowAtContent(_scroll));
    _anchor = Anchor{false, _adopt(row), _scroll - _top(row)};
}

void VirtualList::_restoreAnchor() {
    double target = _scroll;
    if (_anchor.atEdge) {
        target = _mode == Mode::Bottom ? maxScroll() : 0.0;
    } else if (const int row = _indexOf(_anchor.key); row >= 0) {
        target = _top(row) + _anchor.offset;
    }
    _scroll = std::clamp(target, 0.0, maxScroll());
    // The anchor row is gone, or clamping moved the view: read the anchor again from where it is.
    if (!_anchor.atEdge && (_indexOf(_anchor.key) < 0 || _scroll != target)) _recordAnchor();
}

void VirtualList::_setScroll(double position, bool record) {
    const int kept = record ? _rowAtContent(_scroll) : -1;
    const double keptTop = kept >= 0 ? _top(kept) : 0;
    _scroll = std::clamp(position, 0.0, maxScroll());
    if (kept >= 0) {
        // While the rows coming into view are measured, hold the row that was at the top before
        // the move: what the user already saw moves by exactly the scrolled distance.
        _recordAnchor();
        if (!_anchor.atEdge) _anchor = Anchor{false, _adopt(kept), _scroll - keptTop};
    }
    _layoutVisible();
    if (record) _recordAnchor();
    _syncScrollBar();
    _checkMore();
    viewport()->update();
    Q_EMIT viewChanged();
}

void VirtualList::scrollTo(double position) {
    _smooth.stop();
    _setScroll(position, true);
}

void VirtualList::scrollToEdge(Edge edge) { scrollTo(edge == Edge::Start ? 0.0 : maxScroll()); }

void VirtualList::ensureVisible(int row) {
    if (row < 0 || row >= _count) return;
    if (isVisible()) _measure(row);
    const double top = _top(row), height = _heightOf(row);
    const double vh = viewport()->height();
    double offset;  // of the viewport top from the row's top
    if (top < _scroll) offset = 0;
    else if (top + height > _scroll + vh) offset = std::min(0.0, height - vh);
    else return;
    // Hold the row itself while the rows coming into view around it are measured.
    _smooth.stop();
    _scroll = std::clamp(top + offset, 0.0, maxScroll());
    _anchor = Anchor{false, _adopt(row), offset};
    _layoutVisible();
    _recordAnchor();
    _syncScrollBar();
    _checkMore();
    viewport()->update();
    Q_EMIT viewChanged();
}

double VirtualList::_alignTarget(int row, double fromBottom) const {
    const double vh = viewport()->height();
    // rowRect(row).bottom() = padding + bottom(row) - scroll; wanted: vh - fromBottom * vh.
    return _padding() + _top(row + 1) - vh + fromBottom * vh;
}

void VirtualList::alignRow(int row, double fromBottom) {
    if (row < 0 || row >= _count) return;
    _smooth.stop();
    if (_jump.state() == QAbstractAnimation::Running) {
        _jumpDone = nullptr;
        _jump.stop();
    }
    const QString key = _adopt(row);
    // Measuring rows around the target may change heights: hold the target row while they are
    // measured, and take the target again until it stands.
    for (int pass = 0; pass < kLayoutPasses; ++pass) {
        if (isVisible()) _measure(row);
        const double target = std::clamp(_alignTarget(row, fromBottom), 0.0, maxScroll());
        _scroll = target;
        _anchor = Anchor{false, key, _scroll - _top(row)};
        _layoutVisible();
        row = std::max(0, _indexOf(key));
        if (std::abs(std::clamp(_alignTarget(row, fromBottom), 0.0, maxScroll()) - _scroll) < 0.5) break;
    }
    _recordAnchor();
    _syncScrollBar();
    _checkMore();
    viewport()->update();
    Q_EMIT viewChanged();
}

void VirtualList::animateToRow(int row, double fromBottom, int ms, std::function<void()> done) {
    if (row < 0 || row >= _count) return;
    if (_tokens.motionReduced() || ms <= 0) {
        alignRow(row, fromBottom);
        if (done) done();
        return;
    }
    _smooth.stop();
    _jumpDone = nullptr;
    _jump.stop();
    _jumpKey = _adopt(row);
    _jumpFromBottom = fromBottom;
    _jumpDone = std::move(done);
    _jump.setDuration(ms);
    _jump.setStartValue(_scroll);
    _jump.setEndValue(std::clamp(_alignTarget(row, fromBottom), 0.0, maxScroll()));
    _jump.start();
}

void VirtualList::_syncScrollBar() {
    _syncing = true;
    QScrollBar *bar = verticalScrollBar();
    const double max = maxScroll();
    bar->setRange(0, int(std::ceil(max)));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(int(kWheelStep / 3));
    // The range is rounded up: a view at a fractional end shows the bar at its end, not a pixel
    // short of it (where a step to the end would find it still to go).
    bar->setValue(_scroll >= max - kEdgeSlack && max > 0 ? bar->maximum() : int(std::lround(_scroll)));
    _syncing = false;
}

void VirtualList::scrollContentsBy(int, int) {
    if (_syncing) return;
    // The scroll bar moved by the user: only then does its integer value lead.
    _smooth.stop();
    _jumpDone = nullptr;
    _jump.stop();
    _setScroll(verticalScrollBar()->value(), true);
}

void VirtualList::_checkMore() {
    if (!isVisible() || _count == 0) return;
    const double within = kMoreWithin * viewport()->height();
    const double toStart = _scroll, toEnd = maxScroll() - _scroll;
    if (toStart < within) {
        if (QString key = _keyOf(0); _moreAsked[0] != key) {
            _moreAsked[0] = std::move(key);
            Q_EMIT moreWanted(Edge::Start);
        }
    }
    if (toEnd < within) {
        if (QString key = _keyOf(_count - 1); _moreAsked[1] != key) {
            _moreAsked[1] = std::move(key);
            Q_EMIT moreWanted(Edge::End);
        }
    }
}

// ---- Changes ------------------------------------------------------------------------------

void VirtualList::rowsChanged() {
    if (!isVisible()) {
        _dirty = true;
        _rowsStale = true;
        return;
    }
    _readRows();
    _restoreAnchor();
    _viewOnly = !_aheadOnChange;
    _setScroll(_scroll, false);
    _viewOnly = false;
    if (_jump.state() == QAbstractAnimation::Running) {
        // Rows came or went under a running jump: aim at where its row is now.
        const int row = _indexOf(_jumpKey);
        if (row < 0) {
            _jumpDone = nullptr;
            _jump.stop();
        } else {
            _jump.setEndValue(std::clamp(_alignTarget(row, _jumpFromBottom), 0.0, maxScroll()));
        }
    }
}

void VirtualList::rowChanged(const QString &key) { _rowChanged(key, true); }

void VirtualList::rowMayHaveChanged(const QString &key) { _rowChanged(key, false); }

void VirtualList::_rowChanged(const QString &key, bool repaintAlways) {
    if (repaintAlways) _pictures.remove(key);  // what the row shows changed, its version or not
    if (_dirty) return;                        // the coming layout reads the row anyway
    // Rows the list does not know are measured when they come into view.
    const int row = _indexOf(key);
    if (row < 0) return;
    Row &known = _rows[row];
    // A row not measured yet is measured anyway: its version is read only for a measured one.
    const bool moved = !known.measured || _source.rowVersion(row) != known.version;
    // The common answer of a check after an unrelated change: nothing to measure or repaint.
    if (!moved && !repaintAlways) return;
    const auto [first, last] = visibleRows();
    const bool shown = row >= first && row <= last;
    if (moved) {
        known.measured = false;
        if (!shown || !isVisible()) return;  // measured when it comes into view
        if (_measure(row, true)) {
            _restoreAnchor();
            _setScroll(_scroll, false);
            return;
        }
    }
    if (shown && (moved || repaintAlways)) viewport()->update(rowRect(row).toAlignedRect());
}

// ---- Events -------------------------------------------------------------------------------

void VirtualList::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    if (!_dirty) return;
    _restoreAnchor();
    _setScroll(_scroll, false);
}

void VirtualList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    const double width = _width();
    if (width != _lastWidth) {
        _lastWidth = width;
        for (Row &known : _rows) known.measured = false;
    }
    if (!isVisible()) {
        _dirty = true;
        return;
    }
    _restoreAnchor();
    _setScroll(_scroll, false);
}

bool VirtualList::event(QEvent *event) {
    // The list's own paint draws its frame and the corner between two scroll bars: with no
    // frame and no horizontal bar there is neither, and setting up the style's drawing for
    // nothing costs more than some rows.
    if (event->type() == QEvent::Paint && frameShape() == QFrame::NoFrame &&
        horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return true;
    return QAbstractScrollArea::event(event);
}

bool VirtualList::viewportEvent(QEvent *event) {
    // The scroll area forwards paint, mouse and wheel events of the viewport; leaving is ours.
    if (event->type() == QEvent::Leave) _setHover(Hit{});
    return QAbstractScrollArea::viewportEvent(event);
}

void VirtualList::setEdgeFade(double top, double bottom) {
    top = std::max(0.0, top);
    bottom = std::max(0.0, bottom);
    if (top == _fadeTop && bottom == _fadeBottom) return;
    _fadeTop = top;
    _fadeBottom = bottom;
    if (!top && !bottom) _fadeLayer = QImage();
    viewport()->update();
}

void VirtualList::paintEvent(QPaintEvent *event) {
    ++_paints;
    if (_dirty) return;
    QPainter p(viewport());
    const auto tokens = _tokens.tokens();
    _paintTokens = tokens;
    const QRect area = event->rect();
    const int h = viewport()->height(), w = viewport()->width();
    double top = _fadeTop, bottom = _fadeBottom;
    if (top + bottom > h && h > 0) {
        const double scale = h / (top + bottom);
        top *= scale;
        bottom *= scale;
    }
    const int topBand = int(std::ceil(top)), bottomBand = int(std::ceil(bottom));
    const QRect middle = QRect(0, topBand, w, h - topBand - bottomBand).intersected(area);
    if (!middle.isEmpty()) {
        p.save();
        p.setClipRect(middle);
        // Rows pulled down past the top are drawn lower by the pull.
        if (_drag.pull > 0) p.translate(0, _drag.pull);
        _paintRows(p, middle.translated(0, -qRound(_drag.pull)), *tokens);
        p.restore();
    }
    if (topBand > 0) _paintFaded(p, QRect(0, 0, w, topBand), area, true, *tokens);
    if (bottomBand > 0) _paintFaded(p, QRect(0, h - bottomBand, w, bottomBand), area, false, *tokens);
    // Pictures are kept for the rows in view and the few just past its edges: a row that grows
    // or shrinks pushes rows out of the view and back on the next change, and a short scroll
    // back shows them again.
    if (_pictures.size() > kPicturesKept) {
        const auto [first, last] = visibleRows();
        for (auto it = _pictures.begin(); it != _pictures.end();) {
            const int at = _indexOf(it.key());
            if (at < 0 || at < first - kPicturesAround || at > last + kPicturesAround) it = _pictures.erase(it);
            else ++it;
        }
    }
}

void VirtualList::_paintFaded(QPainter &painter, const QRect &band, const QRect &area, bool edgeAtTop,
                              const ThemeTokens &tokens) {
    const QRect part = band.intersected(area);
    if (part.isEmpty()) return;
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize pixels = (QSizeF(part.size()) * dpr).toSize();
    if (_fadeLayer.size() != pixels || _fadeLayer.devicePixelRatio() != dpr) {
        _fadeLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _fadeLayer.setDevicePixelRatio(dpr);
    }
    _fadeLayer.fill(Qt::transparent);
    {
        QPainter layer(&_fadeLayer);
        layer.translate(-part.topLeft());
        layer.setClipRect(part);
        _paintRows(layer, part, tokens);
    }
    // The gradient spans the whole band, whatever part of it this paint covers: each device row
    // keeps its share of the drawing, as the gradient's destination-in fill would leave it.
    const QList<uchar> &alphas = _fadeAlphas(band, edgeAtTop, dpr);
    const int offset = qRound((part.top() - band.top()) * dpr);
    const int width = _fadeLayer.width();
    for (int y = 0; y < _fadeLayer.height(); ++y) {
        const uint alpha = offset + y < alphas.size() ? alphas[offset + y] : 255;
        if (alpha == 255) continue;
        auto *line = reinterpret_cast<QRgb *>(_fadeLayer.scanLine(y));
        if (alpha == 0) {
            std::fill_n(line, width, QRgb(0));
            continue;
        }
        // A premultiplied pixel's four channels times alpha / 255, rounded as the raster engine
        // rounds them: (t + t / 256 + 128) / 256 of t = channel * alpha.
        int x = 0;
#if defined(__SSE2__)
        const __m128i scale = _mm_set1_epi16(short(alpha));
        const __m128i half = _mm_set1_epi16(0x80);
        const __m128i zero = _mm_setzero_si128();
        const auto times = [&](__m128i t) {
            t = _mm_mullo_epi16(t, scale);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        for (; x + 4 <= width; x += 4) {
            auto *at = reinterpret_cast<__m128i *>(line + x);
            const __m128i four = _mm_loadu_si128(at);
            _mm_storeu_si128(
                at, _mm_packus_epi16(times(_mm_unpacklo_epi8(four, zero)), times(_mm_unpackhi_epi8(four, zero))));
        }
#endif
        // The rest one at a time, the channels spread over the 16-bit lanes of one 64-bit word.
        constexpr quint64 lanes = 0x00ff00ff00ff00ffull;
        for (; x < width; ++x) {
            const QRgb c = line[x];
            if (c == 0) continue;
            quint64 v = ((quint64(c) << 24) | c) & lanes;
            v *= alpha;
            v = ((v + ((v >> 8) & lanes) + 0x0080008000800080ull) >> 8) & lanes;
            line[x] = QRgb(v | (v >> 24));
        }
    }
    painter.drawImage(part.topLeft(), _fadeLayer);
}

const QList<uchar> &VirtualList::_fadeAlphas(const QRect &band, bool edgeAtTop, qreal dpr) {
    FadeMask &kept = _fadeMasks[edgeAtTop ? 0 : 1];
    if (kept.band == band && kept.dpr == dpr && !kept.alphas.isEmpty()) return kept.alphas;
    kept.band = band;
    kept.dpr = dpr;
    // One column of the band, filled with the gradient as the band itself would be.
    QImage column(QSize(1, std::max(1, int(std::ceil(band.height() * dpr)))), QImage::Format_ARGB32_Premultiplied);
    column.setDevicePixelRatio(dpr);
    column.fill(Qt::transparent);
    {
        QPainter p(&column);
        p.translate(-band.topLeft());
        QLinearGradient mask(0, edgeAtTop ? band.top() : band.bottom() + 1, 0,
                             edgeAtTop ? band.bottom() + 1 : band.top());
        mask.setColorAt(0, edgefade::kDrop);
        mask.setColorAt(1, edgefade::kKeep);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(band.left(), band.top(), 1, band.height()), mask);
    }
    kept.alphas.resize(column.height());
    for (int y = 0; y < column.height(); ++y)
        kept.alphas[y] = uchar(qAlpha(reinterpret_cast<const QRgb *>(column.constScanLine(y))[0]));
    return kept.alphas;
}

void VirtualList::_paintRows(QPainter &p, const QRectF &area, const ThemeTokens &tokens) {
    const auto [first, last] = visibleRows();
    for (int row = first; row <= last; ++row) {
        const QRectF box = rowRect(row);
        if (box.top() >= area.bottom() || box.bottom() <= area.top()) continue;
        const Row *known = _known(row);
        if (!known) continue;
        auto cached = _layouts.constFind(known->key);
        if (cached == _layouts.cend() || cached->version != known->version) continue;  // laid out before paint
        RowPaintState state{.tokens = tokens};
        state.hovered = known->key == _hoverKey;
        state.pressed = known->key == _pressedKey;
        state.current = known->key == _currentKey;
        state.selected = _source.rowSelected(row);
        state.hoveredElement = state.hovered ? _hoverElement : 0;
        state.pressedElement = state.pressed ? _pressedElement : 0;
        if (const double dx = _source.rowShift(row); dx != 0) {
            // A pulled row: what it uncovers in its place, then the row's picture moved aside.
            p.save();
            _source.paintRowBehind(p, row, box, tokens);
            p.restore();
            _paintRow(p, row, box.translated(dx, 0), cached->layout, state);
            continue;
        }
        _paintRow(p, row, box, cached->layout, state);
    }
}

void VirtualList::_paintRow(QPainter &p, int row, const QRectF &box, const RowLayout &layout,
                            const RowPaintState &state) {
    const std::optional<quint64> stamp = _source.rowPaintStamp(row);
    const QTransform &device = p.deviceTransform();
    const qreal dpr = p.device()->devicePixelRatioF();
    // Pictures are kept for painters that only move: scaled by anything but the device's pixel
    // ratio, a picture would not match painting in place.
    const bool plain =
        device.type() <= QTransform::TxScale && qFuzzyCompare(device.m11(), dpr) && qFuzzyCompare(device.m22(), dpr);
    if (!stamp || !plain) {
        ++_rowPaints;
        p.save();
        _source.paintRow(p, row, box, layout, state);
        p.restore();
        return;
    }
    // The picture starts on a whole device pixel above the row's top, with room for what a row
    // draws past its edges; the fraction of a pixel is painted into it, so it shows exactly what
    // painting the row in place would.
    const QPointF at = device.map(box.topLeft());
    const double phase = (at.y() - std::floor(at.y())) / device.m22();
    const quint32 flags = quint32(state.hovered) | quint32(state.pressed) << 1 | quint32(state.current) << 2 |
                          quint32(state.selected) << 3 | quint32(state.hoveredElement & 0xfff) << 4 |
                          quint32(state.pressedElement & 0xfff) << 16;
    const QString &key = _rows.find(row)->key;
    RowPicture &picture = _pictures[key];
    const quint64 version = _rows.find(row)->version;
    if (picture.image.isNull() || picture.version != version || picture.stamp != *stamp ||
        picture.width != box.width() || std::abs(picture.phase - phase) > 1e-3 || picture.dpr != dpr ||
        picture.state != flags || picture.tokens.get() != &state.tokens) {
        const QSize pixels(int(std::ceil(box.width() * dpr)),
                           int(std::ceil((box.height() + 2 * kPictureBleed) * dpr)) + 1);
        if (picture.image.size() != pixels) picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.image.setDevicePixelRatio(dpr);
        picture.image.fill(Qt::transparent);
        {
            QPainter into(&picture.image);
            into.translate(-box.left(), kPictureBleed + phase - box.top());
            ++_rowPaints;
            RowPaintState clear = state;
            clear.intoPicture = true;
            _source.paintRow(into, row, box, layout, clear);
        }
        picture.version = version;
        picture.stamp = *stamp;
        picture.width = box.width();
        picture.phase = phase;
        picture.dpr = dpr;
        picture.state = flags;
        picture.tokens = _paintTokens.get() == &state.tokens ? _paintTokens : nullptr;
    }
    p.drawImage(QPointF(box.left(), box.top() - phase - kPictureBleed), picture.image);
}

VirtualList::Hit VirtualList::hitTest(QPointF point) const {
    Hit hit;
    if (_dirty || point.x() < 0 || point.x() >= _width()) return hit;
    const int row = rowAt(point.y());
    if (row < 0) return hit;
    const QRectF box = rowRect(row);
    if (!box.contains(point)) return hit;
    hit.row = row;
    const Row *known = _known(row);
    hit.key = known ? known->key : _source.rowKey(row);
    hit.local = point - box.topLeft();
    auto cached = _layouts.constFind(hit.key);
    if (known && cached != _layouts.cend() && cached->version == known->version) {
        for (const RowElement &e : cached->layout.elements) {
            if (e.rect.contains(hit.local)) {
                hit.element = e.id;
                break;
            }
        }
    }
    return hit;
}

void VirtualList::_setHover(const Hit &hit) {
    if (hit.key == _hoverKey && hit.element == _hoverElement) return;
    const int old = _indexOf(_hoverKey);
    _hoverKey = hit.key;
    _hoverElement = hit.element;
    if (old >= 0) viewport()->update(rowRect(old).toAlignedRect());
    if (hit.row >= 0) viewport()->update(rowRect(hit.row).toAlignedRect());
}

void VirtualList::mouseMoveEvent(QMouseEvent *event) {
    if (_dragMove(event)) return;
    _setHover(hitTest(event->position()));
}

void VirtualList::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _dragPress(event);
    const Hit hit = hitTest(event->position());
    _pressedKey = hit.key;
    _pressedElement = hit.element;
    if (hit.row < 0) return;
    setCurrentRow(hit.row);
    viewport()->update(rowRect(hit.row).toAlignedRect());
    Q_EMIT rowPressed(hit.row, hit.key, hit.element, event->modifiers());
}

void VirtualList::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (_dragRelease(event)) return;
    const Hit hit = hitTest(event->position());
    const QString pressed = std::exchange(_pressedKey, QString());
    const int element = std::exchange(_pressedElement, 0);
    if (const int row = _indexOf(pressed); row >= 0) viewport()->update(rowRect(row).toAlignedRect());
    if (hit.row >= 0 && hit.key == pressed) Q_EMIT rowActivated(hit.row, hit.key, hit.element == element ? element : 0);
}

int VirtualList::currentRow() const { return _indexOf(_currentKey); }

void VirtualList::setCurrentRow(int row) {
    if (row < 0 || row >= _count) return;
    const QString key = _adopt(row);
    ensureVisible(row);
    if (key == _currentKey) return;
    const int old = currentRow();
    _currentKey = key;
    if (old >= 0) viewport()->update(rowRect(old).toAlignedRect());
    viewport()->update(rowRect(row).toAlignedRect());
    Q_EMIT currentRowChanged(row, key);
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void VirtualList::keyPressEvent(QKeyEvent *event) {
    const int count = _count;
    if (count == 0) return QAbstractScrollArea::keyPressEvent(event);
    const int current = currentRow();
    const int vh = viewport()->height();
    auto pageFrom = [&](int from, int direction) {
        // The row a viewport height away from `from`'s top, at least one row on.
        const double y = _top(std::max(0, from)) + direction * vh;
        const int at = _rowAtContent(std::max(0.0, y));
        const int row = at < 0 ? count - 1 : at;  // past the last row
        return direction > 0 ? std::max(row, from + 1) : std::min(row, from - 1);
    };
    int next = current;
    switch (event->key()) {
    case Qt::Key_Down: next = current < 0 ? visibleRows().first : current + 1; break;
    case Qt::Key_Up: next = current < 0 ? visibleRows().second : current - 1; break;
    case Qt::Key_PageDown: next = pageFrom(current < 0 ? visibleRows().first : current, 1); break;
    case Qt::Key_PageUp: next = pageFrom(current < 0 ? visibleRows().second : current, -1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current >= 0) Q_EMIT rowActivated(current, _currentKey, 0);
        return;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    setCurrentRow(std::clamp(next, 0, count - 1));
}

void VirtualList::wheelEvent(QWheelEvent *event) {
    event->accept();
    _jumpDone = nullptr;
    _jump.stop();
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        // A touchpad already sends smooth, small steps: follow the fingers exactly.
        _smooth.stop();
        _setScroll(_scroll - pixels.y(), true);
        return;
    }
    const double delta = -event->angleDelta().y() / 120.0 * kWheelStep;
    if (delta == 0) return;
    const bool running = _smooth.state() == QAbstractAnimation::Running;
    const double target = std::clamp((running ? _smoothTarget : _scroll) + delta, 0.0, maxScroll());
    if (_tokens.motionReduced()) {
        _smooth.stop();
        _setScroll(target, true);
        return;
    }
    _smoothTarget = target;
    _smooth.stop();
    _smooth.setStartValue(_scroll);
    _smooth.setEndValue(target);
    _smooth.start();
}
