/*
 * Turns a story's background reference into a widget that fills its parent. storyBackground()
 * chooses between a clip, a plain placeholder, a picture and a colour or gradient, and hands each
 * to filling(), which ties its size to the parent. StoryPicture gets its frames from raw bytes or
 * through MediaImages; both ways end in _show(), which starts the fade and the frame timer that
 * paintEvent() depends on. Its coroutines may resume after the widget is gone or a newer request
 * was made, so they check both before touching it.
 */
#include "features/stories/media/story_background.h"

#include "features/chat/viewer_video/video_source.h"
#include "features/stories/media/story_clip.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "models/story_payload.h"
#include "services/media_image.h"
#include "services/signed_media_url.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace story_background {
namespace {

/// Follows its parent's size: every background fills its slot.
class FillParent : public QObject {
public:
    explicit FillParent(QWidget *view)
        : QObject(view),
          _view(view) {
        // Takes the size at once, because the filter only hears of later resizes.
        if (QWidget *parent = view->parentWidget()) {
            parent->installEventFilter(this);
            view->setGeometry(parent->rect());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize && watched == _view->parentWidget())
            _view->setGeometry(_view->parentWidget()->rect());
        // The parent still has to handle its own resize, so the event is passed on.
        return false;
    }

private:
    QWidget *_view;
};

/// The placeholder: one dark rectangle.
class Skeleton : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), story_tokens::placeholder()); }
};

/// A colour or gradient text; one that does not read paints transparent.
class GradientBox : public QWidget {
public:
    GradientBox(const QString &text, QWidget *parent)
        : QWidget(parent),
          _gradient(Css::linear(text)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        if (_gradient.colors.isEmpty()) return;
        QPainter(this).fillRect(rect(), QBrush(_gradient.toQt(QRectF(rect()))));
    }

private:
    LinearGradient _gradient;
};

// An explicit choice in `args` wins over the app's setting; with no parent or no state found,
// motion is not reduced.
bool motionReducedFor(const StoryBackgroundArgs &args, const QWidget *parent) {
    if (args.motionReduced) return *args.motionReduced;
    const AppState *state = parent ? AppState::of(parent) : nullptr;
    return state && state->motionReduced();
}

QWidget *filling(QWidget *view) {
    // Not leaked: the follower is a QObject child of `view` and is deleted with it. show() is
    // needed because a child added to a parent already on screen stays hidden.
    new FillParent(view);
    view->show();
    return view;
}

}  // namespace
}  // namespace story_background

