#include "services/grpc_channel.h"

#include <QUrl>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

QString tolvarGrpcHost() { return QStringLiteral(HADREL_SERVICE_HOST); }

QString serverHttpBase() { return QStringLiteral("https://") + tolvarGrpcHost(); }

std::shared_ptr<grpc::Channel> makeChannel(const std::string &target, const std::string &rootPem) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = rootPem;
    return grpc::CreateCustomChannel(target, grpc::SslCredentials(options), arguments);
}

std::shared_ptr<grpc::Channel> makeChannel() { return makeChannel(tolvarGrpcHost().toStdString() + ":443"); }

std::shared_ptr<grpc::Channel> grpcChannel() {
    static const std::shared_ptr<grpc::Channel> channel = makeChannel();
    return channel;
}

bool mayCarryCredentials(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           url.host().compare(tolvarGrpcHost(), Qt::CaseInsensitive) == 0 && url.port(443) == 443;
}
