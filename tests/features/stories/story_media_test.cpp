// The story media layers offscreen: strokes scaled by the canvas width, backgrounds of every
// kind and the addresses they refuse, pictures over a loopback server, and the clip and story
// video on the scripted engine.

#include "features/stories/stories.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/video_view.h"
#include "services/media_image.h"
#include "services/media_test_env.h"
#include "support/gif_writer.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

namespace story_media_test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Renders the widget into a transparent image and reads one pixel in the widget's own coordinates,
// so an alpha of 0 means that nothing was painted there. With DrawChildren as the sole flag the
// widget's own window background is left out, while its child layers are drawn.
QColor pixel(QWidget &w, QPoint at) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(at);
}

TEST(StoryDrawing, StrokesScaleWithTheCanvasWidthOnBothAxes) {
    // Drawn 400 wide: a red line at y = 100 from x = 100 to 300, 20 px wide.
    const StoryStroke line{.color = 0xFFFF0000, .width = 0.05, .points = {{0.25, 0.25}, {0.75, 0.25}}};
    // The canvas is twice as wide and twice as high as the one the stroke was drawn on, and its
    // sides differ, so scaling y by the height would put the line visibly elsewhere.
    QImage image(800, 1600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(QList{line})).paint(p, QSizeF(800, 1600));
    }
    const auto red = [&](int x, int y) {
        return image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).alpha() > 200;
    };
    // On 800 the line lies at y = 200 (not 400: the height plays no part), 40 px wide, from 200 to 600.
    EXPECT_TRUE(red(400, 200));
    // Half of the 40 px width is 20, so the stroke covers y = 180 to 220. The probes sit 17 px
    // either side of the centre, clear of the smoothed edge, and y = 225 is 5 px outside.
    EXPECT_TRUE(red(400, 183));
    EXPECT_TRUE(red(400, 217));
    EXPECT_FALSE(red(400, 225));
    EXPECT_FALSE(red(400, 400));
    EXPECT_TRUE(red(615, 200));  // the round cap reaches 20 px past the end
    EXPECT_FALSE(red(625, 200));
    // The left cap ends at x = 180, so 150 lies outside it.
    EXPECT_FALSE(red(150, 200));

    const auto list = std::make_shared<const QList<StoryStroke>>(QList{line});
    const StoryDrawingPainter a(list);
    // Repainting is decided by the identity of the shared list, not by its content: the same
    // pointer needs no repaint, while an equal copy in a new list does. A caller that rebuilds the
    // list each time therefore repaints each time.
    EXPECT_FALSE(StoryDrawingPainter(list).shouldRepaint(a));
    EXPECT_TRUE(StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(QList{line})).shouldRepaint(a));
}

// No strokes means a null overlay, not an empty widget, so callers have to check the result. Both
// an empty payload and one that carries text alone count as having no strokes.
TEST(StoryDrawing, TheOverlayIsNothingWithoutStrokesAndLetsPointersThrough) {
    QWidget slot;
    slot.resize(200, 300);
    slot.show();
    EXPECT_EQ(storyDrawingOverlay(QString(), &slot), nullptr);
    EXPECT_EQ(storyDrawingOverlay(packStoryPayload(QString(), storyTextJson({{.text = u"a"_s}})), &slot), nullptr);
    // An oversized payload from a peer is not read at all.
    QString huge = encodeStoryDrawing({{.points = {{0, 0}, {1, 1}}}});
    // The payload starts with a real drawing, so it is the three million characters of padding
    // that get it refused.
    huge.append(QString(3'000'000, u' '));
    EXPECT_EQ(storyDrawingOverlay(huge, &slot), nullptr);

    QWidget *layer = storyDrawingOverlay(
        encodeStoryDrawing({{.color = 0xFF00FF00, .width = 0.1, .points = {{0, 0.5}, {1, 0.5}}}}), &slot);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The slot is resized after the overlay was made, to show that the layer follows its parent.
    // At 400 wide the line lies at y = 200 and is 40 px thick; measured by the height of 600 it
    // would be at 300 and the probe would miss it.
    slot.resize(400, 600);
    EXPECT_EQ(layer->size(), QSize(400, 600));
    EXPECT_GT(pixel(slot, {200, 200}).green(), 200);  // y = 0.5 × width
}

