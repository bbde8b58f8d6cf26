// The media send preview and the upload-and-send run, on a scripted uploader and preparation
// steps, against the fake backend's SendMessage: limits and oversize toasts, preparation order
// and overlapping uploads, GIFs and files, echoes and duplicates, refusals and transient
// failures, cancel, an account switch mid-run, and progress that only touches the live notifier.

#include "outbox_fixture.h"

#include "l10n/l10n.h"
#include "services/presigned_upload.h"
#include "state/completion.h"
#include "state/message_live_state.h"
#include "support/chat_ids.h"

#include <QCoro/QCoroTimer>

namespace media_send_test {

using namespace outbox_testing;
using startup_testing::run;

namespace {

using testing_support::kGroup;

// What the scripted steps saw, in order.
struct Script {
    // Entries have the form step:detail, such as "compress:A", "upload:jpg", "video:mov" or
    // "stopped:jpg". Steps write them when they begin, so the list shows how overlapping work
    // interleaved.
    QStringList log;
    // Numbers the uploads by the order they start, and so decides the returned URLs. Setting it
    // back to 0 also lets the next run record its chat action anew.
    int uploads = 0;
    QList<UploadCancel> tokens;
    // Kept so that a test can report progress by hand while the uploads are still held at the
    // gate.
    QList<UploadProgress> progress;  // each upload's callback
    QString actionAtFirstUpload;
    std::optional<QString> failExt;  // uploads of this extension fail
};

// A QCoro task runs as soon as it is called, up to its first suspension, so the count, the log
// entry and the first progress report are done before the caller gets the task back. Parameters
// are taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<QString>> scriptedUpload(std::shared_ptr<Script> script, QPointer<Completion> gate,
                                                   QByteArray, QString ext, UploadProgress onProgress,
                                                   std::optional<UploadCancel> cancel) {
    // The number is taken before the wait. With two uploads held, the shared counter already reads
    // 2 when the first resumes, yet its URL must still say 1.
    const int n = ++script->uploads;
    script->log.append("upload:" + ext);
    if (cancel) script->tokens.append(*cancel);
    script->progress.append(onProgress);
    // A small first value makes a held upload visible as started; the progress test relies on it.
    if (onProgress) onProgress(0.02);
    co_await Completion::wait(gate);
    // The token is read after the gate opens, so a cancel made while the upload was held is
    // noticed here and leaves a "stopped:" entry instead of a URL.
    if (cancel && cancel->cancelled()) {
        script->log.append("stopped:" + ext);
        co_return std::nullopt;
    }
    if (script->failExt == ext) co_return std::nullopt;
    if (onProgress) {
        onProgress(0.5);
        onProgress(1.0);
    }
    // The second upload with extension jpg, for example, answers "/media/up_2.jpg".
    co_return QStringLiteral("/media/up_%1.%2").arg(n).arg(ext);
}

// The real suspension of 20 ms lets other work run during a compression. The "-small" suffix makes
// the prepared bytes differ from the picked ones, so a test can tell which of them a bubble keeps.
QCoro::Task<CompressedImage> scriptedCompress(std::shared_ptr<Script> script, QByteArray bytes) {
    script->log.append("compress:" + QString::fromUtf8(bytes));
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return CompressedImage{.bytes = bytes + "-small", .width = 40, .height = 30, .ext = QStringLiteral("jpg")};
}

// There is no suspension here, so the result is ready when the call returns. The transcode flag is
// handed back unchanged, which lets a test choose whether the source counts as converted.
QCoro::Task<PreparedVideo> scriptedVideo(std::shared_ptr<Script> script, QByteArray, QString ext, bool transcode) {
    script->log.append("video:" + ext);
    co_return PreparedVideo{.bytes = "mp4-bytes",
                            .poster = QByteArray("poster"),
                            .width = 848,
                            .height = 480,
                            .duration = QStringLiteral("0:02"),
                            .transcoded = transcode};
}

// The size is given apart from the bytes, so an oversize file can be described without allocating
// its content. For ordinary picks it stays 0.
MediaFile picked(const QString &name, const QByteArray &bytes, bool isImage, qint64 size = 0) {
    MediaFile f;
    f.name = name;
    f.bytes = bytes;
    f.isImage = isImage;
    f.size = size;
    return f;
}

}  // namespace

