#pragma once
// The one client channel to the service's gRPC endpoint, and the addresses of the service host.
// Every service client of the application is built on grpcChannel(); tests build their own
// channel to a fake server with makeChannel(target, rootPem).

#include <QString>

#include <memory>
#include <string>

class QUrl;

namespace grpc {
class Channel;
}

/// The host name of the service (the build setting HADREL_SERVICE_HOST, through build_info.h).
QString tolvarGrpcHost();

/// "https://" and the service host, without a trailing slash. Development builds honour
/// HADREL_DEV_HTTPS_BASE ("https://host:port") to reach a local backend's web calls instead.
QString serverHttpBase();

/// A new channel over TLS to `target` ("host:port"), trusting `rootPem` or, when it is empty,
/// the system's roots. gRPC's own retries are switched off: the facade decides what is retried.
std::shared_ptr<grpc::Channel> makeChannel(const std::string &target, const std::string &rootPem = {});
/// A new channel to the service host on port 443 with the system's roots.
std::shared_ptr<grpc::Channel> makeChannel();

/// The process's channel to the service host, made on first use and never rebuilt. It holds no
/// state of any window. Development builds honour HADREL_DEV_BACKEND ("host:port") and
/// HADREL_DEV_BACKEND_CA (the PEM root it trusts) to reach a local backend instead.
std::shared_ptr<grpc::Channel> grpcChannel();

/// Whether a request to `url` may carry the sign-in token: only https to the service host on its
/// default port. Addresses that other users can choose never get credentials.
bool mayCarryCredentials(const QUrl &url);
/// The same rule against `base`: https on both, the same host and the same port (443 when none
/// is given), no user part in `url`.
bool mayCarryCredentials(const QUrl &url, const QUrl &base);
