// The member administration pages inside the chat info modal, offscreen and in both themes,
// against the facade's family fakes: the rights editor's rows, saving and the two-tap ownership
// transfer with its answer; the default permissions and a member's restriction; the people
// picker's searches (debounce fired by hand) and adding the people picked.

#include "features/modals/chat_admin/admin_pages.h"
#include "features/modals/chat_admin/picker_parts.h"
#include "features/modals/chat_admin/user_multi_picker.h"
#include "features/modals/chat_info/chat_info_modal.h"
#include "features/modals/modals.h"
#include "fakes/fake_tolvar_families.h"
#include "l10n/l10n.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_rows.h"
#include "widgets/virtual_list.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace chat_admin_pages_test {

using namespace Qt::Literals::StringLiterals;
using namespace chatadmin;
using testing_support::pump;

namespace {

// Drives the real chat info modal with synthetic clicks and keys, then checks three things: what
// the pages show, which calls reached the fake service and which view the state moved to. The
// fixture fills the state with a group and a channel, and its open() writes the role, the view and
// the member before it builds a new modal, because the pages take their starting values from
// there. Service answers can be scripted, held back and released, which lets a test look at a page
// between a request and its reply. The time is fixed at this value in milliseconds, so restriction
// ends can be compared exactly.
constexpr qint64 kNow = 1'750'000'000'000;

// The picker's search delay, fired by the test.
class ManualDebounce : public PickerDebounce {
public:
    // The delay is ignored and a new callback replaces the one before, so several keystrokes end
    // in a single pending search.
    void restart(std::chrono::milliseconds, std::function<void()> fire) override {
        _fire = std::move(fire);
        _pending = true;
    }
    void cancel() override { _pending = false; }
    bool pending() const override { return _pending; }
    // Does nothing unless a callback is pending, so a cancelled search cannot run. The flag is
    // cleared and the callback copied before the call, because the callback may itself call
    // restart(), which would replace _fire while it is still running.
    void fire() {
        if (!_pending) return;
        _pending = false;
        const auto f = _fire;
        f();
    }

private:
    std::function<void()> _fire;
    bool _pending = false;
};

ChatMember person(const char *id, const char *name, const char *role, qint64 rights = 0, const char *title = "") {
    ChatMember m;
    m.id = QString::fromLatin1(id);
    m.name = QString::fromUtf8(name);
    m.role = QString::fromLatin1(role);
    m.rights = rights;
    m.title = QString::fromUtf8(title);
    return m;
}

UserResult user(const char *id, const char *name) {
    UserResult u;
    u.id = QString::fromLatin1(id);
    u.name = QString::fromUtf8(name);
    return u;
}

// Packs the error as an exception pointer, the form in which the fake service is told to fail a
// call. The message is read as UTF-8 because some tests pass Cyrillic reasons.
std::exception_ptr rpcFailure(RpcCode code, const char *message) {
    return std::make_exception_ptr(RpcError(code, QString::fromUtf8(message)));
}

// The parameter is the theme, so each TEST_P body runs once per theme with a fresh fixture.
class ChatAdminPagesTest : public ::testing::TestWithParam<AppTheme> {
protected:
    ChatAdminPagesTest() {
        state.service = &facade;
        state.settings.reduceMotion = true;
        state.auth().user = AuthUser{u"me"_s, u"Demo"_s};
        state.setClock([] { return QDateTime::fromMSecsSinceEpoch(kNow); });
        Chat group;
        group.id = u"g"_s;
        group.name = u"Команда"_s;
        group.kind = u"group"_s;
        group.group = true;
        group.ownerId = u"me"_s;
        // The channel starts as a copy of the group and so has the same owner; only id, name and
        // kind are changed.
        Chat channel = group;
        channel.id = u"ch"_s;
        channel.name = u"Новости"_s;
        channel.kind = u"channel"_s;
        state.chats = {group, channel};
        state.openChat.activeChatId = u"g"_s;
        // Rights 2 | 32 are 34: bit 1 is off, which leaves the saving test something to switch on,
        // and bit 32 is one that a non-owner sees no row for.
        ChatMember admin = person("u2", "Аня", "admin", 2 | 32, "Модератор");
        admin.anon = true;
        ChatMember restricted = person("u3", "Борис", "member");
        // One hour after the fixed clock, so the restriction is still running. Its perms of 1
        // differ from the usual defaults of 1 | 2, which shows whose bits a page started from.
        restricted.restrictedUntil = kNow + 3'600'000;
        restricted.perms = 1;
        // Both chats get the same four people, so differences between the group and the channel
        // cases come from the chat and not from its members.
        const QList<ChatMember> list{person("me", "Demo", "owner"), admin, restricted, person("u4", "Вера", "member")};
        state.admin.members.insert(u"g"_s, list);
        state.admin.members.insert(u"ch"_s, list);
        window.resize(900, 900);
    }
    ~ChatAdminPagesTest() override {
        // The modal goes first because it works on the state. Left to its parent window, it would
        // be deleted only after dispose() had run.
        delete modal;
        state.dispose();
    }