// Wires the media send of the outbox fixture to the script above. Uploads are held by default,
// which lets a test inspect the state in the middle of a run and then open the gate; tests that
// need no such pause call install(false).
class MediaSendTest : public OutboxTest {
protected:
    void SetUp() override {
        state->chats = {flow_testing::row(kGroup, "Group", true, QStringLiteral("group"))};
        state->active(kGroup);
        serveSends();
        // The script must exist before install() and the two preparation hooks, since their
        // lambdas copy this pointer.
        script = std::make_shared<Script>();
        install(true);
        state->mediaSend.compressImage = [s = script](QByteArray bytes) { return scriptedCompress(s, bytes); };
        state->mediaSend.prepareVideo = [s = script](QByteArray bytes, QString ext, std::optional<UploadCancel>) {
            return scriptedVideo(s, bytes, ext, true);
        };
    }
    // Uploads wait for `gate` while holding; otherwise they answer at once.
    void install(bool holding) {
        // Replacing the gate destroys the previous one, so install() belongs between runs and not
        // in the middle of a held one. The script is kept, so its log and upload numbers continue
        // across a reinstall.
        gate = std::make_unique<Completion>(!holding);
        QPointer<Completion> g = gate.get();
        // The hook is stored inside the state, so it holds a QPointer to it rather than anything
        // that owns it.
        QPointer<AppState> s = state.get();
        state->mediaSend.uploadBytesProgress = [script = script, g, s](QByteArray bytes, QString ext,
                                                                       UploadProgress onProgress,
                                                                       std::optional<UploadCancel> cancel) {
            // Read before scriptedUpload raises the counter, so the condition holds for the first
            // upload alone and later uploads cannot overwrite the recorded action.
            if (s && script->uploads == 0) script->actionAtFirstUpload = s->composer._chatAction;
            return scriptedUpload(script, g, bytes, ext, onProgress, cancel);
        };
    }
    // Not a coroutine itself: the preview is opened, captioned and sent during the call, and the
    // returned task is the run already under way. The caption has to follow the opening, because
    // opening a preview clears it.
    QCoro::Task<> send(const QList<MediaFile> &files, bool asFiles = false, const QString &caption = {}) {
        state->openMediaPreview(files, asFiles);
        state->setPreviewCaption(caption);
        return state->sendPreview();
    }
    // Looks up the newest message of the group on each call, or null for an empty timeline. Call
    // it again after a step that changes the timeline instead of keeping the pointer.
    const Message *local() const {
        const auto &timeline = state->msgs.value(kGroup);
        return timeline.isEmpty() ? nullptr : &timeline.last();
    }
    // Decodes the SendMessage calls recorded so far, in their order. The list grows over a test,
    // so a later run is read at a higher index or with back().
    std::vector<tolvar::SendRequest> sent() {
        std::vector<tolvar::SendRequest> out;
        for (const auto &call : backend.calls(chatPath("SendMessage")))
            out.push_back(call.requestAs<tolvar::SendRequest>());
        return out;
    }

    std::shared_ptr<Script> script;
    std::unique_ptr<Completion> gate;
};

TEST_F(MediaSendTest, ThePreviewHoldsTenAndOversizeFilesAreToldApart) {
    QList<MediaFile> eleven;
    // Eleven picks against a limit of ten: the last one is dropped when the preview opens.
    for (int i = 0; i < 11; ++i) eleven.append(picked(QString("p%1.jpg").arg(i), "x", true));
    // Both panels and an old caption are set first, so the checks below prove that opening the
    // preview resets them.
    state->composer.stickerPanelOpen = true;
    state->composer.attachMenuOpen = true;
    state->setPreviewCaption("old");
    state->openMediaPreview(eleven, false);
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 10);
    EXPECT_EQ(state->mediaSend.previewCaption, "");
    EXPECT_FALSE(state->composer.stickerPanelOpen || state->composer.attachMenuOpen);
    // A full preview ignores further files and stays at ten.
    state->addToPreview({picked("more.jpg", "x", true)});
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 10);

    // One oversize file: its toast, nothing sent, the preview still open.
    const MediaFile huge = picked("huge.mov", {}, false, kUploadLimitBytes + 1);
    // The gate is still closed here, so the run can end only because the file is refused before an
    // upload starts.
    run(send({huge}));
    EXPECT_EQ(toast(),
              "huge.mov" + l10n::tr(" — больше ") + l10n::tr("128 МБ") + l10n::tr(", такой файл нельзя отправить"));
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_FALSE(local());

    // Two of three oversize: the count's toast and one message with the one file left.
    install(false);
    // The two oversize files surround the good one, so filtering must work by file and not by
    // position. The toast carries the count 2, and one file remains for the message.
    run(send({huge, picked("ok.jpg", "ok", true), huge}));
    EXPECT_EQ(toast(), "2" + l10n::tr(" файла больше ") + l10n::tr("128 МБ") + l10n::tr(" — их не отправили"));
    ASSERT_TRUE(local());
    EXPECT_EQ(local()->media.size(), 1);
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].media_size(), 1);
}

