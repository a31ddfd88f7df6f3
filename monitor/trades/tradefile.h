#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "core/base/decimal.h"
#include "core/base/linesource.h"

// The exchange trade file the trading terminals write during the day: one trade per line, no
// header, 27 fields separated by commas, Windows-1252 text. A line ends with LF, CRLF or a CR
// alone. A line is split at every comma: a quote character is data and a comma can never stand
// inside a field.
//
// The terminal appends to the file while the program reads it, so only complete lines are read:
// bytes after the last line end are a line the terminal has not finished, left for the next
// import.
namespace monitor::tradefile {

// Field positions, counted from 1 as the exchange documents them. The fields not listed here
// (TEMP1 to TEMP9, ORDERTIME) are not read.
enum Field : int {
    TRADENO = 1,
    TRSTATUS = 2,
    INSTRUMENT_TYPE = 3,
    SYMBOL = 4,
    EXPIRYDATE = 5,
    STRIKEPRICE = 6,
    OPTIONTYPE = 7,
    USERID = 12,
    BRANCHID = 13,  // the online import passes over a line with "9" here
    BUYSELLIND = 14,
    QTY = 15,
    TRADEPRICE = 16,
    CLIENTCODE = 18,
    TMID = 19,
    TRADEDATE = 22,
    TRADETIME = 23,
    ORDERNO = 24,
    CTCLID = 27,
};
constexpr int kFieldCount = 27;
// The fields after ORDERNO (TEMP9, ORDERTIME, CTCLID) may be missing; a line with fewer fields,
// or with more than kFieldCount, is not a trade line.
constexpr int kMinimumFields = 24;
// The longest line read (its line end not counted): a longer line is a bad line, read past
// without being held.
constexpr qsizetype kMaxLineLength = 64 * 1024;

// The name of a field as the exchange's layout gives it ("TRADENO").
QString fieldName(int field);

// Windows-1252 bytes as text.
QString decode(QByteArrayView bytes);
// The bytes without the blanks at both ends (only blanks: a tab is data).
QByteArrayView trimBlanks(QByteArrayView bytes);

// One line of the file as read: its bytes split at the commas, nothing decoded yet. A line longer
// than kMaxLineLength is too long and holds nothing; controlField() names the field of its first
// control character (a byte below 0x20 other than TAB, DEL, or a byte Windows-1252 leaves
// unassigned: core::isControlByte()).
using Line = core::TextLine;

// Reads the file line by line with a buffer of its own (the file can be large; it is read
// again from its first line by every import). It never holds more than one read chunk and one
// line of at most kMaxLineLength bytes, whatever the file holds. A last line without its end is
// not read: unfinishedLine() tells it waits for the next import.
class Reader : public core::LineSource {
public:
    // The trade file at the path. It must be a regular file: a folder, a pipe or a device is
    // refused by open(), which never waits for a writer.
    explicit Reader(const QString& path);
    // The bytes of a device the caller keeps open and alive while the reader reads (a QBuffer
    // over a file's contents).
    explicit Reader(QIODevice& device);

private:
    static core::LineFormat format();
};

// Why a line of the file is not taken.
enum class LineProblem {
    TooFewFields,      // fewer than kMinimumFields fields
    TooManyFields,     // more than kFieldCount fields
    LineTooLong,       // longer than kMaxLineLength
    ControlCharacter,  // a NUL byte or another control character
    NotANumber,        // trade number, order number, trade price or strike price
    NotAWholeNumber,   // quantity
    NotADate,          // trade date or expiry
    OutOfRange,        // a number or date outside what a trade can have
    TooManyDecimals,   // a price with more decimals than its column keeps
    TooLong,           // longer than its column of the day table
};

struct LineError {
    qint64 line = 0;
    LineProblem problem = LineProblem::TooFewFields;
    QString field;  // the field's name ("TRADENO"), or what the value is
    QString value;  // the value as written (trimmed), cut to kShownValue characters
    int limit = 0;  // TooLong: the column's width; TooManyFields: the fields; ControlCharacter:
                    // the byte; TooManyDecimals: the decimals kept
    QString range;  // OutOfRange: the values allowed ("1 to 9999999999")

    // The longest value a LineError keeps; a longer one is cut and ends with "...".
    static constexpr int kShownValue = 120;
    // A value as a LineError keeps it.
    static QString shown(const QString& value);
    static QString shown(QByteArrayView value);

