// The attachment menu offscreen in both themes: the grid of recents, selection numbers and the
// order they are sent in, the recents' bounds, hovering and the delayed close, the sources per
// chat, the clipboard paste and the camera tile over a scripted camera layer.

#include "features/gifts/gifts.h"
#include "features/panels/attachment_menu.h"
#include "features/chat/photo_capture.h"
#include "platform/camera/fake_camera.h"
#include "platform/clipboard/clipboard.h"
#include "platform/file_picker/file_picker.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTimer>

namespace attachment_menu_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;
using Source = AttachmentMenu::Source;

namespace {

QByteArray pngBytes(int side = 8) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

MediaFile recentPhoto(const QString &name) {
    const QByteArray png = pngBytes();
    return MediaFile{.name = name,
                     .size = png.size(),
                     .isImage = true,
                     .mime = u"image/png"_s,
                     .bytes = png,
                     .path = u"/pics/"_s + name,
                     .kind = u"photo"_s};
}

Chat chat(const QString &id, const QString &kind, const QString &peer = {}) {
    Chat c;
    c.id = id;
    c.name = u"Чат "_s + id;
    c.kind = kind;
    c.group = kind == u"group"_s;
    c.peerId = peer;
    return c;
}

// A camera layer with one camera whose opening the test releases by hand.
struct ScriptedCamera : TileCamera {
    explicit ScriptedCamera(int *disposed)
        : disposed(disposed) {}
    QCoro::Task<> initialize() override {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        ready = true;
    }
    bool initialized() const override { return ready; }
    QImage frame() const override { return {}; }
    void dispose() override { ++*disposed; }
    int *disposed;
    int delayMs = 0;
    bool ready = false;
};

struct ScriptedLayer : TileCameraLayer {
    ScriptedLayer() { setInstance(this); }
    ~ScriptedLayer() override { setInstance(nullptr); }
    QCoro::Task<QList<TileCameraInfo>> cameras() override {
        ++listed;
        co_return QList<TileCameraInfo>{{u"back"_s, false, u"back"_s}, {u"front"_s, true, u"front"_s}};
    }
    std::unique_ptr<TileCamera> open(const TileCameraInfo &camera, bool withAudio) override {
        opened.append(camera.name);
        audio = withAudio;
        auto made = std::make_unique<ScriptedCamera>(&disposed);
        made->delayMs = delayMs;
        return made;
    }
    int listed = 0;
    QStringList opened;
    bool audio = true;
    int disposed = 0;
    int delayMs = 0;
};

class AttachmentMenuTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(&host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        state->openChat.savedChatId = u"dm_me_me"_s;
        Chat saved = chat(u"dm_me_me"_s, {}, u"me"_s);
        saved.saved = true;
        state->chats = {chat(u"g_team"_s, u"group"_s), chat(u"dm_me_ann"_s, {}, u"ann"_s), saved,
                        chat(u"c_news"_s, u"channel"_s)};
        state->_bumpChats();
        state->openChatWith(u"g_team"_s);
        host.resize(600, 800);
        host.show();
    }
    AttachmentMenu *open(int recents) {
        state->attachHover(true);
        menu = new AttachmentMenu(*state, &host);
        menu->recent().clear();
        QList<MediaFile> files;
        for (int i = recents - 1; i >= 0; --i) files.append(recentPhoto(u"p%1.png"_s.arg(i)));
        menu->_remember(files);
        menu->resize(menu->sizeHint());
        menu->show();
        pump();
        return menu;
    }
    void clickTile(int index) {
        QWidget *grid = menu->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, menu->tileRect(index).center().toPoint());
    }
    QWidget host;
    AppState *state = nullptr;
    AttachmentMenu *menu = nullptr;
};

