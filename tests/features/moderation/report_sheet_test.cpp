// The report sheet against the fake backend over TLS, in both themes: the button's gate, the
// local refusal of an empty message report, what each draft sends, the snapshot box, one filing
// per burst of taps, a failure that keeps the form, and a close while a filing runs.

#include "features/moderation/moderation_parts.h"
#include "features/moderation/report_sheet.h"
#include "features/moderation/staff_kit.h"
#include "app/view_table.h"

#include "moderation_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace report_sheet_test {

using moderation_test::authPath;
using moderation_test::tap;
using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The draft lives in the state, not in the sheet: call open() first, then showSheet(), which
// builds a sheet on that state. A filing that succeeds clears the draft, and the tests use this as
// the sign of success.
class ReportSheetTest : public moderation_test::ModerationTest {
protected:
    void open(ReportDraft draft) {
        state->screens.reportDraft = std::move(draft);
        state->notify();
    }
    ReportSheet *sheet() { return static_cast<ReportSheet *>(view.get()); }
    ReportSheet *showSheet(QSize size = {1280, 800}) { return show(new ReportSheet(*state), size); }
    // `merged` selects the toast: false announces a sent report, true one added to a case that is
    // already open.
    void fileReplies(bool merged = false, std::chrono::milliseconds delay = {}) {
        tolvar::FileReportResponse reply;
        reply.set_case_id("case1");
        reply.set_merged(merged);
        backend.reply(authPath("FileReport"), reply, delay);
    }
    // With no filing recorded it returns an empty request, so a comparison fails plainly instead
    // of reading the back of an empty list.
    tolvar::FileReportRequest lastFiling() const {
        const auto calls = backend.calls(authPath("FileReport"));
        return calls.empty() ? tolvar::FileReportRequest() : calls.back().requestAs<tolvar::FileReportRequest>();
    }
};

ReportDraft messageDraft(QString snapshot = QStringLiteral("привет")) {
    return {.kind = "message", .targetId = "m1", .chatId = "g_team", .snapshot = std::move(snapshot), .title = "Олег"};
}
// Has no chat id, and its snapshot has spaces at both ends so that a test can see whether it is
// sent unchanged.
ReportDraft userDraft() {
    return {.kind = "user", .targetId = "u_mira", .chatId = "", .snapshot = "  a  ", .title = "  a  "};
}

TEST_P(ReportSheetTest, TheButtonTakesNoTapsUntilAReasonIsChosen) {
    // The backend would accept a filing, so finding no call below is due to the button and not to
    // a missing answer.
    fileReplies();
    open(userDraft());
    ReportSheet *s = showSheet();
    EXPECT_FALSE(s->sendButton()->isActive());
    // A comment alone must not open the gate; only a reason does.
    s->comment()->setText("важно");
    tap(s->sendButton());
    // Time for a wrongly sent filing to arrive before the calls are counted.
    pump(50ms);
    EXPECT_EQ(callsOf("FileReport"), 0u);
    EXPECT_FALSE(s->reason());
    tap(s->chip("scam"));
    EXPECT_EQ(s->reason(), QString("scam"));
    EXPECT_TRUE(s->sendButton()->isActive());
    EXPECT_TRUE(s->chip("scam")->property("chosen").toBool());
    // The chosen chip stays chosen when tapped again.
    tap(s->chip("scam"));
    EXPECT_EQ(s->reason(), QString("scam"));
    testing_support::savePicture(*s, QString("report_sheet_user_%1").arg(theme().c_str()));
}

TEST_P(ReportSheetTest, AMessageWithNothingToShowNeedsAComment) {
    fileReplies();
    // A snapshot of spaces counts as nothing to show: there is no box, and the report needs a
    // comment.
    open(messageDraft("   "));
    ReportSheet *s = showSheet();
    EXPECT_EQ(s->snapshotBox(), nullptr);
    tap(s->chip("spam"));
    tap(s->sendButton());
    pump(50ms);
    // The refusal is local: a toast and no call, with the button left active so that the user can
    // add a comment and try again.
    EXPECT_EQ(toasts(), QStringList{"Опишите, что не так"});
    EXPECT_EQ(callsOf("FileReport"), 0u);
    EXPECT_FALSE(s->isSending());
    EXPECT_TRUE(s->sendButton()->isActive());
    s->comment()->setText("  ругается  ");
    tap(s->sendButton());
    ASSERT_TRUE(waitUntil([&] { return callsOf("FileReport") == 1; }));
    EXPECT_EQ(lastFiling().note(), "ругается");
    // The comment is trimmed but the snapshot is not: the three spaces go out as they are.
    EXPECT_EQ(lastFiling().snapshot(), "   ");
}

