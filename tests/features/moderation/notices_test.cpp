// The notices screen and the limited-account screen against the fake backend over TLS, in both
// themes: the appeal states, the end and rule lines, the limited screen's explanation and form,
// one appeal per burst of taps, a failure that keeps the text, cards and forms that keep to their
// case across reloads, and the re-check and sign-out rows.

#include "app/view_table.h"
#include "features/moderation/account_limited_screen.h"
#include "features/moderation/appeal_form.h"
#include "features/moderation/moderation_parts.h"
#include "features/moderation/staff_kit.h"
#include "features/moderation/staff_notices_screen.h"
#include "util/time_stamp.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"

#include "moderation_fixture.h"

#include <QDateTime>
#include <QLabel>

#include <limits>

namespace notices_test {

using moderation_test::authPath;
using moderation_test::tap;
using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// With only a case id this gives a warning with no end, no rule and no appeal, which counts as
// open and so gets an appeal form.
StaffNoticeView notice(const char *caseId, const char *rule = "", const char *appeal = "", const char *reply = "",
                       qint64 until = 0, const char *action = "warn") {
    return {.caseId = caseId, .action = action, .until = until, .rule = rule, .appeal = appeal, .appealReply = reply};
}

// Lets one list serve both as the state's content and as the backend's answer, so the two cannot
// drift apart in a test.
tolvar::ListMyNoticesResponse noticesReply(const QList<StaffNoticeView> &notices) {
    tolvar::ListMyNoticesResponse reply;
    for (const StaffNoticeView &n : notices) {
        tolvar::StaffNotice *wire = reply.add_notices();
        wire->set_case_id(n.caseId.toStdString());
        wire->set_action(n.action.toStdString());
        wire->set_until(n.until);
        wire->set_rule(n.rule.toStdString());
        wire->set_appeal(n.appeal.toStdString());
        wire->set_appeal_reply(n.appealReply.toStdString());
    }
    return reply;
}

// Notices reach a screen in two ways: setNotices() writes them into the state at once, while
// serve() only fixes what the next load will fetch. A test whose screen reloads has to script
// both, or the reload replaces its list with the fixture's empty one.
class NoticesTest : public moderation_test::ModerationTest {
protected:
    void setNotices(QList<StaffNoticeView> notices) {
        state->auth().myNotices = std::move(notices);
        // Assigning the list tells nobody; the screens rebuild on this notification.
        state->notify();
        pump();
    }
    /// The service's list from now on: every load and every appeal's reload returns it.
    void serve(const QList<StaffNoticeView> &notices, std::chrono::milliseconds delay = {}) {
        backend.reply(authPath("ListMyNotices"), noticesReply(notices), delay);
    }
    // The answer carries no notice, so the appeal's new state shows up only through the list
    // reload that follows it.
    void appealReplies(std::chrono::milliseconds delay = {}) {
        backend.reply(authPath("AppealStaffCase"), tolvar::AppealStaffCaseResponse(), delay);
    }
    QString labelText(QWidget *root, const char *name) {
        auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : QString("<none>");
    }
    // Joins each request as "case:text" in the order of arrival, so one comparison covers the
    // number of appeals, their target and their wording.
    std::vector<std::string> appealsSent() const {
        std::vector<std::string> out;
        for (const auto &call : backend.calls(authPath("AppealStaffCase"))) {
            const auto request = call.requestAs<tolvar::AppealStaffCaseRequest>();
            out.push_back(request.case_id() + ":" + request.text());
        }
        return out;
    }
};

TEST_P(NoticesTest, EachCardShowsItsAppealStateEndAndRule) {
    // Built from local date and time, so the expected "04.05 07:30" does not depend on the
    // machine's time zone.
    const qint64 until = QDateTime(QDate(2026, 5, 4), QTime(7, 30)).toMSecsSinceEpoch();
    struct Case {
        StaffNoticeView notice;
        NoticeCard::Appeal appeal;
        QString untilLine, rule, answer;
        bool pending;
    };
    // A reply decides first: c1 is answered even without an appeal text, and c3 with both is
    // answered too. An appeal without a reply is pending (c2), and neither leaves it open (c4).
    // The end line needs a positive time: 0 and -5 give none, while 1 gives one.
    const Case cases[] = {
        {notice("c1", "Без оскорблений", "", "Мера снята", 0), NoticeCard::Appeal::answered, "<none>",
         "Без оскорблений", "Мера снята", false},
        {notice("c2", "", "Я не спамил", "", -5), NoticeCard::Appeal::pending, "<none>", "<none>", "<none>", true},
        {notice("c3", "Реклама", "Я не спамил", "Нет", until, "ban"), NoticeCard::Appeal::answered, "До 04.05 07:30",
         "Реклама", "Нет", false},
        {notice("c4", "<b>x</b>", "", "", 1), NoticeCard::Appeal::open, "До " + time_stamp::shortStamp(1), "<b>x</b>",
         "<none>", false},
    };
    QList<StaffNoticeView> all;
    for (const Case &c : cases) all << c.notice;
    setNotices(all);
    auto *screen = show(new StaffNoticesScreen(*state));
    const QList<NoticeCard *> cards = screen->cards();
    // The loop and the single checks after it index up to 3, so a wrong count must end the test
    // here.
    ASSERT_EQ(cards.size(), 4);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.notice.caseId.toStdString());
        EXPECT_EQ(NoticeCard::appealOf(c.notice), c.appeal);
        EXPECT_EQ(labelText(cards[i], "NoticeUntil"), c.untilLine);
        EXPECT_EQ(labelText(cards[i], "NoticeRule"), c.rule);
        EXPECT_EQ(labelText(cards[i], "AnswerText"), c.answer);
        EXPECT_EQ(cards[i]->findChild<QLabel *>("NoticePending") != nullptr, c.pending);
        // Only an open notice offers a form; the answered and pending ones must have none.
        EXPECT_EQ(cards[i]->form() != nullptr, c.appeal == NoticeCard::Appeal::open);
    }
    EXPECT_EQ(labelText(cards[0], "NoticeAction"), "Предупреждение");
    // c4's rule is written as markup and must stay literal text; the label's string alone would
    // not show how it is drawn.
    EXPECT_EQ(cards[3]->findChild<QLabel *>("NoticeRule")->textFormat(), Qt::PlainText);
    testing_support::savePicture(*screen, QString("staff_notices_%1").arg(theme().c_str()));
}

