// Polls on real message rows, in both themes: a single-choice tap votes, "Голосовать" follows the
// ticks and votes in tick order, the add row's field (spaces keep it open, a text goes, the cross
// cancels), and the view state across a live update of the row and after the row has gone.

#include "fakes/fake_tolvar_families.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"
#include "util/selectable_editable_text.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace poll_rows_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::savePicture;
using testing_support::waitUntil;

namespace {

// `allowAdd` and `allowRevote` are on because the tests look for the add row and, after a vote,
// for the retract element.
PollData poll(bool multiple) {
    PollData p;
    p.question = u"Куда идём на обед?"_s;
    for (const char *id : {"o1", "o2", "o3"})
        p.options << PollOption{.id = QString::fromLatin1(id), .text = u"Вариант "_s + QString::fromLatin1(id)};
    p.multiple = multiple;
    p.allowAdd = true;
    p.allowRevote = true;
    return p;
}

// The sender `u_ann` differs from the fixture's user `u_demo`, so the rows show someone else's
// poll.
Message pollMessage(const QString &id, PollData p) {
    Message m;
    m.id = id;
    m.seq = 1;
    m.time = u"12:00"_s;
    m.sender = u"Ann"_s;
    m.senderId = u"u_ann"_s;
    m.poll = std::move(p);
    return m;
}

// A real message list on a real AppState, with the fake service behind it. `window` is declared
// after `facade` and so is destroyed before it, which keeps the service that `state` points to
// alive until the window and its children are gone.
struct PollRows {
    explicit PollRows(QList<Message> messages, AppTheme theme = AppTheme::dark) {
        window.resize(800, 700);
        state = new AppState(AppStateEnv{}, &window);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        facade.fakeUserId = u"u_demo"_s;
        state->service = &facade;
        Chat chat;
        chat.id = u"c1"_s;
        chat.name = u"Chat"_s;
        // The second chat exists so that a test can switch away from c1 and make its rows go.
        Chat other = chat;
        other.id = u"c2"_s;
        state->chats = {chat, other};
        state->openChat.activeChatId = u"c1"_s;
        state->msgs[u"c1"_s] = std::move(messages);
        list = new MessageRowList(*state, &window);
        list->setGeometry(0, 0, 800, 700);
        window.show();
        pump();
        // Clicks are aimed with `rowRect`, so the last row has to be measured before any test
        // starts. EXPECT is used because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
        pump();
    }
    ~PollRows() {
        // The list was built on a reference to `*state`, so it has to go before the state is
        // disposed of.
        delete list;
        state->dispose();
    }
    QWidget *viewport() { return list->list().viewport(); }
    int rowOf(const QString &id) { return list->source().rowOfMessageKey(id); }
    std::shared_ptr<const MessageRowLayout> layout(int row) {
        return list->source().lastLayout(list->source().rowKey(row));
    }
    /// The poll element of `tap` (and option `arg`) in the row of message `id`, in viewport coordinates.
    std::optional<QRectF> element(const QString &id, PollTap tap, const QString &arg = {}) {
        // The row and its layout are looked up on each call, because a vote or a live update can
        // lay the row out again and move its elements. A row without a layout gives nullopt, which
        // lets `waitUntil` poll this function.
        const int row = rowOf(id);
        const auto L = layout(row);
        if (!L) return std::nullopt;
        const QPointF origin = list->list().rowRect(row).topLeft();
        for (const RowElement &e : L->elements) {
            const RowAction *a = L->action(e.id);
            // An empty `arg` takes the first element with that tap. For option rows, pass the
            // option id, or the click lands on whichever option comes first.
            if (a->kind == RowAction::Kind::poll && a->pollTap == tap && (arg.isEmpty() || a->arg == arg))
                return e.rect.translated(origin);
        }
        return std::nullopt;
    }
    // The ASSERT leaves only this helper: a missing element fails the test, but the test's next
    // lines still run.
    void tap(const QString &id, PollTap tap, const QString &arg = {}) {
        const std::optional<QRectF> box = element(id, tap, arg);
        ASSERT_TRUE(box) << "no such poll element";
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, box->center().toPoint());
        pump();
    }
    // This is a reference into the state's own message list. Copy it before changing anything, as
    // the tests do for `answer` and `update`; otherwise the edit would reach the stored poll
    // without passing through the state.
    const PollData &stored(int index = 0) { return *state->msgs[u"c1"_s][index].poll; }
    PollViewState view(const QString &id) { return list->pollViewOf(list->source().rowKey(rowOf(id))); }

