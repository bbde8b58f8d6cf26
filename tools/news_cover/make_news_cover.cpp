// Draws the cover of the collectible-gifts release note: a dusk gradient with falling leaves and
// three wrapped gift boxes, 1600 × 900 (or scaled to the size given), written as WebP.
//     make_news_cover assets/news/autumn_gifts.webp
//     make_news_cover assets/whats_new/gifts.webp 480 270

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The outline is built around the origin, tip at -size and foot at +size, with the second curve
// mirroring the first, so the translation and rotation alone place it. The save and restore pair
// keeps that transform and the vein's pen from reaching the next shape.
void leaf(QPainter &p, QPointF at, double size, double angle, QColor colour) {
    p.save();
    p.translate(at);
    p.rotate(angle);
    QPainterPath path(QPointF(0, -size));
    path.cubicTo(QPointF(size * 0.8, -size * 0.5), QPointF(size * 0.6, size * 0.6), QPointF(0, size));
    path.cubicTo(QPointF(-size * 0.6, size * 0.6), QPointF(-size * 0.8, -size * 0.5), QPointF(0, -size));
    p.fillPath(path, colour);
    p.setPen(QPen(colour.darker(140), size * 0.06));
    p.drawLine(QPointF(0, -size * 0.9), QPointF(0, size * 0.9));
    p.restore();
}

void gift(QPainter &p, QRectF box, QColor wrap, QColor ribbon) {
    QLinearGradient shade(box.topLeft(), box.bottomRight());
    shade.setColorAt(0, wrap.lighter(125));
    shade.setColorAt(1, wrap.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(box, box.width() * 0.06, box.width() * 0.06);
    // The lid overhangs the body by 5% of its width on either side and overlaps its top by 4% of
    // its height: a 230 high box at y 470 gets a lid from 428.6 to 479.2, which leaves no gap.
    const QRectF lid(box.left() - box.width() * 0.05, box.top() - box.height() * 0.18, box.width() * 1.1,
                     box.height() * 0.22);
    p.setBrush(wrap.lighter(140));
    p.drawRoundedRect(lid, lid.height() * 0.2, lid.height() * 0.2);
    p.setBrush(ribbon);
    p.drawRect(QRectF(box.center().x() - box.width() * 0.07, lid.top(), box.width() * 0.14, box.bottom() - lid.top()));
    const QPointF knot(box.center().x(), lid.top());
    // Each loop starts and ends at the knot; the sign of side mirrors it.
    for (int side : {-1, 1}) {
        QPainterPath bow(knot);
        bow.cubicTo(knot + QPointF(side * box.width() * 0.35, -box.height() * 0.45),
                    knot + QPointF(side * box.width() * 0.45, box.height() * 0.05), knot);
        p.drawPath(bow);
    }
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_news_cover OUT.webp [WIDTH HEIGHT]\n");
        return 2;
    }
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 900);
    sky.setColorAt(0, QColor(0x2A, 0x1F, 0x52));
    sky.setColorAt(0.6, QColor(0x6B, 0x2E, 0x4F));
    sky.setColorAt(1, QColor(0xC2, 0x5B, 0x2E));
    p.fillRect(image.rect(), sky);
    QRadialGradient glow(QPointF(800, 560), 620);
    glow.setColorAt(0, QColor(255, 190, 110, 120));
    // Same colour at zero alpha, so the glow fades out without a rim.
    glow.setColorAt(1, QColor(255, 190, 110, 0));
    p.fillRect(image.rect(), glow);
    // Leaves on a fixed pattern, so that every run draws the same picture.
    const QColor leaves[] = {QColor(0xE8, 0x8A, 0x2E), QColor(0xD4, 0x4E, 0x2A), QColor(0xF2, 0xC1, 0x4E)};
    for (int i = 0; i < 46; ++i) {
        // Steps taken modulo the area scatter the leaves without random numbers: leaf 5 lands at x
        // = 1825 - 1600 = 225 and y = 1095 - 820 = 275.
        const double x = std::fmod(i * 347.0 + 90, 1600.0);
        const double y = std::fmod(i * 211.0 + 40, 820.0);
        QColor c = leaves[i % 3];
        // The alpha stays within 150 to 249.
        c.setAlpha(150 + (i * 37) % 100);
        leaf(p, QPointF(x, y), 14 + (i * 13) % 22, (i * 53) % 360, c);
    }
    // The three boxes share the bottom edge y = 700, where the dark floor strip begins. Order
    // matters: the middle box covers the edge of the left one's lid, which reaches x = 711.5.
    gift(p, QRectF(470, 470, 230, 230), QColor(0x7C, 0x5C, 0xFF), QColor(0xF2, 0xC1, 0x4E));
    gift(p, QRectF(700, 380, 300, 320), QColor(0xD4, 0x4E, 0x2A), QColor(0xFF, 0xF1, 0xD6));
    gift(p, QRectF(1020, 500, 200, 200), QColor(0x2E, 0x9E, 0x8A), QColor(0xF4, 0xF1, 0xFF));
    p.fillRect(QRectF(0, 700, 1600, 200), QColor(0x1A, 0x10, 0x22, 200));
    // Painting has to end before the image is replaced by its scaled copy below.
    p.end();
    if (argc == 4) {
        const int width = std::atoi(argv[2]);
        const int height = std::atoi(argv[3]);
        // Text that is not a number becomes 0 in atoi and is turned down here too.
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "make_news_cover: bad size\n");
            return 2;
        }
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "webp");
    writer.setQuality(82);
    if (!writer.write(image)) {
        std::fprintf(stderr, "make_news_cover: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
