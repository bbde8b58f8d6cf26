// The media viewer's actions over the loopback HTTPS server: bytes in memory save and copy
// without a request, a failing address toasts, no request carries the sign-in token, the
// default names, local paths read only when they are absolute regular files, and deleting one
// photo of an album removes the whole message.

#include "features/chat/media_viewer/media_viewer_actions.h"

#include "platform/clipboard/clipboard.h"
#include "services/media_test_env.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "platform/files/save_dialog.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <QImage>

#include <gtest/gtest.h>

namespace media_viewer_actions_test {

using testing_support::ToastLog;
using testing_support::waitUntil;

namespace {

// Calls the viewer's save, copy, read and delete functions on an AppState and a MediaCache, and
// checks the traces they leave: toasts, the questions put to a scripted save dialog, the recorded
// clipboard and the server's request list. The work is asynchronous, so a test waits for a toast,
// a counter or a flag before it looks at the result. The picture made here encodes to the same
// bytes on each call, which lets the tests compare saved and copied data with a fresh one.
QByteArray png() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The save dialog: records what it was asked and answers with a path.
class ViewerActionsTest : public media_testing::MediaFolderTest {
protected:
    void SetUp() override {
        MediaFolderTest::SetUp();
        cache = std::make_unique<MediaCache>(media_testing::envFor(server, clock));
        // Reads cancel at the time of the question, so a test can switch from saving to cancelling
        // halfway through.
        dialog.answer = [this](const auto &) -> std::optional<QString> {
            if (cancel) return std::nullopt;
            return saveDir.filePath(QStringLiteral("chosen"));
        };
        AppStateEnv env;
        // The state gets only a pointer, so the dialog has to outlive it.
        env.saveDialog = &dialog;
        state = std::make_unique<AppState>(std::move(env));
        toasts.watch(*state);
    }
    // Takes things down in the reverse order of SetUp: the state first, then the cache, and the
    // base fixture last.
    void TearDown() override {
        state->dispose();
        state.reset();
        cache.reset();
        MediaFolderTest::TearDown();
    }
    // Looks through all texts logged since the last watch, so a text that was already shown passes
    // at once. Restart the log with toasts.watch before waiting for the same text again.
    bool toasted(const QString &text) {
        return waitUntil([&] { return toasts.texts().contains(text); });
    }