    // Can be called repeatedly within a test. It overwrites the chat's admin state and deletes the
    // previous modal, so page pointers taken before the call are dangling afterwards. Member
    // lists, scripted answers and recorded calls are left as they were.
    void open(const QString &chatId, const QString &view, const QString &memberId = {}, const char *role = "owner",
              qint64 defaults = 1 | 2) {
        state.appearance.theme = GetParam();
        ChatAdminState admin;
        admin.myRole = QString::fromLatin1(role);
        // 0x3f is 63, the six right bits from 1 to 32, so in the cases with the "admin" role it is
        // the role and not a lacking right that hides rows.
        admin.myRights = 0x3f;
        admin.defaultPerms = defaults;
        state.admin.adminStates.insert(chatId, admin);
        state.admin.chatInfoChatId = chatId;
        state.admin.chatInfoView = view;
        state.admin.adminEditMemberId = memberId.isEmpty() ? std::nullopt : std::optional<QString>(memberId);
        state.overlays.modal = u"chatInfo"_s;
        delete modal;
        modal = new ChatInfoModal(state, &window);
        modal->setGeometry(window.rect());
        modal->show();
        window.show();
        pump();
    }
    template <class View>
    View *page() const {
        // Gives null when the modal shows a page of another type. Ask again after anything that
        // may switch the view, since a switch replaces the page object.
        return dynamic_cast<View *>(modal->page());
    }
    static void click(QWidget *w) {
        // A failed assertion here returns from click() alone; the calling test is marked as failed
        // but goes on.
        ASSERT_TRUE(w);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                // Buttons low on a page can lie outside the scroll area's visible part, so the
                // nearest scroll area brings the widget into view first. The pump after the loop
                // lets that settle before the click is sent.
                area->ensureWidgetVisible(w);
                break;
            }
        }
        pump();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump();
    }
    static void clickRow(VirtualList *list, int row) {
        // The rows are not widgets of their own, so the click goes to the viewport at the row's
        // centre. The rectangle has to be read after scrolling, because scrolling moves it.
        list->ensureVisible(row);
        pump();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center().toPoint());
        pump();
    }
    QString toast() const { return state.composer.toast.value_or(QString()); }

    /// The add page's picker with a debounce the test fires.
    ManualDebounce *manual(UserMultiPicker *picker) {
        // Ownership passes to the picker, and the raw pointer is taken before the move. It may be
        // used only while the picker keeps this debounce, so not after the next open().
        auto owned = std::make_unique<ManualDebounce>();
        ManualDebounce *raw = owned.get();
        picker->setDebounce(std::move(owned));
        return raw;
    }
    /// Replaces the search text as typing would.
    static void type(UserMultiPicker *picker, const QString &text) {
        QWidget *editor = picker->field()->input()->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        // One key event per character with its text, Cyrillic ones too.
        for (const QChar ch : text) {
            // The text travels in the event itself, with no key code, so the result does not
            // depend on a keyboard layout. The loop steps through UTF-16 units, which suits the
            // texts typed here; a character outside the basic plane would arrive as two halves.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(editor, &press);
            QCoreApplication::sendEvent(editor, &release);
        }
        pump();
    }
    static QStringList hitIds(const UserMultiPicker *picker) {
        QStringList out;
        for (const UserResult &u : picker->results()) out << u.id;
        return out;
    }

    // Members are destroyed in reverse order, so the service outlives the state that points to it,
    // and the state outlives the window.
    fakes::FakeTolvarService facade;
    AppState state;
    QWidget window;
    ChatInfoModal *modal = nullptr;
};

