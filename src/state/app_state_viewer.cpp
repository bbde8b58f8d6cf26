// AppState: the media viewer's and the in-window picture-in-picture's state. Which pages the
// viewer shows and where it started, the video position handed between the inline tile, the
// viewer and the picture-in-picture, older history for the viewer, the jump back into the chat,
// measured media sizes and clips of the profile's media list.

#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/attachment_actions.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr int kJumpHighlightMs = 2000;

/// The position of `file` among `items` by identity; none when it is not there.
std::optional<qint64> indexOf(const QList<ViewerItem> &items, const MediaRef &file) {
    if (file.viewKey.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].mediaIndex == file.index && items[i].message.viewKey() == file.viewKey) return i;
    return std::nullopt;
}

/// The message of `messages` that holds `file` and the file's index there: the message of its view
/// key when it names one, else the last message holding a file at the same address. A copy made
/// for the viewer (a document re-marked as a video) keeps its holder, so that the viewer credits
/// the message's author; a file without an address (a cover in memory) has no holder.
std::optional<std::pair<Message, qint64>> holderOf(const QList<Message> &messages, const MediaRef &file) {
    if (file.file.url.value_or(QString()).isEmpty()) return std::nullopt;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!file.viewKey.isEmpty()) {
            if (it->viewKey() != file.viewKey) continue;
            if (file.index >= 0 && file.index < it->media.size() && it->media.at(file.index).url == file.file.url)
                return std::pair{*it, file.index};
            return std::nullopt;
        }
        for (qsizetype i = it->media.size() - 1; i >= 0; --i)
            if (it->media.at(i).url == file.file.url) return std::pair{*it, qint64(i)};
    }
    return std::nullopt;
}

Message ownPlaceholder() {
    Message holder;
    holder.out = true;
    return holder;
}

}  // namespace

MediaCache *AppState::mediaCache() const { return _mediaCache.data(); }

QList<ViewerItem> AppState::viewerItemsOf(const QList<Message> &messages) {
    QList<ViewerItem> items;
    for (const Message &m : messages)
        for (qsizetype i = 0; i < m.media.size(); ++i)
            if (viewerPage(m.media.at(i)))
                items.append(ViewerItem{.message = m, .file = m.media.at(i), .mediaIndex = i});
    return items;
}

void AppState::openMediaViewer(const MediaRef &file, std::optional<QRectF> from, std::optional<VideoResume> resume) {
    if (resume) viewer.viewerResume = resume;
    const QList<Message> timeline = activeMsgs();
    QList<ViewerItem> items = viewerItemsOf(timeline);
    qint64 index = 0;
    if (const auto at = indexOf(items, file)) {
        index = *at;
    } else {
        // Not a page of the chat (a re-marked copy, a cover, a file kind): that file alone.
        const auto holder = holderOf(timeline, file);
        items = {ViewerItem{.message = holder ? holder->first : ownPlaceholder(),
                            .file = file.file,
                            .mediaIndex = holder ? holder->second : -1}};
    }
    viewer.viewerItems = std::move(items);
    viewer.viewerIndex = index;
    viewer.viewerFrom = from;
    notify();
}

void AppState::openMediaViewerIn(const QList<Message> &messages, const MediaRef &file) {
    QList<ViewerItem> items = viewerItemsOf(messages);
    const auto at = indexOf(items, file);
    if (!at) return;
    viewer.viewerItems = std::move(items);
    viewer.viewerIndex = *at;
    viewer.viewerFrom.reset();
    notify();
}

void AppState::openImageViewer(const QString &url, const QString &name) {
    if (url.isEmpty()) return;
    MediaFile file;
    file.name = name;
    file.url = url;
    file.kind = QStringLiteral("photo");
    file.isImage = true;
    viewer.viewerItems = QList<ViewerItem>{ViewerItem{.message = ownPlaceholder(), .file = file}};
    viewer.viewerIndex = 0;
    viewer.viewerFrom.reset();
    notify();
}

void AppState::closeMediaViewer() {
    if (!viewer.viewerItems) return;
    viewer.viewerItems.reset();
    viewer.viewerFrom.reset();
    viewer.viewerResume.reset();
    notify();
}

void AppState::setViewerIndex(qint64 index) {
    if (viewer.viewerIndex == index) return;
    viewer.viewerIndex = index;
    notify();
}

