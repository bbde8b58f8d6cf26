#pragma once
// The Linux media session: the MPRIS players on the session bus, read over Qt D-Bus on a
// connection of the reader's worker alone. Every call times out after 500 ms. Without a session
// bus the connection is tried again only every 30 s: finding none may start a helper process
// (the bus's autolaunch), which a poll every second must not repeat.

#include "host/media_session_source.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace host {

class MprisSessionSource : public MediaSessionSource {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int kCallTimeoutMs = 500;
    static constexpr std::chrono::seconds kReconnectAfter{30};

    /// `now` is the steady clock and `address` the session bus unless a test passes its own.
    explicit MprisSessionSource(Clock now = {}, QString address = {});

    void attachWorker() override;
    void detachWorker() override;
    bool read(MediaSessionReading &reading) override;
    std::string fetchArt(std::size_t maxBytes) override;
    /// How many times a connection to the bus was tried (tests).
    int connectAttempts() const { return _attempts; }

private:
    bool _connect();

    Clock _now;
    QString _address;  // empty: the session bus
    QString _connectionName;
    QString _artFile;  // local file of the cover of the player last read, or empty
    std::optional<std::chrono::steady_clock::time_point> _failedAt;  // the last attempt that found no bus
    int _attempts = 0;
};

}  // namespace host