// ---- Rights editor ----------------------------------------------------------------------------

TEST_P(ChatAdminPagesTest, RightsRowsFollowTheRoleAndTheKind) {
    struct Case {
        const char *label;
        const char *chat;
        const char *role;
        const char *member;
        bool appointRow, transfer, anonRow, demote;
    };
    // The role comes from the stored admin state: in the "cached admin" case the chat's ownerId is
    // still "me", yet the owner's rows are gone. The anonymity row depends on the kind, and the
    // demote button on the edited member being an admin already. An unknown member is treated like
    // one without rights.
    const Case cases[] = {
        {"group owner, admin", "g", "owner", "u2", true, true, true, true},
        {"group owner, member", "g", "owner", "u4", true, true, true, false},
        {"cached admin", "g", "admin", "u4", false, false, true, false},
        {"channel owner", "ch", "owner", "u4", true, true, false, false},
        {"missing member", "g", "owner", "nobody", true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        open(QString::fromLatin1(c.chat), u"adminEdit"_s, QString::fromLatin1(c.member), c.role);
        AdminEditView *view = page<AdminEditView>();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->toggles()->rowOf(kAppointAdminsBit) != nullptr, c.appointRow);
        EXPECT_EQ(view->transferButton() != nullptr, c.transfer);
        EXPECT_EQ(view->anonRow() != nullptr, c.anonRow);
        EXPECT_EQ(view->demoteButton() != nullptr, c.demote);
    }
}

