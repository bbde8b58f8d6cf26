// The typing and presence notifiers: typing lines, expiry 3 s after the last report (timers fired
// by the test, no waiting), presence versions, and silence after disposal.

#include "state/presence_state.h"
#include "state/typing_state.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace live_states_test {

namespace {

/// Runs the entry's expiry as its timer would when it fires.
void fire(TypingState &typing, const QString &chatId, const QString &name) {
    // ASSERT in a helper returns from the helper alone, so a missing or stopped timer is recorded
    // as a failure while the calling test runs on.
    QTimer *timer = typing.timerFor(chatId, name);
    ASSERT_NE(timer, nullptr) << name.toStdString();
    ASSERT_TRUE(timer->isActive());
    // The signal is invoked by name because QTimer::timeout is a private signal that other code
    // cannot emit. On the same thread the call is direct, so slots connected directly have run
    // when it returns and the caller can check the label at once.
    QMetaObject::invokeMethod(timer, "timeout");
}

}  // namespace

// Runs a table of reports against chat c1 and compares the resulting line. Chat c2 gets no report,
// so its label must stay absent in each case.
TEST(TypingState, Labels) {
    struct Report {
        QString name;
        QString action;
    };
    struct Case {
        const char *name;
        std::vector<Report> reports;
        // std::nullopt means that there is no line at all, which is different from an empty one.
        std::optional<QString> label;
    };
    // Ann's second report in the ordering case does not move her behind Bob: Ann, Bob, Ann still
    // reads "Ann, Bob". With two people the action is named if both share it; recording plus
    // typing falls back to plural typing.
    const std::vector<Case> cases = {
        {"nobody", {}, std::nullopt},
        {"one recording voice", {{"Ann", "record_voice"}}, QStringLiteral("Ann записывает голосовое...")},
        {"one typing", {{"Ann", ""}}, QStringLiteral("Ann печатает...")},
        {"unknown action reads as typing", {{"Ann", "dance"}}, QStringLiteral("Ann печатает...")},
        {"one choosing a sticker", {{"Ann", "choose_sticker"}}, QStringLiteral("Ann выбирает стикер...")},
        {"two typing, in the order they started",
         {{"Ann", ""}, {"Bob", ""}, {"Ann", ""}},
         QStringLiteral("Ann, Bob печатают...")},
        {"two uploading files",
         {{"Ann", "upload_document"}, {"Bob", "upload_document"}},
         QStringLiteral("Ann, Bob отправляют файл...")},
        {"mixed actions: plural typing",
         {{"Ann", "record_voice"}, {"Bob", ""}},
         QStringLiteral("Ann, Bob печатают...")},
        {"a newer action replaces the older",
         {{"Ann", ""}, {"Ann", "upload_photo"}},
         QStringLiteral("Ann отправляет фото...")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh notifier per case keeps the names and timers of one case out of the next.
        TypingState typing;
        for (const Report &r : c.reports) typing.record("c1", r.name, r.action);
        EXPECT_EQ(typing.label("c1"), c.label);
        EXPECT_EQ(typing.label("c2"), std::nullopt);
    }
}

TEST(TypingState, EntriesExpireThreeSecondsAfterTheirLastReport) {
    TypingState typing;
    // The spy is attached before the first report, so the totals below cover the whole life of
    // both entries.
    QSignalSpy spy(&typing, &KeyedNotifier::changed);
    typing.record("c1", "Ann", "");
    typing.record("c1", "Bob", "");
    // QPointer turns null when the timer object is destroyed. The isNull check after the second
    // report therefore demands that the old timer is gone by then, not merely stopped or waiting
    // for a deferred deletion.
    QPointer<QTimer> first = typing.timerFor("c1", "Ann");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isSingleShot());
    EXPECT_EQ(first->intervalAsDuration(), std::chrono::milliseconds(3000));

    // A report 2 s later replaces Ann's timer, so the old one can no longer end her entry.
    typing.record("c1", "Ann", "");
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(typing.timerFor("c1", "Ann"), nullptr);
    EXPECT_EQ(typing.label("c1"), QStringLiteral("Ann, Bob печатают..."));

    // Bob goes first, which shows that one expiry removes one name and puts the verb back into the
    // singular for Ann.
    fire(typing, "c1", "Bob");
    EXPECT_EQ(typing.label("c1"), QStringLiteral("Ann печатает..."));
    fire(typing, "c1", "Ann");
    EXPECT_EQ(typing.label("c1"), std::nullopt);
    EXPECT_EQ(typing.timerFor("c1", "Ann"), nullptr);
    ASSERT_EQ(spy.size(), 5);  // three reports, two expiries
    // Typing changes are keyed by chat, with the second part of the key left empty; presence below
    // uses the second part instead.
    EXPECT_EQ(spy.last()[0].value<ChangeKey>(), (ChangeKey{"c1", ""}));
    EXPECT_EQ(spy.last()[1].toUInt(), quint32(TypingState::Stopped));

    typing._expire("c1", "Ann");  // already gone: still says so
    EXPECT_EQ(spy.size(), 6);
}

