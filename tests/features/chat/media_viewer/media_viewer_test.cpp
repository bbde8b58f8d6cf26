// The media viewer offscreen, in both themes: the flight from a tile, paging by keys, side
// strips, drags and the strip, wheel zoom and panning, the menu and Escape, a backdrop tap, one
// item, the chrome over a playing video, full screen, the resume, the closing fallback and
// growth of the list.

#include "features/chat/media_viewer/media_viewer.h"

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/media_viewer/media_viewer_chrome.h"
#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_page.h"
#include "features/chat/media_viewer/media_viewer_rules.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace media_viewer_test {

using testing_support::pump;
using testing_support::savePicture;
using testing_support::waitUntil;

namespace {

// Encodes a solid w×h picture as PNG in memory, so the tests need no image files. The format is
// named explicitly because a QBuffer has no file name from which Qt could derive it.
QByteArray png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The encoded picture is 80×60 while the declared size is 800×600. Both are 4:3, so the shape
// agrees, and an expected rectangle has to be worked out from the declared size, as the flight
// test does with fittedRect(800, 600, ...).
MediaFile photo(const QString &name, QColor colour = QColor(40, 120, 200)) {
    return MediaFile{.name = name, .isImage = true, .bytes = png(80, 60, colour), .kind = "photo", .w = 800, .h = 600};
}

// Carries a URL and a poster but no video bytes. The 64×36 poster has the same 16:9 shape as the
// declared 640×360.
MediaFile video(const QString &name) {
    return MediaFile{.name = name,
                     .url = "/media/" + name,
                     .kind = "video",
                     .w = 640,
                     .h = 360,
                     .posterBytes = png(64, 36, QColor(200, 80, 40))};
}

// Sets the time and date strings and leaves timeUnix alone, so the date line is put together from
// the strings: "2025-02-03" and "09:30" read "03.02.2025 в 09:30". With out set, the viewer names
// the sender "Вы" and not "Ann".
Message holder(const QString &id, qint64 seq, QList<MediaFile> media, bool out = false) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.out = out;
    m.sender = QStringLiteral("Ann");
    m.time = QStringLiteral("09:30");
    m.date = QStringLiteral("2025-02-03");
    m.media = std::move(media);
    return m;
}

// A video page's handle whose state the test sets.
class FakeHandle : public ViewerVideoHandle {
public:
    bool playing() const override { return isPlaying; }
    std::chrono::microseconds position() const override { return at; }
    // Flips the state and counts the call, so a test can tell that one key press reached the
    // handle exactly once.
    void toggle() override { isPlaying = !isPlaying, ++toggles; }
    // Finishes at once without a frame; the tests here check the menu's entry for copying a frame,
    // not its result.
    QCoro::Task<std::optional<QByteArray>> copyFrame() override { co_return std::nullopt; }
    void silence() override { isPlaying = false; }
    bool isPlaying = false;
    int toggles = 0;
    std::chrono::microseconds at{0};
};