// Follows an album of two photos and a video through one run: first while the uploads are held,
// then as the request the server receives, and finally as the confirmed bubble.
TEST_F(MediaSendTest, PhotosArePreparedInOrderWhileTheirUploadsRunBesideTheTranscode) {
    const ReplyQuote quote{.name = "Bob", .text = "q", .msgId = "m5"};
    state->replyTo(quote);
    // The task is kept, not awaited, so the checks that follow see the message at the point where
    // the run first suspended.
    QCoro::Task<> sending = send(
        {picked("a.jpg", "A", true), picked("b.jpg", "B", true), picked("c.mov", "movie", false)}, false, "  look  ");
    // The album shows at once, uploading, with the reply and the caption.
    ASSERT_TRUE(local());
    EXPECT_EQ(local()->status, "uploading");
    EXPECT_EQ(local()->text, "look");
    EXPECT_EQ(local()->media.size(), 3);
    // The reply has moved from the composer to the message, so the next message would not quote it
    // again.
    EXPECT_FALSE(state->replyTo());
    // Three files make four uploads, since the video brings its poster: two photos, then the
    // poster as jpg, then the mp4. In the log "compress:B" follows the first upload, so a photo is
    // compressed while the one before it is still uploading.
    ASSERT_TRUE(spinUntil([&] { return script->uploads == 4; }));
    // Every upload is still held: the video was prepared while the photos were uploading.
    EXPECT_EQ(script->log, QStringList({"compress:A", "upload:jpg", "compress:B", "upload:jpg", "video:mov",
                                        "upload:jpg", "upload:mp4"}));
    // The first upload is a photo, yet the action shown is the video one: the kind is chosen for
    // the whole album before the uploads begin.
    EXPECT_EQ(script->actionAtFirstUpload, "upload_video");
    EXPECT_EQ(local()->media[2].kind, "video");
    EXPECT_EQ(local()->media[2].posterBytes, QByteArray("poster"));
    // The width comes from the compression result, so the bubble learns its proportions before the
    // upload ends.
    EXPECT_EQ(local()->media[0].w, 40);
    gate->complete();
    run(std::move(sending));

    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    const tolvar::SendRequest &r = requests[0];
    EXPECT_EQ(r.text(), "look");
    EXPECT_EQ(r.reply().msg_id(), "m5");
    EXPECT_FALSE(r.client_msg_id().empty());
    ASSERT_EQ(r.media_size(), 3);
    // The URL numbers follow the order in which uploads started. The poster was third and the
    // video fourth, hence up_3.jpg as the poster and up_4.mp4 as the media.
    EXPECT_EQ(r.media(0).url(), "/media/up_1.jpg");
    EXPECT_EQ(r.media(0).kind(), "photo");
    EXPECT_EQ(r.media(1).url(), "/media/up_2.jpg");
    EXPECT_EQ(r.media(2).url(), "/media/up_4.mp4");
    EXPECT_EQ(r.media(2).poster(), "/media/up_3.jpg");
    EXPECT_EQ(r.media(2).kind(), "video");
    EXPECT_EQ(r.media(2).dur(), "0:02");
    EXPECT_EQ(r.media(2).w(), 848);
    // Confirmed in place: the server's id, done, the picked bytes kept for the bubble.
    ASSERT_TRUE(local());
    // A count of one shows that the confirmation updated the local bubble instead of adding a
    // second message.
    EXPECT_EQ(state->msgs.value(kGroup).size(), 1);
    EXPECT_EQ(local()->status, "done");
    EXPECT_TRUE(local()->id && !local()->id->isEmpty());
    // "A" is what was picked; the compressed bytes would read "A-small".
    EXPECT_EQ(local()->media[0].bytes, QByteArray("A"));
    EXPECT_EQ(local()->media[2].url, "/media/up_4.mp4");
    EXPECT_TRUE(state->mediaSend.uploads.isEmpty());
}