StoryPicture::StoryPicture(StoryFit fit, bool motionReduced, QWidget *parent)
    : QWidget(parent),
      _fit(fit),
      _motionReduced(motionReduced) {
    // Qt then skips clearing the widget, which holds because paintEvent() first fills the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each frame can have its own delay, so _nextFrame() arms the timer anew.
    _frameTimer.setSingleShot(true);
    connect(&_frameTimer, &QTimer::timeout, this, &StoryPicture::_nextFrame);
    _fade.setDuration(stories_metrics::kPictureFadeMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// A fade that was stopped halfway counts as complete, so the picture is never left half
// transparent.
double StoryPicture::opacity() const {
    if (!_frames) return 0;
    if (_fade.state() == QVariantAnimation::Running) return _fade.currentValue().toDouble();
    return 1;
}

// Raising the counter makes any decode still running stale. The task is not kept: QCoro starts it
// at once and it runs on by itself.
void StoryPicture::setBytes(QByteArray bytes) { _decode(std::move(bytes), ++_decodes); }

QCoro::Task<> StoryPicture::_decode(QByteArray bytes, quint64 generation) {
    QPointer<StoryPicture> self(this);
    const QWidget *slot = width() > 0 ? this : parentWidget();
    // A slot 360 wide at ratio 2.5 asks for 900 pixels, up to the cap. Before layout the parent's
    // width stands in; without a width the request keeps its default.
    const int deviceWidth = slot ? int(std::lround(slot->width() * slot->devicePixelRatioF())) : 0;
    MediaDecodeRequest request;
    if (deviceWidth > 0) request.decodeWidth = std::min(deviceWidth, kMediaImageMaxPixels);
    try {
        MediaFrames frames = co_await QtConcurrent::run(
            [](QByteArray data, MediaDecodeRequest r) { return decodeMediaFrames(data, r, QStringLiteral("story")); },
            std::move(bytes), request);
        // `self` is tested first, because reading `_decodes` of a deleted widget would be invalid.
        if (!self || generation != _decodes) co_return;  // a newer picture was asked for
        _show(std::make_shared<const MediaFrames>(std::move(frames)), false);
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "story picture did not decode:" << e.what();
    }
}

std::optional<int> StoryPicture::_decodeWidth() const {
    const QWidget *slot = width() > 0 ? this : parentWidget();
    if (!slot || slot->width() <= 0 || slot->height() <= 0) return std::nullopt;
    // Covering can make a picture wider than its slot: a square one over 360 by 640 is 640 wide,
    // so at ratio 2 the request is 1280 before the cap, against 720 when it only has to fit.
    const int side = _fit == StoryFit::Cover ? std::max(slot->width(), slot->height()) : slot->width();
    return std::clamp(int(std::lround(side * slot->devicePixelRatioF())), 1, kMediaImageMaxPixels);
}

void StoryPicture::load(MediaImages &images, const QString &url, std::function<void(platform::MediaTime)> onReady) {
    const MediaImage image(url, std::nullopt, _decodeWidth());
    // A cached picture appears in full without a fade, and onReady is still put off to the event
    // loop.
    if (std::shared_ptr<const MediaFrames> cached = images.cached(image)) {
        _show(std::move(cached), false);
        _ready(std::move(onReady));
        return;
    }
    _load(QPointer<MediaImages>(&images), image, std::move(onReady));
}

QCoro::Task<> StoryPicture::_load(QPointer<MediaImages> images, MediaImage image,
                                  std::function<void(platform::MediaTime)> onReady) {
    QPointer<StoryPicture> self(this);
    const quint64 generation = ++_decodes;
    std::shared_ptr<const MediaFrames> frames;
    try {
        if (images) frames = co_await images->load(std::move(image));
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "story picture did not load:" << e.what();
    }
    if (!self || generation != _decodes) co_return;
    // After a failed load `frames` is null and what was shown before stays, yet onReady runs, so a
    // caller waiting for it can go on. An overtaken load has already returned without calling it.
    if (frames && !frames->frames.isEmpty()) _show(std::move(frames), true);
    _ready(std::move(onReady));
}

void StoryPicture::refuse(std::function<void(platform::MediaTime)> onReady) { _ready(std::move(onReady)); }

void StoryPicture::_ready(std::function<void(platform::MediaTime)> onReady) {
    if (!onReady) return;
    // After the current frame, as a picture reports once it is on screen.
    QTimer::singleShot(0, this, [onReady = std::move(onReady)] { onReady(platform::MediaTime(0)); });
}

void StoryPicture::_show(std::shared_ptr<const MediaFrames> frames, bool fade) {
    _frames = std::move(frames);
    _frame = 0;
    // Stops the old picture's delay from advancing the new one.
    _frameTimer.stop();
    if (fade && !_motionReduced) _fade.start();
    else _fade.stop();
    // A missing delay counts as 100 ms and one below 20 is raised to 20, so a delay of 0 cannot
    // spin the event loop. A hidden widget starts no timer; showEvent() does it later.
    if (_frames->isAnimated() && isVisible()) _frameTimer.start(std::max(20, _frames->delaysMs.value(0, 100)));
    update();
}

void StoryPicture::_nextFrame() {
    if (!_frames || !_frames->isAnimated()) return;
    _frame = (_frame + 1) % _frames->frames.size();
    update();
    if (isVisible()) _frameTimer.start(std::max(20, _frames->delaysMs.value(_frame, 100)));
}

void StoryPicture::showEvent(QShowEvent *) {
    // Goes on from the frame where hiding stopped it; a timer already running keeps its remaining
    // time.
    if (_frames && _frames->isAnimated() && !_frameTimer.isActive())
        _frameTimer.start(std::max(20, _frames->delaysMs.value(_frame, 100)));
}

void StoryPicture::hideEvent(QHideEvent *) {
    _frameTimer.stop();
    _fade.stop();
}

void StoryPicture::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), story_tokens::placeholder());
    if (!_frames || _frames->frames.isEmpty()) return;
    const QImage &image = _frames->frames.at(std::min(_frame, _frames->frames.size() - 1));
    if (image.isNull()) return;
    // A 400 by 300 picture in a 300 by 600 slot becomes 800 by 600 when covering and starts at x =
    // (300 - 800) / 2 = -250, with the clip cutting both sides. Otherwise it becomes 300 by 225
    // and starts at y = 187.5.
    const QSizeF picture =
        QSizeF(image.size())
            .scaled(QSizeF(size()), _fit == StoryFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - picture.width()) / 2, (height() - picture.height()) / 2), picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    p.setOpacity(opacity());
    p.drawImage(target, image);
}

