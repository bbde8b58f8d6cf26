#pragma once
// The desktop keyboard registry of one window (DesktopKeys): named scroll regions, focus
// queries, the chat order and search requests of the chat list, and the Escape an overlay has
// already handled. Also the scrolling itself: the scrollable interface (with its adapter for
// QAbstractScrollArea), the step sizes and animations, the search for the main scrollable view,
// KeyScrollRegion and KeyboardScrollScope.

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QKeyEvent;
class KeyScrollRegion;

namespace keyscroll {
inline constexpr double kLineStep = 64;
inline constexpr double kPageFraction = 0.85;
inline constexpr double kHorizontalFraction = 0.8;
inline constexpr int kLineMs = 90;
inline constexpr int kPageMs = 180;
inline constexpr int kHorizontalMs = 260;
inline constexpr double kScrollableBonus = 1e12;
}  // namespace keyscroll

enum class ScrollStep { lineUp, lineDown, pageUp, pageDown, home, end };
/// "ScrollStep." and the value's name.
QString scrollStepName(ScrollStep step);
/// Up, Down, Page Up, Page Down, Home and End; none for any other key.
std::optional<ScrollStep> scrollStepFor(const QKeyEvent &event);

/// What keyboard scrolling needs of a scrolling view. Positions are along the view's axis; a
/// reversed view grows upwards (or leftwards), as a list anchored at its bottom does.
class KeyScrollable {
public:
    virtual ~KeyScrollable() = default;
    virtual QWidget *widget() const = 0;
    virtual Qt::Orientation axis() const = 0;
    virtual bool reversed() const { return false; }
    /// Whether the extents and the viewport length are known yet.
    virtual bool hasDimensions() const = 0;
    virtual double minExtent() const = 0;
    virtual double maxExtent() const = 0;
    virtual double viewportLength() const = 0;
    virtual double position() const = 0;
    /// A view that snaps to whole pages of its viewport length.
    virtual bool paged() const { return false; }
    /// Moves to `target` on an ease-out-cubic curve in `durationMs`.
    virtual void animateTo(double target, int durationMs) = 0;
};

/// A widget that scrolls without being a QAbstractScrollArea (the painted virtual lists)
/// implements this to take part in keyboard scrolling.
class KeyScrollableProvider {
public:
    virtual ~KeyScrollableProvider() = default;
    /// Its scrollable along `axis`, or null.
    virtual KeyScrollable *keyScrollable(Qt::Orientation axis) = 0;
};

/// The adapter of a QAbstractScrollArea along one axis; made on first use, owned by the area.
class ScrollAreaScrollable : public QObject, public KeyScrollable {
public:
    ScrollAreaScrollable(QAbstractScrollArea *area, Qt::Orientation axis);
    QWidget *widget() const override;
    Qt::Orientation axis() const override { return _axis; }
    bool reversed() const override;
    bool hasDimensions() const override;
    double minExtent() const override;
    double maxExtent() const override;
    double viewportLength() const override;
    double position() const override;
    void animateTo(double target, int durationMs) override;

private:
    enum class Edge { none, min, max };
    void _step(double value);

    QAbstractScrollArea *_area;
    Qt::Orientation _axis;
    double _from = 0;
    double _to = 0;
    Edge _edge = Edge::none;
};

/// The scrollable of `widget` along `axis`, or null.
KeyScrollable *keyScrollableFor(QWidget *widget, Qt::Orientation axis);

/// Whether the step was taken (also true at an end, where nothing moves).
bool scrollByStep(KeyScrollable &scrollable, ScrollStep step);
/// The main scrollable below `position`: the focused view's own when focus gives one inside
/// `position`, else the largest (scrolling ones first) in the subtree, hidden subtrees and text
/// fields skipped.
KeyScrollable *findMainScrollable(QWidget *position, Qt::Orientation axis = Qt::Vertical);
/// Steps the main horizontal scrollable below `position` by most of a viewport (or a page).
bool stepHorizontal(QWidget *position, bool forward);
/// Whether the focus widget of `window` is an editable text field or lies inside one.
bool focusInTextField(const QWidget *window);

/// A key event as compared by the Escape hand-over: type, key, timestamp and the window's serial
/// of key events, so that two presses never compare equal even when the platform gives no time.
struct KeyStamp {
    QEvent::Type type = QEvent::None;
    int key = 0;
    quint64 timestamp = 0;
    quint64 serial = 0;
    bool operator==(const KeyStamp &) const = default;
};

class DesktopKeys : public QObject {
    Q_OBJECT
public:
    /// The registry of the window that holds `widget`, made on first use.
    static DesktopKeys &of(QWidget *widget);

    bool hasRegion(const QString &name) const;
    KeyScrollRegion *region(const QString &name) const;
    /// No view holds the focus, the window itself does, or a registered region's own focus does.
    bool focusIsIdle() const;
    bool scrollRegion(const QString &name, ScrollStep step);

    std::optional<QString> lastRegion;
    QPointer<QWidget> composerFocus;                        // the desktop composer's field, set by the composer
    std::function<std::optional<QStringList>()> chatOrder;  // the chat list's ids in display order

    qint64 searchRequests() const { return _searchRequests; }
    void requestSearch();

    /// Stamps `event`: the serial is that of the latest key event the window's early handler saw.
    KeyStamp stamp(const QKeyEvent &event) const;
    /// Called by the early handler for every key event of the window, before any view.
    void noteKeyEvent() { ++_serial; }
    /// The Escape an overlay already handled itself; only ever replaced.
    std::optional<KeyStamp> consumedEscape;
    /// For overlays that close on Escape themselves.
    void consumeEscape(const QKeyEvent &event) { consumedEscape = stamp(event); }

    QWidget *window() const { return _window; }

Q_SIGNALS:
    void searchRequested();

private:
    friend class KeyScrollRegion;
    explicit DesktopKeys(QWidget *window);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QWidget> _window;
    QHash<QString, QPointer<KeyScrollRegion>> _regions;
    qint64 _searchRequests = 0;
    quint64 _serial = 0;
    // Presses the window has had (one per press, however far it travels up the parents), and
    // the time stamp of the last, which tells a press travelling on from a new one.
    quint64 _presses = 0;
    quint64 _lastPressStamp = 0;
};

/// Wraps a scrolling part of the window under a name ("list", "history"): a press inside makes
/// it the last region, and moves the focus to it when nothing (or the composer) had the focus.
class KeyScrollRegion : public QWidget {
public:
    KeyScrollRegion(QString name, QWidget *child, QWidget *parent = nullptr);
    ~KeyScrollRegion() override;
    const QString &name() const { return _name; }
    void setName(QString name);
    QWidget *child() const { return _child; }
    void onPointerPressed(Qt::MouseButton button);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _register();
    void _unregister();

    QString _name;
    QPointer<QWidget> _child;
    QPointer<DesktopKeys> _keys;
};

/// A full-window screen with its own key handling: the navigation keys scroll its main list,
/// Left and Right step horizontally, Escape runs `onEscape` (leaving a text field first).
class KeyboardScrollScope : public QWidget {
public:
    KeyboardScrollScope(QWidget *child, std::function<void()> onEscape, QWidget *parent = nullptr);
    /// The key handler; true when handled.
    bool handleKey(QKeyEvent &event);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _child;
    std::function<void()> _onEscape;
    bool _focusRequested = false;
};
