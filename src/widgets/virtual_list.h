#pragma once
// VirtualList: the one painted, virtualised list (messages, chats, members, search results).
// A RowSource describes the rows; the list measures only rows that come into view, paints only
// the visible ones (plus a small margin) from their cached layouts, and keeps what the user is
// reading in place when rows are inserted above or below or the width changes.
//
// How it works:
// - Heights: a row the list has not measured counts at an estimate (the mean of the heights
//   known so far, the source's guess before any); the first time it comes near the viewport the
//   list asks for its exact layout. Heights are cached per (key, version, width), so a row is
//   measured again only when its version or the width changes. The list keeps only the rows it
//   has measured, and sums their heights in a Fenwick tree: opening, a change of rows and a
//   frame cost the same for 100 and 100k rows (nothing walks all rows).
// - Visible range: a binary search over the row tops.
// - Paint: each row is painted by the source from its cached RowLayout (the source keeps its
//   QTextLayouts or rasters in RowLayout::data); a repaint of one row updates only its rectangle.
//   A row whose source gives it a paint stamp is painted once into a picture and drawn from it
//   while its version, stamp, paint state and width stay: when a row changes height and the rows
//   around it move (a conversation keeps its bottom in place), the moved rows cost a copy each.
// - Anchor: the list keeps the first visible row's key and offset (or "at the edge" when the
//   view sits at its anchored edge). After rowsChanged() or a resize it restores that anchor,
//   so loading older rows or a new row below never moves what the user sees.
// - Modes: Bottom (a conversation: rows sit at the bottom, the view sticks to the newest row
//   while it is at the bottom) and Top (a chat list: rows start at the top and the view sticks
//   to the top while it is there).
// - Asking for more: moreWanted(edge) when less than about two viewport heights remain
//   towards that edge; asked once until the row at that edge changes (the page arrived).
// - A hidden list only marks itself dirty and lays out when shown.
//
// The source tells the list about changes: rowsChanged() after inserts, removals and reorders
// (rows are matched by key), rowChanged(key) when one row's content or version changed.

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class TokenSource;
class VirtualList;
struct ThemeTokens;

/// Whatever a row source keeps between layout and paint (QTextLayouts, rasters); subclass it.
struct RowPaintData {
    virtual ~RowPaintData() = default;
};

/// A clickable part of a row, in row coordinates (0,0 is the row's top-left).
struct RowElement {
    int id = 0;  // the source's own element ids; 0 and below are not used
    QRectF rect;
};

/// A row laid out for one width.
struct RowLayout {
    double height = 0;
    QList<RowElement> elements;  // hit-tested in order; the first match wins
    std::shared_ptr<const RowPaintData> data;
};

/// A part of a row that assistive technology reads as a control of its own (a message's
/// selection check), with its box in row coordinates.
struct RowAccessiblePart {
    enum class Role { CheckBox };
    Role role = Role::CheckBox;
    QString name;
    QRectF rect;
    bool checked = false;
};

/// How a row is shown right now.
struct RowPaintState {
    const ThemeTokens &tokens;
    bool hovered = false;
    bool pressed = false;
    bool current = false;  // the keyboard's current row
    bool selected = false;
    int hoveredElement = 0;  // 0: none
    int pressedElement = 0;
    bool intoPicture = false;  // painted into the row's kept picture, which starts clear
};

class RowSource {
public:
    virtual ~RowSource() = default;

    virtual int rowCount() const = 0;
    /// Stable across inserts, removals and content changes; unique in the source.
    virtual QString rowKey(int row) const = 0;
    /// Changes whenever the row's layout may change (its content); heights are cached per version.
    virtual quint64 rowVersion(int row) const = 0;
    /// A cheap guess of the row's height before it is measured.
    virtual double estimateHeight(int row, double width) const = 0;
    /// The exact layout for `width`: pure height-for-width, no side effects on other rows.
    virtual RowLayout layoutRow(int row, double width) = 0;
    /// Paints the row into `rect` (its box in the viewport) from `layout`; cannot throw.
    virtual void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                          const RowPaintState &state) = 0;
    /// What assistive technology reads for the row: its name and its text.
    virtual QString rowAccessibleName(int row) const = 0;
    virtual QString rowAccessibleText(int) const { return {}; }
    /// Selection lives with the source; the list only shows it.
    virtual bool rowSelected(int) const { return false; }
    /// The row's parts that are read as controls of their own, children of the row's item.
    virtual QList<RowAccessiblePart> rowAccessibleParts(int) const { return {}; }
    /// A value that changes whenever the row's look changes while its version and paint state
    /// stay (an animation, a picture that arrived). With one, the list keeps a picture of the row
    /// and draws it from there until the version, the stamp, the paint state or the width move;
    /// none (the default): the row is painted afresh in every frame that shows it.
    virtual std::optional<quint64> rowPaintStamp(int) const { return std::nullopt; }
    /// How far the row is pulled sideways now (a swipe): its picture is drawn moved by this, over
    /// what paintRowBehind draws in its place. 0 (the default): the row sits in place.
    virtual double rowShift(int) const { return 0; }
    virtual void paintRowBehind(QPainter &, int, const QRectF &, const ThemeTokens &) {}
};