// Owns a 1200×800 window, the state and the viewer under test. Both pointers are children of the
// window, and the expected positions in the tests, such as the menu's corner, are computed from
// that size.
struct Viewer {
    // Builds one open chat, "c1", holding the given messages. Reduced motion is on by default, so
    // zoom steps and page turns take effect at once and can be checked straight after the event;
    // tests about the flight or the closing animation pass false.
    explicit Viewer(QList<Message> messages, AppTheme theme = AppTheme::dark, bool reduce = true) {
        window.resize(1200, 800);
        state = new AppState(AppStateEnv{}, &window);
        state->settings.reduceMotion = reduce;
        state->appearance.theme = theme;
        Chat chat;
        chat.id = "c1";
        chat.name = "Альбомы";
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        state->msgs["c1"] = std::move(messages);
        window.show();
    }
    // The view goes first, while the state it refers to and fullScreenCalls still exist. Left to
    // the window's destructor it would be deleted after fullScreenCalls, yet a view destroyed in
    // full screen still calls fullScreenCall, which appends to that list.
    ~Viewer() {
        delete view;
        state->dispose();
    }
    // The state must hold the opened item before the view is built from it. The index has to be
    // valid for m.media, since it is read with at(). The tile's rectangle is in global
    // coordinates. Replacing fullScreenCall records each request in a list in place of the view's
    // own handler.
    void open(const Message &m, int index, std::optional<QRectF> from = std::nullopt) {
        state->openMediaViewer(MediaRef{m.viewKey(), index, m.media.at(index)}, from);
        view = new MediaViewer(*state, &window);
        view->fullScreenCall = [this](bool on) { fullScreenCalls.append(on); };
        view->setGeometry(window.rect());
        view->show();
        view->setFocus();
        pump();
    }
    // Sends the event straight to the view and returns once it is handled, so the result can be
    // checked on the next line without depending on which widget has focus. With repeat set it
    // imitates a key being held down.
    void key(int key, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(view, &press);
    }
    // The pointer is at the centre of the 1200×800 window. A dy of 120 is one wheel notch and
    // zooms in; -120 zooms out.
    void wheel(int dy) {
        const QPointF at(600, 400);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    // Moves in four equal steps, the last landing on the release point: from x = 800 to 300 it
    // passes 675, 550, 425 and 300. A single jump would give the view no intermediate movement to
    // follow.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(view, from + (to - from) * i / 4);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        pump();
    }
    qint64 index() const { return state->viewer.viewerIndex; }
    // Reads the fade from the top bar's opacity effect. A missing or disabled effect draws the bar
    // normally, so it counts as 1.0.
    double chromeOpacity() const {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->topBar()->graphicsEffect());
        return effect && effect->isEnabled() ? effect->opacity() : 1.0;
    }

    QWidget window;
    AppState *state = nullptr;
    MediaViewer *view = nullptr;
    QList<bool> fullScreenCalls;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};
const char *themeName(AppTheme t) { return t == AppTheme::dark ? "dark" : "light"; }

QList<Message> album() {
    return {
        holder("m1", 1, {photo("a.jpg"), photo("b.jpg", QColor(60, 180, 90)), photo("c.jpg", QColor(200, 60, 60))})};
}

// Runs with motion on and steers the opening animation by hand, so that the start, the middle and
// the end can each be checked without depending on timing.
TEST(MediaViewerView, OpeningFromATileFliesThePictureWithThePagesHidden) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(themeName(theme));
        Viewer f(album(), theme, false);
        // The tile is given in global coordinates, as a chat bubble would report it. The view maps
        // it back to its own, which is why heroRectNow() is expected at (100, 500) wherever the
        // window stands on the screen.
        const QRectF tile(QPointF(f.window.mapToGlobal(QPoint(100, 500))), QSizeF(160, 120));
        f.open(f.state->msgs["c1"][0], 1, tile);
        f.view->holdOpeningAt(0);
        // The picture may not be decoded straight away, so the checks wait until the flying image
        // is both shown and ready to draw.
        ASSERT_TRUE(waitUntil([&] { return f.view->heroShown() && f.view->heroPictureReady(); }));
        EXPECT_EQ(f.view->pagesOpacity(), 0);
        EXPECT_EQ(f.view->heroRectNow(), QRectF(100, 500, 160, 120));
        // While the image flies the chrome is invisible, and it must also let the mouse through,
        // or unseen buttons would take clicks.
        EXPECT_TRUE(f.view->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(f.chromeOpacity(), 0);
        f.view->holdOpeningAt(0.5);
        const QRectF fitted = viewer::fittedRect(800, 600, QSizeF(1200, 800));
        EXPECT_EQ(f.view->heroRectNow(), viewer::heroRect(QRectF(100, 500, 160, 120), fitted, 0.5));
        savePicture(f.window, QString("viewer_flight_%1").arg(themeName(theme)));

        // Once the opening completes the page shows at full opacity and the chrome comes.
        f.view->openAnimation().setDirection(QAbstractAnimation::Forward);
        // The animation was held at the halfway point. Starting it forwards and jumping to kOpenMs
        // makes it finish through its normal end, which is what sets openDone() and starts the
        // chrome's fade.
        f.view->openAnimation().start();
        f.view->openAnimation().setCurrentTime(viewer::kOpenMs);
        ASSERT_TRUE(waitUntil([&] { return f.view->openDone(); }));
        EXPECT_FALSE(f.view->heroShown());
        EXPECT_EQ(f.view->pagesOpacity(), 1);
        EXPECT_FALSE(f.view->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(waitUntil([&] { return f.chromeOpacity() == 1.0; }));
    }
}

