/*
 * Sends the device's public keys in one POST and turns the outcome into a plain return or an
 * exception. `registerDevice` reads the token, checks the account, posts the text that `_body`
 * builds and waits for the reply's end. The network manager is made at the first request and
 * reused by later ones.
 */
#include "services/e2ee_directory_http.h"

#include "crypto/e2ee_errors.h"
#include "services/reply_progress.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <stdexcept>

namespace {

// One JSON value as compact text (QJsonObject would sort the members of the whole body).
QByteArray valueText(const QJsonValue &value) {
    // QJsonDocument takes only an array or an object at its top level, so the value is wrapped and
    // the brackets cut off again: ["d1"] becomes "d1", with quotes and escapes intact.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

}  // namespace

E2eeDirectoryHttp::E2eeDirectoryHttp(QString base, QList<QSslCertificate> roots, Token token,
                                     std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent),
      _base(std::move(base)),
      _roots(std::move(roots)),
      _token(std::move(token)),
      _limit(limit) {}

E2eeDirectoryHttp::~E2eeDirectoryHttp() = default;

QByteArray E2eeDirectoryHttp::_body(const QJsonObject &bundle, const QString &deviceId, const QString &userId) {
    static const char *const kBundleKeys[] = {"identitySignPub", "identityDhPub", "signedPreKeyId", "signedPreKeyPub",
                                              "signedPreKeySig"};
    QByteArray body = "{\"expectedOwnerUid\":" + valueText(userId) + ",\"deviceId\":" + valueText(deviceId);
    for (const char *key : kBundleKeys) {
        body += ",\"" + QByteArray(key) + "\":" + valueText(bundle.value(QLatin1String(key)));
    }
    return body + '}';
}

QCoro::Task<> E2eeDirectoryHttp::registerDevice(QJsonObject bundle, QString deviceId, QString userId,
                                                std::function<bool()> stillCurrent) {
    // Does not keep the object alive; it only shows after the wait whether the object was deleted
    // meanwhile.
    QPointer<E2eeDirectoryHttp> self(this);
    const std::optional<QString> token = _token ? _token() : std::nullopt;
    // Asked after the token was read, so an account change during that read is still noticed. An
    // empty function counts as a change.
    if (!stillCurrent || !stillCurrent()) throw e2ee::StateError("Account changed");
    if (!_network) _network = new QNetworkAccessManager(this);
    QNetworkRequest request(QUrl(_base + QStringLiteral("/e2ee-keys")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setTransferTimeout(int(_limit.count()));
    if (!_roots.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(_roots);
        request.setSslConfiguration(configuration);
    }
    QNetworkReply *reply = _network->post(request, _body(bundle, deviceId, userId));
    QPointer<QNetworkReply> guard(reply);
    // The network manager is this object's child: when the owner goes, the reply is deleted
    // unfinished and the wait ends with it.
    co_await ReplyEnd(reply);
    // Neither the reply nor a member may be touched before this test.
    if (!self || !guard) throw std::runtime_error("device registration closed");
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came. The status is tested before the error because Qt also
    // reports an error for answers such as 404.
    if (!status.isValid()) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        throw std::runtime_error(timedOut ? "device registration timed out" : reply->errorString().toStdString());
    }
    // Other success codes fail too: 204 throws "e2ee-keys 204".
    if (status.toInt() != 200) {
        qCWarning(lcHttp).noquote() << "e2ee-keys HTTP" << status.toInt();
        throw e2ee::StateError("e2ee-keys " + std::to_string(status.toInt()));
    }
}
