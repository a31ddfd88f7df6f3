#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <array>
#include <functional>

#include "core/base/decimal.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The exchange's F&O contract file: text (Windows-1252, lines ending in LF, CRLF or a CR alone,
// complete when imported), one record a line, fields separated by "|" without quoting or
// trimming, counted from 0. There is no heading: every line is read, and the first three
// characters of field 2, compared case-sensitively, give its kind: "OPT" an option, "FUT" a
// future; any other line (a heading, a lower-case "opt") is counted and passed over, and so is a
// blank line. Fields read:
//   0 exchange token, 1 asset token, 2 instrument type, 3 symbol, 4 series,
//   6 expiry in seconds from 01-01-1980 (rounded half-even to a whole 32-bit number; the day is
//     functions::SecondsToExpiry's), 7 strike in paise (options), 8 option type (options),
//   9 to 68 the security attributes the security master keeps.
// Texts are upper-cased (the option type of the token list excepted) and kept as written
// otherwise. The token, the expiry and the strike must be numbers; the security master's other
// figures are read by the leading-number rule (the number the field starts with, 0 when none).
//
// A line that cannot be stored refuses the file: a record short of its fields (a future of the
// token list needs 7, an option 9, every record of the security master 69), a record of the token
// list without a symbol (empty or nothing but space), a token, expiry or strike that is no number, an expiry
// beyond 32 bits, a value wider than its column, a line longer than kMaxLineLength or holding a control byte.
// Each such line is named with its field.
namespace market::contracts {

// One option or future of the token list (SYSADM.FO_TOKENS).
struct TokenRecord {
    qint64 line = 0;
    bool option = false;
    qint64 token = 0;
    QString instrumentType;  // upper case
    QString symbol;          // upper case
    QDate expiry;
    core::Decimal strike;  // rupees; 0 for a future
    QString optionType;    // options: as written; futures: "FX"
    QString contractName;  // instrument type, symbol, DDMONYYYY
};

// The columns of the security master (SYSADM.SECUFNO) an import writes, in table order.
inline constexpr int kMasterColumns = 61;

// One value of a security master row: a number, a text or a day.
struct MasterValue {
    enum class Kind { Number, Text, Date };
    Kind kind = Kind::Number;
    core::Decimal number;
    QString text;
    QDate date;
};

struct MasterRow {
    qint64 line = 0;
    std::array<MasterValue, kMasterColumns> values;
};

// The column names of the security master, in the order of MasterRow::values.
const std::array<const char*, kMasterColumns>& masterColumns();

struct FileRead {
    qint64 lines = 0;    // lines read, blank and passed-over lines included
    qint64 records = 0;  // options and futures
    // The lines that cannot be stored, one a line naming its line and field (the first of them,
    // then "... and N more."); empty when none.
    QString error;
    bool cancelled = false;
};

inline constexpr qsizetype kMaxLineLength = 64 * 1024;

// Reads the whole file as the token list, handing each record to `take` (which may be empty
// when only the check is wanted). Once a line is refused, no further record is handed over.
// Progress gets the lines read.
FileRead readTokens(QIODevice& file, core::Progress& progress,
                    const std::function<void(const TokenRecord&)>& take = {});
// The same as the security master.
FileRead readSecurityMaster(QIODevice& file, core::Progress& progress,
                            const std::function<void(const MasterRow&)>& take = {});

// The same over a file's contents already in memory, read where they stand (kept alive by the
// caller while the reader runs).
FileRead readTokens(QByteArrayView contents, core::Progress& progress,
                    const std::function<void(const TokenRecord&)>& take = {});
FileRead readSecurityMaster(QByteArrayView contents, core::Progress& progress,
                            const std::function<void(const MasterRow&)>& take = {});

}  // namespace market::contracts
