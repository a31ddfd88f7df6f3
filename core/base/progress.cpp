/*
 * Hands out one shared, silent Progress.
 */
#include "core/base/progress.h"

namespace core {

Progress& Progress::none() {
    // Built on the first call, once even when threads race.
    static Progress silent;
    return silent;
}

}  // namespace core
