#include "state/playback_service.h"

#include "models/message.h"

PlaybackService::PlaybackService(QObject *parent)
    : QObject(parent) {}

void PlaybackService::dispose() { _disposed = true; }

bool PlaybackService::isCurrent(const Message &m) const {
    return !standInCurrentId.isEmpty() && m.id && *m.id == standInCurrentId;
}

void PlaybackService::stop() {
    if (standInCurrentId.isEmpty()) return;
    standInCalls << QStringLiteral("stop");
    standInCurrentId.clear();
}
