// The profile music bar and the own track's state: which rows a bar shows, which bar shows the
// pause sign, picking (size limits, kinds, upload failures), clearing and playing a profile's
// track (the server's path for the own one, another user's address, titles, failures, and a log
// line that never carries an address's query).

#include "fakes/fake_https_server.h"
#include "fakes/fake_tolvar_families.h"
#include "features/profile/profile_music_bar.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/preferences/preferences_store.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/auth_controller.h"
#include "state/playback_service.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace profile_music_test {

using testing_support::pump;
using testing_support::waitUntil;

namespace {

// A Qt message handler is a plain function pointer and can't carry a fixture, so the caught lines
// live in a global. playProfile empties it before each run, so a test reads the lines of its
// latest call.
QStringList gLog;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &text) { gLog << text; }

// Runs an AppState on fakes: the media engine, the picker, the upload and the service are all
// scripted through members a test can change between calls. Preferences live in a temporary folder
// that goes away with the fixture.
class ProfileMusicTest : public ::testing::Test {
protected:
    // The env is moved into AppState, so the engine, preferences and picker hooks must be filled
    // in before that line. The service, the upload hook and the toast log are attached to the
    // finished state.
    ProfileMusicTest() {
        AppStateEnv env;
        env.mediaEngine = &engine;
        env.preferences = &prefs;
        // Reads `picked` at the time of the call, so a test sets the next pick by assigning the
        // member. The lambda itself is no coroutine: it hands a copy to pickNext, whose frame
        // keeps the list alive.
        env.pickAudio = [this] { return pickNext(picked); };
        state = std::make_unique<AppState>(std::move(env));
        state->service = &facade;
        state->mediaSend.uploadBytes = [this](QByteArray bytes, QString ext) { return upload(this, bytes, ext); };
        toasts.watch(*state);
    }
    // dispose runs in the destructor body, before any member is destroyed, so the engine,
    // preferences and facade are still there while the state shuts down.
    ~ProfileMusicTest() override { state->dispose(); }

    static QCoro::Task<QList<MediaFile>> pickNext(QList<MediaFile> files) { co_return files; }
    static QCoro::Task<std::optional<QString>> upload(ProfileMusicTest *self, QByteArray bytes, QString ext) {
        // Noted before the answer is given, so an upload that fails is counted too. Ten bytes of
        // ogg are noted as "10.ogg".
        self->uploads << QString("%1.%2").arg(bytes.size()).arg(ext);
        co_return self->uploadAnswer;
    }
    static MediaFile file(const QString &name, qint64 size) {
        MediaFile f;
        f.name = name;
        f.bytes = QByteArray(size, 'x');
        f.size = size;
        return f;
    }
    // The location of the newest open of any player.
    QString openedLocation() {
        // Players and their calls are walked in list order and the last match wins. Players
        // already deleted are null pointers and are skipped; with no open at all the result is
        // empty. "open:" is five characters, hence mid(5).
        QString last;
        for (const QPointer<platform::FakePlayer> &p : engine.players)
            if (p)
                for (const QString &call : p->calls)
                    if (call.startsWith("open:")) last = call.mid(5);
        return last;
    }
    // Plays a track and keeps what was logged meanwhile. Two empty arguments ask for the own
    // track; an address asks for that one.
    void playProfile(const QString &title, const QString &address) {
        gLog.clear();
        // The playing line is checked by the tests, so info messages of this category have to be
        // let through.
        QLoggingCategory::setFilterRules(QStringLiteral("hadrel.state.info=true"));
        const QtMessageHandler old = qInstallMessageHandler(keepLog);
        QCoro::waitFor(state->playProfileMusic(title, address));
        // Pumped before the old handler returns, so lines logged by events still waiting in the
        // queue are caught as well.
        pump();
        qInstallMessageHandler(old);
    }

    // Members are destroyed in reverse order, so the engine, preferences and facade, declared
    // before the state, outlive it. The folder has to come before prefs, whose initializer asks it
    // for a path.
    platform::FakeMediaEngine engine;
    QTemporaryDir folder;
    platform::PreferencesStore prefs{folder.filePath("prefs.json")};
    fakes::FakeTolvarService facade;
    std::unique_ptr<AppState> state;
    testing_support::ToastLog toasts;
    QList<MediaFile> picked;
    QStringList uploads;
    // What the upload hook returns; nullopt stands for a failed upload.
    std::optional<QString> uploadAnswer = QString("/media/u/track.mp3");
};

