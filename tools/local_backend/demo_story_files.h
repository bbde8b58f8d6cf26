#pragma once
// The demo stories' media under "/media/demo_story_": 1080x1920 pictures painted on the spot, a
// 540x960 clip of 6 s with a tone (made at start by ffmpeg, else a silent picture clip) and its
// thumbnail.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace local_backend {

/// Makes the stories' clip into `folder` with ffmpeg; without ffmpeg the clip is a picture clip.
void prepareStoryFiles(const QString &folder);
/// The bytes and content type of one of the stories' media paths, or none for any other path.
std::optional<std::pair<QByteArray, QByteArray>> demoStoryFile(const QString &path);

}  // namespace local_backend
