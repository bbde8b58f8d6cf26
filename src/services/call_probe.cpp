/*
 * Runs a series of network checks against one call server and writes each result to the call log
 * with the tag "probe". runCallProbe takes the host from the server address and awaits the steps
 * one after another; a check that fails is logged and noted, and the next one still runs. Most
 * steps share one pattern: signal handlers settle an Outcome, the step waits for it up to a limit
 * from CallProbeTargets, then reads it. Each step adds its short result to a summary list owned by
 * runCallProbe, which joins the list into the returned text.
 */
#include "services/call_probe.h"

#include "services/call_diag_log.h"
#include "services/call_log_text.h"
#include "util/task_timeout.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QWebSocket>

#include <memory>
#include <optional>
#include <stdexcept>

namespace call_probe {
namespace {

using namespace std::chrono_literals;

// The media client's own signalling parameters, as its connection sends them.
constexpr auto kSdk = "hadrel-gst";
constexpr auto kProtocol = "16";
constexpr auto kClientVersion = "2.8.1";
// UDP may lose a datagram, so stunCheck sends the same request up to this many times and waits
// targets.stunWait after each one.
constexpr int kStunSends = 3;
// The registry tool answers at once; one that hangs is given up after this long.
constexpr std::chrono::milliseconds kToolLimit{5000};

// With the log closed nothing is written, yet the steps still run and fill the summary.
void line(const QString &text) { CallDiagLog::i(QStringLiteral("probe"), text); }

QString ms(const QElapsedTimer &watch) { return QString::number(watch.elapsed()); }

// Sockets made by a step go with deleteLater: the step may resume inside one of their signals.
struct LaterDeleter {
    void operator()(QObject *object) const {
        if (object) object->deleteLater();
    }
};
// The object outlives the step until the event loop runs again. Its connections live as long as it
// does, so a step whose handlers refer to its local variables has to disconnect them before it
// returns.
template <class T>
using Owned = std::unique_ptr<T, LaterDeleter>;

// The first outcome of a step that several signals (or a timer) may give; later ones are ignored.
struct Outcome {
    // Wakes the waiting step, and also serves as the context object of the signal connections.
    TaskSettledGate gate;
    bool done = false;
    // False both before settling and after a failure, so it tells something only once `done` is
    // true.
    bool ok = false;
    // Not only for failures: stunCheck settles with success and carries the answer text here.
    QString error;

    // The fields are set before the gate is settled, because the waiting step may resume inside
    // that call and reads them at once. Since the first result wins, an error raised by the
    // abort() after a time-out cannot replace the time-out text.
    void settle(bool success, const QString &text = {}) {
        if (done) return;
        done = true;
        ok = success;
        error = text;
        gate.settle();
    }
};

// Returns when the outcome is settled or the limit has passed, without saying which: the caller
// has to look at `done`. An outcome settled earlier gives no further signal, so waiting for it
// would use up the whole limit; hence the check first.
QCoro::Task<> waitFor(std::shared_ptr<Outcome> outcome, std::chrono::milliseconds limit) {
    if (!outcome->done) co_await qCoro(&outcome->gate, &TaskSettledGate::settled, limit);
}

QCoro::Task<QHostInfo> systemResolve(QString host) {
    struct Lookup {
        TaskSettledGate gate;
        std::optional<QHostInfo> info;
    };
    // The callback holds its own reference, so when resolve() gives up at dnsLimit, an answer that
    // comes later is still written to valid memory.
    auto lookup = std::make_shared<Lookup>();
    QHostInfo::lookupHost(host, &lookup->gate, [lookup](const QHostInfo &info) {
        lookup->info = info;
        lookup->gate.settle();
    });
    if (!lookup->info) co_await qCoro(&lookup->gate, &TaskSettledGate::settled);
    co_return *lookup->info;
}

struct Resolved {
    QList<QHostAddress> addresses;
    QString error;  // empty on success
};

QCoro::Task<Resolved> resolve(QString host, CallProbeTargets targets) {
    QHostAddress literal;
    if (literal.setAddress(host)) co_return Resolved{{literal}, {}};
    // targets.resolve, when set, takes the place of the system lookup; both run under the same
    // limit.
    auto lookup = targets.resolve ? targets.resolve(host) : systemResolve(host);
    const std::optional<QHostInfo> info = co_await awaitWithin(std::move(lookup), targets.dnsLimit);
    if (!info) co_return Resolved{{}, QStringLiteral("timed out after %1 ms").arg(targets.dnsLimit.count())};
    if (info->error() != QHostInfo::NoError) co_return Resolved{{}, info->errorString()};
    // A lookup may succeed with an empty list; that is turned into an error to keep the rule that
    // success means at least one address.
    if (info->addresses().isEmpty()) co_return Resolved{{}, QStringLiteral("no addresses")};
    co_return Resolved{info->addresses(), {}};
}

// The extra roots are added to the default ones, so certificates the system already accepts stay
// accepted.
QSslConfiguration trusting(const CallProbeTargets &targets) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!targets.extraRoots.isEmpty()) config.addCaCertificates(targets.extraRoots);
    return config;
}

