// The equaliser over the scripted engine: its filter text, presets and gains, the share link,
// and what a refused filter does. Also the tag cache: one load per key.

#include "platform/media_player/fake_media_engine.h"
#include "state/playback_service.h"
#include "support/audio_clip_writer.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include <functional>

#include <gtest/gtest.h>

namespace playback_eq_test {

namespace {

// Several passes are needed because one finished step can queue the next, as when a timer resumes
// a coroutine that then posts a result. There is no waiting for real time, so work that needs a
// longer delay would not be done on return.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Bands that are not named stay at 0. `{{0, 3}, {9, -2.5}}` sets the first and the tenth band and
// leaves the eight between them flat.
EqGains gains(std::initializer_list<std::pair<int, double>> set) {
    EqGains g{};
    g.fill(0.0);
    for (const auto &[i, v] : set) g[i] = v;
    return g;
}

// The file's address equals the source that the test hands to `playMusic`.
Message song() {
    Message m;
    m.id = "s1";
    MediaFile f;
    f.name = "a.mp3";
    f.url = "https://media.example/a.mp3";
    m.media.append(f);
    return m;
}

// A band appears only if its gain still shows at one decimal. 0.04 and -0.049 drop out, and with
// no band left the text is empty instead of an empty filter list; 0.05 is kept and written as 0.1.
// A gain of 99 is cut to 12.0 before it is written.
TEST(Equaliser, FilterText) {
    struct Case {
        EqGains gains;
        const char *filter;
    } cases[] = {
        {gains({{0, 3}, {9, -2.5}}), "lavfi=[equalizer=f=31:t=o:w=1.1:g=3.0,equalizer=f=16000:t=o:w=1.1:g=-2.5]"},
        {gains({{1, 0.04}, {2, -0.049}}), ""},
        {gains({{1, 0.05}, {2, -0.05}}), "lavfi=[equalizer=f=62:t=o:w=1.1:g=0.1,equalizer=f=125:t=o:w=1.1:g=-0.1]"},
        {gains({{5, 99}}), "lavfi=[equalizer=f=1000:t=o:w=1.1:g=12.0]"},
    };
    for (const Case &c : cases) EXPECT_EQ(PlaybackService::eqFilter(c.gains), c.filter);
}

TEST(Equaliser, PresetsAndGainsClamp) {
    platform::FakeMediaEngine engine;
    PlaybackService service(PlaybackEnv{.engine = &engine});
    // Three values fill the first three bands and the other seven become 0.
    service.setEqPreset({1, 2, 3});
    EXPECT_EQ(service.eqGains, gains({{0, 1}, {1, 2}, {2, 3}}));
    // The values after the tenth are ignored and 20 is cut to 12. The zeros also replace the 2 and
    // 3 of the earlier preset, so a preset overwrites the gains and does not merge with them.
    service.setEqPreset({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5});
    EXPECT_EQ(service.eqGains, gains({{0, 12}}));
    service.setEqGain(2, -30);
    EXPECT_EQ(service.eqGains[2], -12);
}

TEST(Equaliser, ShareLinks) {
    // Outer spaces are trimmed and both app schemes are accepted. `on=false` does not stop the
    // gains from being read, since the result holds gains and no switch.
    EXPECT_EQ(*PlaybackService::parseEqShare("  tolvar://eq?on=false&g=1,2,3  "), gains({{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(*PlaybackService::parseEqShare("hadrel://eq?g=99"), gains({{0, 12}}));
    // "nan" does parse as a number, so the link is not refused. The value still has to end inside
    // the limits, and the upper one is expected.
    EXPECT_EQ(*PlaybackService::parseEqShare("tolvar://eq?g=nan"), gains({{0, 12}}));
    // Link text never becomes filter text: anything but numbers refuses the whole link.
    for (const char *bad : {"tolvar://eq?g=1,x,3", "https://eq?g=1", "tolvar://eq?on=true", "tolvar://eq?g=",
                            "tolvar://eq?g=1:t=o]", "tolvar://eq?g=3,lavfi=[sine]", "tolvar://eq?g=1%2Clavfi%3D%5B"}) {
        // The list covers a word among numbers, a foreign scheme, a missing and an empty `g`, and
        // filter syntax both plain and percent-encoded. In the last one %2C, %3D and %5B stand for
        // a comma, an equals sign and a bracket.
        EXPECT_FALSE(PlaybackService::parseEqShare(bad)) << bad;
    }

    platform::FakeMediaEngine engine;
    PlaybackService service(PlaybackEnv{.engine = &engine});
    service.setEqPreset({7, 6, 5, 3, 1});
    service.setEqEnabled(true);
    // Five preset values come out as ten, because the text names each band with one decimal. These
    // gains need no more than that, so reading the text back gives exactly the same set.
    EXPECT_EQ(service.eqShareText(), "tolvar://eq?on=true&g=7.0,6.0,5.0,3.0,1.0,0.0,0.0,0.0,0.0,0.0");
    EXPECT_EQ(*PlaybackService::parseEqShare(service.eqShareText()), service.eqGains);
}

TEST(Equaliser, AppliesToThePlayingClipAndRecoversFromARefusal) {
    platform::FakeMediaEngine engine;
    bool refuse = true;
    // The lambda holds `refuse` by reference, so changing the variable later changes the engine's
    // answer without a new handler.
    engine.refuseFilter = [&](const QString &) { return refuse; };
    PlaybackService service(PlaybackEnv{.engine = &engine});
    service.setEqPreset({3});
    service.setEqEnabled(true);
    // Support is learned from the engine's answer, and with no clip there has been none, so the
    // flag is still true although the engine would refuse.
    EXPECT_TRUE(service.eqSupported) << "nothing plays: the settings are only stored";

    QCoro::waitFor(service.playMusic("c1", song(), 0, "https://media.example/a.mp3", std::nullopt));
    settle();
    platform::FakePlayer *player = engine.last();
    // Starting the clip sends the stored settings to the engine for the first time, and its
    // refusal clears the flag. The clip itself goes on being the current one.
    EXPECT_FALSE(service.eqSupported);
    EXPECT_EQ(player->properties.value("af"), "") << "a refused filter leaves the clip unfiltered";

    refuse = false;
    // A changed gain makes the service try again despite the earlier refusal. The filter that
    // arrives also holds the 3.0 of the preset, so the refusal did not discard the stored gains.
    service.setEqGain(1, 2);
    settle();
    EXPECT_TRUE(service.eqSupported);
    EXPECT_EQ(player->properties.value("af"), "lavfi=[equalizer=f=31:t=o:w=1.1:g=3.0,equalizer=f=62:t=o:w=1.1:g=2.0]");

    service.setEqEnabled(false);
    settle();
    EXPECT_EQ(player->properties.value("af"), "");
    EXPECT_TRUE(player->calls.contains("set:af=")) << "switching off sets the empty filter";
}

// Records what the cache asks for; its reads answer with `answer`.
struct Reads {
    QStringList asked;
    // Left unset, it stands for a read that found nothing.
    std::optional<QByteArray> answer;
    // The path is taken by value because the coroutine suspends below and a reference could be
    // gone when it resumes. The request is recorded before that, so `asked` shows it even while
    // the read is pending.
    QCoro::Task<std::optional<QByteArray>> local(QString path) {
        asked << "local:" + path;
        QTimer later;  // a file read ends on a later turn of the loop
        later.setSingleShot(true);
        later.start(0);
        co_await later;
        co_return answer;
    }
    // Finishes without suspending and with no data, so a fetched source ends as a failed load.
    QCoro::Task<std::optional<QByteArray>> remote(QString address) {
        asked << address;
        co_return std::nullopt;
    }
    // The callbacks are bound to this object, so it must outlive the service. The tests declare
    // `Reads` first, and locals are destroyed in reverse order.
    PlaybackEnv env() {
        PlaybackEnv e;
        e.readLocal = std::bind_front(&Reads::local, this);
        e.fetchRemote = std::bind_front(&Reads::remote, this);
        return e;
    }
};

TEST(TagCache, TwoAsksStartOneLoadAndNotifyOnce) {
    Reads reads;
    reads.answer = clipwriter::id3Tags("Title", "Artist", clipwriter::png());
    PlaybackService service(reads.env());
    QSignalSpy changes(&service, &PlaybackService::changed);
    MediaFile file;
    file.name = "a.mp3";
    file.path = "/music/a.mp3";
    // Both asks come before the event loop runs, so the first read is still waiting on its timer
    // when the second arrives. Neither can return tags yet, and the second has to join the pending
    // load.
    EXPECT_FALSE(service.trackTags(file, file.path));
    EXPECT_FALSE(service.trackTags(file, file.path));
    settle();
    EXPECT_EQ(reads.asked, QStringList({"local:/music/a.mp3"}));
    EXPECT_EQ(changes.size(), 1);
    // Once the load has ended the same call answers from the cache, without another entry in
    // `asked`.
    EXPECT_EQ(service.trackTags(file, file.path)->title, QString("Title"));
}

// Of the four sources just the https one may reach a reader. "/media/a.mp3" looks like a local
// path but belongs to the server, so it must not show up as a "local:" request.
TEST(TagCache, OnlyHttpsIsFetchedAndServerPathsAreNotReadLocally) {
    Reads reads;
    PlaybackService service(reads.env());
    const char *sources[] = {"http://media.example/a.mp3", "blob:xyz", "/media/a.mp3", "https://media.example/b.mp3"};
    int n = 0;
    for (const char *source : sources) {
        MediaFile file;
        file.name = QString("f%1.mp3").arg(n++);
        // The names differ, so the sources are not taken for one and the same file.
        file.size = 1;
        service.trackTags(file, QString(source));
    }
    settle();
    EXPECT_EQ(reads.asked, QStringList({"https://media.example/b.mp3"}));
    // Refused sources and the failed fetch both have to finish their load, or the count would stay
    // above 0.
    EXPECT_EQ(service.tagLoadsRunning(), 0) << "every key ended as the empty tags";
}

}  // namespace

}  // namespace playback_eq_test