// Encodes a plain rectangle of one colour as PNG bytes in memory, so that tests need no files on
// disk and can tell a picture by its colour.
QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves pictures from a loopback server through a real cache into a 200 × 400 slot. The member
// order matters: the cache is built from the server and the clock, and the images from the cache.
// The slot comes after them, so layers still parented to it are destroyed while the images they
// point to exist.
class StoryPictureTest : public media_testing::MediaFolderTest {
protected:
    void SetUp() override {
        media_testing::MediaFolderTest::SetUp();
        // The pictures have the 1:2 shape of the slot, so they fill it and the centre pixel shows
        // the picture's colour.
        for (const QByteArray path : {"/media/bg.png", "/media/bg2.png"})
            server.route(path, {.body = png({40, 80}, QColor(0, 200, 0))});
        slot.resize(200, 400);
        slot.show();
    }
    // Arguments for a background that loads through this fixture. Each ready report lands in
    // readies, so a test that makes several backgrounds clears the list between them.
    StoryBackgroundArgs args(bool reduced = false) {
        return {.onReady = [this](platform::MediaTime d) { readies.append(d); },
                .images = &images,
                .serviceBase = server.base(),
                .motionReduced = reduced};
    }
    fakes::FakeHttpsServer server;
    std::shared_ptr<media_testing::Clock> clock = std::make_shared<media_testing::Clock>();
    MediaCache cache{media_testing::envFor(server, clock)};
    MediaImages images{cache};
    QWidget slot;
    QList<platform::MediaTime> readies;
};

TEST_F(StoryPictureTest, APictureIsDecodedAtTheSizeItFills) {
    server.route("/media/big.png", {.body = png({1080, 1920}, QColor(0, 0, 200))});
    struct Case {
        StoryFit fit;
        int width;  // contained: the slot's width; covering: its longer side
    };
    // The slot is 200 × 400, so a contained picture is asked for at 200 wide and a covering one at
    // 400, though the source is 1080 × 1920.
    for (const Case &c : {Case{StoryFit::Contain, 200}, Case{StoryFit::Cover, 400}}) {
        StoryBackgroundArgs fitted = args(true);
        fitted.fit = c.fit;
        auto *picture = qobject_cast<StoryPicture *>(storyBackground(u"/media/big.png"_s, fitted, &slot));
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(waitUntil([&] { return picture->hasPicture(); }));
        const QString url = images.absoluteUrl(u"/media/big.png"_s);
        // The lookup includes the decode width, so it hits when the picture was requested at
        // exactly this width. The same address without a width stands for the full-size decode and
        // has to miss.
        EXPECT_NE(images.cached(MediaImage(url, std::nullopt, c.width)), nullptr) << c.width;
        EXPECT_EQ(images.cached(MediaImage(url)), nullptr) << "never decoded at full size";
        delete picture;
    }
}