/// Ends the press the list holds without a tap (a gesture of the owner's took it over): a release
/// far outside every row reaches the list and its filters.
void cancelListPress(VirtualList *list);

class VirtualList : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { Top, Bottom };
    Q_ENUM(Mode)
    enum class Edge { Start, End };  // the first rows, the last rows
    Q_ENUM(Edge)

    /// What lies under a point: a row (or -1) and the element of it (0: none).
    struct Hit {
        int row = -1;
        QString key;
        int element = 0;
        QPointF local;  // in row coordinates
        bool operator==(const Hit &) const = default;
    };

    /// `source` must outlive the list. Colours come from `tokens` at paint time, and so does the
    /// reduced-motion switch for smooth scrolling.
    VirtualList(RowSource &source, TokenSource &tokens, Mode mode, QWidget *parent = nullptr);
    ~VirtualList() override;

    Mode mode() const { return _mode; }

    // ---- Changes from the source ------------------------------------------------------------
    /// Rows were inserted, removed or moved: match rows by key, keep the anchor, repaint.
    void rowsChanged();
    /// Whether `rowsChanged` also lays out the rows half a view beyond each edge (the default) or
    /// the rows in view alone, for a list of rows whose heights need no measuring ahead: the rows
    /// beyond are laid out when a scroll brings the view near them.
    void setLayoutAheadOnChange(bool ahead) { _aheadOnChange = ahead; }
    /// One row changed (its version may have moved): re-measure it if needed and repaint only it.
    /// Unknown keys are ignored.
    void rowChanged(const QString &key);
    /// Something the row may read changed: re-measures and repaints it only when its version
    /// moved. Unknown keys are ignored.
    void rowMayHaveChanged(const QString &key);

    // ---- Geometry ---------------------------------------------------------------------------
    /// The content offset of the viewport's top, 0 .. maxScroll().
    double scrollPosition() const { return _scroll; }
    double maxScroll() const;
    double contentHeight() const;
    /// Scrolls at once (no animation), clamped.
    void scrollTo(double position);
    void scrollToEdge(Edge edge);
    /// Brings the row fully into view, moving as little as possible.
    void ensureVisible(int row);
    /// Scrolls at once so that the row's bottom edge sits `fromBottom` times the viewport height
    /// above the viewport's bottom (0: at the bottom), as far as the content allows.
    void alignRow(int row, double fromBottom);
    /// The same, animated over `ms` with ease-out (at once while motion is reduced). The target
    /// is taken again at the end, when the rows on the way have been measured, and after every
    /// change of rows. A scroll by the user, another jump or the loss of its row stops it
    /// without `done`.
    void animateToRow(int row, double fromBottom, int ms, std::function<void()> done = {});
    bool jumpRunning() const { return _jump.state() == QAbstractAnimation::Running; }
    /// The row's box in viewport coordinates (estimated if not measured yet).
    QRectF rowRect(int row) const;
    /// The rows whose boxes meet the viewport, as [first, last]; first > last when none.
    std::pair<int, int> visibleRows() const;
    int rowAt(double viewportY) const;
    Hit hitTest(QPointF viewportPoint) const;
    /// Whether the row's exact layout is known for its version and the current width.
    bool isMeasured(int row) const;

    // ---- Interaction ------------------------------------------------------------------------
    int currentRow() const;
    void setCurrentRow(int row);
    QString hoveredKey() const { return _hoverKey; }
    QString pressedKey() const { return _pressedKey; }

    // ---- Edge fade ----------------------------------------------------------------------------
    /// Fades the rows to transparent over the viewport's top `top` and bottom `bottom` pixels, as
    /// they are painted: only the rows that cross a band are drawn through a layer of the band's
    /// size, so a frame costs about what an unfaded one does. Bands that together pass the height
    /// shrink in proportion; 0 and 0 turn the fade off. Repaints only when a band changed.
    void setEdgeFade(double top, double bottom);
    std::pair<double, double> edgeFade() const { return {_fadeTop, _fadeBottom}; }

    // ---- Drag scrolling (off by default) ---------------------------------------------------
    /// A touch or primary-button drag past the slop scrolls the rows one to one; its release
    /// keeps the velocity and slows down; the edges clamp. A press that moved past the slop, any
    /// way, activates no row.
    void setDragScroll(bool on);
    bool dragScroll() const { return _drag.enabled; }
    /// With drag scrolling in Top mode: a drag down at the top pulls the rows down (damped, capped
    /// at 160 px) and `pullReleased` reports how far the pointer travelled down past the top on
    /// release; the rows then go back.
    void setPullDown(bool on) { _drag.pullDown = on; }
    /// How far the rows are pulled down past the top now.
    double pullOffset() const { return _drag.pull; }
    /// Whether a drag is scrolling the rows now, or its release is still gliding.
    bool dragActive() const;

    /// Whether the list has a layout pending for when it is shown.
    bool isDirty() const { return _dirty; }
    /// How many frames were painted (for idle checks).
    int paintCount() const { return _paints; }
    /// How many rows were painted by the source, not drawn from a kept picture (for tests).
    int rowPaints() const { return _rowPaints; }

