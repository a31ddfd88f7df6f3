#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "imports/market/closingpricestore.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The exchange's CN file of F&O closing prices: one contract per line, no header, fields
// separated by commas (split at every comma, no quoting), Windows-1252 text, lines ending in LF
// or CRLF. Fields counted from 1 as they stand in the line:
//   1 trade date, 2 instrument type, 3 symbol, 4 expiry (dd-Mon-yyyy), 5 strike price,
//   6 option type (CE, PE, FF for a future), 8 market lot, 19 closing price; 21 fields in all.
namespace market::closingprice {

namespace cnfield {
constexpr int kTradeDate = 1;
constexpr int kInstrumentType = 2;
constexpr int kSymbol = 3;
constexpr int kExpiry = 4;
constexpr int kStrike = 5;
constexpr int kOptionType = 6;
constexpr int kLot = 8;
constexpr int kClose = 19;
}  // namespace cnfield

// The number a field starts with, exactly, 0 when it starts with none: blanks are ignored
// wherever they stand, then an optional sign, digits with at most one decimal point and an
// optional exponent (E or D). "  12.50abc" is 12.50, "5,2" is 5, "abc" and "" are 0.
core::Decimal leadingDecimal(QByteArrayView text);

// The file read line by line into closing prices, checked whole before anything is stored.
struct CnFileRead {
    std::vector<PriceRow> rows;  // the lines whose closing price is not 0, in file order
    qint64 lines = 0;            // every line read, skipped ones included
    qint64 blankLines = 0;       // lines of blanks only
    // The first line that cannot be imported, as the message names it; empty when none.
    QString error;
    bool cancelled = false;

    // No line but blank ones.
    bool isEmpty() const { return lines == blankLines; }
};

// Reads the file: a line's contract name is the trimmed instrument type, the trimmed symbol and
// the expiry as DDMONYYYY; the option type FF becomes 'FX'; the strike (trimmed) and the lot must
// be numbers or empty; the closing price is the number the field starts with, and a line whose
// price is 0 is counted but gives no row. A line with fewer than 19 fields, an expiry that is no
// date, a strike or a lot that is no number refuses the file, naming the line and the field.
// A line of blanks only is counted and gives no row. Progress gets the lines read.
CnFileRead readCnFile(QIODevice& file, core::Progress& progress);

}  // namespace market::closingprice
