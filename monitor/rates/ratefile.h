#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "core/decimal.h"

// The market-rate snapshot file the exchange terminal writes during the day: a header line that
// begins with "TimeOfLogging", then one line per contract and snapshot, 37 fields separated by
// commas, Windows-1252 text, lines ending in LF or CRLF. The line-by-line import splits at every
// comma (a quote is data) and trims the fields it uses.
//
// The terminal appends to the file while the program reads it: a last line without its line end
// that has fewer than kFieldCount fields is still being written and is left for the next import;
// a complete last line without its end (all its fields there) is read.
namespace monitor::ratefile {

// Field positions, counted from 1 as the exchange documents them.
enum Field : int {
    TIMEOFLOGGING = 1,
    INSTRUMENT = 2,
    SYMBOL = 3,
    EXPIRYDATE = 4,
    STRIKEPRICE = 5,
    OPTIONTYPE = 6,
    VOLTRADEDTODAY = 9,
    LASTTRADEDQTY = 10,
    LASTTRADEDPRICE = 13,
};
constexpr int kFieldCount = 37;
// A line with fewer fields holds no price: it is a bad line.
constexpr int kMinimumFields = LASTTRADEDPRICE;
// The longest line read (its line end not counted); a longer one is a bad line, read past
// without being held.
constexpr qsizetype kMaxLineLength = 64 * 1024;
// What the tables hold: the time of logging (CLOS_IMP.IMP_TIME), the contract name and option
// type (fodailyprice), the volume's whole digits (VOLTRADEDTODAY NUMBER(14)).
constexpr int kTimeWidth = 10;
constexpr int kContractNameWidth = 50;
constexpr int kOptionTypeWidth = 5;
constexpr int kVolumeDigits = 14;
// The header line begins with this text.
inline constexpr QByteArrayView kHeader = "TimeOfLogging";

// Windows-1252 bytes as text.
QString decode(QByteArrayView bytes);
// The bytes without the blanks at both ends (only blanks: a tab is data).
QByteArrayView trimBlanks(QByteArrayView bytes);
// A plain decimal number: an optional sign, digits and an optional point with digits ("5",
// "-0.25", ".5", "17500."), blanks around it allowed. No exponent, "NaN" or separators.
std::optional<core::Decimal> plainNumber(QByteArrayView bytes);

// One line of the file as read, split at the commas, nothing decoded yet.
class Line {
public:
    qint64 number() const { return number_; }
    // Commas + 1 (a blank line has one empty field); 0 for a line that is too long.
    int fieldCount() const { return fieldCount_; }
    bool isTooLong() const { return tooLong_; }
    bool isBlank() const { return !tooLong_ && fieldCount_ == 1 && trimBlanks(bytes_).isEmpty(); }
    // The header line (it begins with kHeader).
    bool isHeader() const { return !tooLong_ && bytes_.startsWith(kHeader); }
    // Whether the line holds a control byte (below 0x20 other than TAB, or DEL), and the first.
    bool hasControl() const { return controlByte_ >= 0; }
    int controlByte() const { return controlByte_; }
    // The field's bytes as written; empty when the line has fewer fields.
    QByteArrayView raw(int field) const;
    QByteArrayView trimmed(int field) const { return trimBlanks(raw(field)); }
    QString text(int field) const { return decode(trimmed(field)); }
    QString wholeLine() const { return decode(bytes_); }

private:
    friend class Reader;
    void split();

    QByteArrayView bytes_;
    qint64 number_ = 0;
    int fieldCount_ = 0;
    bool tooLong_ = false;
    int controlByte_ = -1;
    // Start of each of the first kFieldCount fields and one past the end of the last of them.
    std::array<qsizetype, kFieldCount + 1> starts_{};
};

// Reads the file line by line with a buffer of its own: it holds at most one read chunk and one
// line of kMaxLineLength bytes, whatever the file holds.
class Reader {
public:
    // The file at the path; it must be a regular file (open() refuses a folder, pipe or device).
    explicit Reader(const QString& path);
    // A device the caller keeps open and alive while the reader reads.
    explicit Reader(QIODevice& device);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool open();
    // The next line; false at the end or on a read error (errorString() then tells why).
    bool next();
    const Line& line() const { return line_; }
    QString errorString() const { return error_; }
    // Once next() has returned false: the file ends in a line still being written, not read.
    bool unfinishedLine() const { return unfinished_; }
    qsizetype peakBufferSize() const { return peak_; }

private:
    bool fill();
    void take(qsizetype end, qsizetype next);

    std::unique_ptr<QFile> file_;
    QIODevice* device_ = nullptr;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype peak_ = 0;
    bool eof_ = false;
    bool skipping_ = false;  // inside a line longer than kMaxLineLength
    bool unfinished_ = false;
    qint64 lineNumber_ = 0;
    Line line_;
    QString error_;
};

// Why a line is not taken.
enum class LineProblem {
    TooFewFields,      // fewer than kMinimumFields
    LineTooLong,       // longer than kMaxLineLength
    ControlCharacter,  // a NUL byte or another control character
    NotADate,          // the expiry
    NotANumber,        // the volume, an option's strike
    TooLong,           // longer than its column (time, contract name, option type, volume digits)
};

struct LineError {
    qint64 line = 0;
    LineProblem problem = LineProblem::TooFewFields;
    QString field;  // the field's name
    QString value;  // as written (trimmed), cut to kShownValue characters
    int limit = 0;  // TooFewFields: the fields there; TooLong: the width; ControlCharacter: the byte

    static constexpr int kShownValue = 120;
    QString message() const;
};

// A price line read: the fields the line-by-line import uses.
struct RateLine {
    QString time;  // TIMEOFLOGGING trimmed
    QString contractName;
    bool future = false;   // option type "XX" or empty
    QString optionType;    // "FX" for a future
    core::Decimal strike;  // 0 for a future
    core::Decimal price;   // LASTTRADEDPRICE
    core::Decimal volume;  // LASTTRADEDQTY; null when empty
    QDate expiry;
};

// Reads price lines, decoding each distinct instrument, symbol and expiry once.
class RateParser {
public:
    // The trimmed time of logging and, when it is a number, the last traded price (a price that
    // is no number counts as 0, as the terminal writes no price that way).
    static QByteArrayView time(const Line& line) { return line.trimmed(TIMEOFLOGGING); }
    static core::Decimal price(const Line& line);

    // The line's contract and figures, or what is wrong with it. Lines of the wrong shape (too
    // long, a control byte, too few fields) are refused first.
    std::optional<LineError> read(const Line& line, RateLine* rate);

private:
    QString cached(QHash<QByteArray, QString>& cache, QByteArrayView bytes);
    QHash<QByteArray, QString> texts_;
    QHash<QByteArray, std::optional<QDate>> expiries_;
    QHash<QByteArray, QString> names_;
};

// What makes a line no price line whatever its values.
std::optional<LineError> shapeProblem(const Line& line);

// What reading a whole file gives without a database: every complete line split and, when it
// is a data line with a price, read; the entry point for fuzzing the reader and the parser.
struct ScanResult {
    qint64 lines = 0;
    qint64 headers = 0;
    qint64 blank = 0;
    qint64 priced = 0;  // lines read with a non-zero price
    QList<LineError> rejected;
    bool unfinished = false;
};
ScanResult scan(QByteArrayView contents);

}  // namespace monitor::ratefile