TEST_P(AttachmentMenuTest, GridPlacesAndSelectionOrder) {
    open(0);
    EXPECT_EQ(menu->grid()->height(), 233);
    delete menu;

    open(5);
    ASSERT_EQ(menu->recent().size(), 5);
    EXPECT_EQ(menu->recent().first().name, u"p0.png"_s);
    // The 2 x 2 block beside the camera, then one row with one tile and two empty places.
    EXPECT_EQ(menu->tileRect(0).topLeft(), QPointF(119, 0));
    EXPECT_EQ(menu->tileRect(3).topLeft(), QPointF(238, 119));
    EXPECT_EQ(menu->tileRect(4).topLeft(), QPointF(0, 238));
    EXPECT_EQ(menu->grid()->height(), 233 + 119);

    clickTile(3);
    clickTile(1);
    clickTile(2);
    EXPECT_EQ(menu->selectionNumber(3), 1);
    EXPECT_EQ(menu->selectionNumber(1), 2);
    EXPECT_EQ(menu->selectionNumber(2), 3);
    EXPECT_EQ(menu->selectionNumber(0), 0);
    EXPECT_EQ(menu->sources().isEmpty(), false);
    testing_support::savePicture(*menu, GetParam() ? u"attachment_menu_dark"_s : u"attachment_menu_light"_s);
    clickTile(3);
    EXPECT_EQ(menu->selectionNumber(1), 1);
    EXPECT_EQ(menu->selectionNumber(2), 2);
    clickTile(4);

    // Sending sends them in selection order with the trimmed caption, without the preview.
    menu->captionField()->setValue({u"  закат  "_s, TextSelection::collapsed(0)});
    QTest::mouseClick(menu->findChild<QWidget *>(u"AttachmentSend"_s), Qt::LeftButton);
    const QList<Message> sent = state->msgs.value(u"g_team"_s);
    ASSERT_EQ(sent.size(), 1);
    QStringList names;
    for (const MediaFile &f : sent.last().media) names << f.name;
    EXPECT_EQ(names, (QStringList{u"p1.png"_s, u"p2.png"_s, u"p4.png"_s}));
    EXPECT_EQ(sent.last().text, u"закат"_s);
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    EXPECT_FALSE(state->composer.attachMenuOpen);
}

TEST_P(AttachmentMenuTest, NineRecentsAllSelectableAndRecentsBounded) {
    open(9);
    for (int i = 0; i < 9; ++i) clickTile(i);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(menu->selectionNumber(i), i + 1);

    QList<MediaFile> recent;
    const MediaFile again = recentPhoto(u"same.png"_s);
    rememberRecent(recent, {again, recentPhoto(u"other.png"_s)});
    rememberRecent(recent, {again});
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.first().name, u"same.png"_s);
    // Without bytes, or above 12 MiB, nothing is remembered; at most nine stay.
    rememberRecent(recent, {MediaFile{.name = u"song.mp3"_s, .path = u"/m/song.mp3"_s}});
    MediaFile big = recentPhoto(u"big.png"_s);
    big.bytes = QByteArray(12 * 1024 * 1024 + 1, 'x');
    rememberRecent(recent, {big});
    EXPECT_EQ(recent.size(), 2);
    for (int i = 0; i < 12; ++i) rememberRecent(recent, {recentPhoto(u"n%1.png"_s.arg(i))});
    EXPECT_EQ(recent.size(), 9);
    EXPECT_EQ(recent.first().name, u"n11.png"_s);
}

TEST_P(AttachmentMenuTest, LeavingClosesOnlyWithoutASelection) {
    open(3);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(menu, &leave);
    ASSERT_TRUE(state->mediaSend._attachHoverTimer);
    EXPECT_TRUE(state->mediaSend._attachHoverTimer->isActive());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(menu, &enter);
    EXPECT_FALSE(state->mediaSend._attachHoverTimer->isActive());

    clickTile(0);
    QApplication::sendEvent(menu, &leave);
    EXPECT_FALSE(state->mediaSend._attachHoverTimer->isActive());
    EXPECT_TRUE(state->composer.attachMenuOpen);

    menu->_toggle(0);
    QApplication::sendEvent(menu, &leave);
    EXPECT_TRUE(state->mediaSend._attachHoverTimer->isActive());
    // The 250 ms close, fired by hand without the wait.
    state->mediaSend._attachHoverTimer->start(0);
    EXPECT_TRUE(waitUntil([&] { return !state->composer.attachMenuOpen; }));
}

