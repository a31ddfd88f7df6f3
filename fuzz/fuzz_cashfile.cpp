// Fuzz program of the CN cash-market file's reader: the input is a cash file, read from memory
// for the import date 27 July 2022, without a database. Each symbol is taken once.
#include <QSet>

#include "core/base/progress.h"
#include "fuzz/pricefilechecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace market::closingprice;
    static const db::TableDef table = schema::fosymbolclospriceTable();
    static const int symbolWidth = table.column(QStringLiteral("SYMBOL"))->length;
    static const int exchangeWidth = table.column(QStringLiteral("EXCHANGE"))->length;
    const auto read = fuzz::readChecked(data, size, [](QIODevice& file) {
        return readCashFile(file, QDate(2022, 7, 27), core::Progress::none());
    });
    QSet<QString> symbols;
    for (const CashPriceRow& row : read.rows) {
        fuzz::check(fuzz::fitsPrice(row.close), "a closing price the price column does not hold");
        fuzz::check(row.symbol.size() <= symbolWidth, "a symbol wider than its column");
        fuzz::check(row.exchange.size() <= exchangeWidth, "an exchange wider than its column");
        fuzz::check(!symbols.contains(row.symbol), "one symbol taken twice");
        symbols.insert(row.symbol);
    }
    return 0;
}
