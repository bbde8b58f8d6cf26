// The forum views on real widgets, offscreen in both themes: the topic list's states, rows and
// actions, the topic menus and editor, the delete confirmation and the topic info panel.

#include "app/root_navigator.h"
#include "fakes/fake_tolvar_families.h"
#include "features/chat/topics/topic_dialogs.h"
#include "features/chat/topics/topic_info_panel.h"
#include "features/chat/topics/topics_list.h"
#include "features/modals/modals.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/topics_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/root_overlay.h"
#include "widgets/virtual_list.h"

#include <QTest>

#include <gtest/gtest.h>

namespace topics_views_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

const QString kForum = u"g_forum"_s;
const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};

// The time follows the sequence number, so sorting by either gives the same order: number 5 is
// sent at 1,700,000,005. The sender's id stays unset, and tests that need it fill it in.
Message message(const QString &id, qint64 seq, const QString &root, bool out = false) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.threadRootId = root;
    m.out = out;
    m.text = u"text "_s + id;
    m.sender = u"Мира"_s;
    m.timeUnix = 1'700'000'000 + seq;
    return m;
}

// The form kit's rows and notes carry no meta-object of their own, so findChildren cannot tell
// them from other widgets: look them up by their C++ type.
template <typename T>
QList<T *> childrenOfType(const QWidget *root) {
    QList<T *> out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *hit = dynamic_cast<T *>(w)) out << hit;
    return out;
}

TopicInfo topic(const QString &id, const QString &title, qint64 unread = 0) {
    return TopicInfo{.id = id, .title = title, .unread = unread};
}

// A forum with one page of topics, its list and a navigator around it. It is a plain struct and
// not a fixture, so a test can build a fresh one for each theme or role inside a loop.
struct Forum {
    explicit Forum(AppTheme theme, bool manager = true) {
        window.resize(900, 700);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->service = &facade;
        // The service and the signed-in user share one id, so both agree on which messages are the
        // user's own.
        facade.fakeUserId = u"u_me"_s;
        AuthUser me;
        me.id = u"u_me"_s;
        state->auth().user = me;
        Chat chat;
        chat.id = kForum;
        chat.name = u"Форум"_s;
        chat.group = true;
        chat.kind = u"group"_s;
        chat.topicsEnabled = true;
        state->chats = {chat};
        state->openChat.activeChatId = kForum;
        TopicsPage page;
        page.canCreate = true;
        page.canManage = manager;
        // 100 here and 99 on the first topic lie on either side of the limit where a badge turns
        // into "99+".
        page.generalUnread = 100;
        TopicInfo noIcon = topic(u"t1"_s, u"Без значка"_s, 99);
        TopicInfo mine = topic(u"t2"_s, u"Моя тема"_s);
        mine.icon = u"📌"_s;
        mine.canManage = true;
        mine.closed = true;
        Message pending = message(u"p"_s, 0, u"t2"_s, true);
        // Without an id the message counts as not yet confirmed by the service. Its text was built
        // earlier and still reads "text p".
        pending.id.reset();
        mine.lastMessage = pending;
        page.topics = {noIcon, mine};
        // The page is there before the list is built, so rows show without a load.
        state->topics().pages.insert(kForum, page);
        home = new QWidget;
        navigator = new RootNavigator(home, &window);
        navigator->setGeometry(window.rect());
        list = new TopicsList(*state, 60, 0, home);
        list->setGeometry(0, 0, 900, 700);
        window.show();
        settle();
    }
    // This body runs before any member is destroyed, so the state is shut down while the service
    // and the window still exist. The state object itself is deleted by the window, its parent.
    ~Forum() {
        state->service = nullptr;
        state->dispose();
    }
    void settle() {
        pump();
        // Row positions are usable once row 0 has been measured. A hidden or empty list has
        // nothing to measure, so it ends the wait too. The wait is limited to half a second, and
        // running out of time is not reported here.
        waitUntil([&] { return list->list()->isHidden() || list->rows().empty() || list->list()->isMeasured(0); },
                  std::chrono::milliseconds(500));
        pump();
    }
    // Routes are counted from 0, so with a depth of 1 this is the home view.
    QWidget *top() const { return navigator->viewAt(navigator->depth() - 1); }
    QPoint rowPoint(int row) const { return list->list()->rowRect(row).center().toPoint(); }
    QStringList menuTitles() const {
        QStringList out;
        for (KitRow *row : childrenOfType<KitRow>(top())) out << row->args().title;
        return out;
    }
    // Calls the row's handler directly instead of clicking. The tap may close the menu and destroy
    // its rows, so the loop is left right after it.
    void tapMenu(const QString &title) {
        for (KitRow *row : childrenOfType<KitRow>(top()))
            if (row->args().title == title) {
                row->args().onTap();
                settle();
                return;
            }
        // Reports the missing row but lets the test go on to its later checks.
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    fakes::FakeTolvarService facade;
    QWidget window;
    AppState *state = nullptr;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;
    TopicsList *list = nullptr;
};

}  // namespace

