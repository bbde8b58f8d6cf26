#pragma once
// The demo card checkout: "/api/pay/start" answers 503 (payments not connected) unless the
// backend was started with --pay, then a demo https payment page for the asked tier.

#include "fakes/fake_https_server.h"

#include <optional>

namespace local_backend {

/// The answer for POST "/api/pay/start"; nothing for other requests.
std::optional<fakes::FakeHttpsServer::Response> payStartAnswer(const fakes::FakeHttpsServer::Request &request,
                                                               bool connected);

}  // namespace local_backend
