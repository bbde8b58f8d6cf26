/*
 * Fetches a page of GIFs over HTTP as a coroutine. search and trending only put their parameters
 * together; _get obtains the token, builds the request, waits for the reply under a time limit and
 * hands the JSON to KlipyPage. Each request keeps its working state in its own coroutine frame, so
 * requests can overlap while sharing the network manager.
 */
#include "services/klipy_service.h"

#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/presigned_upload.h"
#include "services/reply_progress.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <string>

namespace {

// Aborts and frees the reply when the request ends, whichever way.
struct OwnedReply {
    QPointer<QNetworkReply> reply;
    // Signals are disconnected first because abort() emits finished(), which must not reach a
    // receiver during the teardown. The pointer is null if the reply was already deleted
    // elsewhere.
    ~OwnedReply() {
        if (!reply) return;
        reply->disconnect();
        reply->abort();
        delete reply.data();
    }
};

}  // namespace

KlipyException::KlipyException(int status)
    : std::runtime_error("KlipyException(" + std::to_string(status) + ")"),
      statusCode(status) {}

KlipyService::KlipyService(KlipyEnv env, QObject *parent)
    : QObject(parent),
      _env(std::move(env)),
      _network(new QNetworkAccessManager(this)) {}

QCoro::Task<KlipyPage> KlipyService::search(QString query, int page) {
    QList<std::pair<QString, QString>> parameters;
    parameters.append({QStringLiteral("q"), query});
    parameters.append({QStringLiteral("page"), QString::number(page)});
    parameters.append({QStringLiteral("per_page"), QStringLiteral("24")});
    co_return co_await _get(QStringLiteral("gifs/search"), std::move(parameters));
}

QCoro::Task<KlipyPage> KlipyService::trending(int page) {
    QList<std::pair<QString, QString>> parameters;
    parameters.append({QStringLiteral("page"), QString::number(page)});
    parameters.append({QStringLiteral("per_page"), QStringLiteral("24")});
    co_return co_await _get(QStringLiteral("gifs/trending"), std::move(parameters));
}

// The arguments are taken by value: the coroutine still needs them after its first wait, when
// references to the caller's temporaries could dangle.
QCoro::Task<KlipyPage> KlipyService::_get(QString path, QList<std::pair<QString, QString>> parameters) {
    QPointer self(this);
    const KlipyEnv env = _env;  // a change of the surroundings applies to later requests
    std::optional<QString> token;
    if (env.token) token = co_await env.token();
    else token = co_await AuthTokenStore::loadStored();
    // The service may have been destroyed while the token was read. This check must stay ahead of
    // the use of _network below.
    if (!self) throw std::runtime_error("the GIF client is gone");

    const QString base = env.base.isEmpty() ? serverHttpBase() : env.base;
    QUrl url(base + QStringLiteral("/gifs/") +
             (path.endsWith(QLatin1String("search")) ? QStringLiteral("search") : QStringLiteral("trending")));
    QUrlQuery query;
    // Encoded before being added, so that no character of the text acts as query syntax: "a&b"
    // goes out as "a%26b" and stays one value.
    for (const auto &[name, value] : parameters)
        query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                           QString::fromUtf8(QUrl::toPercentEncoding(value)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);

    QNetworkRequest request(url);
    // A redirect is not followed: its status ends in KlipyException, and the token goes to no
    // second address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The token goes only to the service host itself.
    const bool mayCarry = env.mayCarryCredentials
                              ? env.mayCarryCredentials(url)
                              : (env.base.isEmpty() ? mayCarryCredentials(url) : mayCarryCredentials(url, QUrl(base)));
    if (token && !token->isEmpty() && mayCarry) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QList<QSslCertificate> roots = env.rootCertificates;
    if (roots.isEmpty()) roots = UploadEnv::standard().rootCertificates;
    if (!roots.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // This replaces the default roots rather than adding to them.
        configuration.setCaCertificates(roots);
        request.setSslConfiguration(configuration);
    }

    OwnedReply owner{_network->get(request)};
    // The whole request has one time limit, counted as a failure.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // abort() ends the reply and with it the wait below; the flag tells the time limit from other
    // failures.
    QObject::connect(&limit, &QTimer::timeout, owner.reply.data(), [&timedOut, reply = owner.reply] {
        timedOut = true;
        if (reply) reply->abort();
    });
    limit.start(env.timeout);
    co_await ReplyEnd(owner.reply.data());
    limit.stop();
    // Asked first, since an aborted reply would otherwise pass for a transport failure or a broken
    // body.
    if (timedOut) throw std::runtime_error("the GIF request timed out");
    if (!owner.reply) throw std::runtime_error("the GIF request was dropped");
    const QVariant status = owner.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP response arrived. Asking for it before looking at the reply's
    // error lets a 404 surface as KlipyException(404) instead of a transport failure.
    if (!status.isValid()) throw std::runtime_error(owner.reply->errorString().toStdString());
    if (status.toInt() != 200) throw KlipyException(status.toInt());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(owner.reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the GIF reply is no JSON object");
    co_return KlipyPage::fromJson(document.object());
}
