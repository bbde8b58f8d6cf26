// The creator's camera and gallery steps: the live preview, the shutter and the camera switch,
// file picking with its kind and size checks, and the coloured backgrounds.

#include "features/chat/camera_preview_fit.h"
#include "features/chat/file_intake.h"
#include "features/stories/creator/story_creator.h"
#include "features/stories/creator/story_creator_kit.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "l10n/l10n.h"
#include "platform/camera/camera.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "theme/fixed_tokens.h"

#include <QMouseEvent>
#include <QPainter>

namespace story_creator_camera {

const char *const kGalleryIcon = "M4 5h16v14H4zM4 15l4-4 4 4 3-3 5 5M15.5 9.5a1.5 1.5 0 1 0 0-.01";
const char *const kArchiveIcon = "M3 5h18v4H3zM5 9v10h14V9M10 13h4";
const char *const kFlipIcon = "M4 12a8 8 0 0 1 14-5.3M20 12a8 8 0 0 1-14 5.3M18 3v4h-4M6 21v-4h4";
const char *const kCloseIcon = "M6 6l12 12M18 6L6 18";
const char *const kNextIcon = "M5 12h14M13 6l6 6-6 6";
constexpr int kGridColumns = 3;
constexpr int kGridGap = 6;
constexpr double kTileRadius = 10;

// The shutter: a white ring with a white disc inside.
class Shutter : public QWidget {
public:
    // The tap handler is passed in, so the button knows nothing of the camera;
    // StoryCreator::_shutterCapture() decides what a tap does.
    Shutter(std::function<void()> tap, QWidget *parent)
        : QWidget(parent),
          _tap(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Снять фото"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Insetting by 2, half the pen's width, keeps the 4 px ring inside the widget: it covers 0
        // to 4 px from the edge. The disc starts at 2 + 8 = 10 px, which leaves a 6 px gap between
        // them.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(story_tokens::shutter(), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        p.setPen(Qt::NoPen);
        p.setBrush(story_tokens::shutter());
        p.drawEllipse(box.adjusted(8, 8, -8, -8));
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        // The handler is copied because the tap may lead to this widget's deletion, and the
        // running function must outlive its member.
        const auto tap = _tap;
        if (tap) tap();
    }
    // Accepting the press makes this widget the one that receives the release; an ignored press
    // would go on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    std::function<void()> _tap;
};

}  // namespace story_creator_camera

// ---- The camera step --------------------------------------------------------------------------

QWidget *StoryCreator::_buildCamera() {
    namespace cam = story_creator_camera;
    using story_kit::_roundBtn;
    using story_kit::ControlLook;
    using story_kit::StoryControl;
    auto *step = new QWidget(_body);
    step->setObjectName(QStringLiteral("storyCameraStep"));
    _cameraFrame = new QWidget(step);
    // The look is computed from _bgIndex in a lambda rather than fixed here, so a gradient chosen
    // later can show without a new control.
    _cameraBackground = new StoryControl(
        [this] { return ControlLook{.css = story_creator::storyGradientAt(_st._bgIndex), .radius = 0, .inert = true}; },
        {}, _cameraFrame);
    _cameraBackground->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *gallery = _roundBtn(
        QLatin1String(cam::kGalleryIcon), QStringLiteral("Галерея"),
        [this] { _s.setStoryStep(QStringLiteral("gallery")); }, {}, _cameraFrame);
    gallery->setObjectName(QStringLiteral("story-open-gallery"));
    auto *archive = _roundBtn(
        QLatin1String(cam::kArchiveIcon), QStringLiteral("Архив историй"),
        [this] {
            // Taken before the close, since the captured this, and _s with it, is gone once the
            // view is deleted.
            AppState &s = _s;
            s.closeStoryCreate();  // deletes this view
            s.openStoryArchive();
        },
        {}, _cameraFrame);
    archive->setObjectName(QStringLiteral("story-open-archive"));
    // The task is dropped on purpose of the call's form: the coroutine runs on without an awaiter
    // and checks for itself that the view still exists.
    auto *flip = _roundBtn(
        QLatin1String(cam::kFlipIcon), QStringLiteral("Сменить камеру"), [this] { _flipCamera(); }, {}, _cameraFrame);
    flip->setObjectName(QStringLiteral("story-camera-flip"));
    auto *close = _roundBtn(
        QLatin1String(cam::kCloseIcon), QStringLiteral("Закрыть"), [this] { _s.closeStoryCreate(); }, {}, _cameraFrame);
    close->setObjectName(QStringLiteral("story-camera-close"));
    // The order matters: _layoutCamera() puts the first at the left and the rest at the right, and
    // _refreshCamera() slips the preview under the first.
    _cameraTop = {gallery, archive, flip, close};

    _galleryTile = new StoryControl(
        [] { return ControlLook{.css = QLatin1String(story_tokens::galleryTileGradient()), .radius = 10}; },
        [this] { _s.setStoryStep(QStringLiteral("gallery")); }, _cameraFrame);
    _galleryTile->setObjectName(QStringLiteral("story-camera-gallery-tile"));
    _galleryTile->setAccessibleName(l10n::tr("Галерея"));
    _shutter = new cam::Shutter([this] { _shutterCapture(); }, _cameraFrame);
    _shutter->setObjectName(QStringLiteral("story-shutter"));
    _arrow = new StoryControl(
        [] {
            return ControlLook{
                .fill = story_tokens::arrowDisc(), .textColor = fixed::kOnColor, .icon = QLatin1String(cam::kNextIcon)};
        },
        [this] { _cameraNext(); }, _cameraFrame);
    _arrow->setObjectName(QStringLiteral("story-camera-next"));
    _arrow->setAccessibleName(l10n::tr("Далее"));
    return step;
}

