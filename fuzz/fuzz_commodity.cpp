// Fuzz program of the commodity contract files' reader: the input is a contract file, read from
// memory as the NCDEX and as the MCX file, as the contract master import reads it on 28 July 2022,
// without a database. Every contract taken must fit sysadm.cocontracts and be named as the trades name it;
// a refused file gives no contract and one short message naming the line.
#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/dates.h"
#include "imports/market/commoditycontractimport.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_commodity: %s\n", what);
    std::abort();
}

// A text as stored: without the spaces around it, within its column.
bool fits(const QString& text, int width) {
    return text.size() <= width && text == text.trimmed();
}

// The business date the files are read on.
const QDate kBusinessDay(2022, 7, 28);

// A figure as the reader bounds it: given, below 10^18.
bool fitsFigure(const core::Decimal& value) {
    return !value.isNull() && value.abs() < core::Decimal(1'000'000'000'000'000'000LL);
}

void checkContract(const market::commodity::CommodityContract& c, bool ncdex) {
    using Widths = market::commodity::ContractWidths;
    check(!c.symbol.isEmpty() && fits(c.symbol, Widths::kSymbol), "a symbol the table cannot take");
    check(!c.instrumentType.isEmpty() && c.instrumentType.size() <= Widths::kInstrumentType,
          "an instrument type the table cannot take");
    check(c.expiry.isValid() && c.expiry <= kBusinessDay.addYears(10),
          "a contract without its expiry, or expiring more than ten years ahead");
    check(
        c.name == dates::contractName(c.instrumentType, c.symbol, c.expiry) && c.name.size() <= Widths::kName,
        "a contract name not made of its parts, or too wide");
    check(c.priceUnit.size() <= Widths::kUnit && c.deliveryUnit.size() <= Widths::kUnit, "a unit too wide");
    check(c.expiryFlag.size() <= Widths::kExpiryFlag && c.marketType.size() <= Widths::kMarketType,
          "a flag too wide");
    check(c.underlyingCommodity.size() <= Widths::kUnderlying &&
              c.underlyingSeries.size() <= Widths::kUnderlying,
          "an underlying too wide");
    check(fitsFigure(c.deliveryLot) && fitsFigure(c.marketLot), "a lot missing or too big");
    check(c.quantity.isNull() || fitsFigure(c.quantity), "a quantity too big");
    check(fitsFigure(c.multiplierNumerator) && fitsFigure(c.multiplierDenominator) &&
              !c.multiplierDenominator.isZero(),
          "a multiplier's parts missing, too big or dividing by zero");
    check(c.multiplier == c.multiplierNumerator / c.multiplierDenominator, "a multiplier not their quotient");
    if (ncdex) {
        for (const core::Decimal& price :
             {c.openPrice, c.highPrice, c.lowPrice, c.closePrice, c.settlementPrice, c.underlyingPrice})
            check(fitsFigure(price), "a price missing or too big");
        check(c.startDate == c.introduced, "a start date other than the introduction date");
    } else {
        check(c.instrumentType == QStringLiteral("FUTCOM"), "an MCX contract that is no commodity future");
        check(c.marketLot == c.deliveryLot, "an MCX market lot other than its lot");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using market::commodity::Exchange;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const Exchange exchange : {Exchange::Ncdex, Exchange::Mcx}) {
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const market::commodity::ContractRead read =
            market::commodity::readContracts(file, exchange, kBusinessDay);
        if (!read.error.isEmpty()) {
            check(read.contracts.empty(), "a refused file leaves contracts");
            check(read.error.startsWith(QStringLiteral("Line ")), "a refusal that names no line");
            check(!read.error.contains(QLatin1Char('\n')) && read.error.size() <= 400, "a refusal too long");
        }
        for (const market::commodity::CommodityContract& contract : read.contracts)
            checkContract(contract, exchange == Exchange::Ncdex);
    }
    return 0;
}
