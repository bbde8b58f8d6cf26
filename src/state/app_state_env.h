#pragma once
// What a window's AppState takes from its surroundings: the preferences, the secure store, the
// application-support folder and the delays of its background work. Tests, benchmarks and each
// window pass their own; every unset member gets its process default.

#include <QString>

#include <chrono>

namespace platform {
class PreferencesStore;
class SecureStore;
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
};
