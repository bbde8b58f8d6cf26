/*
 * Writes a private Janus configuration, runs the installed binary on it and drives it over HTTP.
 * SfuProcess picks ports on its first start, launches the server and polls it until it answers;
 * SfuControl reads the URLs and the admin secret from that object on each request, so the process
 * object has to outlive it. Requests pass through blockingRequest, where a failure becomes an
 * empty byte array, which _post turns into an empty object and the public calls into false. Ports
 * and secret survive a restart, while the server's tokens and rooms do not.
 */
#include "fakes/sfu_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <signal.h>

namespace sfu_process {

constexpr auto kJanus = "/usr/bin/janus";
constexpr auto kLibraryDir = "/usr/lib/x86_64-linux-gnu/janus";
constexpr int kRtpPorts = 200;
constexpr int kStartMs = 10'000;
constexpr int kRequestMs = 5'000;

// Port 0 lets the system choose a free port. The listener closes on return, which leaves the
// number for Janus to bind; 0 means that none was found.
int freeTcpPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

// A block of UDP ports that are free now, for the server's media.
int freeUdpRange() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int from = 30'000 + static_cast<int>(QRandomGenerator::global()->bounded(300)) * kRtpPorts;
        QUdpSocket first;
        QUdpSocket last;
        if (first.bind(QHostAddress::LocalHost, static_cast<quint16>(from)) &&
            last.bind(QHostAddress::LocalHost, static_cast<quint16>(from + kRtpPorts - 1)))
            return from;
    }
    return 40'000;
}

// Truncation matters on a restart, when the same files are written again in the same folder.
bool writeText(const QString &path, const QString &text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.toUtf8()) >= 0;
}

// A null `body` sends a GET, a non-null one a POST, even when it is empty. The reply is delivered
// by events, so a nested loop runs until it finishes; other events of this thread are handled
// meanwhile, and callers must be ready for that.
QByteArray blockingRequest(QNetworkAccessManager &network, const QString &url, const QByteArray *body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kRequestMs);
    QNetworkReply *reply = body ? network.post(request, *body) : network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the whole wait. The transfer timeout set above counts only time without progress, so
    // an answer that trickles in could hold the loop beyond it.
    QTimer::singleShot(kRequestMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Read before abort(), which closes a reply that is still open. A reply that ran out of time
    // or ended in a network or HTTP error yields an empty array; an error that Janus reports
    // inside a normal JSON answer still reaches the caller.
    const QByteArray answer =
        reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->abort();
    reply->deleteLater();
    return answer;
}

QString transaction() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace sfu_process

// The Id128 form is 32 hex digits without braces or dashes, so it fits between the quotes of the
// configuration without escaping. It is made once per object, hence the same after restart().
SfuProcess::SfuProcess()
    : _adminSecret(QUuid::createUuid().toString(QUuid::Id128)) {}

SfuProcess::~SfuProcess() { stop(); }

bool SfuProcess::installed() {
    return QFileInfo::exists(QString::fromLatin1(sfu_process::kJanus)) &&
           QFileInfo::exists(QString::fromLatin1(sfu_process::kLibraryDir) +
                             QStringLiteral("/plugins/libjanus_videoroom.so")) &&
           QFileInfo::exists(QString::fromLatin1(sfu_process::kLibraryDir) +
                             QStringLiteral("/transports/libjanus_websockets.so"));
}

QString SfuProcess::wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_wsPort); }
QString SfuProcess::httpUrl() const { return QStringLiteral("http://127.0.0.1:%1/janus").arg(_httpPort); }
QString SfuProcess::adminUrl() const { return QStringLiteral("http://127.0.0.1:%1/admin").arg(_adminPort); }
QString SfuProcess::output() const { return _output + (_process ? QString::fromUtf8(_process->readAll()) : QString()); }
bool SfuProcess::running() const { return _process && _process->state() == QProcess::Running; }

