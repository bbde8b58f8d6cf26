#pragma once
// The device gallery entry point. The desktop offers no device gallery: callers use the file
// picker instead.

#include "models/message_media.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

/// Always none here.
QCoro::Task<std::optional<QList<MediaFile>>> showDeviceGallery();