TEST_P(ChatAdminPagesTest, SavingSendsThePagesValuesAndGoesToTheMembers) {
    struct Case {
        const char *label;
        const char *chat;
        const char *role;
        const char *title;  // typed into the title field
        qint64 rights;
        QString sentTitle;
        bool anon;
    };
    // u2 comes with rights 2 | 32, anonymity on and the title "Модератор"; each case flips
    // "Менять инфо" (bit 1) on.
    const Case cases[] = {
        {"owner, new title", "g", "owner", "  Редактор ", 1 | 2 | 32, u"Редактор"_s, false},
        {"cached admin keeps bit 32", "g", "admin", "Редактор", 1 | 2 | 32, u"Редактор"_s, false},
        {"blank title", "g", "owner", "   ", 1 | 2 | 32, QString(), false},
        {"channel sends the stored flag", "ch", "owner", "Редактор", 1 | 2 | 32, u"Редактор"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString chatId = QString::fromLatin1(c.chat);
        open(chatId, u"adminEdit"_s, u"u2"_s, c.role);
        AdminEditView *view = page<AdminEditView>();
        ASSERT_TRUE(view);
        // Turns 34 into 35. Later cases open u2 again and expect 35 too, so the save must leave
        // the state's own copy of u2 at 34; a stored 35 would be toggled back down to 34.
        click(view->toggles()->rowOf(1));
        // A channel has no such row, so nothing is clicked there and the stored true must be sent
        // unchanged. Otherwise a save would silently drop the flag.
        if (view->anonRow()) click(view->anonRow());  // on -> off
        view->titleController().setValue({QString::fromUtf8(c.title), {}});
        // The fake's record grows over the cases, so the count is compared with its value just
        // before the click.
        const int before = facade.callCount(u"setMemberRole"_s);
        click(view->saveButton());
        EXPECT_EQ(state.admin.chatInfoView, u"members"_s);
        ASSERT_EQ(facade.callCount(u"setMemberRole"_s), before + 1);
        const QVariantList args = facade.calls(u"setMemberRole"_s).last();
        // The arguments are chat, member, admin or not, rights, title and anonymity. The title
        // goes out trimmed, so one made of spaces is sent as empty.
        EXPECT_EQ(args, (QVariantList{chatId, u"u2"_s, true, c.rights, c.sentTitle, c.anon}));
    }
}

TEST_P(ChatAdminPagesTest, TransferTakesTwoTapsOnOnePageAndLeavingStartsOver) {
    open(u"g"_s, u"adminEdit"_s, u"u4"_s);
    click(page<AdminEditView>()->transferButton());
    EXPECT_TRUE(page<AdminEditView>()->transferArmed());
    EXPECT_EQ(page<AdminEditView>()->transferButton()->label(),
              l10n::tr("Точно передать владение? Действие необратимо"));
    // The warning is read whole, in a smaller size, not cut.
    EXPECT_EQ(page<AdminEditView>()->transferButton()->shownLabel(), page<AdminEditView>()->transferButton()->label());
    EXPECT_EQ(facade.callCount(u"transferOwnership"_s), 0);

    // Away and back: a new page, unarmed.
    state.setChatInfoView(u"members"_s);
    pump();
    state.setChatInfoView(u"adminEdit"_s);
    pump();
    // Stops the test here if the page did not come back, since the next lines dereference it.
    ASSERT_TRUE(page<AdminEditView>());
    EXPECT_FALSE(page<AdminEditView>()->transferArmed());
    // On the new page this tap counts as the first again: it arms the button and sends nothing.
    // Had the old arming survived, the ownership would already be gone.
    click(page<AdminEditView>()->transferButton());
    EXPECT_EQ(facade.callCount(u"transferOwnership"_s), 0);
    click(page<AdminEditView>()->transferButton());
    // Comparing the whole record also proves that the three taps made exactly one call.
    EXPECT_EQ(facade.calls(u"transferOwnership"_s), (QList<QVariantList>{{u"g"_s, u"u4"_s}}));
    EXPECT_EQ(state.admin.chatInfoView, u"members"_s);
}

TEST_P(ChatAdminPagesTest, TheOwnersRowAndTransferFollowTheRoleWhileThePageIsOpen) {
    open(u"g"_s, u"adminEdit"_s, u"u4"_s, "admin");
    AdminEditView *view = page<AdminEditView>();
    ASSERT_TRUE(view);
    // u4 is a plain member, so the page starts from the group default of 31, and switching off 8
    // leaves 23. A page that was rebuilt, or that reread its start on a role change, would show 31
    // again.
    click(view->toggles()->rowOf(8));  // "Закреплять сообщения" off: the edit outlives the changes
    const auto shows = [&](bool owner) {
        SCOPED_TRACE(owner ? "owner" : "admin");
        ASSERT_EQ(page<AdminEditView>(), view) << "the same page, rebuilt";
        ModToggleRow *appoint = view->toggles()->rowOf(kAppointAdminsBit);
        // A row counts as gone whether it was removed or merely hidden, so the check holds for
        // either way of doing it.
        EXPECT_EQ(appoint != nullptr && appoint->isVisibleTo(view), owner);
        EXPECT_EQ(view->transferButton() != nullptr && view->transferButton()->isVisibleTo(view), owner);
        EXPECT_FALSE(view->toggles()->rowOf(8)->value());
        EXPECT_EQ(view->rights(), 31 & ~8);
    };
    // Becoming the owner, losing that and regaining it shows that the row and the button can
    // appear, disappear and appear again on one page object.
    for (const char *role : {"owner", "admin", "owner"}) {
        // Writing the field alone tells nobody; the notify() that follows is what makes the open
        // page look at the role again.
        state.admin.adminStates[u"g"_s].myRole = QString::fromLatin1(role);
        state.notify();
        pump();
        shows(QLatin1String(role) == "owner"_L1);
    }
    // The button that came back works as the first one would.
    click(view->transferButton());
    click(view->transferButton());
    EXPECT_EQ(facade.calls(u"transferOwnership"_s), (QList<QVariantList>{{u"g"_s, u"u4"_s}}));
}

TEST_P(ChatAdminPagesTest, TakingTheRightsAwayDemotes) {
    open(u"g"_s, u"adminEdit"_s, u"u2"_s);
    // One tap is enough here, unlike the transfer. The call carries false with rights 0, no title
    // and no anonymity, so nothing of u2's former settings is sent along.
    click(page<AdminEditView>()->demoteButton());
    EXPECT_EQ(state.admin.chatInfoView, u"members"_s);
    EXPECT_EQ(facade.calls(u"setMemberRole"_s), (QList<QVariantList>{{u"g"_s, u"u2"_s, false, 0, QString(), false}}));
}

TEST_P(ChatAdminPagesTest, OnlyAnAcceptedTransferSaysSo) {
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        // The refused run leaves its message behind, and without the reset the later check for
        // silence would find it.
        state.composer.toast.reset();
        if (!accepted) facade.fail(u"transferOwnership"_s, rpcFailure(RpcCode::PermissionDenied, "no"));
        // Holding the answer opens a gap between the second tap and the reply. Without it the page
        // change and the message could not be told apart in time.
        facade.hold(u"transferOwnership"_s);
        open(u"g"_s, u"adminEdit"_s, u"u4"_s);
        click(page<AdminEditView>()->transferButton());
        click(page<AdminEditView>()->transferButton());
        // The page has gone at once; nothing is said before the server answers.
        EXPECT_EQ(state.admin.chatInfoView, u"members"_s);
        EXPECT_EQ(toast(), QString());
        facade.release(u"transferOwnership"_s);
        pump();
        EXPECT_EQ(toast(), accepted ? l10n::tr("Владение передано") : l10n::tr("Не удалось сохранить"));
    }
}

