// Real message rows in their list offscreen: the context menu, selection, mouse and touch taps,
// pinches, presses that scroll away, the comments bar's slop, reaction chips, tag pills, the
// entrance, the layouts a change costs, and which GIF addresses are requested.

#include "fakes/fake_tolvar_families.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/richtext/tolvar_link_text.h"
#include "models/sticker.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/message_live_state.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <functional>

namespace message_bubble_row_test {

using testing_support::pump;
using testing_support::waitUntil;

namespace {

// All messages share one time and one seq, so tests tell them apart by id and position. Incoming
// ones get a sender, because names, photos and profiles hang on it; outgoing ones have none.
Message msg(const QString &id, bool out, const QString &text) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = text;
    m.time = "12:00";
    m.seq = 1;
    if (!out) {
        m.sender = QString("Ann");
        m.senderId = QString("u_ann");
    }
    return m;
}

// Builds a window with one open chat and a real message list, laid out and ready for input. Tests
// send events to viewport() at points taken from the rows' own layouts, then read the state or the
// recorded calls. A test that edits the state by hand calls notify() and pump() so that the rows
// follow.
struct RowsFixture {
    // Motion is reduced unless a test asks otherwise, so that no entrance animation runs while
    // points are computed and clicked.
    explicit RowsFixture(QList<Message> messages, const QString &kind = QString(), bool reduced = true) {
        window.resize(800, 600);
        state = new AppState(&window);
        state->settings.reduceMotion = reduced;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        chat.kind = kind;
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        // The messages are in the state before the list exists, so its first build already shows
        // them.
        state->msgs["c1"] = std::move(messages);
        // The menu request and the selection are state now: note their changes in the form the
        // checks below read.
        QObject::connect(state, &AppState::changed, state, [this] {
            // A request is noted only when the menu differs from the last one seen and is open; a
            // closing menu is remembered but not noted.
            if (state->composer.ctxMenu != lastMenu && state->composer.ctxMenu) {
                const CtxMenu &m = *state->composer.ctxMenu;
                state->standInCalls << QStringLiteral("openMessageCtx:%1|%2,%3|%4")
                                           .arg(m.msgIndex)
                                           .arg(qRound(m.x))
                                           .arg(qRound(m.y))
                                           .arg(m.outgoing ? "true" : "false");
            }
            // Remembered on closing as well, so opening the same menu a second time counts as a
            // new request.
            lastMenu = state->composer.ctxMenu;
            // The indexes that are in just one of the two sets, so selecting and deselecting are
            // both noted: going from {0, 1} to {1, 2} notes 0 and 2.
            const QSet<qint64> flipped =
                (state->composer.selectedIdx - lastSelected) | (lastSelected - state->composer.selectedIdx);
            for (qint64 i : flipped) state->standInCalls << QStringLiteral("toggleSelect:%1").arg(i);
            lastSelected = state->composer.selectedIdx;
        });
        list = new MessageRowList(*state, &window);
        list->setGeometry(0, 0, 800, 600);
        window.show();
        pump();
        // EXPECT and not ASSERT, because the fatal form returns from its function and cannot be
        // used in a constructor. Waiting for the last row keeps first-time layouts out of the
        // counts that tests take later.
        EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
        pump();
    }
    ~RowsFixture() {
        // The list refers to the state and so goes first. The state object itself is a child of
        // the window, which deletes it when the fixture's members are destroyed.
        delete list;
        state->dispose();
    }
    QWidget *viewport() { return list->list().viewport(); }
    // The layout the row was last shown with, found by the row's key; null if it has none yet.
    std::shared_ptr<const MessageRowLayout> layout(int row) {
        return list->source().lastLayout(list->source().rowKey(row));
    }
    // A point of row `row` in viewport coordinates: the centre of its bubble, or of its first
    // hit element of `kind`.
    QPoint pointOf(int row, RowAction::Kind kind = RowAction::Kind::bubble, int nth = 0) {
        const auto L = layout(row);
        EXPECT_TRUE(L);
        if (!L) return {};
        const QPointF origin = list->list().rowRect(row).topLeft();
        for (const RowElement &e : L->elements) {
            // nth is lowered only when the kind matches, because the right-hand side runs only
            // then. With nth = 1 the first matching element is passed over and the second one is
            // returned.
            if (L->action(e.id)->kind == kind && nth-- == 0) return (e.rect.center() + origin).toPoint();
        }
        // Fails the test without stopping it, and the point (0, 0) is returned, so later checks
        // may fail as a consequence.
        ADD_FAILURE() << "no element of that kind";
        return {};
    }
    QStringList calls(const QString &prefix) const {
        // Anchored at the start of the entry. The prefix is read as a pattern, so special
        // characters in it would need escaping.
        return state->standInCalls.filter(QRegularExpression("^" + prefix));
    }
    int pointers() { return MessageRowWindow::of(*state).pointers(); }

