#pragma once
// Presigned uploads: every file that leaves the client is stored by the service's media store in
// two steps. A POST to "/upload-url" on the service's web base asks for a slot, then the bytes
// are PUT straight to the address the answer names. The result is the server media path that
// callers put into messages, profiles and settings. Free functions without state of their own;
// they run on the UI thread and never throw to their callers (except the transport layer,
// putPresigned).

#include "models/message_media.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

inline constexpr qint64 kUploadLimitBytes = 134'217'728;  // 128 MiB per file
inline constexpr qint64 kUploadChunkBytes = 65'536;       // one streamed PUT piece

/// The service's web base ("https://" and the host, no trailing slash), computed once.
const QString &kServerHttpBase();

/// A value that starts with "http" unchanged; anything else (a path such as "/media/abc.jpg")
/// with the service's web base in front.
QString absoluteUploadUrl(const QString &path);
/// The same against `base` ("https://host[:port]", no trailing slash).
QString absoluteUploadUrl(const QString &path, const QString &base);

/// Cancels one upload in flight. Copies share one flag, so the upload's loop sees a cancel made
/// through the copy kept by the caller; nothing resets it.
struct UploadCancel {
    std::shared_ptr<bool> _cancelled = std::make_shared<bool>(false);

    bool cancelled() const { return *_cancelled; }
    void cancel() { *_cancelled = true; }
    bool operator==(const UploadCancel &) const = default;
};

/// What an upload takes from its surroundings. The defaults are the application's; tests point
/// it at a loopback server.
struct UploadEnv {
    QString serviceBase{};                      // "/upload-url" is asked here; kServerHttpBase() when empty
    QString credentialBase{};                   // the origin that may receive the token (mayCarryCredentials)
    QList<QSslCertificate> rootCertificates{};  // empty trusts the system's
    /// The sign-in token; unset reads AuthTokenStore.
    std::function<QCoro::Task<std::optional<QString>>()> token{};
    std::chrono::milliseconds slotTimeout{30'000};     // for the slot answer
    std::chrono::milliseconds putIdleTimeout{30'000};  // a PUT that makes no progress this long fails

    /// kServerHttpBase(), the system roots (plus the development backend's in builds without
    /// NDEBUG), AuthTokenStore.
    static UploadEnv standard();
};

using UploadProgress = std::function<void(double)>;

/// Uploads without progress or cancellation; the server path, or nothing on any failure.
QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString ext, UploadEnv env = UploadEnv::standard());
/// The media send path's upload: progress 0.02 once the slot is asked, 0.03 + 0.95 p while the
/// bytes travel, 1.0 once stored; stops when `cancel` fires; a 400 for an extension other than
/// "bin" is asked once more as "bin". The server path, or nothing.
QCoro::Task<std::optional<QString>> uploadBytesProgress(QByteArray bytes, QString ext, UploadProgress onProgress = {},
                                                        std::optional<UploadCancel> cancel = std::nullopt,
                                                        UploadEnv env = UploadEnv::standard());
/// Reads the whole local file (off the UI thread) and uploads it with uploadBytes; an empty or
/// unreadable file gives nothing.
QCoro::Task<std::optional<QString>> uploadFile(QString localPath, QString ext, UploadEnv env = UploadEnv::standard());

/// The upload's transport: a PUT of `bytes` to `url` (https only) with `contentType`. With a
/// callback the body is streamed in 64 KiB pieces through a network client of its own, asking
/// `isCanceled` before each piece. The HTTP status, 0 when cancelled. Throws on transport
/// errors and on a PUT that makes no progress for `env.putIdleTimeout`.
QCoro::Task<int> putPresigned(QByteArray bytes, QString contentType, QString url, std::function<bool()> isCanceled = {},
                              UploadProgress onProgress = {}, UploadEnv env = UploadEnv::standard());

/// The file's size (its size field, else its bytes in memory, else 0) is above 128 MiB.
bool isOversizeUpload(const MediaFile &file);
