// Fuzz entry of the album's arithmetic and the attachment kind rules: the input's first bytes
// give a width and up to 40 sizes of any integers, laid out by layoutAlbum and albumBlockWidth
// (one finite tile per size inside the width, the gap kept, no overlap, a drawn width within the
// box); the rest is text for the name and address rules and for files built from it (the
// viewer's pages are exactly the album's tiles). The normal build replays the checked-in corpus.

#include "features/chat/bubble/album_layout.h"
#include "models/media_kind.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "album layout fuzz check failed: %s\n", what);
    std::abort();
}

struct Reader {
    const std::uint8_t *data;
    size_t size;
    size_t at = 0;
    template <class T>
    T take() {
        T value{};
        if (at + sizeof(T) <= size) std::memcpy(&value, data + at, sizeof(T));
        at = std::min(size, at + sizeof(T));
        return value;
    }
};

void checkLayout(const QList<AlbumSize> &sizes, double W) {
    const QList<AlbumRect> rects = layoutAlbum(sizes, W);
    if (rects.size() != sizes.size()) fail("one tile per size");
    for (const AlbumRect &r : rects) {
        if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.width) || !std::isfinite(r.height))
            fail("a tile that is not finite");
        if (r.width < 0 || r.height < 0 || r.left < -1e-6 || r.right() > W + 1e-6) fail("a tile outside the width");
    }
    if (W >= 40)
        for (qsizetype i = 0; i < rects.size(); ++i)
            for (qsizetype j = i + 1; j < rects.size(); ++j) {
                const AlbumRect &a = rects[i], &b = rects[j];
                const bool across = a.right() + 3 <= b.left + 1e-6 || b.right() + 3 <= a.left + 1e-6;
                const bool down = a.bottom() + 3 <= b.top + 1e-6 || b.bottom() + 3 <= a.top + 1e-6;
                if (!across && !down) fail("tiles closer than the gap");
            }
    const double drawn = albumBlockWidth(sizes, W);
    if (!std::isfinite(drawn) || drawn < 0 || drawn > W + 1e-9) fail("a drawn width outside the box");
}

void checkKinds(const QString &text) {
    const QString ext = mediaExt(text);
    if (ext.contains(QLatin1Char('.')) || ext != ext.toLower()) fail("an extension with a dot or capitals");
    const QString base = mediaBasename(text);
    if (!ext.isEmpty() && base.mid(base.lastIndexOf(QLatin1Char('.')) + 1).toLower() != ext)
        fail("an extension not at the end of the base name");
    const QStringList kinds{QString(), QStringLiteral("photo"), QStringLiteral("video"), QStringLiteral("file"), text};
    for (int i = 0; i < kinds.size(); ++i) {
        MediaFile f;
        f.kind = kinds[i];
        f.name = text;
        f.mime = i % 2 ? std::optional<QString>(text) : std::nullopt;
        if (i % 3 == 0) f.url = text;
        if (i == 4) f.path = text;
        f.isImage = i == 2;
        if (viewerPage(f) != mosaicTile(f)) fail("a viewer page that is no album tile, or back");
        const QString inferred = inferredAttachmentKind(f.kind, f.mime, f.name, f.url);
        if (inferred.isEmpty()) fail("an empty kind");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    Reader in{data, size};
    const int count = in.take<std::uint8_t>() % 41;
    const double width = double(in.take<std::uint16_t>()) / 8.0;
    QList<AlbumSize> sizes;
    for (int i = 0; i < count; ++i) {
        const std::int32_t w = in.take<std::int32_t>();
        const std::int32_t h = in.take<std::int32_t>();
        sizes.append({w, h});
    }
    checkLayout(sizes, width);
    checkLayout(sizes, 260);
    const QByteArray rest(reinterpret_cast<const char *>(data + in.at), qsizetype(size - in.at));
    checkKinds(QString::fromUtf8(rest));
    return 0;
}
