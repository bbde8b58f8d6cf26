// The sticker panel's kept pictures of its fixed boxes (the tab labels, the search row, the
// category bar): see panelPicture in sticker_panel_tabs.h.

#include "features/panels/sticker_panel_tabs.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace stickerpanel {

size_t qHash(const PanelPictureKey &k, size_t seed) noexcept {
    return qHashMulti(seed, k.what, k.size.width(), k.size.height(), k.dpr, k.ground, k.inputs);
}

const QPixmap &panelPicture(const PanelPictureKey &key, const std::function<void(QPainter &)> &draw) {
    static QHash<PanelPictureKey, QPixmap> kept;
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    // A few boxes per tab, theme, language and width: a full cache is stale, not busy.
    if (kept.size() >= 96) kept.clear();
    QPixmap picture(QSize(std::max(1, int(std::ceil(key.size.width() * key.dpr))),
                          std::max(1, int(std::ceil(key.size.height() * key.dpr)))));
    picture.setDevicePixelRatio(key.dpr);
    picture.fill(QColor::fromRgba(key.ground));
    {
        QPainter p(&picture);
        draw(p);
    }
    return *kept.insert(key, std::move(picture));
}

}  // namespace stickerpanel
