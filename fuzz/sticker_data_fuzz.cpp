// Fuzz entry of the sticker data a peer or the server can send: "cst:" texts through
// CustomSticker::fromWire (and back through both writers), settings blocks through both cloud decoders, the drawing
// dispatch, and raster bytes through the sticker normaliser (offscreen QtGui). The first byte picks the path; the rest
// is the input. The libFuzzer build runs it under the sanitizers; the normal build replays the checked-in corpus
// through it.

#include "features/stickers/sticker_dispatch.h"
#include "models/sticker.h"
#include "services/signed_media_url.h"
#include "state/sticker_store.h"
#include "util/sticker_raster.h"

#include <QGuiApplication>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "sticker data fuzz check failed: %s\n", what);
    std::abort();
}

void checkSticker(const CustomSticker &s, int depth = 0) {
    (void)stickers::drawingOf(s);
    (void)stickers::base64Of(s.data);
    (void)mayFetchPeerMedia(s.data, QStringLiteral("https://127.0.0.1:8443"));
    if (mayFetchPeerMedia(s.data, QStringLiteral("https://127.0.0.1:8443")) && s.data.startsWith(QLatin1String("//")))
        fail("a protocol-relative address may be fetched");
    if (depth < 2)
        for (const CustomSticker &mate : s.mates) checkSticker(mate, depth + 1);
}

void wire(const QByteArray &bytes) {
    const QString text = QStringLiteral("cst:") + QString::fromUtf8(bytes);
    const std::optional<CustomSticker> s = CustomSticker::fromWire(text);
    if (!s) return;
    checkSticker(*s);
    const std::optional<CustomSticker> again = CustomSticker::fromWire(s->toWire());
    if (!again || !(*again == *s)) fail("the wire form does not read back");
    // The sending writer: its text reads back as the sticker with its mates as they travel.
    CustomSticker expected = *s;
    for (CustomSticker &mate : expected.mates) mate = {mate.id, mate.format, mate.data, s->pack, mate.emoji, {}, {}};
    CustomSticker bare = *s;
    bare.mates.clear();
    const std::optional<CustomSticker> sent = CustomSticker::fromWire(stickerWireText(bare, s->mates, QString()));
    if (!sent || !(*sent == expected)) fail("the sent form does not read back");
}

void blocks(const QByteArray &bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    try {
        if (const auto cloud = StickerStore::decodeCloud(value)) {
            for (const CustomSticker &s : cloud->stickers) {
                if (!StickerStore::isCloudItem(s) || s.id.startsWith(QLatin1String("tlv_")))
                    fail("a local sticker came in");
                checkSticker(s);
            }
            for (const StickerPack &p : cloud->packs)
                if (p.id.isEmpty() || p.id == QLatin1String("tolvar")) fail("the built-in or an empty pack came in");
        }
    } catch (const JsonTypeError &) {}
    try {
        if (const auto emojis = EmojiStore::decodeCloud(value))
            for (const CustomEmoji &e : *emojis)
                if (!EmojiStore::isCloudItem(e)) fail("a local emoji came in");
    } catch (const JsonTypeError &) {}
}

void raster(const QByteArray &bytes) {
    static int argc = 1;
    static char name[] = "sticker_data_fuzz";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);  // lives for the process
    }
    const std::optional<StickerRaster> out = sticker_raster::normalizeNow(bytes);
    if (!out) return;
    if (out->ext != QLatin1String("gif") && out->ext != QLatin1String("png")) fail("an unknown extension");
    if ((sticker_raster::isGif(bytes) || sticker_raster::isPng(bytes)) && out->bytes != bytes)
        fail("GIF or PNG input was changed");
    if (!sticker_raster::isGif(out->bytes) && !sticker_raster::isPng(out->bytes))
        fail("the output is neither GIF nor PNG");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: wire(bytes); break;
    case 1: blocks(bytes); break;
    default: raster(bytes); break;
    }
    return 0;
}
