// Gallery views of the administration pages of the chat info modal, dark and light: the group's
// and the channel's settings (with the discussion chooser), edit info with a tag being checked,
// invite links of every kind, the channel's statistics and the recent actions.

#include "gallery.h"

#include "src/features/modals/chat_admin/chat_admin_pages.h"
#include "src/features/modals/modals.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/widgets/kit_rows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QTimer>

namespace chat_info_page_views {

namespace {

// Opens the chat info modal directly on one administration page, over a state filled with made-up
// chats, invite links and recent actions. A registration lists the views; each builder picks a
// theme, a chat and a page name, and may add a prepare step. The host fills the state and creates
// the modal in its constructor, and showEvent runs the prepare step once the event loop has
// turned, since that step needs the live page. Pages without such a step are drawn from the state
// alone.
constexpr QSize kAdminPageSize{1000, 860};

Chat adminGroup() {
    Chat c;
    c.id = QStringLiteral("g_team");
    c.name = QStringLiteral("Команда");
    c.kind = QStringLiteral("group");
    c.group = true;
    c.ownerId = QStringLiteral("me");
    c.av = QStringLiteral("linear-gradient(135deg,#64B5F6,#1E88E5)");
    c.txt = QStringLiteral("К");
    c.username = QStringLiteral("team");
    c.description = QStringLiteral("Рабочая группа: встречи, доски и планы на неделю.");
    c.topicsEnabled = true;
    return c;
}

Chat adminChannel() {
    Chat c;
    c.id = QStringLiteral("ch_demo");
    c.name = QStringLiteral("Мой канал");
    c.kind = QStringLiteral("channel");
    c.ownerId = QStringLiteral("me");
    c.av = QStringLiteral("linear-gradient(135deg,#4FC3F7,#0288D1)");
    c.txt = QStringLiteral("М");
    // Must match the id in adminGroup, which the host puts in the same chat list, so that the
    // linked discussion can be found there.
    c.linkedChatId = QStringLiteral("g_team");
    c.signMessages = true;
    return c;
}

// The chat passed in supplies only its id: the list in the state is always built afresh from the
// same three chats. A chat with another id, or one changed by the caller, would therefore not show
// up as passed.
class AdminPageHost : public QWidget {
public:
    AdminPageHost(AppTheme theme, Chat chat, QString view) {
        resize(kAdminPageSize);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Demo"};
        // A second group, without a public tag and not linked to the channel, so the discussion
        // chooser has more than the current choice to offer.
        Chat spare = adminGroup();
        spare.id = QStringLiteral("g_book");
        spare.name = QStringLiteral("Книжный клуб");
        spare.username.clear();
        state->chats = {adminGroup(), adminChannel(), spare};
        state->openChat.activeChatId = chat.id;
        ChatAdminState admin;
        admin.myRole = QStringLiteral("owner");
        admin.myRights = 0x3f;
        admin.historyVisible = true;
        admin.slowmodeSeconds = 30;
        admin.autodeleteDays = 7;
        state->admin.adminStates.insert(chat.id, admin);
        state->admin.chatInfoChatId = chat.id;
        state->admin.chatInfoView = std::move(view);
        // Read once, so the link expiry and the action times below are all measured from the same
        // moment.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        state->previews.inviteLinksChatId = chat.id;
        // One link for each state: without limits, limited with 3 of 100 uses spent and five days
        // left, used up at 10 of 10, and revoked after 4 uses. The list goes with
        // inviteLinksChatId, set just above to the chat being shown.
        state->previews.inviteLinks = {
            {.token = QStringLiteral("+teamOpen")},
            {.token = QStringLiteral("+teamWeek7"), .expiresAt = now + 5 * 86'400'000LL, .usageLimit = 100, .uses = 3},
            {.token = QStringLiteral("+teamFull10"), .usageLimit = 10, .uses = 10},
            {.token = QStringLiteral("+teamOld1"), .uses = 4, .revoked = true},
        };
        const char *kinds[] = {"publish_message", "edit_message", "delete_message",  "ban", "promote", "join",
                               "settings_change", "link_create",  "slow_mode_change"};
        const char *actors[] = {"Demo", "Мира", "Олег"};
        int i = 0;
        // The index varies the entries so that the optional parts come and go. Entry 3, for
        // example, is a ban by actors[0] with a target, no message id and a time four hours back,
        // while entry 4 has actors[1] and no target. Message ids stop after entry 2, and the last
        // entry, 8, has a zero time instead of a real one.
        for (const char *kind : kinds) {
            state->admin.recentActions << AdminActionEntry{
                .actor = QString::fromUtf8(actors[i % 3]),
                .action = QString::fromLatin1(kind),
                .target = i % 2 ? QStringLiteral("Лев") : QString(),
                .messageId = i < 3 ? QStringLiteral("m%1").arg(i) : QString(),
                .at = i == 8 ? 0 : now - (i + 1) * 3'600'000LL,
            };
            ++i;
        }
        state->overlays.modal = QStringLiteral("chatInfo");
        modal = new ChatInfoModal(*state, this);
        modal->setGeometry(rect());
    }
    ~AdminPageHost() override {
        // The modal works on the state, so it has to be gone before the state is disposed of; the
        // state object itself is then deleted as a child of the host.
        delete modal;
        state->dispose();
    }
    AppState *state = nullptr;
    ChatInfoModal *modal = nullptr;
    std::function<void(ChatInfoModal &)> prepare;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The page is reachable through the modal by now. The check matters because most views
        // pass no step, and calling an empty std::function throws. The notify that follows lets
        // the modal take up what the step changed.
        if (prepare) prepare(*modal);
        state->notify();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

ChannelStatistics adminStatsPage() {
    ChannelStatistics page;
    page.trackingSince = QStringLiteral("2026-11-01");
    // Seven days, newest first, from day 17 down to day 11. The first count runs 3, 1, 8, 6, 4, 2,
    // 0 and the second 0, 1, 2, 0, 1, 2, 0, so the oldest day has nothing at all and the chart
    // gets both high and empty columns.
    for (int d = 0; d < 7; ++d)
        page.days << ChannelStatistics::Day{QStringLiteral("2026-12-%1").arg(17 - d, 2, 10, QLatin1Char('0')),
                                            (d * 7 + 3) % 9, d % 3};
    const char *titles[] = {"Итоги недели", "", "Новый выпуск", "Опрос: что дальше?"};
    // Both numbers fall from post to post, 40, 33, 26, 19 and 900, 780, 660, 540, so the rows
    // differ and keep a clear order.
    for (int n = 0; n < 4; ++n)
        page.posts << ChannelStatistics::Post{QStringLiteral("m%1").arg(n), 0, 40 - n * 7, QString::fromUtf8(titles[n]),
                                              900 - n * 120};
    page.nextBeforeSeq = 190;
    return page;
}

QWidget *adminPage(AppTheme theme, Chat chat, const char *view, std::function<void(ChatInfoModal &)> prepare = {}) {
    auto *host = new AdminPageHost(theme, std::move(chat), QString::fromLatin1(view));
    host->prepare = std::move(prepare);
    return host;
}

void adminCheckingTag(ChatInfoModal &modal) {
    if (auto *view = dynamic_cast<chatadmin::EditInfoView *>(modal.page())) {
        // The new tag differs from the group's saved one, so the page has something to check.
        // Stopping the timer straight afterwards holds the page at that point; if it fired, the
        // check would go ahead and the view would change. The value has to be set first, or the
        // timer could be started again after the stop.
        view->tagController().setValue(TextValue{QStringLiteral("team_2026"), {}});
        view->checkTimer()->stop();
    }
}

void adminFilledStats(ChatInfoModal &modal) {
    // Hands the numbers straight to the page, so no request has to succeed. The cast yields null
    // on any other page and the step then does nothing.
    if (auto *view = dynamic_cast<chatadmin::ChannelStatisticsView *>(modal.page())) view->applyPage(adminStatsPage());
}

// Thirteen views. The retry view opens the same statistics page as the two before it but without
// the step that fills it, so it shows the page with no numbers applied. The lambdas capture
// nothing and make their chats when called, so registering them builds no widgets.
const GalleryRegistration kChatAdminViews{
    {QStringLiteral("chat_admin_group_settings"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminGroup(), "chatSettings"); }},
    {QStringLiteral("chat_admin_group_settings_light"), kAdminPageSize,
     [] { return adminPage(AppTheme::light, adminGroup(), "chatSettings"); }},
    {QStringLiteral("chat_admin_channel_settings"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminChannel(), "chatSettings"); }},
    {QStringLiteral("chat_admin_channel_settings_light"), kAdminPageSize,
     [] { return adminPage(AppTheme::light, adminChannel(), "chatSettings"); }},
    {QStringLiteral("chat_admin_edit_info"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminGroup(), "editInfo", adminCheckingTag); }},
    {QStringLiteral("chat_admin_edit_info_light"), kAdminPageSize,
     [] { return adminPage(AppTheme::light, adminGroup(), "editInfo", adminCheckingTag); }},
    {QStringLiteral("chat_admin_invites"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminGroup(), "invites"); }},
    {QStringLiteral("chat_admin_invites_light"), kAdminPageSize,
     [] { return adminPage(AppTheme::light, adminGroup(), "invites"); }},
    {QStringLiteral("chat_admin_stats"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminChannel(), "stats", adminFilledStats); }},
    {QStringLiteral("chat_admin_stats_light"), kAdminPageSize,
     [] { return adminPage(AppTheme::light, adminChannel(), "stats", adminFilledStats); }},
    {QStringLiteral("chat_admin_stats_retry"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminChannel(), "stats"); }},
    {QStringLiteral("chat_admin_recent"), kAdminPageSize,
     [] { return adminPage(AppTheme::dark, adminChannel(), "recent"); }},
    {QStringLiteral("chat_admin_recent_light"), kAdminPageSize,
     [] { return adminPage(AppTheme::light, adminChannel(), "recent"); }},
};

}  // namespace

}  // namespace chat_info_page_views
