// Draws the name-badge images of assets/badges/ with QPainter: original, simple marks on a
// coloured seal, 96 x 96 pixels with transparent corners.
//     make_badges <folder>
// The output is kept in the repository; rerun after changing a drawing.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

// Paints each entry of the badge table into its own transparent square image and saves it as a PNG
// in the folder given on the command line. An entry pairs a file name with a drawing function,
// which builds an outline, has it filled and shaded as the seal, then puts a white mark on top.
// That order matters, because the seal fill would cover a mark drawn earlier. The loop in main
// gives each drawing a fresh painter, so pen and brush settings do not carry over between badges.
constexpr int kSize = 96;
constexpr double kPi = 3.14159265358979323846;

// Traces a wavy circle whose radius swings between inner and outer once per lobe, with 24 segments
// each: 12 lobes give 288 segments. The angle starts at -90 degrees, the top of the image since y
// grows downwards. A crest sits exactly there only when lobes is a multiple of 4, as with 12 and
// 8.
QPainterPath scallop(QPointF c, double outer, double inner, int lobes) {
    QPainterPath p;
    const int steps = lobes * 24;
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * kPi * i / steps - kPi / 2;
        const double r = inner + (outer - inner) * (0.5 + 0.5 * std::cos(a * lobes));
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) p.moveTo(pt);
        else p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// Alternates outer and inner vertices, beginning with an outer one at the top. Five points give
// ten vertices, 36 degrees apart.
QPainterPath star(QPointF c, double outer, double inner, int points) {
    QPainterPath p;
    for (int k = 0; k < points * 2; ++k) {
        const double r = k % 2 == 0 ? outer : inner;
        const double a = kPi * k / points - kPi / 2;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (k == 0) p.moveTo(pt);
        else p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// Expects a painter without a brush, as a new one is: drawPath would otherwise fill the shape
// again over its gradient. The gradient runs over the full image height, not the height of the
// shape.
void seal(QPainter &p, const QPainterPath &shape, QColor top, QColor bottom) {
    QLinearGradient g(0, 0, 0, kSize);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(shape, g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    p.drawPath(shape);
    // A soft highlight on the upper half.
    QLinearGradient shine(0, 8, 0, kSize / 2.0);
    // The highlight fades to nothing at y = 48, where the filled rectangle ends, so no edge shows
    // across the middle.
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    // Save and restore keep the clip from cutting into the mark drawn afterwards.
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, kSize, kSize / 2.0), shine);
    p.restore();
}

QPen markPen(double width) { return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void check(QPainter &p) {
    p.setPen(markPen(9));
    // With a brush set, drawPath would also fill the open path as a triangle.
    p.setBrush(Qt::NoBrush);
    QPainterPath m;
    m.moveTo(30, 50);
    m.lineTo(43, 63);
    m.lineTo(67, 36);
    p.drawPath(m);
}

const QPointF kCentre(kSize / 2.0, kSize / 2.0);

struct Badge {
    const char *name;
    std::function<void(QPainter &)> draw;
};

const Badge kBadges[] = {
    {"identity",
     [](QPainter &p) {
         seal(p, scallop(kCentre, 46, 40, 12), QColor(0x60, 0xA5, 0xFA), QColor(0x25, 0x63, 0xEB));
         check(p);
     }},
    {"notable",
     [](QPainter &p) {
         QPainterPath circle;
         circle.addEllipse(kCentre, 44, 44);
         seal(p, circle, QColor(0xC0, 0x84, 0xFC), QColor(0x7E, 0x22, 0xCE));
         p.fillPath(star(kCentre, 28, 12, 5), Qt::white);
     }},
    {"sponsor",
     [](QPainter &p) {
         QPainterPath diamond;
         diamond.moveTo(48, 3);
         diamond.lineTo(93, 48);
         diamond.lineTo(48, 93);
         diamond.lineTo(3, 48);
         diamond.closeSubpath();
         seal(p, diamond, QColor(0xFC, 0xD3, 0x4D), QColor(0xD9, 0x77, 0x06));
         QPainterPath heart;
         heart.moveTo(48, 66);
         // The two curves mirror each other about x = 48: control points 20 and 30 answer 76 and
         // 66.
         heart.cubicTo(20, 48, 30, 24, 48, 38);
         heart.cubicTo(66, 24, 76, 48, 48, 66);
         p.fillPath(heart, Qt::white);
     }},
    {"moderator",
     [](QPainter &p) {
         QPainterPath shield;
         shield.moveTo(48, 4);
         shield.cubicTo(64, 12, 78, 14, 88, 14);
         shield.cubicTo(88, 56, 74, 80, 48, 92);
         shield.cubicTo(22, 80, 8, 56, 8, 14);
         shield.cubicTo(18, 14, 32, 12, 48, 4);
         seal(p, shield, QColor(0x6E, 0xE7, 0xB7), QColor(0x05, 0x96, 0x69));
         check(p);
     }},
    {"partner",
     [](QPainter &p) {
         QPainterPath rounded;
         rounded.addRoundedRect(QRectF(4, 4, 88, 88), 26, 26);
         seal(p, rounded, QColor(0xF4, 0x72, 0xB6), QColor(0xBE, 0x18, 0x5D));
         p.setPen(markPen(7));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(38, 48), 16, 16);
         p.drawEllipse(QPointF(58, 48), 16, 16);
     }},
    {"owner",
     [](QPainter &p) {
         QPainterPath circle;
         circle.addEllipse(kCentre, 44, 44);
         seal(p, circle, QColor(0x67, 0xE8, 0xF9), QColor(0x08, 0x91, 0xB2));
         QPainterPath crown;
         crown.moveTo(24, 64);
         crown.lineTo(22, 34);
         crown.lineTo(36, 46);
         crown.lineTo(48, 28);
         crown.lineTo(60, 46);
         crown.lineTo(74, 34);
         crown.lineTo(72, 64);
         crown.closeSubpath();
         p.fillPath(crown, Qt::white);
         p.fillRect(QRectF(24, 68, 48, 6), Qt::white);
     }},
    // The mark of official communities.
    {"mirel_chat",
     [](QPainter &p) {
         seal(p, scallop(kCentre, 46, 38, 8), QColor(0x8B, 0x7B, 0xFF), QColor(0x4F, 0x46, 0xE5));
         check(p);
     }},
};

}  // namespace

int main(int argc, char **argv) {
    // Must come before the application object, which picks its platform plugin when constructed. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: make_badges <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    for (const Badge &badge : kBadges) {
        QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        badge.draw(p);
        // The painter has to let go of the image before it is saved.
        p.end();
        const QString file = folder.filePath(QLatin1String(badge.name) + QStringLiteral(".png"));
        // A folder that could not be created also ends here, with exit code 1; badges saved
        // earlier in the loop stay on disk.
        if (!image.save(file)) {
            err << "make_badges: cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