QWidget *storyBackground(const QString &reference, StoryBackgroundArgs args, QWidget *parent) {
    using story_background::filling;
    const QString name = args.localName.trimmed();
    // The local name, when given, decides the kind in place of the reference. An unset kind equals
    // neither word below and falls through to the picture and gradient cases.
    const std::optional<QString> kind = storyMediaKind(name.isEmpty() ? reference : name);
    const bool reduced = story_background::motionReducedFor(args, parent);

    if (kind == QLatin1String("video") || kind == QLatin1String("audio")) {
        if (args.still) return filling(new story_background::Skeleton(parent));
        const QString path = args.localPath.trimmed();
        // A local path comes before the reference, and text that is not a media reference gives an
        // empty source.
        StoryClipArgs clip{.src = !path.isEmpty()                    ? path
                                  : isStoryMediaReference(reference) ? reference.trimmed()
                                                                     : QString(),
                           .localBytes = args.localBytes,
                           .audio = kind == QLatin1String("audio"),
                           .name = name,
                           .onReady = std::move(args.onReady)};
        std::optional<VideoMedia> media;
        if (args.media) media = *args.media;
        return filling(new StoryClip(std::move(clip), parent, std::move(media)));
    }
    if (args.localBytes && !args.localBytes->isEmpty()) {
        auto *picture = new StoryPicture(args.fit, reduced, parent);
        // Sizing comes before setBytes(), which measures the slot to choose the decode width. The
        // same order matters for load() below.
        filling(picture);
        picture->setBytes(*args.localBytes);
        return picture;
    }
    if (isStoryMediaReference(reference)) {
        auto *picture = new StoryPicture(args.fit, reduced, parent);
        filling(picture);
        MediaImages *images = args.images;
        if (!images && story_media::imagesFor) images = story_media::imagesFor(parent);
        const QString ref = reference.trimmed();
        QString base = args.serviceBase;
        if (base.isEmpty() && images) base = images->absoluteUrl(QStringLiteral("/"));
        // A background another user chose is fetched only through the one media path: a media
        // path or an https address of the service. Anything else stays on the placeholder.
        if (!images || !mayFetchPeerMedia(ref, base)) {
            // Nothing is fetched, but onReady still runs.
            picture->refuse(std::move(args.onReady));
            return picture;
        }
        picture->load(*images, images->absoluteUrl(ref), std::move(args.onReady));
        return picture;
    }
    // What is left is read as colour or gradient text.
    return filling(new story_background::GradientBox(reference, parent));
}
