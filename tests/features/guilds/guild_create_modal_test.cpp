// The create-or-join modal offscreen: its panel width, the invite slug, the look-up and join
// walk, the busy guard, kept texts across pages, a refused creation and late answers.

#include "features/guilds/create/guild_create_modal.h"
#include "features/guilds/dialogs/guild_dialog_parts.h"
#include "guild_views_fixture.h"
#include "util/tolvar_links.h"
#include "widgets/glass_surface.h"
#include "widgets/kit_rows.h"

#include <QLabel>
#include <QTest>

namespace guild_create_modal_test {

using namespace Qt::StringLiterals;
using testing_support::pump;

TEST(GuildCreatePanel, WidthFollowsTheWindowWithinItsBounds) {
    // The width is the window less 28, held between 280 and 440. 400 gives 372; 300 would give 272
    // and is raised to 280; 467 gives 439, and 468 is the first window to reach the upper bound.
    const QList<QPair<double, double>> cases = {{400, 372}, {300, 280},  {467, 439},
                                                {468, 440}, {1200, 440}, {200, 280}};
    for (const auto &[window, panel] : cases) EXPECT_EQ(guildcreate::panelWidth(window), panel) << window;
}

class GuildCreateModalTest : public guild_views_fixture::GuildViewsTest {
protected:
    // The state is switched to the wanted page before the modal is built, because the modal reads
    // the page only at its creation.
    GuildCreateModal *open(bool join = false, int width = 1000) {
        g().openCreate(join);
        return place(new GuildCreateModal(*state), QSize(width, 700));
    }
    // A mouse press without a release is enough, as the button acts on the press. It only pumps
    // and does not settle, so a held call is still pending on return and the busy state can be
    // checked.
    void press(GuildCreateModal *modal) {
        QTest::mousePress(modal->actionButton(), Qt::LeftButton);
        pump();
    }
    // Replaces the whole value, so nothing of the previous text is left when one modal goes
    // through several inputs.
    static void setText(KitTextController &field, const QString &text) {
        field.setValue(TextValue{text, TextSelection::collapsed(0)});
    }
    // The member count of 128 reappears in the preview's "128 участн." line. `member` decides how
    // the action button reads.
    static GuildInvitePreview previewOf(const QString &name, bool member) {
        return GuildInvitePreview{.guild = Guild{.id = u"g_"_s + name, .name = name, .memberCount = 128},
                                  .alreadyMember = member};
    }
};

TEST_F(GuildCreateModalTest, PanelIsCentredAtItsWidth) {
    GuildCreateModal *modal = open(false, 400);
    EXPECT_EQ(modal->panel()->width(), 372);
    // Centred: (400 - 372) / 2 = 14.
    EXPECT_EQ(modal->panel()->x(), 14);
}

TEST_F(GuildCreateModalTest, SlugOfTheInviteText) {
    GuildCreateModal *modal = open(true);
    // Covers a bare slug, a handle and two link forms, all of which lead to the same slug.
    const QList<QPair<QString, QString>> cases = {
        {u"@abc"_s, u"abc"_s},
        {u"  abc  "_s, u"abc"_s},
        {tolvarLink(u"abc"_s), u"abc"_s},
        {u"tolvar://join/abc"_s, u"abc"_s},
        {u"  @@abc "_s, u"@abc"_s},  // only one "@" goes
    };
    for (const auto &[text, slug] : cases) {
        // Trimming has to come before the "@" is removed: "  @@abc " becomes "@@abc" and then
        // "@abc". In the other order the leading spaces would hide the sign.
        setText(modal->inviteField(), text);
        EXPECT_EQ(modal->_slugText(), slug) << text.toStdString();
    }
}

TEST_F(GuildCreateModalTest, LookUpThenJoinWithTheEditedText) {
    GuildCreateModal *modal = open(true);
    EXPECT_TRUE(modal->joinPage());
    EXPECT_EQ(modal->actionButton()->label(), u"Продолжить"_s);
    press(modal);  // an empty slug: nothing
    EXPECT_EQ(facade.callCount(u"previewGuildInvite"_s), 0);

    // A look-up that finds nothing shows the error and keeps "Продолжить".
    setText(modal->inviteField(), u"@expired_club"_s);
    // The answer is scripted before the press that asks for it. An empty optional stands for an
    // invite that was not found.
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>());
    press(modal);
    settle();
    EXPECT_TRUE(modal->invalid());
    EXPECT_EQ(modal->actionButton()->label(), u"Продолжить"_s);

    setText(modal->inviteField(), u"@open_club"_s);
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(previewOf(u"Открытый клуб"_s, false)));
    press(modal);
    settle();
    // The facade gets the slug without the "@", not the text of the field.
    EXPECT_EQ(facade.calls(u"previewGuildInvite"_s).last(), QVariantList{u"open_club"_s});
    // A successful look-up also clears the error left by the failed one.
    EXPECT_FALSE(modal->invalid());
    ASSERT_TRUE(modal->preview());
    // With a preview in hand the same button joins instead of looking up, and its label says so.
    EXPECT_EQ(modal->actionButton()->label(), u"Войти"_s);
    const QList<QLabel *> meta = modal->findChild<QWidget *>(u"GuildCreatePreview"_s)->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : meta) texts.append(l->text());
    EXPECT_TRUE(texts.contains(u"Сервер · 128 участн."_s)) << texts.join(u" | "_s).toStdString();

    // Editing keeps the preview; the join goes by the edited text; a failure shows the error.
    setText(modal->inviteField(), u"club_2"_s);
    EXPECT_TRUE(modal->preview());
    // An empty snapshot is how a refused join comes back.
    facade.reply(u"joinGuildBySlug"_s, std::optional<GuildSnapshot>());
    press(modal);
    settle();
    // The preview on show is still that of "open_club", but the call carries what the field holds
    // now.
    EXPECT_EQ(facade.calls(u"joinGuildBySlug"_s).last(), QVariantList{u"club_2"_s});
    EXPECT_TRUE(modal->invalid());
    EXPECT_FALSE(modal->busy());
    // The modal stays open after the failure, so the text can be corrected and sent again.
    EXPECT_TRUE(g().createOpen);
}

