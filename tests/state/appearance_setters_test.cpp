// The appearance setters: their clamps and presets, the theme mode, the reset and the default
// test; the chat background's check over a loopback HTTPS media server; and how a slider drag
// stores and uploads the settings document.

#include "app_state_startup_fixture.h"

#include "app/shell.h"
#include "platform/file_picker/file_picker.h"
#include "platform/files/app_folders.h"
#include "services/media_cache.h"
#include "services/media_test_env.h"
#include "support/ui_test.h"
#include "widgets/glass_settings.h"

#include "auth.pb.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>

namespace appearance_setters_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using fakes::FakeHttpsServer;
using testing_support::pump;
using testing_support::waitUntil;

const std::string kUpdate = "/tolvar.AuthService/UpdateSettings";

// The picture is a plain 64 by 40 fill. PNG is lossless, so a test can compare size and pixels
// exactly after a round trip, and two colours give two distinguishable byte arrays.
QByteArray png(QColor color = Qt::red) {
    QImage image(64, 40, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every console line written while it lives.
class LogCapture {
public:
    // The lines live in statics because Qt takes a plain function pointer, which cannot carry an
    // object. They are cleared here, so a capture starts without lines from an earlier one.
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts the earlier handler back. The captured lines stay readable through all() until the next
    // capture starts.
    ~LogCapture() { qInstallMessageHandler(_previous); }
    static QStringList all() {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    // Qt may call the handler from any thread, hence the lock. The text is not passed on to the
    // previous handler, so it does not reach the console during a capture.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) {
        std::lock_guard lock(mutex());
        lines().append(text);
    }
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    QtMessageHandler _previous;
};

class AppearanceSettersTest : public StartupTest {
protected:
    AppearanceSettersTest() {
        backend.reply(kUpdate, tolvar::SettingsResponse());
        // The lambda reads the field at the moment it is called, so a test can flip the desktop's
        // preference after the state exists.
        makeState(AppStateEnv{.systemPrefersDark = [this] { return systemDark; }});
    }

    bool systemDark = true;
};

TEST_F(AppearanceSettersTest, SettersClampAndVariantsCarryTheirGlassPreset) {
    struct Case {
        const char *what;
        std::function<void(AppState &)> act;
        std::function<double(const AppState &)> read;
        double expected;
    };
    const auto scrim = [](const AppState &s) { return s.appearance.wallScrim; };
    const auto glass = [](const AppState &s) { return s.appearance.glassTransparency; };
    // Variant 5 is clamped to 2, which brings glass 0.55 and preset 2. A glass value of 0.3
    // matches no preset and reads as -1.
    const Case cases[] = {
        {"scrim 0.1", [](AppState &s) { s.setWallScrim(0.1); }, scrim, 0.2},
        {"scrim 1.0", [](AppState &s) { s.setWallScrim(1.0); }, scrim, 0.92},
        {"glass -1", [](AppState &s) { s.setGlassTransparency(-1); }, glass, 0.0},
        {"variant 5", [](AppState &s) { s.setVariant(5); },
         [](const AppState &s) { return double(s.appearance.themeVariant); }, 2},
        {"variant 5 glass", [](AppState &s) { s.setVariant(5); }, glass, 0.55},
        {"variant 5 preset", [](AppState &s) { s.setVariant(5); },
         [](const AppState &s) { return double(s.glassPreset()); }, 2},
        {"glass 0.3 preset", [](AppState &s) { s.setGlassTransparency(0.3); },
         [](const AppState &s) { return double(s.glassPreset()); }, -1},
        {"font scale kept", [](AppState &s) { s.setFontScale(2.0); },
         [](const AppState &s) { return s.appearance.fontScale; }, 2.0},
    };
    // The rows share one state and run in order, so values carry over. The checks after the loop
    // rely on this: scrim 0.92 comes from the second row, glass 0.3 and font scale 2.0 from the
    // last two.
    for (const Case &c : cases) {
        c.act(*state);
        EXPECT_DOUBLE_EQ(c.read(*state), c.expected) << c.what;
    }
    // The holders follow at once; the tokens clamp the stored font scale.
    EXPECT_DOUBLE_EQ(state->glass().transparency(), 0.3);
    EXPECT_DOUBLE_EQ(state->glass().wallScrim(), 0.92);
    // The setting keeps 2.0 while the tokens report 1.3, so the stored value and the applied one
    // may differ.
    EXPECT_DOUBLE_EQ(state->tokens()->fontScale, 1.3);
}

TEST_F(AppearanceSettersTest, ThemeModeFollowsTheSystemAtTheMomentItIsApplied) {
    systemDark = false;
    state->applyThemeMode(u"system"_s);
    EXPECT_EQ(state->appearance.theme, AppTheme::light);
    systemDark = true;  // a later change of the desktop is not followed by itself
    EXPECT_EQ(state->appearance.theme, AppTheme::light);

    // Toggling starts from the theme now shown, light, and writes an explicit mode. From here on
    // "system" is no longer the stored mode.
    state->toggleTheme();
    EXPECT_EQ(state->appearance.themeMode, u"dark"_s);
    EXPECT_EQ(state->appearance.theme, AppTheme::dark);
    state->toggleTheme();
    EXPECT_EQ(state->appearance.themeMode, u"light"_s);
    // An unknown mode is stored as given instead of being rejected, and the theme moves from light
    // to dark.
    state->applyThemeMode(u"sepia"_s);
    EXPECT_EQ(state->appearance.theme, AppTheme::dark);
    EXPECT_TRUE(prefs->getString(u"settings.blob"_s)->contains(uR"("themeMode":"sepia")"_s));
}

TEST_F(AppearanceSettersTest, BuiltInWallpaperAndClearingDropTheUploadedBackground) {
    // The setting and the glass holder are filled directly, without a setter, so the test can see
    // that both copies are dropped.
    state->appearance.wallpaperImage = u"/media/bg.png"_s;
    state->glass().setWallImageUrl(u"/media/bg.png"_s);
    state->setWallpaper(u"ocean"_s);
    EXPECT_TRUE(state->appearance.wallpaperImage.isEmpty());
    EXPECT_TRUE(state->glass().wallImageUrl().isEmpty());
    EXPECT_EQ(state->appearance.wallpaper, u"ocean"_s);

    // The background is already gone at this point, so clearing must return without notifying.
    const int before = notifications;
    state->clearChatBackground();
    EXPECT_EQ(notifications, before) << "nothing to clear";
}

TEST_F(AppearanceSettersTest, ResetRestoresTheDefaultsButKeepsAutoplay) {
    state->applyThemeMode(u"light"_s);
    state->setAccent(QColor(0xFF, 0x9F, 0x40));
    state->setVariant(0);
    state->setWallScrim(0.3);
    state->setFontScale(1.2);
    state->setReduceMotion(true);
    state->setAdaptiveQuality(false);
    // The one changed setting here that the reset must leave alone. The others have to return to
    // their defaults.
    state->setAutoplayVideos(false);
    state->appearance.wallpaperImage = u"/media/bg.png"_s;
    ASSERT_FALSE(state->appearanceIsDefault());

    state->resetAppearance();
    EXPECT_TRUE(state->appearanceIsDefault());
    EXPECT_EQ(state->appearance.themeVariant, 1);
    EXPECT_TRUE(state->settings.adaptiveQuality);
    EXPECT_FALSE(state->settings.autoplayVideos) << "autoplay keeps its value";
    EXPECT_FALSE(state->glass().blurOff());
    EXPECT_DOUBLE_EQ(state->glass().transparency(), 0.25);
    EXPECT_TRUE(toastLog.contains(u"Оформление сброшено"_s));

    // The variant alone is not compared, as long as the glass comes back to 0.25.
    state->setVariant(2);
    // Variant 2 brings glass 0.55, which differs from the default 0.25. Going back to variant 1
    // restores 0.25 and with it the default state.
    EXPECT_FALSE(state->appearanceIsDefault());
    state->setVariant(1);
    EXPECT_TRUE(state->appearanceIsDefault());
    // The default accent chosen explicitly is a choice of its own.
    state->setAccent(QColor(0x7C, 0x5C, 0xFF));
    // The colour equals the default, yet the test for defaults looks at whether an accent was
    // chosen, not at how it looks.
    EXPECT_FALSE(state->appearanceIsDefault());
}

// ---- The chat background ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> answerLater(std::chrono::milliseconds delay, QString path) {
    // Both parameters are taken by value, so they live in the coroutine frame and survive the
    // suspension.
    co_await QCoro::sleepFor(delay);
    co_return path;
}

class ChatBackgroundTest : public AppearanceSettersTest {
protected:
    // The folder override is static and would outlast the test, so the destructor clears it. The
    // old wallpaper is set so that a failed pick can be told from one that cleared the background.
    ChatBackgroundTest() {
        platform::AppFolders::setApplicationSupportDirOverride(dir.filePath(u"support"_s));
        cache = std::make_unique<MediaCache>(media_testing::envFor(server, clock));
        state->useMediaCache(*cache);
        state->appearance.wallpaperImage = u"/media/old.png"_s;
        // The handler reads signs, status and served at each request, so a test changes the
        // server's behaviour by assigning to them.
        server.setHandler([this](const FakeHttpsServer::Request &request) { return answer(request); });
        uploads->bytes = u"/media/new.png"_s;
    }
    ~ChatBackgroundTest() override { platform::AppFolders::setApplicationSupportDirOverride({}); }

    FakeHttpsServer::Response answer(const FakeHttpsServer::Request &request) {
        if (request.path == "/media-sign") {
            // An empty list stands for a server that gives no signature for the requested path.
            if (!signs) return {.body = R"({"paths":[]})"};
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QJsonArray paths;
            // Signatures expire an hour ahead on the test clock. With nowSecs at 1000,
            // "/media/new.png" becomes "/media/new.png?e=4600&s=sig".
            for (const QJsonValue &path : body.value("paths"_L1).toArray())
                paths.append(path.toString() + u"?e=%1&s=sig"_s.arg(clock->nowSecs + 3600));
            return {.body = QJsonDocument(QJsonObject{{"paths", paths}}).toJson()};
        }
        if (request.path.startsWith("/media/")) return {.status = status, .body = served};
        return {.status = 404};
    }

    // Queues one answer of the file picker. A test that picks twice must queue two, and they are
    // used in order.
    void pick(QByteArray bytes, QString name = u"bg.png"_s) {
        picker.answers.append(QList<platform::PickedFile>{{.name = name, .size = bytes.size(), .bytes = bytes}});
    }

    FakeHttpsServer server;
    // Shared with the cache's environment, so the expiry written by the server and the cache's
    // idea of now come from the same clock.
    std::shared_ptr<media_testing::Clock> clock = std::make_shared<media_testing::Clock>();
    std::unique_ptr<MediaCache> cache;
    platform::ScriptedFilePicker picker;
    bool signs = true;
    int status = 200;
    QByteArray served = png();
};

TEST_F(ChatBackgroundTest, ServedBackPictureBecomesTheBackground) {
    pick(png());
    run(state->pickChatBackground());
    EXPECT_EQ(state->appearance.wallpaperImage, u"/media/new.png"_s);
    EXPECT_EQ(state->glass().wallImageUrl(), u"/media/new.png"_s);
    EXPECT_TRUE(prefs->getString(u"settings.blob"_s)->contains(uR"("wallImage":"/media/new.png")"_s));
    // The record holds the byte count and the extension, here taken from the name "bg.png".
    EXPECT_TRUE(state->standInCalls.contains(u"uploadBytes:%1:png"_s.arg(png().size())));

    // The window's wallpapers fetch the picture through the same media path.
    Wallpaper wallpaper(*state, state->glass(), nullptr);
    // The wallpaper loads its picture asynchronously, so the size and colour are read only once it
    // has arrived.
    ASSERT_TRUE(waitUntil([&wallpaper] { return !wallpaper.picture().isNull(); }));
    EXPECT_EQ(wallpaper.picture().size(), QSize(64, 40));
    EXPECT_EQ(wallpaper.picture().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(wallpaper.failedLoads(), 0);
}

TEST_F(ChatBackgroundTest, EveryFailureToastsAndKeepsTheOldBackground) {
    const QString checkFailed = u"Фон загружен, но сервер не отдаёт его обратно"_s;
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString toast;
    };
    // The rows fail at successive points: the picked bytes, the upload, the signature, the fetch
    // and the decoding of what came back. The suffix in brackets tells the last three apart.
    const Case cases[] = {
        {"undecodable bytes", [this] { pick("not a picture"); },
         u"Формат фона не поддерживается, выберите JPG или PNG"_s},
        {"empty file", [this] { pick(QByteArray()); }, u"Не удалось загрузить фон"_s},
        {"no upload path",
         [this] {
             pick(png());
             uploads->bytes = u""_s;
         },
         u"Не удалось отправить фон на сервер"_s},
        {"stale signature",
         [this] {
             pick(png());
             signs = false;
         },
         checkFailed + u" (sign)"_s},
        {"forbidden",
         [this] {
             pick(png());
             status = 403;
         },
         checkFailed + u" (HTTP 403)"_s},
        {"served undecodable",
         [this] {
             pick(png());
             served = "garbage";
         },
         checkFailed + u" (decode)"_s},
    };
    LogCapture log;
    for (const Case &c : cases) {
        // The arrange steps change shared fields, so the good answers are restored before each
        // row. Otherwise one row's failure would leak into the next.
        uploads->bytes = u"/media/new.png"_s;
        signs = true;
        status = 200;
        served = png();
        toastLog.clear();
        // A signature kept from an earlier row could spare the sign request, and the row that
        // withholds signatures would then not fail where it should.
        cache->forgetSignedMediaUrl(u"/media/new.png"_s);
        c.arrange();
        run(state->pickChatBackground());
        EXPECT_EQ(state->appearance.wallpaperImage, u"/media/old.png"_s) << c.what;
        // Comparing the whole list also proves that a failure shows exactly one toast.
        EXPECT_EQ(toastLog.texts(), QStringList{c.toast}) << c.what;
    }
    // The signed query carries "s=", so its absence shows that no signature was written to the
    // console.
    for (const QString &line : LogCapture::all()) EXPECT_FALSE(line.contains(u"s="_s)) << line.toStdString();
    EXPECT_TRUE(LogCapture::all().join(u'\n').contains(u"chat background check failed at fetch"_s));
}

TEST_F(ChatBackgroundTest, OnlyTheLatestPickSetsTheBackground) {
    // The first picture's upload is slow: without the rule its pick would finish last.
    const QByteArray firstPicture = png(Qt::red);
    // The upload tells the two picks apart by their bytes, which is why the pictures differ in
    // colour. The red one answers after 400 ms, the blue one without delay.
    state->mediaSend.uploadBytes = [firstPicture](QByteArray bytes, QString) {
        return bytes == firstPicture ? answerLater(400ms, u"/media/first.png"_s)
                                     : answerLater(0ms, u"/media/second.png"_s);
    };
    pick(png(Qt::red));
    pick(png(Qt::blue));
    // Both picks are started before either is awaited, so they overlap and the second is the
    // latest by the time the first upload answers.
    auto first = state->pickChatBackground();
    auto second = state->pickChatBackground();
    run(std::move(second));
    EXPECT_EQ(state->appearance.wallpaperImage, u"/media/second.png"_s);
    // The older pick finishes here, after the newer one has set the background, and must not
    // overwrite it.
    run(std::move(first));
    EXPECT_EQ(state->appearance.wallpaperImage, u"/media/second.png"_s) << "the older pick ends silently";
    EXPECT_TRUE(toastLog.texts().isEmpty());
}

// ---- Storing a slider drag --------------------------------------------------------------------------

TEST_F(AppearanceSettersTest, SliderDragStoresOnceAtReleaseAndUploadsOnce) {
    signIn();
    // Startup has its own settings traffic. Waiting for it to settle keeps it out of the baseline
    // count taken below.
    ASSERT_TRUE(waitUntil([this] { return state->settings.stickersReady; }));
    pump(500ms);
    const auto uploadsBefore = backend.calls(kUpdate).size();

    // Every tick sets another value, so every store leaves another document behind.
    const auto blob = [this] { return prefs->getString(u"settings.blob"_s).value_or(QString()); };
    QString seen = blob();
    int stores = 0;
    // Counts a store whenever the document differs from the last one seen. It runs right after the
    // setter and again after the pump, so both an immediate store and one made by a timer are
    // noticed.
    const auto sample = [&] {
        if (blob() == seen) return;
        ++stores;
        seen = blob();
    };
    for (int i = 1; i <= 60; ++i) {
        // The last tick gives 0.3 + 60 * 0.005 = 0.6, the value expected in the stored document at
        // the end.
        const double value = 0.3 + i * 0.005;
        state->setGlassTransparency(value);
        EXPECT_DOUBLE_EQ(state->glass().transparency(), value) << "the holder follows every tick";
        sample();
        pump(16ms);
        sample();
    }
    // Marks the release of the slider and stores what is still pending, so the document read next
    // holds the final value.
    state->settleAppearanceSliders();
    sample();
    EXPECT_GE(stores, 1);
    // Storing on each tick would count 60. Two leaves room for one timed store during the drag
    // besides the one at release.
    EXPECT_LE(stores, 2);
    const QJsonObject last = QJsonDocument::fromJson(seen.toUtf8()).object();
    EXPECT_DOUBLE_EQ(last["appearance"_L1]["glassTransparency"_L1].toDouble(), 0.6);
    // The upload is delayed as well, so the loop runs on long enough for it to go out, and for a
    // second one to show up if there were any.
    pump(900ms);
    EXPECT_EQ(backend.calls(kUpdate).size() - uploadsBefore, 1u);
}

TEST_F(AppearanceSettersTest, SliderChangeIsStoredAfterItsDelayOrOnDisposal) {
    state->setWallScrim(0.5);
    const QString before = prefs->getString(u"settings.blob"_s).value_or(QString());
    // The setter changes the state at once but must not write the document in the same call. The
    // wait below sees the delayed store.
    EXPECT_FALSE(before.contains(uR"("wallScrim":0.5)"_s));
    ASSERT_TRUE(waitUntil(
        [this] { return prefs->getString(u"settings.blob"_s).value_or(QString()).contains(uR"("wallScrim":0.5)"_s); }));

    state->setFontScale(1.2);
    // Disposal comes before the delay has passed, so it has to write the pending change itself or
    // the last adjustment would be lost.
    state->dispose();
    EXPECT_TRUE(prefs->getString(u"settings.blob"_s)->contains(uR"("fontScale":1.2)"_s));
}

}  // namespace

}  // namespace appearance_setters_test