void adaptersStep(QStringList &summary) {
    int count = 0;
    for (const QNetworkInterface &adapter : QNetworkInterface::allInterfaces()) {
        QStringList addresses;
        for (const QNetworkAddressEntry &entry : adapter.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal()) continue;
            addresses << address.toString();
        }
        if (addresses.isEmpty()) continue;
        ++count;
        line(QStringLiteral("adapter ") + adapter.humanReadableName() + QStringLiteral(": ") +
             addresses.join(QStringLiteral(", ")));
    }
    summary << QStringLiteral("adapters: ") + QString::number(count);
}

// As with the other coroutine steps, host and targets are taken by value so that they stay valid
// across each co_await; `summary` is a plain pointer into runCallProbe, which awaits the step to
// its end.
QCoro::Task<QList<QHostAddress>> dnsStep(QString host, CallProbeTargets targets, QStringList *summary) {
    QElapsedTimer watch;
    watch.start();
    const Resolved resolved = co_await resolve(host, targets);
    if (!resolved.error.isEmpty()) {
        line(QStringLiteral("dns FAILED: ") + resolved.error);
        *summary << QStringLiteral("DNS FAILED");
        // An empty list does not stop the probe: the TCP, HTTPS and TLS steps connect by host
        // name, and stunCheck makes its own lookup.
        co_return {};
    }
    QStringList texts;
    for (const QHostAddress &address : resolved.addresses) texts << address.toString();
    line(QStringLiteral("dns ") + texts.join(QStringLiteral(", ")) + QStringLiteral(" (") + ms(watch) +
         QStringLiteral(" ms)"));
    *summary << QStringLiteral("DNS ok");
    co_return resolved.addresses;
}

