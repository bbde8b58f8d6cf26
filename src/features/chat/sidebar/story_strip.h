#pragma once
// StoryStrip: the horizontal strip of story avatars in the sidebar's header, the user's own item
// first, then the authors with unseen slides, then the others. Its items are painted at a fixed
// pitch (only those in view), a tap opens the viewer on an author or the creator, and the wheel
// scrolls it sideways. It rebuilds its items from the state's rail only when the stories or the
// own avatar changed.

#include "models/story.h"
#include "theme/linear_gradient.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class AppState;
class ThemeTokens;

/// The brush of a story ring: fully transparent for "transparent", else the CSS gradient.
LinearGradient storyRingGradient(const QString &ring);

class StoryStrip : public QWidget {
    Q_OBJECT
public:
    explicit StoryStrip(AppState &state, QWidget *parent = nullptr);
    ~StoryStrip() override;

    /// Where avatar photos come from: (address, circle size) -> the photo, or a null image while
    /// it is not at hand (the sidebar's cache, which calls photoArrived when it lands).
    void setPhotoOf(std::function<QImage(const QString &url, double size)> photoOf);
    /// A photo landed: repaints the items that show it.
    void photoArrived(const QString &url);

    /// Called when stripHeight() changed (the rail filled or emptied, compact switched).
    void setOnHeightChanged(std::function<void()> onHeightChanged) { _onHeightChanged = std::move(onHeightChanged); }
    void setCompact(bool compact);
    bool isCompact() const { return _compact; }
    /// 78 high (52 compact) while the rail has items, else 0.
    int stripHeight() const;

    /// One painted item: the rail entry and where it is drawn (strip coordinates, before scrolling).
    struct Item {
        StoryRailItem item;
        QRectF box;    // the whole item
        QRectF ring;   // the ring circle
        QRectF badge;  // the plus badge of the own item, else empty
        QString url;   // the photo address last seen for it while in view
    };
    const QList<Item> &items() const { return _items; }
    /// How many times the items were rebuilt from the rail (tests, benchmarks).
    int rebuilds() const { return _rebuilds; }
    /// The sideways scroll in pixels, within 0 and the overflow.
    double scroll() const { return _scroll; }
    void setScroll(double scroll);
    /// Follows the state now (what a notification does).
    void follow();
    /// Which item (and whether its badge) lies under `at` (widget coordinates); -1 for none.
    struct Hit {
        int index = -1;
        bool badge = false;
    };
    Hit hitAt(QPointF at) const;
    /// What a tap on `hit` does.
    void activate(const Hit &hit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Selector;
    Selector _select() const;
    void _rebuild();
    void _layout();
    double _contentWidth() const;
    double _startX() const;  // before the first item: the column's side margin when compact
    double _pitch() const;   // from one item's left edge to the next one's
    /// The items in view (first, last); last < first when none.
    std::pair<int, int> _visibleRange(double left, double right) const;
    /// Repaints the items in view whose photo address changed (an author fetched meanwhile).
    void _followPhotoUrls();
    QString _photoUrl(const StoryRailItem &item) const;
    void _paintItem(QPainter &p, const Item &item, const ThemeTokens &t, double dx);

    AppState &_state;
    std::unique_ptr<Selector> _last;
    const void *_lastTokens = nullptr;
    qsizetype _usersSeen = -1;  // the size of the state's user cache at the last look at the photos
    std::function<QImage(const QString &, double)> _photoOf;
    std::function<void()> _onHeightChanged;
    QList<Item> _items;
    bool _compact = false;
    double _scroll = 0;
    int _rebuilds = 0;
};
