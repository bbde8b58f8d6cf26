// Fuzz entry of the media layer's reader of the SFU's signalling: one message of JSON read as a
// typed event. Whatever arrives, a refusal carries its text's kind, stream descriptions never keep
// the ";muted" suffix, and ids are never empty in a publisher list. The normal build replays the
// checked-in corpus through it.

#include "platform/rtc/janus_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "janus message fuzz check failed: %s\n", what);
    std::abort();
}

void checkStreams(const QList<platform::JanusStream> &streams) {
    for (const platform::JanusStream &stream : streams)
        if (stream.description.endsWith(QLatin1String(";muted"))) fail("a description kept its mute suffix");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<platform::JanusMessage> message = platform::readJanusMessage(bytes);
    if (!message) return 0;
    if (message->type == platform::JanusMessage::Type::refusal &&
        message->refusalKind != platform::RtcErrorKind::refused &&
        message->refusalKind != platform::RtcErrorKind::unsupportedServer)
        fail("a refusal of an unexpected kind");
    for (const auto &publisher : message->publishers) {
        if (publisher.id.isEmpty()) fail("a publisher without an id");
        checkStreams(publisher.streams);
    }
    for (const auto &attendee : message->attendees)
        if (attendee.id.isEmpty()) fail("an attendee without an id");
    checkStreams(message->streams);
    if (message->selfRemoved && !message->participantId.isEmpty()) fail("a removal of oneself names someone");
    return 0;
}
