// The shared media browser on screen: the search text kept across tabs, the cross-fade and its
// direction (at once under reduced motion), swipes, pictures asked only for tiles in view, the
// empty text, and secondary clicks without a context action doing nothing.

#include "features/modals/profile/profile_parts.h"
#include "features/modals/profile/shared_media_browser.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"

#include "support/image_difference.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace shared_media_browser_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::savePicture;

namespace {

// Photo i gets the sequence number i + 1, so a higher index is a newer message: photo 4 has id p4
// and sequence number 5, and p0 is the oldest. The name and the address carry the same number,
// which lets tests search for one photo or look for its request.
Message photoMessage(int i) {
    Message m;
    m.id = u"p"_s + QString::number(i);
    m.seq = i + 1;
    m.out = true;
    MediaFile f;
    f.kind = u"photo"_s;
    f.name = u"photo"_s + QString::number(i) + u".jpg"_s;
    f.url = u"/media/p"_s + QString::number(i) + u".jpg"_s;
    m.media = {f};
    return m;
}

// Puts a browser for the saved messages chat into a scroll area, as the profile card would. The
// browser's constructor is not handed the state, so the state has to exist and be filled before
// the browser is made.
struct BrowserFixture {
    explicit BrowserFixture(int photos, bool reduced = true, AppTheme theme = AppTheme::dark,
                            const QString &query = QString()) {
        window.resize(440, 700);
        state = new AppState(AppStateEnv{}, &window);
        state->appearance.theme = theme;
        state->settings.reduceMotion = reduced;
        Chat saved;
        saved.id = u"saved"_s;
        saved.saved = true;
        state->chats = {saved};
        QList<Message> list;
        for (int i = 0; i < photos; ++i) list << photoMessage(i);
        // The key has to equal the chat's id above, as that is what ties the messages to the chat.
        state->msgs[u"saved"_s] = list;
        state->overlays.modal = u"profile"_s;
        // Set ahead of the browser, because a query present at construction takes another path:
        // the search editor is then made without a click.
        state->overlays.profileMediaQuery = query;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        // The page takes the viewport's width, while its height follows the content and so can
        // grow past the view and scroll.
        scroll->setWidgetResizable(true);
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        scroll->setWidget(page);
        column->addWidget(scroll);
        // Context actions are logged by message id. The id is optional and is dereferenced
        // unchecked, which holds because photoMessage() sets one on each message.
        browser = new SharedMediaBrowser(
            u"Мои материалы"_s, [this](QPointF, const Message &m) { contexts << *m.id; }, page);
        pageColumn->addWidget(browser);
        pageColumn->addStretch(1);
        window.show();
        pump();
        pump();
    }
    // Members are destroyed after this body, so the window and the browser in it still exist while
    // the state is disposed.
    ~BrowserFixture() { state->dispose(); }
    QWidget window;
    AppState *state = nullptr;
    QScrollArea *scroll = nullptr;
    SharedMediaBrowser *browser = nullptr;
    QStringList contexts;
};

}  // namespace

TEST(SharedMediaBrowser, TheQueryStaysAcrossTabsAndTheFadeFollowsTheDirection) {
    // Motion stays on here; under reduced motion the change would be over at once and no fade
    // could be seen.
    BrowserFixture f(6, false);
    // The click has to come first: searchField() is null until the pill has been reached.
    QTest::mouseClick(f.browser->findChild<QWidget *>(u"searchPill"_s), Qt::LeftButton);
    QTest::keyClicks(f.browser->searchField()->editor(), u"photo1"_s);
    pump();
    EXPECT_EQ(f.state->overlays.profileMediaQuery, u"photo1"_s);
    // Of photo0 to photo5 only one name contains the query. With more than ten photos, photo10
    // would match too.
    EXPECT_EQ(f.browser->items().size(), 1);
    // The tab is changed through the state, not on the browser, so this also checks that the
    // browser follows the state.
    f.state->setProfileTab(u"files"_s);
    pump();
    EXPECT_EQ(f.browser->searchField()->text(), u"photo1"_s) << "one text for all tabs";
    EXPECT_EQ(f.state->overlays.profileMediaQuery, u"photo1"_s);
    EXPECT_TRUE(f.browser->fading());
    EXPECT_TRUE(f.browser->directionForward());
    // All six messages are photos, so the files tab has nothing to list. As a query is set, the
    // text speaks of a search without results and not of an empty tab.
    EXPECT_EQ(f.browser->emptyShown(), u"Ничего не найдено"_s);
    f.state->setProfileTab(u"media"_s);
    pump();
    EXPECT_FALSE(f.browser->directionForward()) << "back to an earlier tab slides from the left";
}

