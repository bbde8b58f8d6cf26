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

/// A body that the test (or the local backend) sends piece by piece after the head: no
/// Content-Length, the body ends when the connection closes. Pieces written before the request
/// arrives wait for it.
class StreamedBody {
public:
    void write(const QByteArray &bytes);
    /// Closes the connection once everything written has gone.
    void end();
    bool isAttached() const { return static_cast<bool>(_send); }
    bool isEnded() const { return _ended; }

private:
    friend class FakeHttpsServer;
    std::function<void(const QByteArray &)> _send;
    std::function<void()> _close;
    QByteArray _queued;
    bool _ended = false;
};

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
        bool announcesLength = true;                // false: no Content-Length, the body ends with the connection
        qint64 announcedLength = -1;                // >= 0: this Content-Length whatever the body is
        qint64 fillBytes = 0;                       // > 0: this many bytes of 'x' instead of `body`
        std::shared_ptr<StreamedBody> stream = {};  // set: the body comes from it, `body` is ignored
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
    static void attach(StreamedBody &stream, std::function<void(const QByteArray &)> send, std::function<void()> close);
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// "HTTP/1.1 <status> <reason>" for the common statuses.
QByteArray reasonLine(int status);

}  // namespace fakes
