// AppState: the media send preview and the upload-and-send run of its files. Sending the preview
// shows one local message with every file at once ("uploading" with a ring), prepares the files
// one after another in file order (compression, transcoding), uploads them as soon as each is
// prepared, then sends the message once, directly, without the outbox. A failure leaves the
// message "failed" for a manual retry.

#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "services/image_meta.h"
#include "services/outbox_store.h"
#include "services/rpc_error.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/completion.h"
#include "state/message_live_state.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Both ways into the preview keep to this cap, and surplus files are dropped without a message:
// with 8 files shown, adding 5 takes the first 2.
constexpr qsizetype kPreviewFileLimit = 10;

// No HEIC decoder is built in yet: nothing is recognised, so the bytes go to compression as they are.
bool looksLikeHeic(const QByteArray &, const QString &) { return false; }
std::optional<QByteArray> heicToJpeg(const QByteArray &) { return std::nullopt; }

// An empty result stands for a file that cannot be opened as well as for one with no content, and
// the run fails on either. It touches no AppState data, since it is run on a pool thread.
QByteArray readLocalFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Takes what follows the last dot: "clip.MOV" gives "mov", "a.tar.gz" gives "gz", and a name
// without a dot gives an empty string.
QString lowerExtOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Decides the fate of a message whose send threw an RpcError: with these codes it stays as
// "failed" for a retry, with others it is taken out of the chat.
bool transientCode(RpcCode code) {
    return code == RpcCode::Unknown || code == RpcCode::DeadlineExceeded || code == RpcCode::Unavailable;
}

}  // namespace

/// What the steps of one upload-and-send run share.
struct MediaSendRun {
    QString chatId;
    QString viewKey;  // the local message
    // The files left after the oversize ones are dropped. The same index i addresses this list,
    // results, progress and the media of the shown message, so their order must stay equal.
    QList<MediaFile> files;
    QString text;
    std::optional<ReplyQuote> reply;
    bool asFiles = false;
    UploadCancel cancel;
    // Together with generation, userId, token and facade this records who started the run;
    // _mediaRunCurrent compares all five after the waits.
    qint64 session = 0;  // the account mark of the start
    qint64 generation = 0;
    QString userId;
    QString token;
    // May be null when no service exists at the start; the files are still uploaded, and the send
    // step then counts as a transient failure.
    TolvarService *facade = nullptr;
    qsizetype n = 0;
    // Slot i is filled as the last part of a file's work, so a slot still empty once the steps
    // have ended means that file did not get through.
    QList<std::optional<MediaFile>> results;
    QList<double> progress;
    bool failed = false;
    std::vector<std::unique_ptr<Completion>> prepared;  // one per file: its preparation is done

    // True after a failure of any file and after a cancel from outside. Steps ask this after a
    // wait, before they change the message or start more work.
    bool stopped() const { return failed || cancel.cancelled(); }
};

// ---- The preview ------------------------------------------------------------------------------

void AppState::openMediaPreview(const QList<MediaFile> &files, bool asFiles) {
    mediaSend.previewFiles = files.mid(0, kPreviewFileLimit);
    mediaSend.previewAsFiles = asFiles;
    // The caption is emptied here, so a caller that wants one must set it after opening, as the
    // rollback of a refused send does.
    mediaSend.previewCaption.clear();
    composer.stickerPanelOpen = false;
    composer.attachMenuOpen = false;
    notify();
}

void AppState::addToPreview(const QList<MediaFile> &files) {
    for (const MediaFile &file : files) {
        if (mediaSend.previewFiles.size() >= kPreviewFileLimit) break;
        mediaSend.previewFiles.append(file);
    }
    notify();
}

void AppState::setPreviewAsFile(bool asFiles) {
    mediaSend.previewAsFiles = asFiles;
    notify();
}

void AppState::setPreviewCaption(const QString &text) {
    // Unchanged text returns early, so setting the same caption again causes no notification.
    if (mediaSend.previewCaption == text) return;
    mediaSend.previewCaption = text;
    // A caption set from outside the preview (an article's title and description) must reach the
    // preview's field, which was made when the files came in.
    notify();
}