TEST_F(StoryPictureTest, APictureFadesInOverThePlaceholderAndReportsReady) {
    // Holding has to start before the background is made. Otherwise the loopback answer could
    // arrive before the test has looked at the placeholder.
    server.setHolding(true);
    // Whether the picture was fading in when it reported ready (a loaded machine may finish the
    // 240 ms fade before the test looks again).
    QPointer<StoryPicture> shown;
    std::optional<bool> fadingAtReady;
    StoryBackgroundArgs fading = args();
    fading.onReady = [&](platform::MediaTime d) {
        readies.append(d);
        // Sampled at the first report after shown is set. A report made while storyBackground is
        // still running would leave the optional empty, and the comparison with true below would
        // then fail.
        if (shown && !fadingAtReady) fadingAtReady = shown->fading();
    };
    auto *picture = qobject_cast<StoryPicture *>(storyBackground(u"/media/bg.png"_s, fading, &slot));
    ASSERT_NE(picture, nullptr);
    shown = picture;
    EXPECT_EQ(picture->size(), slot.size());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() > 0; }));
    // The request has reached the server but has no answer yet. Running the event loop for a while
    // gives a premature ready report the chance to show up.
    testing_support::pump(50ms);
    EXPECT_FALSE(picture->hasPicture());
    EXPECT_TRUE(readies.isEmpty());
    EXPECT_EQ(pixel(slot, {100, 200}), QColor(0x10, 0x10, 0x18));  // the placeholder
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !readies.isEmpty(); }));
    // A picture has no playing time of its own, so it reports a duration of 0.
    EXPECT_EQ(readies, QList{platform::MediaTime(0)});
    EXPECT_TRUE(picture->hasPicture());
    EXPECT_EQ(fadingAtReady, true);
    ASSERT_TRUE(waitUntil([&] { return !picture->fading(); }));
    EXPECT_GT(pixel(slot, {100, 200}).green(), 150);

    // With reduced motion the picture (now decoded and at hand) shows at once.
    readies.clear();
    auto *again = qobject_cast<StoryPicture *>(storyBackground(u"/media/bg.png"_s, args(true), &slot));
    ASSERT_NE(again, nullptr);
    // The ready report is awaited separately below, since it need not come in the same turn as the
    // picture. It is due even when the picture was already decoded.
    ASSERT_TRUE(waitUntil([&] { return again->hasPicture(); }));
    EXPECT_FALSE(again->fading());
    EXPECT_DOUBLE_EQ(again->opacity(), 1);
    ASSERT_TRUE(waitUntil([&] { return !readies.isEmpty(); }));
}

// Ready is reported for a failure too, so whoever waits for it is not held up by a picture that
// cannot load. The address has no route on the server, and the single request shows that the
// failure is not followed by a retry up to this point.
TEST_F(StoryPictureTest, AFailedPictureStaysOnThePlaceholderAndStillReportsReady) {
    auto *picture = qobject_cast<StoryPicture *>(storyBackground(u"/media/missing.png"_s, args(), &slot));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !readies.isEmpty(); }));
    EXPECT_FALSE(picture->hasPicture());
    EXPECT_EQ(server.countOf("/media/missing.png"), 1);
}