namespace {

// The widgets that Tab reaches, in order, from the window.
QList<QWidget *> tabChain(QWidget *window) {
    QList<QWidget *> out;
    // The focus chain is a ring through all widgets of the window, so the walk ends on coming back
    // to its start. Widgets that Tab skips are filtered out, as are hidden ones and those with a
    // focus proxy, since the proxy takes the focus in their place.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !w->focusProxy()) out << w;
    return out;
}

}  // namespace

// The search editor is made when the pill is first reached: Tab finds it where the pill stood
// (and Shift+Tab comes back to it, not to the pill), a press on the pill types into it, and a
// query already set is shown at once.
TEST(SharedMediaBrowser, TheSearchEditorTakesThePillsPlaceWhenReached) {
    BrowserFixture f(3);
    auto *pill = f.browser->findChild<QWidget *>(u"searchPill"_s);
    // Taken while the pill is untouched, as reaching it changes the chain.
    const QList<QWidget *> before = tabChain(&f.window);
    const qsizetype at = before.indexOf(pill);
    ASSERT_GE(at, 0) << "the pill is reachable by Tab";
    EXPECT_EQ(f.browser->searchField(), nullptr) << "no editor until it is wanted";
    // With a single entry the widget before the pill would be the pill itself, and the Tab below
    // would prove nothing.
    ASSERT_GT(before.size(), 1);
    // If the pill is first, at - 1 is -1, which is outside the list, so value() returns the last
    // widget instead.
    QWidget *previous = before.value(at - 1, before.last());  // Tab wraps round the window
    previous->setFocus(Qt::TabFocusReason);
    // A real Tab key press, not setFocus() on the pill, so that the handover from pill to editor
    // runs as it does for a user.
    QTest::keyClick(previous, Qt::Key_Tab);
    ASSERT_NE(f.browser->searchField(), nullptr);
    QWidget *editor = f.browser->searchField()->editor();
    EXPECT_TRUE(editor->hasFocus());
    QList<QWidget *> after = tabChain(&f.window);
    QList<QWidget *> expected = before;
    // Only the pill's entry is exchanged. Comparing whole lists then catches an editor in the
    // wrong place, a pill still reachable and any other widget that moved.
    expected[at] = editor;
    EXPECT_EQ(after, expected) << "the editor sits where the pill was, the rest in their order";
    QTest::keyClicks(editor, u"photo2"_s);
    pump();
    EXPECT_EQ(f.state->overlays.profileMediaQuery, u"photo2"_s);
    EXPECT_EQ(f.browser->items().size(), 1);

    BrowserFixture pressed(3);
    auto *otherPill = pressed.browser->findChild<QWidget *>(u"searchPill"_s);
    // Press and release are sent apart, because the editor must exist and hold the focus after the
    // press alone.
    QTest::mousePress(otherPill, Qt::LeftButton, {}, QPoint(otherPill->width() / 2, otherPill->height() / 2));
    ASSERT_NE(pressed.browser->searchField(), nullptr);
    EXPECT_TRUE(pressed.browser->searchField()->editor()->hasFocus()) << "focused on the press";
    QTest::mouseRelease(otherPill, Qt::LeftButton, {}, QPoint(otherPill->width() / 2, otherPill->height() / 2));
    // A field that was made but never laid out would keep a size unrelated to the pill; more than
    // half of the pill's width shows that it got its place.
    EXPECT_GT(pressed.browser->searchField()->editor()->width(), otherPill->width() / 2) << "laid out in the pill";

    // The query goes in through the fixture, before the browser is built, and nothing is clicked
    // or focused afterwards.
    BrowserFixture kept(3, true, AppTheme::dark, u"photo1"_s);
    ASSERT_NE(kept.browser->searchField(), nullptr) << "a query to show makes the editor at once";
    EXPECT_EQ(kept.browser->searchField()->text(), u"photo1"_s);
    EXPECT_TRUE(kept.browser->searchField()->isVisible());
}

