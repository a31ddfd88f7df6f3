/*
 * Hands every caller the same default-constructed Progress.
 */
#include "core/progress.h"

Progress& Progress::none() {
    // Built on the first call, so callers share its state.
    static Progress silent;
    return silent;
}
