#pragma once
// Camera capture: the cameras of the machine with their lens direction, and an open camera with
// a live preview (frames painted by our own views), zoom, video recording into the private
// temporary folder (MPEG-4, H.264 + AAC) and still pictures (JPEG). Failures are `CameraError`s
// with a code text; a platform that cannot switch an open camera in place throws
// `CameraSwitchUnsupported` from `switchTo`, and callers close and reopen instead.
//
// `CameraSystem::instance()` is the system's cameras (Qt Multimedia), the synthetic camera when
// development builds run with HADREL_SYNTHETIC_MEDIA=1, or what a test set.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <stdexcept>

namespace platform {

enum class CameraLens { front, back, external };

struct CameraDescription {
    QString id;
    QString name;
    CameraLens lens = CameraLens::external;
    bool operator==(const CameraDescription &) const = default;
};

/// Resolution presets: low (the attachment menu's live tile), medium (round videos), high (photos).
enum class CameraPreset { low, medium, high };

/// A camera failure; `code` names it ("CameraAccessDenied", "NoDevice", "RecordFailed", …).
class CameraError : public std::runtime_error {
public:
    CameraError(QString code, const QString &description)
        : std::runtime_error(description.toStdString()),
          _code(std::move(code)) {}
    const QString &code() const { return _code; }

private:
    QString _code;
};

/// The platform has no in-place switch of an open camera.
class CameraSwitchUnsupported : public std::runtime_error {
public:
    CameraSwitchUnsupported()
        : std::runtime_error("not implemented") {}
};

/// One open camera. Made by `CameraSystem::open`, usable once `initialize` has completed.
class Camera : public QObject {
    Q_OBJECT
public:
    ~Camera() override = default;

    virtual QCoro::Task<> initialize() = 0;
    virtual bool initialized() const = 0;
    virtual CameraDescription description() const = 0;
    /// The size of the preview frames; empty before the first frame.
    virtual QSize previewSize() const = 0;
    /// The newest preview frame (null before the first).
    virtual QImage frame() const = 0;

    virtual QCoro::Task<double> minZoom() = 0;
    virtual QCoro::Task<double> maxZoom() = 0;
    virtual QCoro::Task<> setZoom(double level) = 0;

    /// Switches the open camera to `other` in place; throws `CameraSwitchUnsupported` here.
    virtual QCoro::Task<> switchTo(CameraDescription other);

    virtual QCoro::Task<> startRecording() = 0;
    virtual QCoro::Task<> pauseRecording() = 0;
    virtual QCoro::Task<> resumeRecording() = 0;
    /// Ends the recording; the path of the written file.
    virtual QCoro::Task<QString> stopRecording() = 0;
    virtual bool recording() const = 0;

    /// One still picture, JPEG encoded.
    virtual QCoro::Task<QByteArray> takePicture() = 0;
    virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    /// A new preview frame arrived.
    void frameChanged();
};

class CameraSystem {
public:
    virtual ~CameraSystem() = default;
    virtual QCoro::Task<QList<CameraDescription>> cameras() = 0;
    /// A camera object for `camera` (not yet initialised).
    virtual std::shared_ptr<Camera> open(const CameraDescription &camera, CameraPreset preset, bool audio) = 0;

    /// The process-wide camera system (see above).
    static CameraSystem &instance();
    /// Replaces it (not owned); nullptr brings the default back.
    static void setInstance(CameraSystem *system);
};

/// Closes `camera` (none: nothing), swallowing any failure; the camera lives until it is closed.
QCoro::Task<> closeCameraQuietly(std::shared_ptr<Camera> camera);

/// Whether development builds run on synthetic devices (HADREL_SYNTHETIC_MEDIA=1).
bool syntheticMediaEnabled();

/// A new file name in the private temporary folder: `prefix`, the time in milliseconds, a random
/// part and `suffix`, created empty with mode 0600. Empty when the folder cannot be made.
QString newPrivateMediaPath(const QString &prefix, const QString &suffix);

}  // namespace platform
