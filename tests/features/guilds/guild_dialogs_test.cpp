// The guild dialogs offscreen: the name prompts' submit rules, the widths, the menus' rows, the
// move dialog, the send-permission switch and its deny bits, the deletes and their toasts, the
// avatar actions and the invite dialog's link and copy feedback.

#include "features/guilds/dialogs/guild_dialogs.h"
#include "features/guilds/guild_kit.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "guild_views_fixture.h"
#include "platform/clipboard/clipboard.h"
#include "platform/file_picker/file_picker.h"
#include "state/guild_perms.h"
#include "util/tolvar_links.h"
#include "widgets/kit_rows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;
using guild_views_fixture::channel;
using guild_views_fixture::snapshot;
using testing_support::pump;

namespace guild_dialogs_test {

// Collects titles in child order, so the expected lists check the order of rows as well as their
// presence. The object name separates a menu's rows from the targets of the move dialog, which are
// KitRows too.
QStringList titlesOf(const QWidget *root, const QString &objectName = u"GuildDialogRow"_s) {
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (dynamic_cast<KitRow *>(w) && w->objectName() == objectName) out.append(w->accessibleName());
    return out;
}

// Only pumps after the press, so a call put on hold is still pending when this returns. A missing
// button ends this helper but not the calling test.
void press(QWidget *root, const QString &objectName) {
    QWidget *button = root->findChild<QWidget *>(objectName);
    ASSERT_TRUE(button) << objectName.toStdString();
    QTest::mousePress(button, Qt::LeftButton);
    pump();
}

// Runs the row's callback directly instead of sending a mouse event. The first KitRow with the
// title wins, whatever its object name, so menu rows and move targets both work.
void tapRow(QWidget *root, const QString &title) {
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<KitRow *>(w); row && w->accessibleName() == title) {
            // A copy: the tap may close the dialog that holds the row.
            const std::function<void()> onTap = row->args().onTap;
            onTap();
            pump();
            return;
        }
    // A missing row is recorded as a failure without stopping the test, so the checks after it
    // still run.
    ADD_FAILURE() << "no row " << title.toStdString();
}

}  // namespace guild_dialogs_test

using guild_dialogs_test::press;
using guild_dialogs_test::tapRow;
using guild_dialogs_test::titlesOf;

TEST(GuildSendBits, OnlyTheSendBitOfTheEverybodyOverwriteChanges) {
    const QString g = u"g1"_s;
    // The overwrite for everybody is the one of type "role" whose target is the guild's own id;
    // both parts have to match.
    const auto everybody = [&](qint64 deny) { return Overwrite{.targetId = g, .targetType = u"role"_s, .deny = deny}; };
    // Another role's overwrite and a member overwrite with the guild's id never count.
    const Overwrite otherRole{.targetId = u"r_mod"_s, .targetType = u"role"_s, .deny = 256};
    const Overwrite member{.targetId = g, .targetType = u"member"_s, .deny = 256};
    struct Case {
        QList<Overwrite> overwrites;
        bool denied;
        bool allow;
        // The deny mask to send after the choice in `allow`.
        qint64 sent;
    } cases[] = {
        {{everybody(256)}, true, true, 0},        {{everybody(1 | 256)}, true, true, 1},
        {{everybody(1)}, false, false, 257},      {{}, false, false, 256},
        {{otherRole, member}, false, false, 256}, {{otherRole, everybody(1 | 256)}, true, false, 257},
    };
    // 256 is the send bit. Allowing clears it and keeps the rest, so 257 becomes 1; denying sets
    // it, so 1 becomes 257. With no matching overwrite the mask starts from 0, which is why
    // denying gives 256 even beside the two foreign overwrites.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(guilddialogs::sendDenied(c.overwrites, g), c.denied);
        EXPECT_EQ(guilddialogs::sendDenyBits(c.overwrites, g, c.allow), c.sent);
    }
}