    QWidget window;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
    // The menu and the selection as the previous notification left them; the lambda in the
    // constructor compares against both.
    std::optional<CtxMenu> lastMenu;
    QSet<qint64> lastSelected;
};

TEST(MessageRow, RightClickOpensTheMenuExceptInSelectionMode) {
    RowsFixture f({msg("m1", false, "hello"), msg("m2", true, "hi there")});
    QTest::mouseClick(f.viewport(), Qt::RightButton, {}, f.pointOf(1));
    ASSERT_EQ(f.calls("openMessageCtx").size(), 1);
    // The recorded form is index, position and direction. Here only the two ends are checked,
    // index 1 and an outgoing message, since the position depends on the layout.
    EXPECT_TRUE(f.calls("openMessageCtx")[0].startsWith("openMessageCtx:1|"))
        << f.calls("openMessageCtx")[0].toStdString();
    EXPECT_TRUE(f.calls("openMessageCtx")[0].endsWith("|true"));
    // Takes a point in the list's own coordinates, hence the mapping from the viewport.
    EXPECT_EQ(f.list->ctxTargetAt(f.viewport()->mapTo(f.list, f.pointOf(0))), (CtxTarget{"msg", 0, false, ""}));

    f.state->composer.selecting = true;
    f.state->notify();
    pump();
    // Drops the request from the first click, so that the check below sees only what happens in
    // selection mode.
    f.state->standInCalls.clear();
    QTest::mouseClick(f.viewport(), Qt::RightButton, {}, f.pointOf(1));
    EXPECT_TRUE(f.calls("openMessageCtx").isEmpty());
    // A right click must not leave a press counted, in selection mode or outside it.
    EXPECT_EQ(f.pointers(), 0);
}

TEST(MessageRow, GroupMessagesShowEachSendersOwnNameAndPhoto) {
    // Each member's message carries its own author: the name, the profile the slot opens and
    // the photo of that person, never the group's.
    Message ann = msg("m1", false, "one");
    Message bob = msg("m2", false, "two");
    bob.sender = QString("Bob");
    bob.senderId = QString("u_bob");
    RowsFixture f({ann, bob}, "group");
    // The group flag and the members' profiles are set after the rows were first built, so the
    // notification has to bring names and photos into rows that already exist.
    f.state->chats[0].group = true;
    f.state->paging.users.insert("u_ann", UserResult{.id = "u_ann", .name = "Ann", .avatarUrl = "/media/ann.png"});
    f.state->paging.users.insert("u_bob", UserResult{.id = "u_bob", .name = "Bob", .avatarUrl = "/media/bob.png"});
    f.state->notify();
    pump();
    const struct {
        int row;
        const char *id, *name, *photo;
    } cases[] = {{0, "u_ann", "Ann", "/media/ann.png"}, {1, "u_bob", "Bob", "/media/bob.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The click lands on the author element of that row; the profile opened must be that of
        // the row's own sender.
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(c.row, RowAction::Kind::author));
        EXPECT_EQ(f.state->overlays.modal, QString("profile"));
        EXPECT_EQ(f.state->overlays.profileUserId, QString(c.id));
        EXPECT_EQ(f.state->paging.users.value(c.id).name, c.name);
        // Closes the profile by hand, so that the next round's check can only pass if its own
        // click opened one.
        f.state->overlays.modal.reset();
        const auto L = f.layout(c.row);
        ASSERT_TRUE(L);
        EXPECT_EQ(L->avatarUrl, c.photo);
    }
}

TEST(MessageRow, SelectionModeTogglesEvenOnALink) {
    RowsFixture f({msg("m1", false, "see https://example.org/page now")});
    f.state->composer.selecting = true;
    f.state->notify();
    pump();
    const auto L = f.layout(0);
    // mainText is an index into the layout's texts and is negative when the row has no main text,
    // so it is checked before it is used.
    ASSERT_TRUE(L && L->mainText >= 0);
    const auto &text = L->texts[size_t(L->mainText)];
    const int start = int(text->displayText().indexOf("example"));
    // The rectangles covering the 7 letters of "example", which lie inside the link; value(0)
    // gives an empty rectangle instead of failing when there is none.
    const QRectF link = text->rangeRects(start, start + 7).value(0);
    // Three offsets add up: the letters within their text, the text within its row, and the row
    // within the viewport.
    const QPoint at = (link.center() + L->mainTextOrigin + f.list->list().rowRect(0).topLeft()).toPoint();
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, at);
    // Exactly one toggle, even though the click falls on a link: in selection mode the whole row
    // answers as one.
    EXPECT_EQ(f.calls("toggleSelect"), QStringList{"toggleSelect:0"});
    EXPECT_TRUE(f.state->composer.selectedIdx.contains(0));
    pump();
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(0, RowAction::Kind::selCheck));
    EXPECT_FALSE(f.state->composer.selectedIdx.contains(0)) << "the check toggles too";
}