void AppState::cancelPreview() {
    mediaSend.previewFiles.clear();
    mediaSend.previewCaption.clear();
    notify();
}

std::pair<int, int> AppState::_gifSize(const QByteArray &bytes) { return gifLogicalSize(bytes); }

void AppState::_toastOversize(const QList<MediaFile> &files) {
    if (files.isEmpty()) return;
    if (files.size() == 1) {
        showToast(files.first().name + l10n::tr(" — больше ") + l10n::tr("128 МБ") +
                  l10n::tr(", такой файл нельзя отправить"));
        return;
    }
    showToast(QString::number(files.size()) + l10n::tr(" файла больше ") + l10n::tr("128 МБ") +
              l10n::tr(" — их не отправили"));
}

// Checks the right to post, splits off oversize files, puts a local message into the timeline and
// hands it to _uploadAndSendMedia. What the run needs from the preview is copied first, because
// cancelPreview empties it before the upload starts.
QCoro::Task<> AppState::sendPreview() {
    if (mediaSend.previewFiles.isEmpty()) co_return;
    if (_rejectIfCannotPost()) co_return;
    if (!canISendAttachments(activeChat(), mediaSend.previewFiles)) {
        showToast(l10n::tr("Невозможно отправить сообщение"));
        co_return;
    }
    _promoteDraftChat();
    // Read after the draft chat is promoted, so the message goes under the id that is active from
    // then on.
    const QString chatId = openChat.activeChatId;
    const QString caption = mediaSend.previewCaption.trimmed();
    const bool asFiles = mediaSend.previewAsFiles;
    QList<MediaFile> oversize;
    QList<MediaFile> files;
    for (const MediaFile &file : std::as_const(mediaSend.previewFiles))
        (isOversizeUpload(file) ? oversize : files).append(file);
    if (!oversize.isEmpty()) _toastOversize(oversize);
    // If every file was oversize, the toast is the only result: no message is created and the
    // preview is left as it was.
    if (files.isEmpty()) co_return;
    // Must be taken before replyTo(std::nullopt) below clears the composer's reply.
    const std::optional<ReplyQuote> reply = _effectiveSendReply();

    Message m;
    m.out = true;
    if (!caption.isEmpty()) m.text = caption;
    m.time = nowTime(_clock);
    m.date = nowDate(_clock);
    m.timeUnix = nowUnix(_clock);
    if (reply) m.reply = *reply;
    m.threadRootId = admin.threadRootId;
    m.hideChannelSignature = hideChannelSignature(chatId);
    QList<MediaFile> media;
    // Only the copies shown in the bubble get a kind here. The run receives the untouched files
    // and works out the kind again, with their bytes at hand.
    for (const MediaFile &file : std::as_const(files)) {
        MediaFile item = file;
        if (asFiles) {
            item.kind = QStringLiteral("file");
        } else {
            // The image flag beats the extension, and the extension beats the stored kind:
            // "clip.MOV" without the flag becomes the candidate "video". The MIME type, name and
            // URL go into the final choice too.
            QString candidate = file.kind;
            if (file.isImage) candidate = QStringLiteral("photo");
            else if (isVideoExt(lowerExtOf(file.name))) candidate = QStringLiteral("video");
            item.kind = inferredAttachmentKind(candidate, file.mime, file.name, file.url);
        }
        media.append(item);
    }
    m.media = media;
    m.status = QStringLiteral("uploading");
    m.uploadProgress = 0;
    const QString viewKey = m.viewKey();  // read before copies, so that every copy shares it

    msgs[chatId].append(m);
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {viewKey}, TimelineChange::Inserted});
    UploadCancel token;
    // Registered under the view key so that the run's token can be found from the message; the run
    // later compares tokens to see whether the entry is still its own.
    mediaSend.uploads.insert(viewKey, token);
    cancelPreview();
    replyTo(std::nullopt);
    notify();
    co_await _uploadAndSendMedia(chatId, m, files, caption, reply, asFiles, token);
}

// ---- The run ----------------------------------------------------------------------------------