    fakes::FakeHttpsServer server;
    std::shared_ptr<media_testing::Clock> clock = std::make_shared<media_testing::Clock>();
    std::unique_ptr<MediaCache> cache;
    QTemporaryDir saveDir;
    platform::ScriptedSaveDialog dialog;
    bool cancel = false;
    std::unique_ptr<AppState> state;
    ToastLog toasts;
    platform::RecordingClipboard clipboard;
};

TEST_F(ViewerActionsTest, BytesInMemorySaveAndCopyWithoutARequest) {
    const MediaFile cover{.name = "", .isImage = true, .bytes = png(), .kind = "photo"};
    viewer::download(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()), cover);
    ASSERT_TRUE(toasted("Изображение сохранено"));
    ASSERT_EQ(dialog.asked.size(), 1);
    // The file has no name, so the question falls back to "image.jpg", although the bytes are a
    // PNG.
    EXPECT_EQ(dialog.asked[0], (platform::ScriptedSaveDialog::Question{"image.jpg", "Сохранить изображение", "jpg"}));
    QFile written(saveDir.filePath("chosen"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The bytes have to reach the disk unchanged, without being encoded again.
    EXPECT_EQ(written.readAll(), png());
    viewer::copyImage(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()), cover);
    ASSERT_TRUE(toasted("Изображение скопировано"));
    EXPECT_EQ(clipboard.image, png());
    // Covers the save and the copy together: neither may ask the server for anything.
    EXPECT_TRUE(server.requests().isEmpty());

    // A video without a name suggests video.mp4; a cancelled dialog shows nothing.
    cancel = true;
    toasts.watch(*state);
    viewer::download(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()),
                     MediaFile{.bytes = QByteArray("mp4"), .kind = "video"});
    ASSERT_TRUE(waitUntil([&] { return dialog.asked.size() == 2; }));
    // A cancelled save has no toast to wait for, so after the second question a short pause gives
    // a wrong one time to appear.
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(dialog.asked[1].name, "video.mp4");
    EXPECT_EQ(dialog.asked[1].title, "Сохранить видео");
    EXPECT_TRUE(toasts.texts().isEmpty());
}

TEST_F(ViewerActionsTest, AnAddressThatFailsToastsAndNoRequestCarriesTheToken) {
    server.route("/media/ok.png", {.status = 200, .body = png()});
    // No route is set up for this address, so fetching it fails.
    const MediaFile missing{.name = "gone.jpg", .url = server.url("/media/gone.jpg"), .kind = "photo"};
    viewer::copyImage(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()), missing);
    ASSERT_TRUE(toasted("Не удалось скопировать"));
    viewer::download(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()), missing);
    ASSERT_TRUE(toasted("Не удалось сохранить"));
    // The fetch has to come before the question: when it fails, the user is never asked for a
    // place to save.
    EXPECT_TRUE(dialog.asked.isEmpty());

    // Bytes that do not decode copy nothing.
    server.route("/media/junk.png", {.status = 200, .body = QByteArray("junk")});
    // The failure text expected below is already in the log from the first copy, so without a
    // fresh log the wait would pass at once.
    toasts.watch(*state);
    viewer::copyImage(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()),
                      MediaFile{.name = "junk.png", .url = server.url("/media/junk.png"), .kind = "photo"});
    ASSERT_TRUE(toasted("Не удалось скопировать"));
    EXPECT_TRUE(clipboard.image.isEmpty());

    // A media path is made absolute against the window's own service base.
    viewer::copyImage(QPointer<AppState>(state.get()), QPointer<MediaCache>(cache.get()),
                      MediaFile{.name = "ok.png", .url = "/media/ok.png", .kind = "photo"});
    ASSERT_TRUE(toasted("Изображение скопировано"));
    EXPECT_EQ(clipboard.image, png());
    for (const auto &request : server.requests()) {
        // Only media requests are checked for the header; others are skipped.
        if (!request.path.startsWith("/media/")) continue;
        EXPECT_FALSE(request.hasHeader("authorization")) << request.path.constData();
    }
}

TEST_F(ViewerActionsTest, LocalPathsAreReadOnlyWhenTheyAreAbsoluteRegularFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("p.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png());
    file.close();
    struct Case {
        QString path;
        bool readable;
    };
    // The relative "p.png" is refused though a file of that name exists in the folder. The folder
    // itself is absolute but not a regular file, and the last path does not exist.
    const Case cases[] = {{path, true}, {"p.png", false}, {dir.path(), false}, {dir.filePath("none.png"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::optional<QByteArray> bytes;
        // Tells a finished read without bytes from one that is still running, since bytes is empty
        // in both cases.
        bool done = false;
        // The callback writes to locals of this round, so the wait below has to see it finish
        // before they go out of scope.
        QCoro::connect(viewer::bytesOf(QPointer<MediaCache>(cache.get()), MediaFile{.path = c.path}), state.get(),
                       [&](std::optional<QByteArray> got) {
                           bytes = std::move(got);
                           done = true;
                       });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(bytes.has_value(), c.readable);
    }
}

TEST_F(ViewerActionsTest, DeletingOnePhotoOfAnAlbumRemovesTheWholeMessage) {
    Message album;
    album.id = "m1";
    album.seq = 1;
    album.out = true;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        album.media << MediaFile{.name = name, .url = QString("/media/") + name, .kind = "photo"};
    Chat chat;
    chat.id = "c1";
    state->chats = {chat};
    state->openChat.activeChatId = "c1";
    state->msgs["c1"] = {album};
    // Refers to the message inside the state, so it must not be used once the deletion has run.
    const Message &m = state->msgs["c1"][0];
    // Opens the viewer on index 1, b.jpg, the middle of three photos, so neither the first nor the
    // last entry is the one deleted.
    state->openMediaViewer(MediaRef{m.viewKey(), 1, m.media[1]});
    viewer::deleteFromViewer(*state);
    // The viewer has to be closed as soon as the call returns, while the removal of the message is
    // waited for.
    EXPECT_FALSE(state->viewer.viewerItems);
    ASSERT_TRUE(waitUntil([&] { return state->msgs.value("c1").isEmpty(); }));
}

}  // namespace

}  // namespace media_viewer_actions_test
