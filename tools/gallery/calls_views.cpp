// Gallery views of the calls section in both themes: idle, recording the echo test, and playing
// it back (over the fake recorder and media engine, so no device is opened).

#include "gallery.h"

#include "platform/audio_recorder/fake_audio_recorder.h"
#include "platform/media_player/fake_media_engine.h"
#include "src/features/settings/calls_section.h"
#include "src/features/settings/settings.h"
#include "src/state/app_state.h"

#include <QCoreApplication>
#include <QPainter>

namespace calls_views {

namespace {

// Puts the settings screen on a prepared AppState and drives its echo test just far enough for the
// wanted look. Static initialization registers one builder for each pair of theme and look. When
// run, a builder installs the fakes, shows a host, lets the event loop turn and then steps the
// section from idle to recording to playing. The fakes go in before the host exists, because the
// section makes its recorder while the host is being brought up.
const QSize kDesktop(1280, 800);

enum class Look { idle, recording, playing };

class CallsHost : public QWidget {
public:
    explicit CallsHost(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->overlays.own.name = QStringLiteral("Ада Лавлейс");
        state->overlays.own.user = QStringLiteral("@ada");
        state->overlays.own.initials = QStringLiteral("АЛ");
        state->openSettings();
        state->setSettingsSection(QStringLiteral("calls"));
        resize(kDesktop);
        screen = new SettingsScreen(*state, this);
        screen->setGeometry(rect());
    }
    AppState *state;
    SettingsScreen *screen;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panel); }
};

// One engine serves all the views: as a function static it is made on first use and outlives any
// single host, which matters because setInstance is handed a bare pointer.
platform::FakeMediaEngine &fakeEngine() {
    static platform::FakeMediaEngine engine;
    return engine;
}

QWidget *callsSection(AppTheme theme, Look look) {
    auto shared = std::make_shared<platform::FakeAudioRecorder::Shared>();
    platform::AudioRecorder::setFactory([shared] { return std::make_unique<platform::FakeAudioRecorder>(shared); });
    platform::MediaEngine::setInstance(&fakeEngine());
    auto *host = new CallsHost(theme);
    host->show();
    QCoreApplication::processEvents();
    platform::AudioRecorder::setFactory({});  // the section made its recorder by now
    auto *section =
        dynamic_cast<settings::CallsSection *>(host->findChild<QWidget *>(QStringLiteral("SettingsSection")));
    if (!section || look == Look::idle) return host;
    section->echo()._echoTest();
    QCoreApplication::processEvents();
    // Playback is reached only through recording: the test was started above, and firing its timer
    // by hand moves it on without waiting in real time.
    if (look == Look::playing) section->echo().fireTimer();
    QCoreApplication::processEvents();
    return host;
}

const bool kRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        // The builder runs after these loops have ended, so it captures plain copies by value; a
        // structured binding itself cannot be captured before C++20.
        const AppTheme t = theme;
        for (const auto &[name, look] : {std::pair{"idle", Look::idle}, std::pair{"recording", Look::recording},
                                         std::pair{"playing", Look::playing}}) {
            const Look one = look;
            Gallery::add({QStringLiteral("settings_calls_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)),
                          kDesktop, [t, one] { return callsSection(t, one); }});
        }
    }
    return true;
}();

}  // namespace

}  // namespace calls_views
