#pragma once
// The network probe of the call diagnostics log: each step of the path from this machine to the
// media server, written to the log with the tag "probe". The ports, the signalling scheme, the
// resolver and the limits sit in one targets value, so that tests point the probe at loopback
// servers; the process keeps one, with the media server's own numbers.

#include <QCoro/QCoroTask>
#include <QHostInfo>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>

struct CallProbeTargets {
    quint16 tcpPort = 443;
    quint16 tcpMediaPort = 7881;   // the media server's TCP media port
    quint16 stunPort = 3478;       // its TURN/STUN port
    quint16 stunMediaPort = 7882;  // its UDP media port, which does not answer a bare binding request
    quint16 httpsPort = 443;
    quint16 tlsPort = 443;
    QString wsScheme = QStringLiteral("wss");
    quint16 wsPort = 0;                   // 0: the scheme's own port
    QList<QSslCertificate> extraRoots{};  // trusted besides the system's roots (tests)
    /// Resolves a host name; none: the system's resolver.
    std::function<QCoro::Task<QHostInfo>(QString host)> resolve{};

    std::chrono::milliseconds dnsLimit{5000};
    std::chrono::milliseconds tcpLimit{4000};
    std::chrono::milliseconds stunWait{1000};  // per send, three sends
    std::chrono::milliseconds httpsConnectLimit{5000};
    std::chrono::milliseconds httpsResponseLimit{6000};
    std::chrono::milliseconds tlsLimit{10000};  // a server that accepts but never shakes hands
    std::chrono::milliseconds wsConnectLimit{10000};
    std::chrono::milliseconds wsListenLimit{8000};
    std::chrono::milliseconds wsPause{1000};  // between the two signalling variants
};

/// The process's targets; tests change them before a probe starts.
CallProbeTargets &callProbeTargets();

/// The probe itself (CallDiagLog::probe waits for the log's opening first).
QCoro::Task<QString> runCallProbe(QString serverUrl, QString reason, QString token, CallProbeTargets targets);