class GuildDialogsTest : public guild_views_fixture::GuildViewsTest {
protected:
    // "Голос" at position 1 is listed before "Инфо" at 0, so the move dialog must sort by position
    // to pass. The window is shown here because the dialogs are opened from the home view inside
    // it.
    GuildDialogsTest() {
        GuildSnapshot s =
            snapshot(u"g1"_s,
                     {channel(u"gch_flood"_s, u"g1"_s, u"c_info"_s, 0),
                      channel(u"gch_memes"_s, u"g1"_s, u"c_info"_s, 1), channel(u"gch_top"_s, u"g1"_s)},
                     {GuildCategory{u"c_voice"_s, u"Голос"_s, 1}, GuildCategory{u"c_info"_s, u"Инфо"_s, 0}});
        s.guild.iAmOwner = true;
        hold(s);
        host.show();
        pump();
    }
    // Null when the topmost view is not a guild dialog, as when only the home route is left. Tests
    // assert on it before reading a label.
    GuildDialog *top() const { return dynamic_cast<GuildDialog *>(navigator->viewAt(navigator->depth() - 1)); }
    int dialogCount() const { return navigator->depth() - 1; }
    // Sends real key strokes to the inner editor, so text is added to what is already there: "   "
    // and then "memes  " leave "   memes  ".
    void type(GuildDialog *dialog, const QString &text) {
        auto *field = dynamic_cast<ModTextField *>(dialog->findChild<QWidget *>(u"GuildNameField"_s));
        ASSERT_TRUE(field);
        QTest::keyClicks(field->input()->editor(), text);
        pump();
    }
    // Gives the text as typed, before any trimming. A missing field reads as an empty string and
    // not as a failure.
    QString typed(GuildDialog *dialog) {
        auto *field = dynamic_cast<ModTextField *>(dialog->findChild<QWidget *>(u"GuildNameField"_s));
        return field ? field->input()->value().text : QString();
    }
    // Works on a copy of the held channel, so the avatar address shows up in the dialog under test
    // and not in the shared state.
    Chat flood(bool avatar = false) {
        Chat c = *g().channelById(u"gch_flood"_s);
        if (avatar) c.avatarUrl = u"/media/a.png"_s;
        return c;
    }
    // The navigator is given its new geometry by hand, and the pump lets the change reach the
    // views before a dialog is measured.
    void resizeWindow(int width) {
        host.resize(width, 800);
        navigator->setGeometry(host.rect());
        pump();
    }
};

TEST_F(GuildDialogsTest, NamePromptTrimsSubmitsOnceAndStaysOpenOnRefusal) {
    // A closed dialog may already be destroyed, so it is held by a QPointer. This is also why
    // closing is checked as "gone or isClosed()" in these tests.
    QPointer<GuildDialog> prompt = showCreateChannelDialog(home, u"g1"_s, u"c_info"_s);
    ASSERT_TRUE(prompt);
    pump();
    // Only spaces: nothing is sent.
    type(prompt, u"   "_s);
    press(prompt, u"GuildNameSubmit"_s);
    EXPECT_EQ(facade.callCount(u"createGuildChannel"_s), 0);
    // The kind, then a refusal: the prompt stays with the text as typed.
    auto *kinds = dynamic_cast<KitSegmentedBase *>(prompt->findChild<QWidget *>(u"GuildChannelKinds"_s));
    ASSERT_TRUE(kinds);
    // Cell 1 is the voice kind, as the arguments of the call below confirm.
    QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->cellRect(1).center().toPoint());
    type(prompt, u"memes  "_s);
    facade.reply(u"createGuildChannel"_s, std::optional<Chat>());
    press(prompt, u"GuildNameSubmit"_s);
    settle();
    ASSERT_EQ(facade.callCount(u"createGuildChannel"_s), 1);
    // The name goes out trimmed, with the chosen kind and the category that the prompt was opened
    // for.
    EXPECT_EQ(facade.calls(u"createGuildChannel"_s).first(),
              (QVariantList{u"g1"_s, u"memes"_s, u"voice"_s, u"c_info"_s}));
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(prompt->isClosed());
    EXPECT_EQ(typed(prompt), u"   memes  "_s);
    // While a submit runs a second press sends nothing; success closes the prompt.
    facade.hold(u"createGuildChannel"_s);
    press(prompt, u"GuildNameSubmit"_s);
    press(prompt, u"GuildNameSubmit"_s);
    // One call from the refused attempt plus one from the two presses here.
    EXPECT_EQ(facade.callCount(u"createGuildChannel"_s), 2);
    // The answer is changed while the call is on hold. The earlier empty one would be another
    // refusal and leave the prompt open.
    facade.reply(u"createGuildChannel"_s, std::optional<Chat>(channel(u"gch_new"_s, u"g1"_s)));
    facade.release(u"createGuildChannel"_s);
    settle();
    EXPECT_TRUE(!prompt || prompt->isClosed());
}

