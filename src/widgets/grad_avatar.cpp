/*
 * Draws a round avatar from a loaded photo or, without one, from a gradient disc with an icon or
 * initials, and keeps photos for lists that paint their own rows. New arguments, showing and
 * screen changes all lead to _refresh, which starts a load only when the wanted request differs
 * from the last. The answer lands in _photo, and paintEvent chooses photo or fallback by whether
 * that image is null. Rendered fallbacks are shared through QPixmapCache.
 */
#include "widgets/grad_avatar.h"

#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace {

constexpr double kDefaultFontFactor = 0.31;
constexpr double kIconFactor = 0.5;
constexpr double kIconStroke = 1.8;
constexpr int kMaxDecodePx = 4096;

}  // namespace

// With version 3, "a.png" becomes "a.png?v=3" and "a.png?s=1" becomes "a.png?s=1&v=3"; a negative
// version counts as none.
QString avatar::versionedUrl(const QString &url, int version) {
    if (version <= 0) return url;
    return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&v=") : QStringLiteral("?v=")) +
           QString::number(version);
}

int avatar::decodeWidth(double size, std::optional<double> decodeSize, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // A size of 33 at ratio 1.25 gives 41.25, so 42 pixels. The clamp below works on the double,
    // so a huge size is cut before the conversion to int could overflow.
    const double px = std::ceil(decodeSize.value_or(size) * ratio);
    return int(std::clamp(px, 1.0, double(kMaxDecodePx)));
}

std::optional<int> avatar::sizeVariant(int decodeWidth) {
    if (decodeWidth <= 160) return 160;
    if (decodeWidth <= 512) return 512;
    return std::nullopt;
}

GradAvatar::GradAvatar(GradAvatarArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    setAttribute(Qt::WA_TranslucentBackground);
    _refresh();
}

void GradAvatar::setArgs(GradAvatarArgs args) {
    if (args == _args) return;
    // Compared before the move below replaces the old size.
    const bool resized = args.size != _args.size;
    _args = std::move(args);
    if (resized) updateGeometry();
    _refresh();
    update();
}

QSize GradAvatar::sizeHint() const {
    const int side = int(std::ceil(_args.size));
    return {side, side};
}

std::optional<AvatarPhotoRequest> GradAvatar::photoRequest() const {
    if (!_args.avatarUrl || _args.avatarUrl->isEmpty() || !_args.photos) return std::nullopt;
    const int width = avatar::decodeWidth(_args.size, _args.decodeSize, devicePixelRatioF());
    return AvatarPhotoRequest{avatar::versionedUrl(_args.photos->absoluteUrl(*_args.avatarUrl), _args.version),
                              avatar::sizeVariant(width), width};
}

void GradAvatar::_refresh() {
    const auto request = photoRequest();
    if (request == _requested) return;
    _requested = request;
    // The token moves on even when no photo is wanted, so a late answer to the previous request
    // cannot bring its photo back. It is set before load, which may answer at once.
    const quint64 token = ++_loadToken;
    if (!request) {
        _photo = QImage();
        return;
    }
    QPointer<GradAvatar> self(this);
    _args.photos->load(*request, this, [self, token](const QImage &image) {
        // A superseded request's late answer is dropped.
        if (!self || token != self->_loadToken) return;
        if (image.isNull()) {
            self->_photo = QImage();  // a failed load shows the fallback, never a broken image
        } else {
            self->_photo = image;
        }
        self->update();
    });
}

// The ratio read in the constructor, before the widget is on a screen, may differ from the one it
// is shown at. An unchanged request costs only a comparison.
void GradAvatar::showEvent(QShowEvent *) { _refresh(); }

void GradAvatar::changeEvent(QEvent *event) {
    // A move to a screen of another pixel ratio changes the decode width.
    if (event->type() == QEvent::ScreenChangeInternal) _refresh();
    QWidget::changeEvent(event);
}

