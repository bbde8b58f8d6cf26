// The compose modal offscreen in both themes, against the family fakes with the search delay
// fired by hand: the body for short texts, the search and its hits; link mode's one check per
// slug once the typing pauses and the answer of the current slug only; the slug's bounds; opening and joining from the
// card (one join at a time, a failed join leaves the card usable); and the ways to close.

#include "compose_fixture.h"

#include "features/modals/compose/compose_modal.h"
#include "features/modals/compose/compose_parts.h"
#include "l10n/l10n.h"
#include "widgets/reveal.h"
#include "widgets/text_block.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QLineEdit>

namespace compose_modal_test {

using namespace compose;
using namespace compose_testing;
using namespace Qt::Literals::StringLiterals;
using Body = ComposeModalState::Body;

namespace {

// Drives the compose modal against a scripted service and checks what the user sees and which
// calls reach the facade. The constructor opens compose in the state before a widget exists, so
// tests start with the modal already open and build the view with open() or, in the reveal test,
// inside a layer. From there type() sets the field, tells the model and, unless told otherwise,
// runs the delayed work at once. modal() casts the shared view unchecked, so it and the helpers
// built on it are valid only after open(), not when the view is a reveal layer.
class ComposeModalTest : public ModalTest {
protected:
    ComposeModalTest() { state.openCompose(); }
    ComposeModal *open() { return show(new ComposeModal(state, &window)); }
    ComposeModal *modal() const { return static_cast<ComposeModal *>(view); }
    /// Puts `text` into the field as an edit would, then lets the delay run out when asked.
    void type(const QString &text, bool fire = true) {
        // The value is set directly on the field, so the model is told by hand on the next line.
        // With `fire` false the delay stays pending and the caller runs searchNow() itself.
        setText(modal()->field(), text);
        modal()->model().onChanged();
        if (fire) modal()->model().searchNow();
        pump();
    }
    // A hidden status line reads as empty, so comparing with a text also proves that the line is
    // visible.
    QString status() const { return modal()->status()->isVisibleTo(modal()) ? modal()->status()->text() : QString(); }
    QStringList previewSlugs() const {
        QStringList out;
        // The slug is the first argument of a call; the list keeps the order of the calls and any
        // repeats.
        for (const QVariantList &args : facade.calls(u"previewInvite"_s)) out << args.value(0).toString();
        return out;
    }
};

TEST_P(ComposeModalTest, SearchModeShowsTheHintNotFoundSearchingAndTheHits) {
    open();
    // Keyboard focus exists only in an active window, which an offscreen platform may not grant,
    // so an inactive window passes as well.
    EXPECT_TRUE(modal()->field()->editor()->hasFocus() || !window.isActiveWindow());

    type(u"м"_s);
    EXPECT_EQ(status(), l10n::tr("Введите имя или @тег для поиска"));
    // Two letters get the not-found text without asking the service, although type() fires the
    // search. Only the third letter, in "мир" below, leads to a call.
    type(u"ми"_s);
    EXPECT_EQ(status(), l10n::tr("Пользователи не найдены"));
    EXPECT_EQ(facade.callCount(u"searchUsers"_s), 0);

    // Holding the answer keeps the modal in its searching state long enough to be read; release()
    // then lets the hits through.
    facade.hold(u"searchUsers"_s);
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("u_mira", "Мира"), user("u_miron", "Мирон")});
    type(u"мир"_s);
    EXPECT_EQ(status(), l10n::tr("Поиск..."));
    facade.release(u"searchUsers"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->model().body() == Body::results; }));
    EXPECT_TRUE(modal()->list()->isVisibleTo(modal()));
    EXPECT_EQ(modal()->rows().rowCount(), 2);
    EXPECT_EQ(facade.calls(u"searchUsers"_s).value(0).value(0).toString(), u"мир"_s);
}

