// The new-poll dialog: the form's rules on the model (validity, kept options and their ids, the
// quiz mark through removals and switches, the quiz's locked switches, the time limit) and the
// view (twelve fields, the quiz markers, chips, "Создать" handing over the poll, a refusal for
// lack of rights keeping the dialog, a refused send coming back filled).

#include "features/chat/new_poll_modal.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace new_poll_modal_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::savePicture;

namespace {

// Checks the new-poll dialog on two levels. The model tests fill a NewPollModalState directly and
// let _create turn it into a PollData, or into nothing when the form is not valid. The view tests
// use ModalFixture: its constructor prepares the state, make() builds the dialog, and the test
// clicks and types, then reads the model or the polls collected in `sent`. Both levels use this
// one instant in milliseconds, which the fixture also sets as the state's clock, so closing times
// can be compared exactly.
constexpr qint64 kNow = 1'750'000'000'000;

// Everything but the question and the options keeps its default, and the default question is a
// valid one, so a case differs only in what it names.
NewPollModalState filled(QStringList options, const QString &question = u"Куда?"_s) {
    NewPollModalState s;
    s._question = question;
    s._options = std::move(options);
    return s;
}

}  // namespace

TEST(NewPollModalState, StartsWithTwoEmptyOptionsAndTheDefaultSwitches) {
    const NewPollModalState s;
    EXPECT_EQ(s._options, QStringList({QString(), QString()}));
    EXPECT_TRUE(s._showWhoVoted);
    EXPECT_TRUE(s._allowRevote);
    EXPECT_FALSE(s._multiple || s._allowAdd || s._shuffle || s._quiz || s._timeLimit);
    // -1 means that no option is marked as the right answer.
    EXPECT_EQ(s._correctIndex, -1);
    EXPECT_FALSE(s._valid());
}

TEST(NewPollModalState, Validity) {
    struct Case {
        const char *name;
        NewPollModalState state;
        bool valid;
    };
    NewPollModalState quizUnmarked = filled({u"a"_s, u"b"_s});
    quizUnmarked.setQuiz(true);
    NewPollModalState quizEmptied = quizUnmarked;
    // Two other options still have text, so there are enough of them; the form is invalid only
    // because the marked one, at index 1, holds nothing but spaces.
    quizEmptied._options = {u"a"_s, u"  "_s, u"c"_s};
    quizEmptied._correctIndex = 1;
    NewPollModalState quizMarked = quizUnmarked;
    quizMarked._correctIndex = 1;
    const QList<Case> cases{
        {"question of spaces", filled({u"a"_s, u"b"_s}, u"   "_s), false},
        {"one option with text", filled({u"a"_s, u" "_s}), false},
        {"two options", filled({u"a"_s, u"b"_s}), true},
        {"quiz without a mark", quizUnmarked, false},
        {"quiz with the marked field emptied", quizEmptied, false},
        {"quiz with a mark", quizMarked, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state._valid(), c.valid);
        // _create must refuse exactly the forms that _valid rejects, so an incomplete poll cannot
        // be made by skipping the check.
        EXPECT_EQ(c.state._create(kNow).has_value(), c.valid);
    }
}

TEST(NewPollModalState, KeptOptionsGetConsecutiveIds) {
    NewPollModalState s = filled({u" Пицца "_s, u"   "_s, u"Суши"_s});
    s.setQuiz(true);
    // The mark counts rows of the form, blank ones included. Row 1 is dropped, so row 2 becomes
    // the second kept option and the mark must come out as "o2", not "o3".
    s._correctIndex = 2;
    const std::optional<PollData> poll = s._create(kNow);
    ASSERT_TRUE(poll);
    ASSERT_EQ(poll->options.size(), 2);
    // Ids number the kept options from 1, and their text is trimmed.
    EXPECT_EQ(poll->options[0].id, u"o1"_s);
    EXPECT_EQ(poll->options[0].text, u"Пицца"_s);
    EXPECT_EQ(poll->options[1].id, u"o2"_s);
    EXPECT_EQ(poll->options[1].text, u"Суши"_s);
    EXPECT_EQ(poll->correctId, u"o2"_s);
    EXPECT_EQ(s._filledOptions(), QStringList({u"Пицца"_s, u"Суши"_s}));
}

