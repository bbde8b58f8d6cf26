/*
 * Builds the demo documents chat and the files its messages point to. seedDocuments() makes the
 * message list once and hands it to demo_group::seed() with the chat's name and look, while
 * demoDocumentFile() answers later requests by calling the generator listed for a path. The two
 * sides are linked only by the path strings, which must be the same in history() and in the table
 * of served files. Nothing is cached here, so each request makes its file anew.
 */
#include "demo_documents.h"

#include "demo_group.h"

#include "chat.pb.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace local_backend {

namespace demo_documents {

constexpr char kChatId[] = "docs";
constexpr int kPdfPages = 30;
// 921,600 bytes. longText() cuts its output to this length and history() states it as the file's
// size, so the two agree.
constexpr qint64 kTextBytes = 900 * 1024;

// A 30-page PDF with a title, a few lines and a coloured block on each page.
QByteArray planPdf() {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one unit is one point, so the coordinates and pixel sizes below are in
    // points.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("План запуска"));
    QPainter p(&writer);
    QFont title(QStringLiteral("Inter"));
    title.setPixelSize(26);
    title.setBold(true);
    QFont body(QStringLiteral("Inter"));
    body.setPixelSize(13);
    for (int page = 0; page < kPdfPages; ++page) {
        // The writer starts out on its first page, so a new one is asked for only from the second
        // on; otherwise the PDF would open with a blank page.
        if (page > 0) writer.newPage();
        p.setFont(title);
        p.drawText(QPointF(48, 80), QStringLiteral("План запуска — страница %1").arg(page + 1));
        p.setFont(body);
        for (int line = 0; line < 20; ++line)
            p.drawText(QPointF(48, 130 + line * 22),
                       QStringLiteral("%1.%2 Пункт плана с пояснением.").arg(page + 1).arg(line + 1));
        // The hue moves 37 degrees a page and wraps: page index 10 gives 370, so 10. The last text
        // line stands at 548, which leaves the block at 600 clear.
        p.fillRect(QRect(48, 600, 260, 120), QColor::fromHsv((page * 37) % 360, 160, 220));
    }
    // Ending the painter finishes the PDF. `out` must not be returned before that, or the document
    // would be incomplete.
    p.end();
    return out;
}

// 900 KiB of numbered lines.
QByteArray longText() {
    QByteArray out;
    out.reserve(kTextBytes);
    for (int line = 1; out.size() < kTextBytes; ++line)
        out += QStringLiteral("%1. Строка длинного текстового файла для предпросмотра.\n").arg(line).toUtf8();
    // The loop stops after the line that reaches the limit, so the surplus is cut off; the last
    // line may be partial.
    out.truncate(kTextBytes);
    return out;
}

QByteArray htmlPage() {
    return "<!doctype html>\n<html>\n<head><title>Страница</title></head>\n<body>\n"
           "  <h1>Заголовок</h1>\n  <p>Текст <b>жирный</b> и <i>курсив</i>.</p>\n"
           "  <script>alert('not run');</script>\n</body>\n</html>\n";
}

QByteArray svgDrawing() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\">"
           "<rect width=\"200\" height=\"120\" fill=\"#0A84FF\"/></svg>";
}

// A photo sent as a file: it opens on the document page, where it pans and zooms.
QByteArray photoFile() {
    QImage image(1280, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0x5A, 0xC8, 0xFA));
    sky.setColorAt(1, QColor(0xFF, 0xCC, 0x00));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x34, 0xC7, 0x59));
    // The centre lies below the 800-pixel picture, so only the top of the ellipse shows, as a hill
    // that rises to y 580.
    p.drawEllipse(QPointF(640, 1000), 960, 420);
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));
    p.drawEllipse(QPointF(980, 220), 90, 90);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QByteArray logFile() {
    QByteArray out;
    // 400 lines of 33 bytes make 13,200 bytes, far below the size that history() states for this
    // file. The seconds start again at 00 after 59.
    for (int i = 0; i < 400; ++i)
        out += "2026-12-18 04:00:" + QByteArray::number(i % 60).rightJustified(2, '0') + " info started\n";
    return out;
}