// Connects by name rather than by the address from dnsStep, so the measured time includes the
// socket's own name lookup.
QCoro::Task<> tcpStep(QString host, quint16 port, CallProbeTargets targets, QStringList *summary) {
    QElapsedTimer watch;
    watch.start();
    Owned<QTcpSocket> socket(new QTcpSocket);
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(socket.get(), &QTcpSocket::connected, &outcome->gate, [outcome] { outcome->settle(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &outcome->gate,
                     [outcome, raw = socket.get()] { outcome->settle(false, raw->errorString()); });
    socket->connectToHost(host, port);
    co_await waitFor(outcome, targets.tcpLimit);
    // Settling here turns a time-out into an ordinary failure with a text, and from then on late
    // signals of the socket are ignored.
    if (!outcome->done) outcome->settle(false, QStringLiteral("timed out after %1 ms").arg(targets.tcpLimit.count()));
    // Only the connection itself is tested, so the socket is dropped without sending anything.
    socket->abort();
    const QString p = QString::number(port);
    if (outcome->ok) {
        line(QStringLiteral("tcp ") + p + QStringLiteral(" ok (") + ms(watch) + QStringLiteral(" ms)"));
        *summary << QStringLiteral("TCP ") + p + QStringLiteral(" ok");
    } else {
        line(QStringLiteral("tcp ") + p + QStringLiteral(" FAILED: ") + outcome->error);
        *summary << QStringLiteral("TCP ") + p + QStringLiteral(" FAILED");
    }
}

// The answer text of one received datagram.
QString stunAnswerText(const QByteArray &datagram, const QElapsedTimer &watch) {
    const std::optional<StunAnswer> answer = parseStun(datagram);
    if (!answer) {
        return QStringLiteral("answer ") + QString::number(datagram.size()) + QStringLiteral(" bytes (not STUN) in ") +
               ms(watch) + QStringLiteral(" ms");
    }
    QString text = QStringLiteral("answer ") + (answer->success ? QStringLiteral("success") : QStringLiteral("error"));
    if (answer->mapped) text += QStringLiteral(", seen as ") + *answer->mapped;
    return text + QStringLiteral(" in ") + ms(watch) + QStringLiteral(" ms");
}

// Returns text that begins with "answer" when a datagram came, and with "FAILED: " or "NO ANSWER"
// otherwise. The caller writes the log line and decides about the summary.
QCoro::Task<QString> stunCheck(QString host, std::optional<QHostAddress> address, quint16 port,
                               CallProbeTargets targets) {
    // Without an address from dnsStep the lookup is tried once more, and its error becomes the
    // result of this check.
    if (!address) {
        const Resolved resolved = co_await resolve(host, targets);
        if (!resolved.error.isEmpty()) co_return QStringLiteral("FAILED: ") + resolved.error;
        address = resolved.addresses.first();
    }
    // The socket has to be bound to the same address family as the target, or it could not send
    // there; port 0 lets the system choose a free one.
    const bool v6 = address->protocol() == QAbstractSocket::IPv6Protocol;
    Owned<QUdpSocket> socket(new QUdpSocket);
    if (!socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0))
        co_return QStringLiteral("FAILED: ") + socket->errorString();
    QByteArray transactionId(12, '\0');
    for (char &byte : transactionId) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const QByteArray request = stunBindingRequest(transactionId);

    QElapsedTimer watch;
    // Started once, before the first send, so the reported time covers repeated sends: with a
    // stunWait of 1000 ms, an answer 200 ms after the second send reads about 1200 ms.
    watch.start();
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(socket.get(), &QUdpSocket::readyRead, &outcome->gate, [outcome, raw = socket.get(), &watch] {
        // Settling sets `done`, so the loop ends with the first valid datagram and later ones are
        // left unread.
        while (!outcome->done && raw->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = raw->receiveDatagram();
            if (!datagram.isValid()) return;
            outcome->settle(true, stunAnswerText(datagram.data(), watch));
        }
    });
    // The same request goes out each time, so a late answer to an earlier send still counts. The
    // wait ends as soon as an answer comes, and the loop condition then prevents another send.
    for (int send = 0; send < kStunSends && !outcome->done; ++send) {
        if (socket->writeDatagram(request, *address, port) < 0) {
            socket->close();
            co_return QStringLiteral("FAILED: ") + socket->errorString();
        }
        co_await waitFor(outcome, targets.stunWait);
    }
    // The handler refers to `watch` in this coroutine's frame, so it is detached before the frame
    // goes away.
    QObject::disconnect(socket.get(), nullptr, &outcome->gate, nullptr);
    socket->close();
    co_return outcome->done ? outcome->error : QStringLiteral("NO ANSWER in 3 s");
}

}  // namespace
}  // namespace call_probe

