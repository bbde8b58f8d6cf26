#pragma once
// What the now-playing reader's worker asks of the system's media session, one poll at a time:
// the current session's fields and its cover picture, and whether it may sleep until woken. Free of Qt, so that the
// Windows half (the media-session manager) can implement it as well as the Linux one (MPRIS over D-Bus).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host {

/// One poll's view of the current session; all text UTF-8, times in milliseconds.
struct MediaSessionReading {
    bool hasSession = false;
    std::string appId;
    std::string title;
    std::string artist;
    std::string album;
    std::string mediaType;  // "music", "video" or empty
    std::int64_t positionMs = 0;
    std::int64_t positionUpdatedAtMs = 0;  // since 1970-01-01 UTC; 0 when unknown
    std::int64_t durationMs = 0;
    bool playing = false;
};

/// Used by the reader's worker thread only. Every call to the system is bounded in time, so that
/// a media application that stops answering holds a poll up for a bounded while at most.
class MediaSessionSource {
public:
    virtual ~MediaSessionSource() = default;
    /// Run on the worker before its first poll and after its last.
    virtual void attachWorker() {}
    virtual void detachWorker() {}
    /// Given once by the reader, before the worker starts: what ends the worker's sleep early. A
    /// source that watches the system for new sessions calls it (from any thread) when one may
    /// have appeared.
    virtual void setWake(std::function<void()> wake) { (void)wake; }
    /// Asked on the worker after each `read`: true when there is nothing to follow (no session,
    /// or no system to ask) and the source calls the wake-up when a session may have appeared.
    /// The worker then reads again only when woken, or after a long while at the latest.
    virtual bool quiet() const { return false; }
    /// Reads the current session into `reading` (left as constructed when there is none). False
    /// when a call to the system failed: the poll then changes nothing.
    virtual bool read(MediaSessionReading &reading) = 0;
    /// The cover picture of the session the last `read` found, 1 to `maxBytes` bytes; empty
    /// when there is none, it is larger or it cannot be read.
    virtual std::string fetchArt(std::size_t maxBytes) = 0;
};

/// The platform's source.
std::unique_ptr<MediaSessionSource> makeMediaSessionSource();

}  // namespace host
