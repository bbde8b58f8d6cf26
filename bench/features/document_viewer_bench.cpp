// The document page and the drawer's slide: a text of 1 MiB (and 512 KiB, for the growth) from
// memory to the page's first paint against a QPlainTextEdit given the same text; page 1 of a
// 30-page PDF on the page against QPdfDocument::render at the same size; one frame of the
// drawer's slide against painting its cached panel picture at that offset.

#include "features/chat/document_viewer/document_viewer.h"
#include "features/drawer/app_drawer.h"
#include "state/app_state.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

constexpr QSize kPage(900, 700);

QByteArray textOf(qint64 bytes) {
    QByteArray out;
    out.reserve(bytes);
    for (int line = 1; out.size() < bytes; ++line)
        out += QString("%1. Строка текстового файла для предпросмотра, достаточно длинная.\n").arg(line).toUtf8();
    out.truncate(bytes);
    return out;
}

QByteArray pdfOf(int pages) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        p.fillRect(QRect(0, 0, 600, 80), QColor(10, 132, 255));  // the block the first paint waits for
        for (int line = 0; line < 30; ++line) p.drawText(QPointF(48, 120 + line * 20), QString("Строка %1").arg(line));
    }
    p.end();
    return out;
}

void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}

void BM_TextPageFirstPaint(benchmark::State &run) {
    const QByteArray bytes = textOf(run.range(0) * 1024);
    QWidget host;
    host.resize(kPage);
    auto *state = new AppState(&host);
    state->settings.reduceMotion = true;
    host.show();
    MediaFile file;
    file.name = "notes.txt";
    file.bytes = bytes;
    file.size = bytes.size();
    for (auto _ : run) {
        auto *page = new DocumentPage(*state, file, &host);
        page->setGeometry(host.rect());
        page->show();
        while (page->bodyKind() != QLatin1String("text")) settle();
        QImage frame(kPage, QImage::Format_ARGB32_Premultiplied);
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        run.PauseTiming();
        delete page;
        run.ResumeTiming();
    }
}
BENCHMARK(BM_TextPageFirstPaint)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTextEditFirstPaint(benchmark::State &run) {
    const QByteArray bytes = textOf(run.range(0) * 1024);
    QWidget host;
    host.resize(kPage);
    host.show();
    for (auto _ : run) {
        auto *edit = new QPlainTextEdit(&host);
        edit->setReadOnly(true);
        edit->setGeometry(0, 56, kPage.width(), kPage.height() - 56);
        edit->setPlainText(QString::fromUtf8(bytes));
        edit->show();
        QImage frame(kPage, QImage::Format_ARGB32_Premultiplied);
        host.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        run.PauseTiming();
        delete edit;
        run.ResumeTiming();
    }
}
BENCHMARK(BM_PlainTextEditFirstPaint)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

const QByteArray &thirtyPages() {
    static const QByteArray bytes = pdfOf(30);
    return bytes;
}

// The page's PDF view until its first page shows the blue block.
void BM_PdfPageFirstPage(benchmark::State &run) {
    QWidget host;
    host.resize(kPage);
    auto *state = new AppState(&host);
    state->settings.reduceMotion = true;
    host.show();
    MediaFile file;
    file.name = "plan.pdf";
    file.bytes = thirtyPages();
    file.size = file.bytes->size();
    for (auto _ : run) {
        auto *page = new DocumentPage(*state, file, &host);
        page->setGeometry(host.rect());
        page->show();
        while (page->bodyKind() != QLatin1String("pdf")) settle();
        auto *view = static_cast<QPdfView *>(page->body());
        QElapsedTimer guard;
        guard.start();
        for (;;) {
            QApplication::processEvents();
            QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::white);
            view->viewport()->render(&frame);
            // The view keeps a margin of about 20 px above the page: sample inside the block.
            const QColor c = frame.pixelColor(frame.width() / 2, 60);
            if ((c.blue() > 200 && c.red() < 60) || guard.elapsed() > 5000) break;
        }
        run.PauseTiming();
        delete page;
        run.ResumeTiming();
    }
}
BENCHMARK(BM_PdfPageFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page rendered by the document at the width the view fits it to.
void BM_PdfDocumentRender(benchmark::State &run) {
    for (auto _ : run) {
        QBuffer buffer;
        buffer.setData(thirtyPages());
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        const QSizeF points = doc.pagePointSize(0);
        const int width = kPage.width() - 20;
        const QImage image = doc.render(0, QSize(width, int(width * points.height() / points.width())));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PdfDocumentRender)->Unit(benchmark::kMillisecond)->UseRealTime();

struct DrawerRig {
    QWidget host;
    AppState *state;
    AppDrawer *drawer;
    QPixmap picture;
    DrawerRig() {
        host.resize(1200, 800);
        state = new AppState(&host);
        state->settings.reduceMotion = true;
        state->overlays.own.name = "Мария";
        state->overlays.own.user = "@maria";
        drawer = new AppDrawer(*state, &host);
        drawer->setGeometry(host.rect());
        host.show();
        state->openDrawer();
        settle();
        picture = drawer->panel()->grab();
        // Closing without motion leaves the cached picture as the slide's source.
        state->settings.reduceMotion = false;
        state->closeDrawer();
    }
};

void BM_DrawerSlideFrame(benchmark::State &run) {
    DrawerRig rig;
    QImage frame(rig.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        rig.drawer->paintFrame(p, 0.5);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_DrawerSlideFrame)->Unit(benchmark::kMicrosecond);

void BM_CachedPictureAtOffset(benchmark::State &run) {
    DrawerRig rig;
    const QRectF r = rig.drawer->panelRect();
    QImage frame(rig.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.drawPixmap(QPointF(r.x() - 0.3 * r.width(), r.y()), rig.picture);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CachedPictureAtOffset)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    thirtyPages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
