#pragma once
// UserMultiPicker: picks several people from the service's user directory. The picked users
// show as chips (a tap un-picks) above the search field, the hits below it as a painted list
// with check circles. A search runs 300 ms after the last change of the field's text or cursor,
// for 3 code points or more after trimming; only the reply of the newest search applies. Every
// change of the selection goes to `onChanged` as the whole list, in picking order. The picker
// adds nobody itself.

#include "features/modals/chat_admin/admin_rules.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AppState;
class ModTextField;
class QTimer;
class VirtualList;

namespace chatadmin {

class ChipFlow;
class HitRows;
class QueryController;

/// The picker's search delay, replaced in tests by one they fire by hand.
class PickerDebounce {
public:
    virtual ~PickerDebounce() = default;
    /// Drops a pending call and calls `fire` after `delay`.
    virtual void restart(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

class UserMultiPicker : public QWidget {
public:
    using OnChanged = std::function<void(const QList<UserResult> &)>;
    /// Where hits come from; by default the window's service (no service: no hits).
    using Search = std::function<QCoro::Task<QList<UserResult>>(QString query)>;

    static constexpr std::chrono::milliseconds kDebounce{300};

    UserMultiPicker(AppState &state, QSet<QString> excluded, OnChanged onChanged, QWidget *parent = nullptr);
    ~UserMultiPicker() override;

    /// Ids that hits must not contain; hits on show that it names go at once.
    void setExcluded(QSet<QString> excluded);
    void setDebounce(std::unique_ptr<PickerDebounce> debounce);
    void setSearch(Search search);
    /// Called when the picker's preferred height may have changed.
    void setOnHeightChanged(std::function<void()> onChanged) { _onHeightChanged = std::move(onChanged); }

    /// Puts `text` into the search field as typing would (the wait starts over).
    void setQuery(const QString &text);
    /// Runs the waiting search now instead of after the delay; nothing when none waits.
    void searchNow();
    /// Picks the user, or un-picks a picked one, and reports the selection.
    void toggle(const UserResult &user);
    /// Shows `hits` as the reply of the newest search (the excluded ids left out). The reply is
    /// kept as it came, shared with the caller: only the list of the hits on show is made.
    void applyReply(qint64 token, QList<UserResult> hits);

    /// The hits on show, in the reply's order.
    QList<UserResult> results() const;
    const PickedUsers &selected() const { return _selected; }
    bool searching() const { return _searching; }
    /// The line under the field while no hit is on show; empty while hits show. Translated.
    QString statusText() const;
    ModTextField *field() const { return _field; }
    VirtualList *list() const { return _list; }
    ChipFlow *chips() const { return _chips; }
    HitRows &rows() const { return *_rows; }
    PickerDebounce &debounce() const { return *_debounce; }

    int preferredHeight(int width) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return preferredHeight(width); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onQuery();
    void _search(const QString &text);
    QCoro::Task<> _run(qint64 token, QString query);
    void _rowsChanged();
    QString _trimmedText() const;

    AppState &_state;
    QSet<QString> _excluded;
    OnChanged _onChanged;
    Search _searchFn;
    std::unique_ptr<QueryController> _query;
    std::unique_ptr<PickerDebounce> _debounce;
    std::unique_ptr<HitRows> _rows;
    QList<UserResult> _reply;                // the newest reply applied, never changed here
    std::vector<const UserResult *> _shown;  // its hits that are not excluded, into _reply
    PickedUsers _selected;
    bool _searching = false;
    qint64 _token = 0;  // of the newest search started
    ChipFlow *_chips = nullptr;
    ModTextField *_field = nullptr;
    VirtualList *_list = nullptr;
    std::function<void()> _onHeightChanged;
};

}  // namespace chatadmin
