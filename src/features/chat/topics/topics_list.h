#pragma once
// The forum's topic list: replaces the message list of a group with topics while no topic, no
// general view and no comments are open. The general topic first, then every topic of the open
// chat's page, each a painted card with its icon, title, lock, last message, checks and unread
// badge. A tap opens the topic; a long press or a right click opens its menu.

#include "models/message.h"
#include "models/topics.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AppState;
class QTimer;
class VirtualList;

/// What one row of the list shows; a pure value, compared to repaint only rows that changed.
struct TopicRowFace {
    enum class Kind { general, topic, empty };
    Kind kind = Kind::topic;
    QString key;
    QString icon;
    QString title;
    QString preview;
    bool closed = false;
    qint64 unread = 0;
    int checks = 0;          // 0 none, 1 sent, 2 read
    bool canCreate = false;  // the empty row offers "Создать тему"
    TopicInfo topic;         // the topic a tap opens (the general topic's record for the general row)

    bool operator==(const TopicRowFace &) const = default;
};

class TopicsList : public QWidget {
    Q_OBJECT
public:
    TopicsList(AppState &state, double top, double bottom, QWidget *parent = nullptr);
    ~TopicsList() override;

    /// The preview line of a topic's last message.
    static QString _preview(const std::optional<Message> &last);
    /// The checks of a topic's last message against the peers' read position.
    static int _checks(const std::optional<Message> &last, const QString &myUserId, qint64 peerReadSeq);
    /// The unread badge's text: the count, "99+" from 100 on.
    static QString badgeText(qint64 unread);

    void setInsets(double top, double bottom);
    /// The rows shown now (none while the page is missing).
    const std::vector<TopicRowFace> &rows() const;
    /// The centred text shown without a page; empty while rows show.
    QString statusText() const { return _status; }
    VirtualList *list() const { return _list; }
    /// Runs the menu action of the row (what a long press and a right click do).
    void openMenuOf(int row);
    /// Runs the tap action of the row and element.
    void activate(int row, int element);

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Rows;
    std::vector<TopicRowFace> _faces() const;
    void _layout();

    AppState &_state;
    double _top = 0;
    double _bottom = 0;
    Rows *_rows = nullptr;  // owned
    VirtualList *_list = nullptr;
    QTimer *_longPress = nullptr;
    int _pressedRow = -1;
    bool _menuShown = false;  // a long press opened the menu: the release does not tap
    QString _status;
    QString _chatId;
};
