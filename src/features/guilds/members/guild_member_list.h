#pragma once
// The guild member column: the active guild's members under their hoisted roles, then online
// and offline, with name colours, the owner's crown, the time-out clock and each member's
// activity; a tap opens the member menu (profile, roles, time-out, kick, ban), whose role
// picker assigns roles at once and puts them back when the server refuses.

#include "widgets/grad_avatar.h"
#include "models/activity.h"
#include "models/guild.h"
#include "widgets/virtual_list.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class AvatarPhotoSource;
class GuildDialog;
class PresenceState;
class SkeletonChatList;

namespace guildmembers {

/// The name shown for a member: the nickname, else the account name (may be empty).
QString displayName(const GuildMemberInfo &member);
/// The text the initials and the gradient are made from: the display name, or "?".
QString identityText(const GuildMemberInfo &member);
/// The activity line: "Играет в" + title (or app name), title + " — " + artist, or the title.
QString activityText(const std::optional<Activity> &activity);

/// One row of the list.
struct Row {
    enum class Kind { header, member };
    Kind kind = Kind::member;
    QString key;    // "h:" + role id, "h:online", "h:offline", or "m:" + user id
    QString title;  // a header's upper-cased "TITLE — N"
    // A member row.
    GuildMemberInfo member;
    bool dimmed = false;
    bool online = false;
    std::optional<QColor> nameColor;
    bool timedOut = false;
    QString activity;
    bool operator==(const Row &) const = default;
};

/// The sections: hoisted roles by position, highest first (not @everyone, each member under the
/// highest hoisted role held, empty groups left out), then "В сети" and "Не в сети" (dimmed).
/// Member rows carry only what the grouping decides (`dimmed`); the rest is filled by the list.
QList<Row> sections(const QList<GuildMemberInfo> &members, const QList<GuildRole> &roles, const QString &guildId,
                    const std::function<bool(const QString &)> &isOnline);

/// What the member menu offers, computed when it opens.
struct MenuCaps {
    bool canTimeout = false;
    bool canKick = false;
    bool canBan = false;
    bool canRoles = false;
    bool operator==(const MenuCaps &) const = default;
};
MenuCaps menuCaps(AppState &state, const QString &guildId, const GuildMemberInfo &member, bool isMe);

/// The list's row source.
class MemberRowsSource : public RowSource {
public:
    explicit MemberRowsSource(AppState &state);

    /// Takes new rows; returns whether the keys changed and otherwise the keys whose rows changed.
    struct Change {
        bool structure = false;
        QStringList rows;
    };
    Change setRows(QList<Row> rows);
    const QList<Row> &rows() const { return _rows; }
    int indexOf(const QString &key) const { return _index.value(key, -1); }
    /// Replaces one row's activity line; true when it changed.
    bool setActivity(int row, const QString &text);
    /// Where avatar photos come from; `arrived` runs with the address of each photo that came.
    void setPhotoSource(AvatarPhotoSource *source, QObject *context, std::function<void(const QString &url)> arrived);

    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int row) const override { return _rows.at(row).key; }
    quint64 rowVersion(int row) const override { return _versions.value(_rows.at(row).key); }
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;

private:
    /// The photo of `url` when it has come; asks for it once otherwise.
    QImage _photo(const QString &url);

    AppState &_state;
    RowPhotos _photoRows;
    QList<Row> _rows;
    QHash<QString, int> _index;
    QHash<QString, quint64> _versions;
    quint64 _nextVersion = 1;
};

}  // namespace guildmembers

class GuildMemberList : public QWidget {
    Q_OBJECT
public:
    explicit GuildMemberList(AppState &state, QWidget *parent = nullptr);

    const QString &guildId() const { return _guildId; }
    const QList<GuildMemberInfo> &members() const { return _members; }
    bool isLoading() const { return _loading; }
    VirtualList *list() const { return _list; }
    guildmembers::MemberRowsSource &source() { return _source; }
    /// How many times the sections were built again after presence changes.
    int presenceRegroups() const { return _presenceRegroups; }

    /// Rebuilds the rows from the members and the state (roles, colours, time-outs).
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _load(QString guildId);
    void _follow();
    void _readActivities();
    void _tap(const QString &key);

    AppState &_state;
    QString _guildId;
    QList<GuildMemberInfo> _members;
    bool _loading = true;
    PresenceState *_presence = nullptr;
    qint64 _seenRolesVersion = -1;
    quint64 _loadToken = 0;
    guildmembers::MemberRowsSource _source;
    VirtualList *_list = nullptr;
    SkeletonChatList *_skeleton = nullptr;
    QTimer _regroup;  // one regroup per event-loop turn of presence changes
    int _presenceRegroups = 0;
};

/// The member menu dialog over the window of `context`.
GuildDialog *showGuildMemberMenu(QWidget *context, QString guildId, GuildMemberInfo member, bool isMe);
/// The role picker dialog over the window of `context`.
GuildDialog *showMemberRolePicker(QWidget *context, QString guildId, GuildMemberInfo member);