TEST(SharedMediaBrowser, ReducedMotionChangesAtOnceAndSwipesStopAtTheEnds) {
    BrowserFixture f(3);
    // The argument is a signed speed: positive goes to the tab before, negative to the one after.
    // A magnitude of 200 is ignored and 600 is enough, so the limit lies between them.
    f.browser->endSwipe(600);
    EXPECT_EQ(f.state->overlays.profileTab, u"media"_s) << "nothing before the first tab";
    f.browser->endSwipe(-200);
    EXPECT_EQ(f.state->overlays.profileTab, u"media"_s) << "too slow";
    f.browser->endSwipe(-600);
    pump();
    EXPECT_EQ(f.state->overlays.profileTab, u"files"_s);
    EXPECT_FALSE(f.browser->fading());
    // The key names both the empty state and its tab, so two empty tabs still count as different
    // content.
    EXPECT_EQ(f.browser->contentKey(), u"empty:files"_s);
    EXPECT_EQ(f.browser->emptyShown(), u"Здесь пока пусто"_s);
}

TEST(SharedMediaBrowser, PicturesAreAskedOnlyForTilesInView) {
    // Three tiles to a row make 200 rows of 600 photos.
    BrowserFixture f(600);
    pump();
    const qsizetype asked = f.browser->requestedPictures().size();
    EXPECT_GT(asked, 0);
    // Sixty tiles would be 20 rows, well above what a window 700 high can show, so the bound
    // leaves room for some rows beyond the view but not for loading everything.
    EXPECT_LT(asked, 60) << "a few rows of the 200";
    // More than 20000 pixels, or over 100 for each row: the full height is there before the
    // pictures are asked for, so the scroll bar has its true range.
    EXPECT_GT(f.browser->content()->height(), 200 * 100) << "the grid is sized to all rows";
    // The scroll area belongs to the page and not to the browser, which has to notice by itself
    // that other tiles came into view.
    f.scroll->verticalScrollBar()->setValue(f.scroll->verticalScrollBar()->maximum());
    pump();
    pump();
    EXPECT_GT(f.browser->requestedPictures().size(), asked);
    EXPECT_TRUE(f.browser->requestedPictures().contains(u"/media/p0.jpg"_s)) << "the oldest sit at the bottom";
}

TEST(SharedMediaBrowser, SelectionAndContext) {
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        BrowserFixture f(5, true, theme);
        f.browser->contextItem(0, QPointF(10, 10));
        EXPECT_EQ(f.contexts, QStringList{u"p4"_s}) << "the newest first";
        // The key is worked out from a newly built equal message, so it must depend on the
        // message's content and not on the object. It selects p4, the tile at index 0.
        f.state->enterProfileSelection(AppState::profKey(photoMessage(4)));
        pump();
        // While a selection is open, a tap adds the tile instead of opening it: index 1 is p3,
        // which makes two.
        f.browser->tapItem(1);
        EXPECT_EQ(f.state->overlays.profileSelection.size(), 2);
        savePicture(f.window, u"shared_media_selection_"_s + (theme == AppTheme::dark ? u"dark"_s : u"light"_s));
    }
    // Without a context action a secondary click does nothing.
    BrowserFixture g(2);
    // Empty braces pass no callback, and contextItem() has to return without calling one. The
    // second fixture lends its page and state.
    auto *plain = new SharedMediaBrowser(QString(), {}, g.browser->parentWidget());
    plain->contextItem(0, QPointF(1, 1));
    EXPECT_TRUE(g.contexts.isEmpty());
}

using testing_support::largestChannelDifference;

