#include "platform/media_player/mpv_media_engine.h"

#include "platform/media_player/mpv_player.h"
#include "platform/media_player/mpv_video_surface.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>

namespace platform {

QString platformAudioOutputs() {
#if defined(Q_OS_WIN)
    return QStringLiteral("wasapi,null");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("coreaudio,null");
#else
    return QStringLiteral("pipewire,pulse,alsa,null");
#endif
}

int MpvMediaEngine::liveHandles() { return mpvHandlesAlive(); }

void MpvMediaEngine::initialize() {
    // mpv_create refuses to run under any other numeric locale, and Qt sets the locale from the
    // environment when the application starts.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *probe = mpv_create();
    if (!probe) throw std::runtime_error("the media engine could not be created");
    mpv_destroy(probe);
}

Player *MpvMediaEngine::createPlayer(PlayerConfig config) { return new MpvPlayer(_options, config); }

VideoSurface *MpvMediaEngine::createVideoSurface(Player &player) {
    auto *mpv = qobject_cast<MpvPlayer *>(&player);
    if (!mpv) return nullptr;
    return new MpvVideoSurface(*mpv);
}

}  // namespace platform
