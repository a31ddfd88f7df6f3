#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "core/base/decimal.h"

namespace core {
class Progress;
}  // namespace core

// The exchange's end-of-day F&O position file: comma-separated, one position (client and
// contract) per line, no heading, no quoting, at least 37 fields a line.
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

// One line as it is stored in sysadm.position.
struct PositionLine {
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

// Blanks (spaces only) off both ends.
QString trimBlanks(const QString& text);

// Reads one line (without its line end). lineNo counts from 1 and only goes into the error.
// The error names the line and the field; empty when the line was read.
QString readLine(const QString& text, qint64 lineNo, PositionLine& out);

// Calls `each` for every line of the file's text (decoded as Windows-1252; CRLF or LF; a last
// line without its line end counts; blank lines are passed over) until a line is faulty or
// `each` returns false. The error of the faulty line; empty when every line was read.
QString forEachLine(const QByteArray& data, const std::function<bool(const PositionLine&)>& each);

// A whole file, checked before anything is stored.
struct FileRead {
    std::vector<PositionLine> lines;
    QString error;  // the first faulty line and field; empty when every line is good
    bool cancelled = false;
};

// Reads every line of the file (decoded as Windows-1252; CRLF or LF; a last line without its
// line end counts; blank lines are passed over), reporting the lines read to the progress.
FileRead readFile(QIODevice& file, core::Progress& progress);

}  // namespace positions::ps03