// The history of "Документы", oldest first, one message a minute, the newest a few minutes ago.
std::vector<tolvar::Message> history() {
    const std::time_t start = std::time(nullptr) - 20 * 60;
    demo_group::History h(kChatId, start);
    // The generators run here just to learn the sizes, so building the history costs a full PDF
    // and a full PNG.
    demo_group::addFile(h.add(false, "План на 30 страниц"), "/media/docs_plan.pdf", "План запуска.pdf",
                        "application/pdf", "file", planPdf().size());
    demo_group::addFile(h.add(true, "Текст в 900 КиБ"), "/media/docs_long.txt", "Длинный текст.txt", "text/plain",
                        "file", kTextBytes);
    // The stated size is above the text bound: no preview, only saving.
    demo_group::addFile(h.add(false, "Журнал, заявлен как 2 МиБ"), "/media/docs_server.log", "server.log", "text/plain",
                        "file", 2 * 1024 * 1024);
    demo_group::addFile(h.add(true, "Снимок, отправленный файлом"), "/media/docs_photo.png", "закат.png", "image/png",
                        "file", photoFile().size());
    demo_group::addFile(h.add(false, "Страница показывается исходником"), "/media/docs_page.html", "page.html",
                        "text/html", "file", htmlPage().size());
    demo_group::addFile(h.add(true, "SVG без расширения картинки"), "/media/docs_drawing", "drawing", "image/svg+xml",
                        "file", svgDrawing().size());
    demo_group::addFile(h.add(false, "Видео открывается в просмотрщике"), "/media/album_clip.mp4", "clip.MOV", "",
                        "file", 180'000);
    demo_group::addFile(h.add(true, "Этот файл не загрузится"), "/media/docs_missing.txt", "missing.txt", "text/plain",
                        "file", 120);
    return h.take();
}

}  // namespace demo_documents

std::optional<std::pair<QByteArray, QByteArray>> demoDocumentFile(const QString &path) {
    struct Served {
        const char *path;
        QByteArray (*bytes)();
        const char *type;
    };
    // Holds function pointers rather than bytes, so only the requested file is built. Paths are
    // compared whole, and a new document needs a row here as well as a message in history().
    static constexpr Served kServed[] = {
        {"/media/docs_plan.pdf", demo_documents::planPdf, "application/pdf"},
        {"/media/docs_long.txt", demo_documents::longText, "text/plain; charset=utf-8"},
        {"/media/docs_server.log", demo_documents::logFile, "text/plain"},
        {"/media/docs_photo.png", demo_documents::photoFile, "image/png"},
        {"/media/docs_page.html", demo_documents::htmlPage, "text/html"},
        {"/media/docs_drawing", demo_documents::svgDrawing, "image/svg+xml"},
    };
    for (const Served &served : kServed)
        if (path == QLatin1String(served.path)) return std::pair{served.bytes(), QByteArray(served.type)};
    return std::nullopt;  // "/media/docs_missing.txt" among them: 404
}

void seedDocuments(fakes::FakeBackend &backend) {
    // Made once at seeding, so the message times count from that moment. The list is const and
    // shared, so it can outlive this function without being copied.
    const auto messages = std::make_shared<const std::vector<tolvar::Message>>(demo_documents::history());
    demo_group::seed(
        backend, demo_documents::kChatId, messages,
        [](tolvar::Chat &chat) {
            chat.set_name("Документы");
            chat.set_av("#5E5CE6");
            chat.set_txt("📄");
            // Repeats the text of the last message in history(); change the two together.
            chat.set_prev("Ты: Этот файл не загрузится");
            chat.set_unread(3);
        },
        0);
}

}  // namespace local_backend
