#include "state/playback_service.h"

PlaybackService::PlaybackService(QObject *parent)
    : QObject(parent) {}

void PlaybackService::dispose() { _disposed = true; }
