// The new group or channel modal offscreen in both themes, against the family fakes: the name is
// sent and shown trimmed, an empty name asks for one, one press sends one request, a missing
// facade clears the busy state, the channel's empty member list and count, the own account out of
// the picker's hits, the description's growth and scrolling, and the focus frame.

#include "compose_fixture.h"

#include "features/modals/chat_admin/user_multi_picker.h"
#include "features/modals/compose/compose_parts.h"
#include "features/modals/compose/group_channel_modal.h"
#include "widgets/glass_surface.h"
#include "l10n/l10n.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace group_channel_modal_test {

using namespace compose;
using namespace compose_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the new group or channel modal as a user would: a test opens it through the shared state,
// scripts the facade's answer to "createGroup", types into the fields, presses the create button
// and reads back the toast, the sent arguments and the chat list. The state, the facade, the
// window and the current view come from the base fixture and last for the whole test, so call
// counts and chats add up across several openings. modal() casts the current view unchecked, so
// open() has to run first.
class GroupChannelModalTest : public ModalTest {
protected:
    // The constructor is given no kind, so the state must say group or channel before the modal is
    // built.
    GroupChannelModal *open(bool channel) {
        if (channel) state.openNewChannel();
        else state.openNewGroup();
        return show(new GroupChannelModal(state, &window));
    }
    GroupChannelModal *modal() const { return static_cast<GroupChannelModal *>(view); }
    void name(const QString &text) { setText(modal()->nameFrame()->field()->input(), text); }
    // The count stays 0 unless a test passes one, which lets the member count tests tell a number
    // worked out by the client from one that came with the reply.
    static Chat made(const char *id, const char *kind, qint64 count = 0) {
        Chat c;
        c.id = QString::fromLatin1(id);
        c.kind = QString::fromLatin1(kind);
        c.group = true;
        c.memberCount = count;
        return c;
    }
};

