/*
 * Fetches an attachment from the first source it has, in the order memory, server address, local
 * path, and checks the limit both on announced sizes and on the bytes that really arrive. A
 * download follows redirects itself, building a new request for each hop, and waits for progress
 * under separate limits for the head and the body. A local file is read on a worker thread that
 * hands its result back as a value. Failures of either kind become exceptions in the awaiting
 * coroutine.
 */
#include "services/attachment_bytes.h"

#include "services/grpc_channel.h"
#include "services/reply_progress.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <memory>

namespace {

constexpr int kMaxRedirects = 5;
constexpr qint64 kFileChunkBytes = 256 * 1024;

const char kTooLarge[] = "Attachment too large";
const char kInvalidUrl[] = "Invalid attachment URL";
const char kUnavailable[] = "Attachment unavailable";
const char kMissingFile[] = "Missing file";

/// A server media path gets the service's web base in front; an address with a scheme of its
/// own stays as it is (and is judged by its scheme afterwards).
QString absoluteAddress(const QString &address) {
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (hasScheme.match(address).hasMatch()) return address;
    return serverHttpBase() + (address.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + address;
}

bool isWebAddress(const QUrl &url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// A finished reply counts too: a connection that failed never gets a status, and waiting for one
// would last until the timeout.
bool hasHead(QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || reply->isFinished();
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QNetworkRequest requestFor(const QUrl &url, const AttachmentFetchEnv &env) {
    QNetworkRequest request(url);
    // Redirects are followed here, one hop at a time, so that credentials are decided per host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The token is asked for again on each request, and not at all for an address that may not
    // carry it. An empty token sends no header.
    if (env.token && mayCarryCredentials(url)) {
        const std::optional<QString> token = env.token();
        if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    QList<QSslCertificate> roots = env.rootCertificates;
    if (roots.isEmpty()) roots = attachmentRootCertificates();
    if (!roots.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // This replaces the default list rather than adding to it, so a caller's list must hold
        // every root the download needs.
        configuration.setCaCertificates(roots);
        request.setSslConfiguration(configuration);
    }
    return request;
}

// The arguments are taken by value because the coroutine still uses them after it has suspended.
QCoro::Task<QByteArray> download(QUrl url, qint64 limit, AttachmentFetchEnv env) {
    // A client of its own: nothing of another request (cookies, cached logins) goes along.
    QNetworkAccessManager client;
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    for (int hops = 0;; ++hops) {
        ReplyHandle reply(client.get(requestFor(url, env)));
        // One deadline covers the whole wait for this hop's head. Progress without a status does
        // not extend it, but a redirect starts a new one.
        const QDeadlineTimer headDeadline(env.headTimeout);
        while (!hasHead(reply.get())) {
            if (headDeadline.hasExpired()) throw std::runtime_error("Attachment request timed out");
            const bool hasProgressed =
                co_await ReplyProgress(reply.get(), std::chrono::milliseconds(headDeadline.remainingTime()));
            if (!hasProgressed) throw std::runtime_error("Attachment request timed out");
        }
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The reply ended without any HTTP status, so the network's own error is reported.
        if (!statusValue.isValid()) throw std::runtime_error(reply->errorString().toStdString());
        const int status = statusValue.toInt();
        if (isRedirect(status)) {
            const QUrl target = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
            // hops counts redirects already followed, so the fifth is followed and a sixth throws,
            // after six requests at most.
            if (hops >= kMaxRedirects) throw AttachmentError(kUnavailable);
            if (!isWebAddress(target)) throw AttachmentError(kInvalidUrl);
            url = target;
            continue;
        }
        // A missing length counts as 0 and passes; collectWithin then enforces the limit as the
        // body arrives.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status != 200 || (announced.isValid() ? announced.toLongLong() : 0) > limit)
            throw AttachmentError(kUnavailable);

        QByteArray bytes;
        for (;;) {
            if (reply->bytesAvailable() > 0) collectWithin(bytes, reply->readAll(), limit);
            if (reply->isFinished()) {
                // Data may still be buffered when the reply finishes, so it is drained before the
                // outcome is judged.
                if (reply->bytesAvailable() > 0) continue;
                // Checked before returning, so a transfer that broke off midway throws instead of
                // yielding its first part.
                if (reply->error() != QNetworkReply::NoError)
                    throw std::runtime_error(reply->errorString().toStdString());
                co_return bytes;
            }
            // The idle time starts anew with each wait: a slow but steady download may take longer
            // than idleTimeout in total.
            const bool hasProgressed = co_await ReplyProgress(reply.get(), env.idleTimeout);
            if (!hasProgressed) throw std::runtime_error("Attachment download stalled");
        }
    }
}

// Carries the worker's outcome as data, so attachmentBytes picks the exception type. The default
// is Failed, and a successful read has to say so.
struct FileRead {
    enum class Outcome { Read, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray bytes{};
    QString error{};
};

/// Worker thread: the whole file, unless it is (or grows) larger than `limit`.
FileRead readFileWithin(QString path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {.error = file.errorString()};
    // Refuses a large file before reading any of it. The check in the loop catches one that grows
    // meanwhile.
    if (file.size() > limit) return {.outcome = FileRead::Outcome::TooLarge};
    FileRead result{.outcome = FileRead::Outcome::Read};
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kFileChunkBytes);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) return {.error = file.errorString()};
        // An empty read without an error also ends the loop, which could otherwise spin on a file
        // that never reports its end.
        if (chunk.isEmpty()) break;
        if (result.bytes.size() + chunk.size() > limit) return {.outcome = FileRead::Outcome::TooLarge};
        result.bytes.append(chunk);
    }
    return result;
}

}  // namespace

void collectWithin(QByteArray &collected, QByteArrayView chunk, qint64 limit) {
    // Tested before appending, so `collected` is unchanged on a throw. A total equal to the limit
    // passes: with limit 10 and 6 bytes held, 4 more fit and 5 throw.
    if (collected.size() + chunk.size() > limit) throw AttachmentError(kTooLarge);
    collected.append(chunk);
}

QList<QSslCertificate> attachmentRootCertificates() {
#ifndef NDEBUG
    const QString caPath = QString::fromLocal8Bit(qgetenv("HADREL_DEV_BACKEND_CA"));
    if (!caPath.isEmpty()) {
        const QList<QSslCertificate> development = QSslCertificate::fromPath(caPath);
        // The system's roots are included because requestFor replaces the default list with this
        // one. An unset variable or a path without certificates falls through to the empty list.
        if (!development.isEmpty()) return QSslConfiguration::systemCaCertificates() + development;
    }
#endif
    return {};
}

QCoro::Task<QByteArray> attachmentBytes(MediaFile file, qint64 limit, AttachmentFetchEnv env) {
    // The declared size is tested first, whatever the source; the real size is tested again
    // further on.
    if (file.size > limit) throw AttachmentError(kTooLarge);
    if (file.bytes) {
        if (file.bytes->size() > limit) throw AttachmentError(kTooLarge);
        co_return *file.bytes;
    }
    if (file.url && !file.url->isEmpty()) {
        QString address = *file.url;
        // The address is refreshed as it was stored, before the web base is added. Whatever comes
        // back is still checked by isWebAddress.
        if (env.freshUrl) address = co_await env.freshUrl(address);
        const QUrl url(absoluteAddress(address));
        if (!isWebAddress(url)) throw AttachmentError(kInvalidUrl);
        // A failed download throws from here; the local path is not tried as a fallback.
        co_return co_await download(url, limit, std::move(env));
    }
    if (!file.path || file.path->isEmpty()) throw AttachmentError(kMissingFile);
    FileRead read = co_await QtConcurrent::run(readFileWithin, *file.path, limit);
    switch (read.outcome) {
    case FileRead::Outcome::Read: co_return std::move(read.bytes);
    case FileRead::Outcome::TooLarge: throw AttachmentError(kTooLarge);
    case FileRead::Outcome::Failed: break;
    }
    throw std::runtime_error(read.error.toStdString());
}
