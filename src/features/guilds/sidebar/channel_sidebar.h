#pragma once
// The channel column that replaces the chat list while a guild is active: the guild's header
// (opening the guild menu over the column), its channels under collapsible categories with their
// badges, and a footer for the voice plate. ChannelList is its row source: the rows are rebuilt
// from the active snapshot on every change, and only rows whose shown values changed get a new
// version, so only they are laid out and painted again.

#include "widgets/grad_avatar.h"
#include "models/chat.h"
#include "models/guild.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class AppState;
class AvatarPhotoSource;
class GuildState;
class QLabel;
class GuildMenuForm;

namespace channelsidebar {

/// Element ids of the rows' hit areas.
inline constexpr int kToggle = 1;  // a category row's chevron and name
inline constexpr int kAdd = 2;     // a category row's "+"
inline constexpr int kOpen = 3;    // a channel row

/// One row of the list as it is shown.
struct RowModel {
    enum class Kind { category, channel };
    Kind kind = Kind::channel;
    QString key;  // "c:" + category id, or the channel id
    // A category row.
    QString categoryId;
    bool collapsed = false;
    bool canManage = false;
    // A channel row.
    QString channelId;
    QString channelKind;
    QString avatarUrl, av, txt;
    qint64 unread = 0;
    qint64 mentions = 0;
    bool muted = false;
    bool selected = false;
    QString name;  // the category's or the channel's
    bool operator==(const RowModel &) const = default;

    /// The channel has unread messages or mentions and is not muted.
    bool needsAttention() const { return (unread > 0 || mentions > 0) && !muted; }
    /// The badge's text and whether it is the red mention badge; none without one.
    std::optional<std::pair<QString, bool>> badge() const;
};

/// The rows for the guild's snapshot: the channels without a category first, then each category
/// by position with its channels by position; a collapsed category keeps only its occupied voice
/// channels and the channels that need attention. Channels of a category the snapshot does not
/// have are left out.
QList<RowModel> channelRows(const GuildSnapshot &snapshot, const QSet<QString> &collapsed, bool canManage,
                            const QString &activeChatId, const std::function<bool(const QString &)> &voiceOccupied);

/// The list's rows over the window's state (`_channelList`).
class ChannelList : public RowSource {
public:
    explicit ChannelList(AppState &state);

    /// Reads the rows again. Returns whether the keys changed (rowsChanged) and the keys of the
    /// rows whose shown values changed otherwise.
    struct Change {
        bool structure = false;
        QStringList rows;
    };
    Change rebuild();
    const QList<RowModel> &rows() const { return _rows; }
    int indexOf(const QString &key) const { return _index.value(key, -1); }
    /// Turns the chevron of the category row `key` over 140 ms (none under reduced motion).
    void animateChevron(const QString &key, bool collapsed, QWidget *repaint);

    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int row) const override { return _rows.at(row).key; }
    quint64 rowVersion(int row) const override { return _versions.value(_rows.at(row).key); }
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;
    /// How many rows were laid out (for tests and the benchmark).
    int layoutCount() const { return _layouts; }
    /// Where channel avatars come from; `arrived` runs with the address of each one that came.
    void setPhotoSource(AvatarPhotoSource *source, QObject *context, std::function<void(const QString &url)> arrived);

private:
    void _paintChannel(QPainter &p, const RowModel &m, const QRectF &rect, const RowPaintState &state);

    AppState &_state;
    QList<RowModel> _rows;
    QHash<QString, int> _index;
    QHash<QString, quint64> _versions;
    quint64 _nextVersion = 1;
    int _layouts = 0;
    QVariantAnimation _chevron;
    QString _chevronKey;
    bool _chevronCollapsing = false;
    QPointer<QWidget> _chevronView;
    RowPhotos _photoRows;
    QImage _photo(const QString &url);
};

}  // namespace channelsidebar

class ChannelSidebar : public QWidget {
public:
    explicit ChannelSidebar(AppState &state, QWidget *parent = nullptr);

    bool menuOpen() const { return _menuOpen; }
    void setMenuOpen(bool open);
    /// "Загрузка…" shows until the active guild's snapshot is there.
    bool isLoading() const;
    QWidget *header() const { return _header; }
    VirtualList *list() const { return _list; }
    channelsidebar::ChannelList &source() { return _source; }
    /// The open menu's overlay and form, or null.
    QWidget *menuOverlay() const { return _menu; }
    GuildMenuForm *menuForm() const;
    QWidget *footer() const { return _footer; }
    /// The box of row `key` in the sidebar's coordinates (empty when not laid out).
    QRect rowBox(const QString &key) const;

    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _layout();
    void _activated(const QString &key, int element);
    void _secondary(const QString &key);
    void _longPress(const QString &key);

    AppState &_state;
    bool _menuOpen = false;
    QLabel *_loading = nullptr;
    QWidget *_header = nullptr;
    channelsidebar::ChannelList _source;
    VirtualList *_list = nullptr;
    QWidget *_footer = nullptr;
    QPointer<QWidget> _menu;
    QString _guildId;  // whose menu is open
    QTimer _press;     // the long press
    QString _pressKey;
    bool _longPressed = false;
};