// Chips, pills and round buttons are copied from kept pictures: each lands as drawing it would,
// wherever it sits within a pixel, and a moved painter moves it.
TEST(ProfileParts, KeptBoxesLandAsDrawnOnes) {
    // One box to draw. A negative radius asks for an ellipse, others for a rounded rectangle;
    // moved is the painter's shift before drawing.
    struct Case {
        const char *name;
        QRectF box;
        double radius;
        QPen pen;
        QBrush brush;
        QPointF moved;
    };
    // The first chips differ only in their fraction of a pixel, 10.5 against 10.8 across and 4.5
    // against 4.25 down, so a kept picture reused for the wrong fraction would show. The moved one
    // shifts by whole pixels, which keeps the first chip's fractions: 10.5 + 17 = 27.5.
    const Case cases[] = {
        {"chip", QRectF(10.5, 4.5, 61.3, 29), 14.5, QPen(QColor(90, 90, 120), 1), QColor(30, 30, 40), {}},
        {"the same chip a fraction to the right",
         QRectF(10.8, 4.5, 61.3, 29),
         14.5,
         QPen(QColor(90, 90, 120), 1),
         QColor(30, 30, 40),
         {}},
        {"the same chip a fraction further",
         QRectF(10.8, 4.25, 61.3, 29),
         14.5,
         QPen(QColor(90, 90, 120), 1),
         QColor(30, 30, 40),
         {}},
        {"the same chip under a moved painter", QRectF(10.5, 4.5, 61.3, 29), 14.5, QPen(QColor(90, 90, 120), 1),
         QColor(30, 30, 40), QPointF(17, 3)},
        {"ring", QRectF(3, 3, 102, 102), -1, QPen(Qt::NoPen), QColor(120, 90, 250), {}},
        {"outlined round button",
         QRectF(40.5, 12.5, 31, 31),
         -1,
         QPen(QColor(255, 255, 255, 60), 1),
         QColor(0, 0, 0, 90),
         {}},
    };
    for (const Case &c : cases) {
        QImage direct(140, 120, QImage::Format_ARGB32_Premultiplied), kept(direct.size(), direct.format());
        for (QImage *image : {&direct, &kept}) image->fill(QColor(20, 20, 33));
        for (int round = 0; round < 2; ++round) {  // drawn, then copied from the kept picture
            // Cleared for each round, or the translucent button would be laid over itself and come
            // out darker. What is compared below is the second round's result.
            kept.fill(QColor(20, 20, 33));
            QPainter p(&kept);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.moved);
            p.setPen(c.pen);
            p.setBrush(c.brush);
            profileparts::drawBox(p, c.box, c.radius);
        }
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(c.moved);
        p.setPen(c.pen);
        p.setBrush(c.brush);
        // The same rule for negative radii as in drawBox(), here with plain painter calls as the
        // reference.
        if (c.radius < 0) p.drawEllipse(c.box);
        else p.drawRoundedRect(c.box, c.radius, c.radius);
        // This painter would otherwise still be active on the image while its pixels are read; the
        // one in the loop ends with its block.
        p.end();
        // Up to 2 of 255 per channel is let through for rounding when a translucent or smoothed
        // edge is blended from a kept picture.
        EXPECT_LE(largestChannelDifference(direct, kept), 2) << c.name;
    }
}

// The card's titles keep their measured sizes and shaped lines per font and text: each measures
// and draws as a label would, through changes of text and font.
TEST(ProfileParts, LineLabelsMeasureAsLabels) {
    QWidget host;
    profileparts::LineLabel line(&host);
    QLabel label(&host);
    // Without this QLabel guesses the format from the text and could lay it out as rich text.
    label.setTextFormat(Qt::PlainText);
    // The order matters: the third step returns to the first text and font after another pair, the
    // fourth changes only the size, and the fifth empties the text. A measure kept under too
    // narrow a key would give an old answer in one of them.
    const struct {
        const char *text;
        double px;
        int weight;
    } steps[] = {{"Имя пользователя", 12, 400},
                 {"Мои материалы", 16, 700},
                 {"Имя пользователя", 12, 400},
                 {"Имя пользователя", 18, 400},
                 {"", 12, 400},
                 {"Общее с Мира", 16, 700}};
    for (const auto &step : steps) {
        // The cast gives the list one element type, and it means that font and text are set
        // through QLabel, as by code that knows only the base class.
        for (QLabel *l : {static_cast<QLabel *>(&line), &label}) {
            l->setFont(ts(Qt::white, {.size = step.px, .weight = step.weight}).font());
            l->setText(QString::fromUtf8(step.text));
        }
        EXPECT_EQ(line.sizeHint(), label.sizeHint()) << step.text << " " << step.px;
        EXPECT_EQ(line.minimumSizeHint(), label.minimumSizeHint()) << step.text << " " << step.px;
        const QSize size = label.sizeHint() + QSize(7, 9);  // room around the line, as in a layout
        QImage drawn[2];
        int i = 0;
        for (QLabel *l : {static_cast<QLabel *>(&line), &label}) {
            l->resize(size);
            drawn[i] = QImage(size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it is filled before anything is drawn.
            drawn[i].fill(Qt::white);
            // DrawChildren alone leaves out the window background, so both labels are drawn on the
            // same white. The index moves on here: 0 is the line label, 1 the plain one.
            l->render(&drawn[i++], QPoint(), QRegion(), QWidget::DrawChildren);
        }
        EXPECT_EQ(drawn[0], drawn[1]) << "drawn as a label draws it: " << step.text;
        QImage blank(size, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        // Two blank pictures would be equal as well, so the reference must show ink. For the empty
        // text blank is right, and the check is skipped.
        if (*step.text) {
            EXPECT_NE(drawn[1], blank) << "the label drew its text";
        }
    }
}

}  // namespace shared_media_browser_test
