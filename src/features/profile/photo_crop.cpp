// The photo crop dialog: a popup route of the window's navigator with the card, the frame that
// shows the picture under the user's zoom and pan, the slider and the buttons; and its rendering
// of the result, off the UI thread.

#include "features/profile/photo_crop.h"
#include "features/profile/profile.h"

#include "app/root_navigator.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/text_block.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include "photo_crop_tokens.h"

namespace photocrop {

namespace {

// Megabytes of decoded pixels, not file size. At 4 bytes a pixel, 256 MB is about 67 million
// pixels; a picture that needs more makes the reader fail, and firstFrame() then returns a null
// image.
constexpr int kAllocationLimitMb = 256;
constexpr double kCardWidth = 360;
constexpr double kCardPad = 24;
constexpr double kCardRadius = 20;
constexpr double kFrameBorder = 2;
constexpr double kFrameRadius = 18;
constexpr double kNotchPx = 50;  // one wheel notch, in scroll pixels
constexpr int kFadeMs = 220;
constexpr int kSliderSteps = 300;

// Both the preview and the final render decode through here, so the source coordinates held in
// Geometry mean the same pixels in both. A null image is the only sign of failure; callers must
// test for it.
QImage firstFrame(const QByteArray &bytes, int *count) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    // A format that can't tell its frame count reports 0 or less, which is raised to 1 so that it
    // counts as a still picture.
    if (count) *count = std::max(1, reader.imageCount());
    QImage image = reader.read();
    return image;
}

// A text button of the card: accent (filled), muted (dim label) or plain.
class CropButton : public QWidget {
public:
    // The label is the untranslated text: it is translated at each measure and paint, and the
    // "label" property holds it as given. An empty `active` means that the button takes every tap.
    CropButton(TokenSource &tokens, QString label, bool accent, bool muted, std::function<void()> onTap,
               std::function<bool()> active, QWidget *parent = nullptr)
        : QWidget(parent),
          _tokens(tokens),
          _label(std::move(label)),
          _accent(accent),
          _muted(muted),
          _onTap(std::move(onTap)),
          _active(std::move(active)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("PhotoCropButton"));
        setProperty("label", _label);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(_style().font());
        return {int(std::ceil(metrics.horizontalAdvance(l10n::tr(_label)) + 32)),
                int(std::ceil(metrics.height() + 18))};
    }
    // The condition is asked at the moment of the tap, not stored, so a change of the dialog's
    // state needs no call into the button.
    void tap() {
        if (_onTap && (!_active || _active())) _onTap();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_accent) {
            p.setPen(Qt::NoPen);
            p.setBrush(_tokens.tokens()->accent);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const TextStyle style = _style();
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, l10n::tr(_label));
    }
    // Accepting keeps the press from going on to the dialog, whose own handler tracks presses on
    // the barrier.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the button does nothing, so the user can slide off to change their
        // mind.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    }

private:
    TextStyle _style() const {
        const ThemeTokens &t = *_tokens.tokens();
        const QColor color = _accent ? photo_crop_colours::kWhite : _muted ? t.dim : t.text;
        return ts(color, {.size = 14, .weight = 500});
    }

    TokenSource &_tokens;
    QString _label;
    bool _accent, _muted;
    std::function<void()> _onTap;
    std::function<bool()> _active;
};

