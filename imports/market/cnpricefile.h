#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"
#include "core/dates.h"
#include "imports/market/closingpricestore.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The exchange's CN file of F&O closing prices: one contract per line, no header, fields
// separated by commas (split at every comma, no quoting), Windows-1252 text, lines ending in LF,
// CRLF or CR. Fields counted from 1 as they stand in the line:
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

// The longest line read (its line end not counted); a longer one refuses the file unread.
inline constexpr qsizetype kCnMaxLineLength = 4096;

// What both readers of the CN file (line by line and through the bulk loader) refuse, each
// with one message naming the line and the field, so a file is taken or refused the same way
// whichever way it is read:
// - a line whose trade date is not the import's date (the file is of another day);
// - a closing price, strike or market lot that is no plain number, is negative or does not fit
//   its column: the closing price and the strike hold at most 12 whole digits and 4 decimals
//   (the whole digits of the loader's staging columns; the exchange quotes to 4 decimals at
//   most), the lot at most the digits of the price table's LOTSIZE column, no decimals;
// - an instrument type, symbol or option type wider than the loader's staging column;
// - an expiry later than core::lastExpiry() of the import's date;
// - a contract (contract name, option type and strike) priced twice in one file: the second
//   line names the first.
// The problems are gathered over the whole file and listed (core::ProblemList); a file with a
// line of another date is refused for that alone.
class CnFileChecks {
public:
    explicit CnFileChecks(const QDate& day);

    // Field 1 of a line (trimmed): false when it is no date or another date than the import's.
    bool tradeDate(qint64 line, const QString& text);
    // A closing price: empty or "-" (the exchange's mark of a contract without a price) is 0.
    bool closingPrice(qint64 line, QByteArrayView text, core::Decimal* value);
    // The strike price and the market lot: empty is NULL.
    bool strike(qint64 line, QByteArrayView text, core::Decimal* value);
    bool lot(qint64 line, QByteArrayView text, core::Decimal* value);
    // A closing price, strike or market lot (cnfield) as the bulk loader read it into its
    // staging column, judged as the field's text is.
    bool stagedFigure(qint64 line, int field, const core::Decimal& value);
    // The expiry of a line (`text` as written) no later than core::lastExpiry() of the import
    // date.
    bool expiry(qint64 line, const QDate& expiry, QByteArrayView text);
    // The instrument type, symbol and option type fields (cnfield) no wider than their columns.
    bool widths(qint64 line, QByteArrayView type, QByteArrayView symbol, QByteArrayView optionType);
    // A contract priced on the line: refused when an earlier line priced it too.
    void contract(qint64 line, const QString& contractName, const QString& optionType,
                  const core::Decimal& strike);
    // Any other problem, as its message line ("Line 7: ...").
    void problem(const QString& text);

    bool refused() const { return !dates_.isEmpty() || !problems_.isEmpty(); }
    // A line of the file is of another date.
    bool ofAnotherDate() const { return !dates_.isEmpty(); }
    // The refusal's text: "File Doesn't belong to given date" and the lines of other dates when
    // there are any, else the problems; empty when the file is taken.
    QString message() const;

private:
    bool figure(qint64 line, int field, QByteArrayView text, const core::NumberBound& bound,
                core::Decimal* value);

    QDate day_;
    QDate lastExpiry_;
    dates::FileDateMemo tradeDates_;
    QHash<QString, qint64> contracts_;  // the line each contract is priced on
    core::ProblemList dates_;
    core::ProblemList problems_;
};

// A field's problem as the CN readers say it: "Line 2, field 19 (closing price): ...".
QString cnFieldProblem(qint64 line, int field, const QString& problem);

// The file read line by line into closing prices, checked whole before anything is stored.
struct CnFileRead {
    std::vector<PriceRow> rows;  // the lines whose closing price is not 0, in file order
    qint64 lines = 0;            // every line read, skipped ones included
    qint64 blankLines = 0;       // lines of blanks only
    // Why the file cannot be imported, as the message says it; empty when it can.
    QString error;
    // The error is that the file is of another date.
    bool otherDate = false;
    bool cancelled = false;

    // No line but blank ones.
    bool isEmpty() const { return lines == blankLines; }
};

// Reads the file (complete when imported: a last line without its end is read too) for the
// import date `day`: a line's contract name is the trimmed instrument type, the trimmed symbol
// and the expiry as DDMONYYYY; the option type FF becomes 'FX'. A line whose closing price is 0
// is counted but gives no row, and is not read past its closing price. A line with fewer than 19
// fields, too long, holding a control byte, or with an expiry that is no date refuses the file,
// as does everything CnFileChecks refuses. A line of blanks only is counted and gives no row.
// Progress gets the lines read.
CnFileRead readCnFile(QIODevice& file, const QDate& day, core::Progress& progress);

}  // namespace market::closingprice
