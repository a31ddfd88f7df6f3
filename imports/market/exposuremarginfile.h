#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "core/base/decimal.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The exchange's exposure-margin files: comma-separated text (Windows-1252, lines ending in LF
// or CRLF), a heading line that is skipped whatever it holds, then one record a line. Fields are
// split at every comma, no quoting, and texts are kept as they stand (no trimming); numbers may
// have blanks around them. Fields counted from 1 as they stand in the line:
//   percentage file, old layout:  2 symbol, 5 exposure-margin percentage;
//   percentage file, new layout:  2 symbol, 3 category, 6 percentage. Category "OTH" (exactly)
//                                 carries the symbol's exposure-margin percentage, any other
//                                 category its far out-of-the-money percentage;
//   option-series file:           1 instrument type, 2 symbol, 3 expiry, 4 strike, 5 option type,
//                                 7 percentage.
// The first field of every line is what the window's status names while the line is stored.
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
    std::vector<Record> records;  // in file order
    qint64 lines = 0;             // lines read, the heading and blank lines included
    // The first line that cannot be imported, naming its line and field; empty when none.
    QString error;
    bool cancelled = false;
};

// Reads and checks the whole file. A line of blanks only is skipped; a line with fewer fields
// than its layout names, an empty symbol, a percentage or a strike that is no number, or an
// expiry that is no date refuses the file. Progress gets the lines read.
FileRead readExposureFile(QIODevice& file, Format format, core::Progress& progress);

}  // namespace market::exposure
