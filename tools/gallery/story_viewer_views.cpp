// Gallery views of the story viewer and the story archive, dark and light, at 1280 × 800 and in a
// compact 600 × 900 window: someone's story with strokes, texts, a caption, both kinds of area
// and a lit reaction; a video on its poster; an own story with its footer (and with deletion
// armed); the own and the report menu; the viewers sheet loading, listed and empty; and the
// archive loading, with its grid and empty.

#include "gallery.h"

#include "platform/media_player/fake_media_engine.h"
#include "src/features/chat/viewer_video/video_source.h"
#include "src/features/stories/archive/story_archive_panel.h"
#include "src/features/stories/stories.h"
#include "src/features/stories/viewer/story_menu.h"
#include "src/features/stories/viewer/story_viewer.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/story_state.h"
#include "src/widgets/hover_button.h"

#include <QCoreApplication>
#include <QPainter>

namespace story_viewer_views {

namespace {

// Puts the story viewer or the archive panel into one fixed state per scene. Small builder
// functions make the authors and slides, Host writes them into its own AppState, and then it
// builds either the archive panel or the viewer on top. The armed deletion and the menus are
// reached by tapping the real controls, the other states by writing the story state before the
// widget is built. Every view shares one fake media engine, and the signing function only joins
// strings, so no network is needed. The registration at the end gives each scene four variants.
const QString kMe = QStringLiteral("u_me");

// The three archive scenes build a StoryArchivePanel; the others build a StoryViewer.
enum class Scene {
    photo,
    video,
    own,
    ownArmed,
    menuOwn,
    menuReport,
    viewersLoading,
    viewersList,
    viewersEmpty,
    archiveLoading,
    archiveGrid,
    archiveEmpty
};

// One engine for all views. It is static because VideoMedia keeps only its address.
platform::FakeMediaEngine &engine() {
    static platform::FakeMediaEngine e;
    return e;
}

// The path is taken by value so that the coroutine owns it, whatever becomes of the caller's
// string. The .invalid domain is reserved and never resolves.
QCoro::Task<QString> signedAddress(QString path) { co_return QStringLiteral("https://demo.invalid") + path; }

// Each call makes a new VideoMedia around the same engine. Yielding the audio does nothing, as
// there is no other player to give way.
std::shared_ptr<VideoMedia> media() {
    return std::make_shared<VideoMedia>(
        VideoMedia{.engine = &engine(),
                   .playable = [](QString path) { return signedAddress(std::move(path)); },
                   .serviceBase = QStringLiteral("https://demo.invalid"),
                   .yieldAudio = [] {}});
}

StorySlide slide(const QString &id, const QString &bg) {
    StorySlide s;
    s.id = id;
    s.bg = bg;
    return s;
}

// The busy story: its first slide carries every kind of layer at once, and two plain slides follow
// so that the viewer has several to count.
StoryAuthor mira() {
    StoryAuthor a;
    a.id = QStringLiteral("u_mira");
    a.name = QStringLiteral("Мира");
    a.avatar = QStringLiteral("linear-gradient(135deg, #FF375F, #FF9F0A)");
    a.initials = QStringLiteral("М");
    a.when = QStringLiteral("2 ч назад");
    StorySlide s = slide(QStringLiteral("m1"), QStringLiteral("linear-gradient(165deg,#1E3C72,#2A5298 55%,#C05CFF)"));
    QList<StoryStroke> strokes;
    // Both coordinates are fractions of the canvas's width, so y may pass 1. In the second stroke
    // {0.8, 1.25} lies at (288, 450) on a canvas 360 wide.
    strokes.append({.color = 0xFFFFD54F, .width = 0.02, .points = {{0.12, 0.9}, {0.3, 0.8}, {0.5, 0.92}, {0.7, 0.82}}});
    strokes.append({.color = 0xFFFFFFFF, .width = 0.01, .points = {{0.2, 1.2}, {0.45, 1.1}, {0.8, 1.25}}});
    // Fields that are not named keep their defaults, so the first text has its own style but the
    // usual scale, rotation and background.
    s.texts = {{.text = QStringLiteral("Закат над заливом"), .x = 0.14, .y = 0.3, .style = QStringLiteral("bold")},
               {.text = QStringLiteral("×5"),
                .x = 0.2,
                .y = 0.62,
                .scale = 5,
                .rotation = -0.12,
                .style = QStringLiteral("serif"),
                .bgColor = 0xCC000000}};
    // The strokes and the texts are packed into one payload, so s.texts must be filled before this
    // line or the payload would lack them.
    s.drawing = packStoryPayload(encodeStoryDrawing(strokes), storyTextJson(s.texts));
    s.caption = QStringLiteral(
        "Вечер на набережной: ветер, чайки и самый длинный закат этого лета. "
        "Кто со мной в следующий раз?");
    // A mention carries a user id and a label, a link only its address.
    s.areas = {{.kind = QStringLiteral("mention"),
                .x = 0.1,
                .y = 0.18,
                .userId = QStringLiteral("u_oleg"),
                .label = QStringLiteral("Олег")},
               {.kind = QStringLiteral("link"), .x = 0.9, .y = 0.5, .url = QStringLiteral("https://example.com/sea")}};
    s.myReaction = QStringLiteral("\U0001F525");
    StorySlide second = slide(QStringLiteral("m2"), QStringLiteral("#5C8CFF"));
    a.slides = {s, second, slide(QStringLiteral("m3"), QStringLiteral("#30D158"))};
    return a;
}

// A single video slide. The poster is a gradient rather than a picture address, so it can be
// painted without loading anything.
StoryAuthor oleg() {
    StoryAuthor a;
    a.id = QStringLiteral("u_oleg");
    a.name = QStringLiteral("Олег Петров");
    a.avatar = QStringLiteral("#0A84FF");
    a.initials = QStringLiteral("ОП");
    a.when = QStringLiteral("вчера");
    StorySlide v = slide(QStringLiteral("o1"), QStringLiteral("linear-gradient(180deg,#232526,#414345)"));
    v.isVideo = true;
    v.mediaUrl = QStringLiteral("/media/walk.mp4");
    v.thumbUrl = QStringLiteral("linear-gradient(160deg,#0F2027,#2C5364)");
    v.caption = QStringLiteral("Прогулка");
    a.slides = {v};
    return a;
}

StoryAuthor me() {
    StoryAuthor a;
    // The same id the signed-in user gets in Host, which is what makes this author's story one's
    // own.
    a.id = kMe;
    a.name = QStringLiteral("Я");
    a.avatar = QStringLiteral("linear-gradient(135deg,#7C5CFF,#C05CFF)");
    a.initials = QStringLiteral("Я");
    a.when = QStringLiteral("15 мин назад");
    StorySlide s = slide(QStringLiteral("me1"), QStringLiteral("linear-gradient(200deg,#FF512F,#DD2476)"));
    // Matches the four people listed in the viewersList scene.
    s.views = 4;
    s.likes = 3;
    s.texts = {{.text = QStringLiteral("Моя история"), .x = 0.2, .y = 0.4}};
    a.slides = {s, slide(QStringLiteral("me2"), QStringLiteral("#2A5298"))};
    return a;
}

// Starts from me() to keep the same owner, then swaps the slides for seven that cover the grid's
// cases: gradients, plain colours, an audio file, a video, and expired and pinned ones.
StoryAuthor archive() {
    StoryAuthor a = me();
    const QStringList bgs = {QStringLiteral("linear-gradient(200deg,#FF512F,#DD2476)"),
                             QStringLiteral("#2A5298"),
                             QStringLiteral("linear-gradient(0deg,#00C9FF,#92FE9D)"),
                             QStringLiteral("/media/a.mp3"),
                             QStringLiteral("#BF5AF2"),
                             QStringLiteral("linear-gradient(90deg,#F09819,#EDDE5D)"),
                             QStringLiteral("#30D158")};
    a.slides.clear();
    for (qsizetype i = 0; i < bgs.size(); ++i) {
        StorySlide s = slide(QStringLiteral("ar%1").arg(i), bgs.at(i));
        // Gives 3, 7, 11 and so on up to 27, so each cell shows a different number.
        s.views = 3 + i * 4;
        // The first two slides are still live and the other five have expired.
        s.expired = i >= 2;
        // Pins one live slide (0) and one expired slide (4), so both combinations appear.
        s.pinned = i == 0 || i == 4;
        if (i == 1) {
            s.isVideo = true;
            s.thumbUrl = QStringLiteral("linear-gradient(160deg,#0F2027,#2C5364)");
        }
        a.slides.append(s);
    }
    return a;
}

class Host : public QWidget {
public:
    // The story data goes into the state before the panel or the viewer is built on it.
    Host(AppTheme theme, Scene scene, QSize size)
        : _scene(scene) {
        resize(size);
        state = new AppState(AppStateEnv{}, this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{kMe, QStringLiteral("Я")};
        StoryState &stories = state->stories();
        stories.storyAuthors = {me(), mira(), oleg()};
        // The list was assigned directly, so its revision is raised by hand.
        ++stories.storiesRevision;
        const bool archiveScene =
            scene == Scene::archiveLoading || scene == Scene::archiveGrid || scene == Scene::archiveEmpty;
        // The archive scenes end inside this block and leave _viewer null.
        if (archiveScene) {
            state->storyView.storyArchiveOpen = true;
            // Loading and empty are different states: for loading archiveAuthor is left untouched,
            // for empty it is set to an author without slides.
            if (scene == Scene::archiveGrid) stories.archiveAuthor = archive();
            if (scene == Scene::archiveEmpty) stories.archiveAuthor = StoryAuthor{.id = kMe};
            _archive = new StoryArchivePanel(*state, {.media = media()}, this);
            _archive->setGeometry(rect());
            return;
        }
        // The report menu belongs to someone else's story, so it opens Мира's; all scenes not
        // named here show one's own.
        const QString author = scene == Scene::photo || scene == Scene::menuReport ? QStringLiteral("u_mira")
                               : scene == Scene::video                             ? QStringLiteral("u_oleg")
                                                                                   : kMe;
        // Opening comes first and the index and the sheet's state are written after it, so that
        // opening cannot overwrite them.
        state->openStory(author);
        stories.storyIndex = 0;
        if (scene == Scene::viewersLoading || scene == Scene::viewersList || scene == Scene::viewersEmpty) {
            stories.storyViewersOpen = true;
            // Only the loading scene raises this flag; the other two sheets count as loaded, one
            // with four people and one with an explicitly empty list.
            stories.storyViewersLoading = scene == Scene::viewersLoading;
            if (scene == Scene::viewersList)
                stories.storyViewers = QList<StoryViewerInfo>{
                    {.id = "u_mira",
                     .name = "Мира",
                     .avatar = "#FF375F",
                     .initials = "М",
                     .liked = true,
                     .reaction = QStringLiteral("\u2764\uFE0F")},
                    {.id = "u_oleg",
                     .name = "Олег Петров",
                     .avatar = "#0A84FF",
                     .initials = "ОП",
                     .reaction = QStringLiteral("\U0001F525")},
                    {.id = "u_lev", .name = "Лев", .avatar = "#8E8E93", .initials = "Л"},
                    {.id = "u_vera", .name = "Вера", .avatar = "#BF5AF2", .initials = "В", .liked = true}};
            if (scene == Scene::viewersEmpty) stories.storyViewers = QList<StoryViewerInfo>{};
        }
        // The gallery shows the clock standing still.
        stories.storyTimer()->stop();
        // The fields above were written directly, so listeners are told once, when all of them are
        // in place.
        state->notify();
        _viewer = new StoryViewer(*state, {.media = media()}, this);
        _viewer->setGeometry(rect());
        if (scene == Scene::ownArmed) {
            // One tap only arms the deletion, and the scene stops there.
            if (auto *trash = _viewer->findChild<HoverButton *>(QStringLiteral("story-delete"))) trash->args().onTap();
        }
        if (scene == Scene::menuOwn || scene == Scene::menuReport) _viewer->openMenu();
        // The report menu is reached through the first row of the ordinary menu. The checks cover
        // a menu that did not open or has no rows, since first() must not be called on an empty
        // list.
        if (scene == Scene::menuReport && _viewer->menu() && !_viewer->menu()->rows().isEmpty())
            _viewer->menu()->rows().first()->tap();
    }
    // One of the two pointers is null, and deleting null does nothing. Whichever widget exists
    // must go before the state is disposed of, because it works on a reference to it.
    ~Host() override {
        delete _viewer;
        delete _archive;
        state->dispose();
    }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        // The report menu's rows are rebuilt once the tap is over; nothing else waits.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

private:
    Scene _scene;
    // Exactly one of these two is set, depending on the scene; the destructor relies on the other
    // staying null.
    StoryViewer *_viewer = nullptr;
    StoryArchivePanel *_archive = nullptr;
};

QWidget *make(AppTheme theme, Scene scene, QSize size) { return new Host(theme, scene, size); }

// Both sizes must stay above the registration, whose lambda reads them while static objects are
// being initialized in order.
const QSize kWide(1280, 800);
const QSize kCompact(600, 900);

struct Named {
    const char *name;
    Scene scene;
};

// The lambda is called on the spot, so the views are added during static initialization. The
// object it returns holds no views of its own; it only gives the constant something to be
// initialized with.
const GalleryRegistration kStoryViewerViews = [] {
    const Named scenes[] = {{"story_viewer_photo", Scene::photo},
                            {"story_viewer_video_poster", Scene::video},
                            {"story_viewer_own", Scene::own},
                            {"story_viewer_own_armed", Scene::ownArmed},
                            {"story_viewer_menu_own", Scene::menuOwn},
                            {"story_viewer_menu_report", Scene::menuReport},
                            {"story_viewers_sheet_loading", Scene::viewersLoading},
                            {"story_viewers_sheet", Scene::viewersList},
                            {"story_viewers_sheet_empty", Scene::viewersEmpty},
                            {"story_archive_loading", Scene::archiveLoading},
                            {"story_archive", Scene::archiveGrid},
                            {"story_archive_empty", Scene::archiveEmpty}};
    // Twelve scenes in four variants make 48 views. "story_archive", for instance, also yields
    // "story_archive_light", "story_archive_compact" and "story_archive_compact_light".
    for (const Named &n : scenes) {
        const QString name = QString::fromLatin1(n.name);
        // Copied out and captured by value, because the factories run after the scenes array is
        // gone.
        const Scene scene = n.scene;
        Gallery::add({name, kWide, [scene] { return make(AppTheme::dark, scene, kWide); }});
        Gallery::add({name + QStringLiteral("_light"), kWide, [scene] { return make(AppTheme::light, scene, kWide); }});
        Gallery::add(
            {name + QStringLiteral("_compact"), kCompact, [scene] { return make(AppTheme::dark, scene, kCompact); }});
        Gallery::add({name + QStringLiteral("_compact_light"), kCompact,
                      [scene] { return make(AppTheme::light, scene, kCompact); }});
    }
    return GalleryRegistration{};
}();

}  // namespace

}  // namespace story_viewer_views
