// The administration pages of the chat info modal offscreen against the fake server: the chat
// settings (filled once, inert until filled, untouched values kept, topics only when changed,
// refusals kept in view, the discussion chooser), edit info (the handle, the tag check and its
// stale answers, the save paths), invite links (cards, the expiry over a clock change, only the
// page's own chat's links, copy) and recent actions.

#include "features/modals/chat_admin/chat_admin_pages.h"
#include "features/modals/chat_info/chat_info_modal.h"
#include "l10n/l10n.h"
#include "open_chat_fixture.h"
#include "platform/clipboard/clipboard.h"
#include "state/discussion_state.h"
#include "support/ui_test.h"
#include "util/tolvar_links.h"
#include "util/time_stamp.h"
#include "widgets/glass_surface.h"
#include "widgets/kit_rows.h"
#include "widgets/text_block.h"

#include "auth.pb.h"

#include <QScrollArea>
#include <QTest>
#include <QTimer>

namespace chat_info_pages_test {

using namespace open_chat_testing;
using namespace Qt::Literals::StringLiterals;
using namespace chatadmin;
using testing_support::pump;
using testing_support::savePicture;

namespace {

class ChatAdminPagesTest : public OpenChatTest {
protected:
    ChatAdminPagesTest() {
        Chat group = row(u"g"_s, u"Команда"_s, true, u"group"_s);
        group.ownerId = u"u1"_s;
        Chat channel = row(u"ch"_s, u"Новости"_s, true, u"channel"_s);
        channel.ownerId = u"u1"_s;
        channel.kind = u"channel"_s;
        channel.group = false;
        Chat other = row(u"g2"_s, u"Чужая"_s, true, u"group"_s);
        other.ownerId = u"u9"_s;
        state->chats = {group, channel, other};
        state->openChat.activeChatId = u"g"_s;
        backend.on(chatPath("GetChatMembers"),
                   [](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::ChatMembersResponse()); });
        serveAdmin(0);
    }
    ~ChatAdminPagesTest() override { delete modal; }

    void serveAdmin(int slowmode, int autodelete = 0, std::chrono::milliseconds delay = {}) {
        backend.on(chatPath("GetChatAdminState"), [slowmode, autodelete, delay](const fakes::FakeCall &) {
            tolvar::ChatAdminState s;
            s.set_owner_id("u1");
            s.set_my_role("owner");
            s.set_my_rights(0x3f);
            s.set_history_visible(true);
            s.set_slowmode_seconds(slowmode);
            s.set_autodelete_days(autodelete);
            return fakes::FakeReply::of(s, delay);
        });
    }
    /// Opens chat info of `chatId` on `view`; waits for the administration state unless told not to.
    void open(const QString &chatId, const QString &view, bool waitForState = true, AppTheme theme = AppTheme::dark) {
        state->appearance.theme = theme;
        window.resize(900, 800);
        state->openChatInfo(chatId);
        delete modal;
        modal = new ChatInfoModal(*state, &window);
        modal->setGeometry(window.rect());
        modal->show();
        window.show();
        if (waitForState) {
            ASSERT_TRUE(settle([&] { return state->admin.adminStates.contains(chatId); }));
        }
        state->setChatInfoView(view);
        pump();
    }
    template <class View>
    View *page() const {
        return dynamic_cast<View *>(modal->page());
    }
    static void click(QWidget *w) {
        ASSERT_TRUE(w);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                area->ensureWidgetVisible(w);
                break;
            }
        }
        const QPointer<QWidget> guard(w);
        pump();
        if (!guard || !w->isVisible()) return;  // the page moved on meanwhile (a quick second tap)
        // On the child under the pointer, as a person's click would land.
        const QPoint middle = w->rect().center();
        QWidget *target = w->childAt(middle);
        if (!target) target = w;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, middle));
    }
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (const auto &call : backend.calls()) out.push_back(call.path);
        return out;
    }

    QWidget window;
    ChatInfoModal *modal = nullptr;
    platform::RecordingClipboard clipboard;
};