TEST_P(ReportSheetTest, EachDraftSendsWhatItHolds) {
    struct Case {
        const char *name;
        ReportDraft draft;
        QString comment;
        bool hasChatId;
        std::string chatId, snapshot, note;
    };
    // The person has no chat, so the field must be absent, not merely empty; the has_chat_id()
    // check tells these apart. A blank comment becomes an empty note, and " и ещё " is sent as "и
    // ещё", while the snapshots keep their spaces. "[стикер]" counts as content, so that message
    // needs no comment.
    const Case cases[] = {
        {"person, blank comment", userDraft(), "   ", false, "", "  a  ", ""},
        {"chat without comment",
         {.kind = "chat", .targetId = "g_team", .chatId = "g_team", .snapshot = "Команда", .title = "Команда"},
         "",
         true,
         "g_team",
         "Команда",
         ""},
        {"sticker without comment", messageDraft("[стикер]"), "", true, "g_team", "[стикер]", ""},
        {"message with comment", messageDraft(" текст "), " и ещё ", true, "g_team", " текст ", "и ещё"},
    };
    fileReplies();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the calls of the previous case, so the count of one and lastFiling() speak of this
        // draft alone.
        backend.clearCalls();
        open(c.draft);
        ReportSheet *s = showSheet();
        tap(s->chip("abuse"));
        s->comment()->setText(c.comment);
        tap(s->sendButton());
        // Stops here if the draft stays, since the checks of the request mean nothing without a
        // finished filing.
        ASSERT_TRUE(waitUntil([&] { return !state->screens.reportDraft.has_value(); }));
        ASSERT_EQ(callsOf("FileReport"), 1u);
        const tolvar::FileReportRequest sent = lastFiling();
        EXPECT_EQ(sent.kind(), c.draft.kind.toStdString());
        EXPECT_EQ(sent.target_id(), c.draft.targetId.toStdString());
        EXPECT_EQ(sent.category(), "abuse");
        EXPECT_EQ(sent.has_chat_id(), c.hasChatId);
        EXPECT_EQ(sent.chat_id(), c.chatId);
        EXPECT_EQ(sent.snapshot(), c.snapshot);
        EXPECT_EQ(sent.note(), c.note);
        EXPECT_EQ(sent.media_size(), 0);
    }
}