TEST_P(ComposeModalTest, TheSearchWaitsForTheDelayAndATapOnAHitOpensTheChat) {
    open();
    facade.reply(u"searchUsers"_s, QList<UserResult>{user("u_mira", "Мира")});
    type(u"мир"_s, false);
    EXPECT_TRUE(modal()->model().debounce().isActive());
    EXPECT_EQ(modal()->model().debounce().interval(), 300);
    EXPECT_EQ(facade.callCount(u"searchUsers"_s), 0);
    modal()->model().searchNow();
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->rows().rowCount() == 1; }));
    pump();
    // The click goes to the viewport because the mouse position is relative to the widget that
    // receives it.
    QTest::mouseClick(modal()->list()->viewport(), Qt::LeftButton, {}, modal()->list()->rowRect(0).center().toPoint());
    EXPECT_FALSE(modalOpen());
    // If no chat is pending, the empty Chat makes the comparison fail instead of an empty optional
    // being read.
    EXPECT_EQ(state.openChat.pendingChat.value_or(Chat()).peerId, u"u_mira"_s);
}

TEST_P(ComposeModalTest, ALinkIsCheckedOnceAndShowsItsCard) {
    open();
    facade.hold(u"previewInvite"_s);
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_news", "Новости", "channel", 1280)));
    type(u"tolvar://join/abc"_s);
    EXPECT_EQ(status(), l10n::tr("Проверяем…"));
    // The first check is still held here and type() fires again, so a single recorded slug shows
    // that the same link is not sent twice.
    type(u"tolvar://join/abc"_s);  // pasted again
    EXPECT_EQ(previewSlugs(), QStringList{u"abc"_s});
    facade.release(u"previewInvite"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->card()->isVisibleTo(modal()); }));
    EXPECT_EQ(modal()->card()->data().name, u"Новости"_s);
    // The count is printed without digit grouping: 1280 gives "Канал · 1280 подписч.". A group
    // gets "участн." instead, as the member test below shows.
    EXPECT_EQ(modal()->card()->data().line, l10n::tr("Канал") + u" · 1280 "_s + l10n::tr("подписч."));
    EXPECT_EQ(modal()->card()->data().button, l10n::tr("Вступить"));
    EXPECT_EQ(facade.callCount(u"searchUsers"_s), 0);
}

TEST_P(ComposeModalTest, ALinkTypedLetterByLetterIsCheckedOnceTheTypingPauses) {
    open();
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_news", "Новости", "channel", 1280)));
    // "had" already has the three characters a slug needs, so each of these texts could be
    // checked; only the pending delay prevents it. The status says so from the first text on,
    // before any call is made.
    for (const QString &text : {u"tolvar://join/had"_s, u"tolvar://join/hadr"_s, u"tolvar://join/hadrel_news"_s}) {
        type(text, false);
        EXPECT_EQ(status(), l10n::tr("Проверяем…"));
    }
    EXPECT_TRUE(previewSlugs().isEmpty()) << "no beginning of the link is checked";
    EXPECT_EQ(modal()->model().debounce().interval(), 300);
    modal()->model().searchNow();
    EXPECT_EQ(previewSlugs(), QStringList{u"hadrel_news"_s});
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->card()->isVisibleTo(modal()); }));
    EXPECT_EQ(facade.callCount(u"searchUsers"_s), 0);
}

