// The timed messages dialog over the facade's family fakes, offscreen in both themes: what shows
// with and without a timeable draft, the main button's label and enabled state, the chosen
// time and its checks, the idempotency key's lifetime, failures of each call and busy.

#include "app/root_navigator.h"
#include "fakes/fake_tolvar_families.h"
#include "features/chat/timed_messages_dialog.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>

namespace timed_messages_dialog_test {

using namespace Qt::StringLiterals;
using fakes::FakeTolvarService;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

const QString kChat = u"dm_me_ann"_s;
// A fixed noon makes the times predictable: an hour from now is 13:00 on the same day, and 11:59
// today is already past.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0));

// These answer a picker's question without suspending. The argument is taken by value, so the
// coroutine keeps its own copy.
QCoro::Task<std::optional<QDate>> answerDate(std::optional<QDate> day) { co_return day; }
QCoro::Task<std::optional<QTime>> answerTime(std::optional<QTime> time) { co_return time; }

// The parameter picks the theme: true is dark, false is light. The host window owns both the state
// and the dialogs that tests make in it.
class TimedDialogTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(&host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        state->service = &facade;
        AuthUser me;
        me.id = u"me"_s;
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        Chat ann;
        ann.id = kChat;
        ann.name = u"Анна"_s;
        ann.peerId = u"ann"_s;
        state->chats = {ann};
        state->_bumpChats();
        // The chat is in the list before it is opened, so that opening finds it by its id.
        state->openChatWith(kChat);
        host.resize(700, 700);
        host.show();
    }
    // Opens the dialog with a given draft and list. Both are set before it is built, because it
    // takes its text and starts loading the list by itself. The clock and the pickers are then
    // replaced, so no real picker window appears.
    TimedDialog *open(const QString &draft, QList<ScheduledText> items = {}) {
        state->openChat.draftText = draft;
        facade.reply(u"scheduledTexts"_s, items);
        dialog = new TimedDialog(*state, kChat, &host);
        dialog->setGeometry(host.rect());
        dialog->show();
        TimedDialogState &m = dialog->dialogState();
        m.now = [] { return kNow; };
        m.pickDate = [this](QDate first, QDate initial, QDate last) {
            // Keeps the range and the first suggestion the dialog asked for. The answer is `day`,
            // and an empty `day` acts as a cancelled picker.
            asked = {first, initial, last};
            return answerDate(day);
        };
        m.pickTime = [this](QTime) { return answerTime(clock); };
        // An error ends the wait as well, so a failed load does not use up the whole timeout.
        EXPECT_TRUE(waitUntil([&] { return m.items().has_value() || !m.error().isEmpty(); }));
        pump();
        return dialog;
    }
    QPushButton *mainButton() const { return dialog->findChild<QPushButton *>(u"TimedMainButton"_s); }
    // setCurrentIndex() from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the signal is sent by hand. findData() returns -1 for a delay that is not offered.
    void choose(int seconds) {
        auto *delay = dialog->findChild<QComboBox *>(u"TimedDelay"_s);
        ASSERT_NE(delay, nullptr);
        const int index = delay->findData(seconds);
        delay->setCurrentIndex(index);
        Q_EMIT delay->activated(index);
        pump();
    }
    QWidget host;
    AppState *state = nullptr;
    FakeTolvarService facade;
    TimedDialog *dialog = nullptr;
    std::array<QDate, 3> asked{};
    std::optional<QDate> day;
    std::optional<QTime> clock;
};

TEST_P(TimedDialogTest, WithoutATimeableDraftOnlyTheListShows) {
    open(QString(), {ScheduledText{.at = kNow.addDays(1), .failed = false, .id = u"s1"_s, .text = u"Завтра"_s},
                     ScheduledText{.at = kNow.addDays(2), .failed = true, .id = u"s2"_s, .text = u"Сбой"_s}});
    // An empty draft leaves nothing to send, so the main button and the delay box are not created
    // at all, rather than disabled.
    EXPECT_EQ(mainButton(), nullptr);
    EXPECT_EQ(dialog->findChild<QComboBox *>(u"TimedDelay"_s), nullptr);
    ASSERT_NE(dialog->findChild<QPushButton *>(u"TimedClose"_s), nullptr);
    QStringList whens;
    for (QLabel *l : dialog->findChildren<QLabel *>(u"TimedItemWhen"_s)) whens << l->text();
    ASSERT_EQ(whens.size(), 2);
    EXPECT_EQ(whens[0], timedDateLabel(kNow.addDays(1), QLocale(u"ru"_s)));
    // Fixes the format with a literal. Without it the check above would only compare the function
    // with itself.
    EXPECT_EQ(timedDateLabel(kNow, QLocale(u"ru"_s)), u"10.03.2026 · 12:00"_s);
    // A failed item shows the error in the place of its date, even though it has a time.
    EXPECT_EQ(whens[1], u"Не удалось отправить сообщение"_s);
    testing_support::savePicture(*dialog, GetParam() ? u"timed_dialog_list_dark"_s : u"timed_dialog_list_light"_s);
    // The first dialog is a child of the host and would stay there beside the one opened next.
    delete dialog;

    // Attachments pending: no draft part either.
    state->mediaSend.pendingAttachments = {MediaFile{.name = u"a.pdf"_s}};
    open(u"текст"_s);
    EXPECT_EQ(mainButton(), nullptr);
    // open() without items answers with an empty list, which is shown as a note.
    EXPECT_NE(dialog->findChild<QLabel *>(u"TimedEmpty"_s), nullptr);
}

