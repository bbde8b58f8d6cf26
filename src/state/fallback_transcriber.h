#pragma once
// Turns voice notes into text: the local speech tool when it is installed, else the server's
// streamed transcription.

#include <memory>

class FallbackTranscriber {
public:
    FallbackTranscriber() = default;
};

/// The window's transcriber.
std::unique_ptr<FallbackTranscriber> createTranscriber();