// The index goes 2, 0 (wrapped), 2 (wrapped back), 1, then 2 by the side strip and 0 by the long
// drag. The two repeated Left events leave it at 1; had they counted, it would have wrapped round
// to 2.
TEST(MediaViewerView, ArrowsStripsAndDragsPageOneItemAndWrap) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(themeName(theme));
        Viewer f(album(), theme);
        f.open(f.state->msgs["c1"][0], 2);
        EXPECT_EQ(f.view->topBar()->counterText(), "3 / 3");
        f.key(Qt::Key_Right);
        EXPECT_EQ(f.index(), 0);
        EXPECT_EQ(f.view->topBar()->counterText(), "1 / 3");
        f.key(Qt::Key_Left);
        EXPECT_EQ(f.index(), 2);
        // A held arrow moves once.
        f.key(Qt::Key_Left);
        f.key(Qt::Key_Left, true);
        f.key(Qt::Key_Left, true);
        EXPECT_EQ(f.index(), 1);
        // One press on a side strip, one item.
        viewer::ArrowStrip *next = f.view->arrow(false);
        QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(next->width() / 2, next->height() / 2));
        EXPECT_EQ(f.index(), 2);
        // A drag to the left turns to the next page, a short one settles back.
        f.drag(QPoint(800, 400), QPoint(300, 400));
        EXPECT_EQ(f.index(), 0);
        // Ten pixels is too short to turn the page, so the view returns to item 0.
        f.drag(QPoint(600, 400), QPoint(590, 400));
        EXPECT_EQ(f.index(), 0);
        EXPECT_TRUE(f.view->pageWidget(f.view->page()));
        if (theme == AppTheme::dark) savePicture(f.window, "viewer_album_dark");
        else savePicture(f.window, "viewer_album_light");
    }
}

TEST(MediaViewerView, TheWheelZoomsInStepsADragPansAndPagingResetsTheZoom) {
    Viewer f(album());
    f.open(f.state->msgs["c1"][0], 0);
    f.wheel(-120);  // towards the user at 1×: nothing
    EXPECT_FALSE(f.view->zoomed());
    f.wheel(120);
    f.wheel(120);
    // Two steps of 1.3 multiply: 1.3 × 1.3 = 1.69.
    EXPECT_NEAR(viewer::largestAxisScale(f.view->zoom()), 1.69, 1e-9);  // reduced motion: at once
    EXPECT_TRUE(f.view->zoomed());
    const QTransform before = f.view->zoom();
    // There is room to pan on both axes. At 1.69× on a 1200×800 page the offsets may run from -828
    // to 0 and from -552 to 0, and a centred zoom starts at -414 and -276. Starting at a limit,
    // the clamp could hold an offset still and the checks below would fail.
    f.drag(QPoint(600, 400), QPoint(500, 350));
    EXPECT_EQ(f.index(), 0);  // panned, not paged
    EXPECT_NE(f.view->zoom().dx(), before.dx());
    EXPECT_NE(f.view->zoom().dy(), before.dy());
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.index(), 1);
    EXPECT_TRUE(f.view->zoom().isIdentity());
    EXPECT_FALSE(f.view->zoomed());

    // Over a video the wheel does nothing.
    Viewer v({holder("m1", 1, {video("v.mp4"), photo("a.jpg")})});
    v.open(v.state->msgs["c1"][0], 0);
    v.wheel(120);
    EXPECT_FALSE(v.view->zoomed());
    // Confirms that the wheel really was over a video page, so the missing zoom is not due to some
    // other kind of page.
    EXPECT_TRUE(qobject_cast<ViewerVideoPage *>(v.view->pageWidget(v.view->page())));
}

