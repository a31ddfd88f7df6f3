#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/linesource.h"

namespace core {
class Progress;
}  // namespace core

// The exchange's end-of-day F&O position file: comma-separated, one position (client and
// contract) per line, no heading, no quoting, at least 37 fields a line. The exchange writes it
// whole before it is imported: a last line without its line end is a line like any other.
namespace positions::ps03 {

// Field numbers, counted from 0.
namespace field {
constexpr int kPositionDate = 0;
constexpr int kClient = 7;
constexpr int kInstrumentType = 8;
constexpr int kSymbol = 9;
constexpr int kExpiry = 10;
constexpr int kStrike = 11;
constexpr int kOptionType = 12;
constexpr int kFirstFigure = 13;  // CALEVEL; every field from here to kLast is a number
constexpr int kLongQty = 28;      // POSTEXAS_LONGQTY
constexpr int kShortQty = 30;     // POSTEXAS_SHORTQTY
constexpr int kSettlement = 32;
constexpr int kLast = 36;
constexpr int kCount = kLast + 1;
}  // namespace field

// What a line may hold:
// - the position date from kDaysBefore days before the date the import runs for up to that date
//   (a file dated years ago is not the day's positions);
// - the expiry from the position date up to core::lastExpiry() of it;
// - the long and short quantities (brought forward, opened, before and after exercise) whole,
//   from 0 up to kQuantityDigits digits, and each of them times the settlement price within the
//   amounts the live refresh forms from a position (schema::liveMarginAmount());
// - strike and settlement price from 0, at most kPriceDigits digits before the point and
//   kPriceDecimals after it; the other figures signed, kFigureDigits and kFigureDecimals;
// - the texts within their columns of sysadm.position; no control character anywhere;
// - one line for a client and contract (position date, contract, option type and strike).
constexpr int kDaysBefore = 7;
constexpr int kQuantityDigits = 10;
constexpr int kPriceDigits = 12;
constexpr int kPriceDecimals = 4;
constexpr int kFigureDigits = 14;
constexpr int kFigureDecimals = 4;
// The longest line read: 37 fields of their columns' widths fit many times over.
constexpr qsizetype kMaxLineLength = 4096;

// One line as it is stored in sysadm.position.
struct PositionLine {
    qint64 lineNo = 0;
    QDate positionDate;
    std::array<QString, 10> texts;  // fields 1 to 10 as written (SEG_IND ... EXPIRY_DATE's text)
    QDate expiry;
    QString contractName;  // trimmed type, symbol and expiry without "-", case kept
    core::Decimal strike;
    QString optionType;  // trimmed; "FF" becomes "FX"
    // Fields 13 to 36 (CALEVEL ... EXASVAL); the settlement price already follows the rule below.
    std::array<core::Decimal, field::kLast - field::kFirstFigure + 1> figures;
    // The settlement price as written in the file (field 32).
    core::Decimal fileSettlement;

    const QString& client() const { return texts[field::kClient - 1]; }
    const QString& instrumentType() const { return texts[field::kInstrumentType - 1]; }
    const QString& symbol() const { return texts[field::kSymbol - 1]; }
    const core::Decimal& figure(int fieldNo) const { return figures[fieldNo - field::kFirstFigure]; }
    // POSTEXAS_LONGQTY minus POSTEXAS_SHORTQTY.
    core::Decimal netQuantity() const { return figure(field::kLongQty) - figure(field::kShortQty); }
};

// The columns of sysadm.position in the order of the file's fields (CONTNAME between EXPIRY_DATE
// and STRIKE_PRICE): the 38 columns a line fills.
const QStringList& positionColumns();

// How the line source reads a position file.
core::LineFormat lineFormat();

// Reads the lines of one file, each checked on its own and against the lines before it.
class LineReader {
public:
    // windowDate: the date the import runs for (the position dates taken, see above).
    explicit LineReader(const QDate& windowDate);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The line into `out`. The error names the line and the field; empty when the line was read.
    QString read(const core::TextLine& line, PositionLine& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Calls `each` for every line of the file (blank lines are passed over) until a line is faulty
// or `each` returns false. The error of the faulty line, or of the file; empty when every line
// was read. `chunk` (0: the format's) is the most bytes read at once.
QString forEachLine(QIODevice& file, const QDate& windowDate,
                    const std::function<bool(const PositionLine&)>& each, qsizetype chunk = 0);

// A whole file, checked before anything is stored.
struct FileRead {
    std::vector<PositionLine> lines;
    QString error;  // the first faulty line and field; empty when every line is good
    bool cancelled = false;
};

// Reads every line of the file, reporting the lines read to the progress.
FileRead readFile(QIODevice& file, const QDate& windowDate, core::Progress& progress);

}  // namespace positions::ps03
