// The chat info modal offscreen against the fake server: every row opens its page at once and its
// fetch reaches the server, the link and the photo, the action rows, banning and unbanning with
// their reloads and failures, the way back from the filtered pages, and the ways to close.

#include "features/modals/chat_info/chat_info_modal.h"
#include "features/modals/chat_info/chat_info_pages.h"
#include "features/modals/chat_info/member_rows.h"
#include "l10n/l10n.h"
#include "open_chat_fixture.h"
#include "platform/clipboard/clipboard.h"
#include "support/ui_test.h"
#include "util/tolvar_links.h"
#include "widgets/glass_surface.h"
#include "widgets/virtual_list.h"

#include <QScrollArea>
#include <QTest>

#include <mutex>

namespace chat_info_modal_test {

using namespace open_chat_testing;
using namespace Qt::Literals::StringLiterals;
using namespace chatinfo;
using testing_support::pump;
using testing_support::savePicture;

namespace {

// One member as the fake server keeps it. The fixture fills these by position (id, name, role,
// title, then the restriction time), so the order of the fields matters; a row that leaves out the
// last value gets 0.
struct Person {
    std::string id, name, role, title;
    qint64 restrictedUntil = 0;
};

// The server's members of "g" and "ch", changed by bans and unbans.
struct Members {
    // The handlers hold this while they read or change what follows. The tests write without it,
    // but do so before open() starts the modal.
    std::mutex mutex;
    std::map<std::string, std::vector<Person>> byChat;
    bool refuseBans = false;
};

// Drives the modal over a state and a scripted server. The constructor seeds two chats and their
// members, open() builds the modal and waits for its first data, and a ban or unban changes the
// shared Members, so the next GetChatMembers shows its effect.
class ChatInfoModalTest : public OpenChatTest {
protected:
    // "g" has a tag and a photo and "ch" has neither; the link and photo test needs both kinds.
    // Both belong to u1, the owner that GetChatAdminState reports.
    ChatInfoModalTest() {
        Chat group = row(u"g"_s, u"Команда"_s, true, u"group"_s);
        group.ownerId = u"u1"_s;
        group.username = u"team"_s;
        group.avatarUrl = u"/media/team.jpg"_s;
        group.description = u"Рабочая группа"_s;
        group.av = u"linear-gradient(135deg,#FF8A00,#E52E71)"_s;
        group.txt = u"К"_s;
        Chat channel = row(u"ch"_s, u"Новости"_s, true, u"channel"_s);
        channel.ownerId = u"u1"_s;
        channel.memberCount = 1200;
        state->chats = {group, channel};
        state->openChat.activeChatId = u"g"_s;
        // Five people, and each filter keeps a different number: four for "all" (u1 to u4), two
        // for "admins" (u1, u2) and one for "banned" (u5). The tests tell by the size which list
        // has arrived, so a new person here changes their expected counts.
        members->byChat["g"] = {{"u1", "Demo User", "owner", ""},
                                {"u2", "Аня", "admin", "Модератор"},
                                {"u3", "Борис", "member", "", 1'760'000'000'000},
                                {"u4", "Вера", "member", ""},
                                {"u5", "Глеб", "banned", ""}};
        members->byChat["ch"] = {{"u1", "Demo User", "owner", ""}, {"u4", "Вера", "member", ""}};
        _serve();
    }
    // Runs while window, clipboard and state still exist. Deleting the modal first also takes it
    // out of its parent's children, so window does not delete it again.
    ~ChatInfoModalTest() override { delete modal; }

