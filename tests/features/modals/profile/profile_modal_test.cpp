// The profile card on screen, in both themes: the own profile's parts, twelve lines of about
// text, the edge drag, three or four action tiles, "Написать" for an uncached user, block and
// unblock flipping at once, the safety card's rows, the item menu, and notifications that
// change nothing rebuilding nothing.

#include "features/gifts/gifts.h"
#include "features/modals/profile/profile.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/presence_state.h"
#include "support/ui_test.h"
#include "widgets/glass_surface.h"
#include "widgets/name_cluster.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace profile_modal_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::savePicture;

namespace {

// Keeps the state, the card and a window without a layout together. Tests fill in the state first
// and then call open, so that the first build of the card already sees their data.
struct ProfileFixture {
    explicit ProfileFixture(AppTheme theme = AppTheme::dark) {
        window.resize(1000, 800);
        // The state is given the window as its parent and is not deleted by the fixture.
        state = new AppState(AppStateEnv{}, &window);
        state->appearance.theme = theme;
        state->settings.reduceMotion = true;
        state->auth().user = AuthUser{.id = u"me"_s, .name = u"Я"_s, .username = u"me_handle"_s};
        state->overlays.own.name = u"Я Сам"_s;
        state->overlays.own.user = u"@me_handle"_s;
        Chat dm;
        // The block test waits for this id among the deleted chats.
        dm.id = u"dm_me_oleg"_s;
        dm.name = u"Олег"_s;
        dm.peerId = u"oleg"_s;
        state->chats = {dm};
        UserResult oleg;
        oleg.id = u"oleg"_s;
        // Longer than the chat's "Олег", so a test can tell whether the card took the name from
        // the user or from the chat.
        oleg.name = u"Олег Петров"_s;
        oleg.username = u"oleg"_s;
        state->paging.users.insert(oleg.id, oleg);
    }
    // The card refers to the state and has to go before it is disposed. Where a test never opened
    // one, the pointer is null and the delete does nothing.
    ~ProfileFixture() {
        delete modal;
        state->dispose();
    }
    // The overlay fields are set before the card is made because its constructor is given nothing
    // but the state and the parent. Sizing it by hand replaces the missing layout.
    void open(std::optional<QString> id) {
        state->overlays.modal = u"profile"_s;
        state->overlays.profileUserId = id;
        modal = new ProfileModal(*state, &window);
        modal->setGeometry(window.rect());
        window.show();
        pump();
    }
    // Skips widgets that are hidden within the card, so a null result means "not shown" and not
    // just "not there".
    QWidget *find(const char *name) const {
        for (QWidget *w : modal->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisibleTo(modal)) return w;
        return nullptr;
    }
    // The comparison is case-sensitive: "action" counts actionMessage and actionTrade but not
    // their container ProfileActions.
    int count(const char *prefix) const {
        int n = 0;
        for (QWidget *w : modal->findChildren<QWidget *>())
            if (w->objectName().startsWith(QLatin1String(prefix)) && w->isVisibleTo(modal)) ++n;
        return n;
    }
    // A null widget ends this helper but not the test. The loop is run three times so that work
    // queued while handling the click gets its turn as well.
    void click(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        for (int i = 0; i < 3; ++i) pump();
    }

    QWidget window;
    AppState *state = nullptr;
    ProfileModal *modal = nullptr;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};
QString themeName(AppTheme t) { return t == AppTheme::dark ? u"dark"_s : u"light"_s; }

}  // namespace

