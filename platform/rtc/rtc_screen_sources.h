#pragma once
// The screens and windows that can be shared: screens from Qt with thumbnails of their picture,
// windows on X11 from the window manager's client list (through xcb on Qt's own connection),
// none elsewhere. With synthetic media, one "Synthetic screen". UI thread only.

#include "platform/rtc/rtc_client.h"

#include <QObject>
#include <QTimer>

namespace platform {

class RtcScreenSources : public QObject {
    Q_OBJECT
public:
    RtcScreenSources();

    QList<RtcScreenSource> list(RtcScreenSourceType type, QSize thumbnailSize, bool synthetic) const;
    /// Re-grabs the thumbnails of the last listed sources every 2 s while on.
    void setWatching(bool on);

    /// The X11 window id of a "window:<xid>" source, the screen index of a "screen:<n>" one.
    static bool isWindow(const QString &id);
    static quint64 windowId(const QString &id);
    static int screenIndex(const QString &id);
    static constexpr auto kSyntheticId = "synthetic-screen";

Q_SIGNALS:
    void thumbnailChanged(platform::RtcScreenSource source);

private:
    void _regrab();

    QTimer _timer;
    mutable QList<std::pair<RtcScreenSource, RtcScreenSourceType>> _listed;
    mutable QSize _size{320, 180};
    mutable bool _synthetic = false;
};

}  // namespace platform