TEST(MediaViewerView, AStripTapStaysOnTheSameLap) {
    QList<MediaFile> files;
    for (int i = 0; i < 6; ++i) files << photo(QString("p%1.jpg").arg(i));
    Viewer f({holder("m1", 1, files)});
    f.open(f.state->msgs["c1"][0], 1);
    // From item 1 the two presses go to item 0 and then, wrapping, to item 5 of the lap before.
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Left);  // one lap back: item 5
    const qint64 page = f.view->page();
    viewer::Filmstrip *strip = f.view->filmstrip();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->slotCentre(3).toPoint());
    EXPECT_EQ(f.index(), 3);
    // The page is compared as well as the index, because item 3 exists on every lap. The tap must
    // go from page p at item 5 to p + 3 - 5 = p - 2; a jump to another lap would show the same
    // index but scroll past many pages.
    EXPECT_EQ(f.view->page(), viewer::stripJumpPage(page, 3, 6));
    EXPECT_FALSE(strip->lastDrawn().isEmpty());
}

TEST(MediaViewerView, RightClickOpensThePhotoMenuAndEscapeUnwinds) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(themeName(theme));
        Viewer f(album(), theme);
        f.open(f.state->msgs["c1"][0], 0);
        // The click is 10 pixels from the bottom right corner, where the 224×252 panel cannot open
        // at the pointer. It is pushed back to keep 8 pixels from the edges, at (968, 540).
        QTest::mouseClick(f.view, Qt::RightButton, {}, QPoint(1190, 790));
        ASSERT_TRUE(f.view->menuOpen());
        EXPECT_FALSE(f.view->menuIsVideo());
        ASSERT_TRUE(f.view->menu());
        EXPECT_EQ(f.view->menu()->pos(), QPoint(1200 - 224 - 8, 800 - 252 - 8));
        EXPECT_TRUE(f.view->menu()->findChild<QWidget *>("Копировать"));
        savePicture(f.window, QString("viewer_menu_photo_%1").arg(themeName(theme)));
        // Escape undoes one layer at a time: the first press takes the menu away and leaves the
        // viewer open, the second starts closing.
        f.key(Qt::Key_Escape);
        pump();
        EXPECT_FALSE(f.view->menuOpen());
        EXPECT_FALSE(f.view->closing());
        f.key(Qt::Key_Escape);
        EXPECT_TRUE(f.view->closing());
        ASSERT_TRUE(waitUntil([&] { return !f.state->viewer.viewerItems; }));
    }
}

// Motion is on here because the test needs a closing phase that lasts, in order to page during it
// and to stop its animation.
TEST(MediaViewerView, ABackdropTapClosesAndPagingIsRefusedWhileClosing) {
    Viewer f(album(), AppTheme::dark, false);
    f.open(f.state->msgs["c1"][0], 0);
    // Jumps to the end of the opening, so the taps meet a settled page and not a flying image.
    f.view->openAnimation().setCurrentTime(viewer::kOpenMs);
    // Inside the photo a tap does nothing; outside it, it reaches the backdrop.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPoint(600, 400));
    EXPECT_FALSE(f.view->closing());
    // A 4:3 photo fitted into 1200×800 is at most about 1067 wide, which leaves at least 66 pixels
    // on each side, so x = 20 is outside it.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPoint(20, 400));
    EXPECT_TRUE(f.view->closing());
    f.view->_go(1);
    EXPECT_EQ(f.index(), 0);
    // Hidden, the window runs no animation: the fallback closes after 600 ms.
    f.view->openAnimation().pause();
    EXPECT_EQ(f.view->closeTimer().interval(), 600);
    EXPECT_TRUE(f.view->closeTimer().isActive());
    // Fires the timer's signal by name, which spares the test the 600 ms wait; QTimer's timeout is
    // a private signal and cannot be emitted directly.
    QMetaObject::invokeMethod(&f.view->closeTimer(), "timeout");
    ASSERT_TRUE(waitUntil([&] { return !f.state->viewer.viewerItems; }));
}

TEST(MediaViewerView, OneItemHasNoCounterArrowsOrStripAndDoesNotPage) {
    for (const AppTheme theme : kThemes) {
        Viewer f({holder("m1", 1, {photo("only.jpg")}, true)}, theme);
        f.open(f.state->msgs["c1"][0], 0);
        EXPECT_TRUE(f.view->topBar()->counterText().isEmpty());
        EXPECT_FALSE(f.view->arrow(true)->isVisible());
        EXPECT_FALSE(f.view->filmstrip()->isVisible());
        EXPECT_EQ(f.view->bottomInfo()->sender(), "Вы");
        EXPECT_EQ(f.view->bottomInfo()->when(), "03.02.2025 в 09:30");
        const qint64 page = f.view->page();
        f.key(Qt::Key_Right);
        f.drag(QPoint(800, 400), QPoint(200, 400));
        // The page number is compared and not the index: with one item every page maps to index 0,
        // so an unwanted page turn would not show there.
        EXPECT_EQ(f.view->page(), page);
        savePicture(f.window, QString("viewer_one_%1").arg(themeName(theme)));
    }
}