TEST(ProfileModal, TheOwnProfile) {
    for (AppTheme theme : kThemes) {
        SCOPED_TRACE(themeName(theme).toStdString());
        ProfileFixture f(theme);
        Message photo;
        photo.id = u"p1"_s;
        MediaFile pic;
        pic.kind = u"photo"_s;
        photo.media = {pic};
        // The own profile takes its media from the chat marked as saved, so the photo is put
        // there.
        Chat saved;
        saved.id = u"saved"_s;
        saved.saved = true;
        f.state->chats.append(saved);
        f.state->msgs[u"saved"_s] = {photo};
        f.open(std::nullopt);
        EXPECT_TRUE(f.find("profileEdit"));
        ASSERT_TRUE(f.find("profilePresence"));
        EXPECT_EQ(f.find("profilePresence")->accessibleName(), l10n::tr("в сети"));
        EXPECT_TRUE(f.find("ProfileMusicBar")) << "the own profile always has the music bar";
        EXPECT_FALSE(f.find("ProfileActions"));
        EXPECT_FALSE(f.find("ProfileSafety"));
        EXPECT_EQ(f.modal->browser()->findChild<QWidget *>(u"mediaTitle"_s)->property("text").toString(),
                  u"Мои материалы"_s);
        // "Удалить" on every item, incoming ones too.
        f.modal->openCtx(f.modal->mapToGlobal(QPointF(200, 200)), photo);
        pump();
        EXPECT_TRUE(profCtxMenuLabels(f.modal->contextMenu()).contains(u"Удалить"_s));
        savePicture(*f.modal, u"profile_own_"_s + themeName(theme));
        f.click(f.find("profileEdit"));
        EXPECT_TRUE(f.state->overlays.editProfileOpen);
        // The editor takes the card's place: the state has no modal any more, while the fixture
        // still holds the widget.
        EXPECT_FALSE(f.state->overlays.modal);
    }
}

TEST(ProfileModal, TheViewTableMakesItBeforePlacingIt) {
    // The window's layers make the card without a parent and place it afterwards.
    ProfileFixture f;
    Message photo;
    photo.id = u"p1"_s;
    MediaFile pic;
    pic.kind = u"photo"_s;
    photo.media = {pic};
    f.state->msgs[u"dm_me_oleg"_s] = {photo};
    f.state->overlays.modal = u"profile"_s;
    f.state->overlays.profileUserId = u"oleg"_s;
    // The smart pointer is declared after the fixture, so the card is destroyed first and leaves
    // the window's children before the window goes.
    std::unique_ptr<QWidget> made(makeProfileModal(*f.state, nullptr));
    auto *modal = qobject_cast<ProfileModal *>(made.get());
    ASSERT_TRUE(modal);
    // Counted before the card gets a parent, since the change of parent is what must cause the
    // next build.
    const int builds = modal->buildCount();
    modal->setParent(&f.window);
    EXPECT_GT(modal->buildCount(), builds) << "the body is built again inside the window";
    modal->setGeometry(f.window.rect());
    f.window.show();
    pump();
    // The photo lies in the direct chat, which the card reaches through the chat's peer id. One
    // item shows that the second build did not list it twice.
    EXPECT_EQ(modal->browser()->items().size(), 1);
}

TEST(ProfileModal, AboutShowsTwelveLinesAtMost) {
    ProfileFixture f;
    QStringList lines;
    // 20 lines parted by breaks are 8 more than are shown, whatever the width of the card.
    for (int i = 0; i < 20; ++i) lines << u"строка "_s + QString::number(i);
    f.state->paging.users[u"oleg"_s].bio = lines.join(QChar('\n'));
    f.open(u"oleg"_s);
    EXPECT_EQ(profileAboutLines(f.modal), 12);
}

// Narrows the card and widens it again; coming back to the first numbers shows that nothing of the
// narrow layout is kept.
TEST(ProfileModal, AboutWrapsToTheWidthItIsGiven) {
    ProfileFixture f;
    // One paragraph without line breaks, so the number of lines depends on the width alone.
    f.state->paging.users[u"oleg"_s].bio = u"слово "_s.repeated(30).trimmed();
    f.open(u"oleg"_s);
    const int wide = profileAboutLines(f.modal);
    // The same pointer is read after each resize, so the row has to be laid out again in place; a
    // rebuild would leave it dangling.
    QWidget *row = f.find("aboutRow");
    ASSERT_TRUE(row);
    const int wideH = row->height();
    f.window.resize(330, 800);
    f.modal->setGeometry(f.window.rect());
    pump();
    EXPECT_GT(profileAboutLines(f.modal), wide) << "a narrower card wraps the text into more lines";
    EXPECT_GT(row->height(), wideH);
    f.window.resize(1000, 800);
    f.modal->setGeometry(f.window.rect());
    pump();
    EXPECT_EQ(profileAboutLines(f.modal), wide);
    EXPECT_EQ(row->height(), wideH);
}

