// The media viewer's state on a real AppState over the fake backend: which pages open and where,
// older history keeping the same file on screen, the jump back into the chat and its highlight,
// the picture-in-picture round trip, measured sizes and the single image.

#include "open_chat_fixture.h"

#include "state/attachment_actions.h"

#include <QTimer>

namespace app_state_viewer_test {

using namespace open_chat_testing;

namespace {

MediaFile photoFile(const QString &name) {
    return MediaFile{.name = name, .url = "/media/" + name, .kind = "photo", .w = 800, .h = 600};
}

MediaFile videoFile(const QString &name) {
    return MediaFile{.name = name, .url = "/media/" + name, .kind = "video", .poster = "/media/p.jpg"};
}

Message withMedia(const QString &id, qint64 seq, QList<MediaFile> media) {
    Message m = incoming(id, seq, "");
    m.media = std::move(media);
    return m;
}

tolvar::Message wirePhoto(const QString &id, qint64 seq) {
    tolvar::Message m = wireMessage(id, seq, "");
    auto *item = m.add_media();
    item->set_url(("/media/" + id + ".jpg").toStdString());
    item->set_name((id + ".jpg").toStdString());
    item->set_kind("photo");
    item->set_w(640);
    item->set_h(480);
    return m;
}

MediaRef refOf(const Message &m, int index) { return MediaRef{m.viewKey(), index, m.media.at(index)}; }

class ViewerStateTest : public OpenChatTest {
protected:
    void SetUp() override {
        OpenChatTest::SetUp();
        openQuietly("c1");
    }
    QStringList pageNames() const {
        QStringList names;
        for (const ViewerItem &item : *state->viewer.viewerItems) names << item.file.name;
        return names;
    }
};

TEST_F(ViewerStateTest, OpeningWalksTheTimelinesMediaAndFindsTheFileByIdentity) {
    const Message album = withMedia("m1", 1, {photoFile("a.jpg"), photoFile("b.jpg"), videoFile("v.mp4")});
    // A plain file never gets a page; the same name in another message is another file.
    const Message doc = withMedia("m2", 2, {MediaFile{.name = "plan.pdf", .url = "/media/plan.pdf", .kind = "file"}});
    const Message again = withMedia("m3", 3, {photoFile("b.jpg")});
    state->msgs.insert("c1", {album, doc, again});

    state->openMediaViewer(refOf(again, 0), QRectF(10, 20, 30, 40), VideoResume{std::chrono::seconds(3), true});
    ASSERT_TRUE(state->viewer.viewerItems);
    EXPECT_EQ(pageNames(), QStringList({"a.jpg", "b.jpg", "v.mp4", "b.jpg"}));
    EXPECT_EQ(state->viewer.viewerIndex, 3);
    EXPECT_EQ(state->viewer.viewerFrom, QRectF(10, 20, 30, 40));
    EXPECT_TRUE(state->viewer.viewerItems->at(2).isVideo());
    EXPECT_EQ(state->viewerMsg()->id, "m3");

    // A plain file of a message opens alone with its message. A copy re-marked for the viewer (a
    // document opened as a video, with or without its view key) keeps the message that holds it,
    // and so its author; a file that no message holds opens in an empty own message.
    state->openMediaViewer(refOf(doc, 0));
    ASSERT_EQ(state->viewer.viewerItems->size(), 1);
    EXPECT_EQ(state->viewerMsg()->id, "m2");
    EXPECT_EQ(state->viewer.viewerIndex, 0);
    MediaRef remarked = refOf(doc, 0);
    remarked.file.kind = "video";
    for (const QString &viewKey : {doc.viewKey(), QString()}) {
        remarked.viewKey = viewKey;
        state->openMediaViewer(remarked);
        ASSERT_EQ(state->viewer.viewerItems->size(), 1);
        EXPECT_EQ(state->viewerMsg()->id, "m2") << viewKey.toStdString();
        EXPECT_FALSE(state->viewerMsg()->out);
        EXPECT_TRUE(state->viewer.viewerItems->at(0).isVideo());
        EXPECT_EQ(state->viewer.viewerItems->at(0).mediaIndex, 0);
    }
    state->openMediaViewer(MediaRef{.file = videoFile("elsewhere.mp4")});
    ASSERT_EQ(state->viewer.viewerItems->size(), 1);
    EXPECT_FALSE(state->viewerMsg()->id);
    EXPECT_TRUE(state->viewerMsg()->out);
    // The earlier resume still waits: an opening without one keeps it.
    ASSERT_TRUE(state->viewer.viewerResume);
    EXPECT_EQ(state->takeViewerResume(), (VideoResume{std::chrono::seconds(3), true}));
    EXPECT_FALSE(state->takeViewerResume());

    state->closeMediaViewer();
    EXPECT_FALSE(state->viewer.viewerItems);
    EXPECT_FALSE(state->viewer.viewerFrom);

    // Over another list: nothing when the file is not among it; else no start rectangle.
    state->openMediaViewerIn({doc}, refOf(album, 0));
    EXPECT_FALSE(state->viewer.viewerItems);
    state->openMediaViewerIn({album}, refOf(album, 1));
    EXPECT_EQ(state->viewer.viewerIndex, 1);
    EXPECT_FALSE(state->viewer.viewerFrom);
}

TEST_F(ViewerStateTest, ExtendingKeepsTheSameFileAtALargerIndexAndNothingOlderAllowsARetry) {
    const Message m5 = withMedia("m5", 5, {photoFile("five.jpg")});
    const Message m6 = withMedia("m6", 6, {photoFile("six.jpg")});
    state->msgs.insert("c1", {m5, m6});
    state->paging.hasMore.insert("c1", true);
    state->openMediaViewer(refOf(m5, 0));
    ASSERT_EQ(state->viewer.viewerIndex, 0);

    // Nothing older: the pages stay and the load ends, so another try may follow.
    backend.reply(chatPath("GetHistory"), wireList({}, true));
    run(state->extendViewerIfNeeded());
    EXPECT_EQ(pageNames(), QStringList({"five.jpg", "six.jpg"}));
    EXPECT_FALSE(state->viewer._viewerExtending);

    backend.reply(chatPath("GetHistory"), wireList({wirePhoto("m3", 3), wirePhoto("m4", 4)}, false));
    run(state->extendViewerIfNeeded());
    EXPECT_EQ(pageNames(), QStringList({"m3.jpg", "m4.jpg", "five.jpg", "six.jpg"}));
    EXPECT_EQ(state->viewer.viewerIndex, 2);
    EXPECT_EQ(state->viewerMsg()->id, "m5");
    EXPECT_FALSE(state->viewer._viewerExtending);
    EXPECT_EQ(historyCalls(), 2u);
}

TEST_F(ViewerStateTest, ShowInChatHighlightsALocalMessageByIndexUntilItsTimerClearsIt) {
    Message local = withMedia("", 0, {photoFile("l.jpg")});
    local.id.reset();
    local.out = true;
    state->msgs.insert("c1", {incoming("m1", 1, "hi"), local});
    const Message &held = state->msgs["c1"][1];
    state->openMediaViewer(refOf(held, 0));
    state->goToViewerMessage();
    EXPECT_FALSE(state->viewer.viewerItems);
    EXPECT_EQ(state->search.jumpTarget, "idx:1");
    EXPECT_EQ(state->search.highlightId, "idx:1");
    auto *clear = state->findChild<QTimer *>("viewerJumpHighlight");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->interval(), 2000);
    QMetaObject::invokeMethod(clear, "timeout");
    EXPECT_FALSE(state->search.jumpTarget);
    EXPECT_FALSE(state->search.highlightId);

