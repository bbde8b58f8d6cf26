/*
 * Records a short piece from the microphone and plays it back, one test at a time. _echoTest()
 * starts the recorder and arms a one-shot timer; its end runs _playBack(), which opens the file in
 * a player, and the duration found there arms the same timer for _finish(). _state tells the
 * owner's row what to show, and changed() announces each new state. The coroutines can outlive the
 * object, so they look at a guarded pointer after a wait before touching members.
 */
#include "features/settings/echo_test.h"

#include "l10n/l10n.h"
#include "platform/audio_recorder/audio_recorder.h"
#include "platform/files/app_folders.h"
#include "platform/media_player/media_player.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

#include <utility>

// The recorder is made from _env because `env` has already been moved from; _env must therefore be
// initialised before _recorder.
EchoTest::EchoTest(EchoTestEnv env, QObject *parent)
    : QObject(parent),
      _env(std::move(env)),
      _recorder(_env.makeRecorder ? _env.makeRecorder() : platform::AudioRecorder::create()) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // The step is taken out of _then before it runs, since it may arm the next wait or, as
        // _finish() does, clear _then while it is still executing.
        if (auto then = std::exchange(_then, {})) then();
    });
}

// Takes the test apart without _finish(), so no changed() goes out during destruction.
EchoTest::~EchoTest() {
    _timer.stop();
    _then = {};
    QObject::disconnect(_durationWatch);
    // Releasing the device ends a running recording; it is never played back.
    if (_recorder) _recorder->release();
    _recorder.reset();
    _disposePlayer();
}

QString EchoTest::rowValue() const {
    switch (_state) {
    case EchoState::recording: return l10n::tr("Запись…");
    case EchoState::playing: return l10n::tr("Воспроизведение…");
    case EchoState::idle:
    case EchoState::starting: break;
    }
    return l10n::tr("Начать");
}

// Runs the waiting step at once, just as the timeout would; does nothing when no wait is running.
void EchoTest::fireTimer() {
    if (!_timer.isActive()) return;
    _timer.stop();
    if (auto then = std::exchange(_then, {})) then();
}

void EchoTest::_setState(EchoState state) {
    if (_state == state) return;
    _state = state;
    Q_EMIT changed();
}

// There is a single pending step: a new wait replaces the earlier step and restarts the timer.
void EchoTest::_wait(int ms, std::function<void()> then) {
    _then = std::move(then);
    _timer.start(ms);
}

QCoro::Task<> EchoTest::_echoTest() {
    // One test at a time: "starting" covers the permission request and the recorder's start,
    // during which the row still reads "Начать".
    if (_state != EchoState::idle || !_recorder) co_return;
    QPointer<EchoTest> self(this);
    // Set before the first wait, so a second tap during the permission request is turned away by
    // the check above.
    _setState(EchoState::starting);
    try {
        const bool granted = co_await _recorder->hasPermission();
        if (!self) co_return;
        if (!granted) {
            _setState(EchoState::idle);
            co_return;
        }
        const QString folder = _env.tempFolder ? _env.tempFolder() : platform::AppFolders::privateTempDir();
        // Caught below like a failed recorder start: logged, and the state returns to idle.
        if (folder.isEmpty()) throw platform::AudioRecorderError("no private temporary folder");
        _path = folder + QLatin1Char('/') + QLatin1String(kFileName);
        // Each test writes a new file: whatever lies at the name (an old recording, a link) goes.
        const QFileInfo old(_path);
        if (old.exists() || old.isSymLink()) QFile::remove(_path);
        // Held from before the recorder starts until _finish() or a failed start, so it spans the
        // recording and the playback.
        _held = FileInUse(_path);
        co_await _recorder->start(_path, platform::AudioRecordConfig{.bitRate = 128000,
                                                                     .sampleRate = 44100,
                                                                     .channels = 2,
                                                                     .autoGain = false,
                                                                     .echoCancel = false,
                                                                     .noiseSuppress = false});
        if (!self) co_return;
        _setState(EchoState::recording);
        _wait(kRecordMs, [this] { _playBack(); });
    } catch (const std::exception &error) {
        // The failure may arrive after the object is gone, so this comes before any member is
        // used.
        if (!self) co_return;
        qCWarning(lcMedia) << "echo test did not start:" << error.what();
        _held.release();
        _setState(EchoState::idle);
    } catch (...) {
        if (!self) co_return;
        _held.release();
        _setState(EchoState::idle);
    }
}

