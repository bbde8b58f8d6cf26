// The join preview offscreen in both themes, against the family fakes and the guild stand-ins:
// the chat preview first, the guild's second, "Ссылка недействительна" when neither (or signed
// out); the cards' lines; opening a membership without a join; one join at a time; the
// description cut at three lines; and an answer after closing.

#include "compose_fixture.h"

#include "features/modals/compose/compose_parts.h"
#include "features/modals/compose/join_preview_modal.h"
#include "l10n/l10n.h"
#include "state/guild_state.h"
#include "widgets/text_block.h"

namespace join_preview_modal_test {

using namespace compose;
using namespace compose_testing;
using namespace Qt::Literals::StringLiterals;
using Shown = JoinPreviewModal::Shown;

namespace {

// Scripts what the facade answers to the chat and guild previews of one slug, opens the modal,
// waits for it to leave its loading state and then checks the card or presses its button. The chat
// preview is asked first and the guild's only when that comes back empty, so a test that wants a
// guild card scripts an empty chat answer as well. The fixture sets the slug and the overlay name
// before the modal is built, and a test that closes the modal has to restore the name before it
// opens one again.
GuildInvitePreview guildInvite(qint64 count, bool member = false) {
    GuildInvitePreview g;
    g.guild.id = u"guild_1"_s;
    g.guild.name = u"Клуб"_s;
    g.guild.memberCount = count;
    g.alreadyMember = member;
    return g;
}

class JoinPreviewModalTest : public ModalTest {
protected:
    // The slug and the overlay name are written straight into the state. "club" is the value that
    // the call checks below expect as the argument.
    JoinPreviewModalTest() {
        state.previews.joinPreviewSlug = u"club"_s;
        state.overlays.modal = u"joinPreview"_s;
    }
    JoinPreviewModal *open() { return show(new JoinPreviewModal(state, &window)); }
    JoinPreviewModal *modal() const { return static_cast<JoinPreviewModal *>(view); }
    /// The guild previews and joins asked of the facade, as "name:slug".
    QStringList guildCalls() const {
        QStringList out;
        // Only the two guild methods are kept, in the order they were called, so a chat preview
        // never shows up in the expected lists.
        for (const auto &call : facade.allCalls())
            if (call.name == u"previewGuildInvite"_s || call.name == u"joinGuildBySlug"_s)
                out << call.name + u":"_s + call.args.value(0).toString();
        return out;
    }
};

// The expected guild calls matter as much as the card: a chat hit must not ask for the guild at
// all, and a signed-out user must not reach the facade even though a guild exists for the slug.
TEST_P(JoinPreviewModalTest, TheChatPreviewComesFirstThenTheGuildsElseInvalid) {
    const struct {
        const char *label;
        std::optional<InvitePreview> chat;
        std::optional<GuildInvitePreview> guild;
        bool signedIn;
        Shown shown;
        QStringList guildCalls;
    } cases[] = {
        {"chat hit", invite("g", "Команда", "group", 5), guildInvite(9), true, Shown::chat, {}},
        {"guild hit", std::nullopt, guildInvite(9), true, Shown::guild, {u"previewGuildInvite:club"_s}},
        {"both miss", std::nullopt, std::nullopt, true, Shown::failed, {u"previewGuildInvite:club"_s}},
        {"signed out", std::nullopt, guildInvite(9), false, Shown::failed, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        state.service = c.signedIn ? &facade : nullptr;
        // The log grows over the loop, so each case compares only the calls made after this point.
        const qsizetype before = guildCalls().size();
        facade.reply(u"previewInvite"_s, c.chat);
        if (c.signedIn && !c.chat) facade.reply(u"previewGuildInvite"_s, c.guild);
        open();
        ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() != Shown::loading; }));
        EXPECT_EQ(modal()->shown(), c.shown);
        EXPECT_EQ(guildCalls().mid(before), c.guildCalls);
        // isVisibleTo() asks whether the widget would show if the modal did, so the answer does
        // not depend on the state of the window around it.
        EXPECT_EQ(modal()->failedText()->isVisibleTo(modal()), c.shown == Shown::failed);
        EXPECT_EQ(modal()->card()->isVisibleTo(modal()), c.shown == Shown::chat || c.shown == Shown::guild);
        if (c.shown == Shown::failed) {
            EXPECT_EQ(modal()->failedText()->text(), l10n::tr("Ссылка недействительна"));
        }
    }
}