TEST_F(GuildCreateModalTest, AMemberPreviewReadsOpenAndJoinsTheSameWay) {
    GuildCreateModal *modal = open(true);
    setText(modal->inviteField(), u"club_1"_s);
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(previewOf(u"Клуб Hadrel"_s, true)));
    press(modal);
    settle();
    EXPECT_EQ(modal->actionButton()->label(), u"Открыть"_s);
    press(modal);
    settle();
    // Membership changes only the label; the press still goes through the join call. Comparing the
    // whole list also proves that it was sent exactly once.
    EXPECT_EQ(facade.calls(u"joinGuildBySlug"_s), QList<QVariantList>{QVariantList{u"club_1"_s}});
}

TEST_F(GuildCreateModalTest, BusyCreateIgnoresTapsAndARefusalKeepsTheChoices) {
    GuildCreateModal *modal = open();
    press(modal);  // no name: nothing
    EXPECT_EQ(facade.callCount(u"createGuild"_s), 0);
    // The outer spaces serve two checks: the call must carry the trimmed name, and the field must
    // keep them after the refusal.
    setText(modal->nameField(), u"  Тест "_s);
    QList<QWidget *> cards = modal->findChildren<QWidget *>(u"GuildTemplateCard"_s);
    ASSERT_EQ(cards.size(), 4);
    QTest::mousePress(cards.at(1), Qt::LeftButton);
    EXPECT_EQ(modal->templateId(), u"friends"_s);

    // Held before the press, so the creation stays unanswered and the busy state lasts until the
    // release. The refusal scripted next is delivered only then.
    facade.hold(u"createGuild"_s);
    facade.reply(u"createGuild"_s, std::optional<GuildSnapshot>());
    press(modal);
    press(modal);
    EXPECT_TRUE(modal->busy());
    EXPECT_TRUE(modal->actionButton()->isInert());
    EXPECT_EQ(modal->actionButton()->label(), u"Создание…"_s);
    // Calls the action directly, past the inert button, so the modal's own busy guard has to stop
    // it. Otherwise a third call could appear in the list below.
    modal->pressAction();
    EXPECT_EQ(facade.calls(u"createGuild"_s), QList<QVariantList>{(QVariantList{u"Тест"_s, u"friends"_s})});
    facade.release(u"createGuild"_s);
    settle();
    EXPECT_FALSE(modal->busy());
    EXPECT_FALSE(modal->actionButton()->isInert());
    EXPECT_EQ(modal->actionButton()->label(), u"Создать сервер"_s);
    // The refusal costs the user nothing: name, template and open modal are all as they were
    // before the press.
    EXPECT_EQ(modal->nameField().value().text, u"  Тест "_s);
    EXPECT_EQ(modal->templateId(), u"friends"_s);
    EXPECT_TRUE(g().createOpen);
}

TEST_F(GuildCreateModalTest, SwitchingPagesKeepsBothTexts) {
    GuildCreateModal *modal = open();
    EXPECT_FALSE(modal->joinPage());
    setText(modal->nameField(), u"Имя"_s);
    modal->setJoinPage(true);
    setText(modal->inviteField(), u"@код"_s);
    modal->setJoinPage(false);
    EXPECT_EQ(modal->actionButton()->label(), u"Создать сервер"_s);
    EXPECT_EQ(modal->nameField().value().text, u"Имя"_s);
    // The invite text comes back with its "@", since the sign is dropped only when the slug is
    // derived.
    EXPECT_EQ(modal->inviteField().value().text, u"@код"_s);
    // The page is read from the state once: a later change of it does not move the modal.
    g().createJoin = true;
    // Choosing a template makes the modal update itself, which would be the moment for a changed
    // createJoin to slip in.
    modal->setTemplate(u"gaming"_s);
    EXPECT_FALSE(modal->joinPage());
}

TEST_F(GuildCreateModalTest, ALookUpAnsweredAfterCloseChangesNothing) {
    GuildCreateModal *modal = open(true);
    setText(modal->inviteField(), u"open_club"_s);
    facade.hold(u"previewGuildInvite"_s);
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(previewOf(u"Клуб"_s, false)));
    press(modal);
    EXPECT_TRUE(modal->busy());
    // Closed while the look-up is still in flight; the modal object itself lives on in the test,
    // so its fields can be read after the answer.
    g().closeCreate();
    facade.release(u"previewGuildInvite"_s);
    settle();
    EXPECT_FALSE(modal->preview());
    // The late answer is dropped as a whole: the preview stays empty, and even the busy flag is
    // not reset.
    EXPECT_TRUE(modal->busy());
    EXPECT_EQ(modal->actionButton()->label(), u"Продолжить"_s);
    // A tap on the scrim closes; one inside the panel does not.
    g().openCreate(true);
    // The press is sent to the modal in its own coordinates, so the modal has to tell panel from
    // scrim by position. The panel is 440 wide in a window of 1000 and starts at x = 280, which
    // leaves (2, 2) outside.
    QTest::mousePress(modal, Qt::LeftButton, {}, modal->panel()->geometry().center());
    EXPECT_TRUE(g().createOpen);
    QTest::mousePress(modal, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(g().createOpen);
}

}  // namespace guild_create_modal_test