    fakes::FakeTolvarService facade;
    QWidget window;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};
QString themeName(AppTheme t) { return t == AppTheme::dark ? u"dark"_s : u"light"_s; }

}  // namespace

TEST(PollRows, ASingleChoiceTapVotes) {
    for (const AppTheme theme : kThemes) {
        PollRows f({pollMessage(u"m1"_s, poll(false))}, theme);
        savePicture(*f.viewport(), u"poll_rows_single_open_"_s + themeName(theme));
        // The call is held before the tap, so the checks that follow see the vote as shown before
        // the server has answered: o2 marked as mine, one voter, and the retract element already
        // in place.
        f.facade.hold(u"votePoll"_s);
        f.tap(u"m1"_s, PollTap::option, u"o2"_s);
        EXPECT_TRUE(f.stored().options[1].me);
        EXPECT_EQ(f.stored().totalVoters, 1);
        EXPECT_TRUE(f.element(u"m1"_s, PollTap::retract));  // results, with the withdrawal
        f.facade.release(u"votePoll"_s);
        ASSERT_EQ(f.facade.callCount(u"votePoll"_s), 1);
        // Argument 2 of the recorded call is the list of chosen option ids, even for a single
        // choice.
        EXPECT_EQ(f.facade.calls(u"votePoll"_s)[0][2].toStringList(), QStringList({u"o2"_s}));
        // The server refused: the shown vote is taken back, and the row shows vote rows again.
        ASSERT_TRUE(waitUntil([&] { return !f.stored().iVoted; }));
        ASSERT_TRUE(waitUntil([&] { return f.element(u"m1"_s, PollTap::option, u"o1"_s).has_value(); }));
    }
}

TEST(PollRows, TheVoteButtonFollowsTheTicksAndVotesInTickOrder) {
    for (const AppTheme theme : kThemes) {
        PollRows f({pollMessage(u"m1"_s, poll(true))}, theme);
        EXPECT_FALSE(f.element(u"m1"_s, PollTap::vote));  // inactive: no hit
        // o3 is ticked, unticked and ticked again, then o1 is added. The selection must read o3,
        // o1, the order of the taps, although the poll lists o1 first; the service call below must
        // carry the same order.
        f.tap(u"m1"_s, PollTap::option, u"o3"_s);
        EXPECT_TRUE(f.element(u"m1"_s, PollTap::vote));
        f.tap(u"m1"_s, PollTap::option, u"o3"_s);
        EXPECT_FALSE(f.element(u"m1"_s, PollTap::vote));
        f.tap(u"m1"_s, PollTap::option, u"o3"_s);
        f.tap(u"m1"_s, PollTap::option, u"o1"_s);
        EXPECT_EQ(f.view(u"m1"_s).selection, QStringList({u"o3"_s, u"o1"_s}));
        savePicture(*f.viewport(), u"poll_rows_multiple_ticked_"_s + themeName(theme));
        PollData answer = f.stored();
        answer.options[0] = {.id = u"o1"_s, .text = u"Вариант o1"_s, .votes = 1, .me = true};
        answer.options[2] = {.id = u"o3"_s, .text = u"Вариант o3"_s, .votes = 1, .me = true};
        answer.totalVoters = 1;
        answer.iVoted = true;
        // The answer is queued before the tap, since the fake needs it by the time the vote is
        // sent. An accepted vote replaces the stored poll and clears the ticks.
        f.facade.reply(u"votePoll"_s, std::optional<PollData>(answer));
        f.tap(u"m1"_s, PollTap::vote);
        ASSERT_EQ(f.facade.callCount(u"votePoll"_s), 1);
        EXPECT_EQ(f.facade.calls(u"votePoll"_s)[0][2].toStringList(), QStringList({u"o3"_s, u"o1"_s}));
        EXPECT_TRUE(f.view(u"m1"_s).selection.isEmpty());
        EXPECT_TRUE(f.stored().iVoted);
    }
}

