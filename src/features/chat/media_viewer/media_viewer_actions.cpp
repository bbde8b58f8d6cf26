// The media viewer's actions: see media_viewer_actions.h.

#include "features/chat/media_viewer/media_viewer_actions.h"

#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace viewer {
namespace {

/// A local file's bytes when the path names an absolute regular file within the limit.
std::optional<QByteArray> readBounded(const QString &path) {
    // A relative path would resolve against the process's working directory, so it is turned away
    // before the disk is touched.
    if (!QDir::isAbsolutePath(path)) return std::nullopt;
    const QFileInfo info(path);
    // isFile follows links and answers true for a link to a file, hence the separate isSymLink
    // test. The size bounds turn away an empty file and one over the limit before anything is
    // read.
    if (!info.isFile() || info.isSymLink() || info.size() < 1 || info.size() > kLocalBytesLimit) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asks for one byte more than the limit, so a file that grew after the size test gives
    // kLocalBytesLimit + 1 bytes and is refused on the next line instead of being cut short.
    QByteArray bytes = file.read(kLocalBytesLimit + 1);
    if (bytes.isEmpty() || bytes.size() > kLocalBytesLimit) return std::nullopt;
    return bytes;
}

bool isVideo(const MediaFile &file) { return file.kind == QLatin1String("video"); }

}  // namespace

QCoro::Task<std::optional<QByteArray>> bytesOf(QPointer<MediaCache> cache, MediaFile file) {
    // Bytes in memory win even when the array is empty: the test is whether the optional holds a
    // value.
    if (file.bytes) co_return file.bytes;
    if (file.path && !file.path->isEmpty()) {
        // The read blocks, so it runs on the thread pool while this coroutine waits. A refused or
        // failed read does not end the search: control falls through to the address.
        auto read = QtConcurrent::run(readBounded, *file.path);
        std::optional<QByteArray> bytes = co_await read;
        if (bytes) co_return bytes;
    }
    if (!file.url || file.url->isEmpty()) co_return std::nullopt;
    // Tested here, after the wait above, because the cache may have been destroyed during the
    // local read.
    if (!cache) {
        qCWarning(lcMedia) << "viewer fetch without a media cache";
        co_return std::nullopt;
    }
    try {
        // The cache makes a media path absolute against the window's own service base.
        QByteArray body = co_await cache->bytes(*file.url);
        // An empty body counts as a failure, so callers need not tell it from a missing one.
        if (body.isEmpty()) co_return std::nullopt;
        co_return body;
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "viewer fetch failed:" << e.what();
    } catch (...) {
        qCWarning(lcMedia) << "viewer fetch failed";
    }
    co_return std::nullopt;
}

QCoro::Task<> download(QPointer<AppState> state, QPointer<MediaCache> cache, MediaFile file) {
    if (!state) co_return;
    const std::optional<QByteArray> bytes = co_await bytesOf(cache, file);
    // The state may go away while the bytes load. The pointer is tested again after each wait,
    // before the state is used.
    if (!state) co_return;
    if (!bytes) {
        state->showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    const bool video = isVideo(file);
    const QString title = video ? l10n::tr("Сохранить видео") : l10n::tr("Сохранить изображение");
    // A file without a name gets a default whose extension follows its kind: video.mp4 for a
    // video, image.jpg for anything else.
    const QString name = !file.name.isEmpty() ? file.name
                         : video              ? QStringLiteral("video.mp4")
                                              : QStringLiteral("image.jpg");
    try {
        const std::optional<QString> path = co_await state->saveWindowsAttachment(*bytes, title, name);
        // No path means that nothing was saved without an error, so neither toast is shown.
        if (!state || !path) co_return;
        state->showToast(video ? l10n::tr("Видео сохранено") : l10n::tr("Изображение сохранено"));
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "viewer save failed:" << e.what();
        if (state) state->showToast(l10n::tr("Не удалось сохранить"));
    }
}

namespace {

// The last step of copyImage and copyFrame: `done` is the toast for success, while the failure
// toast is the same for both.
QCoro::Task<> putImage(QPointer<AppState> state, QByteArray encoded, QString done) {
    auto put = platform::Clipboard::instance().setImage(encoded);
    const bool ok = co_await put;
    if (!state) co_return;
    state->showToast(ok ? done : l10n::tr("Не удалось скопировать"));
}

}  // namespace

QCoro::Task<> copyImage(QPointer<AppState> state, QPointer<MediaCache> cache, MediaFile file) {
    if (!state) co_return;
    const std::optional<QByteArray> bytes = co_await bytesOf(cache, file);
    if (!state) co_return;
    if (!bytes) {
        state->showToast(l10n::tr("Не удалось скопировать"));
        co_return;
    }
    co_await putImage(state, *bytes, l10n::tr("Изображение скопировано"));
}

QCoro::Task<> copyFrame(QPointer<AppState> state, std::optional<QByteArray> png) {
    if (!state) co_return;
    if (!png || png->isEmpty()) {
        state->showToast(l10n::tr("Не удалось скопировать"));
        co_return;
    }
    co_await putImage(state, *png, l10n::tr("Кадр скопирован"));
}

void forwardFromViewer(AppState &state) {
    // Copied out before the viewer closes, so the forward does not depend on what viewerMsg gives
    // afterwards.
    const std::optional<Message> message = state.viewerMsg();
    state.closeMediaViewer();
    if (message) state.beginForward({*message}, state.openChat.activeChatId);
}

void deleteFromViewer(AppState &state) {
    const std::optional<Message> message = state.viewerMsg();
    state.closeMediaViewer();
    if (!message) return;
    // deleteMessage takes a position in the timeline, not a message, so the message is looked up
    // again by its viewKey after the viewer has closed. When no entry matches, nothing is deleted.
    const QList<Message> timeline = state.activeMsgs();
    const QString key = message->viewKey();
    for (qsizetype i = 0; i < timeline.size(); ++i) {
        if (timeline[i].viewKey() != key) continue;
        state.deleteMessage(i);
        // Stops at the first match: the deletion may shift the positions that this copy of the
        // timeline stands for.
        return;
    }
}

}  // namespace viewer
