#pragma once

// Rounding to a number of decimals, on the decimal value a figure shows: the double written with
// 15 significant digits (as many as a double holds exactly, so the text is the figure that was
// meant), so 2.675 is 2.675 and not the binary 2.67499999... Places may be negative (tens,
// hundreds, ...).

namespace core {

// The database's ROUND: a value exactly halfway goes away from zero (2.675 -> 2.68, -2.5 -> -3).
double roundHalfAway(double x, int places);
// The program's own rounding of displayed figures: a value exactly halfway goes to the even
// digit (2.665 -> 2.66, 2.675 -> 2.68, 0.5 -> 0).
double roundHalfEven(double x, int places);
// x as the nearest double to its 15-significant-digit decimal text.
double significant15(double x);

}  // namespace core