namespace call_probe {
namespace {

QUrl serviceUrl(const QString &scheme, const QString &host, quint16 port, quint16 schemePort, const QString &path) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    if (port != 0 && port != schemePort) url.setPort(port);
    url.setPath(path);
    return url;
}

// Any HTTP status counts as a result, even 404 or 500, because it proves that the server was
// reached; HTTPS FAILED means that no status came.
QCoro::Task<> httpsStep(QString host, CallProbeTargets targets, QStringList *summary) {
    QElapsedTimer watch;
    watch.start();
    Owned<QNetworkAccessManager> client(new QNetworkAccessManager);
    QNetworkRequest request(serviceUrl(QStringLiteral("https"), host, targets.httpsPort, 443, QStringLiteral("/")));
    request.setSslConfiguration(trusting(targets));
    // Redirects are not followed, so a 301 is reported as 301 and the answer is that of the probed
    // host itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Owned<QNetworkReply> reply(client->get(request));
    // Connected: the TLS session is up (or anything came back); then the response has its own limit.
    auto connected = std::make_shared<Outcome>();
    auto finished = std::make_shared<Outcome>();
    QObject::connect(reply.get(), &QNetworkReply::encrypted, &connected->gate,
                     [connected] { connected->settle(true); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &connected->gate,
                     [connected] { connected->settle(true); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &finished->gate, [connected, finished] {
        // A request that fails early may never reach `encrypted`; settling `connected` here as
        // well ends the first wait at once instead of at its limit.
        connected->settle(true);
        finished->settle(true);
    });
    QString error;
    co_await waitFor(connected, targets.httpsConnectLimit);
    if (!connected->done) error = QStringLiteral("no connection within %1 ms").arg(targets.httpsConnectLimit.count());
    if (error.isEmpty()) {
        // The response limit starts only now, so the step may take up to the sum of both limits.
        co_await waitFor(finished, targets.httpsResponseLimit);
        if (!finished->done) error = QStringLiteral("no response within %1 ms").arg(targets.httpsResponseLimit.count());
    }
    // Zero means that no HTTP status arrived. Status and error are read before abort(), which
    // would give an unfinished reply a cancel error of its own.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an error for statuses such as 404, so the reply's error counts only when
    // there is no status.
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError && status == 0) error = reply->errorString();
    if (error.isEmpty() && status == 0) error = QStringLiteral("no status");
    if (error.isEmpty()) reply->readAll();
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);
    reply->abort();
    if (!error.isEmpty()) {
        line(QStringLiteral("https FAILED: ") + error);
        *summary << QStringLiteral("HTTPS FAILED");
        co_return;
    }
    line(QStringLiteral("https ") + QString::number(status) + QStringLiteral(" (") + ms(watch) +
         QStringLiteral(" ms)"));
    *summary << QStringLiteral("HTTPS ") + QString::number(status);
}

// A certificate's issuer or subject in the "/name=value/…" form.
QString nameText(const QSslCertificate &certificate, bool issuer) {
    QStringList entries;
    for (const QByteArray &attribute :
         issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes()) {
        for (const QString &value : issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute))
            entries << QString::fromLatin1(attribute) + QLatin1Char('=') + value;
    }
    return QLatin1Char('/') + entries.join(QLatin1Char('/'));
}