TEST_P(ComposeModalTest, OnlyTheAnswerForTheCurrentSlugIsShown) {
    open();
    // The first link's check is held; the second's answers at once, then the first's arrives.
    facade.hold(u"previewInvite"_s);
    type(u"tolvar://join/first"_s);
    facade.stopHolding(u"previewInvite"_s);
    // Answers are scripted in the order they fall due, not in the order of the calls: "second" is
    // answered at once and takes "Вторая", while "first" is still held and takes "Первая" on
    // release.
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_b", "Вторая", "group", 5)));
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_a", "Первая", "group", 3)));
    type(u"tolvar://join/second"_s);
    EXPECT_EQ(previewSlugs(), (QStringList{u"first"_s, u"second"_s}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->card()->isVisibleTo(modal()); }));
    EXPECT_EQ(modal()->card()->data().name, u"Вторая"_s);
    facade.release(u"previewInvite"_s);
    pump();
    // The late answer for "first" has arrived by now and must not replace the card of the current
    // slug.
    EXPECT_EQ(modal()->card()->data().name, u"Вторая"_s);
    EXPECT_EQ(modal()->model().slug(), u"second"_s);

    // A link that leads nowhere reads as invalid; removing it goes back to the search.
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>());
    type(u"https://hadrel.chat/gone_link"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->model().invalid(); }));
    EXPECT_EQ(status(), l10n::tr("Ссылка недействительна"));
    type(u"м"_s);
    // A null QString equals an empty one, so this accepts either form of no slug.
    EXPECT_EQ(modal()->model().slug(), QString());
    EXPECT_EQ(status(), l10n::tr("Введите имя или @тег для поиска"));
}

TEST_P(ComposeModalTest, TheSlugHasThreeToSixtyFourCharacters) {
    open();
    const QString long65 = QString(65, u'a');
    const struct {
        QString text;
        QString slug;  // empty: searched as a name
    } cases[] = {
        {u"tolvar://join/ab"_s, {}},
        {u"tolvar://join/abc"_s, u"abc"_s},
        {u"tolvar://join/"_s + long65, QString(64, u'a')},
        {u"Заходи: TOLVAR://JOIN/Team_1 скорее"_s, u"Team_1"_s},
    };
    // Two characters are too few, so "ab" is searched as a name, while 65 are cut to 64. In the
    // last case the prefix matches in any letter case, the slug keeps its own, and the space ends
    // it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        facade.reply(u"previewInvite"_s, std::optional<InvitePreview>());
        const int searches = facade.callCount(u"searchUsers"_s);
        // A single letter clears the slug of the previous case. It never reaches the service, so
        // the count taken above stays valid and a name search adds exactly one.
        type(u"м"_s);
        type(c.text);
        EXPECT_EQ(modal()->model().slug(), c.slug);
        if (c.slug.isEmpty()) {
            EXPECT_EQ(facade.callCount(u"searchUsers"_s), searches + 1);
        } else {
            EXPECT_EQ(previewSlugs().last(), c.slug);
        }
    }
}

TEST_P(ComposeModalTest, AMemberOpensTheChatWithoutAJoin) {
    open();
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_team", "Команда", "group", 5, true)));
    type(u"tolvar://join/team_open"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->card()->isVisibleTo(modal()); }));
    EXPECT_EQ(modal()->card()->data().button, l10n::tr("Открыть"));
    EXPECT_EQ(modal()->card()->data().line, l10n::tr("Группа") + u" · 5 "_s + l10n::tr("участн."));
    click(modal()->card()->button());
    // The preview says the user is already a member, so the button goes straight to the chat.
    EXPECT_EQ(facade.callCount(u"joinByInvite"_s), 0);
    EXPECT_FALSE(modalOpen());
    EXPECT_EQ(state.openChat.activeChatId, u"g_team"_s);
}