// The bar is hidden in just one case: no track and no right to edit. An owner without a track
// still gets the row, as the place to add one.
TEST_F(ProfileMusicTest, BarRows) {
    struct Row {
        const char *name;
        bool editable;
        QString url, title;
        bool shown;
        QString label, action;
    };
    const std::vector<Row> rows = {
        {"someone without a track", false, "", "", false, "Закрепить трек", ""},
        {"own without a track", true, "", "", true, "Закрепить трек", "Добавить"},
        {"someone's track", false, "/media/a.mp3", "Рассвет", true, "Рассвет", ""},
        {"own track", true, "/media/a.mp3", "Рассвет", true, "Рассвет", "Убрать"},
        {"blank title", false, "/media/a.mp3", "   ", true, "Музыка", ""},
    };
    for (const Row &row : rows) {
        QWidget host;
        ProfileMusicBar bar(*state, row.editable, row.url, row.title, false, &host);
        // isHidden tells whether the bar itself is hidden, not whether it is on screen, so the
        // host never has to be shown.
        EXPECT_EQ(!bar.isHidden(), row.shown) << row.name;
        // A hidden bar must also ask for no height, or a layout would leave a gap for it.
        EXPECT_EQ(bar.heightForWidth(300) > 0, row.shown) << row.name;
        if (row.shown) {
            EXPECT_EQ(bar.labelText(), row.label) << row.name;
        }
        EXPECT_EQ(bar.actionText(), row.action) << row.name;
        // The play button exists exactly when there is an address; the owner's empty row has none.
        EXPECT_EQ(bar.playButton() != nullptr, !row.url.isEmpty()) << row.name;
    }
}

// The bar's title lines are kept shaped between bars: each bar still shows its own title at its
// own width and font size, and the same title draws the same again.
TEST_F(ProfileMusicTest, TheTitleIsDrawnForItsOwnTextWidthAndSize) {
    const QString long_ = QStringLiteral("Очень длинное название трека, которое не помещается в одну строку никак");
    const struct {
        QString title;
        int width;
        double scale;
    } steps[] = {{"Рассвет", 300, 1.0}, {"Закат", 300, 1.0},   {long_, 300, 1.0},
                 {long_, 220, 1.0},     {"Рассвет", 300, 1.2}, {"Рассвет", 300, 1.0}};
    QList<QImage> drawn;
    for (const auto &step : steps) {
        // Set before the bar is built, since the size is part of what the drawing must follow.
        state->appearance.fontScale = step.scale;
        QWidget host;
        ProfileMusicBar bar(*state, false, "/media/a.mp3", step.title, false, &host);
        bar.resize(step.width, bar.heightForWidth(step.width));
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without the fill equal bars could compare as
        // different. DrawChildren alone leaves the window background out of the picture.
        image.fill(Qt::black);
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        drawn << image;
    }
    state->appearance.fontScale = 1.0;
    // Both bounds stop one short, so the first five pictures are compared in ten pairs. The sixth
    // is left out because it repeats the first step and has to equal it.
    for (int i = 0; i + 1 < drawn.size(); ++i)
        for (int j = i + 1; j + 1 < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]) << i << " and " << j;
    EXPECT_EQ(drawn.last(), drawn.first()) << "the same title at the same width and size";
}

TEST_F(ProfileMusicTest, OnlyThePlayingBarShowsPauseAndTheCapsuleCanPauseIt) {
    QWidget host;
    // Both bars belong to the host, which deletes them at the end of the test.
    auto *a = new ProfileMusicBar(*state, false, "https://h/a.mp3", "A", false, &host);
    auto *b = new ProfileMusicBar(*state, false, "https://h/b.mp3", "B", true, &host);
    // Just a press is sent and no release, so the press alone has to start the track.
    QTest::mousePress(a->playButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return state->playback().nowPlaying.has_value(); }));
    // The test reports the playing state itself through the fake player; the pause sign is checked
    // against that report.
    engine.last()->emitPlaying(true);
    pump();
    EXPECT_TRUE(a->playButton()->_thisTrack());
    EXPECT_TRUE(a->playButton()->showsPause());
    EXPECT_FALSE(b->playButton()->showsPause());
    QCoro::waitFor(state->playback().toggle());  // the capsule's play button
    engine.last()->emitPlaying(false);
    pump();
    EXPECT_FALSE(a->playButton()->showsPause());
    // Being the current track and being played are separate: after a pause the bar still owns the
    // track but shows the play sign.
    EXPECT_TRUE(a->playButton()->_thisTrack());
}