// All four cases share one fixture, so a rejected name must leave nothing behind that spoils the
// next case. The expected toasts also fix the grammar: "создана" goes with the group and "создан"
// with the channel.
TEST_P(GroupChannelModalTest, TheNameIsSentAndShownTrimmedAndAnEmptyOneIsAskedFor) {
    const struct {
        bool channel;
        QString typed;
        QString toast;
        bool sent;
    } cases[] = {
        {false, u"   "_s, l10n::tr("Введите название группы"), false},
        {true, {}, l10n::tr("Введите название канала"), false},
        {false, u"  Походы  "_s, l10n::tr("Группа") + u" «Походы» "_s + l10n::tr("создана"), true},
        {true, u" Новости "_s, l10n::tr("Канал") + u" «Новости» "_s + l10n::tr("создан"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        open(c.channel);
        EXPECT_EQ(modal()->isChannel(), c.channel);
        name(c.typed);
        // The spaces around the description are there to be removed: the second argument must
        // arrive as "О нас".
        setText(modal()->descriptionFrame()->field()->input(), u"  О нас  "_s);
        facade.reply(u"createGroup"_s, made("g_new", c.channel ? "channel" : "group", 4));
        // Calls add up over the loop. The fourth case starts from 1, left by the third, and
        // expects 2.
        const int before = facade.callCount(u"createGroup"_s);
        click(modal()->createButton());
        pump();
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(facade.callCount(u"createGroup"_s), before + (c.sent ? 1 : 0));
        EXPECT_EQ(modalOpen(), !c.sent);
        // The first two cases send nothing, so the list of calls is still empty there and last()
        // would have no element to return.
        if (!c.sent) continue;
        // The arguments go by position: name, description, picked ids, kind. Index 2, the ids, is
        // checked in the tests that deal with picking.
        const QVariantList args = facade.calls(u"createGroup"_s).last();
        EXPECT_EQ(args.value(0).toString(), c.typed.trimmed());
        EXPECT_EQ(args.value(1).toString(), u"О нас"_s);
        EXPECT_EQ(args.value(3).toString(), c.channel ? u"channel"_s : u"group"_s);
    }
}

TEST_P(GroupChannelModalTest, OnePressSendsOneRequestAndAFailureKeepsTheInput) {
    open(false);
    name(u"Походы"_s);
    // Holding the request keeps the first press unfinished, so the second one lands while the
    // modal is busy. Without the hold the two could simply run one after the other.
    facade.hold(u"createGroup"_s);
    facade.fail(u"createGroup"_s, std::make_exception_ptr(std::runtime_error("down")));
    click(modal()->createButton());
    click(modal()->createButton());
    EXPECT_EQ(facade.callCount(u"createGroup"_s), 1);
    EXPECT_TRUE(modal()->busy());
    EXPECT_TRUE(modal()->createButton()->busy());
    facade.release(u"createGroup"_s);
    // The failure reaches the modal only after the release, so the busy flag is polled here
    // instead of being read straight away.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modal()->busy(); }));
    EXPECT_FALSE(modal()->createButton()->busy());
    EXPECT_TRUE(modalOpen());
    EXPECT_EQ(toast(), l10n::tr("Не удалось создать"));
    EXPECT_EQ(modal()->nameFrame()->field()->text(), u"Походы"_s);

    // Without a facade the create gives up at once and the button is free again.
    state.service = nullptr;
    click(modal()->createButton());
    // There is no pump before this check: with no service the attempt must end inside the click
    // itself. The count below stays at 1, the request from the first half.
    EXPECT_FALSE(modal()->busy());
    EXPECT_TRUE(modalOpen());
    EXPECT_EQ(facade.callCount(u"createGroup"_s), 1);
}

TEST_P(GroupChannelModalTest, ALateAnswerAfterClosingClosesNoOtherModal) {
    open(false);
    name(u"Походы"_s);
    facade.hold(u"createGroup"_s);
    facade.reply(u"createGroup"_s, made("g_late", "group", 2));
    click(modal()->createButton());
    ASSERT_TRUE(modal()->busy());
    // A press near the corner hits the scrim and closes the modal while its request is still held.
    press(modal(), QPoint(4, 4));
    EXPECT_FALSE(modalOpen());
    // Another modal now holds the overlay slot. An answer that closed whatever is open would take
    // this one down.
    state.openCompose();
    facade.release(u"createGroup"_s);
    // Closing no longer signals the end of the request, so the wait is on the chat list: the
    // created chat is still added although its modal has gone.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state.chats.isEmpty(); }));
    EXPECT_EQ(state.chats.front().id, u"g_late"_s);
    EXPECT_EQ(state.overlays.modal.value_or(QString()), u"compose"_s);
    EXPECT_EQ(toast(), l10n::tr("Группа") + u" «Походы» "_s + l10n::tr("создана"));

    // Opening it afresh finds the button free.
    state.openNewGroup();
    // No new widget is built here. The busy flags below belong to the same object that sent the
    // late request.
    pump();
    EXPECT_FALSE(modal()->busy());
    EXPECT_FALSE(modal()->createButton()->busy());
}

TEST_P(GroupChannelModalTest, AChannelWithNobodyPickedSendsAnEmptyListAndCountsOne) {
    open(true);
    name(u"Новости"_s);
    facade.reply(u"createGroup"_s, made("ch_new", "channel"));
    click(modal()->createButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modalOpen(); }));
    EXPECT_EQ(facade.calls(u"createGroup"_s).last().value(2).toStringList(), QStringList());
    ASSERT_FALSE(state.chats.isEmpty());
    EXPECT_EQ(state.chats.front().id, u"ch_new"_s);
    // The reply carried a count of 0, so this 1 is not the reply's number: nobody was picked,
    // which leaves only the creator.
    EXPECT_EQ(state.chats.front().memberCount, 1);
    EXPECT_EQ(state.openChat.activeChatId, u"ch_new"_s);

    // The shell keeps the modal: opening it again starts empty.
    state.openNewGroup();
    // The view is the one that was just a channel with a name typed in, so the name, the picks and
    // the kind must all be reset by the opening.
    pump();
    EXPECT_EQ(modal()->nameFrame()->field()->text(), QString());
    EXPECT_TRUE(modal()->picked().isEmpty());
    EXPECT_FALSE(modal()->isChannel());
}

