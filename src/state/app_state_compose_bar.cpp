// AppState: the bar above the composer (reply and edit), files handed to the media send preview,
// and the retry and cancel buttons of a media message's upload.

#include "models/media_kind.h"
#include "state/app_state.h"
#include "l10n/l10n.h"
#include "util/log.h"

#include <algorithm>

namespace {

// A picked or dropped file that the preview shows as a photo or a video.
bool isPhotoOrVideo(const MediaFile &file) {
    if (file.isImage || file.kind == QLatin1String("photo") || file.kind == QLatin1String("video")) return true;
    return nameLooksLikeVideo(file.name) || nameLooksLikePhoto(file.name) || mimeLooksLikePhoto(file.mime);
}

// The media send preview has no screen yet: the files handed to it are kept for it, but nothing
// shows, so it must not hold the keyboard or the gestures of the window. Flips when it lands.
constexpr bool kMediaPreviewShows = false;

}  // namespace

void AppState::cancelCompBar() {
    if (openChat.editing) {
        draft(QString());
        qCDebug(lcState) << "[CancelCompBar] Clearing edit state";
    }
    if (replyTo()) qCDebug(lcState) << "[CancelCompBar] Clearing reply state";
    replyTo(std::nullopt);
    openChat.editing.reset();
    composer.ctxMenu.reset();
    notify();
}

bool AppState::previewOpen() const { return kMediaPreviewShows && !mediaSend.previewFiles.isEmpty(); }

void AppState::addPendingFiles(const QList<MediaFile> &files) {
    if (files.isEmpty()) return;
    const bool asFiles = !std::all_of(files.begin(), files.end(), isPhotoOrVideo);
    openMediaPreview(files, asFiles);
}

QCoro::Task<> AppState::retryUpload(Message m) {
    if (m.status != QLatin1String("failed")) co_return;
    // The message is named by its row key: the copy the caller holds is the row it shows.
    const QString viewKey = m.viewKey();
    QString chatId;
    for (auto it = msgs.cbegin(); it != msgs.cend() && chatId.isEmpty(); ++it) {
        for (const Message &shown : it.value())
            if (shown.viewKey() == viewKey) {
                chatId = it.key();
                break;
            }
    }
    if (chatId.isEmpty()) co_return;
    const std::optional<Chat> chat = _lookupChat(chatId);
    if (!chat || !canISendAttachments(*chat, m.media)) {
        showToast(l10n::tr("Невозможно отправить сообщение"));
        co_return;
    }
    const bool asFiles =
        std::all_of(m.media.begin(), m.media.end(), [](const MediaFile &f) { return f.kind == QLatin1String("file"); });
    UploadCancel token;
    mediaSend.uploads.insert(viewKey, token);
    for (Message &shown : msgs[chatId]) {
        if (shown.viewKey() != viewKey) continue;
        shown.status = QStringLiteral("uploading");
        shown.uploadProgress = 0;
        m = shown;
        break;
    }
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {viewKey}, TimelineChange::Edited});
    notify();
    // Arguments are made beforehand: temporaries inside an awaited call's argument list are not
    // safe in every compiler's coroutine frames.
    std::optional<ReplyQuote> reply;
    if (m.reply.has_value()) reply = m.reply.value();
    QList<MediaFile> files = m.media;
    QString text = m.text.value_or(QString());
    co_await _uploadAndSendMedia(chatId, m, std::move(files), std::move(text), std::move(reply), asFiles, token);
}

void AppState::cancelUpload(const Message &m) {
    const QString viewKey = m.viewKey();
    const auto it = mediaSend.uploads.find(viewKey);
    if (it == mediaSend.uploads.end()) return;
    UploadCancel token = it.value();
    mediaSend.uploads.erase(it);
    token.cancel();
    for (auto timeline = msgs.begin(); timeline != msgs.end(); ++timeline) {
        for (Message &shown : *timeline) {
            if (shown.viewKey() != viewKey) continue;
            shown.status = QStringLiteral("failed");
            _bumpMsgsOf(timeline.key());
            notifyTimeline({timeline.key(), {viewKey}, TimelineChange::Edited});
            notify();
            return;
        }
    }
    notify();
}
