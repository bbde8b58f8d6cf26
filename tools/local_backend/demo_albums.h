#pragma once
// The demo group "Альбомы": albums of one to five, ten and thirteen photos of mixed shapes, two
// panoramas, videos with and without a stated size (made at start by ffmpeg's test sources), a
// PDF, an article PDF, a file without an extension and a tagged MP3, a portrait, a photo whose
// address answers 404 and 80 older photos behind history paging, so that the attachments view
// and the media viewer can be tried by hand. The pictures and files are served by the web half under "/media/".

#include "fakes/fake_backend.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace local_backend {

/// Runs ffmpeg quietly with `args` writing `out`; false when it is missing or failed.
bool runDemoFfmpeg(const QStringList &args, const QString &out);
/// Makes the group's clips and song into `folder` with ffmpeg (a warning when it is missing).
void prepareAlbumClips(const QString &folder);
/// Adds the group to every chat list and answers its history. Call after the demo service has
/// scripted its methods.
void seedAlbums(fakes::FakeBackend &backend);
/// The bytes and content type of one of the group's media paths, or none for any other path.
std::optional<std::pair<QByteArray, QByteArray>> demoAlbumFile(const QString &path);

}  // namespace local_backend
