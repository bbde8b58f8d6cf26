#pragma once
// What a voice-note transcriber is: a lazy stream of transcript pieces for one voice note.
// The local speech tool, the service and their combination implement it (services/transcription/).

#include "models/message_media.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QString>

#include <optional>
#include <stdexcept>

/// One piece of a transcript: non-empty and trimmed. Pieces follow each other; a consumer
/// appends them and never replaces earlier text.
struct TranscriptDelta {
    QString text;

    bool operator==(const TranscriptDelta &) const = default;
};

/// The service refused a transcription request; `status` is its HTTP status.
class TranscribeHttpError : public std::runtime_error {
public:
    explicit TranscribeHttpError(int status);
    int status = 0;
    /// "TranscribeHttpError(<status>)".
    QString text() const;
};

/// A transcriber. Every stream is lazy (nothing starts before the first advance) and owns its
/// work: destroying it while it runs stops the tool or the request and removes its files.
/// UI thread only.
class VoiceTranscriber {
public:
    virtual ~VoiceTranscriber() = default;
    virtual QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData voice) = 0;
};

/// The server media path the service transcribes: the voice note's `url`, then its `path`; the
/// first that holds "/media/" gives its text from the first "/media/" on. None otherwise.
std::optional<QString> transcribeClipUrl(const VoiceData &voice);