// Follows one viewer from a photo to a playing video, then through the menu and full screen. Each
// stage relies on the state the one before it left, so the order matters.
TEST(MediaViewerView, TheChromeHidesOnlyOverAPlayingVideoAndNotWithTheMenuOpen) {
    Viewer f({holder("m1", 1, {video("v.mp4"), photo("a.jpg")})});
    f.open(f.state->msgs["c1"][0], 1);
    // A photo never hides it.
    f.view->_pokeChrome();
    EXPECT_FALSE(f.view->chromeTimer().isActive());
    // The video's page: Space toggles it, F goes full screen.
    f.key(Qt::Key_Space);
    // From item 1 of two this wraps to item 0, the video.
    f.key(Qt::Key_Right);
    FakeHandle handle;
    // Puts the fake in as the viewer's current video, so that Space reaches it and the chrome sees
    // a state the test controls. Until it is toggled it is not playing.
    f.view->attachVideo(&handle);
    f.key(Qt::Key_Space);
    EXPECT_EQ(handle.toggles, 1);
    // The toggle set the fake playing, which is the condition for the hide timer to run.
    ASSERT_TRUE(f.view->chromeTimer().isActive());
    EXPECT_EQ(f.view->chromeTimer().interval(), 2600);
    QMetaObject::invokeMethod(&f.view->chromeTimer(), "timeout");
    EXPECT_TRUE(f.view->chromeHidden());
    EXPECT_FALSE(f.view->chromeVisible());
    savePicture(f.window, "viewer_chrome_hidden_dark");
    QTest::mouseMove(f.view, QPoint(500, 300));
    EXPECT_FALSE(f.view->chromeHidden());
    // An open menu keeps it.
    f.view->_openMenu(QPointF(f.view->mapToGlobal(QPoint(300, 300))), true);
    f.view->_pokeChrome();
    EXPECT_FALSE(f.view->chromeTimer().isActive());
    EXPECT_TRUE(f.view->menu()->findChild<QWidget *>("Копировать кадр"));
    savePicture(f.window, "viewer_menu_video_dark");
    f.view->_closeMenu();
    pump();

    f.key(Qt::Key_F);
    EXPECT_TRUE(f.view->fullScreen());
    EXPECT_EQ(f.fullScreenCalls, QList<bool>({true}));
    f.key(Qt::Key_Escape);  // leaves full screen only
    EXPECT_FALSE(f.view->fullScreen());
    EXPECT_FALSE(f.view->closing());
    f.key(Qt::Key_F);
    QList<bool> *calls = &f.fullScreenCalls;
    // Expected to add the last false to the recorded calls. Clearing f.view afterwards keeps the
    // fixture's destructor from deleting it again, and deleting it here also means the view does
    // not outlive the local handle.
    delete f.view;  // disposal leaves full screen
    f.view = nullptr;
    EXPECT_EQ(*calls, QList<bool>({true, false, true, false}));
}

