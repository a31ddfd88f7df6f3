#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

// The exchange trade file the trading terminals write during the day: one trade per line, no
// header, 27 fields separated by commas, Windows-1252 text, lines ended by CRLF or LF (the last
// line may have no line break). A line is split at every comma: a quote character is data and a
// comma can never stand inside a field.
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
// A line with fewer fields (a blank line too) is no trade; the CTCL id, the last field, may be
// missing.
constexpr int kMinimumFields = 24;

// The name of a field as the exchange's layout gives it ("TRADENO").
QString fieldName(int field);

// Windows-1252 bytes as text.
QString decode(QByteArrayView bytes);
// The bytes without the blanks at both ends (only blanks: a tab is data).
QByteArrayView trimBlanks(QByteArrayView bytes);

// One line of the file as read: its bytes split at the commas, nothing decoded yet.
class Line {
public:
    // Line number in the file, from 1.
    qint64 number() const { return number_; }
    // Commas + 1: a blank line has one (empty) field.
    int fieldCount() const { return fieldCount_; }
    // The field's bytes as written; empty when the line has fewer fields.
    QByteArrayView raw(int field) const;
    // The field without blanks at both ends.
    QByteArrayView trimmed(int field) const { return trimBlanks(raw(field)); }
    // The trimmed field decoded.
    QString text(int field) const { return decode(trimmed(field)); }
    // The whole line, decoded (for messages).
    QString wholeLine() const { return decode(bytes_); }

private:
    friend class Reader;
    QByteArrayView bytes_;
    qint64 number_ = 0;
    int fieldCount_ = 0;
    // Start of each of the first kFieldCount fields, and one past the end of the last of them.
    std::array<qsizetype, kFieldCount + 1> starts_{};
};

// Reads the file line by line with a buffer of its own (the file can be large; it is read
// again from its first line by every import).
class Reader {
public:
    explicit Reader(const QString& path);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False when the file cannot be opened; errorString() tells why.
    bool open();
    // The next line; false at the end of the file or on a read error (errorString() is then
    // not empty). The line stays valid until the next call.
    bool next();
    const Line& line() const { return line_; }
    QString errorString() const { return error_; }

private:
    bool fill();
    void split(QByteArrayView bytes);

    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    qint64 lineNumber_ = 0;
    Line line_;
    QString error_;
};

// Why a line of the file is not taken.
enum class LineProblem {
    TooFewFields,     // fewer than kMinimumFields fields: passed over without a message
    NotANumber,       // trade number, order number or trade price
    NotAWholeNumber,  // quantity
    NotADate,         // trade date or expiry
    TooLong,          // longer than its column of the day table
};

struct LineError {
    qint64 line = 0;
    LineProblem problem = LineProblem::TooFewFields;
    QString field;  // the field's name ("TRADENO"), or what the value is
    QString value;  // the value as written (trimmed)
    int limit = 0;  // TooLong: the column's width

    QString message() const;
};

// A trade of the file with its fields read, as the line-by-line import writes it into the day
// table (text fields trimmed).
struct Trade {
    QString tradeNo;
    QString status;
    QString instrumentType;
    QString symbol;
    QDate expiry;
    double strikePrice = 0;  // 0 when empty or not a number
    QString optionType;      // "FX" when empty; "XX" stays "XX"
    QString userId;
    qint64 quantity = 0;  // signed: positive for BUYSELLIND "1", negative otherwise
    double tradePrice = 0;
    QString clientCode;
    QString tmid;
    QDate tradeDate;    // characters 1 to 11 of TRADEDATE
    QString tradeTime;  // TRADETIME from its 13th character
    QString orderNo;
    QString ctclId;  // empty when "0", empty or missing
    QString contractName;
};

// Reads trades from lines. Most fields of a day's file repeat (instrument types, symbols,
// terminals, clients, dates, contracts): the parser decodes each distinct value once and hands
// out shared copies, which keeps a file of a million lines quick to read.
class TradeParser {
public:
    TradeParser();
    ~TradeParser();
    TradeParser(const TradeParser&) = delete;
    TradeParser& operator=(const TradeParser&) = delete;

    // The trade of a line, or what is wrong with it.
    std::optional<LineError> read(const Line& line, Trade* trade);
    // A trimmed field decoded (shared with earlier equal values).
    QString text(const Line& line, int field);
    // A date as the binding helper sends it ("2022-07-28"), shared.
    QString isoDate(const QDate& date);

private:
    struct Caches;
    std::unique_ptr<Caches> caches_;
};

// The pieces of a line that tell one trade from another, read without decoding the rest.
// Trade and order numbers must be whole numbers written in digits; they are compared by value,
// so leading zeros do not count.
std::optional<LineError> checkNumber(const Line& line, int field);
// The quantity with the sign of BUYSELLIND; a LineError when the quantity is not a whole number.
std::optional<LineError> signedQuantity(const Line& line, qint64* quantity);
// TRADETIME from its 13th character, trimmed, as written.
QByteArrayView tradeTimeBytes(const Line& line);
// The same as UTF-8, the form the database holds it in (kept in *storage when it differs).
QByteArrayView tradeTimeKey(const Line& line, QByteArray* storage);
// The digits of a whole number without leading zeros ("000120" -> "120", "0" -> "0").
QByteArrayView significantDigits(QByteArrayView digits);

}  // namespace monitor::tradefile