void StoryCreator::_layoutCamera() {
    namespace m = stories_metrics;
    const QRect area = _cameraStep->rect();
    // The 32:55 frame, as large as fits.
    QSize frame(area.width(), int(area.width() / m::kCameraAspect));
    // The full width is tried first, and the height decides when that is too tall. In an area of
    // 400 by 600 the width would need a height of 687, so the frame becomes 349 by 600.
    if (frame.height() > area.height()) frame = QSize(int(area.height() * m::kCameraAspect), area.height());
    _cameraFrame->setGeometry(
        QRect(QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2), frame));
    _cameraBackground->setGeometry(_cameraFrame->rect());
    if (_preview) _preview->setGeometry(_cameraFrame->rect());
    const int side = _cameraTop.first()->width();
    _cameraTop[0]->move(m::kControlInset, m::kControlInset);
    // The right-hand group is placed from the edge inwards: close at the edge, then flip, then
    // archive, 8 px apart. Index 0 is skipped because it already sits at the left.
    int x = frame.width() - m::kControlInset - side;
    for (int i = int(_cameraTop.size()) - 1; i >= 1; --i) {
        _cameraTop[i]->move(x, m::kControlInset);
        x -= side + 8;
    }
    const int bottom = frame.height() - m::kBottomRowLift;
    // The gallery tile is centred in the left third and the arrow in the right one. With a frame
    // 349 wide, third is 116, so their centres fall near 58 and 291. Subtracting half of both
    // heights from bottom puts their vertical centres level with the shutter's, while the shutter
    // itself stands on bottom.
    const int third = frame.width() / 3;
    _galleryTile->setGeometry(third / 2 - m::kCornerTilePx / 2, bottom - (m::kShutterPx + m::kCornerTilePx) / 2,
                              m::kCornerTilePx, m::kCornerTilePx);
    _shutter->setGeometry((frame.width() - m::kShutterPx) / 2, bottom - m::kShutterPx, m::kShutterPx, m::kShutterPx);
    _arrow->setGeometry(frame.width() - third / 2 - m::kCornerTilePx / 2,
                        bottom - (m::kShutterPx + m::kCornerTilePx) / 2, m::kCornerTilePx, m::kCornerTilePx);
}

// Brings the preview in line with the controller: made when a camera is ready, remade when the
// controller is another object, deleted when none is live, and otherwise kept. It is therefore
// cheap to call on each refresh.
void StoryCreator::_refreshCamera() {
    const bool live = _st._cameraReady && _st._cameraCtrl;
    if (live && (!_preview || _preview->camera() != _st._cameraCtrl.get())) {
        delete _preview;
        _preview = fittedCameraPreview(_st._cameraCtrl, _cameraFrame);
        _preview->setObjectName(QStringLiteral("storyCameraPreview"));
        _preview->setFit(CameraPreviewFit::Contain);
        // The front camera is shown mirrored, as people expect to see themselves.
        _preview->setMirrored(_st._cameraCtrl->description().lens == platform::CameraLens::front);
        // The preview may appear long after the step was laid out, so it takes its size here
        // instead of waiting for the next _layoutCamera().
        _preview->setGeometry(_cameraFrame->rect());
        // Directly under the first button means above the background, which was created earlier,
        // and below all the controls.
        _preview->stackUnder(_cameraTop.first());
        // A child added to a parent that is already visible stays hidden until shown explicitly.
        _preview->show();
    } else if (!live && _preview) {
        delete _preview;
        _preview = nullptr;
    }
    _cameraBackground->update();
}