TEST_F(MediaSendTest, GifsGoUnchangedFilesGoUncompressedAndAnUntranscodedVideoKeepsItsExtension) {
    install(false);
    // In a GIF header the width and height follow the signature as little-endian 16-bit numbers:
    // 03 00 is 3 and 02 00 is 2. The request must carry these sizes, because no compression step
    // runs that could supply them.
    const QByteArray gif = QByteArray("GIF89a") + QByteArray::fromHex("03000200") + "rest";
    run(send({picked("anim.gif", gif, true)}));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(script->log, QStringList({"upload:gif"}));
    EXPECT_EQ(sent()[0].media(0).kind(), "photo");
    EXPECT_EQ(sent()[0].media(0).mime(), "image/gif");
    EXPECT_EQ(sent()[0].media(0).w(), 3);
    EXPECT_EQ(sent()[0].media(0).h(), 2);
    EXPECT_EQ(script->actionAtFirstUpload, "upload_photo");

    script->log.clear();
    // Back to zero, so that the upload hook records the chat action of the next run.
    script->uploads = 0;
    // The same kind of picture sent as a file: no compress entry appears, and both the media kind
    // and the chat action change to the file ones.
    run(send({picked("shot.jpg", "jpeg", true)}, true));
    EXPECT_EQ(script->log, QStringList({"upload:jpg"}));
    EXPECT_EQ(sent()[1].media(0).kind(), "file");
    EXPECT_EQ(script->actionAtFirstUpload, "upload_document");

    // A source that ffmpeg left as it was is stored under its own extension.
    script->log.clear();
    // Reports the video as not transcoded, so the stored name must follow the source and not the
    // mp4 default.
    state->mediaSend.prepareVideo = [s = script](QByteArray bytes, QString ext, std::optional<UploadCancel>) {
        return scriptedVideo(s, bytes, ext, false);
    };
    // The upper-case extension reaches the steps as "mkv". The jpg uploaded before it is the
    // poster.
    run(send({picked("clip.MKV", "mkv", false)}));
    EXPECT_EQ(script->log, QStringList({"video:mkv", "upload:jpg", "upload:mkv"}));
}

TEST_F(MediaSendTest, TheEchoOrAnExistingServerCopyWins) {
    // The slow answer leaves a gap in which the echo can arrive first.
    serveSends({}, std::chrono::milliseconds(300));
    QCoro::Task<> sending = send({picked("a.jpg", "A", true)});
    ASSERT_TRUE(spinUntil([&] { return script->uploads == 1; }));
    gate->complete();
    // The client key is what ties an echo to the local message, so the echo is built once the key
    // is there. Being a copy of the local message, it carries the same key.
    ASSERT_TRUE(spinUntil([&] { return local() && local()->clientKey; }));
    // The live echo arrives before the send's answer.
    Message echo = *local();
    echo.id = QStringLiteral("s-echo");
    echo.status = QStringLiteral("done");
    // Confirms the bubble before the answer does. When the answer comes later it must neither add
    // a second message nor replace the id "s-echo".
    state->_confirmUpload(kGroup, *local(), echo);
    run(std::move(sending));
    ASSERT_EQ(state->msgs.value(kGroup).size(), 1);
    EXPECT_EQ(local()->id, "s-echo");
    EXPECT_EQ(local()->status, "done");

    // The server's id is already in the timeline when the answer comes: the local copy goes.
    state->msgs[kGroup] = {flow_testing::incoming("s2", 2, "")};
    install(false);
    // Here the timeline already holds the stored message, so confirming the local bubble would
    // show it twice; it is removed instead.
    run(send({picked("b.jpg", "B", true)}));
    EXPECT_EQ(ids(kGroup), QStringList({"s2"}));
}

