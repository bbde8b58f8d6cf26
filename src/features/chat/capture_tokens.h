#pragma once
// Fixed colours of the capture views (round video recorder, photo capture): the same in every
// theme, since they lie over a camera picture or a near-black backdrop.

#include <QColor>

namespace capturetok {
inline const QColor kSwitchButton(0, 0, 0, 140);
inline const QColor kPhotoBackdrop(0x0B, 0x0B, 0x0F);
inline const QColor kPhotoRoundButton(255, 255, 255, 46);
inline const QColor kPhotoText(255, 255, 255);
inline const QColor kPhotoDim(255, 255, 255, 170);
inline const QColor kShutter(255, 255, 255);
inline const QColor kGalleryButtonA(0x7C, 0x5C, 0xFF);
inline const QColor kGalleryButtonB(0x5C, 0x8C, 0xFF);
}  // namespace capturetok
