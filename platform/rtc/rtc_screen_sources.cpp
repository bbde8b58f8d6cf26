/*
 * Lists what can be shared and keeps the thumbnails of listed screens fresh. A call to list()
 * builds the sources and also remembers them with their type, the thumbnail size and the synthetic
 * flag. While watching is on, the timer runs _regrab over that remembered list and emits each
 * screen with its new picture, so list() has to come first for there to be anything to refresh.
 * The id strings made here are parsed back by windowId and screenIndex.
 */
#include "platform/rtc/rtc_screen_sources.h"

#include "platform/camera/synthetic_media.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#if defined(HADREL_RTC_XCB)
#include <xcb/xcb.h>
#endif

namespace platform {

namespace rtc_screen_sources {

constexpr int kRegrabMs = 2000;

// Fits the picture inside `size` without distortion: 1920x1080 into 320x320 gives 320x180.
QImage scaled(const QImage &picture, QSize size) {
    if (picture.isNull()) return {};
    return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage screenPicture(int index, QSize size) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    // A remembered index can outlive its screen when a monitor is unplugged; the result is then a
    // null image.
    if (index < 0 || index >= screens.size()) return {};
    return scaled(screens.at(index)->grabWindow(0).toImage(), size);
}

#if defined(HADREL_RTC_XCB)
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    // The 1 asks for existing atoms only, so a name nobody has interned yields 0 instead of being
    // created. The reply is allocated by xcb and must be freed here.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : 0;
    free(reply);
    return result;
}

QByteArray property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // The length is counted in 4-byte units, so at most 256 KiB are read. A missing property,
    // another type or a failed request all give an empty array.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1 << 16), nullptr);
    QByteArray value;
    if (reply)
        value =
            QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

QList<RtcScreenSource> x11Windows() {
    QList<RtcScreenSource> windows;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The connection belongs to Qt and must not be closed here.
    if (!x11 || !x11->connection()) return windows;
    xcb_connection_t *connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return windows;
    const xcb_atom_t clients = atom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t nameAtom = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (!clients || !nameAtom) return windows;
    const QByteArray list = property(connection, screens.data->root, clients, XCB_ATOM_WINDOW);
    const auto *ids = reinterpret_cast<const xcb_window_t *>(list.constData());
    // The bytes are packed 4-byte window ids, so a 12-byte list holds three; an empty list skips
    // the loop.
    for (qsizetype i = 0; i < list.size() / qsizetype(sizeof(xcb_window_t)); ++i) {
        const QString name = QString::fromUtf8(property(connection, ids[i], nameAtom, utf8));
        // Also drops a window that closed after the client list was read, since its name can no
        // longer be fetched.
        if (name.isEmpty()) continue;
        windows.append({QStringLiteral("window:%1").arg(ids[i]), name, {}});
    }
    return windows;
}
#endif

}  // namespace rtc_screen_sources

RtcScreenSources::RtcScreenSources() {
    _timer.setInterval(rtc_screen_sources::kRegrabMs);
    QObject::connect(&_timer, &QTimer::timeout, this, &RtcScreenSources::_regrab);
}

bool RtcScreenSources::isWindow(const QString &id) { return id.startsWith(QLatin1String("window:")); }
// Skips the 7 characters of the prefix: "window:4194311" gives 4194311. Other ids and unreadable
// numbers give 0.
quint64 RtcScreenSources::windowId(const QString &id) { return isWindow(id) ? id.mid(7).toULongLong() : 0; }
int RtcScreenSources::screenIndex(const QString &id) {
    // "screen:1" gives 1; an id without the prefix, an empty one included, falls back to the first
    // screen, 0.
    return id.startsWith(QLatin1String("screen:")) ? id.mid(7).toInt() : 0;
}

QList<RtcScreenSource> RtcScreenSources::list(RtcScreenSourceType type, QSize thumbnailSize, bool synthetic) const {
    _size = thumbnailSize;
    _synthetic = synthetic;
    QList<RtcScreenSource> sources;
    if (synthetic) {
        if (type == RtcScreenSourceType::screen)
            sources.append({QString::fromLatin1(kSyntheticId), QStringLiteral("Synthetic screen"),
                            rtc_screen_sources::scaled(
                                syntheticFrame(QDateTime::currentMSecsSinceEpoch(), QSize(640, 360)), thumbnailSize)});
    } else if (type == RtcScreenSourceType::screen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i)
            sources.append({QStringLiteral("screen:%1").arg(i), screens.at(i)->name(),
                            rtc_screen_sources::screenPicture(i, thumbnailSize)});
    } else {
#if defined(HADREL_RTC_XCB)
        if (QGuiApplication::platformName() == QLatin1String("xcb")) sources = rtc_screen_sources::x11Windows();
#endif
    }
    // Replaces the earlier list even when nothing was found, so only the latest call's sources are
    // re-grabbed.
    _listed.clear();
    for (const RtcScreenSource &source : sources) _listed.append({source, type});
    return sources;
}

void RtcScreenSources::setWatching(bool on) {
    // Starting a running timer would restart its interval, so repeated calls could keep putting
    // off the next grab.
    if (on && !_timer.isActive()) _timer.start();
    if (!on) _timer.stop();
}

void RtcScreenSources::_regrab() {
    // Taken by reference, so the new thumbnail is stored in the remembered list as well as sent
    // out.
    for (auto &[source, type] : _listed) {
        if (type != RtcScreenSourceType::screen) continue;
        source.thumbnail = _synthetic ? rtc_screen_sources::scaled(
                                            syntheticFrame(QDateTime::currentMSecsSinceEpoch(), QSize(640, 360)), _size)
                                      : rtc_screen_sources::screenPicture(screenIndex(source.id), _size);
        Q_EMIT thumbnailChanged(source);
    }
}

}  // namespace platform
