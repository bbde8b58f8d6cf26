// Fuzz entry of a story's drawing payload, which every viewer reads from another user's story:
// both readers, packing text onto the input, and the idempotence of reading what was written
// (parse, encode, parse gives the same strokes). The libFuzzer build runs it under the
// sanitizers; the normal build replays the checked-in corpus through it.

#include "models/story_payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "story payload fuzz check failed: %s\n", what);
    std::abort();
}

void checkStrokes(const QList<StoryStroke> &strokes) {
    qsizetype points = 0;
    for (const StoryStroke &s : strokes) {
        if (s.points.size() < 2) fail("a stroke with fewer than two points");
        if (!(s.width >= 0.001 && s.width <= 0.2)) fail("a width out of range");
        if ((s.color >> 24) != 0xFF) fail("a stroke that is not opaque");
        points += s.points.size();
    }
    if (points > story_payload::kMaxPoints) fail("more points than the budget");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QString payload = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<StoryStroke> strokes = parseStoryDrawing(payload);
    checkStrokes(strokes);
    const QList<StoryTextElement> texts = storyTextFromDrawing(payload);
    if (texts.size() > story_payload::kMaxTextElements) fail("more text elements than the limit");

    const QString encoded = encodeStoryDrawing(strokes);
    if (strokes.isEmpty() != encoded.isEmpty()) fail("no strokes must write the empty string");
    // Writing rounds to 4 decimals, so the first trip may move points; the second must not.
    const QList<StoryStroke> once = parseStoryDrawing(encoded);
    if (parseStoryDrawing(encodeStoryDrawing(once)) != once) fail("parse, encode, parse is not stable");

    // Packing keeps the text whatever the drawing holds, and the strokes of a readable drawing.
    const QString textJson = storyTextJson(texts);
    const QString packed = packStoryPayload(payload, textJson);
    if (textJson.isEmpty()) {
        if (packed != payload) fail("packing no text changed the drawing");
    } else {
        if (storyTextFromDrawing(packed).isEmpty()) fail("packed text was lost");
        if (parseStoryDrawing(packStoryPayload(encoded, textJson)) != once) fail("packing text changed the strokes");
    }
    (void)storyRefExt(payload);
    (void)storyMediaKind(payload);
    return 0;
}
