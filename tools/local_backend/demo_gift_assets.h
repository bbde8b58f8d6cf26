#pragma once
// The gift asset files the demo gifts name, served by the web half under "/gift-assets/": the
// collection covers, every model as an animated WebP (full 512, ".m" 340 and ".s" 210: a bobbing
// figure of 24 frames) and its still ".p.webp", the pattern motifs as SVG, "feather.webp" and
// "reveal.mp4" (3 s, made by ffmpeg; 404 without it). Each file is drawn on its first request and
// kept in the backend's folder, so that later requests and later starts read it from there.

#include "fakes/fake_https_server.h"

#include <QString>

#include <optional>

namespace local_backend {

/// Keeps the files in `folder` (made when missing).
void prepareGiftAssets(const QString &folder);
/// The answer for a GET under "/gift-assets/"; none for any other request.
std::optional<fakes::FakeHttpsServer::Response> demoGiftAssetAnswer(const fakes::FakeHttpsServer::Request &request);

}  // namespace local_backend