// The number is written out in full here, 1280 and not a shortened form. A chat with an empty kind
// reads as a group, and a count of 0 is still printed.
TEST_P(JoinPreviewModalTest, TheCardsPairTheKindWithItsUnit) {
    const struct {
        std::optional<InvitePreview> chat;
        std::optional<GuildInvitePreview> guild;
        QString line;
    } cases[] = {
        {invite("c", "Новости", "channel", 1280), {}, l10n::tr("Канал") + u" · 1280 "_s + l10n::tr("подписч.")},
        {invite("g", "Команда", "group", 5), {}, l10n::tr("Группа") + u" · 5 "_s + l10n::tr("участн.")},
        {invite("g", "Без вида", "", 0), {}, l10n::tr("Группа") + u" · 0 "_s + l10n::tr("участн.")},
        {std::nullopt, guildInvite(0), l10n::tr("Сервер") + u" · 0 "_s + l10n::tr("участн.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        facade.reply(u"previewInvite"_s, c.chat);
        if (!c.chat) facade.reply(u"previewGuildInvite"_s, c.guild);
        open();
        ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->card()->isVisibleTo(modal()); }));
        EXPECT_EQ(modal()->card()->data().line, c.line);
        EXPECT_EQ(modal()->card()->data().button, l10n::tr("Вступить"));
    }
}

// For a member the same button only opens the chat or guild. The chat half checks that no
// "joinByInvite" was sent, the guild half that no "joinGuildBySlug" was.
TEST_P(JoinPreviewModalTest, AMembershipOpensWithoutAJoin) {
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_team", "Команда", "group", 5, true)));
    open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::chat; }));
    EXPECT_EQ(modal()->card()->data().button, l10n::tr("Открыть"));
    click(modal()->card()->button());
    EXPECT_EQ(facade.callCount(u"joinByInvite"_s), 0);
    EXPECT_FALSE(modalOpen());
    EXPECT_EQ(state.openChat.activeChatId, u"g_team"_s);

    // Opening the chat closed the modal. Without putting its name back, the later check that the
    // guild's press closes it would pass before the press.
    state.overlays.modal = u"joinPreview"_s;
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>());
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(guildInvite(9, true)));
    open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::guild; }));
    click(modal()->card()->button());
    EXPECT_FALSE(modalOpen());
    // The modal closes at once, but the guild becomes active later, so this is waited for.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.guilds().activeGuildId == u"guild_1"_s; }));
    EXPECT_FALSE(guildCalls().join(u' ').contains(u"joinGuildBySlug"_s));
}

TEST_P(JoinPreviewModalTest, AJoinRunsOnceAndAFailureLeavesTheButtonUsable) {
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_news", "Новости", "channel", 3)));
    open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::chat; }));
    // No answer is scripted for the join, so once released it brings no chat. Until then the hold
    // keeps it pending, which lets the second press meet a busy button.
    facade.hold(u"joinByInvite"_s);
    click(modal()->card()->button());
    click(modal()->card()->button());
    EXPECT_EQ(facade.callCount(u"joinByInvite"_s), 1);
    EXPECT_TRUE(modal()->busy());
    EXPECT_TRUE(modal()->card()->button()->busy());
    facade.release(u"joinByInvite"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modal()->busy(); }));
    EXPECT_EQ(toast(), l10n::tr("Ссылка недействительна"));
    EXPECT_TRUE(modalOpen());
    // The join sends the slug from the state, not the id "g_news" of the previewed chat.
    EXPECT_EQ(facade.calls(u"joinByInvite"_s).value(0).value(0).toString(), u"club"_s);

    // A guild join that fails says nothing and stays open; one that succeeds closes.
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>());
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(guildInvite(9)));
    open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::guild; }));
    click(modal()->card()->button());
    // The failed guild join shows nothing to wait for, so the events are simply pumped before
    // checking that the modal is still open and free.
    pump();
    EXPECT_TRUE(modalOpen());
    EXPECT_FALSE(modal()->busy());
    GuildSnapshot joined;
    // The snapshot carries the same guild that was previewed, and the second press on the same
    // button now succeeds.
    joined.guild = guildInvite(9).guild;
    facade.reply(u"joinGuildBySlug"_s, std::optional<GuildSnapshot>(joined));
    click(modal()->card()->button());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modalOpen(); }));
}