// ---- Permissions and restriction --------------------------------------------------------------

TEST_P(ChatAdminPagesTest, DefaultPermissionsOpenAsStoredAndSaveTheToggles) {
    // 0 is the telling value: a page that took it for "not set" would open with everything
    // allowed. After switching on 64, the calls must carry 64 and 1 | 2 | 64 = 67.
    for (const qint64 stored : {qint64(0), qint64(1 | 2)}) {
        SCOPED_TRACE(stored);
        open(u"g"_s, u"permissions"_s, {}, "owner", stored);
        PermissionsView *view = page<PermissionsView>();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->perms(), stored);
        for (const BitRow &row : permissionRows())
            EXPECT_EQ(view->toggles()->rowOf(row.bit)->value(), (stored & row.bit) != 0) << row.bit;
        click(view->toggles()->rowOf(64));
        EXPECT_TRUE(page<PermissionsView>()->toggles()->rowOf(64)->value());
        click(page<PermissionsView>()->saveButton());
        EXPECT_EQ(facade.calls(u"setDefaultPermissions"_s).last(), (QVariantList{u"g"_s, stored | 64}));
        // This page returns to the chat info, while the pages about a single member return to the
        // member list.
        EXPECT_EQ(state.admin.chatInfoView, u"info"_s);
    }
    // Without a stored state everything starts allowed.
    state.admin.adminStates.clear();
    state.admin.chatInfoView = u"permissions"_s;
    delete modal;
    // Built by hand because open() would insert an admin state again, and this check needs none to
    // exist.
    modal = new ChatInfoModal(state, &window);
    EXPECT_EQ(page<PermissionsView>()->perms(), 255);
}