    // Sets the theme, size and chat in the state before the modal is built from it, and may be
    // called again in one test: the previous modal is deleted first. A failed wait returns from
    // this helper alone, not from the test that called it.
    void open(const QString &chatId, int width = 1280, AppTheme theme = AppTheme::dark) {
        state->appearance.theme = theme;
        window.resize(width, 800);
        state->openChatInfo(chatId);
        delete modal;
        modal = new ChatInfoModal(*state, &window);
        modal->setGeometry(window.rect());
        modal->show();
        window.show();
        // Both answers are needed before a tap: the rows depend on the viewer's role and rights,
        // and the member list must be back. At least two fits "g" with four and "ch" with two, and
        // it rejects a one-person banned list left from an earlier page.
        ASSERT_TRUE(
            settle([&] { return state->admin.members.value(chatId).size() >= 2 && state->adminState(chat(chatId)); }));
        pump();
    }
    Chat chat(const QString &id) { return *state->chatById(id); }
    InfoView *info() const { return dynamic_cast<InfoView *>(modal->page()); }
    template <class View>
    View *page() const {
        // Null when the page is of another class. Members and admins share MembersView, so the
        // class alone does not tell those two apart; adminsOnly() does.
        return dynamic_cast<View *>(modal->page());
    }
    /// Clicks the middle of `w` as the pointer would: brought into view, on the child under it.
    static void click(QWidget *w) {
        ASSERT_TRUE(w);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                area->ensureWidgetVisible(w);
                break;
            }
        }
        pump();
        const QPoint middle = w->rect().center();
        // QTest delivers the event straight to the widget it is given, with no hit test of its
        // own, so the deepest child at the middle is looked up here and the point is mapped into
        // its coordinates. Without a child there, the widget itself is clicked.
        QWidget *target = w->childAt(middle);
        if (!target) target = w;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, middle));
    }
    /// Clicks element `element` of list row `row`.
    static void clickElement(VirtualList *list, MemberRows &rows, int row, int element) {
        list->ensureVisible(row);  // scrolled into view, as a person would
        pump();                    // the list measures the rows it shows at paint
        const RowLayout layout = rows.layoutRow(row, list->viewport()->width());
        for (const RowElement &e : layout.elements) {
            if (e.id != element) continue;
            // Element rectangles start at the row's own corner. With the row at (0, 120) and an
            // element centred at (300, 20), the click lands at (300, 140) in the viewport.
            const QPointF at = list->rowRect(row).topLeft() + e.rect.center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.toPoint());
            return;
        }
        ADD_FAILURE() << "row " << row << " has no element " << element;
    }
    /// The row showing member `id`'s card, or -1.
    static int cardRow(MemberRows &rows, const QString &id) {
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.rowType(r) == MemberRows::RowType::card && rows.memberAt(r)->id == id) return r;
        return -1;
    }
    /// The filters of GetChatMembers so far.
    std::vector<std::string> filters() {
        // Collects the text the client sent, before the handler turns an empty filter into "all".
        // A check for "all" therefore proves that the client named it.
        std::vector<std::string> out;
        for (const auto &call : requests("GetChatMembers"))
            out.push_back(call.requestAs<tolvar::GetChatMembersRequest>().filter());
        return out;
    }
    std::string lastFilter() {
        const auto all = filters();
        return all.empty() ? std::string() : all.back();
    }
    /// Waits until the stored list of "g" holds `count` members.
    bool listed(qsizetype count, const QString &chatId = u"g"_s) {
        return settle([&] { return state->admin.members.value(chatId).size() == count; });
    }

    // Shared with the handlers, which hold their own copies: the backend comes from the base class
    // and outlives this member.
    std::shared_ptr<Members> members = std::make_shared<Members>();
    QWidget window;
    ChatInfoModal *modal = nullptr;
    platform::RecordingClipboard clipboard;