QCoro::Task<> AppState::extendViewerIfNeeded() {
    if (viewer._viewerExtending || !viewer.viewerItems || viewer.viewerItems->isEmpty()) co_return;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const QString chatId = openChat.activeChatId;
    const QList<ViewerItem> &items = *viewer.viewerItems;
    const ViewerItem current = items.at(std::clamp<qint64>(viewer.viewerIndex, 0, items.size() - 1));
    const MediaRef remembered{current.message.viewKey(), current.mediaIndex, current.file};
    const qsizetype before = msgs.value(chatId).size();
    viewer._viewerExtending = true;
    try {
        co_await loadOlderMessages(chatId);
    } catch (...) {
        if (self) self->viewer._viewerExtending = false;
        throw;
    }
    if (!self) co_return;
    viewer._viewerExtending = false;
    if (!_sameAccount(mark) || !viewer.viewerItems || openChat.activeChatId != chatId) co_return;
    if (msgs.value(chatId).size() == before) co_return;
    QList<ViewerItem> rebuilt = viewerItemsOf(activeMsgs());
    if (rebuilt.isEmpty()) co_return;
    if (const auto at = indexOf(rebuilt, remembered)) viewer.viewerIndex = *at;
    viewer.viewerItems = std::move(rebuilt);
    notify();
}

void AppState::goToViewerMessage() {
    const std::optional<Message> current = viewerMsg();
    if (!current) return;
    QString key = current->id.value_or(QString());
    if (key.isEmpty()) {
        const QList<Message> timeline = activeMsgs();
        const QString viewKey = current->viewKey();
        for (qsizetype i = 0; i < timeline.size(); ++i) {
            if (timeline[i].viewKey() != viewKey) continue;
            key = QStringLiteral("idx:") + QString::number(i);
            break;
        }
    }
    closeMediaViewer();
    if (key.isEmpty()) return;
    search.jumpTarget = key;
    search.highlightId = key;
    notify();
    // A child of the state, so that a disposed state takes its pending clear along.
    auto *clear = new QTimer(this);
    clear->setObjectName(QStringLiteral("viewerJumpHighlight"));
    clear->setSingleShot(true);
    connect(clear, &QTimer::timeout, this, [this, clear, key] {
        clear->deleteLater();
        if (disposed || search.highlightId != key) return;
        search.jumpTarget.reset();
        search.highlightId.reset();
        notify();
    });
    clear->start(kJumpHighlightMs);
}

std::optional<VideoResume> AppState::takeViewerResume() {
    std::optional<VideoResume> resume = viewer.viewerResume;
    viewer.viewerResume.reset();
    return resume;
}

void AppState::openVideoPip(const ViewerItem &item, VideoResume resume) {
    viewer.videoPip = VideoPipData{.file = item.file, .resume = resume};
    viewer.viewerItems.reset();
    viewer.viewerFrom.reset();
    notify();
}

void AppState::closeVideoPip() {
    if (!viewer.videoPip) return;
    viewer.videoPip.reset();
    notify();
}

void AppState::expandVideoPip(VideoResume resume) {
    if (!viewer.videoPip) return;
    const MediaFile file = viewer.videoPip->file;
    viewer.videoPip.reset();
    // The picture-in-picture keeps only the file: its holder is found again by value.
    MediaRef ref{.file = file};
    for (const ViewerItem &item : viewerItemsOf(activeMsgs())) {
        if (item.file != file) continue;
        ref = MediaRef{item.message.viewKey(), item.mediaIndex, item.file};
        break;
    }
    openMediaViewer(ref, std::nullopt, resume);
}

void AppState::stampMediaSize(const MediaRef &file, qint64 width, qint64 height) {
    ::stampMediaSize(*this, file.viewKey, int(file.index), width, height);
}

void AppState::playProfileClip(const Message &message, std::optional<qint64> fileIndex) {
    const std::optional<Chat> chat = profileChat();
    if (!chat) return;
    const QString chatId = chat->id;
    const QString title = playbackTitleFor(chatId, message);
    if (fileIndex) {
        if (*fileIndex < 0 || *fileIndex >= message.media.size()) return;
        const QString source = _musicSrc(message.media.at(*fileIndex));
        if (source.isEmpty()) {
            showToast(l10n::tr("Файл недоступен"));
            return;
        }
        appstate::logged(playback().playMusic(chatId, message, int(*fileIndex), source, title), "playProfileClip");
    } else if (message.voice) {
        appstate::logged(playback().playVoice(chatId, message, title), "playProfileClip");
    } else if (message.circle) {
        appstate::logged(playback().playCircle(chatId, message, title), "playProfileClip");
    }
}
