#pragma once
// The window's transcriber: the local speech tool when it is installed and hears something,
// else the service's streamed transcription. AppState makes one with createTranscriber.

#include "services/transcription/local_transcriber.h"
#include "services/transcription/server_transcriber.h"

#include <memory>

class FallbackTranscriber : public VoiceTranscriber {
public:
    FallbackTranscriber(std::shared_ptr<LocalTranscriber> local, std::shared_ptr<VoiceTranscriber> server);

    /// The local tool's pieces when it is available and gives at least one; otherwise the
    /// service's pieces and its error.
    QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData voice) override;

    LocalTranscriber &local() const { return *_local; }
    VoiceTranscriber &server() const { return *_server; }

private:
    // Shared with the streams, which may outlive this object.
    std::shared_ptr<LocalTranscriber> _local;
    std::shared_ptr<VoiceTranscriber> _server;
};

/// A FallbackTranscriber over a new LocalTranscriber and a new ServerTranscriber.
std::unique_ptr<FallbackTranscriber> createTranscriber(LocalTranscriberEnv local = {},
                                                       UploadEnv server = UploadEnv::standard());
