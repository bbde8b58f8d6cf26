#pragma once
// storyBackground: the view of a story's background string or of a local file being edited: a
// gradient, a picture that fades in over a placeholder, or a looping clip. The creator, the
// viewer, the archive and StoryVideo's poster use it.

#include "platform/media_player/media_player.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MediaImages;
struct MediaFrames;
struct MediaImage;

struct VideoMedia;

enum class StoryFit { Cover, Contain };

struct StoryBackgroundArgs {
    StoryFit fit = StoryFit::Cover;
    std::optional<QByteArray> localBytes{};  // the bytes of a local file being edited
    QString localName{};                     // its file name
    QString localPath{};                     // its path
    /// Told a duration once the media is ready: the clip's once playback has begun, zero for a
    /// picture once it shows (or failed). A receiver treats a repeat as no change.
    std::function<void(platform::MediaTime)> onReady{};
    /// A still tile (the archive): a clip shows its placeholder and plays nothing.
    bool still = false;
    /// The pictures and the service's web base; the window's when none.
    MediaImages *images = nullptr;
    QString serviceBase{};
    /// What clips play through; the window's when none.
    std::shared_ptr<VideoMedia> media{};
    std::optional<bool> motionReduced{};  // the window's setting when none
};

/// The window's pictures for a view; installed by the window's start-up (none in tests).
namespace story_media {
inline std::function<MediaImages *(const QWidget *widget)> imagesFor{};
}  // namespace story_media

/// A view filling its slot (made a child of `parent`).
QWidget *storyBackground(const QString &reference, StoryBackgroundArgs args, QWidget *parent);

/// A picture of a story: the placeholder until its first frame, then the picture fading in
/// (at once with reduced motion); animated pictures play their frames.
class StoryPicture : public QWidget {
    Q_OBJECT
public:
    StoryPicture(StoryFit fit, bool motionReduced, QWidget *parent);

    /// Decodes `bytes` at the slot's device width on a worker; the picture on screen stays
    /// until the new one is ready. Reports no readiness.
    void setBytes(QByteArray bytes);
    /// Loads a service picture through `images`, decoded at the slot's size; `onReady(0)`
    /// follows its first frame or its failure.
    void load(MediaImages &images, const QString &url, std::function<void(platform::MediaTime)> onReady);
    /// Shows the placeholder for good and reports ready after the current frame.
    void refuse(std::function<void(platform::MediaTime)> onReady);

    bool hasPicture() const { return _frames != nullptr; }
    /// The picture's opacity over the placeholder, 0 … 1.
    double opacity() const;
    bool fading() const { return _fade.state() == QVariantAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _decode(QByteArray bytes, quint64 generation);
    QCoro::Task<> _load(QPointer<MediaImages> images, MediaImage image,
                        std::function<void(platform::MediaTime)> onReady);
    /// The width in device pixels a picture needs to fill the slot with this fit: the slot's
    /// width when contained, its longer side when it covers (any shape then fills it); none
    /// while the slot has no size.
    std::optional<int> _decodeWidth() const;
    void _show(std::shared_ptr<const MediaFrames> frames, bool fade);
    void _ready(std::function<void(platform::MediaTime)> onReady);
    void _nextFrame();

    StoryFit _fit;
    bool _motionReduced;
    std::shared_ptr<const MediaFrames> _frames;
    qsizetype _frame = 0;
    QTimer _frameTimer;
    QVariantAnimation _fade;
    quint64 _decodes = 0;
};
