#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/progress.h"

class QIODevice;

// The exchange's SPAN risk-parameter file (XML in the published SPAN layout) as rows of
// system.repcat$_param_file. The file is read as a stream, element by element, in document
// order: a row is complete as soon as its last value has been read.
namespace market::riskparam {

// One row of system.repcat$_param_file, without the file date (WDATE) that every row of an
// import shares. Empty texts are NULL; so are an invalid expiry and a NULL delta or strike. The
// figures are the exact decimals of the file's texts; the columns round them when they are stored.
struct Row {
    QString exchange;
    QString instrumentType;  // "C" price row, "S", or empty: a risk row or a spread row
    QString symbol;
    QString indexType;  // "FUT" or "OPT"
    QDate expiry;
    core::Decimal price;
    std::array<core::Decimal, 16> risk{};  // PARA01 to PARA16, the scenario values in file order
    core::Decimal spread;
    core::Decimal delta = core::Decimal::null();
    core::Decimal strike = core::Decimal::null();
    QString callPut;
    qint64 line = 0;  // the line of the file where the row was completed, for messages
};

struct ReadResult {
    std::vector<Row> rows;
    // The window's "Records" counter: one for each row, plus one for every rate of a dSpread
    // beyond the one that gave the spread row.
    qint64 records = 0;
    // Set when the file could not be read to its end: the parser's message and its line.
    QString error;
    qint64 errorLine = 0;
    bool cancelled = false;

    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Reads a risk-parameter file. Only the elements the rows need are looked at; everything else is
// skipped. Element names are compared exactly, case included. A document type declaration is
// refused (no entity of the file is ever expanded or fetched), and so is an XML version other
// than 1.0. The file is read a chunk at a time. Progress gets the counter as it grows and is
// asked whether the user cancelled.
//
// Every value belongs to the element that holds it and is forgotten when the next such element
// begins (a product's code at each phyPf, futPf or oopPf, an expiry at each series, a price at
// each fut, phy or opt), so a value missing from the file is never taken from the record before
// it. A record that lacks a value its row needs refuses the file with the element and its line:
// the exchange's exch, a phyPf's pfCode, a product's undPf exch and pfCode, a phy's p, a fut's
// p and setlDate, a series' setlDate, an opt's o, k, p and d, the ra of a phy, fut or opt, a
// ccDef's cc and the val of each rate. So does a second setlDate in a fut or a series and a
// second ra in a fut or an opt, which would otherwise stand for the first.
//
// A file holds one day's parameters: a second pointInTime refuses it. So does a second pfCode in
// a phyPf or an undPf, a second exch in an exchange or an undPf and a second cc in a ccDef, each of
// which would file the records after it under another code, and a text the rows need that is
// empty or blank.
//
// A figure is read whole and exactly as the decimal it writes (blanks around it, a sign, digits
// with one point, an exponent: "-123.45", "1.5E3"); any other text, an empty one included,
// refuses the file too. So does a figure that its column cannot hold once rounded to the
// column's decimals (a strike of 1700000 in STRIKEPRICE NUMBER(8,2)), named with its element,
// and a negative price or strike. A text element longer than kMaxTextLength bytes refuses the
// file without being held whole.
//
// With a valid `fileDate` (the day the rows are filed under), a settlement date outside
// expiryWindow(fileDate) refuses the file as well.
ReadResult readRiskParamFile(QIODevice& file, core::Progress& progress, const QDate& fileDate = QDate());

// The same reading over the whole file's contents in memory, without a file or a database.
ReadResult readRiskParamData(QByteArrayView data, core::Progress& progress = core::Progress::none(),
                             const QDate& fileDate = QDate());

// The longest text an element may hold (a symbol, a code, a figure); far beyond any real one.
inline constexpr std::size_t kMaxTextLength = 4096;

// The expiries a file of `fileDate` can hold: from a month before it (a date box typed some days
// off, a contract expiring on the day) to core::lastExpiry() of it (the longest-dated options).
struct ExpiryWindow {
    QDate first;
    QDate last;
};
ExpiryWindow expiryWindow(const QDate& fileDate);

// The expiry of a settlement date: "yyyy-mm-dd" (month and day may have one digit) or eight
// digits "yyyymmdd", blanks around it ignored. An empty text is no date (a NULL expiry);
// std::nullopt when the text is not a real day.
std::optional<QDate> parseSettlementDate(QStringView text);

}  // namespace market::riskparam
