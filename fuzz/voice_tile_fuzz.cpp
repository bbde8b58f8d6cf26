// Fuzz entry of the voice and round video tiles' rules: the input gives a window width, a text
// scale, a stated length, a wave of any doubles and a position and duration, run through the bar
// count (8 … 40), the bar heights (one per bar, finite, 0.16 … 1), the clock and the time left
// (the stated text, or at most "99:59"). The normal build replays the checked-in corpus.

#include "features/chat/bubble/tile_rules.h"

#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "voice tile fuzz check failed: %s\n", what);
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
    bool done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    using tilerules::Micros;
    Reader in{data, size};
    const double width = in.take<double>();
    const double scale = in.take<double>();
    const std::uint8_t flags = in.take<std::uint8_t>();
    const std::uint8_t durLength = in.take<std::uint8_t>() % 16;
    QString dur;
    for (int i = 0; i < durLength && !in.done(); ++i) dur += QChar(char16_t(in.take<std::uint8_t>()));
    const qint64 position = in.take<qint64>();
    const qint64 duration = in.take<qint64>();
    const int count = in.take<std::uint8_t>() % 200;
    std::optional<QList<double>> wave;
    if (flags & 2) {
        wave.emplace();
        for (int i = 0; i < count && !in.done(); ++i) wave->append(in.take<double>());
    }

    const int seconds = tilerules::secs(dur);
    const int n = tilerules::barCount(width, flags & 1, scale, seconds);
    if (n < 8 || n > 40) fail("a bar count outside 8 … 40");
    const QList<double> bars = tilerules::bars(wave, n);
    if (bars.size() != n) fail("one height per bar");
    for (double v : bars)
        if (!std::isfinite(v) || v < 0.16 - 1e-12 || v > 1 + 1e-12) fail("a bar height outside 0.16 … 1");
    const QString clock = tilerules::clock(Micros(position));
    if (clock.isEmpty() || !clock.contains(QLatin1Char(':'))) fail("a clock without minutes and seconds");
    const QString left = tilerules::fmtLeft(flags & 4, Micros(position), Micros(duration), dur);
    if (!(flags & 4) || duration == 0) {
        if (left != dur) fail("the stated length while not playing");
    } else {
        const QStringList parts = left.split(QLatin1Char(':'));
        if (parts.size() != 2 || parts[0].toInt() > 99 || parts[1].size() != 2 || parts[1].toInt() > 59)
            fail("a time left beyond 99:59");
    }
    const double x = double(in.take<std::int16_t>()), y = double(in.take<std::int16_t>());
    const double f = tilerules::scrubFraction(x, y, 190);
    if (!(f >= 0 && f <= 1)) fail("a scrub fraction outside 0 … 1");
    return 0;
}