    QString message() const;
    // The same without the line number: what is wrong ("QTY \"0\" is out of range (1 to ...)").
    QString what() const;
};

// A trade of the file with its fields read, as the line-by-line import writes it into the day
// table (text fields trimmed).
struct Trade {
    QString tradeNo;
    QString status;
    QString instrumentType;
    QString symbol;
    QDate expiry;
    core::Decimal strikePrice;  // 0 when empty
    QString optionType;         // "FX" when empty; "XX" stays "XX"
    QString userId;
    qint64 quantity = 0;  // signed: positive for BUYSELLIND "1", negative otherwise
    core::Decimal tradePrice;
    QString clientCode;
    QString tmid;
    QDate tradeDate;    // characters 1 to 11 of TRADEDATE
    QString tradeTime;  // TRADETIME from its 13th character
    QString orderNo;
    QString ctclId;  // empty when "0", empty or missing
    QString contractName;
};

// What a trade line may hold. Quantities and prices are as wide as the columns the loader
// imports read the file into (sysadm.trfo): QTY NUMBER(10), TRADEPRICE and STRIKEPRICE
// NUMBER(14,2), so every figure taken is exact in the day table on both databases.
// - QTY: a whole number from 1 up, at most 10 digits; the sign comes from BUYSELLIND only.
// - TRADEPRICE: above zero; STRIKEPRICE: zero or more (empty is 0); both at most 12 digits
//   before the point and 2 after it (trailing zeros do not count).
// - TRADEDATE: from 7 days before the business date to the day after it (a desk left running
//   past midnight reads the new day's trades on the old business date).
// - EXPIRYDATE: from 1 January of the year before the trade date to core::lastExpiry() of the
//   trade date.
// Numbers are digits with at most one decimal point and an optional sign, nothing else: no
// blanks inside, no exponent, no "NaN" or "inf".
struct TradeLimits {
    int quantityDigits = 0;
    int priceDigits = 0;  // before the point
    int priceDecimals = 0;
    int strikeDigits = 0;
    int strikeDecimals = 0;
    int tradeDaysBefore = 7;
    int tradeDaysAfter = 1;

    static const TradeLimits& standard();
};

// The fields of a trade line whose figures and dates are checked, as the line holds them (not
// trimmed); the other fields stay empty. Both trade imports hand their lines' fields in here,
// so a line is taken or refused by one set of rules whichever import reads it.
struct TradeFields {
    qint64 line = 0;
    std::array<QByteArrayView, kFieldCount + 1> raw;  // by field number, from 1

    QByteArrayView trimmed(int field) const { return trimBlanks(raw[static_cast<std::size_t>(field)]); }
    // The fields checked (QTY, TRADEPRICE, STRIKEPRICE, TRADEDATE, EXPIRYDATE).
    static const std::array<int, 5>& checked();
};

// A trade's figures and dates once checked.
struct CheckedTrade {
    qint64 quantity = 0;  // from 1 up: the sign is the caller's, from BUYSELLIND
    core::Decimal price;
    core::Decimal strike;  // 0 when empty
    QDate tradeDate;       // characters 1 to 11 of TRADEDATE
    QDate expiry;
};

// Reads trades from lines. Most fields of a day's file repeat (instrument types, symbols,
// terminals, clients, dates, contracts): the parser decodes each distinct value once and hands
// out shared copies, which keeps a file of a million lines quick to read.
class TradeParser {
public:
    // Trades of the business date (TradeLimits: the trade dates taken).
    explicit TradeParser(const QDate& businessDate);
    ~TradeParser();
    TradeParser(const TradeParser&) = delete;
    TradeParser& operator=(const TradeParser&) = delete;

    // The trade of a line, or what is wrong with it (shapeProblem() first).
    std::optional<LineError> read(const Line& line, Trade* trade);
    // The figures and dates of a trade, or what is wrong with them: the quantity a whole number
    // from 1 up, the price above zero and the strike zero or more within their columns
    // (TradeLimits), their product within what the refresh's amount columns hold
    // (schema::liveMarginAmount()), the trade date and the expiry inside their windows.
    std::optional<LineError> check(const TradeFields& fields, CheckedTrade* checked);
    // A trimmed field decoded (shared with earlier equal values).
    QString text(const Line& line, int field);
    // A date as the binding helper sends it ("2022-07-28"), shared.
    QString isoDate(const QDate& date);

private:
    struct Caches;
    std::unique_ptr<Caches> caches_;
    QDate firstTradeDate_;
    QDate lastTradeDate_;
    QDate expiryWindowOf_;  // the trade date of the last line read, and its expiries
    QDate firstExpiry_;
    QDate lastExpiry_;
};

// What makes a line no trade line whatever its values: too long, a control character, too few
// or too many fields (a blank line too: callers pass over blank lines first).
std::optional<LineError> shapeProblem(const Line& line);

// The pieces of a line that tell one trade from another, read without decoding the rest.
// Trade and order numbers must be whole numbers written in digits; they are compared by value,
// so leading zeros do not count.
std::optional<LineError> checkNumber(const Line& line, int field);
// The quantity with the sign of BUYSELLIND; a LineError when the quantity is not a whole number
// of the range TradeLimits gives.
std::optional<LineError> signedQuantity(const Line& line, qint64* quantity);
// TRADETIME from its 13th character, trimmed, as written.
QByteArrayView tradeTimeBytes(const Line& line);
// The same as UTF-8, the form the database holds it in (kept in *storage when it differs).
QByteArrayView tradeTimeKey(const Line& line, QByteArray* storage);
// The digits of a whole number without leading zeros ("000120" -> "120", "0" -> "0").
QByteArrayView significantDigits(QByteArrayView digits);

// What reading a whole file gives, without a database (scan()).
struct ScanResult {
    qint64 lines = 0;  // complete lines
    qint64 blank = 0;
    qint64 trades = 0;          // lines read as trades
    QList<LineError> rejected;  // every other line
    bool unfinished = false;    // a last line without its line end, not read
};

// The reading of the trade import over a file's contents in memory: every complete line split,
// checked and read as a trade of the business date, as the import reads it before it looks at
// the database (filters and known trades aside). Nothing is written anywhere; any bytes are
// accepted. The entry point for fuzzing the reader and the parser.
ScanResult scan(QByteArrayView contents, const QDate& businessDate);

}  // namespace monitor::tradefile