QString themeName(AppTheme t) { return t == AppTheme::dark ? u"dark"_s : u"light"_s; }

// ---- Chat settings ----------------------------------------------------------------------------

TEST_F(ChatAdminPagesTest, SettingsAreInertUntilFilledThenFilledOnceAndKeepUntouchedValues) {
    // The state is slow to come: the save button is faded and sends nothing.
    serveAdmin(15, 3, std::chrono::milliseconds(400));
    open(u"g"_s, u"chatSettings"_s, false);
    auto *view = page<ChatSettingsView>();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->form().initialised);
    ASSERT_TRUE(view->piece(u"save"_s)->graphicsEffect());
    click(view->piece(u"save"_s));
    pump();
    EXPECT_TRUE(requests("SetChatSettings").empty());
    ASSERT_TRUE(settle([&] { return view->form().initialised; }));
    EXPECT_FALSE(view->piece(u"save"_s)->graphicsEffect());  // built anew, not faded
    // 15 s and 3 days are in neither table: "Выкл" shows, the values stay.
    EXPECT_EQ(view->form().shownSlowIndex(), 0);
    // A change before a later state arrives is not overwritten: the page fills only once. The
    // page is built anew for it and keeps its height once the new pieces show (in a window tall
    // enough for the whole page).
    window.resize(900, 1600);
    modal->setGeometry(window.rect());
    pump();
    const int filledHeight = view->height();
    click(view->piece(u"readers"_s));
    pump();
    EXPECT_TRUE(view->form().readersVisible);
    EXPECT_TRUE(settle([&] { return view->height() == filledHeight; })) << view->height() << " vs " << filledHeight;
    serveAdmin(60);
    run(state->fetchAdminState(u"g"_s));
    pump();
    EXPECT_TRUE(view->form().readersVisible);
    EXPECT_EQ(view->form().slowmodeSeconds, 15);

    backend.reply(chatPath("SetChatSettings"), tolvar::Empty());
    click(view->piece(u"save"_s));
    click(view->piece(u"save"_s));  // a second tap while saving does nothing
    ASSERT_TRUE(settle([&] { return state->admin.chatInfoView == u"info"_s; }));
    const auto calls = requests("SetChatSettings");
    ASSERT_EQ(calls.size(), 1u);
    const auto sent = calls[0].requestAs<tolvar::SetChatSettingsRequest>();
    EXPECT_EQ(sent.slowmode_seconds(), 15);
    EXPECT_EQ(sent.autodelete_days(), 3);
    EXPECT_TRUE(sent.readers_visible());
    EXPECT_TRUE(requests("SetTopicsEnabled").empty());  // no topic value changed
    EXPECT_TRUE(toastLog.contains(l10n::tr("Сохранено")));
}

TEST_F(ChatAdminPagesTest, SettingsSendTopicsAfterSettingsOnlyWhenChangedAndKeepARefusalInView) {
    open(u"g"_s, u"chatSettings"_s);
    auto *view = page<ChatSettingsView>();
    ASSERT_TRUE(view && view->form().initialised);
    EXPECT_FALSE(view->piece(u"membersCreateTopics"_s));
    click(view->piece(u"topics"_s));
    pump();
    ASSERT_TRUE(view->piece(u"membersCreateTopics"_s));
    // Refused: the failure toast stands, the page stays with its values, no topics call.
    backend.fail(chatPath("SetChatSettings"), grpc::StatusCode::PERMISSION_DENIED, "no");
    click(view->piece(u"save"_s));
    ASSERT_TRUE(settle([&] { return !view->form().busy && !requests("SetChatSettings").empty(); }));
    pump();
    EXPECT_EQ(modal->pageKey(), u"chatSettings"_s);
    EXPECT_TRUE(view->form().topicsEnabled);
    EXPECT_FALSE(toastLog.contains(l10n::tr("Сохранено")));
    EXPECT_TRUE(toastLog.contains(l10n::tr("Не удалось сохранить")));
    EXPECT_TRUE(requests("SetTopicsEnabled").empty());
    // Accepted: settings first, then topics.
    backend.reply(chatPath("SetChatSettings"), tolvar::Empty());
    backend.reply(chatPath("SetTopicsEnabled"), tolvar::Empty());
    click(view->piece(u"save"_s));
    ASSERT_TRUE(settle([&] { return state->admin.chatInfoView == u"info"_s; }));
    std::vector<std::string> order;
    for (const std::string &m : methods())
        if (m.ends_with("SetChatSettings") || m.ends_with("SetTopicsEnabled")) order.push_back(m);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_TRUE(order[1].ends_with("SetChatSettings"));
    EXPECT_TRUE(order[2].ends_with("SetTopicsEnabled"));
    const auto topics = requests("SetTopicsEnabled")[0].requestAs<tolvar::SetTopicsEnabledRequest>();
    EXPECT_TRUE(topics.enabled());
    EXPECT_FALSE(topics.admins_only());
}