void StoryCreator::_syncCamera(const QString &step) {
    if (step == u"camera") {
        if (!_st._cameraOn) {
            // Set before the start, which can wait a while: further refreshes in that time must
            // not launch a second one. The flag also stays set when the start fails, so refreshes
            // do not retry; leaving the step and coming back does.
            _st._cameraOn = true;
            _startCamera();
        }
    } else if (_st._cameraOn) {
        _stopCamera();
    }
}

// Opens a camera for the step and publishes it to _st once it is initialized. Each wait may
// outlast the view or the step, so members are read again only after self is checked.
QCoro::Task<> StoryCreator::_startCamera() {
    if (_st._cameraCtrl) co_return;
    QPointer<StoryCreator> self(this);
    // Remembered to recognise a stop during the waits. If the step is left and entered again,
    // _stopCamera() moves the count from 0 to 1 and _cameraOn is true once more; the old start
    // still holds 0 and closes its camera, while the new one holds 1 and goes on.
    const qint64 generation = _st._cameraGen;
    std::shared_ptr<platform::Camera> camera;
    try {
        platform::CameraSystem &system = platform::CameraSystem::instance();
        const QList<platform::CameraDescription> cameras = co_await system.cameras();
        if (!self || cameras.isEmpty()) co_return;
        // The first front camera wins, and the first of the list is the fallback: back and front
        // give front, a lone back camera gives back.
        platform::CameraDescription chosen = cameras.first();
        for (const platform::CameraDescription &c : cameras)
            if (c.lens == platform::CameraLens::front) {
                chosen = c;
                break;
            }
        camera = system.open(chosen, platform::CameraPreset::high, false);
        co_await camera->initialize();
    } catch (...) {
        // The camera is still null here when listing or opening threw. No member is touched,
        // because the view may be gone; the step simply keeps showing its background.
        platform::closeCameraQuietly(camera);
        co_return;
    }
    // A start that lost the race (the step was left, the view went, another controller came)
    // disposes its controller instead of showing it.
    if (!self || !_st._cameraOn || _st._cameraGen != generation || _st._cameraCtrl) {
        platform::closeCameraQuietly(camera);
        co_return;
    }
    // Both fields are set before the refresh, since it takes the camera as live only when the
    // controller is there and ready.
    _st._cameraCtrl = camera;
    _st._cameraReady = true;
    _refreshCamera();
}

// Also runs from the destructor and may find no controller, for instance when a start is still
// waiting. Raising the generation is what cancels that start, and a flip in progress too.
void StoryCreator::_stopCamera() {
    _st._cameraOn = false;
    _st._cameraReady = false;
    ++_st._cameraGen;
    // Moved to a local so that _st holds no controller while the camera closes. A capture in
    // progress keeps its own shared pointer to the object.
    std::shared_ptr<platform::Camera> camera = std::move(_st._cameraCtrl);
    _st._cameraCtrl.reset();
    // The preview goes first, so that it is not left displaying a camera that is being closed.
    delete _preview;
    _preview = nullptr;
    platform::closeCameraQuietly(std::move(camera));
}

