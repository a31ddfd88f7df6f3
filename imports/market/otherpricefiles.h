#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "imports/market/closingpricestore.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The exchange's end-of-day files besides the CN F&O file: the MD file of F&O closing prices,
// the CN cash-market file and the F&O bhavcopy. All are Windows-1252 text, one record per line,
// fields split at every comma (no quoting), lines ending in LF, CRLF or CR; each is complete when
// imported (a last line without its end is read). Each is read and checked whole before anything
// is stored: a line that cannot be read refuses the file with a message naming its line and
// field (fields counted from 1 as they stand in the line), so an import changes nothing or
// takes the whole file. Figures are exact decimals from their text.
namespace market::closingprice {

// The longest line read (its line end not counted); a longer one refuses the file.
inline constexpr qsizetype kPriceFileMaxLineLength = 4096;

// What reading a file gave: its rows when taken, or the refusal's text.
template <class Row>
struct PriceFileRead {
    std::vector<Row> rows;
    qint64 lines = 0;  // lines read (the header not counted)
    QString error;     // why the file is refused; empty when it is taken
    bool cancelled = false;
    // No line but blank ones (nothing to import).
    bool empty = false;
};

// --- the MD file: no header; fields 2 instrument type, 3 symbol, 4 expiry (dd-mm-yyyy), 5
// strike, 6 option type (blank for a future), 11 closing price. Other fields are not read (the
// exchange widened field 13 to 17 characters in May 2026; nothing of it is used).
namespace mdfield {
constexpr int kInstrumentType = 2;
constexpr int kSymbol = 3;
constexpr int kExpiry = 4;
constexpr int kStrike = 5;
constexpr int kOptionType = 6;
constexpr int kClose = 11;
}  // namespace mdfield

// One row per line, in file order: the contract name (trimmed type, trimmed symbol, expiry as
// DDMONYYYY), the strike (blank: 0), the option type ('FX' when blank), the closing price as
// written. Blank lines are skipped. An expiry later than core::lastExpiry() of the import date
// `day` refuses the file.
PriceFileRead<PriceRow> readMdFile(QIODevice& file, const QDate& day, core::Progress& progress);

// --- the CN cash-market file: no header; fields 1 trade date, 3 symbol, 14 exchange, 20 closing
// price.
namespace cashfield {
constexpr int kTradeDate = 1;
constexpr int kSymbol = 3;
constexpr int kExchange = 14;
constexpr int kClose = 20;
}  // namespace cashfield

struct CashPriceRow {
    QString symbol;
    QString exchange;
    core::Decimal close;
};

// The closing prices of the import date `day`, one per symbol (a symbol's first line wins);
// lines of other dates are passed over once their date reads. `lines` counts every line.
PriceFileRead<CashPriceRow> readCashFile(QIODevice& file, const QDate& day, core::Progress& progress);

// --- the F&O bhavcopy in its 15-column layout: a heading line, then fields 1 instrument type
// (futures begin with FUT), 2 symbol, 3 expiry, 4 strike, 5 option type, 9 closing price, 11
// contracts traded, 13 open interest. The exchange's 34-column layout (heading beginning
// "TradDt", used since July 2024) is refused naming it.
namespace bhavfield {
constexpr int kInstrumentType = 1;
constexpr int kSymbol = 2;
constexpr int kExpiry = 3;
constexpr int kStrike = 4;
constexpr int kOptionType = 5;
constexpr int kClose = 9;
constexpr int kContracts = 11;
constexpr int kOpenInterest = 13;
}  // namespace bhavfield

struct OpenInterestRow {
    QString contractName;
    QDate expiry;
    bool future = false;
    QString optionType;  // trimmed field 5; 'FX' for a future
    core::Decimal strike;
    core::Decimal close;
    core::Decimal contracts;     // blank: 0
    core::Decimal openInterest;  // blank: 0
};

// One row per line after the heading, in file order; an expiry later than core::lastExpiry() of
// the import date `day` refuses the file.
PriceFileRead<OpenInterestRow> readBhavcopy(QIODevice& file, const QDate& day, core::Progress& progress);

}  // namespace market::closingprice
