#pragma once
// The camera tile's default camera layer: the platform's cameras (or the synthetic ones in
// development builds), opened at the low preset, each frame repainting the tile.

class TileCameraLayer;

/// The process-wide layer over `platform::CameraSystem::instance()`.
TileCameraLayer &platformTileCameraLayer();
