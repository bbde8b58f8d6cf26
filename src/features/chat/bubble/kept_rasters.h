#pragma once
// Rasters kept by the look they were drawn for: the bubbles, chips and icons that rows paint over
// and over are drawn once and copied after that.

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <type_traits>
#include <unordered_map>
#include <utility>

namespace bubblepaint {

/// At most `most` rasters, each under the key of its look; when one more is asked for, all are
/// let go (rows in view ask for theirs again at once). `Raster` is QImage (premultiplied) or
/// QPixmap. UI thread only, as the painting that uses them.
template <class Key, class Hash, class Raster = QImage>
class KeptRasters {
    static_assert(std::is_same_v<Raster, QImage> || std::is_same_v<Raster, QPixmap>);

public:
    explicit KeptRasters(size_t most)
        : _most(most) {}

    /// The raster of `key`; when there is none, `draw(QPainter &)` draws it on a clear raster of
    /// `pixels` (in device pixels), which is then marked as of `pixelRatio`.
    template <class Draw>
    const Raster &get(const Key &key, QSize pixels, double pixelRatio, Draw &&draw) {
        auto it = _rasters.find(key);
        if (it != _rasters.end()) return it->second;
        if (_rasters.size() >= _most) _rasters.clear();
        Raster raster = make(pixels);
        raster.fill(Qt::transparent);
        {
            QPainter painter(&raster);
            std::forward<Draw>(draw)(painter);
        }
        raster.setDevicePixelRatio(pixelRatio);
        return _rasters.emplace(key, std::move(raster)).first->second;
    }

private:
    static Raster make(QSize pixels) {
        if constexpr (std::is_same_v<Raster, QImage>) return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        else return QPixmap(pixels);
    }

    std::unordered_map<Key, Raster, Hash> _rasters;
    size_t _most;
};

}  // namespace bubblepaint
