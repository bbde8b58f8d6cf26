/*
 * Carries the signalling over one WebSocket: open() connects and creates the session, attach()
 * creates handles in it, and request() or send() talk through a handle. Every outgoing message
 * gets a fresh transaction id from _send. Calls that wait store a Pending under that id and
 * suspend; _received finds it again by the id of the reply, stores the answer and wakes the
 * caller. Messages that match no Pending go out through the event signal. A broken connection
 * wakes all waiters through _closed and emits lost, whereas close() wakes them without that
 * signal.
 */
#include "platform/rtc/janus_signalling.h"

#include "platform/camera/media_wait.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace platform {

namespace janus_signalling {
constexpr auto kSubprotocol = "janus-protocol";
// In open() this is one budget for the handshake and the session answer together; attach() gets
// the full time again for each call.
constexpr int kHandshakeMs = 10'000;
constexpr int kKeepaliveMs = 25'000;
}  // namespace janus_signalling

// One waiting call. The coroutine and the map or socket callbacks share ownership, so a late
// callback still has a valid object after the wait ended. After waking, an answer means a reply
// came, lost means the connection went away, and neither means a timeout or an unreadable text.
struct JanusSignalling::Pending {
    SettleOnce settled;
    std::optional<JanusMessage> answer;
    bool lost = false;
    bool acked = false;
};

JanusSignalling::JanusSignalling(QObject *parent)
    : QObject(parent) {
    _keepalive.setInterval(janus_signalling::kKeepaliveMs);
    QObject::connect(&_keepalive, &QTimer::timeout, this, [this] {
        // The transaction is not stored in _pending, as nobody waits for the reply.
        if (_session != 0) _send({{"janus", "keepalive"}, {"session_id", _session}});
    });
}

JanusSignalling::~JanusSignalling() { close(); }

// Needs the session as well as the socket, so it stays false between the handshake and the answer
// to "create".
bool JanusSignalling::isOpen() const {
    return _socket && _socket->state() == QAbstractSocket::ConnectedState && _session != 0;
}

QCoro::Task<> JanusSignalling::open(QUrl url, QString token) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
        throw RtcError(
            RtcErrorKind::unsupportedServer,
            QStringLiteral("not a media server address (%1://)").arg(scheme.isEmpty() ? QStringLiteral("?") : scheme));
    _token = token;
    // Started before connecting: if the handshake takes 7 s, about 3 s remain for the session
    // answer.
    const QDeadlineTimer deadline(janus_signalling::kHandshakeMs);
    _socket = std::make_unique<QWebSocket>();
    auto opened = std::make_shared<Pending>();
    auto failure = std::make_shared<std::optional<RtcError>>();
    QObject::connect(_socket.get(), &QWebSocket::connected, this, [opened] { opened->settled.settler()(); });
    QObject::connect(_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, opened, failure](QAbstractSocket::SocketError error) {
                         // A failed upgrade is reported as a refused connection too: only a refusal
                         // of the TCP connection itself means that nothing listens there.
                         const QString text = _socket ? _socket->errorString() : QString();
                         const bool unreachable = error == QAbstractSocket::HostNotFoundError ||
                                                  error == QAbstractSocket::NetworkError ||
                                                  (error == QAbstractSocket::ConnectionRefusedError &&
                                                   text.contains(QLatin1String("refused"), Qt::CaseInsensitive));
                         // Keeps the first error, as a later one may merely follow from it.
                         if (!*failure)
                             *failure = RtcError(
                                 unreachable ? RtcErrorKind::unreachable : RtcErrorKind::unsupportedServer,
                                 QStringLiteral("media server: ") + (_socket ? _socket->errorString() : QString()));
                         opened->settled.settler()();
                     });
    QObject::connect(_socket.get(), &QWebSocket::textMessageReceived, this, &JanusSignalling::_received);
    // A disconnect while connecting ends the wait without an error text; the state check after the
    // wait then throws. Once open, the same signal reports the loss through _closed.
    QObject::connect(_socket.get(), &QWebSocket::disconnected, this, [this, opened] {
        opened->settled.settler()();
        _closed();
    });
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QString::fromLatin1(janus_signalling::kSubprotocol)});
    _socket->open(QNetworkRequest(url), options);
    // The object can be destroyed while the coroutine is suspended. The guard must be tested after
    // each wait before members are touched; `opened` and `failure` are shared and stay valid.
    QPointer<JanusSignalling> self(this);
    const bool settled = co_await opened->settled.wait(std::chrono::milliseconds(deadline.remainingTime()));
    if (!self) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: the room closed"));
    // Tested before the general check below, since it tells an unreachable host from a server that
    // does not speak the protocol.
    if (*failure) throw **failure;
    if (!settled || !_socket || _socket->state() != QAbstractSocket::ConnectedState)
        throw RtcError(RtcErrorKind::unsupportedServer, QStringLiteral("media server: no WebSocket handshake"));
    // A server can accept the WebSocket without choosing the offered subprotocol, so a completed
    // handshake alone proves nothing about the signalling.
    if (_socket->subprotocol() != QLatin1String(janus_signalling::kSubprotocol))
        throw RtcError(RtcErrorKind::unsupportedServer,
                       QStringLiteral("media server: the signalling protocol is not offered"));

    auto created = std::make_shared<Pending>();
    // Uses _send directly, because request() demands the session that is only being created here.
    // Registering after sending is fine: there is no suspension in between, and the reply arrives
    // through the event loop.
    const QString transaction = _send({{"janus", "create"}});
    _pending.insert(transaction, created);
    // At least 1 ms, so that a handshake which used up the whole budget does not pass zero or less
    // as the limit.
    const bool answered =
        co_await created->settled.wait(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    if (!self) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: the room closed"));
    _pending.remove(transaction);
    if (!answered || created->lost || !created->answer)
        throw RtcError(created->lost ? RtcErrorKind::unsupportedServer : RtcErrorKind::unsupportedServer,
                       QStringLiteral("media server: no session answer"));
    if (created->answer->type == JanusMessage::Type::refusal)
        throw RtcError(created->answer->refusalKind,
                       QStringLiteral("media server refused: ") + created->answer->errorText);
    if (created->answer->type != JanusMessage::Type::success || created->answer->dataId == 0)
        throw RtcError(RtcErrorKind::unsupportedServer, QStringLiteral("media server: unexpected session answer"));
    // From here on isOpen() can be true and keepalives carry a valid session id, so the timer
    // starts afterwards.
    _session = created->answer->dataId;
    _keepalive.start();
    Q_EMIT logLine(QStringLiteral("session open"));
}

