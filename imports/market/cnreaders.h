#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/base/outcome.h"
#include "imports/market/closingprice.h"
#include "imports/market/closingpricestore.h"

// The two readers of the CN F&O closing-price file.
namespace market::closingprice {

// The messages both readers share.
namespace cnmessage {
// The file-name box is empty or names no file.
core::Outcome missingFile();
// The file has no line but blank ones.
core::Outcome emptyFile();
// The prices are stored; with the underlyings added to SYSADM.FOMTMPER when there are some.
core::Outcome imported(qint64 records, int addedSymbols = 0);
}  // namespace cnmessage

// Line by line: a price row for each line whose closing price is not 0, dated with the window's
// date; the file is refused as readCnFile() and CnFileChecks say, a file of another trade date
// with the same message as through the loader. The near month is the month of the earliest expiry on or after
// that date; its lot sizes reach the underlyings already in SYSADM.FOMTMPER. The counter counts every line
// read.
class CnLineReader final : public PriceFileReader {
public:
    std::optional<core::Outcome> check(ReadContext& context) override;
    core::Outcome store(ReadContext& context) override;

private:
    std::vector<PriceRow> rows_;
    qint64 lines_ = 0;
};

// Through the bulk loader into the staging table sysadm.CN_Loader: every staged line becomes a
// price row (a zero price too); the near month is the month of the earliest of the date's
// expiries; the staged contracts reach sysadm.CONTRACTS, and the near month's lot sizes reach
// SYSADM.FOMTMPER, a new underlying with an exposure margin of 10 %. A line the loader rejects
// aborts the import; the staged lines are then checked as the line-by-line reader checks its own
// (CnFileChecks: the trade date, the figures' sign and bounds, a contract priced twice), and a
// file they refuse is refused whole. The counter counts the contracts; the message says how
// many underlyings were added, and at which percentage.
class CnLoaderReader final : public PriceFileReader {
public:
    std::optional<core::Outcome> check(ReadContext& context) override;
    core::Outcome store(ReadContext& context) override;

private:
    StagedExpiries expiries_;
};

}  // namespace market::closingprice