TEST_P(AttachmentMenuTest, SourcesFollowTheChat) {
    open(0);
    const QList<Source> base{Source::gallery, Source::file, Source::audio, Source::paste};
    EXPECT_EQ(menu->sources(), (base + QList<Source>{Source::poll}));
    state->screens.giftsAvailable = true;
    state->openChatWith(u"dm_me_ann"_s);
    // The trade entry waits for the trade builder.
    EXPECT_EQ(menu->sources(), kTradeBuilderShows ? base + QList<Source>{Source::trade} : base);
    state->openChatWith(u"dm_me_me"_s);
    EXPECT_EQ(menu->sources(), base);
    state->openChatWith(u"c_news"_s);
    ChatAdminState owner;
    owner.myRole = u"owner"_s;
    state->admin.adminStates.insert(u"c_news"_s, owner);
    EXPECT_EQ(menu->sources(), (base + QList<Source>{Source::article, Source::poll}));

    state->openChatWith(u"dm_me_ann"_s);
    menu->_runSource(Source::trade);
    EXPECT_TRUE(state->standInCalls.contains(u"openTradeWith:|ann|Чат dm_me_ann"_s));
    EXPECT_FALSE(state->composer.attachMenuOpen);
}

TEST_P(AttachmentMenuTest, PasteAndPick) {
    platform::RecordingClipboard clipboard;
    open(0);
    menu->_paste();
    EXPECT_EQ(state->composer.toast, u"В буфере обмена нет изображения"_s);
    EXPECT_FALSE(state->composer.attachMenuOpen);
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    delete menu;

    // A pasted image opens the preview; above 12 MiB it does not become a recent.
    clipboard.image = pngBytes();
    open(0);
    menu->_paste();
    ASSERT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_EQ(state->mediaSend.previewFiles.first().name, u"Вставленное изображение.png"_s);
    EXPECT_EQ(menu->recent().size(), 1);
    state->cancelPreview();
    clipboard.image = pngBytes() + QByteArray(12 * 1024 * 1024, '\0');
    menu->recent().clear();
    menu->_paste();
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_TRUE(menu->recent().isEmpty());
    state->cancelPreview();

    // A cancelled pick closes the menu; picked files go to the preview and the recents.
    platform::ScriptedFilePicker picker;
    picker.answers = {std::nullopt, QList<platform::PickedFile>{{.name = u"a.png"_s, .bytes = pngBytes()},
                                                                {.name = u"b.pdf"_s, .size = 10}}};
    state->attachHover(true);
    QCoro::waitFor(menu->_pick(u"gallery"_s));
    EXPECT_FALSE(state->composer.attachMenuOpen);
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    QCoro::waitFor(menu->_pick(u"file"_s));
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 2);
    EXPECT_TRUE(state->mediaSend.previewAsFiles);
    ASSERT_EQ(menu->recent().size(), 1);
    EXPECT_EQ(menu->recent().first().name, u"a.png"_s);
    EXPECT_EQ(picker.requests[0].type, platform::PickType::media);
    EXPECT_EQ(picker.requests[1].type, platform::PickType::any);
}

TEST_P(AttachmentMenuTest, ARefusedSendLeavesTheFilesInThePreview) {
    state->openChatWith(u"c_news"_s);  // a channel where the user is no admin: no posting
    ChatAdminState member;
    member.myRole = u"member"_s;
    state->admin.adminStates.insert(u"c_news"_s, member);
    open(2);
    clickTile(1);
    menu->captionField()->setValue({u"подпись"_s, TextSelection::collapsed(0)});
    menu->_send();
    EXPECT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_EQ(state->mediaSend.previewCaption, u"подпись"_s);
    EXPECT_TRUE(state->msgs.value(u"c_news"_s).isEmpty());
}

