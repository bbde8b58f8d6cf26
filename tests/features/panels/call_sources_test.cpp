// The call's devices and screen sources over the scripted media client.

#include "features/panels/call_sources.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/wake_lock/wake_lock.h"
#include "state/call_session.h"
#include "state/live_kit_room.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace call_sources_test {

namespace {

using platform::RtcDevice;
using platform::RtcDeviceKind;

class CallSources : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RtcClient::setInstance(&client);
        client.deviceList = {{QStringLiteral("/dev/video0"), QStringLiteral("Front"), RtcDeviceKind::videoInput},
                             {QStringLiteral("mic-a"), QStringLiteral("Headset"), RtcDeviceKind::audioInput},
                             {QStringLiteral("/dev/video1"), QStringLiteral("USB"), RtcDeviceKind::videoInput},
                             {QStringLiteral("out-a"), QStringLiteral("Speakers"), RtcDeviceKind::audioOutput},
                             {QStringLiteral("/dev/video2"), QStringLiteral("Desk"), RtcDeviceKind::videoInput}};
    }
    void TearDown() override {
        room.reset();
        platform::RtcClient::setInstance(nullptr);
    }
    QCoro::Task<LkToken> fetchToken() {
        co_return LkToken{QStringLiteral("ws://127.0.0.1:1"), QStringLiteral("t"), true};
    }

    // A call in progress: the current room, joined, with the camera on.
    platform::FakeRtcRoom &inCall() {
        LkRoomEnv env;
        env.session = &session;
        env.client = &client;
        env.wakeLock = &lock;
        room = std::make_unique<LiveKitRoom>(
            env, QStringLiteral("u1"), QStringLiteral("r"), [this] { return fetchToken(); }, true);
        QCoro::waitFor(room->connect());
        auto &native = *client.room();
        native.calls.clear();
        return native;
    }

    platform::FakeRtcClient client;
    platform::FakeWakeLock lock;
    CallSession session;
    std::unique_ptr<LiveKitRoom> room;
};

TEST_F(CallSources, ListsFilterByKindAndAFailedListingIsEmpty) {
    const QList<RtcDevice> cameras = QCoro::waitFor(CameraController::listCameras());
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[1].id, QStringLiteral("/dev/video1"));
    EXPECT_EQ(QCoro::waitFor(CameraController::listMics()).size(), 1);
    EXPECT_EQ(QCoro::waitFor(CameraController::listOutputs()).value(0).id, QStringLiteral("out-a"));
    EXPECT_EQ(CameraController::selectedCameraId(), std::nullopt);
    client.failDevices = true;
    EXPECT_TRUE(QCoro::waitFor(CameraController::listCameras()).isEmpty());

    client.screens = {{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), {}}};
    EXPECT_EQ(QCoro::waitFor(ScreenShare::sources(platform::RtcScreenSourceType::screen)).size(), 1);
    EXPECT_EQ(client.calls.last(), QStringLiteral("sources 0 320x180"));
    client.failSources = true;
    EXPECT_TRUE(QCoro::waitFor(ScreenShare::sources(platform::RtcScreenSourceType::window)).isEmpty());
}

TEST_F(CallSources, WithoutACallNothingIsAppliedNotEvenTheSelection) {
    const RtcDevice camera = client.deviceList[2];
    EXPECT_FALSE(QCoro::waitFor(CameraController::applyCamera(&session, camera)));
    EXPECT_FALSE(QCoro::waitFor(CameraController::applyMic(&session, client.deviceList[1])));
    EXPECT_FALSE(QCoro::waitFor(CameraController::applyOutput(&session, client.deviceList[3])));
    EXPECT_FALSE(QCoro::waitFor(CameraController::flipCamera(&session)));
    EXPECT_FALSE(QCoro::waitFor(ScreenShare::shareSource(&session, {QStringLiteral("screen:0"), {}, {}})));
    EXPECT_FALSE(QCoro::waitFor(CameraController::applyCamera(nullptr, camera)));
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_EQ(CameraController::selectedCameraId(), std::nullopt);
}