TEST(TypingState, ClearAndDisposal) {
    TypingState typing;
    typing.record("c1", "Ann", "");
    typing.record("c2", "Bob", "");
    // Attached after the two reports, so the count of 2 comes from clear() alone.
    QSignalSpy spy(&typing, &KeyedNotifier::changed);
    typing.clear();
    EXPECT_EQ(spy.size(), 2);  // one per emptied chat
    EXPECT_EQ(typing.label("c1"), std::nullopt);
    EXPECT_EQ(typing.timerFor("c2", "Bob"), nullptr);

    // clear() leaves the notifier usable: a new report creates an entry with a timer again, unlike
    // dispose().
    typing.record("c1", "Ann", "");
    QPointer<QTimer> timer = typing.timerFor("c1", "Ann");
    // Emptied before disposal, so the final count of 0 also requires that dispose() itself
    // announces nothing.
    spy.clear();
    typing.dispose();
    // Either outcome is accepted: the timer was deleted, or it still exists but is stopped.
    EXPECT_TRUE(!timer || !timer->isActive());
    if (timer) QMetaObject::invokeMethod(timer, "timeout");  // a firing that was already due
    // After disposal a new report must not create an entry, and a direct expiry must not signal,
    // although the same call on a missing entry did signal in the test above.
    typing.record("c1", "Cid", "");
    typing._expire("c1", "Ann");
    EXPECT_EQ(typing.label("c1"), std::nullopt);
    EXPECT_EQ(spy.size(), 0);
}

TEST(PresenceState, VersionGrowsOnEverySetAndSilenceAfterDisposal) {
    PresenceState presence;
    QSignalSpy spy(&presence, &KeyedNotifier::changed);
    // An empty user id is dropped before anything is counted: the version stays 0 and no signal
    // goes out.
    presence.set("", true);
    EXPECT_EQ(presence.version(), 0);
    EXPECT_EQ(spy.size(), 0);

    presence.set("u2", true);
    presence.set("u2", true);  // no change of state, still a new version
    EXPECT_TRUE(presence.isOnline("u2"));
    EXPECT_EQ(presence.version(), 2);
    ASSERT_EQ(spy.size(), 2);
    // The user id sits in the second part of the key and the chat part is empty.
    EXPECT_EQ(spy[0][0].value<ChangeKey>(), (ChangeKey{"", "u2"}));
    presence.set("u2", false);
    EXPECT_FALSE(presence.isOnline("u2"));
    EXPECT_EQ(presence.version(), 3);

    presence.dispose();
    presence.set("u3", true);
    // Three signals match the three accepted sets; the set for u3 after disposal adds neither a
    // signal nor a version.
    EXPECT_EQ(spy.size(), 3);
    EXPECT_EQ(presence.version(), 3);
}

}  // namespace live_states_test