TEST_P(NoticesTest, TheEmptyScreenStillCloses) {
    // The flag must be up before the tap, or finding it down afterwards would prove nothing.
    state->openMyNotices();
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        SCOPED_TRACE(size.width());
        auto *screen = show(new StaffNoticesScreen(*state), size);
        EXPECT_EQ(labelText(screen, "ModerationEmpty"), "Сообщений нет");
        QWidget *close = nullptr;
        // As on the reports screen, the name to look for changes at a width of 720.
        for (QWidget *w : screen->findChildren<QWidget *>())
            if (w->accessibleName() == (size.width() >= 720 ? "Закрыть" : "back")) close = w;
        tap(close);
        pump();
        EXPECT_FALSE(state->screens.myNoticesOpen);
        state->openMyNotices();
    }
}

TEST_P(NoticesTest, ASecondTapWhileSendingIsIgnoredAndAFailureKeepsTheText) {
    // The delay holds the first appeal in flight, so the second tap falls while the form is still
    // sending.
    appealReplies(200ms);
    // The list for the reload after the appeal: it already holds the appeal text, which is what
    // turns the card from open to pending.
    serve({notice("c1", "r", "Не согласен")});
    setNotices({notice("c1", "r")});
    auto *screen = show(new StaffNoticesScreen(*state));
    moderation::AppealForm *form = screen->cards().at(0)->form();
    // The spaces at both ends must not reach the service; the recorded appeal below is "c1:Не
    // согласен".
    form->field()->setText("  Не согласен ");
    tap(form->button());
    // Checked with no pump in between, so the form has to enter the sending state within the click
    // itself; a later switch would let a second tap through.
    EXPECT_TRUE(form->isSending());
    tap(form->button());
    ASSERT_TRUE(waitUntil([&] { return toasts().contains("Апелляция отправлена"); }));
    // Leaves time for a wrongly sent second appeal to arrive before the calls are compared.
    pump(50ms);
    EXPECT_EQ(appealsSent(), std::vector<std::string>{"c1:Не согласен"});
    // The reloaded notice carries the appeal: the card turns pending.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().at(0)->form() == nullptr; }));
    EXPECT_TRUE(screen->cards().at(0)->findChild<QLabel *>("NoticePending"));

    // The text given with the status is what the toast must show.
    backend.fail(authPath("AppealStaffCase"), grpc::StatusCode::FAILED_PRECONDITION, "Апелляция уже подана");
    // A different case is needed here, because the card of c1 is pending and has no form left.
    setNotices({notice("c2", "r")});
    // Fetched again, since the earlier pointer belonged to the form that went away with c1's open
    // state.
    form = screen->cards().at(0)->form();
    form->field()->setText("ещё раз");
    tap(form->button());
    ASSERT_TRUE(waitUntil([&] { return toasts().contains("Апелляция уже подана"); }));
    // Waited for separately, so the checks below do not depend on whether the toast or the end of
    // sending comes first.
    ASSERT_TRUE(waitUntil([&] { return !form->isSending(); }));
    EXPECT_EQ(form->field()->text(), "ещё раз");
    EXPECT_TRUE(form->button()->isActive());
}

