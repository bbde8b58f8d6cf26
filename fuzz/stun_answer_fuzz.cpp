// Fuzz entry of the call log's readers of outside bytes: a datagram read as a STUN binding reply,
// and the same bytes as a text masked and written as one log line. A reply never maps a port
// beyond 65535, and a written line holds no line break. The normal build replays the checked-in
// corpus through it.

#include "services/call_log_text.h"

#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "stun answer fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<StunAnswer> answer = parseStun(bytes)) {
        if (bytes.size() < 20) fail("an answer shorter than the header");
        if (answer->mapped) {
            const QStringList parts = answer->mapped->split(QLatin1Char(':'));
            bool ok = false;
            if (parts.size() != 2 || parts[0].split(QLatin1Char('.')).size() != 4 || parts[1].toUInt(&ok) > 65535 ||
                !ok)
                fail("a mapped address out of form");
        }
    }
    const QString text = QString::fromUtf8(bytes);
    const QString masked = redactCallLog(text);
    if (redactCallLog(masked) != masked) fail("masking a masked text changed it");
    const QString line = callLogLine(std::chrono::system_clock::time_point{}, QStringLiteral("probe"), text);
    if (line.contains(QLatin1Char('\n'))) fail("a line break in a written line");
    return 0;
}