TEST(TopicsList, StatesRowsBadgesAndChecks) {
    for (const AppTheme theme : kThemes) {
        Forum f(theme);
        const auto &rows = f.list->rows();
        // The general topic's row comes before the two topics of the page.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].icon, u"#"_s);
        EXPECT_EQ(rows[0].title, u"Общая"_s);
        EXPECT_EQ(TopicsList::badgeText(rows[0].unread), u"99+"_s);
        EXPECT_EQ(rows[1].icon, u"💬"_s);
        EXPECT_EQ(TopicsList::badgeText(rows[1].unread), u"99"_s);
        EXPECT_EQ(rows[1].preview, u"Пока нет сообщений"_s);
        EXPECT_EQ(rows[2].checks, 1) << "the user's own pending message";
        EXPECT_TRUE(rows[2].closed);
        EXPECT_EQ(rows[2].preview, u"Вы: text p"_s);
        // grab() paints the list offscreen, so its painting code runs in both themes. The image
        // itself is not compared.
        f.list->grab();

        // No page: loading, then failed until a load succeeds.
        f.state->topics().pages.clear();
        f.state->topics().loading.insert(kForum);
        f.state->notify();
        EXPECT_EQ(f.list->statusText(), u"Загрузка тем…"_s);
        // With neither a page nor a load in progress, the list takes the load as failed. No
        // separate error flag is set here.
        f.state->topics().loading.clear();
        f.state->notify();
        EXPECT_EQ(f.list->statusText(), u"Не удалось загрузить темы"_s);
        EXPECT_TRUE(f.list->list()->isHidden());

        // An empty page offers to create the first topic.
        f.state->topics().pages.insert(kForum, TopicsPage{.canCreate = true});
        f.state->notify();
        f.settle();
        // The general topic stays on an empty page, so the offer to create a topic is row 1.
        ASSERT_EQ(f.list->rows().size(), 2u);
        EXPECT_EQ(f.list->rows()[1].kind, TopicRowFace::Kind::empty);
        f.list->activate(1, 2);
        f.settle();
        auto *dialog = qobject_cast<TopicDialog *>(f.top());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(), u"Новая тема"_s);
    }
}