TEST_F(MediaSendTest, ARefusalBringsThePreviewBackAndATransientFailureWaitsForRetry) {
    install(false);
    // The caption selects the outcome, so one server handler covers a final refusal, a temporary
    // failure and, with std::nullopt, an accepted send.
    serveSends([](const std::string &text) -> std::optional<grpc::StatusCode> {
        if (text == "denied") return grpc::StatusCode::PERMISSION_DENIED;
        if (text == "flaky") return grpc::StatusCode::UNAVAILABLE;
        return std::nullopt;
    });
    const ReplyQuote quote{.name = "Bob", .text = "q", .msgId = "m5"};
    state->replyTo(quote);
    // A refusal is final: the bubble goes, and the file, the caption and the reply return to the
    // composer so the user can change them and send again.
    run(send({picked("a.jpg", "A", true)}, false, "denied"));
    EXPECT_TRUE(state->msgs.value(kGroup).isEmpty());
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_EQ(state->mediaSend.previewCaption, "denied");
    ASSERT_TRUE(state->replyTo());
    EXPECT_EQ(state->replyTo()->msgId, "m5");
    EXPECT_EQ(toast(), l10n::tr("Не удалось отправить"));

    state->replyTo(std::nullopt);
    // Both failures use the same text, so the old toast is cleared to prove that the second run
    // raises its own.
    state->composer.toast.reset();
    // A temporary failure keeps the message in the timeline as failed, where it can be retried,
    // instead of reopening the preview.
    run(send({picked("b.jpg", "B", true)}, false, "flaky"));
    ASSERT_TRUE(local());
    EXPECT_EQ(local()->status, "failed");
    EXPECT_EQ(toast(), l10n::tr("Не удалось отправить"));
    const auto first = sent();
    ASSERT_FALSE(first.empty());
    // The request list still contains the refused send, so the key is taken from its last entry.
    const std::string key = first.back().client_msg_id();
    run(state->retryUpload(*local()));
    const auto again = sent();
    ASSERT_GT(again.size(), first.size());
    // The retry reuses the client message id, so both attempts name the same message to the server
    // and not two different ones.
    EXPECT_EQ(again.back().client_msg_id(), key);
}

TEST_F(MediaSendTest, ACancelStopsEveryUploadOfTheRun) {
    QCoro::Task<> sending = send({picked("a.jpg", "A", true), picked("b.jpg", "B", true)});
    ASSERT_TRUE(spinUntil([&] { return script->uploads == 2; }));
    // Cancelled while both uploads wait at the gate. They resume afterwards, find their tokens set
    // and stop.
    state->cancelUpload(*local());
    gate->complete();
    run(std::move(sending));
    for (const UploadCancel &token : script->tokens) EXPECT_TRUE(token.cancelled());
    // Two entries prove that the cancel reached both uploads of the run, not just the latest.
    EXPECT_EQ(script->log.filter("stopped:").size(), 2);
    // The bubble stays as failed, while no request is sent and the table of running uploads is
    // emptied.
    EXPECT_EQ(local()->status, "failed");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(state->mediaSend.uploads.isEmpty());
}

TEST_F(MediaSendTest, AnAccountSwitchMidRunChangesNothing) {
    QCoro::Task<> sending = send({picked("a.jpg", "A", true)});
    ASSERT_TRUE(spinUntil([&] { return script->uploads == 1; }));
    // The account changes while the upload is held, so the run resumes under a user it does not
    // belong to.
    signIn(QStringLiteral("u2"));
    // Cleared after the sign-in, so a toast found at the end could come only from the old run.
    state->composer.toast.reset();
    gate->complete();
    run(std::move(sending));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(toast());
}

TEST_F(MediaSendTest, ProgressTouchesOnlyTheLiveNotifier) {
    QCoro::Task<> sending = send({picked("a.jpg", "A", true), picked("b.jpg", "B", true)});
    ASSERT_TRUE(spinUntil([&] { return script->uploads == 2; }));
    ASSERT_TRUE(local());
    // Both held uploads have reported 0.02, and the message shows their mean: (0.02 + 0.02) / 2 =
    // 0.02.
    EXPECT_DOUBLE_EQ(local()->uploadProgress, 0.02);
    int live = 0;
    // The flags are tested with a mask because one change may combine several of them.
    QObject::connect(&state->messageLive(), &KeyedNotifier::changed, state.get(),
                     [&live](const ChangeKey &, quint32 flags) { live += (flags & MessageLiveState::Upload) != 0; });
    // Both baselines are taken while the uploads are held, so the two reports below are what could
    // move them.
    const int before = notifications;
    const qint64 version = state->msgsVersion;
    // Calls the saved callbacks directly. With the gate closed the uploads cannot report their own
    // values in between.
    script->progress[0](0.5);
    script->progress[1](0.25);
    // One live change per report, with neither a notification of the whole state nor a new
    // timeline version; otherwise an upload would refresh the whole list at each step.
    EXPECT_EQ(live, 2);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(state->msgsVersion, version);
    // The mean of the two files: (0.5 + 0.25) / 2 = 0.375. The separate values stay available in
    // file order.
    EXPECT_DOUBLE_EQ(local()->uploadProgress, 0.375);
    EXPECT_EQ(local()->fileProgress, (QList<double>{0.5, 0.25}));
    gate->complete();
    run(std::move(sending));
    EXPECT_EQ(local()->status, "done");
    EXPECT_DOUBLE_EQ(local()->uploadProgress, 1.0);
}

}  // namespace media_send_test
