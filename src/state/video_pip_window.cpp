/*
 * Runs at most one picture-in-picture sub-window, known here only by its id. Opening closes the
 * previous one, packs the playback state into a JSON text and starts the new window with it;
 * closing forgets the id and asks the window to end itself.
 */
#include "state/video_pip_window.h"

#include "platform/engine/engine.h"
#include "platform/multi_window/multi_window.h"
#include "state/completion.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

VideoPipWindow::VideoPipWindow(QObject *parent)
    : QObject(parent),
      _pending(new Completion(true, this)) {}

void VideoPipWindow::setEngine(platform::Engine *engine) { _engine = engine; }

// The id alone is not enough, as it stays set when the window goes away by other means.
bool VideoPipWindow::isShown() const { return _windowId && platform::MultiWindow::windowWidget(*_windowId); }

// Position travels in milliseconds, so 12.5 s becomes 12500. Mute is sent as volume 0, and the
// size only when both sides are known.
QString VideoPipWindow::startArguments(const QString &source, VideoResume resume, double rate, double volume,
                                       bool muted, qint64 w, qint64 h) {
    QJsonObject args{{"w", "pip"},
                     {"src", source},
                     {"pos", double(std::chrono::duration_cast<std::chrono::milliseconds>(resume.position).count())},
                     {"playing", resume.playing},
                     {"rate", rate},
                     {"volume", muted ? 0.0 : volume}};
    if (w > 0 && h > 0) {
        args.insert("vw", double(w));
        args.insert("vh", double(h));
    }
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}

bool VideoPipWindow::open(QString source, VideoResume resume, double rate, double volume, bool muted, qint64 w,
                          qint64 h) {
    if (!_engine) return false;
    close();
    _windowId = platform::MultiWindow::createWindow(*_engine, startArguments(source, resume, rate, volume, muted, w, h),
                                                    340, 191);
    return true;
}

void VideoPipWindow::close() {
    // The id is cleared before the call, so a nested close finds nothing to do.
    const std::optional<qint64> id = std::exchange(_windowId, std::nullopt);
    if (!id) return;
    if (!platform::MultiWindow::invokeWindowMethod(*id, QStringLiteral("window_close")))
        platform::MultiWindow::closeWindow(*id);
}
