#pragma once
// A loopback HTTPS server with the test certificate, for the client's plain web calls (media
// downloads, address signing, uploads). It answers from routes or a handler, records every
// request head, and can hold answers back so that tests see what runs at the same time. Lives
// on the thread that made it; the event loop of that thread serves it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>

namespace fakes {

class FakeHttpsServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;                      // path and query as sent
        QByteArray path;                        // target without the query
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;

        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    };

    struct Response {
        int status = 200;
        QByteArray body = {};
        QList<std::pair<QByteArray, QByteArray>> headers = {};
        bool announcesLength = true;  // false: no Content-Length, the body ends with the connection
        qint64 announcedLength = -1;  // >= 0: this Content-Length whatever the body is
        qint64 fillBytes = 0;         // > 0: this many bytes of 'x' instead of `body`
    };

    using Handler = std::function<Response(const Request &)>;

    /// Listens on 127.0.0.1 on a free port. Throws std::runtime_error when it cannot.
    FakeHttpsServer();
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer &) = delete;
    FakeHttpsServer &operator=(const FakeHttpsServer &) = delete;

    quint16 port() const;
    /// "https://127.0.0.1:" and the port.
    QString base() const;
    QString url(const QString &target) const { return base() + target; }
    /// The roots a client must trust to reach this server.
    QList<QSslCertificate> rootCertificates() const;

    /// Answers requests for `path` (without query) with `response`; unrouted paths get 404.
    void route(const QByteArray &path, Response response);
    /// Decides every answer; routes are ignored while it is set.
    void setHandler(Handler handler);

    /// While holding, requests are recorded but answered only by release calls.
    void setHolding(bool holding);
    int heldCount() const;
    /// Answers the oldest held request; false when none is held.
    bool releaseOne();
    void releaseAll();

    const QList<Request> &requests() const;
    /// How many requests asked for `path` (without query).
    int countOf(const QByteArray &path) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// "HTTP/1.1 <status> <reason>" for the common statuses.
QByteArray reasonLine(int status);

}  // namespace fakes