// Laid-out about texts are kept between openings: each card still shows its own text, at its
// own font size.
TEST(ProfileModal, AboutOfEachOpeningIsItsOwn) {
    const QString wrapping = u"слово "_s.repeated(30).trimmed();
    int wrappedLines = 0;
    // The last two cards share one text and differ in font scale, so a kept layout found by its
    // text alone would show up here. The order matters: the third pass stores the count that the
    // fourth is compared with.
    for (const auto &[bio, scale] : {std::pair(u"одна\nдве\nтри"_s, 1.0), std::pair(u"1\n2\n3\n4\n5"_s, 1.0),
                                     std::pair(wrapping, 1.0), std::pair(wrapping, 1.3)}) {
        ProfileFixture f;
        f.state->appearance.fontScale = scale;
        f.state->paging.users[u"oleg"_s].bio = bio;
        f.open(u"oleg"_s);
        const int lines = profileAboutLines(f.modal);
        // These lines are short enough not to wrap, so the count is the number of breaks plus one:
        // two breaks in the first text give 3.
        if (bio != wrapping) EXPECT_EQ(lines, bio.count(QChar('\n')) + 1) << bio.toStdString();
        else if (scale == 1.0) wrappedLines = lines;
        else EXPECT_GT(lines, wrappedLines) << "a larger font wraps into more lines";
    }
}

// The grid's and the chips' heights follow the width: the card is as tall as its body at the
// width it opens at, so a few photos that fit show without scrolling, and it follows the body
// when a tab changes its height.
TEST(ProfileModal, OpensAsTallAsItsBody) {
    ProfileFixture f;
    // A taller window than usual, so that its height does not limit the card before the whole body
    // fits.
    f.window.resize(1000, 1400);
    QList<Message> photos;
    for (int i = 0; i < 6; ++i) {
        Message m;
        m.id = u"p"_s + QString::number(i);
        m.seq = i + 1;
        MediaFile pic;
        pic.kind = u"photo"_s;
        m.media = {pic};
        photos << m;
    }
    Chat saved;
    saved.id = u"saved"_s;
    saved.saved = true;
    f.state->chats.append(saved);
    f.state->msgs[u"saved"_s] = photos;
    f.open(std::nullopt);
    const QWidget *body = f.modal->scrollArea()->widget();
    // The visible part is exactly as tall as the body, which leaves the scroll bar with no range.
    EXPECT_EQ(f.modal->scrollArea()->viewport()->height(), body->height());
    EXPECT_EQ(f.modal->scrollArea()->verticalScrollBar()->maximum(), 0);
    const int withPhotos = f.modal->panel()->height();

    f.state->setProfileTab(u"files"_s);  // none: the empty text, shorter than the grid
    pump();
    EXPECT_LT(f.modal->panel()->height(), withPhotos) << "the card follows its body";
    // The height is derived from the body's layout at its present width, and the panel is 2 px
    // taller than that.
    EXPECT_EQ(f.modal->panel()->height(), body->layout()->totalHeightForWidth(body->width()) + 2);
    f.state->setProfileTab(u"media"_s);
    pump();
    // Back on the first tab the card has its old height again, so the shorter tab leaves no trace.
    EXPECT_EQ(f.modal->panel()->height(), withPhotos);
}

TEST(ProfileModal, TheNameCarriesItsMarks) {
    ProfileFixture f;
    // Changed through a reference into the user cache before the card is opened, so the first
    // build already has the marks.
    UserResult &oleg = f.state->paging.users[u"oleg"_s];
    oleg.verified = true;
    oleg.nameBadges = {u"notable"_s};
    oleg.emojiStatus = u"5368324170671202286"_s;
    f.open(u"oleg"_s);
    auto *name = f.modal->findChild<NameCluster *>(u"profileName"_s);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->name(), u"Олег Петров"_s);
    EXPECT_TRUE(name->verifiedBadge());
    EXPECT_TRUE(name->badgeIcons());
    ASSERT_TRUE(name->emojiStatus());
    EXPECT_EQ(name->emojiStatus()->objectName(), u"EmojiStatusBadge"_s);
}