// Tries to switch the open camera in place and, where the platform cannot, closes it and opens the
// other one. It does nothing before a camera is initialized.
QCoro::Task<> StoryCreator::_flipCamera() {
    std::shared_ptr<platform::Camera> current = _st._cameraCtrl;
    if (!current || !current->initialized()) co_return;
    QPointer<StoryCreator> self(this);
    const qint64 generation = _st._cameraGen;
    // To be asked after each wait. self is tested first because the other two conditions read
    // members of the view.
    const auto stillOurs = [&] { return self && _st._cameraOn && _st._cameraGen == generation; };
    try {
        const QList<platform::CameraDescription> cameras = co_await platform::CameraSystem::instance().cameras();
        // The controller may have been replaced while the cameras were listed, and with fewer than
        // two there is nothing to switch to.
        if (!stillOurs() || _st._cameraCtrl != current || cameras.size() < 2) co_return;
        const platform::CameraLens lens = current->description().lens;
        platform::CameraDescription other = cameras.first();
        // Picks the first camera whose lens differs from the current one: with front, back, back
        // and the front in use, the second entry is taken.
        for (const platform::CameraDescription &c : cameras)
            if (c.lens != lens) {
                other = c;
                break;
            }
        bool reopen = false;
        try {
            co_await current->switchTo(other);
        } catch (const platform::CameraSwitchUnsupported &) {
            // Only a flag is raised here because C++ forbids co_await inside a catch handler, and
            // reopening has to wait for the close. Other exceptions go to the outer handler.
            reopen = true;
        }
        if (!stillOurs()) co_return;
        if (!reopen) {
            _refreshCamera();
            co_return;
        }
        // No switch in place: close this camera and open the other one.
        _st._cameraCtrl.reset();
        // With the controller cleared and ready false, the refresh deletes the preview before its
        // camera is closed, and the gradient shows in between.
        _st._cameraReady = false;
        _refreshCamera();
        // Awaited, unlike the other closes, so that the first camera has finished closing before
        // the second is opened.
        co_await platform::closeCameraQuietly(current);
        if (!stillOurs() || _st._cameraCtrl) co_return;
        std::shared_ptr<platform::Camera> next =
            platform::CameraSystem::instance().open(other, platform::CameraPreset::high, false);
        try {
            co_await next->initialize();
        } catch (...) {
            // The earlier camera is already closed at this point, so the step stays on its
            // background, and the shutter then opens the file picker.
            platform::closeCameraQuietly(next);
            co_return;
        }
        // Initialization is one more wait: if the step was left meanwhile, or another controller
        // took the place, this camera belongs to nobody and is closed here.
        if (!stillOurs() || _st._cameraCtrl) {
            platform::closeCameraQuietly(next);
            co_return;
        }
        _st._cameraCtrl = next;
        _st._cameraReady = true;
        _refreshCamera();
    } catch (...) {
        // A failed switch leaves the camera as it was.
    }
}

// Takes a photo and moves on to the editor. Without an initialized camera, or when the capture
// throws or returns nothing, it falls back to picking a file, so the button is useful on a machine
// with no camera.
QCoro::Task<> StoryCreator::_shutterCapture() {
    std::shared_ptr<platform::Camera> camera = _st._cameraCtrl;
    if (!camera || !camera->initialized()) {
        co_await _pickPhoto();
        co_return;
    }
    QPointer<StoryCreator> self(this);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await camera->takePicture();
    } catch (...) {
        // The fallback waits until after the handler, as co_await cannot stand inside it; an empty
        // optional carries the failure there.
        bytes.reset();
    }
    if (!self) co_return;
    if (!bytes || bytes->isEmpty()) {
        co_await _pickPhoto();
        co_return;
    }
    MediaFile photo;
    photo.name = QStringLiteral("photo.jpg");
    photo.size = bytes->size();
    photo.isImage = true;
    photo.mime = QStringLiteral("image/jpeg");
    photo.bytes = *bytes;
    // Stored before the step changes, because that change refreshes the editor, which needs the
    // media in place. Leaving the camera step also stops the camera, through _syncCamera().
    _st._media = std::move(photo);
    _s.setStoryStep(QStringLiteral("editor"));
}

// Shared by the gallery step's button and the shutter's fallback. Each way out before the end
// leaves the current media and step untouched.
QCoro::Task<> StoryCreator::_pickPhoto() {
    QPointer<StoryCreator> self(this);
    QList<MediaFile> files;
    try {
        files = co_await pickFiles(this, true);
    } catch (...) {
        // A failed pick is treated like a cancelled one: an empty list, which ends below without a
        // message.
        files.clear();
    }
    if (!self) co_return;
    const std::optional<MediaFile> chosen = story_creator::firstStoryFile(files);
    if (!chosen) {
        // The message appears when files were picked but none suits a story; cancelling the dialog
        // stays silent.
        if (!files.isEmpty()) _s.showToast(l10n::tr("В историю можно добавить фото, GIF, видео или аудио"));
        co_return;
    }
    if (story_creator::storyFileTooLarge(*chosen)) {
        _s.showToast(l10n::tr("Файл слишком большой"));
        co_return;
    }
    const bool hasBytes = chosen->bytes && !chosen->bytes->isEmpty();
    const bool hasPath = chosen->path && !chosen->path->isEmpty();
    // Content may come in memory or as a path, and one of them is enough. A file with neither has
    // nothing to show or upload, so the editor is not opened.
    if (!hasBytes && !hasPath) co_return;
    _st._media = *chosen;
    _s.setStoryStep(QStringLiteral("editor"));
}

