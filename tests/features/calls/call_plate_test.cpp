// The chat panel's call plate: when it shows, its status and count lines, the avatar stack and
// the button that brings the call window back.

#include "features/calls/plate/call_plate.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "tests/support/ui_test.h"

#include <QTest>

#include <gtest/gtest.h>

namespace call_plate_test {

namespace {

using testing_support::pump;

// Drives a CallPlate against an AppState by swapping in hand-built CallState objects, then reads
// back the plate's visibility, texts and child widgets. Calls enter through the fixture's call(),
// which installs the state, notifies and pumps, so the expectations see a settled plate. The
// clock, the open chat and the minimized flag are changed on the state directly. This id is the
// chat the fixture opens, so a call must carry it to show the plate.
const QString kChat = QStringLiteral("dm_u_demo_u_mira");

class CallPlateTest : public ::testing::Test {
protected:
    CallPlateTest() {
        state = new AppState(&window);
        state->openChat.activeChatId = kChat;
        plate = new CallPlate(*state, &window);
        plate->resize(700, plate->sizeHint().height());
        window.resize(700, 200);
        window.show();
    }
    // The destructor body runs before the members are destroyed, so dispose() still finds the
    // window and the plate alive.
    ~CallPlateTest() override { state->dispose(); }
    void call(const QString &chatId, const QString &phase, int people = 2) {
        auto c = std::make_shared<CallState>();
        c->chatId = chatId;
        c->phase = phase;
        const char *names[] = {"Вы", "Мира Королёва", "Олег Ветров", "Лев"};
        // Ids stay unique while the four names repeat, so a call of 21 people is valid.
        for (int i = 0; i < people; ++i)
            c->participants.append({.id = QString::number(i), .name = QString::fromUtf8(names[i % 4])});
        state->calls().call = c;
        state->notify();
        pump();
    }

    QWidget window;
    AppState *state;
    CallPlate *plate;
};

TEST_F(CallPlateTest, ShowsOnlyARunningCallOfTheOpenChat) {
    EXPECT_TRUE(plate->isHidden()) << "no call";
    call(QStringLiteral("dm_u_demo_u_oleg"), QStringLiteral("active"));
    EXPECT_TRUE(plate->isHidden()) << "another chat's call";
    call(kChat, QStringLiteral("outgoing"));
    EXPECT_FALSE(plate->isHidden());
    EXPECT_EQ(plate->statusText(), QStringLiteral("Вызов…"));
    call(kChat, QStringLiteral("ended"));
    EXPECT_TRUE(plate->isHidden()) << "the call ended";
    call(kChat, QStringLiteral("active"));
    state->openChat.activeChatId = QStringLiteral("dm_u_demo_u_lev");
    // No pump() follows, so the plate has to hide within notify() itself.
    state->notify();
    EXPECT_TRUE(plate->isHidden()) << "another chat opened";
}

TEST_F(CallPlateTest, TheStatusLineRunsWithTheClock) {
    call(kChat, QStringLiteral("active"));
    // Neither notify() nor pump() is called: the plate must follow the clock value on its own.
    // 3725 s is 1 h, 2 min and 5 s, and the hour is not padded.
    state->calls().clock.setValue(65);
    EXPECT_EQ(plate->statusText(), QStringLiteral("Идёт звонок · 01:05"));
    state->calls().clock.setValue(3725);
    EXPECT_EQ(plate->statusText(), QStringLiteral("Идёт звонок · 1:02:05"));
}

TEST_F(CallPlateTest, CountWordsAndTheAvatarStack) {
    // The word follows Russian plural rules: 21 takes the singular form, yet 11 takes the form of
    // 5.
    const std::pair<int, const char *> counts[] = {
        {1, "1 участник"}, {21, "21 участник"}, {3, "3 участника"}, {5, "5 участников"}, {11, "11 участников"}};
    for (const auto &[n, text] : counts) {
        call(kChat, QStringLiteral("active"), n);
        EXPECT_EQ(plate->countText(), QString::fromUtf8(text));
    }
    // The first avatar takes 20 px and each further one adds 13, so three need 20 + 2 * 13 = 46.
    for (const auto &[n, width] : {std::pair{1, 20}, std::pair{2, 33}, std::pair{3, 46}}) {
        call(kChat, QStringLiteral("active"), n);
        EXPECT_EQ(plate->findChild<QWidget *>(QStringLiteral("CallPlateStack"))->width(), width) << n;
    }
    call(kChat, QStringLiteral("active"), 5);
    EXPECT_EQ(plate->look().names.size(), 3) << "the first three only";
}

TEST_F(CallPlateTest, OpenBringsTheCallWindowBack) {
    call(kChat, QStringLiteral("active"));
    state->viewer.callOverlayMinimized = true;
    QTest::mouseClick(plate->findChild<QWidget *>(QStringLiteral("CallPlateOpen")), Qt::LeftButton);
    EXPECT_FALSE(state->viewer.callOverlayMinimized);
}

}  // namespace

}  // namespace call_plate_test