TEST(ProfileModal, AnEdgeDragClosesOnlyWhenFastAndFromTheEdge) {
    ProfileFixture f;
    f.open(u"oleg"_s);
    // The window's side zone is ignored; drags start within 40 px past it.
    const double zone = systemBackGestureInsets().left;
    SystemAwareDragRecognizer far = f.modal->dragArea()->recognizer();
    EXPECT_FALSE(far.pointerDown(QPointF(zone + 41, 300), PointerKind::mouse)) << "41 px past the zone is not taken";
    SystemAwareDragRecognizer near = f.modal->dragArea()->recognizer();
    EXPECT_TRUE(near.pointerDown(QPointF(zone + 10, 300), PointerKind::mouse));
    // The end of a drag is given directly with its speed in px/s, so no pointer movement has to be
    // timed.
    f.modal->endEdgeDrag(250);
    EXPECT_TRUE(f.state->overlays.modal) << "250 px/s is not fast enough";
    f.state->overlays.editProfileOpen = true;
    f.modal->endEdgeDrag(600);
    EXPECT_FALSE(f.state->overlays.editProfileOpen) << "the editor closes first";
    EXPECT_TRUE(f.state->overlays.modal);
    // Each fast drag closes one layer. The one before took the editor, so the card needs a second.
    f.modal->endEdgeDrag(600);
    EXPECT_FALSE(f.state->overlays.modal);
}

TEST(ProfileModal, ActionsAndSafety) {
    for (AppTheme theme : kThemes) {
        SCOPED_TRACE(themeName(theme).toStdString());
        ProfileFixture f(theme);
        f.open(u"oleg"_s);
        EXPECT_EQ(f.count("action"), 3);
        // The divider separates the block row from the report row, and both are there for a user
        // with an id.
        EXPECT_EQ(f.find("ProfileSafety")->property("divider").toBool(), true);
        savePicture(*f.modal, u"profile_other_"_s + themeName(theme));
        f.state->screens.giftsAvailable = true;
        // The field was set directly, so the card learns of it through this call.
        f.state->notify();
        pump();
        // The trade action waits for the trade builder.
        ASSERT_EQ(f.count("action"), kTradeBuilderShows ? 4 : 3);
        // Where the constant is false there is no trade tile to look up, and the width check is
        // skipped.
        if (kTradeBuilderShows) {
            const int w = f.find("actionMessage")->width();
            EXPECT_NEAR(f.find("actionTrade")->width(), w, 1) << "the tiles share the width";
        }

        // Blocking flips the row before the server answers and hides the direct chat.
        QTest::mouseClick(f.find("safetyBlock"), Qt::LeftButton);
        EXPECT_TRUE(f.find("safetyUnblock"));
        EXPECT_FALSE(f.find("safetyBlock"));
        // Hiding the chat follows later than the flip of the row, so it is waited for.
        EXPECT_TRUE(
            testing_support::waitUntil([&f] { return f.state->chatList.deletedChatIds.contains(u"dm_me_oleg"_s); }));
        savePicture(*f.modal, u"profile_blocked_"_s + themeName(theme));
        QTest::mouseClick(f.find("safetyUnblock"), Qt::LeftButton);
        EXPECT_TRUE(f.find("safetyBlock")) << "at once, before the server answers";
    }
}

// Neither a cached user nor a chat exists for this id, so the chat id has to be worked out from
// the user id alone.
TEST(ProfileModal, AnUncachedUsersMessageOpensTheDerivedChat) {
    ProfileFixture f;
    f.open(u"zed"_s);
    EXPECT_FALSE(f.find("usernameRow"));
    EXPECT_TRUE(f.find("qrRow")) << "the QR row stands in for the user name";
    f.click(f.find("actionMessage"));
    EXPECT_EQ(f.state->openChat.activeChatId, f.state->dmIdFor(u"zed"_s));
    EXPECT_FALSE(f.state->overlays.modal);
}

