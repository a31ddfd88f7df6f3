// Fuzz program of the F&O bhavcopy's reader (traded contracts and open interest): the input is
// a bhavcopy, read from memory for the import date 27 July 2022 as the import reads it from
// disk, without a database.
#include "core/base/progress.h"
#include "fuzz/pricefilechecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace market::closingprice;
    static const int nameWidth = fuzz::priceColumnWidth("CONTNAME");
    static const int typeWidth = fuzz::priceColumnWidth("OPTIONTYPE");
    const auto read = fuzz::readChecked(data, size, [](QIODevice& file) {
        return readBhavcopy(file, fuzz::kImportDay, core::Progress::none());
    });
    for (const OpenInterestRow& row : read.rows) {
        fuzz::check(fuzz::fitsPrice(row.close), "a closing price the price column does not hold");
        fuzz::check(fuzz::fitsPrice(row.strike), "a strike the price column does not hold");
        fuzz::check(fuzz::fitsCount(row.contracts), "contracts CONTRACTS does not hold");
        fuzz::check(fuzz::fitsCount(row.openInterest), "an open interest OPEN_INT does not hold");
        fuzz::check(fuzz::fitsExpiry(row.expiry), "a row without an expiry or one too far ahead");
        fuzz::check(row.optionType.size() <= typeWidth, "an option type wider than its column");
        fuzz::check(!row.future || row.optionType == QLatin1String("FX"), "a future not typed FX");
        fuzz::check(!row.contractName.isEmpty() && row.contractName.size() <= nameWidth,
                    "a contract name empty or wider than its column");
    }
    return 0;
}