TEST_P(TimedDialogTest, ChoicesDriveTheMainButtonAndTheKey) {
    open(u"  Привет  "_s);
    TimedDialogState &m = dialog->dialogState();
    // The text is trimmed: the two spaces on either side of the draft are gone.
    EXPECT_EQ(m.text(), u"Привет"_s);
    ASSERT_NE(mainButton(), nullptr);
    EXPECT_EQ(mainButton()->text(), u"Отправить"_s);
    // A draft alone is not enough. Until a delay or a time is chosen this would be an ordinary
    // message, so the button stays disabled.
    EXPECT_FALSE(mainButton()->isEnabled());
    const QString first = m.key();
    choose(3600);
    EXPECT_TRUE(mainButton()->isEnabled());
    // The key identifies one exact send. A changed choice makes it a different send, which needs a
    // key of its own.
    EXPECT_NE(m.key(), first);

    // A time: the picker offers today to a year ahead, starting an hour from now.
    day = kNow.date().addDays(2);
    clock = QTime(9, 30);
    const QString beforeTime = m.key();
    // Runs the event loop until the coroutine has finished, so the results can be checked straight
    // away.
    QCoro::waitFor(m.selectDate());
    EXPECT_EQ(asked[0], kNow.date());
    // The suggested day is that of an hour from now. Noon plus an hour is 13:00, still today.
    EXPECT_EQ(asked[1], kNow.date());
    EXPECT_EQ(asked[2], kNow.date().addDays(365));
    ASSERT_TRUE(m.time());
    EXPECT_EQ(*m.time(), QDateTime(kNow.date().addDays(2), QTime(9, 30)));
    EXPECT_NE(m.key(), beforeTime);
    pump();
    EXPECT_EQ(mainButton()->text(), u"Запланировать"_s);
    testing_support::savePicture(*dialog, GetParam() ? u"timed_dialog_time_dark"_s : u"timed_dialog_time_light"_s);

    const QString beforeNow = m.key();
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"TimedSendNow"_s), Qt::LeftButton);
    pump();
    // Sending now drops the chosen time and renews the key, and the button returns to its label
    // for an immediate send.
    EXPECT_FALSE(m.time());
    EXPECT_NE(m.key(), beforeNow);
    EXPECT_EQ(mainButton()->text(), u"Отправить"_s);

    // A minute ago today: refused, the time stays none.
    day = kNow.date();
    clock = QTime(11, 59);
    // The date alone is allowed, as the range starts today. It is refused once joined with the
    // time, since 11:59 is before 12:00.
    QCoro::waitFor(m.selectDate());
    EXPECT_FALSE(m.time());
    EXPECT_EQ(m.error(), u"Выберите время в будущем"_s);
    // A cancelled picker changes nothing.
    day.reset();
    const QString kept = m.key();
    QCoro::waitFor(m.selectDate());
    EXPECT_EQ(m.key(), kept);
}

TEST_P(TimedDialogTest, SendRetriesWithTheSameKeyAndClosesOnSuccess) {
    open(u"Привет"_s);
    TimedDialogState &m = dialog->dialogState();
    choose(3600);
    // The failure and the hold work together: the call stays pending until release(), which lets
    // the busy state be checked, and then ends with the error. The failure is spent on this call,
    // so the retry below succeeds.
    facade.fail(u"submitTimedText"_s, std::make_exception_ptr(std::runtime_error("down")));
    facade.hold(u"submitTimedText"_s);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    // Checked before pump(): the state is busy as soon as the click returns, which leaves no gap
    // for a second click. The widgets follow after pump().
    EXPECT_TRUE(m.busy());
    pump();
    EXPECT_FALSE(mainButton()->isEnabled());
    EXPECT_FALSE(dialog->findChild<QComboBox *>(u"TimedDelay"_s)->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(u"TimedClose"_s)->isEnabled());
    facade.release(u"submitTimedText"_s);
    ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.error(), u"Не удалось отправить сообщение"_s);
    testing_support::savePicture(*dialog, GetParam() ? u"timed_dialog_error_dark"_s : u"timed_dialog_error_light"_s);

    bool closed = false;
    // Replacing close() keeps the dialog alive after the successful send and records that it asked
    // to be closed.
    m.close = [&closed] { closed = true; };
    QCoro::waitFor(m.send());
    EXPECT_TRUE(closed);
    const auto calls = facade.calls(u"submitTimedText"_s);
    ASSERT_EQ(calls.size(), 2);
    const auto first = calls[0][2].value<TimedTextOptions>();
    const auto second = calls[1][2].value<TimedTextOptions>();
    // A send that reported failure may still have reached the service. The same clientMsgId lets
    // the service recognise the retry as the same message.
    EXPECT_EQ(first.clientMsgId, second.clientMsgId);
    EXPECT_EQ(second.ttlSeconds, 3600);
    // A delay before deletion was chosen but no time to send, so the message goes out at once.
    EXPECT_FALSE(second.publishAt);
    EXPECT_TRUE(state->openChat.draftText.isEmpty());
}

