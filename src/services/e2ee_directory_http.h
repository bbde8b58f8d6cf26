#pragma once
// The device directory's web call: registers this device's public keys for the account with a
// POST of "/e2ee-keys" on the service's web base. Used by the facade's key publication.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

class E2eeDirectoryHttp : public QObject {
public:
    using Token = std::function<std::optional<QString>()>;

    /// `base` is the web base ("https://host"); `roots`, when not empty, the only trusted roots.
    E2eeDirectoryHttp(QString base, QList<QSslCertificate> roots, Token token, std::chrono::milliseconds limit,
                      QObject *parent = nullptr);
    ~E2eeDirectoryHttp() override;

    /// Status 200 is success. StateError "Account changed" when `stillCurrent` fails before the
    /// request, StateError "e2ee-keys <status>" for another status; a transport failure, a
    /// request that takes longer than the limit or one cut off by this object's deletion throws
    /// std::runtime_error.
    QCoro::Task<> registerDevice(QJsonObject bundle, QString deviceId, QString userId,
                                 std::function<bool()> stillCurrent);

    /// The body: the keys in their fixed order (expectedOwnerUid, deviceId, then the bundle's
    /// identity and signed pre-key members); one-time keys are not sent.
    static QByteArray _body(const QJsonObject &bundle, const QString &deviceId, const QString &userId);

private:
    QString _base;
    QList<QSslCertificate> _roots;
    Token _token;
    std::chrono::milliseconds _limit;
    QNetworkAccessManager *_network = nullptr;
};