Q_SIGNALS:
    /// A click released over the row it started on, or Enter/Space on the current row.
    void rowActivated(int row, const QString &key, int element);
    /// Every press with its modifiers, for selection handling by the owner.
    void rowPressed(int row, const QString &key, int element, Qt::KeyboardModifiers modifiers);
    void currentRowChanged(int row, const QString &key);
    /// Less than about two viewport heights remain towards `edge`.
    void moreWanted(VirtualList::Edge edge);
    /// The view moved or its rows were laid out again: positions of rows may have changed.
    void viewChanged();
    /// A pull down at the top was released after the pointer travelled `distance` px past the top.
    void pullReleased(double distance);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    /// A row whose key and height the list knows: measured now, or before at another version or
    /// width (still a better guess than the estimate). Other rows count at the estimate.
    struct Row {
        QString key;
        quint64 version = 0;
        double height = 0;
        bool measured = false;  // `height` is exact for `version` and the current width
    };
    /// Sums of the known rows' heights before a row (two Fenwick trees over row indexes: how
    /// many rows are known and their heights), so a row's top is found in O(log n) and a height
    /// changes in O(log n), whatever the rows' count.
    class HeightIndex {
    public:
        void reset(int rows);
        void add(int row, int count, double height);
        /// The known rows before `row` and the sum of their heights.
        std::pair<int, double> before(int row) const;
        int knownCount() const { return _knownCount; }
        double knownSum() const { return _knownSum; }

    private:
        struct Node {  // zero bytes are an empty node
            double sum;
            int count;
        };
        struct Free {
            void operator()(Node *nodes) const { std::free(nodes); }
        };
        // One 1-based tree of both sums, from zeroed memory that the system maps in only where
        // the tree is touched: a list of 100k rows knowing 50 touches a few pages of it. A reset
        // that fits zeroes only the nodes touched since the last one.
        std::unique_ptr<Node[], Free> _nodes;
        size_t _capacity = 0;  // nodes allocated
        int _size = 0;
        std::vector<int> _touched;  // nodes written since the reset; cleared when too many to keep
        bool _touchedAll = false;
        int _knownCount = 0;
        double _knownSum = 0;
    };
    struct Measured {
        quint64 version = 0;
        double width = -1;
        double height = 0;
    };
    struct CachedLayout {
        quint64 version = 0;
        double width = -1;
        RowLayout layout;
    };
    struct Anchor {
        bool atEdge = true;
        QString key;
        double offset = 0;  // viewport top minus the row's top
    };

    double _width() const;
    /// Paints the rows that meet `area` (viewport coordinates) with `painter`, whose origin may
    /// be moved (a band's layer).
    void _paintRows(QPainter &painter, const QRectF &area, const ThemeTokens &tokens);
    /// Paints one row: from its kept picture when it still shows the row, else by the source
    /// (into a new picture when the source gives a stamp and the painter only moves or scales).
    void _paintRow(QPainter &painter, int row, const QRectF &box, const RowLayout &layout, const RowPaintState &state);
    /// Paints the part of `band` inside `area` through a layer that fades towards the viewport's
    /// top edge (`edgeAtTop`) or its bottom edge.
    void _paintFaded(QPainter &painter, const QRect &band, const QRect &area, bool edgeAtTop,
                     const ThemeTokens &tokens);
    /// Reads the rows again after a change: known rows are matched by key at their old index or
    /// shifted by the change of count (pages added above or below), the rest count as estimated.
    void _readRows();
    /// The height an unmeasured row counts with: the mean of the known heights.
    double _estimate() const;
    double _heightOf(int row) const;
    const Row *_known(int row) const;
    /// The row's key (known rows without asking the source).
    QString _keyOf(int row) const;
    /// Makes the row known (at the estimate when it was not) and returns its key.
    const QString &_adopt(int row);
    /// Records the row's height; true when its height moved (and with it the rows below).
    bool _setKnown(int row, const QString &key, quint64 version, double height, bool measured);
    /// The row of `key` looked for outward from `near`, adopted when found; -1 when gone.
    int _find(const QString &key, int near);
    double _top(int row) const;
    double _padding() const;  // the space above the rows in Bottom mode when they are short
    int _rowAtContent(double y) const;
    /// Measures the rows in and near the viewport and restores the anchor after heights moved.
    void _layoutVisible();
    /// Makes the row's height exact; with `withLayout` its layout is made too (rows to paint).
    bool _measure(int row, bool withLayout = false);
    void _recordAnchor();
    void _restoreAnchor();
    void _setScroll(double position, bool record);
    void _syncScrollBar();
    void _checkMore();
    void _setHover(const Hit &hit);
    void _pruneLayouts(int first, int last);
    void _rowChanged(const QString &key, bool repaintAlways);
    int _indexOf(const QString &key) const;
    // Drag scrolling (virtual_list_drag.cpp): false when the event was not the drag's.
    bool _dragPress(QMouseEvent *event);
    bool _dragMove(QMouseEvent *event);
    bool _dragRelease(QMouseEvent *event);
    void _setPull(double pull);

    RowSource &_source;
    TokenSource &_tokens;
    Mode _mode;

    int _count = 0;
    QHash<int, Row> _rows;        // the known rows by index
    QHash<QString, int> _keyRow;  // their keys
    HeightIndex _heightIndex;
    double _seedEstimate = 0;               // the source's guess while nothing is known
    QHash<QString, Measured> _heights;      // per (key, version, width)
    QHash<QString, CachedLayout> _layouts;  // rows in and near the viewport
    double _scroll = 0;
    Anchor _anchor;
    bool _dirty = false;
    bool _rowsStale = false;  // rowsChanged() came while hidden
    bool _aheadOnChange = true;
    bool _viewOnly = false;  // the layout under way is of the rows in view alone
    bool _syncing = false;
    double _lastWidth = -1;
    QString _moreAsked[2];  // per edge, the edge row's key when more was last asked for

    QString _hoverKey;
    int _hoverElement = 0;
    QString _pressedKey;
    int _pressedElement = 0;
    QString _currentKey;
    double _alignTarget(int row, double fromBottom) const;
    QVariantAnimation _smooth;  // wheel scrolling towards _smoothTarget
    QVariantAnimation _jump;    // animateToRow
    QString _jumpKey;
    double _jumpFromBottom = 0;
    std::function<void()> _jumpDone;
    std::shared_ptr<const ThemeTokens> _paintedTokens;  // the set the last full repaint used
    double _smoothTarget = 0;
    int _paints = 0;
    double _fadeTop = 0, _fadeBottom = 0;
    QImage _fadeLayer;  // reused by the bands from frame to frame
    // Each band's gradient as the alpha of its device rows, drawn once per band box: the
    // gradient is vertical, so scaling each row of the layer by its alpha keeps exactly what
    // filling the gradient over it would, at a fraction of the cost.
    struct FadeMask {
        QRect band;
        qreal dpr = 0;
        QList<uchar> alphas;
    };
    FadeMask _fadeMasks[2];  // top, bottom
    const QList<uchar> &_fadeAlphas(const QRect &band, bool edgeAtTop, qreal dpr);
    // A row's kept picture and what it was painted for.
    struct RowPicture {
        quint64 version = 0;
        quint64 stamp = 0;
        double width = -1;
        double phase = 0;  // the row top's fraction of a device pixel
        qreal dpr = 0;
        quint32 state = 0;                          // the paint state's flags and elements
        std::shared_ptr<const ThemeTokens> tokens;  // held, so a new set never takes its address
        QImage image;
    };
    struct Drag {
        bool enabled = false;
        bool pullDown = false;
        bool tracking = false;  // the primary button or a finger is down
        bool active = false;    // past the slop: the drag scrolls
        bool moved = false;     // past the slop in any direction: the release is no tap
        bool touch = false;
        QPointF start;
        double lastY = 0;
        qint64 lastMs = 0;
        double velocity = 0;      // px per second, positive downwards
        double pull = 0;          // how far the rows are drawn lower
        double pullFrom = 0;      // the pointer's y where the pull began
        double pullDistance = 0;  // the pointer's travel since then
    };
    Drag _drag;
    QVariantAnimation _glide;                         // the release's slowing scroll
    QVariantAnimation _pullBack;                      // the pulled rows going back
    QHash<QString, RowPicture> _pictures;             // rows of the last frames, by key
    std::shared_ptr<const ThemeTokens> _paintTokens;  // the set the paint under way uses
    int _rowPaints = 0;

    friend class VirtualListAccessible;
    friend class VirtualRowAccessible;
    friend class VirtualRowPartAccessible;
};
