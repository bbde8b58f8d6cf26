#pragma once
// The demo stickers the web half serves under "/media/demo_sticker_<name>.<ext>": a star (SVG),
// a wave (Lottie), a sun (PNG) and a spinner (animated GIF), each drawn here from code.

#include <QByteArray>
#include <QString>

#include <optional>

namespace local_backend {

/// The bytes and content type of the demo sticker at `path`, or none for another path.
std::optional<std::pair<QByteArray, QByteArray>> demoStickerFile(const QString &path);

}  // namespace local_backend
