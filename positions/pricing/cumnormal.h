#pragma once

// The cumulative standard normal distribution by a rational approximation: within 5E-5 of the
// exact distribution over the whole line, and not clamped to [0, 1] (at x = 8 it is about 2E-5
// above 1, at x = 100 about 3.5E-5 below it).
namespace CumNormal {

double CumNormal(double x);

}  // namespace CumNormal
