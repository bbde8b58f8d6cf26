/*
 * Picks the camera system for the process and holds helpers shared by its users. The choice is
 * made anew on each call of instance(), with an override ahead of the built-in systems, and a
 * built-in system is constructed only when first chosen.
 */
#include "platform/camera/camera.h"

#include "platform/camera/qt_camera.h"
#include "platform/camera/synthetic_media.h"
#include "platform/files/app_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace platform {

namespace {
// Whoever sets this must reset it before destroying the object, or instance() would return a
// dangling reference.
CameraSystem *gCameraOverride = nullptr;
}

QCoro::Task<> Camera::switchTo(CameraDescription) {
    throw CameraSwitchUnsupported();
    // Never reached, but it makes the function a coroutine, so the exception arrives when the task
    // is awaited and not at the call.
    co_return;
}

CameraSystem &CameraSystem::instance() {
    if (gCameraOverride) return *gCameraOverride;
    if (syntheticMediaEnabled()) {
        static SyntheticCameraSystem synthetic;
        return synthetic;
    }
    static QtCameraSystem system;
    return system;
}

void CameraSystem::setInstance(CameraSystem *system) { gCameraOverride = system; }

bool syntheticMediaEnabled() {
#ifdef NDEBUG
    // Release builds ignore the environment variable altogether.
    return false;
#else
    return qEnvironmentVariable("HADREL_SYNTHETIC_MEDIA") == QLatin1String("1");
#endif
}

// The pointer is taken by value, so the coroutine's own copy keeps the camera alive during the
// wait.
QCoro::Task<> closeCameraQuietly(std::shared_ptr<Camera> camera) {
    if (!camera) co_return;
    try {
        co_await camera->close();
    } catch (...) {}
}

QString newPrivateMediaPath(const QString &prefix, const QString &suffix) {
    const QString dir = AppFolders::privateTempDir();
    if (dir.isEmpty()) return {};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString random = QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString path = QDir(dir).filePath(prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                                QLatin1Char('_') + random + suffix);
        QFile file(path);
        // NewOnly fails if the name exists, so an existing file is never overwritten; any failure
        // to open uses up one of the eight attempts.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) continue;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.close();
        return path;
    }
    return {};
}

}  // namespace platform