TEST_F(ProfileMusicTest, PickingChecksKindAndSize) {
    // The limit is inclusive: a file of exactly the maximum is uploaded, and one byte more is
    // refused below.
    picked = {file("song.mp3", AppState::kProfileMusicMaxBytes)};
    QCoro::waitFor(state->pickProfileMusic());
    EXPECT_EQ(uploads, QStringList{QString("%1.mp3").arg(AppState::kProfileMusicMaxBytes)});
    EXPECT_EQ(state->appearance.profileMusicUrl, "/media/u/track.mp3");
    EXPECT_EQ(state->appearance.profileMusicTitle, "song.mp3");

    picked = {file("big.mp3", AppState::kProfileMusicMaxBytes + 1)};
    QCoro::waitFor(state->pickProfileMusic());
    EXPECT_TRUE(toasts.contains("Трек слишком большой"));
    picked = {file("clip.mp4", 10)};
    QCoro::waitFor(state->pickProfileMusic());
    EXPECT_TRUE(toasts.contains("Можно закрепить только аудио"));
    // An empty file gives the same toast as a failed upload but doesn't reach the upload hook. The
    // count goes to 1 here and to 2 after the real failure.
    picked = {file("empty.mp3", 0)};
    QCoro::waitFor(state->pickProfileMusic());
    EXPECT_EQ(toasts.count("Не удалось загрузить трек"), 1);
    uploadAnswer = std::nullopt;
    picked = {file("lost.ogg", 10)};
    QCoro::waitFor(state->pickProfileMusic());
    EXPECT_EQ(toasts.count("Не удалось загрузить трек"), 2);
    // The two uploads are song.mp3 and lost.ogg. The big, the mp4 and the empty file were turned
    // down before the hook.
    EXPECT_EQ(uploads.size(), 2);
    EXPECT_EQ(state->appearance.profileMusicUrl, "/media/u/track.mp3") << "failures keep the pinned track";
    picked = {};
    QCoro::waitFor(state->pickProfileMusic());
    EXPECT_EQ(uploads.size(), 2) << "nothing picked: nothing happens";
}

TEST_F(ProfileMusicTest, ClearingOnlyWhenSet) {
    int notes = 0;
    // Counts change signals: none when there is nothing to clear, and a single one for address and
    // title together.
    QObject::connect(state.get(), &AppState::changed, [&notes] { ++notes; });
    state->clearProfileMusic();
    EXPECT_EQ(notes, 0);
    state->appearance.profileMusicUrl = "/media/own.mp3";
    state->appearance.profileMusicTitle = "Own";
    state->clearProfileMusic();
    EXPECT_EQ(notes, 1);
    EXPECT_TRUE(state->appearance.profileMusicUrl.isEmpty());
    EXPECT_TRUE(state->appearance.profileMusicTitle.isEmpty());
}

TEST_F(ProfileMusicTest, PlayingTheOwnTrack) {
    state->appearance.profileMusicUrl = "https://h/own.mp3";
    // The spaces are there to be trimmed: the playing title below is "Own".
    state->appearance.profileMusicTitle = " Own ";
    playProfile({}, {});
    EXPECT_EQ(facade.callCount("getUser"), 0) << "signed out: no lookup";
    EXPECT_EQ(openedLocation(), "https://h/own.mp3");
    const auto &now = state->playback().nowPlaying;
    ASSERT_TRUE(now);
    EXPECT_EQ(now->chatKey, "profile");
    EXPECT_EQ(now->message.id, QString("profile-music"));
    EXPECT_EQ(now->title, QString("Own"));
    EXPECT_EQ(now->file->url, QString("https://h/own.mp3"));
    EXPECT_EQ(now->file->kind, "audio");

    // With a signed-in user the address comes from getUser instead of the stored one.
    state->auth().user = AuthUser{"me", "Я"};
    UserResult me;
    me.id = "me";
    // One string holds the address and, after a line break, the title.
    me.profileMusic = "https://h/media/own.mp3?sig=abc\nOwn";
    facade.reply("getUser", std::optional<UserResult>(me));
    playProfile({}, {});
    EXPECT_EQ(facade.callCount("getUser"), 1);
    EXPECT_EQ(openedLocation(), "https://h/media/own.mp3?sig=abc")
        << "the server's path, already signed, is played as it is";
    // value(0) gives an empty string when no line matched, so a missing log line fails the
    // comparison instead of reading past the list.
    const QString line = gLog.filter("[ProfileMusic] Playing: ").value(0);
    EXPECT_EQ(line, "[ProfileMusic] Playing: https://h/media/own.mp3 (title: Own)") << "no query in the log";
    // The record keeps the address from the state, although the player opened the one from the
    // server.
    EXPECT_EQ(state->playback().nowPlaying->file->url, QString("https://h/own.mp3"));
}