TEST(NewPollModalState, TheMarkFollowsItsOption) {
    struct Case {
        const char *name;
        int removed;
        int mark;
    };
    // With a, b, c, d and the mark on c at index 2: removing 2 leaves no mark, removing 0 moves c
    // to index 1, and removing 3 changes nothing before it.
    for (const Case &c : {Case{"removing the marked one clears it", 2, -1}, Case{"removing one above moves it", 0, 1},
                          Case{"removing one below leaves it", 3, 2}}) {
        SCOPED_TRACE(c.name);
        NewPollModalState s = filled({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
        s.setQuiz(true);
        s._correctIndex = 2;
        EXPECT_TRUE(s._removeOption(c.removed));
        EXPECT_EQ(s._correctIndex, c.mark);
    }
    NewPollModalState s = filled({u"a"_s, u"b"_s});
    EXPECT_FALSE(s._removeOption(0));  // two stay
    s.setQuiz(true);
    s._correctIndex = 1;
    // Switching the quiz off forgets the mark, so switching it on again starts with none instead
    // of an old answer.
    s.setQuiz(false);
    s.setQuiz(true);
    EXPECT_EQ(s._correctIndex, -1);
    // Starting from two options, ten more reach the limit of twelve, and the next attempt is
    // refused without changing the list.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(s._addOption());
    EXPECT_FALSE(s._addOption());
    EXPECT_EQ(s._options.size(), 12);
}

TEST(NewPollModalState, TheQuizLocksThreeSwitchesAndTheLimitIsOptional) {
    NewPollModalState s = filled({u"a"_s, u"b"_s});
    // Set before the quiz goes on, to show that the quiz only covers these switches: they read as
    // off during it and come back as they were afterwards.
    s._multiple = true;
    s._allowAdd = true;
    s.setQuiz(true);
    s._correctIndex = 0;
    EXPECT_FALSE(s.shownMultiple() || s.shownAllowAdd() || s.shownAllowRevote());
    std::optional<PollData> poll = s._create(kNow);
    ASSERT_TRUE(poll);
    // The poll itself must follow the shown values, not the flags kept underneath.
    EXPECT_FALSE(poll->multiple || poll->allowAdd || poll->allowRevote);
    s.setQuiz(false);
    EXPECT_TRUE(s.shownMultiple() && s.shownAllowAdd() && s.shownAllowRevote());

    s._limitMinutes = 30;
    // A chosen length counts for nothing while the limit is switched off: the closing time stays
    // 0, which stands for no limit.
    poll = s._create(kNow);
    EXPECT_EQ(poll->closesAt, 0);
    s._timeLimit = true;
    EXPECT_EQ(s._limitMinutes, 30);
    s._limitMinutes = 1440;
    // The minutes become milliseconds on top of the given time: 1440 minutes are 86,400 seconds,
    // or 86,400,000 ms.
    EXPECT_EQ(s._create(kNow)->closesAt, kNow + 24LL * 3600 * 1000);
    // The label uses the largest unit that fits: 5 stays in minutes, 60 becomes one hour and 1440
    // one day.
    EXPECT_EQ(NewPollModalState::chipLabel(5), u"5 "_s + l10n::tr("мин"));
    EXPECT_EQ(NewPollModalState::chipLabel(60), u"1 "_s + l10n::tr("ч"));
    EXPECT_EQ(NewPollModalState::chipLabel(1440), u"1 "_s + l10n::tr("дн"));
}

// ---- The view ----------------------------------------------------------------------------------

struct ModalFixture {
    explicit ModalFixture(AppTheme theme = AppTheme::dark) {
        window.resize(900, 800);
        state = new AppState(AppStateEnv{}, &window);
        state->appearance.theme = theme;
        // Fixes the time the dialog sees, so a limit picked in the view gives a closing time known
        // in advance.
        state->setClock([] { return QDateTime::fromMSecsSinceEpoch(kNow); });
        Chat chat;
        chat.id = u"g1"_s;
        chat.kind = u"group"_s;
        chat.group = true;
        state->chats = {chat};
        state->openChat.activeChatId = u"g1"_s;
        state->openNewPoll();
    }
    ~ModalFixture() {
        // The dialog holds a reference to the state, so it goes before the state is disposed of.
        // Deleting a null pointer is harmless if none was built.
        delete modal;
        state->dispose();
    }
    void make() {
        // The callback takes the finished poll in place of the state's own sending, so a test can
        // look at exactly what the dialog hands over.
        modal = new NewPollModal(*state, &window, [this](PollData p) { sent.append(p); });
        modal->setGeometry(window.rect());
        window.show();
        pump();
    }
    // Finds widgets by object name and leaves out hidden ones, so an empty list means that the
    // user sees none. Callers use value(0), which gives null on an empty list, and click() then
    // reports it.
    QList<QWidget *> named(const char *name) {
        QList<QWidget *> out;
        for (QWidget *w : modal->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisibleTo(modal)) out << w;
        return out;
    }
    void click(QWidget *w) {
        // In a helper this assertion leaves only click() itself; the test is marked as failed but
        // goes on.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        // A tap that rebuilds rows does so on the next turn; the new rows show on the one after.
        for (int i = 0; i < 3; ++i) pump();
    }
    void type(SelectableEditableText *field, const QString &text) {
        QTest::keyClicks(field->editor(), text);
        pump();
    }
    // Compares translated names, so a caller passes the source text. Null when no visible switch
    // has that title.
    QWidget *toggle(const QString &title) {
        for (QWidget *w : named("toggle"))
            if (w->accessibleName() == l10n::tr(title)) return w;
        return nullptr;
    }

    QWidget window;
    AppState *state = nullptr;
    NewPollModal *modal = nullptr;
    QList<PollData> sent;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};
QString themeName(AppTheme t) { return t == AppTheme::dark ? u"dark"_s : u"light"_s; }

TEST(NewPollModal, TwelveFieldsQuizMarkersChipsAndCreate) {
    for (const AppTheme theme : kThemes) {
        ModalFixture f(theme);
        f.make();
        savePicture(*f.modal, u"new_poll_empty_"_s + themeName(theme));
        EXPECT_EQ(f.modal->optionFields().size(), 2);
        // Two options are the minimum, so there is nothing to press for removing one.
        EXPECT_TRUE(f.named("removeOption").isEmpty());
        // The button is looked up again for each click, since adding an option may rebuild the
        // rows and leave an old pointer behind.
        for (int i = 0; i < 10; ++i) f.click(f.named("addOption").value(0));
        EXPECT_EQ(f.modal->optionFields().size(), 12);
        EXPECT_TRUE(f.named("addOption").isEmpty());
        EXPECT_EQ(f.named("removeOption").size(), 12);
        auto *hint = qobject_cast<QLabel *>(f.named("hint").value(0));
        ASSERT_TRUE(hint);
        // The hint ends with the number of options that can still be added, which is 0 at twelve.
        EXPECT_TRUE(hint->text().endsWith(u" 0"_s));
        savePicture(*f.modal, u"new_poll_twelve_"_s + themeName(theme));
        while (f.modal->optionFields().size() > 3) f.click(f.named("removeOption").last());

        // A quiz: markers, three switches shown off and inert, the mark goes with the poll.
        f.click(f.toggle(u"Правильный ответ"_s));
        EXPECT_EQ(f.named("correctMarker").size(), 3);
        f.click(f.toggle(u"Несколько ответов"_s));
        // The click lands on a switch the quiz has locked, so the model's flag must not change
        // even out of sight.
        EXPECT_FALSE(f.modal->model()._multiple);
        f.type(f.modal->questionField(), u"How many planets?"_s);
        f.type(f.modal->optionFields()[0], u"Seven"_s);
        // The middle field is left blank on purpose: the mark set later on the third row has to
        // come out as the second kept option.
        f.type(f.modal->optionFields()[2], u"Eight"_s);
        f.modal->create();
        EXPECT_TRUE(f.sent.isEmpty());  // no answer marked yet
        // Marks the third row, "Eight". With the blank row dropped it is option "o2", as the check
        // on correctId expects.
        f.click(f.named("correctMarker")[2]);
        // A time limit of one day by the state's clock.
        f.click(f.toggle(u"Ограничить время"_s));
        const QList<QWidget *> chips = f.named("chip");
        ASSERT_EQ(chips.size(), 4);
        EXPECT_EQ(chips[3]->accessibleName(), u"1 "_s + l10n::tr("дн"));
        f.click(chips[3]);
        savePicture(*f.modal, u"new_poll_quiz_limit_"_s + themeName(theme));
        f.click(f.named("create").value(0));
        ASSERT_EQ(f.sent.size(), 1);
        const PollData &p = f.sent[0];
        EXPECT_EQ(p.question, u"How many planets?"_s);
        ASSERT_EQ(p.options.size(), 2);
        EXPECT_EQ(p.options[1].text, u"Eight"_s);
        EXPECT_EQ(p.correctId, u"o2"_s);
        EXPECT_TRUE(p.quiz);
        EXPECT_FALSE(p.multiple || p.allowAdd || p.allowRevote);
        EXPECT_EQ(p.closesAt, kNow + 24LL * 3600 * 1000);
    }
}

// Adding and removing options grows and shrinks the dialog under the pointer: its top stays, so
// "Добавить вариант" and the fields already typed in do not move.
TEST(NewPollModal, ThePanelKeepsItsTopWhileOptionsComeAndGo) {
    ModalFixture f;
    f.window.resize(900, 1600);  // room to grow below the panel's cap
    f.make();
    pump();
    // The panel has no name to look for, so the climb below starts at a button inside it and stops
    // at the dialog's direct child.
    QWidget *panel = f.named("addOption").value(0);
    ASSERT_TRUE(panel);
    while (panel->parentWidget() && panel->parentWidget() != f.modal) panel = panel->parentWidget();
    // Taken after layout has settled, these are the values the later positions and heights are
    // compared with.
    const int top = panel->y();
    const int height = panel->height();
    f.click(f.named("addOption").value(0));
    f.click(f.named("addOption").value(0));
    EXPECT_GT(panel->height(), height);
    EXPECT_EQ(panel->y(), top) << "it grows downwards";
    f.click(f.named("removeOption").last());
    EXPECT_EQ(panel->y(), top) << "and shrinks upwards";
}

TEST(NewPollModal, ARightsRefusalKeepsTheDialogAndARefusedSendComesBackFilled) {
    ModalFixture f;
    Chat channel;
    channel.id = u"c1"_s;
    channel.kind = u"channel"_s;
    f.state->chats = {channel};
    // In a channel a plain member may not publish, so pressing "Создать" must end in the toast
    // below.
    f.state->admin.adminStates.insert(u"c1"_s, ChatAdminState{.kind = u"channel"_s, .myRole = u"member"_s});
    f.state->openChat.activeChatId = u"c1"_s;
    f.modal = new NewPollModal(*f.state, &f.window);  // the real send road
    f.modal->setGeometry(f.window.rect());
    f.window.show();
    pump();
    f.type(f.modal->questionField(), u"Q"_s);
    f.type(f.modal->optionFields()[0], u"a"_s);
    f.type(f.modal->optionFields()[1], u"b"_s);
    f.click(f.named("create").value(0));
    // The fixture's constructor opened the dialog in the state; a refusal must leave that flag set
    // and the typed text in place.
    EXPECT_TRUE(f.state->mediaSend.newPollOpen);
    EXPECT_EQ(f.state->composer.toast, std::optional(l10n::tr("Только администраторы могут публиковать")));
    EXPECT_EQ(f.modal->model()._question, u"Q"_s);

    // A dialog opened after a refused send starts from what was sent.
    PollData refused;
    refused.question = u"Again?"_s;
    refused.options = {PollOption{.id = u"o1"_s, .text = u"yes"_s}, PollOption{.id = u"o2"_s, .text = u"no"_s},
                       PollOption{.id = u"o3"_s, .text = u"maybe"_s}};
    refused.multiple = true;
    // Thirty minutes past the fixed clock. The dialog has to work back from this moment to the
    // length of the limit, which gives the 30 expected below.
    refused.closesAt = kNow + 30 * 60'000;
    // Must be in place before the dialog is constructed, since the form is expected to be filled
    // as soon as it exists.
    f.state->newPollRefill = refused;
    NewPollModal again(*f.state, &f.window);
    EXPECT_EQ(again.model()._question, u"Again?"_s);
    EXPECT_EQ(again.model()._options, QStringList({u"yes"_s, u"no"_s, u"maybe"_s}));
    EXPECT_TRUE(again.model()._multiple);
    EXPECT_TRUE(again.model()._timeLimit);
    EXPECT_EQ(again.model()._limitMinutes, 30);
    // The model alone is not enough: the visible field must show the restored question too.
    EXPECT_EQ(again.questionField()->text(), u"Again?"_s);
}

}  // namespace new_poll_modal_test
