// Draws the flag sprite sheet "assets/emoji/flags.png" from the colour-emoji font at build time:
// a grid of 64 x 64 cells, 16 columns and 17 rows, one flag per region code in sheet order.
//     flag_sheet <font.ttf> <out.png>

#include "widgets/flag_sheet_codes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

namespace {

constexpr int kCell = 64;
constexpr int kColumns = 16;
constexpr int kRows = 17;
constexpr double kInset = 2.0;  // keeps neighbouring flags from touching when scaled

// The two regional indicator symbols of a two-letter code.
QString flagEmoji(QStringView code) {
    QString out;
    for (QChar c : code) {
        const char32_t cp = 0x1F1E6 + (c.unicode() - u'A');
        out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        err << "usage: flag_sheet <font.ttf> <out.png>\n";
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(args.at(1));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        err << "flag_sheet: cannot load " << args.at(1) << "\n";
        return 1;
    }

    QImage sheet(kColumns * kCell, kRows * kCell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    QFont font(families.first());
    font.setPixelSize(109);  // the font's own bitmap size: scaled down once, below
    const QFontMetricsF metrics(font);
    const QStringList &codes = flagSheetCodes();
    for (int k = 0; k < codes.size(); ++k) {
        const QString text = flagEmoji(codes.at(k));
        const QRectF bounds = metrics.boundingRect(text);
        if (bounds.isEmpty()) continue;
        // Draw at the font's size into a scratch image, then fit it into the cell.
        QImage glyph(bounds.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            QPainter g(&glyph);
            g.setFont(font);
            g.drawText(QPointF(2 - bounds.left(), 2 - bounds.top()), text);
        }
        const QRectF cell((k % kColumns) * kCell + kInset, (k / kColumns) * kCell + kInset, kCell - 2 * kInset,
                          kCell - 2 * kInset);
        const double scale = std::min(cell.width() / glyph.width(), cell.height() / glyph.height());
        const QSizeF drawn(glyph.width() * scale, glyph.height() * scale);
        const QRectF target(cell.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        p.drawImage(target, glyph);
    }
    p.end();
    if (!sheet.save(args.at(2))) {
        err << "flag_sheet: cannot write " << args.at(2) << "\n";
        return 1;
    }
    return 0;
}
