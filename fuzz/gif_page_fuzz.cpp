// Fuzz entry of the GIF search proxy's replies: the bytes as a JSON document through
// KlipyPage::fromJson, and every object inside through GifData::fromKlipy. A page never holds a
// GIF without an address. Peers' texts reach the emoji status badge the same way, so the input
// and every string inside also go through the badge's form choice. The libFuzzer build runs it
// under the sanitizers; the normal build replays the checked-in corpus through it.

#include "features/emoji/emoji_status_form.h"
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

// A status text: empty exactly when it trims to nothing, an image only for "/" and "http", and
// the value the trimmed text (a custom emoji's id after its prefix).
void checkStatus(const QString &text) {
    using emojistatus::Form;
    const emojistatus::Choice choice = emojistatus::choose(text);
    const QString trimmed = text.trimmed();
    if ((choice.form == Form::none) != trimmed.isEmpty()) fail("an empty status told wrongly");
    switch (choice.form) {
    case Form::none: return;
    case Form::image:
        if (!trimmed.startsWith(QLatin1Char('/')) && !trimmed.startsWith(QLatin1String("http")))
            fail("an image status");
        if (choice.value != trimmed) fail("an image status's value");
        return;
    case Form::custom:
        if (emojistatus::customStatus(choice.value) != trimmed) fail("a custom status's id");
        return;
    case Form::glyph:
        if (choice.value != trimmed || trimmed.startsWith(QLatin1String("custom:"))) fail("a glyph status");
        return;
    }
}

void visit(const QJsonValue &value, int depth) {
    if (depth > 6) return;
    if (value.isString()) checkStatus(value.toString());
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
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkStatus(QString::fromUtf8(bytes));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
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
