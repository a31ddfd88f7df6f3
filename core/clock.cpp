/*
 * Holds one process-wide clock pointer, not owned; while it is null, current() answers with the
 * system clock.
 */
#include "core/clock.h"

namespace core {

namespace {
const SystemClock g_systemClock;
const Clock* g_clock = nullptr;
}  // namespace

const Clock& Clock::current() {
    return g_clock != nullptr ? *g_clock : g_systemClock;
}

void Clock::install(const Clock* clock) {
    g_clock = clock;
}

}  // namespace core
