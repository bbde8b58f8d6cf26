// The suggested-posts box offscreen, in both themes, against the facade's family fakes: the
// suggest dialog stays open until the server answers and keeps the text on a refusal; the review
// queue's states, its byline, and one approval per row while a decision runs.

#include "features/chat/composer/composer_bars.h"
#include "features/panels/suggested_posts.h"
#include "fakes/fake_tolvar_families.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace suggested_posts_test {

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;
using testing_support::pump;

namespace {

// Opens the suggest dialog and the review box on a window, clicks their widgets, then compares the
// overlay's entries, the texts shown and the calls recorded by the service fake. The fixture wires
// one AppState to the fake and to the toast log. Replies, failures and holds are set before the
// click or release that needs them, because click() pumps the event loop and lets the answer
// through. Call counts grow through a test, so checks use totals or a difference. A separate test
// covers the label colour on accents.
const QString kChannel = u"c_news"_s;

// The id is read as Latin-1 and so must stay ASCII; author and text are UTF-8, since callers pass
// Cyrillic. An empty author makes an anonymous post.
SuggestionPost post(const char *id, const char *author, const char *text) {
    return {QString::fromLatin1(id), QString::fromUtf8(author), QString::fromUtf8(text)};
}

// Members are destroyed in reverse order, window first and state last, while state points at
// facade. The destructor therefore calls dispose() in its body, when facade, toasts and window
// still exist.
class SuggestedPostsTest : public ::testing::TestWithParam<AppTheme> {
protected:
    SuggestedPostsTest() {
        state.service = &facade;
        state.settings.reduceMotion = true;
        state.appearance.theme = GetParam();
        state.auth().user = AuthUser{u"me"_s, u"Demo"_s};
        Chat channel;
        channel.id = kChannel;
        channel.name = u"Новости"_s;
        channel.kind = u"channel"_s;
        channel.signMessages = true;
        state.chats = {channel};
        toasts.watch(state);
        window.resize(800, 700);
        window.show();
    }
    ~SuggestedPostsTest() override { state.dispose(); }

    QList<QWidget *> entries() { return RootOverlay::of(&window).entries(); }
    template <class Box>
    Box *box() {
        // Looks into the last entry alone, so the result is null when nothing is open and also
        // when that entry holds a different kind of box.
        const auto shown = entries();
        return shown.isEmpty() ? nullptr : shown.last()->findChild<Box *>();
    }
    static void click(QWidget *w) {
        // A fatal assertion leaves just this helper: a null widget marks the test as failed, but
        // the test body goes on.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump();
    }
    void tapScrim() {
        ASSERT_FALSE(entries().isEmpty());
        QTest::mouseClick(entries().last(), Qt::LeftButton, {}, QPoint(4, 4));
        pump();
    }
    SuggestReview *openReview(QList<SuggestionPost> queue) {
        // Opening the box is what asks for the queue, so the reply has to be in place first.
        facade.reply(u"listSuggestions"_s, std::move(queue));
        showSuggestionReview(&window, kChannel, &state);
        pump();
        return box<SuggestReview>();
    }