private:
    void _serve() {
        const auto model = members;
        backend.on(chatPath("GetChatAdminState"), [](const fakes::FakeCall &) {
            tolvar::ChatAdminState s;
            s.set_owner_id("u1");
            s.set_my_role("owner");
            s.set_my_rights(0x3f);
            return fakes::FakeReply::of(s);
        });
        backend.on(chatPath("GetChatMembers"), [model](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::GetChatMembersRequest>();
            const std::string filter = request.filter().empty() ? "all" : request.filter();
            tolvar::ChatMembersResponse reply;
            std::lock_guard lock(model->mutex);
            // The subscript adds an empty list for an unknown chat, so even this read can change
            // the map and needs the lock.
            for (const Person &p : model->byChat[request.chat_id()]) {
                // For "g" at the start, "banned" keeps u5, "admins" keeps u1 and u2, and any other
                // text keeps the four who are not banned. A banned admin leaves the admins too,
                // because a ban replaces the role.
                const bool keep = filter == "banned"   ? p.role == "banned"
                                  : filter == "admins" ? (p.role == "owner" || p.role == "admin")
                                                       : p.role != "banned";
                if (!keep) continue;
                tolvar::ChatMember *m = reply.add_members();
                m->set_id(p.id);
                m->set_name(p.name);
                m->set_role(p.role);
                m->mutable_admin()->set_title(p.title);
                m->set_restricted_until(p.restrictedUntil);
            }
            return fakes::FakeReply::of(reply);
        });
        // Expects the caller to hold the mutex; std::mutex is not recursive, so it must not be
        // locked again here. An unknown user changes nothing.
        const auto setRole = [model](const std::string &chat, const std::string &user, const char *role) {
            for (Person &p : model->byChat[chat])
                if (p.id == user) p.role = role;
        };
        backend.on(chatPath("BanMember"), [model, setRole](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::BanMemberRequest>();
            std::lock_guard lock(model->mutex);
            if (model->refuseBans) return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "no");
            setRole(request.chat_id(), request.user_id(), "banned");
            return fakes::FakeReply::of(tolvar::Empty());
        });
        backend.on(chatPath("UnbanMember"), [model, setRole](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::UnbanMemberRequest>();
            std::lock_guard lock(model->mutex);
            setRole(request.chat_id(), request.user_id(), "member");
            return fakes::FakeReply::of(tolvar::Empty());
        });
    }
};

QString themeName(AppTheme t) { return t == AppTheme::dark ? u"dark"_s : u"light"_s; }

// Each case opens the modal afresh, taps the row, and compares the page key and the stored view
// before waiting for anything; the request is looked for afterwards.
TEST_F(ChatInfoModalTest, EachRowOpensItsPageAtOnceAndItsFetchReachesTheServer) {
    struct Case {
        const char *chat;
        InfoRow row;
        const char *page;
        const char *method;  // the fetch the tap starts, or none
        const char *filter;
    };
    const Case cases[] = {
        {"g", InfoRow::media, "materials", nullptr, nullptr},
        {"g", InfoRow::members, "members", nullptr, nullptr},
        {"g", InfoRow::invites, "invites", "ListInviteLinks", nullptr},
        {"g", InfoRow::admins, "admins", "GetChatMembers", "admins"},
        {"g", InfoRow::permissions, "permissions", nullptr, nullptr},
        {"g", InfoRow::settings, "chatSettings", nullptr, nullptr},
        {"g", InfoRow::banned, "banned", "GetChatMembers", "banned"},
        {"g", InfoRow::recent, "recent", "GetRecentActions", nullptr},
        {"ch", InfoRow::stats, "stats", nullptr, nullptr},
    };
    for (const int width : {1280, 360}) {
        for (const Case &c : cases) {
            open(QString::fromLatin1(c.chat), width);
            // open() and the earlier cases have already sent requests of the same kind, such as
            // GetChatMembers, so the count before the tap is the baseline and one more is asked
            // for after it.
            const size_t before = c.method ? requests(c.method).size() : 0;
            ASSERT_TRUE(info());
            click(info()->rowView(c.row));
            // The page changes in the same tap, before any answer.
            EXPECT_EQ(modal->pageKey(), QString::fromLatin1(c.page)) << c.page << " at " << width;
            EXPECT_EQ(state->admin.chatInfoView, QString::fromLatin1(c.page));
            if (c.method) {
                const auto calls = requests(c.method, before + 1);
                ASSERT_GT(calls.size(), before) << c.method;
                if (c.filter) {
                    EXPECT_EQ(lastFilter(), c.filter);
                }
            }
            if (width == 360) {
                // At 360 the panel may be 336 wide at most, which leaves 24 for the two sides
                // together.
                EXPECT_LE(modal->panel()->panelRect().width(), 360 - 24);
            }
        }
    }
    // A page of a later topic shows its back header over a body named after the view.
    open(u"g"_s);
    state->setChatInfoView(u"adminEdit"_s);
    EXPECT_TRUE(modal->findChild<QWidget *>(u"AdminEditView"_s));
    click(modal->findChild<QWidget *>(u"back"_s));
    EXPECT_EQ(state->admin.chatInfoView, u"members"_s);
}

