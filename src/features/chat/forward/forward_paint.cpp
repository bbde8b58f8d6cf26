/*
 * Drawing and styling helpers for the forward views. The label and font helpers take their sizes
 * and colours from the caller, so a theme change means calling them again. The two painting
 * functions save and restore the painter, leaving its state as they found it. An avatar without a
 * photo is rendered once into the application-wide pixmap cache and drawn from there afterwards,
 * while photos and the switch are drawn directly on each call.
 */
#include "features/chat/forward/forward_paint.h"

#include "features/chat/forward/forward_metrics.h"
#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/blur.h"
#include "widgets/glass_surface.h"
#include "widgets/svg_icon.h"

#include <QLabel>

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace forward_paint {

namespace {

constexpr double kIconShare = 0.5;
constexpr double kIconStroke = 1.8;

QPainterPath roundedPath(const QRectF &box, double radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

}  // namespace

// The empty colour is harmless because the text style is built just to read its font back; callers
// set the colour separately.
QFont font(const ThemeTokens &t, double size, int weight) {
    return ts(QColor(), {.size = size * t.fontScale, .weight = weight}).font();
}

QLabel *plainLabel(QWidget *parent, const char *objectName) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    // Without this, Qt would guess the format, and a chat or author name that looks like markup
    // would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    // Clicks pass through to the widget beneath, which lets such a label serve as the face of a
    // button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void styleLabel(QLabel *label, const QFont &font, const QColor &color) {
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// The panel's shadows must be set before this call, since the widget is enlarged by their extents.
// Each side takes the largest extent of all shadows: a 400 by 300 box at (100, 50) with extents of
// 20 left and right, 10 above and 30 below gives a widget at (80, 40) of 440 by 340.
void placePanel(GlassPanel &panel, const QRectF &box) {
    QMarginsF margins;
    for (const BoxShadow &s : panel.args().shadows) {
        const QMarginsF e = shadowExtent(s);
        margins = QMarginsF(std::max(margins.left(), e.left()), std::max(margins.top(), e.top()),
                            std::max(margins.right(), e.right()), std::max(margins.bottom(), e.bottom()));
    }
    panel.setGeometry(box.marginsAdded(margins).toAlignedRect());
}

void roundedAvatar(QPainter &p, const QRectF &box, double radius, const AvatarFace &face) {
    if (box.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!face.photo.isNull()) {
        const QSizeF source = face.photo.size();
        // The larger ratio makes the photo cover the box, and the excess is cut evenly from both
        // sides. A 200 by 100 photo in a 50 by 50 box gives a scale of 0.5, a 100 by 100 crop and
        // a left offset of 50.
        const double scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF cropped(box.width() / scale, box.height() / scale);
        const QRectF from(QPointF((source.width() - cropped.width()) / 2, (source.height() - cropped.height()) / 2),
                          cropped);
        // Intersecting keeps a clip the caller has already set, such as that of a scrolled list.
        p.setClipPath(roundedPath(box, radius), Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, face.photo, from);
        p.restore();
        return;
    }
    // The gradient and its glyph are drawn once per look and pixel ratio.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The icon and gradient go in with one two-argument call and the initials are appended last,
    // so a percent sign in them is not taken for a placeholder.
    const QString key = QStringLiteral("hadrel.forward.avatar:%1:%2:%3:%4:%5:%6:")
                            .arg(box.width())
                            .arg(radius)
                            .arg(face.textSize)
                            .arg(dpr)
                            .arg(face.icon, face.av) +
                        face.initials;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // The image is sized in device pixels, rounded up so that a fraction is not cut off: 45
        // units at a ratio of 1.25 need 57 pixels. Scaling the painter below lets the drawing stay
        // in logical units.
        QImage image(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setRenderHint(QPainter::TextAntialiasing);
            ip.scale(dpr, dpr);
            const QRectF local(0, 0, box.width(), box.height());
            ip.fillPath(roundedPath(local, radius), Css::linear(face.av).toQt(local));
            if (!face.icon.isEmpty()) {
                const double s = std::min(local.width(), local.height()) * kIconShare;
                SvgIcon::paint(ip, QRectF(local.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                               {.path = face.icon, .size = s, .color = fixed::kOnColor, .strokeWidth = kIconStroke});
            } else {
                ip.setFont(ts(fixed::kOnColor, {.size = face.textSize, .weight = 700}).font());
                ip.setPen(fixed::kOnColor);
                ip.drawText(local, Qt::AlignCenter, face.initials);
            }
        }
        pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, pixmap);
    }
    p.drawPixmap(box.topLeft(), pixmap);
    p.restore();
}

void switchPill(QPainter &p, const QRectF &box, bool on, const ThemeTokens &t) {
    using namespace forward_metrics;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.accent : t.border);
    p.drawRoundedRect(box, kSwitchRadius, kSwitchRadius);
    // Both ends use the same inset, so the knob keeps an equal distance to the edge whether the
    // switch is on or off.
    const double x = on ? box.right() - kKnobInset - kKnob : box.left() + kKnobInset;
    p.setBrush(fixed::kThumb);
    p.drawEllipse(QRectF(x, box.center().y() - kKnob / 2, kKnob, kKnob));
    p.restore();
}

}  // namespace forward_paint