TEST_P(GroupChannelModalTest, PickedPeopleAreSentInOrderAndTheOwnAccountIsNeverAHit) {
    open(false);
    // The fake's answer is fixed: neither "Дмитрий" nor "Дарья" contains the query "дем". The
    // account missing from the hits was therefore taken out on the client's side.
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("me", "Demo"), user("u2", "Дмитрий"), user("u3", "Дарья")});
    modal()->picker()->setQuery(u"дем"_s);
    modal()->picker()->searchNow();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modal()->picker()->results().isEmpty(); }));
    QStringList hits;
    for (const UserResult &u : modal()->picker()->results()) hits << u.id;
    EXPECT_EQ(hits, (QStringList{u"u2"_s, u"u3"_s}));
    // Picked in the reverse of the hit order, so the sent list u3, u2 shows that the order of
    // picking counts.
    modal()->picker()->toggle(user("u3", "Дарья"));
    modal()->picker()->toggle(user("u2", "Дмитрий"));
    name(u"Походы"_s);
    facade.reply(u"createGroup"_s, made("g_new", "group"));
    click(modal()->createButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modalOpen(); }));
    EXPECT_EQ(facade.calls(u"createGroup"_s).last().value(2).toStringList(), (QStringList{u"u3"_s, u"u2"_s}));
    // Two picked people and the creator make 3, while the reply's own count was 0.
    EXPECT_EQ(state.chats.front().memberCount, 3);
}

TEST_P(GroupChannelModalTest, ThePanelGrowsWithThePickedPeopleWhileThereIsRoom) {
    open(true);
    pump();
    const int top = modal()->panel()->y();
    int picks = 0;
    for (const char *id : {"u2", "u3", "u4"}) {
        const int height = modal()->panel()->height();
        ++picks;
        // The same name under different ids gives each pick the same text to fit, so the steps are
        // comparable.
        modal()->picker()->toggle(user(id, "Мирослава Кузнецова"));
        pump();
        chatadmin::UserMultiPicker *picker = modal()->picker();
        // The picker gets the full height it asks for at its width, and the body below has nothing
        // to scroll: the room comes from the panel.
        EXPECT_EQ(picker->height(), picker->heightForWidth(picker->width())) << id;
        EXPECT_EQ(modal()->body()->verticalScrollBar()->maximum(), 0) << id;
        // It grows downwards, so what the user already sees stays; only a panel that would leave
        // the window's margin moves up (the third pick here).
        EXPECT_GT(modal()->panel()->height(), height) << id;
        if (picks < 3) EXPECT_EQ(modal()->panel()->y(), top) << id;
        else EXPECT_LE(modal()->panel()->y(), top) << id;
    }
}

TEST_P(GroupChannelModalTest, TheDescriptionGrowsToSixLinesThenScrolls) {
    open(false);
    SelectableEditableText *description = modal()->descriptionFrame()->field()->input();
    // Heights are expected in whole text lines, with 2 pixels of slack: three lines when empty and
    // six at most.
    const double line = description->lineBox().linePx();
    EXPECT_NEAR(description->height(), 3 * line, 2);
    QStringList lines;
    // Ten lines against a limit of six leave four outside the view, which is what gives the scroll
    // bar a range.
    for (int i = 1; i <= 10; ++i) lines << u"строка %1"_s.arg(i);
    setText(description, lines.join(u'\n'));
    pump();
    EXPECT_NEAR(description->height(), 6 * line, 2);
    ASSERT_TRUE(description->plainEditor());
    EXPECT_GT(description->plainEditor()->verticalScrollBar()->maximum(), 0);
    testing_support::savePicture(*modal(), u"new_group_%1"_s.arg(int(GetParam())));
}

TEST_P(GroupChannelModalTest, TheFocusFrameFollowsTheNameFieldOnly) {
    open(false);
    window.activateWindow();
    modal()->nameFrame()->field()->editor()->setFocus();
    pump();
    // Some offscreen platforms never grant focus. The test is then skipped, since the frame would
    // have nothing to follow.
    if (!modal()->nameFrame()->field()->editor()->hasFocus()) GTEST_SKIP() << "no focus offscreen";
    EXPECT_TRUE(modal()->nameFrame()->showsFocus());
    EXPECT_FALSE(modal()->descriptionFrame()->showsFocus());
    modal()->descriptionFrame()->field()->editor()->setFocus();
    pump();
    EXPECT_FALSE(modal()->nameFrame()->showsFocus());
    EXPECT_FALSE(modal()->descriptionFrame()->showsFocus());
}

TEST_P(GroupChannelModalTest, TheScrimClosesAndThePanelDoesNot) {
    open(true);
    const QRect panel = modal()->panel()->geometry();
    // The press inside comes first, because the one on the scrim ends the modal.
    press(modal()->panel(), modal()->panel()->panelRect().center().toPoint());
    EXPECT_TRUE(modalOpen());
    press(modal(), QPoint(panel.left() - 10, 10));
    EXPECT_FALSE(modalOpen());
}

INSTANTIATE_TEST_SUITE_P(Themes, GroupChannelModalTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace group_channel_modal_test
