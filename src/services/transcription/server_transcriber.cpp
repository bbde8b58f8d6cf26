/*
 * Posts the voice note's server path as JSON and turns the event stream that answers into
 * transcript pieces while it arrives. The coroutine first waits for the token, then loops over the
 * reply: it checks the status, feeds new bytes to an SseLineReader, yields the pieces and sleeps
 * on its FrameWake until the reply changes. Client, reply and wake live in the frame, so
 * destroying the stream aborts the request.
 */
#include "services/transcription/server_transcriber.h"

#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/transcription/frame_wake.h"
#include "services/transcription/sse_line_reader.h"
#include "util/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <string>

namespace {

// A transcription that sends nothing for this long has stalled.
constexpr int kIdleTimeoutMs = 60'000;

struct AbortReply {
    void operator()(QNetworkReply *reply) const {
        // Disconnected first, because abort() emits finished(), which would otherwise wake a frame
        // that is being torn down.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (reply->isRunning()) reply->abort();
        delete reply;
    }
};

QNetworkRequest transcribeRequest(const QUrl &url, const UploadEnv &env, const std::optional<QString> &token) {
    QNetworkRequest request(url);
    // A redirect is not followed: its 3xx status comes back to transcribe(), which throws it like
    // any status other than 200, and the token is not sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Counts the time without any transfer, not the whole request, so a long transcription may go
    // on while bytes keep coming.
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "text/event-stream");
    if (token && !token->isEmpty() && mayCarryCredentials(url, QUrl(env.credentialBase)))
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // A list given here replaces the default roots for this request alone; an empty one keeps
    // them.
    if (!env.rootCertificates.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(env.rootCertificates);
        request.setSslConfiguration(configuration);
    }
    return request;
}

// Gives 0 until the headers have arrived, since an unset attribute converts to 0. transcribe()
// relies on this to tell "no answer yet" from a refusal.
int statusOf(const QNetworkReply &reply) { return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

}  // namespace

TranscribeHttpError::TranscribeHttpError(int status)
    : std::runtime_error("TranscribeHttpError(" + std::to_string(status) + ")"),
      status(status) {}

QString TranscribeHttpError::text() const { return QString::fromLatin1(what()); }

std::optional<QString> transcribeClipUrl(const VoiceData &voice) {
    for (const auto *candidate : {&voice.url, &voice.path}) {
        const QString text = candidate->value_or(QString());
        const qsizetype at = text.indexOf(QLatin1String("/media/"));
        // Drops whatever stands before the media path: "files/media/a.ogg" gives "/media/a.ogg".
        // The path is tried only when the url has no such part.
        if (!text.isEmpty() && at >= 0) return text.mid(at);
    }
    return std::nullopt;
}

ServerTranscriber::ServerTranscriber(UploadEnv env)
    : _env(std::move(env)) {
    if (_env.serviceBase.isEmpty()) _env.serviceBase = kServerHttpBase();
    // Must follow the line above, because it falls back to the service base already filled in.
    if (_env.credentialBase.isEmpty()) _env.credentialBase = _env.serviceBase;
    if (!_env.token) _env.token = AuthTokenStore::loadStored;
}

QCoro::AsyncGenerator<TranscriptDelta> ServerTranscriber::transcribe(VoiceData voice) {
    const UploadEnv env = _env;  // the stream may outlive the transcriber
    const std::optional<QString> clip = transcribeClipUrl(voice);
    if (!clip) co_return;

    // Declared first, so that the reply is aborted and gone before the client and the wake.
    const auto wake = std::make_unique<FrameWake>();
    const auto client = std::make_unique<QNetworkAccessManager>();

    auto token = std::make_shared<DetachedSlot<std::optional<QString>>>();
    fillDetachedSlot(env.token(), token, QPointer<FrameWake>(wake.get()));
    while (!token->done) co_await wake->wait();

    const QUrl url(env.serviceBase + QStringLiteral("/transcribe"));
    QJsonObject body;
    body.insert(QStringLiteral("url"), *clip);
    // The outer optional is empty when the token source threw, the inner one when there is no
    // token; both become a request without the Authorization header.
    const QNetworkRequest request = transcribeRequest(url, env, token->value.value_or(std::nullopt));
    const std::unique_ptr<QNetworkReply, AbortReply> reply(
        client->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, wake.get(), &FrameWake::wake);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, wake.get(), &FrameWake::wake);
    QObject::connect(reply.get(), &QNetworkReply::finished, wake.get(), &FrameWake::wake);

    SseLineReader reader;
    for (;;) {
        const int status = statusOf(*reply);
        if (status != 0 && status != 200) {
            qCDebug(lcHttp).noquote() << "transcribe HTTP " + QString::number(status);
            throw TranscribeHttpError(status);
        }
        SseLineReader::Output out;
        // Buffered bytes go before the finished test, so a reply that ends with data still unread
        // gives that data first and reaches finish() on a later pass.
        if (status == 200 && reply->bytesAvailable() > 0) {
            out = reader.push(reply->readAll());
        } else if (reply->isFinished()) {
            // A body that ended (or a request that failed before any status) ends the stream.
            if (status == 200) out = reader.finish();
            else co_return;
        }
        for (const QString &piece : out.pieces) {
            TranscriptDelta delta{piece};  // named: a braced temporary inside co_yield is miscompiled
            co_yield delta;
        }
        // Tested after the pieces, since one push can hold both the last pieces and the line that
        // ends the stream.
        if (out.ended) co_return;
        // Bytes or the end may have come while the consumer held the coroutine at a co_yield; the
        // loop then goes on without sleeping.
        if (reply->bytesAvailable() == 0 && !reply->isFinished()) co_await wake->wait();
    }
}
