#pragma once

#include <vector>

#include "imports/market/closingprice.h"
#include "imports/market/closingpricestore.h"

namespace market::closingprice {

// The futures settlement prices of the exchange's position file: the date's futures prices are
// replaced by one row per futures contract (a line whose instrument type begins with "FUT"),
// taken from its first line: strike 0, the settlement price as close, no option type or FLAG.
// The counter counts the contracts.
class Ps03PriceReader final : public PriceFileReader {
public:
    std::optional<core::Outcome> check(ReadContext& context) override;
    core::Outcome store(ReadContext& context) override;
    bool refusedFileName() const override { return refusedFileName_; }

private:
    std::vector<PriceRow> rows_;
    bool refusedFileName_ = false;
};

}  // namespace market::closingprice