TEST(PollRows, TheAddRowTakesATextAndTheCrossCancels) {
    for (const AppTheme theme : kThemes) {
        PollRows f({pollMessage(u"m1"_s, poll(false))}, theme);
        f.tap(u"m1"_s, PollTap::addOpen);
        ASSERT_TRUE(f.view(u"m1"_s).addOpen);
        // The list reuses one field for the add row, so this pointer stays good when the row is
        // closed and opened again further down.
        SelectableEditableText *field = f.list->pollField();
        ASSERT_TRUE(field);
        ASSERT_TRUE(waitUntil([&] { return field->isVisible(); }));
        savePicture(*f.viewport(), u"poll_rows_add_row_"_s + themeName(theme));
        // Spaces only: nothing goes and the row stays open.
        QTest::keyClicks(field->editor(), u"   "_s);
        QTest::keyClick(field->editor(), Qt::Key_Return);
        pump();
        EXPECT_TRUE(f.view(u"m1"_s).addOpen);
        EXPECT_EQ(f.facade.callCount(u"addPollOption"_s), 0);
        // The field still holds the three spaces from the refused attempt; they are cleared so
        // that the text typed next stands alone.
        field->setValue({});
        QTest::keyClicks(field->editor(), u"Pizza"_s);
        QTest::keyClick(field->editor(), Qt::Key_Return);
        pump();
        EXPECT_FALSE(f.view(u"m1"_s).addOpen);
        ASSERT_EQ(f.facade.callCount(u"addPollOption"_s), 1);
        EXPECT_EQ(f.facade.calls(u"addPollOption"_s)[0][2].toString(), u"Pizza"_s);
        EXPECT_FALSE(field->isVisible());
        // The cross closes the row and empties it.
        f.tap(u"m1"_s, PollTap::addOpen);
        QTest::keyClicks(field->editor(), u"x"_s);
        f.tap(u"m1"_s, PollTap::addCancel);
        // Comparing with a default state covers the typed text as well as the open flag, so a
        // leftover "x" would show up here.
        EXPECT_EQ(f.view(u"m1"_s), PollViewState());
        EXPECT_EQ(f.facade.callCount(u"addPollOption"_s), 1);
    }
}

TEST(PollRows, TheViewStateSurvivesALiveUpdateAndGoesWithTheRow) {
    PollRows f({pollMessage(u"m1"_s, poll(true))});
    f.tap(u"m1"_s, PollTap::option, u"o2"_s);
    // The update leaves `iVoted` false, so the row keeps its vote rows after the new count
    // arrives. That is why the tick on o2 must survive and the vote button must stay active.
    PollData update = f.stored();
    update.options[0].votes = 4;
    update.totalVoters = 4;
    f.state->onRemotePoll(u"c1"_s, u"m1"_s, update);
    pump();
    EXPECT_EQ(f.stored().options[0].votes, 4);
    EXPECT_EQ(f.view(u"m1"_s).selection, QStringList({u"o2"_s}));
    EXPECT_TRUE(f.element(u"m1"_s, PollTap::vote));
    // Away to another chat and back: the ticks are gone.
    f.state->openChat.activeChatId = u"c2"_s;
    f.state->notify();
    pump();
    f.state->openChat.activeChatId = u"c1"_s;
    f.state->notify();
    pump();
    // The row is built anew on the way back, and `element` and `view` mean little until it has a
    // layout again.
    ASSERT_TRUE(waitUntil([&] { return f.layout(f.rowOf(u"m1"_s)) != nullptr; }));
    EXPECT_EQ(f.view(u"m1"_s), PollViewState());
}

}  // namespace poll_rows_test
