/*
 * Makes five small demo documents, three PDFs and two texts, and tells their sizes. demoFile()
 * builds the bytes anew for each matching path, and demoFileSize() runs it once over the five to
 * fill a table that later calls only read. A new document therefore needs a branch in the first
 * and a place in the second's list.
 */
#include "demo_files.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>

#include <array>

namespace local_backend {

namespace demo_files {

// A one-page PDF with the document's title and a few numbered lines.
QByteArray onePagePdf(const QString &title, const QString &line) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setTitle(title);
    QPainter p(&writer);
    QFont heading(QStringLiteral("Inter"));
    heading.setPixelSize(24);
    heading.setBold(true);
    QFont body(QStringLiteral("Inter"));
    body.setPixelSize(13);
    p.setFont(heading);
    p.drawText(QPointF(48, 80), title);
    p.setFont(body);
    // `line` must contain %1, which takes the numbers 1 to 12; the lines run from y 142 to 384.
    for (int i = 1; i <= 12; ++i) p.drawText(QPointF(48, 120 + i * 22), line.arg(i));
    // The PDF is complete only once the painter has ended, so this comes before `out` is returned.
    p.end();
    return out;
}

QByteArray estimate() {
    // The total is written out, not computed: 45000 + 62000 + 8500 = 115500. Change it along with
    // the rows.
    return QStringLiteral(
               "Статья;Сумма, ₽\nАренда "
               "зала;45000\nКейтеринг;62000\nПечать;8500\nИтого;115500\n")
        .toUtf8();
}

QByteArray shopping() { return QStringLiteral("Хлеб\nМолоко\nСыр\nЯблоки\nКофе в зёрнах\nБатарейки AA\n").toUtf8(); }

}  // namespace demo_files

std::optional<std::pair<QByteArray, QByteArray>> demoFile(const QString &path) {
    const auto is = [&path](const DemoFile &file) { return path == QLatin1String(file.path); };
    if (is(kDemoReport))
        return std::pair{
            demo_files::onePagePdf(QStringLiteral("Отчёт за квартал"), QStringLiteral("Показатель %1: в плане.")),
            QByteArray(kDemoReport.mime)};
    if (is(kDemoTrip))
        return std::pair{
            demo_files::onePagePdf(QStringLiteral("План поездки"), QStringLiteral("День %1: прогулка и музей.")),
            QByteArray(kDemoTrip.mime)};
    if (is(kDemoMinutes))
        return std::pair{
            demo_files::onePagePdf(QStringLiteral("Протокол встречи"), QStringLiteral("Пункт %1: решено.")),
            QByteArray(kDemoMinutes.mime)};
    // The content type names UTF-8 because the text is Cyrillic and a reader might otherwise
    // assume another encoding.
    if (is(kDemoEstimate)) return std::pair{demo_files::estimate(), QByteArray("text/csv; charset=utf-8")};
    if (is(kDemoShopping)) return std::pair{demo_files::shopping(), QByteArray("text/plain; charset=utf-8")};
    return std::nullopt;
}

qint64 demoFileSize(const DemoFile &file) {
    // Made once: the histories ask for the sizes of every older message.
    static const std::array<std::pair<const char *, qint64>, 5> sizes = [] {
        std::array<std::pair<const char *, qint64>, 5> out{};
        int i = 0;
        // The array's length of 5 must keep up with this list, since `i` is not checked against
        // it.
        for (const DemoFile &f : {kDemoReport, kDemoEstimate, kDemoTrip, kDemoShopping, kDemoMinutes}) {
            const auto bytes = demoFile(QLatin1String(f.path));
            out[i++] = {f.path, bytes ? bytes->first.size() : 0};
        }
        return out;
    }();
    // Compares the text of the paths, not the pointers; a file outside the list gets size 0.
    for (const auto &[path, size] : sizes)
        if (QLatin1String(path) == QLatin1String(file.path)) return size;
    return 0;
}

}  // namespace local_backend