TEST(MediaViewerView, TheResumeGoesToTheStartItemsVideoOnly) {
    Viewer f({holder("m1", 1, {video("v1.mp4"), video("v2.mp4")})});
    // Opens by hand because the fixture's open() has no way to pass a resume.
    f.state->openMediaViewer(MediaRef{f.state->msgs["c1"][0].viewKey(), 0, f.state->msgs["c1"][0].media[0]},
                             std::nullopt, VideoResume{std::chrono::seconds(5), true});
    f.view = new MediaViewer(*f.state, &f.window);
    f.view->setGeometry(f.window.rect());
    f.view->show();
    pump();
    auto *start = qobject_cast<ViewerVideoPage *>(f.view->pageWidget(f.view->page()));
    // The next page is built ahead of being shown, so both can be examined before any paging.
    auto *neighbour = qobject_cast<ViewerVideoPage *>(f.view->pageWidget(f.view->page() + 1));
    ASSERT_TRUE(start && neighbour);
    EXPECT_EQ(start->args().resume, (VideoResume{std::chrono::seconds(5), true}));
    EXPECT_FALSE(neighbour->args().resume);
    // The resume is used once: after it is handed to the start page the state no longer holds it,
    // so a page built later cannot pick it up.
    EXPECT_FALSE(f.state->viewer.viewerResume);
    EXPECT_EQ(start->args().bottomInset, 86);
    // Only the video on screen plays and is the viewer's handle; the neighbour built ahead waits.
    EXPECT_TRUE(start->active());
    EXPECT_FALSE(neighbour->active());
    EXPECT_EQ(neighbour->player(), nullptr);
    EXPECT_EQ(f.view->video(), static_cast<ViewerVideoHandle *>(start));
    f.view->setFocus();
    f.key(Qt::Key_Right);
    pump();
    // The same widget that was built ahead becomes the current page, so the checks below concern
    // activating an existing page, not creating a new one.
    ASSERT_EQ(f.view->pageWidget(f.view->page()), neighbour);
    EXPECT_TRUE(neighbour->active());
    EXPECT_FALSE(start->active());
    EXPECT_EQ(start->player(), nullptr);
    EXPECT_EQ(f.view->video(), static_cast<ViewerVideoHandle *>(neighbour));
}

TEST(MediaViewerView, OlderItemsInFrontKeepTheSameFileOnScreen) {
    QList<MediaFile> newer;
    for (int i = 0; i < 10; ++i) newer << photo(QString("n%1.jpg").arg(i));
    Viewer f({holder("m100", 100, newer)});
    f.open(f.state->msgs["c1"][0], 1);
    QList<MediaFile> older;
    for (int i = 0; i < 60; ++i) older << photo(QString("o%1.jpg").arg(i));
    // Sixty older photos go in front of the ten, so the file on screen moves from index 1 to 61 of
    // 70.
    f.state->msgs["c1"].prepend(holder("m50", 50, older));
    // The list is replaced before the index is set, since 61 would be out of range for the ten
    // items the viewer still held.
    f.state->viewer.viewerItems = AppState::viewerItemsOf(f.state->activeMsgs());
    f.state->setViewerIndex(61);
    pump();
    EXPECT_EQ(f.view->n(), 70);
    EXPECT_EQ(f.view->page(), viewer::startPage(61, 70));
    EXPECT_EQ(f.view->topBar()->counterText(), "62 / 70");
    auto *page = qobject_cast<ViewerPhotoPage *>(f.view->pageWidget(f.view->page()));
    ASSERT_TRUE(page);
    // The index and the counter have both changed; the file's name is what proves that the picture
    // on screen stayed the same.
    EXPECT_EQ(page->file().name, "n1.jpg");
}

TEST(MediaViewerView, APictureThatCannotBeDrawnShowsTheBoxAndStillZooms) {
    for (const AppTheme theme : kThemes) {
        MediaFile broken{.name = "broken.jpg",
                         .isImage = true,
                         .bytes = QByteArray("not a picture"),
                         .kind = "photo",
                         .w = 800,
                         .h = 600};
        Viewer f({holder("m1", 1, {broken, photo("a.jpg")})}, theme);
        f.open(f.state->msgs["c1"][0], 0);
        auto *page = qobject_cast<ViewerPhotoPage *>(f.view->pageWidget(f.view->page()));
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] {
            pump();
            return page->showsFallback();
        }));
        // The fallback box has its own 120×120 size and does not follow the 800×600 the file
        // declares.
        EXPECT_EQ(page->contentRect().size(), QSizeF(120, 120));
        f.wheel(120);
        EXPECT_TRUE(f.view->zoomed());
        QTest::mouseClick(f.view, Qt::RightButton, {}, QPoint(600, 400));
        EXPECT_TRUE(f.view->menuOpen());
        f.view->_closeMenu();
        // Returns to the fitted size so that the saved picture shows the box unscaled.
        f.view->_resetZoom();
        pump();
        savePicture(f.window, QString("viewer_broken_%1").arg(themeName(theme)));
    }
}

}  // namespace

}  // namespace media_viewer_test