// Both of the user's checks depend on comparing the message's number, 5, with the last one read by
// others: 5 or more gives two checks, 4 gives one.
TEST(TopicsList, ChecksOfTheLastMessage) {
    Message own = message(u"m"_s, 5, u""_s, true);
    Message fromPhone = message(u"m"_s, 5, u""_s);
    // This message is not marked as outgoing, so only the sender's id shows that it is the user's.
    // That is why the same message gets no checks when the user id is empty.
    fromPhone.senderId = u"u_me"_s;
    Message system = own;
    // A copy of an outgoing message, so only the system event can be what takes its checks away.
    system.system = SystemEvent{};
    const struct {
        const char *name;
        std::optional<Message> m;
        QString me;
        qint64 peerRead;
        int checks;
    } cases[] = {
        {"none", std::nullopt, u"u_me"_s, 9, 0},
        {"read", own, u"u_me"_s, 5, 2},
        {"sent", own, u"u_me"_s, 4, 1},
        {"someone else's", message(u"m"_s, 5, u""_s), u"u_me"_s, 9, 0},
        {"the user's from another device", fromPhone, u"u_me"_s, 9, 2},
        {"no user id", fromPhone, u""_s, 9, 0},
        {"a system message", system, u"u_me"_s, 9, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(TopicsList::_checks(c.m, c.me, c.peerRead), c.checks) << c.name;
}

TEST(TopicsList, ATapOpensTheTopicAndAChangeRepaintsOnlyItsRow) {
    Forum f(AppTheme::dark);
    VirtualList *rows = f.list->list();
    const int before = rows->rowPaints();
    // Topic 0 of the page is row 1 of the list, after the general topic. The unread count is
    // changed in place, and the repaint follows from notify().
    f.state->topics().pages[kForum].topics[0].unread = 5;
    f.state->notify();
    pump();
    EXPECT_EQ(rows->rowPaints() - before, 1) << "only the changed topic's row";

    // The list is a scroll area, which receives its mouse events on the viewport.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, f.rowPoint(1));
    pump();
    EXPECT_TRUE(f.state->topics().inTopic());
    EXPECT_EQ(f.state->admin.threadRootId, u"t1"_s);
    // The last call is checked because others may have come before it. Its second argument is the
    // root message of the thread, which is the topic's id.
    EXPECT_EQ(f.facade.calls(u"getThread"_s).constLast()[1], u"t1"_s);
}

TEST(TopicsList, TheGeneralRowsMenuFollowsTheRightToManage) {
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "manager" : "member");
        Forum f(AppTheme::light, manager);
        // A right click on the same row leads to two places: a manager gets a menu, while a
        // member, who would have nothing to choose but the info, goes straight to the panel.
        QTest::mouseClick(f.list->list()->viewport(), Qt::RightButton, {}, f.rowPoint(0));
        f.settle();
        if (manager) {
            ASSERT_TRUE(qobject_cast<TopicDialog *>(f.top()));
            // The menu has no entry for deleting, although the manager may delete other topics.
            EXPECT_EQ(f.menuTitles(), (QStringList{u"Информация о теме"_s, u"Изменить тему"_s, u"Закрыть тему"_s}));
            EXPECT_FALSE(childrenOfType<KitFooter>(f.top()).isEmpty()) << "the general topic's note";
        } else {
            EXPECT_TRUE(f.top()->findChild<TopicInfoPanel *>()) << "the general topic's info panel";
        }
    }
}

TEST(TopicDialogs, MenusOfferWhatTheRightsAllow) {
    for (const AppTheme theme : kThemes) {
        // The user does not manage the group, so the entries come from canManage on the second
        // topic. That topic is closed, so its menu offers to open it.
        Forum f(theme, false);
        // An own topic in a group the user does not manage: edit and close, no delete.
        showTopicActions(f.list, f.state->topics().pages[kForum].topics[1]);
        f.settle();
        EXPECT_EQ(f.menuTitles(), (QStringList{u"Информация о теме"_s, u"Изменить тему"_s, u"Открыть тему"_s}));
        f.top()->grab();
        f.tapMenu(u"Открыть тему"_s);
        ASSERT_EQ(f.facade.callCount(u"updateTopic"_s), 1);
        // The fifth argument is the new closed state, the opposite of the topic's present one.
        EXPECT_EQ(f.facade.calls(u"updateTopic"_s)[0][4], false) << "a closed topic opens";

        // A user who may not create sees no "Новая тема".
        f.state->topics().pages[kForum].canCreate = false;
        showTopicsMenu(f.list);
        f.settle();
        EXPECT_EQ(f.menuTitles(), (QStringList{u"Информация о группе"_s, u"Медиа «Общей»"_s}));
    }
}

