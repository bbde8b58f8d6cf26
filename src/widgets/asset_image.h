#pragma once
// Decoded asset images shared by the kit's painters (badges, the flag sheet): each asset is read
// and decoded once per process. UI thread only.

#include <QImage>
#include <QString>

/// The decoded image of an asset key ("assets/badges/owner.png"); a null image when it is
/// missing. A missing asset is looked up again on the next call.
QImage assetImage(const QString &key);