TEST_P(ComposeModalTest, JoinIsBusyUntilItEndsAndAFailureLeavesTheCardUsable) {
    open();
    facade.reply(u"previewInvite"_s, std::optional<InvitePreview>(invite("g_news", "Новости", "channel", 1280)));
    type(u"tolvar://join/hadrel_news"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return modal()->card()->isVisibleTo(modal()); }));
    GradientButton *button = modal()->card()->button();

    facade.hold(u"joinByInvite"_s);
    // An empty optional is a join that failed. It is held so that the second click lands while the
    // first join is still running.
    facade.reply(u"joinByInvite"_s, std::optional<Chat>());
    click(button);
    click(button);
    EXPECT_EQ(facade.callCount(u"joinByInvite"_s), 1);
    EXPECT_TRUE(button->busy());
    facade.release(u"joinByInvite"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !button->busy(); }));
    EXPECT_TRUE(modalOpen());
    EXPECT_EQ(toast(), l10n::tr("Ссылка недействительна"));
    // The card and its button stay in place after the failure, which lets the same button be used
    // for the retry below.
    EXPECT_TRUE(modal()->card()->isVisibleTo(modal()));

    Chat joined;
    joined.id = u"g_news"_s;
    facade.reply(u"joinByInvite"_s, std::optional<Chat>(joined));
    // A chat list fetched after the join then contains the joined chat.
    facade.reply(u"fetchChats"_s, QList<Chat>{joined});
    click(button);
    // The second call also proves that the failed join cleared the busy state, since a busy button
    // ignored the click earlier.
    EXPECT_EQ(facade.callCount(u"joinByInvite"_s), 2);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !modalOpen(); }));
}

TEST_P(ComposeModalTest, EveryOpeningFocusesTheFieldOnceTheShellRevealsIt) {
    // As the shell keeps it: made once, inside a reveal layer that animates in and out.
    auto *other = new QLineEdit(&window);
    auto *composeModal = new ComposeModal(state, nullptr);
    // The layer becomes the shared view here, so this test uses composeModal directly and must not
    // call modal() or type().
    auto *layer = show(new RevealOverlay(composeModal, RevealKind::dialog, false, false, &window));
    QApplication::setActiveWindow(&window);
    // Without an active window hasFocus() can never be true, so the test is skipped rather than
    // failed.
    if (!testing_support::waitUntil([&] { return window.isActiveWindow(); })) GTEST_SKIP() << "no active window";
    for (int opening : {1, 2, 3}) {
        SCOPED_TRACE(opening);
        // Focus is first moved away, so finding it in the field later proves a new focusing and
        // not one left from the previous turn.
        other->setFocus();
        ASSERT_TRUE(testing_support::waitUntil([&] { return other->hasFocus(); }));
        // The fixture's constructor has already opened compose for the first turn.
        if (opening > 1) state.openCompose();
        layer->setRevealed(true);
        EXPECT_TRUE(testing_support::waitUntil([&] { return composeModal->field()->editor()->hasFocus(); }));
        state.closeModal();
        layer->setRevealed(false);
        // The next turn must begin with the modal hidden, otherwise revealing it again would not
        // test a new opening.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !composeModal->isVisible(); }));
    }
}

TEST_P(ComposeModalTest, TheScrimAndTheCrossCloseButTheCardDoesNot) {
    open();
    const QRectF card = modal()->cardRect();
    // Eight pixels in from the corner is still on the card, while (4, 4) below is in the window's
    // corner, outside it.
    press(modal(), (card.topLeft() + QPointF(8, 8)).toPoint());
    EXPECT_TRUE(modalOpen());
    press(modal(), QPoint(4, 4));
    EXPECT_FALSE(modalOpen());

    // The shell keeps the modal: opening it again starts with an empty field.
    type(u"мир"_s);
    // Closing changed only the state and the widget lives on with "мир" in its field, so it is
    // this call that has to empty it.
    state.openCompose();
    EXPECT_EQ(modal()->field()->text(), QString());
    EXPECT_EQ(status(), l10n::tr("Введите имя или @тег для поиска"));
    // The cross acts on the press itself.
    press(modal()->closeButton(), modal()->closeButton()->rect().center());
    EXPECT_FALSE(modalOpen());
    // The theme's number is part of the name, so the two runs don't overwrite each other's
    // picture.
    testing_support::savePicture(*modal(), u"compose_modal_%1"_s.arg(int(GetParam())));
}

// The fixture's constructor reads this value through GetParam() to set the theme, so each test
// above runs once in dark and once in light.
INSTANTIATE_TEST_SUITE_P(Themes, ComposeModalTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace compose_modal_test
