#pragma once
// The Linux media session: the MPRIS players on the session bus, read over Qt D-Bus on a
// connection of the reader's worker alone. Every call times out after 500 ms.

#include "host/media_session_source.h"

#include <QString>

namespace host {

class MprisSessionSource : public MediaSessionSource {
public:
    static constexpr int kCallTimeoutMs = 500;

    void attachWorker() override;
    void detachWorker() override;
    bool read(MediaSessionReading &reading) override;
    std::string fetchArt(std::size_t maxBytes) override;

private:
    bool _connect();

    QString _connectionName;
    QString _artFile;  // local file of the cover of the player last read, or empty
};

}  // namespace host