TEST_F(StoryPictureTest, AddressesOfOtherOriginsAreNeverFetched) {
    struct Case {
        const char *name;
        QString reference;
        bool fetched;
        // False where the reference is taken as a colour text and gives a plain layer. A refused
        // picture address still gives a StoryPicture, one that stays without a picture.
        bool isPicture = true;
    };
    // This name leads to the same machine as the served address, so a refusal comes from comparing
    // the host and not from a server out of reach.
    const QString otherHost = server.base().replace(u"127.0.0.1"_s, u"localhost"_s);
    // The two accepted cases use different pictures on purpose. A second load of bg.png could come
    // from the cache, and the check that a request was made would fail.
    const Case cases[] = {
        {"a media path", u"/media/bg.png"_s, true},
        {"https on the service", server.url(u"/media/bg2.png"_s), true},
        {"plain http", u"http://127.0.0.1:%1/media/bg.png"_s.arg(server.port()), false},
        {"another host", otherHost + u"/media/bg.png"_s, false},
        {"another scheme reads as a colour text", u"ftp://127.0.0.1/media/bg.png"_s, false, false},
        {"a peer's data address", u"data:image/png;base64,"_s + QString::fromLatin1(png({4, 4}, Qt::red).toBase64()),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        readies.clear();
        QWidget *view = storyBackground(c.reference, args(true), &slot);
        auto *picture = qobject_cast<StoryPicture *>(view);
        ASSERT_EQ(picture != nullptr, c.isPicture);
        if (picture) {
            // Refused addresses report ready as well, so this wait ends for both outcomes.
            ASSERT_TRUE(waitUntil([&] { return !readies.isEmpty(); }));
            EXPECT_EQ(picture->hasPicture(), c.fetched);
        }
        // Leaves time for a stray request to arrive before the requests are counted.
        testing_support::pump(20ms);
        EXPECT_EQ(server.requests().isEmpty(), !c.fetched);
        delete view;
    }
}

TEST_F(StoryPictureTest, LocalBytesDecodeAndGradientsPaint) {
    // The bytes take precedence over the colour text: a StoryPicture comes back although the
    // reference is a valid colour.
    auto *local = qobject_cast<StoryPicture *>(storyBackground(u"#000"_s,
                                                               {.localBytes = png({20, 20}, QColor(200, 0, 0)),
                                                                .localName = u"p.png"_s,
                                                                .onReady = [this](auto d) { readies.append(d); }},
                                                               &slot));
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(waitUntil([&] { return local->hasPicture(); }));
    EXPECT_GT(pixel(slot, {100, 200}).red(), 150);
    testing_support::pump(20ms);
    EXPECT_TRUE(readies.isEmpty());  // local pictures report nothing
    // A new file keeps the old picture on screen until it has decoded: the placeholder never
    // shows in between.
    local->setBytes(png({20, 20}, QColor(0, 0, 200)));
    bool placeholderShown = false;
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = pixel(slot, {100, 200});
        // The old picture has red at 200 and the new one blue at 200, while the placeholder is
        // below 150 in both. A half-way blend would be about 100 in each and fail as well, so the
        // new picture has to replace the old one directly.
        placeholderShown = placeholderShown || (c.red() < 150 && c.blue() < 150);
        return c.blue() > 150;
    }));
    EXPECT_FALSE(placeholderShown);
    delete local;

    // An animated GIF plays its frames.
    const auto frame = [](int colour) {
        return testing_support::GifFrameRecipe{
            .width = 8, .height = 8, .delayCs = 5, .index = [colour](int, int) { return colour; }};
    };
    const QByteArray gif = testing_support::writeGif(8, 8, {qRgb(220, 0, 0), qRgb(0, 0, 220)}, {frame(0), frame(1)});
    auto *animated = qobject_cast<StoryPicture *>(
        storyBackground(QString(), {.localBytes = gif, .localName = u"loop.gif"_s}, &slot));
    ASSERT_NE(animated, nullptr);
    ASSERT_TRUE(waitUntil([&] { return animated->hasPicture(); }));
    QSet<QRgb> seen;
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = pixel(slot, {100, 200});
        // Each channel is rounded to 0 or 255, so slight differences in shade do not count as
        // further colours.
        seen.insert(qRgb(c.red() > 128 ? 255 : 0, 0, c.blue() > 128 ? 255 : 0));
        return seen.size() >= 2;
    }));
    delete animated;

    // An angle of 180deg runs from top to bottom, so in the 400 px high slot row 2 is nearly pure
    // red and row 397 nearly pure blue.
    QWidget *box = storyBackground(u"linear-gradient(180deg,#FF0000,#0000FF)"_s, {}, &slot);
    ASSERT_EQ(qobject_cast<StoryPicture *>(box), nullptr);
    EXPECT_GT(pixel(slot, {100, 2}).red(), 200);
    EXPECT_GT(pixel(slot, {100, 397}).blue(), 200);
    delete box;
    box = storyBackground(u"not a colour"_s, {}, &slot);
    // Text that is no colour gives a layer that paints nothing. The layer itself is rendered here,
    // not the slot, so that nothing else in the slot can affect the alpha.
    EXPECT_EQ(pixel(*box, {100, 200}).alpha(), 0);
}

// ---- Clips and story video on the scripted engine ---------------------------------------------

/// A stand-in for the media cache's signing: a "/media/…" path becomes a signed https address of
/// the service after `gate` (a started timer) fires.
QCoro::Task<QString> signedAfter(std::shared_ptr<QTimer> gate, QString path) {
    // A missing or stopped timer is not awaited: a stopped one would not fire, and the task would
    // hang. The pointer is taken by value, so the timer lives as long as the suspended task does.
    if (gate && gate->isActive()) co_await *gate;
    co_return u"https://svc.example/"_s + path.mid(path.indexOf(u"media/"_s)) + u"?e=9999999999&s=sig"_s;
}