TEST_P(JoinPreviewModalTest, ALongDescriptionEndsInAnEllipsisAtThreeLines) {
    // 31 characters repeated 12 times give 372, meant to be far more than three lines of the card
    // can hold.
    const QString text = u"Очень длинное описание канала, "_s.repeated(12);
    // The converted bytes are a temporary that lives until the end of this statement, so the
    // pointer stays valid while the invite is being built.
    facade.reply(u"previewInvite"_s,
                 std::optional<InvitePreview>(invite("c", "Новости", "channel", 3, false, text.toUtf8().constData())));
    open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::chat; }));
    TextBlock *description = modal()->card()->description();
    ASSERT_TRUE(description);
    const int w = description->width();
    EXPECT_EQ(description->lineCount(w), 3);
    // The text is wrapped again with the block's own font, width and limit, because the ellipsis
    // is read from these lines and not from the painted widget.
    const QList<WrappedLine> lines = wrapTextLines(text, description->style().font(), w, 3);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().text.endsWith(u'…'));
    testing_support::savePicture(*modal(), u"join_preview_%1"_s.arg(int(GetParam())));

    // No description: no line and no gap.
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("c", "Новости", "channel", 3)));
    // Measured before the next open(), after which card() belongs to a new modal. The same width
    // is used for both heights, so only the missing description can make the second one smaller.
    const int withText = modal()->card()->preferredHeight(w);
    open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::chat; }));
    EXPECT_FALSE(modal()->card()->description()->isVisibleTo(modal()->card()));
    EXPECT_LT(modal()->card()->preferredHeight(w), withText);
}

TEST_P(JoinPreviewModalTest, AnAnswerAfterClosingIsDropped) {
    facade.hold(u"previewInvite"_s);
    // An empty chat answer would normally lead on to the guild preview. That makes a count of zero
    // guild calls the sign that the deleted modal's load went no further.
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>());
    open();
    EXPECT_EQ(modal()->shown(), Shown::loading);
    EXPECT_TRUE(modal()->skeleton()->isVisibleTo(modal()));
    delete view;
    // modal() casts whatever view holds, so the pointer must not outlive the widget.
    view = nullptr;
    facade.release(u"previewInvite"_s);
    pump();
    EXPECT_EQ(facade.callCount(u"previewGuildInvite"_s), 0);

    // The shell keeps the modal between openings: a close drops the answer, a new opening loads
    // again.
    facade.hold(u"previewInvite"_s);
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_old", "Старая", "group", 1)));
    open();
    // This time the widget stays alive and only the state says closed, so the late "g_old" has to
    // be refused by the modal itself: it must still show as loading.
    state.closeModal();
    facade.release(u"previewInvite"_s);
    pump();
    EXPECT_EQ(modal()->shown(), Shown::loading);
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_new", "Новая", "group", 2)));
    state.previews.joinPreviewSlug = u"other"_s;
    state.overlays.modal = u"joinPreview"_s;
    // open() is not called again, so this notification is what tells the kept modal about the new
    // slug and the restored overlay name.
    state.notify();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->shown() == Shown::chat; }));
    // The card must hold the second answer, with nothing left of the first.
    EXPECT_EQ(modal()->invite()->chat.id, u"g_new"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, JoinPreviewModalTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace join_preview_modal_test