TEST_F(CallSources, ApplyingRestartsTheRunningTrackOrTurnsItOn) {
    platform::FakeRtcRoom &native = inCall();
    EXPECT_TRUE(QCoro::waitFor(CameraController::applyCamera(&session, client.deviceList[2])));
    EXPECT_EQ(CameraController::selectedCameraId(), std::optional<QString>(QStringLiteral("/dev/video1")));
    EXPECT_EQ(native.calls, QStringList{QStringLiteral("restart camera /dev/video1")});
    EXPECT_EQ(native.lastCamera, CameraController::cameraSettings(QStringLiteral("/dev/video1")));

    // A restart that fails: off and on once more with the same settings.
    native.calls.clear();
    native.restartError = QStringLiteral("device gone");
    EXPECT_TRUE(QCoro::waitFor(CameraController::applyMic(&session, client.deviceList[1])));
    EXPECT_EQ(native.calls,
              (QStringList{QStringLiteral("restart mic mic-a"), QStringLiteral("mic off"), QStringLiteral("mic on")}));
    EXPECT_EQ(native.lastAudio, CameraController::micSettings(QStringLiteral("mic-a")));
    EXPECT_TRUE(client.calls.contains(QStringLiteral("input mic-a")));

    // An empty id: the settings carry none, and the media client takes its default.
    native.calls.clear();
    native.restartError.clear();
    EXPECT_TRUE(QCoro::waitFor(
        CameraController::applyCamera(&session, {QString(), QStringLiteral("Default"), RtcDeviceKind::videoInput})));
    EXPECT_EQ(native.lastCamera.deviceId, QString());
    EXPECT_TRUE(QCoro::waitFor(CameraController::applyOutput(&session, client.deviceList[3])));
    EXPECT_EQ(client.calls.last(), QStringLiteral("output out-a"));

    // Sharing a source starts the share with its id and the share settings.
    EXPECT_TRUE(QCoro::waitFor(
        ScreenShare::shareSource(&session, {QStringLiteral("window:77"), QStringLiteral("Editor"), {}})));
    EXPECT_EQ(native.lastScreen, ScreenShare::shareSettings(QStringLiteral("window:77")));
    EXPECT_EQ(native.lastScreen.width, 1920);
    EXPECT_DOUBLE_EQ(native.lastScreen.maxCaptureFps, 30.0);
}

TEST_F(CallSources, FlippingTakesTheNextCamera) {
    platform::FakeRtcRoom &native = inCall();
    // Three cameras with the third selected: the first is applied.
    client.selectDevice(RtcDeviceKind::videoInput, QStringLiteral("/dev/video2"));
    EXPECT_TRUE(QCoro::waitFor(CameraController::flipCamera(&session)));
    EXPECT_EQ(native.calls,
              (QStringList{QStringLiteral("switch position"), QStringLiteral("restart camera /dev/video0")}));
    // A selection that is not in the list gives the second camera.
    client.selectDevice(RtcDeviceKind::videoInput, QStringLiteral("/dev/gone"));
    native.calls.clear();
    EXPECT_TRUE(QCoro::waitFor(CameraController::flipCamera(&session)));
    EXPECT_EQ(native.calls.last(), QStringLiteral("restart camera /dev/video1"));
    // One camera: nothing to flip to.
    client.deviceList = {{QStringLiteral("/dev/video0"), QStringLiteral("Front"), RtcDeviceKind::videoInput}};
    EXPECT_FALSE(QCoro::waitFor(CameraController::flipCamera(&session)));
}

TEST_F(CallSources, ThePreviewIsAnUnpublishedTrackOrNone) {
    const auto preview = QCoro::waitFor(CameraController::createPreview());
    ASSERT_TRUE(preview);
    EXPECT_EQ(client.calls.last(), QStringLiteral("preview "));
    QCoro::waitFor(CameraController::disposePreview(preview));
    QCoro::waitFor(CameraController::disposePreview(nullptr));
    EXPECT_EQ(client.calls.count(QStringLiteral("dispose preview")), 1);
    client.failPreview = true;
    EXPECT_EQ(QCoro::waitFor(CameraController::createPreview()), nullptr);
}

}  // namespace

}  // namespace call_sources_test