TEST_F(GuildDialogsTest, RenamingTheGuildToItsOwnNameKeepsThePromptOpen) {
    QPointer<GuildDialog> prompt = showRenameGuildDialog(home, u"Guild g1"_s, u"g1"_s);
    ASSERT_TRUE(prompt);
    pump();
    EXPECT_EQ(typed(prompt), u"Guild g1"_s);
    press(prompt, u"GuildNameSubmit"_s);
    settle();
    // The prompt starts with the current name, so submitting it untouched would change nothing; no
    // request is sent.
    EXPECT_EQ(facade.callCount(u"updateGuild"_s), 0);
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(prompt->isClosed());
}

TEST_F(GuildDialogsTest, WidthsFollowTheWindow) {
    struct Case {
        int window;
        int prompt;
        int invite;
    } cases[] = {{300, 268, 268}, {1200, 380, 420}};
    // The panels take the window less 32 up to a limit of their own: 300 gives 268 for both kinds,
    // while at 1200 the prompt stops at 380 and the invite at 420. The delete confirmation shares
    // the prompt's limit.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        resizeWindow(c.window);
        GuildDialog *prompt = showCreateCategoryDialog(home, u"g1"_s);
        GuildDialog *confirm = showDeleteGuildChannelDialog(home, u"gch_flood"_s, u"flood"_s, u"g1"_s);
        GuildDialog *invite = showGuildInviteDialog(home, u"g1"_s, u"Guild g1"_s, {});
        pump();
        EXPECT_EQ(prompt->panelRect().width(), c.prompt);
        EXPECT_EQ(confirm->panelRect().width(), c.prompt);
        EXPECT_EQ(invite->panelRect().width(), c.invite);
        while (navigator->canPop()) navigator->maybePop();
        // Lets the popped dialogs go before the next case resizes the window.
        pump();
    }
}

TEST_F(GuildDialogsTest, MenusListTheirRowsAndCloseBeforeActing) {
    GuildDialog *plain = showChannelMenu(home, flood());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->barrierLabel(), u"flood"_s);
    EXPECT_EQ(titlesOf(plain), (QStringList{u"Переименовать"_s, u"Аватар канала"_s, u"Разрешения"_s, u"Переместить"_s,
                                            u"Удалить канал"_s}));
    QPointer<GuildDialog> withAvatar = showChannelMenu(home, flood(true));
    // A channel with an avatar gets one row more than the five above, placed right after "Аватар
    // канала".
    EXPECT_EQ(titlesOf(withAvatar).size(), 6);
    EXPECT_EQ(titlesOf(withAvatar).at(2), u"Убрать аватар"_s);
    // "Переместить": the menu closes and the move dialog opens over the window.
    tapRow(withAvatar, u"Переместить"_s);
    EXPECT_TRUE(!withAvatar || withAvatar->isClosed());
    // The first menu was never closed and still lies underneath, so the check has to look at the
    // topmost view.
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->barrierLabel(), u"Переместить канал"_s);

    QPointer<GuildDialog> category = showCategoryMenu(home, GuildCategory{u"c_info"_s, u"Инфо"_s, 0}, u"g1"_s);
    EXPECT_EQ(category->barrierLabel(), u"Инфо"_s);
    EXPECT_EQ(titlesOf(category), (QStringList{u"Переименовать"_s, u"Удалить категорию"_s}));
    tapRow(category, u"Переименовать"_s);
    EXPECT_TRUE(!category || category->isClosed());
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->barrierLabel(), u"Название категории"_s);
    // The rename prompt opens with the category's present name in its field.
    EXPECT_EQ(typed(top()), u"Инфо"_s);
}