TEST_F(ChatAdminPagesTest, DiscussionChooserLinksUnlinksAndNamesAGroupItCannotOffer) {
    // No group the user owns: the line, no rows.
    state->chats[0].ownerId = u"u9"_s;
    open(u"ch"_s, u"chatSettings"_s);
    auto *view = page<ChatSettingsView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->piece(u"noGroups"_s));
    // Linked to a group the user does not own: its name, and no row to unlink it.
    state->chats[1].linkedChatId = u"g2"_s;
    state->notify();
    pump();
    EXPECT_TRUE(static_cast<TextBlock *>(view->piece(u"discussionAbout"_s))->text().contains(u"«Чужая»"_s));
    EXPECT_FALSE(view->piece(u"noGroups"_s));
    EXPECT_FALSE(view->piece(u"group:g2"_s));
    // An owned group: a tap links it; the linked row's tap unlinks.
    state->chats[0].ownerId = u"u1"_s;
    state->notify();
    pump();
    backend.reply(chatPath("SetDiscussionGroup"), tolvar::Empty());
    click(view->piece(u"group:g"_s));
    ASSERT_EQ(requests("SetDiscussionGroup", 1).size(), 1u);
    EXPECT_EQ(requests("SetDiscussionGroup")[0].requestAs<tolvar::SetDiscussionGroupRequest>().group_id(), "g");
    state->chats[1].linkedChatId = u"g"_s;
    state->notify();
    pump();
    click(view->piece(u"group:g"_s));
    ASSERT_EQ(requests("SetDiscussionGroup", 2).size(), 2u);
    EXPECT_EQ(requests("SetDiscussionGroup")[1].requestAs<tolvar::SetDiscussionGroupRequest>().group_id(), "");
}

// ---- Edit info --------------------------------------------------------------------------------

TEST_F(ChatAdminPagesTest, TheHandleDropsTheFirstAtTrimsAndLowers) {
    EXPECT_EQ(EditInfoView::handleOf(u" @Ab@c "_s), u"ab@c"_s);
    EXPECT_EQ(EditInfoView::handleOf(u"Team"_s), u"team"_s);
    EXPECT_EQ(EditInfoView::handleOf(u"  "_s), QString());
}