TEST(MessageRow, InSelectionModeEachRowOffersACheckToAssistiveTechnology) {
    RowsFixture f({msg("m1", false, "hello"), msg("m2", true, "hi there")});
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&f.list->list());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    // The check is a child of the row's accessible item and exists only in selection mode, so the
    // tree must grow when the mode is switched on.
    EXPECT_EQ(list->child(0)->childCount(), 0) << "no check outside selection mode";

    f.state->composer.selecting = true;
    // Row 1 is selected beforehand, so the loop sees one unchecked and one checked box.
    f.state->composer.selectedIdx = {1};
    f.state->notify();
    pump();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface *item = list->child(row);
        ASSERT_EQ(item->childCount(), 1);
        QAccessibleInterface *check = item->child(0);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->role(), QAccessible::CheckBox);
        EXPECT_EQ(check->text(QAccessible::Name), QStringLiteral("Выбрать сообщение"));
        EXPECT_TRUE(check->state().checkable);
        EXPECT_EQ(bool(check->state().checked), row == 1);
        // Both directions must agree: the check names the row as its parent, and the row finds the
        // check at index 0. Assistive technology walks the tree either way.
        EXPECT_EQ(check->parent(), item);
        EXPECT_EQ(item->indexOfChild(check), 0);
        // Accessible rectangles and childAt() use screen coordinates, hence the mapping to global
        // ones. The point is the centre of the check as drawn, so the box announced and the box
        // seen must cover the same place.
        const QPoint centre = f.viewport()->mapToGlobal(f.pointOf(row, RowAction::Kind::selCheck));
        EXPECT_TRUE(check->rect().contains(centre));
        EXPECT_EQ(item->childAt(centre.x(), centre.y()), check);
    }

    // The tree is read again after this click without being fetched anew, so the state has to be
    // current when it is asked for.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(0, RowAction::Kind::selCheck));
    pump();
    EXPECT_TRUE(list->child(0)->child(0)->state().checked) << "the state follows a toggle";
}

TEST(MessageRow, OnlyOthersChannelPostsCountAsViewed) {
    fakes::FakeTolvarService facade;
    RowsFixture f({msg("m1", false, "news"), msg("m2", true, "my own post")}, "channel");
    f.state->service = &facade;
    // A change of the view lets the rows look at what they show.
    f.list->setGeometry(0, 0, 800, 599);
    pump();
    // The incoming post is noted with its chat and message ids, once; the post of one's own is on
    // screen as well and must not appear.
    EXPECT_EQ(f.calls("noteVisiblePost"), QStringList{"noteVisiblePost:c1|m1"});
    f.state->service = nullptr;
}