TEST_P(ChatAdminPagesTest, RestrictionStartsAWeekAndSendsTheChosenEnd) {
    struct Case {
        const char *label;
        const char *member;
        int segment;  // -1 keeps "Неделя"
        qint64 until;
        qint64 perms;
    };
    // Perms follow the member: u3 is restricted and starts from its own 1, the others from the
    // defaults 1 | 2 = 3. A week is 7 * 86'400'000 = 604'800'000 ms counted from the fixed clock,
    // and "forever" is sent as 0 instead of a time.
    const Case cases[] = {
        {"week by default", "u4", -1, kNow + 604'800'000, 1 | 2},
        {"a day", "u4", 0, kNow + 86'400'000, 1 | 2},
        {"forever", "u3", 3, 0, 1},
        {"missing member", "nobody", -1, kNow + 604'800'000, 1 | 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        open(u"g"_s, u"restrict"_s, QString::fromLatin1(c.member));
        RestrictView *view = page<RestrictView>();
        ASSERT_TRUE(view);
        // The week is preselected even for u3, whose running restriction ends in an hour; the
        // stored end is not carried into the choice.
        EXPECT_EQ(view->segment()->selected(), 1);
        EXPECT_EQ(view->liftButton() != nullptr, QLatin1String(c.member) == "u3"_L1);
        if (c.segment >= 0) {
            // The segments are cells of one widget, so the click is aimed at the cell's rectangle
            // rather than at a child.
            QTest::mouseClick(view->segment(), Qt::LeftButton, {},
                              view->segment()->cellRect(c.segment).center().toPoint());
            EXPECT_EQ(view->segment()->selected(), c.segment);
        }
        click(view->restrictButton());
        EXPECT_EQ(facade.calls(u"restrictMember"_s).last(),
                  (QVariantList{u"g"_s, QString::fromLatin1(c.member), c.perms, c.until, false}));
        EXPECT_EQ(state.admin.chatInfoView, u"members"_s);
    }
    open(u"g"_s, u"restrict"_s, u"u3"_s);
    click(page<RestrictView>()->liftButton());
    // Lifting also sends an end of 0, just as "forever" does. The last argument tells them apart:
    // true lifts, false restricts.
    EXPECT_EQ(facade.calls(u"restrictMember"_s).last(), (QVariantList{u"g"_s, u"u3"_s, 0LL, 0LL, true}));
}

// ---- The picker and adding members ------------------------------------------------------------

TEST_P(ChatAdminPagesTest, OnlyTheNewestSearchShowsAndFailuresFindNobody) {
    open(u"g"_s, u"addMembers"_s);
    AddMembersView *view = page<AddMembersView>();
    ASSERT_TRUE(view);
    UserMultiPicker *picker = view->picker();
    ManualDebounce *debounce = manual(picker);

    type(picker, u"ан"_s);  // two characters: nothing is asked
    debounce->fire();
    EXPECT_EQ(facade.callCount(u"searchUsers"_s), 0);
    EXPECT_EQ(picker->statusText(), l10n::tr("Введите не меньше 3 символов"));

    // Keeps the search for "анн" unanswered while a newer one is typed, so that the two replies
    // arrive in the wrong order.
    facade.hold(u"searchUsers"_s);
    type(picker, u"анн"_s);
    debounce->fire();
    EXPECT_EQ(picker->statusText(), l10n::tr("Поиск…"));
    // Affects the calls made from here on; the one already held keeps waiting until release().
    facade.stopHolding(u"searchUsers"_s);
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("u7", "Борис"), user("u4", "Вера")});
    type(picker, u"бор"_s);
    debounce->fire();
    pump();
    EXPECT_EQ(facade.calls(u"searchUsers"_s), (QList<QVariantList>{{u"анн"_s}, {u"бор"_s}}));
    EXPECT_EQ(hitIds(picker), QStringList{u"u7"_s});  // u4 is a member already
    // The older reply arrives late and is dropped.
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("u8", "Анна")});
    facade.release(u"searchUsers"_s);
    pump();
    // u8 was never in the answer to "бор", so seeing it here would mean that the late reply had
    // replaced the newer hits.
    EXPECT_EQ(hitIds(picker), QStringList{u"u7"_s});

    // A failed search ends in the same text as an empty one: the old hits are cleared and no
    // separate error is shown.
    facade.fail(u"searchUsers"_s, rpcFailure(RpcCode::Unavailable, "down"));
    type(picker, u"@xyz"_s);
    debounce->fire();
    pump();
    EXPECT_TRUE(picker->results().isEmpty());
    EXPECT_EQ(picker->statusText(), l10n::tr("Никого не нашли"));
}