Message *AppState::_uploadingMessage(const QString &chatId, const QString &viewKey) {
    // The pointer leads into the list in msgs, so it must not be kept across a co_await or a
    // change of that list. Callers look the message up again instead.
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end()) return nullptr;
    for (Message &shown : *timeline)
        if (shown.viewKey() == viewKey) return &shown;
    return nullptr;
}

void AppState::_removeUploadingMessage(const QString &chatId, const QString &viewKey) {
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end()) return;
    const qsizetype before = timeline->size();
    timeline->removeIf([&viewKey](const Message &shown) { return shown.viewKey() == viewKey; });
    // Nothing matched, so no revision is bumped and no removal is announced.
    if (timeline->size() == before) return;
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {viewKey}, TimelineChange::Removed});
}

// Erases the entry only while it still holds this token. A newer run registered under the same
// view key keeps its own entry.
void AppState::_dropUploadEntry(const QString &viewKey, const UploadCancel &token) {
    const auto it = mediaSend.uploads.constFind(viewKey);
    if (it != mediaSend.uploads.constEnd() && it.value() == token) mediaSend.uploads.erase(it);
}

void AppState::_markUploadFailed(const std::shared_ptr<MediaSendRun> &run) {
    // The first failure wins, so several failing files mark the message once. A run that was
    // cancelled is not turned into "failed" either.
    if (run->stopped()) return;
    run->failed = true;
    run->cancel.cancel();  // every other upload of the run stops
    _dropUploadEntry(run->viewKey, run->cancel);
    if (Message *m = _uploadingMessage(run->chatId, run->viewKey)) {
        m->status = QStringLiteral("failed");
        _bumpMsgsOf(run->chatId);
        notifyTimeline({run->chatId, {run->viewKey}, TimelineChange::Edited});
    }
    notify();
}

void AppState::_pushUploadProgress(const std::shared_ptr<MediaSendRun> &run) {
    if (run->stopped() || disposed) return;
    Message *m = _uploadingMessage(run->chatId, run->viewKey);
    if (!m) return;
    // The ring shows the plain mean over the files, whatever their sizes: progress of 1.0, 0.5 and
    // 0 gives 1.5 / 3 = 0.5.
    double sum = 0;
    for (const double p : std::as_const(run->progress)) sum += p;
    m->uploadProgress = run->n > 0 ? sum / double(run->n) : 0;
    m->fileProgress = run->progress;
    // In place: the bubble's ring repaints without a rebuild of the list or the timeline. A
    // message still without an id is named by its view key.
    messageLive().notifyKey({run->chatId, m->id.value_or(run->viewKey)}, MessageLiveState::Upload);
}

// A new sign-in can bring the same user back with another token or service, so the user id alone
// would not do. A missing token counts as an empty string on both sides.
bool AppState::_mediaRunCurrent(const MediaSendRun &run) const {
    return _sameAccount({run.session, run.generation}) && service == run.facade && _myUserId() == run.userId &&
           (_auth ? _auth->token.value_or(QString()) : QString()) == run.token;
}

void AppState::_setUploadingItem(const std::shared_ptr<MediaSendRun> &run, qsizetype i, const MediaFile::Patch &patch,
                                 std::optional<QByteArray> posterBytes) {
    Message *m = _uploadingMessage(run->chatId, run->viewKey);
    // The message may have been removed while the file was being prepared, and its media list may
    // be shorter than the run's; both cases leave everything as it is.
    if (!m || i >= m->media.size()) return;
    QList<MediaFile> media = m->media;
    media[i] = media[i].copyWith(patch);
    // The poster's raw bytes are set beside the patch, so the bubble can show them before the
    // poster itself has been uploaded.
    if (posterBytes) media[i].posterBytes = *posterBytes;
    m->media = media;
    _bumpMsgsOf(run->chatId);
    notifyTimeline({run->chatId, {run->viewKey}, TimelineChange::Edited});
    notify();
}