TEST_F(GuildDialogsTest, MoveDialogListsCategoriesByPositionAndMovesOnce) {
    EXPECT_EQ(showMoveChannelDialog(home, u"gch_x"_s, u"x"_s, {}, u"g_none"_s), nullptr);  // no snapshot
    QPointer<GuildDialog> move = showMoveChannelDialog(home, u"gch_flood"_s, u"flood"_s, u"c_info"_s, u"g1"_s);
    ASSERT_TRUE(move);
    // The choice of no category comes first, followed by the categories by position, 0 and 1,
    // although the snapshot lists them the other way round.
    EXPECT_EQ(titlesOf(move, u"GuildMoveTarget"_s), (QStringList{u"Без категории"_s, u"Инфо"_s, u"Голос"_s}));
    // Exactly one target carries the check mark, that of the category the channel is in.
    EXPECT_EQ(move->findChildren<QWidget *>(u"GuildMoveCheck"_s).size(), 1);
    // The current category: closed, with no call.
    tapRow(move, u"Инфо"_s);
    settle();
    EXPECT_TRUE(!move || move->isClosed());
    EXPECT_EQ(facade.callCount(u"reorderChannels"_s), 0);
    // Another one: the dialog stays while the move runs, then closes.
    move = showMoveChannelDialog(home, u"gch_flood"_s, u"flood"_s, u"c_info"_s, u"g1"_s);
    facade.hold(u"reorderChannels"_s);
    tapRow(move, u"Без категории"_s);
    ASSERT_EQ(facade.callCount(u"reorderChannels"_s), 1);
    // Unlike the delete confirmations, this dialog waits for the answer before it closes.
    EXPECT_FALSE(move->isClosed());
    facade.release(u"reorderChannels"_s);
    settle();
    EXPECT_TRUE(!move || move->isClosed());
}

TEST_F(GuildDialogsTest, SendSwitchOpensFromTheOverwriteAndKeepsOtherDeniedBits) {
    struct Case {
        qint64 loaded;
        bool on;
        qint64 sent;
    } cases[] = {{256, false, 0}, {1 | 256, false, 1}, {1, true, 257}};
    // The switch is on when the send bit is clear in the loaded mask, and one click flips just
    // that bit. A loaded 257 opens off and sends 1; a loaded 1 opens on and sends 257.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loaded);
        facade.reply(u"getChannelOverwrites"_s,
                     QList<Overwrite>{Overwrite{.targetId = u"g1"_s, .targetType = u"role"_s, .deny = c.loaded}});
        // The dialog appears only after the overwrites have loaded, so the task is run to its end
        // before the topmost view is read.
        run(showChannelSendDialog(home, u"gch_flood"_s, u"g1"_s));
        QPointer<GuildDialog> dialog = top();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->barrierLabel(), u"Разрешения"_s);
        auto *toggle = dynamic_cast<ModToggleRow *>(dialog->findChild<QWidget *>(u"GuildSendToggle"_s));
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->value(), c.on);
        // The facade keeps counting across the cases, so each one compares with its own starting
        // count.
        const int before = facade.callCount(u"setChannelOverwrite"_s);
        // Keeps the first save in flight; without the hold it could finish before the second
        // click, which would then prove nothing about the busy guard.
        facade.hold(u"setChannelOverwrite"_s);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTest::mouseClick(toggle, Qt::LeftButton);  // busy: ignored
        pump();
        ASSERT_EQ(facade.callCount(u"setChannelOverwrite"_s), before + 1);
        // The target is the guild's id with type "role", so the overwrite for everybody is the one
        // written.
        EXPECT_EQ(facade.calls(u"setChannelOverwrite"_s).last(),
                  (QVariantList{u"g1"_s, u"gch_flood"_s, qint64(0), c.sent, u"g1"_s, u"role"_s}));
        facade.release(u"setChannelOverwrite"_s);
        settle();
        EXPECT_TRUE(!dialog || dialog->isClosed());
        while (navigator->canPop()) navigator->maybePop();
        pump();
    }
    // A view gone before the overwrites came back opens nothing.
    auto *origin = new QWidget(home);
    origin->show();
    facade.hold(u"getChannelOverwrites"_s);
    QCoro::Task<> opening = showChannelSendDialog(origin, u"gch_flood"_s, u"g1"_s);
    // A QCoro task runs at once up to its first wait, so the request is already pending when its
    // origin is deleted. The answer released next finds no view to open a dialog from.
    delete origin;
    facade.release(u"getChannelOverwrites"_s);
    run(std::move(opening));
    EXPECT_EQ(dialogCount(), 0);
}

