#pragma once
// The service's transcription: POST "/transcribe" with the voice note's server path, answered
// with a stream of server-sent events read as it arrives. Used by FallbackTranscriber.

#include "services/presigned_upload.h"
#include "services/transcription/voice_transcriber.h"

class ServerTranscriber : public VoiceTranscriber {
public:
    /// The service base, the origin that may receive the token, the trusted roots and the token
    /// source, as uploads take them; unset members are the application's.
    explicit ServerTranscriber(UploadEnv env = UploadEnv::standard());

    /// One piece per "data:" line. Throws TranscribeHttpError on a status other than 200 and
    /// ends quietly on every other failure; a voice note without a "/media/" address sends
    /// nothing.
    QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData voice) override;

private:
    UploadEnv _env;
};
