#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The exchange's exposure-margin files: comma-separated text (Windows-1252, lines ending in LF,
// CRLF or a CR alone; the files are complete when imported, so a last line without its end is read
// like the others), a heading line, then one record a line. Fields are split at every comma, no
// quoting, and texts are kept as they stand (no trimming); numbers may have blanks around them.
// Fields counted from 1 as they stand in the line:
//   percentage file, old layout:  2 symbol, 5 exposure-margin percentage;
//   percentage file, new layout:  2 symbol, 3 category, 6 percentage. Category "OTH" (exactly)
//                                 carries the symbol's exposure-margin percentage, any other
//                                 category its far out-of-the-money percentage;
//   option-series file:           1 instrument type, 2 symbol, 3 expiry, 4 strike, 5 option type,
//                                 7 percentage.
// The first field of every line is what the window's status names while the line is stored.
//
// The heading is not read as a record. Of the two percentage layouts it may name one: the new
// layout's heading titles field 3 "Instrument Type" (the category) and field 6 a percentage
// ("Total applicable ELM%"); the old layout's has five titles, the last a percentage. Any other
// heading names neither, and the caller's choice stands.
namespace market::exposure {

enum class Format { Old, New, Series };

// One record of a file; the fields a layout does not have stay empty.
struct Record {
    qint64 line = 0;                               // its line in the file, the heading being line 1
    QString first;                                 // field 1, as it stands
    QString symbol;                                // the underlying
    QString category;                              // new layout
    QString instrumentType;                        // option series: FUTIDX, OPTSTK, ...
    QDate expiry;                                  // option series
    core::Decimal strike = core::Decimal::null();  // option series
    QString callPut;                               // option series, CE or PE as the trades spell it
    core::Decimal percent;
};

struct FileRead {
    std::vector<Record> records;  // in file order; none when the file is refused
    qint64 lines = 0;             // lines read, the heading and blank lines included
    // The percentage layout the heading names, when it names one (see above).
    std::optional<Format> headingFormat;
    // The lines that cannot be imported, one a line naming its line and field, the first
    // kMaxProblemLines of them and then "... and N more."; empty when none.
    QString error;
    bool cancelled = false;
};

// The longest line read (its end not counted); a longer one is refused without being shown.
inline constexpr qsizetype kMaxLineLength = 64 * 1024;
// A message shows at most this many problem lines (core::ProblemList), and at most this many
// characters of a field: few enough that a problem line keeps its end within the list's cut.
inline constexpr int kMaxProblemLines = core::ProblemList::kListed;
inline constexpr int kMaxShownField = 120;

// Reads and checks the whole file as `format` (whatever layout its heading names: the caller
// judges headingFormat). A line of blanks only is skipped. A line longer than kMaxLineLength, one
// holding a control byte (core::isControlByte()), one with fewer fields than its layout
// names, an empty symbol, a percentage that is no number, a strike that is no number or is
// negative, or an expiry that is no date refuses the file; every such line is named. The range
// of a percentage is the caller's to check (after its column's). Progress gets the lines read.
FileRead readExposureFile(QIODevice& file, Format format, core::Progress& progress);

// The field, counted from 1, that holds a layout's percentage.
int percentageField(Format format);

// The problems of a file in one message: the first kMaxProblemLines, then "... and N more.".
QString problemList(const QStringList& problems, qint64 total);
// A field's text for a message: quoted, at most its first kMaxShownField characters.
QString shownField(const QString& text);

}  // namespace market::exposure