QCoro::Task<> EchoTest::_playBack() {
    QPointer<EchoTest> self(this);
    try {
        // A failed stop does not end the test; playback of the file is still tried.
        if (_recorder) co_await _recorder->stop();
    } catch (const std::exception &error) {
        if (self) qCWarning(lcMedia) << "echo test recording did not stop:" << error.what();
    } catch (...) {}
    if (!self) co_return;
    if (_path.isEmpty()) {
        _finish();
        co_return;
    }
    _setState(EchoState::playing);
    const auto held = [this] { return _env.gateHeld && _env.gateHeld(); };
    if (held()) {
        _finish();
        co_return;
    }
    platform::Player *player = nullptr;
    if (_env.makePlayer) {
        player = _env.makePlayer();
    } else {
        platform::MediaEngine &engine = platform::MediaEngine::instance();
        try {
            ensureMediaEngine(nullptr, engine);
            player = engine.createPlayer({.video = false});
        } catch (const std::exception &error) {
            qCWarning(lcMedia) << "echo test has no player:" << error.what();
        }
    }
    if (!player) {
        _finish();
        co_return;
    }
    _player = player;
    // The gate may have closed since the first look. _player is already set, so _finish() disposes
    // the new player.
    if (held()) {
        _finish();
        co_return;
    }
    connect(player, &platform::Player::errorOccurred, this, [this, player](const QString &) {
        // A late error from a player already given up must not end a newer test.
        if (_player == player) _finish();
    });
    try {
        co_await player->open(platform::MediaSource::localFile(_path), true);
    } catch (const std::exception &error) {
        if (!self) co_return;
        qCWarning(lcMedia) << "echo test playback failed:" << error.what();
        if (_player == player) _finish();
        co_return;
    }
    // An error during the opening may already have run _finish(), which clears _player.
    if (!self || _player != player) co_return;
    _awaitDuration();
}

// The duration is either known, announced later or never told within kDurationWaitMs.
// _afterDuration() disconnects the signal and stops the timer, so only the first answer counts.
void EchoTest::_awaitDuration() {
    const qint64 known = std::chrono::duration_cast<std::chrono::milliseconds>(_player->currentDuration()).count();
    if (known > 0) return _afterDuration(known);
    _durationWatch = connect(_player, &platform::Player::durationChanged, this, [this](platform::MediaTime duration) {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
        if (ms > 0) _afterDuration(ms);
    });
    _wait(kDurationWaitMs, [this] { _afterDuration(0); });
}

void EchoTest::_afterDuration(qint64 durationMs) {
    QObject::disconnect(_durationWatch);
    _timer.stop();
    // The sum is capped while still 64-bit: 3000000000 ms becomes 2147483647, where a plain cast
    // to int could turn negative. A duration of 0 means unknown and takes kNoDurationMs.
    const int ms =
        durationMs > 0 ? static_cast<int>(std::min<qint64>(durationMs + kAfterDurationMs, INT_MAX)) : kNoDurationMs;
    _wait(ms, [this] { _finish(); });
}

void EchoTest::_finish() {
    _timer.stop();
    _then = {};
    QObject::disconnect(_durationWatch);
    _held.release();
    _disposePlayer();
    // Comes last, so whoever starts a new test on changed() finds the old timer, file hold and
    // player already released.
    _setState(EchoState::idle);
}

// An error raised during dispose() finds _player null, fails the handler's comparison and does not
// enter _finish() again.
void EchoTest::_disposePlayer() {
    // Forgotten before it is disposed, so that no later step disposes it again.
    if (QPointer<platform::Player> player = std::exchange(_player, nullptr)) player->dispose();
}
