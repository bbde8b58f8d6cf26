#pragma once
// The host's channel "tolvar/now_playing" on the main window's engine, through which the
// application's activity provider reads what the system's media session plays
// ("getNowPlaying"). Until the session is read here, every method answers "not implemented";
// the application treats that as no activity.

#include "platform/engine/method_channel.h"

namespace host {

class MediaSessionReader {
public:
    static constexpr char kChannel[] = "tolvar/now_playing";

    /// Installs the channel's handler on `messenger`, which must outlive the reader.
    explicit MediaSessionReader(platform::Messenger &messenger);
    /// Removes the handler, so that no call reaches a freed object.
    virtual ~MediaSessionReader();
    MediaSessionReader(const MediaSessionReader &) = delete;
    MediaSessionReader &operator=(const MediaSessionReader &) = delete;

protected:
    virtual QVariant handle(const QString &method, const QVariant &arguments);

private:
    platform::MethodChannel _channel;
};

}  // namespace host
