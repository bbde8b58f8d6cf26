// Gallery views of the member administration pages, dark and light: the rights editor (a group's
// owner editing an admin, a channel, a cached admin, the transfer armed), the default
// permissions, a member's restriction (restricted, new) and adding members (empty, three picked
// with hits, searching, nobody found).

#include "gallery.h"

#include "src/features/modals/chat_admin/admin_pages.h"
#include "src/features/modals/chat_admin/user_multi_picker.h"
#include "src/features/modals/modals.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/completion.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace chat_admin_views {

namespace {

// Fills an AppState by hand with one chat, its members and the viewer's role, then opens the chat
// info modal on the page under test. A table of cases is registered in both themes during static
// initialization, and each entry builds its host only when the gallery asks for it. The host's
// constructor sets everything the modal reads from the state; what needs a live page, such as the
// armed transfer or the picker's contents, waits for showEvent. So the arming flag and the picker
// look have to be set between construction and show, which adminPage does.
constexpr QSize kAdminViewSize{1000, 900};

ChatMember adminPerson(const char *id, const char *name, const char *role, const char *gradient) {
    ChatMember m;
    m.id = QString::fromLatin1(id);
    m.name = QString::fromUtf8(name);
    m.initials = m.name.left(1);
    m.avatar = QString::fromLatin1(gradient);
    m.role = QString::fromLatin1(role);
    return m;
}

// Four people, one for each situation the pages need: the owner, who is also the signed-in user,
// an admin, a restricted member and a plain one. The admin's rights add up to 15 against the
// viewer's 0x3f (63), so bits 16 and 32 are off and the rights editor has both states to draw. The
// ids are referred to by the case table below, so renaming one here means changing it there.
QList<ChatMember> adminGalleryMembers() {
    ChatMember me = adminPerson("me", "Demo", "owner", "linear-gradient(135deg,#7C5CFF,#5B3BE8)");
    ChatMember mira = adminPerson("u_mira", "Мира", "admin", "linear-gradient(135deg,#FF8A65,#F4511E)");
    mira.rights = 1 | 2 | 4 | 8;
    mira.title = QStringLiteral("Модератор");
    ChatMember lev = adminPerson("u_lev", "Лев", "member", "linear-gradient(135deg,#FFB74D,#F57C00)");
    // A fixed value, not an offset from the current time, so the stored member is the same on each
    // run.
    lev.restrictedUntil = 1'900'000'000'000;
    lev.perms = 1 | 4;
    ChatMember vera = adminPerson("u_vera", "Вера", "member", "linear-gradient(135deg,#BA68C8,#8E24AA)");
    return {me, mira, lev, vera};
}

UserResult adminHit(const char *id, const char *name, const char *gradient) {
    UserResult u;
    u.id = QString::fromLatin1(id);
    u.name = QString::fromUtf8(name);
    u.initials = u.name.left(1);
    u.avatar = QString::fromLatin1(gradient);
    return u;
}

// The fake search returns this whole list whatever the query is, so the last hit appears under the
// query of the picked look although its name does not begin with it. The picked look toggles the
// first three, so the list must keep at least three entries.
QList<UserResult> adminHits() {
    return {adminHit("u_dir_1", "Алиса Орлова", "linear-gradient(135deg,#FF8A65,#F4511E)"),
            adminHit("u_dir_11", "Алиса Волкова", "linear-gradient(135deg,#4DB6AC,#00897B)"),
            adminHit("u_dir_21", "Алиса Белова", "linear-gradient(135deg,#64B5F6,#1E88E5)"),
            adminHit("u_dir_31", "Алиса Зайцева", "linear-gradient(135deg,#BA68C8,#8E24AA)"),
            adminHit("u_dir_2", "Алексей Морозов", "linear-gradient(135deg,#FFB74D,#F57C00)")};
}

Chat adminChat(bool channel) {
    Chat c;
    c.id = QString::fromLatin1(channel ? "ch_demo" : "g_team");
    c.name = QString::fromUtf8(channel ? "Мой канал" : "Команда");
    c.kind = QString::fromLatin1(channel ? "channel" : "group");
    c.group = true;
    c.ownerId = QStringLiteral("me");
    c.av = QStringLiteral("linear-gradient(135deg,#64B5F6,#1E88E5)");
    c.txt = QStringLiteral("К");
    return c;
}

// The looks none and empty both leave the picker alone: none is for pages that have no picker, and
// empty is the add members page as it opens.
enum class PickerLook { none, empty, picked, searching, nobody };

class AdminPageHost : public QWidget {
public:
    AdminPageHost(AppTheme theme, bool channel, const char *role, const char *view, const char *member) {
        resize(kAdminViewSize);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Demo"};
        const Chat chat = adminChat(channel);
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        ChatAdminState admin;
        admin.myRole = QString::fromLatin1(role);
        admin.myRights = 0x3f;
        // The sum is 103: bits 8 and 16 stay off, so the permissions page shows switches in both
        // positions.
        admin.defaultPerms = 1 | 2 | 4 | 32 | 64;
        state->admin.adminStates.insert(chat.id, admin);
        state->admin.members.insert(chat.id, adminGalleryMembers());
        state->admin.chatInfoChatId = chat.id;
        state->admin.chatInfoView = QString::fromLatin1(view);
        // The first character is read without a null check, so a case with no member has to pass
        // an empty string, not a null pointer.
        if (*member) state->admin.adminEditMemberId = QString::fromLatin1(member);
        state->overlays.modal = QStringLiteral("chatInfo");
        // Created last, when the chat, the role, the members and the page name are already in the
        // state it is built on.
        modal = new ChatInfoModal(*state, this);
        modal->setGeometry(rect());
    }
    ~AdminPageHost() override {
        // The modal is built on the state, so it goes before the state is disposed of. Deleting it
        // by hand also takes it off the child list, so ~QWidget does not delete it again. The gate
        // in _never is a member and is destroyed only after this body, so it outlasts the modal
        // and its pending search.
        delete modal;
        state->dispose();
    }
    AppState *state = nullptr;
    ChatInfoModal *modal = nullptr;
    bool armTransfer = false;
    PickerLook picker = PickerLook::none;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        // Several turns, because work handled in one turn can queue more for the next, and the
        // page is looked up right after this.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (armTransfer) {
            if (auto *page = dynamic_cast<chatadmin::AdminEditView *>(modal->page())) {
                if (page->transferButton()) {
                    QWidget *button = page->transferButton();
                    // A press and a release at the button's centre make a real click, so the page
                    // arms itself through its own handler. sendEvent delivers synchronously, which
                    // is why both events can live on the stack.
                    const QPoint at = button->rect().center();
                    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                                      Qt::LeftButton, {});
                    // No button is held any more once the release arrives, hence the empty set of
                    // buttons here.
                    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, {},
                                        {});
                    QCoreApplication::sendEvent(button, &press);
                    QCoreApplication::sendEvent(button, &release);
                }
            }
        }
        if (picker != PickerLook::none) _arrangePicker();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

