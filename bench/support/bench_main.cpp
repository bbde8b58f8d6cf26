// Benchmark entry: an offscreen Qt application around Google Benchmark.

#include <QApplication>
#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char **argv) {
    // Benchmarks time steady work. Whether glibc hands freed memory back to the system, and so
    // whether the next allocations fault fresh pages in (about 10 µs a page on the virtual
    // machines we measure on), would otherwise depend on what an iteration's untimed setup and
    // teardown freed: a 100k-message timeline freed between iterations sent the next timed
    // paint through hundreds of page faults that a timeline of 100 did not. Freed memory stays
    // in the heap, as it does in a long-running client.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