TEST_P(NoticesTest, CardsKeepTheirTypedTextsAcrossAReload) {
    setNotices({notice("c1"), notice("c2")});
    auto *screen = show(new StaffNoticesScreen(*state));
    // Kept to compare by address after the reload: the card of a case that is still listed must be
    // the same object, not a new one with the same content, so that its field keeps the text.
    NoticeCard *second = screen->cards().at(1);
    second->form()->field()->setText("про второе");
    // The reload adds a notice in front and turns the order round.
    setNotices({notice("c3"), notice("c2"), notice("c1")});
    const QList<NoticeCard *> cards = screen->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[1], second);
    EXPECT_EQ(cards[1]->notice().caseId, "c2");
    EXPECT_EQ(cards[1]->form()->field()->text(), "про второе");
    // c3 is new and c1 has moved from first to last; neither may pick up the text typed for c2.
    EXPECT_EQ(cards[0]->form()->field()->text(), "");
    EXPECT_EQ(cards[2]->form()->field()->text(), "");
}

// Both rules are static functions over a plain list, so these cases need no state, backend or
// theme.
TEST(LimitedRules, TheExplanationComesFromTheFirstNoticeAndTheFormFromTheFirstOpenOne) {
    const QString fallback = "Модерация ограничила аккаунт на срок.";
    struct Case {
        const char *name;
        QList<StaffNoticeView> notices;
        QString explanation;
        const char *target;  // "" for no form
    };
    // The two results may come from different notices. In "first rule" c1 gives the explanation
    // although it is already appealed, while the form goes to c2. In "empty first rule" the rule
    // of c2 is not borrowed: the fallback text is shown and c1 is the target, being open. When
    // every notice is appealed there is no target, yet the first rule is still shown.
    const Case cases[] = {
        {"empty list", {}, fallback, ""},
        {"first rule", {notice("c1", "Реклама", "был"), notice("c2", "Спам")}, "Реклама", "c2"},
        {"empty first rule", {notice("c1", ""), notice("c2", "Спам")}, fallback, "c1"},
        {"every notice appealed", {notice("c1", "Реклама", "a"), notice("c2", "", "b", "нет")}, "Реклама", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountLimitedScreen::explanation(c.notices), c.explanation);
        const StaffNoticeView *target = AccountLimitedScreen::appealTarget(c.notices);
        // A null target becomes a null QString, which compares equal to the empty one made from
        // "".
        EXPECT_EQ(target ? target->caseId : QString(), QString(c.target));
    }
}

TEST_P(NoticesTest, TheLimitedScreenShowsItsParts) {
    const QList<StaffNoticeView> notices = {notice("c1", "Рассылка рекламы в личные сообщения", "", "", 0, "ban"),
                                            notice("c2", "Другое")};
    // Same content as the state's list, so the screen's own load leaves the checked parts as they
    // are.
    serve(notices);
    setNotices(notices);
    auto *screen = show(new AccountLimitedScreen(*state));
    // setNotices() makes no call, so the one counted here is the load made by the screen itself.
    ASSERT_TRUE(waitUntil([&] { return callsOf("ListMyNotices") == 1; }));
    // The count rises when the call reaches the backend; this gives the answer time to come back
    // and be applied.
    pump(50ms);
    EXPECT_EQ(screen->explanationLabel()->text(), "Рассылка рекламы в личные сообщения");
    ASSERT_TRUE(screen->form());
    EXPECT_EQ(screen->form()->caseId(), "c1");
    ASSERT_TRUE(screen->rows());
    EXPECT_TRUE(screen->rows()->findChild<QWidget *>("LimitedCheck"));
    EXPECT_TRUE(screen->rows()->findChild<QWidget *>("LimitedSignOut"));
    testing_support::savePicture(*screen, QString("account_limited_%1").arg(theme().c_str()));
    // Without notices the screen stays up, falls back to the general explanation and drops the
    // form.
    setNotices({});
    EXPECT_EQ(screen->explanationLabel()->text(), "Модерация ограничила аккаунт на срок.");
    EXPECT_EQ(screen->form(), nullptr);
}

