#pragma once
// The profile feature's public face: the photo crop dialog that every own avatar or banner photo
// passes through before upload, the file extension of the bytes it gives back, and the own
// banner-and-avatar cover that the account section shares with the profile editor.

#include "features/profile/profile_cover.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppState;
class QWidget;

/// Frames `bytes` in a dialog over the window of `context` (a circle when `round`, else a rounded
/// rectangle; `aspect` is width over height) and completes with the cropped picture: a JPEG
/// (round) or PNG (not round) for a still, a GIF for an animated GIF. None when cancelled,
/// dismissed or when rendering failed (that is toasted).
QCoro::Task<std::optional<QByteArray>> showPhotoCrop(QWidget *context, QByteArray bytes, bool round, double aspect);
/// "gif" for at least 4 bytes beginning "GIF", "jpg" for at least 3 beginning FF D8 FF, else "png".
QString imageExtFor(const QByteArray &bytes);

/// Picks one still picture, frames it (a circle for the avatar, aspect 3 for the banner) and
/// stores it as the own avatar or banner; a cancelled pick or crop changes nothing.
QCoro::Task<> pickOwnPhoto(QWidget *context, bool banner);

/// The factory of the view table's "EditProfileOverlay" slot: the own-profile editor, drawn
/// while the editor's working copy exists.
QWidget *makeEditProfileOverlay(AppState &state, QWidget *parent);