TEST_F(ChatAdminPagesTest, TheTagCheckWaitsDropsStaleAnswersAndClearingCancelsIt) {
    open(u"g"_s, u"editInfo"_s);
    auto *view = page<EditInfoView>();
    ASSERT_TRUE(view);
    tolvar::CheckUsernameResponse free;
    free.set_valid(true);
    free.set_available(true);
    backend.reply("/tolvar.AuthService/CheckUsername", free, std::chrono::milliseconds(300));
    view->tagController().setValue(TextValue{u"first"_s, {}});
    EXPECT_EQ(view->tagStatus(), u"checking"_s);
    ASSERT_TRUE(settle([&] { return backend.calls("/tolvar.AuthService/CheckUsername").size() == 1; }));
    EXPECT_EQ(backend.calls("/tolvar.AuthService/CheckUsername")[0].requestAs<tolvar::CheckUsernameRequest>().chat_id(),
              "g");
    // The field changes while the check runs: its answer is dropped.
    view->tagController().setValue(TextValue{u"second"_s, {}});
    view->checkTimer()->stop();
    QTest::qWait(450);
    EXPECT_EQ(view->tagStatus(), u"checking"_s);
    // Clearing: idle at once, the pending check cancelled.
    view->tagController().setValue(TextValue{u"third"_s, {}});
    view->tagController().setValue(TextValue{QString(), {}});
    EXPECT_EQ(view->tagStatus(), u"idle"_s);
    EXPECT_FALSE(view->checkTimer()->isActive());
    // A check that answers for the text shown sets the status.
    view->tagController().setValue(TextValue{u"fourth"_s, {}});
    ASSERT_TRUE(settle([&] { return view->tagStatus() == u"free"_s; }));
}

TEST_F(ChatAdminPagesTest, EditInfoSavePaths) {
    struct Case {
        const char *label;
        QString username;  // the chat's tag before
        bool makePublic;
        QString name, tag;
        const char *tagFailure;  // the SetChatUsername failure code name, or none
        bool infoRefused;
        QString toast;
        bool sentInfo;
        std::optional<std::string> sentTag;  // none: no tag call
        bool backToInfo;
    };
    const Case cases[] = {
        {"blank name", u""_s, false, u"  "_s, u""_s, nullptr, false, u"Введите название"_s, false, std::nullopt, false},
        {"public, empty tag", u""_s, true, u"Команда"_s, u" @ "_s, nullptr, false,
         u"Укажите тег или сделайте чат частным"_s, false, std::nullopt, false},
        {"public, unchanged tag", u"team"_s, true, u"Команда"_s, u"team"_s, nullptr, false, u"Сохранено"_s, true,
         "team", true},
        {"public to private", u"team"_s, false, u"Команда"_s, u"team"_s, nullptr, false, u"Сохранено"_s, true, "",
         true},
        {"private without tag", u""_s, false, u"Команда"_s, u""_s, nullptr, false, u"Сохранено"_s, true, std::nullopt,
         true},
        {"taken", u""_s, true, u"Команда"_s, u"okay"_s, "taken", false, u"Тег уже занят"_s, true, "okay", false},
        {"invalid", u""_s, true, u"Команда"_s, u"a!"_s, "invalid", false, u"Недопустимый тег"_s, true, "a!", false},
        {"error", u""_s, true, u"Команда"_s, u"okay"_s, "error", false, u"Не удалось сохранить"_s, true, "okay", false},
        {"info refused", u""_s, true, u"Команда"_s, u"okay"_s, nullptr, true, u"Не удалось сохранить"_s, true,
         std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state->chats[0].username = c.username;
        backend.clearCalls();
        toastLog.clear();
        open(u"g"_s, u"editInfo"_s);
        auto *view = page<EditInfoView>();
        ASSERT_TRUE(view);
        view->nameController().setValue(TextValue{c.name, {}});
        view->tagController().setValue(TextValue{c.tag, {}});
        view->setPublic(c.makePublic);
        if (c.infoRefused) backend.fail(chatPath("SetChatInfo"), grpc::StatusCode::PERMISSION_DENIED, "no");
        else backend.reply(chatPath("SetChatInfo"), tolvar::Empty());
        if (!c.tagFailure) backend.reply(chatPath("SetChatUsername"), tolvar::Empty());
        else if (std::string_view(c.tagFailure) == "taken")
            backend.fail(chatPath("SetChatUsername"), grpc::StatusCode::ALREADY_EXISTS, "taken");
        else if (std::string_view(c.tagFailure) == "invalid")
            backend.fail(chatPath("SetChatUsername"), grpc::StatusCode::INVALID_ARGUMENT, "bad");
        else backend.fail(chatPath("SetChatUsername"), grpc::StatusCode::UNAVAILABLE, "down");
        click(view->piece(u"save"_s));
        ASSERT_TRUE(settle([&] { return toastLog.contains(l10n::tr(c.toast)); }));
        pump();
        EXPECT_EQ(!requests("SetChatInfo").empty(), c.sentInfo);
        const auto tags = requests("SetChatUsername");
        if (c.sentTag) {
            ASSERT_EQ(tags.size(), 1u);
            EXPECT_EQ(tags[0].requestAs<tolvar::SetChatUsernameRequest>().username(), *c.sentTag);
        } else {
            EXPECT_TRUE(tags.empty());
        }
        EXPECT_EQ(state->admin.chatInfoView == u"info"_s, c.backToInfo);
        if (!c.backToInfo) {
            EXPECT_FALSE(view->busy());
            EXPECT_EQ(view->nameController().value().text, c.name);
        }
    }
}

// ---- Invite links -----------------------------------------------------------------------------

TEST_F(ChatAdminPagesTest, InviteCardsTellUsesExpiryAndState) {
    const qint64 now = 1'750'000'000'000;
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        InviteLink link;
        QString details;
        bool usable;
    };
    const Case cases[] = {
        {{.token = u"a"_s, .usageLimit = 10, .uses = 10}, u"10/10 · Недействительна"_s, false},
        {{.token = u"b"_s}, u""_s, true},
        {{.token = u"c"_s, .uses = 3}, u"3 вступлений"_s, true},
        {{.token = u"d"_s, .expiresAt = now - 1000}, u"до 15.06 15:06 · Недействительна"_s, false},
        {{.token = u"e"_s, .uses = 2, .revoked = true}, u"2 вступлений · Отозвана"_s, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(InviteLinksView::detailsOf(c.link, now, utc), c.details) << c.link.token.toStdString();
        EXPECT_EQ(c.link.usable(now), c.usable);
    }
    // Seven days from 12:00 on 1 March, across the clock change of 8 March: 12:00 again.
    const QTimeZone zone("America/New_York");
    ASSERT_TRUE(zone.isValid());
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), zone);
    const qint64 until = InviteLinksView::expiresAt(2, start);
    EXPECT_EQ(until, QDateTime(QDate(2026, 3, 8), QTime(12, 0), zone).toMSecsSinceEpoch());
    EXPECT_EQ(time_stamp::shortStamp(until, zone), u"08.03 12:00"_s);
    EXPECT_EQ(InviteLinksView::expiresAt(0, start), 0);
}