TEST_P(ChatAdminPagesTest, PickedPeopleStayAsChipsAndAddInOneCall) {
    open(u"g"_s, u"addMembers"_s);
    AddMembersView *view = page<AddMembersView>();
    UserMultiPicker *picker = view->picker();
    ManualDebounce *debounce = manual(picker);
    EXPECT_TRUE(view->leftOut().contains(u"me"_s));
    EXPECT_TRUE(view->leftOut().contains(u"u2"_s));

    // Nobody picked: dimmed and inert.
    EXPECT_TRUE(view->dimmed());
    click(view->addButton());
    EXPECT_EQ(facade.callCount(u"addMembers"_s), 0);

    // The reply names "me" first. As a member already, "me" is filtered out, so u7 becomes row 0
    // and u8 row 1.
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("me", "Demo"), user("u7", "Борис"), user("u8", "Анна")});
    type(picker, u"ann"_s);
    debounce->fire();
    pump();
    ASSERT_EQ(hitIds(picker), (QStringList{u"u7"_s, u"u8"_s}));
    // Row 1 is clicked before row 0 on purpose: the picking order becomes u8, u7, which differs
    // from the order of the hits, so the chips reveal which of the two they follow.
    clickRow(picker->list(), 1);
    clickRow(picker->list(), 0);
    EXPECT_EQ(view->addButtonLabel(), l10n::tr("Добавить") + u" (2)"_s);
    EXPECT_FALSE(view->dimmed());

    // New hits without them: both stay picked, as chips.
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("u9", "Глеб")});
    type(picker, u"глеб"_s);
    debounce->fire();
    pump();
    EXPECT_EQ(hitIds(picker), QStringList{u"u9"_s});
    ASSERT_EQ(picker->selected().size(), 2);
    ASSERT_TRUE(picker->chips()->isVisible());
    // Un-pick Анна through her chip, pick her again: she moves to the end.
    const QList<QRectF> chips = picker->chips()->chipRects(picker->chips()->width());
    ASSERT_EQ(chips.size(), 2);
    // Chips stand in picking order, so chip 0 is u8. Removing it leaves u7, the toggle below puts
    // u8 behind it, and the click on row 0 adds u9.
    QTest::mouseClick(picker->chips(), Qt::LeftButton, {}, chips.at(0).center().toPoint());
    pump();
    EXPECT_EQ(view->picked().size(), 1);
    picker->toggle(user("u8", "Анна"));
    clickRow(picker->list(), 0);
    QStringList picked;
    for (const UserResult &u : view->picked()) picked << u.id;
    EXPECT_EQ(picked, (QStringList{u"u7"_s, u"u8"_s, u"u9"_s}));

    // A second tap while the call runs sends nothing more.
    facade.hold(u"addMembers"_s);
    click(view->addButton());
    EXPECT_TRUE(view->busy());
    EXPECT_TRUE(view->dimmed());
    auto *effect = dynamic_cast<QGraphicsOpacityEffect *>(view->addButton()->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.6);
    click(view->addButton());
    EXPECT_EQ(facade.callCount(u"addMembers"_s), 1);
    facade.release(u"addMembers"_s);
    pump();
    // The ids go out in picking order, all in one call.
    EXPECT_EQ(facade.calls(u"addMembers"_s).first(), (QVariantList{u"g"_s, picked}));
    EXPECT_EQ(state.admin.chatInfoView, u"members"_s);
    EXPECT_EQ(toast(), l10n::tr("Участники добавлены"));
}

TEST_P(ChatAdminPagesTest, ChipsAreLaidOutAgainForNewPeopleAndANewFontScale) {
    state.appearance.theme = GetParam();
    // Stands alone, without the modal and with no callbacks, so the theme has to be set here
    // instead of by open().
    ChipFlow chips(state, {});
    chips.setUsers({user("u7", "Борис")});
    ASSERT_EQ(chips.chipRects(400).size(), 1);
    // chipRects() was already asked for one person at this width, so a layout remembered by width
    // alone would still return a single chip.
    chips.setUsers({user("u7", "Борис"), user("u8", "Анна Каренина")});
    const QList<QRectF> before = chips.chipRects(400);
    ASSERT_EQ(before.size(), 2);
    EXPECT_GT(before.at(1).width(), before.at(0).width());

    state.appearance.fontScale = 1.3;  // as the setter would, without storing it for the next test
    // The width stays at 400, so this notification is the only hint that the remembered sizes are
    // out of date.
    state.notify();
    const QList<QRectF> after = chips.chipRects(400);
    ASSERT_EQ(after.size(), 2);
    EXPECT_GT(after.at(0).height(), before.at(0).height());
    EXPECT_GT(after.at(1).width(), before.at(1).width());
    // The last chip lies in the lowest line, so its bottom edge is the height needed. It is
    // rounded up: a bottom of 40.2 needs 41 pixels, and 40 would cut the chip.
    EXPECT_EQ(chips.heightForWidth(400), int(std::ceil(after.at(1).bottom())));
}