TEST_P(NoticesTest, TheLimitedFormBelongsToItsCase) {
    // The delay leaves time to type into the form of c1 before the reload puts c0 in front of it.
    serve({notice("c0"), notice("c1")}, 300ms);
    setNotices({notice("c1")});
    auto *screen = show(new AccountLimitedScreen(*state));
    // The screen's own quiet reload after its first frame puts another open notice first.
    ASSERT_EQ(screen->form()->caseId(), "c1");
    screen->form()->field()->setText("про первое дело");
    // Two notices in the state mean that the delayed answer has been applied.
    ASSERT_TRUE(waitUntil([&] { return state->auth().myNotices.size() == 2; }));
    pump();
    ASSERT_TRUE(screen->form());
    EXPECT_EQ(screen->form()->caseId(), "c0");
    // The form now appeals c0, so the words written about c1 must not stay in it, where a tap
    // would send them under the wrong case.
    EXPECT_EQ(screen->form()->field()->text(), "");
    EXPECT_EQ(callsOf("AppealStaffCase"), 0u);

    // Appealing the first of two open notices moves the form to the second, empty.
    appealReplies();
    // After the appeal c0 carries its text and is no longer open, which makes c1 the first open
    // notice.
    serve({notice("c0", "", "моё"), notice("c1")});
    screen->form()->field()->setText("моё");
    tap(screen->form()->button());
    // The form is read anew on every turn and may be missing for a while, hence the null check
    // before its case id.
    ASSERT_TRUE(waitUntil([&] { return screen->form() && screen->form()->caseId() == "c1"; }));
    EXPECT_EQ(screen->form()->field()->text(), "");
    EXPECT_EQ(appealsSent(), std::vector<std::string>{"c0:моё"});
}

// The root's layer over a limited account.
class LimitedLayerTest : public NoticesTest {
protected:
    // Runs after the fixture's constructor, so the signed-in user is already there to be copied
    // and given a ban ending 24 hours (86'400'000 ms) from now.
    void SetUp() override {
        AuthUser user = *state->auth().user;
        user.banUntil = QDateTime::currentMSecsSinceEpoch() + 86'400'000;
        state->auth().user = user;
        stack = std::make_unique<LayerStack>(*state, QList<const views::Entry *>{views::find("AccountLimitedScreen")});
        // The stack follows the state only through this connection. With the stack as its context
        // object, the connection ends when the stack is destroyed.
        QObject::connect(state.get(), &AppState::changed, stack.get(), [this] { stack->refresh(); });
        stack->resize(1280, 800);
        stack->show();
    }
    // TearDown() comes before the fixture's destructor, so the stack is gone by the time the state
    // is disposed.
    void TearDown() override { stack.reset(); }
    // Null while the stack does not show this screen, which is how the tests tell that the account
    // was let go.
    QWidget *layer() const { return stack->layer("AccountLimitedScreen"); }
    // Scripts the account as the re-check will find it; 0 stands for no ban.
    void meReplies(qint64 banUntil) {
        tolvar::AuthResponse reply;
        reply.mutable_user()->set_id("me");
        reply.mutable_user()->set_name("Я");
        reply.mutable_user()->set_ban_until(banUntil);
        backend.reply(authPath("Me"), reply);
    }
    // Looks inside the layer without a null check, so call it only while the limited screen is up.
    QWidget *row(const char *name) const { return layer()->findChild<QWidget *>(name); }
    std::unique_ptr<LayerStack> stack;
};

TEST_P(LimitedLayerTest, CheckKeepsAStillLimitedAccountAndLetsAnEndedBanGo) {
    ASSERT_TRUE(layer());
    // Escape must not dismiss this screen; it goes only when the state no longer calls for it.
    QTest::keyClick(layer(), Qt::Key_Escape);
    EXPECT_TRUE(layer());
    // An end one hour ahead (3'600'000 ms) still limits the account, though it differs from the
    // end set in SetUp().
    meReplies(QDateTime::currentMSecsSinceEpoch() + 3'600'000);
    tap(row("LimitedCheck"));
    ASSERT_TRUE(waitUntil([&] { return callsOf("Me") == 1; }));
    // The call has been received, but its answer may still be on the way; without this pause the
    // layer would be checked before the answer could have removed it.
    pump(100ms);
    EXPECT_TRUE(layer());
    // Replaces the earlier answer, so the second tap learns that the ban is over.
    meReplies(0);
    tap(row("LimitedCheck"));
    ASSERT_TRUE(waitUntil([&] { return layer() == nullptr; }));
    EXPECT_FALSE(state->accountLimited());
}

TEST_P(LimitedLayerTest, SignOutLeavesTheScreen) {
    backend.reply(authPath("Logout"), tolvar::LogoutResponse());
    tap(row("LimitedSignOut"));
    // Signing out takes the layer away although the user's ban end was never changed.
    ASSERT_TRUE(waitUntil([&] { return layer() == nullptr; }));
    EXPECT_EQ(state->auth().status, AuthStatus::signedOut);
}

INSTANTIATE_TEST_SUITE_P(Themes, NoticesTest, testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return std::string(moderation_test::themeName(info.param)); });
// A derived suite is not covered by the instantiation of its base, so it needs its own; the tests
// of NoticesTest are not run again under it.
INSTANTIATE_TEST_SUITE_P(Themes, LimitedLayerTest, testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return std::string(moderation_test::themeName(info.param)); });

}  // namespace notices_test