    // A newer highlight is left alone when the older timer fires.
    state->openMediaViewer(refOf(state->msgs["c1"][1], 0));
    state->goToViewerMessage();
    auto *second = state->findChild<QTimer *>("viewerJumpHighlight");
    ASSERT_TRUE(second);
    state->search.highlightId = "m1";
    QMetaObject::invokeMethod(second, "timeout");
    EXPECT_EQ(state->search.highlightId, "m1");
}

TEST_F(ViewerStateTest, ThePictureInPictureRoundTripKeepsTheResumeForTheSameVideo) {
    const Message m = withMedia("m1", 1, {photoFile("a.jpg"), videoFile("v.mp4")});
    state->msgs.insert("c1", {m});
    state->openMediaViewer(refOf(m, 1), QRectF(0, 0, 10, 10));
    const ViewerItem item = state->viewer.viewerItems->at(1);
    state->openVideoPip(item, VideoResume{std::chrono::milliseconds(4200), true});
    EXPECT_FALSE(state->viewer.viewerItems);
    ASSERT_TRUE(state->viewer.videoPip);
    EXPECT_EQ(state->viewer.videoPip->file.name, "v.mp4");

    state->expandVideoPip(VideoResume{std::chrono::milliseconds(9000), false});
    EXPECT_FALSE(state->viewer.videoPip);
    ASSERT_TRUE(state->viewer.viewerItems);
    EXPECT_EQ(state->viewer.viewerItems->size(), 2);
    EXPECT_EQ(state->viewer.viewerIndex, 1);
    EXPECT_FALSE(state->viewer.viewerFrom);
    EXPECT_EQ(state->takeViewerResume(), (VideoResume{std::chrono::milliseconds(9000), false}));

    // Nothing to expand or close without a picture-in-picture.
    state->closeMediaViewer();
    state->expandVideoPip(VideoResume{});
    state->closeVideoPip();
    EXPECT_FALSE(state->viewer.viewerItems);
}

TEST_F(ViewerStateTest, AMeasuredSizeIsStoredOnceAndAnEmptyImageAddressOpensNothing) {
    Message m = withMedia("m1", 1, {videoFile("v.mp4")});
    state->msgs.insert("c1", {m});
    state->stampMediaSize(refOf(m, 0), 1280, 720);
    EXPECT_EQ(state->msgs["c1"][0].media[0].w, 1280);
    state->stampMediaSize(refOf(state->msgs["c1"][0], 0), 640, 360);
    EXPECT_EQ(state->msgs["c1"][0].media[0].w, 1280);
    EXPECT_EQ(state->msgs["c1"][0].media[0].h, 720);

    state->openImageViewer("", "avatar.jpg");
    EXPECT_FALSE(state->viewer.viewerItems);
    state->openImageViewer("https://cdn.example/a.jpg", "avatar.jpg");
    ASSERT_TRUE(state->viewer.viewerItems);
    const ViewerItem &only = state->viewer.viewerItems->at(0);
    EXPECT_EQ(only.file.url, "https://cdn.example/a.jpg");
    EXPECT_TRUE(only.file.isImage);
    EXPECT_EQ(only.file.kind, "photo");
    EXPECT_TRUE(only.message.out);
    EXPECT_FALSE(state->viewer.viewerFrom);
}

}  // namespace

}  // namespace app_state_viewer_test
