// Gallery views of the media viewer at 1280 × 800, dark and light: one photo, an album with its
// counter and strip, the flight from a tile halfway, the chrome hidden over a playing video, the
// photo and video menus, and a picture that cannot be drawn.

#include "gallery.h"

#include "src/features/chat/media_viewer/media_viewer.h"
#include "src/features/chat/viewer_video/viewer_video_page.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QBuffer>
#include <QDateTime>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>

namespace viewer_views {

namespace {

// Paints a sky, a sun and a hill in colours derived from `hue`, so pictures with different hues
// can be told apart. `hue` should lie in 0 to 359, the range fromHsv accepts.
QImage samplePicture(int hue, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 110, 240));
    // The modulo keeps the second hue in range: 340 + 50 gives 30.
    g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 170, 170));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 190));
    // Positions scale with the size. At 1600 × 1200 the sun is centred at (1120, 360) with a
    // radius of 132, a true circle because both radii come from the height.
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.height() * 0.11, size.height() * 0.11);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 100));
    // The centre lies below the bottom edge, so just the cap shows. At 1200 high it sits at 1320
    // with a vertical radius of 432, which puts the hilltop at 888.
    p.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.5, size.height() * 0.36);
    return image;
}

QByteArray encoded(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Carries the whole encoded picture in `bytes`, with w and h taken from the same size, so the
// declared shape matches the pixels.
MediaFile photo(const QString &name, int hue, QSize size = {1600, 1200}) {
    return MediaFile{.name = name,
                     .isImage = true,
                     .bytes = encoded(samplePicture(hue, size)),
                     .kind = "photo",
                     .w = size.width(),
                     .h = size.height()};
}

// Has poster bytes but no video data, just a url. The 640 × 360 poster keeps the 16:9 shape of the
// declared 1280 × 720.
MediaFile video(const QString &name) {
    return MediaFile{.name = name,
                     .url = "/media/" + name,
                     .kind = "video",
                     .w = 1280,
                     .h = 720,
                     .posterBytes = encoded(samplePicture(210, {640, 360}))};
}

// Builds the single message a scene needs, which is why one fixed seq is enough.
Message holder(const QString &id, QList<MediaFile> media, bool out = false) {
    Message m;
    m.id = id;
    m.seq = 5;
    m.out = out;
    m.sender = QStringLiteral("Вера");
    m.senderId = QStringLiteral("u_vera");
    // Today at 14:05 local time: the hour is the same on each run while the date follows the
    // calendar.
    m.timeUnix = QDateTime(QDate::currentDate(), QTime(14, 5)).toSecsSinceEpoch();
    m.media = std::move(media);
    return m;
}

// A playing video page, so that the chrome can hide.
class PlayingHandle : public ViewerVideoHandle {
public:
    // Constant answers: the video plays for good and stands at 12 s, and toggle() and silence()
    // change nothing.
    bool playing() const override { return true; }
    std::chrono::microseconds position() const override { return std::chrono::seconds(12); }
    void toggle() override {}
    // co_return makes this a coroutine that finishes with no frame.
    QCoro::Task<std::optional<QByteArray>> copyFrame() override { co_return std::nullopt; }
    void silence() override {}
};

// The constructor uses the scene to choose the message and the starting item; showEvent uses it
// again to bring the opened viewer into its final look.
enum class Scene { one, album, flight, chromeHidden, photoMenu, videoMenu, broken };

// Fills a state with one chat and one message, opens the viewer on it through the state, and
// finishes the scene once shown, because menus and the halted flight need a viewer that is already
// laid out and has its pictures.
class Host : public QWidget {
public:
    Host(AppTheme theme, Scene scene)
        : _scene(scene) {
        resize(1280, 800);
        state = new AppState(AppStateEnv{}, this);
        // Motion stays on for the flight alone, since that scene stops the opening animation
        // halfway.
        state->settings.reduceMotion = scene != Scene::flight;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = "alb";
        chat.name = "Альбомы";
        chat.group = true;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        QList<Message> rows;
        int start = 0;
        switch (scene) {
        case Scene::one: rows = {holder("p1", {photo("лес.jpg", 120)}, true)}; break;
        case Scene::broken:
            // Claims to be an 800 × 600 image, but the bytes cannot be decoded, which drives the
            // viewer into its fallback.
            rows = {holder("p1", {MediaFile{.name = "broken.jpg",
                                            .isImage = true,
                                            .bytes = QByteArray("not a picture"),
                                            .kind = "photo",
                                            .w = 800,
                                            .h = 600}})};
            break;
        case Scene::chromeHidden:
        // The video comes first because `start` stays 0; the photo after it makes this an album of
        // two.
        case Scene::videoMenu: rows = {holder("v1", {video("прогулка.mp4"), photo("a.jpg", 40)})}; break;
        // Album, flight and photoMenu share these twelve files.
        default: {
            QList<MediaFile> files;
            // Steps of 29 spread the hues from 0 to 319, so neighbours in the strip differ in
            // colour.
            for (int i = 0; i < 12; ++i) files << photo(QString("p%1.jpg").arg(i), (i * 29) % 360);
            files[3] = video("клип.mp4");
            rows = {holder("a1", files)};
            // Opens on p2.jpg, the third of twelve, with photos before it and the video right
            // after it. The photo menu scene depends on this item being a photo.
            start = 2;
        }
        }
        state->msgs[chat.id] = rows;
        // A reference into the stored list, so the rows must be in place first and stay unchanged
        // until the viewer has been opened.
        const Message &m = state->msgs[chat.id][0];
        std::optional<QRectF> from;
        // The tile's rectangle is in global coordinates, hence mapToGlobal. Its 240 × 180 has the
        // same 4:3 shape as the 1600 × 1200 photo that flies out of it. Other scenes pass no
        // rectangle.
        if (scene == Scene::flight) from = QRectF(QPointF(mapToGlobal(QPoint(760, 430))), QSizeF(240, 180));
        // Opening comes before the MediaViewer is constructed, so the widget starts with an item
        // already in the state. `start` must be a valid index into m.media, as at() requires.
        state->openMediaViewer(MediaRef{m.viewKey(), start, m.media.at(start)}, from);
        view = new MediaViewer(*state, this);
        // Replaced by a no-op so that the viewer cannot switch the gallery's window to full
        // screen.
        view->fullScreenCall = [](bool) {};
        view->setGeometry(rect());
    }
    ~Host() override {
        // The viewer refers to the state, so it is destroyed before dispose(). This also happens
        // before the member `_playing` dies, whose address the viewer may hold.
        delete view;
        state->dispose();
    }
    AppState *state = nullptr;
    MediaViewer *view = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        // Let the pictures decode before the gallery grabs; a first picture makes the strip ask
        // for its thumbnails.
        view->grab();
        QElapsedTimer clock;
        clock.start();
        // Decoding happens on pool threads and the results arrive through the event loop, so both
        // are served in turn for 1.2 s.
        while (clock.elapsed() < 1200) {
            QThreadPool::globalInstance()->waitForDone(20);
            QCoreApplication::processEvents();
        }
        switch (_scene) {
        case Scene::flight: view->holdOpeningAt(0.5); break;
        case Scene::chromeHidden:
            // The playing handle is attached before the timer fires, because the chrome hides over
            // a video that plays.
            view->attachVideo(&_playing);
            // Fires the timer's signal by name instead of waiting for its interval to run out.
            QMetaObject::invokeMethod(&view->chromeTimer(), "timeout");
            break;
        // Menu positions are global. The flag picks the menu: false for the photo's, true for the
        // video's in the next case.
        case Scene::photoMenu: view->_openMenu(QPointF(view->mapToGlobal(QPoint(820, 300))), false); break;
        case Scene::videoMenu: view->_openMenu(QPointF(view->mapToGlobal(QPoint(1200, 760))), true); break;
        default: break;
        }
        // The thumbnails the strip asked for on its first paint.
        clock.restart();
        // This round also processes the events caused by the scene step above, such as an opened
        // menu.
        while (clock.elapsed() < 600) {
            QThreadPool::globalInstance()->waitForDone(20);
            QCoreApplication::processEvents();
        }
    }

private:
    Scene _scene;
    PlayingHandle _playing;
};

