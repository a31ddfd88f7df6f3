#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/decimal.h"
#include "margin/span/figures.h"
#include "margin/span/riskparameters.h"

// The margin calculator's own SPAN and exposure margin of one client, from the client's what-if
// positions (sysadm.margincal) and the exchange's risk parameters. Its SPAN differs from the live
// refresh's on purpose: per expiry group the worst scenario loss is set against the short option
// minimum of the 'S' rows, the net option value is deducted, and the calendar spread charge is
// added unless the short option minimum governs.
//
// Every figure is an exact Decimal; the spread charge is rounded to a whole number half away
// from zero (the database's ROUND), nothing else is rounded here.
namespace margincalc {

// One row of sysadm.margincal as stored. Empty texts are NULL.
struct Position {
    std::string insType;     // INS_TYPE: "FUTURE" or "OPTION" (its first three letters count)
    std::string instrument;  // INSTRUMENT (the underlying symbol)
    span::Day expiry = span::kNoDay;
    core::Decimal strike = core::Decimal::null();  // STRIKEPRICE, 2 decimals
    std::string optionType;                        // OPTIONTYPE: only its first letter counts
    core::Decimal netPos = core::Decimal::null();  // NETPOS
};

struct Inputs {
    std::vector<Position> positions;
    // The risk-parameter rows of the positions' symbols, in the order stored (the first price or
    // rate row of a kind is the one taken).
    std::vector<span::RiskRow> riskRows;
    // MTMVALPER of the first SYSADM.FOMTMPER row of each underlying.
    std::unordered_map<std::string, core::Decimal> exposureRates;
    span::Day positionDate = span::kNoDay;     // futures and options expiring before it carry no exposure
    span::Day nonSpreadExpiry = span::kNoDay;  // kNoDay when none is given
};

struct InstrumentFigures {
    std::string instrument;
    core::Decimal scan;       // worst loss against short option minimum, summed over the expiry groups
    core::Decimal nov;        // net option value
    core::Decimal spread;     // calendar spread charge (0 when the short option minimum governs)
    core::Decimal exposure;   // futures and options exposure
    bool somGoverns = false;  // the short option minimum flag as this instrument left it
};

struct Result {
    core::Decimal span;      // sum of scan - nov + spread
    core::Decimal exposure;  // sum of the exposures
    std::vector<InstrumentFigures> instruments;
};

// Keeps the short-option-minimum flag between calculations: an instrument without positions
// outside the non-spread expiry leaves it as the instrument before (or the run before) left it.
class Calculator {
public:
    Result calculate(const Inputs& inputs);
    bool somFlag() const { return somFlag_; }

private:
    bool somFlag_ = false;
};

// True for a row that carries a risk array: a row without kind, or an option row of kind 'C' with
// a strike and a price other than 0 (the import's kind, which the live refresh clears).
bool isRiskRow(const span::RiskRow& row);

// Calendar netting of the futures legs (signed net quantities in ascending expiry order): calls
// netted(k, N) for every netted quantity N against the later leg k, and leaves the legs with what
// remains. `firstLeg` 1 keeps leg 0 out of the netting.
template <typename Netted>
void netCalendarLegs(std::vector<core::Decimal>& legs, std::size_t firstLeg, Netted&& netted) {
    for (std::size_t i = firstLeg; i < legs.size(); ++i) {
        for (std::size_t k = i + 1; k < legs.size(); ++k) {
            core::Decimal& a = legs[i];
            core::Decimal& b = legs[k];
            if (a.isZero() || b.isZero() || a.sign() == b.sign()) continue;
            core::Decimal n;
            if (a.abs() < b.abs()) {
                n = a.abs();
                a = core::Decimal(0);
                b = b.sign() > 0 ? b - n : b + n;
            } else {
                n = b.abs();
                b = core::Decimal(0);
                a = a.sign() > 0 ? a - n : a + n;
            }
            netted(k, n);
        }
    }
}

}  // namespace margincalc