TEST_P(ChatAdminPagesTest, ARefusalKeepsThePageAndTheSelection) {
    struct Case {
        const char *label;
        RpcCode code;
        const char *message;
        QString toast;
    };
    // A failed precondition carries a reason meant for people, which is shown trimmed. The text of
    // an unavailable service is not shown; a general message takes its place. As the two toasts
    // differ, one left over from the first case cannot satisfy the second.
    const Case cases[] = {
        {"refused with a reason", RpcCode::FailedPrecondition, " Она запретила добавлять себя ",
         u"Она запретила добавлять себя"_s},
        {"unavailable", RpcCode::Unavailable, "connection lost", l10n::tr("Не удалось добавить участников")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        open(u"g"_s, u"addMembers"_s);
        AddMembersView *view = page<AddMembersView>();
        view->picker()->toggle(user("u7", "Борис"));
        facade.fail(u"addMembers"_s, rpcFailure(c.code, c.message));
        click(view->addButton());
        pump();
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(state.admin.chatInfoView, u"addMembers"_s);
        // The same page object must survive the refusal. The checks below read through the old
        // pointer, so a mismatch has to end the test here.
        ASSERT_EQ(page<AddMembersView>(), view);
        EXPECT_FALSE(view->busy());
        // The page and its picker are asked separately, since both must still hold the person for
        // another attempt to work.
        EXPECT_EQ(view->picked().size(), 1);
        EXPECT_EQ(view->picker()->selected().size(), 1);
    }
}

TEST_P(ChatAdminPagesTest, LeftOutIdsAreRebuiltOnlyForANewMemberListAndNewMembersLeaveTheHits) {
    open(u"g"_s, u"addMembers"_s);
    AddMembersView *view = page<AddMembersView>();
    UserMultiPicker *picker = view->picker();
    ManualDebounce *debounce = manual(picker);
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("u7", "Борис"), user("u8", "Анна")});
    type(picker, u"ann"_s);
    debounce->fire();
    pump();
    ASSERT_EQ(hitIds(picker), (QStringList{u"u7"_s, u"u8"_s}));
    // The difference is what counts, so the test does not depend on how often the ids were built
    // while the page opened.
    const int builds = view->leftOutBuilds();
    state.notify();  // the same list
    pump();
    EXPECT_EQ(view->leftOutBuilds(), builds);
    // Борис joins: he leaves the hits on show at once.
    QList<ChatMember> more = state.admin.members.value(u"g"_s);
    more << person("u7", "Борис", "member");
    state.admin.members.insert(u"g"_s, more);
    state.notify();
    pump();
    EXPECT_EQ(view->leftOutBuilds(), builds + 1);
    EXPECT_TRUE(view->leftOut().contains(u"u7"_s));
    EXPECT_EQ(hitIds(picker), QStringList{u"u8"_s});
    // Looks at the list widget as well as at results(): row 0 must now answer with u8's key, or a
    // click there would still pick the person who has just joined.
    EXPECT_EQ(picker->list()->hitTest(picker->list()->rowRect(0).center()).key, u"u:u8"_s);
}

// The function at the end turns the parameter into the suffix of the test name, so a failure says
// which theme it happened in.
INSTANTIATE_TEST_SUITE_P(Themes, ChatAdminPagesTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "dark" : "light"; });

}  // namespace

}  // namespace chat_admin_pages_test
