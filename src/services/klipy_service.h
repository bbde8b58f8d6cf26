#pragma once
// The client of the backend's GIF search proxy: "/gifs/search" and "/gifs/trending" on the
// service's web base, 24 GIFs a page. One per window's AppState; it keeps no state beyond its
// network manager and its surroundings.

#include "services/klipy_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;
class QUrl;

/// A reply with a status other than 200.
class KlipyException : public std::runtime_error {
public:
    explicit KlipyException(int status);
    int statusCode;
};

/// What the client takes from its surroundings; tests point it at a loopback server.
struct KlipyEnv {
    QString base{};                             // "https://host[:port]"; serverHttpBase() when empty
    QList<QSslCertificate> rootCertificates{};  // empty trusts the system's (and the dev backend's)
    /// The session token; unset reads AuthTokenStore.
    std::function<QCoro::Task<std::optional<QString>>()> token{};
    /// Which addresses may carry the token; unset: mayCarryCredentials().
    std::function<bool(const QUrl &)> mayCarryCredentials{};
    /// A request unanswered for this long fails, so that a hung proxy never blocks paging.
    std::chrono::milliseconds timeout{15'000};
};

class KlipyService : public QObject {
    Q_OBJECT
public:
    explicit KlipyService(KlipyEnv env = {}, QObject *parent = nullptr);

    /// Page `page` (from 1) of the search for `query`. Throws KlipyException for a status other
    /// than 200, std::runtime_error for a transport failure, the time limit or a body that is no
    /// JSON object.
    QCoro::Task<KlipyPage> search(QString query, int page);
    /// Page `page` of the trending GIFs; fails as search does.
    QCoro::Task<KlipyPage> trending(int page);
    /// GET on "/gifs/search" when `path` ends with "search", otherwise "/gifs/trending", with
    /// the parameters URL-encoded in order.
    QCoro::Task<KlipyPage> _get(QString path, QList<std::pair<QString, QString>> parameters);

    void setEnv(KlipyEnv env) { _env = std::move(env); }
    const KlipyEnv &env() const { return _env; }
    QNetworkAccessManager &network() const { return *_network; }

private:
    KlipyEnv _env;
    QNetworkAccessManager *_network;  // child
};
