// The window's theme tokens, read by every view on every build: an idle read (the cached set
// behind one hash of the inputs) against building the set anew, side by side. The idle read is
// meant to cost at most a twentieth of a build.

#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace theme_tokens_bench {

namespace {

struct Fixture {
    platform::PreferencesStore prefs{QString()};
    std::unique_ptr<AppState> state;
    Fixture() { state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs}); }
    ~Fixture() { state->dispose(); }
};

void BM_BuildTokens(benchmark::State &bench) {
    Fixture f;
    for (auto _ : bench) benchmark::DoNotOptimize(f.state->_buildTokens().get());
}
BENCHMARK(BM_BuildTokens);

void BM_IdleTokensRead(benchmark::State &bench) {
    Fixture f;
    f.state->tokens();
    for (auto _ : bench) benchmark::DoNotOptimize(f.state->tokens().get());
}
BENCHMARK(BM_IdleTokensRead);

// What every read costs at least: handing out one more reference to the cached set.
void BM_TokensReferenceCopy(benchmark::State &bench) {
    Fixture f;
    const std::shared_ptr<const ThemeTokens> cached = f.state->tokens();
    for (auto _ : bench) {
        std::shared_ptr<const ThemeTokens> copy = cached;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_TokensReferenceCopy);

}  // namespace

}  // namespace theme_tokens_bench