// The background entries as the dialog runs them: failures come back as none, so that nothing
// but bytes crosses back from the worker (which logs nothing: the UI thread does).
std::optional<QByteArray> tryCropGif(GifCropJob job) {
    try {
        return cropGifFrames(std::move(job));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> tryRender(QByteArray bytes, Geometry g) {
    try {
        return renderOutput(std::move(bytes), g);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}  // namespace

// The frame: the picture decoded once, drawn under the zoom and pan transform, clipped to the
// circle or rounded rectangle; drags, pinches and the wheel move it.
class CropFrame : public QWidget {
public:
    CropFrame(PhotoCrop &dialog, QWidget *parent)
        : QWidget(parent),
          _dialog(dialog) {
        setObjectName(QStringLiteral("PhotoCropFrame"));
        // The size is fixed once from the geometry, so the dialog must have its aspect set before
        // it creates the frame.
        setFixedSize(int(std::round(dialog._g.cropW())), int(std::round(dialog._g.cropH())));
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setPreview(QImage preview) {
        _preview = std::move(preview);
        update();
    }
    const QImage &preview() const { return _preview; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Geometry &g = _dialog._g;
        const ThemeTokens &t = *_dialog._state.tokens();
        QPainter p(this);
        const QRectF r(0, 0, g.cropW(), g.cropH());
        // Until the decode succeeds there is no source size and no preview, and the frame stays a
        // plain fill; it also stays so after a failed decode.
        if (g.srcW > 0 && !_preview.isNull()) {
            // The clamped offset keeps the picture over the whole frame, so it is drawn unclipped;
            // the preview may be smaller than the source: it stands for the source's pixels.
            const double s = g.scale * g.coverScale() * (double(g.srcW) / _preview.width());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The offset is applied before the scaling, so it is in frame pixels and a drag
            // follows the pointer one to one at every zoom. The last translation puts the
            // picture's centre on the origin, which makes zooming turn around the centre.
            p.translate(r.center() + g.offset);
            p.scale(s, s);
            p.translate(-_preview.width() / 2.0, -_preview.height() / 2.0);
            p.drawImage(QPointF(0, 0), _preview);
            // Back to a plain copy for the edge: with smoothing on, even an untransformed picture
            // takes the filtered path.
            p.resetTransform();
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        } else {
            p.fillRect(r, t.panelChat);
        }
        // The shape's outside in the card's colour and its border, drawn once: a gesture only
        // moves the picture under them.
        p.drawImage(QPointF(0, 0), _edge(t));
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        _dragging = true;
        _dialog.gestureStart(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        // Factor 1 keeps the zoom that gestureStart() stored; only the offset changes.
        if (_dragging) _dialog.gestureUpdate(event->position(), 1);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        _dragging = false;
    }
    void wheelEvent(QWheelEvent *event) override {
        event->accept();
        // Scroll pixels, downwards positive: a notch is 50 of them.
        const double dy =
            !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * kNotchPx;
        _dialog.wheel(dy);
    }
    bool event(QEvent *event) override {
        if (event->type() == QEvent::NativeGesture) {
            auto *gesture = static_cast<QNativeGestureEvent *>(event);
            if (gesture->gestureType() == Qt::BeginNativeGesture) {
                _pinch = 1;
                _dialog.gestureStart(gesture->position());
            } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // Each zoom event carries only its own change, while gestureUpdate() wants the
                // factor since the start, so the changes are multiplied up: two events of 0.1 give
                // 1.1, then 1.21.
                _pinch *= 1 + gesture->value();
                _dialog.gestureUpdate(gesture->position(), _pinch);
            }
            // Native gestures of other kinds are consumed here too, with no effect on the picture.
            return true;
        }
        return QWidget::event(event);
    }

private:
    // The corners outside the circle or rounded rectangle, filled with the card's colour, and the
    // frame's border; kept for the size, pixel ratio and colours it was drawn with.
    struct EdgeKey {
        QSize size;
        double dpr = 0;
        QRgb fill = 0, border = 0;
        bool operator==(const EdgeKey &) const = default;
    };
    const QImage &_edge(const ThemeTokens &t) const {
        const Geometry &g = _dialog._g;
        const EdgeKey key{size(), devicePixelRatioF(), t.panelStrong.rgba(), t.borderHi.rgba()};
        // The usual path during a gesture: neither zoom nor offset is in the key, so a moving
        // picture reuses the same edge image.
        if (key == _edgeKey && !_edgeImage.isNull()) return _edgeImage;
        _edgeKey = key;
        _edgeImage = QImage((QSizeF(size()) * key.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that the drawing below is in logical units. A 300 x 300
        // frame at ratio 1.5 gets a 450 x 450 image and still draws to a 300 x 300 rectangle.
        _edgeImage.setDevicePixelRatio(key.dpr);
        _edgeImage.fill(Qt::transparent);
        QPainter p(&_edgeImage);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, g.cropW(), g.cropH());
        const double radius = g.round ? g.cropH() / 2 : kFrameRadius;
        QPainterPath outside;
        outside.addRect(r);
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        p.fillPath(outside.subtracted(shape), t.panelStrong);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.borderHi, kFrameBorder));
        // A pen is centred on its path. With a 2 px border the path moves in by 1 px, so the whole
        // stroke lies inside the frame, and the radius shrinks by the same 1 px to stay parallel
        // to the cut corner.
        const double half = kFrameBorder / 2;
        p.drawRoundedRect(r.adjusted(half, half, -half, -half), radius - half, radius - half);
        return _edgeImage;
    }

    PhotoCrop &_dialog;
    QImage _preview;
    mutable QImage _edgeImage;  // a cache of _edge()
    mutable EdgeKey _edgeKey;
    bool _dragging = false;
    double _pinch = 1;
};

// Touches no widget and returns everything by value, so it can run on a worker. On failure the
// preview is null, which is what _decode() checks.
Decoded decodeForFrame(const QByteArray &bytes, double cropW, double cropH, double dpr) {
    Decoded out;
    QImage image = firstFrame(bytes, &out.frames);
    if (image.isNull()) return out;
    // The size is taken before any downscaling: the crop is computed in source pixels, and the
    // frame corrects for the smaller preview when it paints.
    out.srcW = image.width();
    out.srcH = image.height();
    // Never more pixels than the frame shows at zoom 4: the picture is drawn scaled, not resampled.
    const double cover = std::max(cropW / image.width(), cropH / image.height());
    // Example: a 4000 x 3000 picture in a 300 x 300 frame has a cover of 0.1. At zoom 4 and pixel
    // ratio 1, needed is 0.4 and the preview about 1600 x 1200; at ratio 2 it is 0.8. From 1 up
    // the picture is kept as it is, since enlarging adds no detail.
    const double needed = kMaxScale * cover * std::max(1.0, dpr);
    if (needed < 1) {
        const QSize size(std::max(1, int(std::ceil(image.width() * needed))),
                         std::max(1, int(std::ceil(image.height() * needed))));
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    out.preview = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

// Renders a still from the full source, not from the preview. A round crop comes out as JPG, any
// other as PNG. Failures are thrown, so a worker should call it through tryRender().
QByteArray renderOutput(QByteArray bytes, Geometry g) {
    const QImage source = firstFrame(bytes, nullptr);
    if (source.isNull()) throw std::runtime_error("undecodable picture");
    // The encoded data is no longer needed once decoded; this gives up this copy's share of it
    // before the render takes memory of its own.
    bytes.clear();
    const QImage out = renderStill(source, g);
    if (g.round) {
        const QImage rgba = out.convertToFormat(QImage::Format_RGBA8888);
        QByteArray pixels(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
        // The encoder is handed only pixels, width and height, so the rows must follow each other
        // without padding.
        if (rgba.bytesPerLine() != rgba.width() * 4) throw std::runtime_error("toByteData returned null");
        return encodeRgbaAsJpg({std::move(pixels), rgba.width(), rgba.height()});
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG stores colour not multiplied by alpha, hence the conversion to plain ARGB32 before
    // saving.
    if (!out.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG") || png.isEmpty())
        throw std::runtime_error("toByteData returned null");
    return png;
}

// The order matters: _g is set first because the frame reads its size from it, the widgets exist
// before anything calls _refresh(), and _decode() comes last because for a GIF it runs to its end
// inside this constructor. An aspect of zero or less becomes 1.
PhotoCrop::PhotoCrop(AppState &state, QByteArray bytes, bool round, double aspect, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _bytes(std::move(bytes)),
      _g{.aspect = aspect > 0 ? aspect : 1, .round = round, .offset = {}} {
    setObjectName(QStringLiteral("PhotoCrop"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("PhotoCropCard"));
    _card->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(_card);
    lines->setContentsMargins(int(kCardPad), int(kCardPad), int(kCardPad), int(kCardPad));
    lines->setSpacing(0);
    auto *title = new TextBlock;
    title->setText(l10n::tr("Выберите область"));
    lines->addWidget(title);
    lines->addSpacing(4);
    auto *hint = new TextBlock;
    hint->setObjectName(QStringLiteral("PhotoCropHint"));
    hint->setAlignment(Qt::AlignHCenter);
    _hint = hint;
    lines->addWidget(hint);
    lines->addSpacing(20);
    _frame = new CropFrame(*this, nullptr);
    lines->addWidget(_frame, 0, Qt::AlignHCenter);
    lines->addSpacing(18);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("PhotoCropSlider"));
    _slider->setRange(0, kSliderSteps);
    connect(_slider, &QSlider::valueChanged, this, [this](int v) {
        // Step 0 is kMinScale and step 300 is kMaxScale, linear between them. _refreshZoom() does
        // the reverse, so the two formulas must change together.
        const double value = kMinScale + (kMaxScale - kMinScale) * v / kSliderSteps;
        if (std::abs(value - _g.scale) > 1e-9) setScale(value);
    });
    lines->addWidget(_slider);
    lines->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(new CropButton(state, QStringLiteral("Сброс"), false, true, [this] { reset(); }, {}));
    buttons->addStretch(1);
    buttons->addWidget(new CropButton(state, QStringLiteral("Отмена"), false, true, [this] { cancel(); }, {}));
    buttons->addSpacing(8);
    auto *done = new CropButton(
        state, QStringLiteral("Готово"), true, false, [this] { save(); }, [this] { return canSave(); });
    _saveButton = done;
    buttons->addWidget(done);
    lines->addLayout(buttons);

    // The callback restyles the hint, slider and save button through _refresh(), so it is
    // registered only after they have been created.
    watchTokens(this, state, [this, title](const ThemeTokens &t) {
        title->setStyle(ts(t.text, {.size = 17, .weight = 600}));
        _refresh();
        update();
    });
    _fade.setDuration(kFadeMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    // The effect fades only the card's child widgets and their contents. The card's background and
    // the scrim are painted by the dialog itself, which reads the same animation value in
    // paintEvent(), so both stay in step.
    auto *effect = new QGraphicsOpacityEffect(_card);
    effect->setOpacity(0);
    _card->setGraphicsEffect(effect);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(_card->graphicsEffect())) e->setOpacity(v.toDouble());
        update();
    });
    // The effect costs a layer on every paint: it goes once the card is fully shown.
    connect(&_fade, &QVariantAnimation::finished, this, [this] { _card->setGraphicsEffect(nullptr); });
    if (state.motionReduced()) {
        // Moving the clock of an animation that was not started sets its value to 1 but emits no
        // finished signal, so the effect has to be removed by hand here.
        _fade.setCurrentTime(kFadeMs);
        _card->setGraphicsEffect(nullptr);
    } else {
        _fade.start();
    }
    _refresh();
    _decode();
}

PhotoCrop::~PhotoCrop() {
    // Covers a dialog destroyed without save or cancel: the listener still hears once, with no
    // result. _done stops a second report after _finish().
    if (!_done && onFinished) onFinished(std::nullopt);
}

// The frame count comes from _decode(), so the answer is settled only after that. A GIF with a
// single frame is treated as a still.
bool PhotoCrop::isAnimated() const { return imageExtFor(_bytes) == QLatin1String("gif") && _frames > 1; }

QRect PhotoCrop::cardRect() const { return _card->geometry(); }

void PhotoCrop::reset() {
    _g.offset = {};
    _g.scale = 1;
    _refreshZoom();
}

// Slider, wheel, drag and pinch all change the zoom through here; only reset() writes the geometry
// directly.
void PhotoCrop::setScale(double value, std::optional<QPointF> offset) {
    _g.setScale(value, offset);
    _refreshZoom();
}

void PhotoCrop::gestureStart(QPointF focal) {
    _startScale = _g.scale;
    _startOffset = _g.offset;
    _startFocal = focal;
}

// Works from the values stored at the gesture's start, not from the last step, so rounding and
// clamping don't pile up. Example: a start offset of (10, 0) and a focal point moved from (100,
// 100) to (130, 90) ask for the offset (40, -10).
void PhotoCrop::gestureUpdate(QPointF focal, double scaleFactor) {
    setScale(_startScale * scaleFactor, _startOffset + (focal - _startFocal));
}

void PhotoCrop::wheel(double deltaY) { setScale(_g.scale - deltaY * kWheelFactor); }

void PhotoCrop::save() {
    if (canSave()) _save();
}

void PhotoCrop::cancel() { _finish(std::nullopt); }

void PhotoCrop::_refresh() {
    const ThemeTokens &t = *_state.tokens();
    auto *hint = static_cast<TextBlock *>(_hint);
    hint->setText(_failed ? l10n::tr("Формат не поддерживается. Выберите фото JPG или PNG.")
                          : l10n::tr("Перетащите и прокрутите для масштаба"));
    hint->setStyle(ts(_failed ? photo_crop_colours::kError : t.dim, {.size = 12}));
    QPalette palette = _slider->palette();
    palette.setColor(QPalette::Highlight, t.accent);
    palette.setColor(QPalette::Button, t.accent);
    _slider->setPalette(palette);
    _saveButton->setCursor(canSave() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The error hint may need more lines than the normal one, so the card is measured and centred
    // again after the text changes.
    _placeCard();
    _refreshZoom();
}

void PhotoCrop::_refreshZoom() {
    // Every gesture step comes here: the slider follows and the frame repaints, nothing else.
    const int v = int(std::lround((_g.scale - kMinScale) / (kMaxScale - kMinScale) * kSliderSteps));
    if (_slider->value() != v) {
        // Without the block, setValue() would come back through valueChanged and replace the zoom
        // with the slider's rounded step, so a smooth pinch would jump from step to step.
        const QSignalBlocker block(_slider);
        _slider->setValue(v);
    }
    _frame->update();
}

const QImage &PhotoCrop::previewImage() const { return static_cast<const CropFrame *>(_frame)->preview(); }

QCoro::Task<> PhotoCrop::_decode() {
    QPointer self(this);
    const double dpr = std::max(1.0, devicePixelRatioF());
    // The toolkit's GIF reader is not safe off the UI thread here: a GIF's first frame is read
    // in place (it is small next to a photo's decode); every other picture decodes on a worker.
    Decoded decoded;
    if (imageExtFor(_bytes) == QLatin1String("gif")) decoded = decodeForFrame(_bytes, _g.cropW(), _g.cropH(), dpr);
    else decoded = co_await QtConcurrent::run(&decodeForFrame, _bytes, _g.cropW(), _g.cropH(), dpr);
    // Members may be touched after the wait only if the dialog still exists; the pointer itself
    // lives in the coroutine's frame.
    if (!self) co_return;
    if (decoded.preview.isNull()) {
        _failed = true;
    } else {
        _g.srcW = decoded.srcW;
        _g.srcH = decoded.srcH;
        _frames = decoded.frames;
        static_cast<CropFrame *>(_frame)->setPreview(decoded.preview);
    }
    _refresh();
}

QCoro::Task<> PhotoCrop::_save() {
    QPointer self(this);
    // Set before the first wait, so whatever runs while the worker is busy already sees it. It is
    // not cleared here, as both outcomes end in _finish().
    _busy = true;
    _refresh();
    std::optional<QByteArray> result;
    if (isAnimated()) {
        const QRect r = _g.sourceCropRect();
        // The job is a named local: this compiler destroys a braced temporary inside a co_await
        // expression twice, which released the shared bytes one time too many.
        GifCropJob job{.bytes = _bytes, .x = r.x(), .y = r.y(), .width = r.width(), .height = r.height()};
        result = co_await QtConcurrent::run(&tryCropGif, std::move(job));
    } else {
        // The geometry is copied at this moment; zooming or panning during the render no longer
        // changes the result.
        result = co_await QtConcurrent::run(&tryRender, _bytes, _g);
    }
    if (!self) co_return;
    // An empty array counts as a failure just like none. The user gets a toast and the dialog
    // still closes, reporting no result.
    if (!result || result->isEmpty()) {
        qCWarning(lcView) << "photo crop failed";
        _state.showToast(l10n::tr("Не удалось обработать фото"));
        result.reset();
    }
    _finish(std::move(result));
}

void PhotoCrop::_finish(std::optional<QByteArray> result) {
    if (_done) return;
    // Set before the callback and the pop, so that a second call from either, or the destructor,
    // reports nothing more.
    _done = true;
    if (onFinished) onFinished(result);
    // Only a dialog that is a route above the navigator's first one is popped; used elsewhere, it
    // just calls onFinished. A cancelled dialog pops with an invalid QVariant, which
    // showPhotoCrop() turns into none.
    if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
        navigator->maybePop(result ? QVariant(*result) : QVariant());
}

void PhotoCrop::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    QColor scrim = t.scrim;
    scrim.setAlphaF(float(scrim.alphaF() * _fade.currentValue().toDouble()));
    p.fillRect(rect(), scrim);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_fade.currentValue().toDouble());
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelStrong);
    // The half pixel inset puts the 1 px border on pixel centres, so it is drawn sharp and inside
    // the card's rectangle.
    p.drawRoundedRect(QRectF(_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

void PhotoCrop::resizeEvent(QResizeEvent *) { _placeCard(); }

void PhotoCrop::_placeCard() {
    // The hint's height changes with its text (the error wraps): measure the card afresh.
    _card->layout()->invalidate();
    const int forWidth = _card->layout()->heightForWidth(int(kCardWidth));
    // heightForWidth() gives -1 when nothing in the layout depends on the width; the minimum
    // height then decides. In a window 1000 px wide the card's left edge is at (1000 - 360) / 2 =
    // 320.
    const int h = std::max(forWidth, _card->layout()->minimumSize().height());
    _card->setGeometry(int((width() - kCardWidth) / 2), int((height() - h) / 2), int(kCardWidth), h);
}

void PhotoCrop::mousePressEvent(QMouseEvent *event) {
    // Cancelling takes a left press and a release that are both outside the card, so a drag that
    // begins on the card and ends on the scrim doesn't close the dialog.
    _barrierPressed = event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint());
    event->accept();
}

void PhotoCrop::mouseReleaseEvent(QMouseEvent *event) {
    // The barrier dismisses; presses inside the card stay there.
    if (_barrierPressed && !cardRect().contains(event->position().toPoint())) cancel();
    _barrierPressed = false;
}

void PhotoCrop::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace photocrop

QCoro::Task<std::optional<QByteArray>> showPhotoCrop(QWidget *context, QByteArray bytes, bool round, double aspect) {
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!navigator || !state) co_return std::nullopt;
    auto *dialog = new photocrop::PhotoCrop(*state, std::move(bytes), round, aspect);
    // Runs on a later turn of the event loop, after push() has been called, so that Escape reaches
    // keyPressEvent(). With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, dialog, [dialog] { dialog->setFocus(); });
    const QVariant result = co_await navigator->push(dialog, RootNavigator::RouteKind::popup);
    // The type tells the outcomes apart: only a saved picture is a QByteArray, and whatever else
    // the route ends with means no picture.
    if (result.typeId() != QMetaType::QByteArray) co_return std::nullopt;
    co_return result.toByteArray();
}