TEST_P(TimedDialogTest, AnEditedDraftMakesTheSendFail) {
    open(u"Привет"_s);
    TimedDialogState &m = dialog->dialogState();
    // A valid choice is made first, so the failure below comes from the changed draft and not from
    // a missing choice.
    m.setDeleteTimer(60);
    // The dialog took its text when it opened. Sending the old text would no longer match what the
    // user sees in the chat, so the send stops before any call to the service.
    state->openChat.draftText = u"Привет, мир"_s;
    QCoro::waitFor(m.send());
    EXPECT_EQ(m.error(), u"Не удалось отправить сообщение"_s);
    EXPECT_TRUE(facade.calls(u"submitTimedText"_s).isEmpty());
}

TEST_P(TimedDialogTest, ListAndCancelFailures) {
    // This dialog is built by hand because open() would prepare a successful reply for the list.
    facade.fail(u"scheduledTexts"_s, std::make_exception_ptr(std::runtime_error("down")));
    state->openChat.draftText.clear();
    dialog = new TimedDialog(*state, kChat, &host);
    dialog->setGeometry(host.rect());
    dialog->show();
    TimedDialogState &m = dialog->dialogState();
    ASSERT_TRUE(waitUntil([&] { return !m.error().isEmpty(); }));
    EXPECT_EQ(m.error(), u"Не удалось загрузить отложенные сообщения"_s);
    pump();
    // The progress mark goes away on failure too, not just when the list arrives.
    EXPECT_EQ(dialog->findChild<QWidget *>(u"TimedProgress"_s), nullptr);
    delete dialog;

    open(QString(), {ScheduledText{.at = kNow.addDays(1), .failed = false, .id = u"s1"_s, .text = u"Завтра"_s}});
    TimedDialogState &again = dialog->dialogState();
    facade.fail(u"cancelScheduledText"_s, std::make_exception_ptr(std::runtime_error("down")));
    QCoro::waitFor(again.cancel(u"s1"_s));
    EXPECT_EQ(again.error(), u"Не удалось отменить отправку"_s);
    EXPECT_FALSE(again.busy());
    // The two loads are the failed one of the first dialog and the one made by open(). A reload
    // after the cancel would make three.
    EXPECT_EQ(facade.calls(u"scheduledTexts"_s).size(), 2) << "the list is not reloaded after a failed cancel";
    // A cancel that works reloads the list.
    facade.reply(u"scheduledTexts"_s, QList<ScheduledText>{});
    QCoro::waitFor(again.cancel(u"s1"_s));
    // Counts the failed cancel and this one.
    EXPECT_EQ(facade.calls(u"cancelScheduledText"_s).size(), 2);
    EXPECT_TRUE(again.items() && again.items()->isEmpty());
}

TEST_P(TimedDialogTest, TheClockButtonOpensTheDialogForTheActiveChatAsAPopupRoute) {
    // The button is a descendant of the navigator through `home`. That is how it can find where to
    // open the dialog without being given a navigator.
    auto *home = new QWidget;
    auto *navigator = new RootNavigator(home, &host);
    navigator->resize(host.size());
    navigator->show();
    auto *clock = new TimedMessagesButton(*state, home);
    clock->show();
    pump();
    EXPECT_TRUE(clock->isEnabled());
    EXPECT_EQ(clock->toolTip(), u"Время отправки и удаления"_s);
    facade.reply(u"scheduledTexts"_s, QList<ScheduledText>{});
    QTest::mouseClick(clock, Qt::LeftButton);
    // The home view is route 0 and counts towards the depth, so the dialog is route 1.
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->kindAt(1), RootNavigator::RouteKind::popup);
    auto *opened = dynamic_cast<TimedDialog *>(navigator->viewAt(1));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->dialogState().chatId(), kChat);
    ASSERT_TRUE(waitUntil([&] { return opened->dialogState().items().has_value(); }));
    pump();
    QTest::mouseClick(opened->findChild<QPushButton *>(u"TimedClose"_s), Qt::LeftButton);
    // The route may leave after the click has returned, so its removal is waited for.
    EXPECT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));

    // Outside any navigator there is nowhere to open it.
    TimedMessagesButton lone(*state);
    lone.show();
    EXPECT_FALSE(lone.isEnabled());
}