TEST_P(AttachmentMenuTest, CameraOpensOnlyUnderThePointer) {
    ScriptedLayer layer;
    open(0);
    QWidget *tile = menu->cameraTile();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &enter);
    ASSERT_TRUE(waitUntil([&] { return !layer.opened.isEmpty(); }));
    EXPECT_EQ(layer.opened, QStringList{u"front"_s});
    EXPECT_FALSE(layer.audio);
    pump(std::chrono::milliseconds(20));
    QApplication::sendEvent(tile, &leave);
    EXPECT_EQ(layer.disposed, 1);

    // The pointer leaves while the camera is still opening: it is closed as soon as it is open.
    layer.delayMs = 60;
    QApplication::sendEvent(tile, &enter);
    ASSERT_TRUE(waitUntil([&] { return layer.opened.size() == 2; }));
    QApplication::sendEvent(tile, &leave);
    EXPECT_EQ(layer.disposed, 1);
    ASSERT_TRUE(waitUntil([&] { return layer.disposed == 2; }));
    // Hovering again arms again.
    layer.delayMs = 0;
    QApplication::sendEvent(tile, &enter);
    ASSERT_TRUE(waitUntil([&] { return layer.opened.size() == 3; }));
    delete menu;  // disposal of the tile closes its camera
    EXPECT_TRUE(waitUntil([&] { return layer.disposed == 3; }));
}

// Without a layer of its own the tile previews the platform's cameras: the front one at the
// low preset without sound, repainted on every frame, closed when the pointer leaves.
TEST_P(AttachmentMenuTest, TheTileShowsThePlatformCameraFrameByFrame) {
    platform::FakeCameraSystem cams;
    cams.script.cameras = {{u"back"_s, u"Back"_s, platform::CameraLens::back},
                           {u"front"_s, u"Front"_s, platform::CameraLens::front}};
    platform::CameraSystem::setInstance(&cams);
    open(0);
    QWidget *tile = menu->cameraTile();
    int paints = 0;
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c)
            : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter(&paints);
    tile->installEventFilter(&counter);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tile, &enter);
    ASSERT_TRUE(waitUntil([&] { return !cams.opened.isEmpty() && cams.opened[0]->initialized(); }));
    EXPECT_EQ(cams.opened[0]->description().id, u"front"_s);
    EXPECT_EQ(cams.opened[0]->preset(), platform::CameraPreset::low);
    EXPECT_FALSE(cams.opened[0]->audio());
    pump(std::chrono::milliseconds(20));
    const QImage shown = tile->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 3), QColor(40, 120, 200)) << "the live frame";
    const int before = paints;
    Q_EMIT cams.opened[0]->frameChanged();
    ASSERT_TRUE(waitUntil([&] { return paints > before; })) << "a new frame repaints the tile";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    EXPECT_TRUE(waitUntil([&] { return cams.openCount() == 0; }));
    tile->removeEventFilter(&counter);
    platform::CameraSystem::setInstance(nullptr);
}

// The capture covers the window, so the menu closes under it: the photo still reaches the
// send preview and the window's recents.
TEST_P(AttachmentMenuTest, APhotoTakenAfterTheMenuClosedReachesThePreview) {
    platform::FakeCameraSystem cams;
    cams.script.cameras = {{u"back"_s, u"Back"_s, platform::CameraLens::back}};
    platform::CameraSystem::setInstance(&cams);
    open(0);
    QCoro::Task<> taking = menu->_camera();
    PhotoCapture *capture = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        capture = host.findChild<PhotoCapture *>();
        return capture && capture->phase() == PhotoCapture::Phase::ready;
    }));
    delete menu;
    menu = nullptr;
    capture->_shutter();
    ASSERT_TRUE(waitUntil([&] { return taking.isReady(); }));
    ASSERT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_EQ(state->mediaSend.previewFiles[0].mime, u"image/jpeg"_s);
    EXPECT_EQ(state->mediaSend.previewFiles[0].bytes, cams.script.picture);
    AttachmentMenu again(*state, &host);
    EXPECT_EQ(again.recent().size(), 1) << "the photo joins the recents";
    platform::CameraSystem::setInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Themes, AttachmentMenuTest, ::testing::Bool());

}  // namespace

}  // namespace attachment_menu_test
