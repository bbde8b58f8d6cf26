/*
 * Serves scripted HTTPS answers through socket signals on one thread, so its state has no locks.
 * Bytes of a new connection gather in a buffer until the head and the announced body are complete;
 * the request is then recorded and either queued or answered at once. The handler or the routes
 * are consulted at the moment of sending, and the body that follows the head is paced from memory
 * or fed by a StreamedBody.
 */
#include "fake_https_server.h"

#include "test_certificate.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>

namespace fakes {

// An unlisted status gets the placeholder reason, so 418 gives "HTTP/1.1 418 Status". The line has
// no CRLF; the caller adds it.
QByteArray reasonLine(int status) {
    const char *reason = "Status";
    switch (status) {
    case 200: reason = "OK"; break;
    case 206: reason = "Partial Content"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 500: reason = "Internal Server Error"; break;
    default: break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason;
}

struct FakeHttpsServer::Impl {
    // The socket is held weakly because a client may leave while its request waits; the disconnect
    // handler then deletes the socket, the pointer turns null and `send` skips the answer.
    struct Held {
        QPointer<QSslSocket> socket;
        Request request;
    };

    QSslServer server;
    QList<QSslCertificate> roots;
    QHash<QByteArray, Response> routes;
    Handler handler;
    bool holding = false;
    std::deque<Held> held;
    QList<Request> requests;
    QHash<QSslSocket *, QByteArray> buffers;

    Response answerFor(const Request &request) const {
        if (handler) return handler(request);
        return routes.value(request.path, Response{.status = 404});
    }

    void send(QSslSocket *socket, const Request &request) {
        if (!socket) return;
        const Response response = answerFor(request);
        if (response.stream) {
            QByteArray head = reasonLine(response.status) + "\r\n";
            for (const auto &[name, value] : response.headers) head += name + ": " + value + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            // The test may keep the StreamedBody longer than the connection lasts; with the weak
            // pointer, later writes and the close do nothing once the socket is gone.
            const QPointer<QSslSocket> guard(socket);
            FakeHttpsServer::attach(
                *response.stream,
                [guard](const QByteArray &bytes) {
                    if (guard) guard->write(bytes);
                },
                [guard] {
                    if (guard) guard->disconnectFromHost();
                });
            return;
        }
        QByteArray body = response.fillBytes > 0 ? QByteArray(response.fillBytes, 'x') : response.body;
        QByteArray head = reasonLine(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers) head += name + ": " + value + "\r\n";
        if (response.announcedLength >= 0) {
            // A false length imitates a cut transfer: with 100 announced and a 10-byte body, the
            // connection closes 90 bytes short.
            head += "Content-Length: " + QByteArray::number(response.announcedLength) + "\r\n";
        } else if (response.announcesLength) {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        // One request per connection keeps the byte stream simple to reason about in tests.
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // Cleared only after the head is built, so a HEAD answer still announces the length that a
        // GET would have.
        if (request.method == "HEAD") body.clear();
        sendPaced(socket, body);
    }

    // Writes `body` a piece at a time as the socket drains, then closes. Handed many megabytes
    // at once, the TLS layer grows and shifts its buffers for every record it makes, which costs
    // time in proportion to the square of the body's size and starves a slow reader.
    static void sendPaced(QSslSocket *socket, const QByteArray &body) {
        static constexpr qsizetype kPiece = 1 << 20;
        if (body.size() <= kPiece) {
            if (!body.isEmpty()) socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        // Context of both connections below and a child of the socket: when the socket dies, the
        // pump can no longer be called with a dangling pointer.
        auto *pacer = new QObject(socket);
        // Shared because the pump is copied into both connections and all copies must advance the
        // same offset.
        auto sent = std::make_shared<qsizetype>(0);
        const auto pump = [socket, pacer, body, sent] {
            // Plain and encrypted backlog count together, and a new piece goes in only while they
            // are under 1 MiB. A body of 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB.
            while (*sent < body.size() && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kPiece) {
                const qsizetype n = std::min<qsizetype>(kPiece, body.size() - *sent);
                socket->write(body.constData() + *sent, n);
                *sent += n;
            }
            if (*sent < body.size()) return;
            // Deferred, since this code may be running in a slot that belongs to the pacer. The
            // disconnect keeps signals of the last bytes from entering the pump again before the
            // deletion.
            pacer->deleteLater();
            QObject::disconnect(socket, nullptr, pacer, nullptr);
            socket->disconnectFromHost();
        };
        QObject::connect(socket, &QSslSocket::bytesWritten, pacer, pump);
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, pacer, pump);
        pump();
    }

    // Runs again as fragments arrive and parses from the start of the buffer; while the request is
    // incomplete it returns and leaves the bytes for the next call.
    void read(QSslSocket *socket) {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.path =
            request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Splits at the first colon, so a value such as "a:b" stays whole. A repeated name
            // keeps its last value.
            if (colon > 0) request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qint64 length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the CRLFCRLF that ends the head. With `end` at 60 and 74 bytes buffered, 10
        // body bytes are there; an announced 20 keeps waiting.
        if (buffer.size() - (end + 4) < length) return;
        request.body = buffer.mid(end + 4, length);
        // `buffer` refers into this hash and dangles from here on, so the body is copied out
        // before.
        buffers.remove(socket);
        QObject::disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
        requests.append(request);
        if (holding) {
            held.push_back({socket, request});
        } else {
            send(socket, request);
        }
    }

    void accept() {
        while (QTcpSocket *plain = server.nextPendingConnection()) {
            auto *socket = qobject_cast<QSslSocket *>(plain);
            if (!socket) {
                plain->deleteLater();
                continue;
            }
            socket->setParent(&server);
            QObject::connect(socket, &QSslSocket::readyRead, &server, [this, socket] { read(socket); });
            QObject::connect(socket, &QSslSocket::disconnected, &server, [this, socket] {
                buffers.remove(socket);
                socket->deleteLater();
            });
            // Bytes that came in before readyRead was connected would raise no signal of their
            // own.
            if (socket->bytesAvailable() > 0) read(socket);
        }
    }
};

void StreamedBody::write(const QByteArray &bytes) {
    if (_ended) return;
    if (_send) _send(bytes);
    else _queued += bytes;
}

void StreamedBody::end() {
    if (_ended) return;
    _ended = true;
    if (_close) _close();
}

// Replays what happened before the request came, in order: write("a"), write("b") and end() send
// "ab" and then close.
void FakeHttpsServer::attach(StreamedBody &stream, std::function<void(const QByteArray &)> send,
                             std::function<void()> close) {
    stream._send = std::move(send);
    stream._close = std::move(close);
    if (!stream._queued.isEmpty()) stream._send(std::exchange(stream._queued, {}));
    if (stream._ended) stream._close();
}

FakeHttpsServer::FakeHttpsServer()
    : _impl(std::make_unique<Impl>()) {
    const TestCertificate &certificate = sharedTestCertificate();
    const QSslCertificate own(QByteArray::fromStdString(certificate.certificatePem), QSsl::Pem);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(own);
    configuration.setPrivateKey(QSslKey(QByteArray::fromStdString(certificate.privateKeyPem), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    _impl->server.setSslConfiguration(configuration);
    _impl->roots = {own};
    QObject::connect(&_impl->server, &QTcpServer::pendingConnectionAvailable, &_impl->server,
                     [impl = _impl.get()] { impl->accept(); });
    if (!_impl->server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("fake https server: listen failed");
}

FakeHttpsServer::~FakeHttpsServer() { _impl->server.close(); }

quint16 FakeHttpsServer::port() const { return _impl->server.serverPort(); }

QString FakeHttpsServer::base() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }

QList<QSslCertificate> FakeHttpsServer::rootCertificates() const { return _impl->roots; }

void FakeHttpsServer::route(const QByteArray &path, Response response) {
    _impl->routes.insert(path, std::move(response));
}

void FakeHttpsServer::setHandler(Handler handler) { _impl->handler = std::move(handler); }

// Switching holding off leaves requests already held in the queue; they still need a release.
void FakeHttpsServer::setHolding(bool holding) { _impl->holding = holding; }

int FakeHttpsServer::heldCount() const { return static_cast<int>(_impl->held.size()); }

bool FakeHttpsServer::releaseOne() {
    if (_impl->held.empty()) return false;
    // Copied out before the pop, which destroys the front element. The result is true even if the
    // client has left and nothing is sent.
    Impl::Held next = _impl->held.front();
    _impl->held.pop_front();
    _impl->send(next.socket, next.request);
    return true;
}

void FakeHttpsServer::releaseAll() {
    while (releaseOne()) {}
}

const QList<FakeHttpsServer::Request> &FakeHttpsServer::requests() const { return _impl->requests; }

int FakeHttpsServer::countOf(const QByteArray &path) const {
    int count = 0;
    for (const Request &request : _impl->requests) count += request.path == path ? 1 : 0;
    return count;
}

void FakeHttpsServer::clearRequests() { _impl->requests.clear(); }

}  // namespace fakes