TEST_F(ChatAdminPagesTest, InvitePageShowsOnlyItsChatsLinksCopiesAndRevokesAndCreatesOnce) {
    // Links loaded for another chat never show here.
    state->previews.inviteLinks = {{.token = u"foreign"_s}};
    state->previews.inviteLinksChatId = u"ch"_s;
    open(u"g"_s, u"invites"_s);
    auto *view = page<InviteLinksView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->cards().isEmpty());
    EXPECT_TRUE(view->piece(u"noLinks"_s));
    tolvar::InviteLinkList list;
    list.add_links()->set_token("used");
    auto *full = list.add_links();
    full->set_token("full");
    full->set_usage_limit(10);
    full->set_uses(10);
    backend.reply(chatPath("ListInviteLinks"), list);
    run(state->fetchInviteLinks(u"g"_s));
    pump();
    const QList<QWidget *> cards = view->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->objectName(), u"link:full"_s);
    // A used-up link: revoke only. A usable one copies exactly its address.
    EXPECT_FALSE(cards[0]->findChild<QWidget *>(u"copy"_s));
    EXPECT_TRUE(cards[0]->findChild<QWidget *>(u"revoke"_s));
    click(cards[1]->findChild<QWidget *>(u"copy"_s));
    EXPECT_EQ(clipboard.text(), tolvarLink(u"used"_s));
    EXPECT_TRUE(toastLog.contains(l10n::tr("Ссылка скопирована")));
    backend.reply(chatPath("RevokeInviteLink"), tolvar::Empty());
    click(cards[0]->findChild<QWidget *>(u"revoke"_s));
    ASSERT_EQ(requests("RevokeInviteLink", 1).size(), 1u);
    EXPECT_EQ(requests("RevokeInviteLink")[0].requestAs<tolvar::RevokeInviteLinkRequest>().chat_id(), "g");
    // Creation: one call for two quick taps, with the chosen limit.
    pump();
    view->setChoices(0, 1);
    tolvar::InviteLinkPb made;
    made.set_token("made");
    backend.reply(chatPath("CreateInviteLink"), made, std::chrono::milliseconds(200));
    click(view->piece(u"create"_s));
    click(view->piece(u"create"_s));
    ASSERT_TRUE(settle([&] { return !view->busy() && !requests("CreateInviteLink").empty(); }));
    ASSERT_EQ(requests("CreateInviteLink").size(), 1u);
    EXPECT_EQ(requests("CreateInviteLink")[0].requestAs<tolvar::CreateInviteLinkRequest>().usage_limit(), 10);
    EXPECT_EQ(requests("CreateInviteLink")[0].requestAs<tolvar::CreateInviteLinkRequest>().expires_at(), 0);
}

