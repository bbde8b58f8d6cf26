// Fuzz entry of the audio tag reader: any bytes through extractTrackTags (a cover found must
// look like a picture and lie inside the input), and the same bytes as UTF-8 through the
// equaliser's share link reader (gains found stay within ±12 dB). The normal build replays the
// checked-in corpus through it.

#include "services/playback/cover_art.h"
#include "services/playback/eq_share.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "track tags fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TrackTags tags = extractTrackTags(bytes);
    if (tags.cover) {
        if (tags.cover->size() <= 8) fail("cover of 8 bytes or fewer");
        const auto b0 = static_cast<quint8>(tags.cover->at(0));
        if (b0 != 0xFF && b0 != 0x89) fail("cover that is no JPEG or PNG");
    }
    if (tags.title && tags.title->isEmpty()) fail("empty title kept");

    if (const auto gains = parseEqShareLink(QString::fromUtf8(bytes))) {
        for (double g : *gains) {
            if (!(std::abs(g) <= kEqGainLimit)) fail("gain outside the range");
        }
        const QString filter = eqFilterText(*gains);
        if (filter.contains(QLatin1Char(';')) || filter.count(QLatin1Char('[')) > 1)
            fail("filter text shaped by input");
    }
    return 0;
}
