#pragma once
// The rules that turn a file into a sticker or a custom emoji, free of views and state so that
// the fuzzer can drive them: the new-pack dialog's file kinds and previews, the sticker bot's
// reading of attachments and the custom emoji dialog's resolving of a file or a glyph. ".tgs"
// files are gzip and are inflated under the Lottie cap; a broken stream is refused.

#include "models/message_media.h"
#include "models/sticker.h"

#include <QString>

#include <optional>

namespace sticker_files {

bool isRasterName(const QString &name);
bool isRasterFile(const MediaFile &file);
bool isStickerFile(const MediaFile &file);
CustomSticker previewOf(const MediaFile &file);

/// What one bot attachment gives.
struct BotAttachment {
    enum class Outcome { skipped, failed, made };
    Outcome outcome = Outcome::skipped;
    QString format{};
    QString data{};
};
BotAttachment readBotAttachment(const MediaFile &file);

struct EmojiSource {
    QString kind;
    QString data;
    bool operator==(const EmojiSource &) const = default;
};
std::optional<EmojiSource> resolveEmoji(const std::optional<MediaFile> &file, const QString &glyph);
bool isEmojiName(const QString &name);
/// Whether a dropped file may become the emoji: an emoji name, and a ".tgs" that inflates.
bool isDroppableEmoji(const MediaFile &file);

}  // namespace sticker_files
