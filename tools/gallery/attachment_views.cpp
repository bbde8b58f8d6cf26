// Gallery views of a message's attachments at window widths 400 and 1280, dark and light: the
// album's shapes (one to five photos, ten and thirteen, panoramas, mixed shapes), videos (a
// poster, the poster-less gradient, a playing one with its muted pill), an upload at 25 %, a
// failed one, file rows, audio tiles and a selected album.

#include "gallery.h"

#include "src/features/chat/bubble/inline_video_tile.h"
#include "src/features/chat/bubble/message_bubble.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "platform/media_player/fake_media_engine.h"

#include <QCoreApplication>
#include <QPainter>

namespace attachment_views {

namespace {

// Builds chats full of attachments and shows them in the real message list. Small helpers make
// messages and media entries, and albums() and media() assemble them into rows. Host::open() puts
// the rows into the state, creates the list and gives it pictures drawn in memory and a fake media
// engine, so neither files nor a network are needed. When the host is shown, it brings its one
// local video to a first frame by hand. A message here counts as incoming unless out is set, and
// then carries a sender.
Message message(const QString &id, bool out, QList<MediaFile> media, const QString &text = QString()) {
    Message m;
    m.id = id;
    m.out = out;
    m.time = "14:20";
    m.seq = 10;
    m.media = std::move(media);
    if (!text.isEmpty()) m.text = text;
    if (!out) {
        m.sender = QString("Вера");
        m.senderId = QString("u_vera");
    }
    return m;
}

// The name comes without its extension. The pictures delivered for the views measure 480 x 360
// whatever the entry says, so the shape to be shown is carried by w and h.
MediaFile photo(const QString &name, qint64 w, qint64 h) {
    return MediaFile{
        .name = name + ".jpg", .size = 1'200'000, .url = "/media/" + name + ".jpg", .kind = "photo", .w = w, .h = h};
}

// Numbers the files from zero: prefix "two" gives two0.jpg and two1.jpg. Different prefixes keep
// the urls of different messages apart, and the url decides the colour of the picture.
QList<MediaFile> photos(const QString &prefix, const QList<QSize> &sizes) {
    QList<MediaFile> files;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        files << photo(prefix + QString::number(i), sizes[i].width(), sizes[i].height());
    return files;
}

QImage samplePicture(const QString &url) {
    // The remainder is taken before the cast, while the hash is still unsigned, so the hue stays
    // within 0 to 359. The same url gives the same colour again.
    const int hue = static_cast<int>(qHash(url) % 360);
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 360);
    g.setColorAt(0, QColor::fromHsv(hue, 110, 240));
    // Wraps around the colour circle: a hue of 330 plus 50 becomes 20.
    g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 170, 170));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 190));
    p.drawEllipse(QPointF(340, 110), 40, 40);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 100));
    // The centre lies 40 pixels below the image, so only the top of the ellipse shows, from row
    // 270 down.
    p.drawEllipse(QPointF(140, 400), 240, 130);
    return image;
}

QList<Message> albums() {
    QList<Message> rows;
    const QSize wide(1600, 1000), tall(700, 1000), square(800, 800), four3(1600, 1200);
    rows << message("a1", true, photos("one", {four3}));
    rows << message("a2", false, photos("two", {four3, four3}));
    rows << message("a2b", true, photos("pair", {QSize(400, 300), QSize(300, 400)}));
    rows << message("a3", false, photos("three", {QSize(600, 1000), wide, wide}));
    rows << message("a4", true, photos("four", {QSize(2000, 1000), square, square, square}));
    rows << message("a5", false, photos("five", {square, wide, tall, square, wide}));
    rows << message("a6", true, photos("pano", {QSize(3000, 1000), QSize(3200, 1000)}));
    rows << message("a10", false, photos("ten", QList<QSize>(10, square)), "Десять квадратов: альбом ужат до 420");
    QList<QSize> thirteen;
    // Repeats wide, tall, square: over 13 photos that makes five wide, four tall and four square
    // ones.
    for (int i = 0; i < 13; ++i) thirteen << (i % 3 == 0 ? wide : i % 3 == 1 ? tall : square);
    rows << message("a13", true, photos("thirteen", thirteen));
    return rows;
}

QList<Message> media() {
    QList<Message> rows;
    MediaFile poster{.name = "walk.mp4", .url = "/media/walk.mp4", .kind = "video", .w = 1280, .h = 720};
    poster.poster = "/media/walk_poster.jpg";
    poster.dur = "0:24";
    // Has neither a poster nor a size, so the tile has to manage without both.
    MediaFile bare{.name = "raw.mp4", .url = "/media/raw.mp4", .kind = "video"};
    bare.dur = "1:05";
    MediaFile playing{.name = "own.mp4", .kind = "video", .w = 720, .h = 720};
    // A local path instead of a url. The message id "v2" below is the one showEvent() looks up to
    // start playback, so the two have to change together.
    playing.path = "/tmp/gallery_own.mp4";
    playing.dur = "0:12";
    rows << message("v1", false, {poster, bare});
    rows << message("v2", true, {playing});
    Message up = message("u1", true, {photo("upload", 1600, 1200)});
    // Exactly 3 x 1024 x 1024 bytes, so a progress of 0.25 stands for 0.75 MiB sent.
    up.media[0].size = 3'145'728;
    up.status = "uploading";
    up.uploadProgress = 0.25;
    rows << up;
    Message failed = message("u2", true, photos("failed", {QSize(800, 800), QSize(800, 800)}));
    failed.status = "failed";
    rows << failed;
    MediaFile doc{.name = "report.ARTICLE.pdf", .size = 2'516'582, .url = "/media/report.pdf", .kind = "file"};
    MediaFile plain{.name = "notes", .size = 930, .url = "/media/notes", .kind = "file"};
    // Marked as "file" just like the documents, so only its name and url tell that it is audio.
    MediaFile song{.name = "Утренний трек.mp3", .size = 4'718'592, .url = "/media/song.mp3", .kind = "file"};
    rows << message("f1", false, {doc, plain});
    rows << message("f2", true, {song});
    Message sending = message("f3", true, {doc});
    sending.status = "uploading";
    sending.uploadProgress = 0.6;
    // Holds one entry for each file, here one, in line with the overall progress.
    sending.fileProgress = {0.6};
    rows << sending;
    return rows;
}

