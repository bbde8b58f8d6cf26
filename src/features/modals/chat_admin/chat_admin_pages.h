#pragma once
// The administration pages of the chat info modal built on the page frame: chat settings, edit
// info, invite links, channel statistics and recent actions. Internal to the modal.

#include "features/modals/chat_admin/admin_page.h"
#include "features/modals/chat_admin/chat_settings_form.h"
#include "models/chat_admin.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <memory>

class KitTextController;
namespace chatadmin {
class StatsPostColumn;
class TagController;
}  // namespace chatadmin
class KitTextRow;
class QTimer;
class TextBlock;

namespace chatadmin {

/// "chatSettings": slow mode, auto-delete, history, topics, calls, members, readers, signatures
/// and the discussion group of a channel.
class ChatSettingsView : public AdminPage {
public:
    ChatSettingsView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override { _chat = chat; }
    const ChatSettingsForm &form() const { return _form; }
    /// The view of a control by object name, for tests ("save", "slowMode", "topics", …).
    QWidget *piece(const QString &name) const;

    struct Slice {
        std::optional<ChatAdminState> admin;
        QString linkedId;
        QList<std::pair<QString, QString>> candidates;  // id and name
        std::optional<QString> linkedName;              // the linked group, when in the chat list
        bool operator==(const Slice &) const = default;
    };
    static Slice select(const AppState &state, const Chat &chat);

private:
    void _onSlice(const Slice &slice);
    void _rebuild();
    void _addDiscussion();
    void _toggle(const QString &name, const QString &title, bool value, std::function<void(bool)> set,
                 const QString &note = {});
    QCoro::Task<> _save();

    const Chat _given;  // the chat the page was given; topics changes are told against it
    bool _channel;
    ChatSettingsForm _form;
    Slice _slice;
};

/// "editInfo": photo, name, description, type and the public tag, checked while typed.
class EditInfoView : public AdminPage {
public:
    static constexpr int kCheckDelayMs = 400;

    EditInfoView(AppState &state, Chat chat, QWidget *parent);
    ~EditInfoView() override;
    void refresh(const Chat &chat) override { _chat = chat; }

    /// The tag field's text trimmed, its first "@" removed, in lower case.
    static QString handleOf(const QString &text);
    QString handle() const;
    const QString &tagStatus() const { return _tagStatus; }
    bool isPublic() const { return _public; }
    bool busy() const { return _busy; }
    KitTextController &nameController() const { return *_name; }
    KitTextController &descriptionController() const { return *_desc; }
    KitTextController &tagController() const;
    QTimer *checkTimer() const { return _checkTimer; }
    QWidget *piece(const QString &name) const;
    void setPublic(bool value);

private:
    void _build();
    void _applyType();
    void _onTagChanged();
    QCoro::Task<> _check(QString handle);
    QCoro::Task<> _save();
    QCoro::Task<> _pickAvatar();

    bool _channel;
    std::unique_ptr<KitTextController> _name, _desc;
    std::unique_ptr<TagController> _tag;  // its own type: the base has no virtual destructor
    bool _public;
    QTimer *_checkTimer;
    QString _tagStatus = QStringLiteral("idle");
    bool _busy = false;
    QWidget *_tagBlock = nullptr;
    TextBlock *_statusLine = nullptr;
    QWidget *_privateRow = nullptr, *_publicRow = nullptr, *_saveButton = nullptr;
};

/// "invites": the chat's invite links, copied and revoked, and a creation block for those who
/// may manage them.
class InviteLinksView : public AdminPage {
public:
    using Clock = std::function<QDateTime()>;

    InviteLinksView(AppState &state, Chat chat, QWidget *parent, Clock clock = {});
    void refresh(const Chat &chat) override { _chat = chat; }

    /// The expiry sent for choice `index` (0 never, 1 one day, 2 seven days) at `now`: the same
    /// local time that many calendar days later, in Unix milliseconds; 0 for never.
    static qint64 expiresAt(int index, const QDateTime &now);
    static qint64 usageLimitAt(int index);
    /// The second line of a link's card at `nowMs` (empty when it has no parts).
    static QString detailsOf(const InviteLink &link, qint64 nowMs, const QTimeZone &zone);

    bool busy() const { return _busy; }
    int expiryIndex() const { return _expiry; }
    int limitIndex() const { return _limit; }
    void setChoices(int expiry, int limit);
    /// The cards shown, in list order.
    QList<QWidget *> cards() const;
    QWidget *piece(const QString &name) const;

    struct Slice {
        QList<InviteLink> links;  // only the page's own chat's
        bool mayManage = false;
        bool operator==(const Slice &) const = default;
    };
    static Slice select(const AppState &state, const Chat &chat);

private:
    void _rebuild();
    QCoro::Task<> _create();

    Clock _clock;
    int _expiry = 0;
    int _limit = 0;
    bool _busy = false;
    Slice _slice;
};

/// "stats": a channel's joins and leaves per day and its posts' reach for 7 or 30 days, the posts
/// paged in. Pages of posts are appended; rows already shown are never rebuilt.
class ChannelStatisticsView : public AdminPage {
public:
    ChannelStatisticsView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override { _chat = chat; }

    int days() const { return _days; }
    bool loading() const { return _loading; }
    bool failed() const { return _error; }
    const std::optional<ChannelStatistics> &statistics() const { return _statistics; }
    const QList<ChannelStatistics::Post> &posts() const { return _posts; }
    /// The day rows' subtitle: "Подписались +3 · Отписались −1".
    static QString daySubtitle(const ChannelStatistics::Day &day);
    static QString postTitle(const ChannelStatistics::Post &post);
    void setDays(int days);
    /// The last line's row ("Повторить" or "Ещё"), or none.
    QWidget *lastRow() const;
    QList<QWidget *> dayRows() const;
    QList<KitTextRow *> postRows() const;
    /// Starts a load: the next page with `more`, else the first.
    void load(bool more);
    /// Shows `page` as the answer to the running load: its days replace the shown ones, its
    /// posts are appended.
    void applyPage(const ChannelStatistics &page);
    /// Appends the rows of one page of posts (the rows shown stay as they are).
    void appendPosts(const QList<ChannelStatistics::Post> &posts);
    /// Adds `block` (one page's form of rows) under the posts shown; the page takes it.
    void appendPostBlock(QWidget *block);

private:
    QCoro::Task<> _load(bool more);
    void _rebuildDays();
    void _rebuildTail();
    void _rebuildSegment();

    int _days = 7;
    std::optional<ChannelStatistics> _statistics;
    QList<ChannelStatistics::Post> _posts;
    bool _loading = true;
    bool _error = false;
    QWidget *_segmentBox;
    QWidget *_daysBox;
    StatsPostColumn *_postsBox;
    QWidget *_tailBox;
};

/// "recent": the chat's administration log as AppState holds it.
class RecentActionsView : public AdminPage {
public:
    RecentActionsView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override { _chat = chat; }

    /// The action's text: translated for the known kinds, the kind itself otherwise.
    static QString verb(const QString &action);
    /// Actor, verb and target, the empty ones left out, joined by spaces.
    static QString titleOf(const AdminActionEntry &entry);
    /// "yyyy-MM-dd HH:mm" in local time; empty for `at` below 1.
    static QString subtitleOf(qint64 at);
    QList<QWidget *> rows() const;

private:
    void _rebuild(const QList<AdminActionEntry> &entries);
};

}  // namespace chatadmin