// Runs clips against an engine whose players do nothing by themselves. They record the calls made
// on them, and the test emits positions, durations and completion by hand, so playback needs no
// real time.
class StoryClipTest : public ::testing::Test {
protected:
    VideoMedia media() {
        return VideoMedia{.engine = &engine,
                          .playable = [this](QString path) { return signedAfter(gate, std::move(path)); },
                          .serviceBase = u"https://svc.example"_s,
                          .yieldAudio = [this] { ++yields; }};
    }
    StoryClipArgs clip(QString src, std::optional<QByteArray> bytes = std::nullopt, bool audio = false) {
        return {.src = std::move(src),
                .localBytes = std::move(bytes),
                .audio = audio,
                .onReady = [this](platform::MediaTime d) { readies.append(d); }};
    }
    // Collects the open calls of the engine's players, in the order of the player list. Entries
    // that have become null are skipped, so a player that is gone no longer adds its calls.
    QStringList opens() const {
        QStringList all;
        for (const auto &p : engine.players)
            if (p)
                for (const QString &call : p->calls)
                    if (call.startsWith(u"open:"_s)) all.append(call);
        return all;
    }
    platform::FakeMediaEngine engine;
    std::shared_ptr<QTimer> gate;
    QList<platform::MediaTime> readies;
    int yields = 0;
};

