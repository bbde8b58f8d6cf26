// Cost of reading the colour and gradient texts of data (avatars, banners, story backgrounds,
// folders), which views do on paint paths. Each iteration reads one text of a realistic mix, so
// the figures are per call.

#include "theme/css.h"

#include <QString>
#include <benchmark/benchmark.h>

#include <array>

namespace css_bench {

namespace {

const std::array<QString, 8> kColours = {
    QStringLiteral("#7C5CFF"),
    QStringLiteral("#5b3be8"),
    QStringLiteral("#abc"),
    QStringLiteral("#7c5cff80"),
    QStringLiteral("rgba(12, 34, 56, 0.5)"),
    QStringLiteral("rgb(255,92,158)"),
    QStringLiteral("hsl(240deg, 80%, 60%)"),
    QStringLiteral("transparent"),
};

const std::array<QString, 8> kGradients = {
    QStringLiteral("linear-gradient(135deg,#7C5CFF,#5B3BE8)"),
    QStringLiteral("linear-gradient(135deg,#FF8A5C,#FF5C7A)"),
    QStringLiteral("linear-gradient(90deg, rgba(0,0,0,0.4) 0%, #ffffff 30%, #000 100%)"),
    QStringLiteral("linear-gradient(180deg, hsl(260, 90%, 65%), hsla(200, 90%, 50%, 0.8))"),
    QStringLiteral("linear-gradient(#34D399, #0EA5A0 60%, #5B8CE8)"),
    QStringLiteral("linear-gradient(45deg, #111 0%, #222 25%, #333 50%, #444 75%, #555 100%)"),
    QStringLiteral("#5C8CFF"),
    QStringLiteral("linear-gradient(135deg,#C05CFF,#7C5CFF)"),
};

void BM_CssColor(benchmark::State &state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Css::color(kColours[i++ % kColours.size()]));
    }
}
BENCHMARK(BM_CssColor);

void BM_CssLinear(benchmark::State &state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Css::linear(kGradients[i++ % kGradients.size()]));
    }
}
BENCHMARK(BM_CssLinear);

}  // namespace

}  // namespace css_bench
