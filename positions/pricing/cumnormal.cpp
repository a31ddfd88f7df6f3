/*
 * Evaluates a quotient of two polynomials in |x| and mirrors it about 0.5 for negative x.
 */
#include "positions/pricing/cumnormal.h"

#include <cmath>

namespace CumNormal {

double CumNormal(double x) {
    const double X = std::fabs(x);
    const double P = ((((0.5 * X - 0.624298) * X + 1.666902) * X + 0.767742) * X + 9.050508) * X;
    const double Q = ((((X - 1.238661) * X + 2.995582) * X + 5.148169) * X + 2.776898) * X + 22.601228;
    const double R = P / Q;
    // P has no constant term, so x = 0 gives exactly 0.5.
    return x >= 0 ? 0.5 + R : 0.5 - R;
}

}  // namespace CumNormal