// ---- Recent actions ---------------------------------------------------------------------------

TEST_F(ChatAdminPagesTest, RecentActionVerbsTitlesAndTimes) {
    const std::pair<const char *, const char *> verbs[] = {
        {"ban", "заблокировал(а)"},
        {"unban", "разблокировал(а)"},
        {"restrict", "ограничил(а)"},
        {"promote", "назначил(а) админом"},
        {"demote", "снял(а) права с"},
        {"remove", "удалил(а)"},
        {"transfer", "передал(а) владение"},
        {"perms_change", "изменил(а) права участников"},
        {"info_change", "изменил(а) информацию"},
        {"edit_message", "изменил(а) сообщение"},
        {"publish_message", "опубликовал(а) пост"},
        {"suggestion_approve", "опубликовал(а) предложенный пост"},
        {"suggestion_reject", "отклонил(а) предложенный пост"},
        {"delete_message", "удалил(а) сообщение"},
        {"pin", "закрепил(а) сообщение"},
        {"join", "присоединился(ась)"},
        {"leave", "вышел(а)"},
        {"add", "добавил(а)"},
        {"avatar_change", "изменил(а) аватар"},
        {"settings_change", "изменил(а) настройки"},
        {"link_create", "создал(а) ссылку-приглашение"},
        {"link_revoke", "отозвал(а) ссылку-приглашение"},
        {"tag_change", "изменил(а) тег"},
        {"name_change", "изменил(а) название"},
        {"mystery_kind", "mystery_kind"},
    };
    for (const auto &[kind, text] : verbs)
        EXPECT_EQ(RecentActionsView::verb(QString::fromUtf8(kind)), l10n::tr(QString::fromUtf8(text))) << kind;
    EXPECT_EQ(RecentActionsView::titleOf({.actor = u"Мира"_s, .action = u"ban"_s, .target = u"Лев"_s}),
              u"Мира заблокировал(а) Лев"_s);
    EXPECT_EQ(RecentActionsView::titleOf({.actor = u"Мира"_s, .action = u"ban"_s}), u"Мира заблокировал(а)"_s);
    EXPECT_EQ(RecentActionsView::subtitleOf(0), QString());
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5));
    EXPECT_EQ(RecentActionsView::subtitleOf(at.toMSecsSinceEpoch()), u"2026-03-01 09:05"_s);
}

