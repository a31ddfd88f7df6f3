// Fuzz program of the MD closing-price file's reader: the input is an MD file, read from memory
// for the import date 27 July 2022 as the import reads it from disk, without a database.
#include "core/base/progress.h"
#include "fuzz/pricefilechecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace market::closingprice;
    static const int nameWidth = fuzz::priceColumnWidth("CONTNAME");
    static const int typeWidth = fuzz::priceColumnWidth("OPTIONTYPE");
    const auto read = fuzz::readChecked(data, size, [](QIODevice& file) {
        return readMdFile(file, fuzz::kImportDay, core::Progress::none());
    });
    for (const PriceRow& row : read.rows) {
        fuzz::check(fuzz::fitsPrice(row.close), "a closing price the price column does not hold");
        fuzz::check(fuzz::fitsPrice(row.strike), "a strike the price column does not hold");
        fuzz::check(fuzz::fitsExpiry(row.expiry), "a row without an expiry or one too far ahead");
        fuzz::check(!row.optionType.isEmpty() && row.optionType.size() <= typeWidth,
                    "an option type empty or wider than its column");
        fuzz::check(!row.contractName.isEmpty() && row.contractName.size() <= nameWidth,
                    "a contract name empty or wider than its column");
    }
    return 0;
}