TEST(MessageRow, MouseClickOpensNothingTouchTapOpensPinchDoesNothing) {
    RowsFixture f({msg("m1", false, "hello"), msg("m2", true, "hi there")});
    // A plain left click on a bubble opens no menu, whereas the touch tap at the same place below
    // does.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(1));
    EXPECT_TRUE(f.calls("openMessageCtx").isEmpty());

    QPointingDevice *touch = QTest::createTouchDevice();
    const QPoint at = f.pointOf(1);
    // The events of such a chain are sent when its temporary object is destroyed at the end of the
    // statement, so press and release arrive as two separate events.
    QTest::touchEvent(f.viewport(), touch).press(0, at);
    QTest::touchEvent(f.viewport(), touch).release(0, at);
    EXPECT_EQ(f.calls("openMessageCtx").size(), 1);
    EXPECT_EQ(f.pointers(), 0);

    // Two fingers: neither the lifts nor the tap that ends the gesture open anything.
    f.state->standInCalls.clear();
    QTest::touchEvent(f.viewport(), touch).press(0, at).press(1, at + QPoint(20, 0));
    EXPECT_TRUE(MessageRowWindow::of(*f.state).multiTouch());
    // The second finger is listed as stationary so that the event still carries both touch points
    // while just the first one lifts.
    QTest::touchEvent(f.viewport(), touch).release(0, at).stationary(1);
    QTest::touchEvent(f.viewport(), touch).release(1, at + QPoint(20, 0));
    EXPECT_TRUE(f.calls("openMessageCtx").isEmpty());
    EXPECT_TRUE(f.calls("toggleSelect").isEmpty());
    EXPECT_EQ(f.pointers(), 0);
    EXPECT_TRUE(waitUntil([&] { return !MessageRowWindow::of(*f.state).multiTouch(); }))
        << "the flag clears a frame after the last finger";
}

TEST(MessageRow, APressWhoseRowScrollsAwayLeavesNoCount) {
    QList<Message> many;
    // Odd numbers are outgoing. Sixty rows are far more than fit in 600 pixels, so scrolling to
    // the start takes the pressed last row off the screen.
    for (int i = 0; i < 60; ++i) many << msg("m" + QString::number(i), i % 2, "message " + QString::number(i));
    RowsFixture f(many);
    const int last = f.list->source().rowCount() - 1;
    // Pressed and deliberately not released: the count must fall because the row goes away, not
    // because the button does.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.pointOf(last));
    EXPECT_EQ(f.pointers(), 1);
    f.list->list().scrollToEdge(VirtualList::Edge::Start);
    pump();
    EXPECT_EQ(f.pointers(), 0);
    EXPECT_EQ(f.list->pressesHeld(), 0);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.pointers(), 0) << "the late release does not go below zero";
}

TEST(MessageRow, CommentsBarOpensWithinItsSlop) {
    Message post = msg("p1", false, "a channel post");
    RowsFixture f({post}, "channel");
    fakes::FakeTolvarService service;
    f.state->service = &service;
    // The bar needs a linked chat. The count and the avatars are kept under the chat id and the
    // post id joined by a bar, here "c1|p1".
    f.state->chats[0].linkedChatId = "g1";
    f.state->discussion().counts.insert("c1|p1", 3);
    f.state->discussion().avatars.insert("c1|p1", {"a", "b", "c"});
    f.state->notify();
    pump();
    const QPoint at = f.pointOf(0, RowAction::Kind::comments);
    // The two distances stand on either side of the limit: moving 18 still opens the comments,
    // moving 19 does not.
    for (const auto &[distance, opens] : {std::pair{18, true}, std::pair{19, false}}) {
        // The fake service keeps counting over both rounds, so each round compares with its own
        // starting value.
        const int before = service.callCount("getDiscussion");
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(f.viewport(), at + QPoint(distance, 0));
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, at + QPoint(distance, 0));
        pump();
        EXPECT_EQ(service.callCount("getDiscussion") - before, opens ? 1 : 0) << distance;
    }
    // The service is declared after the fixture and is therefore destroyed first; clearing the
    // pointer keeps the fixture's teardown from reaching a dead object.
    f.state->service = nullptr;
}