TEST(ProfileModal, ReportingTheOwnIdDoesNothingAndAReportAloneHasNoDivider) {
    ProfileFixture f;
    // The profile of the own id seen as another's id field: only the report row applies when
    // the profile id is empty.
    f.state->overlays.modal = u"profile"_s;
    // An empty id inside the optional is not the same as no id: nullopt would open the own
    // profile, while this opens another user's with nothing to block.
    f.state->overlays.profileUserId = QString();
    UserResult empty;
    empty.id = u"anna"_s;
    empty.name = u"Анна"_s;
    // Stored under the empty key, because that is the profile id the card will look up.
    f.state->paging.users.insert(QString(), empty);
    f.modal = new ProfileModal(*f.state, &f.window);
    f.modal->setGeometry(f.window.rect());
    f.window.show();
    pump();
    ASSERT_TRUE(f.find("ProfileSafety"));
    EXPECT_TRUE(f.find("safetyReport"));
    EXPECT_FALSE(f.find("safetyBlock"));
    // With a single row there is nothing to separate.
    EXPECT_FALSE(f.find("ProfileSafety")->property("divider").toBool());

    // This second part does not use the card: the state itself refuses the own id and leaves no
    // draft.
    f.state->openUserReport(u"me"_s, u"Я"_s);
    EXPECT_FALSE(f.state->screens.reportDraft) << "reporting the own id does nothing";
}

TEST(ProfileModal, UnrelatedChangesRebuildNothing) {
    ProfileFixture f;
    f.open(u"oleg"_s);
    // The count is taken after opening, so the builds made while the card was being set up do not
    // matter.
    const int builds = f.modal->buildCount();
    f.state->notify();
    f.state->presence().set(u"someone_else"_s, true);
    pump();
    // Covers both calls above, a notification without a change and the presence of a user who is
    // not shown.
    EXPECT_EQ(f.modal->buildCount(), builds);
    f.state->presence().set(u"oleg"_s, true);
    pump();
    // Exactly one more, so a single change must not build the body twice.
    EXPECT_EQ(f.modal->buildCount(), builds + 1) << "the user's own presence does";
    EXPECT_EQ(f.find("profilePresence")->accessibleName(), l10n::tr("в сети"));
}

TEST(ProfileModal, TheItemMenu) {
    for (AppTheme theme : kThemes) {
        SCOPED_TRACE(themeName(theme).toStdString());
        ProfileFixture f(theme);
        f.open(u"oleg"_s);
        Message incoming;
        incoming.id = u"m1"_s;
        // Near the lower right corner of the 1000 x 800 card there is no room to the right or
        // below, so the menu opens to the left and above.
        f.modal->openCtx(f.modal->mapToGlobal(QPointF(990, 790)), incoming);
        pump();
        EXPECT_EQ(profCtxMenuLabels(f.modal->contextMenu()),
                  (QStringList{u"Перейти к сообщению"_s, u"Переслать"_s, u"Выделить"_s}))
            << "no delete for another's message on their profile";
        // 990 - 230 = 760 and 790 - 126 = 664; without the delete entry the menu is 126 px high.
        EXPECT_EQ(profCtxMenuRect(f.modal->contextMenu()), QRectF(760, 664, 230, 126));
        savePicture(*f.modal, u"profile_menu_"_s + themeName(theme));
        profCtxMenuPress(f.modal->contextMenu(), u"Выделить"_s);
        pump();
        EXPECT_FALSE(f.modal->contextMenu());
        EXPECT_TRUE(f.state->overlays.profileSelecting);
        ASSERT_TRUE(f.modal->selectionBar());
        EXPECT_TRUE(f.modal->selectionBar()->isVisible());
        // QRect's bottom is the last row inside the rectangle, so for a height of 800 it is 775
        // and 24 px stay free beneath the bar.
        EXPECT_EQ(f.modal->selectionBar()->geometry().bottom(), f.modal->height() - 25) << "over the bottom edge";
        // Halving whole pixels can be off by one, hence the tolerance.
        EXPECT_NEAR(f.modal->selectionBar()->geometry().center().x(), f.modal->width() / 2, 1);
        f.state->exitProfileSelection();
        pump();
        // Leaving the selection hides the bar but keeps the object, so it can still be asked here.
        EXPECT_FALSE(f.modal->selectionBar()->isVisible());
    }
}

}  // namespace profile_modal_test