QString isoLocal(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Logs the certificate the host presents, which shows whether something between this PC and the
// server puts its own in place. The summary gets only the issuer's short name.
QCoro::Task<> tlsStep(QString host, CallProbeTargets targets, QStringList *summary) {
    Owned<QSslSocket> socket(new QSslSocket);
    socket->setSslConfiguration(trusting(targets));
    auto outcome = std::make_shared<Outcome>();
    // An untrusted certificate is reported and then accepted for this one socket, so that it can
    // be shown; nothing is ever sent over it.
    QObject::connect(socket.get(), &QSslSocket::sslErrors, &outcome->gate, [raw = socket.get()] {
        line(QStringLiteral("tls: the certificate is NOT trusted by this PC: issuer ") +
             nameText(raw->peerCertificate(), true));
        // Qt needs this call while sslErrors is being delivered; otherwise it ends the handshake
        // and `encrypted` never comes.
        raw->ignoreSslErrors();
    });
    QObject::connect(socket.get(), &QSslSocket::encrypted, &outcome->gate, [outcome] { outcome->settle(true); });
    QObject::connect(socket.get(), &QSslSocket::errorOccurred, &outcome->gate,
                     [outcome, raw = socket.get()] { outcome->settle(false, raw->errorString()); });
    socket->connectToHostEncrypted(host, targets.tlsPort);
    co_await waitFor(outcome, targets.tlsLimit);
    if (!outcome->done)
        outcome->settle(false, QStringLiteral("no handshake within %1 ms").arg(targets.tlsLimit.count()));
    // Taken before abort(), while the session it belongs to is still there.
    const QSslCertificate certificate = socket->peerCertificate();
    QObject::disconnect(socket.get(), nullptr, &outcome->gate, nullptr);
    socket->abort();
    if (!outcome->ok || certificate.isNull()) {
        line(QStringLiteral("tls FAILED: ") + (outcome->ok ? QStringLiteral("no certificate") : outcome->error));
        *summary << QStringLiteral("TLS FAILED");
        co_return;
    }
    const QString issuer = nameText(certificate, true);
    line(QStringLiteral("tls: subject ") + nameText(certificate, false) + QStringLiteral(" | issuer ") + issuer +
         QStringLiteral(" | valid ") + isoLocal(certificate.effectiveDate()) + QStringLiteral(" .. ") +
         isoLocal(certificate.expiryDate()));
    *summary << QStringLiteral("TLS issuer ") + issuerShortName(issuer);
}

// Runs the "reg" tool and returns its trimmed output. Throws when the tool cannot be started,
// which is also what happens on a system without it; proxyStep catches that. The exit code is not
// looked at, so a query that prints nothing to standard output gives an empty text.
QCoro::Task<QString> readRegistry(QString value) {
    Owned<QProcess> process(new QProcess);
    auto started = std::make_shared<Outcome>();
    auto finished = std::make_shared<Outcome>();
    QObject::connect(process.get(), &QProcess::started, &started->gate, [started] { started->settle(true); });
    QObject::connect(process.get(), &QProcess::errorOccurred, &started->gate,
                     [started, raw = process.get()] { started->settle(false, raw->errorString()); });
    QObject::connect(process.get(), &QProcess::finished, &finished->gate, [finished] { finished->settle(true); });
    process->start(QStringLiteral("reg"),
                   {QStringLiteral("query"),
                    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"),
                    QStringLiteral("/v"), value});
    co_await waitFor(started, kToolLimit);
    if (!started->ok)
        throw std::runtime_error((started->done ? started->error : QStringLiteral("not started")).toStdString());
    // Running past the limit is no error: the tool is killed below and whatever it has printed so
    // far is returned.
    co_await waitFor(finished, kToolLimit);
    QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
    if (!finished->done) process->kill();
    co_return QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
}

// For the log only, nothing goes to the summary. User names and passwords in the environment
// values are masked before they are written.
QCoro::Task<> proxyStep() {
    QStringList entries;
    for (const char *name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) entries << QString::fromLatin1(name) + QLatin1Char('=') + maskProxyCredentials(value);
    }
    line(QStringLiteral("proxy env: ") +
         (entries.isEmpty() ? QStringLiteral("none") : entries.join(QStringLiteral(", "))));
    // Both values are read under one try, so if either read throws, a single "unreadable" line
    // replaces the pair and the probe goes on.
    try {
        const QString enabled = co_await readRegistry(QStringLiteral("ProxyEnable"));
        const QString server = co_await readRegistry(QStringLiteral("ProxyServer"));
        line(QStringLiteral("windows proxy: ") + enabled + QStringLiteral(" | ") + server);
    } catch (const std::exception &e) {
        line(QStringLiteral("windows proxy: unreadable (") + QString::fromStdString(e.what()) + QLatin1Char(')'));
    }
}

}  // namespace
}  // namespace call_probe