TEST_P(TimedDialogTest, ALongListScrollsInsideTheWindow) {
    QList<ScheduledText> many;
    for (int i = 0; i < 30; ++i)
        many.append(
            {.at = kNow.addDays(1 + i), .failed = false, .id = QString::number(i), .text = u"Текст %1"_s.arg(i)});
    // The draft makes the send controls show as well, so the long list has to share the height of
    // 700 pixels with them.
    open(u"Привет"_s, many);
    auto *card = dialog->findChild<QWidget *>(u"TimedDialogCard"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(dialog->rect().contains(card->geometry())) << "the card stays inside the window";
    // A maximum above 0 means that the content is taller than the visible part of the scroll area.
    EXPECT_GT(dialog->findChild<QScrollArea *>(u"TimedScroll"_s)->verticalScrollBar()->maximum(), 0);
    ASSERT_NE(mainButton(), nullptr);
    // The button's bottom right corner is mapped into the dialog's coordinates, the ones the
    // card's geometry uses. The corner would fall outside the card if the list pushed the buttons
    // down.
    EXPECT_TRUE(card->geometry().contains(mainButton()->mapTo(dialog, mainButton()->rect().bottomRight())))
        << "the actions stay in view under the list";
}

TEST_P(TimedDialogTest, TheDialogPickersOfferTodayToAYearAheadThenTheTime) {
    state->openChat.draftText = u"Привет"_s;
    facade.reply(u"scheduledTexts"_s, QList<ScheduledText>{});
    dialog = new TimedDialog(*state, kChat, &host);
    dialog->setGeometry(host.rect());
    dialog->show();
    TimedDialogState &m = dialog->dialogState();
    // Only the clock is replaced here. open() is not used, because it would put fakes in the place
    // of the pickers under test.
    m.now = [] { return kNow; };
    // Finds the open picker by a widget inside it. A closed dialog can still exist as a hidden
    // child, so visibility is checked too. Null means that none is open yet, which lets
    // waitUntil() poll this.
    const auto pickerWith = [this](const QString &name) -> QDialog * {
        for (QDialog *d : dialog->findChildren<QDialog *>())
            if (d->isVisible() && d->findChild<QWidget *>(name)) return d;
        return nullptr;
    };

    // Cancelled: nothing changes.
    m.selectDate();
    ASSERT_TRUE(waitUntil([&] { return pickerWith(u"TimedCalendar"_s) != nullptr; }));
    auto *calendar = pickerWith(u"TimedCalendar"_s)->findChild<QCalendarWidget *>(u"TimedCalendar"_s);
    EXPECT_EQ(calendar->minimumDate(), kNow.date());
    EXPECT_EQ(calendar->maximumDate(), kNow.date().addDays(365));
    EXPECT_EQ(calendar->selectedDate(), kNow.addSecs(3600).date());
    pickerWith(u"TimedCalendar"_s)->reject();
    pump();
    EXPECT_FALSE(m.time());

    // A day, then a time of day.
    m.selectDate();
    ASSERT_TRUE(waitUntil([&] { return pickerWith(u"TimedCalendar"_s) != nullptr; }));
    pickerWith(u"TimedCalendar"_s)->findChild<QCalendarWidget *>()->setSelectedDate(kNow.date().addDays(3));
    // Accepting the day leads to the second picker, which opens later and so is waited for.
    pickerWith(u"TimedCalendar"_s)->accept();
    ASSERT_TRUE(waitUntil([&] { return pickerWith(u"TimedTime"_s) != nullptr; }));
    auto *clock = pickerWith(u"TimedTime"_s)->findChild<QTimeEdit *>(u"TimedTime"_s);
    EXPECT_EQ(clock->time(), QTime(13, 0)) << "an hour from now";
    clock->setTime(QTime(8, 15));
    pickerWith(u"TimedTime"_s)->accept();
    ASSERT_TRUE(waitUntil([&] { return m.time().has_value(); }));
    // 8:15 is earlier in the day than the noon of kNow, but it is valid because the day is three
    // days ahead.
    EXPECT_EQ(*m.time(), QDateTime(kNow.date().addDays(3), QTime(8, 15)));
}

// Runs the whole set twice, for light (false) and for dark (true).
INSTANTIATE_TEST_SUITE_P(Themes, TimedDialogTest, ::testing::Bool());

}  // namespace

}  // namespace timed_messages_dialog_test
