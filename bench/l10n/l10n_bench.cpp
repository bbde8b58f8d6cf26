// Cost of one l10n::tr lookup, which every view makes for each text it shows, on paint paths
// too: a literal in the source language and in English, and a text that is data (a folder name).

#include "l10n/l10n.h"

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

namespace l10n_bench {

namespace {

void lookUpLiterals(benchmark::State &state, const char *locale) {
    l10n::L10n window;
    l10n::L10n::Scope scope(window);
    QCoro::waitFor(window.loadBundled());
    window.setLocale(QString::fromUtf8(locale));
    size_t i = 0;
    for (auto _ : state) {
        switch (i++ % 4) {
        case 0: benchmark::DoNotOptimize(l10n::tr("Голосовое сообщение")); break;
        case 1: benchmark::DoNotOptimize(l10n::tr("Фото")); break;
        case 2: benchmark::DoNotOptimize(l10n::tr("Новые сообщения из всех чатов")); break;
        default: benchmark::DoNotOptimize(l10n::tr("Текст, которого нет в каталоге")); break;
        }
    }
}

void BM_TrLiteralEnglish(benchmark::State &state) { lookUpLiterals(state, "en"); }
BENCHMARK(BM_TrLiteralEnglish);

void BM_TrLiteralSource(benchmark::State &state) { lookUpLiterals(state, "ru"); }
BENCHMARK(BM_TrLiteralSource);

void BM_TrDataTextEnglish(benchmark::State &state) {
    l10n::L10n window;
    l10n::L10n::Scope scope(window);
    QCoro::waitFor(window.loadBundled());
    window.setLocale(QStringLiteral("en"));
    const QString keys[] = {QStringLiteral("Непрочитанные"), QStringLiteral("Работа"), QStringLiteral("Все чаты"),
                            QStringLiteral("Личные")};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(l10n::tr(keys[i++ % 4]));
}
BENCHMARK(BM_TrDataTextEnglish);

}  // namespace

}  // namespace l10n_bench