TEST_F(GuildDialogsTest, DeletesCloseFirstAndToastTheirFailures) {
    struct Case {
        const char *call;
        std::function<GuildDialog *()> open;
        QString toast;
    } cases[] = {
        {"deleteGuildChannel", [&] { return showDeleteGuildChannelDialog(home, u"gch_flood"_s, u"flood"_s, u"g1"_s); },
         u"Не удалось удалить канал"_s},
        {"deleteGuildCategory", [&] { return showDeleteGuildCategoryDialog(home, u"c_info"_s, u"Инфо"_s, u"g1"_s); },
         u"Не удалось удалить категорию"_s},
    };
    for (const Case &c : cases) {
        const QString call = QString::fromLatin1(c.call);
        SCOPED_TRACE(c.call);
        QPointer<GuildDialog> confirm = c.open();
        ASSERT_TRUE(confirm);
        facade.hold(call);
        // A false answer is a refused deletion. It is held, so the time between the closing and
        // the toast can be looked at.
        facade.reply(call, false);
        press(confirm, u"GuildDangerButton"_s);
        // Closed while the deletion is still on its way.
        EXPECT_TRUE(!confirm || confirm->isClosed());
        EXPECT_EQ(facade.callCount(call), 1);
        // The toast reports the outcome, so it must not appear before the answer does.
        EXPECT_FALSE(toasts.contains(c.toast));
        facade.release(call);
        settle();
        EXPECT_TRUE(toasts.contains(c.toast));
    }
    QPointer<GuildDialog> confirm = showDeleteGuildCategoryDialog(home, u"c_info"_s, u"Инфо"_s, u"g1"_s);
    QStringList texts;
    for (QLabel *l : confirm->findChildren<QLabel *>()) texts.append(l->text());
    // The confirmation has to say what happens to the channels: they stay and move to the top of
    // the list, and only the category is removed.
    EXPECT_TRUE(
        texts.contains(u"Категория «Инфо» будет удалена. Каналы из неё останутся и переместятся в начало списка."_s))
        << texts.join(u" | "_s).toStdString();
}

TEST_F(GuildDialogsTest, AvatarActionsStopOnCancelAndToastFailures) {
    platform::ScriptedFilePicker picker;
    // A single empty answer stands for a picker closed without a choice.
    picker.answers = {std::nullopt};
    run(pickChannelAvatar(home, flood()));
    EXPECT_EQ(picker.requests.size(), 1);
    EXPECT_EQ(dialogCount(), 0);  // no crop after a cancelled pick
    EXPECT_EQ(facade.callCount(u"updateGuildChannel"_s), 0);
    // Cancelling is not a failure, so nothing is reported.
    EXPECT_TRUE(toasts.texts().isEmpty());

    facade.reply(u"updateGuildChannel"_s, std::optional<Chat>());
    // The channel passed in has an avatar, and removing it is sent as an ordinary channel update
    // that the facade refuses here.
    run(removeChannelAvatar(home, flood(true)));
    ASSERT_EQ(facade.callCount(u"updateGuildChannel"_s), 1);
    EXPECT_TRUE(facade.calls(u"updateGuildChannel"_s).first().last().toString().isEmpty());  // no avatar address
    EXPECT_TRUE(toasts.contains(u"Не удалось обновить"_s));
}

