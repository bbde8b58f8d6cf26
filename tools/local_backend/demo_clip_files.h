#pragma once
// The files of the demo clips (demo_clips.h), made once from code by the test clip writer, and
// byte ranges of the web half's "/media/" answers, so that players can seek in what they stream.

#include "fakes/fake_https_server.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace local_backend {

/// The video of the demo's shared media ("Прогулка у моря" in Мира's chat, and the older demo
/// histories' walk): a 24-second MJPEG clip of a sea, 384 x 216.
inline constexpr char kDemoSeaWalkPath[] = "/media/demo_clip_sea_walk.avi";

/// The bytes and content type of the demo clip at `path` ("/media/demo_clip_<file>", the sea
/// walk among them), or none for another path. Thread-safe.
std::optional<std::pair<QByteArray, QByteArray>> demoClipFile(const QString &path);

/// `response` limited to the one byte range that `request` asks for ("Range: bytes=a-b", "a-" or
/// "-n"): 206 with Content-Range, or 416 past the end. Answers other than 200, requests without a
/// range and ranges of another form or of several parts pass as they are; a 200 answer says that
/// it takes ranges.
fakes::FakeHttpsServer::Response withByteRange(const fakes::FakeHttpsServer::Request &request,
                                               fakes::FakeHttpsServer::Response response);

}  // namespace local_backend