TEST_F(ProfileMusicTest, PlayingAnotherUsersTrackAndFailures) {
    state->appearance.profileMusicUrl = "https://h/own.mp3";
    // An address given by the caller is played directly: no lookup, although an own track is set.
    playProfile({}, "https://h/theirs.mp3");
    EXPECT_EQ(openedLocation(), "https://h/theirs.mp3");
    EXPECT_EQ(state->playback().nowPlaying->title, QString("Музыка")) << "empty title";
    EXPECT_EQ(state->playback().nowPlaying->file->name, "audio");
    EXPECT_EQ(facade.callCount("getUser"), 0);

    playProfile("Их", "https://h/theirs2.mp3");
    EXPECT_EQ(state->playback().nowPlaying->title, QString("Их"));
    EXPECT_EQ(state->appearance.profileMusicUrl, "https://h/own.mp3");

    // Every open from here on fails, which must show in a toast and in the log.
    engine.openError = [](const platform::MediaSource &) { return QString("no such file"); };
    playProfile("Их", "https://h/broken.mp3");
    EXPECT_TRUE(toasts.contains("Не удалось воспроизвести трек"));
    EXPECT_FALSE(gLog.filter("[ProfileMusic] Playback error: ").isEmpty());

    state->appearance.profileMusicUrl.clear();
    // The toast of the failed open must not count below: an empty address is logged but shows
    // nothing to the user.
    toasts.clear();
    playProfile({}, {});
    EXPECT_FALSE(gLog.filter("[ProfileMusic] Empty URL, cannot play").isEmpty());
    EXPECT_TRUE(toasts.texts().isEmpty());
}

// Takes no arguments and captures nothing, so its frame depends on no object of the test.
QCoro::Task<std::optional<QString>> signInToken() { co_return QString("token"); }

// Unsigned server media is signed once through the web half before it plays, and the log line
// drops the signature; an address that is signed already, or another host's, is never sent to
// be signed; when signing fails the unsigned address plays, made absolute.
TEST_F(ProfileMusicTest, UnsignedServerMediaIsSignedOnceAndLoggedWithoutItsQuery) {
    fakes::FakeHttpsServer server;
    int signings = 0;
    bool refuse = false;
    server.setHandler([&](const fakes::FakeHttpsServer::Request &request) {
        // Other paths get a 404 and leave the counter alone, so it counts signing requests and
        // nothing else.
        if (request.path != "/media-sign") return fakes::FakeHttpsServer::Response{.status = 404};
        ++signings;
        if (refuse) return fakes::FakeHttpsServer::Response{.status = 500};
        QJsonArray signedPaths;
        // Answers with the same paths in the same order, each with a query added:
        // "/media/u/own.mp3" comes back as "/media/u/own.mp3?e=1900000000&s=sig".
        for (const QJsonValue &path : QJsonDocument::fromJson(request.body).object().value("paths").toArray())
            signedPaths.append(path.toString() + "?e=1900000000&s=sig");
        return fakes::FakeHttpsServer::Response{.body = QJsonDocument(QJsonObject{{"paths", signedPaths}}).toJson()};
    });
    MediaCacheEnv env;
    env.serviceBase = server.base();
    env.credentialBase = server.base();
    env.rootCertificates = server.rootCertificates();
    env.token = [] { return signInToken(); };
    // A fixed clock keeps the outcome independent of the day the test runs. It stays below the e=
    // value the handler gives out.
    env.nowSecs = [] { return qint64(1'800'000'000); };
    MediaCache cache(std::move(env));
    state->useMediaCache(cache);

    state->appearance.profileMusicUrl = "/media/u/own.mp3";
    state->appearance.profileMusicTitle = "Own";
    playProfile({}, {});
    EXPECT_EQ(signings, 1);
    EXPECT_EQ(openedLocation(), server.url("/media/u/own.mp3?e=1900000000&s=sig"));
    EXPECT_EQ(gLog.filter("[ProfileMusic] Playing: ").value(0),
              "[ProfileMusic] Playing: " + server.url("/media/u/own.mp3") + " (title: Own)");
    EXPECT_EQ(state->playback().nowPlaying->file->url, QString("/media/u/own.mp3")) << "the record keeps the path";

    // Two plays that must not ask for a signature: one on this server with a query already there,
    // one on another host. The counter stays at 1 after both.
    playProfile("Их", server.url("/media/u/theirs.mp3?e=1900000000&sig=abc"));
    playProfile("Чужое", "https://cdn.example.org/song.mp3");
    EXPECT_EQ(signings, 1) << "signed addresses and other hosts are not signed again";
    EXPECT_EQ(openedLocation(), "https://cdn.example.org/song.mp3");

    // The counter is raised before the refusal, so the refused request brings it from 1 to 2. The
    // path is a new one, which no earlier answer covers.
    refuse = true;
    playProfile("Их", "/media/u/theirs.mp3");
    EXPECT_EQ(signings, 2);
    EXPECT_EQ(openedLocation(), server.url("/media/u/theirs.mp3"));
    // A failed signing stays silent for the user, since the track is still opened.
    EXPECT_TRUE(toasts.texts().isEmpty());
}

}  // namespace

}  // namespace profile_music_test
