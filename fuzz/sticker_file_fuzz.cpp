// Fuzz entry of the files that become stickers and custom emoji: bytes under each kind of name
// (and a MIME type) through the new-pack dialog's kinds and previews, the capped ".tgs" inflate,
// the custom emoji dialog's resolving and the sticker bot's attachment rules. The first byte
// picks the name and MIME type; the rest is the file. The libFuzzer build runs it under the
// sanitizers; the normal build replays the checked-in corpus through it.

#include "features/stickers/sticker_file_rules.h"
#include "util/sticker_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "sticker file fuzz check failed: %s\n", what);
    std::abort();
}

struct NameCase {
    const char *name;
    const char *mime;  // empty: none
};

const NameCase kNames[] = {
    {"a.png", ""},         {"a.JPG", ""},  {"a.gif", ""},           {"a.webp", ""},
    {"a.svg", ""},         {"a.json", ""}, {"a.tgs", ""},           {"A.TGS", ""},
    {"a.heic", ""},        {"a.bmp", ""},  {"notes.txt", ""},       {"drawing", "image/svg+xml"},
    {"blob", "image/png"}, {"blob", ""},   {"x.svg", "text/plain"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const NameCase &which = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    MediaFile file;
    file.name = QString::fromLatin1(which.name);
    if (*which.mime) file.mime = QString::fromLatin1(which.mime);
    file.bytes = bytes;
    file.size = bytes.size();
    file.isImage = (data[0] & 0x80) != 0;

    const bool tgs = file.name.toLower().endsWith(QLatin1String(".tgs"));
    const std::optional<QByteArray> plain = sticker_text::lottieBytes(bytes);
    if (plain && plain->size() > sticker_text::kMaxLottieBytes && sticker_text::isGzip(bytes))
        fail("the inflate went past its cap");
    if (!sticker_text::isGzip(bytes) && plain != bytes) fail("plain Lottie bytes were changed");

    // The new-pack dialog.
    const bool raster = sticker_files::isRasterFile(file);
    const bool sticker = sticker_files::isStickerFile(file);
    if (raster && !sticker && !tgs) fail("a raster file is no sticker file");
    if (tgs && !plain && sticker) fail("a broken .tgs was accepted");
    const CustomSticker preview = sticker_files::previewOf(file);
    if (preview.id != QLatin1String("preview")) fail("the preview's id");
    if (raster && preview.format != QLatin1String("image")) fail("a raster previewed as text");
    if (preview.format == QLatin1String("image") && QByteArray::fromBase64(preview.data.toLatin1()) != bytes)
        fail("the raster preview is not the file's bytes");

    // The sticker bot.
    const sticker_files::BotAttachment read = sticker_files::readBotAttachment(file);
    if (read.outcome == sticker_files::BotAttachment::Outcome::made) {
        if (read.data.isEmpty() || read.data != read.data.trimmed()) fail("the bot's text is not trimmed");
        if (read.format == QLatin1String("svg") && !(read.data.toLower().contains(QLatin1String("<svg")) &&
                                                     read.data.toLower().contains(QLatin1String("</svg>"))))
            fail("the bot took an SVG without its markup");
        if (read.format == QLatin1String("lottie") && tgs && !plain) fail("the bot took a broken .tgs");
    }
    if (bytes.isEmpty() && read.outcome == sticker_files::BotAttachment::Outcome::made)
        fail("an empty file made a sticker");

    // The custom emoji dialog.
    const std::optional<sticker_files::EmojiSource> resolved = sticker_files::resolveEmoji(file, QStringLiteral("x"));
    if (bytes.isEmpty() && resolved) fail("an empty file resolved");
    if (resolved && resolved->kind == QLatin1String("emoji")) fail("the glyph won over a file");
    if (tgs && !plain && resolved) fail("a broken .tgs resolved");
    (void)sticker_files::isDroppableEmoji(file);
    const std::optional<sticker_files::EmojiSource> glyph =
        sticker_files::resolveEmoji(std::nullopt, QString::fromUtf8(bytes));
    if (glyph && (glyph->kind != QLatin1String("emoji") || glyph->data != glyph->data.trimmed()))
        fail("a glyph is not trimmed");
    return 0;
}
