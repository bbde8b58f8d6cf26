/*
 * Uploads bytes in two steps: a POST asks the service for a slot, then a PUT sends the bytes to
 * the address in the answer, and the slot's path is the result. Metadata is stripped before the
 * first step, so the size announced is the size sent. A PUT without cancel or progress goes out
 * whole through the shared client; otherwise a feeder coroutine hands the body to a sequential
 * device while awaitPut watches the reply. The helpers report failures by exception, status or
 * empty value, which uploadBytes and uploadBytesProgress turn into an empty result.
 */
#include "services/presigned_upload.h"

#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/media_compress.h"
#include "services/reply_progress.h"
#include "services/signed_media_url.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <stdexcept>

namespace {

// Fills the gaps of a caller's environment. The order matters: an empty credentialBase takes over
// the serviceBase settled one line earlier.
UploadEnv completed(UploadEnv env) {
    if (env.serviceBase.isEmpty()) env.serviceBase = kServerHttpBase();
    if (env.credentialBase.isEmpty()) env.credentialBase = env.serviceBase;
    if (!env.token) env.token = AuthTokenStore::loadStored;
    return env;
}

bool isHttps(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// A request of its own: no cookies, no reused logins, no redirects (a slot or a PUT that moves
// elsewhere is a failure), the environment's roots.
QNetworkRequest requestFor(const QUrl &url, const UploadEnv &env, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Counts time without traffic, not the whole duration; 0 turns it off, which putPresigned uses
    // because awaitPut keeps its own watch.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    if (!env.rootCertificates.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Replaces the trusted roots instead of adding to them, so the list must include the
        // system's when those are still wanted.
        configuration.setCaCertificates(env.rootCertificates);
        request.setSslConfiguration(configuration);
    }
    return request;
}

// The streamed PUT's own network client, gone with it.
struct Client {
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
};

// Slot requests and whole-body PUTs share one client of the UI thread, so that they reuse its
// connections instead of a new TLS handshake each. Requests carry no cookies (see requestFor).
QNetworkAccessManager &sharedClient() {
    static QPointer<QNetworkAccessManager> client;
    // The application object owns the client. When it deletes it the pointer turns null, so a
    // later call does not touch a dead object.
    if (!client) client = new QNetworkAccessManager(QCoreApplication::instance());
    return *client;
}

// Ends its request when it leaves scope. Kept in a coroutine's frame, it covers normal returns,
// exceptions and destruction of the frame alike.
struct ReplyOwner {
    QPointer<QNetworkReply> reply;
    ~ReplyOwner() {
        if (!reply) return;
        // Comes before abort(), which emits finished() at once: no connected slot may run during
        // the teardown.
        reply->disconnect();
        reply->abort();
        delete reply.data();
    }
};

// The HTTP status, or 0 when no HTTP answer came, as after a network error.
int statusOf(QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

struct SlotAnswer {
    int status = 0;
    QByteArray body{};
};

// POST "/upload-url" {ext, size}; the token only where it may go.
QCoro::Task<SlotAnswer> askSlot(QString ext, qint64 size, std::optional<QString> token, UploadEnv env) {
    const QUrl url(env.serviceBase + QStringLiteral("/upload-url"));
    QNetworkRequest request = requestFor(url, env, env.slotTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The token is left out when the slot address is not one that credentialBase allows; the
    // request itself still goes out.
    if (token && !token->isEmpty() && mayCarryCredentials(url, QUrl(env.credentialBase)))
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QJsonObject body;
    body.insert(QStringLiteral("ext"), ext);
    body.insert(QStringLiteral("size"), size);
    ReplyOwner owner{sharedClient().post(request, QJsonDocument(body).toJson(QJsonDocument::Compact))};
    co_await ReplyEnd(owner.reply.data());
    // The reply can be deleted during the wait, for instance with its client. Status 0 then counts
    // as a failure at the callers, which look for 200.
    if (!owner.reply) co_return SlotAnswer{};
    co_return SlotAnswer{statusOf(owner.reply.data()), owner.reply->readAll()};
}

// What the service grants: where to PUT, the content type to send with it, and the path that the
// upload functions return.
struct Slot {
    QString uploadUrl;
    QString path;
    QString contentType;
};

// The slot answer's fields, or nothing when one is missing, the size is above its "maxBytes" or
// the PUT address is not https (the bytes would travel in the clear).
std::optional<Slot> slotOf(const QByteArray &body, qint64 size) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that is no JSON object throws, unlike a missing field; in the upload functions both
    // end as an empty result, this one with its text in the log.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("upload-url answer is not a JSON object");
    const QJsonObject answer = document.object();
    const QJsonValue uploadUrl = answer.value(QLatin1String("uploadUrl"));
    const QJsonValue path = answer.value(QLatin1String("path"));
    const QJsonValue contentType = answer.value(QLatin1String("contentType"));
    if (!uploadUrl.isString() || !path.isString() || !contentType.isString()) return std::nullopt;
    const QJsonValue maxBytes = answer.value(QLatin1String("maxBytes"));
    // A missing or non-numeric "maxBytes" sets no limit. With 1000, a size of 1000 passes and 1001
    // is refused.
    if (maxBytes.isDouble() && static_cast<qint64>(maxBytes.toDouble()) < size) return std::nullopt;
    if (!isHttps(QUrl(uploadUrl.toString()))) {
        qCWarning(lcMedia) << "upload-url: refused a PUT address that is not https";
        return std::nullopt;
    }
    return Slot{uploadUrl.toString(), path.toString(), contentType.toString()};
}

// The body of a streamed PUT: reads hand out what the feeder has added so far, without copying
// the source; the end is reached once the feeder has closed it.
class FeedDevice : public QIODevice {
public:
    explicit FeedDevice(QByteArray bytes)
        : _bytes(std::move(bytes)) {}

    // Sequential, because the body arrives over time and cannot be rewound.
    bool isSequential() const override { return true; }
    // With 100 bytes fed and 40 read this is 60, plus what QIODevice holds in its own buffer.
    qint64 bytesAvailable() const override { return (_fed - _read) + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return _closed && _read >= _fed && QIODevice::bytesAvailable() == 0; }

    void feedTo(qint64 end) {
        // `end` is an absolute position, not a length, and is capped at the size of the body.
        _fed = std::min<qint64>(end, _bytes.size());
        Q_EMIT readyRead();
    }
    void finish() {
        // Set before the signals: directly connected slots read during the emit and must already
        // meet the end.
        _closed = true;
        Q_EMIT readyRead();
        Q_EMIT readChannelFinished();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, _fed - _read);
        // 0 means nothing yet and -1 the end. Returning -1 before finish() would cut the body
        // short.
        if (n <= 0) return _closed ? -1 : 0;
        std::memcpy(data, _bytes.constData() + _read, static_cast<size_t>(n));
        _read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _fed = 0;
    qint64 _read = 0;
    bool _closed = false;
};

// Shared by the feeder and putPresigned, since either can end first; the shared pointer keeps it
// valid for the other.
struct FeedState {
    bool cancelled = false;
    bool done = false;
};

// Adds the bytes piece by piece, yielding 1 ms after each so that repaints and cancel clicks run
// in between. Stops at a cancel or when the request has gone.
QCoro::Task<> feed(QPointer<FeedDevice> device, qint64 total, std::function<bool()> isCanceled,
                   UploadProgress onProgress, std::shared_ptr<FeedState> state) {
    qint64 offset = 0;
    while (offset < total) {
        // The device is gone once putPresigned has returned, for instance after a failed request.
        if (!device) break;
        if (isCanceled && isCanceled()) {
            state->cancelled = true;
            break;
        }
        const qint64 end = std::min(offset + kUploadChunkBytes, total);
        device->feedTo(end);
        // Reports bytes handed to the device, not bytes that reached the server. With a piece size
        // of 4 and a total of 10 the calls give 0.4, 0.8 and 1.0.
        if (onProgress) onProgress(static_cast<double>(end) / static_cast<double>(total));
        offset = end;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    // After a cancel the body is left open, so that a partial one does not look complete; the
    // request is aborted instead.
    if (device && !state->cancelled) device->finish();
    state->done = true;
}

namespace presigned_upload {
// Rethrows to get at the exception's text. The pointer must not be null, which holds for callers
// that filled it in a catch block.
QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
}  // namespace presigned_upload

}  // namespace

const QString &kServerHttpBase() {
    // Worked out on the first call and kept for the life of the process.
    static const QString base = serverHttpBase();
    return base;
}

QString absoluteUploadUrl(const QString &path) { return absoluteUploadUrl(path, kServerHttpBase()); }

QString absoluteUploadUrl(const QString &path, const QString &base) {
    if (isRemoteUrl(path)) return path;
    return base + path;
}

UploadEnv UploadEnv::standard() {
    UploadEnv env;
    env.serviceBase = kServerHttpBase();
    env.credentialBase = env.serviceBase;
#ifndef NDEBUG
    // The development backend's own certificate, beside the system roots (scripts/run).
    const QString caPath = QString::fromLocal8Bit(qgetenv("HADREL_DEV_BACKEND_CA"));
    if (!caPath.isEmpty()) {
        const QList<QSslCertificate> development = QSslCertificate::fromPath(caPath);
        // The system's roots are included because requestFor replaces the default list; if no
        // certificate loads, the list stays empty and the defaults apply.
        if (!development.isEmpty()) env.rootCertificates = QSslConfiguration::systemCaCertificates() + development;
    }
#endif
    return env;
}

bool isOversizeUpload(const MediaFile &file) {
    qint64 size = 0;
    // A stated size of 1 or more wins over the bytes in memory. With neither the size counts as 0
    // and the file passes, as does one of exactly the limit.
    if (file.size >= 1) size = file.size;
    else if (file.bytes) size = file.bytes->size();
    return size > kUploadLimitBytes;
}

namespace {

// Waits for the PUT's answer. A cancel ends the wait at once (0); a PUT that neither sends nor
// receives anything for the idle limit fails.
QCoro::Task<int> awaitPut(QPointer<QNetworkReply> reply, std::function<bool()> cancelled,
                          std::chrono::milliseconds idleLimit) {
    // Shared with the two slots below, which belong to the reply and can outlive this coroutine.
    auto sinceProgress = std::make_shared<QElapsedTimer>();
    sinceProgress->start();
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [sinceProgress] { sinceProgress->restart(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [sinceProgress] { sinceProgress->restart(); });
    while (reply && !reply->isFinished()) {
        if (cancelled()) co_return 0;
        // Measured from the last progress: with a limit of 30 s a PUT may take ten minutes if it
        // never pauses longer than that.
        if (sinceProgress->elapsed() > idleLimit.count()) throw std::runtime_error("upload PUT made no progress");
        // The short wait brings the loop back to the cancel and idle checks even while the network
        // is silent.
        co_await ReplyProgress(reply.data(), std::chrono::milliseconds(50));
        if (reply) reply->readAll();  // the answer's body is not needed
    }
    // Asked before the reply is examined, so that a cancelled request is not reported as a network
    // error.
    if (cancelled()) co_return 0;
    if (!reply) throw std::runtime_error("upload PUT: the request went away");
    const int status = statusOf(reply.data());
    // Without an HTTP status the network failed, and that throws. Any status, 403 included, is
    // returned for the caller to judge.
    if (status == 0) throw std::runtime_error(reply->errorString().toStdString());
    co_return status;
}

}  // namespace

QCoro::Task<int> putPresigned(QByteArray bytes, QString contentType, QString url, std::function<bool()> isCanceled,
                              UploadProgress onProgress, UploadEnv env) {
    const QUrl target(url);
    // Checked here as well as in slotOf, since the address is a parameter and need not come from a
    // slot.
    if (!isHttps(target)) throw std::runtime_error("upload PUT refused: only https is used");
    QNetworkRequest request = requestFor(target, env, std::chrono::milliseconds(0));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // With nobody to ask or inform, the body goes out in one piece and can reuse an open
    // connection.
    if (!isCanceled && !onProgress) {
        ReplyOwner owner{sharedClient().put(request, bytes)};
        const std::function<bool()> never = [] { return false; };
        const int status = co_await awaitPut(owner.reply, never, env.putIdleTimeout);
        co_return status;
    }
    // Taken before `bytes` is moved into the device.
    const qint64 total = bytes.size();
    // A sequential device knows only what is available now, so the full length has to be stated.
    request.setHeader(QNetworkRequest::ContentLengthHeader, total);
    Client client;
    auto device = std::make_unique<FeedDevice>(std::move(bytes));
    device->open(QIODevice::ReadOnly);
    auto state = std::make_shared<FeedState>();
    // Declared after the client and the device and therefore destroyed before them: the reply must
    // not outlive the body it reads or its manager.
    ReplyOwner owner{client.manager->put(request, device.get())};
    // The feeder runs beside the request; a cancel it meets, or one seen here, aborts the request
    // (the owner's abort when this returns).
    feed(QPointer<FeedDevice>(device.get()), total, isCanceled, onProgress, state);
    // Asks the caller's function too, because the feeder may have handed over the last piece while
    // the network is still sending.
    const auto cancelled = [state, isCanceled] { return state->cancelled || (isCanceled && isCanceled()); };
    const std::function<bool()> isStopped = cancelled;
    const int status = co_await awaitPut(owner.reply, isStopped, env.putIdleTimeout);
    co_return status;
}

QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString ext, UploadEnv env) {
    if (bytes.isEmpty()) co_return std::nullopt;
    std::exception_ptr failure;
    try {
        env = completed(std::move(env));
        const QByteArray stripped = stripImageMetadata(bytes, ext);
        // Drops this reference to the original, so that two versions of a large file need not stay
        // in memory during the upload.
        bytes = QByteArray();
        const std::optional<QString> token = co_await env.token();
        const SlotAnswer answer = co_await askSlot(ext, stripped.size(), token, env);
        if (answer.status != 200) {
            qCWarning(lcMedia).noquote() << "upload-url HTTP" << answer.status;
            co_return std::nullopt;
        }
        const std::optional<Slot> slot = slotOf(answer.body, stripped.size());
        if (!slot) co_return std::nullopt;
        // Both empty, which selects the whole-body branch of putPresigned.
        const std::function<bool()> noCancel;
        const UploadProgress noProgress;
        const int status =
            co_await putPresigned(stripped, slot->contentType, slot->uploadUrl, noCancel, noProgress, env);
        if (status >= 200 && status <= 299) co_return slot->path;
        qCWarning(lcMedia).noquote() << "upload PUT HTTP" << status;
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcMedia).noquote() << "uploadBytes:" << presigned_upload::errorText(failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> uploadBytesProgress(QByteArray bytes, QString ext, UploadProgress onProgress,
                                                        std::optional<UploadCancel> cancel, UploadEnv env) {
    // Holds its own copy of `cancel`, so the test stays valid across the waits and inside the PUT.
    const auto isCancelled = [cancel] { return cancel && cancel->cancelled(); };
    if (bytes.isEmpty() || isCancelled()) co_return std::nullopt;
    std::exception_ptr failure;
    try {
        env = completed(std::move(env));
        const QByteArray stripped = stripImageMetadata(bytes, ext);
        bytes = QByteArray();
        const std::optional<QString> token = co_await env.token();
        // Progress runs 0.02 once the token step is over, 0.03 to 0.98 during the PUT, and 1.0
        // after a 2xx answer.
        if (onProgress) onProgress(0.02);
        const SlotAnswer answer = co_await askSlot(ext, stripped.size(), token, env);
        // A 400 is taken as a refused extension and tried again as "bin". The test on `ext` allows
        // one retry: "xyz" goes to "bin", and a second 400 ends in nothing. The retry runs all
        // steps anew, so progress returns to 0.02.
        if (answer.status == 400 && ext.toLower() != QLatin1String("bin")) {
            // Arguments are made beforehand: temporaries inside an awaited call are not safe in
            // every compiler's coroutine frames.
            const QString bin = QStringLiteral("bin");
            const std::optional<QString> retried = co_await uploadBytesProgress(stripped, bin, onProgress, cancel, env);
            co_return retried;
        }
        if (answer.status == 200) {
            if (isCancelled()) co_return std::nullopt;
            const std::optional<Slot> slot = slotOf(answer.body, stripped.size());
            if (!slot) co_return std::nullopt;
            UploadProgress scaled;
            // Half of the body gives 0.03 + 0.95 * 0.5 = 0.505; the last piece gives 0.98.
            if (onProgress) scaled = [onProgress](double p) { onProgress(0.03 + 0.95 * p); };
            const std::function<bool()> stopped = isCancelled;
            const int status =
                co_await putPresigned(stripped, slot->contentType, slot->uploadUrl, stopped, scaled, env);
            // Comes before the status: a cancel yields nothing even if the PUT succeeded, and its
            // status 0 is not logged as an HTTP failure.
            if (isCancelled()) co_return std::nullopt;
            if (status >= 200 && status <= 299) {
                if (onProgress) onProgress(1.0);
                co_return slot->path;
            }
            qCWarning(lcMedia).noquote() << "upload PUT HTTP" << status;
            co_return std::nullopt;
        }
        if (answer.status == 413)
            qCWarning(lcMedia).noquote() << "upload-url: file too large (" + QString::number(stripped.size()) +
                                                " bytes)";
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcMedia).noquote() << "uploadBytesProgress:" << presigned_upload::errorText(failure);
    co_return std::nullopt;
}

namespace {

// A file that cannot be opened gives the same empty array as an empty file; uploadFile treats both
// as nothing to upload.
QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

QCoro::Task<std::optional<QString>> uploadFile(QString localPath, QString ext, UploadEnv env) {
    QByteArray bytes;
    try {
        // Runs on a worker thread, so a slow disk does not block the calling thread; an exception
        // from there arrives at the co_await and counts as an empty file.
        QFuture<QByteArray> read = QtConcurrent::run(readWholeFile, localPath);
        bytes = co_await read;
    } catch (...) {
        bytes.clear();
    }
    if (bytes.isEmpty()) co_return std::nullopt;
    const std::optional<QString> path = co_await uploadBytes(bytes, ext, env);
    co_return path;
}
