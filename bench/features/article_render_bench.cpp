// A 20-page Markdown article (paragraphs, three tables, ten formulas, code, three 4000 × 3000
// JPEG photos) rendered whole, against a reference that does the same necessary work without
// the article's own reading and layout: the same scaled decodes and PNG encodes, the pictures
// drawn, and the same amount of text drawn onto a QPdfWriter as QTextLayout lines. The floor row
// is the decodes and encodes alone.

#include "features/articles/article_flow.h"
#include "features/articles/articles.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <benchmark/benchmark.h>

namespace article_render_bench {

using namespace Qt::StringLiterals;

// The seed sets both gradient hues, so each picture gets its own colours: seed 3 gives 270 and
// (270 + 140) % 360 = 50. The result is an encoded JPEG, so whoever uses it has to pay for the
// decode.
QByteArray photo(int seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor::fromHsv(seed * 90 % 360, 180, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 90 + 140) % 360, 160, 120));
    p.fillRect(image.rect(), gradient);
    // The moduli keep every 200-pixel square inside the 4000 × 3000 image, and the hue i * 6 ends
    // at 354, within the 0 to 359 that fromHsv accepts.
    for (int i = 0; i < 60; ++i)
        p.fillRect(QRect((i * 331 + seed * 97) % 3800, (i * 173) % 2800, 200, 200), QColor::fromHsv(i * 6, 200, 200));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

const QList<QByteArray> &photos() {
    // Encoded on the first call and kept, so all the benchmarks work on the same bytes.
    static const QList<QByteArray> list{photo(1), photo(2), photo(3)};
    return list;
}

const QString &article() {
    static const QString text = [] {
        QString out;
        const QString paragraph =
            u"Абзац статьи с **жирным** словом, *курсивом*, `кодом` и [ссылкой](https://example.org), достаточно "
            u"длинный, чтобы занять несколько строк на странице формата A4 и перенестись по словам.\n\n"_s;
        for (int section = 1; section <= 10; ++section) {
            out += u"## Раздел %1\n\n"_s.arg(section);
            for (int i = 0; i < 26; ++i) out += paragraph;
            // The section number is the exponent, so no two formulas are the same.
            out += u"<math><mfrac><mi>a</mi><mi>b</mi></mfrac><mo>=</mo><msup><mi>x</mi><mn>%1</mn></msup></math>\n\n"_s
                       .arg(section);
            if (section % 3 == 1) {
                out += u"| Неделя | Число | Готово |\n| --- | --- | --- |\n"_s;
                for (int r = 0; r < 25; ++r) out += u"| %1 | %2 | да |\n"_s.arg(r).arg(r * 7);
                out += u"\n"_s;
            }
            // Sections 2, 5 and 8 get a picture, and section / 3 + 1 turns them into photo numbers
            // 1, 2 and 3, as many as photos() holds.
            if (section % 3 == 2) out += u"![Фото](photo:%1)\n\n"_s.arg(section / 3 + 1);
            if (section == 5) out += u"```\nint main() {\n    return 0;\n}\n```\n\n"_s;
        }
        return out;
    }();
    return text;
}

void BM_ArticleRender(benchmark::State &state) {
    int pages = 0;
    for (auto _ : state) {
        const QByteArray pdf = renderArticleNow(false, photos(), false, article(), u"Описание"_s, u"Статья"_s);
        // The [^s] keeps out the page tree's own /Type /Pages entry, so only single pages are
        // counted. Latin-1 maps each byte to one character, which lets the binary PDF be searched
        // as text.
        static const QRegularExpression page(u"/Type\\s*/Page[^s]"_s);
        pages = int(QString::fromLatin1(pdf).count(page));
        benchmark::DoNotOptimize(pdf.size());
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ArticleRender)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Reference(benchmark::State &state) {
    for (auto _ : state) {
        QList<QImage> pictures;
        for (const QByteArray &jpeg : photos()) pictures.append(QImage::fromData(article::pictureAsPng(jpeg), "PNG"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dpi one device unit is one point, so the numbers below are points on an A4 page of
        // about 595 × 842: margins of 44 leave 595 - 88 = 507 across and 842 - 88 = 754 down.
        writer.setResolution(72);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter(&writer);
        QFont font(u"Inter"_s);
        font.setPointSizeF(12);
        // QTextLayout lays out a single paragraph, so the line breaks become spaces and the whole
        // article wraps as one run. Passing the writer makes the font metrics those of the PDF
        // device.
        QTextLayout layout(QString(article()).replace(u'\n', u' '), font, &writer);
        layout.beginLayout();
        // createLine returns an invalid line once the text is used up. Each line needs its width
        // before the next is created, because the width decides where the next one starts.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(507);
        layout.endLayout();
        double y = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // y is the height already used on this page, so a line that would pass the bottom
            // margin starts a new page at the top.
            if (y + line.height() > 754) {
                writer.newPage();
                y = 0;
            }
            // draw adds the line's own position to the point it is given, so line.y() is taken off
            // and y alone places the line.
            line.draw(&painter, QPointF(44, 44 + y - line.y()));
            y += line.height();
        }
        for (const QImage &picture : pictures) {
            writer.newPage();
            painter.drawImage(QRectF(44, 44, 507, 380), picture);
        }
        // Ending the painter completes the PDF in the buffer, so the size read next is that of the
        // finished document.
        painter.end();
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorDecodesAndEncodes(benchmark::State &state) {
    for (auto _ : state)
        for (const QByteArray &jpeg : photos()) benchmark::DoNotOptimize(article::pictureAsPng(jpeg).size());
}
BENCHMARK(BM_FloorDecodesAndEncodes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace article_render_bench