TEST_F(StoryClipTest, SourcesOfEveryKind) {
    struct Case {
        const char *name;
        StoryClipArgs args;
        // Empty means that nothing may be opened on the player.
        std::optional<platform::MediaSource::Kind> kind;
        QString location;
    };
    const QByteArray bytes("clip-bytes");
    const Case cases[] = {
        {"a local path wins over bytes", clip(u"/tmp/a.mp4"_s, bytes), platform::MediaSource::Kind::LocalFile,
         u"/tmp/a.mp4"_s},
        {"a data address plays the bytes", clip(u"data:video/mp4;base64,AAAA"_s, bytes),
         platform::MediaSource::Kind::Bytes, QString()},
        {"a data address without bytes plays nothing", clip(u"data:video/mp4;base64,AAAA"_s), std::nullopt, QString()},
        {"a media path plays its signed address", clip(u"/media/c.mp4"_s), platform::MediaSource::Kind::Https,
         u"https://svc.example/media/c.mp4?e=9999999999&s=sig"_s},
        {"a peer's http address plays nothing", clip(u"http://svc.example/media/c.mp4"_s, bytes), std::nullopt,
         QString()},
        {"another host plays nothing", clip(u"https://evil.example/media/c.mp4"_s, bytes), std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoryClip view(c.args, nullptr, media());
        testing_support::pump();
        // StoryClip has a player even when its source is refused, so refusal shows in opened being
        // empty and not in a missing player.
        ASSERT_NE(view.player(), nullptr);
        auto *player = static_cast<platform::FakePlayer *>(view.player());
        ASSERT_EQ(player->opened.has_value(), c.kind.has_value());
        if (!c.kind) continue;
        EXPECT_EQ(player->opened->kind, *c.kind);
        EXPECT_EQ(player->opened->location, c.location);
        if (*c.kind == platform::MediaSource::Kind::Bytes) {
            EXPECT_EQ(player->opened->bytes, bytes);
        }
        EXPECT_TRUE(player->loop);
        EXPECT_TRUE(player->calls.contains(u"loop:1"_s));
        ASSERT_NE(view.videoView(), nullptr);
        EXPECT_TRUE(view.videoView()->surface());
    }
}

TEST_F(StoryClipTest, OneReadyPerOpenAndNoRestartForTheSameClip) {
    StoryClip view(clip(u"/tmp/a.mp4"_s), nullptr, media());
    testing_support::pump();
    auto *player = static_cast<platform::FakePlayer *>(view.player());
    ASSERT_NE(player, nullptr);
    // Ready needs both a position past 0 and a known duration, so neither of these two reports it.
    // The first 100 ms after the duration of 3 s does.
    player->emitPosition(0ms);    // no progress yet
    player->emitPosition(500ms);  // no duration known yet
    player->emitDuration(3s);
    // The clip loops, so the position returns to the start again and again. Three rounds still
    // have to give a single report.
    for (int loop = 0; loop < 3; ++loop)
        for (auto at : {100ms, 1500ms, 2900ms}) player->emitPosition(at);
    EXPECT_EQ(readies, QList<platform::MediaTime>{3s});

    StoryClipArgs same = clip(u"/tmp/a.mp4"_s);
    // A changed name alone does not make it another clip, so playback goes on without a second
    // open.
    same.name = u"renamed"_s;
    view.setArgs(same);
    testing_support::pump();
    EXPECT_EQ(opens().size(), 1);
    EXPECT_EQ(engine.playersMade, 1);

    view.setArgs(clip(u"/tmp/b.mp4"_s));
    testing_support::pump();
    EXPECT_EQ(opens(), (QStringList{u"open:/tmp/a.mp4"_s, u"open:/tmp/b.mp4"_s}));
    EXPECT_EQ(engine.playersMade, 1);  // one player for the view's life
    // The new clip can report ready once more. No new duration was emitted, so the report carries
    // the 3 s the player already had.
    player->emitPosition(200ms);
    EXPECT_EQ(readies, (QList<platform::MediaTime>{3s, 3s}));
}

TEST_F(StoryClipTest, AFailedClipOpensAgainAndANewerOpenWins) {
    // A non-empty text makes the open fail with that message, and an empty one lets it succeed.
    engine.openError = [](const platform::MediaSource &s) {
        return s.location == u"/tmp/bad.mp4"_s ? u"broken"_s : QString();
    };
    StoryClip view(clip(u"/tmp/bad.mp4"_s), nullptr, media());
    testing_support::pump();
    // The address stays the same and only the audio flag changes, on here and off again below.
    // With the first open that makes three attempts, as a failed clip is not taken for one already
    // playing.
    view.setArgs(clip(u"/tmp/bad.mp4"_s, std::nullopt, true));
    testing_support::pump();
    view.setArgs(clip(u"/tmp/bad.mp4"_s));
    testing_support::pump();
    EXPECT_EQ(opens().count(u"open:/tmp/bad.mp4"_s), 3);
    EXPECT_TRUE(readies.isEmpty());

    // A media path waits for its signature; a newer clip opened meanwhile keeps the player.
    gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    // A minute is far longer than the test needs, so the signature stays pending until the timer
    // is restarted below.
    gate->start(60'000);
    view.setArgs(clip(u"/media/slow.mp4"_s));
    testing_support::pump();
    view.setArgs(clip(u"/tmp/new.mp4"_s));
    testing_support::pump();
    // Restarting the same timer with 0 lets it fire on the next turn of the event loop, which
    // resumes the waiting task. The signed address then arrives after the newer clip has opened
    // and has to be dropped.
    gate->start(0);
    testing_support::pump(30ms);
    const QStringList all = opens();
    EXPECT_EQ(all.last(), u"open:/tmp/new.mp4"_s);
    EXPECT_FALSE(all.join(u' ').contains(u"slow"_s));
}

TEST_F(StoryClipTest, AudioShowsItsCardAndBackgroundsPickTheClip) {
    QWidget slot;
    slot.resize(300, 500);
    // The local file wins over the gradient text, and the spaces around its path are trimmed
    // before it is opened.
    QWidget *view = storyBackground(
        u"linear-gradient(165deg,#7C5CFF,#C05CFF)"_s,
        {.localName = u"v.mp4"_s, .localPath = u" /tmp/v.mp4 "_s, .media = std::make_shared<VideoMedia>(media())},
        &slot);
    auto *clipView = qobject_cast<StoryClip *>(view);
    ASSERT_NE(clipView, nullptr);
    testing_support::pump();
    EXPECT_EQ(opens(), QStringList{u"open:/tmp/v.mp4"_s});
    delete view;

    // The archive's still tiles play nothing.
    view = storyBackground(u"/media/v.mp4"_s, {.still = true, .media = std::make_shared<VideoMedia>(media())}, &slot);
    EXPECT_EQ(qobject_cast<StoryClip *>(view), nullptr);
    testing_support::pump();
    // The one player is that of the first view, so the still tile has made none.
    EXPECT_EQ(engine.playersMade, 1);
    delete view;

    // The extension is matched without regard to case. A sound file gets a player set up without
    // video and no video view, and the card is painted in its place.
    view = storyBackground(u"/media/song.FLAC"_s, {.media = std::make_shared<VideoMedia>(media())}, &slot);
    clipView = qobject_cast<StoryClip *>(view);
    ASSERT_NE(clipView, nullptr);
    testing_support::pump();
    EXPECT_FALSE(engine.last()->config.video);
    EXPECT_EQ(clipView->videoView(), nullptr);
    // The slot is 300 × 500 with its centre at (150, 250), so the probe lies 28 px to the left of
    // it.
    EXPECT_EQ(pixel(slot, {122, 250}), QColor(0x2A, 0x24, 0x40));  // the disc, beside its note
    EXPECT_EQ(pixel(slot, {5, 5}), QColor(0x10, 0x10, 0x18));
}

// Adds the story video's end and duration reports to the scripted engine of the clip tests.
// Reduced motion is on by default here, and a test that looks at the fade turns it off.
class StoryVideoTest : public StoryClipTest {
protected:
    StoryVideoArgs video(bool paused) {
        return {.src = u"/media/story.mp4"_s,
                .paused = paused,
                .onEnd = [this] { ++ends; },
                .onDuration = [this](platform::MediaTime d) { durations.append(d); },
                .motionReduced = true};
    }
    int ends = 0;
    QList<platform::MediaTime> durations;
};

TEST_F(StoryVideoTest, StartsPausedThenPlaysAndReportsOnce) {
    // The video is opened although it starts paused, so that it is ready to go. Resuming then
    // needs a plain play call and no second open.
    StoryVideo view(video(true), nullptr, media());
    testing_support::pump();
    auto *player = static_cast<platform::FakePlayer *>(view.player());
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->config.video);
    EXPECT_EQ(player->volume, 100);
    ASSERT_TRUE(player->opened);
    EXPECT_EQ(player->opened->location, u"https://svc.example/media/story.mp4?e=9999999999&s=sig"_s);
    EXPECT_FALSE(player->calls.contains(u"playing"_s));  // opened without playing

    view.setPaused(false);
    testing_support::pump();
    EXPECT_EQ(player->calls.last(), u"play"_s);
    player->emitDuration(12s);
    // The duration is reported once playback has moved, and the second position does not repeat
    // it.
    player->emitPosition(100ms);
    player->emitPosition(200ms);
    EXPECT_EQ(durations, QList<platform::MediaTime>{12s});
    EXPECT_TRUE(view.started());
    EXPECT_TRUE(view.videoView()->isVisibleTo(&view));
    EXPECT_EQ(view.fadeVeil(), nullptr);  // reduced motion: no fade

    // Audio is yielded at each change to playing: two starts count 2, and the stop between them
    // counts nothing.
    player->emitPlaying(true);
    player->emitPlaying(false);
    player->emitPlaying(true);
    EXPECT_EQ(yields, 2);

    // An engine may signal completion more than once. The end is passed on a single time, so a
    // handler that moves to the next story would not skip one.
    player->emitCompleted();
    player->emitCompleted();
    EXPECT_EQ(ends, 1);
}

TEST_F(StoryVideoTest, TheFirstFrameFadesInOverThePoster) {
    StoryVideoArgs args = video(false);
    args.motionReduced = false;
    args.poster = u"#203040"_s;
    StoryVideo view(args, nullptr, media());
    view.resize(90, 160);
    testing_support::pump();
    auto *player = static_cast<platform::FakePlayer *>(view.player());
    ASSERT_NE(player, nullptr);
    ASSERT_NE(view.videoView(), nullptr);
    EXPECT_FALSE(view.videoView()->isVisibleTo(&view));  // the poster shows alone
    // The first position past 0 stands for the first frame. No duration has been emitted, so the
    // fade does not depend on one.
    player->emitPosition(40ms);
    EXPECT_TRUE(view.fading());
    // The fade is done by a separate widget laid over the video, which is removed when the fade
    // ends. The video view itself stays free of graphics effects.
    ASSERT_NE(view.fadeVeil(), nullptr);
    EXPECT_TRUE(view.fadeVeil()->isVisibleTo(&view));
    EXPECT_EQ(view.videoView()->graphicsEffect(), nullptr) << "the video view is never drawn through an effect";
    ASSERT_TRUE(waitUntil([&] { return !view.fading(); }));
    EXPECT_EQ(view.fadeVeil(), nullptr);
    EXPECT_TRUE(view.videoView()->isVisibleTo(&view));
}

// Stricter than StoryClip, which plays local paths. A refused source here also leaves the view
// without a player, where StoryClip would have an idle one.
TEST_F(StoryVideoTest, OnlyTheServicesAddressesPlay) {
    for (const QString &src : {u"http://svc.example/media/v.mp4"_s, u"https://evil.example/media/v.mp4"_s,
                               u"/tmp/v.mp4"_s, u"data:video/mp4;base64,AAAA"_s}) {
        SCOPED_TRACE(src.toStdString());
        StoryVideoArgs args = video(false);
        args.src = src;
        StoryVideo view(args, nullptr, media());
        testing_support::pump();
        EXPECT_EQ(view.player(), nullptr);
    }
    EXPECT_EQ(engine.playersMade, 0);
}

TEST_F(StoryVideoTest, AnEarlyHoldIsNotAppliedAndDisposalEndsEverything) {
    // The gate has to be running before the view is made, as the view asks for its signed address
    // from the start.
    gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    gate->start(60'000);
    auto view = std::make_unique<StoryVideo>(video(false), nullptr, media());
    testing_support::pump();
    EXPECT_EQ(view->player(), nullptr);
    // No player exists yet, so the hold can only be remembered. The later open reads it and starts
    // without playing, which is why no separate pause call is expected.
    view->setPaused(true);
    gate->start(0);
    ASSERT_TRUE(waitUntil([&] { return view->player() != nullptr; }));
    testing_support::pump();
    auto *player = static_cast<platform::FakePlayer *>(view->player());
    EXPECT_FALSE(player->calls.contains(u"pause"_s));  // the open used the held value instead
    EXPECT_FALSE(player->calls.contains(u"playing"_s));

    // These guarded pointers turn null once the objects are deleted, so the test can tell an
    // object that is disposed from one that is gone.
    QPointer<platform::FakePlayer> kept(player);
    ASSERT_EQ(engine.surfaces.size(), 1);
    QPointer<platform::FakeVideoSurface> surface = engine.surfaces.front();
    ASSERT_TRUE(surface);
    QStringList gone;
    QObject::connect(surface, &QObject::destroyed, [&gone] { gone.append(u"surface"_s); });
    QObject::connect(kept, &QObject::destroyed, [&gone] { gone.append(u"player"_s); });
    view.reset();
    // Disposal happens at once, but the deletion is deferred, so the player still exists here.
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->disposed);
    EXPECT_TRUE(surface->disposed);
    // Events that arrive after disposal must not reach the callbacks of a view that no longer
    // exists.
    kept->emitCompleted();
    kept->emitPosition(1s);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(durations.isEmpty());
    // Posted deletions wait for an event loop, and none has run since the reset, so they are
    // carried out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gone, (QStringList{u"surface"_s, u"player"_s}));  // the surface goes before its player
}

}  // namespace

}  // namespace story_media_test
