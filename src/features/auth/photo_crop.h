#pragma once
// The photo crop that the avatar pickers await, and the file extension of an image's bytes.
// Until the crop screen lands, the crop takes the centred square of the picture without asking
// (the aspect is honoured, the circular frame only shapes the preview the screen will show).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

/// The cropped picture as JPEG bytes, or none when cancelled or when `bytes` is no picture.
QCoro::Task<std::optional<QByteArray>> showPhotoCrop(QWidget *context, QByteArray bytes, bool circular, double aspect);
/// "png", "gif", "webp" or "jpg" by the bytes' signature; "jpg" for anything else.
QString imageExtFor(const QByteArray &bytes);
