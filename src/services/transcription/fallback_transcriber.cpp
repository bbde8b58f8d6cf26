/*
 * Yields the local tool's pieces, and turns to the server only when that stream ends without
 * having given one. The choice is made in a free coroutine that holds its own shared pointers, so
 * a running stream does not need the FallbackTranscriber that started it.
 */
#include "services/transcription/fallback_transcriber.h"

namespace {

QCoro::AsyncGenerator<TranscriptDelta> localThenServer(std::shared_ptr<LocalTranscriber> local,
                                                       std::shared_ptr<VoiceTranscriber> server, VoiceData voice) {
    if (local->available()) {
        bool heard = false;
        // Passed as a copy, because the server still needs the voice when nothing is heard.
        auto pieces = local->transcribe(voice);
        auto it = co_await pieces.begin();
        while (it != pieces.end()) {
            heard = true;
            TranscriptDelta delta = *it;
            co_yield delta;
            co_await ++it;
        }
        // After one piece the server is not asked, even when the local run broke off: its
        // transcript would repeat text already given.
        if (heard) co_return;
    }
    auto pieces = server->transcribe(std::move(voice));
    auto it = co_await pieces.begin();
    while (it != pieces.end()) {
        TranscriptDelta delta = *it;
        co_yield delta;
        co_await ++it;
    }
}

}  // namespace

FallbackTranscriber::FallbackTranscriber(std::shared_ptr<LocalTranscriber> local,
                                         std::shared_ptr<VoiceTranscriber> server)
    : _local(std::move(local)),
      _server(std::move(server)) {}

QCoro::AsyncGenerator<TranscriptDelta> FallbackTranscriber::transcribe(VoiceData voice) {
    return localThenServer(_local, _server, std::move(voice));
}

std::unique_ptr<FallbackTranscriber> createTranscriber(LocalTranscriberEnv local, UploadEnv server) {
    return std::make_unique<FallbackTranscriber>(std::make_shared<LocalTranscriber>(std::move(local)),
                                                 std::make_shared<ServerTranscriber>(std::move(server)));
}
