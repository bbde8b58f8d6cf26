#pragma once
// The demo GIF search: the web half's "/gifs/search" and "/gifs/trending" in the proxy's reply
// shape (60 GIFs, 24 a page, the three address forms the proxy uses), their previews and files
// under "/media/demo_gif_", and the favourite GIFs kept per account.

#include "fakes/fake_backend.h"
#include "fakes/fake_https_server.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace local_backend {

/// The answer to a demo GIF request, or none for another path. The searches need a signed-in
/// session's bearer token (401 otherwise); addresses are made absolute against `base`.
std::optional<fakes::FakeHttpsServer::Response> demoGifAnswer(
    const fakes::FakeHttpsServer::Request &request, const QString &base,
    const std::function<bool(const std::string &token)> &signedIn);

/// ListFavoriteGifs and ToggleFavoriteGif, per account (newest first); unauthenticated without one.
void scriptFavoriteGifs(fakes::FakeBackend &backend, std::function<std::string(const fakes::FakeCall &)> accountOf);

}  // namespace local_backend