// Call it after open() has finished, as the message carries _session. The result is the handle id
// to pass to request(), send() and trickle().
QCoro::Task<qint64> JanusSignalling::attach() {
    auto attached = std::make_shared<Pending>();
    const QString transaction =
        _send({{"janus", "attach"}, {"session_id", _session}, {"plugin", "janus.plugin.videoroom"}});
    _pending.insert(transaction, attached);
    QPointer<JanusSignalling> self(this);
    const bool answered = co_await attached->settled.wait(std::chrono::milliseconds(janus_signalling::kHandshakeMs));
    if (!self) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: the room closed"));
    _pending.remove(transaction);
    // Must come before the timeout check: a lost connection also settles the wait but leaves no
    // answer, and would otherwise be reported as a timeout.
    if (attached->lost) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: connection lost"));
    if (!answered || !attached->answer)
        throw RtcError(RtcErrorKind::timeout, QStringLiteral("media server: attach timed out"));
    if (attached->answer->type == JanusMessage::Type::refusal)
        throw RtcError(attached->answer->refusalKind,
                       QStringLiteral("media server refused: ") + attached->answer->errorText);
    co_return attached->answer->dataId;
}

// Waits for the final reply to this transaction; an ack on the way does not end the wait.
// Refusals, timeouts and a lost connection are thrown as RtcError, so a returned message is never
// a refusal.
QCoro::Task<JanusMessage> JanusSignalling::request(qint64 handle, QJsonObject body, QJsonObject jsep, int limitMs) {
    if (!isOpen()) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: not connected"));
    auto pending = std::make_shared<Pending>();
    QJsonObject message{{"janus", "message"}, {"session_id", _session}, {"handle_id", handle}, {"body", body}};
    // Left out when empty, so requests without a session description carry no "jsep" key.
    if (!jsep.isEmpty()) message.insert(QStringLiteral("jsep"), jsep);
    const QString request = body.value(QStringLiteral("request")).toString();
    const QString transaction = _send(message);
    _pending.insert(transaction, pending);
    Q_EMIT logLine(QStringLiteral("-> ") + request +
                   (jsep.isEmpty()
                        ? QString()
                        : QStringLiteral(" (") + jsep.value(QStringLiteral("type")).toString() + QLatin1Char(')')));
    QPointer<JanusSignalling> self(this);
    const bool answered = co_await pending->settled.wait(std::chrono::milliseconds(limitMs));
    if (!self) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: the room closed"));
    // After a timeout the id is forgotten, so a reply that still arrives is emitted as an ordinary
    // event.
    _pending.remove(transaction);
    if (pending->lost) throw RtcError(RtcErrorKind::unreachable, QStringLiteral("media server: connection lost"));
    if (!answered || !pending->answer)
        throw RtcError(RtcErrorKind::timeout,
                       QStringLiteral("media server: ") + request + QStringLiteral(" timed out"));
    if (pending->answer->type == JanusMessage::Type::refusal) {
        Q_EMIT logLine(QStringLiteral("<- %1 refused (%2)").arg(request).arg(pending->answer->errorCode));
        throw RtcError(pending->answer->refusalKind, QStringLiteral("media server refused %1 (%2): %3")
                                                         .arg(request)
                                                         .arg(pending->answer->errorCode)
                                                         .arg(pending->answer->errorText));
    }
    co_return *pending->answer;
}