TEST_F(ChatAdminPagesTest, RecentActionsTapOnlyWithAMessageAndNeverShowAnotherChatsLog) {
    tolvar::RecentActionsResponse log;
    auto *deleted = log.add_actions();
    deleted->set_actor("Мира");
    deleted->set_action("delete_message");
    deleted->set_message_id("m1");
    deleted->set_at(1'750'000'000'000);
    auto *joined = log.add_actions();
    joined->set_actor("Лев");
    joined->set_action("join");
    backend.reply(chatPath("GetRecentActions"), log);
    open(u"g"_s, u"recent"_s);
    run(state->fetchRecentActions(u"g"_s));
    pump();
    auto *view = page<RecentActionsView>();
    ASSERT_TRUE(view);
    const QList<QWidget *> rows = view->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(static_cast<KitRow *>(rows[0])->pressable());
    EXPECT_FALSE(static_cast<KitRow *>(rows[1])->pressable());
    // Chat info opened for another chat starts empty.
    open(u"ch"_s, u"recent"_s);
    EXPECT_TRUE(page<RecentActionsView>()->rows().isEmpty());
    EXPECT_TRUE(page<RecentActionsView>()->findChild<QWidget *>(u"empty"_s));
    // The first chat's row with a message closes the modal and opens the chat.
    open(u"g"_s, u"recent"_s);
    backend.reply(chatPath("GetRecentActions"), log);
    run(state->fetchRecentActions(u"g"_s));
    pump();
    state->openChat.activeChatId = u"ch"_s;
    click(page<RecentActionsView>()->rows()[0]);
    EXPECT_FALSE(state->overlays.modal);
    EXPECT_EQ(state->active(), u"g"_s);
}

// ---- Channel statistics -----------------------------------------------------------------------

tolvar::ChannelStatsPage statsWire(int days, int firstPost, int posts, qint64 next) {
    tolvar::ChannelStatsPage page;
    page.set_tracking_since("2026-11-01");
    auto *day = page.add_days();
    // Each page names its period and its first post, so a later page's days can be told apart.
    day->set_date((days == 7 ? "week" : "month") + std::to_string(firstPost));
    day->set_joined(3);
    day->set_left(1);
    for (int i = firstPost; i < firstPost + posts; ++i) {
        auto *post = page.add_posts();
        post->set_message_id("p" + std::to_string(i));
        post->set_title(i == 0 ? "" : "Пост " + std::to_string(i));
        post->set_views(100 + i);
    }
    page.set_next_before_seq(next);
    return page;
}

// Counts the resizes of the widget it watches.
// Counts the resizes that change a widget's height: a squeeze. (A scroll bar that comes and goes
// while a page loads changes only the width, which moves nothing inside the block.)
struct ResizeCount : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Resize) return false;
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().height() != resize->oldSize().height()) ++count;
        return false;
    }
};