// Takes its arguments by value, so they live in the coroutine while the upload is under way. An
// uploader set in mediaSend replaces the standard one.
QCoro::Task<std::optional<QString>> AppState::_uploadMediaBytes(QByteArray bytes, QString ext,
                                                                UploadProgress onProgress,
                                                                std::optional<UploadCancel> cancel) {
    if (mediaSend.uploadBytesProgress) {
        const std::optional<QString> path = co_await mediaSend.uploadBytesProgress(bytes, ext, onProgress, cancel);
        co_return path;
    }
    const UploadEnv env = UploadEnv::standard();
    const std::optional<QString> path = co_await ::uploadBytesProgress(bytes, ext, onProgress, cancel, env);
    co_return path;
}

QCoro::Task<> AppState::_uploadAndSendMedia(QString chatId, Message m, QList<MediaFile> files, QString text,
                                            std::optional<ReplyQuote> reply, bool asFiles, UploadCancel token) {
    QPointer self(this);
    const QString viewKey = m.viewKey();
    // Retries can bring oversize files: they are dropped from the run and from the message.
    QList<MediaFile> oversize;
    // Order is kept while splitting, so the indexes of the kept files match the message once its
    // own media list is filtered by the same test.
    QList<MediaFile> kept;
    for (const MediaFile &file : std::as_const(files)) (isOversizeUpload(file) ? oversize : kept).append(file);
    if (!oversize.isEmpty()) {
        _toastOversize(oversize);
        if (Message *shown = _uploadingMessage(chatId, viewKey)) {
            QList<MediaFile> media = shown->media;
            media.removeIf([](const MediaFile &item) { return isOversizeUpload(item); });
            shown->media = media;
            _bumpMsgsOf(chatId);
            notifyTimeline({chatId, {viewKey}, TimelineChange::Edited});
        }
        notify();
        // Nothing is left to send, so the upload entry goes first and then the message itself.
        if (kept.isEmpty()) {
            _dropUploadEntry(viewKey, token);
            _removeUploadingMessage(chatId, viewKey);
            notify();
            co_return;
        }
    }

    // Shared ownership keeps the run alive for the steps and for the progress callbacks, which
    // hold their own reference.
    auto run = std::make_shared<MediaSendRun>();
    run->chatId = chatId;
    run->viewKey = viewKey;
    run->files = kept;
    run->text = text;
    run->reply = reply;
    run->asFiles = asFiles;
    run->cancel = token;
    // The account is recorded before the first wait; anything that differs later stops the run
    // from touching the new account's state.
    const AccountMark mark = _accountMark();
    run->session = mark.session;
    run->generation = mark.generation;
    run->userId = _myUserId();
    run->token = _auth ? _auth->token.value_or(QString()) : QString();
    run->facade = service;
    run->n = kept.size();
    run->results = QList<std::optional<MediaFile>>(run->n);
    run->progress = QList<double>(run->n, 0.0);

    QString action = QStringLiteral("upload_document");
    const auto all = [&kept](auto test) { return std::all_of(kept.begin(), kept.end(), test); };
    const auto any = [&kept](auto test) { return std::any_of(kept.begin(), kept.end(), test); };
    // Files sent as files count as documents. Otherwise one video among photos gives
    // "upload_video", a photo with a song gives "upload_audio", and a photo with a PDF falls
    // through to "upload_document".
    if (asFiles) action = QStringLiteral("upload_document");
    else if (all([](const MediaFile &f) { return f.isImage; })) action = QStringLiteral("upload_photo");
    else if (any([](const MediaFile &f) { return !f.isImage && isVideoExt(lowerExtOf(f.name)); }))
        action = QStringLiteral("upload_video");
    else if (any([](const MediaFile &f) { return isAudioFile(f); })) action = QStringLiteral("upload_audio");
    startChatAction(action, chatId);

    // Preparations run strictly in file order (each waits for the one before); the uploads
    // overlap, each starting as soon as its file is prepared.
    run->prepared.push_back(std::make_unique<Completion>(true));
    // There is one entry more than there are files. Entry 0 is complete from the start, and file i
    // waits for entry i and completes entry i + 1: file 0 begins at once, file 2 waits for entry
    // 2, which file 1 completes.
    for (qsizetype i = 0; i < run->n; ++i) run->prepared.push_back(std::make_unique<Completion>(false));
    std::vector<QCoro::Task<>> steps;
    steps.reserve(size_t(run->n));
    for (qsizetype i = 0; i < run->n; ++i) {
        QPointer<Completion> before = run->prepared[size_t(i)].get();
        QPointer<Completion> mine = run->prepared[size_t(i) + 1].get();
        // A QCoro task starts when it is called, so each step already runs up to its first wait
        // here. Keeping the tasks in the vector lets the uploads overlap.
        steps.push_back(_processOneMedia(run, i, before, mine));
    }
    // Waits for all steps, also after a failure. _processOneMedia catches what its file throws, so
    // one bad file does not cut this loop short.
    for (QCoro::Task<> &step : steps) co_await step;
    if (!self) co_return;

    // The chat action is stopped unless the entry now holds another token: then a newer run of
    // this message is uploading, and its action must go on.
    const auto registered = mediaSend.uploads.constFind(viewKey);
    if (registered == mediaSend.uploads.constEnd() || registered.value() == token) stopChatAction();
    // Another account (or sign-in) took over meanwhile: nothing more happens to this run.
    if (run->stopped() || !_mediaRunCurrent(*run)) co_return;
    // Covers steps that ended without a result and without marking the run, so a message with a
    // missing file is not sent.
    if (std::any_of(run->results.begin(), run->results.end(), [](const auto &r) { return !r.has_value(); })) {
        _markUploadFailed(run);
        co_return;
    }
    _dropUploadEntry(viewKey, token);
    QList<MediaFile> uploaded;
    for (const auto &result : std::as_const(run->results)) uploaded.append(*result);
    QString clientMsgId;
    Message *shown = _uploadingMessage(chatId, viewKey);
    if (shown) {
        shown->uploadProgress = 1.0;
        shown->fileProgress = QList<double>(run->n, 1.0);
        // A key left from an earlier attempt is used again, so a retry goes out under the same
        // client id. _confirmUpload also finds the message by this key.
        if (!shown->clientKey || shown->clientKey->isEmpty()) shown->clientKey = newClientMsgId();
        clientMsgId = *shown->clientKey;
        notify();
    }
    // Looks everything up afresh before and after the send. It gives null when AppState is gone,
    // the account changed, the message was removed, or it is already "done" through another path.
    const auto sendable = [self, run, chatId, viewKey]() -> Message * {
        if (!self || !self->_mediaRunCurrent(*run)) return nullptr;
        Message *current = self->_uploadingMessage(chatId, viewKey);
        if (!current || current->status == QLatin1String("done")) return nullptr;
        return current;
    };
    Message *current = sendable();
    if (!current) co_return;
    // Copied out now, because the pointer may not outlive the wait for the send.
    const QString threadRootId = current->threadRootId;
    const bool hideSignature = current->hideChannelSignature;

    const std::optional<Chat> chat = _lookupChat(chatId);
    // The right is asked again, since it may have changed during the upload and the uploaded files
    // carry their final kinds. A chat that cannot be looked up does not block the send.
    const bool allowed = !chat || canISendAttachments(*chat, uploaded);
    bool transient = run->facade == nullptr;
    std::optional<Message> answer;
    if (allowed && run->facade) {
        SendTextOptions options;
        options.reply = reply;
        options.media = uploaded;
        options.threadRootId = threadRootId;
        options.clientMsgId = clientMsgId;
        options.hideChannelSignature = hideSignature;
        try {
            answer = co_await run->facade->sendText(chatId, text, options);
            // The call can also come back without an exception and without a usable answer, so the
            // reason is asked for by the client id.
            transient = self && self->_sendWasTransient(clientMsgId);
        } catch (const RpcError &e) {
            transient = transientCode(e.code);
        } catch (...) {
            // An unknown exception is treated as transient, which keeps the message and its files
            // for a retry.
            transient = true;
        }
    }
    current = sendable();
    if (!current) co_return;
    // An answer counts as delivered only with a non-empty id; without one it goes down the failure
    // road below.
    if (answer && answer->id && !answer->id->isEmpty()) {
        // A copy, because _confirmUpload changes or removes the very list element that current
        // points to.
        const Message local = *current;
        _confirmUpload(chatId, local, *answer);
        co_return;
    }
    // A transient failure keeps the message for a retry. A refusal removes it and gives the
    // original files back to the preview, but only if the same chat and thread are open and no new
    // preview has been started.
    if (transient && allowed) {
        _markUploadFailed(run);
    } else {
        _dropUploadEntry(viewKey, token);
        _removeUploadingMessage(chatId, viewKey);
        if (chatId == openChat.activeChatId && admin.threadRootId == threadRootId && mediaSend.previewFiles.isEmpty()) {
            openMediaPreview(run->files, asFiles);
            // Must follow openMediaPreview, which clears the caption.
            mediaSend.previewCaption = text;
            // A reply chosen in the meantime is kept.
            if (!replyTo() && reply) replyTo(*reply);
        }
        notify();
    }
    showToast(l10n::tr("Не удалось отправить"));
}

