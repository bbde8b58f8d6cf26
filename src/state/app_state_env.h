#pragma once
// What a window's AppState takes from its surroundings: the preferences, the secure store, the
// application-support folder and the delays of its background work. Tests, benchmarks and each
// window pass their own; every unset member gets its process default.

#include "models/message_media.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AdaptiveQuality;
class AppState;
class CallSignaling;
class CallTime;
class CallSession;
class Completion;
class MediaGate;
class NotifyService;
class QUrl;
class SettingsFiles;
class SfxPool;
class UpdateService;

namespace l10n {
class L10n;
}

namespace platform {
class Engine;
class MediaEngine;
class Messenger;
class PreferencesStore;
class RtcClient;
class SaveDialog;
class SecureStore;
class WakeLock;
}  // namespace platform

struct AppStateEnv {
    platform::PreferencesStore *preferences{};  // PreferencesStore::instance()
    platform::SecureStore *secureStore{};       // SecureStore::instance(); holds the snapshot key
    QString supportDir{};                       // AppFolders::applicationSupportDir()
    // The chat-list snapshot is written this long after the last change, a chat's history
    // this long after the last change of that chat; the periodic sync ticks at its interval.
    std::chrono::milliseconds chatsSnapshotDelay{2000};
    std::chrono::milliseconds historySnapshotDelay{3000};
    std::chrono::milliseconds autoSyncInterval{10000};
    // A chat's read mark reaches the server at most once in this long (the newest position).
    std::chrono::milliseconds readMarkInterval{1000};
    // A long chat list is refreshed in slices of the UI thread's time this long, the event loop
    // running between them (tests shorten it to see the slices).
    std::chrono::milliseconds chatRefreshSlice{4};
    // A chat's first history load waits this long for its offline snapshot before it asks the
    // server anyway, and this long for one server page before it counts as failed.
    std::chrono::milliseconds historyRestoreLimit{5000};
    std::chrono::milliseconds historyPageLimit{30000};
    // The service's web address and the check of which addresses may carry the sign-in token;
    // tests point both at a loopback server.
    QString httpBase{};                                       // serverHttpBase()
    std::function<bool(const QUrl &)> mayCarryCredentials{};  // mayCarryCredentials()
    l10n::L10n *l10n{};                                       // L10n::current() when the state needs it
    SettingsFiles *files{};                                   // the desktop's save dialog and file picker
    Completion *stickerRestoreGate{};                         // when set, the sticker restore waits for it (tests)
    // The window's media: the player engine (MediaEngine::instance()), the calls' gate (the
    // window's; none is never held) and the messenger of its native channels (none: calls fail).
    platform::MediaEngine *mediaEngine{};
    MediaGate *mediaGate{};
    platform::Messenger *messenger{};
    // The window's media room in use (its ModuleScope's); none: the state keeps one of its own.
    CallSession *callSession{};
    SfxPool *sfxPool{};        // the window's interface-sound players; none: no interface sounds
    UpdateService *updates{};  // the process's update service (UpdateService::instance())
    // The window's adaptive quality (its ModuleScope's); none: the state keeps one that never
    // starts, so blur and effects stay on.
    AdaptiveQuality *adaptiveQuality{};
    // The window's desktop notifications (its ModuleScope's); none: the state keeps one that is
    // never set up, so it shows nothing.
    NotifyService *notifications{};
    platform::SaveDialog *saveDialog{};  // the save-as dialog of attachments; none: SaveDialog::desktop()
    // The audio picker of pickProfileMusic; none: AppState::audioPicker.
    std::function<QCoro::Task<QList<MediaFile>>()> pickAudio{};
    std::function<bool()> systemPrefersDark{};
    // The call engine's requests (none: the call service on the process's channel), its clock
    // and timers (none: the system's), the media client and the screen wake lock of its rooms
    // (none: the process's). Tests script the first and drive the second by hand.
    std::function<std::unique_ptr<CallSignaling>(AppState &)> callSignaling{};
    CallTime *callTime{};
    platform::RtcClient *rtcClient{};
    platform::WakeLock *wakeLock{};
    platform::Engine *engine{};  // the window's engine: a closed call room goes after its next frame  // the desktop's
                                 // brightness; none: the platform's check
};
