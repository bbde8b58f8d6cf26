#pragma once
// The phone root page of settings: the profile hero over its cover (the banner picture or the
// generated aurora) and the sections in three groups of value rows, with the bar fading in as the
// page scrolls and a capped pull past the top that stretches the cover.

#include <QColor>
#include <QSizeF>

class AppState;
class QPainter;
class QWidget;

namespace settings {

QWidget *makeMobileRootPage(AppState &state);

/// The aurora picture of the cover: the base tinted towards the accent, three glows and 26 wavy
/// rings; drawn through the shared raster cache keyed by ("aurora", accent, base).
void paintAurora(QPainter &painter, QSizeF size, const QColor &accent, const QColor &base, double pixelRatio);
/// How many times the aurora was actually drawn (not taken from the cache) in this process.
int auroraDrawCount();

}  // namespace settings