TEST_P(ReportSheetTest, TheSnapshotBoxShowsOnlyAStoredSnapshotAsWritten) {
    open(messageDraft("[стикер]"));
    ReportSheet *s = showSheet();
    ASSERT_TRUE(s->snapshotBox());
    EXPECT_TRUE(s->snapshotBox()->isVisible());
    testing_support::savePicture(*s, QString("report_sheet_sticker_%1").arg(theme().c_str()));

    // A chat without a name: no box, the opener's fallback title.
    state->openChatReport("g_nameless");
    pump();
    EXPECT_EQ(s->snapshotBox(), nullptr);
    // The direction marks around the title are removed before comparing.
    EXPECT_EQ(s->titleLabel()->text().remove(QChar(0x2068)).remove(QChar(0x2069)), "Чат");

    // Outside text is never read as markup.
    open(messageDraft("<b>x</b>"));
    // No pump since open(), so the sheet must have rebuilt its box within the notification.
    ASSERT_TRUE(s->snapshotBox());
    auto *text = s->snapshotBox()->findChild<QLabel *>("ReportSnapshotText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "<b>x</b>");
    // Needed besides the text check, as a label that renders markup would return the same string.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    open({.kind = "user", .targetId = "u1", .chatId = "", .snapshot = "<b>x</b>", .title = "<b>x</b>"});
    EXPECT_EQ(s->titleLabel()->textFormat(), Qt::PlainText);
    // Only contained, not equal, because the title may hold more than the name, such as the
    // direction marks stripped above.
    EXPECT_TRUE(s->titleLabel()->text().contains("<b>x</b>"));
}

TEST_P(ReportSheetTest, ThePanelKeepsWithinItsBoundsAndScrolls) {
    // Forty lines are far more than the panel can show at this size, so its height limit is put to
    // use.
    open(messageDraft(QString("строка\n").repeated(40)));
    ReportSheet *s = showSheet({600, 500});
    EXPECT_LE(s->panel()->width(), 440);
    // At a window height of 500 the limit is 430, or 86 percent.
    EXPECT_LE(s->panel()->height(), int(500 * 0.86));
    // The box itself scrolls past a few lines.
    EXPECT_LT(s->snapshotBox()->height(), 200);
    s->resize(1280, 800);
    pump();
    // With room to spare the panel takes its full width of 440 and does not grow with the window.
    EXPECT_EQ(s->panel()->width(), 440);
}

TEST_P(ReportSheetTest, TwoQuickTapsFileOneReport) {
    // Keeps the first filing running while the second tap arrives.
    fileReplies(false, 200ms);
    open(userDraft());
    ReportSheet *s = showSheet();
    tap(s->chip("spam"));
    tap(s->sendButton());
    // Read right after the click with no pump, so the sheet must block further taps within the
    // click itself.
    EXPECT_TRUE(s->isSending());
    EXPECT_FALSE(s->sendButton()->isActive());
    tap(s->sendButton());
    ASSERT_TRUE(waitUntil([&] { return !state->screens.reportDraft.has_value(); }));
    // Lets a second filing, if there were one, reach the backend before the count.
    pump(50ms);
    EXPECT_EQ(callsOf("FileReport"), 1u);
    EXPECT_EQ(toasts(), QStringList{"Жалоба отправлена. Статус — в меню, «Мои жалобы»"});
}

TEST_P(ReportSheetTest, AFailureKeepsTheReasonAndTheComment) {
    // The spaces around the message must be gone from the toast.
    backend.fail(authPath("FileReport"), grpc::StatusCode::RESOURCE_EXHAUSTED, " Слишком часто ");
    open(userDraft());
    ReportSheet *s = showSheet();
    tap(s->chip("other"));
    s->comment()->setText("подробности");
    tap(s->sendButton());
    ASSERT_TRUE(waitUntil([&] { return !s->isSending(); }));
    EXPECT_EQ(toasts(), QStringList{"Слишком часто"});
    // The draft is what keeps the sheet open, so it has to survive a failure along with the reason
    // and the comment.
    EXPECT_TRUE(state->screens.reportDraft.has_value());
    EXPECT_EQ(s->reason(), QString("other"));
    EXPECT_EQ(s->comment()->text(), "подробности");
    EXPECT_TRUE(s->sendButton()->isActive());
}

// The root's layer: the sheet goes with the draft and comes back fresh.
class ReportLayerTest : public ReportSheetTest {
protected:
    // Here the sheet is made by the layer stack and not by showSheet(), so it comes and goes with
    // the draft as the state changes.
    void SetUp() override {
        stack = std::make_unique<LayerStack>(*state, QList<const views::Entry *>{views::find("ReportSheet")});
        QObject::connect(state.get(), &AppState::changed, stack.get(), [this] { stack->refresh(); });
        stack->resize(1280, 800);
        stack->show();
    }
    // The stack shows widgets built on the state and must be gone before the fixture's destructor
    // disposes of it.
    void TearDown() override { stack.reset(); }
    // Null while no draft is open. The cast relies on the entry of this name building a
    // ReportSheet.
    ReportSheet *layer() const { return static_cast<ReportSheet *>(stack->layer("ReportSheet")); }
    std::unique_ptr<LayerStack> stack;
};

TEST_P(ReportLayerTest, SuccessClosesTheSheetAndTheNextOpeningIsFresh) {
    // A merged answer, so the toast must speak of the case that is already open.
    fileReplies(true);
    open(userDraft());
    ASSERT_TRUE(layer());
    tap(layer()->chip("impersonation"));
    layer()->comment()->setText("это не он");
    tap(layer()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return layer() == nullptr; }));
    EXPECT_EQ(toasts(), QStringList{"Жалоба добавлена к уже открытому делу"});
    open(messageDraft());
    ASSERT_TRUE(layer());
    // The reason and comment of the first report must not show up in the next one, as they belong
    // to the closed sheet.
    EXPECT_FALSE(layer()->reason());
    EXPECT_EQ(layer()->comment()->text(), "");
}

TEST_P(ReportLayerTest, ClosingDuringAFilingLeavesItToFinishAndTouchesNothing) {
    // Long enough to close the sheet and open another before the answer comes.
    fileReplies(false, 300ms);
    open(userDraft());
    tap(layer()->chip("spam"));
    tap(layer()->sendButton());
    // Closing only after the backend has the call makes sure that the filing is really under way.
    ASSERT_TRUE(backend.waitForCalls(1));
    // The close glyph drops the sheet at once; another report is opened meanwhile.
    tap(layer()->findChild<QWidget *>("ReportSheetClose"));
    ASSERT_TRUE(waitUntil([&] { return layer() == nullptr; }));
    open(messageDraft());
    ReportSheet *second = layer();
    ASSERT_TRUE(second);
    tap(second->chip("abuse"));
    // The toast belongs to the first filing, which runs to its end although its sheet is gone.
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
    pump(50ms);
    EXPECT_EQ(toasts(), QStringList{"Жалоба отправлена. Статус — в меню, «Мои жалобы»"});
    // The end of the first filing must not clear the draft, since it is now the second report's;
    // success normally closes the sheet in just that way.
    EXPECT_EQ(state->screens.reportDraft, messageDraft());
    // Same address, so the second sheet was neither closed nor rebuilt when the answer came.
    EXPECT_EQ(layer(), second);
    EXPECT_EQ(second->reason(), QString("abuse"));
    EXPECT_FALSE(second->isSending());
}

INSTANTIATE_TEST_SUITE_P(Themes, ReportSheetTest, testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return std::string(moderation_test::themeName(info.param)); });
// The layer tests need their own instantiation, as that of the base suite does not reach them.
INSTANTIATE_TEST_SUITE_P(Themes, ReportLayerTest, testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return std::string(moderation_test::themeName(info.param)); });

}  // namespace report_sheet_test
