/*
 * Hands each caller a new transcriber, owned by that caller alone.
 */
#include "state/fallback_transcriber.h"

std::unique_ptr<FallbackTranscriber> createTranscriber() { return std::make_unique<FallbackTranscriber>(); }
