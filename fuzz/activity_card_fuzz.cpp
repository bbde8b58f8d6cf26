// Fuzz entry of the activity card's clock and artwork: the input's first bytes give a kind, a
// start, an end and a current time of any 64-bit values (as another user's client may publish
// them), run through the tick and progress values (no overflow under UBSan, a fraction within
// 0 … 1, a position within its span); the rest is artwork text for the bounded Base64 reader.
// The normal build replays the checked-in corpus.

#include "features/chat/activity_card/activity_card_rules.h"
#include "models/activity.h"
#include "util/activity_art.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "activity card fuzz check failed: %s\n", what);
    std::abort();
}

qint64 take(const std::uint8_t *&data, size_t &size) {
    qint64 value = 0;
    const size_t n = std::min(size, sizeof(value));
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    using namespace activitycard;
    static const char *const kKinds[] = {"listening", "watching", "playing", ""};
    Activity a;
    a.kind = QString::fromLatin1(kKinds[size > 0 ? data[0] % 4 : 0]);
    if (size > 0) {
        ++data;
        --size;
    }
    a.startedAt = take(data, size);
    a.endsAt = take(data, size);
    const qint64 now = take(data, size);

    const qint64 length = lengthMs(a.startedAt, a.endsAt);
    const qint64 position = positionMs(a.startedAt, a.endsAt, now);
    const double f = fraction(a.startedAt, a.endsAt, now);
    if (length < 0) fail("a negative length");
    if (position < 0 || position > (length > 0 ? length : kOpenPositionLimitMs)) fail("a position outside its span");
    if (!(f >= 0 && f <= 1)) fail("a fraction outside 0 … 1");
    const qint64 tick = tickValue(a, now);
    if (tick < -1) fail("a tick value below -1");
    if (hasClock(a) != (tick != -1)) fail("a clock that disagrees with its value");
    if (fmt(tick).isEmpty() || fmt(minutesSince(a.startedAt, now)).isEmpty()) fail("an empty time text");

    a.art = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QByteArray> art = activityart::bytesOf(a.art);
    if (art && (art->isEmpty() || art->size() > activityart::kMaxBytes)) fail("artwork past its bound");
    return 0;
}