QCoro::Task<> AppState::_processOneMedia(std::shared_ptr<MediaSendRun> run, qsizetype i, QPointer<Completion> before,
                                         QPointer<Completion> mine) {
    QPointer self(this);
    bool threw = false;
    try {
        co_await _prepareAndUploadOne(run, i, before, mine);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "media upload failed:" << e.what();
        threw = true;
    } catch (...) {
        threw = true;
    }
    // The failure is recorded before the signal is given, so the next file finds the run stopped
    // and does not go on to compress or transcode.
    if (self && threw) _markUploadFailed(run);
    // The next file's preparation waits for this signal: it is given on every road.
    if (mine) mine->complete();
}

// Reads, prepares and uploads one file. After each wait it checks that AppState and the account
// are still the same, and an early return is enough to leave, as the wrapper gives the signal for
// the next file.
QCoro::Task<> AppState::_prepareAndUploadOne(std::shared_ptr<MediaSendRun> run, qsizetype i,
                                             QPointer<Completion> before, QPointer<Completion> mine) {
    QPointer self(this);
    co_await Completion::wait(before);
    if (!self || !_mediaRunCurrent(*run)) co_return;
    const MediaFile file = run->files[i];
    QByteArray bytes = file.bytes.value_or(QByteArray());
    // Bytes already in memory take precedence; the path is read only when there are none, and on a
    // pool thread so that the interface does not stall.
    if (bytes.isEmpty() && file.path && !file.path->isEmpty()) {
        QFuture<QByteArray> read = QtConcurrent::run(readLocalFile, *file.path);
        bytes = co_await read;
        if (!self || !_mediaRunCurrent(*run)) co_return;
    }
    if (bytes.isEmpty()) {
        _markUploadFailed(run);
        co_return;
    }
    if (run->stopped()) co_return;

    const bool photo = !run->asFiles && (file.isImage || looksLikeImage(bytes, file.mime, file.name));
    // Photo is tested first, so a file is not both. With asFiles both flags are false and the
    // bytes go up without compression or transcoding.
    const bool video = !run->asFiles && !photo &&
                       (isVideoExt(lowerExtOf(file.name)) ||
                        file.mime.value_or(QString()).toLower().startsWith(QLatin1String("video/")));
    qint64 width = 0;
    qint64 height = 0;
    QString ext;
    QString duration;
    std::optional<QCoro::Task<std::optional<QString>>> posterUpload;
    // A GIF is uploaded as it is, without passing through the compressor. Its size is read from
    // its bytes, and 0 by 0 remains when that gives no size.
    if (photo && _isGif(bytes)) {
        const auto [w, h] = _gifSize(bytes);
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
        ext = QStringLiteral("gif");
    } else if (photo) {
        if (looksLikeHeic(bytes, file.name)) {
            if (std::optional<QByteArray> jpeg = heicToJpeg(bytes)) bytes = *jpeg;
        }
        CompressedImage compressed;
        if (mediaSend.compressImage) compressed = co_await mediaSend.compressImage(bytes);
        else compressed = co_await ::compressImage(bytes);
        if (!self || !_mediaRunCurrent(*run)) co_return;
        bytes = compressed.bytes;
        if (compressed.width > 0) {
            width = compressed.width;
            height = compressed.height;
        }
        ext = compressed.ext.value_or(uploadExtFor(file));
    } else if (video) {
        const QString sourceExt = lowerExtOf(file.name);
        const std::optional<UploadCancel> cancel = run->cancel;
        PreparedVideo prepared;
        if (mediaSend.prepareVideo) prepared = co_await mediaSend.prepareVideo(bytes, sourceExt, cancel);
        else prepared = co_await ::prepareVideo(bytes, sourceExt, cancel, VideoPrepEnv{});
        if (!self || !_mediaRunCurrent(*run)) co_return;
        bytes = prepared.bytes;
        if (prepared.width > 0) {
            width = prepared.width;
            height = prepared.height;
        }
        duration = prepared.duration;
        // The bubble gets the video's size, length and poster now, before the upload of the video
        // begins.
        _setUploadingItem(run, i,
                          {.kind = QStringLiteral("video"),
                           .w = prepared.width > 0 ? qint64(prepared.width) : 0,
                           .h = prepared.height > 0 ? qint64(prepared.height) : 0,
                           .dur = duration},
                          prepared.poster);
        if (prepared.poster && !run->cancel.cancelled()) {
            // The poster uploads beside its video and is awaited after it.
            const QString jpg = QStringLiteral("jpg");
            posterUpload = _uploadMediaBytes(*prepared.poster, jpg, UploadProgress{}, cancel);
        }
        // A source that was not transcoded keeps its own extension, so a MOV is not announced as MP4.
        ext = prepared.transcoded ? QStringLiteral("mp4") : uploadExtFor(file);
    } else {
        ext = uploadExtFor(file);
    }
    if (width > 0 && height > 0) _setUploadingItem(run, i, {.w = width, .h = height});
    // Lets the next file start preparing while this one uploads. The later signal in
    // _processOneMedia is for the roads that leave before this line.
    if (mine) mine->complete();
    if (!self || run->stopped() || !_mediaRunCurrent(*run)) co_return;

    // The callback may be called after AppState is gone, so it holds a guarded pointer. The run is
    // held strongly, which keeps progress[i] valid.
    const UploadProgress onProgress = [self, run, i](double p) {
        if (!self) return;
        run->progress[i] = p;
        self->_pushUploadProgress(run);
    };
    const std::optional<UploadCancel> cancel = run->cancel;
    const std::optional<QString> path = co_await _uploadMediaBytes(bytes, ext, onProgress, cancel);
    std::optional<QString> posterPath;
    // The poster is awaited even when the video's own upload gave no path. A poster without a path
    // does not fail the file; the result simply has none.
    if (posterUpload) posterPath = co_await *posterUpload;
    if (!self || run->stopped() || !_mediaRunCurrent(*run)) co_return;
    if (!path) {
        _markUploadFailed(run);
        co_return;
    }
    const QString kind = video ? QStringLiteral("video") : photo ? QStringLiteral("photo") : QStringLiteral("file");
    // Set by hand, so the file counts as full even if the last progress report was below 1.
    run->progress[i] = 1.0;
    MediaFile result = file;
    result.url = *path;
    result.kind = kind;
    result.w = width;
    result.h = height;
    result.poster = posterPath;
    result.dur = duration;
    // The bytes decide, not the kind, so a GIF sent as a file is also labelled "image/gif".
    result.mime =
        _isGif(bytes) ? std::optional<QString>(QStringLiteral("image/gif")) : inferredAudioMime(file.name, file.mime);
    // A known size of the source file wins; otherwise the size of the prepared bytes is used.
    result.size = file.size > 0 ? file.size : bytes.size();
    // The result goes into the message to the server, which needs the stored path and not the
    // local data.
    result.bytes.reset();
    result.path.reset();
    result.posterBytes.reset();
    run->results[i] = result;
    MediaFile::Patch patch{.url = *path, .kind = kind};
    // Set only when there is a path, so the patch carries no poster value otherwise.
    if (posterPath) patch.poster = *posterPath;
    _setUploadingItem(run, i, patch);
    _pushUploadProgress(run);
}

