#pragma once
// The pages of the chat info modal: the base every page derives from, the info page, the media
// page, the member and banned lists, and the named empty page that stands for pages of later
// topics. Internal to the modal.

#include "features/modals/chat_info/chat_info_model.h"

#include <QWidget>

#include <functional>

class AppState;
class QScrollArea;
class QVBoxLayout;
class VirtualList;

namespace chatinfo {

class MemberRows;

/// A page shows one resolved chat; the modal hands it the chat again on every state change.
class ChatInfoPage : public QWidget {
public:
    ChatInfoPage(AppState &state, Chat chat, QWidget *parent);
    const Chat &chat() const { return _chat; }
    /// Re-applies the state; the chat record may have changed (same id).
    virtual void refresh(const Chat &chat) = 0;
    /// The height the page would like at `width`; the modal caps it.
    virtual int preferredHeight(int width) const = 0;
    /// Called when the preferred height changed without a state change (a row opened).
    void setOnHeightChanged(std::function<void()> onChanged) { _onHeightChanged = std::move(onChanged); }

protected:
    void _heightChanged() {
        if (_onHeightChanged) _onHeightChanged();
    }

    AppState &_state;
    Chat _chat;

private:
    std::function<void()> _onHeightChanged;
};

/// The info page: card, rows behind their gates, the leave row.
class InfoView : public ChatInfoPage {
public:
    InfoView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override;
    int preferredHeight(int width) const override;
    const InfoModel &model() const { return _model; }
    /// The rows' views, for tests: a main or management row by kind, the leave row.
    QWidget *rowView(InfoRow row) const;
    QWidget *leaveView() const { return _leave; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    void _onRow(InfoRow row);
    void _onLeave();
    void _copyLink();

    InfoModel _model;
    bool _built = false;
    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QHash<int, QWidget *> _rows;
    QWidget *_leave = nullptr;
};

/// "materials": the back header "Медиа" over the shared-media browser.
class MaterialsPage : public ChatInfoPage {
public:
    MaterialsPage(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override { _chat = chat; }
    int preferredHeight(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_header;
    QScrollArea *_scroll;
};

/// A page of a later topic: its back header over an empty body named after the page's view.
class StandInPage : public ChatInfoPage {
public:
    StandInPage(AppState &state, Chat chat, QString key, QWidget *parent);
    void refresh(const Chat &chat) override { _chat = chat; }
    int preferredHeight(int width) const override;
    static QString viewName(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_header;
    QWidget *_body;
};

/// "members" (every member) and "admins" (`adminsOnly`): the painted member list.
class MembersView : public ChatInfoPage {
public:
    MembersView(AppState &state, Chat chat, bool adminsOnly, QWidget *parent);
    ~MembersView() override;
    void refresh(const Chat &chat) override;
    int preferredHeight(int width) const override;
    VirtualList *list() const { return _list; }
    MemberRows &rows() const { return *_rows; }
    bool adminsOnly() const { return _adminsOnly; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onActivated(int row, int element);
    void _back();

    bool _adminsOnly;
    std::unique_ptr<MemberRows> _rows;
    QWidget *_header;
    VirtualList *_list;
};

/// "banned": the banned users, each with its unban button.
class BannedView : public ChatInfoPage {
public:
    BannedView(AppState &state, Chat chat, QWidget *parent);
    ~BannedView() override;
    void refresh(const Chat &chat) override;
    int preferredHeight(int width) const override;
    VirtualList *list() const { return _list; }
    MemberRows &rows() const { return *_rows; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onActivated(int row, int element);

    std::unique_ptr<MemberRows> _rows;
    QWidget *_header;
    VirtualList *_list;
};

/// The page view for `key` (already passed through pageFor).
ChatInfoPage *makePage(AppState &state, const Chat &chat, const QString &key, QWidget *parent);

}  // namespace chatinfo
