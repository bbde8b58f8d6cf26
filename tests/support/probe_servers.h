#pragma once
// Loopback stand-ins for the media server that the call probe checks: a UDP responder, an open
// TCP port and a closed one, an HTTPS server with the test certificate answering 204, and a
// WebSocket server that sends two frames to every client; plus the probe's targets aimed at
// them. Lives on the test's thread; its event loop serves them.

#include "fakes/fake_https_server.h"
#include "services/call_probe.h"

#include <QByteArray>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>
#include <functional>
#include <memory>

namespace testing_support {

class ProbeServers {
public:
    /// Answers each datagram with `reply(request)`; an empty reply answers nothing.
    std::function<QByteArray(const QByteArray &)> reply;

    ProbeServers() {
        udp.bind(QHostAddress::LocalHost, 0);
        silentUdp.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&udp, &QUdpSocket::readyRead, &udp, [this] {
            while (udp.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = udp.receiveDatagram();
                const QByteArray answer = reply ? reply(datagram.data()) : QByteArray();
                if (!answer.isEmpty()) udp.writeDatagram(answer, datagram.senderAddress(), datagram.senderPort());
            }
        });
        tcp.listen(QHostAddress::LocalHost, 0);
        // A port that was free a moment ago and has nothing listening now.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
        probe.close();
        https.route("/", {.status = 204});
        ws.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&ws, &QWebSocketServer::newConnection, &ws, [this] {
            while (QWebSocket *client = ws.nextPendingConnection()) {
                client->setParent(&ws);
                ++wsClients;
                client->sendTextMessage(QStringLiteral("hello"));
                client->sendBinaryMessage(QByteArray(7, 'x'));
            }
        });
    }

    /// The targets of a probe against these servers, with short limits.
    CallProbeTargets targets() const {
        CallProbeTargets t;
        t.tcpPort = tcp.serverPort();
        t.tcpMediaPort = closedPort;
        t.stunPort = udp.localPort();
        t.stunMediaPort = silentUdp.localPort();
        t.httpsPort = https.port();
        t.tlsPort = https.port();
        t.wsScheme = QStringLiteral("ws");
        t.wsPort = ws.serverPort();
        t.extraRoots = https.rootCertificates();
        t.dnsLimit = std::chrono::milliseconds(2000);
        t.tcpLimit = std::chrono::milliseconds(2000);
        t.stunWait = std::chrono::milliseconds(100);
        t.wsListenLimit = std::chrono::milliseconds(600);
        t.wsPause = std::chrono::milliseconds(10);
        return t;
    }

    QUdpSocket udp;
    QUdpSocket silentUdp;  // bound, never answers
    QTcpServer tcp;
    quint16 closedPort = 0;
    fakes::FakeHttpsServer https;
    QWebSocketServer ws{QStringLiteral("probe"), QWebSocketServer::NonSecureMode};
    int wsClients = 0;
};

}  // namespace testing_support