TEST(MessageRow, ReactionChipsToggleOnlyForMessagesOfTheTimeline) {
    Message m = msg("m1", true, "ok");
    // The first chip starts with the user's own reaction and a count of 2, the second without it
    // and a count of 1. Tapping the second must turn these into 1 and 2.
    m.reacts = {Reaction{"👍", 2, true, {"Вы", "Ann"}}, Reaction{"🔥", 1, false, {"Ann"}}};
    RowsFixture f({msg("m0", false, "first"), m});
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(1, RowAction::Kind::reaction, 1));
    // The tapped chip takes the user's one reaction from the other.
    const QList<Reaction> after = f.state->msgs["c1"][1].reacts;
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(std::pair(after[0].n, after[0].me), std::pair(qint64(1), false));
    EXPECT_EQ(std::pair(after[1].n, after[1].me), std::pair(qint64(2), true));

    // The row still shows the message, but the timeline no longer holds it.
    const QPoint chip = f.pointOf(1, RowAction::Kind::reaction, 0);
    // The message is removed without a notification, so the list has no reason to redraw and its
    // chip can still be tapped. Only m0 is left, and it must not receive the reaction in place of
    // the missing message.
    f.state->msgs["c1"].removeLast();
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, chip);
    ASSERT_EQ(f.state->msgs["c1"].size(), 1);
    EXPECT_TRUE(f.state->msgs["c1"][0].reacts.isEmpty()) << "no other message takes the tap";
}

TEST(MessageRow, TagPillsRemoveOnTapAndCopyOnLongPress) {
    platform::RecordingClipboard clipboard;
    Message m = msg("s1", true, "a saved note");
    RowsFixture f({m});
    // The open chat is made the saved one, and the tags are kept by message id; after the
    // notification the row carries a pill for each tag.
    f.state->openChat.savedChatId = "c1";
    f.state->openChat.savedTags["s1"] = {"#work", "#later"};
    f.state->notify();
    pump();
    // The index counts tag elements alone, so 1 is the "#later" pill.
    const QPoint second = f.pointOf(0, RowAction::Kind::tag, 1);
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, second);
    // Held until the long-press timer has fired, however late a loaded machine runs it.
    EXPECT_TRUE(waitUntil([&] { return clipboard.text() == "later"; }));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(clipboard.text(), "later");
    EXPECT_EQ(f.state->openChat.savedTags.value("s1"), QStringList({"#work", "#later"})) << "a long press is no tap";

    // A short click on the first pill removes that tag and leaves the other in place.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(0, RowAction::Kind::tag, 0));
    EXPECT_EQ(f.state->openChat.savedTags.value("s1"), QStringList{"#later"});
}

TEST(MessageRow, EntranceRunsOnceForTheNewestUnseenKey) {
    RowsFixture f({msg("m1", false, "old"), msg("m2", true, "newest")}, QString(), /*reduced=*/false);
    const QString newest = f.list->source().rowKey(1);
    // Only the newest row plays; the older one is new to this list too, yet it must simply stand
    // there.
    EXPECT_TRUE(f.list->entranceRunning(newest));
    EXPECT_FALSE(f.list->entranceRunning(f.list->source().rowKey(0)));
    EXPECT_TRUE(waitUntil([&] { return !f.list->entranceRunning(newest); }));

    // A second list of the same window shows the same keys again: nothing plays.
    MessageRowList again(*f.state, &f.window);
    again.setGeometry(0, 0, 800, 600);
    again.show();
    pump();
    EXPECT_TRUE(waitUntil([&] { return again.list().isMeasured(1); }));
    pump();
    EXPECT_FALSE(again.entranceRunning(newest));

    // A new newest message plays; nothing plays under reduced motion.
    f.state->msgs["c1"] << msg("m3", true, "newer");
    f.state->notify();
    pump();
    EXPECT_TRUE(f.list->entranceRunning(f.list->source().rowKey(2)));
    // Set before the message is added, so the row is already under reduced motion when it first
    // appears.
    f.state->settings.reduceMotion = true;
    f.state->msgs["c1"] << msg("m4", true, "newest again");
    f.state->notify();
    pump();
    EXPECT_FALSE(f.list->entranceRunning(f.list->source().rowKey(3)));
}

TEST(MessageRow, AReactionLaysTheRowOutAgainAnUnrelatedChangeDoesNot) {
    RowsFixture f({msg("m1", false, "hello"), msg("m2", true, "hi")});
    const int before = f.list->source().layoutCount();
    f.state->notify();
    // Both a general notification and one for this very message arrive without any change in what
    // it shows, so neither may cost a layout.
    f.state->messageLive().notifyKey({"c1", "m1"}, MessageLiveState::Content);
    pump();
    EXPECT_EQ(f.list->source().layoutCount(), before);

    f.state->msgs["c1"][0].reacts = {Reaction{"❤️", 1, false, {"Bob"}}};
    // The state was changed first and the notification sent after it, as the row reads the message
    // when it is told. Exactly one more layout results, and none for the untouched row.
    f.state->messageLive().notifyKey({"c1", "m1"}, MessageLiveState::Reactions);
    pump();
    EXPECT_EQ(f.list->source().layoutCount(), before + 1);
}

