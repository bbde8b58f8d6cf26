// The document page and the drawer's slide: a text of 1 MiB (and 512 KiB, for the growth) from
// memory to the page's first paint against a QPlainTextEdit given the same text; page 1 of a
// 30-page PDF on the page against QPdfDocument::render at the same size; frames of the drawer's
// slide against painting the same scrim and its cached panel picture at those offsets bare (and
// the picture alone, for scale).

#include "features/chat/document_viewer/document_viewer.h"
#include "features/drawer/app_drawer.h"
#include "state/app_state.h"
#include "widgets/scroll_bar_style.h"

#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <vector>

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

// The page's PDF view renders page 1 as it first paints, at the size it shows it at. Timed: from
// the page's creation with the bytes in memory to the paint that shows page 1 (its blue block).
//
// Runs `page` until its view holds page 1 at the size it shows it at, then reads what that paint
// left in the window's backing store, without painting again; returns that size (empty on a
// failure, which the caller reports). The caller clears the block from the window between runs.
QSize showPdfPageOne(DocumentPdfView *view) {
    if (!view) return {};
    const auto shown = [view] {
        const QSize size = view->renderedSize(0);
        return !size.isEmpty() && size == view->pageGeometry(0).size() * view->devicePixelRatioF();
    };
    QTimer beat;  // wakes the wait now and then, so that the guard below is looked at
    beat.start(50);
    QElapsedTimer guard;
    guard.start();
    while (!shown() && guard.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What the paint that showed it put on screen. The view keeps a margin of a few pixels above
    // the page: sample inside the block.
    QBackingStore *store = view->window()->backingStore();
    const auto *screen = store ? dynamic_cast<const QImage *>(store->paintDevice()) : nullptr;
    if (!screen) return {};
    const QPoint at = view->viewport()->mapTo(view->window(), QPoint(view->viewport()->width() / 2, 40));
    const QColor c = screen->pixelColor(at * screen->devicePixelRatio());
    return shown() && c.blue() > 200 && c.red() < 60 ? view->renderedSize(0) : QSize();
}

QSize showPdfPageOne(DocumentPage &page) { return showPdfPageOne(dynamic_cast<DocumentPdfView *>(page.body())); }

struct PdfRig {
    QWidget host;
    AppState *state;
    MediaFile file;
    PdfRig() {
        host.resize(kPage);
        state = new AppState(&host);
        state->settings.reduceMotion = true;
        host.show();
        file.name = "plan.pdf";
        file.bytes = thirtyPages();
        file.size = file.bytes->size();
    }
    DocumentPage *open() {
        auto *page = new DocumentPage(*state, file, &host);
        page->setGeometry(host.rect());
        page->show();
        return page;
    }
    // Closes the page, and paints the window without it, so that no block is left on screen.
    void close(DocumentPage *page) {
        delete page;
        settle();
    }
};

void BM_PdfPageFirstPage(benchmark::State &run) {
    PdfRig rig;
    for (auto _ : run) {
        DocumentPage *page = rig.open();
        const QSize shown = showPdfPageOne(*page);
        run.PauseTiming();
        rig.close(page);
        run.ResumeTiming();
        if (shown.isEmpty()) {
            run.SkipWithError("page 1 never showed");
            break;
        }
    }
}
BENCHMARK(BM_PdfPageFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The size the page shows page 1 at in `rig`'s window (empty on a failure).
QSize pageOneSize(PdfRig &rig) {
    DocumentPage *page = rig.open();
    const QSize size = showPdfPageOne(*page);
    rig.close(page);
    return size;
}

// Page 1 rendered by a document loaded from the same bytes, at `size`.
void renderBare(QSize size) {
    QBuffer buffer;
    buffer.setData(thirtyPages());
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    const QImage image = doc.render(0, size);
    benchmark::DoNotOptimize(image.constBits());
}

// The same page rendered by the document, from the same bytes, at the size the view asked for.
void BM_PdfDocumentRender(benchmark::State &run) {
    QSize size;
    {
        PdfRig rig;
        size = pageOneSize(rig);
    }
    if (size.isEmpty()) {
        run.SkipWithError("the page never showed page 1");
        return;
    }
    run.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    for (auto _ : run) renderBare(size);
}
BENCHMARK(BM_PdfDocumentRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two above paired: each iteration opens the page and renders the reference back to back, in
// turns of order, so that both meet the machine in the same state; the ratio is the median of the
// iterations' own ratios, which a load that comes and goes during the run moves far less than the
// ratio of two runs taken apart. The PDF view alone, without the page's bar around it, is timed
// the same way (view_us, view_ratio): what of the page's time is the preview's own.
void BM_PdfPageAgainstRender(benchmark::State &run) {
    PdfRig rig;
    const QSize size = pageOneSize(rig);
    if (size.isEmpty()) {
        run.SkipWithError("the page never showed page 1");
        return;
    }
    std::vector<double> pageUs, renderUs, viewUs;
    const auto render = [&] {
        QElapsedTimer timer;
        timer.start();
        renderBare(size);
        renderUs.push_back(timer.nsecsElapsed() / 1e3);
    };
    const auto open = [&] {
        QElapsedTimer timer;
        timer.start();
        DocumentPage *page = rig.open();
        const bool shown = !showPdfPageOne(*page).isEmpty();
        pageUs.push_back(timer.nsecsElapsed() / 1e3);
        rig.close(page);
        return shown;
    };
    const auto openView = [&] {
        QElapsedTimer timer;
        timer.start();
        auto *view =
            new DocumentPdfView(rig.file.bytes.value_or(QByteArray()), QStringLiteral("attachment-bench"), &rig.host);
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(0, 56, kPage.width(), kPage.height() - 56);
        view->show();
        const bool shown = !showPdfPageOne(view).isEmpty();
        viewUs.push_back(timer.nsecsElapsed() / 1e3);
        delete view;
        settle();
        return shown;
    };
    bool failed = false;
    for (auto _ : run) {
        if (pageUs.size() % 2) {
            render();
            settle();
            failed |= !openView();
            failed |= !open();
        } else {
            failed |= !open();
            failed |= !openView();
            render();
            settle();
        }
    }
    if (failed) {
        run.SkipWithError("page 1 never showed");
        return;
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ratios, viewRatios;
    for (size_t i = 0; i < pageUs.size(); ++i) {
        ratios.push_back(pageUs[i] / renderUs[i]);
        viewRatios.push_back(viewUs[i] / renderUs[i]);
    }
    run.counters["page_us"] = median(pageUs);
    run.counters["render_us"] = median(renderUs);
    run.counters["ratio"] = median(ratios);
    run.counters["view_us"] = median(viewUs);
    run.counters["view_ratio"] = median(viewRatios);
}
BENCHMARK(BM_PdfPageAgainstRender)->Unit(benchmark::kMillisecond)->Iterations(400);

// The drawer opening with motion, its controller held still: the panel is the cached picture.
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
        state->closeDrawer();
        settle();
        // The slide starts and grabs its picture; no event is processed from here on, so the
        // controller stays where it is and each frame is painted at a value of its own.
        state->settings.reduceMotion = false;
        state->openDrawer();
    }
};

// Frames early, half way and late in the slide.
constexpr double kSlidePoints[] = {0.25, 0.5, 0.75};

void BM_DrawerSlideFrame(benchmark::State &run) {
    DrawerRig rig;
    QImage frame(rig.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        for (double t : kSlidePoints) {
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            rig.drawer->paintFrame(p, t);
            p.end();
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_DrawerSlideFrame)->Unit(benchmark::kMicrosecond);

// The same frames painted bare: the scrim at the drawer's opacity over the whole window, then the
// cached picture at the drawer's offset.
void BM_CachedPictureAtOffset(benchmark::State &run) {
    DrawerRig rig;
    const QRectF r = rig.drawer->panelRect();
    const QColor scrim = rig.state->tokens()->scrim;
    QImage frame(rig.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        for (double t : kSlidePoints) {
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            QColor c = scrim;
            c.setAlphaF(float(scrim.alphaF() * rig.drawer->fadeAt(t)));
            p.fillRect(frame.rect(), c);
            p.drawPixmap(QPointF(r.x() + rig.drawer->slideOffsetAt(t) * r.width(), r.y()), rig.picture);
            p.end();
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CachedPictureAtOffset)->Unit(benchmark::kMicrosecond);

// The cached picture alone at those offsets, without the scrim: what the picture's part costs.
void BM_CachedPictureAlone(benchmark::State &run) {
    DrawerRig rig;
    const QRectF r = rig.drawer->panelRect();
    QImage frame(rig.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        for (double t : kSlidePoints) {
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            p.drawPixmap(QPointF(r.x() + rig.drawer->slideOffsetAt(t) * r.width(), r.y()), rig.picture);
            p.end();
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CachedPictureAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    // As the shared benchmark entry does: freed memory stays in the heap, as in a long-running
    // client, so that what an untimed teardown freed does not decide whether the timed work
    // faults fresh pages in.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window's own style, as the application installs it at start: its scroll bars are a
    // thin thumb, which both the page and the plain text edit show.
    installScrollBarStyle();
    benchmark::Initialize(&argc, argv);
    thirtyPages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
