#pragma once
// The tabs of the sticker panel (features/panels only): the emoji tab with its search domain and
// the stickers tab. Each is a painted virtual list over the panel's AppState; the panel makes
// the tab of the current key and hands it the trimmed search text.

#include "models/sticker.h"
#include "widgets/virtual_list.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class StickerCellBehaviour;

namespace stickerpanel {

// ---- The emoji search domain -----------------------------------------------------------------------

/// One emoji of the table with its search texts.
struct SearchEmoji {
    QString glyph;
    QString lowerName;
    QString keywords;  // lower case; empty until the keyword index is loaded
};

/// Every emoji of the table in table order, built once per process; the keywords are filled in
/// once the keyword index has loaded (again only if the index is set anew).
const QList<SearchEmoji> &allEmoji();
/// The glyphs whose lower-cased name or keywords contain the lower-cased query, in table order.
QStringList searchEmoji(const QString &query, const QList<SearchEmoji> &domain = allEmoji());

/// The picture of `glyph` drawn by PickerEmoji::paint into a `px` square, at `dpr`, cached per
/// glyph, size, pixel ratio and colour.
const QPixmap &emojiBitmap(const QString &glyph, int px, qreal dpr, const QColor &text);

/// What a panel picture shows: a name for the kind of box, its size and pixel ratio, the opaque
/// colour it is drawn on, and a hash of everything else its drawing reads (texts, colours, state).
struct PanelPictureKey {
    QString what;
    QSize size;
    qreal dpr = 1;
    QRgb ground = 0;
    size_t inputs = 0;
    bool operator==(const PanelPictureKey &) const = default;
};

/// A kept picture of a box that lies on the panel's opaque fill, kept as what differs from that
/// fill: one rectangle of a single colour (none when most of the box is the fill itself) and small
/// pictures of the rest. Drawn where the fill lies already, it puts down the very pixels that
/// drawing the box there would, and reads a fraction of the memory a picture of the whole box
/// would (the panel's pictures together outgrew the processor's nearer cache).
struct PanelPicture {
    QRect flat;  // device pixels from the box's top left; empty when none
    QRgb flatColour = 0;
    struct Piece {
        QPoint at;  // device pixels from the box's top left
        QImage image;
    };
    QList<Piece> pieces;
    qreal dpr = 1;

    /// Draws it with the box's top left at `at`, which must lie on a whole device pixel.
    void paint(QPainter &p, const QPointF &at) const;
    /// The flat rectangle in the painter's coordinates for a box at `at` (empty when none).
    QRect flatRect(const QPoint &at) const;
};

/// The picture of a box of the panel that lies wholly on the panel's opaque fill (`key.ground`),
/// drawn once by `draw` over that fill and then kept. Text is the reason: laying out and blending
/// a label costs more than the rest of a frame.
const PanelPicture &panelPicture(const PanelPictureKey &key, const std::function<void(QPainter &)> &draw);

/// A block of the emoji tab: the recent glyphs or one category of the table.
struct EmojiBlock {
    QString icon;
    QString label;
    QStringList glyphs;
    QString caption = label.toUpper();  // the label as the list's caption shows it
};

/// The label of category `index` of the table (0 to 7), translated.
QString emojiCategoryLabel(int index);

// ---- The emoji tab -------------------------------------------------------------------------------

class EmojiRows;
class CategoryBar;

class EmojiTab : public QWidget {
    Q_OBJECT
public:
    EmojiTab(AppState &state, QString query, std::function<void()> onPicked, QWidget *parent = nullptr);
    ~EmojiTab() override;

    /// Shows the search for `query` (browsing when empty); false when it was the query already.
    bool setQuery(const QString &query);
    /// Re-reads the blocks (the recent list or the language changed) and repaints.
    void refresh();
    /// Back to how a new tab starts: no query, the first category active, scrolled to the top,
    /// no jump running.
    void resetView();

    const QList<EmojiBlock> &_buildBlocks();
    /// A tap on block `index` of the category bar.
    void onCategoryTap(int index);
    /// The scroll-spy: the first block whose bottom lies below the view's top becomes active.
    void _onScroll();
    /// Picks `glyph` as a cell tap would.
    void pick(const QString &glyph);

    int activeCategory() const { return _active; }
    bool jumping() const { return _jumping; }
    /// Ends the running jump animation as when it completes (tests).
    void finishJumpForTests();
    VirtualList &list() const { return *_list; }
    /// The glyphs the search shows (empty while browsing).
    const QStringList &results() const { return _results; }
    int blockBuilds() const { return _blockBuilds; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// A row of the list and its top in the view.
    struct HeldRow {
        QString key;
        double top = 0;
    };
    void _layout();
    void _rebuildRows();
    /// The first row in view that is not part of the recent block.
    std::optional<HeldRow> _firstCategoryRowInView() const;
    /// Scrolls so that the row of `held.key` stands at `held.top` again.
    void _holdRow(const HeldRow &held);
    void _onJumpEnded(int index, int token);

    AppState &_state;
    QString _query;
    std::function<void()> _onPicked;
    std::unique_ptr<EmojiRows> _rows;
    VirtualList *_list;
    std::unique_ptr<CategoryBar> _bar;
    QWidget *_noResults;
    QList<EmojiBlock> _blocks;
    bool _hasBlocks = false;
    bool _rowsShowBlocks = false;  // the rows show the cached blocks (browsing)
    QStringList _cachedRecent;
    int _cachedLocale = -1;
    QStringList _results;
    int _active = 0;
    bool _jumping = false;
    int _jumpCounter = 0;
    int _blockBuilds = 0;
};

// ---- The stickers tab ----------------------------------------------------------------------------

class StickerRows;

class StickersTab : public QWidget {
    Q_OBJECT
public:
    StickersTab(AppState &state, QString query, std::function<void()> onPicked, QWidget *parent = nullptr);
    ~StickersTab() override;

    void setQuery(const QString &query);
    void refresh();

    VirtualList &list() const { return *_list; }
    StickerCellBehaviour &cells() const { return *_cells; }
    /// What the rows show, one text per row ("recent:g:🔥|c:st_1", "caption:…", "grid:st_1|st_2",
    /// "quick:🍒|🍓", "header:create|manage", "empty", "none"), for tests and the gallery.
    QStringList describe() const;
    /// Runs the tap on cell `element` of row `row` as a click would.
    void tapAt(int row, int element);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onActivated(int row, int element);
    void _onPressed(int row, int element);
    void _syncClock();

    AppState &_state;
    QString _query;
    std::function<void()> _onPicked;
    std::unique_ptr<StickerRows> _rows;
    VirtualList *_list;
    StickerCellBehaviour *_cells;  // child
    QVariantAnimation _clock;      // runs while the sticker under the pointer animates
};

}  // namespace stickerpanel
