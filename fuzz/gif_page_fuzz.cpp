// Fuzz entry of the GIF search proxy's replies: the bytes as a JSON document through
// KlipyPage::fromJson, and every object inside through GifData::fromKlipy. A page never holds a
// GIF without an address. The libFuzzer build runs it under the sanitizers; the normal build
// replays the checked-in corpus through it.

#include "services/klipy_page.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "gif page fuzz check failed: %s\n", what);
    std::abort();
}

void visit(const QJsonValue &value, int depth) {
    if (depth > 6) return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const GifData gif = GifData::fromKlipy(object);
        if (!gif.url.isEmpty() && gif.previewUrl.isEmpty()) fail("an address without a preview");
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) visit(it.value(), depth + 1);
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) visit(item, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (document.isObject()) {
        const KlipyPage page = KlipyPage::fromJson(document.object());
        for (const GifData &gif : page.items)
            if (gif.url.isEmpty()) fail("a page item without an address");
        visit(document.object(), 0);
    } else if (document.isArray()) {
        visit(document.array(), 0);
    }
    return 0;
}
