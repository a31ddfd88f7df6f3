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

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/dates.h"

// The market-rate snapshot file the exchange terminal writes during the day: a header line that
// begins with "TimeOfLogging", then one line per contract and snapshot, 37 fields separated by
// commas, Windows-1252 text, lines ending in LF, CRLF or a CR alone. The line-by-line import
// splits at every comma (a quote is data) and trims the fields it uses.
//
// The terminal appends to the file while the program reads it: a last line without its line end
// is still being written (its last figure may be cut short) and is left for the next import.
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

// What a price taken may be: above zero (a zero price is no trade yet and is passed over), at
// most 12 digits before the point and 4 after it.
inline constexpr core::NumberBound kPriceBound{16, 4, false, true, false};

// One line of the file as read, split at the commas, nothing decoded yet.
using Line = core::TextLine;

// The header line (it begins with kHeader).
bool isHeader(const Line& line);
// A time of logging as the terminal writes it: a time of the day as "hh:mm:ss" (the hour may
// have one digit), the seconds possibly with a fraction ("09:15:00.5").
bool isTime(QByteArrayView time);

// Reads the file line by line with a buffer of its own: it holds at most one read chunk and one
// line of kMaxLineLength bytes, whatever the file holds. A last line without its end is not
// read: unfinishedLine() tells it waits for the next import.
class Reader : public core::LineSource {
public:
    // The file at the path; it must be a regular file (open() refuses a folder, pipe or device).
    explicit Reader(const QString& path);
    // A device the caller keeps open and alive while the reader reads.
    explicit Reader(QIODevice& device);

private:
    static core::LineFormat format();
};

// Why a line is not taken.
enum class LineProblem {
    TooFewFields,      // fewer than kMinimumFields
    LineTooLong,       // longer than kMaxLineLength
    ControlCharacter,  // a NUL byte or another control character
    NotADate,          // the expiry
    NotATime,          // the time of logging
    NotANumber,        // the volume, an option's strike
    OutOfRange,        // a price below zero or beyond what a price may be; an expiry too late
    TooManyDecimals,   // a price with more decimals than kPriceBound keeps
    TooLong,           // longer than its column (time, contract name, option type, volume digits)
};

struct LineError {
    qint64 line = 0;
    LineProblem problem = LineProblem::TooFewFields;
    QString field;  // the field's name
    QString value;  // as written (trimmed), cut to kShownValue characters
    int limit = 0;  // TooFewFields: the fields there; TooLong: the width; ControlCharacter: the byte;
                    // TooManyDecimals: the decimals kept
    QString range;  // OutOfRange: the values allowed

    static constexpr int kShownValue = 120;
    QString message() const;
};

// A price line read: the fields the line-by-line import uses.
struct RateLine {
    QString time;  // TIMEOFLOGGING trimmed
    QString contractName;
    bool future = false;   // a futures line (RateParser::FuturesMark)
    QString optionType;    // "FX" for a future
    core::Decimal strike;  // 0 for a future
    core::Decimal price;   // LASTTRADEDPRICE
    core::Decimal volume;  // LASTTRADEDQTY; null when empty
    QDate expiry;
};

// Reads price lines, decoding each distinct instrument, symbol and expiry once.
class RateParser {
public:
    // What marks a futures line: an option type "XX" or empty (the live rate import), or a
    // strike "XX" (the closing-rate import). A futures line has strike 0 and option type 'FX'.
    enum class FuturesMark { OptionType, Strike };

    // `day`: the day the prices are for; an expiry later than core::lastExpiry() of it is refused.
    explicit RateParser(const QDate& day, FuturesMark mark = FuturesMark::OptionType)
        : mark_(mark), day_(day), latestExpiry_(core::lastExpiry(day)) {}

    // The trimmed time of logging and, when it is a number, the last traded price (a price that
    // is no number counts as 0, as the terminal writes no price that way).
    static QByteArrayView time(const Line& line) { return line.trimmed(TIMEOFLOGGING); }
    static core::Decimal price(const Line& line);
    // A last traded price written but no number ("12abc", "NaN", "inf", "1e30"): what the
    // closing-rate import refuses the line for, where price() would read it as 0. An empty price
    // is no trade and passes.
    static std::optional<LineError> priceProblem(const Line& line);
    // What is wrong with the line's time of logging (the line's shape first when the time is no
    // time; a line too long always): the import cannot tell where such a line stands against
    // the time it keeps.
    static std::optional<LineError> timeProblem(const Line& line);

    // The line's contract and figures, or what is wrong with it. Lines of the wrong shape (too
    // long, a control byte, too few fields) are refused first, then a time of logging that is no
    // time, then a price that is negative or too large, then an expiry that is no date or lies
    // beyond the last one a file of the day may name.
    std::optional<LineError> read(const Line& line, RateLine* rate);
    // The same, the line's price(line) given (a caller that read it already).
    std::optional<LineError> read(const Line& line, core::Decimal price, RateLine* rate);

private:
    // The texts of the bytes a field held in the last lines, for the next lines' same field.
    struct Cached {
        QByteArray bytes;
        QString text;  // null: none yet
    };
    struct Recent {
        std::array<Cached, 4> texts;
        std::size_t next = 0;  // the one replaced next
    };
    const QString& cached(Recent& recent, QByteArrayView bytes);
    FuturesMark mark_;
    QDate day_;
    QDate latestExpiry_;
    QHash<QByteArray, QString> texts_;
    Recent lastTimes_;
    Recent lastTypes_;
    const QString futuresType_ = QStringLiteral("FX");
    dates::FileDateMemo expiries_;
    QHash<QByteArray, QString> names_;
    QByteArray nameKey_;
    // The last line's contract and its name (null: none yet).
    QByteArray lastInstrument_, lastSymbol_, lastExpiry_;
    QString lastName_;
};

// What makes a line no price line whatever its values.
std::optional<LineError> shapeProblem(const Line& line);

// What reading a whole file gives without a database: every complete line split and, when it
// is a data line with a price, read as prices of `day`; the entry point for fuzzing the reader
// and the parser.
struct ScanResult {
    qint64 lines = 0;
    qint64 headers = 0;
    qint64 blank = 0;
    qint64 priced = 0;  // lines read with a non-zero price
    QList<LineError> rejected;
    bool unfinished = false;
};
ScanResult scan(QByteArrayView contents, const QDate& day);

}  // namespace monitor::ratefile