namespace call_probe {
namespace {

struct Frames {
    int count = 0;
    qint64 bytes = 0;
    // -1 until a frame arrives, because 0 is a possible time for a very quick first one.
    qint64 firstAtMs = -1;
};

// The token is percent-encoded first and the query set in strict mode, so that a "+" stays "%2B"
// and is not read as a blank by the server. The key "access_token" is one that redactCallLog
// masks, should an error text quote the address.
QUrl signallingUrl(const QString &host, const QString &token, const CallProbeTargets &targets) {
    const quint16 schemePort = targets.wsScheme == QLatin1String("ws") ? 80 : 443;
    QUrl url = serviceUrl(targets.wsScheme, host, targets.wsPort, schemePort, QStringLiteral("/rtc"));
    url.setQuery(QStringLiteral("access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) +
                     QStringLiteral("&auto_subscribe=1&sdk=") + QString::fromLatin1(kSdk) +
                     QStringLiteral("&protocol=") + QString::fromLatin1(kProtocol) + QStringLiteral("&version=") +
                     QString::fromLatin1(kClientVersion),
                 QUrl::StrictMode);
    return url;
}

// One variant of the signalling check. Qt's WebSocket client offers no per-message compression,
// so both variants connect the same way and differ only in their label.
QCoro::Task<> signallingVariant(QString host, QString token, QString label, CallProbeTargets targets,
                                QStringList *summary) {
    const QString tag = QStringLiteral("ws[") + label + QStringLiteral("] ");
    QElapsedTimer watch;
    watch.start();
    Owned<QWebSocket> socket(new QWebSocket);
    socket->setSslConfiguration(trusting(targets));
    auto connected = std::make_shared<Outcome>();
    // `connected` ends the connection phase and `finished` the listening phase. The handlers check
    // which one is still open to tell a failed connect from a connection that broke later.
    auto finished = std::make_shared<Outcome>();
    Frames frames;
    QObject::connect(socket.get(), &QWebSocket::connected, &connected->gate, [connected] { connected->settle(true); });
    QObject::connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &connected->gate,
                     [connected, finished, raw = socket.get(), tag] {
                         if (!connected->done) {
                             connected->settle(false, raw->errorString());
                         } else if (!finished->done) {
                             // After this the `disconnected` handler finds `finished` done and
                             // adds no second line for the same end.
                             line(tag + QStringLiteral("error: ") + raw->errorString());
                             finished->settle(false);
                         }
                     });
    QObject::connect(socket.get(), &QWebSocket::disconnected, &connected->gate,
                     [connected, finished, raw = socket.get(), tag, &watch] {
                         if (!connected->done) connected->settle(false, raw->errorString());
                         if (finished->done) return;
                         line(tag + QStringLiteral("closed: code ") + QString::number(raw->closeCode()) +
                              QLatin1Char(' ') + raw->closeReason() + QStringLiteral(" at ") + ms(watch) +
                              QStringLiteral(" ms"));
                         finished->settle(true);
                     });
    // Frames are counted and logged but do not settle `finished`, so listening goes on to its
    // limit or until the connection ends. The first frame's time is measured from the start of the
    // step, connecting included.
    auto onFrame = [&frames, finished, tag, &watch](qint64 size) {
        if (finished->done) return;
        ++frames.count;
        frames.bytes += size;
        if (frames.firstAtMs < 0) frames.firstAtMs = watch.elapsed();
        line(tag + QStringLiteral("frame #") + QString::number(frames.count) + QStringLiteral(": ") +
             QString::number(size) + QStringLiteral(" bytes at ") + ms(watch) + QStringLiteral(" ms"));
    };
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, &connected->gate,
                     [onFrame](const QString &text) { onFrame(text.size()); });
    QObject::connect(socket.get(), &QWebSocket::binaryMessageReceived, &connected->gate,
                     [onFrame](const QByteArray &bytes) { onFrame(bytes.size()); });