TEST(TopicDialogs, TheEditorStoresTheGeneralDefaultsEmptyAndCutsLongTitles) {
    for (const AppTheme theme : kThemes) {
        Forum f(theme);
        // Opened and saved without a change, to see what is sent for a name and an icon the user
        // did not choose.
        showTopicEditor(f.list, f.state->topics().pages[kForum].general());
        f.settle();
        auto *field = dynamic_cast<ModTextField *>(f.top()->findChild<QWidget *>(u"TopicTitleField"_s));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->input()->value().text, u"Общая"_s);
        f.top()->grab();
        QWidget *save = f.top()->findChild<QWidget *>(u"TopicButton"_s);
        ASSERT_TRUE(save);
        // The button acts on the press, so no release is needed.
        QTest::mousePress(save, Qt::LeftButton);
        f.settle();
        ASSERT_EQ(f.facade.callCount(u"updateTopic"_s), 1);
        const QVariantList sent = f.facade.calls(u"updateTopic"_s)[0];
        // The field shows "Общая", but an unchanged default goes out as an empty string. Sending
        // the shown text would store it as a name of the topic's own.
        EXPECT_EQ(sent[2], QString()) << "title";
        EXPECT_EQ(sent[3], QString()) << "icon";

        // A new topic: an empty title toasts, a long one is cut.
        showTopicEditor(f.list, std::nullopt);
        f.settle();
        QTest::mousePress(f.top()->findChild<QWidget *>(u"TopicButton"_s), Qt::LeftButton);
        f.settle();
        EXPECT_EQ(f.state->composer.toast, u"Введите название темы"_s);
        // The empty title is stopped in the editor, before any call to the service.
        EXPECT_EQ(f.facade.callCount(u"createTopic"_s), 0);
        showTopicEditor(f.list, std::nullopt);
        f.settle();
        field = dynamic_cast<ModTextField *>(f.top()->findChild<QWidget *>(u"TopicTitleField"_s));
        ASSERT_TRUE(field);
        // Key events need the input to have focus and its editor to be ready.
        field->input()->ensureFocus();
        QTest::keyClicks(field->input()->editor(), QString(70, u'a'));
        QTest::mousePress(f.top()->findChild<QWidget *>(u"TopicButton"_s), Qt::LeftButton);
        f.settle();
        ASSERT_EQ(f.facade.callCount(u"createTopic"_s), 1);
        // 70 letters are typed and 64 are sent. For plain letters the string's size equals the
        // number of characters.
        EXPECT_EQ(f.facade.calls(u"createTopic"_s)[0][1].toString().size(), 64);
        // No icon was picked, and a new topic is sent with the default one, unlike the general
        // topic's empty icon.
        EXPECT_EQ(f.facade.calls(u"createTopic"_s)[0][2], u"💬"_s);
    }
}

TEST(TopicDialogs, ClosingTheDeleteConfirmationDeletesNothing) {
    Forum f(AppTheme::dark);
    // The forum's user is a manager by default, so this topic's menu includes the delete entry.
    showTopicActions(f.list, f.state->topics().pages[kForum].topics[0]);
    f.settle();
    f.tapMenu(u"Удалить тему"_s);
    auto *confirm = qobject_cast<TopicDialog *>(f.top());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), u"Удалить тему?"_s);
    confirm->grab();
    QTest::keyClick(confirm, Qt::Key_Escape);
    f.settle();
    EXPECT_EQ(f.facade.callCount(u"deleteTopic"_s), 0);
    // A depth of 1 means that the menu has closed as well, not just the confirmation on top of it.
    EXPECT_EQ(f.navigator->depth(), 1);
}

