// Fuzz entry of the transcription event-stream reader: the input's first byte seeds the cuts,
// the rest is a body. Cut into chunks at those points it must give the same pieces, and the
// same end, as read whole; every piece is non-empty and trimmed. The normal build replays the
// checked-in corpus through it.

#include "services/transcription/sse_line_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "sse reader fuzz check failed: %s\n", what);
    std::abort();
}

struct Read {
    QStringList pieces;
    bool ended = false;
};

void take(Read &read, const SseLineReader::Output &out) {
    read.pieces += out.pieces;
    read.ended = read.ended || out.ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::uint32_t state = data[0] * 2654435761u + 1;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    Read whole;
    SseLineReader one;
    take(whole, one.push(body));
    take(whole, one.finish());

    Read cut;
    SseLineReader many;
    for (qsizetype at = 0; at < body.size();) {
        state = state * 1664525u + 1013904223u;
        const qsizetype length = 1 + qsizetype((state >> 16) % 7);
        take(cut, many.push(QByteArrayView(body).sliced(at, std::min(length, body.size() - at))));
        at += length;
    }
    take(cut, many.finish());

    if (cut.pieces != whole.pieces) fail("the pieces depend on how the body was cut");
    if (cut.ended != whole.ended) fail("the end depends on how the body was cut");
    for (const QString &piece : whole.pieces) {
        if (piece.isEmpty()) fail("an empty piece");
        if (piece != piece.trimmed()) fail("a piece that is not trimmed");
    }
    return 0;
}