// Runs before every launch. The folder belongs to this object, so a restart finds the folders and
// links of the first start and only rewrites the texts.
bool SfuProcess::_writeConfig() {
    if (!_dir.isValid()) return false;
    const QString root = _dir.path();
    const QString lib = QString::fromLatin1(sfu_process::kLibraryDir);
    for (const char *folder : {"conf", "plugins", "transports", "events", "loggers"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    // Janus loads the modules it finds in its folders, so linking these three keeps the other
    // installed ones out. On a restart the links exist already and link() leaves them as they are;
    // its result is not used.
    QFile::link(lib + QStringLiteral("/plugins/libjanus_videoroom.so"),
                root + QStringLiteral("/plugins/libjanus_videoroom.so"));
    QFile::link(lib + QStringLiteral("/transports/libjanus_websockets.so"),
                root + QStringLiteral("/transports/libjanus_websockets.so"));
    QFile::link(lib + QStringLiteral("/transports/libjanus_http.so"),
                root + QStringLiteral("/transports/libjanus_http.so"));
    // A zero `_wsPort` marks the first start. Later starts keep all the ports, so a client that
    // holds wsUrl() can reconnect to the restarted server.
    if (_wsPort == 0) {
        _wsPort = sfu_process::freeTcpPort();
        _httpPort = sfu_process::freeTcpPort();
        _adminPort = sfu_process::freeTcpPort();
        _rtpFrom = sfu_process::freeUdpRange();
    }
    const QString conf = root + QStringLiteral("/conf/");
    // The two-string arg() fills each %1 and %2 in one pass; the calls after it each take the
    // lowest marker left, first %3 and then %4, so their order matters. The media range includes
    // both ends, hence the minus one: a block from 40000 is written as "40000-40199". With
    // token_auth on, the requests of SfuControl have to carry a stored token.
    const QString general =
        QStringLiteral(
            "general: {\n  configs_folder = \"%1/conf\"\n  plugins_folder = \"%1/plugins\"\n"
            "  transports_folder = \"%1/transports\"\n  events_folder = \"%1/events\"\n  loggers_folder = "
            "\"%1/loggers\"\n"
            "  debug_level = 4\n  admin_secret = \"%2\"\n  token_auth = true\n  interface = \"127.0.0.1\"\n"
            "  session_timeout = 60\n}\n"
            "media: {\n  rtp_port_range = \"%3-%4\"\n}\n"
            "nat: {\n  ice_enforce_list = \"lo\"\n  ignore_mdns = true\n  nice_debug = false\n  full_trickle = "
            "false\n}\n"
            "plugins: {}\ntransports: {}\nevents: {\n  broadcast = false\n}\nloggers: {}\n")
            .arg(root, _adminSecret)
            .arg(_rtpFrom)
            .arg(_rtpFrom + sfu_process::kRtpPorts - 1);
    const QString websockets =
        QStringLiteral(
            "general: {\n  json = \"compact\"\n  ws = true\n  ws_port = %1\n  ws_ip = \"127.0.0.1\"\n  wss = false\n}\n"
            "admin: {\n  admin_ws = false\n  admin_wss = false\n}\n")
            .arg(_wsPort);
    const QString http =
        QStringLiteral(
            "general: {\n  json = \"compact\"\n  base_path = \"/janus\"\n  http = true\n  port = %1\n  ip = "
            "\"127.0.0.1\"\n"
            "  https = false\n}\nadmin: {\n  admin_base_path = \"/admin\"\n  admin_http = true\n  admin_port = %2\n"
            "  admin_ip = \"127.0.0.1\"\n  admin_https = false\n}\n")
            .arg(_httpPort)
            .arg(_adminPort);
    // Without this setting the plug-in expects numeric ids, and the string room and participant
    // ids sent by createRoom, kick and moderate would be refused.
    const QString videoRoom = QStringLiteral("general: {\n  string_ids = true\n}\n");
    return sfu_process::writeText(conf + QStringLiteral("janus.jcfg"), general) &&
           sfu_process::writeText(conf + QStringLiteral("janus.transport.websockets.jcfg"), websockets) &&
           sfu_process::writeText(conf + QStringLiteral("janus.transport.http.jcfg"), http) &&
           sfu_process::writeText(conf + QStringLiteral("janus.plugin.videoroom.jcfg"), videoRoom);
}

// Succeeds only once the HTTP transport answers, so a caller can use SfuControl right after true.
// A server that already runs is left alone, its configuration included.
bool SfuProcess::start() {
    if (running()) return true;
    if (!installed()) {
        _lastError = QStringLiteral("janus is not installed");
        return false;
    }
    if (!_writeConfig()) {
        _lastError = QStringLiteral("cannot write the configuration");
        return false;
    }
    _process = std::make_unique<QProcess>();
    // Joins stderr to stdout, so that one readAll() collects both.
    _process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString shim = QCoreApplication::applicationDirPath() + QStringLiteral("/loopback_ifaddrs.so");
    // The preload is optional: when the library does not lie beside the test program, Janus gets
    // the plain system environment.
    if (QFileInfo::exists(shim)) environment.insert(QStringLiteral("LD_PRELOAD"), shim);
    _process->setProcessEnvironment(environment);
    _process->start(QString::fromLatin1(sfu_process::kJanus),
                    {QStringLiteral("-F"), _dir.path() + QStringLiteral("/conf"), QStringLiteral("-C"),
                     _dir.path() + QStringLiteral("/conf/janus.jcfg"), QStringLiteral("-o"), QStringLiteral("-N")});
    // Shows only that the program was launched; its transports come up later, which is what the
    // polling below waits for.
    if (!_process->waitForStarted(sfu_process::kStartMs)) {
        _lastError = QStringLiteral("janus did not start");
        return false;
    }
    QNetworkAccessManager network;
    const QDeadlineTimer deadline(sfu_process::kStartMs);
    // A refused connection fails quickly and is tried again after 20 ms. The loop also ends early
    // when the process exits. The deadline is checked between requests, so the last one may run up
    // to 5 s past it.
    while (!deadline.hasExpired() && running()) {
        if (!sfu_process::blockingRequest(network, httpUrl() + QStringLiteral("/info"), nullptr).isEmpty()) return true;
        QThread::msleep(20);
    }
    // Only the last 2000 characters are kept, where the reason for an early exit is most likely to
    // stand.
    _lastError = QStringLiteral("janus did not answer: ") + output().right(2000);
    return false;
}

// Does nothing without a process, so the destructor may follow an explicit stop().
void SfuProcess::stop() {
    if (!_process) return;
    if (_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(_process->processId()), SIGTERM);
        // SIGTERM gives the server 5 s to end by itself; after that SIGKILL ends it, with 2 s more
        // to collect the exit.
        if (!_process->waitForFinished(5000)) {
            ::kill(static_cast<pid_t>(_process->processId()), SIGKILL);
            _process->waitForFinished(2000);
        }
    }
    // Unread output has to be moved to `_output` before reset() destroys the process object that
    // buffers it.
    _output += QString::fromUtf8(_process->readAll());
    _process.reset();
}

// The new server starts with empty memory, so tokens and rooms must be added again; URLs and admin
// secret stay valid.
bool SfuProcess::restart() {
    stop();
    return start();
}

SfuControl::SfuControl(const SfuProcess &sfu)
    : _sfu(sfu),
      _token(QStringLiteral("control-") + QUuid::createUuid().toString(QUuid::Id128)) {}

// An empty or unparsable answer becomes an empty object. Lookups in it give "", 0 or another empty
// object, so callers need no separate check for a failed request.
QJsonObject SfuControl::_post(const QString &url, const QJsonObject &body) {
    QNetworkAccessManager network;
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(sfu_process::blockingRequest(network, url, &text)).object();
}

// Goes to the admin endpoint, which asks for the admin secret instead of a token or session. The
// `plugins` list limits the token to the video room.
bool SfuControl::addToken(const QString &token) {
    const QJsonObject answer =
        _post(_sfu.adminUrl(), {{"janus", "add_token"},
                                {"token", token},
                                {"transaction", sfu_process::transaction()},
                                {"admin_secret", _sfu.adminSecret()},
                                {"plugins", QJsonArray{QStringLiteral("janus.plugin.videoroom")}}});
    return answer.value(QStringLiteral("janus")).toString() == QLatin1String("success");
}

bool SfuControl::removeToken(const QString &token) {
    const QJsonObject answer = _post(_sfu.adminUrl(), {{"janus", "remove_token"},
                                                       {"token", token},
                                                       {"transaction", sfu_process::transaction()},
                                                       {"admin_secret", _sfu.adminSecret()}});
    return answer.value(QStringLiteral("janus")).toString() == QLatin1String("success");
}

// Janus takes a plug-in request only through a handle within a session, so each call creates a
// session, attaches, sends the message and destroys the session. That is up to five requests in
// turn, each with its own 5 s limit, so a call can last close to 25 s.
QJsonObject SfuControl::_videoRoom(const QJsonObject &body) {
    // The control's own token is stored again each time: a restarted server forgot it.
    if (!addToken(_token)) return {};
    const QJsonObject created =
        _post(_sfu.httpUrl(), {{"janus", "create"}, {"transaction", sfu_process::transaction()}, {"token", _token}});
    const qint64 session =
        static_cast<qint64>(created.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
    if (session == 0) return {};
    const QString sessionUrl = _sfu.httpUrl() + QLatin1Char('/') + QString::number(session);
    const QJsonObject attached = _post(sessionUrl, {{"janus", "attach"},
                                                    {"plugin", "janus.plugin.videoroom"},
                                                    {"transaction", sfu_process::transaction()},
                                                    {"token", _token}});
    const qint64 handle =
        static_cast<qint64>(attached.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
    QJsonObject result;
    // A failed attach skips the message but still reaches the destroy request, so the session does
    // not linger until its 60 s timeout.
    if (handle != 0) {
        const QJsonObject answer = _post(
            sessionUrl + QLatin1Char('/') + QString::number(handle),
            {{"janus", "message"}, {"body", body}, {"transaction", sfu_process::transaction()}, {"token", _token}});
        result = answer.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
    }
    // A room belongs to the plug-in and not to the session that created it, so it stays after
    // this.
    _post(sessionUrl, {{"janus", "destroy"}, {"transaction", sfu_process::transaction()}, {"token", _token}});
    return result;
}

bool SfuControl::createRoom(const QString &room) {
    const QJsonObject answer = _videoRoom({{"request", "create"},
                                           {"room", room},
                                           {"publishers", 16},
                                           {"notify_joining", true},
                                           {"audiocodec", "opus"},
                                           {"videocodec", "vp8"},
                                           {"permanent", false}});
    // Error 427 counts as success, so a second call with the same name returns true and the
    // existing room keeps its settings.
    return answer.value(QStringLiteral("videoroom")).toString() == QLatin1String("created") ||
           answer.value(QStringLiteral("error_code")).toInt() == 427;  // it exists already
}

bool SfuControl::kick(const QString &room, const QString &participantId) {
    const QJsonObject answer = _videoRoom({{"request", "kick"}, {"room", room}, {"id", participantId}});
    return answer.value(QStringLiteral("videoroom")).toString() == QLatin1String("success");
}

// `mid` picks one media stream of the participant, so audio can be muted while video goes on.
bool SfuControl::moderate(const QString &room, const QString &participantId, const QString &mid, bool mute) {
    const QJsonObject answer =
        _videoRoom({{"request", "moderate"}, {"room", room}, {"id", participantId}, {"mid", mid}, {"mute", mute}});
    return answer.value(QStringLiteral("videoroom")).toString() == QLatin1String("success");
}
