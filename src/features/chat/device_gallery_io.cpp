/*
 * Finishes without suspending and yields nullopt rather than an empty list.
 */
#include "features/chat/device_gallery_io.h"

QCoro::Task<std::optional<QList<MediaFile>>> showDeviceGallery() { co_return std::nullopt; }
