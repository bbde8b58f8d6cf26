// The shell's keyboard search and its resize-and-paint cost.
//   findMainScrollable over a shell-sized tree (about 1,500 widgets) against a bare
//   findChildren<QAbstractScrollArea *>() of the same tree;
//   a resize plus paint of the wide shell with no layer shown against its base layer alone.

#include "app/desktop_keys.h"
#include "app/shell.h"
#include "state/app_state.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <memory>

namespace shell_bench {

namespace {

// Panels of rows with labels, and a few scroll areas among them: about 1,500 widgets.
std::unique_ptr<QWidget> shellSizedTree() {
    auto root = std::make_unique<QWidget>();
    root->resize(1280, 800);
    int made = 1;
    for (int panel = 0; panel < 6; ++panel) {
        QWidget *parent = root.get();
        if (panel % 2 == 0) {
            auto *area = new QScrollArea(root.get());
            auto *content = new QWidget;
            content->resize(300, 4000);
            area->setWidget(content);
            area->resize(300, 700);
            parent = content;
            made += 5;
        }
        for (int row = 0; row < 80; ++row) {
            auto *line = new QWidget(parent);
            for (int label = 0; label < 2; ++label) new QLabel(QStringLiteral("row"), line);
            made += 3;
        }
    }
    root->setProperty("widgetCount", made);
    return root;
}

void BM_FindChildrenScrollAreas(benchmark::State &state) {
    auto tree = shellSizedTree();
    for (auto _ : state) benchmark::DoNotOptimize(tree->findChildren<QAbstractScrollArea *>());
    state.counters["widgets"] = tree->findChildren<QWidget *>().size() + 1;
}
BENCHMARK(BM_FindChildrenScrollAreas);

void BM_FindMainScrollable(benchmark::State &state) {
    auto tree = shellSizedTree();
    for (auto _ : state) benchmark::DoNotOptimize(findMainScrollable(tree.get()));
    state.counters["widgets"] = tree->findChildren<QWidget *>().size() + 1;
}
BENCHMARK(BM_FindMainScrollable);

// The shell builds its layers from its resize events, which a widget only gets once shown.
void showOffScreen(QWidget &view) {
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1280, 800);
    view.show();
    QCoreApplication::processEvents();
}

void resizeAndPaint(benchmark::State &state, QWidget &view) {
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        view.resize(wider ? 1280 : 1240, 800);
        QPainter painter(&target);
        view.render(&painter);
    }
}

void BM_WideShellResizePaint(benchmark::State &state) {
    AppState app;
    TolvarShell shell(app);
    showOffScreen(shell);
    resizeAndPaint(state, shell);
}
BENCHMARK(BM_WideShellResizePaint)->Unit(benchmark::kMicrosecond);

void BM_ShellBaseLayerResizePaint(benchmark::State &state) {
    AppState app;
    TolvarShell shell(app);
    showOffScreen(shell);
    QWidget *base = shell.baseLayer();
    if (!base) {
        state.SkipWithError("no base layer");
        return;
    }
    // The base layer alone over the same wallpaper, outside the overlay stack.
    auto *wallpaper = new Wallpaper(app, windowGlass(&shell), nullptr);
    base->setParent(wallpaper);
    base->show();
    wallpaper->resize(1280, 800);
    std::unique_ptr<QWidget> owner(wallpaper);
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        wallpaper->resize(wider ? 1280 : 1240, 800);
        base->setGeometry(wallpaper->rect());
        QPainter painter(&target);
        wallpaper->render(&painter);
    }
}
BENCHMARK(BM_ShellBaseLayerResizePaint)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace shell_bench
