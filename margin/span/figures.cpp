#include "margin/span/figures.h"

#include "core/rounding.h"

namespace span {

double settle(long double x) {
    const double d = static_cast<double>(x);
    if (!std::isfinite(d) || d == 0) return d;
    // Most figures are, but for a binary residue, numbers of at most six decimals (quantities
    // times six-decimal risk parameters). When d lies within half a unit of its fifteenth
    // significant digit of such a number w (|d| < 10^9), its 15-digit decimal is w, and the double
    // nearest to w is whole / 10^6, both exact. The tolerance leaves room for the rounding of
    // d x 10^6 itself. Else the decimal text decides.
    const double scaled = d * 1e6;
    if (std::fabs(scaled) < 1e15) {
        const double whole = std::nearbyint(scaled);
        if (std::fabs(scaled - whole) <= std::fabs(scaled) * 3e-16) return whole / 1e6;
    }
    return significant15(d);
}

double ScenarioSums::scanRisk() const {
    double greatest = kNull;
    for (const Sum& s : sums_) {
        const double v = s.value();
        if (isNull(v)) return kNull;
        if (isNull(greatest) || v > greatest) greatest = v;
    }
    return greatest;
}

}  // namespace span