TEST_F(ChatAdminPagesTest, StatisticsLoadDropStalePeriodsAppendPostsAndRetry) {
    // The 7-day page is slow; switching to 30 days meanwhile drops it when it comes.
    backend.on(chatPath("GetChannelStats"), [](const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::ChannelStatsRequest>();
        if (request.days() == 7) return fakes::FakeReply::of(statsWire(7, 0, 2, 0), std::chrono::milliseconds(300));
        if (request.before_seq() == 0) return fakes::FakeReply::of(statsWire(30, 0, 2, 50));
        return fakes::FakeReply::of(statsWire(30, 2, 2, 0));
    });
    open(u"ch"_s, u"stats"_s);
    auto *view = page<ChannelStatisticsView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->loading());
    EXPECT_TRUE(view->findChild<QWidget *>(u"loading"_s));
    EXPECT_TRUE(view->dayRows().isEmpty());
    view->setDays(30);
    ASSERT_TRUE(settle([&] { return !view->loading(); }));
    QTest::qWait(400);  // the 7-day answer arrives and is dropped
    ASSERT_TRUE(view->statistics());
    EXPECT_EQ(view->statistics()->days[0].date, u"month0"_s);
    ASSERT_EQ(view->dayRows().size(), 1);
    EXPECT_EQ(static_cast<KitRow *>(view->dayRows()[0])->args().subtitle, u"Подписались +3 · Отписались \u22121"_s);
    ASSERT_EQ(view->postRows().size(), 2);
    EXPECT_EQ(view->postRows()[0]->title(), l10n::tr("Публикация"));
    // "Ещё": the posts of both pages in arrival order; the rows shown stay the same widgets.
    QWidget *firstRow = view->postRows()[0];
    ASSERT_TRUE(view->lastRow());
    EXPECT_EQ(static_cast<KitRow *>(view->lastRow())->args().title, l10n::tr("Ещё"));
    // The first page's block is neither squeezed nor laid out again while the next one comes in.
    QWidget *firstBlock = firstRow->parentWidget()->parentWidget();
    const QRect firstGeometry = firstBlock->geometry();
    ResizeCount resizes;
    firstBlock->installEventFilter(&resizes);
    view->load(true);
    ASSERT_TRUE(settle([&] { return !view->loading(); }));
    pump();
    EXPECT_EQ(resizes.count, 0);
    EXPECT_EQ(firstBlock->geometry(), firstGeometry);
    ASSERT_EQ(view->posts().size(), 4);
    EXPECT_EQ(view->posts()[2].id, u"p2"_s);
    EXPECT_EQ(view->postRows().size(), 4);
    EXPECT_EQ(view->postRows()[0], firstRow);
    EXPECT_GT(view->postRows()[2]->mapTo(view, QPoint()).y(), firstRow->mapTo(view, QPoint()).y());
    EXPECT_EQ(requests("GetChannelStats").back().requestAs<tolvar::ChannelStatsRequest>().before_seq(), 50);
    // The days are the second page's alone.
    ASSERT_EQ(view->dayRows().size(), 1);
    EXPECT_EQ(static_cast<KitRow *>(view->dayRows()[0])->args().title, u"month2"_s);
    EXPECT_FALSE(view->lastRow());  // no further page
    // A failure: "Повторить", the rows kept.
    backend.fail(chatPath("GetChannelStats"), grpc::StatusCode::UNAVAILABLE, "down");
    view->load(true);
    ASSERT_TRUE(settle([&] { return !view->loading(); }));
    EXPECT_TRUE(view->failed());
    ASSERT_TRUE(view->lastRow());
    EXPECT_EQ(static_cast<KitRow *>(view->lastRow())->args().title, l10n::tr("Повторить"));
    EXPECT_EQ(view->postRows().size(), 4);
    // A tap on a post of the second page closes the modal, opens the channel and jumps to it.
    EXPECT_EQ(view->postRows()[2]->accessibleName(), u"Пост 2"_s);
    click(view->postRows()[2]);
    EXPECT_FALSE(state->overlays.modal);
    EXPECT_EQ(state->active(), u"ch"_s);
    EXPECT_EQ(state->search.jumpTarget, u"p2"_s);
}

// ---- Pictures ---------------------------------------------------------------------------------

TEST_F(ChatAdminPagesTest, PagePicturesInBothThemes) {
    state->previews.inviteLinks = {{.token = u"full"_s, .usageLimit = 10, .uses = 10},
                                   {.token = u"open"_s, .uses = 3},
                                   {.token = u"gone"_s, .revoked = true}};
    state->previews.inviteLinksChatId = u"g"_s;
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        for (const char *view : {"chatSettings", "editInfo", "invites", "recent"}) {
            open(u"g"_s, QString::fromLatin1(view), true, theme);
            EXPECT_GT(modal->panel()->height(), 120) << view;
            savePicture(window, u"chat_admin_%1_%2"_s.arg(QString::fromLatin1(view), themeName(theme)));
        }
        open(u"ch"_s, u"chatSettings"_s, true, theme);
        savePicture(window, u"chat_admin_channel_settings_%1"_s.arg(themeName(theme)));
    }
}

}  // namespace

}  // namespace chat_info_pages_test
