/*
 * Adapts the platform's cameras to the camera tile's interface. The layer lists cameras as plain
 * records and opens one from such a record; the tile camera it returns forwards calls to a shared
 * platform camera until dispose, after which it reports no camera and empty frames.
 */
#include "features/panels/platform_tile_camera.h"

#include "features/panels/attachment_menu.h"
#include "platform/camera/camera.h"
#include "util/log.h"

#include <QObject>

#include <utility>

namespace {

// Closes a camera the tile let go of; the task keeps it alive until the platform is done.
QCoro::Task<> closeTileCamera(std::shared_ptr<platform::Camera> camera) {
    // dispose does not wait for this task, so a failed close has no caller to reach and ends as a
    // debug line.
    try {
        co_await camera->close();
    } catch (const std::exception &) {
        qCDebug(lcMedia) << "the camera tile's camera did not close cleanly";
    }
}

class PlatformTileCamera : public TileCamera {
public:
    explicit PlatformTileCamera(std::shared_ptr<platform::Camera> camera)
        : _camera(std::move(camera)) {}
    ~PlatformTileCamera() override { dispose(); }

    QCoro::Task<> initialize() override {
        // The local copy keeps the camera alive over the wait, even if dispose clears the member
        // meanwhile.
        std::shared_ptr<platform::Camera> camera = _camera;
        if (camera) co_await camera->initialize();
    }
    bool initialized() const override { return _camera && _camera->initialized(); }
    QImage frame() const override { return _camera ? _camera->frame() : QImage(); }
    void onFrame(QObject *context, std::function<void()> repaint) override {
        if (_camera) QObject::connect(_camera.get(), &platform::Camera::frameChanged, context, std::move(repaint));
    }
    void dispose() override {
        // Emptying the member first makes a second call, such as the destructor's, do nothing.
        // Signals are cut before the close starts, so no late frame asks for a repaint.
        std::shared_ptr<platform::Camera> camera = std::exchange(_camera, nullptr);
        if (!camera) return;
        QObject::disconnect(camera.get(), nullptr, nullptr, nullptr);
        closeTileCamera(std::move(camera));
    }

private:
    std::shared_ptr<platform::Camera> _camera;
};

class PlatformTileCameraLayer : public TileCameraLayer {
public:
    QCoro::Task<QList<TileCameraInfo>> cameras() override {
        const QList<platform::CameraDescription> listed = co_await platform::CameraSystem::instance().cameras();
        QList<TileCameraInfo> out;
        out.reserve(listed.size());
        for (const platform::CameraDescription &d : listed)
            out.append({d.name, d.lens == platform::CameraLens::front, d.id});
        co_return out;
    }
    std::unique_ptr<TileCamera> open(const TileCameraInfo &camera, bool audio) override {
        platform::CameraDescription description;
        description.id = camera.id;
        description.name = camera.name;
        // The record keeps the lens only as a flag, so any lens but front comes back as external;
        // the id is carried over unchanged.
        description.lens = camera.frontFacing ? platform::CameraLens::front : platform::CameraLens::external;
        return std::make_unique<PlatformTileCamera>(
            platform::CameraSystem::instance().open(description, platform::CameraPreset::low, audio));
    }
};

}  // namespace

TileCameraLayer &platformTileCameraLayer() {
    static PlatformTileCameraLayer layer;
    return layer;
}