QWidget *make(AppTheme theme, Scene scene) { return new Host(theme, scene); }

// The same size as in Host's constructor, where the viewer gets its geometry once.
const QSize kSize(1280, 800);

// The factories run on demand, since widgets cannot be made during static initialization. Each
// scene is registered twice, dark and light.
const GalleryRegistration kViewerViews{
    {QStringLiteral("viewer_one"), kSize, [] { return make(AppTheme::dark, Scene::one); }},
    {QStringLiteral("viewer_one_light"), kSize, [] { return make(AppTheme::light, Scene::one); }},
    {QStringLiteral("viewer_album"), kSize, [] { return make(AppTheme::dark, Scene::album); }},
    {QStringLiteral("viewer_album_light"), kSize, [] { return make(AppTheme::light, Scene::album); }},
    {QStringLiteral("viewer_flight"), kSize, [] { return make(AppTheme::dark, Scene::flight); }},
    {QStringLiteral("viewer_flight_light"), kSize, [] { return make(AppTheme::light, Scene::flight); }},
    {QStringLiteral("viewer_chrome_hidden"), kSize, [] { return make(AppTheme::dark, Scene::chromeHidden); }},
    {QStringLiteral("viewer_chrome_hidden_light"), kSize, [] { return make(AppTheme::light, Scene::chromeHidden); }},
    {QStringLiteral("viewer_menu_photo"), kSize, [] { return make(AppTheme::dark, Scene::photoMenu); }},
    {QStringLiteral("viewer_menu_photo_light"), kSize, [] { return make(AppTheme::light, Scene::photoMenu); }},
    {QStringLiteral("viewer_menu_video"), kSize, [] { return make(AppTheme::dark, Scene::videoMenu); }},
    {QStringLiteral("viewer_menu_video_light"), kSize, [] { return make(AppTheme::light, Scene::videoMenu); }},
    {QStringLiteral("viewer_broken"), kSize, [] { return make(AppTheme::dark, Scene::broken); }},
    {QStringLiteral("viewer_broken_light"), kSize, [] { return make(AppTheme::light, Scene::broken); }},
};

}  // namespace

}  // namespace viewer_views
