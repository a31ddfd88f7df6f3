#pragma once

#include <optional>
#include <vector>

#include "core/base/outcome.h"
#include "imports/market/closingprice.h"
#include "imports/market/closingpricestore.h"
#include "imports/market/otherpricefiles.h"

// The readers of the MD file, the CN cash file and the F&O bhavcopy (otherpricefiles.h). Each
// refuses a missing file with "Not a Valid File Name" and a file it cannot read whole with the
// line and field at fault, before anything changes.
namespace market::closingprice {

// The MD file's closing prices replace every price row of the date (FLAG 'C'). A date already
// priced is replaced only when the user agreed to (Request::reimport); otherwise nothing
// changes. The counter counts the rows.
class MdPriceReader final : public PriceFileReader {
public:
    std::optional<core::Outcome> check(ReadContext& context) override;
    core::Outcome store(ReadContext& context) override;

private:
    std::vector<PriceRow> rows_;
};

// The cash closes of the import date into sysadm.fosymbolclosprice (the dispatcher has deleted
// the date's rows), one per symbol. The counter counts the rows.
class CashPriceReader final : public PriceFileReader {
public:
    std::optional<core::Outcome> check(ReadContext& context) override;
    core::Outcome store(ReadContext& context) override;

private:
    std::vector<CashPriceRow> rows_;
};

// The bhavcopy's traded contracts and open interest into the date's price rows: a priced
// contract (a future by name and strike, an option also by its type) gets CONTRACTS and OPEN_INT
// on every row of it, its closing price kept; any other gets a row of its own with the
// bhavcopy's closing price and FLAG 'C'. Nothing is deleted. The counter counts the lines.
class OpenInterestReader final : public PriceFileReader {
public:
    std::optional<core::Outcome> check(ReadContext& context) override;
    core::Outcome store(ReadContext& context) override;

private:
    std::vector<OpenInterestRow> rows_;
};

// Whether the request is an MD import over a date already priced, which asks the user first:
// "Closing Rates Already imported for this date! Want to ReImport?" (the file named exists).
bool mdImportWouldReplace(db::Database& db, const Request& request);

}  // namespace market::closingprice
