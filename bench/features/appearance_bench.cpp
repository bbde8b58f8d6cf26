// The appearance page at 1280 x 800: one transparency tick (the setter, its notification, the
// views' refresh and the page rendered into an image) against rendering the same page after
// setting the glass holder directly, without the state's setter or its slices; and one font-scale
// tick, which lays the sample bubbles out again.

#include "src/features/appearance/appearance.h"
#include "platform/preferences/preferences_store.h"
#include "src/state/app_state.h"
#include "src/widgets/glass_settings.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

namespace appearance_bench {

namespace {

struct Page {
    Page() {
        root.resize(1280, 800);
        state = new AppState(AppStateEnv{.preferences = &prefs}, &root);
        state->settings.reduceMotion = true;
        state->openAppearance();
        page = new AppearancePage(*state, &root);
        page->setGeometry(root.rect());
        root.show();
        QCoreApplication::processEvents();
        render();
    }
    ~Page() { state->dispose(); }
    void render() {
        image.fill(Qt::transparent);
        root.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    platform::PreferencesStore prefs{QString()};  // the setters store into memory only
    QWidget root;
    AppState *state;
    AppearancePage *page;
    QImage image{QSize(1280, 800), QImage::Format_ARGB32_Premultiplied};
};

void BM_TransparencyTick(benchmark::State &s) {
    Page p;
    int i = 0;
    for (auto _ : s) {
        p.state->setGlassTransparency(0.3 + (i++ % 40) * 0.01);
        p.render();
    }
}
BENCHMARK(BM_TransparencyTick)->Unit(benchmark::kMillisecond);

void BM_TransparencyHolderOnly(benchmark::State &s) {
    Page p;
    int i = 0;
    for (auto _ : s) {
        p.state->glass().setTransparency(0.3 + (i++ % 40) * 0.01);
        p.render();
    }
}
BENCHMARK(BM_TransparencyHolderOnly)->Unit(benchmark::kMillisecond);

void BM_FontScaleTick(benchmark::State &s) {
    Page p;
    int i = 0;
    for (auto _ : s) {
        p.state->setFontScale(1.0 + (i++ % 20) * 0.01);
        p.render();
    }
}
BENCHMARK(BM_FontScaleTick)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace appearance_bench
