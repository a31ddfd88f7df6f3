#pragma once

#include <QString>
#include <optional>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"

// What an opening position's figures may be, however the position comes in: a position file of
// the Talwen, Norvath or Other layout, a BF file from another database, or the back office over
// its link. Each figure is refused in the same words whichever way it came, so a position the
// live refresh cannot value is never stored.
namespace positions::figures {

// TRN_QTY: a whole number, signed, at most 10 digits (an empty field is 0).
inline constexpr core::NumberBound kQuantity{10, 0, true, true, true};
// TRADEPRICE, NETPRICE and STRIKEPRICE: from 0, at most 12 digits before the point and 4 after
// it (an empty field is 0).
inline constexpr core::NumberBound kPrice{16, 4, false, true, true};

// What is wrong with a figure, without its name and value: "is out of range (...)", and for a
// quantity with decimals "is not a whole number".
QString reason(const core::FieldError& error, const core::NumberBound& bound);

// A figure already read (a value of a database, a number of a file read whole) against its
// bound, without its name: `"1000000000000000" is out of range (-9999999999 to 9999999999)`;
// empty when the bound takes it.
QString problem(const core::Decimal& value, const core::NumberBound& bound);

// The quantity at the price within the amounts the live refresh forms from a position
// (schema::liveMarginAmount()): "9999999999 at the price 999999999999 is worth more than a
// position's value can hold"; empty when it is within them.
QString worthProblem(const core::Decimal& quantity, const core::Decimal& price);

}  // namespace positions::figures