class Host : public QWidget {
public:
    Host(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->settings.autoplayVideos = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
    }
    // The chat and its messages go into the state before the list is created on it. The pictures
    // come last, because they are set on the list itself.
    void open(QList<Message> rows, bool group) {
        Chat chat;
        chat.id = "att";
        chat.name = "Альбомы";
        chat.kind = group ? "group" : QString();
        chat.group = group;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        state->msgs[chat.id] = std::move(rows);
        list = new MessageRowList(*state, this);
        list->setGeometry(rect());
        MessageRowPictures pictures;
        // Answers at once, inside the call, so no tile is left waiting for a picture when the view
        // is grabbed.
        pictures.photo = [](const QString &url, int, QObject *, std::function<void(const QImage &)> done) {
            // The poster of "raw" stays missing: its tile shows the gradient.
            done(url.contains("raw") ? QImage() : samplePicture(url));
        };
        pictures.engine = &engine;
        list->setPictures(pictures);
    }
    // The list goes first, because it refers to both the state and the engine. Left to Qt, it
    // would be deleted as a child only after the engine member is gone, and after the state, which
    // was created earlier.
    ~Host() override {
        delete list;
        state->dispose();
    }
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
    platform::FakeMediaEngine engine;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        // The gallery grabs right after showing: let the rows come into view, then play the
        // one local video as far as its first frame.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // Only the media views contain "v2"; in the others there is no such tile and nothing is
        // played.
        if (InlineVideoTile *tile = list ? list->videoTile(QStringLiteral("v2"), 0) : nullptr) {
            // Fires the start directly instead of waiting for the timer to run out.
            tile->fireStartTimer();
            QCoreApplication::processEvents();
            if (platform::FakePlayer *player = engine.last()) {
                // Plays the part of the decoder: length and size match the "0:12" and 720 x 720 of
                // the entry in media(), with playback three seconds in. The frame is pushed after
                // the size has been announced.
                player->emitDuration(std::chrono::seconds(12));
                player->emitPosition(std::chrono::seconds(3));
                player->emitSize(720, 720);
            }
            if (!engine.surfaces.isEmpty() && engine.surfaces.last()) engine.surfaces.last()->pushFrame();
        }
    }
};

QWidget *albumView(AppTheme theme, int width) {
    auto *host = new Host(theme, {width, 3000});
    host->open(albums(), true);
    return host;
}

QWidget *mediaView(AppTheme theme, int width) {
    auto *host = new Host(theme, {width, 1500});
    host->open(media(), true);
    return host;
}

QWidget *selectedView(AppTheme theme) {
    auto *host = new Host(theme, {400, 520});
    // The selection is set before open() creates the list, so the rows are built with it. Index 0
    // is the album; the second message stays unselected for comparison.
    host->state->composer.selecting = true;
    host->state->composer.selectedIdx = {0};
    host->open({message("s1", false, photos("sel", {QSize(1600, 1200), QSize(800, 800), QSize(800, 800)})),
                message("s2", true, photos("other", {QSize(1600, 900)}))},
               true);
    return host;
}

// The width appears twice in an entry, as the registered size and as the argument that sizes the
// host, so both have to be changed together.
const GalleryRegistration kAttachmentViews{
    {QStringLiteral("attachments_albums_400"), {400, 3000}, [] { return albumView(AppTheme::dark, 400); }},
    {QStringLiteral("attachments_albums_400_light"), {400, 3000}, [] { return albumView(AppTheme::light, 400); }},
    {QStringLiteral("attachments_albums_1280"), {1280, 3000}, [] { return albumView(AppTheme::dark, 1280); }},
    {QStringLiteral("attachments_albums_1280_light"), {1280, 3000}, [] { return albumView(AppTheme::light, 1280); }},
    {QStringLiteral("attachments_media_400"), {400, 1500}, [] { return mediaView(AppTheme::dark, 400); }},
    {QStringLiteral("attachments_media_400_light"), {400, 1500}, [] { return mediaView(AppTheme::light, 400); }},
    {QStringLiteral("attachments_media_1280"), {1280, 1500}, [] { return mediaView(AppTheme::dark, 1280); }},
    {QStringLiteral("attachments_media_1280_light"), {1280, 1500}, [] { return mediaView(AppTheme::light, 1280); }},
    {QStringLiteral("attachments_selected"), {400, 520}, [] { return selectedView(AppTheme::dark); }},
    {QStringLiteral("attachments_selected_light"), {400, 520}, [] { return selectedView(AppTheme::light); }},
};

}  // namespace

}  // namespace attachment_views