// ---- Confirmation -----------------------------------------------------------------------------

void AppState::_confirmUpload(const QString &chatId, const Message &local, const Message &server) {
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end()) return;
    const QString viewKey = local.viewKey();
    const QString clientKey = local.clientKey.value_or(QString());
    qsizetype at = -1;
    // Matches by view key or, if that fails, by a non-empty client key, and stops at the first
    // hit.
    for (qsizetype i = 0; i < timeline->size() && at < 0; ++i) {
        const Message &shown = timeline->at(i);
        if (shown.viewKey() == viewKey || (!clientKey.isEmpty() && shown.clientKey.value_or(QString()) == clientKey))
            at = i;
    }
    if (at < 0) return;
    // Read before the id and client key are changed below, so the timeline is told about the row
    // under the key it knows.
    const QString shownKey = timeline->at(at).viewKey();
    const auto entry = mediaSend.uploads.find(shownKey);
    if (entry != mediaSend.uploads.end()) {
        // The token is copied out first, because erasing the entry ends the iterator's validity.
        UploadCancel token = entry.value();
        mediaSend.uploads.erase(entry);
        token.cancel();
    }
    const QString serverId = server.id.value_or(QString());
    // The server's copy may have reached the timeline by another path first. The local row is then
    // removed, so the message is not shown twice.
    const bool duplicate =
        !serverId.isEmpty() && std::any_of(timeline->begin(), timeline->end(),
                                           [&](const Message &m) { return m.id.value_or(QString()) == serverId; });
    if (duplicate) {
        timeline->removeAt(at);
        _bumpMsgsOf(chatId);
        notifyTimeline({chatId, {shownKey}, TimelineChange::Removed});
        notify();
        return;
    }
    Message &m = (*timeline)[at];
    m.id = server.id;
    m.serverTextIsPlain = server.serverTextIsPlain;
    // Zero means the answer brought no value, and the local one stays.
    if (server.seq > 0) m.seq = server.seq;
    if (server.timeUnix > 0) m.timeUnix = server.timeUnix;
    QList<MediaFile> media = m.media;
    // Pairs files by position up to the shorter list: with 3 local and 2 remote files, the third
    // keeps its uploaded path. Other fields, such as size and kind, stay local.
    for (qsizetype i = 0; i < std::min(media.size(), server.media.size()); ++i) {
        const MediaFile &remote = server.media.at(i);
        if (!remote.url || remote.url->isEmpty()) continue;
        media[i].url = remote.url;
        if (remote.poster) media[i].poster = remote.poster;
    }
    m.media = media;
    m.status = QStringLiteral("done");
    m.clientKey.reset();
    // Only a later "done" message holds back the chat preview; later ones still uploading or
    // failed do not count.
    bool lastDone = true;
    for (qsizetype i = at + 1; i < timeline->size(); ++i)
        if (timeline->at(i).status == QLatin1String("done")) lastDone = false;
    if (lastDone) _bumpPreview(chatId, _msgPreview(m));
    _scheduleHistorySnapshot(chatId);
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {shownKey}, TimelineChange::Edited});
    notify();
}

// ---- The one-shot uploads ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppState::uploadBytes(QByteArray bytes, QString fileName) {
    // The extension names the stored object; a bare name is taken as the extension itself.
    const QString ext = fileName.contains(QLatin1Char('.')) ? lowerExtOf(fileName) : fileName;
    // An uploader set in mediaSend takes the place of the standard one, as in _uploadMediaBytes.
    if (mediaSend.uploadBytes) {
        const std::optional<QString> path = co_await mediaSend.uploadBytes(bytes, ext);
        co_return path;
    }
    const UploadEnv env = UploadEnv::standard();
    const std::optional<QString> path = co_await ::uploadBytes(bytes, ext, env);
    co_return path;
}

// Hands the path on instead of loading the bytes here, and passes the extension exactly as given.
QCoro::Task<std::optional<QString>> AppState::uploadFile(QString path, QString ext) {
    if (mediaSend.uploadFile) {
        const std::optional<QString> stored = co_await mediaSend.uploadFile(path, ext);
        co_return stored;
    }
    const UploadEnv env = UploadEnv::standard();
    const std::optional<QString> stored = co_await ::uploadFile(path, ext, env);
    co_return stored;
}
