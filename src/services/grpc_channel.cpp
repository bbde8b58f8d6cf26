#include "services/grpc_channel.h"
#include "services/rpc_shutdown.h"

#include "build_info.h"
#include "util/log.h"

#include <QFile>
#include <QUrl>

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <mutex>

QString tolvarGrpcHost() { return QString::fromLatin1(buildinfo::serviceHost()); }

QString serverHttpBase() {
#ifndef NDEBUG
    // Development builds may move the web calls to the local backend too (scripts/run).
    const QString dev = QString::fromLocal8Bit(qgetenv("HADREL_DEV_HTTPS_BASE"));
    if (dev.startsWith(QLatin1String("https://"))) return dev;
#endif
    return QStringLiteral("https://") + tolvarGrpcHost();
}

std::shared_ptr<grpc::Channel> makeChannel(const std::string &target, const std::string &rootPem) {
    // gRPC stays initialised until the process ends: a shutdown when the last channel goes would
    // wind its worker threads down while the program exits, and those that end after OpenSSL's
    // exit-time clean-up lose their error state there and run on a library that has gone.
    [[maybe_unused]] static const bool keptForTheProcess = (grpc_init(), true);
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = rootPem;
    return grpc::CreateCustomChannel(target, grpc::SslCredentials(options), arguments);
}

std::shared_ptr<grpc::Channel> makeChannel() { return makeChannel(tolvarGrpcHost().toStdString() + ":443"); }

namespace {

// Development builds may point the client at a local backend: HADREL_DEV_BACKEND=host:port and
// HADREL_DEV_BACKEND_CA=<PEM file of the certificate it serves>. Release builds ignore both and
// always use the service host with the system's roots.
std::shared_ptr<grpc::Channel> makeProcessChannel() {
#ifndef NDEBUG
    const QByteArray target = qgetenv("HADREL_DEV_BACKEND");
    if (!target.isEmpty()) {
        std::string rootPem;
        const QString caPath = QString::fromLocal8Bit(qgetenv("HADREL_DEV_BACKEND_CA"));
        if (!caPath.isEmpty()) {
            QFile ca(caPath);
            if (ca.open(QIODevice::ReadOnly)) {
                rootPem = ca.readAll().toStdString();
            } else {
                qCWarning(lcRpc) << "development backend certificate unreadable; trusting the system roots";
            }
        }
        qCInfo(lcRpc).noquote() << "using the development backend at" << QString::fromLocal8Bit(target);
        return makeChannel(target.toStdString(), rootPem);
    }
#endif
    return makeChannel();
}

}  // namespace

namespace {

struct ProcessChannel {
    std::once_flag made;
    std::shared_ptr<grpc::Channel> channel;
};

ProcessChannel &processChannel() {
    static ProcessChannel held;
    return held;
}

}  // namespace

std::shared_ptr<grpc::Channel> grpcChannel() {
    ProcessChannel &held = processChannel();
    std::call_once(held.made, [&held] { held.channel = makeProcessChannel(); });
    return held.channel;
}

void rpc::releaseProcessChannel() {
    // Made once: a use after this gets no channel rather than a second one.
    ProcessChannel &held = processChannel();
    std::call_once(held.made, [] {});
    held.channel.reset();
}

bool mayCarryCredentials(const QUrl &url) { return mayCarryCredentials(url, QUrl(serverHttpBase())); }

bool mayCarryCredentials(const QUrl &url, const QUrl &base) {
    return url.isValid() && base.isValid() && url.scheme() == QLatin1String("https") &&
           base.scheme() == QLatin1String("https") && url.userInfo().isEmpty() && !base.host().isEmpty() &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(443) == base.port(443);
}