// Does not wait and reports nothing to the caller: without an open session the message is dropped,
// and a reply, even a refusal, comes out through the event signal.
void JanusSignalling::send(qint64 handle, QJsonObject body, QJsonObject jsep) {
    if (!isOpen()) return;
    QJsonObject message{{"janus", "message"}, {"session_id", _session}, {"handle_id", handle}, {"body", body}};
    if (!jsep.isEmpty()) message.insert(QStringLiteral("jsep"), jsep);
    _send(message);
}

void JanusSignalling::trickle(qint64 handle, const QString &candidate, int mLineIndex) {
    if (!isOpen()) return;
    // An empty candidate marks the end of gathering and is sent as {"completed": true}, without a
    // media line index.
    const QJsonObject item = candidate.isEmpty() ? QJsonObject{{"completed", true}}
                                                 : QJsonObject{{"candidate", candidate}, {"sdpMLineIndex", mLineIndex}};
    _send({{"janus", "trickle"}, {"session_id", _session}, {"handle_id", handle}, {"candidate", item}});
}

// Without a socket this does little more than stop the timer, so calling it again, as the
// destructor may do, is harmless.
void JanusSignalling::close() {
    _keepalive.stop();
    if (!_socket) return;
    _closing = true;
    if (_session != 0 && _socket->state() == QAbstractSocket::ConnectedState) {
        _send({{"janus", "destroy"}, {"session_id", _session}});
        // Pushes the "destroy" out before the socket is closed and deleted below.
        _socket->flush();
    }
    _session = 0;
    // Cuts the signals first, so that closing does not run _closed() and announce a loss that was
    // intended. The waiters must therefore be woken by hand below.
    _socket->disconnect(this);
    _socket->close();
    _socket.reset();
    for (const auto &pending : std::as_const(_pending)) {
        pending->lost = true;
        pending->settled.settler()();
    }
    _pending.clear();
}

// Completes the message with a transaction id of 32 hex digits and, if one was given, the token,
// which thus goes with every message and not just the first. The id is returned even when there is
// no socket to send on.
QString JanusSignalling::_send(QJsonObject message) {
    const QString transaction = QUuid::createUuid().toString(QUuid::Id128);
    message.insert(QStringLiteral("transaction"), transaction);
    if (!_token.isEmpty()) message.insert(QStringLiteral("token"), _token);
    if (_socket) _socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    return transaction;
}

void JanusSignalling::_received(const QString &text) {
    std::optional<JanusMessage> message = readJanusMessage(text.toUtf8());
    if (!message) {
        // Not this SFU's language: whoever waits learns it at once.
        for (const auto &pending : std::as_const(_pending)) pending->settled.settler()();
        return;
    }
    if (message->type == JanusMessage::Type::keepalive) return;
    const auto found = _pending.find(message->transaction);
    // Events the server sends on its own have no transaction and must not match a waiting call.
    if (found != _pending.end() && !message->transaction.isEmpty()) {
        // The copy keeps the entry alive while it settles, even if the woken caller removes it
        // from the map.
        const std::shared_ptr<Pending> pending = found.value();
        if (message->type == JanusMessage::Type::ack) {
            // An ack says only that the request arrived, so the entry stays registered until the
            // real reply comes with the same transaction.
            pending->acked = true;
            return;
        }
        pending->answer = *message;
        pending->settled.settler()();
        return;
    }
    // Besides the server's own events, this also passes on replies to send(), trickle() and
    // keepalives, acks included, so receivers have to select by type.
    Q_EMIT event(*message);
}

void JanusSignalling::_closed() {
    _keepalive.stop();
    for (const auto &pending : std::as_const(_pending)) {
        // Set before settling, so the woken caller sees a lost connection and not a timeout.
        pending->lost = true;
        pending->settled.settler()();
    }
    if (_closing) return;
    // Cleared before the signals go out, so that isOpen() is already false in whatever reacts to
    // them.
    _session = 0;
    Q_EMIT logLine(QStringLiteral("signalling lost"));
    Q_EMIT lost();
}

}  // namespace platform
