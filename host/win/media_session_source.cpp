// The Windows media session for the now-playing reader: the system's media-session manager,
// read on the reader's worker in the multi-threaded COM apartment. Every wait for the system is
// bounded (2 s, then the operation is cancelled and the poll fails). Compilers without the
// C++/WinRT projection of Windows.Media.Control (MinGW-w64) build the rest and see no session.

#include "host/media_session_source.h"
#include "host/media_ticks.h"

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <stdexcept>
#include <string>

#if __has_include(<winrt/Windows.Media.Control.h>)
#define HADREL_WINRT_MEDIA 1
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Media.Control.h>
#include <winrt/Windows.Storage.Streams.h>
#endif

namespace host {
namespace {

constexpr DWORD kWaitMs = 2000;

// Set by an operation's completion handler; the handler may run after the worker gave up, so
// it is shared with it.
class Completion {
public:
    Completion()
        : _event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Completion() {
        if (_event) CloseHandle(_event);
    }
    Completion(const Completion &) = delete;
    Completion &operator=(const Completion &) = delete;
    void signal() {
        if (_event) SetEvent(_event);
    }
    /// Whether the operation completed within `ms`.
    bool wait(DWORD ms) { return _event && WaitForSingleObject(_event, ms) == WAIT_OBJECT_0; }

private:
    HANDLE _event;
};

#ifdef HADREL_WINRT_MEDIA
namespace control = winrt::Windows::Media::Control;
namespace streams = winrt::Windows::Storage::Streams;

std::string utf8(const winrt::hstring &text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    }
    return out;
}

// Waits at most kWaitMs for `operation`; a late one is cancelled and the wait throws.
template <typename Operation>
auto finish(Operation operation) {
    auto done = std::make_shared<Completion>();
    operation.Completed([done](auto &&, auto &&) { done->signal(); });
    if (!done->wait(kWaitMs)) {
        operation.Cancel();
        throw std::runtime_error("media session: the system did not answer in time");
    }
    return operation.GetResults();
}
#endif

class WinMediaSessionSource : public MediaSessionSource {
public:
    void attachWorker() override {
        // Without the apartment the worker reads nothing and reports no session.
        const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        _apartment = SUCCEEDED(joined);
    }
    void detachWorker() override {
#ifdef HADREL_WINRT_MEDIA
        _properties = nullptr;
        _manager = nullptr;
#endif
        if (_apartment) CoUninitialize();
        _apartment = false;
    }

    bool read(MediaSessionReading &reading) override {
        if (!_apartment) return true;
#ifdef HADREL_WINRT_MEDIA
        _properties = nullptr;
        try {
            if (!_manager) _manager = finish(control::GlobalSystemMediaTransportControlsSessionManager::RequestAsync());
            const auto session = _manager.GetCurrentSession();
            if (!session) return true;
            const auto properties = finish(session.TryGetMediaPropertiesAsync());
            const auto timeline = session.GetTimelineProperties();
            const auto playback = session.GetPlaybackInfo();
            reading.hasSession = true;
            reading.appId = utf8(session.SourceAppUserModelId());
            reading.title = utf8(properties.Title());
            reading.artist = utf8(properties.Artist());
            reading.album = utf8(properties.AlbumTitle());
            if (const auto type = properties.PlaybackType()) {
                if (type.Value() == winrt::Windows::Media::MediaPlaybackType::Music) reading.mediaType = "music";
                if (type.Value() == winrt::Windows::Media::MediaPlaybackType::Video) reading.mediaType = "video";
            }
            const std::int64_t start = timeline.StartTime().count();
            reading.positionMs = media_ticks::positionMs(timeline.Position().count(), start);
            reading.positionUpdatedAtMs =
                media_ticks::updatedAtMs(timeline.LastUpdatedTime().time_since_epoch().count());
            reading.durationMs = media_ticks::durationMs(timeline.EndTime().count(), start);
            reading.playing =
                playback.PlaybackStatus() == control::GlobalSystemMediaTransportControlsSessionPlaybackStatus::Playing;
            _properties = properties;
            return true;
        } catch (...) {
            // The next poll asks for a new manager.
            _manager = nullptr;
            return false;
        }
#else
        (void)reading;
        return true;
#endif
    }

    std::string fetchArt(std::size_t maxBytes) override {
#ifdef HADREL_WINRT_MEDIA
        if (!_properties) return {};
        try {
            const auto thumbnail = _properties.Thumbnail();
            if (!thumbnail) return {};
            const auto stream = finish(thumbnail.OpenReadAsync());
            const auto size = static_cast<std::uint32_t>(stream.Size());
            if (size < 1 || size > maxBytes) return {};
            streams::Buffer buffer(size);
            const auto filled = finish(stream.ReadAsync(buffer, size, streams::InputStreamOptions::None));
            std::string bytes(filled.Length(), '\0');
            streams::DataReader::FromBuffer(filled).ReadBytes(winrt::array_view<std::uint8_t>(
                reinterpret_cast<std::uint8_t *>(bytes.data()), static_cast<std::uint32_t>(bytes.size())));
            return bytes;
        } catch (...) {
            return {};
        }
#else
        (void)maxBytes;
        return {};
#endif
    }

private:
    bool _apartment = false;
#ifdef HADREL_WINRT_MEDIA
    control::GlobalSystemMediaTransportControlsSessionManager _manager{nullptr};
    control::GlobalSystemMediaTransportControlsSessionMediaProperties _properties{nullptr};
#endif
};

}  // namespace

std::unique_ptr<MediaSessionSource> makeMediaSessionSource() { return std::make_unique<WinMediaSessionSource>(); }

}  // namespace host
