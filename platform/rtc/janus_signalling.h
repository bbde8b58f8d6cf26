#pragma once
// The SFU's signalling over its WebSocket transport: one session, its plug-in handles, requests
// with their answers, a keepalive every 25 s and the stored token in every request. Events that
// answer no pending request arrive through `event`. UI thread only.

#include "platform/rtc/janus_message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>

class QWebSocket;

namespace platform {

class JanusSignalling : public QObject {
    Q_OBJECT
public:
    explicit JanusSignalling(QObject *parent = nullptr);
    ~JanusSignalling() override;

    /// Opens the socket and the session. Throws RtcError: unsupportedServer for an address that
    /// is not ws:// or wss:// or a server that is not this SFU (10 s for the whole handshake),
    /// unreachable when nothing answers, refused when the token is refused.
    QCoro::Task<> open(QUrl url, QString token);
    /// A new handle of the video-room plug-in.
    QCoro::Task<qint64> attach();
    /// Sends a plug-in request on `handle` and gives its answer (the event that follows the ack,
    /// or the immediate answer). Throws RtcError on a refusal (refused), a lost socket
    /// (unreachable) or after `limitMs` (timeout).
    QCoro::Task<JanusMessage> request(qint64 handle, QJsonObject body, QJsonObject jsep = {}, int limitMs = 10'000);
    /// Sends a plug-in request without waiting for its answer.
    void send(qint64 handle, QJsonObject body, QJsonObject jsep = {});
    /// Hands one local ICE candidate (or, with an empty `candidate`, the end of them) to `handle`.
    void trickle(qint64 handle, const QString &candidate, int mLineIndex);
    /// Leaves: destroys the session and closes the socket. Never throws.
    void close();
    bool isOpen() const;

Q_SIGNALS:
    void event(platform::JanusMessage message);
    /// The socket closed without `close` (the server went away).
    void lost();
    /// One signalling line for the media log.
    void logLine(QString text);

private:
    struct Pending;
    QString _send(QJsonObject message);
    void _received(const QString &text);
    void _closed();

    std::unique_ptr<QWebSocket> _socket;
    QString _token;
    qint64 _session = 0;
    QTimer _keepalive;
    QHash<QString, std::shared_ptr<Pending>> _pending;
    bool _closing = false;
};

}  // namespace platform