private:
    void _arrangePicker() {
        auto *page = dynamic_cast<chatadmin::AddMembersView *>(modal->page());
        if (!page) return;
        chatadmin::UserMultiPicker *p = page->picker();
        switch (picker) {
        case PickerLook::none:
        case PickerLook::empty: return;
        case PickerLook::picked: {
            // The search is replaced before the query is set in each branch, so the query never
            // reaches the picker's own search.
            p->setSearch([](QString) -> QCoro::Task<QList<UserResult>> { co_return adminHits(); });
            const QList<UserResult> hits = adminHits();
            for (int i = 0; i < 3; ++i) p->toggle(hits.at(i));
            p->setQuery(QStringLiteral("Алис"));
            break;
        }
        case PickerLook::searching:
            // The lambda only forwards the gate to a static coroutine. A parameter is copied into
            // the coroutine's frame, while a capture would stay in the lambda object and could be
            // gone by the time the coroutine resumes.
            p->setSearch([gate = &_never](QString) { return _neverAnswers(gate); });
            p->setQuery(QStringLiteral("Алис"));
            break;
        case PickerLook::nobody:
            p->setSearch([](QString) -> QCoro::Task<QList<UserResult>> { co_return QList<UserResult>{}; });
            p->setQuery(QStringLiteral("Юлиан"));
            break;
        }
        // Starts the search at once with the query set above, so the view does not depend on a
        // typing delay.
        p->searchNow();
        state->notify();  // the modal fits the panel to the page
    }

    // A search that stays in flight for as long as the view is shown.
    static QCoro::Task<QList<UserResult>> _neverAnswers(Completion *gate) {
        // Nothing in this host completes the gate, so the coroutine stays suspended here and the
        // picker keeps its searching state.
        co_await Completion::wait(QPointer<Completion>(gate));
        co_return QList<UserResult>{};
    }

    Completion _never;
};

QWidget *adminPage(AppTheme theme, bool channel, const char *role, const char *view, const char *member,
                   bool arm = false, PickerLook picker = PickerLook::none) {
    auto *host = new AdminPageHost(theme, channel, role, view, member);
    host->armTransfer = arm;
    host->picker = picker;
    return host;
}

struct AdminGalleryCase {
    const char *name;
    bool channel;
    const char *role;
    const char *view;
    const char *member;
    bool arm;
    PickerLook picker;
};

// Eleven cases in two themes make 22 views. Rows with the same page differ in one thing that
// matters: the restrict page is opened on a restricted member and on a plain one, and the armed
// transfer repeats the first row with the arm flag set.
constexpr AdminGalleryCase kAdminGalleryCases[] = {
    {"admin_edit_group_owner", false, "owner", "adminEdit", "u_mira", false, PickerLook::none},
    {"admin_edit_channel", true, "owner", "adminEdit", "u_vera", false, PickerLook::none},
    {"admin_edit_cached_admin", false, "admin", "adminEdit", "u_vera", false, PickerLook::none},
    {"admin_edit_transfer_armed", false, "owner", "adminEdit", "u_mira", true, PickerLook::none},
    {"admin_permissions", false, "owner", "permissions", "", false, PickerLook::none},
    {"admin_restrict_restricted", false, "owner", "restrict", "u_lev", false, PickerLook::none},
    {"admin_restrict_new", false, "owner", "restrict", "u_vera", false, PickerLook::none},
    {"add_members_empty", false, "owner", "addMembers", "", false, PickerLook::empty},
    {"add_members_picked", false, "owner", "addMembers", "", false, PickerLook::picked},
    {"add_members_searching", true, "owner", "addMembers", "", false, PickerLook::searching},
    {"add_members_nobody", false, "owner", "addMembers", "", false, PickerLook::nobody},
};

// Every case in both themes; the light one's name ends in "_light".
[[maybe_unused]] const bool kChatAdminViewsAdded = [] {
    for (const AdminGalleryCase &c : kAdminGalleryCases) {
        for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
            const QString name =
                QString::fromLatin1(c.name) + (theme == AppTheme::light ? QStringLiteral("_light") : QString());
            // Both captures are copies: c is a reference in the loop, but capturing it by value
            // copies the whole case, whose strings are literals and stay valid.
            Gallery::add({name, kAdminViewSize, [c, theme] {
                              return adminPage(theme, c.channel, c.role, c.view, c.member, c.arm, c.picker);
                          }});
        }
    }
    return true;
}();

}  // namespace

}  // namespace chat_admin_views