void GradAvatar::paintPhoto(QPainter &painter, const QRectF &box, const QImage &photo) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(box);
    // Intersecting keeps the clip the caller has already set.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(box, photo);
    painter.restore();
}

void GradAvatar::paintFallback(QPainter &painter, QPointF topLeft, const GradAvatarArgs &a) {
    if (a.size <= 0) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key holds what the picture depends on, with -1 for an unset font size. An argument that
    // newly affects the drawing must join it, or a stale pixmap would be found.
    const QString key = QStringLiteral("hadrel.avatar:%1:%2:%3:%4:%5:")
                            .arg(a.size)
                            .arg(a.fontSize.value_or(-1))
                            .arg(dpr)
                            .arg(a.icon ? *a.icon : QString())
                            .arg(a.av) +
                        a.txt;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const int side = int(std::ceil(a.size * dpr));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is moved into the pixmap.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(dpr, dpr);
            const QRectF box(0, 0, a.size, a.size);
            QPainterPath circle;
            circle.addEllipse(box);
            p.fillPath(circle, Css::linear(a.av).toQt(box));
            if (a.icon) {
                const double s = a.size * kIconFactor;
                SvgIcon::paint(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                               {.path = *a.icon,
                                .size = s,
                                .color = fixed::kOnColor,
                                .strokeWidth = kIconStroke,
                                .fill = false,
                                .viewBox = QStringLiteral("0 0 24 24")});
            } else if (!a.txt.isEmpty()) {
                const TextStyle style =
                    ts(fixed::kOnColor, {.size = a.fontSize.value_or(a.size * kDefaultFontFactor), .weight = 600});
                p.setFont(style.font());
                p.setPen(style.color);
                p.drawText(box, Qt::AlignCenter, a.txt);
            }
        }
        pixmap = QPixmap::fromImage(std::move(image));
        // A 40 wide avatar at ratio 1.5 is 60 pixels; with the ratio set it still covers 40 units
        // when drawn.
        pixmap.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(topLeft, pixmap);
}

void GradAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (_photo.isNull()) {
        paintFallback(p, QPointF(0, 0), _args);
        return;
    }
    // The photo covers the square, clipped to the circle.
    const QRectF box(0, 0, _args.size, _args.size);
    const QSizeF source = _photo.size();
    // The larger ratio makes the photo fill the box, and the excess is cut evenly from both sides.
    // For a 300x200 photo in a 40 box, the scale is 0.2, the crop 200x200 and its left edge 50.
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF cropped(box.width() / scale, box.height() / scale);
    const QRectF from(QPointF((source.width() - cropped.width()) / 2, (source.height() - cropped.height()) / 2),
                      cropped);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, _photo, from);
}

void RowPhotos::setSource(AvatarPhotoSource *source, QObject *context,
                          std::function<void(const QString &url)> arrived) {
    _source = source;
    _context = context;
    _arrived = std::move(arrived);
}

QImage RowPhotos::photo(const QString &url, double size) {
    if (const auto found = _cache.constFind(url); found != _cache.constEnd()) return *found;
    if (!_source || !_context || _asked.contains(url)) return {};
    // Marked before the load, so repaints meanwhile do not ask again; a failed address stays
    // marked too.
    _asked.insert(url);
    // No widget is at hand to give a pixel ratio, so 2 is assumed: a 32 wide avatar decodes at 64
    // pixels.
    const int width = avatar::decodeWidth(size, std::nullopt, 2.0);
    const AvatarPhotoRequest request{_source->absoluteUrl(url), avatar::sizeVariant(width), width};
    QPointer<QObject> guard(_context);
    _source->load(request, _context, [this, guard, url](const QImage &image) {
        if (!guard || image.isNull()) return;  // a photo that cannot be had leaves the initials
        // Stored before the list is told, so a repaint from there finds it.
        _cache.insert(url, image);
        if (_arrived) _arrived(url);
    });
    // Already filled when the source answered within load, otherwise a null image.
    return _cache.value(url);
}
