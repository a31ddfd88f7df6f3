#include "scenarios/positionsource.h"

namespace scenarios {

std::unique_ptr<PositionSource> positionSourceFor(db::Database& /*db*/, const QString& /*segment*/) {
    // No segment reads its position lines yet.
    return nullptr;
}

}  // namespace scenarios