// A row laid out again for its reactions takes its paragraph as it was; new words, or a text
// whose spoilers a new layout veils again, are shaped anew.
TEST(MessageRow, AReactionKeepsTheShapedParagraphOnlyWhileTheTextStands) {
    struct Case {
        const char *name;
        QString text;
        std::function<void(Message &)> change;
        bool kept;
    };
    const auto react = [](Message &m) { m.reacts = {Reaction{"❤️", 1, false, {"Bob"}}}; };
    const QList<Case> cases = {
        {"a reaction", "hello there", react, true},
        {"an edit", "hello there", [](Message &m) { m.text = QString("hello again"); }, false},
        {"a reaction beside a spoiler", "hello ||there||", react, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowsFixture f({msg("m0", false, "first"), msg("m1", false, c.text)});
        const auto before = f.layout(1);
        ASSERT_TRUE(before && before->texts.size() == 1);
        // Keeping a share of the old paragraph holds it in memory, so a newly made one cannot sit
        // at the same address and pass for it in the comparison below.
        const std::shared_ptr<TolvarLinkText> paragraph = before->texts[0];
        const int builds = paragraph->buildCount();
        const int layouts = f.list->source().layoutCount();
        c.change(f.state->msgs["c1"][1]);
        f.state->messageLive().notifyKey({"c1", "m1"}, MessageLiveState::Content);
        pump();
        ASSERT_EQ(f.list->source().layoutCount(), layouts + 1) << "the row is laid out again";
        const auto after = f.layout(1);
        ASSERT_TRUE(after && after->texts.size() == 1);
        // Compares the objects and not their words: a kept paragraph is the very same object in
        // the new layout, while an edit or a spoiler must bring another.
        EXPECT_EQ(after->texts[0] == paragraph, c.kept);
        // Holds in all three cases: where the paragraph is replaced, the old one must not be
        // shaped again either.
        EXPECT_EQ(paragraph->buildCount(), builds) << "a kept paragraph is not built again";
        // The spoiler marks are part of the message's text but not of the text shown, so they are
        // removed before comparing.
        EXPECT_EQ(after->texts[0]->displayText(), QString(*f.state->msgs["c1"][1].text).remove("||"));
    }
}

// The opening of a menu leaves the rows as their last check found them, but a change told
// after it, or one that waits for its live notification when the menu opens, is laid out.
TEST(MessageRow, AMenuOpeningStillLaysOutWhatChangedAroundIt) {
    RowsFixture f({msg("m1", false, "hello"), msg("m2", true, "hi")});
    const int before = f.list->source().layoutCount();
    f.state->openMessageCtx(0, QPointF(5, 5), false);
    pump();
    // Opening a menu notifies the state's listeners, yet no row has changed, so no layout may
    // follow.
    EXPECT_EQ(f.list->source().layoutCount(), before);

    f.state->msgs["c1"][0].text = QStringLiteral("hello again");
    f.state->notify();
    pump();
    EXPECT_EQ(f.list->source().layoutCount(), before + 1);

    // A live change waits for its notification at the next turn; the menu opens first.
    f.state->closeCtx();
    f.state->msgs["c1"][1].text = QStringLiteral("hi there, longer now");
    // Leaves the change waiting for the next turn of the event loop; without a pump the rows do
    // not know of it when the menu opens.
    f.state->_notifyLive();
    f.state->openMessageCtx(1, QPointF(5, 5), true);
    // Checked without pumping, so the opening itself must have laid the changed row out. The 2 are
    // this layout and the one for the earlier edit.
    EXPECT_EQ(f.list->source().layoutCount(), before + 2);
}

// A poll's closing is read against the clock, not told: with a poll near the view every opening
// of a menu checks the rows, and a poll whose time ran out shows closed.
TEST(MessageRow, AMenuOpeningShowsAPollClosedByTheClock) {
    const QDateTime start(QDate(2024, 3, 5), QTime(12, 0));
    // The clock given to the state reads this variable by reference, so assigning to it moves the
    // time. It is declared before the fixture and so outlives it.
    QDateTime now = start;
    Message poll = msg("m2", false, "");
    poll.text.reset();
    PollData data;
    data.question = QStringLiteral("Lunch?");
    data.options = {PollOption{.id = "a", .text = "Yes"}, PollOption{.id = "b", .text = "No"}};
    // Closes 60 seconds after the start, in milliseconds since the epoch.
    data.closesAt = start.addSecs(60).toMSecsSinceEpoch();
    poll.poll = data;
    RowsFixture f({msg("m1", false, "hello"), poll});
    f.state->setClock([&now] { return now; });
    f.state->openMessageCtx(0, QPointF(5, 5), false);
    pump();
    // Counted after the first opening, so that layouts caused by the new clock are not mistaken
    // for the poll's closing.
    const int before = f.list->source().layoutCount();
    f.state->closeCtx();
    pump();
    // Closing the menu while the poll is still open changes nothing.
    EXPECT_EQ(f.list->source().layoutCount(), before);
    // 120 seconds are past the closing time of 60, but nobody is notified of it. Only the opening
    // that follows can bring it out, at the price of one layout.
    now = start.addSecs(120);
    f.state->openMessageCtx(0, QPointF(5, 5), false);
    pump();
    EXPECT_EQ(f.list->source().layoutCount(), before + 1);
}

MediaFile photoFile(const QString &url) {
    MediaFile f;
    f.kind = "photo";
    f.name = "p.jpg";
    f.url = url;
    return f;
}

// One flat colour, so a pixel taken anywhere in the drawn picture can be compared exactly.
QImage solid(const QColor &colour) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The window's pictures reach the rows through MessageRowPictures::forWidget: asked again until
// the list sits in a window, then avatars, album photos and video posters load at their widths,
// arrive without a new layout and are drawn; stickers ask these loaders for nothing (the sticker
// renderer fetches hosted ones through the window's media cache).
TEST(MessageRow, PicturesComeFromTheWindowAndRepaintWithoutANewLayout) {
    QList<Message> rows;
    Message album = msg("m1", false, QString());
    album.text.reset();
    MediaFile video;
    video.kind = "video";
    video.name = "v.mp4";
    video.url = "/media/v.mp4";
    video.poster = "/media/v_poster.jpg";
    album.media = {photoFile("/media/p1.jpg"), video};
    rows << album;
    // Three forms of sticker: a relative address, an absolute one, and the drawing itself as text.
    // The ids follow the number of rows so far, so they begin at s1 after the album.
    for (const QString &data : {QString("/media/s.png"), QString("http://stickers.example.net/s.png"),
                                QString("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                        "<rect width='8' height='8' fill='red'/></svg>")}) {
        Message m = msg("s" + QString::number(rows.size()), true, QString());
        m.text.reset();
        CustomSticker sticker;
        sticker.id = "cs" + QString::number(rows.size());
        sticker.format = data.startsWith("<svg") ? "svg" : "image";
        sticker.data = data;
        m.customSticker = sticker;
        rows << m;
    }

    bool inWindow = false;
    int lookups = 0;
    QStringList requested;
    // Makes a loader that notes the kind, the address and the width, and answers within the call.
    // Only the photo p1 comes back red, so red and blue tell the album's two tiles apart.
    const auto fake = [&requested](const QString &kind) {
        return [&requested, kind](const QString &url, int width, QObject *, std::function<void(const QImage &)> done) {
            requested << kind + ":" + url + "@" + QString::number(width);
            done(solid(url.contains("p1") ? Qt::red : Qt::blue));
        };
    };
    // The hook captures the test's locals by reference, so it is emptied again further down, while
    // they still exist.
    MessageRowPictures::forWidget = [&](const QWidget *) {
        ++lookups;
        // Empty loaders stand for a list that has no window yet. The rows must not settle for this
        // answer but ask again on a later notification.
        if (!inWindow) return MessageRowPictures{};
        return MessageRowPictures{fake("avatar"), fake("gif"), fake("photo")};
    };
    RowsFixture f(rows, "group");
    f.state->chats[0].group = true;
    f.state->paging.users["u_ann"].avatarUrl = "/media/ann.png";
    f.state->notify();
    pump();
    EXPECT_GT(lookups, 0);
    EXPECT_TRUE(requested.isEmpty());

    inWindow = true;
    // All rows have been laid out by now, so any rise after the pictures arrive would be a layout
    // caused by them.
    const int layouts = f.list->source().layoutCount();
    f.state->notify();
    pump();
    MessageRowPictures::forWidget = {};
    // Widths are asked for in device pixels and rounded up: at a ratio of 1.25 the 28 of the
    // avatar becomes 35.
    const int avatarPx = int(std::ceil(28 * f.list->devicePixelRatioF()));
    const int photoPx = int(std::ceil(f.layout(0)->photoWidth * f.list->devicePixelRatioF()));
    // Compared as a set, so neither the order of the requests nor a repeated one matters. An
    // address of any sticker in it would fail the test.
    EXPECT_EQ(QSet<QString>(requested.begin(), requested.end()),
              (QSet<QString>{"avatar:/media/ann.png@" + QString::number(avatarPx),
                             "photo:/media/p1.jpg@" + QString::number(photoPx),
                             "photo:/media/v_poster.jpg@" + QString::number(photoPx)}));
    EXPECT_EQ(f.list->source().layoutCount(), layouts);
    EXPECT_FALSE(f.list->pictureOf("/media/p1.jpg").isNull());

    // The album's first tile shows the photo, the second the poster (sampled clear of the play
    // badge in its middle).
    const QImage shot = f.viewport()->grab().toImage();
    const auto L = f.layout(0);
    const QPointF origin = f.list->list().rowRect(0).topLeft();
    const QRectF box = L->bubble.translated(origin);
    const double dpr = shot.devicePixelRatio();
    // The grabbed image is in device pixels, so a point given in the viewport's units is
    // multiplied by the ratio first.
    const auto pixel = [&](QPointF at) { return shot.pixelColor((at * dpr).toPoint()); };
    EXPECT_EQ(pixel(QPointF(box.left() + box.width() * 0.25, box.bottom() - 60)), QColor(Qt::red));
    // The second tile fills the right half, so its badge sits around 0.75 of the width; 0.56 is
    // inside the tile but well to the left of the badge.
    EXPECT_EQ(pixel(QPointF(box.left() + box.width() * 0.56, box.bottom() - 60)), QColor(Qt::blue));
}

TEST(MessageRow, OnlyPublicHttpsGifAddressesAreRequested) {
    QStringList requested;
    QList<Message> rows;
    // Only the first address may be fetched. The others fail by their scheme (http, file, data) or
    // by their host: loopback in both address families, a private network and a link-local
    // address.
    const QStringList urls{"https://gifs.example.net/a.gif",
                           "http://gifs.example.net/b.gif",
                           "file:///tmp/c.gif",
                           "data:image/gif;base64,R0lG",
                           "https://127.0.0.1/d.gif",
                           "https://10.0.0.5/e.gif",
                           "https://[::1]/f.gif",
                           "https://169.254.1.1/g.gif"};
    for (int i = 0; i < urls.size(); ++i) {
        Message m = msg("g" + QString::number(i), false, QString());
        m.text.reset();
        GifData gif;
        gif.url = urls[i];
        gif.bg = "linear-gradient(135deg,#5C8CFF,#7C5CFF)";
        gif.e = "🎉";
        m.gif = gif;
        rows << m;
    }
    QWidget window;
    // Tall enough to show all eight rows at once; otherwise an address might go unrequested simply
    // because its row was out of view.
    window.resize(800, 4000);
    auto *state = new AppState(&window);
    state->settings.reduceMotion = true;
    state->openChat.activeChatId = "c1";
    state->msgs["c1"] = rows;
    auto *list = new MessageRowList(*state, &window);
    // The loaders are given to the list directly, without the static hook. Those for avatars and
    // photos stay empty, so everything noted comes from the middle one, for GIFs.
    list->setPictures(MessageRowPictures{
        {},
        [&requested](const QString &url, int width, QObject *, std::function<void(const QImage &)> done) {
            requested << url + "@" + QString::number(width);
            // Answers with a null picture, and the single entry expected below shows that this
            // does not lead to a second request.
            done(QImage());
        },
        {}});
    list->setGeometry(0, 0, 800, 4000);
    window.show();
    // With the first and the last row measured, the rows have had their chance to ask before the
    // requests are compared.
    EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(0) && list->list().isMeasured(int(rows.size()) - 1); }));
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(requested, QStringList{"https://gifs.example.net/a.gif@440"});
    delete list;
    state->dispose();
}

}  // namespace

}  // namespace message_bubble_row_test