TEST_F(ChatInfoModalTest, InfoPagePicturesInBothThemesAndWidths) {
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        for (const int width : {1280, 360}) {
            open(u"g"_s, width, theme);
            EXPECT_GT(modal->panel()->height(), 300);
            // The window is 800 high, so the limit is 720, plus one pixel for rounding.
            EXPECT_LE(modal->panel()->height(), int(800 * 0.9) + 1);
            savePicture(window, u"chat_info_group_owner_%1_%2"_s.arg(themeName(theme)).arg(width));
        }
    }
}

TEST_F(ChatInfoModalTest, TheLinkCopiesAndThePhotoOpensTheViewer) {
    open(u"g"_s);
    click(info()->findChild<QWidget *>(u"linkPill"_s));
    EXPECT_EQ(clipboard.text(), tolvarLink(u"team"_s));
    EXPECT_TRUE(toastLog.contains(l10n::tr("Ссылка скопирована")));
    click(info()->findChild<QWidget *>(u"chatPhoto"_s));
    ASSERT_TRUE(state->viewer.viewerItems);
    // Empties the viewer, or the check on the second chat below would see the items of the first.
    state->closeMediaViewer();
    // A chat without a photo or a public tag: the photo ignores taps, and there is no pill.
    open(u"ch"_s);
    EXPECT_FALSE(info()->findChild<QWidget *>(u"linkPill"_s));
    click(info()->findChild<QWidget *>(u"chatPhoto"_s));
    EXPECT_FALSE(state->viewer.viewerItems);
}

TEST_F(ChatInfoModalTest, OneActionRowAtATimeAndABanReloadsWithThePageFilter) {
    open(u"g"_s);
    click(info()->rowView(InfoRow::members));
    auto *view = page<MembersView>();
    ASSERT_TRUE(view);
    MemberRows &rows = view->rows();
    // The owner's own card has no three dots; the others do.
    const auto hasDots = [&](const char *id) {
        const RowLayout layout = rows.layoutRow(cardRow(rows, QString::fromLatin1(id)), 400);
        return std::any_of(layout.elements.begin(), layout.elements.end(),
                           [](const RowElement &e) { return e.id == member_hit::kDots; });
    };
    EXPECT_FALSE(hasDots("u1"));
    EXPECT_TRUE(hasDots("u3"));
    clickElement(view->list(), rows, cardRow(rows, u"u3"_s), member_hit::kDots);
    EXPECT_EQ(rows.expandedId(), u"u3"_s);
    clickElement(view->list(), rows, cardRow(rows, u"u4"_s), member_hit::kDots);
    EXPECT_EQ(rows.expandedId(), u"u4"_s);  // the second closes the first
    savePicture(window, u"chat_info_members_open_row"_s);
    // The action row sits directly below its card, hence the + 1.
    const int actions = cardRow(rows, u"u4"_s) + 1;
    ASSERT_EQ(rows.rowType(actions), MemberRows::RowType::actions);
    clickElement(view->list(), rows, actions, member_hit::kBan);
    // Closed by the tap itself: nothing has waited for the server yet.
    EXPECT_TRUE(rows.expandedId().isEmpty());
    const auto bans = requests("BanMember", 1);
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans[0].requestAs<tolvar::BanMemberRequest>().user_id(), "u4");
    ASSERT_TRUE(listed(3));
    EXPECT_EQ(lastFilter(), "all");
    EXPECT_EQ(cardRow(page<MembersView>()->rows(), u"u4"_s), -1);

    // On the admins page a ban reloads the admins.
    state->setChatInfoView(u"info"_s);
    click(info()->rowView(InfoRow::admins));
    ASSERT_TRUE(listed(2));
    view = page<MembersView>();
    ASSERT_TRUE(view && view->adminsOnly());
    savePicture(window, u"chat_info_admins"_s);
    clickElement(view->list(), view->rows(), cardRow(view->rows(), u"u2"_s), member_hit::kDots);
    clickElement(view->list(), view->rows(), cardRow(view->rows(), u"u2"_s) + 1, member_hit::kBan);
    // u2 is banned and u1 remains. A reload with "all" would have brought two people, u1 and u3,
    // so the count and the filter both show that the page's own filter was used.
    ASSERT_TRUE(listed(1));
    EXPECT_EQ(lastFilter(), "admins");
}

