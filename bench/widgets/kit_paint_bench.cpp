// Paint cost of a screen of kit views: 40 GradAvatars with initials and 40 SvgIcons, against a
// plain QPainter fill of the same rectangles. The kit must keep such a screen well inside the
// 16 ms of a 60 fps frame.

#include "util/identity.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <benchmark/benchmark.h>

namespace kit_paint_bench {

namespace {

constexpr int kCount = 40;
constexpr double kAvatar = 44;
constexpr double kIcon = 24;
const QSize kScreen(1280, 720);

const QString kPaths[] = {
    QStringLiteral("M20 6 9 17l-5-5"),
    QStringLiteral("M18 6 6 18M6 6l12 12"),
    QStringLiteral("M12 5v14M5 12h14"),
    QStringLiteral("M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14zM21 21l-5-5"),
};

// A screen: a grid of 40 avatars and 40 icons, laid out by Qt like a chat list and a toolbar.
struct Screen {
    QWidget root;
    QList<QRect> rects;

    Screen() {
        root.resize(kScreen);
        auto *grid = new QGridLayout(&root);
        for (int i = 0; i < kCount; ++i) {
            const Identity id = displayFor(QStringLiteral("User %1 Name").arg(i));
            grid->addWidget(new GradAvatar({.av = id.gradient, .txt = id.initials, .size = kAvatar}), i / 10, i % 10);
            grid->addWidget(new SvgIcon({.path = kPaths[i % 4],
                                         .size = kIcon,
                                         .color = QColor(255, 255, 255),
                                         .strokeWidth = 2,
                                         .fill = false,
                                         .viewBox = QStringLiteral("0 0 24 24")}),
                            4 + i / 10, i % 10);
        }
        root.show();
        // The squares the views draw into, at the top-left of their grid cells.
        for (QWidget *w : root.findChildren<QWidget *>()) {
            const double side = dynamic_cast<GradAvatar *>(w) ? kAvatar : kIcon;
            rects.append(QRect(w->geometry().topLeft(), QSize(int(side), int(side))));
        }
    }
};

void BM_KitScreenPaint(benchmark::State &state) {
    Screen screen;
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        screen.root.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_KitScreenPaint)->Unit(benchmark::kMillisecond);

// The same screen painted the first time: nothing cached yet.
void BM_KitScreenPaintCold(benchmark::State &state) {
    Screen screen;
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPixmapCache::clear();
        screen.root.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_KitScreenPaintCold)->Unit(benchmark::kMillisecond);

// The floor: filling the same 80 squares with plain QPainter calls.
void BM_PlainFillSameRects(benchmark::State &state) {
    Screen screen;
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        for (const QRect &r : screen.rects) p.fillRect(r, QColor(0x7C, 0x5C, 0xFF));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PlainFillSameRects)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace kit_paint_bench