    AppState state;
    FakeTolvarService facade;
    testing_support::ToastLog toasts;
    QWidget window;
};

TEST_P(SuggestedPostsTest, TheDialogWaitsForTheAnswerAndKeepsTheTextOnARefusal) {
    struct Case {
        const char *label;
        QString text;
        bool refused;
        int requests;
        bool staysOpen;
    };
    // The refused case has to stay last: it leaves its dialog open, and the picture after the loop
    // is taken of that entry.
    const Case cases[] = {
        {"blank closes at once", u"  \n "_s, false, 0, false},
        {"accepted closes", u"Фото заката"_s, false, 1, false},
        {"refused stays with its text", u"Фото заката"_s, true, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        for (QWidget *e : entries()) RootOverlay::of(&window).remove(e);
        pump();
        // The count is not reset between cases. The accepted case raises it from 0 to 1, so the
        // refused one starts at 1, ends at 2 and still gives a difference of 1.
        const int before = facade.callCount(u"suggestPost"_s);
        showSuggestPostDialog(&window, kChannel, &state);
        pump();
        auto *compose = box<SuggestCompose>();
        ASSERT_TRUE(compose);
        EXPECT_TRUE(compose->field()->hasFocus());
        compose->field()->setPlainText(c.text);
        if (c.refused) facade.fail(u"suggestPost"_s, std::make_exception_ptr(std::runtime_error("refused")));
        // Without the hold the answer would arrive inside click()'s pump, and the busy state
        // checked below could not be seen.
        facade.hold(u"suggestPost"_s);
        click(compose->sendButton());
        if (c.requests) {
            // While the server has not answered, the dialog stays and its button takes no taps.
            ASSERT_EQ(entries().size(), 1);
            EXPECT_TRUE(compose->sendButton()->busy());
            // If the busy button did take this tap, the difference checked after the release would
            // be 2 instead of 1.
            click(compose->sendButton());
            facade.release(u"suggestPost"_s);
            pump();
        }
        facade.release(u"suggestPost"_s);
        EXPECT_EQ(facade.callCount(u"suggestPost"_s) - before, c.requests);
        ASSERT_EQ(entries().size(), c.staysOpen ? 1 : 0);
        if (c.staysOpen) {
            EXPECT_FALSE(compose->sendButton()->busy());
            EXPECT_EQ(compose->field()->toPlainText(), c.text);
            EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось отправить")));
        }
    }
    testing_support::savePicture(*entries().last(),
                                 u"suggest_dialog_"_s + (GetParam() == AppTheme::dark ? "dark" : "light"));
}

TEST_P(SuggestedPostsTest, TheScrimClosesEitherBoxAndTheCrossClosesOnce) {
    showSuggestPostDialog(&window, kChannel, &state);
    pump();
    // Text is typed first, so the count of 0 shows that closing drops a draft, not that there was
    // nothing to send.
    box<SuggestCompose>()->field()->setPlainText(u"Пост"_s);
    tapScrim();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(facade.callCount(u"suggestPost"_s), 0);

    openReview({post("s1", "Мира", "Текст")});
    ASSERT_EQ(entries().size(), 1);
    // A tap on the card itself keeps it.
    click(entries().last()->findChild<QWidget *>(u"suggestTitle"_s));
    EXPECT_EQ(entries().size(), 1);
    tapScrim();
    EXPECT_TRUE(entries().isEmpty());

    openReview({});
    auto *cross = entries().last()->findChild<QAbstractButton *>(u"suggestClose"_s);
    ASSERT_TRUE(cross);
    QWidget *entry = entries().last();
    click(cross);
    EXPECT_FALSE(RootOverlay::of(&window).contains(entry));
}

TEST_P(SuggestedPostsTest, TheQueueShowsItsStatesAuthorsAndByline) {
    // Before the first answer: "Загрузка…".
    facade.hold(u"listSuggestions"_s);
    // The second post has no author, to get the anonymous label. The answer is ready but held,
    // which keeps the box in its loading state.
    facade.reply(u"listSuggestions"_s, QList<SuggestionPost>{post("s1", "Мира", "Закат"), post("s2", "", "Анонимно")});
    showSuggestionReview(&window, kChannel, &state);
    pump();
    auto *review = box<SuggestReview>();
    ASSERT_TRUE(review);
    EXPECT_EQ(review->statusText(), l10n::tr("Загрузка…"));
    EXPECT_TRUE(review->rows().isEmpty());
    facade.release(u"listSuggestions"_s);
    pump();
    const auto rows = review->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(review->statusText().isEmpty());
    EXPECT_EQ(rows[0]->authorText(), u"Мира"_s);
    EXPECT_EQ(rows[1]->authorText(), l10n::tr("Аноним"));
    // The card grew to the answer: every row shows whole.
    for (SuggestionRow *r : rows) EXPECT_GE(r->height(), r->minimumSizeHint().height());
    ASSERT_TRUE(review->byline());
    EXPECT_EQ(review->byline()->text(), l10n::tr("С подписью автора"));
    testing_support::savePicture(*entries().last(),
                                 u"suggest_queue_"_s + (GetParam() == AppTheme::dark ? "dark" : "light"));

    // Signed approval while the byline keeps the signature; unsigned once it is switched.
    facade.reply(u"listSuggestions"_s, QList<SuggestionPost>{post("s2", "", "Анонимно")});
    click(rows[0]->publishButton());
    ASSERT_EQ(facade.callCount(u"approveSuggestion"_s), 1);
    // Value 2 of the recorded call is the unsigned flag: false while the byline keeps the author's
    // signature, true once it speaks for the channel.
    EXPECT_FALSE(facade.calls(u"approveSuggestion"_s).last().value(2).toBool());
    ASSERT_EQ(review->rows().size(), 1);
    click(review->byline());
    EXPECT_EQ(review->byline()->text(), l10n::tr("От имени канала"));
    // No further reply has been set for the reload after this tap, and the fake then answers with
    // an empty queue.
    click(review->rows()[0]->publishButton());
    ASSERT_EQ(facade.callCount(u"approveSuggestion"_s), 2);
    EXPECT_TRUE(facade.calls(u"approveSuggestion"_s).last().value(2).toBool());
    // The last one published: the reload finds the queue empty.
    EXPECT_TRUE(review->rows().isEmpty());
    EXPECT_EQ(review->statusText(), l10n::tr("Нет предложенных постов"));
    EXPECT_FALSE(review->byline());
}

TEST_P(SuggestedPostsTest, WithoutSignaturesThereIsNoBylineAndPublishingIsUnsigned) {
    // Set before the box opens. With no byline to switch, publishing has to send the unsigned flag
    // as true by itself.
    state.chats[0].signMessages = false;
    auto *review = openReview({post("s1", "Лев", "Музыка")});
    ASSERT_TRUE(review);
    EXPECT_FALSE(review->byline());
    click(review->rows()[0]->publishButton());
    ASSERT_EQ(facade.callCount(u"approveSuggestion"_s), 1);
    EXPECT_TRUE(facade.calls(u"approveSuggestion"_s).first().value(2).toBool());
}

TEST_P(SuggestedPostsTest, ARowTakesOneDecisionUntilItsCallAndReloadEnd) {
    auto *review = openReview({post("s1", "Мира", "Закат"), post("s2", "Лев", "Музыка")});
    ASSERT_EQ(review->rows().size(), 2);
    facade.hold(u"approveSuggestion"_s);
    SuggestionRow *row = review->rows()[0];
    click(row->publishButton());
    click(row->publishButton());
    // Rejecting is blocked as well: the row has one busy state for both buttons, hence the count
    // of 0 below.
    click(row->rejectButton());
    EXPECT_TRUE(row->busy());
    EXPECT_EQ(facade.callCount(u"approveSuggestion"_s), 1);
    EXPECT_EQ(facade.callCount(u"rejectSuggestion"_s), 0);
    // A failed publish says so; the queue is reloaded anyway and lists what the server kept.
    facade.fail(u"approveSuggestion"_s, std::make_exception_ptr(std::runtime_error("gone")));
    // Set before the release, as the reload follows the failed call within the same pump.
    facade.reply(u"listSuggestions"_s, QList<SuggestionPost>{post("s1", "Мира", "Закат"), post("s2", "Лев", "Музыка")});
    facade.release(u"approveSuggestion"_s);
    pump();
    EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось отправить сообщение")));
    EXPECT_EQ(facade.callCount(u"listSuggestions"_s), 2);
    ASSERT_EQ(review->rows().size(), 2);
    EXPECT_FALSE(review->rows()[0]->busy());
    // A failed rejection shows nothing and reloads; a failed load shows the empty queue.
    toasts.clear();
    facade.fail(u"rejectSuggestion"_s, std::make_exception_ptr(std::runtime_error("gone")));
    // Both failures are set before the tap, since click() pumps through the rejection and the
    // reload that follows it.
    facade.fail(u"listSuggestions"_s, std::make_exception_ptr(std::runtime_error("down")));
    click(review->rows()[1]->rejectButton());
    EXPECT_TRUE(toasts.texts().isEmpty());
    EXPECT_EQ(facade.callCount(u"rejectSuggestion"_s), 1);
    EXPECT_EQ(review->statusText(), l10n::tr("Нет предложенных постов"));
}

// For greys the switch lies somewhere between 128, which takes white, and 200, which takes
// near-black. The yellow and the blue both have a channel at 255 yet get different labels, so the
// highest channel alone does not decide.
TEST(AccentLabel, NearBlackOnALightAccentWhiteOnADarkOne) {
    EXPECT_EQ(accentLabelColor(QColor(255, 214, 10)), QColor(17, 17, 24));
    EXPECT_EQ(accentLabelColor(QColor(200, 200, 200)), QColor(17, 17, 24));
    EXPECT_EQ(accentLabelColor(QColor(0, 122, 255)), QColor(255, 255, 255));
    EXPECT_EQ(accentLabelColor(QColor(128, 128, 128)), QColor(255, 255, 255));
}

// The generator ends the test names in Dark or Light; by default they would end in the index 0 or
// 1. The names it returns must be unique.
INSTANTIATE_TEST_SUITE_P(Themes, SuggestedPostsTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "Dark" : "Light"; });

}  // namespace

}  // namespace suggested_posts_test
