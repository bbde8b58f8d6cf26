/*
 * Keeps decoded images in a static hash without a lock; null images are returned but not stored.
 */
#include "widgets/asset_image.h"

#include "util/assets.h"

#include <QHash>

QImage assetImage(const QString &key) {
    static QHash<QString, QImage> cache;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return it.value();
    QImage image = Assets::image(key);
    if (!image.isNull()) cache.insert(key, image);
    return image;
}