void StoryCreator::_cameraNext() {
    // Dropping the media makes the story a plain background. _bgIndex is kept, so after choosing
    // gradient 2 and returning to the camera, the arrow leads to gradient 2 again.
    _st._media.reset();
    _s.setStoryStep(QStringLiteral("editor"));
}

// ---- The gallery step ------------------------------------------------------------------------

QWidget *StoryCreator::_buildGallery() {
    namespace cam = story_creator_camera;
    namespace m = stories_metrics;
    using story_kit::ControlLook;
    using story_kit::StoryControl;
    // Arranges itself in resizeEvent(), since StoryCreator::_layout() gives this step a size but
    // has no branch for its contents. The pointers must be filled before the first resize is
    // delivered, as they are used there without a check.
    class Step : public QWidget {
    public:
        using QWidget::QWidget;
        QWidget *header = nullptr;
        QWidget *open = nullptr;
        QWidget *label = nullptr;
        QList<QWidget *> tiles;

    protected:
        void resizeEvent(QResizeEvent *) override {
            const int pad = m::kSharePad;
            const int w = width() - 2 * pad;
            header->setGeometry(pad, 0, w, header->height());
            int y = header->height() + pad;
            open->setGeometry(pad, y, w, 46);
            y += 46 + m::kBlockGap;
            label->setGeometry(pad, y, w, label->height());
            y += label->height();
            // The gaps are taken off before dividing: a width of 312 gives (312 - 2 * 6) / 3 = 100
            // per tile. The height is half of what the canvas's proportions would give.
            const int tile = (w - (cam::kGridColumns - 1) * cam::kGridGap) / cam::kGridColumns;
            const int tileH = int(tile / m::kCanvasAspect * 0.5);
            // Tiles fill row by row: index 4 lands in column 4 % 3 = 1 and row 4 / 3 = 1.
            for (int i = 0; i < tiles.size(); ++i)
                tiles[i]->setGeometry(pad + (i % cam::kGridColumns) * (tile + cam::kGridGap),
                                      y + (i / cam::kGridColumns) * (tileH + cam::kGridGap), tile, tileH);
        }
    };
    auto *step = new Step(_body);
    step->setObjectName(QStringLiteral("storyGalleryStep"));
    step->header = story_kit::_stepHeader(
        _s, [this] { _s.setStoryStep(QStringLiteral("camera")); }, QStringLiteral("Выбрать фото"), step);
    auto *open = story_kit::_primaryBtn(
        _s, [] { return l10n::tr("Открыть галерею"); }, [this] { _pickPhoto(); }, true, step);
    open->setObjectName(QStringLiteral("story-pick-file"));
    step->open = open;
    step->label = story_kit::_label(_s, QStringLiteral("ИЛИ ЦВЕТНОЙ ФОН"), step);
    const QStringList &gradients = story_creator::storyGradients();
    for (int i = 0; i < gradients.size(); ++i) {
        // Copied, so that the look's lambda owns its text and does not depend on the list.
        const QString gradient = gradients[i];
        // The tile's index becomes _bgIndex, so tiles must keep the order of storyGradients().
        auto *tile = new StoryControl([gradient] { return ControlLook{.css = gradient, .radius = cam::kTileRadius}; },
                                      [this, i] { _chooseGradient(i); }, step);
        tile->setObjectName(QStringLiteral("story-grad-%1").arg(i));
        step->tiles.append(tile);
    }
    return step;
}

void StoryCreator::_chooseGradient(int index) {
    _st._bgIndex = index;
    // A photo or file chosen earlier would otherwise remain the story's media beside the new
    // background.
    _st._media.reset();
    _s.setStoryStep(QStringLiteral("editor"));
}
