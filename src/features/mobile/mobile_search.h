#pragma once
// MobileSearch: the phone layout's search screen. The query is typed in the tab bar's field and
// kept in AppState.chatSearch. Without a query it shows a row of people, the recent searches (or
// a hint) and the segment bar; with one, the search results in their phone style. Every pick of
// a chat remembers it among the recent searches and opens it.

#include "features/chat/sidebar/search_results_view.h"
#include "features/chat/sidebar/sidebar_rows.h"
#include "models/chat.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

class AppState;
class VirtualList;

/// The segments of the bar, in order (held and drawn; they narrow nothing).
enum class SearchSeg { chats, channels, media, posts };

/// The people row: recent chats that are not groups or channels, then such chats of the list,
/// each once, at most 12.
QList<Chat> searchPeople(const QList<Chat> &recent, const QList<Chat> &chats);
/// The status line of a recent row: "Избранное", the presence line, "в сети" / "был(а) недавно",
/// "Канал" or "Группа".
QString searchStatusOf(const Chat &chat, bool saved);

class MobileSearch : public QWidget {
public:
    MobileSearch(AppState &state, std::function<void(const QString &chatId)> onOpenChat, QWidget *parent = nullptr);
    ~MobileSearch() override;

    void setInsets(double topInset, double bottomPad);
    bool hasQuery() const;
    SearchSeg segment() const { return _seg; }
    void selectSegment(SearchSeg seg);
    /// Whether the segment bar shows (only without a query).
    bool segmentsShown() const { return !hasQuery(); }
    QList<Chat> people() const { return _people; }
    QList<Chat> recent() const { return _recent; }
    /// The hint shows in place of the recent list.
    bool hintShown() const { return !hasQuery() && _recent.isEmpty(); }
    VirtualList *results() const { return _list; }
    const SearchResultsView &resultsView() const { return _results; }

    // Taps, as the screen runs them.
    void openPerson(const QString &chatId);
    void clearRecent();
    void removeRecent(const QString &chatId);
    /// Runs the tap of result row `index` of the results view.
    void tapResult(int index);

    // Hit boxes of the blank screen, in this widget.
    QRectF personRect(int index) const;
    QRectF recentRect(int index) const;
    QRectF removeRect(int index) const;
    QRectF clearRect() const;
    QRectF segmentRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _refresh();
    void _layout();
    void _onActivated(int row, int element);

    AppState &_state;
    std::function<void(const QString &)> _onOpenChat;
    double _topInset = 0;
    double _bottomPad = 0;
    SearchSeg _seg = SearchSeg::chats;
    QList<Chat> _people;
    QList<Chat> _recent;
    SearchResultsView _results{true};
    SidebarRows _rows;
    VirtualList *_list = nullptr;
    QString _builtQuery;
    QPointF _pressAt;
};
