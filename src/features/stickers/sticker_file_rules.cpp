/*
 * Decides by name, MIME type and content what a file can serve as, and turns it into sticker,
 * attachment or emoji data. Rasters become Base64, Lottie files go through the sticker_text
 * helpers, and SVG is passed on as text.
 */
#include "features/stickers/sticker_file_rules.h"

#include "util/looks_like_image.h"
#include "util/sticker_text.h"

using namespace Qt::StringLiterals;

namespace {

// Asks for both tags in any letter case; "<svg" is left open so that attributes may follow.
bool holdsSvgMarkupText(const QString &text) {
    const QString lower = text.toLower();
    return lower.contains("<svg"_L1) && lower.contains("</svg>"_L1);
}

// The name must already be lower-cased, as the endings are compared exactly.
bool endsWithAny(const QString &lower, std::initializer_list<const char *> exts) {
    for (const char *ext : exts)
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

}  // namespace

namespace sticker_files {

bool isRasterName(const QString &name) {
    return endsWithAny(name.toLower(), {".png", ".jpg", ".jpeg", ".gif", ".webp"});
}

bool isRasterFile(const MediaFile &file) {
    return isRasterName(file.name) || looksLikeImage(file.bytes, file.mime, file.name);
}

bool isStickerFile(const MediaFile &file) {
    const QString lower = file.name.toLower();
    // Comes first, since the name alone would let the file pass below. Without bytes there is
    // nothing to test and the name decides.
    if (lower.endsWith(".tgs"_L1) && file.bytes && !sticker_text::lottieBytes(*file.bytes)) return false;
    return endsWithAny(lower, {".svg", ".json", ".tgs"}) || file.isImage || isRasterFile(file);
}

// The raster test goes first, so picture content wins over a ".json" name. Whatever is neither
// raster nor Lottie is taken as SVG. Missing bytes or unreadable Lottie leave the data empty,
// which drawingOf() maps to the fallback.
CustomSticker previewOf(const MediaFile &file) {
    const QByteArray bytes = file.bytes.value_or(QByteArray());
    CustomSticker preview{.id = u"preview"_s};
    if (isRasterFile(file)) {
        preview.format = u"image"_s;
        preview.data = QString::fromLatin1(bytes.toBase64());
        return preview;
    }
    if (endsWithAny(file.name.toLower(), {".json", ".tgs"})) {
        preview.format = u"lottie"_s;
        preview.data = sticker_text::lottieText(bytes).value_or(QString());
        return preview;
    }
    preview.format = u"svg"_s;
    preview.data = QString::fromUtf8(bytes);
    return preview;
}

BotAttachment readBotAttachment(const MediaFile &file) {
    const QString name = file.name.toLower();
    const bool svg = name.endsWith(".svg"_L1) || file.mime.value_or(QString()).contains("svg"_L1);
    // SVG wins: a ".json" name with the MIME type "image/svg+xml" is read as SVG.
    const bool lottie = !svg && endsWithAny(name, {".json", ".tgs"});
    // A file of another kind gives the default value, distinct from the failure returned for an
    // SVG or Lottie file that can't be used.
    if (!svg && !lottie) return {};
    const BotAttachment failure{.outcome = BotAttachment::Outcome::failed};
    if (!file.bytes || file.bytes->isEmpty()) return failure;
    const std::optional<QByteArray> bytes = lottie ? sticker_text::lottieBytes(*file.bytes) : file.bytes;
    if (!bytes) return failure;
    // Measured on what lottieBytes() returned, not on the file as it came.
    if (bytes->size() > (svg ? sticker_text::kMaxSvgBytes : sticker_text::kMaxLottieBytes)) return failure;
    const QString text = QString::fromUtf8(*bytes).trimmed();  // malformed sequences replaced
    if (text.isEmpty()) return failure;
    if (svg && !holdsSvgMarkupText(text)) return failure;
    return {.outcome = BotAttachment::Outcome::made, .format = svg ? u"svg"_s : u"lottie"_s, .data = text};
}

bool isEmojiName(const QString &name) {
    return endsWithAny(name.toLower(), {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".json", ".tgs"});
}

bool isDroppableEmoji(const MediaFile &file) {
    if (!isEmojiName(file.name)) return false;
    return !(file.name.toLower().endsWith(".tgs"_L1) && file.bytes && !sticker_text::lottieBytes(*file.bytes));
}

// A file takes precedence over the glyph: one without bytes gives nothing, even if a glyph was
// passed.
std::optional<EmojiSource> resolveEmoji(const std::optional<MediaFile> &file, const QString &glyph) {
    if (file) {
        if (!file->bytes || file->bytes->isEmpty()) return std::nullopt;
        const QString lower = file->name.toLower();
        if (lower.endsWith(".svg"_L1)) return EmojiSource{u"svg"_s, QString::fromUtf8(*file->bytes)};
        if (endsWithAny(lower, {".json", ".tgs"})) {
            const std::optional<QString> text = sticker_text::lottieText(*file->bytes);
            if (!text) return std::nullopt;
            return EmojiSource{u"lottie"_s, *text};
        }
        // Any other name is taken as a raster without looking at the bytes.
        return EmojiSource{u"image"_s, QString::fromLatin1(file->bytes->toBase64())};
    }
    const QString trimmed = glyph.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return EmojiSource{u"emoji"_s, trimmed};
}

}  // namespace sticker_files