TEST_F(ChatInfoModalTest, ARefusedBanToastsAndTheRowStays) {
    members->refuseBans = true;
    open(u"g"_s);
    click(info()->rowView(InfoRow::members));
    auto *view = page<MembersView>();
    clickElement(view->list(), view->rows(), cardRow(view->rows(), u"u4"_s), member_hit::kDots);
    clickElement(view->list(), view->rows(), cardRow(view->rows(), u"u4"_s) + 1, member_hit::kBan);
    ASSERT_TRUE(settle([&] { return toastLog.contains(l10n::tr("Не удалось сохранить")); }));
    EXPECT_NE(cardRow(page<MembersView>()->rows(), u"u4"_s), -1);
    EXPECT_EQ(state->admin.members.value(u"g"_s).size(), 4);
}

TEST_F(ChatInfoModalTest, UnbanningTheLastLeavesNobodyBanned) {
    open(u"g"_s);
    click(info()->rowView(InfoRow::banned));
    ASSERT_TRUE(listed(1));
    auto *view = page<BannedView>();
    ASSERT_TRUE(view);
    savePicture(window, u"chat_info_banned"_s);
    const int row = cardRow(view->rows(), u"u5"_s);
    ASSERT_GE(row, 0);
    clickElement(view->list(), view->rows(), row, member_hit::kUnban);
    ASSERT_EQ(requests("UnbanMember", 1).size(), 1u);
    ASSERT_TRUE(listed(0));
    EXPECT_EQ(lastFilter(), "banned");
    // An empty list still has one row, the placeholder that carries the text.
    ASSERT_EQ(view->rows().rowCount(), 1);
    EXPECT_EQ(view->rows().rowType(0), MemberRows::RowType::empty);
    EXPECT_EQ(view->rows().rowAccessibleName(0), l10n::tr("Никто не заблокирован"));
    savePicture(window, u"chat_info_banned_empty"_s);
}

TEST_F(ChatInfoModalTest, BackAndEscapeFromAdminsOrBannedReloadEveryMember) {
    for (const InfoRow row : {InfoRow::admins, InfoRow::banned}) {
        for (const bool escape : {false, true}) {
            open(u"g"_s);
            click(info()->rowView(row));
            // Waits for the filtered list, two admins or one banned. Without it the four members
            // from open() could still be stored, and the wait for four below could pass before any
            // reload.
            ASSERT_TRUE(settle([&] { return state->admin.members.value(u"g"_s).size() <= 2; }));
            // Escape is driven through closeTopOverlay(), which here steps back to info and
            // reports that it did something; on info itself the same call closes the modal.
            if (escape) EXPECT_TRUE(state->closeTopOverlay());
            else click(modal->page()->findChild<QWidget *>(u"back"_s));
            EXPECT_EQ(state->admin.chatInfoView, u"info"_s);
            ASSERT_TRUE(listed(4));
            EXPECT_EQ(lastFilter(), "all");
        }
    }
}

TEST_F(ChatInfoModalTest, ScrimCloseButtonAndEscapeOnInfoClose) {
    // Stored as functions and run after open(), because the modal and its info page are built anew
    // for each way and must be looked up then.
    const std::function<void()> ways[] = {
        [&] { QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5)); },
        [&] { click(info()->findChild<QWidget *>(u"close"_s)); },
        [&] { EXPECT_TRUE(state->closeTopOverlay()); },
    };
    for (const auto &close : ways) {
        open(u"g"_s);
        close();
        EXPECT_FALSE(state->overlays.modal.has_value() && !state->overlays.modal->isEmpty());
    }
}

TEST_F(ChatInfoModalTest, TheChatRemovedWhileShownClosesTheModal) {
    open(u"g"_s);
    // The chat goes from the state alone, without a server call, and notify() is what tells the
    // modal to look again.
    state->chats.removeIf([](const Chat &c) { return c.id == u"g"_s; });
    state->notify();
    ASSERT_TRUE(settle([&] { return !state->overlays.modal; }));
    EXPECT_EQ(state->openChat.activeChatId, u"g"_s);  // nothing acted on the active chat instead
}

}  // namespace

}  // namespace chat_info_modal_test