TEST(TopicInfoPanel, TabsCountsAndTheirTaps) {
    for (const AppTheme theme : kThemes) {
        Forum f(theme);
        Message photos = message(u"ph"_s, 3, u"t1"_s);
        for (int i = 0; i < 3; ++i)
            photos.media << MediaFile{
                .name = u"p%1.png"_s.arg(i), .url = u"/media/p%1.png"_s.arg(i), .kind = u"photo"_s};
        Message older = message(u"old"_s, 2, u"t1"_s);
        older.media << MediaFile{.name = u"v.mp4"_s, .url = u"/media/v.mp4"_s, .kind = u"video"_s};
        Message file = message(u"f"_s, 4, u"t1"_s);
        file.media << MediaFile{.name = u"Отчёт.pdf"_s, .url = u"/media/r.pdf"_s, .kind = u"file"_s};
        Message link = message(u"l"_s, 5, u"t1"_s);
        link.text = u"См. https://example.com/a)."_s;
        // Four messages belong to the topic and the last to another one, so it must not appear in
        // any count below.
        f.state->msgs[kForum] = {older, photos, file, link, message(u"other"_s, 6, u"t2"_s)};
        // The fetched page repeats a message of the timeline: counted once.
        f.facade.reply(u"getThread"_s, HistoryPage{{photos}, false});
        showTopicInfo(f.list, kForum, f.state->topics().pages[kForum].topics[0]);
        f.settle();
        auto *panel = f.top()->findChild<TopicInfoPanel *>();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return !panel->panelState().loading; }));
        // Three photos and one video make 4 media. An empty tab, here the voice one, shows its
        // name without a number.
        EXPECT_EQ(panel->chipTexts(), (QStringList{u"Медиа · 4"_s, u"Ссылки · 1"_s, u"Файлы · 1"_s, u"Голосовые"_s}));
        EXPECT_EQ(panel->stateLine(), u"Тема открыта · 4 сообщения"_s);
        f.top()->grab();

        // The third photo opens the viewer over the tiles' messages oldest first, at that photo.
        const TopicInfoPanelState::Contents &c = panel->panelState().contents();
        ASSERT_EQ(c.media.size(), 4);
        // Opens the viewer directly to record the expected items and index, then closes it so the
        // tap below starts from the same state.
        f.state->openMediaViewerIn({older, photos}, MediaRef{photos.viewKey(), 2, photos.media[2]});
        const auto expected = f.state->viewer.viewerItems;
        const auto expectedIndex = f.state->viewer.viewerIndex;
        // The video takes index 0 and the photos 1 to 3, so the third photo is 3.
        ASSERT_EQ(expectedIndex, 3) << "the video of the older message comes first";
        f.state->closeMediaViewer();
        auto *grid = panel->contentView()->findChild<QWidget *>(u"TopicMediaGrid"_s);
        ASSERT_TRUE(grid);
        const auto *tiles = grid;
        // Tiles are 134 pixels apart, so x = 2 * 134 + 10 = 278 falls in the third tile of the
        // first row. The grid starts with the newer message, so this is the third photo, though
        // the viewer gives it index 3.
        QTest::mouseClick(const_cast<QWidget *>(tiles), Qt::LeftButton, {}, QPoint(2 * 134 + 10, 10));
        pump();
        EXPECT_EQ(f.state->viewer.viewerItems, expected);
        EXPECT_EQ(f.state->viewer.viewerIndex, expectedIndex);
        f.state->closeMediaViewer();

        panel->selectTab(TopicMediaTab::files);
        auto *row = panel->contentView()->findChild<QWidget *>(u"TopicInfoRow"_s);
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_TRUE(f.state->standInCalls.contains(u"openDocument:Отчёт.pdf"_s));

        panel->selectTab(TopicMediaTab::links);
        row = panel->contentView()->findChild<QWidget *>(u"TopicInfoRow"_s);
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        pump();
        // An entry in the window's overlay is the question shown before the link is opened.
        EXPECT_FALSE(RootOverlay::of(&f.window).entries().isEmpty()) << "the link asks first";

        panel->selectTab(TopicMediaTab::voice);
        f.top()->grab();
    }
}

TEST(TopicInfoPanel, LoadsFivePagesAtMostEachOlderThanTheLast) {
    struct Case {
        const char *name;
        int total;
        int pages;
        // `pages` is the number of requests expected and `loaded` the messages kept. With 1500
        // messages, five pages of 200 stop at 1000. After a failure there is one request and no
        // retry.
        int loaded;
    } const cases[] = {{"450 messages", 450, 3, 450}, {"1500 messages", 1500, 5, 1000}, {"a failure", 0, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Forum f(AppTheme::dark);
        if (c.total == 0) f.facade.fail(u"getThread"_s, std::make_exception_ptr(std::runtime_error("x")));
        // Pages come oldest first, as the facade gives them.
        for (int end = c.total; end > 0; end -= 200) {
            HistoryPage page;
            // The last page can be short: for end = 50 the start would be -149, so it is held at
            // 1.
            for (int seq = std::max(1, end - 199); seq <= end; ++seq)
                page.messages << message(u"m%1"_s.arg(seq), seq, u"t1"_s);
            page.hasMore = end > 200;
            f.facade.reply(u"getThread"_s, page);
        }
        // The loading runs in the panel's state, which starts it when built, so no widget is
        // needed here.
        TopicInfoPanelState state(*f.state, kForum, f.state->topics().pages[kForum].topics[0]);
        ASSERT_TRUE(waitUntil([&] { return !state.loading; }));
        const QList<QVariantList> calls = f.facade.calls(u"getThread"_s);
        EXPECT_EQ(calls.size(), c.pages);
        EXPECT_EQ(state.loaded.size(), c.loaded);
        if (calls.size() > 1) {
            // The next page is asked for by the oldest number already held. For 450 messages that
            // is 450 - 199 = 251.
            EXPECT_EQ(calls[1][2], qint64(c.total - 199)) << "before the oldest of the page";
        }
        // Strictly rising numbers show that older pages were put in front of newer ones and that
        // no message was kept twice. The first break ends the test, which avoids a failure for
        // every pair.
        for (qsizetype i = 1; i < state.loaded.size(); ++i) ASSERT_LT(state.loaded[i - 1].seq, state.loaded[i].seq);
        EXPECT_EQ(calls[0][1], u"t1"_s);
    }
}

}  // namespace topics_views_test
