#pragma once
// The rows of the sidebar's one painted list: the normal chat list (archive entry, pinned block,
// chat rows), the archive (back header, archived guilds, archived chats), the loading skeleton,
// the search surface (recent searches, suggestions) and the search results (tabs, headers, rows).
// All of them are one row source on one list, so they share one scroll offset. The sidebar fills
// the items; the source measures and paints them from their cached layouts.

#include "features/chat/sidebar/chat_row_face.h"
#include "features/chat/sidebar/row_text_cache.h"
#include "features/chat/sidebar/search_results_view.h"
#include "models/guild.h"
#include "util/highlight_spans.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

class QWidget;

#include <algorithm>
#include <functional>

struct SidebarItem {
    enum class Kind {
        inset,  // the room kept free above the list for the floating header
        archiveEntry,
        backHeader,
        archivedGuild,
        chat,
        skeleton,
        surfaceHeader,
        surfaceRow,
        surfacePrompt,
        resultTabs,
        resultHeader,
        resultRow,
        noResults,
        bottom,
    };
    Kind kind = Kind::chat;
    QString key;
    quint64 version = 0;
    double height = 0;    // inset and bottom rows
    Chat chat;            // chat and surface rows
    ChatRowFacts facts;   // chat rows
    bool pinned = false;  // a row of the pinned block
    bool pinFirst = false;
    bool pinLast = false;
    Guild guild;
    QString text;   // labels
    QString extra;  // the archive entry's count
    bool removable = false;
    int result = -1;  // index into the results view's rows
};

/// Element ids of the hit areas.
namespace sidebar_hit {
inline constexpr int kRow = 1;
inline constexpr int kRemove = 2;    // the remove control of a recent search
inline constexpr int kVerified = 3;  // a chat row's verified badge (tip on hover, information on tap)
inline constexpr int kTab = 100;     // + the tab's index
}  // namespace sidebar_hit

/// The version of a chat row: changes with everything the row shows.
quint64 chatRowVersion(const Chat &chat, const ChatRowFacts &facts);

/// The index in the whole pin order (without the dragged chat) that a drop at `dropIndex` of the
/// shown pinned chats means: in front of the shown neighbour at that place, or behind the last
/// one. `shown` and `allPinned` are chat ids without the dragged one.
qsizetype mappedPinIndex(const QStringList &allPinned, const QStringList &shown, qsizetype dropIndex);

/// The runs of a one-line snippet as they are drawn side by side within `width`: each run whole,
/// up to the first that does not fit, which is cut with an ellipsis and ends the line. A run keeps
/// its spaces at both ends, so that the text around a highlighted match stays apart from it.
QList<TextSpan> snippetRunsWithin(const QList<TextSpan> &spans, double width);

/// The items of the search results: "Ничего не найдено" alone, or the tabs, then the section
/// headers and rows of the selected category.
void appendSearchResultItems(QList<SidebarItem> &items, const SearchResultsView &results);

class SidebarRows : public RowSource {
public:
    QList<SidebarItem> items;
    bool compact = false;
    const SearchResultsView *results = nullptr;  // for result rows
    QString draggingKey;                         // the row lifted by a pinned drag
    /// The avatar photo of `url` for a `size` circle, or a null image while it is not at hand
    /// (initials are drawn then); unset draws initials only.
    std::function<QImage(const QString &url, double size)> photoOf;
    /// The widget the rows are painted on: its pixel ratio keeps the measured labels or drops them.
    const QWidget *surface = nullptr;
    /// Paints a peer's emoji status into the badge square at `topLeft` (glyph size 14); unset
    /// leaves statuses out, and their room too.
    std::function<void(QPainter &p, QPointF topLeft, const QString &status)> paintStatus;

    /// The search tabs keep their natural widths and scroll sideways when wider than their row:
    /// how far they are scrolled (set by the sidebar), and how wide they are together and the
    /// room the row gives them (set when the row is laid out).
    double tabScroll = 0;
    double tabsWidth = 0;
    double tabsRoom = 0;
    QList<std::pair<double, double>> tabSpans;  // each tab's left edge in the unscrolled row and its width
    /// `tabScroll` kept within what the tabs overflow their row by.
    double clampedTabScroll(double scroll) const {
        return std::clamp(scroll, 0.0, std::max(0.0, tabsWidth - tabsRoom));
    }
    /// The scroll nearest to `tabScroll` that shows the tab at `index` whole.
    double scrollShowingTab(int index) const;

    /// The row with `key`, or -1; through an index of the keys, read again when `items` was
    /// replaced.
    int indexOf(const QString &key) const;
    /// Tells the index that `items` now holds other keys.
    void keysChanged() { _indexedData = nullptr; }
    /// Tells the index that the items in [from, to) changed places among themselves.
    void keysMoved(int from, int to) {
        if (_indexedData != items.constData() || _indexedSize != items.size()) return;
        for (int i = from; i < to; ++i) _keyIndex.insert(items[i].key, i);
    }
    /// Rows laid out and painted so far, and item lists built whole: the work a change caused,
    /// for tests.
    qint64 layouts = 0;
    qint64 paints = 0;
    qint64 builds = 0;
    /// Labels shaped while laying rows out (a label measured before at the same width is not).
    qint64 shapes() const { return _texts.shapes(); }
    /// Forgets the measured labels: the fonts behind them changed.
    void dropMeasures() { _texts.clear(); }

    int rowCount() const override { return int(items.size()); }
    QString rowKey(int row) const override { return items[row].key; }
    quint64 rowVersion(int row) const override;
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;

    double heightOf(const SidebarItem &item) const;

private:
    // Label measures for layouts, through the cache; elided labels are first cut to one line.
    double _textWidth(const QFont &font, const QString &text);
    QString _elide(const QFont &font, const QString &text, double width);
    double _pillWidth(const QString &count);
    QImage photoFor(const QString &url, double size) const;

    RowTextCache _texts;
    mutable QHash<QString, int> _keyIndex;
    mutable const SidebarItem *_indexedData = nullptr;
    mutable qsizetype _indexedSize = -1;
};