    // Opened only after all handlers are attached, so no signal can be missed.
    socket->open(signallingUrl(host, token, targets));
    co_await waitFor(connected, targets.wsConnectLimit);
    if (!connected->done)
        connected->settle(false, QStringLiteral("timed out after %1 ms").arg(targets.wsConnectLimit.count()));
    if (connected->ok) {
        line(tag + QStringLiteral("connected in ") + ms(watch) + QStringLiteral(" ms"));
        co_await waitFor(finished, targets.wsListenLimit);
        *summary << (frames.count > 0 ? QStringLiteral("WS ") + label + QStringLiteral(": first frame at ") +
                                            QString::number(frames.firstAtMs) + QStringLiteral(" ms")
                                      : QStringLiteral("WS ") + label + QStringLiteral(": NO FRAMES"));
    } else {
        line(tag + QStringLiteral("FAILED: ") + connected->error);
        *summary << QStringLiteral("WS ") + label + QStringLiteral(" FAILED");
    }
    finished->done = true;  // nothing after this point is counted or written
    // The handlers refer to `frames` and `watch` in this coroutine's frame, so they must be gone
    // before it ends; abort() could otherwise still call them.
    QObject::disconnect(socket.get(), nullptr, &connected->gate, nullptr);
    socket->abort();
    // Written after a failed connect too, then as "0 frames, 0 bytes, first at - ms".
    line(tag + QStringLiteral("summary: ") + QString::number(frames.count) + QStringLiteral(" frames, ") +
         QString::number(frames.bytes) + QStringLiteral(" bytes, first at ") +
         (frames.firstAtMs < 0 ? QStringLiteral("-") : QString::number(frames.firstAtMs)) + QStringLiteral(" ms"));
    QTimer pause;
    pause.setSingleShot(true);
    // Keeps the two variants apart, so that the second does not connect right after the first was
    // cut off.
    pause.start(targets.wsPause);
    co_await pause;
}

QString hostOf(const QString &serverUrl) {
    const QUrl url(serverUrl, QUrl::TolerantMode);
    return url.isValid() ? url.host() : QString();
}

}  // namespace
}  // namespace call_probe

// One changeable set for the whole process. A running probe works on its own copy, so a change
// affects only probes started afterwards.
CallProbeTargets &callProbeTargets() {
    static CallProbeTargets targets;
    return targets;
}

QCoro::Task<QString> runCallProbe(QString serverUrl, QString reason, QString token, CallProbeTargets targets) {
    using namespace call_probe;
    const QString host = hostOf(serverUrl);
    QString head = QStringLiteral("— network check");
    if (!reason.isEmpty()) head += QStringLiteral(" (") + reason + QLatin1Char(')');
    line(head + QStringLiteral(" for ") + (host.isEmpty() ? serverUrl : host));
    // Checked after the head line is written, so the log still shows which address was given.
    if (host.isEmpty()) co_return QStringLiteral("no call server address");

    // Lives in this coroutine's frame; the steps get its address, which is valid because each is
    // awaited before the next starts.
    QStringList summary;
    adaptersStep(summary);
    const QList<QHostAddress> addresses = co_await dnsStep(host, targets, &summary);
    co_await tcpStep(host, targets.tcpPort, targets, &summary);
    co_await tcpStep(host, targets.tcpMediaPort, targets, &summary);
    // Both UDP checks use the first address found; with none, each of them looks the host up
    // itself.
    const std::optional<QHostAddress> first =
        addresses.isEmpty() ? std::nullopt : std::optional<QHostAddress>(addresses.first());
    const QString stun = co_await stunCheck(host, first, targets.stunPort, targets);
    line(QStringLiteral("udp ") + QString::number(targets.stunPort) + QLatin1Char(' ') + stun);
    summary << QStringLiteral("UDP ") + QString::number(targets.stunPort) +
                   (stun.startsWith(QLatin1String("answer")) ? QStringLiteral(" ok") : QStringLiteral(" NO ANSWER"));
    // Logged but left out of the summary, since silence on this port says nothing about whether
    // media would get through.
    const QString media = co_await stunCheck(host, first, targets.stunMediaPort, targets);
    line(QStringLiteral("udp ") + QString::number(targets.stunMediaPort) +
         QStringLiteral(" (media, a bare request is not answered by design) ") + media);
    co_await httpsStep(host, targets, &summary);
    co_await tlsStep(host, targets, &summary);
    co_await proxyStep();
    // The signalling check needs a token to connect with; without one it is skipped and leaves no
    // entry in the summary.
    if (!token.isEmpty()) {
        co_await signallingVariant(host, token, QStringLiteral("default"), targets, &summary);
        co_await signallingVariant(host, token, QStringLiteral("no-compression"), targets, &summary);
    }
    // Entries stand in the order the steps ran, for example "adapters: 1, DNS ok, …, HTTPS 200,
    // TLS issuer Example CA".
    const QString joined = summary.join(QStringLiteral(", "));
    line(QStringLiteral("— done: ") + joined);
    co_return joined;
}
