// The main function of every benchmark program. It keeps the memory the program frees, as the
// desk's own main function does (core::keepFreedMemory), makes the application object (widget
// benchmarks draw on the offscreen platform unless QT_QPA_PLATFORM names another), reads the
// benchmark options, runs the program's start-up work (benchsupport::AtStart) and the benchmarks
// the options select, and releases what the program kept before the application object goes, so
// that no database outlives its SQL driver.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/benchsupport.h"
#include "core/base/freedmemory.h"
#include "core/dates.h"

int main(int argc, char** argv) {
    core::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dates::settleLocalTimeZone();
    benchmark::Initialize(&argc, argv);
    for (const auto& work : benchsupport::AtStart::all()) work();
    benchmark::RunSpecifiedBenchmarks();
    benchsupport::releaseKept();
    benchmark::Shutdown();
    return 0;
}
