#pragma once
// Paints a video track's newest frame, contained (the whole frame, bars around it) or covering
// the view (cropped to fill it), optionally mirrored (the own camera). Repaints on every frame the
// track announces; nothing is painted without a track or before its first frame.

#include "platform/rtc/rtc_client.h"

#include <QWidget>

#include <memory>

namespace platform {

class RtcVideoView : public QWidget {
    Q_OBJECT
public:
    enum class Fit { contain, cover };

    explicit RtcVideoView(QWidget *parent = nullptr);

    void setTrack(std::shared_ptr<RtcVideoTrack> track);
    const std::shared_ptr<RtcVideoTrack> &track() const { return _track; }
    void setFit(Fit fit);
    void setMirrored(bool mirrored);

    /// Where a frame of `frame` size lands in a view of `view` size.
    static QRectF frameRect(QSizeF frame, QSizeF view, Fit fit);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<RtcVideoTrack> _track;
    QMetaObject::Connection _frames;
    Fit _fit = Fit::cover;
    bool _mirrored = false;
};

}  // namespace platform
