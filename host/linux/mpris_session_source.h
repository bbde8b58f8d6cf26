#pragma once
// The Linux media session: the MPRIS players on the session bus, read over Qt D-Bus on a
// connection of the reader's worker alone. Every call times out after 500 ms. Without a session
// bus the connection is tried again only every 30 s: finding none may start a helper process
// (the bus's autolaunch), which a poll every second must not repeat. While there is no bus, or no
// player on it, the source is quiet: a watch of the players' names wakes the worker when one comes.

#include "host/media_session_source.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace host {

class MprisSessionSource : public MediaSessionSource {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int kCallTimeoutMs = 500;
    /// After a failed attempt the bus is tried again no sooner than this, doubled after each
    /// further failure up to `kReconnectAfterMost`: a session without a bus (where every attempt
    /// starts a bus launcher) stays asleep.
    static constexpr std::chrono::seconds kReconnectAfter{30};
    static constexpr std::chrono::seconds kReconnectAfterMost{480};

    /// `now` is the steady clock and `address` the session bus unless a test passes its own.
    /// Made on a thread with an event loop (the UI thread), where the watch of the players'
    /// names is delivered; without one the source is never quiet and polls.
    explicit MprisSessionSource(Clock now = {}, QString address = {});
    ~MprisSessionSource() override;

    void attachWorker() override;
    void detachWorker() override;
    void setWake(std::function<void()> wake) override;
    bool quiet() const override;
    bool read(MediaSessionReading &reading) override;
    std::string fetchArt(std::size_t maxBytes) override;
    /// How many times a connection to the bus was tried (tests).
    int connectAttempts() const { return _attempts; }

private:
    bool _connect();
    void _watchPlayers();

    Clock _now;
    QString _address;  // empty: the session bus
    QString _connectionName;
    QString _artFile;  // local file of the cover of the player last read, or empty
    std::optional<std::chrono::steady_clock::time_point> _failedAt;  // the last attempt that found no bus
    int _attempts = 0;
    int _failures = 0;  // attempts in a row that found no bus
    // Follows the appearance and departure of players' names on the worker's connection; lives
    // on the thread that made the source, which alone touches it and `_wake`.
    std::unique_ptr<QDBusServiceWatcher> _watcher;
    std::function<void()> _wake;
    std::atomic<bool> _watching{false};  // the watch is set up on the current connection
    bool _quiet = false;                 // the worker's: the last read found no bus, or no player while watched
};

}  // namespace host