TEST_F(GuildDialogsTest, InviteLinkCopyFeedbackAndTag) {
    platform::RecordingClipboard clipboard;
    // The dialog asks for its link as it opens, so the hold must be in place before that for the
    // "Создание…" state to be seen.
    facade.hold(u"createGuildInvite"_s);
    facade.reply(u"createGuildInvite"_s, std::optional<InviteLink>(InviteLink{.token = u"club_1"_s}));
    QPointer<GuildDialog> invite = showGuildInviteDialog(home, u"g1"_s, u"Guild g1"_s, {});
    ASSERT_TRUE(invite);
    pump();
    QWidget *box = invite->findChild<QWidget *>(u"GuildInviteLink"_s);
    QWidget *copy = invite->findChild<QWidget *>(u"GuildInviteCopy"_s);
    ASSERT_TRUE(box && copy);
    EXPECT_EQ(box->accessibleName(), u"Создание…"_s);
    press(invite, u"GuildInviteCopy"_s);  // no token yet: nothing
    EXPECT_EQ(clipboard.text(), QString());
    facade.release(u"createGuildInvite"_s);
    settle();
    // The box shows the short form of the link, while the copy below must hold the full one.
    EXPECT_EQ(box->accessibleName(), tolvarLinkShort(u"club_1"_s));
    EXPECT_EQ(invite->findChild<QWidget *>(u"GuildInviteHairline"_s), nullptr);  // no tag, no hairline

    // Two presses: the label holds until the first press's timer fires, which is not restarted.
    press(invite, u"GuildInviteCopy"_s);
    EXPECT_EQ(clipboard.text(), tolvarLink(u"club_1"_s));
    auto *timer = invite->findChild<QTimer *>(u"GuildInviteCopiedTimer"_s);
    ASSERT_TRUE(timer && timer->isActive());
    // The time left after the first press is the reference for telling a running timer from a
    // restarted one.
    const int firstLeft = timer->remainingTime();
    QTest::qWait(100);
    press(invite, u"GuildInviteCopy"_s);
    EXPECT_EQ(copy->accessibleName(), u"Скопировано ✓"_s);
    // About 100 ms have passed, so the time left must have dropped by clearly more than 50; the
    // difference is slack for timer precision. A restart would have put it back to the full
    // interval.
    EXPECT_LT(timer->remainingTime(), firstLeft - 50);  // not started again
    // Delivers the timer's own event by hand, so it fires now and the test need not wait for the
    // interval to run out.
    QTimerEvent fired(timer->timerId());
    QCoreApplication::sendEvent(timer, &fired);
    EXPECT_EQ(copy->accessibleName(), u"Копировать"_s);
    // Copying uses the token that is already there; two presses do not create another invite.
    EXPECT_EQ(facade.callCount(u"createGuildInvite"_s), 1);

    // A failed creation reads red and is not retried; a public guild shows its tag under a hairline.
    facade.reply(u"createGuildInvite"_s, std::optional<InviteLink>());
    GuildDialog *failed = showGuildInviteDialog(home, u"g1"_s, u"Guild g1"_s, u"club"_s);
    settle();
    EXPECT_EQ(failed->findChild<QWidget *>(u"GuildInviteLink"_s)->accessibleName(), u"Не удалось создать ссылку"_s);
    // One creation for each of the two dialogs, and none added by the failure.
    EXPECT_EQ(facade.callCount(u"createGuildInvite"_s), 2);
    EXPECT_NE(failed->findChild<QWidget *>(u"GuildInviteHairline"_s), nullptr);
    auto *tag = failed->findChild<QLabel *>(u"GuildInviteTag"_s);
    ASSERT_TRUE(tag);
    // The tag does not depend on the link: it is shown although the creation failed.
    EXPECT_TRUE(tag->text().contains(u"@club"_s));
}
