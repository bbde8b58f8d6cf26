#pragma once
// A silent read of a video's duration, without playing it: the creator refuses unreadable and
// overlong videos with it before publishing.

#include "features/stories/stories_metrics.h"
#include "platform/media_player/media_player.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

/// The first positive duration the player reports for the file at `path` (or, without a path,
/// for `bytes` in memory) within `limit`; nothing when neither is given (no player is made),
/// when the media cannot be read or when no positive duration comes in time. Never throws; the
/// player lives only for the probe.
QCoro::Task<std::optional<platform::MediaTime>> probeStoryVideoDuration(
    std::optional<QByteArray> bytes, std::optional<QString> path,
    std::chrono::milliseconds limit = stories_metrics::kProbeLimit);
