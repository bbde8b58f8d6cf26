#pragma once
// Reading the bytes of a message's attachment under a size limit, wherever they are held: in
// memory, in a local file or behind a server address. Saving, previewing and copying use it.

#include "models/message_media.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSslCertificate>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

inline constexpr qint64 kAttachmentLimitBytes = 134'217'728;  // 128 MiB

/// The attachment cannot be read as asked. what() is one of "Attachment too large", "Invalid
/// attachment URL", "Attachment unavailable" and "Missing file".
class AttachmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The roots a download trusts when its environment names none: empty for the system's own. A
/// development build also trusts the certificate of the local backend named by
/// HADREL_DEV_BACKEND_CA (scripts/run).
QList<QSslCertificate> attachmentRootCertificates();

/// What a download takes from its surroundings; tests shorten the waits.
struct AttachmentFetchEnv {
    /// Gives a server media address a fresh signature; unset keeps the address as it is.
    std::function<QCoro::Task<QString>(QString address)> freshUrl{};
    /// The sign-in token. It is sent only to the service host itself (mayCarryCredentials), on
    /// every hop of a redirect decided anew; any other address gets no credentials at all.
    std::function<std::optional<QString>()> token{};
    std::chrono::milliseconds headTimeout{30'000};  // until the response head has arrived
    std::chrono::milliseconds idleTimeout{30'000};  // between two pieces of the body
    // Empty: attachmentRootCertificates(). Read when the download starts, not here: callers
    // build this environment as a default argument inside a co_await, where GCC 12 destroys such
    // a temporary twice, so its defaults must own no memory.
    QList<QSslCertificate> rootCertificates{};
};

/// The file's bytes, never more than `limit`: the ones held in memory, else those behind its
/// server address (http or https, status 200), else those of its local path. Throws
/// AttachmentError, or std::runtime_error with the file's or the network's own error; partial
/// data is never returned.
QCoro::Task<QByteArray> attachmentBytes(MediaFile file, qint64 limit = kAttachmentLimitBytes,
                                        AttachmentFetchEnv env = {});

/// Appends `chunk` to `collected`; throws "Attachment too large" instead when the total would
/// pass `limit`.
void collectWithin(QByteArray &collected, QByteArrayView chunk, qint64 limit);
