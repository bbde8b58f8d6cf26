#pragma once
// The member administration pages of the chat info modal: the admin rights editor
// ("adminEdit"), the default permissions ("permissions"), one member's restriction ("restrict")
// and adding members ("addMembers"). Each reads what it starts from once, when it opens; none
// waits for the server before it changes page, except adding members, which waits for the
// server's answer and stays on failure. Internal to the modal.

#include "features/modals/chat_admin/admin_rules.h"
#include "features/modals/chat_info/chat_info_pages.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QList>
#include <QPointer>

#include <functional>
#include <utility>

class DurationSegment;
class KitTextController;
class ModTextField;
class ModToggleRow;
class QScrollArea;
class QVBoxLayout;
class TextBlock;
class TokenSource;

namespace chatadmin {

class UserMultiPicker;

/// A page's wide button: primary (accent fill, white label), danger (red fill, white label),
/// danger text (red label) or plain (kit surface, text colour).
class WideButton : public QWidget {
public:
    enum class Look { primary, danger, dangerText, plain };
    WideButton(TokenSource &tokens, QString label, Look look, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    void setLabel(QString label);
    Look look() const { return _look; }
    /// The label as it is drawn at the current width: whole where it fits, else cut with "…".
    QString shownLabel() const { return _fitted().second; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// The font and text of the label for the current width: a label too long for the button's
    /// text size is drawn smaller, down to a floor, and only then elided (the armed transfer's
    /// warning is the long one).
    std::pair<QFont, QString> _fitted() const;

    TokenSource &_tokens;
    QString _label;
    Look _look;
    std::function<void()> _onTap;
    bool _pressed = false;
};

/// Toggle rows over a bit set: one per row of the table, rebuilt with the new value on a change.
class BitToggles : public QWidget {
public:
    BitToggles(TokenSource &tokens, QList<BitRow> rows, qint64 bits, std::function<void(qint64)> onChanged,
               QWidget *parent = nullptr);
    qint64 bits() const { return _bits; }
    /// The row of `bit`, or null when the table has none.
    ModToggleRow *rowOf(qint64 bit) const;
    const QList<BitRow> &table() const { return _table; }

private:
    void _set(int index, bool on);

    TokenSource &_tokens;
    QList<BitRow> _table;
    qint64 _bits;
    std::function<void(qint64)> _onChanged;
    QVBoxLayout *_layout;
    QList<ModToggleRow *> _rows;
};

/// The frame of the form pages: the back header over a scrolling column.
class FormPage : public chatinfo::ChatInfoPage {
public:
    FormPage(AppState &state, Chat chat, const QString &title, QString back, QWidget *parent);
    int preferredHeight(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    /// A dim line of the column.
    TextBlock *addLine(const QString &text);
    QVBoxLayout *column() const { return _layout; }
    /// The member picked on the members page, looked up in the stored list; may be missing.
    std::optional<ChatMember> pickedMember() const;
    QString pickedId() const;

private:
    QWidget *_header;
    QScrollArea *_scroll;
    QWidget *_body;
    QVBoxLayout *_layout;
};

/// "adminEdit": the picked member's administrator rights, anonymity and title.
class AdminEditView : public FormPage {
public:
    AdminEditView(AppState &state, Chat chat, QWidget *parent);
    ~AdminEditView() override;
    void refresh(const Chat &chat) override;

    const AdminEditStart &start() const { return _start; }
    qint64 rights() const { return _rights; }
    bool anon() const { return _anon; }
    bool transferArmed() const { return _transferArmed; }
    BitToggles *toggles() const { return _toggles; }
    ModToggleRow *anonRow() const { return _anonRow; }
    ModTextField *titleField() const { return _titleField; }
    KitTextController &titleController() const { return *_title; }
    WideButton *demoteButton() const { return _demote; }
    WideButton *saveButton() const { return _save; }
    WideButton *transferButton() const { return _transfer; }

private:
    void _save_();
    void _demote_();
    void _onTransfer();
    void _rebuildAnon();
    bool _ownsChat() const;
    BitToggles *_makeToggles();
    WideButton *_makeTransfer();
    /// Brings the "Назначать админов" row and the transfer button in line with the user's role.
    void _followOwner();

    AdminEditStart _start;
    qint64 _rights = 0;
    bool _anon = false;
    bool _transferArmed = false;
    bool _isOwner = false;  // what the rows and buttons show
    std::unique_ptr<KitTextController> _title;
    TextBlock *_name = nullptr;
    BitToggles *_toggles = nullptr;
    QWidget *_anonHost = nullptr;
    ModToggleRow *_anonRow = nullptr;
    ModTextField *_titleField = nullptr;
    WideButton *_demote = nullptr;
    WideButton *_save = nullptr;
    WideButton *_transfer = nullptr;
};

/// "permissions": what every ordinary member of the group may do.
class PermissionsView : public FormPage {
public:
    PermissionsView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override { _chat = chat; }
    qint64 perms() const { return _perms; }
    BitToggles *toggles() const { return _toggles; }
    QWidget *saveButton() const { return _saveButton; }

private:
    qint64 _perms = 0;
    BitToggles *_toggles = nullptr;
    QWidget *_saveButton = nullptr;
};

/// "restrict": the picked member's permissions for a chosen time, or lifting a restriction.
class RestrictView : public FormPage {
public:
    RestrictView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override;
    const RestrictStart &start() const { return _start; }
    qint64 perms() const { return _perms; }
    int durationIndex() const { return _durationIndex; }
    BitToggles *toggles() const { return _toggles; }
    DurationSegment *segment() const { return _segment; }
    WideButton *liftButton() const { return _lift; }
    WideButton *restrictButton() const { return _restrict; }

private:
    RestrictStart _start;
    qint64 _perms = 0;
    int _durationIndex = 1;
    TextBlock *_name = nullptr;
    BitToggles *_toggles = nullptr;
    DurationSegment *_segment = nullptr;
    WideButton *_lift = nullptr;
    WideButton *_restrict = nullptr;
};

/// "addMembers": people found through the picker, added to the chat in one call.
class AddMembersView : public FormPage {
public:
    AddMembersView(AppState &state, Chat chat, QWidget *parent);
    void refresh(const Chat &chat) override;
    UserMultiPicker *picker() const { return _picker; }
    QWidget *addButton() const { return _button; }
    QString addButtonLabel() const;
    bool busy() const { return _busy; }
    bool dimmed() const;
    const QList<UserResult> &picked() const { return _picked; }
    /// The ids the picker leaves out, and how many times the set was rebuilt.
    const QSet<QString> &leftOut() const { return _leftOut; }
    int leftOutBuilds() const { return _leftOutBuilds; }

private:
    void _updateLeftOut();
    void _rebuildButton();
    QCoro::Task<> _add();

    UserMultiPicker *_picker = nullptr;
    QWidget *_buttonHost = nullptr;
    QWidget *_button = nullptr;
    QList<UserResult> _picked;
    bool _busy = false;
    QSet<QString> _leftOut;
    // The member list the set was built from, held so that any change to the stored one makes it
    // another list (the stored one detaches).
    std::optional<QList<ChatMember>> _leftOutSource;
    QString _leftOutMe;
    int _leftOutBuilds = 0;
};

/// The administration page for `key`, or null when the key names none of them.
chatinfo::ChatInfoPage *makeAdminPage(AppState &state, const Chat &chat, const QString &key, QWidget *parent);

}  // namespace chatadmin
